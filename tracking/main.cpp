#include "scene/command_line.h"
#include "tracking/tracking.h"

namespace {

constexpr std::string_view usage =
    "usage: tracking [--help | --version]\n"
    "\n"
    "One pursuer steers toward the red object you drive, turning 3 degrees a frame\n"
    "toward the bearing, with both headings and the bearing shown at the top.\n"
    "It opens a 640 x 480 screen on X11 or Wayland: full screen where the display\n"
    "has exactly that mode, otherwise a window of that size.\n"
    "\n"
    "Keys: Left and Right turn, Up moves forward (keypad 4, 6 and 8 too);\n"
    "1 switches the pursuer's AI on, 2 off; Esc ends the program.\n"
    "\n"
    "  -h, --help     print this text and exit\n"
    "      --version  print the version and exit\n"
    "\n"
    "Any other argument is ignored. Exit status: 0 after Esc; 1 when the screen\n"
    "cannot be opened or the display goes away.\n";

}  // namespace

int main(int argc, char** argv) {
    answer_help_or_version(tracking::program.name, usage, argc, argv);
    run_program(tracking::program);
}
