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

#include "platform/posix/signals.h"
#include "platform/posix/standard_descriptors.h"
#include "platform/sdl/backend.h"

namespace sdl_backend {
namespace {

volatile std::sig_atomic_t pending_signal = 0;

// The first signal is carried out at the next frame, cleanly. Giving the
// display its mode back needs the display, though, and one that does not
// answer (a stopped X server, a socket that accepts and never replies)
// would hold the program forever: a second signal ends it at once.
extern "C" void note_signal(int signal_number) {
    if (pending_signal != 0) {
        posix::end_by(signal_number);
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
    const posix::StandardDescriptors found = posix::open_closed_standard_descriptors();
    if (found.failed >= 0) {
        std::fprintf(stderr, "%s: cannot open /dev/null in place of closed descriptor %d: %s\n",
                     name, found.failed, std::strerror(found.error));
        std::exit(1);
    }
}

void install_signal_handlers() {
    struct sigaction action {};
    action.sa_handler = note_signal;
    action.sa_flags = 0;  // no SA_RESTART: the sleep must wake up to see it
    posix::handle_signals(posix::termination_signals, action);
    // A display that has gone away is seen as an error on its connection
    // (display_lost.cpp), not as a signal at the write that found it.
    constexpr int pipe_signal[] = {SIGPIPE};
    posix::ignore_signals(pipe_signal);
}

void end_if_signalled() {
    const int signal_number = pending_signal;
    if (signal_number == 0) {
        return;
    }
    close_screen();
    // end_by lets through only its own signal; the others stay blocked so
    // that none of them runs the handler in between.
    const sigset_t others = posix::signal_set(posix::termination_signals);
    pthread_sigmask(SIG_BLOCK, &others, nullptr);
    posix::end_by(signal_number);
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
