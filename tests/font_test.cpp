// Checks of the screen font's table: the cell layout the texts rely on (where
// capitals, digits and descenders sit), the row and bit order, and that every
// code page 437 character is there and all are different.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "display/display.h"
#include "display/read_back.h"

namespace {

using Rows = std::array<uint8_t, 8>;

Rows rows_of(char ch) {
    const uint8_t* g = glyph_rows(static_cast<uint8_t>(ch));
    Rows r{};
    for (size_t i = 0; i < r.size(); ++i) {
        r[i] = g[i];
    }
    return r;
}

bool has_dots(const Rows& r) {
    for (uint8_t row : r) {
        if (row != 0) {
            return true;
        }
    }
    return false;
}

std::string picture(const Rows& r) {
    std::string s;
    for (uint8_t row : r) {
        for (int bit = 7; bit >= 0; --bit) {
            s += ((row >> bit) & 1) != 0 ? '#' : '.';
        }
        s += '\n';
    }
    return s;
}

// Column of the leftmost dot of a row (0 is the left edge), 8 for an empty row.
int leftmost_column(uint8_t row) {
    for (int column = 0; column < 8; ++column) {
        if ((row & (0x80 >> column)) != 0) {
            return column;
        }
    }
    return 8;
}

// A row mirrored about the middle of the columns from `left` to `right`.
uint8_t mirrored(uint8_t row, int left, int right) {
    uint8_t m = 0;
    for (int column = left; column <= right; ++column) {
        if ((row & (0x80 >> column)) != 0) {
            m = static_cast<uint8_t>(m | (0x80 >> (left + right - column)));
        }
    }
    return m;
}

constexpr std::string_view capitals_and_digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr std::string_view with_descender = "gjpqy";
// Lower-case letters that sit on the base line; their bottom row is empty.
constexpr std::string_view without_descender = "abcdefhiklmnorstuvwxz";

TEST(Font, EveryPrintableCharacterHasItsOwnVisibleGlyph) {
    std::set<Rows> seen;
    for (int code = 33; code <= 126; ++code) {
        const char ch = static_cast<char>(code);
        const Rows r = rows_of(ch);
        EXPECT_TRUE(has_dots(r)) << "'" << ch << "' is blank";
        EXPECT_TRUE(seen.insert(r).second) << "'" << ch << "' repeats an earlier glyph:\n"
                                           << picture(r);
    }
}

TEST(Font, SpaceAndCodeZeroAreBlank) {
    for (const char ch : {' ', '\0'}) {
        EXPECT_FALSE(has_dots(rows_of(ch))) << "code " << int{ch} << ":\n" << picture(rows_of(ch));
    }
}

Rows rows_of_code(int code) { return rows_of(static_cast<char>(static_cast<uint8_t>(code))); }

// Code page 437 draws a picture or a character at every code but three: code
// 0, the space and the no-break space. The facility draws any byte, so a
// blank glyph elsewhere would be a character silently missing from the text.
TEST(Font, EveryCodeThatIsNotBlankInCodePage437HasInk) {
    const std::set<int> blank_codes = {0x00, 0x20, 0xFF};
    for (int code = 0; code < 256; ++code) {
        const Rows r = rows_of_code(code);
        if (blank_codes.count(code) != 0) {
            EXPECT_FALSE(has_dots(r)) << "code 0x" << std::hex << code << " is not blank:\n"
                                      << picture(r);
        } else {
            EXPECT_TRUE(has_dots(r)) << "code 0x" << std::hex << code << " is blank";
        }
    }
}

// The console fonts file some Greek letters under copies of box pieces and
// maths signs; such a copy shows up as two codes with one glyph.
TEST(Font, NoTwoCodesShareAGlyph) {
    std::map<Rows, int> first_code_of;
    for (int code = 0; code < 256; ++code) {
        const Rows r = rows_of_code(code);
        if (!has_dots(r)) {
            continue;
        }
        const auto [at, inserted] = first_code_of.emplace(r, code);
        EXPECT_TRUE(inserted) << "codes 0x" << std::hex << at->second << " and 0x" << code
                              << " share a glyph:\n"
                              << picture(r);
    }
}

TEST(Font, CapitalsAndDigitsFillTheUpperSevenRows) {
    for (const char ch : capitals_and_digits) {
        const Rows r = rows_of(ch);
        SCOPED_TRACE(std::string("'") + ch + "'\n" + picture(r));
        EXPECT_NE(r[0], 0) << "does not reach the top row";
        EXPECT_NE(r[6], 0) << "does not reach row 6";
        EXPECT_EQ(r[7], 0) << "reaches into the bottom row";
    }
}

TEST(Font, OnlyDescendersUseTheBottomRow) {
    for (const char ch : with_descender) {
        EXPECT_NE(rows_of(ch)[7], 0) << "'" << ch << "' has no descender:\n"
                                     << picture(rows_of(ch));
    }
    for (const char ch : without_descender) {
        EXPECT_EQ(rows_of(ch)[7], 0) << "'" << ch << "' reaches the bottom row:\n"
                                     << picture(rows_of(ch));
    }
}

TEST(Font, ShortLowerCaseLettersLeaveTheTopRowsForAscenders) {
    // x-height letters start lower than the capitals; b, d, h, k, l reach the top.
    for (const char ch : std::string_view("acemnorsuvwxz")) {
        EXPECT_EQ(rows_of(ch)[0], 0) << "'" << ch << "':\n" << picture(rows_of(ch));
    }
    for (const char ch : std::string_view("bdhkl")) {
        EXPECT_NE(rows_of(ch)[0], 0) << "'" << ch << "':\n" << picture(rows_of(ch));
    }
}

TEST(Font, UnderscoreIsTheBottomRowAlone) {
    const Rows r = rows_of('_');
    EXPECT_EQ(r[7], 0xFF) << picture(r);
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(r[i], 0) << "row " << i << '\n' << picture(r);
    }
}

