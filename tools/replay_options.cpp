/*
 * Turns the command line into an Options record, a request for help or a one-line error message,
 * and gives the frame loop the scan code behind a key bit. Parsing has two stages. The first walks
 * the arguments once, storing the values that can be checked alone and setting the hold and
 * picture texts aside. The second parses the holds, works out from them the last frame that runs,
 * and only then parses the pictures, which are checked against that frame. The first failure ends
 * the parse with its message in error.
 */
#include "tools/replay_options.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "display/display.h"

namespace replay {

namespace {

// Ties the name a hold is written with to its bit in a key mask and to the scan code that the
// display layer takes.
struct KeyName {
    std::string_view name;
    uint8_t bit;
    int32_t scan_code;
};

// In KeyBit order, so that a bit's index finds its scan code.
constexpr KeyName key_names[script_key_count] = {
    {"Esc", esc_bit, key::esc},       {"1", one_bit, key::one}, {"2", two_bit, key::two},
    {"Space", space_bit, key::space}, {"Up", up_bit, key::up},  {"Left", left_bit, key::left},
    {"Right", right_bit, key::right},
};

// An argument as it may appear inside the one line of an error message.
std::string quoted(std::string_view text) {
    std::string out = "'";
    for (const char c : text) {
        // Without the cast, a platform with signed char would see bytes from 0x80 up as negative,
        // and they would be replaced as control bytes. As it is, they pass through unchanged.
        const auto byte = static_cast<unsigned char>(c);
        out += byte < 0x20 || byte == 0x7F ? '?' : c;
    }
    out += "'";
    return out;
}

// Decimal digits only: no sign, no spaces, no base prefix.
bool parse_whole(std::string_view text, uint64_t limit, uint64_t& value) {
    // Twenty digits are enough for the largest 64-bit number. Leading zeros count toward the
    // length but are accepted, so "007" reads as 7.
    if (text.empty() || text.size() > 20) {
        return false;
    }
    value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<uint64_t>(c - '0');
        // Checking after each digit keeps value at or below limit before the next multiplication.
        // The limits used here fit in 32 bits, so the product cannot overflow 64 bits. With limit
        // 600, "601" goes 6, 60, 601 and fails at the last digit. After a failure value may hold a
        // partial number.
        if (value > limit) {
            return false;
        }
    }
    return true;
}

// Frames count from 1, so 0 is refused here although parse_whole accepts it. The output is written
// only on success.
bool parse_frame(std::string_view text, int32_t frames, int32_t& frame) {
    uint64_t value = 0;
    if (!parse_whole(text, static_cast<uint64_t>(frames), value) || value < 1) {
        return false;
    }
    frame = static_cast<int32_t>(value);
    return true;
}

// Serves one parse. It writes straight into the caller's options and error, so options may be
// partly filled after an error or a help request and should be used only when the result is run.
// The checks for repeated options rely on has_seed and has_trace being false at the start.
class Parser {
   public:
    Parser(int argc, const char* const* argv, Options& options, std::string& error)
        : argc_(argc), argv_(argv), options_(options), error_(error) {}

