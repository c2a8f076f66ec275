// replay --script: a key script as the browser page saves it stands for the
// program, --seed and --hold of a command line, with the same result.
#include "tests/replay/replay_fixture.h"

namespace {

using namespace replay_test;

// Tests that go through outputs_of keep the script in base_, apart from the run directory, which
// is cleared between runs. Tests of refused scripts put it in the run directory and pass its bare
// name, which then opens the message they look for.
class ReplayScript : public Replay {
   protected:
    // The trace and the pictures of the frames asked for.
    std::vector<std::string> outputs_of(Args args, const std::string& frames,
                                        const std::vector<std::string>& pictures) const {
        args.insert(args.end(), {"--frames", frames, "--trace", "t.jsonl"});
        for (const std::string& frame : pictures) {
            args.insert(args.end(), {"--png", frame + ":" + frame + ".png"});
        }
        const Result result = replay(args);
        // These are EXPECTs because a gtest ASSERT returns without a value and cannot stand in a
        // function that returns a vector. After a failed run the file reads below still take
        // place.
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        std::vector<std::string> files = {read_file(file("t.jsonl"))};
        for (const std::string& frame : pictures) {
            files.push_back(read_file(file(frame + ".png")));
            // Two empty files would compare as equal, so an empty picture counts as a failure
            // here.
            EXPECT_FALSE(files.back().empty()) << frame;
        }
        // The next call writes t.jsonl again and often the same picture names; without clearing, a
        // run that wrote nothing could be judged by this run's files.
        clear_run_dir();
        return files;
    }
};

// Two forms of one run. outputs_of adds frames and pictures to both, so neither form may give
// --frames or --trace itself: a script refuses --frames, and a command line refuses either one
// given twice.
struct SameRun {
    const char* what;
    std::string script;
    Args command_line;
    std::string frames;
    std::vector<std::string> pictures;
};

TEST_F(ReplayScript, ScriptGivesTheRunOfTheSameCommandLine) {
    // In the last two rows the script asks for more than the run has frames for, and the command
    // line spells out what is left. With 50 frames, 41-100:Right is cut to 41-50 and 60-70:Esc is
    // dropped, while a command line with such ranges would be refused. Pictures are taken around
    // changes, such as frames 30 and 31 for --turn-step 31:2, and at the last frame of the run.
    const SameRun cases[] = {
        {"as the page saves it",
         "# key script saved from the browser page, 412 frames\n"
         "pursuit --seed 1766312345\n"
         "--hold 1-40:Up,Left\n"
         "--hold 41-41:Up,Left,Space --hold 42-60:Up\n"
         "--hold 61-412:Space\n",
         {"pursuit", "--seed", "1766312345", "--hold", "1-40:Up,Left", "--hold",
          "41-41:Up,Left,Space", "--hold", "42-60:Up", "--hold", "61-412:Space"},
         "412",
         {"1", "41", "200", "412"}},
        {"= spellings, any case, comments, blank lines and CRLF",
         "\r\n   # tracking first\r\n\r\ntracking   # the program\r\n"
         "--hold=1-30:left,UP\t--hold=31:2 # AI off\r\n--hold 200-210:right\r\n",
         {"tracking", "--hold", "1-30:Left,Up", "--hold", "31:2", "--hold", "200-210:Right"},
         "240",
         {"30", "240"}},
        {"program last, no newline at the end",
         "--hold 5-9:Space --seed=7 pursuit",
         {"pursuit", "--seed", "7", "--hold", "5-9:Space"},
         "20",
         {"9", "20"}},
        {"Esc ends the run",
         "tracking\n--hold 12:Esc\n",
         {"tracking", "--hold", "12:Esc"},
         "24",
         {"12"}},
        {"an experiment, as the page saves one",
         "# key script saved from the browser page, 300 frames\n"
         "tracking --turn-step 6 --speed 2.5\n"
         "--hold 1-30:Left\n"
         "--turn-step 31:2 --speed 31:4\n"
         "--hold 60-90:Up --speed 200:1.5\n",
         {"tracking", "--turn-step", "6", "--speed", "2.5", "--hold", "1-30:Left", "--turn-step",
          "31:2", "--speed", "31:4", "--hold", "60-90:Up", "--speed", "200:1.5"},
         "300",
         {"30", "31", "199", "200", "300"}},
        {"experiment changes past the frames run are left out",
         "tracking --turn-step=4\n--speed 80:3 --turn-step 9000:1\n",
         {"tracking", "--turn-step", "4", "--speed", "80:3"},
         "100",
         {"100"}},
        {"holds past the frames run are left out",
         "tracking\n--hold 1-40:Left --hold 41-100:Right\n--hold 60-70:Esc\n",
         {"tracking", "--hold", "1-40:Left", "--hold", "41-50:Right"},
         "50",
         {"50"}},
    };
    for (const SameRun& c : cases) {
        SCOPED_TRACE(c.what);
        // The script goes in base_ and is named by its full path, so that it is still there after
        // the first outputs_of call has cleared the run directory.
        write_file(base_ / "keys.txt", c.script);
        const Args script_args = {"--script", (base_ / "keys.txt").string()};
        const std::vector<std::string> from_line = outputs_of(c.command_line, c.frames, c.pictures);
        const std::vector<std::string> from_script = outputs_of(script_args, c.frames, c.pictures);
        ASSERT_EQ(from_script.size(), from_line.size());
        for (size_t i = 0; i < from_line.size(); ++i) {
            // Compared as a bool, so a mismatch prints the index, 0 for the trace and 1 up for the
            // pictures, and not the bytes of whole PNG files.
            EXPECT_TRUE(from_script[i] == from_line[i]) << "output " << i << " differs";
        }
    }
}

// The experiment did something: its run is not the run with the program's
// own values.
TEST_F(ReplayScript, ScriptExperimentsAreMade) {
    write_file(base_ / "keys.txt", "tracking --turn-step 31:6\n");
    const std::vector<std::string> varied =
        trace_of({"--script", (base_ / "keys.txt").string(), "--frames", "40"});
    const std::vector<std::string> own = trace_of({"tracking", "--frames", "40"});
    ASSERT_EQ(varied.size(), 41u);
    // A change given as 31:6 is first in force in frame 31, so frame 30 is the last that must
    // still agree with the plain run.
    EXPECT_EQ(varied[30], own[30]);
    EXPECT_NE(varied[31], own[31]);
}

// The holds did something: a script's run is not the run without keys.
TEST_F(ReplayScript, ScriptHoldsAreHeld) {
    write_file(base_ / "keys.txt", "tracking --hold 1-10:Left\n");
    const std::vector<std::string> held =
        trace_of({"--script", (base_ / "keys.txt").string(), "--frames", "10"});
    const std::vector<std::string> none = trace_of({"tracking", "--frames", "10"});
    ASSERT_EQ(held.size(), 11u);
    EXPECT_EQ(held[0], none[0]);
    EXPECT_NE(held[10], none[10]);
}

// The message is matched as a prefix, so says may stop short of the full text.
struct BadScript {
    const char* what;
    std::string script;
    std::string says;  // the start of the message after "replay: "
};

TEST_F(ReplayScript, BadScriptIsRefusedNamingItsLine) {
    const BadScript cases[] = {
        {"no program", "# nothing\n--hold 1:Up\n", "keys.txt: no program"},
        {"empty", "", "keys.txt: no program"},
        {"two programs", "pursuit --seed 1\n\ntracking\n", "keys.txt:3: a second program"},
        {"two programs on a line", "tracking tracking\n", "keys.txt:1: a second program"},
        {"unknown token", "tracking\n--hold 1:Up --zoom 3\n", "keys.txt:2: unknown token"},
        {"unknown program", "chase\n", "keys.txt:1: unknown token 'chase'"},
        {"stray value", "tracking 5\n", "keys.txt:1: unknown token '5'"},
        {"control bytes", "tracking\n\x01\x1b[2J\n", "keys.txt:2: unknown token '??[2J'"},
        {"frames in the script", "tracking --frames 5\n", "keys.txt:1: --frames belongs"},
        {"png in the script", "tracking\n--png=1:x.png\n", "keys.txt:2: --png belongs"},
        {"value on the next line", "tracking --hold\n1:Up\n", "keys.txt:1: --hold needs a value"},
        {"value is an option", "pursuit --seed --hold 1:Up\n", "keys.txt:1: --seed needs a value"},
        {"empty value", "pursuit --seed=\n", "keys.txt:1: --seed needs a value"},
        {"value cut by a comment", "pursuit --seed #1\n", "keys.txt:1: --seed needs a value"},
        {"bad hold", "tracking\n\n--hold 1:Up\n--hold 3:Down\n",
         "keys.txt:4: --hold '3:Down': unknown key"},
        {"hold from frame 0", "tracking --hold 0-3:Up\n", "keys.txt:1: --hold '0-3:Up'"},
        {"hold backwards", "tracking --hold 9-3:Up\n", "keys.txt:1: --hold '9-3:Up'"},
        {"seed with tracking", "tracking\n--seed 4\n", "keys.txt:2: --seed is for pursuit only"},
        {"seed twice", "pursuit --seed 1\n--seed 2\n", "keys.txt:2: --seed given twice"},
        {"bad seed", "pursuit --seed 0x10\n", "keys.txt:1: --seed '0x10'"},
        {"a NUL byte", std::string("tracking\n\0\n", 11), "keys.txt:2: unknown token '?'"},
        {"turn step for pursuit", "pursuit --seed 1\n--turn-step 4\n",
         "keys.txt:2: --turn-step is for tracking only"},
        {"speed for pursuit", "pursuit\n\n--speed 20:3\n",
         "keys.txt:3: --speed is for tracking only"},
        {"bad turn step", "tracking\n--turn-step 4 --turn-step 30:0\n",
         "keys.txt:2: --turn-step '30:0'"},
        {"bad speed", "tracking\n--speed 2.7\n", "keys.txt:2: --speed '2.7'"},
        {"speed twice for a frame", "tracking\n--speed 12:3\n--speed 12:3.5\n",
         "keys.txt:3: --speed '12:3.5': --speed given twice for frame 12"},
        {"speed twice for the run", "tracking --speed 3\n--speed 3\n",
         "keys.txt:2: --speed '3': --speed given twice for the whole run"},
        {"gif in the script", "tracking\n--gif 1-9:a.gif\n", "keys.txt:2: --gif belongs"},
    };
    for (const BadScript& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(file("keys.txt"), c.script);
        // A trace and a picture are asked for so that output begun before the script was checked
        // would leave a file, which the names() check below would find beside keys.txt.
        const Result result = replay(
            {"--script", "keys.txt", "--frames", "10", "--trace", "t.jsonl", "--png", "1:p.png"});
        EXPECT_EQ(result.status, 2);
        EXPECT_TRUE(one_error_line(result));
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(result.err.rfind("replay: " + c.says, 0), 0u) << result.err;
        EXPECT_EQ(names(), std::set<std::string>{"keys.txt"});
    }
}

// The loop adds a --trace to args, so a row must not have its own: it would be refused for the
// repeat and not for what the row is about.
struct BadScriptLine {
    const char* what;
    Args args;
};

TEST_F(ReplayScript, ScriptAndTheOptionsItGivesAreNotBothTaken) {
    // The script is a valid one, so the refusals below come from the options beside it or from the
    // file name given. The folder is for the row that passes it as a script. Both must exist
    // before the names are taken for comparison.
    write_file(file("keys.txt"), "pursuit --seed 1 --hold 1:Up\n");
    fs::create_directory(file("folder"));
    const BadScriptLine cases[] = {
        {"program", {"--script", "keys.txt", "pursuit"}},
        {"program first", {"pursuit", "--script", "keys.txt"}},
        {"seed", {"--script", "keys.txt", "--seed", "1"}},
        {"hold", {"--script", "keys.txt", "--hold", "1:Up"}},
        {"turn step", {"--script", "keys.txt", "--turn-step", "4"}},
        {"speed", {"--script", "keys.txt", "--speed=3"}},
        {"script twice", {"--script", "keys.txt", "--script", "keys.txt"}},
        {"missing script", {"--script", "nothing.txt"}},
        {"script that is a folder", {"--script", "folder"}},
        {"picture past the frames", {"--script", "keys.txt", "--frames", "5", "--png", "6:x.png"}},
    };
    const std::set<std::string> before = names();
    for (const BadScriptLine& c : cases) {
        SCOPED_TRACE(c.what);
        Args args = c.args;
        args.insert(args.end(), {"--trace", "t.jsonl"});
        const Result result = replay(args);
        EXPECT_EQ(result.status, 2);
        EXPECT_TRUE(one_error_line(result));
        // An equal set of names shows that neither t.jsonl nor x.png was made and that the script
        // is still there.
        EXPECT_EQ(names(), before);
    }
}

}  // namespace
