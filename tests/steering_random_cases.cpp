/*
 * Draws a start mover, a target, keys and a distance for each case, runs the steering core and the
 * reference on the same values, and records where their results differ. The seed and case number
 * together set up a fresh generator, so a range can be split among callers and the partial results
 * merged with Mismatches::add. Operations that change a mover get their own copies of the start,
 * which keeps one difference from spreading into the next comparison. Changing the order or number
 * of draws gives existing case numbers other inputs. check_whole_degrees draws nothing and walks
 * bit patterns instead.
 */
#include "tests/steering_random_cases.h"

#include <bit>
#include <cmath>
#include <cstdio>

#include "tests/steering_reference.h"

namespace steering_check {

namespace {

constexpr int max_reported = 5;

// SplitMix64: cheap, and any case can be rebuilt from its number alone.
class Random {
   public:
    explicit Random(uint64_t state) : state_(state) {}

    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }

    // 0 to n - 1.
    uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }

    // Uniform in [low, high), from 53 random bits.
    double between(double low, double high) {
        return low + (high - low) * static_cast<double>(next() >> 11) * 0x1p-53;
    }

    float any_float() { return std::bit_cast<float>(static_cast<uint32_t>(next())); }

   private:
    uint64_t state_;
};

float coordinate(Random& random) {
    switch (random.below(16)) {
        case 0:
            return random.any_float();  // NaN, infinities, subnormals, anything
        // below(4001) - 2000 spans -2000 to 2000, so halving gives -1000 to 1000 in steps of 0.5.
        // The cast to int32_t must come before the subtraction, or the negative half would wrap as
        // unsigned.
        case 1:
            // Whole and half pixels, where the differences are short.
            return static_cast<float>(static_cast<int32_t>(random.below(4001)) - 2000) / 2.0f;
        // The exponent runs from -40 to 39 with equal chance, so tiny and vast magnitudes come up
        // alike; a plain uniform range would hardly ever give a tiny one.
        case 2: {
            // Far from the page or very close to 0, either sign.
            const float magnitude = static_cast<float>(
                std::ldexp(random.between(1.0, 2.0), static_cast<int>(random.below(80)) - 40));
            return random.below(2) == 0 ? magnitude : -magnitude;
        }
        // The two zeros compare equal but differ in their sign bit, which atan2 can turn into half
        // a turn.
        case 3:
            return random.below(2) == 0 ? 0.0f : -0.0f;
        default:
            return static_cast<float>(random.between(-400.0, 1100.0));
    }
}

int32_t heading(Random& random) {
    const uint32_t kind = random.below(20);
    if (kind < 17) {
        return static_cast<int32_t>(random.below(361));
    }
    // Gives -370 to 730, a little past what one correction of 360 can bring into range: -370
    // becomes only -10.
    if (kind < 19) {
        return static_cast<int32_t>(random.below(1101)) - 370;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(random.next()));
}

float turn_step(Random& random) {
    switch (random.below(20)) {
        case 0:
            return static_cast<float>(random.between(-10.0, 10.0));
        case 1:
            return random.any_float();
        default:
            return random.below(2) == 0 ? 2.0f : 3.0f;
    }
}

float speed(Random& random) {
    static constexpr float used[] = {1, 2, 3, 4, 5, 9};
    switch (random.below(20)) {
        case 0:
            return static_cast<float>(random.between(0.0, 20.0));
        case 1:
            return random.any_float();
        default:
            return used[random.below(6)];
    }
}

std::string point_difference(const Point& got, const Point& want) {
    // Compares bits because == would call +0 and -0 the same and a NaN different from itself.
    if (std::bit_cast<uint32_t>(got.x) == std::bit_cast<uint32_t>(want.x) &&
        std::bit_cast<uint32_t>(got.y) == std::bit_cast<uint32_t>(want.y)) {
        return "";
    }
    return "(" + hex(got.x) + ", " + hex(got.y) + ") instead of (" + hex(want.x) + ", " +
           hex(want.y) + ")";
}

}  // namespace

void Mismatches::note(const std::string& what) {
    if (count < max_reported) {
        first += what + "\n";
    }
    ++count;
}

void Mismatches::add(const Mismatches& other) {
    // Tested once for the whole block of text, so merged text can exceed the limit: 4 lines here
    // plus 5 from other make 9.
    if (count < max_reported) {
        first += other.first;
    }
    count += other.count;
}

std::string hex(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%a (0x%08x)", static_cast<double>(value),
                  std::bit_cast<uint32_t>(value));
    return text;
}

std::string describe(const Mover& m) {
    return "{x " + hex(m.x) + ", y " + hex(m.y) + ", heading " + std::to_string(m.heading) +
           ", heading_rad " + hex(m.heading_rad) + ", speed " + hex(m.speed) + ", turn_step " +
           hex(m.turn_step) + "}";
}

// Each entry starts with a space and ends with a semicolon, so callers put a bare colon before the
// result. heading is an integer and needs no bit comparison.
std::string mover_difference(const Mover& got, const Mover& want) {
    std::string out;
    auto field = [&](const char* name, float a, float b) {
        if (std::bit_cast<uint32_t>(a) != std::bit_cast<uint32_t>(b)) {
            out += std::string(" ") + name + " " + hex(a) + " instead of " + hex(b) + ";";
        }
    };
    field("x", got.x, want.x);
    field("y", got.y, want.y);
    if (got.heading != want.heading) {
        out += " heading " + std::to_string(got.heading) + " instead of " +
               std::to_string(want.heading) + ";";
    }
    field("heading_rad", got.heading_rad, want.heading_rad);
    field("speed", got.speed, want.speed);
    field("turn_step", got.turn_step, want.turn_step);
    return out;
}

