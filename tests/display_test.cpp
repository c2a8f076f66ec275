/*
 * Checks pixel conversion, circles, lines, text, page selection and key polls by comparing what
 * they leave behind with results worked out by hand. Most drawing tests draw on the work page and
 * read it back through lit_set, so cases that share a test call clear_screen between them;
 * otherwise pixels of one case would count in the next. The key tests hand a FrameInput to
 * run_frame, and the frame bodies, which capture nothing, pass what they saw out through static
 * locals.
 */
#include <cmath>
#include <set>

#include "display/frame_cycle.h"
#include "page_fixture.h"

namespace {

using Pixels = std::set<std::pair<int, int>>;

// Reads whichever page is the work page at the moment of the call, so a set_pages before it
// changes the answer. The set forgets drawing order and colour: expectations compare positions
// only, and colours are checked apart with work_pixel.
Pixels lit_set() {
    const auto lit = lit_pixels(work_page_number());
    return {lit.begin(), lit.end()};
}

class DisplayTest : public ScreenTest {};

TEST_F(DisplayTest, OpensBlackWithNothingHeld) {
    EXPECT_TRUE(screen_is_open());
    EXPECT_EQ(work_page_number(), 0);
    EXPECT_EQ(visible_page_number(), 0);
    for (int32_t page : {0, 1}) {
        EXPECT_TRUE(lit_pixels(page).empty());
        // The page has no lit pixels although this one holds 0xFF000000, so opaque black counts as
        // unlit.
        EXPECT_EQ(pixel(page, 0, 0), 0xFF000000u);
    }
    for (int32_t code = 0; code < key_count; ++code) {
        EXPECT_EQ(key_down(code), 0);
    }
}

TEST_F(DisplayTest, PixelPositionsRoundHalvesAwayFromZero) {
    struct Case {
        float v;
        int64_t expected;
    };
    // Besides the plain halves, 0.49999997f is the single just below 0.5: adding 0.5 to it in
    // single precision would round up to 1, so the expected 0 rules that method out. Huge finite
    // values stop at 2^61 either way, and even the difference of two such positions, 2^62, still
    // fits 64 bits.
    const Case cases[] = {{2.5f, 3},
                          {-2.5f, -3},
                          {0.5f, 1},
                          {-0.5f, -1},
                          {2.4f, 2},
                          {0.0f, 0},
                          {-0.0f, 0},
                          {0.49999997f, 0},
                          {-2.4f, -2},
                          {639.5f, 640},
                          {1e30f, int64_t{1} << 61},
                          {-1e30f, -(int64_t{1} << 61)}};
    for (const Case& c : cases) {
        // A start value that no case expects, so that a conversion returning true without writing
        // its result fails.
        int64_t p = 12345;
        ASSERT_TRUE(to_pixel(c.v, p)) << c.v;
        EXPECT_EQ(p, c.expected) << c.v;
    }
    int64_t p;
    EXPECT_FALSE(to_pixel(NAN, p));
    EXPECT_FALSE(to_pixel(INFINITY, p));
}

TEST_F(DisplayTest, CircleOfRadiusThreeSetsSixteenPixels) {
    draw_circle(100, 100, 3.0f, 0xFF0275FAu);
    const Pixels expected = {{99, 97},   {100, 97}, {101, 97},  {98, 98},  {102, 98},  {97, 99},
                             {103, 99},  {97, 100}, {103, 100}, {97, 101}, {103, 101}, {98, 102},
                             {102, 102}, {99, 103}, {100, 103}, {101, 103}};
    EXPECT_EQ(lit_set(), expected);
    EXPECT_EQ(work_pixel(100, 97), 0xFF0275FAu);
}

TEST_F(DisplayTest, CircleCentreIsConvertedFirst) {
    struct Case {
        float x, y;
        int top_x, top_y;  // the top pixel of the outline lies at (cx, cy - 3)
    };
    // Adding the outline's offsets before rounding would show here: for x = -0.5 the pixel right
    // of the top would be at -0.5 + 1 = 0.5, rounded to 1. Rounding the centre first gives -1, and
    // then -1 + 1 = 0.
    const Case cases[] = {{10.5f, 9.5f, 11, 7}, {-0.5f, 10, -1, 7}, {2.4f, 10, 2, 7}};
    for (const Case& c : cases) {
        clear_screen();
        draw_circle(c.x, c.y, 3.0f, 0xFFFFFFFFu);
        const Pixels lit = lit_set();
        EXPECT_TRUE(lit.count({c.top_x + 1, c.top_y}))
            << c.x;  // (cx + 1, cy - 3) is always on page
        EXPECT_FALSE(lit.count({c.top_x + 2, c.top_y})) << c.x;
        if (c.top_x >= 0) {
            EXPECT_TRUE(lit.count({c.top_x, c.top_y}));
        }
    }
}

TEST_F(DisplayTest, CircleIsCutAtThePageEdge) {
    draw_circle(0, 0, 3.0f, 0xFFFFFFFFu);
    // The five of the sixteen outline pixels whose coordinates are both at least 0; the other
    // eleven are dropped, not moved to the edge.
    const Pixels expected = {{0, 3}, {1, 3}, {2, 2}, {3, 1}, {3, 0}};
    EXPECT_EQ(lit_set(), expected);
}

TEST_F(DisplayTest, LinesDependOnTheirDirection) {
    struct Case {
        float x1, y1, x2, y2;
        Pixels expected;
    };
    // A tie goes toward the end point: between (0, 0) and (2, 1) the exact y at x = 1 is 0.5,
    // which becomes 1 on the way down and 0 on the way back. Hence the first two cases light
    // different middle pixels.
    const Case cases[] = {
        {0, 0, 2, 1, {{0, 0}, {1, 1}, {2, 1}}},
        {2, 1, 0, 0, {{2, 1}, {1, 0}, {0, 0}}},
        {5, 5, 5, 5, {{5, 5}}},
        {1, 1, 1, 4, {{1, 1}, {1, 2}, {1, 3}, {1, 4}}},
        {0, 0, 1, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {-10, -20, 30, -1, {}},   // wholly above
        {700, 10, 900, 400, {}},  // wholly to the right
        {NAN, 0, 10, 10, {}},     // no position, no line
        {0, 0, INFINITY, 0, {}},
    };
    for (const Case& c : cases) {
        clear_screen();
        draw_line(c.x1, c.y1, c.x2, c.y2, 0xFFFFFFFFu);
        EXPECT_EQ(lit_set(), c.expected) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
}

TEST_F(DisplayTest, LinesAreClippedToThePage) {
    draw_line(-10, 5, 10, 5, 0xFFFFFFFFu);
    Pixels row;
    for (int x = 0; x <= 10; ++x) {
        row.insert({x, 5});
    }
    EXPECT_EQ(lit_set(), row);

    // A line far longer than the page still draws exactly its visible part.
    clear_screen();
    draw_line(320, 240, 1e12f, 240, 0xFFFFFFFFu);
    EXPECT_EQ(lit_set().size(), 320u);
    clear_screen();
    draw_line(-1e20f, -1e20f, 1e20f, 1e20f, 0xFFFFFFFFu);
    for (auto [x, y] : lit_set()) {
        EXPECT_EQ(x, y);
    }
    EXPECT_EQ(lit_set().size(), 480u);
}

TEST_F(DisplayTest, ClippedPointsDropTheirFractionTowardZero) {
    // From (-1, 0) to (2, 1): clipped at x = 0 the first point moves to
    // y = 1/3, which becomes 0.
    draw_line(-1, 0, 2, 1, 0xFFFFFFFFu);
    EXPECT_EQ(lit_set(), (Pixels{{0, 0}, {1, 1}, {2, 1}}));
    // Only the first point inside: the points change places and the line is
    // drawn from the clipped point toward (2, 1).
    clear_screen();
    draw_line(2, 1, -1, 0, 0xFFFFFFFFu);
    // Drawn in the order given, from (2, 1), the middle pixel would be (1, 0), as in the reversed
    // case of LinesDependOnTheirDirection; (1, 1) shows that the points did change places.
    EXPECT_EQ(lit_set(), (Pixels{{0, 0}, {1, 1}, {2, 1}}));
}

TEST_F(DisplayTest, LaterPixelsReplaceEarlierOnes) {
    draw_line(0, 0, 10, 0, 0xFFFF0000u);
    draw_line(5, 0, 5, 0, 0x0000FF00u);  // alpha 0 is stored as it is, not blended
    EXPECT_EQ(work_pixel(5, 0), 0x0000FF00u);
    EXPECT_EQ(work_pixel(4, 0), 0xFFFF0000u);
}

TEST_F(DisplayTest, TextFillsEightByEightCellsTransparently) {
    // A marker under the cell must survive wherever the glyph has no dot.
    draw_line(77, 47, 92, 47, 0xFF123456u);  // the bottom row: no dots in "0"
    draw_text(77, 40, "00", 0xFF00B0D6u);
    for (auto [x, y] : lit_set()) {
        EXPECT_GE(x, 77);
        EXPECT_LE(x, 92);
        EXPECT_GE(y, 40);
        EXPECT_LE(y, 47);
        const Colour c = work_pixel(x, y);
        const int gx = (x - 77) % 8;
        // Bit 0x80 is a glyph's leftmost column. The remainder restarts at the second cell: x = 85
        // gives gx = 0 again.
        const bool dot = (glyph_rows('0')[y - 40] & (0x80 >> gx)) != 0;
        EXPECT_EQ(c, dot ? 0xFF00B0D6u : 0xFF123456u) << x << "," << y;
    }
    // The second character is the first one moved 8 columns right.
    for (int y = 40; y < 47; ++y) {
        for (int x = 77; x < 85; ++x) {
            EXPECT_EQ(work_pixel(x, y), work_pixel(x + 8, y));
        }
    }
}

TEST_F(DisplayTest, TextIsCutAtEveryEdge) {
    std::string every_byte;
    for (int b = 0; b < 256; ++b) {
        every_byte.push_back(static_cast<char>(b));
    }
    // The string is 256 * 8 = 2048 pixels wide, so from x = -2040 only its last character reaches
    // the page, starting at column 0.
    const float positions[][2] = {{-5, -3}, {630, 475}, {-2040, 100}, {-1e30f, 0}, {1e30f, 1e30f}};
    for (auto& pos : positions) {
        draw_text(pos[0], pos[1], every_byte, 0xFFFFFFFFu);
    }
    draw_text(NAN, 0, "A", 0xFFFFFFFFu);
    // "A" at (-5, -3): only its last three columns and five rows can show.
    clear_screen();
    draw_text(-5, -3, "A", 0xFFFFFFFFu);
    for (auto [x, y] : lit_set()) {
        EXPECT_LT(x, 3);
        EXPECT_LT(y, 5);
        // Undoes the offset of the text: page pixel (0, 0) is row 3, column 5 of the glyph, mask
        // 0x80 >> 5 = 0x04.
        EXPECT_NE(glyph_rows('A')[y + 3] & (0x80 >> (x + 5)), 0);
    }
}

TEST_F(DisplayTest, KeyCodesOutsideTheTableReadZero) {
    static FrameInput every_key;
    every_key = no_keys;
    for (int32_t code = 0; code < key_count; ++code) {
        every_key.hold(code, true);
    }
    // Set inside the body and tested after run_frame; without it, a body that never ran would let
    // the test pass with none of its expectations tried.
    static bool checked;
    checked = false;
    run_frame(
        [] {
            EXPECT_EQ(key_down(key::esc), -1);
            EXPECT_EQ(key_down(127), -1);
            for (int32_t code : {-1, 128, INT32_MIN, INT32_MAX}) {
                EXPECT_EQ(key_down(code), 0) << code;
            }
            checked = true;
        },
        every_key);
    EXPECT_TRUE(checked);
}

// The polls of a frame read the input it was given, whatever the keyboard
// does meanwhile; between frames they read the last frame's. No poll samples:
// the host does, once a frame.
TEST_F(DisplayTest, KeyPollsReadTheFrameInputAndNeverSample) {
    static std::vector<int32_t> seen;
    seen.clear();
    auto body = [] {
        seen.push_back(key_down(key::left));
        headless_hold_key(key::left, true);  // pressed while the frame runs
        headless_hold_key(key::right, true);
        seen.push_back(key_down(key::left));
        seen.push_back(key_down(key::right));
    };
    run_frame(body, no_keys);
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(key_down(key::left), 0);  // between frames, still the frame's input

    seen.clear();
    FrameInput left = no_keys;
    left.hold(key::left, true);
    // The first run left both keys held on the keyboard. Releasing them means that the first -1
    // below can come only from the input given to this run.
    headless_release_all_keys();
    run_frame(body, left);
    EXPECT_EQ(seen, (std::vector<int32_t>{-1, -1, 0}));
    EXPECT_EQ(key_down(key::left), -1);
    headless_release_all_keys();

    // A new screen starts with nothing held.
    open_screen(ScreenMode::full_screen);
    // The poll before open_screen read -1 and releasing the keyboard does not alter polls, so this
    // 0 is the new screen's doing.
    EXPECT_EQ(key_down(key::left), 0);
}

TEST(FrameInputValue, HoldsAndComparesEveryCodeAndIgnoresOthers) {
    FrameInput input = no_keys;
    for (int32_t code : {0, 1, 63, 64, 72, 127}) {
        input.hold(code, true);
        EXPECT_TRUE(input.down(code)) << code;
    }
    for (int32_t code : {-1, 128, INT32_MIN, INT32_MAX}) {
        input.hold(code, true);
        EXPECT_FALSE(input.down(code)) << code;
    }
    FrameInput same = no_keys;
    // The same codes in reverse order, and without the out-of-range ones: equality below shows
    // that order does not matter and that the ignored codes left no trace.
    for (int32_t code : {127, 72, 64, 63, 1, 0}) {
        same.hold(code, true);
    }
    EXPECT_EQ(input, same);
    same.hold(64, false);
    EXPECT_NE(input, same);
    EXPECT_FALSE(same.down(64));
    EXPECT_TRUE(same.down(63));
    EXPECT_TRUE(same.down(72));
}

TEST_F(DisplayTest, SetPagesIgnoresOtherNumbers) {
    set_pages(1, 0);
    EXPECT_EQ(work_page_number(), 1);
    EXPECT_EQ(visible_page_number(), 0);
    // Each number is judged by itself: 7 leaves the work page at 1 while the visible page still
    // changes to 1.
    set_pages(7, 1);
    EXPECT_EQ(work_page_number(), 1);
    EXPECT_EQ(visible_page_number(), 1);
    // Negative numbers are not ignored as 7 was: both pages stood at 1 and now read 0, so a
    // negative number selects page 0.
    set_pages(-1, -1);
    EXPECT_EQ(work_page_number(), 0);
    EXPECT_EQ(visible_page_number(), 0);
    set_pages(1, -5);
    EXPECT_EQ(visible_page_number(), 0);
    // Page selection never touches pixels.
    draw_line(3, 3, 3, 3, 0xFFFFFFFFu);
    set_pages(0, 0);
    EXPECT_EQ(pixel(1, 3, 3), 0xFFFFFFFFu);
    EXPECT_TRUE(lit_pixels(0).empty());
}

TEST_F(DisplayTest, ClearScreenTouchesOnlyTheWorkPage) {
    set_pages(1, 0);
    draw_line(0, 0, 639, 479, 0xFFFFFFFFu);
    set_pages(0, 1);
    draw_line(0, 479, 639, 0, 0xFFFFFFFFu);
    clear_screen();
    EXPECT_TRUE(lit_pixels(0).empty());
    // A corner-to-corner line is wider than it is high, so it lights one pixel in each of the 640
    // columns.
    EXPECT_EQ(lit_pixels(1).size(), 640u);
}

}  // namespace
