// The display going away under a running program: the X server ending, the
// Wayland compositor closing the connection. Nothing can be shown or given
// back then, so the program says so in one line of its own and ends with
// status 1, instead of leaving Xlib's words and an exit of Xlib's choosing.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>

#include "platform/sdl/backend.h"

namespace sdl_backend {
namespace {

// Made while the screen opens: the handler below may run inside any Xlib
// call, and writes it with one write(2).
char closed_line[300];
size_t closed_line_length = 0;

wl_display* wayland_display = nullptr;

[[noreturn]] void end_as_display_closed() {
    if (closed_line_length > 0) {
        ssize_t ignored = write(STDERR_FILENO, closed_line, closed_line_length);
        (void)ignored;
    }
    // No exit processing: it would close the screen, which means talking to
    // the display that is gone.
    _exit(1);
}

// Xlib calls this once the connection is broken, from whichever call found
// out; it must not return.
int x_connection_lost(Display*) { end_as_display_closed(); }

}  // namespace

void watch_for_display_loss(SDL_Window* shown, const char* name) {
    const int length =
        std::snprintf(closed_line, sizeof closed_line, "%s: the display closed\n", name);
    closed_line_length =
        length > 0 ? std::min(static_cast<size_t>(length), sizeof closed_line - 1) : 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(shown, &info) != SDL_TRUE) {
        return;
    }
    if (info.subsystem == SDL_SYSWM_X11) {
        XSetIOErrorHandler(x_connection_lost);
    } else if (info.subsystem == SDL_SYSWM_WAYLAND) {
        wayland_display = info.info.wl.display;
    }
}

void end_if_display_lost() {
    // SDL notes a broken Wayland connection only as a quit event, which the
    // frames ignore; the connection itself keeps the error.
    if (wayland_display != nullptr && wl_display_get_error(wayland_display) != 0) {
        end_as_display_closed();
    }
}

void forget_display_loss() { wayland_display = nullptr; }

}  // namespace sdl_backend
