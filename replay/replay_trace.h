// The pieces of a replay's trace: JSON text built in reused buffers, so that
// a long run allocates nothing once the buffers have grown to their size.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "steering/steering.h"

namespace replay {

class JsonText {
   public:
    explicit JsonText(size_t capacity) { text_.reserve(capacity); }

    void raw(std::string_view text) { text_.append(text); }
    void raw(char c) { text_.push_back(c); }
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

    std::string_view view() const { return text_; }
    size_t size() const { return text_.size(); }
    void clear() { text_.clear(); }

   private:
    std::string text_;
};

}  // namespace replay
