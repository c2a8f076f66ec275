// The display facility as both programs use it: a 640 x 480 screen with two
// pages of 0xAARRGGBB pixels, drawing into the work page, and the held keys
// by PC scan code (set 1). The pages and the drawing live here; the
// window, the keyboard and the clock belong to the platform backend.
#pragma once

#include <cstdint>
#include <string_view>

#include "display/scan_codes.h"

using Colour = uint32_t;

inline constexpr int32_t screen_width = 640;
inline constexpr int32_t screen_height = 480;
// The key table's size: every code key_down takes is below it.
inline constexpr int32_t key_count = 128;
inline constexpr Colour background_colour = 0xFF000000u;

// Scan codes of the keys the programs poll.
namespace key {
inline constexpr int32_t esc = scan_codes::code_named("Esc");
inline constexpr int32_t one = scan_codes::code_named("1");
inline constexpr int32_t two = scan_codes::code_named("2");
inline constexpr int32_t space = scan_codes::code_named("Space");
inline constexpr int32_t up = scan_codes::code_named("Up");
inline constexpr int32_t left = scan_codes::code_named("Left");
inline constexpr int32_t right = scan_codes::code_named("Right");
}  // namespace key
// Traces record these codes, so no edit of the table may move them.
static_assert(key::esc == 1 && key::one == 2 && key::two == 3 && key::space == 57 &&
              key::up == 72 && key::left == 75 && key::right == 77);

// How the screen is shown: the programs ask for the full screen, which they
// get where the display offers 640 x 480 and a window elsewhere.
enum class ScreenMode { full_screen, window };

// Opens the screen: both 640 x 480 pages cleared and no key held.
void open_screen(ScreenMode mode);
void lock_screen();
void set_pages(int32_t work, int32_t visible);
// -1 while the key is held in the keyboard sample the frame was given (or,
// between frames, the last frame's), 0 otherwise (and for any code outside
// 0 to 127).
int32_t key_down(int32_t code);
void clear_screen();
void draw_line(float x1, float y1, float x2, float y2, Colour colour);
void draw_circle(float x, float y, float radius, Colour colour);
// Every byte selects one glyph of the 8 x 8 code page 437 font; no byte has a meaning of its own.
void draw_text(float x, float y, std::string_view text, Colour colour);
// Tools that record a run see every draw_text call, drawn or clipped, through
// this one observer; nullptr (the default) turns it off.
void set_text_observer(void (*observer)(float x, float y, std::string_view text, Colour colour));
void unlock_screen();
