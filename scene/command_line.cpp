#include "scene/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[noreturn]] void answer(std::string_view name, std::string_view text) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (std::fflush(stdout) != 0 || !written || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "%.*s: cannot write to standard output: %s\n",
                     static_cast<int>(name.size()), name.data(), std::strerror(errno));
        std::exit(1);
    }
    std::exit(0);
}

}  // namespace

void answer_help_or_version(std::string_view name, std::string_view usage, int argc,
                            const char* const* argv) {
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") {
            return;
        }
        if (argument == "--help" || argument == "-h") {
            answer(name, usage);
        }
        if (argument == "--version") {
            // One static buffer: the name and the version are short and fixed.
            static char version[128];
            std::snprintf(version, sizeof version, "%.*s %s\n", static_cast<int>(name.size()),
                          name.data(), STEER_VERSION);
            answer(name, version);
        }
    }
}
