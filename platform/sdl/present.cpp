// Presenting a page in the window, as far as possible only the parts of it
// that differ from what the window shows: through the window's own image in
// shared memory where the X server offers that, otherwise through SDL's
// window surface.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>

#include "display/display.h"
#include "display/platform.h"
#include "platform/sdl/backend.h"
#include "platform/sdl/frame_count_x11.h"
#include "platform/sdl/x11_image.h"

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

// Where a present writes: the window surface's pixels or the shared image.
struct Target {
    unsigned char* pixels;
    ptrdiff_t pitch;
};

Target target_of(SDL_Surface* surface) {
    return {static_cast<unsigned char*>(surface->pixels), surface->pitch};
}

unsigned char* row_of(Target target, int y) { return target.pixels + y * target.pitch; }

const unsigned char* row_of(const uint32_t* pixels, int y) {
    return reinterpret_cast<const unsigned char*>(pixels + static_cast<ptrdiff_t>(y) * page_width);
}

void copy_whole(Target target, const uint32_t* pixels) {
    if (target.pitch == page_pitch) {
        std::memcpy(target.pixels, pixels, static_cast<size_t>(page_pitch) * page_height);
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
using Shadows = std::array<Shadow, 2>;
Shadows* shadows = nullptr;  // null until the first present, or when memory ran out
int shown_shadow = 0;

constexpr size_t huge_page = size_t{1} << 21;

size_t whole_huge_pages(size_t size) { return (size + huge_page - 1) / huge_page * huge_page; }

#ifndef MADV_COLLAPSE
constexpr int MADV_COLLAPSE = 25;  // Linux 6.1; older kernels refuse it, harmlessly
#endif

// Memory that a present reads every frame, scattered over a few hundred
// small pages: in huge pages, where the kernel offers them, one entry of
// the TLB maps it all. Memory already in use is collapsed into huge pages
// at once, where the kernel can.
void advise_huge_pages(const void* start, size_t size) {
    const auto first = reinterpret_cast<uintptr_t>(start);
    const auto small_page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = first / small_page * small_page;
    void* const at = reinterpret_cast<void*>(begin);
    madvise(at, first + size - begin, MADV_HUGEPAGE);
    madvise(at, first + size - begin, MADV_COLLAPSE);
}

void make_shadows() {
    if (shadows != nullptr) {
        return;
    }
    const size_t size = whole_huge_pages(sizeof(Shadows));
    void* memory = std::aligned_alloc(huge_page, size);
    if (memory == nullptr) {
        return;  // every present is then a whole one
    }
    advise_huge_pages(memory, size);
    shadows = new (memory) Shadows;
}

// The core's two pages, advised together once both have been shown: they
// lie side by side, and only the huge pages wholly inside the range given
// can be collapsed.
std::array<const uint32_t*, 2> seen_pages{};

void advise_page(const uint32_t* pixels) {
    if (seen_pages[1] != nullptr || pixels == seen_pages[0]) {
        return;
    }
    if (seen_pages[0] == nullptr) {
        seen_pages[0] = pixels;
        return;
    }
    seen_pages[1] = pixels;
    const uint32_t* first = std::min(seen_pages[0], seen_pages[1]);
    const uint32_t* last = std::max(seen_pages[0], seen_pages[1]);
    const auto page_bytes = sizeof(uint32_t) * page_width * page_height;
    advise_huge_pages(first, static_cast<size_t>(reinterpret_cast<const char*>(last) -
                                                 reinterpret_cast<const char*>(first)) +
                                 page_bytes);
}

const uint32_t* block_of(const uint32_t* pixels, int y, int block) {
    return pixels + static_cast<ptrdiff_t>(y) * page_width + block * block_pixels;
}

// Records what a whole present put in the window.
void take_shadow(const uint32_t* pixels) {
    Shadow& shadow = (*shadows)[shown_shadow];
    size_t next = 0;
    for (int y = 0; y < page_height; ++y) {
        for (uint64_t blocks = shown_blocks[y]; blocks != 0; blocks &= blocks - 1) {
            std::memcpy(shadow[next++].data(), block_of(pixels, y, std::countr_zero(blocks)),
                        sizeof(Block));
        }
    }
}

// Each rectangle is a request to the server and a copy for it to make:
// bands of changed rows a few rows apart go as one, which costs the server
// the few rows between them and saves a request.
constexpr int merged_gap_rows = 8;

constexpr int prefetch_rows = 4;

int merge_bands(int count) {
    if (count == 0) {
        return 0;
    }
    int kept = 0;
    for (int i = 1; i < count; ++i) {
        SDL_Rect& band = changed_rects[kept];
        const SDL_Rect& next = changed_rects[i];
        if (next.y - (band.y + band.h) > merged_gap_rows) {
            changed_rects[++kept] = next;
            continue;
        }
        const int right = std::max(band.x + band.w, next.x + next.w);
        band.x = std::min(band.x, next.x);
        band.w = right - band.x;
        band.h = next.y + next.h - band.y;
    }
    return kept + 1;
}

// Rows whose changed blocks run from begin to end, gathered into
// changed_rects as bands of rows that follow one another, each band as wide
// as its widest row.
class Bands {
   public:
    void add_row(int y, int begin, int end) {
        if (begin >= end) {
            in_band_ = false;
            return;
        }
        const int x = begin * block_pixels;
        const int right = end * block_pixels;
        if (!in_band_) {
            changed_rects[count_++] = SDL_Rect{x, y, right - x, 1};
            in_band_ = true;
            return;
        }
        SDL_Rect& band = changed_rects[count_ - 1];
        const int band_right = std::max(band.x + band.w, right);
        band.x = std::min(band.x, x);
        band.w = band_right - band.x;
        band.h += 1;
    }
    // The bands, merged where the gaps allow; returns how many.
    int finish() const { return merge_bands(static_cast<int>(count_)); }

   private:
    size_t count_ = 0;
    bool in_band_ = false;
};

// Brings the target from the page it shows to this one, copying only the
// blocks that differ, and gathers the rectangles that changed in
// changed_rects; returns how many. Every block that neither page may have
// drawn on holds the background in both.
int present_changes(Target target, const uint32_t* pixels, const uint64_t* drawn_blocks) {
    const Shadow& before = (*shadows)[shown_shadow];
    Shadow& after = (*shadows)[shown_shadow ^ 1];
    size_t read = 0;
    size_t written = 0;
    Bands bands;
    for (int y = 0; y < page_height; ++y) {
        // The page was drawn a frame ago and has mostly left the cache: its
        // blocks a few rows on are fetched while these are compared, so that
        // the misses overlap rather than come one after another.
        if (y + prefetch_rows < page_height) {
            for (uint64_t ahead = drawn_blocks[y + prefetch_rows]; ahead != 0; ahead &= ahead - 1) {
                __builtin_prefetch(block_of(pixels, y + prefetch_rows, std::countr_zero(ahead)));
            }
        }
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
        bands.add_row(y, begin, end);
    }
    shown_shadow ^= 1;
    return bands.finish();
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

// Records a whole present of the page into the target.
void take_whole(Target target, const uint32_t* pixels, const uint64_t* drawn_blocks) {
    copy_whole(target, pixels);
    for (int y = 0; y < page_height; ++y) {
        shown_blocks[y] = drawn_blocks != nullptr ? drawn_blocks[y] : every_block;
    }
    if (shadows != nullptr) {
        take_shadow(pixels);
    }
}

bool present_direct(SDL_Window* shown_window, SDL_Surface* target, const uint32_t* pixels,
                    const uint64_t* drawn_blocks, bool whole) {
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) {
        return false;
    }
    whole = whole || drawn_blocks == nullptr || shadows == nullptr || target != shown_surface ||
            target->pixels != shown_pixels;
    int rect_count = 0;
    if (whole) {
        take_whole(target_of(target), pixels, drawn_blocks);
        shown_surface = target;
        shown_pixels = target->pixels;
    } else {
        rect_count = present_changes(target_of(target), pixels, drawn_blocks);
    }
    if (SDL_MUSTLOCK(target)) {
        SDL_UnlockSurface(target);
    }
    const bool shown =
        whole ? SDL_UpdateWindowSurface(shown_window) == 0
              : rect_count == 0 || SDL_UpdateWindowSurfaceRects(shown_window, changed_rects.data(),
                                                                rect_count) == 0;
    if (!shown) {
        shown_surface = nullptr;  // what the window shows is not known now
    }
    return shown;
}

// Through SDL's window surface: SDL sends what changed and then waits for
// the server (XSync), a round trip every frame.
void present_through_surface(const uint32_t* pixels, const uint64_t* drawn_blocks, bool whole) {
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

// The shared image holds what the window was last sent once a whole page
// has gone into it.
bool image_holds_a_page = false;

// Brings the image from the page it holds to this one, as present_changes
// does for the window surface; the image itself is the record of what the
// window shows, so no shadow is kept: each block that either page may have
// drawn on is compared with the image's and copied where it differs.
int present_changes_to_image(uint32_t* image, const uint32_t* pixels,
                             const uint64_t* drawn_blocks) {
    Bands bands;
    for (int y = 0; y < page_height; ++y) {
        if (y + prefetch_rows < page_height) {
            const int ahead_row = y + prefetch_rows;
            for (uint64_t ahead = drawn_blocks[ahead_row] | shown_blocks[ahead_row]; ahead != 0;
                 ahead &= ahead - 1) {
                const int block = std::countr_zero(ahead);
                __builtin_prefetch(block_of(pixels, ahead_row, block));
                __builtin_prefetch(block_of(image, ahead_row, block), 1);
            }
        }
        const uint64_t now = drawn_blocks[y];
        const uint64_t candidates = shown_blocks[y] | now;
        shown_blocks[y] = now;
        int begin = blocks_per_row;
        int end = 0;
        for (uint64_t left = candidates; left != 0; left &= left - 1) {
            const int block = std::countr_zero(left);
            const uint32_t* new_pixels = (now & (uint64_t{1} << block)) != 0
                                             ? block_of(pixels, y, block)
                                             : background_block.data();
            uint32_t* shown = image + static_cast<ptrdiff_t>(y) * page_width + block * block_pixels;
            if (std::memcmp(shown, new_pixels, sizeof(Block)) == 0) {
                continue;
            }
            std::memcpy(shown, new_pixels, sizeof(Block));
            begin = std::min(begin, block);
            end = block + 1;
        }
        bands.add_row(y, begin, end);
    }
    return bands.finish();
}

void present_through_image(const uint32_t* pixels, const uint64_t* drawn_blocks) {
    begin_image_writes();
    const Target target{reinterpret_cast<unsigned char*>(shared_image_pixels()), page_pitch};
    int rect_count = 0;
    if (!image_holds_a_page || drawn_blocks == nullptr) {
        copy_whole(target, pixels);
        for (int y = 0; y < page_height; ++y) {
            shown_blocks[y] = drawn_blocks != nullptr ? drawn_blocks[y] : every_block;
        }
        image_holds_a_page = true;
        changed_rects[0] = SDL_Rect{0, 0, page_width, page_height};
        rect_count = 1;
    } else {
        rect_count = present_changes_to_image(shared_image_pixels(), pixels, drawn_blocks);
    }
    // The image now holds what the window was sent, and an expose is drawn
    // again from it: the page itself is not read again.
    send_image_rects(changed_rects.data(), rect_count);
}

}  // namespace

bool present(const uint32_t* pixels, const uint64_t* drawn_blocks) {
    if (pixels == nullptr || window() == nullptr) {
        return false;
    }
    advise_page(pixels);
    if (shared_image_open()) {
        present_through_image(pixels, drawn_blocks);
        return true;
    }
    make_shadows();
    last_page = pixels;
    last_drawn_blocks = drawn_blocks;
    present_through_surface(pixels, drawn_blocks, false);
    return false;
}

void present_last_page_whole() {
    if (window() == nullptr) {
        return;
    }
    if (shared_image_open()) {
        // The image is what the window was last sent; sending it again reads
        // it and writes nothing, so nothing has to wait.
        if (image_holds_a_page) {
            changed_rects[0] = SDL_Rect{0, 0, page_width, page_height};
            send_image_rects(changed_rects.data(), 1);
        }
        return;
    }
    present_through_surface(last_page, last_drawn_blocks, true);
}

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
    image_holds_a_page = false;
}

}  // namespace sdl_backend

bool platform_show_page(const uint32_t* pixels, const uint64_t* drawn_blocks) {
    // Queued first, so that the present's one flush carries it.
    const bool counted = count_presented_page();
    const bool kept = sdl_backend::present(pixels, drawn_blocks);
    if (counted && !sdl_backend::shared_image_open()) {
        flush_frame_count();
    }
    return kept;
}
