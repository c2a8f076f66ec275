// The facility's own state, shared by screen.cpp and draw.cpp only.
#pragma once

#include <cstdint>

#include "display/display.h"

struct ScreenState {
    uint32_t pages[2][screen_width * screen_height];
    int32_t work_page;
    int32_t visible_page;
    bool key_states[key_count];
    bool locked;
    bool open;
};

extern ScreenState screen;

inline uint32_t* work_page_pixels() { return screen.pages[screen.work_page]; }
