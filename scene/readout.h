// Read-out texts ("label" followed by a number), built in a fixed buffer so
// that no frame allocates.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

struct ReadOut {
    char text[64];
    size_t length;

    // The label, immediately followed by the number in decimal digits.
    std::string_view set(std::string_view label, int32_t number) {
        const size_t label_length = label.size() < 48 ? label.size() : 48;
        std::memcpy(text, label.data(), label_length);
        const auto result = std::to_chars(text + label_length, text + sizeof text, number);
        length = static_cast<size_t>(result.ptr - text);
        return {text, length};
    }
};
