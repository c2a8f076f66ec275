// Fuzz target over the drawing operations, the key polls and the steering
// core. The input is a program of operations, read front to back; past its
// end every value reads as zero, so any byte string is a whole program.
//
// Each operation is one opcode byte (taken modulo the number of operations)
// followed by its arguments, little-endian:
//
//   0  draw_line     f32 x1, f32 y1, f32 x2, f32 y2, u32 colour
//   1  draw_circle   f32 x, f32 y, f32 radius, u32 colour
//   2  draw_text     f32 x, f32 y, u8 length, length bytes, u32 colour
//   3  clear_screen
//   4  set_pages     i32 work, i32 visible
//   5  lock_screen
//   6  unlock_screen
//   7  hold key      u8 code (0 to 255), u8 held (bit 0): in the frame's input
//   8  key_down      i32 code
//   9  drive         mover, u8 keys (bit 0 left, bit 1 right, bit 2 forward)
//  10  advance       mover
//  11  point_ahead   mover, f32 distance
//  12  bearings      f32 from x, f32 from y, f32 to x, f32 to y
//  13  turn_toward   mover, i32 bearing
//  14  pursue_step   mover, i32 bearing
//  15  conversions   i32 degrees, f32 radians
//
// where a mover is its six fields in record order: f32 x, f32 y, i32 heading,
// f32 heading_rad, f32 speed, f32 turn_step.
//
// Both pages are shadowed here. After every display operation the pages must
// match the shadow except where that operation may draw: only the work page,
// only in the operation's colour, only inside its box (and, for text, only
// where the glyph has a dot). The pages sit side by side inside one record,
// so a write that runs off the end of page 0 into page 1 (or back) lands in
// valid memory that the address sanitizer cannot flag; the shadow does.
//
// Comparing both pages whole after every operation would cost far more than
// the operations do. Instead the pages are kept read-only, in whole pages of
// memory, except for the rows where the next operation will draw if it is
// right; a write anywhere else traps, and the trap handler notes its memory
// page and lets the write through. After the operation every memory page
// that is open, whether opened beforehand or by a trap, is compared with the
// shadow, so every change is still seen wherever it lands, and judged by the
// operation's rule. A page stays open only while the operations that follow
// draw there too.
//
// The screen is opened once per process, since filling two pages costs more
// than a whole input. After each input both pages are cleared through the
// facility and checked to be blank, every key up and the page numbers 0:
// the state open_screen gives, so each input still starts from it.
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "display/display.h"
#include "display/read_back.h"
// White-box: the fuzzer hands the facility its input as the frame cycle does.
#include "display/screen_state.h"
#include "platform/headless/headless.h"
#include "steering/steering.h"

// The page checks compare every pixel after every operation; traced by the
// fuzzer's comparison hooks they would cost a hundred times what the
// operations do, and their branches say nothing about the code under test.
// The comparison loop reads only the pages and the shadow, at addresses
// worked out here, so the sanitizers' checks of each load add nothing but
// time.
#if defined(__clang__)
#define NOT_TRACED __attribute__((no_sanitize("coverage")))
#define NOT_CHECKED __attribute__((no_sanitize("coverage", "address", "undefined")))
#else
#define NOT_TRACED
#define NOT_CHECKED
#endif

namespace {

constexpr int32_t page_size = screen_width * screen_height;

// Reads the input; past its end every byte is zero.
class Input {
   public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool at_end() const { return position_ >= size_; }

    uint8_t byte() { return position_ < size_ ? data_[position_++] : uint8_t{0}; }

    uint32_t u32() {
        uint32_t value = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            value |= static_cast<uint32_t>(byte()) << shift;
        }
        return value;
    }

    int32_t i32() { return static_cast<int32_t>(u32()); }

