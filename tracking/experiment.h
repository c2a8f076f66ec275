// Experiments: the pursuer's turn step and speed set to other values than the
// program's own, before a run or between two of its frames. Speeds are kept
// in half pixels, so that every speed a command line, a key script or the
// page can name is one whole number there and exactly one single here: the
// desktop replay and the browser page give the pursuer the very same bits.
#pragma once

#include <cstdint>

namespace tracking {

struct Experiment {
    int32_t turn_step;     // whole degrees a frame
    int32_t speed_halves;  // half pixels a frame

    friend bool operator==(const Experiment&, const Experiment&) = default;
};

// The program's own values: 3 degrees and 2 pixels a frame.
inline constexpr Experiment own_experiment = {3, 4};

// Wide enough for any lesson on the screen: at a turn step of 1 and 10
// pixels a frame the loop is already far larger than the page. Within these
// the turn-toward rule acts as it does for the program's own values.
inline constexpr int32_t min_turn_step = 1;
inline constexpr int32_t max_turn_step = 90;
inline constexpr int32_t min_speed_halves = 1;
inline constexpr int32_t max_speed_halves = 20;

bool is_possible(const Experiment& experiment);

// The Mover's fields for these values. Exact: a whole number below 2^24,
// halved, is a single as it stands.
constexpr float turn_step_of(const Experiment& experiment) {
    return static_cast<float>(experiment.turn_step);
}
constexpr float speed_of(const Experiment& experiment) {
    return static_cast<float>(experiment.speed_halves) / 2.0f;
}

// The values the pursuer steps with now.
Experiment current_experiment();

// Gives the pursuer these values for its next steps; false, with nothing
// changed, for values outside the bounds above.
bool set_experiment(const Experiment& experiment);

}  // namespace tracking
