// What replay does to the files it is told to write, and to what is already
// there: every output is refused or checked before the first frame, written
// under a temporary name and put in place only when the run has succeeded.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <thread>

#include "tests/replay/replay_fixture.h"

namespace {

using namespace replay_test;

constexpr const char* earlier_trace = "the trace of an earlier run\n";
constexpr const char* earlier_picture = "the picture of an earlier run";

bool is_full_device(const fs::path& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 && S_ISCHR(status.st_mode) &&
           status.st_rdev == makedev(1, 7);
}

class ReplayOutputs : public Replay {
   protected:
    // A character device that refuses every write, as /dev/full does; made
    // here so that losing it costs nothing.
    void make_full_device(const std::string& name) {
        if (mknod(file(name).c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
            if (errno == EPERM) {
                GTEST_SKIP() << "mknod is not permitted here";
            }
            FAIL() << "mknod: " << std::strerror(errno);
        }
    }

    void write_earlier_outputs() const {
        write_file(file("t.jsonl"), earlier_trace);
        write_file(file("p.png"), earlier_picture);
    }

    void expect_earlier_outputs() const {
        EXPECT_EQ(start_of_file(file("t.jsonl")), earlier_trace);
        EXPECT_EQ(start_of_file(file("p.png")), earlier_picture);
    }
};

struct RefusedTarget {
    const char* what;
    Args args;
};

TEST_F(ReplayOutputs, TargetThatIsNotARegularFileIsRefusedAndKept) {
    make_full_device("full");
    if (IsSkipped()) {
        return;
    }
    fs::create_symlink("full", file("link"));
    ASSERT_EQ(mkfifo(file("fifo").c_str(), 0644), 0);
    fs::create_directory(file("folder"));
    const RefusedTarget cases[] = {
        {"picture to a device", {"tracking", "--frames", "1", "--png", "1:full"}},
        {"trace to a device", {"tracking", "--frames", "1", "--trace", "full"}},
        {"picture through a link to a device", {"tracking", "--frames", "1", "--png", "1:link"}},
        // Opening a FIFO to write waits for a reader that never comes.
        {"trace to a FIFO", {"tracking", "--frames", "1", "--trace", "fifo"}},
        {"picture to a folder", {"tracking", "--frames", "1", "--png", "1:folder"}},
    };
    const std::set<std::string> before = names();
    for (const RefusedTarget& c : cases) {
        SCOPED_TRACE(c.what);
        const Result result = replay(c.args);
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(one_error_line(result));
        EXPECT_NE(result.err.find("not a regular file"), std::string::npos) << result.err;
        EXPECT_TRUE(is_full_device(file("full")));
        EXPECT_TRUE(fs::is_symlink(file("link")));
        EXPECT_TRUE(fs::is_fifo(file("fifo")));
        EXPECT_TRUE(fs::is_directory(file("folder")));
        EXPECT_EQ(names(), before);
    }
}

struct OneFile {
    const char* what;
    Args outputs;
    bool stdout_to_f;  // standard output open on the file f
};

TEST_F(ReplayOutputs, OutputsThatNameOneFileAreRefusedBeforeAnyIsWritten) {
    write_file(file("f.png"), earlier_picture);
    write_file(file("f"), earlier_trace);
    fs::create_symlink("f.png", file("alias.png"));
    fs::create_hard_link(file("f.png"), file("hard.png"));
    fs::create_directory(file("d"));
    fs::create_directory_symlink("d", file("e"));
    const OneFile cases[] = {
        {"new file, ./ spelling", {"--trace", "out", "--png", "5:./out"}, false},
        {"two pictures, ./ spelling", {"--png", "1:f.png", "--png", "5:./f.png"}, false},
        {"a folder spelt twice", {"--png", "1:d/../f.png", "--png", "2:f.png"}, false},
        {"symbolic link", {"--png", "1:f.png", "--png", "2:alias.png"}, false},
        {"hard link", {"--png", "1:hard.png", "--trace", "f.png"}, false},
        {"new file through a linked folder", {"--png", "1:d/x.png", "--png", "2:e/x.png"}, false},
        {"absolute and relative",
         {"--png", "1:f.png", "--png", "2:" + file("f.png").string()},
         false},
        {"standard output and its file", {"--trace", "-", "--png", "3:/proc/self/fd/1"}, true},
        {"standard output's file by name", {"--png", "3:f"}, true},
    };
    for (const OneFile& c : cases) {
        SCOPED_TRACE(c.what);
        const std::set<std::string> before = names();
        Args args = {"tracking", "--frames", "5"};
        args.insert(args.end(), c.outputs.begin(), c.outputs.end());
        int out = -1;
        if (c.stdout_to_f) {
            out = open(file("f").c_str(), O_WRONLY | O_APPEND);
            ASSERT_GE(out, 0);
        }
        const Result result = replay(args, out);
        if (out >= 0) {
            close(out);
        }
        EXPECT_EQ(result.status, 2);
        EXPECT_TRUE(one_error_line(result));
        EXPECT_EQ(names(), before);
        EXPECT_EQ(read_file(file("f.png")), earlier_picture);
        EXPECT_EQ(read_file(file("f")), earlier_trace);
        EXPECT_EQ(fs::directory_iterator(file("d")), fs::directory_iterator());
    }
}

TEST_F(ReplayOutputs, MissingFolderFailsBeforeTheFirstFrame) {
    write_earlier_outputs();
    const Result result = replay(
        {"tracking", "--frames", endless, "--png", "1:p.png", "--png", endless + ":nodir/x.png"});
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(one_error_line(result));
    EXPECT_NE(result.err.find("nodir"), std::string::npos) << result.err;
    expect_earlier_outputs();
    EXPECT_EQ(names(), (std::set<std::string>{"t.jsonl", "p.png"}));
}

TEST_F(ReplayOutputs, TraceToAFullDeviceEndsTheRunAtOnceAndKeepsEarlierFiles) {
    make_full_device("full");
    if (IsSkipped()) {
        return;
    }
    write_earlier_outputs();
    const int out = open(file("full").c_str(), O_WRONLY);
    ASSERT_GE(out, 0);
    const Result result =
        replay({"tracking", "--frames", endless, "--trace", "-", "--png", "1:p.png"}, out);
    close(out);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(one_error_line(result));
    EXPECT_NE(result.err.find(std::strerror(ENOSPC)), std::string::npos) << result.err;
    expect_earlier_outputs();
    EXPECT_TRUE(is_full_device(file("full")));
    EXPECT_EQ(names(), (std::set<std::string>{"t.jsonl", "p.png", "full"}));
}

TEST_F(ReplayOutputs, TraceToAClosedPipeEndsTheRunAtOnce) {
    write_earlier_outputs();
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    close(pipe_ends[0]);
    const Result result =
        replay({"pursuit", "--seed", "3", "--frames", endless, "--trace", "-", "--png", "1:p.png"},
               pipe_ends[1]);
    close(pipe_ends[1]);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, 0) << "ended by signal " << result.signal;
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(one_error_line(result));
    EXPECT_NE(result.err.find(std::strerror(EPIPE)), std::string::npos) << result.err;
    expect_earlier_outputs();
    EXPECT_EQ(names(), (std::set<std::string>{"t.jsonl", "p.png"}));
}

// The size of the trace's temporary once frames have run and written it,
// and frame 1's picture has a temporary of its own; 0 when that has not
// happened by the deadline, or when the run writes to t.jsonl itself.
uintmax_t trace_written(const fs::path& folder, uintmax_t more_than = 0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        if (fs::file_size(folder / "t.jsonl", error) != std::strlen(earlier_trace)) {
            ADD_FAILURE() << "the run writes to t.jsonl itself";
            return 0;
        }
        uintmax_t trace_size = 0;
        bool picture_made = false;
        for (const auto& entry : fs::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind(".t.jsonl.", 0) == 0) {
                trace_size = entry.file_size(error);
            }
            picture_made = picture_made || name.rfind(".p.png.", 0) == 0;
        }
        if (picture_made && trace_size > more_than) {
            return trace_size;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

const Args endless_run = {"tracking", "--frames", endless,  "--trace",
                          "t.jsonl",  "--png",    "1:p.png"};

// Ended from outside in the middle of a run: the temporaries go, the earlier
// files stay, and the process ends by the signal it was sent.
TEST_F(ReplayOutputs, SignalDuringARunLeavesEarlierFilesAsTheyWere) {
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(signal_number));
        clear_run_dir();
        write_earlier_outputs();
        const pid_t pid = start(endless_run);
        ASSERT_GT(pid, 0);
        EXPECT_GT(trace_written(run_dir()), 0u) << "no frame ran";
        kill(pid, signal_number);
        const Result result = finish(pid);
        EXPECT_EQ(result.signal, signal_number);
        EXPECT_EQ(result.err, "");
        expect_earlier_outputs();
        EXPECT_EQ(names(), (std::set<std::string>{"t.jsonl", "p.png"}));
    }
}

