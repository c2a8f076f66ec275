#include "platform/web/playback.h"

#include <emscripten.h>

#include "display/display.h"
#include "display/frame_cycle.h"
#include "display/platform.h"
#include "display/read_back.h"
#include "platform/web/web_platform.h"

namespace {

struct Playback {
    bool paused;
    bool step_asked;
    int32_t pause_after;  // 0: no frame chosen
    double speed;         // 1, or the fraction of the frame rate slow motion runs at
};

Playback playback = {false, false, 0, 1.0};

// The bodies below are JavaScript, which clang-format would take for C++.
// clang-format off
EM_JS(void, tell_paused, (int32_t frame), {
    Module['pausedAt'] = frame;
    if (Module['onPause']) Module['onPause'](frame);
});

EM_JS(void, tell_running, (), {
    Module['pausedAt'] = null;
    if (Module['onResume']) Module['onResume']();
});
// clang-format on

// The page that the last frame drew: run_frame has not yet turned the next
// frame's pages, so it is still the work page.
void show_last_frame() { platform_show_page(page_pixels(work_page_number()), nullptr); }

}  // namespace

void pause_after_frame(int32_t frame) { playback.pause_after = frame > 0 ? frame : 0; }

bool wait_between_frames(int32_t frames_run, double frame_start) {
    if (playback.pause_after != 0 && frames_run >= playback.pause_after) {
        playback.pause_after = 0;
        playback.paused = true;
    }
    bool waited = false;
    // Slow motion stretches the frame's own wait: the next frame starts a
    // whole slow period after this one started, however long this one took.
    while (!playback.paused && playback.speed < 1.0 && !web_escape_down()) {
        const double until = frame_start + frame_period / playback.speed;
        if (platform_clock_seconds() >= until) {
            break;
        }
        if (!waited) {
            show_last_frame();
            waited = true;
        }
        web_wait(until);
    }
    if (playback.paused) {
        show_last_frame();
        waited = true;
        tell_paused(frames_run);
        while (playback.paused && !playback.step_asked && !web_escape_down()) {
            web_wait(-1.0);
        }
        playback.step_asked = false;
        if (!playback.paused) {
            tell_running();
        }
    }
    return waited;
}

// The page's controls. They run while the program waits, between or inside
// frames, and only set what the next wait between frames reads.
extern "C" {

EMSCRIPTEN_KEEPALIVE void steering_pause() {
    playback.paused = true;
    web_wake();
}

EMSCRIPTEN_KEEPALIVE void steering_resume() {
    playback.paused = false;
    playback.step_asked = false;
    web_wake();
}

// One frame, then held again; nothing while running.
EMSCRIPTEN_KEEPALIVE void steering_step() {
    if (playback.paused) {
        playback.step_asked = true;
        web_wake();
    }
}

// A fraction of the frame rate, from a tenth to the full rate.
EMSCRIPTEN_KEEPALIVE void steering_set_speed(double speed) {
    playback.speed = speed >= 0.1 && speed <= 1.0 ? speed : 1.0;
    web_wake();
}

}  // extern "C"