    ParseResult parse() {
        if (argc_ < 2) {
            return fail(
                "no PROGRAM given; usage: replay PROGRAM [--frames N] [--seed S] "
                "[--hold FRAMES:KEYS]... [--trace FILE] [--png N:FILE]...");
        }
        const std::string_view program = argv_[1];
        if (is_help(program)) {
            return ParseResult::help;
        }
        if (program == "pursuit") {
            options_.program = Program::pursuit;
        } else if (program == "tracking") {
            options_.program = Program::tracking;
        } else {
            return fail("unknown program " + quoted(program) + " (pursuit or tracking)");
        }

        // Frame ranges are checked against --frames, which may come last, so
        // the values are kept as text until every option has been read.
        std::vector<std::string_view> hold_texts;
        std::vector<std::string_view> png_texts;
        // A flag of its own, because options_.frames alone cannot tell a given 600 from the
        // default 600.
        bool has_frames = false;
        for (int i = 2; i < argc_; ++i) {
            const std::string_view option = argv_[i];
            // Arguments are read left to right, so help wins over mistakes that come after it but
            // not over one already met. After an option that takes a value, "-h" is taken as that
            // value, while "--help" there counts as a missing value.
            if (is_help(option)) {
                return ParseResult::help;
            }
            const bool takes_value = option == "--frames" || option == "--seed" ||
                                     option == "--hold" || option == "--trace" || option == "--png";
            if (!takes_value) {
                return fail("unknown option " + quoted(option));
            }
            // A value never starts with "--": that is the next option, and
            // this one's value is missing.
            if (i + 1 >= argc_ || std::string_view(argv_[i + 1]).substr(0, 2) == "--") {
                return fail("option " + quoted(option) + " needs a value");
            }
            // Stepping i here consumes the value, so the loop's own step lands on the next option.
            const std::string_view value = argv_[++i];
            if (option == "--frames") {
                if (has_frames) {
                    return fail("--frames given twice");
                }
                has_frames = true;
                uint64_t frames = 0;
                if (!parse_whole(value, static_cast<uint64_t>(max_frames), frames) || frames < 1) {
                    return fail("--frames " + quoted(value) + ": a whole number from 1 to " +
                                std::to_string(max_frames) + " is needed");
                }
                // The cast cannot lose anything at the documented maximum of 1000000000, which
                // also leaves room for the last + 1 that the key script computes from a hold.
                options_.frames = static_cast<int32_t>(frames);
            } else if (option == "--seed") {
                if (options_.has_seed) {
                    return fail("--seed given twice");
                }
                uint64_t seed = 0;
                if (!parse_whole(value, UINT32_MAX, seed)) {
                    return fail("--seed " + quoted(value) +
                                ": a whole number from 0 to 4294967295 is needed");
                }
                // 0 is a valid seed, so a separate flag has to say that one was given.
                options_.has_seed = true;
                options_.seed = static_cast<uint32_t>(seed);
            } else if (option == "--trace") {
                if (options_.has_trace) {
                    return fail("--trace given twice");
                }
                options_.has_trace = true;
                options_.trace_path = std::string(value);
            } else if (option == "--hold") {
                hold_texts.push_back(value);
            } else {
                png_texts.push_back(value);
            }
        }

        for (const std::string_view text : hold_texts) {
            if (!parse_hold(text)) {
                return ParseResult::error;
            }
        }
        // The run stops after the first frame that holds Esc, so the earliest start of an Esc hold
        // decides. With 600 frames and the holds 300:Esc and 100-200:Esc, last_frame goes from 600
        // to 300 to 100. This has to come before the pictures are parsed, since parse_png compares
        // against it.
        options_.last_frame = options_.frames;
        for (const Hold& hold : options_.holds) {
            if ((hold.keys & esc_bit) != 0 && hold.first < options_.last_frame) {
                options_.last_frame = hold.first;
            }
        }
        for (const std::string_view text : png_texts) {
            if (!parse_png(text)) {
                return ParseResult::error;
            }
        }
        // The frame loop walks the pictures with a single index that waits for the next one's
        // frame, so a request out of order would hold up those behind it. The stable sort keeps
        // pictures of the same frame in the order given.
        std::stable_sort(
            options_.pngs.begin(), options_.pngs.end(),
            [](const PngRequest& a, const PngRequest& b) { return a.frame < b.frame; });
        return check_outputs();
    }

   private:
    static bool is_help(std::string_view arg) { return arg == "--help" || arg == "-h"; }

    // Returns the error result so that parse and check_outputs can fail in one statement. The
    // helpers that return bool drop it and return false, and parse then stops without touching the
    // message.
    ParseResult fail(std::string message) {
        error_ = std::move(message);
        return ParseResult::error;
    }

    bool parse_range(std::string_view option, std::string_view text, std::string_view range,
                     int32_t& first, int32_t& last) {
        // Without a dash, substr takes the whole text and the last frame equals the first: "5"
        // gives 5 to 5, "5-9" gives 5 to 9. "5-" and "-5" fail on an empty half, and "1-2-3" fails
        // because its second half, "2-3", is not all digits.
        const size_t dash = range.find('-');
        const std::string_view first_text = range.substr(0, dash);
        const std::string_view last_text =
            dash == std::string_view::npos ? first_text : range.substr(dash + 1);
        if (!parse_frame(first_text, options_.frames, first) ||
            !parse_frame(last_text, options_.frames, last) || first > last) {
            fail(std::string(option) + " " + quoted(text) + ": frames must be N or N-M with " +
                 "1 <= N <= M <= " + std::to_string(options_.frames) + " (the frames run)");
            return false;
        }
        return true;
    }

