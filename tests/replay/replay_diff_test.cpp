// replay diff, run as a user runs it: on the traces replay writes, on traces
// written by hand to reach each way two lines can differ, and on files that
// are no trace.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "replay_fixture.h"

namespace {

using namespace replay_test;

// Both helpers start the tool as a child process whose working directory is the run directory, so
// the bare name a trace is written under is also the name to compare it by. SetUp makes a new
// directory for each test, so tests can all use names such as a.jsonl without meeting each other's
// files.
class ReplayDiff : public Replay {
   protected:
    // A run that must succeed, its trace in the run directory as `name`.
    void make_trace(const std::string& name, Args args) const {
        // `args` is a copy, so appending here leaves the caller's table of cases as it was.
        args.insert(args.end(), {"--trace", name});
        const Result result = replay(args);
        // ASSERT_EQ needs a function that returns void, so the trace goes to a file and not to a
        // return value. On failure it leaves only this helper: the calling test goes on, already
        // marked as failed.
        ASSERT_EQ(result.status, 0) << result.err;
    }

    // The order matters: the first name is A in the output and the second is B. Names are passed
    // as they stand, so "-" reaches the tool as standard input. The exit status is 0 for equal
    // traces, 1 for a difference and 2 for a refusal or failure.
    Result diff(const std::string& a, const std::string& b) const { return replay({"diff", a, b}); }
};

// ------------------------------------------------------------ two real runs

struct TwoRuns {
    const char* name;
    Args a;
    Args b;
    // 0 when the traces agree, 1 when they differ.
    int status;
    // The whole of standard output, compared exactly; empty when the traces agree.
    std::string out;
};

// The values expected here come from the simulation itself, so a change to its arithmetic or to a
// trace's fields changes them too. In the turn step case from frame 2, both runs share a heading
// of 23 before that frame: a step of 3 gives 26 in A and a step of 6 gives 29 in B.
TEST_F(ReplayDiff, NamesTheFirstFrameThatDiffersAndEveryFieldThere) {
    // A run of N frames writes N + 1 lines, frames 0 to N. So 30 against 31 frames first differ at
    // frame 31, where A has no line, and Esc at frame 25 makes 25 the last frame, with the
    // difference at 26. Left takes 3 from a heading of 0, which wraps to 357. Places in `texts`
    // count from 1, while `shots` are named by their slot.
    const TwoRuns cases[] = {
        {"tracking, the same run",
         {"tracking", "--frames", "120", "--hold", "10-40:Left,Up"},
         {"tracking", "--frames", "120", "--hold", "10-40:Left,Up"},
         0,
         ""},
        {"pursuit, the same seed and keys",
         {"pursuit", "--seed", "3", "--hold", "5-60:Space,Up"},
         {"pursuit", "--seed", "3", "--hold", "5-60:Space,Up"},
         0,
         ""},
        // The pursuer already points at the main object: only its step differs.
        {"a turn step from frame 40",
         {"tracking", "--frames", "60"},
         {"tracking", "--frames", "60", "--turn-step", "40:6"},
         1,
         "first difference at frame 40:\n"
         "  pursuer.turn_step: 3 in A, 6 in B\n"},
        {"a turn step from frame 2, while the pursuer turns",
         {"tracking", "--frames", "5"},
         {"tracking", "--frames", "5", "--turn-step", "2:6"},
         1,
         "first difference at frame 2:\n"
         "  pursuer.x: 201.6582 in A, 201.75108 in B\n"
         "  pursuer.y: 196.3614 in A, 196.40976 in B\n"
         "  pursuer.heading: 26 in A, 29 in B\n"
         "  pursuer.heading_rad: 0.45378566 in A, 0.50614554 in B\n"
         "  pursuer.turn_step: 3 in A, 6 in B\n"
         "  texts[8].text: \"Computer controlled object's angle:26\" in A, "
         "\"Computer controlled object's angle:29\" in B\n"},
        {"a key held from frame 20",
         {"tracking", "--frames", "60"},
         {"tracking", "--frames", "60", "--hold", "20-30:Left"},
         1,
         "first difference at frame 20:\n"
         "  main.heading: 0 in A, 357 in B\n"
         "  main.heading_rad: 0 in A, 6.230826 in B\n"
         "  texts[7].text: \"Main object's angle:0\" in A, \"Main object's angle:357\" in B\n"},
        {"a shot fired: a slot of the pool in B alone",
         {"pursuit", "--seed", "3", "--frames", "30"},
         {"pursuit", "--seed", "3", "--frames", "30", "--hold", "10:Space"},
         1,
         "first difference at frame 10:\n"
         "  fire_cooldown: 0 in A, 9 in B\n"
         "  shots[1]: none in A, "
         "{\"slot\":1,\"x\":320,\"y\":195,\"heading\":0,\"heading_rad\":0,\"speed\":5,"
         "\"turn_step\":0,\"alive\":0,\"life\":79,\"kind\":1} in B\n"},
        {"A ends first",
         {"tracking", "--frames", "30"},
         {"tracking", "--frames", "31"},
         1,
         "first difference at frame 31:\n"
         "  A ends after frame 30\n"},
        {"B ends first, at Esc",
         {"tracking", "--frames", "30"},
         {"tracking", "--frames", "30", "--hold", "25:Esc"},
         1,
         "first difference at frame 26:\n"
         "  B ends after frame 25\n"},
    };
    // Each case writes its traces over those of the case before, so both must be made again before
    // diff runs.
    for (const TwoRuns& c : cases) {
        SCOPED_TRACE(c.name);
        make_trace("a.jsonl", c.a);
        make_trace("b.jsonl", c.b);
        const Result result = diff("a.jsonl", "b.jsonl");
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_EQ(result.out, c.out);
        // A difference is an answer and not an error, so standard error stays empty at status 1
        // too.
        EXPECT_EQ(result.err, "");
    }
}

// Chasers carry no slot, so they are named by their position in the array, counted from 1. The
// seeds place them differently from the start, so frame 0 already differs.
TEST_F(ReplayDiff, NamesTheChasersByTheirPlaceInThePool) {
    make_trace("a.jsonl", {"pursuit", "--seed", "3", "--frames", "2"});
    make_trace("b.jsonl", {"pursuit", "--seed", "4", "--frames", "2"});
    const Result result = diff("a.jsonl", "b.jsonl");
    EXPECT_EQ(result.status, 1) << result.err;
    const std::vector<std::string> lines = lines_of(result.out);
    // Stops the test before lines[0] and lines[1] are read from a vector too short to hold them.
    ASSERT_GT(lines.size(), 2u);
    EXPECT_EQ(lines[0], "first difference at frame 0:");
    EXPECT_EQ(lines[1], "  chasers[1].x: 350 in A, 600 in B");
    // With 20 chasers, the names must run from 1 to 20: an index of 0 would mean counting from
    // zero, and 21 would mean counting past the end.
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("chasers[0]"), std::string::npos) << line;
        EXPECT_EQ(line.find("chasers[21]"), std::string::npos) << line;
    }
    // The newline and two spaces tie the match to the start of a reported line. The dot after the
    // bracket shows that a field inside the last chaser was compared, not the whole chaser shown
    // as missing.
    EXPECT_NE(result.out.find("\n  chasers[20]."), std::string::npos) << result.out;
}

