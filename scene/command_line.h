// The two options that every command answers, so that a user or a packaging
// tool can ask a desktop program what it is without a screen opening:
// --help (or -h) prints the program's usage and --version its version, on
// standard output, and the process ends with status 0 (1 when standard
// output cannot take them). Every other argument is left alone, and the
// program, which reads no arguments, then runs as it always does.
#pragma once

#include <string_view>

// Returns when neither option is given; otherwise answers the first of them
// and ends the process. `about` is the program's own part of --help (what it
// shows and its keys), between the usage line and what every desktop
// program says of its screen and options. Arguments after "--" are
// operands, not options.
void answer_help_or_version(std::string_view name, std::string_view about, int argc,
                            const char* const* argv);
