#include "replay/replay_trace_reader.h"

#include <fcntl.h>
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "replay/replay_script.h"

namespace replay {

TraceLines::~TraceLines() {
    if (owns_fd_) {
        ::close(fd_);
    }
}

bool TraceLines::open(const std::string& path, std::string& error) {
    if (path == "-") {
        fd_ = STDIN_FILENO;
        name_ = "standard input";
        quoted_name_ = name_;
    } else {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        name_ = printable(path);
        quoted_name_ = in_quotes(path);
        if (fd_ < 0) {
            error = "cannot open " + in_quotes(path) + ": " + std::strerror(errno);
            return false;
        }
        owns_fd_ = true;
    }
    buffer_ = std::make_unique<char[]>(buffer_bytes);
    return true;
}

TraceLines::Next TraceLines::next(std::string& error) {
    line_.clear();
    bool any = false;  // a last line without a newline is a line all the same
    while (true) {
        if (start_ == end_) {
            if (at_end_) {
                if (!any) {
                    return Next::end;
                }
                line_ended_ = false;
                ++line_number_;
                return Next::line;
            }
            const ssize_t got = ::read(fd_, buffer_.get(), buffer_bytes);
            if (got < 0) {
                if (errno == EINTR) {
                    continue;
                }
                error = "cannot read " + quoted_name_ + ": " + std::strerror(errno);
                return Next::failed;
            }
            start_ = 0;
            end_ = static_cast<size_t>(got);
            at_end_ = got == 0;
            continue;
        }
        const char* const from = buffer_.get() + start_;
        const auto* const newline =
            static_cast<const char*>(std::memchr(from, '\n', end_ - start_));
        const size_t taken =
            newline != nullptr ? static_cast<size_t>(newline - from) : end_ - start_;
        if (line_.size() + taken > max_trace_line_bytes) {
            error = name_ + ":" + std::to_string(line_number_ + 1) + ": not a trace: a line over " +
                    std::to_string(max_trace_line_bytes >> 20) + " MiB, far longer than a trace's";
            return Next::failed;
        }
        line_.append(from, taken);
        any = true;
        start_ += taken;
        if (newline != nullptr) {
            ++start_;
            line_ended_ = true;
            ++line_number_;
            return Next::line;
        }
    }
}

namespace {

// A trace nests its values three deep: the line's object, a pool's array,
// an object in it (or the texts' array and a text).
constexpr int max_depth = 3;

// The bytes that can follow a UTF-8 sequence's lead byte.
constexpr size_t utf8_tail_bytes = 3;

// Reads the events of one line, checking as it goes that it is a trace's
// line, and builds its tree when one is asked for.
//
// The line is read in place, in a copy of it (kParseInsituFlag): the reader
// then hands over every string and number as a pointer into that copy, so
// that where it stands in the line, and so how the line writes it, is known.
// Read otherwise, RapidJSON gathers them on a stack of its own, whose first
// growth adds to a null pointer.
class LineHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, LineHandler> {
   public:
    LineHandler(int64_t frame, TraceValue* root, std::string_view line, const char* copy)
        : frame_(std::to_string(frame)), root_(root), line_(line), copy_(copy) {}