TEST_F(ReplayDiff, ReadsOneTraceFromStandardInput) {
    make_trace("a.jsonl", {"tracking", "--frames", "60"});
    make_trace("b.jsonl", {"tracking", "--frames", "60", "--turn-step", "40:6"});
    // start() puts the launcher before the tool's path, so the shell sees that path as $0 and the
    // tool's arguments as $@. With exec the tool takes the shell's place, and its exit status is
    // the one collected. This must follow both make_trace calls: they use the launcher as well,
    // and the redirection fails while a.jsonl does not exist.
    launcher_ = {"/bin/sh", "-c", "exec \"$0\" \"$@\" <a.jsonl"};
    for (const auto& [a, b, out] : {
             // Here one file is read both through standard input and by name. The two rows after
             // it swap the sides, so the values 3 and 6 must swap with them.
             std::tuple{"-", "a.jsonl", ""},
             std::tuple{"-", "b.jsonl",
                        "first difference at frame 40:\n  pursuer.turn_step: 3 in A, 6 in B\n"},
             std::tuple{"b.jsonl", "-",
                        "first difference at frame 40:\n  pursuer.turn_step: 6 in A, 3 in B\n"},
         }) {
        const Result result = diff(a, b);
        // The expected status follows from the expected text: no output means equal traces and 0,
        // any output means 1.
        EXPECT_EQ(result.status, std::string(out).empty() ? 0 : 1) << result.err;
        EXPECT_EQ(result.out, out);
    }
}