    bool parse_hold(std::string_view text) {
        const size_t colon = text.find(':');
        if (colon == std::string_view::npos) {
            fail("--hold " + quoted(text) + ": FRAMES:KEYS is needed");
            return false;
        }
        Hold hold{0, 0, 0};
        if (!parse_range("--hold", text, text.substr(0, colon), hold.first, hold.last)) {
            return false;
        }
        std::string_view keys = text.substr(colon + 1);
        // Takes one name off the front per pass: "Up,Left" yields "Up", then "Left". A trailing
        // comma leaves an empty name for the next pass, which is reported as missing rather than
        // unknown.
        while (true) {
            const size_t comma = keys.find(',');
            const std::string_view name = keys.substr(0, comma);
            const auto* found =
                std::find_if(std::begin(key_names), std::end(key_names),
                             [name](const KeyName& key_name) { return key_name.name == name; });
            if (name.empty()) {
                fail("--hold " + quoted(text) + ": a key name is missing");
                return false;
            }
            if (found == std::end(key_names)) {
                fail("--hold " + quoted(text) + ": unknown key " + quoted(name) +
                     " (Esc, 1, 2, Space, Up, Left, Right)");
                return false;
            }
            // Naming a key twice in one hold changes nothing, since its bit is already set.
            hold.keys = static_cast<uint8_t>(hold.keys | found->bit);
            if (comma == std::string_view::npos) {
                break;
            }
            keys.remove_prefix(comma + 1);
        }
        options_.holds.push_back(hold);
        return true;
    }

    bool parse_png(std::string_view text) {
        // Only the first colon separates, so the file name may contain colons itself.
        const size_t colon = text.find(':');
        if (colon == std::string_view::npos || colon + 1 == text.size()) {
            fail("--png " + quoted(text) + ": N:FILE is needed");
            return false;
        }
        PngRequest png{0, std::string(text.substr(colon + 1))};
        if (!parse_frame(text.substr(0, colon), options_.frames, png.frame)) {
            fail("--png " + quoted(text) + ": N must be a frame from 1 to " +
                 std::to_string(options_.frames) + " (the frames run)");
            return false;
        }
        // The frame that holds Esc still runs and can be pictured. If Esc is first held in frame
        // 100, a picture of 100 is accepted and one of 101 refused.
        if (png.frame > options_.last_frame) {
            fail("--png " + quoted(text) + ": frame " + std::to_string(png.frame) +
                 " never runs: Esc ends the run after frame " +
                 std::to_string(options_.last_frame));
            return false;
        }
        if (png.path == "-") {
            fail("--png " + quoted(text) + ": a picture goes to a file, not to standard output");
            return false;
        }
        options_.pngs.push_back(std::move(png));
        return true;
    }

    // Two outputs into one file would leave only the last of them.
    ParseResult check_outputs() {
        if (options_.has_trace && options_.trace_path.empty()) {
            return fail("--trace needs a file name, or - for standard output");
        }
        std::vector<std::string_view> paths;
        // Standard output is not a file that a picture could overwrite, so "-" stays out of the
        // comparison.
        if (options_.has_trace && options_.trace_path != "-") {
            paths.push_back(options_.trace_path);
        }
        // The views point into strings owned by options_, so the pictures must already be in their
        // final order: sorting them later would move the strings.
        for (const PngRequest& png : options_.pngs) {
            paths.push_back(png.path);
        }
        // Sorting puts equal names side by side, which is what adjacent_find needs to see them.
        std::sort(paths.begin(), paths.end());
        const auto twice = std::adjacent_find(paths.begin(), paths.end());
        if (twice != paths.end()) {
            return fail("file " + quoted(*twice) + " is named for two outputs");
        }
        return ParseResult::run;
    }

    int argc_;
    const char* const* argv_;
    Options& options_;
    std::string& error_;
};

}  // namespace

ParseResult parse_command_line(int argc, const char* const* argv, Options& options,
                               std::string& error) {
    return Parser(argc, argv, options, error).parse();
}

// The bit is an index from 0 to script_key_count - 1, not a mask, and it is not checked here.
int32_t scan_code_of_bit(int32_t bit) { return key_names[bit].scan_code; }

// The limits, defaults and key names are written out by hand, so a change to max_frames or
// key_names must be made here too.
const char* usage_text() {
    return "usage: replay PROGRAM [--frames N] [--seed S] [--hold FRAMES:KEYS]... "
           "[--trace FILE] [--png N:FILE]...\n"
           "\n"
           "Runs pursuit or tracking on a screen without a window, frame by frame, as fast\n"
           "as the machine allows, with the keys held that the holds give.\n"
           "\n"
           "  --frames N           frames to run, 1 to 1000000000 (default 600)\n"
           "  --seed S             pursuit's random seed, 0 to 4294967295 (default: the\n"
           "                       clock's whole seconds, as in the program)\n"
           "  --hold FRAMES:KEYS   hold KEYS during frames N or N-M; KEYS is a comma list\n"
           "                       of Esc, 1, 2, Space, Up, Left, Right; holds add up, and\n"
           "                       the run ends after the first frame that holds Esc\n"
           "  --trace FILE         write the state after set-up and after every frame as\n"
           "                       JSON Lines; - for standard output\n"
           "  --png N:FILE         write the page that frame N drew as a 640 x 480 PNG\n"
           "\n"
           "Exit status: 0 after the run, 1 when an output cannot be written, 2 for a\n"
           "command line that cannot run.\n";
}

}  // namespace replay
