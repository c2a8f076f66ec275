// The tracking demo: a main object the user drives and one pursuer that turns
// toward it by the turn-toward rule, with read-outs of both headings and of
// the bearing between them.
#pragma once

#include <cstdint>

#include "scene/program.h"
#include "steering/steering.h"

namespace tracking {

// The program's whole state.
struct World {
    Mover main_object;
    Mover pursuer;
    int32_t ai_on;
    int32_t bearing;

    void reset() { *this = {}; }
};

// The one World, in static storage for the whole run.
World& world();

inline constexpr uint32_t readout_colour = 0xFF0275F0u;
inline constexpr uint32_t pursuer_colour = 0xFF0275F0u;
inline constexpr uint32_t main_colour = 0xFFC80000u;

void set_up();
void frame_body();

// The program as its entry points see it.
extern const Program program;

}  // namespace tracking