// A trace far larger than the memory the comparison may take, streamed
// from two runs, differing only in its last frame.
TEST_F(ReplayDiff, ComparesTracesLargerThanItsMemory) {
#if defined(__SANITIZE_ADDRESS__)
    // GTEST_SKIP returns from the test, so nothing below it runs in such a build.
    GTEST_SKIP() << "the address sanitizer reserves more address space than any limit here allows";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    // The same skip for compilers that report the sanitizer through __has_feature. The check sits
    // in a nested #if because a preprocessor without __has_feature could not parse a call to it.
    GTEST_SKIP() << "the address sanitizer reserves more address space than any limit here allows";
#endif
#endif
    // 300,000 frames of tracking: some 230 MB each, against 64 MB.
    launcher_ = {"/bin/bash", "-c",
                 "ulimit -v 64000 && exec \"$0\" diff "
                 "<(\"$0\" tracking --frames 300000 --trace -) "
                 "<(\"$0\" tracking --frames 300000 --hold 300000:Left --trace -)"};
    // No arguments are needed, since the script uses only $0, the tool's path. `ulimit -v` counts
    // in KiB and is inherited, so the two runs feeding the pipes keep to the same limit as the
    // comparison. The deadline is 240 seconds in place of finish()'s default of 60.
    const Result result = finish(start({}), std::chrono::seconds(240));
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.err, "");
    // Frame 300000 is the last one, and Left is held in that frame alone, so reaching this answer
    // takes reading both streams to their end. at(0) throws on empty output, which fails the test
    // instead of reading past the vector.
    EXPECT_EQ(lines_of(result.out).at(0), "first difference at frame 300000:") << result.out;
}

// ------------------------------------------------------ lines made by hand

struct TwoTexts {
    const char* name;
    std::string a;
    std::string b;
    // 0 when the texts mean the same trace, 1 when they differ.
    int status;
    std::string out;
};

