// The shell around both programs: the paced frame cycle on two alternating
// pages, and the end on Esc.
#pragma once

#include <cstdint>

#include "display/frame_input.h"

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
// The shell as a kept frame left it: the next frame draws on `work_page`.
void resume_frame_cycle(int32_t work_page);

// Runs one frame: clock, lock, pages, body, page toggle, unlock, sleep.
// Every key poll of the body reads `input`.
void run_frame(FrameBody body, const FrameInput& input);

// A frame as a host paced by this machine's keyboard runs it: run_frame with
// `input`, then the frame's one keyboard sample, taken after its wait, into
// `input`. That sample answers the Esc poll (true: Esc is held, and the run
// ends after this frame) and is the next frame's input. Before frame 1
// nothing has been sampled: it is given no_keys.
bool run_sampled_frame(FrameBody body, FrameInput& input);

// What the last frame left behind: the clock when it started, the wait it
// worked out (slept only when more than 1 ms), and the page the next frame
// will draw on.
double frame_start_seconds();
int32_t frame_sleep_ms();
int32_t next_work_page();

// Runs sampled frames from no_keys until Esc is down at the end of one, then
// ends the program with exit status 0.
[[noreturn]] void run_frame_cycle(FrameBody body);
