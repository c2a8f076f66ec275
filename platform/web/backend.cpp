// The browser backend. The page drives the frames: it samples the keyboard
// itself (keyboard.js), calls the module once per frame with that sample
// from its animation-frame callback, and shows the page the frame drew
// (canvas_page.cpp). Nothing here waits, samples or shows: the frame cycle's
// calls are answered at once.
#include <emscripten.h>

#include <cstdlib>

#include "display/platform.h"

// The canvas is the page's own, sized in its markup.
void platform_open_screen(int32_t, int32_t, bool) {}

// The page reads what it shows after the frame (steering_present), and keeps
// its own copy in the canvas's byte order; these pixels stay the facility's.
bool platform_show_page(const uint32_t*, const uint64_t*) { return false; }

// Every frame is given its sample by the page; nothing runs a frame that
// samples here.
FrameInput platform_sample_keyboard() { return no_keys; }

double platform_clock_seconds() { return emscripten_get_now() / 1000.0; }

// The page paces the frames, at most one per 1/60 s of its own time.
void platform_sleep_ms(int32_t) {}

// A run on the page ends by the page's word (steering_end); nothing else
// ends the module.
void platform_end_program(int32_t status) { std::exit(status); }
