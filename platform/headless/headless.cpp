// The backend without a window: the keyboard is whatever a test holds, and
// the clock moves only when told to or when the frame cycle sleeps.
#include <cstdlib>

#include "display/platform.h"
#include "platform/headless/headless.h"

namespace {

FrameInput held_keys = no_keys;
double clock_seconds = 0.0;
int32_t sleeps = 0;
int32_t last_sleep = 0;
int32_t samples = 0;
double last_sample_seconds = 0.0;

}  // namespace

void platform_open_screen(int32_t, int32_t, bool) {}

// The pages stay the facility's: tests and tools read them back.
bool platform_show_page(const uint32_t*, const uint64_t*) { return false; }

FrameInput platform_sample_keyboard() {
    ++samples;
    last_sample_seconds = clock_seconds;
    return held_keys;
}

double platform_clock_seconds() { return clock_seconds; }

void platform_sleep_ms(int32_t ms) {
    ++sleeps;
    last_sleep = ms;
    clock_seconds += ms / 1000.0;
}

void platform_end_program(int32_t status) { std::exit(status); }

void headless_hold_key(int32_t code, bool held) { held_keys.hold(code, held); }

void headless_release_all_keys() { held_keys = no_keys; }

void headless_set_clock(double seconds) { clock_seconds = seconds; }

void headless_advance_clock(double seconds) { clock_seconds += seconds; }

int32_t headless_sleep_count() { return sleeps; }

int32_t headless_last_sleep_ms() { return last_sleep; }

int32_t headless_sample_count() { return samples; }

double headless_last_sample_seconds() { return last_sample_seconds; }
