/*
 * Turns the command line into a checked Options or a one-line message. CLI11 only splits the words
 * into lists of text; check then judges them in a fixed order, because the limit for a later
 * option depends on earlier ones. A key script's values are brought into the same form as the
 * command line's, so that one set of parsers serves both, and they carry their file and line for
 * the messages. The diff form leaves this path at the start and has a small parser of its own.
 * Nothing thrown on the way leaves parse_command_line.
 */
#include "replay/replay_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <new>
#include <string_view>

#include "display/display.h"
#include "programs/registry.h"

namespace replay {

namespace {

// Kept on one line, unlike the longer usage text below, because it is put into error messages and
// those hold no newline.
constexpr std::string_view usage_line =
    "usage: replay PROGRAM [--frames N] [--seed S] [--turn-step [F:]N]... [--speed [F:]S]... "
    "[--hold FRAMES:KEYS]... [--trace FILE] [--png N:FILE]... [--gif FROM-TO[/STEP]:FILE]...";

constexpr std::string_view diff_usage_line = "usage: replay diff A B";

// Folds ASCII letters only, so the locale plays no part. The form of std::equal that takes both
// ends also compares lengths: a name that is a mere prefix of the other does not match.
bool same_letters(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return (x >= 'A' && x <= 'Z' ? x + ('a' - 'A') : x) ==
               (y >= 'A' && y <= 'Z' ? y + ('a' - 'A') : y);
    });
}

// Decimal digits only: no sign, no spaces, no base prefix.
bool parse_whole(std::string_view text, uint64_t limit, uint64_t& value) {
    // Twenty digits are as many as the largest 64-bit number has. Leading zeros count towards
    // them, so 007 reads as 7, but a long enough run of zeros is refused.
    if (text.empty() || text.size() > 20) {
        return false;
    }
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        // The limit is checked after every digit, so value never exceeds it when the next digit
        // comes. With limits of 32 bits, as here, the product by ten stays far inside 64 bits.
        // Under a limit of 600, "601" goes 6, 60, 601 and fails; value then holds what was read so
        // far, so callers use it only on success.
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > limit) {
            return false;
        }
    }
    return true;
}

// Whole half pixels: digits, then nothing, ".0" or ".5".
bool parse_halves(std::string_view text, uint64_t limit, uint64_t& halves) {
    // "2.5" splits into "2" and "5" and gives 2 * 2 + 1 = 5 halves; "2" and "2.0" both give 4. A
    // digit is needed before the point, since parse_whole refuses the empty text that ".5" leaves,
    // and "2." fails for its empty fraction.
    uint64_t whole = 0;
    uint64_t half = 0;
    const size_t point = text.find('.');
    if (point != std::string_view::npos) {
        const std::string_view fraction = text.substr(point + 1);
        if (fraction != "0" && fraction != "5") {
            return false;
        }
        half = fraction == "5" ? 1 : 0;
        text = text.substr(0, point);
    }
    // The limit counts halves, so for the whole part it is only a loose bound that keeps the
    // doubling small. The exact check comes at the end: under a limit of 20, "10.5" passes here
    // with 10 and is refused there as 21.
    if (!parse_whole(text, limit, whole)) {
        return false;
    }
    halves = 2 * whole + half;
    return halves <= limit;
}

// Frames count from 1, so 0 is refused; parse_experiment relies on this to keep frame 0 for "the
// whole run". The limit must not be negative, as it is cast to unsigned. On failure `frame` keeps
// its old value.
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
    // The value as it was written, quoted again in messages.
    std::string text;
    // Put in front of a message as it stands, so it must bring its own colon and space.
    std::string where;
    // Raises the frame limit from the frames run to max_frames in parse_hold and parse_experiment.
    bool from_script = false;
};

// The command line as CLI11 splits it (--opt=value or --opt value); every
// option is gathered as text so that the messages and the checks stay ours.
struct Arguments {
    // Lists even for options that may be given once, so that check can count a repeat and refuse
    // it instead of losing one of the values.
    std::vector<std::string> programs, frames, seeds, turn_steps, speeds, holds, traces, pngs, gifs,
        scripts;
    // What CLI11 could not place; filled after its parse, from remaining().
    std::vector<std::string> unknown;
};

