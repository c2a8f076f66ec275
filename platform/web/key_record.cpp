#include "platform/web/key_record.h"

#include <emscripten.h>

#include "display/display.h"
#include "platform/web/web_platform.h"
#include "scene/script_keys.h"

namespace {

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
    for (int32_t bit = 0; bit < script_keys::count; ++bit) {
        if (1 << bit == script_keys::esc_bit) {
            continue;
        }
        // Under the frame's lock a poll reads the frame's sample and takes none.
        if (key_down(script_keys::keys[bit].scan_code) == -1) {
            keys |= 1 << bit;
        }
    }
    if (keys != last_keys) {
        last_keys = keys;
        if (!web_running_unseen()) {
            tell_keys(frame, keys);
        }
    }
    // The frame has its sample: a tap before it has counted, here and in the
    // key script alike. Frames run unseen take none of the learner's taps,
    // which count in the next frame seen.
    if (!web_running_unseen()) {
        web_frame_took_keys();
    }
}

void keys_of_record(int32_t keys, bool held[key_count]) {
    for (int32_t code = 0; code < key_count; ++code) {
        held[code] = false;
    }
    for (int32_t bit = 0; bit < script_keys::count; ++bit) {
        // Esc is never part of a run that goes on.
        if (1 << bit != script_keys::esc_bit && (keys & (1 << bit)) != 0) {
            held[script_keys::keys[bit].scan_code] = true;
        }
    }
}

void record_escape(int32_t frame) {
    // Esc is read at a frame's end, not by its body: it joins the last
    // frame's keys.
    tell_keys(frame, last_keys | script_keys::esc_bit);
}
