#include "platform/web/key_record.h"

#include <emscripten.h>

#include "display/display.h"
#include "platform/web/web_platform.h"

namespace {

// The keys the programs poll, as bits in the order the page names them.
constexpr int32_t recorded_keys[] = {key::esc, key::one,  key::two,  key::space,
                                     key::up,  key::left, key::right};

int32_t last_keys = 0;

// The body below is JavaScript, which clang-format would take for C++.
// clang-format off
EM_JS(void, tell_keys, (int32_t frame, int32_t keys), {
    if (Module['onKeys']) Module['onKeys'](frame, keys);
});
// clang-format on

}  // namespace

void record_frame_keys(int32_t frame) {
    int32_t keys = 0;
    // Bit 0, Esc, stays clear: a sample with Esc down ends the program
    // before any body reads it.
    for (int32_t bit = 1; bit < 7; ++bit) {
        // Under the frame's lock a poll reads the frame's sample and takes none.
        if (key_down(recorded_keys[bit]) == -1) {
            keys |= 1 << bit;
        }
    }
    if (keys != last_keys) {
        last_keys = keys;
        if (!web_running_unseen()) {
            tell_keys(frame, keys);
        }
    }
}

void keys_of_record(int32_t keys, bool held[128]) {
    for (int32_t code = 0; code < 128; ++code) {
        held[code] = false;
    }
    for (int32_t bit = 1; bit < 7; ++bit) {
        if ((keys & (1 << bit)) != 0) {
            held[recorded_keys[bit]] = true;
        }
    }
}

void record_escape(int32_t frame) {
    // Esc is read at a frame's end, not by its body: it joins the last
    // frame's keys.
    tell_keys(frame, last_keys | 1);
}
