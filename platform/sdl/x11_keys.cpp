// The X server's own record of the held keys, for the keys held through a
// change of focus, which SDL does not report (see events.cpp).
#include <SDL_syswm.h>

#include <cstdint>

#include "platform/sdl/backend.h"
#include "platform/sdl/frame_count_x11.h"
#include "platform/sdl/key_lookup.h"
#include "platform/sdl/machinery.h"
#include "platform/sdl/x11_image.h"

namespace sdl_backend {
namespace {

// The connection SDL opened to the X server; null on any other video driver.
Display* x_display = nullptr;

}  // namespace

bool add_keys_the_server_holds(bool held[128]) {
    if (x_display == nullptr) {
        return false;
    }
    char keys[32];
    XQueryKeymap(x_display, keys);
    bool added = false;
    for (int keycode = x_keycode_offset; keycode < x_keycode_count; ++keycode) {
        if ((keys[keycode / 8] & (1 << (keycode % 8))) == 0) {
            continue;
        }
        const uint8_t code = code_of_x_keycode[keycode];
        if (code != 0 && !held[code]) {
            held[code] = true;
            added = true;
        }
    }
    return added;
}

void find_x_display(SDL_Window* shown) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(shown, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        x_display = info.info.x11.display;
        start_frame_count(x_display, info.info.x11.window);
        if (piece_on(Piece::shared_image)) {
            open_shared_image(x_display, info.info.x11.window);
        }
        watch_x_events();
    }
}

void forget_x_display() {
    close_shared_image();
    x_display = nullptr;
}

}  // namespace sdl_backend
