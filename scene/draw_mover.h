// What both programs draw for a mover: a circle of radius 3 at its position
// and a 20-pixel line along its heading.
#pragma once

#include "display/display.h"
#include "steering/steering.h"

void draw_mover(const Mover& mover, Colour colour);
