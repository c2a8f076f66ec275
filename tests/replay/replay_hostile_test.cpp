// replay's outputs against what a hostile user or machine does to them:
// targets that cannot be replaced, a change under a running replay, signals
// of every kind, a file-size limit, a non-blocking pipe, a memory limit.
// Every target is refused before the first frame or left as it was.
#include <linux/fs.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <thread>

#include "tests/replay/replay_fixture.h"

namespace {

using namespace replay_test;

constexpr const char* earlier_trace = "the trace of an earlier run\n";
constexpr const char* earlier_picture = "the picture of an earlier run";

// Waits until `ready` holds; false at the deadline.
template <typename Ready>
bool wait_for(Ready ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (ready()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

bool has_name_starting(const fs::path& folder, const std::string& start) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind(start, 0) == 0) {
            return true;
        }
    }
    return false;
}

// The size of the trace's temporary, 0 while there is none.
uintmax_t temporary_trace_size(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind(".t.jsonl.", 0) == 0) {
            std::error_code error;
            const uintmax_t size = entry.file_size(error);
            return error ? 0 : size;
        }
    }
    return 0;
}

// The run waits on a pipe that is more than half full: it is asleep in a
// write or in a wait to write, or has already ended.
bool held_up_by_pipe(pid_t pid, int read_end) {
    int queued = 0;
    const int capacity = fcntl(read_end, F_GETPIPE_SZ);
    if (ioctl(read_end, FIONREAD, &queued) != 0 || queued < capacity / 2) {
        return false;
    }
    const std::string proc = "/proc/" + std::to_string(pid);
    const std::string stat = read_file(proc + "/stat");
    const size_t paren = stat.rfind(')');
    if (paren != std::string::npos && stat.compare(paren, 3, ") Z") == 0) {
        return true;
    }
    const std::string call = read_file(proc + "/syscall");
    const long number = std::atol(call.c_str());
    return !call.empty() && call[0] >= '0' && call[0] <= '9' &&
           (number == SYS_write || number == SYS_poll || number == SYS_ppoll);
}

// A user id that no account has, for a second and a third user.
uid_t unused_user(uid_t after) {
    for (uid_t id = after + 1; id < after + 10000; ++id) {
        if (getpwuid(id) == nullptr) {
            return id;
        }
    }
    return 0;
}

class ReplayHostile : public Replay {
   protected:
    // A signal that dumps core would leave its core in the run folder on
    // some machines: the tool inherits a limit of none.
    void SetUp() override {
        Replay::SetUp();
        rlimit core{};
        getrlimit(RLIMIT_CORE, &core);
        core.rlim_cur = 0;
        setrlimit(RLIMIT_CORE, &core);
    }

    void TearDown() override {
        for (const fs::path& path : flagged_) {
            set_flags(path, 0);
        }
        Replay::TearDown();
    }

    void write_earlier_outputs() const {
        write_file(file("t.jsonl"), earlier_trace);
        write_file(file("p.png"), earlier_picture);
    }

    void expect_earlier_outputs() const {
        EXPECT_EQ(start_of_file(file("t.jsonl")), earlier_trace);
        EXPECT_EQ(start_of_file(file("p.png")), earlier_picture);
    }

    // chattr's flags on `path`; false with `why` where this process or the
    // file system does not allow them.
    bool set_flags(const fs::path& path, long flags, std::string* why = nullptr) {
        const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const bool set = fd >= 0 && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        const int error = errno;
        if (fd >= 0) {
            close(fd);
        }
        if (!set && why != nullptr) {
            *why = "chattr's flags cannot be set on " + path.string() +
                   " here: " + std::strerror(error);
        }
        if (set && flags != 0) {
            flagged_.push_back(path);
        }
        return set;
    }

