// Presenting a page in the window: through the window surface, and as far as
// possible only the parts of it that differ from what the window shows.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "display/display.h"
#include "display/platform.h"
#include "platform/sdl/backend.h"
#include "platform/sdl/frame_count_x11.h"

namespace sdl_backend {
namespace {

constexpr int page_pitch = page_width * 4;
constexpr int block_pixels = drawn_block_pixels;
constexpr int block_bytes = block_pixels * 4;
constexpr uint64_t every_block = (uint64_t{1} << (page_width / block_pixels)) - 1;
static_assert(page_width % block_pixels == 0 && page_width / block_pixels < 64);

// The page presented last and the blocks it may have drawn on. The core
// draws only on the other page until it presents again.
const uint32_t* last_page = nullptr;
const uint64_t* last_drawn_blocks = nullptr;

// What the window surface holds: the page presented last, and bit b of
// shown_blocks[y] clear where columns 16b to 16b + 15 of row y are sure to
// hold the background colour. Valid only while the surface is the one that
// was presented into (SDL makes a new one after a resize).
SDL_Surface* shown_surface = nullptr;
void* shown_pixels = nullptr;
std::array<uint64_t, page_height> shown_blocks{};

// The rectangles of one partial present, made once: consecutive rows that
// changed make one rectangle, so there are never more than half the rows.
std::array<SDL_Rect, page_height / 2 + 1> changed_rects{};

// One source surface per page the core has shown, for a window surface of
// another pixel format: the core keeps two pages for the whole run, so these
// are made once and then reused every frame.
struct PageSurface {
    const uint32_t* pixels;
    SDL_Surface* surface;
};
std::array<PageSurface, 2> page_surfaces{};
size_t next_page_surface = 0;

SDL_Surface* surface_for(const uint32_t* pixels) {
    for (const PageSurface& p : page_surfaces) {
        if (p.pixels == pixels && p.surface != nullptr) {
            return p.surface;
        }
    }
    PageSurface& slot = page_surfaces[next_page_surface];
    next_page_surface = (next_page_surface + 1) % page_surfaces.size();
    if (slot.surface != nullptr) {
        SDL_FreeSurface(slot.surface);
    }
    // Read as XRGB: the alpha byte of a page has no say in what is shown.
    slot.surface =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), page_width, page_height,
                                           32, page_pitch, SDL_PIXELFORMAT_RGB888);
    slot.pixels = slot.surface != nullptr ? pixels : nullptr;
    if (slot.surface != nullptr) {
        SDL_SetSurfaceBlendMode(slot.surface, SDL_BLENDMODE_NONE);
    }
    return slot.surface;
}

unsigned char* row_of(SDL_Surface* target, int y) {
    return static_cast<unsigned char*>(target->pixels) + static_cast<ptrdiff_t>(y) * target->pitch;
}

const unsigned char* row_of(const uint32_t* pixels, int y) {
    return reinterpret_cast<const unsigned char*>(pixels + static_cast<ptrdiff_t>(y) * page_width);
}

void copy_whole(SDL_Surface* target, const uint32_t* pixels) {
    if (target->pitch == page_pitch) {
        std::memcpy(target->pixels, pixels, static_cast<size_t>(page_pitch) * page_height);
        return;
    }
    for (int y = 0; y < page_height; ++y) {
        std::memcpy(row_of(target, y), row_of(pixels, y), page_pitch);
    }
}

using Block = std::array<uint32_t, block_pixels>;
constexpr int blocks_per_row = page_width / block_pixels;
constexpr Block background_block = [] {
    Block b{};
    b.fill(background_colour);
    return b;
}();

// The blocks that the window shows and that may hold anything but the
// background, in the order of the bits of shown_blocks, row by row: what
// the page is compared with, read in one sweep, so that the window surface
// (memory shared with the X server) is only written, and only where the
// page differs. Two: the one shown and the one being made, each sized for
// a page drawn on all over.
using Shadow = std::array<Block, page_height * blocks_per_row>;
std::array<Shadow, 2> shadows{};
int shown_shadow = 0;

const uint32_t* block_of(const uint32_t* pixels, int y, int block) {
    return pixels + static_cast<ptrdiff_t>(y) * page_width + block * block_pixels;
}

// Records what a whole present put in the window.
void take_shadow(const uint32_t* pixels) {
    Shadow& shadow = shadows[shown_shadow];
    size_t next = 0;
    for (int y = 0; y < page_height; ++y) {
        for (uint64_t blocks = shown_blocks[y]; blocks != 0; blocks &= blocks - 1) {
            std::memcpy(shadow[next++].data(), block_of(pixels, y, std::countr_zero(blocks)),
                        sizeof(Block));
        }
    }
}

