// The process around the screen: the program's name, the standard
// descriptors, termination signals and keeping libraries quiet on stderr.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sdl/backend.h"

namespace sdl_backend {
namespace {

constexpr int termination_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

volatile std::sig_atomic_t pending_signal = 0;

// Ends the process by the signal's own default action, as if no handler had
// been installed; only async-signal-safe calls, as it runs in the handler.
[[noreturn]] void end_by(int signal_number) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    // The signal is blocked here (in the handler, and in end_if_signalled):
    // raised, it waits until it is let through.
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    raise(signal_number);
    pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
    _exit(128 + signal_number);  // only if the default action did not end us
}

// The first signal is carried out at the next frame, cleanly. Giving the
// display its mode back needs the display, though, and one that does not
// answer (a stopped X server, a socket that accepts and never replies)
// would hold the program forever: a second signal ends it at once.
extern "C" void note_signal(int signal_number) {
    if (pending_signal != 0) {
        end_by(signal_number);
    }
    pending_signal = signal_number;
}

}  // namespace

void program_name(char* name, size_t size) {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    const char* base = nullptr;
    if (length > 0) {
        path[length] = '\0';
        const char* slash = std::strrchr(path, '/');
        base = slash != nullptr ? slash + 1 : path;
    }
    if (base == nullptr || *base == '\0') {
        base = program_invocation_short_name;
    }
    if (base == nullptr || *base == '\0') {
        base = "screen";
    }
    size_t n = 0;
    for (; n + 1 < size && base[n] != '\0'; ++n) {
        name[n] = base[n];
    }
    name[n] = '\0';
    char* dot = std::strrchr(name, '.');
    if (dot != nullptr && dot != name) {
        *dot = '\0';
    }
}

void open_closed_standard_descriptors(const char* name) {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // open() takes the lowest free descriptor, which is this one.
        const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        if (opened == fd) {
            continue;
        }
        const int error = errno;
        if (opened >= 0) {
            close(opened);
        }
        std::fprintf(stderr, "%s: cannot open /dev/null in place of closed descriptor %d: %s\n",
                     name, fd, std::strerror(opened >= 0 ? EBADF : error));
        std::exit(1);
    }
}

void install_signal_handlers() {
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : termination_signals) {
        sigaddset(&action.sa_mask, signal_number);
    }
    action.sa_flags = 0;  // no SA_RESTART: the sleep must wake up to see it
    for (const int signal_number : termination_signals) {
        // A signal that the parent set to be ignored (a shell does that for
        // SIGINT of a background job, nohup for SIGHUP) stays ignored, as it
        // would without us.
        struct sigaction inherited {};
        if (sigaction(signal_number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) {
            continue;
        }
        sigaction(signal_number, &action, nullptr);
    }
}

void end_if_signalled() {
    const int signal_number = pending_signal;
    if (signal_number == 0) {
        return;
    }
    close_screen();
    // end_by lets through only its own signal; the others stay blocked so
    // that none of them runs the handler in between.
    sigset_t others;
    sigemptyset(&others);
    for (const int s : termination_signals) {
        sigaddset(&others, s);
    }
    pthread_sigmask(SIG_BLOCK, &others, nullptr);
    end_by(signal_number);
}

// Libraries under SDL may write to stderr while the screen opens (a Wayland
// client without a runtime directory, say); the one line of fail_to_open is
// all that the user should see, and a program that runs prints nothing at all.
int mute_stderr() {
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int null_device = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null_device >= 0) {
        dup2(null_device, STDERR_FILENO);
    }
    if (null_device >= 0) {
        close(null_device);
    }
    return saved;
}

void unmute_stderr(int saved) {
    if (saved < 0) {
        return;
    }
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
}

}  // namespace sdl_backend
