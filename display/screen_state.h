// The facility's own state, shared by screen.cpp, draw.cpp and frame_cycle.cpp only.
#pragma once

#include <bit>
#include <cstdint>

#include "display/display.h"
#include "display/frame_input.h"
#include "display/platform.h"

// Pages are cleared block by block. A block is 16 pixels of one row (one
// cache line); bit b of drawn_blocks[page][y] says that something may have
// been drawn on columns 16b to 16b + 15 of row y since the page was last
// cleared. Every other pixel of the page holds the background colour.
using BlockMask = uint64_t;
inline constexpr int32_t block_pixels = drawn_block_pixels;
inline constexpr int32_t block_shift = std::countr_zero(static_cast<uint32_t>(block_pixels));
static_assert(block_pixels == 1 << block_shift, "a block is a power of two pixels wide");
static_assert(screen_width <= 64 * block_pixels, "the blocks of a row fit in 64 bits");

// A run of blocks is cleared by copying whole aligned blocks, so each page
// starts on a block boundary (a row is a whole number of blocks).
static_assert(screen_width % block_pixels == 0, "a row is whole blocks");

struct ScreenState {
    alignas(block_pixels * sizeof(uint32_t)) uint32_t pages[2][screen_width * screen_height];
    BlockMask drawn_blocks[2][screen_height];
    int32_t work_page;
    int32_t visible_page;
    FrameInput keys;  // what key_down reads: the input of the frame now or last run
    bool open;
    // False while no one will look at the pages a frame draws: clear_screen
    // and the drawing calls then leave the pixels and the drawn blocks as
    // they are. Every pixel outside the drawn blocks still holds the
    // background, so the first clear once drawing is back is exact.
    bool pixels_drawn = true;
};

extern ScreenState screen;

// The frame cycle hands each frame its input before the body runs.
void give_frame_input(const FrameInput& input);

inline uint32_t* work_page_pixels() { return screen.pages[screen.work_page]; }
inline BlockMask* work_page_drawn_blocks() { return screen.drawn_blocks[screen.work_page]; }

// The blocks of a row that hold columns first_x to last_x (both on the page).
inline BlockMask blocks_of(int64_t first_x, int64_t last_x) {
    // Unsigned arithmetic wraps, so the last block of a row works out too.
    return (BlockMask{2} << (last_x >> block_shift)) - (BlockMask{1} << (first_x >> block_shift));
}
