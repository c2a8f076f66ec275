// Helpers for tests that read back what a frame drew.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <span>
#include <utility>
#include <vector>

#include "display/display.h"
#include "display/frame_input.h"
#include "display/read_back.h"
#include "platform/headless/headless.h"

inline Colour pixel(int32_t page, int x, int y) { return page_pixels(page)[y * screen_width + x]; }

inline Colour work_pixel(int x, int y) { return pixel(work_page_number(), x, y); }

// Every pixel of a page that is not the background, as (x, y) pairs.
inline std::vector<std::pair<int, int>> lit_pixels(int32_t page) {
    std::vector<std::pair<int, int>> lit;
    const uint32_t* p = page_pixels(page);
    for (int y = 0; y < screen_height; ++y) {
        for (int x = 0; x < screen_width; ++x) {
            if (p[y * screen_width + x] != background_colour) {
                lit.emplace_back(x, y);
            }
        }
    }
    return lit;
}

// A frame's input with exactly these keys held.
inline FrameInput holding(std::span<const int32_t> codes) {
    FrameInput input = no_keys;
    for (const int32_t code : codes) {
        input.hold(code, true);
    }
    return input;
}
inline FrameInput holding(std::initializer_list<int32_t> codes) {
    return holding(std::span<const int32_t>(codes.begin(), codes.size()));
}

// A freshly opened headless screen with no key held.
class ScreenTest : public ::testing::Test {
   protected:
    void SetUp() override {
        headless_release_all_keys();
        open_screen(ScreenMode::full_screen);
    }
};