// Read twice: parse registers each row with CLI11, and check goes over the rows for repeats and
// missing values. A new option that takes a value needs a list in Arguments and a row here, and a
// place in may_repeat if it can be given more than once. PROGRAM is not here, as check counts it
// with a message of its own.
constexpr std::pair<const char*, std::vector<std::string> Arguments::*> option_fields[] = {
    {"--frames", &Arguments::frames},
    {"--seed", &Arguments::seeds},
    {"--turn-step", &Arguments::turn_steps},
    {"--speed", &Arguments::speeds},
    {"--hold", &Arguments::holds},
    {"--trace", &Arguments::traces},
    {"--png", &Arguments::pngs},
    {"--gif", &Arguments::gifs},
    {"--script", &Arguments::scripts},
};

// An option not named here is refused by check when it comes twice, which is why check may simply
// take front() of its list.
bool may_repeat(std::string_view option) {
    return option == "--hold" || option == "--png" || option == "--gif" ||
           option == "--turn-step" || option == "--speed";
}

// What each experiment option sets, for its parsing and its messages.
struct ExperimentOption {
    const char* name;
    // The members are pointers to members, so that parse_experiment can serve both options: this
    // one picks the list to fill.
    std::vector<ExperimentChange> Options::*changes;
    // Picks the same quantity out of the least, the most and the program's own values.
    int32_t Experiment::*field;
    bool halves;  // a speed, written in pixels with halves
};

constexpr ExperimentOption turn_step_option = {"--turn-step", &Options::turn_steps,
                                               &Experiment::turn_step, false};
constexpr ExperimentOption speed_option = {"--speed", &Options::speeds, &Experiment::speed_halves,
                                           true};

// A value as the command line writes it: 2.5 for five halves.
std::string written(const ExperimentOption& option, int32_t value) {
    // Integer division drops the odd half and the remainder puts it back: 5 gives "2" and ".5",
    // while 4 gives just "2".
    if (!option.halves) {
        return std::to_string(value);
    }
    return std::to_string(value / 2) + (value % 2 == 1 ? ".5" : "");
}

// The bounds come from the program's own table, so the message follows that table. For a speed
// with a least of 1 and a most of 20 halves it reads "0.5 to 10".
std::string needed(const ExperimentOption& option, const Experiments& experiments) {
    const std::string bounds = written(option, experiments.least.*option.field) + " to " +
                               written(option, experiments.most.*option.field);
    const std::string own =
        " (the program's own: " + written(option, experiments.own.*option.field) + ")";
    return option.halves ? "the pursuer's speed in pixels a frame, " + bounds +
                               " in halves such as 2 or 2.5" + own
                         : "the pursuer's turn step in whole degrees a frame, " + bounds + own;
}

// Lives for one parse. It holds references to the caller's options and error, which must outlive
// it, and writes into options as it goes, so after a failure they may be partly filled.
class Parser {
   public:
    Parser(Options& options, std::string& error, ReadScript read_script)
        : options_(options), error_(error), read_script_(read_script) {}

    ParseResult parse(int argc, const char* const* argv) {
        // A word of its own that no program is named, so that it cannot be
        // taken for one.
        if (argc >= 2 && std::string_view(argv[1]) == "diff") {
            // Skips the tool's name and the word diff, leaving just what follows them.
            return parse_diff(argc - 2, argv + 2);
        }
        Arguments arguments;
        CLI::App app("replay", "replay");
        // Without this CLI11 would throw at an argument it does not know; now it sets such
        // arguments aside, and check names the first in its own words.
        app.allow_extras();
        app.set_help_flag("-h,--help");
        app.set_version_flag("--version", "replay " STEER_VERSION);
        app.add_option("PROGRAM", arguments.programs);
        for (const auto& [name, values] : option_fields) {
            // An option bound to a list would otherwise take several words in a row. Limited to
            // one value each time it is given, it leaves a PROGRAM that follows the value to be
            // read as PROGRAM.
            app.add_option(name, arguments.*values)->allow_extra_args(false)->type_name("VALUE");
        }
        // CLI11 reports --help and --version by throwing, and both exceptions derive from
        // ParseError. They must be caught before it, or asking for help would end as an error.
        try {
            app.parse(argc, argv);
        } catch (const CLI::CallForHelp&) {
            return ParseResult::help;
        } catch (const CLI::CallForVersion&) {
            return ParseResult::version;
        } catch (const CLI::ParseError& e) {
            return fail(e.what());
        }
        arguments.unknown = app.remaining();
        return check(arguments);
    }

