// Fuzz target over replay's command line and the key scripts it reads.
//
// Input: the arguments after the program name, one a line ('\n' between
// them); after the first NUL byte, the text that any --script reads. The
// parser must never throw, crash or read outside its input; it must refuse
// with one printable line, or give options that hold together and that read
// back the same when written out as a command line again.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "programs/registry.h"
#include "replay/replay_options.h"

namespace {

using namespace replay;

// Each input is cut into arguments and script text, parsed once, and judged by the ParseResult: a
// refusal has its message checked, and a run has its options checked, written out, parsed again
// and compared. The script text reaches the parser only through this variable, so it must be set
// before parse is called. It is a view into the fuzzer's buffer and holds good for one input. A
// broken rule ends in abort, which the fuzzer records as a crash.
std::string_view fuzzed_script;

// Gives the same text for whatever path is named and never fails, so no file is opened and two
// scripts in one command line read alike.
bool read_fuzzed_script(const std::string& /*path*/, std::string& text, std::string& /*error*/) {
    text = std::string(fuzzed_script);
    return true;
}

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "fuzz_command_line: %s\n", what);
    std::abort();
}

void check(bool held, const char* what) {
    if (!held) {
        broken(what);
    }
}

ParseResult parse(const std::vector<std::string>& args, Options& options, std::string& error) {
    // Holds pointers into the strings of args, which must stay alive and unchanged until the
    // parser returns.
    std::vector<const char*> argv = {"replay"};
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    // The closing null is left out of the count, as for main: two arguments make four entries and
    // a count of 3.
    argv.push_back(nullptr);
    return parse_command_line(static_cast<int>(argv.size() - 1), argv.data(), options, error,
                              read_fuzzed_script);
}

void check_error(const std::string& error) {
    check(!error.empty(), "a refusal without a message");
    for (const char c : error) {
        // Where char is signed, a byte such as 0xC3 would compare as negative and be taken for a
        // control byte; as unsigned it passes. A newline (0x0A) fails, which keeps the message to
        // one line.
        const auto byte = static_cast<unsigned char>(c);
        check(byte >= 0x20 && byte != 0x7F, "a control byte in a message");
    }
}

void check_options(const Options& options) {
    check(options.frames >= 1 && options.frames <= max_frames, "frames out of range");
    check(options.last_frame >= 1 && options.last_frame <= options.frames,
          "last frame out of range");
    // Must come before the checks that dereference program; a null pointer aborts here.
    check(options.program != nullptr, "no program");
    check(takes_seed(*options.program) || !options.has_seed, "a seed for a program without one");
    check(!options.has_trace || !options.trace_path.empty(), "an empty trace path");
    for (const Hold& hold : options.holds) {
        check(hold.first >= 1 && hold.first <= hold.last && hold.last <= options.frames,
              "a hold outside the frames run");
        // One bit for each key. written_out walks only the lowest script_key_count bits, so a
        // higher one would be lost on the way round.
        check(hold.keys != 0 && hold.keys < (1u << script_key_count), "a hold without keys");
    }
    // Starting at 1 makes the order check serve as the lower bound too. Frames 5, 5, 9 pass, since
    // a frame may have several pictures; 9, 5 fails.
    int32_t frame = 1;
    for (const PngRequest& png : options.pngs) {
        check(png.frame >= frame && png.frame <= options.last_frame,
              "pictures out of order or out of the run");
        check(!png.path.empty() && png.path != "-", "a picture without a file");
        frame = png.frame;
    }
    for (const GifRequest& gif : options.gifs) {
        // The range may reach past last_frame as long as the last picture taken from it does not.
        check(gif.first >= 1 && gif.first <= gif.last && gif.last <= options.frames &&
                  gif.last_picture() <= options.last_frame,
              "an animation out of the run");
        check(gif.step >= 1 && gif.step <= max_gif_step && gif.delay() >= 2 && gif.delay() <= 65535,
              "an animation's step out of range");
        check(!gif.path.empty() && gif.path != "-", "an animation without a file");
    }
    for (const auto* changes : {&options.turn_steps, &options.speeds}) {
        check(changes->empty() || allows_experiments(*options.program),
              "an experiment for pursuit");
        for (size_t i = 0; i < changes->size(); ++i) {
            const ExperimentChange& change = (*changes)[i];
            check(change.frame >= 0 && change.frame <= options.frames,
                  "an experiment outside the frames run");
            // Strictly rising within one list; the same frame may still appear in both lists.
            check(i == 0 || (*changes)[i - 1].frame < change.frame,
                  "experiment changes out of order or twice for a frame");
            check(change.value >= 1 && change.value <= 90, "an experiment's value out of range");
        }
    }
}

