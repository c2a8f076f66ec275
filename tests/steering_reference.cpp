// The steering core as it stood before its tables and whole-step turns: every
// operation computed afresh, in the extended arithmetic throughout. Kept as
// the reference that the faster core must match bit for bit.
#include "tests/steering_reference.h"

#include <cmath>
#include <limits>

namespace reference {

namespace {

// 32-bit arithmetic that wraps instead of overflowing: headings and bearings
// stay small in the programs, but the operations accept any 32-bit value.
int32_t wrapping_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<int64_t>(a) + static_cast<int64_t>(b));
}

int32_t wrapping_sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<int64_t>(a) - static_cast<int64_t>(b));
}

// The difference of two coordinates. Equal coordinates give +0 even where
// their signs of zero differ, as -0 - +0 would otherwise be -0 and turn
// atan2 half a turn round.
wide difference(float a, float b) {
    return (static_cast<wide>(a) - static_cast<wide>(b)) + static_cast<wide>(0);
}

// Sine, cosine and the arctangent to double precision, which is all the
// single-precision results need, and several times cheaper than the
// extended-precision functions. The arithmetic around them stays wide.
wide sine(float angle) { return std::sin(static_cast<double>(angle)); }
wide cosine(float angle) { return std::cos(static_cast<double>(angle)); }
wide arctangent(wide y, wide x) {
    return std::atan2(static_cast<double>(y), static_cast<double>(x));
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
    return static_cast<int32_t>(rounded);
}

float to_radians(int32_t degrees) {
    return static_cast<float>(static_cast<wide>(degrees) * static_cast<wide>(pi_approx) /
                              static_cast<wide>(180));
}

int32_t to_whole_degrees(float radians) {
    return round_to_int32(static_cast<wide>(180) * static_cast<wide>(radians) /
                          static_cast<wide>(pi_approx));
}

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
    if (left) {
        mover.heading = round_to_int32(static_cast<wide>(mover.heading) - mover.turn_step);
    }
    if (right) {
        mover.heading = round_to_int32(static_cast<wide>(mover.heading) + mover.turn_step);
    }
    mover.heading = wrap_heading(mover.heading);
    mover.heading_rad = to_radians(mover.heading);
    if (forward) {
        reference::advance(mover);
    }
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
    const wide dx = difference(to_x, from_x);
    const wide dy = difference(from_y, to_y);
    float theta = static_cast<float>(arctangent(dx, dy));
    if (theta < 0) {
        theta = static_cast<float>(static_cast<wide>(two_pi_approx) + theta);
    }
    return to_whole_degrees(theta);
}

int32_t bearing_via_polar(float from_x, float from_y, float to_x, float to_y) {
    // The polar angle, anticlockwise from the x axis on the screen, turned
    // into a compass heading. Coinciding points give atan2(-0, +0) = -0 and
    // so a bearing of 90.
    const wide up = difference(to_y, from_y) * static_cast<wide>(-1.0);
    const wide across = difference(to_x, from_x);
    const float phi = static_cast<float>(arctangent(up, across));
    float theta = static_cast<float>(static_cast<wide>(half_pi_approx) - phi);
    if (theta < 0) {
        theta = static_cast<float>(static_cast<wide>(two_pi_approx) + theta);
    }
    return to_whole_degrees(theta);
}

// Each test reads the heading as the test before it left it, and the wrap
// comes only at the end. A heading less than a turn step anticlockwise of the
// bearing therefore overshoots to the clockwise side and stays there, and a
// heading within a turn step clockwise of it is turned past it by the first
// pair of tests and straight back by the second: the rule has a dead band on
// the clockwise side only.
void turn_toward(Mover& mover, int32_t bearing) {
    int32_t h = mover.heading;
    const int32_t b = bearing;
    const float s = mover.turn_step;
    auto turned = [&](int32_t from, int sign) {
        return round_to_int32(static_cast<wide>(from) + sign * static_cast<wide>(s));
    };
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
    mover.heading = wrap_heading(h);
}

void pursue_step(Mover& mover, int32_t bearing) {
    reference::turn_toward(mover, bearing);
    mover.heading_rad = to_radians(mover.heading);
    reference::advance(mover);
}

}  // namespace reference
