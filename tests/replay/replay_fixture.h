// The replay tool as its users run it: a separate process in a directory of
// its own, so that a file written too early, or into the wrong place, shows.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

extern char** environ;

namespace replay_test {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

struct Result {
    int status;  // the exit status, or -1 when the process did not exit
    int signal;  // the signal that ended it, or 0
    bool timed_out;
    std::string out;
    std::string err;
};

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A faulty build may write an endless run's trace where it should not: the
// start of a file is enough to show that, and cannot exhaust memory.
inline std::string start_of_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text(1 << 20, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    return text;
}

inline void write_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// One line on standard error, as every refusal and failure gives.
inline ::testing::AssertionResult one_error_line(const Result& result) {
    if (result.err.rfind("replay: ", 0) != 0 ||
        std::count(result.err.begin(), result.err.end(), '\n') != 1 || result.err.back() != '\n') {
        return ::testing::AssertionFailure() << "not one line: [" << result.err << "]";
    }
    return ::testing::AssertionSuccess();
}

// A run far longer than any test waits for: only a refusal, a failure or a
// signal ends it in time.
inline const std::string endless = "1000000000";

class Replay : public ::testing::Test {
   protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "replay_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
        fs::create_directory(run_dir());
    }
    void TearDown() override { fs::remove_all(base_); }

    // Where the tool runs; its standard streams are captured outside it
    // unless a test gives its standard output.
    fs::path run_dir() const { return base_ / "run"; }
    fs::path file(const std::string& name) const { return run_dir() / name; }

    // `inherit_hangup`: SIGHUP as this process has it, for a test that
    // ignores it the way nohup does.
    pid_t start(const Args& args, int stdout_fd = -1, bool inherit_hangup = false) const {
        std::vector<char*> argv;
        std::vector<std::string> copies = launcher_;
        copies.push_back(REPLAY_PATH);
        copies.insert(copies.end(), args.begin(), args.end());
        std::string path = copies.front();
        for (std::string& arg : copies) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        const fs::path out = base_ / "stdout";
        const fs::path err = base_ / "stderr";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, run_dir().c_str());
        if (stdout_fd >= 0) {
            posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
        } else {
            posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0644);
        }
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        // The ending signals as a user's shell gives them, whatever this
        // test was started with (a background job ignores SIGINT).
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ}) {
            sigaddset(&defaults, signal_number);
        }
        for (const int signal_number : extra_default_signals_) {
            sigaddset(&defaults, signal_number);
        }
        if (inherit_hangup) {
            sigdelset(&defaults, SIGHUP);
        }
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        pid_t pid = 0;
        const int spawned =
            posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << path << ": " << std::strerror(spawned);
            return -1;
        }
        return pid;
    }

    // Waits for the process to end; past the deadline it is killed and the
    // result says so.
    Result finish(pid_t pid, std::chrono::seconds deadline = std::chrono::seconds(60)) const {
        if (pid <= 0) {
            return {-1, 0, false, "", ""};
        }
        bool timed_out = false;
        const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        if (pidfd >= 0) {
            pollfd ready{pidfd, POLLIN, 0};
            const int waited = poll(&ready, 1, static_cast<int>(deadline.count() * 1000));
            close(pidfd);
            if (waited == 0) {
                timed_out = true;
                kill(pid, SIGKILL);
            }
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                WIFSIGNALED(status) && !timed_out ? WTERMSIG(status) : 0, timed_out,
                start_of_file(base_ / "stdout"), start_of_file(base_ / "stderr")};
    }

    Result replay(const Args& args, int stdout_fd = -1) const {
        return finish(start(args, stdout_fd));
    }

    // A run that must succeed, and its trace.
    std::vector<std::string> trace_of(Args args) const {
        args.insert(args.end(), {"--trace", "t.jsonl"});
        const Result result = replay(args);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        return lines_of(read_file(file("t.jsonl")));
    }

    // The names in the run directory, hidden ones (the temporaries) too.
    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(run_dir())) {
            found.insert(entry.path().filename().string());
        }
        return found;
    }

    size_t files_written() const { return names().size(); }

    void clear_run_dir() const {
        fs::remove_all(run_dir());
        fs::create_directory(run_dir());
    }

    fs::path base_;
    // What runs the tool, when not the test itself: a shell that sets a
    // limit first, or a command that takes another user's identity.
    Args launcher_;
    // Signals a test sends, set to their default action in the tool.
    std::vector<int> extra_default_signals_;
};

}  // namespace replay_test
