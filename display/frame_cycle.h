// The shell around both programs: the paced frame cycle on two alternating
// pages, and the end on Esc.
#pragma once

#include <cstdint>

using FrameBody = void (*)();

inline constexpr double frame_period = 0.01666666666666667;

// Round to nearest, ties to even, and no floating-point exception flag
// raised. Nothing is trapped: a division by zero gives an infinity and an
// invalid operation a NaN, as the default environment has it on every
// platform built for.
void set_floating_point_mode();

// The wait for a frame whose target end is `target`, read at `now`.
int32_t sleep_ms_for(double target, double now);

// The shell as a new run starts it: the first frame draws on page 0.
void reset_frame_cycle();

// Runs one frame: clock, lock, pages, body, page toggle, unlock, sleep;
// true when Esc was down at the end.
bool run_frame(FrameBody body);

// What the last frame left behind: the clock when it started, the wait it
// worked out (slept only when more than 1 ms), and the page the next frame
// will draw on.
double frame_start_seconds();
int32_t frame_sleep_ms();
int32_t next_work_page();

// Runs frames until Esc is down at the end of one, then ends the program
// with exit status 0.
[[noreturn]] void run_frame_cycle(FrameBody body);
