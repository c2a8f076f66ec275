#include <cmath>

#include "display/display.h"
#include "pursuit/pursuit.h"
#include "pursuit/random.h"
#include "scene/draw_mover.h"
#include "scene/saved_state.h"

namespace pursuit {

namespace {

World state;

// floor(draw * span), formed wide enough that a draw below 1 never gives span.
float whole_below(double draw, int32_t span) {
    return static_cast<float>(std::floor(static_cast<wide>(draw) * span));
}

void place_main_object() {
    state.main_object = {320, 220, 0, 0, 4, 3};
    state.ai_on = 1;
    state.fire_cooldown = 0;
    for (WorldObject& shot : state.shots) {
        shot = {};
    }
}

// Five draws per chaser, in index order. Headings come out 1 to 360: 360
// points the same way as 0 and is wrapped by the first chaser step.
void place_chasers() {
    for (int32_t j = 1; j <= chaser_count; ++j) {
        WorldObject& chaser = state.chasers[j];
        chaser = {};
        chaser.x = 20 + whole_below(draw_random(), 600);
        chaser.y = 20 + whole_below(draw_random(), 440);
        chaser.heading = 1 + static_cast<int32_t>(whole_below(draw_random(), 360));
        chaser.heading_rad = to_radians(chaser.heading);
        chaser.turn_step = 2 + whole_below(draw_random(), 2);
        chaser.speed = 1 + whole_below(draw_random(), 3);
        chaser.alive = 1;
    }
}

void reset() { state.reset(); }

// Everything pursuit's frames go on from: the World, and the generator,
// which only the set-up draws from but which belongs to the run all the same.
struct Kept {
    World world;
    RandomState generator;
};
using Saved = SavedState<Kept>;

void save_state(void* to) { Saved::save(Kept{state, random_state()}, to); }

void restore_state(const void* from) {
    Kept kept;
    Saved::restore(kept, from);
    state = kept.world;
    restore_random_state(kept.generator);
}

void describe_object(StateVisitor& visitor, const WorldObject& object) {
    using Role = StateVisitor::Role;
    visitor.object_mover(object);
    visitor.integer("alive", object.alive, Role::alive);
    visitor.integer("life", object.life, Role::plain);
    visitor.integer("kind", object.kind, Role::plain);
}

void describe(StateVisitor& visitor) {
    using Role = StateVisitor::Role;
    visitor.integer("ai_on", state.ai_on, Role::ai_switch);
    visitor.integer("fire_cooldown", state.fire_cooldown, Role::plain);
    visitor.mover("main", state.main_object, Role::main);
    visitor.begin_pool("chasers", Role::pursuer);
    for (int32_t j = 1; j <= chaser_count; ++j) {
        visitor.begin_object(0);
        describe_object(visitor, state.chasers[j]);
        visitor.end_object();
    }
    visitor.end_pool();
    visitor.begin_pool("shots", Role::shot);
    for (int32_t i = 1; i <= shot_slots; ++i) {
        if (state.shots[i].life == 0) {
            continue;  // a free slot
        }
        visitor.begin_object(i);
        describe_object(visitor, state.shots[i]);
        visitor.end_object();
    }
    visitor.end_pool();
}

}  // namespace

World& world() { return state; }

void set_up() {
    place_main_object();
    seed_random_from_clock();
    place_chasers();
}

void set_up_with_seed(uint32_t seed) {
    place_main_object();
    seed_random(seed);
    place_chasers();
}

void frame_body() {
    Mover& main_object = state.main_object;
    int32_t& ai_on = state.ai_on;
    int32_t& fire_cooldown = state.fire_cooldown;
    // Polled one by one: the order of a call's arguments is not fixed.
    const bool left = key_down(key::left) == -1;
    const bool right = key_down(key::right) == -1;
    const bool forward = key_down(key::up) == -1;
    drive(main_object, left, right, forward);

    if (key_down(key::space) == -1 && fire_cooldown == 0) {
        fire_cooldown = fire_delay;
        const Point tip = point_ahead(main_object, 20);
        fire_shot(tip.x, tip.y, main_object.heading_rad, 1);
    }
    // Counted down in the frame that fired too, so a held Space fires on
    // every tenth frame.
    if (fire_cooldown > 0) {
        fire_cooldown -= 1;
    }

    if (key_down(key::one) == -1) {
        ai_on = 1;
    }
    if (key_down(key::two) == -1) {
        ai_on = 0;
    }

    clear_screen();

    for (int32_t j = 1; j <= chaser_count; ++j) {
        WorldObject& chaser = state.chasers[j];
        // Removed chasers go on steering unseen; only the drawing and the
        // hit test look at alive.
        if (ai_on == 1) {
            pursue_step(chaser,
                        bearing_via_polar(chaser.x, chaser.y, main_object.x, main_object.y));
        }
        if (chaser.alive == 1) {
            draw_mover(chaser, chaser_colour);
        }
    }

    draw_overlay_and_readout();
    draw_mover(main_object, main_colour);
    update_shots();
}

const Program program = {
    .name = "pursuit",
    .set_up = set_up,
    .set_up_with_seed = set_up_with_seed,
    .frame_body = frame_body,
    .reset = reset,
    .describe = describe,
    .experiments = nullptr,
    .bearing_rule = bearing_via_polar,
    .reads_space = true,
    .state_bytes = Saved::bytes,
    .save_state = save_state,
    .restore_state = restore_state,
};

}  // namespace pursuit
