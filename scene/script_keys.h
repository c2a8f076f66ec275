// The keys a key script holds: the keys the programs poll, in the order of
// their bits in a key set, and the names a script spells them with. The
// browser page writes key scripts with these bits and replay reads them, so
// both take the order and the names from here.
#pragma once

#include <cstdint>
#include <string_view>

#include "display/display.h"

namespace script_keys {

struct ScriptKey {
    std::string_view name;
    int32_t scan_code;
};

// Bit i of a key set holds keys[i]. Saved scripts depend on the order.
inline constexpr ScriptKey keys[] = {
    {"Esc", key::esc}, {"1", key::one},     {"2", key::two},       {"Space", key::space},
    {"Up", key::up},   {"Left", key::left}, {"Right", key::right},
};

inline constexpr int32_t count = sizeof keys / sizeof keys[0];

// The bit of the key of this name; a name the list lacks fails the build.
consteval uint8_t bit_named(std::string_view name) {
    for (int32_t i = 0; i < count; ++i) {
        if (keys[i].name == name) {
            return static_cast<uint8_t>(1u << i);
        }
    }
    throw "no script key of that name";
}

inline constexpr uint8_t esc_bit = bit_named("Esc");

// "Esc, 1, 2, Space, Up, Left, Right": for usage texts and messages.
inline constexpr std::string_view names_listed = "Esc, 1, 2, Space, Up, Left, Right";

consteval bool names_listed_in_order() {
    std::string_view rest = names_listed;
    for (int32_t i = 0; i < count; ++i) {
        if (rest.substr(0, keys[i].name.size()) != keys[i].name) {
            return false;
        }
        rest.remove_prefix(keys[i].name.size());
        if (i + 1 < count) {
            if (rest.substr(0, 2) != ", ") {
                return false;
            }
            rest.remove_prefix(2);
        }
    }
    return rest.empty();
}
static_assert(names_listed_in_order(), "names_listed must follow keys");
static_assert(count <= 8, "a key set is one byte");

}  // namespace script_keys
