#include "replay/replay_trace.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace replay {
namespace {

// Room for any int64_t, a sign and digits, and for any float's shortest
// form, with the slack that the copies of a fixed length write past them.
constexpr size_t number_room = 40;

// The eight decimal digits of a value below 10^8, leading zeros included, as
// ASCII in memory order, computed in parallel in the lanes of one integer.
inline uint64_t eight_digits(uint32_t value) {
    // Lanes of 32 bits: the upper four digits first, as memory holds them.
    uint64_t lanes = uint64_t{value / 10000} | (uint64_t{value % 10000} << 32);
    // In each lane x < 10000, x * 10486 >> 20 is x / 100; then 16-bit lanes.
    const uint64_t hundreds = ((lanes * 10486) >> 20) & 0x0000007F0000007Full;
    lanes = ((lanes - hundreds * 100) << 16) | hundreds;
    // In each 16-bit lane x < 100, x * 103 >> 10 is x / 10; then bytes.
    const uint64_t tens = ((lanes * 103) >> 10) & 0x000F000F000F000Full;
    lanes = ((lanes - tens * 10) << 8) | tens;
    return lanes | 0x3030303030303030ull;
}

// How many digits a value below 10^9 has, 1 for 0.
int digit_count(uint32_t value) {
    return 1 + (value >= 10) + (value >= 100) + (value >= 1000) + (value >= 10000) +
           (value >= 100000) + (value >= 1000000) + (value >= 10000000) + (value >= 100000000);
}

// The last `count` digits (1 to 9) of a value below 10^9, at `at`, with a
// point after the first `whole_count` of them when that is fewer; `at` has
// room for 16 bytes more than that takes. Returns the end. The digits go
// out in stores of eight bytes made from a register: each store's bytes
// past the digits are written over later, and nothing is read back, which
// would wait for the stores to land.
char* put_fixed(char* at, uint32_t value, int count, int whole_count) {
    if (count == 9) {
        *at++ = static_cast<char>('0' + value / 100000000);
        value %= 100000000;
        count = 8;
        whole_count -= 1;
    }
    const uint64_t digits = eight_digits(value) >> (8 * (8 - count));
    std::memcpy(at, &digits, sizeof digits);
    if (whole_count >= count) {
        return at + count;
    }
    const uint64_t fraction = digits >> (8 * whole_count);
    std::memcpy(at + whole_count + 1, &fraction, sizeof fraction);
    at[whole_count] = '.';
    return at + count + 1;
}

// The digits of a value below 10^9 without a sign; as put_fixed.
char* small_digits(char* at, uint32_t value) {
    // Most of a trace's numbers are single digits: flags, kinds, speeds.
    if (value < 10) {
        *at = static_cast<char>('0' + value);
        return at + 1;
    }
    const int count = digit_count(value);
    return put_fixed(at, value, count, count);
}

constexpr uint64_t powers_of_ten[] = {1,      10,      100,      1000,      10000,
                                      100000, 1000000, 10000000, 100000000, 1000000000};

// For a shift s, the fewest fraction digits d with 10^d > 2^(s - 1).
constexpr auto guaranteed_digits = [] {
    std::array<int, 25> digits{};
    for (int shift = 1; shift < 25; ++shift) {
        int d = 0;
        while (powers_of_ten[d] <= (uint64_t{1} << (shift - 1))) {
            ++d;
        }
        digits[shift] = d;
    }
    return digits;
}();

// The shortest form of a single from 1 up to 100000 that is not whole, as
// to_chars writes it, found with integers alone; the value's sign is the
// caller's. Null for a single it leaves to to_chars: a power of two, whose
// gap below is half the one above.
//
// A single m * 2^e (m of 24 bits) reads back from every decimal strictly
// between (2m - 1) * 2^(e-1) and (2m + 1) * 2^(e-1), and from the ends too
// when m is even (ties go to the even mantissa). No whole number lies in
// that interval (the gap is at most 2^-8 here, and the single is at least
// 2^-7 from a whole number), so every candidate has the same whole part and
// the fewest fraction digits make the fewest digits. Among those,
// to_chars takes the one nearest the single, ties to even. Fixed notation
// is always the shorter one here.
char* short_fraction(char* at, float magnitude) {
    const auto bits = std::bit_cast<uint32_t>(magnitude);
    const uint32_t fraction_bits = bits & 0x7FFFFFu;
    if (fraction_bits == 0) {
        return nullptr;
    }
    const uint64_t m = fraction_bits | 0x800000u;
    // magnitude = 2m * 2^-shift, with shift from 8 (below 131072) to 24 (from 1).
    const int shift = 151 - static_cast<int>(bits >> 23);
    const uint64_t low = 2 * m - 1;
    const uint64_t high = 2 * m + 1;
    const bool ends_count = (m & 1) == 0;
    const uint64_t below = (uint64_t{1} << shift) - 1;
    // The candidates with `digits` fraction digits, D * 10^-digits, are the
    // D with D * 2^shift from low * 10^digits to high * 10^digits.
    struct Range {
        uint64_t first;
        uint64_t last;
    };
    const auto candidates = [&](int digits) {
        const uint64_t scale = powers_of_ten[digits];
        const uint64_t low_scaled = low * scale;
        const uint64_t high_scaled = high * scale;
        Range range{(low_scaled >> shift) + 1, high_scaled >> shift};
        if ((low_scaled & below) == 0 && ends_count) {
            range.first -= 1;
        }
        if ((high_scaled & below) == 0 && !ends_count) {
            range.last -= 1;
        }
        return range;
    };
    // A candidate with fewer digits is also one with more, and the interval,
    // 2^(1 - shift) wide, holds a multiple of 10^-digits once that is
    // smaller (at least three digits here). One or two fewer digits are
    // often enough too, unpredictably so: both are tried without a branch,
    // and the search goes on down only when both have candidates.
    const auto any = [&](int count) {
        const Range range = candidates(count);
        return static_cast<int>(range.first <= range.last);
    };
    const int guaranteed = guaranteed_digits[shift];
    const int one_fewer = any(guaranteed - 1);
    const int two_fewer = any(guaranteed - 2);
    int digits = guaranteed - one_fewer - two_fewer;
    if (two_fewer != 0) {
        while (digits > 1 && any(digits - 1) != 0) {
            digits -= 1;
        }
    }
    const Range range = candidates(digits);
    // The candidate nearest the single itself, 2m * 10^digits / 2^shift.
    const uint64_t scale = powers_of_ten[digits];
    const uint64_t exact = 2 * m * scale;
    uint64_t nearest = exact >> shift;
    const uint64_t rest = exact & below;
    const uint64_t half = uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (nearest & 1) != 0)) {
        nearest += 1;
    }
    nearest = std::clamp(nearest, range.first, range.last);
    // Every candidate has the single's whole part, and no more than the nine
    // digits that any single needs.
    const int whole_count = digit_count(static_cast<uint32_t>(magnitude));
    return put_fixed(at, static_cast<uint32_t>(nearest), whole_count + digits, whole_count);
}

