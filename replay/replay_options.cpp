#include "replay/replay_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <new>
#include <string_view>

#include "display/display.h"
#include "programs/registry.h"

namespace replay {

namespace {

constexpr std::string_view usage_line =
    "usage: replay PROGRAM [--frames N] [--seed S] [--hold FRAMES:KEYS]... [--trace FILE] "
    "[--png N:FILE]...";

bool same_letters(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return (x >= 'A' && x <= 'Z' ? x + ('a' - 'A') : x) ==
               (y >= 'A' && y <= 'Z' ? y + ('a' - 'A') : y);
    });
}

// Decimal digits only: no sign, no spaces, no base prefix.
bool parse_whole(std::string_view text, uint64_t limit, uint64_t& value) {
    if (text.empty() || text.size() > 20) {
        return false;
    }
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > limit) {
            return false;
        }
    }
    return true;
}

bool parse_frame(std::string_view text, int32_t frames, int32_t& frame) {
    uint64_t value = 0;
    if (!parse_whole(text, static_cast<uint64_t>(frames), value) || value < 1) {
        return false;
    }
    frame = static_cast<int32_t>(value);
    return true;
}

// A value with where it came from: `where` is empty for the command line and
// "FILE:LINE: " for a key script, whose holds may run past the frames asked
// for (a script records a whole session; a replay may stop short of its end).
struct Value {
    std::string text;
    std::string where;
    bool from_script = false;
};

// The command line as CLI11 splits it (--opt=value or --opt value); every
// option is gathered as text so that the messages and the checks stay ours.
struct Arguments {
    std::vector<std::string> programs, frames, seeds, holds, traces, pngs, scripts;
    std::vector<std::string> unknown;
};

constexpr std::pair<const char*, std::vector<std::string> Arguments::*> option_fields[] = {
    {"--frames", &Arguments::frames}, {"--seed", &Arguments::seeds},
    {"--hold", &Arguments::holds},    {"--trace", &Arguments::traces},
    {"--png", &Arguments::pngs},      {"--script", &Arguments::scripts},
};

class Parser {
   public:
    Parser(Options& options, std::string& error, ReadScript read_script)
        : options_(options), error_(error), read_script_(read_script) {}

    ParseResult parse(int argc, const char* const* argv) {
        Arguments arguments;
        CLI::App app("replay", "replay");
        app.allow_extras();
        app.set_help_flag("-h,--help");
        app.add_option("PROGRAM", arguments.programs);
        for (const auto& [name, values] : option_fields) {
            app.add_option(name, arguments.*values)->allow_extra_args(false)->type_name("VALUE");
        }
        try {
            app.parse(argc, argv);
        } catch (const CLI::CallForHelp&) {
            return ParseResult::help;
        } catch (const CLI::ParseError& e) {
            return fail(e.what());
        }
        arguments.unknown = app.remaining();
        return check(arguments);
    }

   private:
    ParseResult fail(std::string_view message) {
        error_ = printable(message);
        return ParseResult::error;
    }

