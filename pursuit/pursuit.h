// The pursuit demo: a main object the user drives and fires from, and twenty
// chasers placed at random that pursue it while their AI is on.
#pragma once

#include <cstdint>

#include "scene/program.h"
#include "steering/steering.h"

namespace pursuit {

// One chaser or one shot: a Mover followed by the fields only they use.
struct WorldObject : Mover {
    int32_t alive;  // chasers: 1 while in play, 0 once a shot removed it
    int32_t life;   // shots: frames of flight left; 0 marks a free slot
    int32_t kind;   // shots: 1 for a shot of the main object
};

// The pools are indexed from 1, like every scan over them; slot 0 is unused.
inline constexpr int32_t chaser_count = 20;
inline constexpr int32_t shot_slots = 50;
inline constexpr int32_t shot_life = 80;
inline constexpr int32_t fire_delay = 10;

// The program's whole state.
struct World {
    Mover main_object;
    WorldObject chasers[chaser_count + 1];
    WorldObject shots[shot_slots + 1];
    int32_t ai_on;
    int32_t fire_cooldown;

    void reset() { *this = {}; }
};

// The one World, in static storage for the whole run.
World& world();

inline constexpr uint32_t chaser_colour = 0xFF0275FAu;
inline constexpr uint32_t main_colour = 0xFFC80000u;
inline constexpr uint32_t shot_colour = 0xFFC0C000u;
inline constexpr uint32_t readout_colour = 0xFF0275BEu;

// Set-up with the generator seeded from the clock, as the program does, or
// from a given seed, as tests and tools do.
void set_up();
void set_up_with_seed(uint32_t seed);
void frame_body();

// The program as its entry points see it.
extern const Program program;

void fire_shot(float x, float y, float heading_rad, int32_t kind);
void update_shots();
void draw_overlay_and_readout();

}  // namespace pursuit