// The shortest form of a finite single that is not whole, at `at`, which has
// room for 24 bytes; returns the end.
char* shortest_form(char* at, float value) {
    const float magnitude = std::fabs(value);
    if (magnitude >= 1.0f && magnitude < 100000.0f) {
        char* const end = short_fraction(value < 0 ? at + 1 : at, magnitude);
        if (end != nullptr) {
            if (value < 0) {
                *at = '-';
            }
            return end;
        }
    }
    // Without a format, to_chars gives the shortest form that reads back as
    // this float; its exponents ("1e+20") are valid JSON numbers as well.
    return std::to_chars(at, at + 24, value).ptr;
}

}  // namespace

JsonText::JsonText(size_t capacity)
    : short_forms_(new ShortForm[size_t{1} << short_form_bits]()),
      text_(new char[std::max<size_t>(capacity, 1)]),
      capacity_(std::max<size_t>(capacity, 1)) {}

void JsonText::grow(size_t count) {
    const size_t wanted = std::max(capacity_ * 2, size_ + count);
    std::unique_ptr<char[]> bigger(new char[wanted]);
    std::memcpy(bigger.get(), text_.get(), size_);
    text_ = std::move(bigger);
    capacity_ = wanted;
}

void JsonText::integer(int64_t value) { size_ = end_of(put_integer(room(number_room), value)); }

