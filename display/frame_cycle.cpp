#include "display/frame_cycle.h"

#include <cfenv>
#include <cmath>

#include "display/display.h"
#include "display/platform.h"

FrameShell frame_shell = {0, 0.0, 0};

void set_floating_point_mode() {
    std::fesetround(FE_TONEAREST);
    // Masked exceptions are the default on every platform we build for; a
    // division by zero gives an infinity and an invalid operation a NaN.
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

bool run_frame(FrameBody body) {
    frame_shell.frame_start = platform_clock_seconds();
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
    return key_down(key::esc) == -1;
}

void run_frame_cycle(FrameBody body) {
    while (!run_frame(body)) {
    }
    platform_end_program(0);
}

void start_program(SetUp set_up, FrameBody body) {
    set_floating_point_mode();
    open_screen(screen_width, screen_height, 32, 2, 1, 0);
    set_up();
    run_frame_cycle(body);
}
