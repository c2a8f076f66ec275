// The narrow interface between the display facility and the platform. Exactly
// one of the three backends is linked into each executable: platform/sdl/
// into the desktop programs, platform/headless/ into the tests and tools,
// and platform/web/ into the browser build.
#pragma once

#include <cstdint>

#include "display/display.h"
#include "display/frame_input.h"

// The width of one bit of a drawn_blocks row: 16 pixels, one cache line.
inline constexpr int32_t drawn_block_pixels = 16;

// Opens the window (or full screen) for a width x height page. A backend that
// cannot open anything reports the reason and ends the process.
void platform_open_screen(int32_t width, int32_t height, bool full_screen);
// Shows the given page (width * height pixels) from now on, until the next call.
// Bit b of drawn_blocks[y] is clear where the drawn_block_pixels columns from
// 16b on of row y are sure to hold the background colour, so that a backend can tell cheaply what
// differs from the page it showed before; null when nothing is known.
// True when the backend has taken what it shows into a copy of its own and
// will not read these pixels again: the facility then returns the page to
// the background at once, while its drawn blocks are still in the cache,
// rather than when the next frame clears it.
bool platform_show_page(const uint32_t* pixels, const uint64_t* drawn_blocks);
// The keyboard now: which keys are held, by scan code. On the desktop this is
// also where window events are handled. A host takes one sample a frame, in
// one place (run_sampled_frame); nothing else samples.
FrameInput platform_sample_keyboard();
double platform_clock_seconds();
void platform_sleep_ms(int32_t ms);
[[noreturn]] void platform_end_program(int32_t status);
