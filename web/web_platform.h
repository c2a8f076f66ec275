// What the browser backend offers beyond platform.h, for the web entry point
// only: holding a program on a chosen picture, so that the page can be read
// at a known frame.
#pragma once

#include <cstdint>

// After the next page is shown, keeps the program waiting (the page stays
// responsive) until Esc is held; the page is told which frame it is looking
// at through Module.pausedAt.
void web_hold_after_next_show(int32_t frame);
