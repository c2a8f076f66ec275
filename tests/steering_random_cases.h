// Random inputs for the steering operations, each run through the steering
// core and through its reference, with every result compared as bits.
#pragma once

#include <cstdint>
#include <string>

#include "steering/steering.h"

namespace steering_check {

// The first differences found, and how many cases differed.
struct Mismatches {
    int64_t count = 0;
    std::string first;

    void note(const std::string& what);
    void add(const Mismatches& other);
};

// "" when both records are the same bits in every field, else the fields
// that differ with both values.
std::string mover_difference(const Mover& got, const Mover& want);

std::string describe(const Mover& mover);
std::string hex(float value);

// Runs cases numbered first to first + count - 1 of the random series of
// seed: positions on and around the page most of the time, sometimes vast,
// tiny, coinciding or not numbers at all; the headings, turn steps and
// speeds the programs use most of the time, sometimes any value. Each case
// takes both bearings and runs pursue_step, drive, advance and point_ahead.
Mismatches check_random_cases(uint64_t seed, int64_t first, int64_t count);

// to_whole_degrees of every single whose magnitude has a bit pattern from
// first to last - 1 (at most 2^31), of both signs.
Mismatches check_whole_degrees(uint32_t first, uint32_t last);

}  // namespace steering_check
