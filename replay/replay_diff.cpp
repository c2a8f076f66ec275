/*
 * Walks two traces in step, one line per frame, and reports the first frame whose values differ.
 * diff_traces turns exceptions into a status around compare, which reads the lines and parses a
 * pair only when their text differs. Differences then descends through both values together and
 * gathers one line of text per mismatch. If it gathers nothing the frames count as the same and
 * the walk goes on; otherwise the report is written and the walk ends there.
 */
#include "replay/replay_diff.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "replay/replay_script.h"
#include "replay/replay_trace_reader.h"

namespace replay {

namespace {

using Kind = TraceValue::Kind;

// A value as the line writes it; an object or array without its spaces.
void write_value(const TraceValue& value, std::string& out) {
    switch (value.kind) {
        case Kind::number:
        case Kind::string:
        case Kind::literal:
            out += value.written;
            return;
        case Kind::object:
            out += '{';
            for (size_t i = 0; i < value.elements.size(); ++i) {
                out += i == 0 ? "" : ",";
                out += value.written_keys[i];
                out += ':';
                write_value(value.elements[i], out);
            }
            out += '}';
            return;
        case Kind::array:
            out += '[';
            for (size_t i = 0; i < value.elements.size(); ++i) {
                out += i == 0 ? "" : ",";
                write_value(value.elements[i], out);
            }
            out += ']';
            return;
    }
}

// Null stands for a side that lacks the value.
std::string shown(const TraceValue* value) {
    if (value == nullptr) {
        return "none";
    }
    std::string text;
    write_value(*value, text);
    return printable(text);
}

// A member's name as a path writes it: plain when it is a word, in quotes as
// the line writes it otherwise, so that no name can pass for a path.
std::string shown_key(std::string_view key, std::string_view written) {
    // So heading is shown bare, while an empty name or one like a.b, which would read as two steps
    // of a path, takes its written form.
    const bool word = !key.empty() && key.find_first_not_of(
                                          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                          "0123456789_") == std::string_view::npos;
    return word ? std::string(key) : printable(written);
}

// A JSON integer has one spelling but for the sign of zero; other numbers
// are the same when they read as the same double, bit for bit.
bool same_number(std::string_view a, std::string_view b) {
    if (a == b) {
        return true;
    }
    const auto whole = [](std::string_view text) {
        return text.find_first_of(".eE") == std::string_view::npos;
    };
    // Two whole numbers spelt differently are different, as 0 and -0 are. Settling this on the
    // text also keeps apart large integers that would round to the same double.
    if (whole(a) && whole(b)) {
        return false;
    }
    double x = 0;
    double y = 0;
    const auto read_x = std::from_chars(a.data(), a.data() + a.size(), x);
    const auto read_y = std::from_chars(b.data(), b.data() + b.size(), y);
    // A number outside the range of a double ends here as different; equal spellings were accepted
    // above.
    if (read_x.ec != std::errc() || read_y.ec != std::errc()) {
        return false;
    }
    // Comparing with == would make 0.0 and -0.0 equal. 1.0 and 1e0 give the same bits and so are
    // the same.
    return std::bit_cast<uint64_t>(x) == std::bit_cast<uint64_t>(y);
}

// A pool that lists only its slots in use gives each object its "slot";
// its objects are matched by slot, not by place.
const TraceValue* slot_of(const TraceValue& value) {
    if (value.kind != Kind::object) {
        return nullptr;
    }
    // Takes the first numeric member of that name. The result points into `value` and lives no
    // longer than it does.
    for (size_t i = 0; i < value.keys.size(); ++i) {
        if (value.keys[i] == "slot" && value.elements[i].kind == Kind::number) {
            return &value.elements[i];
        }
    }
    return nullptr;
}

// An empty array counts as slotted. An empty pool against one with objects is therefore still
// compared by slot, and the objects are named by their slots rather than their places.
bool slotted(const TraceValue& pool) {
    for (const TraceValue& element : pool.elements) {
        if (slot_of(element) == nullptr) {
            return false;
        }
    }
    return true;
}

// The first of `names` equal to each name asked for: a line's objects have a
// handful of members, a foreign one may have many.
class Index {
   public:
    explicit Index(const std::vector<std::string>& names) : names_(names) {
        if (names.size() > few) {
            // Filled from the back, so that for a repeated name the lowest place is stored last
            // and stays, the same answer the linear search in find gives.
            for (size_t i = names.size(); i-- > 0;) {
                map_[names[i]] = i;
            }
        }
    }
    size_t find(std::string_view name) const {
        if (names_.size() > few) {
            const auto found = map_.find(name);
            return found == map_.end() ? npos : found->second;
        }
        for (size_t i = 0; i < names_.size(); ++i) {
            if (names_[i] == name) {
                return i;
            }
        }
        return npos;
    }
    static constexpr size_t npos = SIZE_MAX;

