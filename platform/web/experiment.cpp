#include "platform/web/experiment.h"

#include <emscripten.h>

#include "platform/web/web_platform.h"
#include "tracking/experiment.h"
#include "tracking/tracking.h"

namespace {

bool is_tracking = false;
// What the next frame steps with: the page's last choice.
tracking::Experiment asked = tracking::own_experiment;

// The body below is JavaScript, which clang-format would take for C++.
// clang-format off
EM_JS(void, tell_experiment, (int32_t frame, int32_t turn_step, int32_t speed_halves), {
    if (Module['onExperiment']) Module['onExperiment'](frame, turn_step, speed_halves);
});
// clang-format on

// The page is told only of changes, so that a run with the program's own
// values is told nothing and saves the key script it always has.
void take(int32_t frame) {
    // Frames run unseen replay changes the page recorded itself.
    if (asked != tracking::current_experiment() && tracking::set_experiment(asked) &&
        !web_running_unseen()) {
        tell_experiment(frame, asked.turn_step, asked.speed_halves);
    }
}

}  // namespace

void start_experiment(const Program& program, double turn_step, double speed_halves) {
    is_tracking = &program == &tracking::program;
    if (!is_tracking) {
        asked = {0, 0};
        return;
    }
    asked = tracking::current_experiment();
    // Each value on its own: a page that sets one keeps the other as it is.
    if (turn_step >= tracking::min_turn_step && turn_step <= tracking::max_turn_step) {
        asked.turn_step = static_cast<int32_t>(turn_step);
    }
    if (speed_halves >= tracking::min_speed_halves && speed_halves <= tracking::max_speed_halves) {
        asked.speed_halves = static_cast<int32_t>(speed_halves);
    }
    take(0);
}

bool ask_experiment(int32_t turn_step, int32_t speed_halves) {
    const tracking::Experiment experiment = {turn_step, speed_halves};
    if (!is_tracking || !tracking::is_possible(experiment)) {
        return false;
    }
    asked = experiment;
    return true;
}

void apply_experiment(int32_t frame) {
    if (is_tracking) {
        take(frame);
    }
}

extern "C" {

// From the next frame on, the pursuer turns `turn_step` whole degrees and
// moves `speed_halves` half pixels a frame. 1 when taken; 0 for pursuit,
// whose chasers keep their own, or for values outside the bounds.
EMSCRIPTEN_KEEPALIVE int32_t steering_set_experiment(int32_t turn_step, int32_t speed_halves) {
    return ask_experiment(turn_step, speed_halves) ? 1 : 0;
}

// The values the next frame steps with; 0 for pursuit.
EMSCRIPTEN_KEEPALIVE int32_t steering_turn_step() { return asked.turn_step; }
EMSCRIPTEN_KEEPALIVE int32_t steering_speed_halves() { return asked.speed_halves; }

// The bounds, for the page's controls.
EMSCRIPTEN_KEEPALIVE int32_t steering_max_turn_step() { return tracking::max_turn_step; }
EMSCRIPTEN_KEEPALIVE int32_t steering_max_speed_halves() { return tracking::max_speed_halves; }

}  // extern "C"
