#include "platform/web/drawn_texts.h"

#include <emscripten.h>

#include <cstdint>
#include <cstring>
#include <string_view>

#include "display/display.h"

namespace {

// Room for more than either program draws in a frame (tracking: nine texts,
// the longest 38 characters); a text beyond it is not kept, one longer is
// cut, so that nothing is allocated while frames run.
constexpr int32_t most_texts = 16;
constexpr int32_t longest_text = 63;

// Laid out for the page, which reads it with a DataView: count at 0, then
// each text at 4 + index * sizeof(DrawnText): x and y (float32), its length
// (int32) and its bytes.
struct DrawnText {
    float x;
    float y;
    int32_t length;
    char text[longest_text + 1];
};
static_assert(sizeof(DrawnText) == 76);

struct Texts {
    int32_t count;
    DrawnText items[most_texts];
};

// The frame's texts as it draws them, then the last whole frame's.
Texts collecting;
Texts last_frame;
int32_t collecting_frame = -1;
int32_t last_frame_number = -1;
const Texts none{};

void collect(float x, float y, std::string_view text, Colour) {
    if (collecting.count >= most_texts) {
        return;
    }
    DrawnText& kept = collecting.items[collecting.count++];
    const size_t length = text.size() < longest_text ? text.size() : longest_text;
    kept.x = x;
    kept.y = y;
    kept.length = static_cast<int32_t>(length);
    std::memcpy(kept.text, text.data(), length);
    kept.text[length] = '\0';
}

}  // namespace

void collect_drawn_texts() { set_text_observer(collect); }

void begin_frame_texts(int32_t frame) {
    collecting.count = 0;
    collecting_frame = frame;
}

void end_frame_texts() {
    last_frame.count = collecting.count;
    std::memcpy(last_frame.items, collecting.items, sizeof(DrawnText) * collecting.count);
    last_frame_number = collecting_frame;
    collecting.count = 0;
}

extern "C" {

// The texts of frame `frame`, the one the canvas shows: none unless it is
// the last frame run (a seek runs the frame it lands on, so that it is;
// frame 0, before any, shows none).
EMSCRIPTEN_KEEPALIVE const Texts* steering_drawn_texts(int32_t frame) {
    return frame == last_frame_number ? &last_frame : &none;
}

}  // extern "C"
