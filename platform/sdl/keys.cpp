// The keyboard by physical key: SDL's keyboard state to scan codes.
#include "platform/sdl/backend.h"
#include "platform/sdl/key_lookup.h"

namespace sdl_backend {

void add_keys_sdl_holds(const Uint8* state, bool held[128]) {
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
        const uint8_t code = code_of_scancode[scancode];
        if (code != 0 && state[scancode] != 0) {
            held[code] = true;
        }
    }
}

}  // namespace sdl_backend
