/*
 * Checks the steering core against expected values, from rounding and conversions up through
 * bearings to turning and moving. Many tests build a mover with mover_at, call one operation and
 * compare the fields it sets, exactly where possible and with a small tolerance where sine and
 * cosine leave a remainder. Turning is checked both for single calls and over repeated ones, since
 * a mover may settle beside its bearing or swing about it. The last test compares no results and
 * needs only to run to its end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "steering/steering.h"

namespace {

// Radians are derived from the heading so that advance and point_ahead can be called at once.
// Unless a test says otherwise, the mover goes 4 pixels and turns 3 degrees a call.
Mover mover_at(float x, float y, int32_t heading, float speed = 4, float turn_step = 3) {
    return {x, y, heading, to_radians(heading), speed, turn_step};
}

TEST(Rounding, HalvesGoToEven) {
    struct Case {
        wide value;
        int32_t expected;
    };
    // 2.5 to 2 together with 3.5 to 4 rules out both rounding halves up and cutting off the
    // fraction.
    const Case cases[] = {{2.5L, 2}, {3.5L, 4}, {-2.5L, -2}, {-3.5L, -4},  {0.5L, 0},
                          {1.5L, 2}, {2.4L, 2}, {-0.4L, 0},  {359.6L, 360}};
    for (const Case& c : cases) {
        EXPECT_EQ(round_to_int32(c.value), c.expected) << static_cast<double>(c.value);
    }
}

TEST(Rounding, NaNAndOverflowGiveTheIndefiniteValue) {
    EXPECT_EQ(round_to_int32(NAN), INT32_MIN);
    EXPECT_EQ(round_to_int32(1e30L), INT32_MIN);
    EXPECT_EQ(round_to_int32(-1e30L), INT32_MIN);
    EXPECT_EQ(round_to_int32(2147483647.0L), INT32_MAX);
}

TEST(Conversions, RadiansUseTheSixDecimalPi) {
    EXPECT_EQ(to_radians(20), static_cast<float>(0.3490659L));
    EXPECT_EQ(to_radians(90), static_cast<float>(1.5707965L));
    EXPECT_EQ(to_radians(180), static_cast<float>(3.141593L));
    EXPECT_EQ(to_radians(360), static_cast<float>(6.283186L));
    EXPECT_EQ(to_radians(0), 0.0f);
    for (int32_t d = 0; d <= 360; ++d) {
        EXPECT_EQ(to_whole_degrees(to_radians(d)), d);
    }
}

TEST(WrapHeading, OneCorrectionEachWay) {
    // One correction suffices from -360 to 719; a heading of 720 would come out as 360.
    const std::pair<int32_t, int32_t> cases[] = {{-3, 357}, {-360, 0}, {0, 0},    {359, 359},
                                                 {360, 0},  {362, 2},  {719, 359}};
    for (auto [in, out] : cases) {
        EXPECT_EQ(wrap_heading(in), out) << in;
    }
}

TEST(Drive, TurnsWrapsAndRefreshesRadians) {
    struct Case {
        int32_t heading;
        bool left, right;
        int32_t expected;
    };
    // With a step of 3, 0 - 3 = -3 wraps to 357 and 359 + 3 = 362 wraps to 2. Both keys cancel,
    // and the last row shows that 360 is wrapped even when no key is down.
    const Case cases[] = {{0, true, false, 357},
                          {358, false, true, 1},
                          {100, true, true, 100},
                          {359, false, true, 2},
                          {360, false, false, 0}};
    for (const Case& c : cases) {
        Mover m = mover_at(320, 220, c.heading);
        m.heading_rad = 99.0f;  // stale: drive refreshes it in every call
        drive(m, c.left, c.right, false);
        EXPECT_EQ(m.heading, c.expected) << c.heading;
        EXPECT_EQ(m.heading_rad, to_radians(c.expected));
        EXPECT_EQ(m.x, 320.0f);
        EXPECT_EQ(m.y, 220.0f);
    }
}

TEST(Drive, ForwardMovesAlongTheNewHeading) {
    Mover m = mover_at(320, 220, 3);
    // Moving along the old heading of 3 would put x near 320.21 and fail the check below.
    drive(m, true, false, true);  // turned to 0, then forward
    EXPECT_EQ(m.heading, 0);
    EXPECT_FLOAT_EQ(m.x, 320.0f);
    EXPECT_FLOAT_EQ(m.y, 216.0f);
}

TEST(Advance, MovesSpeedPixelsAlongTheHeading) {
    struct Case {
        int32_t heading;
        float x, y;
    };
    const Case cases[] = {{0, 320, 216}, {90, 324, 220}, {180, 320, 224}, {270, 316, 220}};
    for (const Case& c : cases) {
        Mover m = mover_at(320, 220, c.heading);
        advance(m);
        EXPECT_NEAR(m.x, c.x, 1e-4) << c.heading;
        EXPECT_NEAR(m.y, c.y, 1e-4) << c.heading;
    }
}

TEST(PointAhead, LeavesTheMoverAlone) {
    const Mover m = mover_at(320, 220, 0);
    const Point p = point_ahead(m, 20);
    EXPECT_EQ(p.x, 320.0f);
    EXPECT_EQ(p.y, 200.0f);
    const Point q = point_ahead(mover_at(320, 220, 90), 20);
    EXPECT_NEAR(q.x, 340.0f, 1e-4);
    EXPECT_NEAR(q.y, 220.0f, 1e-4);
}

// Where a target lies from (200, 200), as an angle clockwise from straight up.
Point target_at(double degrees, double distance = 100) {
    // Takes pi from the maths library, so the targets do not depend on the constant the core uses.
    const double r = degrees * M_PI / 180.0;
    return {static_cast<float>(200 + std::sin(r) * distance),
            static_cast<float>(200 - std::cos(r) * distance)};
}

TEST(Bearing, BothFormsAgreeAwayFromCoincidingPoints) {
    struct Case {
        Point target;
        int32_t expected;
    };
    // Bearings are not wrapped: -0.3 is 359.7, which rounds to 360, while 0.3 rounds to 0. For
    // (320, 220) the offset is 120 across and 20 down, about 90 + 9.46 degrees, hence 99.
    const Case cases[] = {
        {{320, 220}, 99},        {{200, 100}, 0},         {{300, 200}, 90},
        {{200, 300}, 180},       {{100, 200}, 270},       {target_at(-0.3), 360},
        {target_at(-0.6), 359},  {target_at(0.3), 0},     {target_at(45), 45},
        {target_at(225.2), 225}, {target_at(359.4), 359}, {target_at(180.4), 180},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bearing_direct(200, 200, c.target.x, c.target.y), c.expected)
            << c.target.x << "," << c.target.y;
        EXPECT_EQ(bearing_via_polar(200, 200, c.target.x, c.target.y), c.expected)
            << c.target.x << "," << c.target.y;
    }
}

TEST(Bearing, CoincidingPointsDiffer) {
    // With no direction to measure, one form yields the zero angle from straight up and the other
    // the zero angle from the x axis, which is compass 90.
    EXPECT_EQ(bearing_direct(200, 200, 200, 200), 0);
    EXPECT_EQ(bearing_via_polar(200, 200, 200, 200), 90);
    EXPECT_EQ(bearing_direct(-5.5f, 1e6f, -5.5f, 1e6f), 0);
    // Zeros of either sign are the same coordinate.
    for (float a : {0.0f, -0.0f}) {
        for (float b : {0.0f, -0.0f}) {
            EXPECT_EQ(bearing_direct(a, a, b, b), 0) << a << " " << b;
            EXPECT_EQ(bearing_via_polar(a, a, b, b), 90) << a << " " << b;
            EXPECT_EQ(bearing_direct(a, 10, b, 0), 0);
            EXPECT_EQ(bearing_via_polar(a, 10, b, 0), 0);
        }
    }
    EXPECT_EQ(bearing_via_polar(-5.5f, 1e6f, -5.5f, 1e6f), 90);
}

TEST(Bearing, StaysInZeroTo360) {
    for (int32_t i = 0; i < 3600; ++i) {
        // Steps of a tenth of a degree at distances from 1 to 37; from about 359.5 up the result
        // rounds to 360, hence the inclusive limit.
        const Point t = target_at(i / 10.0, 1 + i % 37);
        const int32_t direct = bearing_direct(200, 200, t.x, t.y);
        const int32_t polar = bearing_via_polar(200, 200, t.x, t.y);
        EXPECT_GE(direct, 0);
        EXPECT_LE(direct, 360);
        EXPECT_GE(polar, 0);
        EXPECT_LE(polar, 360);
    }
}

std::vector<int32_t> headings_turning(int32_t heading, int32_t bearing, int frames) {
    Mover m = mover_at(0, 0, heading, 0, 3);
    std::vector<int32_t> seen;
    for (int i = 0; i < frames; ++i) {
        turn_toward(m, bearing);
        seen.push_back(m.heading);
    }
    return seen;
}

TEST(TurnToward, FrameByFrameWithTheBearingHeld) {
    struct Case {
        int32_t heading, bearing;
        std::vector<int32_t> expected;
    };
    // The wrap comes after the comparisons, which causes the seam alternation: 357 turns to 360
    // and is stored as 0, then 0 lies 359 below the bearing, so the short way is down to -3,
    // stored as 357.
    const Case cases[] = {
        {10, 8, {10, 10, 10}},                  // turned to 7 and back in every call
        {10, 5, {7, 7, 7}},                     // rests in the dead band
        {5, 10, {8, 11, 11, 11}},               // overshoots into the band
        {7, 10, {10, 10}},                      // lands on the bearing
        {350, 5, {353, 356, 359, 2, 5, 5, 5}},  // across the seam
        {358, 0, {1, 1, 1}},
        {357, 0, {0, 0}},
        {200, 20, {197}},  // tie: anticlockwise from above
        {20, 200, {23}},   // tie: clockwise from below
        {180, 360, {183, 186, 189}},
        {357, 359, {0, 357, 0, 357, 0}},  // the seam alternation
        {1, 359, {358, 1, 358, 1}},
        {0, 360, {357, 0, 357, 0}},
        {100, 100, {100, 100}},
        {360, 0, {3, 0, 0}},  // 360 is the long way round to 0
        {360, 360, {0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(headings_turning(c.heading, c.bearing, static_cast<int>(c.expected.size())),
                  c.expected)
            << "heading " << c.heading << " bearing " << c.bearing;
    }
}

// The net effect of one call, for every start heading and bearing and both
// turn steps the programs use: the result is the bearing, or within one turn
// step of the start, and always a wrapped heading.
TEST(TurnToward, EveryStartLandsWithinOneStep) {
    for (float s : {2.0f, 3.0f}) {
        const int32_t step = static_cast<int32_t>(s);
        for (int32_t h = 0; h <= 360; ++h) {
            for (int32_t b = 0; b <= 360; ++b) {
                Mover m = mover_at(0, 0, h, 0, s);
                turn_toward(m, b);
                ASSERT_GE(m.heading, 0);
                ASSERT_LE(m.heading, 359);
                // A plain difference of the numbers, not the shortest way round. Above 180 or
                // below -180 the short way crosses the seam and the turn is reversed: h 1, b 359
                // gives -358, so 1 - 3 = -2 wraps to 358.
                const int32_t d = h - b;
                int32_t unwrapped;
                if (d == 0) {
                    unwrapped = h;
                } else if (d > 0 && d < step) {
                    unwrapped = h;
                } else if (d == step || d == -step) {
                    unwrapped = b;
                } else if (d > step && d <= 180) {
                    unwrapped = h - step;
                } else if (d > 180) {
                    unwrapped = h + step;
                } else if (d >= -180) {
                    // Also covers a bearing less than a step ahead, which is overshot: h 7, b 8
                    // and step 3 give 10.
                    unwrapped = h + step;
                } else {
                    unwrapped = h - step;
                }
                ASSERT_EQ(m.heading, wrap_heading(unwrapped)) << "h " << h << " b " << b;
            }
        }
    }
}

TEST(PursueStep, TurnsRefreshesThenMoves) {
    Mover m = mover_at(200, 200, 20, 2, 3);
    pursue_step(m, 99);
    EXPECT_EQ(m.heading, 23);
    EXPECT_EQ(m.heading_rad, to_radians(23));
    const wide r = to_radians(23);
    // Uses the new heading of 23, so moving before the turn, or with the old radians, would fail.
    EXPECT_EQ(m.x, static_cast<float>(200 + std::sin(r) * 2));
    EXPECT_EQ(m.y, static_cast<float>(200 - std::cos(r) * 2));
}

TEST(Steering, HostileValuesStayDefined) {
    const float odd[] = {NAN, INFINITY, -INFINITY, 1e38f, -1e38f, 1e-40f};
    for (float v : odd) {
        // With 1e-40f the step vanishes in rounding, so drive leaves a heading near INT32_MAX, and
        // its difference from INT32_MIN does not fit 32 bits.
        Mover m = {v, v, INT32_MAX, v, v, v};
        drive(m, true, true, true);
        turn_toward(m, INT32_MIN);
        pursue_step(m, bearing_direct(v, v, 0, 0));
        pursue_step(m, bearing_via_polar(0, v, v, 0));
        (void)point_ahead(m, v);
        (void)to_whole_degrees(v);
    }
    SUCCEED();
}

}  // namespace
