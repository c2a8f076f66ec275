// The keyboard as one frame sees it: which keys are held, by scan code. A
// frame is given one of these and every key poll of its body reads it, so a
// frame's keys are a value that a host can sample, record, compare and give
// again.
#pragma once

#include <cstdint>

#include "display/display.h"

struct FrameInput {
    // Bit c % 64 of held[c / 64] is set while the key of scan code c is held.
    uint64_t held[2];

    static_assert(key_count <= 2 * 64, "every scan code has its bit");

    // False for any code outside 0 to key_count - 1.
    constexpr bool down(int32_t code) const {
        if (code < 0 || code >= key_count) {
            return false;
        }
        return ((held[code / 64] >> (code % 64)) & 1u) != 0;
    }

    // Codes outside 0 to key_count - 1 change nothing.
    constexpr void hold(int32_t code, bool on) {
        if (code < 0 || code >= key_count) {
            return;
        }
        const uint64_t bit = uint64_t{1} << (code % 64);
        held[code / 64] = on ? held[code / 64] | bit : held[code / 64] & ~bit;
    }

    friend constexpr bool operator==(const FrameInput&, const FrameInput&) = default;
};

// No key held.
inline constexpr FrameInput no_keys = {};
