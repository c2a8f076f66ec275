// Fuzz target over the drawing operations, the key table and the steering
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
//   7  hold key      u8 code (0 to 255), u8 held (bit 0)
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
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "display/display.h"
#include "platform/headless/headless.h"
#include "steering/steering.h"

// The page checks compare every pixel after every operation; traced by the
// fuzzer's comparison hooks they would cost a hundred times what the
// operations do, and their branches say nothing about the code under test.
#if defined(__clang__)
#define NOT_TRACED __attribute__((no_sanitize("coverage")))
#else
#define NOT_TRACED
#endif

namespace {

constexpr int32_t page_size = screen_width * screen_height;
constexpr int32_t block_width = 32;  // pixels compared at once within a changed row
static_assert(screen_width % block_width == 0);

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
uint32_t blank_page[page_size];
int32_t expected_work = 0;
int32_t expected_visible = 0;
bool locked = false;

// What each key may read as. The facility samples the keyboard whenever the
// screen is not locked, so while it is unlocked a key may come to read as any
// state it has been in; while it is locked nothing changes. A poll outside
// the lock takes a fresh sample of the whole keyboard.
constexpr uint8_t may_read_up = 1;
constexpr uint8_t may_read_held = 2;
bool held[key_count];
uint8_t may_read[key_count];

uint8_t state_bit(bool is_held) { return is_held ? may_read_held : may_read_up; }

void reset() {
    headless_release_all_keys();
    open_screen(screen_width, screen_height, 32, 2, 1, 0);
    for (auto& page : shadow) {
        std::memcpy(page, blank_page, sizeof page);
    }
    expected_work = 0;
    expected_visible = 0;
    locked = false;
    for (int32_t code = 0; code < key_count; ++code) {
        held[code] = false;
        may_read[code] = may_read_up;
    }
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
};

// Position to pixel: nearest whole number, halves away from zero, the sum
// formed in double.
long double pixel_of(float v) {
    const double shifted = v > 0 ? static_cast<double>(v) + 0.5 : static_cast<double>(v) - 0.5;
    return std::trunc(static_cast<long double>(shifted));
}

NOT_TRACED bool may_set(const Allowed& allowed, int32_t x, int32_t y, Colour value) {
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
            return value == allowed.colour && x >= allowed.left && x <= allowed.right &&
                   y >= allowed.top && y <= allowed.bottom;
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

int last_look_at_both = 0;  // the operation after which both pages were last compared

void check_numbers() {
    check(screen_is_open(), "the screen closed");
    check(work_page_number() == expected_work, "the work page changed");
    check(visible_page_number() == expected_visible, "the visible page changed");
}

// Compares a page with its shadow and takes in every change allowed.
NOT_TRACED void check_page(int32_t page, const Allowed& allowed) {
    const uint32_t* live = page_pixels(page);
    uint32_t* kept = shadow[page];
    if (std::memcmp(live, kept, sizeof shadow[page]) == 0) {
        return;
    }
    if (page != expected_work) {
        std::fprintf(stderr, "fuzz_drawing: page %d changed since operation %d\n", page,
                     last_look_at_both);
        fail("a page other than the work page changed");
    }
    for (int32_t y = 0; y < screen_height; ++y) {
        const uint32_t* live_row = live + y * screen_width;
        uint32_t* kept_row = kept + y * screen_width;
        if (std::memcmp(live_row, kept_row, screen_width * sizeof(uint32_t)) == 0) {
            continue;
        }
        for (int32_t block = 0; block < screen_width; block += block_width) {
            if (std::memcmp(live_row + block, kept_row + block, sizeof(uint32_t) * block_width) ==
                0) {
                continue;
            }
            for (int32_t x = block; x < block + block_width; ++x) {
                if (live_row[x] != kept_row[x]) {
                    if (!may_set(allowed, x, y, live_row[x])) {
                        std::fprintf(stderr,
                                     "fuzz_drawing: pixel (%d, %d) of page %d became 0x%08X\n", x,
                                     y, page, live_row[x]);
                        fail("a pixel changed that the operation may not set");
                    }
                    kept_row[x] = live_row[x];
                }
            }
        }
    }
}

// After a drawing operation: only the work page is compared. Nothing may
// write the other page, so a stray write there stays until it is looked at,
// whenever the work page changes hands and at the end of the input.
void check_drawing(const Allowed& allowed) {
    check_numbers();
    check_page(expected_work, allowed);
    if (allowed.shape == Shape::clear) {
        check(std::memcmp(page_pixels(expected_work), blank_page, sizeof blank_page) == 0,
              "clear_screen left a pixel that is not the background");
    }
}

void check_both_pages() {
    check_numbers();
    check_page(expected_work ^ 1, {});
    check_page(expected_work, {});
    last_look_at_both = op_number;
}

// ---------------------------------------------------------------------------
// Display operations.

void op_draw_line(Input& in) {
    const float x1 = in.f32(), y1 = in.f32(), x2 = in.f32(), y2 = in.f32();
    const Colour colour = in.u32();
    draw_line(x1, y1, x2, y2, colour);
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
    } else {
        allowed.shape = Shape::anywhere;  // no position: only the colour is known
    }
    check_drawing(allowed);
}

void op_draw_circle(Input& in) {
    const float x = in.f32(), y = in.f32(), radius = in.f32();
    const Colour colour = in.u32();
    draw_circle(x, y, radius, colour);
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
    check_drawing(allowed);
}

void op_draw_text(Input& in) {
    const float x = in.f32(), y = in.f32();
    const std::string_view text = in.bytes(in.byte());
    const Colour colour = in.u32();
    draw_text(x, y, text, colour);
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
    check_drawing(allowed);
}

void op_clear_screen(Input&) {
    clear_screen();
    Allowed allowed;
    allowed.shape = Shape::clear;
    check_drawing(allowed);
}

void op_set_pages(Input& in) {
    int32_t work = in.i32(), visible = in.i32();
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
    lock_screen();
    locked = true;
    check_numbers();
}

void op_unlock_screen(Input&) {
    unlock_screen();
    locked = false;
    for (int32_t code = 0; code < key_count; ++code) {
        may_read[code] |= state_bit(held[code]);
    }
    check_numbers();
}

void op_hold_key(Input& in) {
    const int32_t code = in.byte();
    const bool now_held = (in.byte() & 1) != 0;
    headless_hold_key(code, now_held);
    if (code < key_count) {
        held[code] = now_held;
        if (!locked) {
            may_read[code] |= state_bit(now_held);
        }
    }
    check_numbers();
}

void op_key_down(Input& in) {
    const int32_t code = in.i32();
    const int32_t result = key_down(code);
    check(result == 0 || result == -1, "key_down gave neither 0 nor -1");
    if (code < 0 || code >= key_count) {
        check(result == 0, "a code outside 0 to 127 read as held");
    } else {
        if (!locked) {
            for (int32_t other = 0; other < key_count; ++other) {
                may_read[other] = state_bit(held[other]);
            }
        }
        check((may_read[code] & state_bit(result == -1)) != 0,
              result == -1 ? "a key read as held that was not" : "a held key read as up");
        // Within one hold of the lock every poll of a key reads the same.
        may_read[code] = state_bit(result == -1);
    }
    check_numbers();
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
};

constexpr Operation operations[] = {
    {"draw_line", op_draw_line},
    {"draw_circle", op_draw_circle},
    {"draw_text", op_draw_text},
    {"clear_screen", op_clear_screen},
    {"set_pages", op_set_pages},
    {"lock_screen", op_lock_screen},
    {"unlock_screen", op_unlock_screen},
    {"hold key", op_hold_key},
    {"key_down", op_key_down},
    {"drive", op_drive},
    {"advance", op_advance},
    {"point_ahead", op_point_ahead},
    {"bearings", op_bearings},
    {"turn_toward", op_turn_toward},
    {"pursue_step", op_pursue_step},
    {"conversions", op_conversions},
};
constexpr size_t operation_count = sizeof operations / sizeof operations[0];

bool started = false;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!started) {
        for (uint32_t& pixel : blank_page) {
            pixel = background_colour;
        }
        started = true;
    }
    reset();
    op_number = 0;
    op_name = "open_screen";
    check_both_pages();
    Input in(data, size);
    while (!in.at_end()) {
        ++op_number;
        const Operation& op = operations[in.byte() % operation_count];
        op_name = op.name;
        op.run(in);
    }
    // Catches what the last operations wrote where no check since has looked.
    op_name = "end of input";
    check_both_pages();
    return 0;
}