    bool Null() { return scalar(TraceValue::Kind::literal, "null", "null"); }
    bool Bool(bool b) {
        const std::string_view word = b ? "true" : "false";
        return scalar(TraceValue::Kind::literal, word, word);
    }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        return scalar(TraceValue::Kind::number, {text, length}, {text, length});
    }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        return scalar(TraceValue::Kind::string, {text, length}, written_string(text));
    }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        const std::string_view key(text, length);
        if (depth_ == 1 && !frame_seen_ && key != "frame") {
            return refuse(no_frame());
        }
        if (root_ != nullptr) {
            open_.back().keys.emplace_back(key);
            open_.back().written_keys.emplace_back(written_string(text));
        }
        return true;
    }
    bool StartObject() { return start(TraceValue::Kind::object); }
    bool EndObject(rapidjson::SizeType) { return end(); }
    bool StartArray() { return start(TraceValue::Kind::array); }
    bool EndArray(rapidjson::SizeType) { return end(); }
    // Numbers come as their text (kParseNumbersAsStringsFlag): no other event is expected.
    bool Default() { return refuse("an unexpected value"); }

    const std::string& why() const { return why_; }

   private:
    std::string no_frame() const {
        return "not a trace: a trace's line of frame " + frame_ + " begins {\"frame\":" + frame_;
    }

    bool refuse(std::string why) {
        why_ = std::move(why);
        return false;
    }

    // A string as the line writes it, from its opening quote to its closing
    // one: read in place, its bytes begin just after the opening quote.
    std::string_view written_string(const char* text) const {
        const auto at = static_cast<size_t>(text - copy_);
        if (at == 0 || at > line_.size() || line_[at - 1] != '"') {
            return {};  // not as RapidJSON reads in place; never so
        }
        size_t end = at;
        while (end < line_.size() && line_[end] != '"') {
            end += line_[end] == '\\' ? 2 : 1;
        }
        return line_.substr(at - 1, std::min(end + 1, line_.size()) - (at - 1));
    }

    // The first value in the line's object is its frame's number.
    bool check_frame(TraceValue::Kind kind, std::string_view text) {
        frame_seen_ = true;
        if (kind == TraceValue::Kind::number && text == frame_) {
            return true;
        }
        const std::string shown = kind == TraceValue::Kind::number   ? printable(text)
                                  : kind == TraceValue::Kind::string ? "the text " + in_quotes(text)
                                  : kind == TraceValue::Kind::literal ? std::string(text)
                                                                      : "not a number";
        return refuse("not a trace: \"frame\" is " + shown + " where frame " + frame_ +
                      " belongs (a trace's lines are its frames 0, 1, 2... in order)");
    }

    bool scalar(TraceValue::Kind kind, std::string_view text, std::string_view written) {
        if (depth_ == 0) {
            return refuse(no_frame());
        }
        if (depth_ == 1 && !frame_seen_ && !check_frame(kind, text)) {
            return false;
        }
        if (root_ != nullptr) {
            TraceValue value;
            value.kind = kind;
            value.text = text;
            value.written = written;
            open_.back().elements.push_back(std::move(value));
        }
        return true;
    }

    bool start(TraceValue::Kind kind) {
        if (depth_ == 0 && kind != TraceValue::Kind::object) {
            return refuse(no_frame());
        }
        if (depth_ == 1 && !frame_seen_ && !check_frame(kind, "")) {
            return false;
        }
        if (depth_ == max_depth) {
            return refuse("not a trace: values nested deeper than a trace's");
        }
        ++depth_;
        if (root_ != nullptr) {
            open_.emplace_back().kind = kind;
        }
        return true;
    }

    bool end() {
        --depth_;
        if (depth_ == 0 && !frame_seen_) {
            return refuse(no_frame());
        }
        if (root_ == nullptr) {
            return true;
        }
        TraceValue done = std::move(open_.back());
        open_.pop_back();
        if (open_.empty()) {
            *root_ = std::move(done);
        } else {
            open_.back().elements.push_back(std::move(done));
        }
        return true;
    }

    const std::string frame_;
    TraceValue* const root_;
    const std::string_view line_;   // as read
    const char* const copy_;        // where the copy read in place begins
    std::vector<TraceValue> open_;  // the values begun and not yet ended, outermost first
    int depth_ = 0;
    bool frame_seen_ = false;
    std::string why_;
};

}  // namespace

bool read_trace_line(std::string_view line, bool ended, int64_t frame, TraceValue* value,
                     std::string& scratch, std::string& why) {
    if (line.empty()) {
        why = "not a trace: an empty line";
        return false;
    }
    // Read in place, the copy ends at its first NUL byte.
    if (const void* nul = std::memchr(line.data(), '\0', line.size()); nul != nullptr) {
        why = "not a trace: not text (a NUL byte at column " +
              std::to_string(static_cast<const char*>(nul) - line.data() + 1) + ")";
        return false;
    }
    // Recursive, but no deeper than the handler allows: three values.
    constexpr unsigned flags = rapidjson::kParseInsituFlag | rapidjson::kParseValidateEncodingFlag |
                               rapidjson::kParseNumbersAsStringsFlag;
    // RapidJSON reads the rest of a UTF-8 sequence before it checks it, up to
    // three bytes past a lead byte, so a line that ends in one would be read
    // past its end: NUL bytes after it are no continuation bytes, and end it.
    scratch.assign(line);
    scratch.append(utf8_tail_bytes, '\0');
    rapidjson::InsituStringStream stream(scratch.data());
    LineHandler handler(frame, value, line, scratch.data());
    rapidjson::Reader reader;
    const rapidjson::ParseResult result = reader.Parse<flags>(stream, handler);
    if (!result.IsError()) {
        return true;
    }
    if (result.Code() == rapidjson::kParseErrorTermination) {
        why = handler.why();
        return false;
    }
    if (!ended && result.Offset() >= line.size()) {
        why = "the trace is cut short: its last line breaks off after " +
              std::to_string(line.size()) + " bytes";
        return false;
    }
    std::string reason = rapidjson::GetParseError_En(result.Code());
    if (!reason.empty() && reason.back() == '.') {
        reason.pop_back();
    }
    if (!reason.empty() && reason.front() >= 'A' && reason.front() <= 'Z') {
        reason.front() = static_cast<char>(reason.front() - 'A' + 'a');
    }
    why = "not a trace: not JSON at column " + std::to_string(result.Offset() + 1) + " (" + reason +
          ")";
    return false;
}

}  // namespace replay