TEST(Font, VerticalBarIsOneStraightStrokeDownTheCell) {
    const Rows r = rows_of('|');
    int rows_with_dots = 0;
    for (uint8_t row : r) {
        if (row != 0) {
            ++rows_with_dots;
            EXPECT_EQ(row, r[0]) << "the stroke bends:\n" << picture(r);
        }
    }
    EXPECT_GE(rows_with_dots, 7) << picture(r);
}

TEST(Font, CentredGlyphsAreMirrorSymmetric) {
    for (const char ch : std::string_view("IT+-=:|")) {
        const Rows r = rows_of(ch);
        SCOPED_TRACE(std::string("'") + ch + "'\n" + picture(r));
        uint8_t all = 0;
        for (uint8_t row : r) {
            all = static_cast<uint8_t>(all | row);
        }
        ASSERT_NE(all, 0);
        const int left = leftmost_column(all);
        int right = 7;
        while ((all & (0x80 >> right)) == 0) {
            --right;
        }
        for (size_t i = 0; i < r.size(); ++i) {
            EXPECT_EQ(mirrored(r[i], left, right), r[i]) << "row " << i;
        }
    }
}

// Row 0 is the top and bit 7 the leftmost pixel: going down, '/' moves left
// and '\' moves right. Reversing either order flips the slant.
TEST(Font, SlashesLeanTheRightWay) {
    struct Case {
        char ch;
        int step;  // how the leftmost dot's column moves from one row to the next
    };
    for (const Case c : {Case{'/', -1}, Case{'\\', +1}}) {
        const Rows r = rows_of(c.ch);
        SCOPED_TRACE(std::string("'") + c.ch + "'\n" + picture(r));
        std::vector<int> columns;
        for (uint8_t row : r) {
            if (row != 0) {
                columns.push_back(leftmost_column(row));
            }
        }
        ASSERT_GE(columns.size(), 5u);
        EXPECT_GE((columns.back() - columns.front()) * c.step, 4) << "too steep or leaning back";
        for (size_t i = 0; i + 1 < columns.size(); ++i) {
            EXPECT_GE((columns[i + 1] - columns[i]) * c.step, 0) << "turns back at dot row " << i;
        }
    }
}

}  // namespace
