/*
 * Scans a program's arguments for the help and version options; the first one found is answered on
 * standard output and ends the process, while with neither the call returns having printed
 * nothing.
 */
#include "scene/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace {

// What --help says of every desktop program after its own words.
constexpr std::string_view screen_and_options =
    "\n"
    "It opens a 640 x 480 screen on X11 or Wayland: full screen where the display\n"
    "has exactly that mode, otherwise a window of that size.\n"
    "\n"
    "  -h, --help     print this text and exit\n"
    "      --version  print the version and exit\n"
    "\n"
    "Any other argument is ignored. Exit status: 0 after Esc; 1 when the screen\n"
    "cannot be opened or the display goes away.\n";

// Exits with 0 only once every part has been written and flushed, else with 1; std::exit unwinds
// no stack, so destructors of the callers' locals don't run.
[[noreturn]] void answer(std::string_view name, std::initializer_list<std::string_view> parts) {
    bool written = true;
    for (const std::string_view text : parts) {
        // After a short write, && skips the remaining parts.
        written = written && std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    }
    // Buffered text may fail only when flushed, as on a full disk, so the flush comes before the
    // verdict.
    if (std::fflush(stdout) != 0 || !written || std::ferror(stdout) != 0) {
        std::fprintf(stderr, "%.*s: cannot write to standard output: %s\n",
                     static_cast<int>(name.size()), name.data(), std::strerror(errno));
        std::exit(1);
    }
    std::exit(0);
}

}  // namespace

void answer_help_or_version(std::string_view name, std::string_view about, int argc,
                            const char* const* argv) {
    for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
        const std::string_view argument = argv[i];
        // Ends the search: `-- --help` returns here, but `--help --` prints the help.
        if (argument == "--") {
            return;
        }
        if (argument == "--help" || argument == "-h") {
            answer(name, {"usage: ", name, " [--help | --version]\n\n", about, screen_and_options});
        }
        if (argument == "--version") {
            // One static buffer: the name and the version are short and fixed.
            static char version[128];
            // Cut to 127 bytes if longer, and still terminated.
            std::snprintf(version, sizeof version, "%.*s %s\n", static_cast<int>(name.size()),
                          name.data(), STEER_VERSION);
            answer(name, {version});
        }
    }
}
