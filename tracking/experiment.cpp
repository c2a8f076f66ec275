#include "tracking/experiment.h"

#include "tracking/tracking.h"

namespace tracking {

bool is_possible(const Experiment& experiment) {
    return experiment.turn_step >= min_turn_step && experiment.turn_step <= max_turn_step &&
           experiment.speed_halves >= min_speed_halves &&
           experiment.speed_halves <= max_speed_halves;
}

// The pursuer's own fields hold the values; they are whole degrees and whole
// half pixels whenever they were set here or by the set-up.
Experiment current_experiment() {
    return {static_cast<int32_t>(pursuer.turn_step), static_cast<int32_t>(pursuer.speed * 2.0f)};
}

bool set_experiment(const Experiment& experiment) {
    if (!is_possible(experiment)) {
        return false;
    }
    pursuer.turn_step = turn_step_of(experiment);
    pursuer.speed = speed_of(experiment);
    return true;
}

}  // namespace tracking
