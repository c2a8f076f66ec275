// The pseudo-random generator of pursuit: seeded once, draws k * 2^-32 with k
// uniform over the unsigned 32-bit integers.
#pragma once

#include <cstdint>
#include <random>

// Seeds from the whole seconds of one reading of the platform clock.
void seed_random_from_clock();
void seed_random(uint32_t seed);
double draw_random();

// The generator's whole state, kept and taken back with the program's.
using RandomState = std::mt19937;
const RandomState& random_state();
void restore_random_state(const RandomState& state);
