// A look at a Wayland compositor before SDL's Wayland driver starts on it.
#pragma once

#include <cstddef>

namespace sdl_backend {

// True when the compositor that WAYLAND_DISPLAY names (wayland-0 when unset)
// answers and offers a seat. Otherwise false, with the reason in `why`:
// SDL 2.26's driver crashes while it starts on a compositor without a seat
// (a headless one), and a compositor that never answers would hold it
// forever.
bool wayland_compositor_usable(char* why, size_t size);

}  // namespace sdl_backend
