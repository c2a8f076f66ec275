// The signals that end a process, and handlers for them that respect what
// the process was started with. Only async-signal-safe calls where a
// handler may make them.
#pragma once

#include <signal.h>

#include <span>

namespace posix {

// What a user, a terminal or a session sends to end a program.
inline constexpr int termination_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Every signal whose default action ends the process and that a handler
// can catch: the termination signals, the faults, the timers and limits,
// the user and real-time signals. SIGKILL cannot be caught, and the
// job-control signals stop or continue rather than end.
std::span<const int> ending_signals() noexcept;

// A fault the processor raised in the running code (a bad address, an
// illegal instruction), as opposed to the same signal sent from outside.
bool raised_by_a_fault(int signal_number, const siginfo_t* info) noexcept;

sigset_t signal_set(std::span<const int> signals) noexcept;

// Gives each of `signals` the handler of `action`, with every one of them
// blocked while it runs, except those that the process was started with
// ignored: a hangup under nohup, an interrupt of a background job stay
// ignored, as they would be without the handler. The actions replaced go
// to `previous[signal]` when it is given (an array of NSIG).
void handle_signals(std::span<const int> signals, struct sigaction action,
                    struct sigaction* previous = nullptr) noexcept;

// Sets each of `signals` to be ignored: for a signal whose cause the
// process meets as an error of the call that caused it (EPIPE, EFBIG).
void ignore_signals(std::span<const int> signals) noexcept;

// Ends the process by the signal's default action, as if no handler had been
// installed; 128 + the signal as its exit status should that action not end
// it. Callable from a handler, in which the signal is blocked.
[[noreturn]] void end_by(int signal_number) noexcept;

}  // namespace posix