// Texts written by hand reach spellings and shapes that two runs need not produce. Lines are
// compared by their parsed values, so 1 and 1e0 agree, as do -0 and -0.0, whereas 0 and -0 differ
// although == calls them equal.
TEST_F(ReplayDiff, ComparesValuesToTheBitAndMatchesPoolsBySlot) {
    // Array elements with a "slot" are paired by it whatever their order: slots 3 and 5 against 5
    // and 7 give shots[3] gone, shots[5] compared field by field and shots[7] new. If one side is
    // empty, the other side's slots still give the names. Elements without a slot pair by place
    // from 1. A member name that is not a plain word is quoted, so "a.b" cannot be read as b
    // inside a. For a name given twice, the first x pairs with B's, and the second is reported as
    // having no partner.
    const TwoTexts cases[] = {
        {"a negative zero is not zero", "{\"frame\":0,\"x\":0}\n", "{\"frame\":0,\"x\":-0}\n", 1,
         "first difference at frame 0:\n  x: 0 in A, -0 in B\n"},
        {"a negative zero in two spellings", "{\"frame\":0,\"x\":-0}\n",
         "{\"frame\":0,\"x\":-0.0}\n", 0, ""},
        {"the nearest double apart", "{\"frame\":0,\"x\":0.1}\n",
         "{\"frame\":0,\"x\":0.10000000000000002}\n", 1,
         "first difference at frame 0:\n  x: 0.1 in A, 0.10000000000000002 in B\n"},
        {"spaces, spellings and the order of members", "{\"frame\":0,\"x\":1,\"y\":[2]}\n",
         "{ \"frame\" : 0, \"y\" : [ 2.0 ], \"x\" : 1e0 }\n", 0, ""},
        {"a last line without its newline", "{\"frame\":0}\n{\"frame\":1,\"x\":2}\n",
         "{\"frame\":0}\n{\"frame\":1,\"x\":2}", 0, ""},
        {"only a later frame differs",
         "{\"frame\":0,\"x\":1}\n{\"frame\":1,\"x\":1}\n{\"frame\":2,\"x\":1}\n",
         "{\"frame\":0,\"x\":1}\n{\"frame\":1,\"x\":1}\n{\"frame\":2,\"x\":3}\n", 1,
         "first difference at frame 2:\n  x: 1 in A, 3 in B\n"},
        {"a field in one alone", "{\"frame\":0,\"bearing\":99,\"ai_on\":1}\n",
         "{\"frame\":0,\"ai_on\":1,\"fire_cooldown\":0}\n", 1,
         "first difference at frame 0:\n  bearing: 99 in A, none in B\n"
         "  fire_cooldown: none in A, 0 in B\n"},
        {"a value of another kind", "{\"frame\":0,\"x\":1,\"y\":{\"z\":1}}\n",
         "{\"frame\":0,\"x\":\"1\",\"y\":[1]}\n", 1,
         "first difference at frame 0:\n  x: 1 in A, \"1\" in B\n  y: {\"z\":1} in A, [1] in B\n"},
        {"pools by slot: one gone, one changed, one new",
         "{\"frame\":0,\"shots\":[{\"slot\":3,\"x\":1},{\"slot\":5,\"x\":2}]}\n",
         "{\"frame\":0,\"shots\":[{\"slot\":5,\"x\":3},{\"slot\":7,\"x\":2}]}\n", 1,
         "first difference at frame 0:\n"
         "  shots[3]: {\"slot\":3,\"x\":1} in A, none in B\n"
         "  shots[5].x: 2 in A, 3 in B\n"
         "  shots[7]: none in A, {\"slot\":7,\"x\":2} in B\n"},
        {"the same slots in another order",
         "{\"frame\":0,\"shots\":[{\"slot\":3,\"x\":1},{\"slot\":5,\"x\":2}]}\n",
         "{\"frame\":0,\"shots\":[{\"slot\":5,\"x\":2},{\"slot\":3,\"x\":1}]}\n", 0, ""},
        {"an empty pool and a slotted one", "{\"frame\":0,\"shots\":[]}\n",
         "{\"frame\":0,\"shots\":[{\"slot\":9,\"x\":1}]}\n", 1,
         "first difference at frame 0:\n  shots[9]: none in A, {\"slot\":9,\"x\":1} in B\n"},
        {"pools by place, one longer", "{\"frame\":0,\"chasers\":[{\"x\":1},{\"x\":2}]}\n",
         "{\"frame\":0,\"chasers\":[{\"x\":1},{\"x\":4},{\"x\":5}]}\n", 1,
         "first difference at frame 0:\n  chasers[2].x: 2 in A, 4 in B\n"
         "  chasers[3]: none in A, {\"x\":5} in B\n"},
        {"texts shown as the trace writes them",
         "{\"frame\":0,\"texts\":[{\"text\":\"a\\u00e9\\u0007\"}]}\n",
         "{\"frame\":0,\"texts\":[{\"text\":\"b\"}]}\n", 1,
         "first difference at frame 0:\n  texts[1].text: \"a\\u00e9\\u0007\" in A, \"b\" in B\n"},
        {"a text with an escaped quote and backslash", "{\"frame\":0,\"t\":\"a\\\"b\\\\\"}\n",
         "{\"frame\":0,\"t\":\"c\"}\n", 1,
         "first difference at frame 0:\n  t: \"a\\\"b\\\\\" in A, \"c\" in B\n"},
        {"an object shown without its spaces",
         "{ \"frame\" : 0 , \"s\" : { \"a\" : [ 1 , true ] } }\n", "{\"frame\":0}\n", 1,
         "first difference at frame 0:\n  s: {\"a\":[1,true]} in A, none in B\n"},
        {"a name that is not a word", "{\"frame\":0,\"a.b\":1}\n", "{\"frame\":0,\"a.b\":2}\n", 1,
         "first difference at frame 0:\n  \"a.b\": 1 in A, 2 in B\n"},
        {"a name given twice", "{\"frame\":0,\"x\":1,\"x\":2}\n", "{\"frame\":0,\"x\":1}\n", 1,
         "first difference at frame 0:\n  x: 2 in A, none in B\n"},
    };
    for (const TwoTexts& c : cases) {
        SCOPED_TRACE(c.name);
        // write_file truncates, so nothing of a longer text from the case before is left behind.
        write_file(file("a.jsonl"), c.a);
        write_file(file("b.jsonl"), c.b);
        const Result result = diff("a.jsonl", "b.jsonl");
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
    }
}