Mismatches check_random_cases(uint64_t seed, int64_t first, int64_t count) {
    Mismatches mismatches;
    for (int64_t n = first; n < first + count; ++n) {
        // Multiplication by an odd constant is one-to-one modulo 2^64, so with a given seed no two
        // case numbers share a starting state.
        Random random(seed * 0x100000001B3u ^ static_cast<uint64_t>(n) * 0xD6E8FEB86659FD93u);
        // Braced initialisers are evaluated left to right, which fixes the order of these draws;
        // ordinary function arguments would not. The 0.0f holds the place of heading_rad until the
        // heading is known.
        Mover start{coordinate(random), coordinate(random), heading(random), 0.0f,
                    speed(random),      turn_step(random)};
        // About one start in 20 has radians unrelated to its heading. advance and point_ahead work
        // from them as they are, while drive and pursue_step must overwrite them first.
        start.heading_rad =
            random.below(20) == 0 ? random.any_float() : reference::to_radians(start.heading);
        float to_x = coordinate(random);
        float to_y = coordinate(random);
        // Independent draws would hardly ever coincide, so about 3 cases in 16 copy one or both
        // coordinates to reach zero differences and bearings along an axis.
        switch (random.below(16)) {
            case 0:
                to_x = start.x;
                to_y = start.y;
                break;
            case 1:
                to_x = start.x;
                break;
            case 2:
                to_y = start.y;
                break;
            default:
                break;
        }
        const uint32_t keys = random.below(8);
        const float distance = random.below(4) == 0 ? coordinate(random) : 20.0f;

        // Called only once a difference is found, so matching cases build no text. It reads start
        // by reference, which is one reason the operations work on copies.
        auto where = [&](const char* what) {
            return "case " + std::to_string(n) + " of seed " + std::to_string(seed) + ", " + what +
                   ": mover " + describe(start) + ", target (" + hex(to_x) + ", " + hex(to_y) + ")";
        };

        const int32_t direct = bearing_direct(start.x, start.y, to_x, to_y);
        const int32_t direct_want = reference::bearing_direct(start.x, start.y, to_x, to_y);
        if (direct != direct_want) {
            mismatches.note(where("bearing_direct") + ": " + std::to_string(direct) +
                            " instead of " + std::to_string(direct_want));
        }
        const int32_t polar = bearing_via_polar(start.x, start.y, to_x, to_y);
        const int32_t polar_want = reference::bearing_via_polar(start.x, start.y, to_x, to_y);
        if (polar != polar_want) {
            mismatches.note(where("bearing_via_polar") + ": " + std::to_string(polar) +
                            " instead of " + std::to_string(polar_want));
        }

        // Both sides get the reference's bearings, so a wrong bearing from the core is reported
        // above and not again as a false turning difference.
        for (const int32_t bearing : {direct_want, polar_want}) {
            Mover got = start;
            Mover want = start;
            pursue_step(got, bearing);
            reference::pursue_step(want, bearing);
            const std::string diff = mover_difference(got, want);
            if (!diff.empty()) {
                mismatches.note(where("pursue_step") + ", bearing " + std::to_string(bearing) +
                                ":" + diff);
            }
        }

        {
            const bool left = (keys & 1) != 0;
            const bool right = (keys & 2) != 0;
            const bool forward = (keys & 4) != 0;
            Mover got = start;
            Mover want = start;
            drive(got, left, right, forward);
            reference::drive(want, left, right, forward);
            const std::string diff = mover_difference(got, want);
            if (!diff.empty()) {
                mismatches.note(where("drive") + ", keys " + std::to_string(keys) + ":" + diff);
            }
        }

        {
            Mover got = start;
            Mover want = start;
            advance(got);
            reference::advance(want);
            const std::string diff = mover_difference(got, want);
            if (!diff.empty()) {
                mismatches.note(where("advance") + ":" + diff);
            }
            const std::string ahead = point_difference(point_ahead(start, distance),
                                                       reference::point_ahead(start, distance));
            if (!ahead.empty()) {
                mismatches.note(where("point_ahead") + ", distance " + hex(distance) + ": " +
                                ahead);
            }
        }
    }
    return mismatches;
}

Mismatches check_whole_degrees(uint32_t first, uint32_t last) {
    Mismatches mismatches;
    // last is excluded, so adjoining ranges neither overlap nor leave a gap. first 0 and last 1
    // check just +0 and -0.
    for (uint32_t bits = first; bits < last; ++bits) {
        for (const uint32_t sign : {0u, 0x80000000u}) {
            const float radians = std::bit_cast<float>(bits | sign);
            const int32_t got = to_whole_degrees(radians);
            const int32_t want = reference::to_whole_degrees(radians);
            if (got != want) {
                mismatches.note("to_whole_degrees(" + hex(radians) + "): " + std::to_string(got) +
                                " instead of " + std::to_string(want));
            }
        }
    }
    return mismatches;
}

}  // namespace steering_check
