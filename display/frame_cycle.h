// The shell around both programs: start-up, the paced frame cycle on two
// alternating pages, and the end on Esc.
#pragma once

#include <cstdint>

using FrameBody = void (*)();
using SetUp = void (*)();

inline constexpr double frame_period = 0.01666666666666667;

struct FrameShell {
    int32_t work_page;
    double frame_start;
    int32_t sleep_ms;
};

// Module-level shell state, one per program.
extern FrameShell frame_shell;

// Round to nearest, ties to even; all floating-point exceptions masked.
void set_floating_point_mode();

// The wait for a frame whose target end is `target`, read at `now`.
int32_t sleep_ms_for(double target, double now);

// Runs one frame: clock, lock, pages, body, page toggle, unlock, sleep;
// true when Esc was down at the end.
bool run_frame(FrameBody body);

// Runs frames until Esc is down at the end of one, then ends the program
// with exit status 0.
[[noreturn]] void run_frame_cycle(FrameBody body);

// The entry point's work: floating-point mode, open the screen, set up once,
// then the frame cycle.
[[noreturn]] void start_program(SetUp set_up, FrameBody body);