void JsonText::single(float value) { size_ = end_of(put_single(room(number_room), value)); }

char* JsonText::put_integer(char* at, int64_t value) {
    if (value >= 0 && value < 1000000000) {
        return small_digits(at, static_cast<uint32_t>(value));
    }
    return std::to_chars(at, at + number_room, value).ptr;
}

char* JsonText::put_single(char* at, float value) {
    // Positions, speeds and steps are mostly whole. Below 100000 a whole
    // value's shortest form is its plain digits (from 100000 on, "1e+05" can
    // be shorter), so it is written as an integer, far faster than the
    // search for the shortest digits. -0 keeps its sign, as to_chars does.
    if (value > -100000.0f && value < 100000.0f) {
        const auto whole = static_cast<int32_t>(value);
        if (static_cast<float>(whole) == value && !(whole == 0 && std::signbit(value))) {
            if (whole < 0) {
                *at++ = '-';
            }
            return small_digits(at, static_cast<uint32_t>(whole < 0 ? -whole : whole));
        }
    }
    if (!std::isfinite(value)) {
        std::memcpy(at, "null", 4);
        return at + 4;
    }
    const auto bits = std::bit_cast<uint32_t>(value);
    ShortForm& form = short_forms_[(bits * 2654435761u) >> (32 - short_form_bits)];
    if (form.length == 0 || form.bits != bits) {
        form.bits = bits;
        form.length = static_cast<uint8_t>(shortest_form(form.text, value) - form.text);
    }
    // The longest form is 15 bytes: one copy of a fixed length.
    std::memcpy(at, form.text, 16);
    return at + form.length;
}

void JsonText::colour(uint32_t value) {
    static constexpr char hex[] = "0123456789ABCDEF";
    char* const at = room(10);
    at[0] = '"';
    for (int i = 0; i < 8; ++i) {
        at[1 + i] = hex[(value >> (28 - 4 * i)) & 0xFu];
    }
    at[9] = '"';
    size_ += 10;
}

void JsonText::string(std::string_view bytes) {
    static constexpr char hex[] = "0123456789abcdef";
    // At most six bytes for each byte, and the quotes.
    char* at = room(bytes.size() * 6 + 2);
    *at++ = '"';
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\') {
            *at++ = '\\';
            *at++ = c;
        } else if (byte >= 0x20 && byte < 0x7F) {
            *at++ = c;
        } else {
            const char escape[6] = {'\\', 'u', '0', '0', hex[byte >> 4], hex[byte & 0xFu]};
            std::memcpy(at, escape, sizeof escape);
            at += sizeof escape;
        }
    }
    *at++ = '"';
    size_ = static_cast<size_t>(at - text_.get());
}

void JsonText::mover_fields(const Mover& mover) {
    static constexpr std::string_view names[] = {
        "\"x\":",      ",\"y\":",        ",\"heading\":", ",\"heading_rad\":",
        ",\"speed\":", ",\"turn_step\":"};
    size_t longest = 0;
    for (const std::string_view name : names) {
        longest += name.size() + number_room;
    }
    // One check for room, for the whole record.
    char* at = room(longest);
    at = put_literal(at, names[0]);
    at = put_single(at, mover.x);
    at = put_literal(at, names[1]);
    at = put_single(at, mover.y);
    at = put_literal(at, names[2]);
    at = put_integer(at, mover.heading);
    at = put_literal(at, names[3]);
    at = put_single(at, mover.heading_rad);
    at = put_literal(at, names[4]);
    at = put_single(at, mover.speed);
    at = put_literal(at, names[5]);
    at = put_single(at, mover.turn_step);
    size_ = end_of(at);
}

}  // namespace replay
