#include "replay/replay_trace.h"

#include <charconv>
#include <cmath>

namespace replay {

void JsonText::integer(int64_t value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    text_.append(digits, result.ptr);
}

void JsonText::single(float value) {
    if (!std::isfinite(value)) {
        text_.append("null");
        return;
    }
    // Without a format, to_chars gives the shortest form that reads back as
    // this float; its exponents ("1e+20") are valid JSON numbers as well.
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    text_.append(digits, result.ptr);
}

void JsonText::colour(uint32_t value) {
    static constexpr char hex[] = "0123456789ABCDEF";
    char digits[10];
    digits[0] = '"';
    for (int i = 0; i < 8; ++i) {
        digits[1 + i] = hex[(value >> (28 - 4 * i)) & 0xFu];
    }
    digits[9] = '"';
    text_.append(digits, sizeof digits);
}

void JsonText::string(std::string_view bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    text_.push_back('"');
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\') {
            text_.push_back('\\');
            text_.push_back(c);
        } else if (byte >= 0x20 && byte < 0x7F) {
            text_.push_back(c);
        } else {
            const char escape[6] = {'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0xFu]};
            text_.append(escape, sizeof escape);
        }
    }
    text_.push_back('"');
}

void JsonText::mover_fields(const Mover& mover) {
    raw("\"x\":");
    single(mover.x);
    raw(",\"y\":");
    single(mover.y);
    raw(",\"heading\":");
    integer(mover.heading);
    raw(",\"heading_rad\":");
    single(mover.heading_rad);
    raw(",\"speed\":");
    single(mover.speed);
    raw(",\"turn_step\":");
    single(mover.turn_step);
}

}  // namespace replay
