// A count of the pages presented, kept in a property of the program's own X
// window for test tools to read (`xprop -id WID _FRAMES_PRESENTED`): a test
// that waits for frames can then see how many really ran. The program never
// reads the property back, so it changes nothing it shows or does.
#pragma once

#include <X11/Xlib.h>

// Names the window that carries the count; one round trip, at start-up only.
void start_frame_count(Display* display, Window window);
// One more page presented: replaces the property's value without waiting
// for the server.
void publish_frame_count();
// The window is about to go; nothing is published after this.
void stop_frame_count();