   private:
    // Goes over the words by hand: a lone "-" is a path, any longer word that starts with "-" is
    // an option, and after the first "--" everything is a path. So a trace named -a can be given
    // as `diff -- -a b`.
    ParseResult parse_diff(int count, const char* const* args) {
        std::vector<std::string_view> paths;
        bool options_end = false;
        for (int i = 0; i < count; ++i) {
            const std::string_view arg = args[i];
            if (!options_end && arg == "--") {
                options_end = true;
            } else if (!options_end && (arg == "-h" || arg == "--help")) {
                return ParseResult::help;
            } else if (!options_end && arg.size() > 1 && arg.front() == '-') {
                return fail("diff takes no option " + in_quotes(arg) + "; " +
                            std::string(diff_usage_line));
            } else {
                paths.push_back(arg);
            }
        }
        if (paths.size() != 2) {
            return fail("diff compares two traces, A and B, and was given " +
                        std::to_string(paths.size()) + "; " + std::string(diff_usage_line));
        }
        // Standard input can be read through only once, so it cannot supply both traces.
        if (paths[0] == "-" && paths[1] == "-") {
            return fail("diff: only one of A and B can be standard input (-)");
        }
        options_.diff_a = paths[0];
        options_.diff_b = paths[1];
        return ParseResult::diff;
    }

    // Returns the result as well, so that a function giving a ParseResult can fail in one
    // statement. The parsers below that give a bool call it for the message and then return false
    // themselves.
    ParseResult fail(std::string_view message) {
        error_ = printable(message);
        return ParseResult::error;
    }

