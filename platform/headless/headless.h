// Controls of the headless backend for tests and tools: the keyboard that the
// next sample (platform_sample_keyboard) sees, and a clock that only moves when told to (or when
// the frame cycle sleeps).
#pragma once

#include <cstdint>

void headless_hold_key(int32_t code, bool held);
void headless_release_all_keys();
void headless_set_clock(double seconds);
void headless_advance_clock(double seconds);
// Sleeps move the clock by the time slept and are counted, not waited out.
int32_t headless_sleep_count();
int32_t headless_last_sleep_ms();
// The keyboard samples taken, and the clock at the last one.
int32_t headless_sample_count();
double headless_last_sample_seconds();
