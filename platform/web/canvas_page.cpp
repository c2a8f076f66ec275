#include "platform/web/canvas_page.h"

#include <bit>

#include "display/display.h"
#include "display/platform.h"

namespace {

constexpr int32_t pixel_count = screen_width * screen_height;

// 0xAARRGGBB to the canvas's RGBA bytes, a little-endian 0xAABBGGRR word;
// the alpha byte of a page has no say in what is shown.
constexpr uint32_t canvas_pixel(uint32_t v) {
    return 0xFF000000u | (v & 0xFFu) << 16 | (v & 0xFF00u) | (v >> 16 & 0xFFu);
}

// What the canvas shows, and which of its blocks may hold anything but the
// background. Before the first page: the background everywhere.
struct CanvasPage {
    uint32_t pixels[pixel_count];
    uint64_t drawn_blocks[screen_height];
    bool filled;
};

CanvasPage canvas;

}  // namespace

const uint32_t* keep_canvas_page(const uint32_t* pixels, const uint64_t* drawn_blocks) {
    if (!canvas.filled) {
        // Every block counts once, whatever the page drew.
        for (int32_t i = 0; i < pixel_count; ++i) {
            canvas.pixels[i] = canvas_pixel(pixels[i]);
        }
        for (int32_t y = 0; y < screen_height; ++y) {
            canvas.drawn_blocks[y] = drawn_blocks[y];
        }
        canvas.filled = true;
        return canvas.pixels;
    }
    for (int32_t y = 0; y < screen_height; ++y) {
        uint64_t blocks = drawn_blocks[y] | canvas.drawn_blocks[y];
        canvas.drawn_blocks[y] = drawn_blocks[y];
        const int32_t row = y * screen_width;
        while (blocks != 0) {
            const int32_t first = row + std::countr_zero(blocks) * drawn_block_pixels;
            blocks &= blocks - 1;
            for (int32_t i = first; i < first + drawn_block_pixels; ++i) {
                canvas.pixels[i] = canvas_pixel(pixels[i]);
            }
        }
    }
    return canvas.pixels;
}
