// The pieces of a replay's trace: JSON text built in reused buffers, so that
// a long run allocates nothing once the buffers have grown to their size.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "steering/steering.h"

namespace replay {

// A traced run spends most of its time here, a few hundred appends a frame,
// so the text is a bump buffer: each append checks for room once and copies
// its bytes, and the literals, inlined, are copies of a length known when
// compiling. The buffer only ever grows.
class JsonText {
   public:
    explicit JsonText(size_t capacity);

    void raw(std::string_view text) {
        std::memcpy(room(text.size()), text.data(), text.size());
        size_ += text.size();
    }
    void raw(char c) {
        *room(1) = c;
        ++size_;
    }
    void integer(int64_t value);
    // The shortest text that reads back as the same single; null for NaN and
    // the infinities, which JSON cannot write.
    void single(float value);
    // Eight upper-case hex digits, in quotes.
    void colour(uint32_t value);
    // In quotes. Each byte b stands for the character U+00bb, so that a text
    // reads back byte for byte: printable ASCII as it is, the rest escaped.
    void string(std::string_view bytes);
    // The fields of a Mover under their own names, in the record's order,
    // without braces.
    void mover_fields(const Mover& mover);

    std::string_view view() const { return {text_.get(), size_}; }
    size_t size() const { return size_; }
    void clear() { size_ = 0; }

   private:
    // Where the next `count` bytes go; they are the caller's to fill.
    char* room(size_t count) {
        if (capacity_ - size_ < count) {
            grow(count);
        }
        return text_.get() + size_;
    }
    void grow(size_t count);
    size_t end_of(const char* at) const { return static_cast<size_t>(at - text_.get()); }
    // The writers behind the appends, for room already made; each returns
    // the end of what it wrote.
    static char* put_literal(char* at, std::string_view text) {
        std::memcpy(at, text.data(), text.size());
        return at + text.size();
    }
    static char* put_integer(char* at, int64_t value);
    char* put_single(char* at, float value);

    // The shortest forms found lately, by the float's bits: finding the
    // shortest digits is the dearest part of a trace, and many of the singles
    // that are not whole recur from frame to frame (a heading in radians is
    // one of 360, an object that stands still keeps its place).
    struct ShortForm {
        uint32_t bits;
        uint8_t length;  // 0 while the slot is empty
        // The longest form is 15 bytes (-1.17549435e-38); the rest is room
        // for the stores of a fixed length that write it.
        char text[27];
    };
    static constexpr int short_form_bits = 10;
    std::unique_ptr<ShortForm[]> short_forms_;

    std::unique_ptr<char[]> text_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

}  // namespace replay
