#include "steering/steering.h"

#include <cmath>
#include <limits>

// The results are those of the wide expressions written out in each
// operation below. Where a shortcut is taken (a table, whole-number or
// double-precision arithmetic), it is one that gives the same bits, and the
// wide expression still decides every case the shortcut cannot vouch for.

namespace {

// 32-bit arithmetic that wraps instead of overflowing: headings and bearings
// stay small in the programs, but the operations accept any 32-bit value.
int32_t wrapping_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<int64_t>(a) + static_cast<int64_t>(b));
}

int32_t wrapping_sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<int64_t>(a) - static_cast<int64_t>(b));
}

bool in_int32(int64_t value) {
    return value >= std::numeric_limits<int32_t>::min() &&
           value <= std::numeric_limits<int32_t>::max();
}

// The difference of two coordinates. Equal coordinates give +0 even where
// their signs of zero differ, as -0 - +0 would otherwise be -0 and turn
// atan2 half a turn round.
wide difference(float a, float b) {
    return (static_cast<wide>(a) - static_cast<wide>(b)) + static_cast<wide>(0);
}

// a - b in double precision, +0 for equal values as difference gives it,
// where that is exact (unless the two lie some 2^28 apart in magnitude, or
// one is not finite): then it is the wide difference too. The rounding
// error of the sum, found without rounding, tells.
bool exact_difference(float a, float b, double& out) {
    const double x = a;
    const double y = -static_cast<double>(b);
    const double sum = x + y;
    const double y_part = sum - x;
    const double x_part = sum - y_part;
    const double error = (x - x_part) + (y - y_part);
    out = sum + 0.0;
    return error == 0.0;
}

// Sine, cosine and the arctangent to double precision, which is all the
// single-precision results need, and several times cheaper than the
// extended-precision functions. The arithmetic around them stays wide.
wide sine(float angle) { return std::sin(static_cast<double>(angle)); }
wide cosine(float angle) { return std::cos(static_cast<double>(angle)); }
wide arctangent(wide y, wide x) {
    return std::atan2(static_cast<double>(y), static_cast<double>(x));
}

float radians_of(int32_t degrees) {
    return static_cast<float>(static_cast<wide>(degrees) * static_cast<wide>(pi_approx) /
                              static_cast<wide>(180));
}

// After a steering step the heading is a whole degree from 0 to 359, so
// heading_rad and its sine and cosine take only 360 values each. Computed
// once by the very expressions a step would use, the tables hold exactly
// the values that step would compute, at the price of a load.
struct HeadingTable {
    float radians[360];
    double sine[360];
    double cosine[360];
};

[[gnu::noinline, gnu::cold]] HeadingTable make_heading_table() {
    HeadingTable table{};
    for (int32_t h = 0; h < 360; ++h) {
        // Read back through a volatile so that the compiler cannot fold the
        // sine and cosine with its own arithmetic, which may round the last
        // bit differently from the library that every other step calls.
        volatile float stored = radians_of(h);
        const float radians = stored;
        table.radians[h] = radians;
        table.sine[h] = std::sin(static_cast<double>(radians));
        table.cosine[h] = std::cos(static_cast<double>(radians));
    }
    return table;
}

// Built on first use rather than at static initialisation, so that a caller
// in another file's initialiser cannot find it empty.
inline const HeadingTable& heading_table() {
    static const HeadingTable table = make_heading_table();
    return table;
}

bool in_table(int32_t heading) { return heading >= 0 && heading < 360; }

// from + sign * step rounded to a whole number, as every turn is. A step
// that is a whole number (all the programs use) needs no rounding at all:
// the integer sum is the rounded wide sum, and it lies outside 32 bits
// exactly where that sum would give INT32_MIN.
class Turn {
   public:
    explicit Turn(float step) : step_(step) {
        if (step >= -0x1p31f && step <= 0x1p31f) {
            whole_step_ = static_cast<int64_t>(step);
            whole_ = static_cast<float>(whole_step_) == step;
        }
    }

