// The drawing operations. Every pixel is stored with its colour unchanged;
// nothing is blended. Positions are rounded to pixels halves away from zero,
// and everything that would fall outside the work page is cut off.
#include <cmath>
#include <cstring>
#include <utility>

#include "display/display.h"
#include "display/read_back.h"
#include "display/screen_state.h"

namespace {

__extension__ typedef __int128 int128;

// Far enough off the page that clipping treats a point there as off it, and
// small enough that clipping products of two coordinates fit in 128 bits.
constexpr int64_t pixel_limit = int64_t{1} << 61;

void (*text_observer)(float, float, std::string_view, Colour) = nullptr;

constexpr int64_t last_column = screen_width - 1;
constexpr int64_t last_row = screen_height - 1;

inline bool on_page(int64_t x, int64_t y) {
    return x >= 0 && x <= last_column && y >= 0 && y <= last_row;
}

// Stores a pixel on the work page and notes its block for clear_screen.
struct Plotter {
    uint32_t* pixels;
    BlockMask* drawn;
    Colour colour;

    void put(int64_t x, int64_t y) const {
        pixels[y * screen_width + x] = colour;
        drawn[y] |= BlockMask{1} << (x >> block_shift);
    }
};

inline Plotter plotter(Colour colour) {
    return {work_page_pixels(), work_page_drawn_blocks(), colour};
}

// For each glyph row, which of its eight pixels are set: all ones or zero.
struct RowMasks {
    uint32_t pixel[256][8];
};

constexpr RowMasks make_row_masks() {
    RowMasks masks{};
    for (uint32_t bits = 0; bits < 256; ++bits) {
        for (uint32_t column = 0; column < 8; ++column) {
            masks.pixel[bits][column] = (bits & (0x80u >> column)) != 0 ? ~0u : 0u;
        }
    }
    return masks;
}

alignas(32) constexpr RowMasks row_masks = make_row_masks();

typedef uint32_t FourPixels __attribute__((vector_size(16)));

// One row of a glyph cell that lies wholly on the page, as two four-pixel
// selects rather than eight unpredictable branches: the text of a frame then
// costs a fifth as much. Pixels outside the glyph keep their value.
inline void put_glyph_row(uint32_t* cell, uint8_t bits, Colour colour) {
    const FourPixels ink = {colour, colour, colour, colour};
    for (int half = 0; half < 2; ++half) {
        FourPixels pixels;
        FourPixels mask;
        std::memcpy(&pixels, cell + 4 * half, sizeof pixels);
        std::memcpy(&mask, &row_masks.pixel[bits][4 * half], sizeof mask);
        pixels = (ink & mask) | (pixels & ~mask);
        std::memcpy(cell + 4 * half, &pixels, sizeof pixels);
    }
}

enum Outcode : unsigned { inside = 0, left_of = 1, right_of = 2, above = 4, below = 8 };

unsigned outcode(int64_t x, int64_t y) {
    unsigned code = inside;
    if (x < 0) {
        code |= left_of;
    } else if (x > last_column) {
        code |= right_of;
    }
    if (y < 0) {
        code |= above;
    } else if (y > last_row) {
        code |= below;
    }
    return code;
}

// The coordinate where the line (a1, b1)-(a2, b2) meets b = edge, with its
// fraction dropped toward zero.
int64_t meet(int64_t a1, int64_t b1, int64_t a2, int64_t b2, int64_t edge) {
    const int128 numerator =
        static_cast<int128>(a1) * (b2 - b1) + static_cast<int128>(a2 - a1) * (edge - b1);
    return static_cast<int64_t>(numerator / (b2 - b1));
}

// Cohen-Sutherland. The end point being moved is always the first one, so
// when only the first lies inside the two change places, and the line is then
// drawn from the clipped outside point toward the inside one.
bool clip_line(int64_t& x1, int64_t& y1, int64_t& x2, int64_t& y2) {
    // Each pass puts one point on an edge; four per point is the most a line
    // that crosses the page can need.
    for (int pass = 0; pass < 8; ++pass) {
        unsigned code1 = outcode(x1, y1);
        const unsigned code2 = outcode(x2, y2);
        if ((code1 | code2) == inside) {
            return true;
        }
        if ((code1 & code2) != inside) {
            return false;
        }
        if (code1 == inside) {
            std::swap(x1, x2);
            std::swap(y1, y2);
            code1 = code2;
        }
        if (code1 & above) {
            x1 = meet(x1, y1, x2, y2, 0);
            y1 = 0;
        } else if (code1 & below) {
            x1 = meet(x1, y1, x2, y2, last_row);
            y1 = last_row;
        } else if (code1 & right_of) {
            y1 = meet(y1, x1, y2, x2, last_column);
            x1 = last_column;
        } else {
            y1 = meet(y1, x1, y2, x2, 0);
            x1 = 0;
        }
    }
    return false;
}

}  // namespace

bool to_pixel(float v, int64_t& pixel) {
    if (!std::isfinite(v)) {
        return false;
    }
    const double shifted = v > 0 ? static_cast<double>(v) + 0.5 : static_cast<double>(v) - 0.5;
    const double limit = static_cast<double>(pixel_limit);
    if (shifted >= limit) {
        pixel = pixel_limit;
    } else if (shifted <= -limit) {
        pixel = -pixel_limit;
    } else {
        pixel = static_cast<int64_t>(shifted);  // truncates toward zero
    }
    return true;
}

