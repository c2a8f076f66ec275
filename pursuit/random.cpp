#include "pursuit/random.h"

#include <random>

#include "display/platform.h"

namespace {

// The Mersenne Twister's output is fixed by the C++ standard, so a seed gives
// the same chasers on every platform, the browser build included.
RandomState generator;

}  // namespace

void seed_random_from_clock() {
    const double clock_seconds = platform_clock_seconds();
    uint32_t seed = 0;
    if (clock_seconds >= 0.0 && clock_seconds < 4294967296.0) {
        seed = static_cast<uint32_t>(clock_seconds);  // the fraction dropped toward zero
    }
    seed_random(seed);
}

void seed_random(uint32_t seed) { generator.seed(seed); }

double draw_random() { return static_cast<double>(static_cast<uint32_t>(generator())) * 0x1p-32; }

const RandomState& random_state() { return generator; }

void restore_random_state(const RandomState& state) { generator = state; }
