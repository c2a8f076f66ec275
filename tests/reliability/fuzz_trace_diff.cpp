// Fuzz target over replay diff: two traces, A before the first NUL byte of
// the input and B after it. Whatever they hold, the comparison must never
// crash or read outside its input, and it must answer as replay diff does:
// 0 with nothing written, 1 with "first difference at frame N:" and one
// printable line for each field, or 2 with one printable line that says why;
// the same answer with A and B swapped, and never "differs" for a file and
// itself.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "replay/replay_diff.h"

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "fuzz_trace_diff: %s\n", what);
    std::abort();
}

void check(bool held, const char* what) {
    if (!held) {
        broken(what);
    }
}

// A file that holds `text`, named by a path that opens it afresh.
class MemoryFile {
   public:
    explicit MemoryFile(std::string_view text) : fd_(memfd_create("trace", MFD_CLOEXEC)) {
        check(fd_ >= 0, "cannot make a memory file");
        size_t written = 0;
        while (written < text.size()) {
            const ssize_t n = write(fd_, text.data() + written, text.size() - written);
            check(n > 0, "cannot write a memory file");
            written += static_cast<size_t>(n);
        }
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    ~MemoryFile() { close(fd_); }
    const std::string& path() const { return path_; }

   private:
    int fd_;
    std::string path_;
};

bool printable_lines(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return c == '\n' || (byte >= 0x20 && byte != 0x7F);
    });
}

struct Answer {
    int status;
    std::string out;
};

Answer diff(const MemoryFile& a, const MemoryFile& b) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&buffer, &size);
    check(out != nullptr, "cannot open a memory stream");
    std::string error;
    const int status = replay::diff_traces(a.path(), b.path(), out, error);
    std::fclose(out);
    Answer answer{status, std::string(buffer, size)};
    std::free(buffer);

    check(status == replay::diff_same || status == replay::diff_differs ||
              status == replay::diff_failed,
          "an exit status that replay diff does not give");
    if (status == replay::diff_failed) {
        check(!error.empty() && error.find('\n') == std::string::npos && printable_lines(error),
              "a refusal not one printable line");
        check(answer.out.empty(), "a refusal with differences written");
    } else {
        check(error.empty(), "a message with an answer");
    }
    if (status == replay::diff_same) {
        check(answer.out.empty(), "the same traces, with differences written");
    }
    if (status == replay::diff_differs) {
        check(answer.out.rfind("first difference at frame ", 0) == 0,
              "differences without their frame");
        check(answer.out.back() == '\n' && printable_lines(answer.out),
              "differences not printable lines");
        check(std::count(answer.out.begin(), answer.out.end(), '\n') >= 2,
              "a frame that differs with nothing said to differ");
    }
    return answer;
}

std::string_view first_line(std::string_view text) { return text.substr(0, text.find('\n')); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    const MemoryFile a(input.substr(0, nul));
    const MemoryFile b(nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1));

    const Answer forward = diff(a, b);
    const Answer backward = diff(b, a);
    check(forward.status == backward.status, "another answer with A and B swapped");
    if (forward.status == replay::diff_differs) {
        check(first_line(forward.out) == first_line(backward.out),
              "another frame with A and B swapped");
        check(std::count(forward.out.begin(), forward.out.end(), '\n') ==
                  std::count(backward.out.begin(), backward.out.end(), '\n'),
              "another count of differences with A and B swapped");
    }
    check(diff(a, a).status != replay::diff_differs, "a file that differs from itself");
    return 0;
}