    float f32() {
        const uint32_t bits = u32();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    // A view into the input itself, not a copy, so that a read past the text
    // is a read past the fuzzer's own buffer and the address sanitizer sees it.
    std::string_view bytes(size_t count) {
        const size_t left = position_ < size_ ? size_ - position_ : 0;
        if (count > left) {
            count = left;
        }
        const std::string_view view(reinterpret_cast<const char*>(data_ + position_), count);
        position_ += count;
        return view;
    }

    Mover mover() {
        Mover m;
        m.x = f32();
        m.y = f32();
        m.heading = i32();
        m.heading_rad = f32();
        m.speed = f32();
        m.turn_step = f32();
        return m;
    }

   private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

const char* op_name = "";
int op_number = 0;

[[noreturn]] void fail(const char* message) {
    std::fprintf(stderr, "fuzz_drawing: operation %d (%s): %s\n", op_number, op_name, message);
    std::fflush(stderr);
    std::abort();
}

void check(bool condition, const char* message) {
    if (!condition) {
        fail(message);
    }
}

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool same_mover(const Mover& a, const Mover& b) {
    return same_bits(a.x, b.x) && same_bits(a.y, b.y) && a.heading == b.heading &&
           same_bits(a.heading_rad, b.heading_rad) && same_bits(a.speed, b.speed) &&
           same_bits(a.turn_step, b.turn_step);
}

// ---------------------------------------------------------------------------
// What the facility's state should be.

uint32_t shadow[2][page_size];
// Pixels of the shadow that are not the background, by page and row.
int32_t inked_in_row[2][screen_height];
int32_t inked_on_page[2];
int32_t expected_work = 0;
int32_t expected_visible = 0;
bool locked = false;

// What each key reads as: the input the frame cycle last handed over, locked
// or not. The keyboard itself is never read by a poll, so the fuzzer holds
// the opposite there: a poll that sampled it would read the wrong state.
FrameInput given = no_keys;

void reset_model() {
    expected_work = 0;
    expected_visible = 0;
    locked = false;
    given = no_keys;
}

// ---------------------------------------------------------------------------
// Where an operation may write.

enum class Shape { nothing, anywhere, box, text, clear };

struct Allowed {
    Shape shape = Shape::nothing;
    Colour colour = 0;
    // Box, in pixels, inclusive; kept wide so that huge positions need no care.
    long double left = 0, right = 0, top = 0, bottom = 0;
    // A pixel that must not be set (a circle's centre), if has_hole.
    bool has_hole = false;
    long double hole_x = 0, hole_y = 0;
    std::string_view text;
    // The box cut to just beyond the page, in whole pixels: the same answers
    // for every pixel on the page, without long double arithmetic per pixel.
    int32_t cut_left = 0, cut_right = 0, cut_top = 0, cut_bottom = 0;
};

int32_t cut(long double v, int32_t size) {
    return static_cast<int32_t>(std::fmax(-1.0L, std::fmin(v, static_cast<long double>(size))));
}

Allowed with_cut_box(const Allowed& allowed) {
    Allowed cut_allowed = allowed;
    cut_allowed.cut_left = cut(allowed.left, screen_width);
    cut_allowed.cut_right = cut(allowed.right, screen_width);
    cut_allowed.cut_top = cut(allowed.top, screen_height);
    cut_allowed.cut_bottom = cut(allowed.bottom, screen_height);
    return cut_allowed;
}

// Position to pixel: nearest whole number, halves away from zero, the sum
// formed in double.
long double pixel_of(float v) {
    const double shifted = v > 0 ? static_cast<double>(v) + 0.5 : static_cast<double>(v) - 0.5;
    return std::trunc(static_cast<long double>(shifted));
}

NOT_CHECKED bool may_set(const Allowed& allowed, int32_t x, int32_t y, Colour value) {
    switch (allowed.shape) {
        case Shape::nothing:
            return false;
        case Shape::clear:
            return value == background_colour;
        case Shape::anywhere:
            return value == allowed.colour;
        case Shape::box:
            if (allowed.has_hole && x == allowed.hole_x && y == allowed.hole_y) {
                return false;
            }
            return value == allowed.colour && x >= allowed.cut_left && x <= allowed.cut_right &&
                   y >= allowed.cut_top && y <= allowed.cut_bottom;
        case Shape::text: {
            if (value != allowed.colour) {
                return false;
            }
            const long double across = x - allowed.left;
            const long double down = y - allowed.top;
            if (across < 0 || down < 0 || down > 7 ||
                across >= 8.0L * static_cast<long double>(allowed.text.size())) {
                return false;
            }
            const auto cell = static_cast<size_t>(across / 8);
            const auto column = static_cast<uint32_t>(across - 8.0L * cell);
            const uint8_t* rows = glyph_rows(static_cast<uint8_t>(allowed.text[cell]));
            return (rows[static_cast<size_t>(down)] & (0x80u >> column)) != 0;
        }
    }
    return false;
}

void check_numbers() {
    check(screen_is_open(), "the screen closed");
    check(work_page_number() == expected_work, "the work page changed");
    check(visible_page_number() == expected_visible, "the visible page changed");
}

// ---------------------------------------------------------------------------
// The write watch over both pages.

const uint32_t* live_pixels = nullptr;  // both pages, page 0 first
uint32_t* const kept_pixels = &shadow[0][0];
constexpr size_t pixel_count = 2 * size_t{page_size};

// The memory pages that lie wholly inside the pages; the pixels before the
// first and after the last share a memory page with other data, are never
// protected and are compared every time.
size_t memory_page = 0;  // bytes
uintptr_t watched_begin = 0;
size_t watched_count = 0;
size_t head_pixels = 0;  // pixels before the first watched memory page
size_t tail_begin = 0;   // the first pixel after the last one

// Which watched memory pages are writable: opened for an operation, or
// written through a trap. Every writable one is compared at every look.
// Sized for the smallest memory page there is.
constexpr size_t max_watched = pixel_count * sizeof(uint32_t) / 4096 + 1;
volatile sig_atomic_t writable[max_watched];
volatile sig_atomic_t writable_count = 0;
bool wanted[max_watched];  // by the operation about to run
size_t wanted_count = 0;

struct sigaction earlier_handler;

void protect(size_t first, size_t end, int protection) {
    void* at = reinterpret_cast<void*>(watched_begin + first * memory_page);
    if (mprotect(at, (end - first) * memory_page, protection) != 0) {
        std::perror("fuzz_drawing: mprotect");
        std::abort();
    }
}

// A write to a watched memory page opens it and goes through; any other
// fault goes back to the handler that was there before (the sanitizer's),
// which reports it when the instruction runs again.
NOT_CHECKED void on_fault(int, siginfo_t* info, void*) {
    const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
    if (address >= watched_begin && address < watched_begin + watched_count * memory_page) {
        const size_t index = (address - watched_begin) / memory_page;
        void* at = reinterpret_cast<void*>(watched_begin + index * memory_page);
        if (writable[index] == 0 && mprotect(at, memory_page, PROT_READ | PROT_WRITE) == 0) {
            writable[index] = 1;
            writable_count = writable_count + 1;
            return;
        }
    }
    sigaction(SIGSEGV, &earlier_handler, nullptr);
}

void start_watch() {
    live_pixels = page_pixels(0);
    check(page_pixels(1) == live_pixels + page_size, "the pages do not sit side by side");
    const long size = sysconf(_SC_PAGESIZE);
    check(size >= 4096 && size % 4096 == 0, "unexpected memory page size");
    memory_page = static_cast<size_t>(size);
    const auto begin = reinterpret_cast<uintptr_t>(live_pixels);
    const uintptr_t end = begin + pixel_count * sizeof(uint32_t);
    watched_begin = (begin + memory_page - 1) / memory_page * memory_page;
    const uintptr_t watched_end = end / memory_page * memory_page;
    watched_count = watched_end > watched_begin ? (watched_end - watched_begin) / memory_page : 0;
    head_pixels = watched_count > 0 ? (watched_begin - begin) / sizeof(uint32_t) : pixel_count;
    tail_begin = watched_count > 0 ? (watched_end - begin) / sizeof(uint32_t) : pixel_count;

    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = on_fault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    check(sigaction(SIGSEGV, &action, &earlier_handler) == 0, "cannot catch SIGSEGV");
    if (watched_count > 0) {
        protect(0, watched_count, PROT_READ);
    }
}

// Marks the memory pages that hold rows first_row to last_row of a page
// (clamped to the page) for the next operation to write.
NOT_TRACED void want_rows(int32_t page, long double first_row, long double last_row) {
    const long double top = std::fmax(first_row, 0.0L);
    const long double bottom = std::fmin(last_row, static_cast<long double>(screen_height - 1));
    if (!(top <= bottom)) {
        return;
    }
    const size_t first_pixel = size_t(page) * page_size + size_t(top) * screen_width;
    const size_t end_pixel = size_t(page) * page_size + (size_t(bottom) + 1) * screen_width;
    const size_t per_memory_page = memory_page / sizeof(uint32_t);
    const size_t first =
        first_pixel <= head_pixels ? 0 : (first_pixel - head_pixels) / per_memory_page;
    const size_t end =
        std::min(end_pixel <= head_pixels ? 0 : (end_pixel - head_pixels - 1) / per_memory_page + 1,
                 watched_count);
    for (size_t index = first; index < end; ++index) {
        wanted_count += wanted[index] ? 0 : 1;
        wanted[index] = true;
    }
}

// Marks the rows of a page that hold anything but the background: where a
// clear has to write.
NOT_TRACED void want_inked_rows(int32_t page) {
    int32_t y = 0;
    while (y < screen_height) {
        if (inked_in_row[page][y] == 0) {
            ++y;
            continue;
        }
        const int32_t first = y;
        while (y < screen_height && inked_in_row[page][y] != 0) {
            ++y;
        }
        want_rows(page, first, y - 1);
    }
}

// The pages are compared with the shadow a chunk at a time, without a
// branch per pixel; only the parts of a chunk that differ are gone through
// pixel by pixel.
constexpr size_t chunk_pixels = 64;
constexpr size_t part_pixels = 16;

// Whether the page and the shadow differ in `count` pixels from `from` on
// (a multiple of four).
NOT_CHECKED inline bool differs(size_t from, size_t count) {
    typedef uint32_t Pixels __attribute__((vector_size(16)));
    constexpr size_t lanes = sizeof(Pixels) / sizeof(uint32_t);
    Pixels differ = {};
    for (size_t i = from; i < from + count; i += lanes) {
        Pixels live, kept;
        std::memcpy(&live, live_pixels + i, sizeof live);
        std::memcpy(&kept, kept_pixels + i, sizeof kept);
        differ |= live ^ kept;
    }
    uint64_t words[2];
    std::memcpy(words, &differ, sizeof words);
    return (words[0] | words[1]) != 0;
}

// Takes a changed pixel into the shadow if the operation may make the change.
NOT_CHECKED void take_change(size_t i, const Allowed& allowed) {
    const auto page = static_cast<int32_t>(i / page_size);
    const auto x = static_cast<int32_t>(i % page_size % screen_width);
    const auto y = static_cast<int32_t>(i % page_size / screen_width);
    const Colour now = live_pixels[i];
    if (page != expected_work) {
        std::fprintf(stderr, "fuzz_drawing: pixel (%d, %d) of page %d became 0x%08X\n", x, y, page,
                     now);
        fail("a page other than the work page changed");
    }
    if (!may_set(allowed, x, y, now)) {
        std::fprintf(stderr, "fuzz_drawing: pixel (%d, %d) of page %d became 0x%08X\n", x, y, page,
                     now);
        fail("a pixel changed that the operation may not set");
    }
    const int32_t ink =
        (now != background_colour ? 1 : 0) - (kept_pixels[i] != background_colour ? 1 : 0);
    inked_in_row[page][y] += ink;
    inked_on_page[page] += ink;
    kept_pixels[i] = now;
}

// Takes the changes in pixels from to end (of both pages) into the shadow.
NOT_CHECKED void take_changes(size_t from, size_t end, const Allowed& allowed) {
    size_t i = from;
    for (; i + chunk_pixels <= end; i += chunk_pixels) {
        if (!differs(i, chunk_pixels)) {
            continue;
        }
        for (size_t part = i; part < i + chunk_pixels; part += part_pixels) {
            if (!differs(part, part_pixels)) {
                continue;
            }
            for (size_t j = part; j < part + part_pixels; ++j) {
                if (live_pixels[j] != kept_pixels[j]) {
                    take_change(j, allowed);
                }
            }
        }
    }
    for (; i < end; ++i) {
        if (live_pixels[i] != kept_pixels[i]) {
            take_change(i, allowed);
        }
    }
}

// Whether only display operations, each followed by a look, have run
// since the pages were last compared.
bool just_looked = true;

// Opens the wanted memory pages and closes the others, a run at a time. A
// page stays open from one operation to the next that draws there too, which
// saves two calls for each. When a steering operation ran since the last
// look, the pages it closes are compared first, with nothing allowed; the
// pages that stay open are compared after the operation.
NOT_TRACED void settle() {
    if (writable_count == 0 && wanted_count == 0) {
        return;
    }
    wanted_count = 0;
    const size_t per_memory_page = memory_page / sizeof(uint32_t);
    size_t index = 0;
    while (index < watched_count) {
        const bool open = writable[index] != 0;
        if (open == wanted[index]) {
            wanted[index] = false;
            ++index;
            continue;
        }
        const size_t first = index;
        while (index < watched_count && (writable[index] != 0) == open && wanted[index] != open) {
            writable[index] = open ? 0 : 1;
            writable_count = writable_count + (open ? -1 : 1);
            wanted[index] = false;
            ++index;
        }
        if (open && !just_looked) {
            take_changes(head_pixels + first * per_memory_page,
                         head_pixels + index * per_memory_page, {});
        }
        protect(first, index, open ? PROT_READ : PROT_READ | PROT_WRITE);
    }
}

// Compares every pixel that may have changed since the last look with the
// shadow and takes in the changes allowed.
NOT_TRACED void check_pages(const Allowed& uncut) {
    const Allowed allowed = with_cut_box(uncut);
    just_looked = true;
    take_changes(0, head_pixels, allowed);
    take_changes(tail_begin, pixel_count, allowed);
    const size_t per_memory_page = memory_page / sizeof(uint32_t);
    size_t index = writable_count == 0 ? watched_count : 0;
    while (index < watched_count) {
        if (writable[index] == 0) {
            ++index;
            continue;
        }
        const size_t first = index;
        while (index < watched_count && writable[index] != 0) {
            ++index;
        }
        take_changes(head_pixels + first * per_memory_page, head_pixels + index * per_memory_page,
                     allowed);
    }
}

void check_drawing(const Allowed& allowed) {
    check_numbers();
    check_pages(allowed);
    if (allowed.shape == Shape::clear) {
        check(inked_on_page[expected_work] == 0,
              "clear_screen left a pixel that is not the background");
    }
}

void check_both_pages() {
    check_numbers();
    check_pages({});
}

// Before an operation: opens the rows where it will draw if it is right,
// those of its box within first_row to last_row. This only saves traps: a
// pixel drawn anywhere else is caught all the same.
void expect(const Allowed& allowed, long double first_row = -HUGE_VALL,
            long double last_row = HUGE_VALL) {
    const long double last_column = screen_width - 1;
    switch (allowed.shape) {
        case Shape::box:
            if (allowed.right >= 0 && allowed.left <= last_column) {
                want_rows(expected_work, std::fmax(allowed.top, first_row),
                          std::fmin(allowed.bottom, last_row));
            }
            break;
        case Shape::text:
            if (!allowed.text.empty() && allowed.left <= last_column &&
                allowed.left + 8.0L * static_cast<long double>(allowed.text.size()) > 0) {
                want_rows(expected_work, allowed.top, allowed.top + 7);
            }
            break;
        case Shape::clear:
            want_inked_rows(expected_work);
            break;
        case Shape::nothing:
        case Shape::anywhere:  // draws nothing; any write traps
            break;
    }
    settle();
}

// ---------------------------------------------------------------------------
// Display operations.

// The rows on which the line through two pixels passes over the page's
// columns, give or take two pixels: where a right line draws. A line with
// an end far off the page crosses it in a few rows of its box. The facility
// takes positions beyond 2^61 pixels as 2^61, which turns such a line.
void line_rows(long double x1, long double y1, long double x2, long double y2, long double& first,
               long double& last) {
    constexpr long double far = 0x1p61L;
    x1 = std::fmax(-far, std::fmin(x1, far));
    y1 = std::fmax(-far, std::fmin(y1, far));
    x2 = std::fmax(-far, std::fmin(x2, far));
    y2 = std::fmax(-far, std::fmin(y2, far));
    first = -HUGE_VALL;
    last = HUGE_VALL;
    if (x1 == x2 || y1 == y2) {
        return;  // the box is the line
    }
    constexpr long double margin = 2;
    const long double slope = (y2 - y1) / (x2 - x1);
    const long double at_left = y1 + (-margin - x1) * slope;
    const long double at_right = y1 + (screen_width - 1 + margin - x1) * slope;
    first = std::fmin(at_left, at_right) - margin;
    last = std::fmax(at_left, at_right) + margin;
}

void op_draw_line(Input& in) {
    const float x1 = in.f32(), y1 = in.f32(), x2 = in.f32(), y2 = in.f32();
    const Colour colour = in.u32();
    Allowed allowed;
    allowed.colour = colour;
    if (std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2)) {
        // Clipping moves an end point along the line, so every pixel of the
        // line lies within the box of its two end points.
        allowed.shape = Shape::box;
        allowed.left = std::fmin(pixel_of(x1), pixel_of(x2));
        allowed.right = std::fmax(pixel_of(x1), pixel_of(x2));
        allowed.top = std::fmin(pixel_of(y1), pixel_of(y2));
        allowed.bottom = std::fmax(pixel_of(y1), pixel_of(y2));
        long double first_row, last_row;
        line_rows(pixel_of(x1), pixel_of(y1), pixel_of(x2), pixel_of(y2), first_row, last_row);
        expect(allowed, first_row, last_row);
    } else {
        allowed.shape = Shape::anywhere;  // no position: only the colour is known
        expect(allowed);
    }
    draw_line(x1, y1, x2, y2, colour);
    check_drawing(allowed);
}

void op_draw_circle(Input& in) {
    const float x = in.f32(), y = in.f32(), radius = in.f32();
    const Colour colour = in.u32();
    Allowed allowed;
    allowed.colour = colour;
    if (std::isfinite(x) && std::isfinite(y) && radius >= 0 && std::isfinite(radius)) {
        allowed.shape = Shape::box;
        const long double cx = pixel_of(x), cy = pixel_of(y), reach = std::ceil(radius) + 1.0L;
        allowed.left = cx - reach;
        allowed.right = cx + reach;
        allowed.top = cy - reach;
        allowed.bottom = cy + reach;
        // An outline, never filled: the centre stays as it was.
        allowed.has_hole = radius >= 1;
        allowed.hole_x = cx;
        allowed.hole_y = cy;
    } else {
        allowed.shape = Shape::anywhere;
    }
    expect(allowed);
    draw_circle(x, y, radius, colour);
    check_drawing(allowed);
}

void op_draw_text(Input& in) {
    const float x = in.f32(), y = in.f32();
    const std::string_view text = in.bytes(in.byte());
    const Colour colour = in.u32();
    Allowed allowed;
    allowed.colour = colour;
    if (std::isfinite(x) && std::isfinite(y)) {
        allowed.shape = Shape::text;
        allowed.left = pixel_of(x);
        allowed.top = pixel_of(y);
        allowed.text = text;
    } else {
        allowed.shape = Shape::anywhere;
    }
    expect(allowed);
    draw_text(x, y, text, colour);
    check_drawing(allowed);
}

void op_clear_screen(Input&) {
    Allowed allowed;
    allowed.shape = Shape::clear;
    expect(allowed);
    clear_screen();
    check_drawing(allowed);
}

void op_set_pages(Input& in) {
    int32_t work = in.i32(), visible = in.i32();
    expect({});
    set_pages(work, visible);
    if (work < 0 && visible < 0) {
        work = 0;
        visible = 0;
    }
    if (work == 0 || work == 1) {
        expected_work = work;
    }
    if (visible == 0 || visible == 1) {
        expected_visible = visible;
    }
    check_both_pages();
}

void op_lock_screen(Input&) {
    expect({});
    lock_screen();
    locked = true;
    check_both_pages();
}

void op_unlock_screen(Input&) {
    expect({});
    unlock_screen();
    locked = false;
    check_both_pages();
}

void op_hold_key(Input& in) {
    const int32_t code = in.byte();
    const bool now_held = (in.byte() & 1) != 0;
    expect({});
    given.hold(code, now_held);
    give_frame_input(given);
    headless_hold_key(code, !now_held);
    check_both_pages();
}

void op_key_down(Input& in) {
    const int32_t code = in.i32();
    expect({});
    const int32_t result = key_down(code);
    check(result == 0 || result == -1, "key_down gave neither 0 nor -1");
    if (code < 0 || code >= key_count) {
        check(result == 0, "a code outside 0 to 127 read as held");
    } else {
        check(result == (given.down(code) ? -1 : 0),
              result == -1 ? "a key read as held that was not" : "a held key read as up");
    }
    check_both_pages();
}

// ---------------------------------------------------------------------------
// Steering operations.

bool is_whole(float v) { return std::isfinite(v) && std::trunc(v) == v; }

bool heading_in_range(int32_t heading) { return heading >= 0 && heading <= 359; }

// The turn steps for which a heading stays in 0 to 359 after one step: the
// wrap makes one correction each way, which covers these and no more.
bool moderate_turn(float turn_step) {
    return std::isfinite(turn_step) && turn_step >= -179 && turn_step <= 179;
}

// Distance moved, checked where everything is finite: the stored
// coordinates may each be off by half a unit in their last place.
void check_moved(float x0, float y0, float x1, float y1, float distance, const char* message) {
    if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1) &&
          std::isfinite(distance))) {
        return;
    }
    const long double dx = static_cast<long double>(x1) - x0;
    const long double dy = static_cast<long double>(y1) - y0;
    const long double moved = std::sqrt(dx * dx + dy * dy);
    const float ax = std::fabs(x1), ay = std::fabs(y1);
    const long double slack = (std::nextafter(ax, INFINITY) - ax) +
                              (std::nextafter(ay, INFINITY) - ay) + 1e-12L * std::fabs(distance);
    check(std::fabs(moved - std::fabs(static_cast<long double>(distance))) <= slack, message);
}

