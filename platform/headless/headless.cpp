// The backend without a window: the keyboard is whatever a test holds, and
// the clock moves only when told to or when the frame cycle sleeps.
#include <cstdlib>

#include "display/platform.h"
#include "platform/headless/headless.h"

namespace {

bool held_keys[key_count];
double clock_seconds = 0.0;
int32_t sleeps = 0;
int32_t last_sleep = 0;

}  // namespace

void platform_open_screen(int32_t, int32_t, bool) {}

void platform_show_page(const uint32_t*, const uint64_t*) {}

void platform_sample_keyboard(bool held[key_count]) {
    for (int i = 0; i < key_count; ++i) {
        held[i] = held_keys[i];
    }
}

double platform_clock_seconds() { return clock_seconds; }

void platform_sleep_ms(int32_t ms) {
    ++sleeps;
    last_sleep = ms;
    clock_seconds += ms / 1000.0;
}

void platform_end_program(int32_t status) { std::exit(status); }

void headless_hold_key(int32_t code, bool held) {
    if (code >= 0 && code < key_count) {
        held_keys[code] = held;
    }
}

void headless_release_all_keys() {
    for (bool& held : held_keys) {
        held = false;
    }
}

void headless_set_clock(double seconds) { clock_seconds = seconds; }

void headless_advance_clock(double seconds) { clock_seconds += seconds; }

int32_t headless_sleep_count() { return sleeps; }

int32_t headless_last_sleep_ms() { return last_sleep; }