void draw_line(float fx1, float fy1, float fx2, float fy2, Colour colour) {
    if (!screen.open || !screen.pixels_drawn) {
        return;
    }
    int64_t x1, y1, x2, y2;
    if (!to_pixel(fx1, x1) || !to_pixel(fy1, y1) || !to_pixel(fx2, x2) || !to_pixel(fy2, y2)) {
        return;
    }
    if (!clip_line(x1, y1, x2, y2)) {
        return;
    }
    // Bresenham. A tie (err == 0) steps the minor axis, so the pixels of a
    // line depend on the direction it is drawn in. Once clipped every point
    // is on the page, so the walk works in page offsets and 32-bit steps.
    const int32_t dx = static_cast<int32_t>(x2 > x1 ? x2 - x1 : x1 - x2);
    const int32_t dy = static_cast<int32_t>(y2 > y1 ? y2 - y1 : y1 - y2);
    const int32_t sx = x2 >= x1 ? 1 : -1;
    const int32_t sy = y2 >= y1 ? 1 : -1;
    int32_t x = static_cast<int32_t>(x1);
    int32_t y = static_cast<int32_t>(y1);
    const Plotter plot = plotter(colour);
    if (dx >= dy) {
        int32_t err = 2 * dy - dx;
        for (int32_t i = 0; i <= dx; ++i) {
            plot.put(x, y);
            const bool minor_step = err >= 0;
            y += minor_step ? sy : 0;
            err += 2 * dy - (minor_step ? 2 * dx : 0);
            x += sx;
        }
    } else {
        int32_t err = 2 * dx - dy;
        for (int32_t i = 0; i <= dy; ++i) {
            plot.put(x, y);
            const bool minor_step = err >= 0;
            x += minor_step ? sx : 0;
            err += 2 * dx - (minor_step ? 2 * dy : 0);
            y += sy;
        }
    }
}

void draw_circle(float fx, float fy, float radius, Colour colour) {
    if (!screen.open || !screen.pixels_drawn) {
        return;
    }
    int64_t cx, cy;
    if (!to_pixel(fx, cx) || !to_pixel(fy, cy)) {
        return;
    }
    // The programs only ever pass 3.0; any whole radius up to a page's
    // diagonal is drawn, anything else draws nothing.
    if (!(radius >= 0.0f && radius <= 1024.0f)) {
        return;
    }
    const int64_t r = static_cast<int64_t>(radius);
    const Plotter plotter_on_page = plotter(colour);
    // Midpoint circle: one octant from the top, mirrored eight ways.
    auto octants = [&](auto plot) {
        int64_t x = 0;
        int64_t y = r;
        int64_t d = 1 - r;
        while (x <= y) {
            plot(cx + x, cy - y);
            plot(cx - x, cy - y);
            plot(cx + x, cy + y);
            plot(cx - x, cy + y);
            plot(cx + y, cy - x);
            plot(cx - y, cy - x);
            plot(cx + y, cy + x);
            plot(cx - y, cy + x);
            if (d < 0) {
                d += 2 * x + 3;
            } else {
                d += 2 * (x - y) + 5;
                --y;
            }
            ++x;
        }
    };
    // The movers' circles nearly always lie wholly on the page, and then no
    // pixel needs a test of its own.
    if (on_page(cx - r, cy - r) && on_page(cx + r, cy + r)) {
        octants([&](int64_t px, int64_t py) { plotter_on_page.put(px, py); });
        return;
    }
    octants([&](int64_t px, int64_t py) {
        if (on_page(px, py)) {
            plotter_on_page.put(px, py);
        }
    });
}

void set_text_observer(void (*observer)(float, float, std::string_view, Colour)) {
    text_observer = observer;
}

void draw_text(float fx, float fy, std::string_view text, Colour colour) {
    if (text_observer != nullptr) {
        text_observer(fx, fy, text, colour);
    }
    if (!screen.open || !screen.pixels_drawn) {
        return;
    }
    int64_t x, y;
    if (!to_pixel(fx, x) || !to_pixel(fy, y)) {
        return;
    }
    if (y > last_row || y + 7 < 0 || x > last_column) {
        return;
    }
    const int64_t first_row = y < 0 ? -y : 0;
    const int64_t end_row = y + 8 > screen_height ? screen_height - y : 8;
    uint32_t* page = work_page_pixels();
    BlockMask* drawn = work_page_drawn_blocks();
    for (size_t i = 0; i < text.size(); ++i) {
        const int64_t cell_x = x + 8 * static_cast<int64_t>(i);
        if (cell_x > last_column) {
            break;  // the rest of the text runs off the right edge
        }
        if (cell_x + 7 < 0) {
            continue;
        }
        const uint8_t* rows = glyph_rows(static_cast<uint8_t>(text[i]));
        if (cell_x >= 0 && cell_x + 7 <= last_column) {
            for (int64_t row = first_row; row < end_row; ++row) {
                const uint8_t bits = rows[row];
                if (bits != 0) {
                    put_glyph_row(page + (y + row) * screen_width + cell_x, bits, colour);
                    drawn[y + row] |= blocks_of(cell_x, cell_x + 7);
                }
            }
            continue;
        }
        for (int64_t row = first_row; row < end_row; ++row) {
            const uint8_t bits = rows[row];
            if (bits == 0) {
                continue;
            }
            uint32_t* line = page + (y + row) * screen_width;
            for (int64_t column = 0; column < 8; ++column) {
                const int64_t px = cell_x + column;
                if ((bits & (0x80u >> column)) != 0 && px >= 0 && px <= last_column) {
                    line[px] = colour;
                    drawn[y + row] |= blocks_of(px, px);
                }
            }
        }
    }
}