void op_drive(Input& in) {
    const Mover before = in.mover();
    const uint8_t keys = in.byte();
    const bool left = (keys & 1) != 0, right = (keys & 2) != 0, forward = (keys & 4) != 0;
    Mover m = before;
    drive(m, left, right, forward);
    check(same_bits(m.heading_rad, to_radians(m.heading)), "drive left heading_rad stale");
    check(same_bits(m.speed, before.speed) && same_bits(m.turn_step, before.turn_step),
          "drive changed speed or turn_step");
    if (!forward) {
        check(same_bits(m.x, before.x) && same_bits(m.y, before.y), "drive moved without forward");
    } else if (std::isfinite(m.heading_rad)) {
        check_moved(before.x, before.y, m.x, m.y, before.speed, "drive moved the wrong distance");
    }
    if (before.heading >= 0 && before.heading <= 360 && moderate_turn(before.turn_step)) {
        check(heading_in_range(m.heading), "drive left the heading outside 0 to 359");
        if (is_whole(before.turn_step)) {
            const int32_t s = static_cast<int32_t>(before.turn_step);
            const int32_t turned = before.heading + (right ? s : 0) - (left ? s : 0);
            check(((turned - m.heading) % 360 + 360) % 360 == 0,
                  "drive turned by the wrong amount");
        }
    }
}