// ------------------------------------------------------------ refusals

struct NotATrace {
    const char* name;
    std::string b;    // compared with a real trace as A, unless `a` is given
    std::string err;  // the whole of standard error
    // Defaults to nothing, so most cases can leave it out and have the real trace as A.
    std::optional<std::string> a = std::nullopt;
};

// The expected messages quote exact lines and columns, both counted from 1. Most broken files are
// cut from a real trace, so they are sound up to the point where the refusal must come.
TEST_F(ReplayDiff, RefusesAFileThatIsNoTraceNamingTheFileAndTheLine) {
    // Besides the trace, this run leaves p.png, a real binary file to offer as a trace.
    make_trace("t.jsonl", {"tracking", "--frames", "20", "--png", "3:p.png"});
    const std::string trace = read_file(file("t.jsonl"));
    const std::string png = read_file(file("p.png"));
    // 20 frames give 21 lines. lines[i] holds frame i, which is line i + 1 of the file.
    const std::vector<std::string> lines = lines_of(trace);
    const auto first = [&lines](size_t count) {
        std::string text;
        for (size_t i = 0; i < count; ++i) {
            text += lines[i] + "\n";
        }
        return text;
    };
    const std::string frame_0 = first(1);
    // The columns can be counted: {"frame":0,"t":" takes 16 bytes, so a bad byte after it is at
    // column 17, and after 2000 more at 2017. Taking 10 bytes off the trace removes its final
    // newline and 9 bytes of the last line, hence size() - 9. The text with a NUL byte passes its
    // length, 13, because a string made from a plain literal would end at the NUL. 5u << 20 is 5
    // MiB, above the 4 MiB limit for a line.
    const NotATrace cases[] = {
        {"a PNG", png, "replay: b:1: not a trace: not JSON at column 1 (invalid value)\n"},
        {"a PNG, as A and as B", png,
         "replay: a:1: not a trace: not JSON at column 1 (invalid value)\n", png},
        {"a JSON object that is not a trace's line", "{\"name\":\"steering\",\"frames\":3}\n",
         "replay: b:1: not a trace: a trace's line of frame 0 begins {\"frame\":0\n"},
        {"a JSON array", "[1,2]\n",
         "replay: b:1: not a trace: a trace's line of frame 0 begins {\"frame\":0\n"},
        {"a JSON number", "0\n",
         "replay: b:1: not a trace: a trace's line of frame 0 begins {\"frame\":0\n"},
        {"an empty object", "{}\n",
         "replay: b:1: not a trace: a trace's line of frame 0 begins {\"frame\":0\n"},
        {"frames out of order", frame_0 + lines[2] + "\n",
         "replay: b:2: not a trace: \"frame\" is 2 where frame 1 belongs (a trace's lines are "
         "its frames 0, 1, 2... in order)\n"},
        {"a frame written as text", "{\"frame\":\"0\"}\n",
         "replay: b:1: not a trace: \"frame\" is the text '0' where frame 0 belongs (a trace's "
         "lines are its frames 0, 1, 2... in order)\n"},
        {"a frame that is an object", "{\"frame\":{}}\n",
         "replay: b:1: not a trace: \"frame\" is not a number where frame 0 belongs (a trace's "
         "lines are its frames 0, 1, 2... in order)\n"},
        {"the last line cut short", first(19) + lines[19].substr(0, 100),
         "replay: b:20: the trace is cut short: its last line breaks off after 100 bytes\n"},
        {"cut short after the frame", first(19) + lines[19].substr(0, 11),
         "replay: b:20: the trace is cut short: its last line breaks off after 11 bytes\n"},
        {"a line cut short and another after it",
         first(3) + lines[3].substr(0, 100) + "\n" + lines[4] + "\n",
         "replay: b:4: not a trace: not JSON at column 101 (missing a closing quotation mark in "
         "string)\n"},
        {"cut short at A's line, from a longer trace", trace,
         "replay: a:21: the trace is cut short: its last line breaks off after " +
             std::to_string(lines.back().size() - 9) + " bytes\n",
         trace.substr(0, trace.size() - 10)},
        {"an empty file", "", "replay: b: not a trace: the file is empty\n"},
        {"an empty line", frame_0 + "\n" + lines[1] + "\n",
         "replay: b:2: not a trace: an empty line\n"},
        {"a NUL byte", frame_0 + std::string("{\"frame\":1}\0\n", 13),
         "replay: b:2: not a trace: not text (a NUL byte at column 12)\n"},
        {"invalid UTF-8", "{\"frame\":0,\"t\":\"\xff\"}\n",
         "replay: b:1: not a trace: not JSON at column 17 (invalid encoding in string)\n"},
        // Longer than A's line, so that its copy is read from memory of its own size.
        {"a UTF-8 lead byte that ends the file",
         "{\"frame\":0,\"t\":\"" + std::string(2000, 'x') + "\xf4",
         "replay: b:1: not a trace: not JSON at column 2017 (invalid encoding in string)\n"},
        {"a raw control byte in a text", "{\"frame\":0,\"t\":\"\x01\"}\n",
         "replay: b:1: not a trace: not JSON at column 17 (invalid escape character in string)\n"},
        {"nested deeper than a trace", "{\"frame\":0,\"a\":[[[1]]]}\n",
         "replay: b:1: not a trace: values nested deeper than a trace's\n"},
        {"a line longer than any trace's", std::string(5u << 20, ' '),
         "replay: b:1: not a trace: a line over 4 MiB, far longer than a trace's\n"},
    };
    for (const NotATrace& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(file("a"), c.a.value_or(trace));
        // The files are named just "a" and "b" because the messages begin with the name given on
        // the command line.
        write_file(file("b"), c.b);
        const Result result = diff("a", "b");
        EXPECT_EQ(result.status, 2);
        // Nothing may reach standard output, even where sound lines come before the bad one.
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
    }
}