    // The order matters. The program comes first, since the seed and the experiments are judged by
    // it; then the frames, which bound the holds and changes; then the holds, which decide
    // last_frame; and then the pictures, which must not lie past last_frame. It takes the
    // arguments as non-const because it moves strings out of them.
    ParseResult check(Arguments& arguments) {
        if (!arguments.unknown.empty()) {
            return fail("unknown option " + in_quotes(arguments.unknown.front()));
        }
        for (const auto& [name, values] : option_fields) {
            const std::string_view option = name;
            const std::vector<std::string>& texts = arguments.*values;
            if (texts.size() > 1 && !may_repeat(option)) {
                return fail(std::string(option) + " given twice");
            }
            // CLI11 takes the next argument as the value even when it is an
            // option: then this option's value is missing.
            for (const std::string& text : texts) {
                // So `--trace --png` is reported as --trace lacking its value. The test looks at
                // the text alone, so a value that begins with two dashes is refused in the
                // --opt=value form too. A single "-" passes, as --trace needs it.
                if (text.substr(0, 2) == "--") {
                    return fail("option '" + std::string(option) + "' needs a value");
                }
            }
        }

        Value program;
        std::vector<Value> seeds;
        std::vector<Value> turn_steps;
        std::vector<Value> speeds;
        std::vector<Value> holds;
        if (!arguments.scripts.empty()) {
            // A script stands for the whole session, so these are refused rather than merged with
            // it. --frames, --trace, --png and --gif stay open to the command line.
            if (!arguments.programs.empty() || !arguments.seeds.empty() ||
                !arguments.holds.empty() || !arguments.turn_steps.empty() ||
                !arguments.speeds.empty()) {
                return fail(
                    "with --script the program, --seed, --turn-step, --speed and --hold come "
                    "from the script, not the command line");
            }
            const std::string& path = arguments.scripts.front();
            std::string text;
            ScriptContents script;
            // Both calls are handed error_ for their message, so the failure is returned directly:
            // going through fail would replace it. The text is split only if it could be read.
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
            for (const ScriptValue& turn_step : script.turn_steps) {
                turn_steps.push_back(from(turn_step));
            }
            for (const ScriptValue& speed : script.speeds) {
                speeds.push_back(from(speed));
            }
        } else {
            // CLI11 was not told that PROGRAM is required, so its absence is noticed here, where
            // --script is known not to stand in for it.
            if (arguments.programs.empty()) {
                return fail("no PROGRAM given; " + std::string(usage_line));
            }
            if (arguments.programs.size() > 1) {
                return fail("unexpected argument " + in_quotes(arguments.programs[1]) +
                            " after PROGRAM");
            }
            // An empty `where` adds nothing to messages, and from_script stays false, which binds
            // the values to the frames run.
            program = {arguments.programs.front(), ""};
            for (std::string& seed : arguments.seeds) {
                seeds.push_back({std::move(seed), ""});
            }
            for (std::string& hold : arguments.holds) {
                holds.push_back({std::move(hold), ""});
            }
            for (std::string& turn_step : arguments.turn_steps) {
                turn_steps.push_back({std::move(turn_step), ""});
            }
            for (std::string& speed : arguments.speeds) {
                speeds.push_back({std::move(speed), ""});
            }
        }

        // Everything below may follow options_.program, because an unknown name, found as null,
        // ends the check here.
        options_.program = program_named(program.text);
        if (options_.program == nullptr) {
            return fail(program.where + "unknown program " + in_quotes(program.text) + " (" +
                        program_names() + ")");
        }
        if (!arguments.frames.empty()) {
            const std::string& text = arguments.frames.front();
            uint64_t frames = 0;
            // When --frames is absent, options_.frames keeps the default that parse_command_line
            // has just restored.
            if (!parse_whole(text, static_cast<uint64_t>(max_frames), frames) || frames < 1) {
                return fail("--frames " + in_quotes(text) + ": a whole number from 1 to " +
                            std::to_string(max_frames) + " is needed");
            }
            options_.frames = static_cast<int32_t>(frames);
        }
        // A repeat on the command line was refused above, so this catches two seeds in a script;
        // the message points to the line of the second.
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
            // The limit makes the cast to 32 bits below lossless. Zero is a valid seed, so
            // has_seed tells a given 0 from none.
            if (!parse_whole(seed.text, UINT32_MAX, value)) {
                return fail(seed.where + "--seed " + in_quotes(seed.text) +
                            ": a whole number from 0 to 4294967295 is needed");
            }
            options_.has_seed = true;
            options_.seed = static_cast<uint32_t>(value);
        }
        if (!parse_experiment(turn_step_option, turn_steps) ||
            !parse_experiment(speed_option, speeds)) {
            return ParseResult::error;
        }
        for (const Value& hold : holds) {
            if (!parse_hold(hold)) {
                return ParseResult::error;
            }
        }
        // The run stops at the earliest frame that holds Esc: with 600 frames and Esc held in
        // 100-110 and in 50, last_frame is 50. This has to come after the holds are read and
        // before --png and --gif, which are checked against it.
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
        // The stable sort keeps two pictures of one frame in the order given, which std::sort
        // would not promise. It comes after the loop so that errors are still reported in
        // command-line order.
        std::stable_sort(
            options_.pngs.begin(), options_.pngs.end(),
            [](const PngRequest& a, const PngRequest& b) { return a.frame < b.frame; });
        for (const std::string& text : arguments.gifs) {
            if (!parse_gif(text)) {
                return ParseResult::error;
            }
        }
        if (!arguments.traces.empty()) {
            options_.has_trace = true;
            options_.trace_path = arguments.traces.front();
            if (options_.trace_path.empty()) {
                return fail("--trace needs a file name, or - for standard output");
            }
        }
        return ParseResult::run;
    }

    // [F:]VALUE each; F from 1 to the frames run (or any frame a run can
    // have, in a script, whose changes past the frames run are left out).
    bool parse_experiment(const ExperimentOption& option, const std::vector<Value>& values) {
        std::vector<ExperimentChange>& changes = options_.*option.changes;
        const Experiments* const experiments = options_.program->experiments;
        // A program without experiments is an error only if a value was given. With none the loop
        // does not run, so the null pointer is not followed and the list stays empty.
        if (!values.empty() && experiments == nullptr) {
            fail(values.front().where + option.name + " is for " +
                 program_names(allows_experiments) +
                 " only: " + std::string(options_.program->name) + " allows no experiment");
            return false;
        }
        for (const Value& value : values) {
            const std::string_view text = value.text;
            const std::string what = value.where + option.name + " " + in_quotes(text);
            const size_t colon = text.find(':');
            // Frame 0 stands when there is no colon. "0:5" cannot produce it, since parse_frame
            // refuses 0.
            ExperimentChange change{0, 0};
            const int32_t limit = value.from_script ? max_frames : options_.frames;
            if (colon != std::string_view::npos &&
                !parse_frame(text.substr(0, colon), limit, change.frame)) {
                fail(what + ": F in F:VALUE must be a frame from 1 to " + std::to_string(limit) +
                     (value.from_script ? "" : " (the frames run)"));
                return false;
            }
            // "120:5" gives frame 120 and the number "5"; "5" alone is all number.
            const std::string_view number =
                colon == std::string_view::npos ? text : text.substr(colon + 1);
            uint64_t parsed = 0;
            // For a speed the bounds are in halves, as is what parse_halves gives, so the
            // comparisons need no conversion.
            const auto most = static_cast<uint64_t>(experiments->most.*option.field);
            const bool read = option.halves ? parse_halves(number, most, parsed)
                                            : parse_whole(number, most, parsed);
            if (!read || parsed < static_cast<uint64_t>(experiments->least.*option.field)) {
                fail(what + ": " + needed(option, *experiments) + " is needed");
                return false;
            }
            change.value = static_cast<int32_t>(parsed);
            // One value a frame, so that which change holds at a frame is never in doubt. A change
            // for the whole run and one for frame 1 are different entries and may stand together.
            const auto same_frame = std::find_if(
                changes.begin(), changes.end(),
                [&change](const ExperimentChange& c) { return c.frame == change.frame; });
            if (same_frame != changes.end()) {
                fail(what + ": " + option.name + " given twice for " +
                     (change.frame == 0 ? std::string("the whole run")
                                        : "frame " + std::to_string(change.frame)));
                return false;
            }
            changes.push_back(change);
        }
        // Removed only after the loop, so a script's changes past the run are still checked for
        // form, range and repeats. With 600 frames a script's "700:5" is checked and then dropped;
        // from the command line it is refused above.
        std::erase_if(changes,
                      [this](const ExperimentChange& c) { return c.frame > options_.frames; });
        // No two changes share a frame by now, so the order is fully settled without a stable
        // sort.
        std::sort(
            changes.begin(), changes.end(),
            [](const ExperimentChange& a, const ExperimentChange& b) { return a.frame < b.frame; });
        return true;
    }

    // Checks the whole hold, key names included, before deciding whether it falls inside the run.
    // A hold that will be dropped must still be well formed.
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
        // Without a dash, substr takes the whole range and the last frame is the first: "10" holds
        // frame 10 alone, "10-20" holds eleven frames.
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
            // An empty name comes from nothing after the colon, or from a comma that is first,
            // last or doubled. It is told apart from an unknown key so that the message does not
            // quote nothing.
            if (name.empty()) {
                fail(what + ": a key name is missing");
                return false;
            }
            if (found == std::end(script_keys::keys)) {
                fail(what + ": unknown key " + in_quotes(name) + " (" +
                     std::string(script_keys::names_listed) + ")");
                return false;
            }
            // The bit is the key's place in script_keys::keys: the third key, at index 2, sets bit
            // value 4. A key named twice sets the same bit again. The set is eight bits wide, so a
            // key at index 8 or beyond would be lost in the cast.
            hold.keys =
                static_cast<uint8_t>(hold.keys | 1u << (found - std::begin(script_keys::keys)));
            if (comma == std::string_view::npos) {
                break;
            }
            keys.remove_prefix(comma + 1);
        }
        // With 600 frames, a script's 590-700 becomes 590-600 and its 650-700 is left out. For the
        // command line this changes nothing, as its limit was the frames run already.
        if (hold.first <= options_.frames) {
            hold.last = std::min(hold.last, options_.frames);
            options_.holds.push_back(hold);
        }
        return true;
    }

    bool parse_png(std::string_view text) {
        // The first colon ends the frame, so the file name may hold further colons. One with
        // nothing after it is refused as lacking the file.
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
        // A frame can be within --frames and still not be reached, because Esc ends the run
        // sooner. Refusing it here avoids a run that ends without drawing the picture.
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

    bool parse_gif(std::string_view text) {
        const std::string what = "--gif " + in_quotes(text);
        const size_t colon = text.find(':');
        if (colon == std::string_view::npos || colon + 1 == text.size()) {
            fail(what + ": FROM-TO[/STEP]:FILE is needed");
            return false;
        }
        // The step starts at 3, which the usage text promises when /STEP is left out.
        GifRequest gif{0, 0, 3, std::string(text.substr(colon + 1))};
        std::string_view range = text.substr(0, colon);
        const size_t slash = range.find('/');
        // The slash is sought only in front of the colon, so those in the file's path are not
        // taken for a step. It is cut off before the dash is looked for, leaving FROM-TO alone.
        if (slash != std::string_view::npos) {
            uint64_t step = 0;
            // At the largest step, 39321, delay() gives (39321 * 5 + 1) / 3 = 65535, the most a
            // GIF can hold. Zero must be refused because last_picture() and wants() divide by the
            // step.
            if (!parse_whole(range.substr(slash + 1), max_gif_step, step) || step < 1) {
                fail(what + ": STEP must be a whole number of frames from 1 to " +
                     std::to_string(max_gif_step));
                return false;
            }
            gif.step = static_cast<int32_t>(step);
            range = range.substr(0, slash);
        }
        const size_t dash = range.find('-');
        // Both ends are required, unlike in a hold: a single picture is written 5-5.
        if (dash == std::string_view::npos ||
            !parse_frame(range.substr(0, dash), options_.frames, gif.first) ||
            !parse_frame(range.substr(dash + 1), options_.frames, gif.last) ||
            gif.first > gif.last) {
            fail(what + ": FROM-TO must be frames with 1 <= FROM <= TO <= " +
                 std::to_string(options_.frames) + " (the frames run)");
            return false;
        }
        // Judged by the last frame drawn, not by TO. 1-100/30 draws frames 1, 31, 61 and 91, so it
        // is accepted when Esc ends the run after frame 95 although TO lies beyond it.
        if (gif.last_picture() > options_.last_frame) {
            fail(what + ": frame " + std::to_string(gif.last_picture()) +
                 " never runs: Esc ends the run after frame " +
                 std::to_string(options_.last_frame));
            return false;
        }
        if (gif.path == "-") {
            fail(what + ": an animation goes to a file, not to standard output");
            return false;
        }
        options_.gifs.push_back(std::move(gif));
        return true;
    }

    Options& options_;
    std::string& error_;
    // Called at most once in a parse, and only for --script.
    ReadScript read_script_;
};

}  // namespace

