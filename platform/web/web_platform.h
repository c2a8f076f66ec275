// What the browser backend offers beyond platform.h, for the page's own code
// in platform/web/: a wait between frames that the page can cut short, which page
// the canvas shows, and frames run unseen from a script of keys.
#pragma once

#include <cstdint>

// Hands control to the page until the platform clock reads `until_seconds`
// (never, when it is negative) or until the page wakes the program: a control
// on the page changed, or Esc went down.
void web_wait(double until_seconds);
// Wakes a web_wait in progress; nothing otherwise.
void web_wake();
// Esc is down, or went down since the last frame took its keys.
bool web_escape_down();
// Inside a frame, after its body's key polls have their sample: keys tapped
// before it have now counted once.
void web_frame_took_keys();
// The pixels last copied to the canvas (null before the screen opens).
const uint32_t* web_shown_pixels();

// While on, frames run unseen and as fast as they can: sleeps return at once,
// nothing is copied to the canvas (which keeps the page it showed) and the
// keyboard reads the keys given to web_script_keys, not the key events.
void web_run_unseen(bool on);
bool web_running_unseen();
// The keys the next samples read while running unseen, by scan code.
void web_script_keys(const bool held[128]);
