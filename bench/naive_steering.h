// The pursuit step as a programmer would first write it: double precision
// throughout, libm's sine, cosine and arctangent, and no extended arithmetic.
// Only the yardstick for the exact step; nothing in the programs calls it.
#pragma once

#include <cstdint>

#include "steering/steering.h"

namespace naive {

int32_t bearing_direct(float from_x, float from_y, float to_x, float to_y);
void pursue_step(Mover& mover, int32_t bearing);

}  // namespace naive