ParseResult parse_command_line(int argc, const char* const* argv, Options& options,
                               std::string& error, ReadScript read_script) noexcept {
    try {
        // Clears what an earlier parse left, since the checks set only what the command line gives
        // and has_seed, the lists and the rest must start from their defaults.
        options = {};
        return Parser(options, error, read_script).parse(argc, argv);
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, from which it derives, so that want of memory keeps its
        // own result and is not reported as a bad command line.
        error = "out of memory reading the command line";
        return ParseResult::out_of_memory;
    } catch (const std::exception& e) {
        // This handler and the next fall through to the error result at the end.
        error = "cannot read the command line: " + printable(e.what());
    } catch (...) {
        error = "cannot read the command line";
    }
    return ParseResult::error;
}

// Ends in the middle of the --hold entry, where usage_text puts the key names. The limits and
// defaults in it are plain text, not built from constants such as default_frames and max_frames,
// so a change there has to be made here as well.
constexpr std::string_view usage_before_keys =
    "usage: replay PROGRAM [--frames N] [--seed S] [--turn-step [F:]N]... "
    "[--speed [F:]S]...\n"
    "                     [--hold FRAMES:KEYS]... [--trace FILE] [--png N:FILE]...\n"
    "                     [--gif FROM-TO[/STEP]:FILE]...\n"
    "       replay --script FILE [--frames N] [--trace FILE] [--png N:FILE]...\n"
    "                     [--gif FROM-TO[/STEP]:FILE]...\n"
    "       replay diff A B\n"
    "       replay --help | --version\n"
    "\n"
    "Runs pursuit or tracking on a screen without a window, frame by frame, as fast\n"
    "as the machine allows, with the keys held that the holds give.\n"
    "\n"
    "  --frames N           frames to run, 1 to 1000000000 (default 600)\n"
    "  --seed S             pursuit's random seed, 0 to 4294967295 (default: the\n"
    "                       clock's whole seconds, as in the program)\n"
    "  --turn-step [F:]N    tracking's pursuer turns N whole degrees a frame, 1 to 90\n"
    "                       (the program's own: 3); with F, from frame F on\n"
    "  --speed [F:]S        tracking's pursuer moves S pixels a frame, 0.5 to 10 in\n"
    "                       halves such as 2 or 2.5 (the program's own: 2); with F,\n"
    "                       from frame F on\n"
    "  --hold FRAMES:KEYS   hold KEYS during frames N or N-M; KEYS is a comma list\n"
    "                       of ";