   private:
    static constexpr size_t few = 16;
    // Held by reference, and the map's keys are views into its strings: the vector must outlive
    // the Index and not change meanwhile.
    const std::vector<std::string>& names_;
    std::unordered_map<std::string_view, size_t> map_;
};

// The differences between two lines, one text line each, in the order of
// A's line and then of what B alone has.
class Differences {
   public:
    // Null means that side has no such value; callers give at least one of the two. Values of
    // different kinds are reported whole, without descending into them.
    void compare(const std::string& path, const TraceValue* a, const TraceValue* b) {
        if (a == nullptr || b == nullptr || a->kind != b->kind) {
            add(path, a, b);
            return;
        }
        switch (a->kind) {
            case Kind::object:
                compare_objects(path, *a, *b, false);
                return;
            case Kind::array:
                // Both sides have to be slotted. One element without a numeric slot on either side
                // makes the whole array go by place.
                if (slotted(*a) && slotted(*b)) {
                    compare_slots(path, *a, *b);
                } else {
                    compare_places(path, *a, *b);
                }
                return;
            case Kind::number:
                if (!same_number(a->text, b->text)) {
                    add(path, a, b);
                }
                return;
            case Kind::string:
            case Kind::literal:
                // The comparison uses `text`, while the report shows `written`.
                if (a->text != b->text) {
                    add(path, a, b);
                }
                return;
        }
    }

    const std::string& text() const { return text_; }

   private:
    static std::string member_path(const std::string& path, const TraceValue& object, size_t i) {
        // At the top of the line the path is empty, so the name stands alone: pursuer first, then
        // pursuer.heading below it.
        const std::string key = shown_key(object.keys[i], object.written_keys[i]);
        return path.empty() ? key : path + "." + key;
    }

    // `in_slots`: an object of a slotted pool, whose slot its path names.
    void compare_objects(const std::string& path, const TraceValue& a, const TraceValue& b,
                         bool in_slots) {
        // Members are matched by name, so their order does not matter. With x and y in A, and y
        // and z in B, x is reported as missing from B, y is compared, and the loop over B's
        // unmatched members reports z.
        const Index index(b.keys);
        std::vector<bool> matched(b.elements.size(), false);
        for (size_t i = 0; i < a.elements.size(); ++i) {
            const std::string_view key = a.keys[i];
            // The slots have already matched and the path shows them.
            if (in_slots && key == "slot") {
                continue;
            }
            size_t j = index.find(key);
            if (j != Index::npos && matched[j]) {
                j = Index::npos;  // a name given twice: the second has no match
            }
            if (j != Index::npos) {
                matched[j] = true;
            }
            compare(member_path(path, a, i), &a.elements[i],
                    j == Index::npos ? nullptr : &b.elements[j]);
        }
        for (size_t j = 0; j < b.elements.size(); ++j) {
            if (!matched[j] && !(in_slots && b.keys[j] == "slot")) {
                compare(member_path(path, b, j), nullptr, &b.elements[j]);
            }
        }
    }

    void compare_places(const std::string& path, const TraceValue& a, const TraceValue& b) {
        // Going to the longer length reports the extra elements: 2 against 3 gives [3] as none in
        // A.
        const size_t count = std::max(a.elements.size(), b.elements.size());
        for (size_t i = 0; i < count; ++i) {
            compare(path + "[" + std::to_string(i + 1) + "]",
                    i < a.elements.size() ? &a.elements[i] : nullptr,
                    i < b.elements.size() ? &b.elements[i] : nullptr);
        }
    }

    void compare_slots(const std::string& path, const TraceValue& a, const TraceValue& b) {
        // Kept in the order of B's elements, so a place in b_slots is also a place in b.elements.
        // slot_of cannot return null here, as compare has checked both arrays with slotted.
        std::vector<std::string> b_slots;
        for (const TraceValue& element : b.elements) {
            b_slots.push_back(slot_of(element)->text);
        }
        const Index index(b_slots);
        std::vector<bool> matched(b.elements.size(), false);
        for (const TraceValue& element : a.elements) {
            const std::string& slot = slot_of(element)->text;
            size_t j = index.find(slot);
            // A slot that A lists twice matches once; the repeat is reported as something A alone
            // has.
            if (j != Index::npos && matched[j]) {
                j = Index::npos;
            }
            const std::string slot_path = path + "[" + slot + "]";
            if (j == Index::npos) {
                add(slot_path, &element, nullptr);
                continue;
            }
            matched[j] = true;
            // Goes straight to compare_objects, as both elements are known to be objects and only
            // this call can say that their slot is to be skipped.
            compare_objects(slot_path, element, b.elements[j], true);
        }
        for (size_t j = 0; j < b.elements.size(); ++j) {
            if (!matched[j]) {
                add(path + "[" + b_slots[j] + "]", nullptr, &b.elements[j]);
            }
        }
    }