    int32_t operator()(int32_t from, int sign) const {
        if (whole_) {
            const int64_t turned = from + sign * whole_step_;
            return in_int32(turned) ? static_cast<int32_t>(turned)
                                    : std::numeric_limits<int32_t>::min();
        }
        return round_to_int32(static_cast<wide>(from) + sign * static_cast<wide>(step_));
    }

   private:
    float step_;
    int64_t whole_step_ = 0;
    bool whole_ = false;
};

// Each test reads the heading as the test before it left it, and the wrap
// comes only at the end. A heading less than a turn step anticlockwise of the
// bearing therefore overshoots to the clockwise side and stays there, and a
// heading within a turn step clockwise of it is turned past it by the first
// pair of tests and straight back by the second: the rule has a dead band on
// the clockwise side only.
inline int32_t turned_toward(int32_t heading, int32_t bearing, float turn_step) {
    int32_t h = heading;
    const int32_t b = bearing;
    const Turn turned(turn_step);
    if (h > b) {
        if (wrapping_add(wrapping_sub(b, h), 360) >= wrapping_sub(h, b)) {
            h = turned(h, -1);
        }
        if (wrapping_add(wrapping_sub(b, h), 360) < wrapping_sub(h, b)) {
            h = turned(h, +1);
        }
    }
    if (h < b) {
        if (wrapping_add(wrapping_sub(h, b), 360) >= wrapping_sub(b, h)) {
            h = turned(h, +1);
        }
        if (wrapping_add(wrapping_sub(h, b), 360) < wrapping_sub(b, h)) {
            h = turned(h, -1);
        }
    }
    return wrap_heading(h);
}

// round(180 r / 3.141593). r times 180 / 3.141593, both rounded to double
// precision, is within 2^-27 of the exact quotient below 2^24, and the wide
// quotient is closer still; so unless the product lies within 2^-20 of a
// half, both round to the same whole number. Adding and taking away
// 1.5 * 2^52 rounds it to nearest, ties to even, without a call. Near a
// half, and for NaN and vast angles, the wide quotient decides.
inline int32_t whole_degrees_of(float radians) {
    constexpr double degrees_per_radian = 180.0 / pi_approx;
    const double quotient = static_cast<double>(radians) * degrees_per_radian;
    if (quotient > -0x1p24 && quotient < 0x1p24) {
        constexpr double round_shift = 0x1.8p52;
        const double nearest = (quotient + round_shift) - round_shift;
        const double off = quotient - nearest;
        constexpr double margin = 0.5 - 0x1p-20;
        if (off > -margin && off < margin) {
            return static_cast<int32_t>(nearest);
        }
    }
    return round_to_int32(static_cast<wide>(180) * static_cast<wide>(radians) /
                          static_cast<wide>(pi_approx));
}

void move_along(Mover& mover, wide sine_of_heading, wide cosine_of_heading) {
    mover.x = static_cast<float>(mover.x + sine_of_heading * mover.speed);
    mover.y = static_cast<float>(mover.y - cosine_of_heading * mover.speed);
}

// heading_rad refreshed from the heading, then, if asked, one advance along
// it. Headings outside 0 to 359, which only a hostile starting value leaves
// after a step, are computed as the tables were.
inline void refresh_radians(Mover& mover, bool then_advance) {
    const int32_t h = mover.heading;
    if (in_table(h)) {
        const HeadingTable& table = heading_table();
        mover.heading_rad = table.radians[h];
        if (then_advance) {
            move_along(mover, table.sine[h], table.cosine[h]);
        }
        return;
    }
    mover.heading_rad = radians_of(h);
    if (then_advance) {
        advance(mover);
    }
}

}  // namespace

