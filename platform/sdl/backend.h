// What the pieces of the desktop backend share with one another. Everything
// runs on the program's one thread, except the signal handler in process.cpp.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>

namespace sdl_backend {

inline constexpr int page_width = 640;
inline constexpr int page_height = 480;

// window.cpp: the one window, null while none is open.
SDL_Window* window();
// Destroys the window and gives the display back the mode it had.
void close_screen();

// process.cpp
void program_name(char* name, size_t size);
// Closed descriptors 0 to 2 would otherwise be taken by the display
// connection, and anything written to stdout or stderr would go into it.
void open_closed_standard_descriptors(const char* name);
void install_signal_handlers();
// Ends the process as the termination signal received would have, once the
// display has its mode back; returns when none was received.
void end_if_signalled();
int mute_stderr();
void unmute_stderr(int saved);

// present.cpp
// True when what was shown is kept in the backend's own copy (the shared
// image), so that the page itself is not read again.
bool present(const uint32_t* pixels, const uint64_t* drawn_blocks);
// Shows the page presented last again, whole: after an expose, a resize, a
// change of focus or a restore the window's contents cannot be trusted.
void present_last_page_whole();
void forget_pages();

// events.cpp
// Lets the X events SDL does not handle reach the backend (completions of
// the shared image's puts, the frame count's request).
void watch_x_events();

// keys.cpp: marks the keys that SDL's keyboard state holds.
void add_keys_sdl_holds(const Uint8* state, bool held[128]);

// x11_keys.cpp
void find_x_display(SDL_Window* shown);
void forget_x_display();
// Adds the keys that the X server holds; true when it held one SDL did not.
bool add_keys_the_server_holds(bool held[128]);

}  // namespace sdl_backend
