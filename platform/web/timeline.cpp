#include "platform/web/timeline.h"

#include <emscripten.h>

#include "display/display.h"
#include "display/frame_cycle.h"
#include "display/platform.h"
#include "display/read_back.h"
#include "platform/web/experiment.h"
#include "platform/web/key_record.h"
#include "platform/web/playback.h"
#include "platform/web/web_platform.h"

namespace {

// A key change a frame, for a run of a million frames, and still a small
// part of the module's fixed memory.
constexpr int32_t most_changes = 1 << 17;

struct KeyChange {
    int32_t frame;
    int32_t keys;  // key record bits
};

// The script is copied in whole before a run, so that the page may go on
// recording (or move again) while the run yields to it.
KeyChange script[most_changes];

struct ExperimentChange {
    int32_t frame;
    int32_t turn_step;
    int32_t speed_halves;
};
ExperimentChange experiments[most_changes];

// The body below is JavaScript, which clang-format would take for C++.
// clang-format off
// Copies the page's script into `out`; the number of pairs copied. Pairs out
// of frame order or with a frame below 1 end the copy: what follows them
// could only be read wrongly.
EM_JS(int32_t, copy_page_script, (KeyChange* out, int32_t capacity), {
    var pairs = Module['script'];
    if (!Array.isArray(pairs)) return 0;
    var base = out >> 2;
    var count = 0;
    var last = 0;
    for (var i = 0; i < pairs.length && count < capacity; ++i) {
        var frame = pairs[i][0];
        var keys = pairs[i][1];
        if (!Number.isInteger(frame) || frame < 1 || frame <= last || !Number.isInteger(keys)) break;
        HEAP32[base + 2 * count] = frame;
        HEAP32[base + 2 * count + 1] = keys & 0x7f;
        last = frame;
        ++count;
    }
    return count;
});

// The page copies the pixels at once: the view is of a page the next frames
// draw over.
EM_JS(void, hand_picture, (int32_t frame, const uint32_t* pixels, int32_t count), {
    if (Module['onPicture']) Module['onPicture'](frame, HEAPU32.subarray(pixels >> 2, (pixels >> 2) + count));
});

// The same for [frame, turn step, speed halves] triples.
EM_JS(int32_t, copy_page_experiments, (ExperimentChange* out, int32_t capacity), {
    var changes = Module['experimentScript'];
    if (!Array.isArray(changes)) return 0;
    var base = out >> 2;
    var count = 0;
    var last = 0;
    for (var i = 0; i < changes.length && count < capacity; ++i) {
        var c = changes[i];
        if (!Number.isInteger(c[0]) || c[0] < 1 || c[0] <= last ||
            !Number.isInteger(c[1]) || !Number.isInteger(c[2])) break;
        HEAP32[base + 3 * count] = c[0];
        HEAP32[base + 3 * count + 1] = c[1];
        HEAP32[base + 3 * count + 2] = c[2];
        last = c[0];
        ++count;
    }
    return count;
});
// clang-format on

}  // namespace

int32_t script_capacity() { return most_changes; }

bool run_unseen(int32_t frames, FrameBody body, const CaptureRequest* capture) {
    const int32_t changes = copy_page_script(script, most_changes);
    int32_t next_change = 0;
    const int32_t experiment_changes = copy_page_experiments(experiments, most_changes);
    int32_t next_experiment = 0;
    int32_t keys = 0;
    bool held[128];
    bool moved_again = false;
    for (int32_t frame = 1; frame <= frames; ++frame) {
        for (; next_change < changes && script[next_change].frame <= frame; ++next_change) {
            keys = script[next_change].keys;
        }
        for (; next_experiment < experiment_changes && experiments[next_experiment].frame <= frame;
             ++next_experiment) {
            ask_experiment(experiments[next_experiment].turn_step,
                           experiments[next_experiment].speed_halves);
        }
        keys_of_record(keys, held);
        web_script_keys(held);
        // Running unseen, the sample is the keys just given.
        run_frame(body, platform_sample_keyboard());
        if (capture != nullptr && frame >= capture->first && frame <= capture->last &&
            (frame - capture->first) % capture->step == 0) {
            // The page this frame drew: run_frame has turned the page counter,
            // not yet the pages.
            hand_picture(frame, page_pixels(work_page_number()), screen_width * screen_height);
        }
        if (move_pending()) {
            moved_again = true;
            break;
        }
    }
    if (frames == 0) {
        // Set up and nothing run: the cleared screen, as before frame 1.
        lock_screen();
        set_pages(0, 1);
        clear_screen();
        unlock_screen();
    }
    return !moved_again;
}