int32_t round_to_int32(wide value) {
    // The process rounds to nearest, ties to even. rint may raise the inexact
    // flag, which is masked; nearbyint would save and restore the whole
    // floating-point environment for every call.
    const wide rounded = std::rint(value);
    if (!(rounded >= static_cast<wide>(std::numeric_limits<int32_t>::min()) &&
          rounded <= static_cast<wide>(std::numeric_limits<int32_t>::max()))) {
        return std::numeric_limits<int32_t>::min();
    }
    // Through a double, exact for every whole number in range: converting
    // the wide value directly would switch the x87 to truncation and back,
    // which stalls it, in every call.
    return static_cast<int32_t>(static_cast<double>(rounded));
}

float to_radians(int32_t degrees) {
    return in_table(degrees) ? heading_table().radians[degrees] : radians_of(degrees);
}

int32_t to_whole_degrees(float radians) { return whole_degrees_of(radians); }

int32_t wrap_heading(int32_t heading) {
    if (heading < 0) {
        heading = wrapping_add(heading, 360);
    }
    if (heading > 359) {
        heading = wrapping_sub(heading, 360);
    }
    return heading;
}

void drive(Mover& mover, bool left, bool right, bool forward) {
    const Turn turned(mover.turn_step);
    if (left) {
        mover.heading = turned(mover.heading, -1);
    }
    if (right) {
        mover.heading = turned(mover.heading, +1);
    }
    mover.heading = wrap_heading(mover.heading);
    refresh_radians(mover, forward);
}

void advance(Mover& mover) {
    mover.x = static_cast<float>(mover.x + sine(mover.heading_rad) * mover.speed);
    mover.y = static_cast<float>(mover.y - cosine(mover.heading_rad) * mover.speed);
}

Point point_ahead(const Mover& mover, float distance) {
    return {static_cast<float>(mover.x + sine(mover.heading_rad) * distance),
            static_cast<float>(mover.y - cosine(mover.heading_rad) * distance)};
}

int32_t bearing_direct(float from_x, float from_y, float to_x, float to_y) {
    // The second argument is from_y - to_y itself, so that coinciding points
    // give atan2(+0, +0) = 0 rather than atan2(+0, -0) = pi.
    double dx_exact;
    double dy_exact;
    float theta;
    if (exact_difference(to_x, from_x, dx_exact) && exact_difference(from_y, to_y, dy_exact)) {
        theta = static_cast<float>(std::atan2(dx_exact, dy_exact));
    } else {
        const wide dx = difference(to_x, from_x);
        const wide dy = difference(from_y, to_y);
        theta = static_cast<float>(arctangent(dx, dy));
    }
    if (theta < 0) {
        theta = static_cast<float>(static_cast<wide>(two_pi_approx) + theta);
    }
    return whole_degrees_of(theta);
}

int32_t bearing_via_polar(float from_x, float from_y, float to_x, float to_y) {
    // The polar angle, anticlockwise from the x axis on the screen, turned
    // into a compass heading. Coinciding points give atan2(-0, +0) = -0 and
    // so a bearing of 90.
    double up_exact;
    double across_exact;
    float phi;
    if (exact_difference(to_y, from_y, up_exact) && exact_difference(to_x, from_x, across_exact)) {
        phi = static_cast<float>(std::atan2(up_exact * -1.0, across_exact));
    } else {
        const wide up = difference(to_y, from_y) * static_cast<wide>(-1.0);
        const wide across = difference(to_x, from_x);
        phi = static_cast<float>(arctangent(up, across));
    }
    float theta = static_cast<float>(static_cast<wide>(half_pi_approx) - phi);
    if (theta < 0) {
        theta = static_cast<float>(static_cast<wide>(two_pi_approx) + theta);
    }
    return whole_degrees_of(theta);
}

void turn_toward(Mover& mover, int32_t bearing) {
    mover.heading = turned_toward(mover.heading, bearing, mover.turn_step);
}

void pursue_step(Mover& mover, int32_t bearing) {
    mover.heading = turned_toward(mover.heading, bearing, mover.turn_step);
    refresh_radians(mover, true);
}