    ParseResult check(Arguments& arguments) {
        if (!arguments.unknown.empty()) {
            return fail("unknown option " + in_quotes(arguments.unknown.front()));
        }
        for (const auto& [name, values] : option_fields) {
            const std::string_view option = name;
            const std::vector<std::string>& texts = arguments.*values;
            if (texts.size() > 1 && option != "--hold" && option != "--png") {
                return fail(std::string(option) + " given twice");
            }
            // CLI11 takes the next argument as the value even when it is an
            // option: then this option's value is missing.
            for (const std::string& text : texts) {
                if (text.substr(0, 2) == "--") {
                    return fail("option '" + std::string(option) + "' needs a value");
                }
            }
        }

        Value program;
        std::vector<Value> seeds;
        std::vector<Value> holds;
        if (!arguments.scripts.empty()) {
            if (!arguments.programs.empty() || !arguments.seeds.empty() ||
                !arguments.holds.empty()) {
                return fail(
                    "with --script the program, --seed and --hold come from the script, not "
                    "the command line");
            }
            const std::string& path = arguments.scripts.front();
            std::string text;
            ScriptContents script;
            if (!read_script_(path, text, error_) || !split_script(text, path, script, error_)) {
                return ParseResult::error;
            }
            const auto from = [&path](const ScriptValue& value) {
                return Value{value.text, printable(path) + ":" + std::to_string(value.line) + ": ",
                             true};
            };
            program = from(script.program);
            for (const ScriptValue& seed : script.seeds) {
                seeds.push_back(from(seed));
            }
            for (const ScriptValue& hold : script.holds) {
                holds.push_back(from(hold));
            }
        } else {
            if (arguments.programs.empty()) {
                return fail("no PROGRAM given; " + std::string(usage_line));
            }
            if (arguments.programs.size() > 1) {
                return fail("unexpected argument " + in_quotes(arguments.programs[1]) +
                            " after PROGRAM");
            }
            program = {arguments.programs.front(), ""};
            for (std::string& seed : arguments.seeds) {
                seeds.push_back({std::move(seed), ""});
            }
            for (std::string& hold : arguments.holds) {
                holds.push_back({std::move(hold), ""});
            }
        }

        options_.program = program_named(program.text);
        if (options_.program == nullptr) {
            return fail(program.where + "unknown program " + in_quotes(program.text) + " (" +
                        program_names() + ")");
        }
        if (!arguments.frames.empty()) {
            const std::string& text = arguments.frames.front();
            uint64_t frames = 0;
            if (!parse_whole(text, static_cast<uint64_t>(max_frames), frames) || frames < 1) {
                return fail("--frames " + in_quotes(text) + ": a whole number from 1 to " +
                            std::to_string(max_frames) + " is needed");
            }
            options_.frames = static_cast<int32_t>(frames);
        }
        if (seeds.size() > 1) {
            return fail(seeds[1].where + "--seed given twice");
        }
        if (!seeds.empty()) {
            const Value& seed = seeds.front();
            if (!takes_seed(*options_.program)) {
                return fail(seed.where + "--seed is for " + program_names(takes_seed) + " only: " +
                            std::string(options_.program->name) + " places nothing at random");
            }
            uint64_t value = 0;
            if (!parse_whole(seed.text, UINT32_MAX, value)) {
                return fail(seed.where + "--seed " + in_quotes(seed.text) +
                            ": a whole number from 0 to 4294967295 is needed");
            }
            options_.has_seed = true;
            options_.seed = static_cast<uint32_t>(value);
        }
        for (const Value& hold : holds) {
            if (!parse_hold(hold)) {
                return ParseResult::error;
            }
        }
        options_.last_frame = options_.frames;
        for (const Hold& hold : options_.holds) {
            if ((hold.keys & esc_bit) != 0 && hold.first < options_.last_frame) {
                options_.last_frame = hold.first;
            }
        }
        for (const std::string& text : arguments.pngs) {
            if (!parse_png(text)) {
                return ParseResult::error;
            }
        }
        std::stable_sort(
            options_.pngs.begin(), options_.pngs.end(),
            [](const PngRequest& a, const PngRequest& b) { return a.frame < b.frame; });
        if (!arguments.traces.empty()) {
            options_.has_trace = true;
            options_.trace_path = arguments.traces.front();
            if (options_.trace_path.empty()) {
                return fail("--trace needs a file name, or - for standard output");
            }
        }
        return ParseResult::run;
    }

    bool parse_hold(const Value& value) {
        const std::string_view text = value.text;
        const std::string what = value.where + "--hold " + in_quotes(text);
        const size_t colon = text.find(':');
        if (colon == std::string_view::npos) {
            fail(what + ": FRAMES:KEYS is needed");
            return false;
        }
        // A script's frames are only bounded by what a run can be; the part of
        // a hold past the frames run is left out.
        const int32_t limit = value.from_script ? max_frames : options_.frames;
        const std::string_view range = text.substr(0, colon);
        const size_t dash = range.find('-');
        const std::string_view first_text = range.substr(0, dash);
        const std::string_view last_text =
            dash == std::string_view::npos ? first_text : range.substr(dash + 1);
        Hold hold{0, 0, 0};
        if (!parse_frame(first_text, limit, hold.first) ||
            !parse_frame(last_text, limit, hold.last) || hold.first > hold.last) {
            fail(what + ": frames must be N or N-M with 1 <= N <= M <= " + std::to_string(limit) +
                 (value.from_script ? "" : " (the frames run)"));
            return false;
        }
        std::string_view keys = text.substr(colon + 1);
        while (true) {
            const size_t comma = keys.find(',');
            const std::string_view name = keys.substr(0, comma);
            const auto* found = std::find_if(
                std::begin(script_keys::keys), std::end(script_keys::keys),
                [name](const script_keys::ScriptKey& key) { return same_letters(key.name, name); });
            if (name.empty()) {
                fail(what + ": a key name is missing");
                return false;
            }
            if (found == std::end(script_keys::keys)) {
                fail(what + ": unknown key " + in_quotes(name) + " (" +
                     std::string(script_keys::names_listed) + ")");
                return false;
            }
            hold.keys =
                static_cast<uint8_t>(hold.keys | 1u << (found - std::begin(script_keys::keys)));
            if (comma == std::string_view::npos) {
                break;
            }
            keys.remove_prefix(comma + 1);
        }
        if (hold.first <= options_.frames) {
            hold.last = std::min(hold.last, options_.frames);
            options_.holds.push_back(hold);
        }
        return true;
    }

