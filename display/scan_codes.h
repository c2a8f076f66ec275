// The keys the display facility knows, each once: its PC scan code (set 1,
// the code key_down takes) and what each platform calls the same physical key.
// The backends build their own lookups from this table, so a key is added or
// corrected here for all of them at once.
#pragma once

#include <cstdint>
#include <string_view>

namespace scan_codes {

struct Key {
    // Set 1 make code; an extended key (E0 prefix) gives its base code, so
    // the keypad keys and the keys they double for share one code, as on a PC.
    uint8_t code;
    std::string_view name;
    // USB HID keyboard usage (page 7), which is what an SDL_Scancode is; 0 for none.
    uint16_t usb_usage;
    // Linux input event code, the X keycode less 8 under evdev; 0 for none.
    uint16_t linux_code;
    // KeyboardEvent.code: the key's place, not its label; empty for none.
    std::string_view dom_code;
};

// Where a platform names one physical key twice, the second name has a row of
// its own with only that platform's identifier.
inline constexpr Key keys[] = {
    {1, "Esc", 0x29, 1, "Escape"},
    {2, "1", 0x1E, 2, "Digit1"},
    {3, "2", 0x1F, 3, "Digit2"},
    {4, "3", 0x20, 4, "Digit3"},
    {5, "4", 0x21, 5, "Digit4"},
    {6, "5", 0x22, 6, "Digit5"},
    {7, "6", 0x23, 7, "Digit6"},
    {8, "7", 0x24, 8, "Digit7"},
    {9, "8", 0x25, 9, "Digit8"},
    {10, "9", 0x26, 10, "Digit9"},
    {11, "0", 0x27, 11, "Digit0"},
    {12, "-", 0x2D, 12, "Minus"},
    {13, "=", 0x2E, 13, "Equal"},
    {14, "Backspace", 0x2A, 14, "Backspace"},
    {15, "Tab", 0x2B, 15, "Tab"},
    {16, "Q", 0x14, 16, "KeyQ"},
    {17, "W", 0x1A, 17, "KeyW"},
    {18, "E", 0x08, 18, "KeyE"},
    {19, "R", 0x15, 19, "KeyR"},
    {20, "T", 0x17, 20, "KeyT"},
    {21, "Y", 0x1C, 21, "KeyY"},
    {22, "U", 0x18, 22, "KeyU"},
    {23, "I", 0x0C, 23, "KeyI"},
    {24, "O", 0x12, 24, "KeyO"},
    {25, "P", 0x13, 25, "KeyP"},
    {26, "[", 0x2F, 26, "BracketLeft"},
    {27, "]", 0x30, 27, "BracketRight"},
    {28, "Enter", 0x28, 28, "Enter"},
    {29, "left Ctrl", 0xE0, 29, "ControlLeft"},
    {30, "A", 0x04, 30, "KeyA"},
    {31, "S", 0x16, 31, "KeyS"},
    {32, "D", 0x07, 32, "KeyD"},
    {33, "F", 0x09, 33, "KeyF"},
    {34, "G", 0x0A, 34, "KeyG"},
    {35, "H", 0x0B, 35, "KeyH"},
    {36, "J", 0x0D, 36, "KeyJ"},
    {37, "K", 0x0E, 37, "KeyK"},
    {38, "L", 0x0F, 38, "KeyL"},
    {39, ";", 0x33, 39, "Semicolon"},
    {40, "'", 0x34, 40, "Quote"},
    {41, "`", 0x35, 41, "Backquote"},
    {42, "left Shift", 0xE1, 42, "ShiftLeft"},
    {43, "\\", 0x31, 43, "Backslash"},
    // The ISO key left of Return sits where \ does; Linux and the browsers
    // already report it as \.
    {43, "ISO #", 0x32, 0, ""},
    {44, "Z", 0x1D, 44, "KeyZ"},
    {45, "X", 0x1B, 45, "KeyX"},
    {46, "C", 0x06, 46, "KeyC"},
    {47, "V", 0x19, 47, "KeyV"},
    {48, "B", 0x05, 48, "KeyB"},
    {49, "N", 0x11, 49, "KeyN"},
    {50, "M", 0x10, 50, "KeyM"},
    {51, ",", 0x36, 51, "Comma"},
    {52, ".", 0x37, 52, "Period"},
    {53, "/", 0x38, 53, "Slash"},
    {54, "right Shift", 0xE5, 54, "ShiftRight"},
    {55, "keypad *", 0x55, 55, "NumpadMultiply"},
    {56, "left Alt", 0xE2, 56, "AltLeft"},
    {57, "Space", 0x2C, 57, "Space"},
    {58, "Caps Lock", 0x39, 58, "CapsLock"},
    {59, "F1", 0x3A, 59, "F1"},
    {60, "F2", 0x3B, 60, "F2"},
    {61, "F3", 0x3C, 61, "F3"},
    {62, "F4", 0x3D, 62, "F4"},
    {63, "F5", 0x3E, 63, "F5"},
    {64, "F6", 0x3F, 64, "F6"},
    {65, "F7", 0x40, 65, "F7"},
    {66, "F8", 0x41, 66, "F8"},
    {67, "F9", 0x42, 67, "F9"},
    {68, "F10", 0x43, 68, "F10"},
    {69, "Num Lock", 0x53, 69, "NumLock"},
    {70, "Scroll Lock", 0x47, 70, "ScrollLock"},
    // Every platform here names the keypad keys by place, whatever Num Lock
    // says, so keypad 8, 4 and 6 always stand in for the arrows.
    {71, "keypad 7", 0x5F, 71, "Numpad7"},
    {72, "keypad 8", 0x60, 72, "Numpad8"},
    {73, "keypad 9", 0x61, 73, "Numpad9"},
    {74, "keypad -", 0x56, 74, "NumpadSubtract"},
    {75, "keypad 4", 0x5C, 75, "Numpad4"},
    {76, "keypad 5", 0x5D, 76, "Numpad5"},
    {77, "keypad 6", 0x5E, 77, "Numpad6"},
    {78, "keypad +", 0x57, 78, "NumpadAdd"},
    {79, "keypad 1", 0x59, 79, "Numpad1"},
    {80, "keypad 2", 0x5A, 80, "Numpad2"},
    {81, "keypad 3", 0x5B, 81, "Numpad3"},
    {82, "keypad 0", 0x62, 82, "Numpad0"},
    {83, "keypad .", 0x63, 83, "NumpadDecimal"},
    // Linux input codes up to 88 are the set 1 codes, these two included,
    // though no key here sends 84 and only Japanese keyboards send 85.
    {84, "Linux 84", 0, 84, ""},
    {85, "Zenkaku/Hankaku", 0, 85, ""},
    {86, "ISO \\", 0x64, 86, "IntlBackslash"},  // between left Shift and Z
    {87, "F11", 0x44, 87, "F11"},
    {88, "F12", 0x45, 88, "F12"},
    {72, "Up", 0x52, 103, "ArrowUp"},
    {75, "Left", 0x50, 105, "ArrowLeft"},
    {77, "Right", 0x4F, 106, "ArrowRight"},
    {80, "Down", 0x51, 108, "ArrowDown"},
    {71, "Home", 0x4A, 102, "Home"},
    {79, "End", 0x4D, 107, "End"},
    {73, "Page Up", 0x4B, 104, "PageUp"},
    {81, "Page Down", 0x4E, 109, "PageDown"},
    {82, "Insert", 0x49, 110, "Insert"},
    {83, "Delete", 0x4C, 111, "Delete"},
    {29, "right Ctrl", 0xE4, 97, "ControlRight"},
    {56, "right Alt", 0xE6, 100, "AltRight"},
    {28, "keypad Enter", 0x58, 96, "NumpadEnter"},
    {53, "keypad /", 0x54, 98, "NumpadDivide"},
    {91, "left GUI", 0xE3, 125, "MetaLeft"},
    {92, "right GUI", 0xE7, 126, "MetaRight"},
    {91, "left GUI (older browsers)", 0, 0, "OSLeft"},
    {92, "right GUI (older browsers)", 0, 0, "OSRight"},
    {93, "Menu", 0x65, 127, "ContextMenu"},
};

inline constexpr int key_count = sizeof keys / sizeof keys[0];

// The row of a KeyboardEvent.code, or -1 for a key the table lacks.
constexpr int row_of_dom_code(std::string_view dom_code) {
    if (dom_code.empty()) {
        return -1;
    }
    for (int i = 0; i < key_count; ++i) {
        if (keys[i].dom_code == dom_code) {
            return i;
        }
    }
    return -1;
}

// The code of the row with this name; a name the table lacks fails the build.
consteval uint8_t code_named(std::string_view name) {
    for (const Key& k : keys) {
        if (k.name == name) {
            return k.code;
        }
    }
    throw "no key of that name";
}

// Codes index a 128-entry table of held keys, and 0 means no key.
consteval bool codes_fit() {
    for (const Key& k : keys) {
        if (k.code == 0 || k.code >= 128) {
            return false;
        }
    }
    return true;
}
static_assert(codes_fit(), "every key needs a code from 1 to 127");

// One physical key per identifier, or a lookup would keep only one of its rows.
consteval bool identifiers_unique() {
    for (int i = 0; i < key_count; ++i) {
        for (int j = i + 1; j < key_count; ++j) {
            const Key& a = keys[i];
            const Key& b = keys[j];
            if ((a.usb_usage != 0 && a.usb_usage == b.usb_usage) ||
                (a.linux_code != 0 && a.linux_code == b.linux_code) ||
                (!a.dom_code.empty() && a.dom_code == b.dom_code) || a.name == b.name) {
                return false;
            }
        }
    }
    return true;
}
static_assert(identifiers_unique(), "two rows name the same key");

}  // namespace scan_codes