// The options as a command line of their own, in the plainest spelling.
std::vector<std::string> written_out(const Options& options) {
    // last_frame is not written, yet same compares it, so the parser has to arrive at it again
    // from the other arguments.
    std::vector<std::string> args = {std::string(options.program->name),
                                     "--frames=" + std::to_string(options.frames)};
    if (options.has_seed) {
        args.push_back("--seed=" + std::to_string(options.seed));
    }
    for (const Hold& hold : options.holds) {
        std::string keys;
        for (int32_t bit = 0; bit < script_key_count; ++bit) {
            if ((hold.keys & (1u << bit)) != 0) {
                keys += (keys.empty() ? "" : ",") + std::string(script_keys::keys[bit].name);
            }
        }
        args.push_back("--hold=" + std::to_string(hold.first) + "-" + std::to_string(hold.last) +
                       ":" + keys);
    }
    for (const ExperimentChange& change : options.turn_steps) {
        // A change at frame 0 is written without a frame: value 5 gives "--turn-step=5", and at
        // frame 12 "--turn-step=12:5".
        args.push_back(
            "--turn-step=" + (change.frame == 0 ? "" : std::to_string(change.frame) + ":") +
            std::to_string(change.value));
    }
    for (const ExperimentChange& change : options.speeds) {
        // Speeds are kept in halves: 7 is written as "3.5", 8 as "4" and 1 as "0.5".
        args.push_back("--speed=" + (change.frame == 0 ? "" : std::to_string(change.frame) + ":") +
                       std::to_string(change.value / 2) + (change.value % 2 == 1 ? ".5" : ""));
    }
    if (options.has_trace) {
        args.push_back("--trace=" + options.trace_path);
    }
    for (const PngRequest& png : options.pngs) {
        args.push_back("--png=" + std::to_string(png.frame) + ":" + png.path);
    }
    for (const GifRequest& gif : options.gifs) {
        args.push_back("--gif=" + std::to_string(gif.first) + "-" + std::to_string(gif.last) + "/" +
                       std::to_string(gif.step) + ":" + gif.path);
    }
    return args;
}

bool same(const Options& a, const Options& b) {
    // The sizes must match before the loops below, which index both sides by the length of a's
    // lists. A seed counts only when has_seed is set, as written_out drops it otherwise.
    if (a.program != b.program || a.frames != b.frames || a.has_seed != b.has_seed ||
        (a.has_seed && a.seed != b.seed) || a.has_trace != b.has_trace ||
        a.trace_path != b.trace_path || a.last_frame != b.last_frame ||
        a.holds.size() != b.holds.size() || a.pngs.size() != b.pngs.size() ||
        a.gifs.size() != b.gifs.size()) {
        return false;
    }
    const auto same_changes = [](const std::vector<ExperimentChange>& x,
                                 const std::vector<ExperimentChange>& y) {
        // With both ends given, std::equal also compares the lengths, so these lists need no size
        // check above.
        return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                          [](const ExperimentChange& c, const ExperimentChange& d) {
                              return c.frame == d.frame && c.value == d.value;
                          });
    };
    if (!same_changes(a.turn_steps, b.turn_steps) || !same_changes(a.speeds, b.speeds)) {
        return false;
    }
    for (size_t i = 0; i < a.gifs.size(); ++i) {
        if (a.gifs[i].first != b.gifs[i].first || a.gifs[i].last != b.gifs[i].last ||
            a.gifs[i].step != b.gifs[i].step || a.gifs[i].path != b.gifs[i].path) {
            return false;
        }
    }
    for (size_t i = 0; i < a.holds.size(); ++i) {
        if (a.holds[i].first != b.holds[i].first || a.holds[i].last != b.holds[i].last ||
            a.holds[i].keys != b.holds[i].keys) {
            return false;
        }
    }
    for (size_t i = 0; i < a.pngs.size(); ++i) {
        if (a.pngs[i].frame != b.pngs[i].frame || a.pngs[i].path != b.pngs[i].path) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    std::string_view line_text = input.substr(0, nul);
    // Without the test for npos, nul + 1 would wrap to 0 and the whole input would become the
    // script as well.
    fuzzed_script = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);

    std::vector<std::string> args;
    while (!line_text.empty()) {
        const size_t end = line_text.find('\n');
        args.emplace_back(line_text.substr(0, end));
        // An empty line becomes an empty argument, but a final newline adds none: "a\n\nb\n" gives
        // "a", "" and "b".
        line_text.remove_prefix(end == std::string_view::npos ? line_text.size() : end + 1);
    }

    Options options;
    std::string error;
    switch (parse(args, options, error)) {
        case ParseResult::help:
        case ParseResult::version:
        case ParseResult::out_of_memory:
            return 0;
        case ParseResult::error:
            check_error(error);
            return 0;
        case ParseResult::diff:
            // Standard input can feed only one of the two traces.
            check(error.empty() && !(options.diff_a == "-" && options.diff_b == "-"),
                  "two traces to compare, not both standard input, and no message");
            return 0;
        case ParseResult::run:
            break;
    }
    check(error.empty(), "a message with a run");
    check_options(options);
    Options again;
    // Parses into fresh options, so nothing carries over from the first parse. No --script is
    // written, so what a script added must survive in the other arguments.
    check(parse(written_out(options), again, error) == ParseResult::run,
          "the options written out are refused");
    check(same(options, again), "the options written out read back otherwise");
    return 0;
}