    bool parse_png(std::string_view text) {
        const size_t colon = text.find(':');
        if (colon == std::string_view::npos || colon + 1 == text.size()) {
            fail("--png " + in_quotes(text) + ": N:FILE is needed");
            return false;
        }
        PngRequest png{0, std::string(text.substr(colon + 1))};
        if (!parse_frame(text.substr(0, colon), options_.frames, png.frame)) {
            fail("--png " + in_quotes(text) + ": N must be a frame from 1 to " +
                 std::to_string(options_.frames) + " (the frames run)");
            return false;
        }
        if (png.frame > options_.last_frame) {
            fail("--png " + in_quotes(text) + ": frame " + std::to_string(png.frame) +
                 " never runs: Esc ends the run after frame " +
                 std::to_string(options_.last_frame));
            return false;
        }
        if (png.path == "-") {
            fail("--png " + in_quotes(text) + ": a picture goes to a file, not to standard output");
            return false;
        }
        options_.pngs.push_back(std::move(png));
        return true;
    }

    Options& options_;
    std::string& error_;
    ReadScript read_script_;
};

}  // namespace

ParseResult parse_command_line(int argc, const char* const* argv, Options& options,
                               std::string& error, ReadScript read_script) noexcept {
    try {
        options = {};
        return Parser(options, error, read_script).parse(argc, argv);
    } catch (const std::bad_alloc&) {
        error = "out of memory reading the command line";
        return ParseResult::out_of_memory;
    } catch (const std::exception& e) {
        error = "cannot read the command line: " + printable(e.what());
    } catch (...) {
        error = "cannot read the command line";
    }
    return ParseResult::error;
}

constexpr std::string_view usage_before_keys =
    "usage: replay PROGRAM [--frames N] [--seed S] [--hold FRAMES:KEYS]... "
    "[--trace FILE] [--png N:FILE]...\n"
    "       replay --script FILE [--frames N] [--trace FILE] [--png N:FILE]...\n"
    "\n"
    "Runs pursuit or tracking on a screen without a window, frame by frame, as fast\n"
    "as the machine allows, with the keys held that the holds give.\n"
    "\n"
    "  --frames N           frames to run, 1 to 1000000000 (default 600)\n"
    "  --seed S             pursuit's random seed, 0 to 4294967295 (default: the\n"
    "                       clock's whole seconds, as in the program)\n"
    "  --hold FRAMES:KEYS   hold KEYS during frames N or N-M; KEYS is a comma list\n"
    "                       of ";

constexpr std::string_view usage_after_keys =
    " (in any case);\n"
    "                       holds add up, and the run ends after the first frame\n"
    "                       that holds Esc\n"
    "  --script FILE        take the program, --seed and --hold from a key script\n"
    "                       (as the browser page saves it: `#` starts a comment);\n"
    "                       its holds past the frames run are left out\n"
    "  --trace FILE         write the state after set-up and after every frame as\n"
    "                       JSON Lines; - for standard output\n"
    "  --png N:FILE         write the page that frame N drew as a 640 x 480 PNG\n"
    "\n"
    "Options take their value as --opt VALUE or --opt=VALUE. Each output is written\n"
    "beside its file under a temporary name, .NAME.PID.XXXXXX, and at the end\n"
    "either every one takes its file's place or none does: a failed or interrupted\n"
    "run leaves every file as it was. A file that the end could not replace is\n"
    "refused before the first frame. Only SIGKILL, which no program can catch, may\n"
    "leave temporaries beside their files; the next run for a file removes those of\n"
    "a process that is gone.\n"
    "\n"
    "Exit status: 0 after the run; 1 when an output cannot be written (its folder\n"
    "is missing or not writable, it is not a regular file or cannot be replaced:\n"
    "immutable, write-protected, another user's in a folder with the sticky bit; a\n"
    "write failed) or memory ran out; 2 for a command line that cannot run (a bad\n"
    "option or value, an unreadable or bad key script, two outputs naming one\n"
    "file).\n";

const char* usage_text() {
    // Made once, at the first call: the key names come from the list the
    // parser reads them by.
    static const std::string text = std::string(usage_before_keys) +
                                    std::string(script_keys::names_listed) +
                                    std::string(usage_after_keys);
    return text.c_str();
}

}  // namespace replay