void op_advance(Input& in) {
    const Mover before = in.mover();
    Mover m = before;
    advance(m);
    check(m.heading == before.heading && same_bits(m.heading_rad, before.heading_rad) &&
              same_bits(m.speed, before.speed) && same_bits(m.turn_step, before.turn_step),
          "advance changed more than the position");
    if (std::isfinite(before.heading_rad)) {
        check_moved(before.x, before.y, m.x, m.y, before.speed, "advance moved the wrong distance");
    }
}

void op_point_ahead(Input& in) {
    const Mover before = in.mover();
    const float distance = in.f32();
    const Mover m = before;
    const Point p = point_ahead(m, distance);
    check(same_mover(m, before), "point_ahead changed the mover");
    if (std::isfinite(before.heading_rad)) {
        check_moved(before.x, before.y, p.x, p.y, distance,
                    "point_ahead is the wrong distance away");
    }
}

int32_t degrees_apart(int32_t a, int32_t b) {
    const int32_t d = ((a - b) % 360 + 360) % 360;
    return d > 180 ? 360 - d : d;
}

void op_bearings(Input& in) {
    const float fx = in.f32(), fy = in.f32(), tx = in.f32(), ty = in.f32();
    const int32_t direct = bearing_direct(fx, fy, tx, ty);
    const int32_t polar = bearing_via_polar(fx, fy, tx, ty);
    const int32_t back = bearing_direct(tx, ty, fx, fy);
    if (!(std::isfinite(fx) && std::isfinite(fy) && std::isfinite(tx) && std::isfinite(ty))) {
        return;  // no direction; the calls only have to come back
    }
    check(direct >= 0 && direct <= 360, "bearing_direct outside 0 to 360");
    check(polar >= 0 && polar <= 360, "bearing_via_polar outside 0 to 360");
    if (fx == tx && fy == ty) {
        check(direct == 0, "bearing_direct of one point is not 0");
        check(polar == 90, "bearing_via_polar of one point is not 90");
        return;
    }
    // The two forms round different single-precision intermediates, so they
    // may land on neighbouring degrees (0 and 360 are neighbours).
    check(degrees_apart(direct, polar) <= 1, "the two bearing forms disagree");
    check(degrees_apart(direct, back + 180) <= 1, "the bearing back is not the opposite way");
}

