// How the programs end, without a display: Esc through the real start-up and
// frame cycle on the headless backend, and the real executables with SDL's
// dummy video driver ended by SIGINT and SIGTERM, or started with no display
// to open at all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "display/display.h"
#include "display/frame_cycle.h"
#include "platform/headless/headless.h"
#include "programs/registry.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------
// Esc, on the headless backend, in a child process.

FrameBody program_body = nullptr;
int32_t esc_frame = 0;  // the frame during which Esc goes down
int32_t frames_run = 0;

void body_with_esc() {
    ++frames_run;
    if (frames_run > esc_frame) {
        _exit(3);  // a frame ran after the one that ended with Esc down
    }
    if (frames_run == esc_frame) {
        headless_hold_key(key::esc, true);
    }
    program_body();
}

void exited_at_the_right_frame() {
    if (frames_run != esc_frame) {
        _exit(4);  // ended before Esc was down
    }
}

// The program's own run, as its desktop main starts it, with Esc held from
// the given frame on.
[[noreturn]] void run_until_esc(const Program& program, int32_t frame) {
    program_body = program.frame_body;
    esc_frame = frame;
    std::atexit(exited_at_the_right_frame);
    Program with_esc = program;
    with_esc.frame_body = body_with_esc;
    run_program(with_esc);
}

TEST(EndWithEsc, EndsWithStatusZeroAtTheEndOfTheFrameThatSawIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Program* program : all_programs()) {
        for (const int32_t frame : {1, 600}) {
            SCOPED_TRACE(std::string(program->name) + ", Esc down in frame " +
                         std::to_string(frame));
            // Exit status 0, nothing on stderr.
            EXPECT_EXIT(run_until_esc(*program, frame), ::testing::ExitedWithCode(0), "^$");
        }
    }
}

// ---------------------------------------------------------------------------
// The real executables.

struct Child {
    pid_t pid = -1;
    std::string out_path;
    std::string err_path;
};

std::string scratch_dir() {
    static const std::string dir = [] {
        std::string pattern = ::testing::TempDir() + "end_from_outside.XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        const char* made = mkdtemp(buffer.data());
        return made != nullptr ? std::string(made) : ::testing::TempDir();
    }();
    return dir;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A clean environment: no display of any kind unless `video_driver` names
// one of SDL's, an empty runtime directory (so no Wayland socket is found),
// and the sanitizers' settings passed on.
std::vector<std::string> environment(const char* video_driver, const char* display) {
    std::vector<std::string> env;
    if (const char* path = std::getenv("PATH")) {
        env.push_back(std::string("PATH=") + path);
    }
    const std::string runtime = scratch_dir() + "/runtime";
    mkdir(runtime.c_str(), 0700);
    env.push_back("XDG_RUNTIME_DIR=" + runtime);
    if (video_driver != nullptr) {
        env.push_back(std::string("SDL_VIDEODRIVER=") + video_driver);
    }
    if (display != nullptr) {
        env.push_back(std::string("DISPLAY=") + display);
    }
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) {
            env.push_back(std::string(name) + "=" + value);
        }
    }
    // SDL starts libdbus, which keeps one allocation to the end: not ours.
    std::string lsan =
        "LSAN_OPTIONS=suppressions=" STEER_RELIABILITY_DIR "/lsan.supp:print_suppressions=0";
    if (const char* value = std::getenv("LSAN_OPTIONS")) {
        lsan += std::string(":") + value;
    }
    env.push_back(lsan);
    return env;
}

// Starts `program` with stdin from /dev/null and stdout and stderr to files,
// SIGINT and SIGTERM at their defaults unless SIGINT is to be inherited as
// ignored (as a shell starts a background job).
Child start(const char* program, const std::vector<std::string>& env, const std::string& tag,
            bool sigint_ignored = false) {
    Child run;
    run.out_path = scratch_dir() + "/" + tag + ".out";
    run.err_path = scratch_dir() + "/" + tag + ".err";

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, run.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&files, 2, run.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGTERM);
    if (!sigint_ignored) {
        sigaddset(&defaults, SIGINT);
    }
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> envp;
    for (const std::string& entry : env) {
        envp.push_back(const_cast<char*>(entry.c_str()));
    }
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program), nullptr};

    struct sigaction previous {};
    if (sigint_ignored) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGINT, &ignore, &previous);
    }
    if (posix_spawn(&run.pid, program, &files, &attributes, argv, envp.data()) != 0) {
        run.pid = -1;
    }
    if (sigint_ignored) {
        sigaction(SIGINT, &previous, nullptr);
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    return run;
}

// Waits up to `limit` for the child to end; its wait status, or -1 if it
// still runs.
int wait_for(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return status;
        }
        if (done < 0 || Clock::now() >= deadline) {
            return -1;
        }
        std::this_thread::sleep_for(2ms);
    }
}