    // Runs the tool as `user` from here on, with the run folder theirs.
    void run_as(uid_t user) {
        fs::permissions(base_,
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        ASSERT_EQ(chown(run_dir().c_str(), user, user), 0) << std::strerror(errno);
        const std::string id = std::to_string(user);
        launcher_ = {"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"};
    }

    std::vector<fs::path> flagged_;
};

// Before this run: a target the end of the run cannot replace was found
// only after every frame had run, and the outputs before it were replaced
// by then. Each is refused at once now, and nothing is touched.
struct Unreplaceable {
    const char* what;
    const char* flagged;  // relative to the run folder
    long flags;
};

TEST_F(ReplayHostile, UnreplaceableTargetIsRefusedBeforeTheFirstFrame) {
    const Unreplaceable cases[] = {
        {"immutable picture", "p.png", FS_IMMUTABLE_FL},
        {"append-only picture", "p.png", FS_APPEND_FL},
        {"immutable folder", "sub", FS_IMMUTABLE_FL},
        {"append-only folder", "sub", FS_APPEND_FL},
    };
    for (const Unreplaceable& c : cases) {
        SCOPED_TRACE(c.what);
        clear_run_dir();
        write_earlier_outputs();
        fs::create_directory(file("sub"));
        write_file(file("sub/q.png"), earlier_picture);
        std::string why;
        if (!set_flags(file(c.flagged), c.flags, &why)) {
            GTEST_SKIP() << why;
        }
        const Result result = replay({"tracking", "--frames", endless, "--trace", "t.jsonl",
                                      "--png", "1:p.png", "--png", "2:sub/q.png"});
        set_flags(file(c.flagged), 0);
        EXPECT_FALSE(result.timed_out);
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(one_error_line(result));
        expect_earlier_outputs();
        EXPECT_EQ(start_of_file(file("sub/q.png")), earlier_picture);
        EXPECT_EQ(names(), (std::set<std::string>{"t.jsonl", "p.png", "sub"}));
        EXPECT_EQ(std::distance(fs::directory_iterator(file("sub")), fs::directory_iterator()), 1);
    }
}

// An ordinary user cannot replace another user's file in a folder with the
// sticky bit (as /tmp has), though the file itself may be writable.
TEST_F(ReplayHostile, AnotherUsersFileInAStickyFolderIsRefusedBeforeTheFirstFrame) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "making a second and a third user needs root";
    }
    const uid_t owner = unused_user(60000);
    const uid_t runner = unused_user(owner);
    ASSERT_NE(runner, 0u);
    run_as(runner);
    const fs::path shared = file("shared");
    fs::create_directory(shared);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    write_file(shared / "t.jsonl", earlier_trace);
    write_file(shared / "p.png", earlier_picture);
    ASSERT_EQ(chown((shared / "t.jsonl").c_str(), runner, runner), 0);
    ASSERT_EQ(chown((shared / "p.png").c_str(), owner, owner), 0);
    ASSERT_EQ(chmod((shared / "p.png").c_str(), 0666), 0);
    const Result result = replay(
        {"tracking", "--frames", endless, "--trace", "shared/t.jsonl", "--png", "1:shared/p.png"});
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(one_error_line(result));
    EXPECT_NE(result.err.find("sticky"), std::string::npos) << result.err;
    EXPECT_EQ(read_file(shared / "t.jsonl"), earlier_trace);
    EXPECT_EQ(read_file(shared / "p.png"), earlier_picture);
    EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 2);
}

// `echo x > keep.jsonl` is refused for a file of mode 0444; so is a replay
// that would replace it. Root may write to it, and so may replay as root:
// the test runs it as an ordinary user.
TEST_F(ReplayHostile, WriteProtectedFileIsRefusedBeforeTheFirstFrame) {
    write_file(file("keep.jsonl"), earlier_trace);
    write_file(file("p.png"), earlier_picture);
    if (geteuid() == 0) {
        const uid_t user = unused_user(60000);
        run_as(user);
        ASSERT_EQ(chown(file("keep.jsonl").c_str(), user, user), 0);
        ASSERT_EQ(chown(file("p.png").c_str(), user, user), 0);
    }
    fs::permissions(file("keep.jsonl"),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const Result result =
        replay({"tracking", "--frames", endless, "--png", "1:p.png", "--trace", "keep.jsonl"});
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(one_error_line(result));
    EXPECT_NE(result.err.find("write-protected"), std::string::npos) << result.err;
    EXPECT_EQ(read_file(file("keep.jsonl")), earlier_trace);
    EXPECT_EQ(read_file(file("p.png")), earlier_picture);
    EXPECT_EQ(names(), (std::set<std::string>{"keep.jsonl", "p.png"}));
}

// The picture's folder goes while the run is held up writing its trace to
// a pipe nobody reads yet: the other picture must not take its file's place
// alone when the run ends.
TEST_F(ReplayHostile, OutputThatCannotBePutInPlaceLeavesEveryTargetAsItWas) {
    write_file(file("p.png"), earlier_picture);
    fs::create_directory(file("sub"));
    int pipe_ends[2];
    ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
    const pid_t pid = start({"tracking", "--frames", "3000", "--trace", "-", "--png", "1:p.png",
                             "--png", "2:sub/q.png"},
                            pipe_ends[1]);
    close(pipe_ends[1]);
    ASSERT_GT(pid, 0);
    // A full pipe: frames past the pictures' have run, and the run waits.
    EXPECT_TRUE(wait_for([&] { return held_up_by_pipe(pid, pipe_ends[0]); }))
        << "the pipe never filled";
    EXPECT_TRUE(has_name_starting(run_dir(), ".p.png."));
    EXPECT_TRUE(has_name_starting(file("sub"), ".q.png."));
    fs::remove_all(file("sub"));
    char buffer[1 << 16];
    while (read(pipe_ends[0], buffer, sizeof buffer) > 0) {
    }
    close(pipe_ends[0]);
    const Result result = finish(pid);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(one_error_line(result));
    EXPECT_NE(result.err.find("sub/q.png"), std::string::npos) << result.err;
    EXPECT_EQ(read_file(file("p.png")), earlier_picture);
    EXPECT_EQ(names(), (std::set<std::string>{"p.png"}));
}

// Beyond the termination signals: every signal that would end the process
// ends it the same way, after the temporaries are gone.
TEST_F(ReplayHostile, EverySignalThatEndsTheRunRemovesItsTemporaries) {
    const int signals[] = {SIGALRM, SIGUSR1, SIGUSR2, SIGPROF, SIGVTALRM,
                           SIGXCPU, SIGPWR,  SIGIO,   SIGSYS,  SIGRTMIN + 3};
    extra_default_signals_.assign(std::begin(signals), std::end(signals));
    for (const int signal_number : signals) {
        SCOPED_TRACE(strsignal(signal_number));
        clear_run_dir();
        write_earlier_outputs();
        const pid_t pid =
            start({"tracking", "--frames", endless, "--trace", "t.jsonl", "--png", "1:p.png"});
        ASSERT_GT(pid, 0);
        EXPECT_TRUE(wait_for([&] {
            return has_name_starting(run_dir(), ".p.png.") && temporary_trace_size(run_dir()) > 0;
        })) << "no frame ran";
        kill(pid, signal_number);
        const Result result = finish(pid);
        EXPECT_EQ(result.signal, signal_number);
        EXPECT_EQ(result.err, "");
        expect_earlier_outputs();
        EXPECT_EQ(names(), (std::set<std::string>{"t.jsonl", "p.png"}));
    }
}

// `ulimit -f`: the write that goes past the limit fails, and is reported.
TEST_F(ReplayHostile, FileSizeLimitIsAWriteErrorWithALine) {
    write_earlier_outputs();
    launcher_ = {"/bin/sh", "-c", "ulimit -f 20 && exec \"$0\" \"$@\""};
    const Result result = replay(
        {"pursuit", "--seed", "3", "--frames", endless, "--trace", "t.jsonl", "--png", "1:p.png"});
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, 0) << "ended by signal " << result.signal;
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(one_error_line(result));
    EXPECT_NE(result.err.find(std::strerror(EFBIG)), std::string::npos) << result.err;
    expect_earlier_outputs();
    EXPECT_EQ(names(), (std::set<std::string>{"t.jsonl", "p.png"}));
}

