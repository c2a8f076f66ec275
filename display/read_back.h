// What the pages and the font hold, read back: for the backends that show a
// page, replay's pictures and the tests. The programs only draw.
#pragma once

#include <cstdint>

bool screen_is_open();
const uint32_t* page_pixels(int32_t page);  // 640 * 480 pixels, row by row; page 0 or 1
// The page's drawn blocks, one row of bits a row, as platform_show_page is
// given them: for a host that shows a page other than at an unlock.
const uint64_t* page_drawn_blocks(int32_t page);
int32_t work_page_number();
int32_t visible_page_number();

// Position to pixel: the nearest whole number, halves away from zero. Returns
// false for NaN and infinities. Finite values beyond +-2^61 are held there,
// far enough off the page that clipping treats them as off it.
bool to_pixel(float v, int64_t& pixel);

// The 8 x 8 glyph of a byte: row r's bits, bit 7 the leftmost pixel.
const uint8_t* glyph_rows(uint8_t code);
