// The replay tool's command line:
//
//   replay PROGRAM [--frames N] [--seed S] [--turn-step [F:]N]... [--speed [F:]S]...
//          [--hold FRAMES:KEYS]... [--trace FILE] [--png N:FILE]...
//          [--gif FROM-TO[/STEP]:FILE]...
//   replay --script FILE [--frames N] [--trace FILE] [--png N:FILE]...
//          [--gif FROM-TO[/STEP]:FILE]...
//
// Every value is checked here, before the run opens or writes any file; what
// the file system says about the outputs is checked by replay_outputs before
// the first frame. Parsing reads no file but the key script, and that
// through a reader the caller may replace.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "host/key_script.h"
#include "replay/replay_script.h"
#include "scene/program.h"
#include "scene/script_keys.h"

namespace replay {

// The keys a script can hold, as bits of a key set (scene/script_keys.h).
using script_keys::esc_bit;
inline constexpr int32_t script_key_count = script_keys::count;

// Frames first to last, inclusive; keys bit i: script_keys::keys[i] held.
using Hold = host::KeyHold;

struct PngRequest {
    int32_t frame;
    std::string path;
};

// The pages of frames first, first + step, ... up to last, as one animation.
struct GifRequest {
    int32_t first;
    int32_t last;  // as given: the last picture is the last frame of the steps up to it
    int32_t step;
    std::string path;

    int32_t last_picture() const { return first + (last - first) / step * step; }
    bool wants(int32_t frame) const {
        return frame >= first && frame <= last && (frame - first) % step == 0;
    }
    // How long each picture shows, in the hundredths of a second a GIF
    // counts: step / 60 s rounded (never a tie, sixtieths being thirds of a
    // hundredth), at least 2, below which browsers slow the picture down.
    int32_t delay() const { return std::max(2, (step * 5 + 1) / 3); }
};
// The longest delay a GIF can hold is 65535 hundredths.
inline constexpr int32_t max_gif_step = 39321;

// One value of an experiment (scene/experiment.h) from a frame on.
struct ExperimentChange {
    int32_t frame;  // 0: from the set-up, for the whole run
    int32_t value;  // whole degrees, or half pixels for a speed
};

// Exit statuses besides 0 for a run that went to its end.
inline constexpr int exit_output_failed = 1;
inline constexpr int exit_bad_command_line = 2;

inline constexpr int32_t default_frames = 600;
// Far beyond any study of a run, and low enough that every frame count of
// the run and of the headless backend stays inside 32 bits.
inline constexpr int32_t max_frames = 1'000'000'000;

struct Options {
    const Program* program = nullptr;  // from the registry
    int32_t frames = default_frames;
    bool has_seed = false;  // only for a program that takes a seed
    uint32_t seed = 0;
    std::vector<Hold> holds;  // in command-line order
    // Only for a program that allows experiments; each sorted by frame, one
    // value a frame.
    std::vector<ExperimentChange> turn_steps;
    std::vector<ExperimentChange> speeds;
    bool has_trace = false;
    std::string trace_path;        // "-" for standard output
    std::vector<PngRequest> pngs;  // sorted by frame, command-line order within a frame
    std::vector<GifRequest> gifs;  // in command-line order
    // The frame after which the run ends: the first one that holds Esc, or
    // `frames` when none does.
    int32_t last_frame = default_frames;
};

// out_of_memory: the command line could not be read for want of memory (a
// large key script under a memory limit), which is no fault of its own.
enum class ParseResult { run, help, error, out_of_memory };

// Reads the key script named by --script into `text`, or fills `error`.
using ReadScript = bool (*)(const std::string& path, std::string& text, std::string& error);

// Fills `options`, or `error` with one line (no newline) saying what is wrong.
// Throws nothing.
ParseResult parse_command_line(int argc, const char* const* argv, Options& options,
                               std::string& error,
                               ReadScript read_script = read_script_file) noexcept;

const char* usage_text();

}  // namespace replay
