#include "bench/naive_steering.h"

#include <cmath>

// Kept out of line in a file of its own, as the steering core is, so that
// neither side of the comparison is inlined into the benchmark's loop.
namespace naive {

namespace {

int32_t rounded(double value) { return static_cast<int32_t>(std::lrint(value)); }

}  // namespace

int32_t bearing_direct(float from_x, float from_y, float to_x, float to_y) {
    const double dx = static_cast<double>(to_x) - from_x;
    const double dy = static_cast<double>(from_y) - to_y;
    float theta = static_cast<float>(std::atan2(dx, dy));
    if (theta < 0) {
        theta = static_cast<float>(two_pi_approx + theta);
    }
    return rounded(180.0 * theta / pi_approx);
}

void pursue_step(Mover& mover, int32_t bearing) {
    int32_t h = mover.heading;
    const int32_t b = bearing;
    const double s = mover.turn_step;
    if (h > b) {
        if (b - h + 360 >= h - b) {
            h = rounded(h - s);
        }
        if (b - h + 360 < h - b) {
            h = rounded(h + s);
        }
    }
    if (h < b) {
        if (h - b + 360 >= b - h) {
            h = rounded(h + s);
        }
        if (h - b + 360 < b - h) {
            h = rounded(h - s);
        }
    }
    if (h < 0) {
        h += 360;
    }
    if (h > 359) {
        h -= 360;
    }
    mover.heading = h;
    mover.heading_rad = static_cast<float>(h * pi_approx / 180.0);
    mover.x = static_cast<float>(mover.x +
                                 std::sin(static_cast<double>(mover.heading_rad)) * mover.speed);
    mover.y = static_cast<float>(mover.y -
                                 std::cos(static_cast<double>(mover.heading_rad)) * mover.speed);
}

}  // namespace naive
