// A trace read back, as `replay diff` reads it: one line at a time, so that a
// trace of any length costs no more memory than its longest line; each line
// checked to be the trace's line of its frame and, where asked, read into a
// tree of its values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace replay {

// A JSON value as a trace line holds it. A number keeps the text it was
// written in: a trace writes -0 for a negative zero, which a reader that
// turns numbers into integers and doubles would read as 0.
struct TraceValue {
    enum class Kind : uint8_t { object, array, number, string, literal };
    Kind kind = Kind::literal;
    std::string text;  // a number as written, a string's bytes, true, false or null
    // A number, string or literal as the line writes it, quotes and escapes
    // and all, for showing it.
    std::string written;
    std::vector<std::string> keys;          // an object's member names, one for each element
    std::vector<std::string> written_keys;  // the same as the line writes them, in quotes
    std::vector<TraceValue> elements;       // an object's member values or an array's elements
};

// The longest line read. A trace's longest is a pursuit frame with every shot
// in flight, some 15 kB; the bound keeps a file that is no trace (a device,
// an image without a newline) from filling memory.
inline constexpr size_t max_trace_line_bytes = 4u << 20;

// The lines of one file, or of standard input for the path "-".
class TraceLines {
   public:
    TraceLines() = default;
    TraceLines(const TraceLines&) = delete;
    TraceLines& operator=(const TraceLines&) = delete;
    ~TraceLines();

    // False, with `error` saying why, when the file cannot be opened.
    bool open(const std::string& path, std::string& error);

    enum class Next { line, end, failed };
    // The next line into line(); `end` after the last; `failed`, with
    // `error` saying why, when the file cannot be read or the line is
    // longer than any trace's.
    Next next(std::string& error);

    std::string_view line() const { return line_; }  // without its newline
    // False for a last line that the file ends without a newline.
    bool line_ended() const { return line_ended_; }
    int64_t line_number() const { return line_number_; }  // from 1
    // The file as messages name it: its path, or "standard input".
    const std::string& name() const { return name_; }

   private:
    static constexpr size_t buffer_bytes = 1u << 16;

    int fd_ = -1;
    bool owns_fd_ = false;
    std::string name_;
    std::string quoted_name_;  // for a message about the whole file
    std::unique_ptr<char[]> buffer_;
    size_t start_ = 0;  // what is left of the buffer's last read, start_ to end_
    size_t end_ = 0;
    bool at_end_ = false;
    std::string line_;
    bool line_ended_ = false;
    int64_t line_number_ = 0;
};

// Whether `line` is a trace's line for `frame`: one JSON object whose first
// member is "frame" with that number, nested no deeper than a trace nests.
// Fills `value` when it is given and the line is one; otherwise `why` says
// what the line is not, without naming the file or the line. `ended`: the
// line ended with a newline, without which a line that breaks off is a
// trace cut short.
// `scratch`: room that the reading may reuse from line to line.
bool read_trace_line(std::string_view line, bool ended, int64_t frame, TraceValue* value,
                     std::string& scratch, std::string& why);

}  // namespace replay