TEST_F(ReplayDiff, RefusesAFileThatCannotBeRead) {
    make_trace("t.jsonl", {"tracking", "--frames", "5"});
    // A directory can be opened for reading, and only the read fails. That is why its message says
    // "cannot read" while a missing file gives "cannot open".
    fs::create_directory(file("folder"));
    const struct {
        const char* a;
        const char* b;
        std::string err;
    } cases[] = {
        {"t.jsonl", "missing.jsonl",
         "replay: cannot open 'missing.jsonl': No such file or directory\n"},
        {"missing.jsonl", "t.jsonl",
         "replay: cannot open 'missing.jsonl': No such file or directory\n"},
        {"t.jsonl", "folder", "replay: cannot read 'folder': Is a directory\n"},
        {"t.jsonl", "", "replay: cannot open '': No such file or directory\n"},
    };
    for (const auto& c : cases) {
        // The cases have no name of their own, so the two file names identify a failing one.
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        const Result result = diff(c.a, c.b);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
    }
}

// Differences that cannot be written are no answer: status 2, not 1.
TEST_F(ReplayDiff, SaysSoWhenTheDifferencesCannotBeWritten) {
    // The traces must differ: equal ones give no output, and then no write could fail.
    make_trace("a.jsonl", {"tracking", "--frames", "5"});
    make_trace("b.jsonl", {"tracking", "--frames", "6"});
    // Each write to /dev/full fails with "No space left on device". O_CLOEXEC keeps this
    // descriptor out of the child, which gets only the copy made as its standard output.
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0) << std::strerror(errno);
    // With a descriptor given, start() does not open the capture file, so result.out holds what an
    // earlier run left there. Only the status and standard error say anything about this run.
    const Result result = finish(start({"diff", "a.jsonl", "b.jsonl"}, full));
    close(full);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "replay: cannot write the differences: No space left on device\n");
}

