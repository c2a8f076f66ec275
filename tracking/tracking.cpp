#include "tracking/tracking.h"

#include "display/display.h"
#include "scene/draw_mover.h"
#include "scene/overlay.h"
#include "scene/readout.h"
#include "scene/saved_state.h"
#include "tracking/experiment.h"

namespace tracking {

namespace {

World state;

ReadOut main_readout;
ReadOut pursuer_readout;
ReadOut bearing_readout;

void reset() { state.reset(); }

// The World is the whole of it: the experiment's values live in the
// pursuer's fields, and the read-outs are written afresh before each draw.
using Saved = SavedState<World>;

void save_state(void* to) { Saved::save(state, to); }

void restore_state(const void* from) { Saved::restore(state, from); }

void describe(StateVisitor& visitor) {
    using Role = StateVisitor::Role;
    visitor.integer("ai_on", state.ai_on, Role::ai_switch);
    visitor.integer("bearing", state.bearing, Role::bearing);
    visitor.mover("main", state.main_object, Role::main);
    visitor.mover("pursuer", state.pursuer, Role::pursuer);
}

}  // namespace

World& world() { return state; }

void set_up() {
    // The main object's heading_rad stays 0 until the first drive refreshes it.
    state.main_object = {320, 220, 0, 0, 4, 3};
    // own_experiment is {3, 4}: a turn step of 3 degrees and 4 half pixels, so a speed of 2. The
    // heading is given in degrees and in radians, and the two must agree.
    state.pursuer = {
        200, 200, 20, to_radians(20), speed_of(own_experiment), turn_step_of(own_experiment)};
    state.ai_on = 1;
    state.bearing = 0;
}

void frame_body() {
    Mover& main_object = state.main_object;
    Mover& pursuer = state.pursuer;
    int32_t& ai_on = state.ai_on;
    int32_t& bearing = state.bearing;
    // Polled one by one: the order of a call's arguments is not fixed.
    const bool left = key_down(key::left) == -1;
    const bool right = key_down(key::right) == -1;
    const bool forward = key_down(key::up) == -1;
    // Driving comes first so that the bearing below uses this frame's position.
    drive(main_object, left, right, forward);

    if (key_down(key::one) == -1) {
        ai_on = 1;
    }
    // Tested last, so 2 wins when both keys are held.
    if (key_down(key::two) == -1) {
        ai_on = 0;
    }

    // Taken every frame, so the read-out follows the main object even while
    // the pursuer stands still.
    bearing = bearing_direct(pursuer.x, pursuer.y, main_object.x, main_object.y);
    // The pursuer moves after the bearing is taken, so the read-out shows the angle it steered by.
    if (ai_on == 1) {
        pursue_step(pursuer, bearing);
    }

    clear_screen();
    draw_compass_overlay();
    draw_text(320, 10, main_readout.set("Main object's angle:", main_object.heading),
              readout_colour);
    draw_text(320, 20, pursuer_readout.set("Computer controlled object's angle:", pursuer.heading),
              readout_colour);
    draw_text(320, 30, bearing_readout.set("Angle between objects:", bearing), readout_colour);
    draw_mover(pursuer, pursuer_colour);
    draw_mover(main_object, main_colour);
}

const Program program = {
    .name = "tracking",
    .set_up = set_up,
    .set_up_with_seed = nullptr,
    .frame_body = frame_body,
    .reset = reset,
    .describe = describe,
    .experiments = &experiments,
    .bearing_rule = bearing_direct,
    .reads_space = false,
    .state_bytes = Saved::bytes,
    .save_state = save_state,
    .restore_state = restore_state,
};

}  // namespace tracking
