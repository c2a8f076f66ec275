// Tracking's experiments (scene/experiment.h): its pursuer's turn step and
// speed, which the program itself never changes.
#pragma once

#include "scene/experiment.h"

namespace tracking {

// The pursuer's own values: 3 degrees and 2 pixels a frame.
inline constexpr Experiment own_experiment = {3, 4};

Experiment current_experiment();
bool set_experiment(const Experiment& experiment);

// The above, with the bounds, for the hosts.
extern const Experiments experiments;

}  // namespace tracking
