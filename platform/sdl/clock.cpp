// The steady clock and the frame's sleep, which wakes for termination signals.
#include <cerrno>
#include <chrono>
#include <ctime>

#include "display/platform.h"
#include "platform/sdl/backend.h"

double platform_clock_seconds() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since).count();
}

void platform_sleep_ms(int32_t ms) {
    if (ms <= 0) {
        return;
    }
    timespec remaining{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    // A signal that only interrupts goes on sleeping for the rest; one that
    // asks us to end is acted on at once.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
        sdl_backend::end_if_signalled();
    }
    sdl_backend::end_if_signalled();
}
