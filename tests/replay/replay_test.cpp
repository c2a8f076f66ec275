// The replay tool's command line, its trace and its pictures. The test also
// replays frames in-process to compare pages.
#include <png.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "display/display.h"
#include "display/frame_cycle.h"
#include "display/read_back.h"
#include "platform/headless/headless.h"
#include "replay/replay_trace.h"
#include "tests/replay/replay_fixture.h"
#include "tracking/tracking.h"

namespace {

using namespace replay_test;

// The number after "field": in a trace line, inside the object that starts
// with "object":{ (or anywhere when object is empty).
double field_of(const std::string& line, const std::string& object, const std::string& field) {
    size_t from = 0;
    if (!object.empty()) {
        // Starting at the object's own key keeps a field that several objects share, such as
        // heading in main and pursuer, from being taken from the wrong one. Only the start of the
        // search is bounded, so the field asked for must be one that the object holds.
        from = line.find("\"" + object + "\":{");
        if (from == std::string::npos) {
            ADD_FAILURE() << "no " << object << " in " << line;
            // NaN compares unequal to every number, so the caller's comparison fails as well. A
            // fatal assertion cannot be used here, because it needs a function that returns
            // nothing.
            return std::nan("");
        }
    }
    // The closing quote and the colon belong to the key, so a search for heading does not stop at
    // heading_rad.
    const std::string key = "\"" + field + "\":";
    const size_t at = line.find(key, from);
    // With no object named the search begins at 0 and the first match in the line wins, which
    // suits fields that stand near the front, such as frame and ai_on.
    if (at == std::string::npos) {
        ADD_FAILURE() << "no " << field << " in " << line;
        return std::nan("");
    }
    double value = 0;
    const char* begin = line.data() + at + key.size();
    // from_chars ignores the locale and stops at the comma or brace after the number. Text that is
    // no number, such as null, leaves value at 0.
    std::from_chars(begin, line.data() + line.size(), value);
    return value;
}

// ---------------------------------------------------------------- command line

std::string joined_args(const Args& args) {
    std::string joined;
    for (const std::string& arg : args) {
        joined += arg + " ";
    }
    return joined;
}

// One refused run: what labels the failure message, and args is the whole command line after the
// tool's name. Cases that leave out an output or the program, or name another program, spell args
// in full; the others go through with_outputs.
struct BadCommandLine {
    const char* what;
    Args args;
};

// Each run names a trace and a picture, so that writing before the whole
// command line is checked would leave a file behind.
Args with_outputs(const Args& tail) {
    // Several cases lean on these exact values. A tail with another --trace makes a second one, a
    // tail with pursuit makes a second program, and tails that write to t.jsonl or p.png clash
    // with an output named here. Frame 1 exists in a run of any length, so a tail that shortens
    // the run does not make this picture the reason for the refusal.
    Args args = {"tracking", "--trace", "t.jsonl", "--png", "1:p.png"};
    args.insert(args.end(), tail.begin(), tail.end());
    return args;
}

// Status 2 marks a command line that is refused as such; the output tests expect 1 when a target
// turns out to be unusable. The table checks only that there is one error line, not its wording.
TEST_F(Replay, RejectsABadCommandLineWithOneLineAndStatus2AndNoFiles) {
    // Many entries sit one step past a value that is accepted elsewhere: seed 4294967296 against
    // 4294967295, hold frame 601 against 600 in a run of default length, animation step 39322
    // against 39321. Esc shortens the run for this check too: with 3:Esc the last frame is 3, so a
    // picture of frame 4 is refused although the run was not given a smaller --frames.
    const BadCommandLine cases[] = {
        {"no arguments", {}},
        {"unknown program", {"chase", "--trace", "t.jsonl", "--png", "1:p.png"}},
        {"unknown option", with_outputs({"--zoom", "3"})},
        {"stray argument", with_outputs({"5"})},
        {"two programs", with_outputs({"pursuit"})},
        {"an option cut short", with_outputs({"--fr", "5"})},
        {"an option in another case", with_outputs({"--FRAMES", "5"})},
        {"a single dash", with_outputs({"-frames", "5"})},
        {"unknown option with a newline", with_outputs({"--a\nb"})},
        {"missing value at the end", with_outputs({"--frames"})},
        {"missing value before an option", with_outputs({"--hold", "--frames", "5"})},
        {"missing trace file", {"tracking", "--png", "1:p.png", "--trace"}},
        {"empty trace file name", {"tracking", "--png", "1:p.png", "--trace", ""}},
        {"frames 0", with_outputs({"--frames", "0"})},
        {"frames not a number", with_outputs({"--frames", "x"})},
        {"frames negative", with_outputs({"--frames", "-5"})},
        {"frames with a sign", with_outputs({"--frames", "+5"})},
        {"frames beyond the bound", with_outputs({"--frames", "1000000001"})},
        {"frames twice", with_outputs({"--frames", "5", "--frames", "6"})},
        {"frames twice, one with =", with_outputs({"--frames=5", "--frames", "6"})},
        {"frames = nothing", with_outputs({"--frames="})},
        {"trace twice", with_outputs({"--trace", "u.jsonl"})},
        {"script without a file", with_outputs({"--script"})},
        {"seed with tracking", with_outputs({"--seed", "7"})},
        {"seed with tracking, spelt with =", with_outputs({"--seed=7"})},
        {"seed beyond 32 bits", with_outputs({"--seed", "4294967296"})},
        {"seed negative", with_outputs({"--seed", "-1"})},
        {"seed in hex", with_outputs({"--seed", "0x10"})},
        {"hold frame 0", with_outputs({"--hold", "0:Left"})},
        {"hold range backwards", with_outputs({"--hold", "5-3:Left"})},
        {"hold frame not a number", with_outputs({"--hold", "x:Left"})},
        {"hold range open", with_outputs({"--hold", "2-:Left"})},
        {"hold beyond the frames", with_outputs({"--frames", "10", "--hold", "5-11:Up"})},
        {"hold beyond the default frames", with_outputs({"--hold", "601:Up"})},
        {"hold without keys", with_outputs({"--hold", "3:"})},
        {"hold without a colon", with_outputs({"--hold", "3"})},
        {"unknown key", with_outputs({"--hold", "1:Down"})},
        {"unknown key in another case", with_outputs({"--hold", "1:DOWN"})},
        {"empty key in a list", with_outputs({"--hold", "1:Left,,Up"})},
        {"picture of frame 0", with_outputs({"--png", "0:q.png"})},
        {"picture beyond the frames", with_outputs({"--frames", "10", "--png", "11:q.png"})},
        {"picture after Esc ended the run", with_outputs({"--hold", "3:Esc", "--png", "4:q.png"})},
        {"picture without a file", with_outputs({"--png", "5:"})},
        {"picture to standard output", with_outputs({"--png", "5:-"})},
        {"one file for two outputs", with_outputs({"--png", "2:t.jsonl"})},
        {"turn step 0", with_outputs({"--turn-step", "0"})},
        {"turn step beyond the bound", with_outputs({"--turn-step", "91"})},
        {"turn step not whole", with_outputs({"--turn-step", "2.5"})},
        {"turn step negative", with_outputs({"--turn-step", "-3"})},
        {"turn step empty after a frame", with_outputs({"--turn-step", "5:"})},
        {"turn step from frame 0", with_outputs({"--turn-step", "0:4"})},
        {"turn step beyond the frames", with_outputs({"--frames", "10", "--turn-step", "11:4"})},
        {"turn step twice for the run", with_outputs({"--turn-step", "4", "--turn-step", "5"})},
        {"turn step twice for a frame", with_outputs({"--turn-step", "9:4", "--turn-step=9:5"})},
        {"speed 0", with_outputs({"--speed", "0"})},
        {"speed 0.0", with_outputs({"--speed", "0.0"})},
        {"speed not in halves", with_outputs({"--speed", "2.25"})},
        {"speed in tenths", with_outputs({"--speed", "2.3"})},
        {"speed beyond the bound", with_outputs({"--speed", "10.5"})},
        {"speed with a comma", with_outputs({"--speed", "2,5"})},
        {"speed without digits before the point", with_outputs({"--speed", ".5"})},
        {"speed with a point and no fraction", with_outputs({"--speed", "2."})},
        {"speed twice for a frame", with_outputs({"--speed", "4:2", "--speed", "4:3"})},
        {"turn step for pursuit", {"pursuit", "--turn-step", "3", "--trace", "t.jsonl"}},
        {"speed for pursuit", {"pursuit", "--speed=2", "--png", "1:p.png"}},
        {"animation without a file", with_outputs({"--gif", "1-5:"})},
        {"animation without a range", with_outputs({"--gif", "a.gif"})},
        {"animation of one frame number", with_outputs({"--gif", "5:a.gif"})},
        {"animation from frame 0", with_outputs({"--gif", "0-5:a.gif"})},
        {"animation backwards", with_outputs({"--gif", "5-3:a.gif"})},
        {"animation beyond the frames", with_outputs({"--frames", "10", "--gif", "1-11:a.gif"})},
        {"animation step 0", with_outputs({"--gif", "1-5/0:a.gif"})},
        {"animation step beyond a GIF's delay", with_outputs({"--gif", "1-5/39322:a.gif"})},
        {"animation step empty", with_outputs({"--gif", "1-5/:a.gif"})},
        {"animation to standard output", with_outputs({"--gif", "1-5:-"})},
        {"animation after Esc ended the run",
         with_outputs({"--hold", "4:Esc", "--gif", "1-7/3:a.gif"})},
        {"animation and picture in one file", with_outputs({"--gif", "1-5:p.png"})},
        {"two animations in one file", with_outputs({"--gif", "1-5:a.gif", "--gif", "2-6:a.gif"})},
    };
    for (const BadCommandLine& c : cases) {
        SCOPED_TRACE(c.what);
        const Result result = replay(c.args);
        // These checks are not fatal, so one wrong case neither skips the clean-up below nor hides
        // the cases after it.
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(one_error_line(result));
        EXPECT_EQ(files_written(), 0u);
        // Without this, a file left behind by one case would be counted against the ones that
        // follow.
        clear_run_dir();
    }
}

// The table of bad command lines accepts any single error line; here the wording itself is
// checked, since a seed is a valid option that merely belongs to the other program.
TEST_F(Replay, SeedWithTrackingSaysWhy) {
    const Result result = replay({"tracking", "--seed", "7"});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find("--seed is for pursuit only"), std::string::npos) << result.err;
}