    void add(const std::string& path, const TraceValue* a, const TraceValue* b) {
        text_ += "  " + path + ": " + shown(a) + " in A, " + shown(b) + " in B\n";
    }

    // Still empty after a comparison when the two values are the same.
    std::string text_;
};

// A null `value` asks for the check alone. On failure the reason is prefixed with the trace's name
// and line number.
bool read_line(TraceLines& lines, int64_t frame, TraceValue* value, std::string& scratch,
               std::string& error) {
    std::string why;
    if (read_trace_line(lines.line(), lines.line_ended(), frame, value, scratch, why)) {
        return true;
    }
    error = lines.name() + ":" + std::to_string(lines.line_number()) + ": " + why;
    return false;
}

bool write_out(std::FILE* out, const std::string& text, std::string& error) {
    // The flush belongs to the test: fwrite may only fill the buffer, and a full disk then shows
    // up when it is flushed.
    if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
        error = std::string("cannot write the differences: ") + std::strerror(errno);
        return false;
    }
    return true;
}

// `frame` counts the lines from 0 and advances for both traces at once, so the two lines in hand
// always belong to the same frame. The loop ends only through its returns.
int compare(const std::string& path_a, const std::string& path_b, std::FILE* out,
            std::string& error) {
    TraceLines a;
    TraceLines b;
    if (!a.open(path_a, error) || !b.open(path_b, error)) {
        return diff_failed;
    }
    TraceValue value_a;
    TraceValue value_b;
    std::string scratch;
    for (int64_t frame = 0;; ++frame) {
        const TraceLines::Next next_a = a.next(error);
        if (next_a == TraceLines::Next::failed) {
            return diff_failed;
        }
        const TraceLines::Next next_b = b.next(error);
        if (next_b == TraceLines::Next::failed) {
            return diff_failed;
        }
        const bool has_a = next_a == TraceLines::Next::line;
        const bool has_b = next_b == TraceLines::Next::line;
        // An empty file is a failure, not a trace that ends early. When both are empty the error
        // names A.
        if (frame == 0 && (!has_a || !has_b)) {
            error = (has_a ? b : a).name() + ": not a trace: the file is empty";
            return diff_failed;
        }
        if (!has_a && !has_b) {
            return diff_same;
        }
        // A line the traces share must still be read: two identical files that are not traces have
        // to fail, not count as the same.
        if (has_a && has_b && a.line() == b.line()) {
            // The same text: one reading checks both.
            if (!read_line(a, frame, nullptr, scratch, error)) {
                return diff_failed;
            }
            continue;
        }
        // When one trace has ended, the other's next line is still checked, so a malformed line is
        // reported as an error before any difference in length.
        if ((has_a && !read_line(a, frame, &value_a, scratch, error)) ||
            (has_b && !read_line(b, frame, &value_b, scratch, error))) {
            return diff_failed;
        }
        std::string report;
        // `frame` is the first one missing here: a trace of 31 lines holds frames 0 to 30 and is
        // found to end at frame 31, giving "ends after frame 30". The check for empty files keeps
        // the number from going below 0.
        if (!has_a || !has_b) {
            report = "  " + std::string(has_a ? "B" : "A") + " ends after frame " +
                     std::to_string(frame - 1) + "\n";
        } else {
            Differences differences;
            differences.compare("", &value_a, &value_b);
            report = differences.text();
        }
        if (report.empty()) {
            continue;  // spelt otherwise, the same values
        }
        report = "first difference at frame " + std::to_string(frame) + ":\n" + report;
        // A difference that could not be written counts as a failure.
        return write_out(out, report, error) ? diff_differs : diff_failed;
    }
}

}  // namespace

int diff_traces(const std::string& a, const std::string& b, std::FILE* out,
                std::string& error) noexcept {
    // The function is noexcept, so an exception that got past this block would end the program.
    // bad_alloc is caught ahead of its base, std::exception, to get its own message.
    try {
        return compare(a, b, out, error);
    } catch (const std::bad_alloc&) {
        error = "out of memory comparing the traces";
    } catch (const std::exception& e) {
        error = std::string("cannot compare the traces: ") + e.what();
    } catch (...) {
        error = "cannot compare the traces";
    }
    return diff_failed;
}

}  // namespace replay
