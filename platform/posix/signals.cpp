#include "platform/posix/signals.h"

#include <pthread.h>
#include <unistd.h>

#include <iterator>

namespace posix {

namespace {

constexpr int fixed_ending_signals[] = {
    SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,
    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,   SIGXCPU, SIGXFSZ,
    SIGSYS,  SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT,
};

// The real-time range is the C library's to say (it keeps a few for its
// threads), so the list is completed on first use.
struct EndingSignals {
    int numbers[std::size(fixed_ending_signals) + NSIG];
    int count = 0;
    EndingSignals() {
        for (const int s : fixed_ending_signals) {
            numbers[count++] = s;
        }
        for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) {
            numbers[count++] = s;
        }
    }
};

}  // namespace

std::span<const int> ending_signals() noexcept {
    static const EndingSignals all;
    return {all.numbers, static_cast<size_t>(all.count)};
}

bool raised_by_a_fault(int signal_number, const siginfo_t* info) noexcept {
    const bool fault_kind = signal_number == SIGSEGV || signal_number == SIGBUS ||
                            signal_number == SIGILL || signal_number == SIGFPE ||
                            signal_number == SIGTRAP;
    // Codes above zero come from the kernel itself; kill, raise and sigqueue
    // give zero or less.
    return fault_kind && info != nullptr && info->si_code > 0;
}

sigset_t signal_set(std::span<const int> signals) noexcept {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : signals) {
        sigaddset(&set, s);
    }
    return set;
}

void handle_signals(std::span<const int> signals, struct sigaction action,
                    struct sigaction* previous) noexcept {
    action.sa_mask = signal_set(signals);
    for (const int s : signals) {
        struct sigaction inherited {};
        if (sigaction(s, nullptr, &inherited) != 0 || inherited.sa_handler == SIG_IGN) {
            continue;
        }
        sigaction(s, &action, previous != nullptr ? &previous[s] : nullptr);
    }
}

void ignore_signals(std::span<const int> signals) noexcept {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    for (const int s : signals) {
        sigaction(s, &ignore, nullptr);
    }
}

void end_by(int signal_number) noexcept {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    // Blocked here, the signal raised waits until it is let through.
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    raise(signal_number);
    pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
    _exit(128 + signal_number);
}

}  // namespace posix