// --opt=value and --opt value, and key names in any case, are one run.
TEST_F(Replay, SpellingsOfOneRunGiveOneTrace) {
    const std::vector<std::string> plain =
        trace_of({"pursuit", "--seed", "5", "--frames", "40", "--hold", "1-30:Left,Space", "--hold",
                  "20-40:Up"});
    // The second spelling also puts the options before the program's name and swaps the two holds.
    // They overlap in frames 20 to 30, so equal traces show that the order in which holds are
    // given does not matter.
    const Args spellings[] = {
        {"pursuit", "--seed=5", "--frames=40", "--hold=1-30:left,SPACE", "--hold=20-40:uP"},
        {"--frames", "40", "pursuit", "--hold", "20-40:UP", "--seed", "5", "--hold",
         "1-30:LEFT,space"},
    };
    for (const Args& args : spellings) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        EXPECT_EQ(trace_of(args), plain);
    }
}

// The accepted side of the bounds in the table of refusals. It also fixes some rules of order and
// overlap: --frames may come after the picture it limits, one frame may go to two files, and a
// hold may run on past the frame in which Esc ends the run, as 1-2:Esc does, though a picture may
// not.
TEST_F(Replay, AcceptsTheEdgesOfEveryValue) {
    const Args cases[] = {
        {"tracking", "--frames", "1"},
        {"pursuit", "--frames", "2", "--seed", "4294967295"},
        {"pursuit", "--frames", "2", "--seed", "0"},
        {"tracking", "--frames=2"},
        {"tracking", "--frames=2", "--hold=1-2:left,UP,sPaCe,esc", "--png=1:p.png"},
        {"--frames", "2", "tracking"},
        {"tracking", "--frames", "5", "--hold", "5:Left", "--png", "5:p.png"},
        {"tracking", "--hold", "600:Left"},
        {"tracking", "--png", "1:p.png", "--hold", "1-2:Esc,1,2,Space,Up,Left,Right"},
        {"tracking", "--hold", "3:Esc", "--png", "3:p.png"},
        {"tracking", "--png", "2:p.png", "--png", "2:q.png", "--frames", "2"},
    };
    for (const Args& args : cases) {
        std::string joined;
        for (const std::string& arg : args) {
            joined += arg + " ";
        }
        SCOPED_TRACE(joined);
        const Result result = replay(args);
        EXPECT_EQ(result.status, 0) << result.err;
        // A run that succeeds says nothing on either stream unless the trace is sent to standard
        // output. The folder is not cleared between cases, so later runs also meet the p.png of
        // earlier ones.
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(Replay, HelpGoesToStandardOutput) {
    const Result result = replay({"--help"});
    EXPECT_EQ(result.status, 0);
    // rfind with position 0 can match only at the very start, so this tests for a prefix; any
    // other output gives npos and is printed.
    EXPECT_EQ(result.out.rfind("usage: replay PROGRAM", 0), 0u) << result.out;
    EXPECT_EQ(result.err, "");
}

// ---------------------------------------------------------------------- trace

TEST_F(Replay, TrackingTraceShowsSetUpAndTheFirstFrameReadOuts) {
    // Frame 0 is the state after set-up, before any frame has run, so a run of N frames has N + 1
    // lines.
    const std::vector<std::string> lines = trace_of({"tracking", "--frames", "1"});
    ASSERT_EQ(lines.size(), 2u);
    // The line is compared as a whole, which pins the order of the fields and the form of the
    // numbers as well as the values. Its texts are empty because no frame has drawn yet.
    EXPECT_EQ(lines[0],
              R"({"frame":0,"ai_on":1,"bearing":0,)"
              R"("main":{"x":320,"y":220,"heading":0,"heading_rad":0,"speed":4,"turn_step":3},)"
              R"("pursuer":{"x":200,"y":200,"heading":20,"heading_rad":0.3490659,"speed":2,)"
              R"("turn_step":3},"texts":[]})");
    const std::string texts = lines[1].substr(lines[1].find(R"("texts":)"));
    // The pursuer's angle is its set-up heading plus one turn step, 20 + 3 = 23. The angle between
    // the objects comes from the set-up positions: the main object lies 120 to the right of the
    // pursuer and 20 below it, which is 90 + 9.46 degrees clockwise from straight up, shown as 99.
    // Measured after the pursuer's first move it would be just over 100.
    EXPECT_EQ(texts, R"("texts":[)"
                     R"({"x":77,"y":40,"colour":"FF00B0D6","text":"0"},)"
                     R"({"x":69,"y":114,"colour":"FF00B0D6","text":"180"},)"
                     R"({"x":114,"y":76,"colour":"FF00B0D6","text":"90"},)"
                     R"({"x":23,"y":76,"colour":"FF00B0D6","text":"270"},)"
                     R"({"x":12,"y":200,"colour":"FF00B0D6","text":"1 - AI On"},)"
                     R"({"x":12,"y":210,"colour":"FF00B0D6","text":"2 - AI Off"},)"
                     R"({"x":320,"y":10,"colour":"FF0275F0","text":"Main object's angle:0"},)"
                     R"({"x":320,"y":20,"colour":"FF0275F0",)"
                     R"("text":"Computer controlled object's angle:23"},)"
                     R"({"x":320,"y":30,"colour":"FF0275F0","text":"Angle between objects:99"}]})");
    // The state and the read-outs are written separately, so the numbers shown in the texts are
    // checked against the fields too.
    EXPECT_EQ(field_of(lines[1], "", "bearing"), 99);
    EXPECT_EQ(field_of(lines[1], "pursuer", "heading"), 23);
}

// The run is one frame longer than the wait between two shots needs. A shot leaves the cooldown at
// 9 in its own frame, so the one fired in frame 2 brings it to 0 in frame 11, and frame 12 can
// fire again while Space is still held.
TEST_F(Replay, PursuitTraceHoldsEveryChaserAndOnlyBusyShotSlots) {
    const std::vector<std::string> lines =
        trace_of({"pursuit", "--seed", "11", "--frames", "12", "--hold", "2-12:Space"});
    ASSERT_EQ(lines.size(), 13u);
    for (const std::string& line : lines) {
        const size_t chasers = line.find(R"("chasers":[)");
        const size_t shots = line.find(R"("shots":[)");
        ASSERT_NE(chasers, std::string::npos);
        ASSERT_NE(shots, std::string::npos);
        size_t count = 0;
        // The count covers only the stretch between the two keys, so an alive field after the
        // chasers would not be included. When no further match exists, find returns npos, the
        // largest size_t, which is not below shots, and the loop ends.
        for (size_t at = line.find("\"alive\":", chasers); at < shots;
             at = line.find("\"alive\":", at + 1)) {
            ++count;
        }
        EXPECT_EQ(count, 20u) << line;
    }
    EXPECT_NE(lines[1].find(R"("shots":[],)"), std::string::npos);
    // Fired in frames 2 and 12; the second shot takes the next free slot.
    EXPECT_NE(lines[2].find(R"("shots":[{"slot":1,"x":)"), std::string::npos);
    EXPECT_NE(lines[11].find(R"("shots":[{"slot":1,)"), std::string::npos);
    EXPECT_EQ(lines[11].find(R"("slot":2)"), std::string::npos);
    // The pattern spans the end of slot 1's entry and the start of slot 2's, so it also shows that
    // the two stand next to each other in slot order.
    EXPECT_NE(lines[12].find(R"(,"life":69,"kind":1},{"slot":2,)"), std::string::npos);
    EXPECT_NE(lines[12].find(R"("text":"Main object's angle:0"}]})"), std::string::npos);
}

TEST_F(Replay, SeedPlacesTheChasers) {
    const std::string one = trace_of({"pursuit", "--frames", "1", "--seed", "1"})[0];
    const std::string again = trace_of({"pursuit", "--frames", "1", "--seed", "1"})[0];
    const std::string two = trace_of({"pursuit", "--frames", "1", "--seed", "2"})[0];
    EXPECT_EQ(one, again);
    EXPECT_NE(one, two);
}

// One run of four frames and the value that one field must have in the set-up line and after each
// frame. by_frame needs five entries, because the loops index it by line after checking that there
// are five lines. In the experiments a NaN entry means that the frame is not checked.
struct HoldCase {
    const char* what;
    Args args;
    std::string object;  // "" for the program's own state
    std::string field;
    std::vector<double> by_frame;  // frames 0 to 4
};

TEST_F(Replay, HoldsTakeEffectInTheFramesTheyName) {
    // Headings wrap at 360, so one step of 3 to the left from 0 gives 357. In the case where holds
    // add up, frame 1 turns left to 357, frames 2 and 3 hold both keys and cancel out, and frame 4
    // turns left again to 354. The AI switch keeps its state after the key is released, so a hold
    // of a single frame is enough to change it for the frames that follow.
    const HoldCase cases[] = {
        {"Left in frame 1",
         {"tracking", "--hold", "1:Left"},
         "main",
         "heading",
         {0, 357, 357, 357, 357}},
        {"Right in frame 3 only",
         {"tracking", "--hold", "3:Right"},
         "main",
         "heading",
         {0, 0, 0, 3, 3}},
        {"a range", {"tracking", "--hold", "2-3:Right"}, "main", "heading", {0, 0, 3, 6, 6}},
        {"holds add up",
         {"tracking", "--hold", "1-4:Left", "--hold", "2-3:Right"},
         "main",
         "heading",
         {0, 357, 357, 357, 354}},
        {"Up", {"tracking", "--hold", "2:Up"}, "main", "y", {220, 220, 216, 216, 216}},
        {"2 switches the AI off", {"tracking", "--hold", "3:2"}, "", "ai_on", {1, 1, 1, 0, 0}},
        {"1 switches it on again",
         {"tracking", "--hold", "2:2", "--hold", "4:1"},
         "",
         "ai_on",
         {1, 1, 0, 0, 1}},
        {"2 wins over 1", {"tracking", "--hold", "2:1,2"}, "", "ai_on", {1, 1, 0, 0, 0}},
        {"AI off holds the pursuer",
         {"tracking", "--hold", "2-4:2"},
         "pursuer",
         "heading",
         {20, 23, 23, 23, 23}},
        {"Space fires in its frame",
         {"pursuit", "--seed", "3", "--hold", "2:Space"},
         "",
         "fire_cooldown",
         {0, 0, 9, 8, 7}},
    };
    for (const HoldCase& c : cases) {
        SCOPED_TRACE(c.what);
        Args args = c.args;
        // The length is appended here so that the cases need not repeat it; a case with a --frames
        // of its own would be refused for giving it twice.
        args.insert(args.end(), {"--frames", "4"});
        const std::vector<std::string> lines = trace_of(args);
        ASSERT_EQ(lines.size(), 5u);
        for (size_t frame = 0; frame < lines.size(); ++frame) {
            // Exact comparison works because the expected values are whole numbers.
            EXPECT_EQ(field_of(lines[frame], c.object, c.field), c.by_frame[frame])
                << "frame " << frame;
        }
    }
}

TEST_F(Replay, ExperimentsTakeEffectFromTheFramesTheyName) {
    const HoldCase cases[] = {
        {"a turn step for the run, from the set-up on",
         {"tracking", "--turn-step", "6"},
         "pursuer",
         "turn_step",
         {6, 6, 6, 6, 6}},
        {"a turn step from frame 3",
         {"tracking", "--turn-step", "3:6"},
         "pursuer",
         "turn_step",
         {3, 3, 3, 6, 6}},
        {"a speed from frame 2",
         {"tracking", "--speed", "2:2.5"},
         "pursuer",
         "speed",
         {2, 2, 2.5, 2.5, 2.5}},
        {"the bounds, one after the other",
         {"tracking", "--speed", "0.5", "--speed", "4:10"},
         "pursuer",
         "speed",
         {0.5, 0.5, 0.5, 0.5, 10}},
        {"the pursuer turns by the turn step",
         {"tracking", "--turn-step", "7"},
         "pursuer",
         "heading",
         {20, 27, 34, 41, 48}},
        {"the pursuer moves by the speed",
         {"tracking", "--speed", "1:10", "--turn-step", "2:90"},
         "pursuer",
         "y",
         {200, 200 - 10 * std::cos(23 * 3.141593 / 180),
          200 - 10 * std::cos(23 * 3.141593 / 180) - 10 * std::cos(113 * 3.141593 / 180),
          std::nan(""), std::nan("")}},
        {"with the AI off the change waits",
         {"tracking", "--hold", "1-4:2", "--turn-step", "2:9"},
         "pursuer",
         "heading",
         {20, 20, 20, 20, 20}},
        {"the main object keeps its own",
         {"tracking", "--turn-step", "9", "--speed", "6", "--hold", "1-4:Left"},
         "main",
         "heading",
         {0, 357, 354, 351, 348}},
    };
    for (const HoldCase& c : cases) {
        SCOPED_TRACE(c.what);
        Args args = c.args;
        args.insert(args.end(), {"--frames", "4"});
        const std::vector<std::string> lines = trace_of(args);
        ASSERT_EQ(lines.size(), 5u);
        for (size_t frame = 0; frame < lines.size(); ++frame) {
            if (!std::isnan(c.by_frame[frame])) {
                // The expected positions are worked out in double while the trace holds singles,
                // whose neighbours near 190 are about 0.000015 apart. The tolerance absorbs that
                // and is still far smaller than any step the cases look for.
                EXPECT_NEAR(field_of(lines[frame], c.object, c.field), c.by_frame[frame], 1e-4)
                    << "frame " << frame;
            }
        }
    }
}

// The program's own values, given or not, in any spelling: the same run to
// the byte, trace and pictures.
TEST_F(Replay, TheProgramsOwnValuesGivenOrNotAreOneRun) {
    // The holds turn the main object both ways, switch the AI off in frames 310 to 330 and on
    // again in 350, so a difference in the pursuer's values has many frames in which to show up.
    // The picture is taken near the end for the same reason.
    const Args run = {
        "tracking", "--frames",  "400",    "--hold", "1-50:Up,Left", "--hold",   "120-300:Up,Right",
        "--hold",   "310-330:2", "--hold", "350:1",  "--png",        "399:p.png"};
    const std::vector<std::string> plain = trace_of(run);
    // The picture has to be read now, because the folder is cleared before the first spelling
    // runs.
    const std::string picture = read_file(file("p.png"));
    const Args spellings[] = {
        {"--turn-step", "3", "--speed", "2"},
        {"--turn-step=3", "--speed=2.0"},
        {"--turn-step", "1:3", "--speed", "200:2"},
        {"--turn-step", "5", "--turn-step", "1:3"},
    };
    for (const Args& spelling : spellings) {
        SCOPED_TRACE(joined_args(spelling));
        clear_run_dir();
        Args args = run;
        args.insert(args.end(), spelling.begin(), spelling.end());
        const std::vector<std::string> lines = trace_of(args);
        // The std::equal below takes its length from lines alone, so plain must be known to be
        // just as long before it is read.
        ASSERT_EQ(lines.size(), plain.size());
        // Only the set-up's line may show a turn step given for the run.
        EXPECT_TRUE(std::equal(lines.begin() + 1, lines.end(), plain.begin() + 1));
        // A comparison inside EXPECT_TRUE keeps the bytes of a whole PNG out of the failure
        // message.
        EXPECT_TRUE(read_file(file("p.png")) == picture);
    }
}

// Options to add to a tracking run and where that run must stop. A case that sets its own length
// must have --frames as its first argument, since the test looks only there.
struct EscCase {
    const char* what;
    Args args;
    int last_frame;
    double last_heading;  // the main object's, in the last frame
};

TEST_F(Replay, EscEndsTheRunAfterTheFrameThatHoldsIt) {
    // In the case with other keys, Left turns the heading to 357 in frame 3 and to 354 in frame 4.
    // Two holds name Left in frame 4, yet it turns once; 351 would mean that the key was counted
    // twice.
    const EscCase cases[] = {
        {"Esc in frame 5", {"--hold", "5:Esc"}, 5, 0},
        {"Esc from frame 5 on", {"--hold", "5-9:Esc"}, 5, 0},
        {"Esc in frame 1", {"--hold", "1:Esc"}, 1, 0},
        {"the Esc frame runs with its other keys",
         {"--hold", "3-4:Left", "--hold", "4:Esc,Left"},
         4,
         354},
        {"no Esc", {"--frames", "7"}, 7, 0},
        {"no Esc in a shorter run", {"--frames", "3", "--hold", "3:Left"}, 3, 357},
    };
    for (const EscCase& c : cases) {
        SCOPED_TRACE(c.what);
        Args args = {"tracking", "--frames", "20"};
        if (c.args[0] == "--frames") {
            // The default length has to go, because giving --frames twice is refused.
            args = {"tracking"};
        }
        args.insert(args.end(), c.args.begin(), c.args.end());
        const std::vector<std::string> lines = trace_of(args);
        ASSERT_EQ(lines.size(), static_cast<size_t>(c.last_frame + 1));
        EXPECT_EQ(field_of(lines.back(), "", "frame"), c.last_frame);
        EXPECT_EQ(field_of(lines.back(), "main", "heading"), c.last_heading);
    }
}

// Standard output must carry the trace and nothing else: any extra line, such as a message, would
// make the two lists differ.
TEST_F(Replay, TraceToStandardOutputMatchesTheFile) {
    const Args args = {"pursuit", "--seed", "8", "--frames", "30", "--hold", "1-30:Space,Left"};
    const std::vector<std::string> from_file = trace_of(args);
    Args to_stdout = args;
    to_stdout.insert(to_stdout.end(), {"--trace", "-"});
    const Result result = replay(to_stdout);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(lines_of(result.out), from_file);
}

// ---------------------------------------------------------------- same output

TEST_F(Replay, SameArgumentsWriteIdenticalFiles) {
    // Long runs with many kinds of input, so that state which differs from one process to the next
    // has time to reach the trace or a picture. The pursuit run covers shots, turns, moves and the
    // AI switch.
    const Args runs[] = {
        {"pursuit",          "--seed",      "2024",   "--frames",    "400",
         "--hold",           "1-400:Space", "--hold", "50-120:Left", "--hold",
         "200-260:Up,Right", "--hold",      "300:2",  "--hold",      "350:1",
         "--trace",          "t.jsonl",     "--png",  "150:a.png",   "--png",
         "400:b.png"},
        {"tracking", "--frames", "300", "--hold", "10-60:Left,Up", "--trace", "t.jsonl", "--png",
         "1:a.png", "--png", "300:b.png"},
    };
    for (const Args& args : runs) {
        SCOPED_TRACE(args[0]);
        std::string first[3];
        for (int run = 0; run < 2; ++run) {
            const Result result = replay(args);
            ASSERT_EQ(result.status, 0) << result.err;
            const std::string files[3] = {read_file(file("t.jsonl")), read_file(file("a.png")),
                                          read_file(file("b.png"))};
            for (int i = 0; i < 3; ++i) {
                // Two empty files would compare equal, so emptiness is ruled out first.
                ASSERT_FALSE(files[i].empty());
                if (run == 0) {
                    first[i] = files[i];
                } else {
                    EXPECT_TRUE(files[i] == first[i]) << "file " << i << " differs";
                }
            }
            // The second run has to write its own files. If the first run's were still there, a
            // run that wrote nothing would pass.
            clear_run_dir();
        }
        // The two pictures come from frames far apart; if they were the same, their agreement
        // between runs would say little about what was drawn.
        EXPECT_NE(first[1], first[2]);
    }
}

// -------------------------------------------------------------------- pictures

std::vector<uint8_t> read_png_rgb(const fs::path& path) {
    png_image image;
    // libpng's simplified interface expects a zeroed structure with only the version filled in
    // before reading begins.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        ADD_FAILURE() << path << ": " << image.message;
        // An empty result cannot equal a page, so the caller's comparison fails too.
        return {};
    }
    EXPECT_EQ(image.width, static_cast<png_uint_32>(screen_width));
    EXPECT_EQ(image.height, static_cast<png_uint_32>(screen_height));
    // The format must be set before the buffer is sized, because PNG_IMAGE_SIZE depends on it. It
    // also makes libpng convert whatever the file holds to three bytes a pixel, the layout that
    // page_rgb produces.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means tightly packed rows, top row first. This call releases what the
    // begin call allocated, whether it succeeds or not, so no separate free is needed.
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
        ADD_FAILURE() << path << ": " << image.message;
        return {};
    }
    return rgb;
}

// Turns a page into the packed form that read_png_rgb returns, so the two can be compared
// directly. The casts keep the low eight bits of each shift and the top byte is dropped:
// 0xFF0275F0 becomes 02, 75, F0.
std::vector<uint8_t> page_rgb(int32_t page) {
    const uint32_t* pixels = page_pixels(page);
    std::vector<uint8_t> rgb;
    for (int32_t i = 0; i < screen_width * screen_height; ++i) {
        rgb.push_back(static_cast<uint8_t>(pixels[i] >> 16));
        rgb.push_back(static_cast<uint8_t>(pixels[i] >> 8));
        rgb.push_back(static_cast<uint8_t>(pixels[i]));
    }
    return rgb;
}

// Frame n draws on page (n - 1) % 2 while the other page, frame n - 1's, is
// on show; the picture must be the one frame n drew.
TEST_F(Replay, PictureIsThePageTheFrameDrew) {
    // Two neighbouring frames are chosen so that both pages are covered: frame 3 draws on page 0
    // and frame 4 on page 1.
    const Result result =
        replay({"tracking", "--frames", "4", "--png", "3:three.png", "--png", "4:four.png"});
    ASSERT_EQ(result.status, 0) << result.err;

    // From here the same frames run inside the test. Modes and keys are put in a known state
    // before set-up, since they belong to the process and not to the run.
    set_floating_point_mode();
    headless_release_all_keys();
    open_screen(ScreenMode::full_screen);
    tracking::set_up();
    run_frame(tracking::frame_body, no_keys);
    run_frame(tracking::frame_body, no_keys);
    run_frame(tracking::frame_body, no_keys);
    // page_rgb returns a copy, so later frames cannot change what is compared at the end.
    const std::vector<uint8_t> third = page_rgb(0);
    run_frame(tracking::frame_body, no_keys);
    const std::vector<uint8_t> fourth = page_rgb(1);
    // If both pages looked alike, a picture taken from the wrong page would pass unnoticed.
    ASSERT_NE(third, fourth);

    EXPECT_TRUE(read_png_rgb(file("three.png")) == third);
    EXPECT_TRUE(read_png_rgb(file("four.png")) == fourth);
}

// ------------------------------------------------------------- JSON formatting

TEST(ReplayJson, SinglesAreTheShortestTextThatReadsBack) {
    // JSON has no spelling for NaN or the infinities, so they become null. Negative zero keeps its
    // sign, because plain 0 would not read back as the same single. The smallest denormal needs
    // one digit only: no other single is nearer to 1e-45.
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.0f, "0"},
        {-0.0f, "-0"},
        {320.0f, "320"},
        {0.1f, "0.1"},
        {0.3490659f, "0.3490659"},
        {198.159f, "198.159"},
        {1e-7f, "1e-07"},
        {std::numeric_limits<float>::max(), "3.4028235e+38"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
        {std::numeric_limits<float>::quiet_NaN(), "null"},
        {std::numeric_limits<float>::infinity(), "null"},
        {-std::numeric_limits<float>::infinity(), "null"},
    };
    for (const auto& c : cases) {
        replay::JsonText json(16);
        json.single(c.value);
        EXPECT_EQ(json.view(), c.text);
    }
}

// The writer finds most forms by a way of its own (whole values as
// integers, singles from 1 to 100000 with integers alone, a cache of recent
// forms), and each must give to_chars' text to the byte: checked across
// every range of exponents, both signs, and twice, so that the second
// reading comes from the cache.
TEST(ReplayJson, SinglesMatchTheLibrarysShortestFormEverywhere) {
    // to_chars without a format or precision gives the shortest text that reads back to the same
    // value. It adds no terminating zero, so the string is built from the start and the returned
    // end.
    const auto library_form = [](float value) {
        char digits[32];
        return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
    };
    // The values crowd around the places where the writer may change its way: just below, at and
    // above 1 and 100000, around 65536, and up to 2 to the power 24, 16777216, beyond which
    // singles no longer hold every whole number.
    const float edges[] = {1.0f,       1.0000001f,  0.99999994f, 1.5f,       2.0f,
                           99999.0f,   99999.5f,    99999.99f,   100000.0f,  100000.01f,
                           65535.996f, 65536.0f,    65536.01f,   8388607.5f, 16777216.0f,
                           1e7f,       123456.0f,   0.5f,        3.1415927f, 6.2831855f,
                           198.159f,   -1505.4893f, -0.0f,       1e-45f,     9.999999e-5f};
    replay::JsonText json(1);
    for (int pass = 0; pass < 2; ++pass) {
        for (const float edge : edges) {
            for (const float value : {edge, -edge}) {
                // One writer serves both passes, so its text is emptied before each value and the
                // view holds a single number.
                json.clear();
                json.single(value);
                ASSERT_EQ(json.view(), library_form(value)) << "pass " << pass;
            }
        }
        // A stride prime to every power of two, through all finite bit patterns.
        for (uint64_t bits = 0; bits < 0x7F800000u; bits += 1999) {
            // The bit patterns stay below 0x7F800000, which is infinity, so the sign bit is still
            // free and can be added with an or. That gives 1070083 patterns for each sign in each
            // pass.
            for (const uint32_t sign : {0u, 0x80000000u}) {
                const auto value = std::bit_cast<float>(static_cast<uint32_t>(bits) | sign);
                json.clear();
                json.single(value);
                // This one is fatal, because a wrong rule could otherwise report millions of
                // failures.
                ASSERT_EQ(json.view(), library_form(value)) << std::hex << bits;
            }
        }
    }
}

// The buffer grows from any capacity, keeping what it held.
TEST(ReplayJson, AppendsPastTheCapacityKeepEverything) {
    replay::JsonText json(1);
    // The expected text is built alongside with the standard library alone, so a mistake in the
    // writer cannot appear on both sides.
    std::string expected;
    for (int i = 0; i < 2000; ++i) {
        json.raw("{\"n\":");
        // The integers run from -5000000 to 10830081 and change sign between i = 631 and 632, so
        // lengths and signs vary and the buffer fills up at different points within an entry. The
        // eighths below are exact in a single.
        json.integer(i * 7919 - 5000000);
        json.raw(',');
        json.single(static_cast<float>(i) / 8.0f);
        json.raw('}');
        expected += "{\"n\":" + std::to_string(i * 7919 - 5000000) + ",";
        char digits[32];
        expected.append(
            digits,
            std::to_chars(digits, digits + sizeof digits, static_cast<float>(i) / 8.0f).ptr);
        expected += "}";
    }
    EXPECT_EQ(json.view(), expected);
    EXPECT_EQ(json.size(), expected.size());
}

TEST(ReplayJson, TextsAreEscapedByteForByte) {
    const struct {
        std::string_view bytes;
        const char* json;
    } cases[] = {
        {"Main object's angle:0", R"("Main object's angle:0")"},
        {"", R"("")"},
        {"say \"hi\" \\ there", R"("say \"hi\" \\ there")"},
        {"\n\t\x01\x1f", R"("\u000a\u0009\u0001\u001f")"},
        {"~\x7f\x80\xb0\xff", R"("~\u007f\u0080\u00b0\u00ff")"},
        {std::string_view("a\0b", 3), R"("a\u0000b")"},
    };
    for (const auto& c : cases) {
        replay::JsonText json(16);
        json.string(c.bytes);
        EXPECT_EQ(json.view(), c.json);
    }
}

TEST(ReplayJson, ColoursAreEightUpperCaseHexDigits) {
    // Leading zeros must stay, so 0x0000000A is written with seven of them. The result is a quoted
    // JSON string and not a number.
    const struct {
        uint32_t colour;
        const char* json;
    } cases[] = {
        {0xFF0275F0u, R"("FF0275F0")"},
        {0x00000000u, R"("00000000")"},
        {0xFFFFFFFFu, R"("FFFFFFFF")"},
        {0x0000000Au, R"("0000000A")"},
    };
    for (const auto& c : cases) {
        replay::JsonText json(16);
        json.colour(c.colour);
        EXPECT_EQ(json.view(), c.json);
    }
}

}  // namespace