// Ends a child that a failed check left running.
void stop(pid_t pid) {
    if (wait_for(pid, 0ms) == -1) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

std::string describe(int status) {
    if (status == -1) {
        return "still running";
    }
    if (WIFSIGNALED(status)) {
        return std::string("ended by ") + strsignal(WTERMSIG(status));
    }
    return "exited with status " + std::to_string(WEXITSTATUS(status));
}

struct Program {
    const char* name;
    const char* path;
};

const Program programs[] = {{"tracking", STEER_TRACKING_PATH}, {"pursuit", STEER_PURSUIT_PATH}};

// What "ended by the signal" means: the signal's own default action, or an
// exit with 128 plus its number, as a shell reports it.
bool ended_by(int status, int signal_number) {
    return status != -1 && ((WIFSIGNALED(status) && WTERMSIG(status) == signal_number) ||
                            (WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal_number));
}

TEST(EndFromOutside, TerminationSignalsEndARunningProgramPromptly) {
    for (const Program& program : programs) {
        for (const int signal_number : {SIGTERM, SIGINT}) {
            const std::string tag = std::string(program.name) + "_" + sigabbrev_np(signal_number);
            SCOPED_TRACE(tag);
            const Child run = start(program.path, environment("dummy", nullptr), tag);
            ASSERT_GT(run.pid, 0) << "could not start " << program.path;
            // A second of frames first, so the signal finds it drawing or asleep.
            const int early = wait_for(run.pid, 1000ms);
            EXPECT_EQ(early, -1) << "ended by itself: " << describe(early)
                                 << "; stderr: " << read_file(run.err_path);
            if (early != -1) {
                continue;
            }
            const auto sent = Clock::now();
            kill(run.pid, signal_number);
            const int status = wait_for(run.pid, 500ms);
            const auto took =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent);
            stop(run.pid);
            EXPECT_TRUE(ended_by(status, signal_number))
                << describe(status) << " within half a second of the signal";
            std::printf("%s: ended %lld ms after %s\n", program.name,
                        static_cast<long long>(took.count()), sigabbrev_np(signal_number));
            EXPECT_EQ(read_file(run.out_path), "") << "printed on stdout while running";
            EXPECT_EQ(read_file(run.err_path), "") << "printed on stderr while running";
        }
    }
}

TEST(EndFromOutside, SigintIgnoredByTheParentStaysIgnored) {
    for (const Program& program : programs) {
        SCOPED_TRACE(program.name);
        const std::string tag = std::string(program.name) + "_ignored_INT";
        const Child run = start(program.path, environment("dummy", nullptr), tag, true);
        ASSERT_GT(run.pid, 0);
        std::this_thread::sleep_for(500ms);
        kill(run.pid, SIGINT);
        const int after_int = wait_for(run.pid, 500ms);
        EXPECT_EQ(after_int, -1) << "SIGINT ended it though it was ignored: "
                                 << describe(after_int);
        kill(run.pid, SIGTERM);
        EXPECT_TRUE(ended_by(wait_for(run.pid, 500ms), SIGTERM));
        stop(run.pid);
    }
}

// An X display number that nothing serves.
std::string unused_display() {
    for (int n = 1999; n < 2100; ++n) {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        if (access(socket.c_str(), F_OK) != 0) {
            return ":" + std::to_string(n);
        }
    }
    return ":1999";
}

TEST(EndFromOutside, WithoutADisplayExitsAtOnceWithOneLineOnStderr) {
    const std::string nowhere = unused_display();
    for (const Program& program : programs) {
        for (const bool with_display_variable : {false, true}) {
            const std::string tag = std::string(program.name) +
                                    (with_display_variable ? "_dead_display" : "_no_display");
            SCOPED_TRACE(tag);
            const auto started = Clock::now();
            const Child run =
                start(program.path,
                      environment(nullptr, with_display_variable ? nowhere.c_str() : nullptr), tag);
            ASSERT_GT(run.pid, 0);
            const int status = wait_for(run.pid, 1000ms);
            const auto took =
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
            stop(run.pid);
            EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) != 0)
                << describe(status) << " (wanted a failure status within a second)";
            const std::string err = read_file(run.err_path);
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "stderr: " << err;
            EXPECT_TRUE(err.size() > 1 && err.back() == '\n') << "stderr: " << err;
            EXPECT_EQ(err.rfind(std::string(program.name) + ": ", 0), 0u)
                << "the line names the program: " << err;
            // What was tried, in words a newcomer can act on.
            if (with_display_variable) {
                EXPECT_NE(err.find("no X server answers at " + nowhere), std::string::npos)
                    << "the line names the display that did not answer: " << err;
            } else {
                EXPECT_NE(err.find("no X display (DISPLAY unset) and no Wayland compositor "
                                   "(WAYLAND_DISPLAY unset)"),
                          std::string::npos)
                    << "the line says what was tried: " << err;
                EXPECT_NE(err.find("replay"), std::string::npos)
                    << "the line says what runs without a display: " << err;
            }
            EXPECT_EQ(read_file(run.out_path), "");
            std::printf("%s: %s, after %lld ms: %s", program.name, describe(status).c_str(),
                        static_cast<long long>(took.count()), err.c_str());
        }
    }
}

}  // namespace
