#include "scene/command_line.h"
#include "tracking/tracking.h"

namespace {

// What --help says of this program; the usage line and the options are
// every desktop program's.
constexpr std::string_view about =
    "One pursuer steers toward the red object you drive, turning 3 degrees a frame\n"
    "toward the bearing, with both headings and the bearing shown at the top.\n"
    "\n"
    "Keys: Left and Right turn, Up moves forward (keypad 4, 6 and 8 too);\n"
    "1 switches the pursuer's AI on, 2 off; Esc ends the program.\n";

}  // namespace

int main(int argc, char** argv) {
    answer_help_or_version(tracking::program.name, about, argc, argv);
    run_program(tracking::program);
}