// The net effect of one turn_toward for a whole turn step s from 1 to 179, a
// heading from 0 to 360 and a bearing from 0 to 360, by D = heading - bearing.
int32_t turned_heading(int32_t h, int32_t b, int32_t s) {
    const int32_t d = h - b;
    int32_t result;
    if (d == 0) {
        result = h;
    } else if (d >= 1 && d <= s - 1) {
        result = h;  // past the bearing anticlockwise and straight back
    } else if (d == s || d == -s) {
        result = b;
    } else if (d >= s + 1 && d <= 180) {
        result = h - s;
    } else if (d >= 181) {
        result = h + s;
    } else if (d <= -1 && d >= -(s - 1)) {
        result = h + s;  // overshoots into the dead band clockwise of the bearing
    } else if (d <= -(s + 1) && d >= -180) {
        result = h + s;
    } else {
        result = h - s;  // d from -181 to -360
    }
    if (result < 0) {
        result += 360;
    }
    if (result > 359) {
        result -= 360;
    }
    return result;
}

void check_turn(const Mover& before, int32_t bearing, int32_t heading, const char* name) {
    if (before.heading < 0 || before.heading > 360 || bearing < 0 || bearing > 360) {
        return;
    }
    const float s = before.turn_step;
    if (is_whole(s) && s >= 1 && s <= 179) {
        if (heading != turned_heading(before.heading, bearing, static_cast<int32_t>(s))) {
            std::fprintf(stderr, "fuzz_drawing: %s from %d toward %d by %g gave %d\n", name,
                         before.heading, bearing, static_cast<double>(s), heading);
            fail("turned to the wrong heading");
        }
    } else if (std::isfinite(s) && s >= 0 && s <= 179) {
        check(heading_in_range(heading), "turned outside 0 to 359");
    }
}

