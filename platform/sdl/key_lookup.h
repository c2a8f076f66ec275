// The SDL backend's two ways to name a key, each a lookup to its scan code
// built from the facility's one table: SDL scancodes from the event loop's
// keyboard state, and X keycodes from the server's held keys after a change
// of focus. Needs SDL's scancode header only, so tests can read it headless.
#pragma once

#include <SDL_scancode.h>

#include <array>
#include <cstdint>

#include "display/scan_codes.h"

namespace sdl_backend {

// SDL defines its scancodes as the USB usages.
static_assert(SDL_SCANCODE_A == 0x04 && SDL_SCANCODE_ESCAPE == 0x29 && SDL_SCANCODE_SPACE == 0x2C &&
              SDL_SCANCODE_UP == 0x52 && SDL_SCANCODE_KP_8 == 0x60 &&
              SDL_SCANCODE_NONUSBACKSLASH == 0x64 && SDL_SCANCODE_LCTRL == 0xE0 &&
              SDL_SCANCODE_RGUI == 0xE7);

inline constexpr int x_keycode_count = 256;
// Under evdev, which is the X server's only keyboard driver on Linux today.
inline constexpr int x_keycode_offset = 8;

// 0 for a scancode that no row has.
inline constexpr std::array<uint8_t, SDL_NUM_SCANCODES> code_of_scancode = [] {
    std::array<uint8_t, SDL_NUM_SCANCODES> codes{};
    for (const scan_codes::Key& k : scan_codes::keys) {
        if (k.usb_usage != 0) {
            codes.at(k.usb_usage) = k.code;
        }
    }
    return codes;
}();

inline constexpr std::array<uint8_t, x_keycode_count> code_of_x_keycode = [] {
    std::array<uint8_t, x_keycode_count> codes{};
    for (const scan_codes::Key& k : scan_codes::keys) {
        if (k.linux_code != 0) {
            codes.at(k.linux_code + x_keycode_offset) = k.code;
        }
    }
    return codes;
}();

}  // namespace sdl_backend
