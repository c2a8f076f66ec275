// The X server's own record of the held keys, for the keys held through a
// change of focus, which SDL does not report (see events.cpp).
#include <SDL_syswm.h>

#include <cstdint>

#include "platform/sdl/backend.h"
#include "platform/sdl/frame_count_x11.h"

namespace sdl_backend {
namespace {

// The connection SDL opened to the X server; null on any other video driver.
Display* x_display = nullptr;

// X keycodes are Linux input codes + 8. Up to F12 those codes are the PC's
// set 1 make codes; the extended keys report their base make codes.
uint8_t code_of_x_keycode(int keycode) {
    const int input = keycode - 8;
    if (input >= 1 && input <= 88) {
        return static_cast<uint8_t>(input);
    }
    switch (input) {
        case 96:
            return 28;  // keypad Enter
        case 97:
            return 29;  // right Ctrl
        case 98:
            return 53;  // keypad /
        case 100:
            return 56;  // right Alt
        case 102:
            return 71;  // Home
        case 103:
            return 72;  // Up
        case 104:
            return 73;  // Page Up
        case 105:
            return 75;  // Left
        case 106:
            return 77;  // Right
        case 107:
            return 79;  // End
        case 108:
            return 80;  // Down
        case 109:
            return 81;  // Page Down
        case 110:
            return 82;  // Insert
        case 111:
            return 83;  // Delete
        case 125:
            return 91;  // left GUI
        case 126:
            return 92;  // right GUI
        case 127:
            return 93;  // menu
        default:
            return 0;
    }
}

}  // namespace

bool add_keys_the_server_holds(bool held[128]) {
    if (x_display == nullptr) {
        return false;
    }
    char keys[32];
    XQueryKeymap(x_display, keys);
    bool added = false;
    for (int keycode = 8; keycode < 256; ++keycode) {
        if ((keys[keycode / 8] & (1 << (keycode % 8))) == 0) {
            continue;
        }
        const uint8_t code = code_of_x_keycode(keycode);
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
    }
}

void forget_x_display() { x_display = nullptr; }

}  // namespace sdl_backend