void op_turn_toward(Input& in) {
    const Mover before = in.mover();
    const int32_t bearing = in.i32();
    Mover m = before;
    turn_toward(m, bearing);
    Mover only_heading = before;
    only_heading.heading = m.heading;
    check(same_mover(m, only_heading), "turn_toward changed more than the heading");
    check_turn(before, bearing, m.heading, "turn_toward");
}

void op_pursue_step(Input& in) {
    const Mover before = in.mover();
    const int32_t bearing = in.i32();
    Mover m = before;
    pursue_step(m, bearing);
    Mover turned = before;
    turn_toward(turned, bearing);
    check(m.heading == turned.heading, "pursue_step turned differently from turn_toward");
    check(same_bits(m.heading_rad, to_radians(m.heading)), "pursue_step left heading_rad stale");
    check(same_bits(m.speed, before.speed) && same_bits(m.turn_step, before.turn_step),
          "pursue_step changed speed or turn_step");
    check_turn(before, bearing, m.heading, "pursue_step");
    check_moved(before.x, before.y, m.x, m.y, before.speed, "pursue_step moved the wrong distance");
}

void op_conversions(Input& in) {
    const int32_t degrees = in.i32();
    const float radians = in.f32();
    const float r = to_radians(degrees);
    static_cast<void>(to_whole_degrees(radians));
    const int32_t wrapped = wrap_heading(degrees);
    if (degrees >= -100000 && degrees <= 100000) {
        check(to_whole_degrees(r) == degrees, "degrees to radians and back changed the value");
    }
    if (degrees >= -360 && degrees <= 719) {
        check(heading_in_range(wrapped), "wrap_heading outside 0 to 359");
        check((degrees - wrapped) % 360 == 0, "wrap_heading changed the direction");
    }
}

