// A key script as the browser page saves it: the program and its --seed,
// --turn-step, --speed and --hold options, one or more a line, `#` to the end
// of a line a comment.
//
//   # key script saved from the browser page, 412 frames
//   pursuit --seed 1766312345
//   --hold 1-40:Up,Left
//   --hold 41-41:Up,Left,Space --hold 42-60:Up
//
//   tracking --turn-step 6 --speed 2.5
//   --hold 1-30:Left --turn-step 31:2
//
// Only split here: the values are checked with the command line's, by the
// same rules and with the same messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace replay {

struct ScriptValue {
    std::string text;
    int32_t line;  // from 1
};

struct ScriptContents {
    ScriptValue program;
    std::vector<ScriptValue> seeds;  // more than one is an error the caller names
    std::vector<ScriptValue> turn_steps;
    std::vector<ScriptValue> speeds;
    std::vector<ScriptValue> holds;
};

// A script larger than this is not one the page saved; the bound keeps a
// device or a runaway file from filling memory.
inline constexpr size_t max_script_bytes = 16u << 20;

// Fills `contents`, or `error` with one line naming `name` and the line.
bool split_script(std::string_view text, std::string_view name, ScriptContents& contents,
                  std::string& error);

// Reads the script at `path`, or fills `error` with one line.
bool read_script_file(const std::string& path, std::string& text, std::string& error);

// Text as it may stand inside a one-line message: control bytes as '?'.
std::string printable(std::string_view text);

// Text as it stands quoted inside a one-line message: 'text', printable.
std::string in_quotes(std::string_view text);

}  // namespace replay
