#include "display/frame_cycle.h"

#include <cfenv>
#include <cmath>

#include "display/display.h"
#include "display/platform.h"
#include "display/screen_state.h"

namespace {

// The shell's own state, one per program run.
struct FrameShell {
    int32_t work_page;
    double frame_start;
    int32_t sleep_ms;
};

FrameShell frame_shell = {0, 0.0, 0};

}  // namespace

void set_floating_point_mode() {
    std::fesetround(FE_TONEAREST);
    // Only the flags are cleared: the traps stay as the platform starts
    // them, which on every platform built for is all of them off.
    std::feclearexcept(FE_ALL_EXCEPT);
}

int32_t sleep_ms_for(double target, double now) {
    // Held as a double, so that 1.5 ms and 2.5 ms left round as the halves
    // they stand for: to 2 both times.
    const double remaining_ms = (target - now) * 1000.0;
    if (!(remaining_ms > -1e9 && remaining_ms < 1e9)) {
        return 0;  // a clock that jumped or failed: no wait
    }
    return static_cast<int32_t>(std::nearbyint(remaining_ms));
}

void reset_frame_cycle() { frame_shell = {0, 0.0, 0}; }

void resume_frame_cycle(int32_t work_page) { frame_shell = {work_page == 1 ? 1 : 0, 0.0, 0}; }

void run_frame(FrameBody body, const FrameInput& input) {
    frame_shell.frame_start = platform_clock_seconds();
    give_frame_input(input);
    lock_screen();
    set_pages(frame_shell.work_page, frame_shell.work_page ^ 1);
    body();
    frame_shell.work_page ^= 1;
    unlock_screen();
    const double target = frame_shell.frame_start + frame_period;
    const double now = platform_clock_seconds();
    frame_shell.sleep_ms = sleep_ms_for(target, now);
    if (frame_shell.sleep_ms > 1) {
        platform_sleep_ms(frame_shell.sleep_ms);
    }
}

bool run_sampled_frame(FrameBody body, FrameInput& input) {
    run_frame(body, input);
    input = platform_sample_keyboard();
    return input.down(key::esc);
}

double frame_start_seconds() { return frame_shell.frame_start; }

int32_t frame_sleep_ms() { return frame_shell.sleep_ms; }

int32_t next_work_page() { return frame_shell.work_page; }

void run_frame_cycle(FrameBody body) {
    FrameInput input = no_keys;
    while (!run_sampled_frame(body, input)) {
    }
    platform_end_program(0);
}
