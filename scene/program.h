// Each program as data: what its desktop entry point, replay and the
// browser page all need of it, so that none of them spells out per program
// which set-up and which frame body belong together.
#pragma once

#include <cstdint>
#include <string_view>

#include "display/frame_cycle.h"

struct Program {
    std::string_view name;  // the executable's name, and replay's and the page's word for it
    SetUp set_up;           // the program's own set-up (pursuit's seeds from the clock)
    // The same set-up from a given seed; nullptr where nothing is placed at random.
    void (*set_up_with_seed)(uint32_t seed);
    FrameBody frame_body;
};
