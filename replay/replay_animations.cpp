/*
 * Feeds the pages of a run to the GIF encoders of the animations that want them.
 * prepare_animations fills one array from the options, and the other functions share it. For each
 * frame add_to_animations passes the pixels to add, which starts, extends or ends an animation
 * depending on where the frame falls in its request. The first failure stops the pass, and
 * discard_animations then releases whatever is half written.
 */
#include "replay/replay_animations.h"

#include <cstdio>
#include <memory>
#include <vector>

#include "display/display.h"
#include "replay/replay_gif.h"
#include "replay/replay_outputs.h"

namespace replay {

namespace {

// One per options.gifs, for the whole run.
struct Animation {
    GifRequest request;
    GifAnimation gif;
    std::FILE* file = nullptr;  // while its pictures are being written
};

std::unique_ptr<Animation[]> animations;
size_t animation_count = 0;

// Called only for frames the request wants. The first must come before the others, since it alone
// opens the file and starts the encoder. When first and last are the same frame, one call does all
// the steps.
bool add(size_t index, int32_t frame, const uint32_t* pixels, std::string& error) {
    Animation& animation = animations[index];
    const size_t output = animation_output(index);
    const std::string cannot = "cannot write " + in_quotes(animation.request.path) + ": ";
    std::string reason;
    if (frame == animation.request.first) {
        animation.file = open_output(output, error);
        if (animation.file == nullptr) {
            return false;
        }
        if (!animation.gif.begin(animation.file, screen_width, screen_height,
                                 animation.request.delay(), reason)) {
            error = cannot + reason;
            return false;
        }
    }
    const bool last = frame == animation.request.last_picture();
    if (!animation.gif.add(pixels, reason) || (last && !animation.gif.finish(reason))) {
        error = cannot + reason;
        return false;
    }
    if (last) {
        std::FILE* const file = animation.file;
        // Cleared before close_output gets the stream, so that discard_animations does not close
        // it again if close_output fails.
        animation.file = nullptr;
        return close_output(output, file, error);
    }
    return true;
}

}  // namespace

void prepare_animations(const Options& options) {
    animation_count = options.gifs.size();
    animations = std::make_unique<Animation[]>(animation_count);
    for (size_t i = 0; i < animation_count; ++i) {
        animations[i].request = options.gifs[i];
    }
}

bool animations_want(int32_t frame) {
    for (size_t i = 0; i < animation_count; ++i) {
        if (animations[i].request.wants(frame)) {
            return true;
        }
    }
    return false;
}

bool add_to_animations(int32_t frame, const uint32_t* pixels, std::string& error) {
    for (size_t i = 0; i < animation_count; ++i) {
        if (animations[i].request.wants(frame) && !add(i, frame, pixels, error)) {
            return false;
        }
    }
    return true;
}

void discard_animations() {
    for (size_t i = 0; i < animation_count; ++i) {
        // The encoder is let go while its stream is still open; abandon does nothing for one
        // already finished.
        animations[i].gif.abandon();
        if (animations[i].file != nullptr) {
            std::fclose(animations[i].file);
            animations[i].file = nullptr;
        }
    }
}

}  // namespace replay
