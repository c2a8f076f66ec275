// Experiments: a pursuer's turn step and speed set to other values than its
// program's own, before a run or between two of its frames. Speeds are kept
// in half pixels, so that every speed a command line, a key script or the
// page can name is one whole number there and exactly one single in the
// Mover: replay and the browser page give the pursuer the very same bits.
#pragma once

#include <cstdint>

struct Experiment {
    int32_t turn_step;     // whole degrees a frame
    int32_t speed_halves;  // half pixels a frame

    friend bool operator==(const Experiment&, const Experiment&) = default;
};

// The Mover's fields for these values. Exact: a whole number below 2^24,
// halved, is a single as it stands.
constexpr float turn_step_of(const Experiment& experiment) {
    return static_cast<float>(experiment.turn_step);
}
constexpr float speed_of(const Experiment& experiment) {
    return static_cast<float>(experiment.speed_halves) / 2.0f;
}

// What a program that allows experiments offers the hosts that run it.
struct Experiments {
    Experiment own;    // the program's own values
    Experiment least;  // the bounds, both included
    Experiment most;
    // The values the pursuer steps with now.
    Experiment (*current)();
    // Gives the pursuer these values for its next steps; false, with nothing
    // changed, for values outside the bounds.
    bool (*set)(const Experiment& experiment);

    bool allows(const Experiment& e) const {
        return e.turn_step >= least.turn_step && e.turn_step <= most.turn_step &&
               e.speed_halves >= least.speed_halves && e.speed_halves <= most.speed_halves;
    }
};
