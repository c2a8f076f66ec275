// The three platforms' lookups against the one table they are built from,
// and the table's usages against SDL's own names for them.
#include "display/scan_codes.h"

#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <string_view>

#include "display/display.h"
#include "platform/sdl/key_lookup.h"

namespace {

using scan_codes::Key;
using scan_codes::keys;

// Walks from the table to the lookups, so it finds a missing or wrong entry but not an extra one,
// which the counts in the next test catch. A zero or empty field means the row has no key under
// that naming, and its check is skipped.
TEST(ScanCodes, EveryRowReadsAsItsCodeOnEachPlatform) {
    for (const Key& k : keys) {
        SCOPED_TRACE(k.name);
        if (k.usb_usage != 0) {
            EXPECT_EQ(sdl_backend::code_of_scancode[k.usb_usage], k.code);
        }
        if (k.linux_code != 0) {
            // This lookup is indexed by X keycode, which is the Linux code plus 8: Linux code 1 is
            // read at index 9.
            EXPECT_EQ(sdl_backend::code_of_x_keycode[k.linux_code + 8], k.code);
        }
        if (!k.dom_code.empty()) {
            const int row = scan_codes::row_of_dom_code(k.dom_code);
            // Must end the test rather than carry on, since a negative row would index before the
            // start of keys.
            ASSERT_GE(row, 0);
            EXPECT_EQ(keys[row].code, k.code);
        }
        // A row with none of the three would pass the checks above without one of them running.
        EXPECT_TRUE(k.usb_usage != 0 || k.linux_code != 0 || !k.dom_code.empty());
    }
}

// A lookup entry no row accounts for would be a key read as something the
// table never said.
TEST(ScanCodes, LookupsHoldOnlyTheTablesKeys) {
    int usages = 0;
    int linux_codes = 0;
    for (const Key& k : keys) {
        usages += k.usb_usage != 0 ? 1 : 0;
        linux_codes += k.linux_code != 0 ? 1 : 0;
    }
    int sdl_known = 0;
    for (uint8_t code : sdl_backend::code_of_scancode) {
        sdl_known += code != 0 ? 1 : 0;
    }
    int x_known = 0;
    for (uint8_t code : sdl_backend::code_of_x_keycode) {
        x_known += code != 0 ? 1 : 0;
    }
    // The test above finds each row's entry in place, so equal counts leave no room for an extra
    // one. Two rows sharing a usage also fail here: they count twice but fill one entry.
    EXPECT_EQ(sdl_known, usages);
    EXPECT_EQ(x_known, linux_codes);
    EXPECT_EQ(sdl_backend::code_of_scancode[SDL_SCANCODE_UNKNOWN], 0);
    EXPECT_EQ(sdl_backend::code_of_x_keycode[8], 0);  // no Linux key 0
    // Matching is exact, case included: "escape" must miss although "Escape" is found.
    for (std::string_view unknown : {"", "escape", "PrintScreen", "Pause", "NumpadEqual", "Fn"}) {
        EXPECT_LT(scan_codes::row_of_dom_code(unknown), 0) << unknown;
    }
}

// The keys the programs poll, and the keys that must (keypad 8, 4, 6) or
// must not (keypad 1, 2) stand in for them, by each platform's own name.
TEST(ScanCodes, PolledKeysAndTheirKeypadStandIns) {
    struct Case {
        SDL_Scancode scancode;
        int linux_code;
        std::string_view dom_code;
        int code;
    };
    // Expected codes are written out here rather than taken from the table, so a wrong row cannot
    // vouch for itself. Several keys may share a code: keypad 2 and the down arrow both give 80.
    const Case cases[] = {
        {SDL_SCANCODE_ESCAPE, 1, "Escape", key::esc},
        {SDL_SCANCODE_1, 2, "Digit1", key::one},
        {SDL_SCANCODE_2, 3, "Digit2", key::two},
        {SDL_SCANCODE_SPACE, 57, "Space", key::space},
        {SDL_SCANCODE_UP, 103, "ArrowUp", key::up},
        {SDL_SCANCODE_KP_8, 72, "Numpad8", key::up},
        {SDL_SCANCODE_LEFT, 105, "ArrowLeft", key::left},
        {SDL_SCANCODE_KP_4, 75, "Numpad4", key::left},
        {SDL_SCANCODE_RIGHT, 106, "ArrowRight", key::right},
        {SDL_SCANCODE_KP_6, 77, "Numpad6", key::right},
        {SDL_SCANCODE_KP_1, 79, "Numpad1", 79},
        {SDL_SCANCODE_KP_2, 80, "Numpad2", 80},
        {SDL_SCANCODE_DOWN, 108, "ArrowDown", 80},
        {SDL_SCANCODE_NONUSHASH, 0, "", 43},
        {SDL_SCANCODE_NONUSBACKSLASH, 86, "IntlBackslash", 86},
        {SDL_SCANCODE_KP_ENTER, 96, "NumpadEnter", 28},
        {SDL_SCANCODE_RCTRL, 97, "ControlRight", 29},
        {SDL_SCANCODE_RALT, 100, "AltRight", 56},
        {SDL_SCANCODE_LGUI, 125, "MetaLeft", 91},
        {SDL_SCANCODE_APPLICATION, 127, "ContextMenu", 93},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dom_code);
        EXPECT_EQ(sdl_backend::code_of_scancode[c.scancode], c.code);
        if (c.linux_code != 0) {
            // For the up arrow, Linux code 103 is read at index 111 and must give key::up.
            EXPECT_EQ(sdl_backend::code_of_x_keycode[c.linux_code + 8], c.code);
        }
        if (!c.dom_code.empty()) {
            const int row = scan_codes::row_of_dom_code(c.dom_code);
            ASSERT_GE(row, 0);
            // The DOM lookup yields a row, not a code, so the code is read through keys.
            EXPECT_EQ(keys[row].code, c.code);
        }
    }
}

}  // namespace
