// The tracking demo: a main object the user drives and one pursuer that turns
// toward it by the turn-toward rule, with read-outs of both headings and of
// the bearing between them.
#pragma once

#include <cstdint>

#include "scene/program.h"
#include "steering/steering.h"

namespace tracking {

extern Mover main_object;
extern Mover pursuer;
extern int32_t ai_on;
extern int32_t bearing;

inline constexpr uint32_t readout_colour = 0xFF0275F0u;
inline constexpr uint32_t pursuer_colour = 0xFF0275F0u;
inline constexpr uint32_t main_colour = 0xFFC80000u;

void set_up();
void frame_body();

// The program as its entry points see it.
extern const Program program;

}  // namespace tracking