// None of the named files exist here, and a missing file also gives status 2. The usage text is
// what shows that the command line itself was refused.
TEST_F(ReplayDiff, RefusesABadCommandLineWithOneLineAndStatus2) {
    const struct {
        const char* name;
        Args args;
        // False only for standard input given twice, where the count of traces is right and the
        // message leaves out the usage.
        bool gives_usage = true;
    } cases[] = {
        {"no trace", {"diff"}},
        {"one trace", {"diff", "a.jsonl"}},
        {"three traces", {"diff", "a.jsonl", "b.jsonl", "c.jsonl"}},
        {"standard input twice", {"diff", "-", "-"}, false},
        {"an option", {"diff", "--frames", "5", "a.jsonl", "b.jsonl"}},
        {"a run's option after it", {"diff", "a.jsonl", "b.jsonl", "--trace", "t.jsonl"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = replay(c.args);
        EXPECT_EQ(result.status, 2);
        // The message must start with "replay: " and hold a single newline, at its end, so any
        // usage text is on that same line.
        EXPECT_TRUE(one_error_line(result));
        EXPECT_EQ(result.err.find("usage: replay diff A B") != std::string::npos, c.gives_usage)
            << result.err;
        EXPECT_EQ(result.out, "");
        // The run directory must stay empty, hidden files included, even when the arguments name a
        // trace to write.
        EXPECT_EQ(names(), std::set<std::string>{});
    }
}

TEST_F(ReplayDiff, TakesFileNamesThatLookLikeOptionsAfterTwoDashes) {
    make_trace("a", {"tracking", "--frames", "5"});
    make_trace("b", {"tracking", "--frames", "6"});
    // The traces are made under plain names and renamed afterwards, so the odd names reach the
    // tool only through diff.
    fs::rename(file("a"), file("--a"));
    fs::rename(file("b"), file("-b"));
    const Result result = replay({"diff", "--", "--a", "-b"});
    EXPECT_EQ(result.status, 1) << result.err;
    // The output says A and B, never the file names, so names like these do not change it.
    EXPECT_EQ(result.out, "first difference at frame 6:\n  A ends after frame 5\n");
}

TEST_F(ReplayDiff, HelpGoesToStandardOutput) {
    const Result result = replay({"diff", "--help"});
    EXPECT_EQ(result.status, 0);
    // The newline on each side makes this match a whole line. Its seven spaces are the width of
    // "usage: ", so the diff form must stand on a line of its own and not on the first usage line.
    EXPECT_NE(result.out.find("\n       replay diff A B\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "");
}

}  // namespace