struct Operation {
    const char* name;
    void (*run)(Input&);
    bool looks;  // compares the pages afterwards
};

constexpr Operation operations[] = {
    {"draw_line", op_draw_line, true},
    {"draw_circle", op_draw_circle, true},
    {"draw_text", op_draw_text, true},
    {"clear_screen", op_clear_screen, true},
    {"set_pages", op_set_pages, true},
    {"lock_screen", op_lock_screen, true},
    {"unlock_screen", op_unlock_screen, true},
    {"hold key", op_hold_key, true},
    {"key_down", op_key_down, true},
    {"drive", op_drive, false},
    {"advance", op_advance, false},
    {"point_ahead", op_point_ahead, false},
    {"bearings", op_bearings, false},
    {"turn_toward", op_turn_toward, false},
    {"pursue_step", op_pursue_step, false},
    {"conversions", op_conversions, false},
};
constexpr size_t operation_count = sizeof operations / sizeof operations[0];

bool started = false;

// The first input opens the screen; the check against the shadow, which
// starts as blank pages, is the check of open_screen.
void open_the_screen() {
    for (auto& page : shadow) {
        for (uint32_t& pixel : page) {
            pixel = background_colour;
        }
    }
    headless_release_all_keys();
    open_screen(ScreenMode::full_screen);
    reset_model();
    start_watch();
    op_name = "open_screen";
    check_numbers();
    take_changes(0, pixel_count, {});
}

