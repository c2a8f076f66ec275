// The steering core against its reference, which computes every operation
// afresh in the wide arithmetic: every heading, bearing, turn step and speed
// the programs use, the headings the operations accept beyond those, the
// neighbourhood of every half degree where the bearing's rounding is
// decided, and a million random cases. Every field of every result is
// compared as bits, so a NaN's payload or a zero's sign counts too.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "tests/steering_random_cases.h"
#include "tests/steering_reference.h"

namespace {

using steering_check::describe;
using steering_check::hex;
using steering_check::Mismatches;
using steering_check::mover_difference;

constexpr int32_t int32_min = std::numeric_limits<int32_t>::min();
constexpr int32_t int32_max = std::numeric_limits<int32_t>::max();

// Every heading from a turn below 0 to a turn above 360, and the far ends of
// 32 bits, where the wrapping arithmetic and the rounding's range check act.
std::vector<int32_t> headings_accepted() {
    std::vector<int32_t> headings;
    for (int32_t h = -370; h <= 730; ++h) {
        headings.push_back(h);
    }
    for (int32_t h :
         {int32_min, int32_min + 1, int32_min + 2, int32_min + 3, int32_max, int32_max - 1,
          int32_max - 2, int32_max - 3, -(1 << 24) - 1, 1 << 24, (1 << 24) + 1, 1 << 30}) {
        headings.push_back(h);
    }
    return headings;
}

// Bearings run 0 to 360; turn_toward takes any value.
std::vector<int32_t> bearings_accepted() {
    std::vector<int32_t> bearings;
    for (int32_t b = -2; b <= 362; ++b) {
        bearings.push_back(b);
    }
    for (int32_t b : {int32_min, int32_min + 1, int32_max, int32_max - 1, -181, 541}) {
        bearings.push_back(b);
    }
    return bearings;
}

constexpr float program_turn_steps[] = {2.0f, 3.0f};
constexpr float program_speeds[] = {1, 2, 3, 4, 5, 9};  // chasers, pursuer, main object, shots

// Steps no program uses, each on a side of the whole-step shortcut: zero of
// either sign, fractions and halves (where the rounding ties), negative,
// at and beyond 2^31, and not numbers at all.
constexpr float odd_turn_steps[] = {0.0f,
                                    -0.0f,
                                    1.0f,
                                    0.5f,
                                    2.5f,
                                    3.5f,
                                    2.4999998f,
                                    -3.0f,
                                    1e-45f,
                                    8388607.5f,
                                    16777216.0f,
                                    2147483520.0f,
                                    2147483648.0f,
                                    -2147483648.0f,
                                    4294967296.0f,
                                    1e10f,
                                    std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity(),
                                    std::numeric_limits<float>::quiet_NaN()};

// Starting positions: the page, its edges, off it, far off it, and zeros.
constexpr Point positions[] = {{200, 200},    {320, 220},     {0.0f, -0.0f},
                               {-0.0f, 0.0f}, {639.5f, 0.5f}, {-123.456f, 987.25f},
                               {1e-3f, 5e6f}, {-3e7f, 1e-30f}};

Mover mover_at(Point p, int32_t heading, float speed, float turn_step) {
    return {p.x, p.y, heading, reference::to_radians(heading), speed, turn_step};
}

void expect_none(const Mismatches& mismatches, int64_t cases) {
    EXPECT_EQ(mismatches.count, 0) << "of " << cases << " cases; the first:\n" << mismatches.first;
}

TEST(EqualToReference, ToRadiansOfEveryHeading) {
    Mismatches mismatches;
    std::vector<int32_t> degrees = headings_accepted();
    for (int32_t d = -100000; d <= 100000; d += 7) {
        degrees.push_back(d);
    }
    for (int32_t d : degrees) {
        const float got = to_radians(d);
        const float want = reference::to_radians(d);
        if (std::bit_cast<uint32_t>(got) != std::bit_cast<uint32_t>(want)) {
            mismatches.note(std::to_string(d) + ": " + hex(got) + " instead of " + hex(want));
        }
    }
    expect_none(mismatches, static_cast<int64_t>(degrees.size()));
}

// Radians whose degrees lie close to a half are where the double-precision
// quotient must give way to the wide one: 4096 singles either side of every
// half degree over two turns each way, and the far ends of the shortcut.
TEST(EqualToReference, ToWholeDegreesAroundEveryHalfDegree) {
    std::vector<float> radians;
    auto around = [&](float centre, int spread) {
        uint32_t bits = std::bit_cast<uint32_t>(centre);
        for (int i = -spread; i <= spread; ++i) {
            radians.push_back(std::bit_cast<float>(bits + static_cast<uint32_t>(i)));
        }
    };
    for (int32_t half = -1440; half <= 1440; ++half) {
        const auto degrees = static_cast<wide>(half) + 0.5L;
        around(static_cast<float>(degrees * static_cast<wide>(pi_approx) / 180), 4096);
    }
    // Where the quotient reaches 2^24 and where it leaves the 32-bit range.
    around(static_cast<float>(0x1p24L * static_cast<wide>(pi_approx) / 180), 4096);
    around(static_cast<float>(-0x1p24L * static_cast<wide>(pi_approx) / 180), 4096);
    around(static_cast<float>(0x1p31L * static_cast<wide>(pi_approx) / 180), 256);
    // Two angles whose quotient, divided in double precision, rounds to the
    // other neighbour of the half than the wide quotient does.
    radians.push_back(0x1.7f7ec8p+12f);
    radians.push_back(0x1.df5e7ap+14f);
    for (float v :
         {0.0f, -0.0f, 1e-45f, -1e-45f, 1e-38f, std::numeric_limits<float>::max(),
          -std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
          std::bit_cast<float>(0xFFC00001u), std::bit_cast<float>(0x7F800001u)}) {
        radians.push_back(v);
    }
    Mismatches mismatches;
    int64_t wide_decided = 0;
    for (float r : radians) {
        const int32_t got = to_whole_degrees(r);
        const int32_t want = reference::to_whole_degrees(r);
        if (got != want) {
            mismatches.note(hex(r) + ": " + std::to_string(got) + " instead of " +
                            std::to_string(want));
        }
        const double q = 180.0 * static_cast<double>(r) / pi_approx;
        wide_decided += std::fabs(std::fabs(q - std::nearbyint(q)) - 0.5) < 0x1p-20 ? 1 : 0;
    }
    expect_none(mismatches, static_cast<int64_t>(radians.size()));
    // Some of them lie close enough to a half for the wide quotient to decide.
    EXPECT_GT(wide_decided, 100);
}

TEST(EqualToReference, TurnTowardEveryHeadingBearingAndStep) {
    const std::vector<int32_t> headings = headings_accepted();
    const std::vector<int32_t> bearings = bearings_accepted();
    Mismatches mismatches;
    int64_t cases = 0;
    auto check = [&](int32_t h, int32_t b, float step) {
        Mover got = mover_at(positions[0], h, 2, step);
        Mover want = got;
        turn_toward(got, b);
        reference::turn_toward(want, b);
        const std::string diff = mover_difference(got, want);
        if (!diff.empty()) {
            mismatches.note("heading " + std::to_string(h) + ", bearing " + std::to_string(b) +
                            ", step " + hex(step) + ":" + diff);
        }
        ++cases;
    };
    for (float step : program_turn_steps) {
        for (int32_t h : headings) {
            for (int32_t b : bearings) {
                check(h, b, step);
            }
        }
    }
    for (float step : odd_turn_steps) {
        for (size_t i = 0; i < headings.size(); i += 5) {
            for (size_t j = 0; j < bearings.size(); j += 3) {
                check(headings[i], bearings[j], step);
            }
        }
    }
    expect_none(mismatches, cases);
}

// The whole step, turn, refresh and advance, from every heading toward every
// bearing with both turn steps; the speed and the starting position change
// from case to case so that every speed meets every heading.
TEST(EqualToReference, PursueStepEveryHeadingBearingStepAndSpeed) {
    const std::vector<int32_t> headings = headings_accepted();
    const std::vector<int32_t> bearings = bearings_accepted();
    constexpr size_t speed_count = std::size(program_speeds);
    constexpr size_t position_count = std::size(positions);
    Mismatches mismatches;
    int64_t cases = 0;
    for (float step : program_turn_steps) {
        for (size_t i = 0; i < headings.size(); ++i) {
            for (size_t j = 0; j < bearings.size(); ++j) {
                const float speed = program_speeds[(i + j) % speed_count];
                Mover got =
                    mover_at(positions[(i * 3 + j) % position_count], headings[i], speed, step);
                const Mover start = got;
                Mover want = got;
                pursue_step(got, bearings[j]);
                reference::pursue_step(want, bearings[j]);
                const std::string diff = mover_difference(got, want);
                if (!diff.empty()) {
                    mismatches.note(describe(start) + ", bearing " + std::to_string(bearings[j]) +
                                    ":" + diff);
                }
                ++cases;
            }
        }
    }
    expect_none(mismatches, cases);
}

// Every heading and every key combination for the driven object, with the
// programs' step, a chaser's, and the odd ones.
TEST(EqualToReference, DriveEveryHeadingKeysAndStep) {
    std::vector<float> steps(std::begin(program_turn_steps), std::end(program_turn_steps));
    steps.insert(steps.end(), std::begin(odd_turn_steps), std::end(odd_turn_steps));
    Mismatches mismatches;
    int64_t cases = 0;
    for (float step : steps) {
        for (int32_t h : headings_accepted()) {
            for (int keys = 0; keys < 8; ++keys) {
                Mover got = mover_at(positions[static_cast<size_t>(keys)], h, 4, step);
                const Mover start = got;
                Mover want = got;
                drive(got, keys & 1, keys & 2, keys & 4);
                reference::drive(want, keys & 1, keys & 2, keys & 4);
                const std::string diff = mover_difference(got, want);
                if (!diff.empty()) {
                    mismatches.note(describe(start) + ", keys " + std::to_string(keys) + ":" +
                                    diff);
                }
                ++cases;
            }
        }
    }
    expect_none(mismatches, cases);
}

// The move along every whole heading at every speed from many positions:
// the tables' sine and cosine against the library's, through the wide
// arithmetic, where a last-bit difference would show in x or y.
TEST(EqualToReference, AdvanceAlongEveryHeadingAtEverySpeed) {
    Mismatches mismatches;
    int64_t cases = 0;
    for (int32_t h = 0; h < 360; ++h) {
        for (float speed : program_speeds) {
            for (int i = 0; i < 300; ++i) {
                const Point p = {static_cast<float>(i * 2.718281828 - 150.0 + h * 0.01),
                                 static_cast<float>(i * 1.6180339887 - 120.0 - h * 0.37)};
                Mover got = mover_at(p, h, speed, 3);
                const Mover start = got;
                Mover want = got;
                // Pursued straight along its heading: no turn, only the move.
                pursue_step(got, h);
                reference::pursue_step(want, h);
                std::string diff = mover_difference(got, want);
                got = start;
                want = start;
                drive(got, false, false, true);
                reference::drive(want, false, false, true);
                diff += mover_difference(got, want);
                if (!diff.empty()) {
                    mismatches.note(describe(start) + ":" + diff);
                }
                ++cases;
            }
        }
    }
    expect_none(mismatches, cases);
}

// Runs of frames as the programs take them: each step starts from where the
// last one left the mover, so a single differing bit would carry on.
TEST(EqualToReference, LongChasesStayIdentical) {
    Mover got{200, 200, 20, to_radians(20), 2, 3};
    Mover want = got;
    Mover target_got{320, 220, 0, 0, 4, 3};
    Mover target_want = target_got;
    Mismatches mismatches;
    for (int frame = 0; frame < 200000; ++frame) {
        const bool left = (frame / 97) % 3 == 0;
        const bool right = (frame / 131) % 4 == 0;
        const bool forward = (frame / 53) % 2 == 0;
        drive(target_got, left, right, forward);
        reference::drive(target_want, left, right, forward);
        pursue_step(got, bearing_direct(got.x, got.y, target_got.x, target_got.y));
        reference::pursue_step(
            want, reference::bearing_direct(want.x, want.y, target_want.x, target_want.y));
        const std::string diff =
            mover_difference(got, want) + mover_difference(target_got, target_want);
        if (!diff.empty()) {
            mismatches.note("frame " + std::to_string(frame) + ":" + diff);
            break;
        }
    }
    expect_none(mismatches, 200000);
}

TEST(EqualToReference, RandomCases) {
    const Mismatches mismatches = steering_check::check_random_cases(1, 0, STEER_EQUALITY_CASES);
    expect_none(mismatches, STEER_EQUALITY_CASES);
}

}  // namespace
