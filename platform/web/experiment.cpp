#include "platform/web/experiment.h"

#include <emscripten.h>

#include "platform/web/web_platform.h"

namespace {

// The running program's, or nullptr where it allows none.
const Experiments* experiments = nullptr;
// What the next frame steps with: the page's last choice.
Experiment asked = {0, 0};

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
    if (asked != experiments->current() && experiments->set(asked) && !web_running_unseen()) {
        tell_experiment(frame, asked.turn_step, asked.speed_halves);
    }
}

}  // namespace

void start_experiment(const Program& program, double turn_step, double speed_halves) {
    experiments = program.experiments;
    if (experiments == nullptr) {
        asked = {0, 0};
        return;
    }
    asked = experiments->current();
    // Each value on its own: a page that sets one keeps the other as it is.
    if (turn_step >= experiments->least.turn_step && turn_step <= experiments->most.turn_step) {
        asked.turn_step = static_cast<int32_t>(turn_step);
    }
    if (speed_halves >= experiments->least.speed_halves &&
        speed_halves <= experiments->most.speed_halves) {
        asked.speed_halves = static_cast<int32_t>(speed_halves);
    }
    take(0);
}

bool ask_experiment(int32_t turn_step, int32_t speed_halves) {
    const Experiment experiment = {turn_step, speed_halves};
    if (experiments == nullptr || !experiments->allows(experiment)) {
        return false;
    }
    asked = experiment;
    return true;
}

void apply_experiment(int32_t frame) {
    if (experiments != nullptr) {
        take(frame);
    }
}

extern "C" {

// From the next frame on, the pursuer turns `turn_step` whole degrees and
// moves `speed_halves` half pixels a frame. 1 when taken; 0 for a program
// that allows no experiment (pursuit) or for values outside the bounds.
EMSCRIPTEN_KEEPALIVE int32_t steering_set_experiment(int32_t turn_step, int32_t speed_halves) {
    return ask_experiment(turn_step, speed_halves) ? 1 : 0;
}

// The values the next frame steps with; 0 where no experiment is allowed.
EMSCRIPTEN_KEEPALIVE int32_t steering_turn_step() { return asked.turn_step; }
EMSCRIPTEN_KEEPALIVE int32_t steering_speed_halves() { return asked.speed_halves; }

// The program's own values and the bounds, for the page's controls; 0 where
// no experiment is allowed.
EMSCRIPTEN_KEEPALIVE int32_t steering_own_turn_step() {
    return experiments != nullptr ? experiments->own.turn_step : 0;
}
EMSCRIPTEN_KEEPALIVE int32_t steering_own_speed_halves() {
    return experiments != nullptr ? experiments->own.speed_halves : 0;
}
EMSCRIPTEN_KEEPALIVE int32_t steering_max_turn_step() {
    return experiments != nullptr ? experiments->most.turn_step : 0;
}
EMSCRIPTEN_KEEPALIVE int32_t steering_max_speed_halves() {
    return experiments != nullptr ? experiments->most.speed_halves : 0;
}

}  // extern "C"