// Brings the screen back to the state open_screen leaves it in, through the
// facility's own operations, and checks that it is: both pages blank, page
// numbers 0, the screen unlocked and every key up.
NOT_TRACED void reopen_the_screen() {
    op_name = "reset for the next input";
    headless_release_all_keys();
    give_frame_input(no_keys);
    unlock_screen();
    reset_model();
    for (const int32_t page : {1, 0}) {
        set_pages(page, 0);
        expected_work = page;
        check_both_pages();
        Allowed allowed;
        allowed.shape = Shape::clear;
        expect(allowed);
        clear_screen();
        check_drawing(allowed);
    }
    check(inked_on_page[0] == 0 && inked_on_page[1] == 0, "a page is not blank");
    lock_screen();
    for (int32_t code = 0; code < key_count; ++code) {
        check(key_down(code) == 0, "a key reads as held");
    }
    unlock_screen();
    check_both_pages();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    op_number = 0;
    if (!started) {
        open_the_screen();
        started = true;
    }
    Input in(data, size);
    while (!in.at_end()) {
        ++op_number;
        const Operation& op = operations[in.byte() % operation_count];
        op_name = op.name;
        just_looked = just_looked && op.looks;
        op.run(in);
    }
    // Catches what the steering operations at the end might have written.
    op_name = "end of input";
    check_both_pages();
    reopen_the_screen();
    return 0;
}