// Opens with a space because it continues the line of key names. The exit statuses it lists must
// agree with exit_output_failed and exit_bad_command_line.
constexpr std::string_view usage_after_keys =
    " (in any case);\n"
    "                       holds add up, and the run ends after the first frame\n"
    "                       that holds Esc\n"
    "  --script FILE        take the program and its --seed, --turn-step, --speed and\n"
    "                       --hold from a key script (as the browser page saves it:\n"
    "                       `#` starts a comment); what it holds or changes past the\n"
    "                       frames run is left out\n"
    "  --trace FILE         write the state after set-up and after every frame as\n"
    "                       JSON Lines; - for standard output\n"
    "  --png N:FILE         write the page that frame N drew as a 640 x 480 PNG\n"
    "  --gif FROM-TO[/STEP]:FILE\n"
    "                       write the pages of frames FROM, FROM+STEP, ... up to TO\n"
    "                       as an animated GIF, each picture exactly the page that\n"
    "                       --png writes. STEP is 3 when left out, each picture shown\n"
    "                       for 5/100 s: real time, 60 frames a second. Another STEP\n"
    "                       shows each for STEP/60 s in whole hundredths, at least\n"
    "                       2/100 s, so STEP 1 plays slower than real time.\n"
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
    "file).\n"
    "\n"
    "replay diff A B compares two traces that --trace wrote (- for standard input),\n"
    "reading them a line at a time. It prints the first frame at which they differ\n"
    "and every field that differs there with its value in each, named by its path:\n"
    "  first difference at frame 2:\n"
    "    pursuer.heading: 26 in A, 29 in B\n"
    "a pool's objects by their place from 1 (chasers[1].x) or, where the trace\n"
    "gives them, by their slot (shots[7]); or that one trace ends first (A ends\n"
    "after frame 30). Numbers are compared to the bit: -0 is not 0. Exit status:\n"
    "0 and nothing printed when the traces are the same; 1 when they differ; 2 for\n"
    "a file that cannot be read or is not a trace (cut short, or another kind of\n"
    "file), named with its line, or a bad command line.\n";

// The pointer stays valid until the program exits, as it points into the static string; callers
// neither free nor copy it.
const char* usage_text() {
    // Made once, at the first call: the key names come from the list the
    // parser reads them by.
    static const std::string text = std::string(usage_before_keys) +
                                    std::string(script_keys::names_listed) +
                                    std::string(usage_after_keys);
    return text.c_str();
}

// STEER_VERSION has to be a string literal, since it is joined to its neighbours at compile time.
// The newline is included, ready for printing.
const char* version_text() { return "replay " STEER_VERSION "\n"; }

}  // namespace replay