// Brings the surface from the page it shows to this one, copying only the
// blocks that differ, and tells the window which rectangles changed. Every
// block that neither page may have drawn on holds the background in both.
bool present_changes(SDL_Window* shown_window, SDL_Surface* target, const uint32_t* pixels,
                     const uint64_t* drawn_blocks) {
    const Shadow& before = shadows[shown_shadow];
    Shadow& after = shadows[shown_shadow ^ 1];
    size_t read = 0;
    size_t written = 0;
    size_t rect_count = 0;
    bool in_band = false;
    for (int y = 0; y < page_height; ++y) {
        const uint64_t was = shown_blocks[y];
        const uint64_t now = drawn_blocks[y];
        shown_blocks[y] = now;
        int begin = blocks_per_row;
        int end = 0;
        for (uint64_t candidates = was | now; candidates != 0; candidates &= candidates - 1) {
            const int block = std::countr_zero(candidates);
            const uint64_t bit = uint64_t{1} << block;
            const uint32_t* old_pixels =
                (was & bit) != 0 ? before[read++].data() : background_block.data();
            const uint32_t* new_pixels =
                (now & bit) != 0 ? block_of(pixels, y, block) : background_block.data();
            if ((now & bit) != 0) {
                std::memcpy(after[written++].data(), new_pixels, sizeof(Block));
            }
            if (std::memcmp(old_pixels, new_pixels, sizeof(Block)) == 0) {
                continue;
            }
            std::memcpy(row_of(target, y) + block * block_bytes, new_pixels, sizeof(Block));
            begin = std::min(begin, block);
            end = block + 1;
        }
        if (begin >= end) {
            in_band = false;
            continue;
        }
        const int x = begin * block_pixels;
        const int right = end * block_pixels;
        if (!in_band) {
            changed_rects[rect_count++] = SDL_Rect{x, y, right - x, 1};
            in_band = true;
            continue;
        }
        SDL_Rect& band = changed_rects[rect_count - 1];
        const int band_right = std::max(band.x + band.w, right);
        band.x = std::min(band.x, x);
        band.w = band_right - band.x;
        band.h += 1;
    }
    shown_shadow ^= 1;
    return rect_count == 0 || SDL_UpdateWindowSurfaceRects(shown_window, changed_rects.data(),
                                                           static_cast<int>(rect_count)) == 0;
}

// Pixels of another format cannot be compared with the page's: such a
// surface gets the whole page converted, every time.
bool present_converted(SDL_Window* shown_window, SDL_Surface* target, const uint32_t* pixels) {
    SDL_Surface* source = surface_for(pixels);
    if (source == nullptr || SDL_BlitSurface(source, nullptr, target, nullptr) != 0) {
        return false;
    }
    shown_surface = nullptr;
    return SDL_UpdateWindowSurface(shown_window) == 0;
}

bool present_direct(SDL_Window* shown_window, SDL_Surface* target, const uint32_t* pixels,
                    const uint64_t* drawn_blocks, bool whole) {
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) {
        return false;
    }
    whole = whole || drawn_blocks == nullptr || target != shown_surface ||
            target->pixels != shown_pixels;
    if (whole) {
        copy_whole(target, pixels);
        for (int y = 0; y < page_height; ++y) {
            shown_blocks[y] = drawn_blocks != nullptr ? drawn_blocks[y] : every_block;
        }
        take_shadow(pixels);
        shown_surface = target;
        shown_pixels = target->pixels;
    }
    const bool changes_shown = whole || present_changes(shown_window, target, pixels, drawn_blocks);
    if (SDL_MUSTLOCK(target)) {
        SDL_UnlockSurface(target);
    }
    if (!changes_shown || (whole && SDL_UpdateWindowSurface(shown_window) != 0)) {
        shown_surface = nullptr;  // what the window shows is not known now
        return false;
    }
    return true;
}

// Shows the page in the window; whole when asked, or when the surface's
// contents are not known to be the page presented last.
void present_page(const uint32_t* pixels, const uint64_t* drawn_blocks, bool whole) {
    SDL_Window* shown_window = window();
    if (shown_window == nullptr || pixels == nullptr) {
        return;
    }
    // Cheap while the surface is valid; SDL makes a new one after a resize.
    SDL_Surface* target = SDL_GetWindowSurface(shown_window);
    if (target == nullptr) {
        return;
    }
    const bool direct = target->format->format == SDL_PIXELFORMAT_RGB888 &&
                        target->w >= page_width && target->h >= page_height;
    // Each way keeps its own account of what the window shows, a failed
    // present included, so nothing is left to do here.
    if (direct) {
        present_direct(shown_window, target, pixels, drawn_blocks, whole);
    } else {
        present_converted(shown_window, target, pixels);
    }
}

}  // namespace

void present(const uint32_t* pixels, const uint64_t* drawn_blocks) {
    last_page = pixels;
    last_drawn_blocks = drawn_blocks;
    present_page(pixels, drawn_blocks, false);
}

void present_last_page_whole() { present_page(last_page, last_drawn_blocks, true); }

void forget_pages() {
    for (PageSurface& p : page_surfaces) {
        if (p.surface != nullptr) {
            SDL_FreeSurface(p.surface);
        }
        p = {};
    }
    last_page = nullptr;
    last_drawn_blocks = nullptr;
    shown_surface = nullptr;
    shown_pixels = nullptr;
}

}  // namespace sdl_backend

void platform_show_page(const uint32_t* pixels, const uint64_t* drawn_blocks) {
    sdl_backend::present(pixels, drawn_blocks);
    publish_frame_count();
}
