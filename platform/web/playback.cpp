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
    int32_t pause_after;     // 0: no frame chosen
    double speed;            // 1, or the fraction of the frame rate slow motion runs at
    int32_t move_to;         // the frame the timeline was moved to; -1: no move asked
    CaptureRequest capture;  // step 0: no animation asked
};

Playback playback = {false, false, 0, 1.0, -1, {0, 0, 0}};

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

void ask_move(int32_t frame) {
    playback.move_to = frame;
    playback.paused = true;
    playback.step_asked = false;
    playback.pause_after = 0;
}

bool take_move_request(int32_t& frame) {
    if (playback.move_to < 0) {
        return false;
    }
    frame = playback.move_to;
    playback.move_to = -1;
    return true;
}

bool take_capture_request(CaptureRequest& request) {
    if (playback.capture.step == 0) {
        return false;
    }
    request = playback.capture;
    playback.capture.step = 0;
    return true;
}

bool move_pending() { return playback.move_to >= 0; }

namespace {

// A move or an animation: either ends a wait at once.
bool request_pending() { return playback.move_to >= 0 || playback.capture.step != 0; }

}  // namespace

bool wait_between_frames(int32_t frames_run, double frame_start) {
    if (playback.pause_after != 0 && frames_run >= playback.pause_after) {
        playback.pause_after = 0;
        playback.paused = true;
    }
    bool waited = request_pending();
    // Slow motion stretches the frame's own wait: the next frame starts a
    // whole slow period after this one started, however long this one took.
    while (!playback.paused && playback.speed < 1.0 && !web_escape_down() && !request_pending()) {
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
    if (playback.paused && !request_pending()) {
        show_last_frame();
        waited = true;
        tell_paused(frames_run);
        while (playback.paused && !playback.step_asked && !web_escape_down() &&
               !request_pending()) {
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

// Holds the program at `frame` of the run: set up again and run there
// unseen with the keys the page recorded, then paused.
EMSCRIPTEN_KEEPALIVE void steering_move_to(int32_t frame) {
    if (frame >= 0) {
        ask_move(frame);
        web_wake();
    }
}

// The pages of frames first, first + step, ... up to last, handed to the
// page (Module.onPicture) from a run of the recorded keys, unseen; the
// program then holds the frame it held before, and the page is told
// (Module.onPicturesDone). Nothing for a range that is not one.
EMSCRIPTEN_KEEPALIVE void steering_capture(int32_t first, int32_t last, int32_t step) {
    if (first >= 1 && last >= first && step >= 1) {
        playback.capture = {first, last, step};
        playback.paused = true;
        playback.step_asked = false;
        playback.pause_after = 0;
        web_wake();
    }
}

// A fraction of the frame rate, from a tenth to the full rate.
EMSCRIPTEN_KEEPALIVE void steering_set_speed(double speed) {
    playback.speed = speed >= 0.1 && speed <= 1.0 ? speed : 1.0;
    web_wake();
}

}  // extern "C"
