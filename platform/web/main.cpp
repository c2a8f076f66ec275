// The browser build's entry point: one module that runs either program. The
// page names the program as the first argument and sets, on the module, what
// the desktop programs never take:
//   seed     pursuit places its chasers from this seed, which the page picked
//            or took from its address, instead of from the clock
//   pauseAt  the program holds still once this many frames have run
//   turnStep, speedHalves
//            tracking's pursuer starts with this experiment (platform/web/
//            experiment.h) instead of the program's own values
// Between frames the page's controls may hold or slow the program; the
// frames themselves are the desktop program's, step for step.
#include <emscripten.h>

#include <cstdint>

#include <optional>

#include "display/display.h"
#include "display/frame_cycle.h"
#include "display/platform.h"
#include "platform/web/experiment.h"
#include "platform/web/key_record.h"
#include "platform/web/playback.h"
#include "platform/web/view.h"
#include "programs/registry.h"

namespace {

// The bodies below are JavaScript, which clang-format would take for C++.
// clang-format off

// A whole number the page set on the module, or -1 when it is absent or not one.
EM_JS(double, page_number, (const char* name), {
    var number = Module[UTF8ToString(name)];
    if (typeof number !== 'number' || !Number.isInteger(number) || number < 0) {
        return -1;
    }
    return number;
});

EM_JS(void, tell_frames_run, (int32_t frames), { Module['framesRun'] = frames; });
// clang-format on

// The first program listed unless the page names another.
const Program* program = all_programs().front();
int32_t frames_run = 0;

void counted_frame_body() {
    apply_experiment(frames_run + 1);
    record_frame_keys(frames_run + 1);
    note_before_frame();
    program->frame_body();
    ++frames_run;
    note_after_frame(frames_run);
    tell_frames_run(frames_run);
}

// The frame cycle of run_program, with the page's waits between frames.
// After a wait the keyboard is sampled again, as at the end of any frame's
// wait: Esc down then ends the program after the frame that has run, and the
// other keys count from the next frame.
[[noreturn]] void run_frames() {
    for (;;) {
        if (run_frame(counted_frame_body)) {
            break;
        }
        if (wait_between_frames(frames_run, frame_start_seconds()) && key_down(key::esc) == -1) {
            break;
        }
    }
    record_escape(frames_run);
    platform_end_program(0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && program_named(argv[1]) != nullptr) {
        program = program_named(argv[1]);
    }

    const double seed = page_number("seed");
    const double pause = page_number("pauseAt");
    if (pause >= 1 && pause <= 2147483647.0) {
        pause_after_frame(static_cast<int32_t>(pause));
    }

    std::optional<uint32_t> given_seed;
    if (seed >= 0 && seed <= 4294967295.0) {
        given_seed = static_cast<uint32_t>(seed);
    }
    start_up(*program, given_seed);
    start_experiment(*program, page_number("turnStep"), page_number("speedHalves"));
    start_view(*program);
    run_frames();
}
