// The window's own image in memory shared with the X server (MIT-SHM), on
// the connection SDL opened: a page goes into it block by block and its
// changed rows go to the window as XShmPutImage requests that do not wait
// for an answer. The image always holds what the window was last sent.
#pragma once

#include <SDL_rect.h>
#include <X11/Xlib.h>

#include <cstdint>

namespace sdl_backend {

// Sets the image up for this window: one round trip, at start-up only.
// False where it cannot serve (no MIT-SHM, as on a remote display; a
// visual whose pixels are not the page's; no shared memory): the present
// then goes through SDL's window surface.
bool open_shared_image(Display* display, Window window);
void close_shared_image();
bool shared_image_open();

// The image's pixels, row by row, 640 to a row. Writing into them has to
// wait until the server has read what was last sent: begin_image_writes
// waits for that, and returns at once when it is done (as it usually is,
// a frame later).
uint32_t* shared_image_pixels();
void begin_image_writes();
// Sends these rectangles of the image to the window, the last with a
// request for word of its having been read, and flushes the connection:
// the one write of a frame, which also carries anything else queued.
void send_image_rects(const SDL_Rect* rects, int count);

// Every X event SDL reads passes through here (see events.cpp).
void note_x_event(const XEvent& event);

}  // namespace sdl_backend