// SIGKILL cannot be caught: its temporaries stay until the next run for
// the same target, which removes those whose process is gone.
TEST_F(ReplayHostile, NextRunRemovesTheTemporariesOfAKilledOne) {
    write_earlier_outputs();
    const pid_t pid =
        start({"tracking", "--frames", endless, "--trace", "t.jsonl", "--png", "1:p.png"});
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(wait_for([&] {
        return has_name_starting(run_dir(), ".p.png.") && temporary_trace_size(run_dir()) > 0;
    })) << "no frame ran";
    kill(pid, SIGKILL);
    EXPECT_EQ(finish(pid).signal, SIGKILL);
    EXPECT_EQ(names().size(), 4u);
    // Not a killed run's: a live process's, a name of another pattern.
    const std::string live = ".t.jsonl." + std::to_string(getpid()) + ".abc123";
    const std::string other = ".t.jsonl.notapid";
    write_file(file(live), "x");
    write_file(file(other), "x");
    const Result result =
        replay({"tracking", "--frames", "2", "--trace", "t.jsonl", "--png", "1:p.png"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(names(), (std::set<std::string>{"t.jsonl", "p.png", live, other}));
}

// A pipe set non-blocking by whoever reads it: a full pipe is waited on.
TEST_F(ReplayHostile, NonBlockingStandardOutputIsWaitedOn) {
    const Args run = {"pursuit", "--seed", "3", "--frames", "1500"};
    const std::vector<std::string> expected = trace_of(run);
    clear_run_dir();
    int pipe_ends[2];
    ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
    ASSERT_EQ(fcntl(pipe_ends[1], F_SETFL, O_NONBLOCK), 0);
    const int capacity = fcntl(pipe_ends[0], F_GETPIPE_SZ);
    Args args = run;
    args.insert(args.end(), {"--trace", "-"});
    const pid_t pid = start(args, pipe_ends[1]);
    close(pipe_ends[1]);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(wait_for([&] { return held_up_by_pipe(pid, pipe_ends[0]); }))
        << "the pipe never filled";
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
        got.append(buffer, static_cast<size_t>(n));
    }
    close(pipe_ends[0]);
    const Result result = finish(pid);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_GT(got.size(), static_cast<size_t>(capacity) * 2);
    EXPECT_TRUE(lines_of(got) == expected) << "the trace through the pipe differs";
}

// `ulimit -v`: a key script that fits the bound but not the memory.
TEST_F(ReplayHostile, OutOfMemoryIsStatus1WithALineThatSaysSo) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than any limit here allows";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the address sanitizer reserves more address space than any limit here allows";
#endif
#endif
    const std::string line = "#" + std::string(1000, 'x') + "\n";
    std::string script = "tracking\n";
    while (script.size() + line.size() <= (16u << 20)) {
        script += line;
    }
    write_file(base_ / "big.txt", script);
    launcher_ = {"/bin/sh", "-c", "ulimit -v 12000 && exec \"$0\" \"$@\""};
    const Result result =
        replay({"--script", (base_ / "big.txt").string(), "--frames", "2", "--trace", "t.jsonl"});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(one_error_line(result));
    EXPECT_NE(result.err.find("out of memory"), std::string::npos) << result.err;
    EXPECT_EQ(names(), std::set<std::string>{});
}

}  // namespace
