// Heading-based steering: the Mover record and the pure operations that turn
// and move it. Headings are whole degrees, 0 pointing up the screen and growing
// clockwise; positions are pixels with y growing downwards.
//
// Every result is that of evaluating each expression in extended precision
// (`wide`) and rounding to single precision or to a whole number only where
// it is stored, so that the results are the same on every platform that has
// a wide enough long double. The steering step takes shortcuts (tables,
// whole-number and double-precision arithmetic) only where they give the
// very same bits.
#pragma once

#include <cstdint>

struct Mover {
    float x;
    float y;
    int32_t heading;    // whole degrees, 0 to 359 after every steering step
    float heading_rad;  // refreshed from heading by drive and pursue_step
    float speed;        // pixels per advance
    float turn_step;    // degrees per turn
};

struct Point {
    float x;
    float y;
};

using wide = long double;

// The six-decimal value the whole system uses for pi, and its exact double
// and half (as doubles).
inline constexpr double pi_approx = 3.141593;
inline constexpr double two_pi_approx = 6.283186;
inline constexpr double half_pi_approx = 1.5707965;

// Round to the nearest whole number, halves to even. NaN and values outside
// the 32-bit range give INT32_MIN, the integer-indefinite value of the x87.
int32_t round_to_int32(wide value);

float to_radians(int32_t degrees);
int32_t to_whole_degrees(float radians);
int32_t wrap_heading(int32_t heading);

// Steering of the object the user drives: turn for Left, then for Right, wrap,
// refresh heading_rad, and advance while forward is held.
void drive(Mover& mover, bool left, bool right, bool forward);
void advance(Mover& mover);
Point point_ahead(const Mover& mover, float distance);

// The bearing from (from_x, from_y) to (to_x, to_y), 0 to 360 inclusive.
int32_t bearing_direct(float from_x, float from_y, float to_x, float to_y);
int32_t bearing_via_polar(float from_x, float from_y, float to_x, float to_y);

// Turn by turn_step toward the bearing, the shorter way round; see the notes
// in steering.cpp for the dead band this leaves on the clockwise side.
void turn_toward(Mover& mover, int32_t bearing);
void pursue_step(Mover& mover, int32_t bearing);
