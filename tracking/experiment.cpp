#include "tracking/experiment.h"

#include "tracking/tracking.h"

namespace tracking {

// Wide enough for any lesson on the screen: at a turn step of 1 and 10
// pixels a frame the loop is already far larger than the page. Within these
// the turn-toward rule acts as it does for the program's own values.
const Experiments experiments = {
    own_experiment, {1, 1}, {90, 20}, current_experiment, set_experiment,
};

// The pursuer's own fields hold the values; they are whole degrees and whole
// half pixels whenever they were set here or by the set-up.
Experiment current_experiment() {
    const Mover& pursuer = world().pursuer;
    return {static_cast<int32_t>(pursuer.turn_step), static_cast<int32_t>(pursuer.speed * 2.0f)};
}

bool set_experiment(const Experiment& experiment) {
    if (!experiments.allows(experiment)) {
        return false;
    }
    Mover& pursuer = world().pursuer;
    pursuer.turn_step = turn_step_of(experiment);
    pursuer.speed = speed_of(experiment);
    return true;
}

}  // namespace tracking
