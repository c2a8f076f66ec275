// A count of the pages presented, for test tools: a test that waits for
// frames can see how many really ran. Publishing it costs a request a
// frame and an event back, so it is published only once a client has asked
// for it, by setting the property _FRAMES_PRESENTED_WANTED (any type and
// value) on the program's own X window; from the next page on, the CARDINAL
// property _FRAMES_PRESENTED of that window holds the count of every page
// presented since the window opened (`xprop -id WID _FRAMES_PRESENTED`).
// Deleting the request stops it again. The program never reads either
// property back, so neither changes anything it shows or does.
#pragma once

#include <X11/Xlib.h>

// Names the window that carries the count; one round trip, at start-up only.
void start_frame_count(Display* display, Window window);
// One more page presented. When a client has asked, the property's new value
// is queued, to leave with the present's flush; true then.
bool count_presented_page();
// Sends what count_presented_page queued, for a present that flushed nothing.
void flush_frame_count();
// Every X event SDL reads passes through here: the request's coming and going.
void note_frame_count_event(const XEvent& event);
// The window is about to go; nothing is published after this.
void stop_frame_count();