// Under nohup a hangup must not end the run.
TEST_F(ReplayOutputs, HangupIgnoredFromTheStartStaysIgnored) {
    write_earlier_outputs();
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before {};
    sigaction(SIGHUP, &ignore, &before);
    const pid_t pid = start(endless_run, -1, true);
    sigaction(SIGHUP, &before, nullptr);
    ASSERT_GT(pid, 0);
    EXPECT_GT(trace_written(run_dir()), 0u) << "no frame ran";
    kill(pid, SIGHUP);
    // A pending signal is acted on before the process runs on, so a trace
    // that grows after the kill has returned comes from frames that ran
    // after the hangup.
    const uintmax_t size = trace_written(run_dir());
    EXPECT_GT(trace_written(run_dir(), size), 0u) << "the run stopped";
    kill(pid, SIGTERM);
    const Result result = finish(pid);
    EXPECT_EQ(result.signal, SIGTERM);
    expect_earlier_outputs();
}

TEST_F(ReplayOutputs, SuccessfulRunReplacesTheFilesAndLeavesNothingElse) {
    write_earlier_outputs();
    write_file(file("real.png"), earlier_picture);
    fs::create_symlink("real.png", file("alias.png"));
    const Result result = replay({"tracking", "--frames", "3", "--trace", "t.jsonl", "--png",
                                  "1:p.png", "--png", "3:alias.png", "--png", "2:new.png"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(lines_of(read_file(file("t.jsonl"))).size(), 4u);
    for (const char* picture : {"p.png", "real.png", "new.png"}) {
        EXPECT_EQ(read_file(file(picture)).substr(1, 3), "PNG") << picture;
    }
    // The link still leads to the file, which now holds the picture.
    EXPECT_TRUE(fs::is_symlink(file("alias.png")));
    EXPECT_EQ(names(),
              (std::set<std::string>{"t.jsonl", "p.png", "real.png", "alias.png", "new.png"}));
}

// An animation is one of the outputs like any other: its temporary goes with
// the rest when the run is ended, and it takes its file's place only with
// them.
TEST_F(ReplayOutputs, AnimationTakesItsPlaceOnlyWhenTheRunSucceeds) {
    write_earlier_outputs();
    write_file(file("a.gif"), earlier_picture);
    Args args = endless_run;
    args.insert(args.end(), {"--gif", "1-" + endless + "/39321:a.gif"});
    const pid_t pid = start(args);
    ASSERT_GT(pid, 0);
    EXPECT_GT(trace_written(run_dir()), 0u) << "no frame ran";
    bool animation_begun = false;
    for (const std::string& name : names()) {
        animation_begun = animation_begun || name.rfind(".a.gif.", 0) == 0;
    }
    EXPECT_TRUE(animation_begun);
    kill(pid, SIGTERM);
    EXPECT_EQ(finish(pid).signal, SIGTERM);
    expect_earlier_outputs();
    EXPECT_EQ(start_of_file(file("a.gif")), earlier_picture);
    EXPECT_EQ(names(), (std::set<std::string>{"t.jsonl", "p.png", "a.gif"}));

    const Result result = replay({"tracking", "--frames", "9", "--trace", "t.jsonl", "--png",
                                  "1:p.png", "--gif", "2-8:a.gif"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(read_file(file("a.gif")).substr(0, 6), "GIF89a");
    EXPECT_EQ(names(), (std::set<std::string>{"t.jsonl", "p.png", "a.gif"}));
}

// The temporaries are made private; what takes the target's place must not be.
TEST_F(ReplayOutputs, NewFilesGetTheUsualModeAndOldOnesKeepTheirs) {
    write_file(file("kept.png"), earlier_picture);
    fs::permissions(file("kept.png"), fs::perms::owner_read | fs::perms::owner_write);
    const mode_t before = umask(027);
    const Result result =
        replay({"tracking", "--frames", "2", "--trace", "t.jsonl", "--png", "1:kept.png"});
    umask(before);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(fs::status(file("t.jsonl")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(fs::status(file("kept.png")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(read_file(file("kept.png")), earlier_picture);
}

}  // namespace
