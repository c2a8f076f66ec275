// The steering operations as they were computed before the faster core, under
// their old names in a namespace of their own.
#pragma once

#include <cstdint>

#include "steering/steering.h"

namespace reference {

int32_t round_to_int32(wide value);
float to_radians(int32_t degrees);
int32_t to_whole_degrees(float radians);
int32_t wrap_heading(int32_t heading);
void drive(Mover& mover, bool left, bool right, bool forward);
void advance(Mover& mover);
Point point_ahead(const Mover& mover, float distance);
int32_t bearing_direct(float from_x, float from_y, float to_x, float to_y);
int32_t bearing_via_polar(float from_x, float from_y, float to_x, float to_y);
void turn_toward(Mover& mover, int32_t bearing);
void pursue_step(Mover& mover, int32_t bearing);

}  // namespace reference
