// The screen: two pages in memory, the work and visible page numbers, and
// the keys the frame was given. The backend only ever sees the visible page,
// and only at the unlock.
#include <algorithm>
#include <bit>
#include <cstring>

#include "display/display.h"
#include "display/platform.h"
#include "display/read_back.h"
#include "display/screen_state.h"

ScreenState screen;

void open_screen(ScreenMode mode) {
    for (auto& page : screen.pages) {
        std::fill(std::begin(page), std::end(page), background_colour);
    }
    for (auto& rows : screen.drawn_blocks) {
        std::fill(std::begin(rows), std::end(rows), BlockMask{0});
    }
    screen.work_page = 0;
    screen.visible_page = 0;
    screen.keys = no_keys;
    screen.pixels_drawn = true;
    platform_open_screen(screen_width, screen_height, mode == ScreenMode::full_screen);
    screen.open = true;
    platform_show_page(screen.pages[0], screen.drawn_blocks[0]);
}

// Nothing to hold: a backend sees a page only when the unlock shows it, and
// the keys a frame reads are the one input it was given, so neither can
// change while the frame draws.
void lock_screen() {}

void set_pages(int32_t work, int32_t visible) {
    if (!screen.open) {
        return;
    }
    if (work < 0 && visible < 0) {
        work = 0;
        visible = 0;
    }
    if (work == 0 || work == 1) {
        screen.work_page = work;
    }
    if (visible == 0 || visible == 1) {
        screen.visible_page = visible;
    }
}

void give_frame_input(const FrameInput& input) { screen.keys = input; }

int32_t key_down(int32_t code) {
    // Every poll reads the one input the frame was given, so that all the
    // polls of a frame agree; the host samples, never a poll.
    return screen.keys.down(code) ? -1 : 0;
}

namespace {

// One block of the background, aligned as the blocks of a page are: a clear
// copies it whole, which compilers make a few wide stores rather than one
// store a pixel.
struct alignas(block_pixels * sizeof(uint32_t)) Block {
    uint32_t pixels[block_pixels];
};

constexpr Block background_block = [] {
    Block block{};
    for (uint32_t& pixel : block.pixels) {
        pixel = background_colour;
    }
    return block;
}();

// Only the blocks drawn on since the last clear can hold anything but the
// background. A frame draws on a few per cent of a page's 19200 blocks, so
// this costs a small part of filling the whole page, which would otherwise
// be most of the work of a frame.
void clear_drawn_blocks(uint32_t* page, BlockMask* drawn) {
    for (int32_t y = 0; y < screen_height; ++y) {
        uint32_t* row = page + y * screen_width;
        for (BlockMask blocks = drawn[y]; blocks != 0; blocks &= blocks - 1) {
            std::memcpy(row + std::countr_zero(blocks) * block_pixels, background_block.pixels,
                        sizeof background_block);
        }
        drawn[y] = 0;
    }
}

}  // namespace

void clear_screen() {
    if (!screen.open || !screen.pixels_drawn) {
        return;
    }
    clear_drawn_blocks(screen.pages[screen.work_page], screen.drawn_blocks[screen.work_page]);
}

void set_pixels_drawn(bool drawn) { screen.pixels_drawn = drawn; }

void unlock_screen() {
    if (!screen.open) {
        return;
    }
    // The programs never draw on the visible page, so no part of it is new
    // here: showing the whole visible page is all an unlock has to do. The
    // blocks that page's frame drew on tell a backend where it may differ
    // from the page shown before.
    const int32_t shown = screen.visible_page;
    const bool kept = platform_show_page(screen.pages[shown], screen.drawn_blocks[shown]);
    // A backend that keeps its own copy no longer needs the page; the page
    // being drawn on is never cleared behind the program's back.
    if (kept && shown != screen.work_page) {
        clear_drawn_blocks(screen.pages[shown], screen.drawn_blocks[shown]);
    }
}

bool screen_is_open() { return screen.open; }

const uint32_t* page_pixels(int32_t page) { return screen.pages[page == 1 ? 1 : 0]; }

const uint64_t* page_drawn_blocks(int32_t page) { return screen.drawn_blocks[page == 1 ? 1 : 0]; }

int32_t work_page_number() { return screen.work_page; }

int32_t visible_page_number() { return screen.visible_page; }
