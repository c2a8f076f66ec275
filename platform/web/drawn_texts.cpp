#include "platform/web/drawn_texts.h"

#include <emscripten.h>

#include <cstdint>
#include <cstring>
#include <string_view>

#include "display/display.h"
#include "display/read_back.h"
#include "platform/web/web_platform.h"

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

// The frame's texts as it draws them, then each page's, from the frame that
// drew that page last.
Texts collecting;
Texts of_page[2];
int32_t drawn_last = 0;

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

void begin_frame_texts() { collecting.count = 0; }

// After the body: the page it drew is the work page then, as the view takes it.
void end_frame_texts() {
    drawn_last = work_page_number();
    Texts& page = of_page[drawn_last];
    page.count = collecting.count;
    std::memcpy(page.items, collecting.items, sizeof(DrawnText) * collecting.count);
    collecting.count = 0;
}

extern "C" {

// The texts of the page the canvas shows, or with `last_drawn` 1 of the
// page the last frame drew, which the canvas shows next: before the first
// frame's page is shown the page keeps room for what it will say.
EMSCRIPTEN_KEEPALIVE const Texts* steering_drawn_texts(int32_t last_drawn) {
    if (last_drawn == 1) {
        return &of_page[drawn_last];
    }
    return &of_page[web_shown_pixels() == page_pixels(1) ? 1 : 0];
}

}  // extern "C"
