/*
 * Turns a key script into a program name and lists of option values, each kept as plain text with
 * the number of its line. Nothing here interprets a value; it is only sorted by option.
 * split_script resets the result, then feeds one line at a time to a Splitter, which fills it and
 * stops at the first error. The check that a program was named has to wait until the last line is
 * in. read_script_file stands apart and loads a script's bytes under a size limit.
 */
#include "replay/replay_script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "programs/registry.h"

namespace replay {

namespace {

// No '\n' here, since split_script has already cut the text there. '\r' counts, so lines ending in
// "\r\n" split like any other.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The tokens are views into `line` and hold only as long as its characters do.
std::vector<std::string_view> tokens_of(std::string_view line) {
    std::vector<std::string_view> tokens;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && is_space(line[at])) {
            ++at;
        }
        const size_t start = at;
        while (at < line.size() && !is_space(line[at])) {
            ++at;
        }
        // Trailing blanks leave `start` at the end of the line, which must not become an empty
        // token.
        if (at > start) {
            tokens.push_back(line.substr(start, at - start));
        }
    }
    return tokens;
}

// Keeps references to the caller's contents and error, so both must outlive it.
class Splitter {
   public:
    Splitter(std::string_view name, ScriptContents& contents, std::string& error)
        : name_(printable(name)), contents_(contents), error_(error) {}

    bool line(std::string_view text, int32_t number) {
        line_ = number;
        // A '#' starts a comment even inside a token: "--seed=5#x" gives "5".
        text = text.substr(0, text.find('#'));
        const std::vector<std::string_view> tokens = tokens_of(text);
        for (size_t i = 0; i < tokens.size(); ++i) {
            const std::string_view token = tokens[i];
            if (program_named(token) != nullptr) {
                // An empty text means that no program has been named yet.
                if (!contents_.program.text.empty()) {
                    return fail("a second program '" + std::string(token) + "' (the first is '" +
                                contents_.program.text + "' on line " +
                                std::to_string(contents_.program.line) + ")");
                }
                contents_.program = {std::string(token), number};
                continue;
            }
            const size_t equals = token.find('=');
            const std::string_view option = token.substr(0, equals);
            // A repeated option adds to its list in script order and replaces nothing.
            std::vector<ScriptValue>* values = option == "--seed"        ? &contents_.seeds
                                               : option == "--turn-step" ? &contents_.turn_steps
                                               : option == "--speed"     ? &contents_.speeds
                                               : option == "--hold"      ? &contents_.holds
                                                                         : nullptr;
            if (values == nullptr) {
                if (option == "--frames" || option == "--trace" || option == "--png" ||
                    option == "--gif" || option == "--script") {
                    return fail(std::string(option) +
                                " belongs on the command line, not in a key script");
                }
                return fail("unknown token '" + printable(token) +
                            "' (a key script holds the program, --seed, --turn-step, --speed "
                            "and --hold)");
            }
            std::string_view value;
            // "--seed=7" and "--seed 7" both store "7"; the second form uses up the next token, so
            // that one is never taken for a program. "--seed=" stays empty and does not reach for
            // the next token.
            if (equals != std::string_view::npos) {
                value = token.substr(equals + 1);
            } else if (i + 1 < tokens.size()) {
                value = tokens[++i];
            }
            // In "--seed --speed 2" the seed is reported as missing rather than read as "--speed".
            // A single dash passes, as in "-1".
            if (value.empty() || value.substr(0, 2) == "--") {
                return fail(std::string(option) + " needs a value on the same line");
            }
            values->push_back({std::string(value), number});
        }
        return true;
    }

    bool finish() {
        if (contents_.program.text.empty()) {
            // No line number here, as a missing program belongs to no one line.
            error_ = name_ + ": no program in the key script (" + program_names() + ")";
            return false;
        }
        return true;
    }

   private:
    bool fail(const std::string& message) {
        error_ = name_ + ":" + std::to_string(line_) + ": " + message;
        return false;
    }

    std::string name_;
    ScriptContents& contents_;
    std::string& error_;
    int32_t line_ = 0;
};

}  // namespace

std::string printable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Unsigned, because a signed char would put bytes from 0x80 up below 0x20 and turn UTF-8
        // text into question marks.
        const auto byte = static_cast<unsigned char>(c);
        out += byte < 0x20 || byte == 0x7F ? '?' : c;
    }
    return out;
}

std::string in_quotes(std::string_view text) { return "'" + printable(text) + "'"; }

bool split_script(std::string_view text, std::string_view name, ScriptContents& contents,
                  std::string& error) {
    contents = {};
    Splitter splitter(name, contents, error);
    int32_t number = 0;
    // Lines count from 1, blank ones included; a final '\n' adds no further line. Empty text goes
    // straight to finish(), which refuses it.
    while (!text.empty()) {
        const size_t end = text.find('\n');
        if (!splitter.line(text.substr(0, end), ++number)) {
            return false;
        }
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return splitter.finish();
}

bool read_script_file(const std::string& path, std::string& text, std::string& error) {
    const std::string name = in_quotes(path);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read the key script " + name + ": " + std::strerror(errno);
        return false;
    }
    // Closed however the read ends, running out of memory included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } const closer{fd};
    struct stat status {};
    // A directory can be opened for reading, so it is turned away here. If fstat itself fails, the
    // read below decides.
    if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        error = "cannot read the key script " + name + ": " + std::strerror(EISDIR);
        return false;
    }
    text.clear();
    char buffer[1 << 16];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error = "cannot read the key script " + name + ": " + std::strerror(errno);
            return false;
        }
        if (got == 0) {
            break;
        }
        // Tested before appending, so `text` never grows past the limit, and a script of exactly
        // that size is accepted. Counting the bytes read also covers a pipe, whose size is not
        // known beforehand.
        if (text.size() + static_cast<size_t>(got) > max_script_bytes) {
            error = "the key script " + name + " is larger than " +
                    std::to_string(max_script_bytes >> 20) + " MiB";
            return false;
        }
        text.append(buffer, static_cast<size_t>(got));
    }
    return true;
}

}  // namespace replay
