#include "pursuit/pursuit.h"
#include "scene/command_line.h"

namespace {

constexpr std::string_view usage =
    "usage: pursuit [--help | --version]\n"
    "\n"
    "Twenty chasers, each with a speed and turn step of its own, steer toward the\n"
    "red object you drive while you shoot them down.\n"
    "It opens a 640 x 480 screen on X11 or Wayland: full screen where the display\n"
    "has exactly that mode, otherwise a window of that size.\n"
    "\n"
    "Keys: Left and Right turn, Up moves forward (keypad 4, 6 and 8 too), Space\n"
    "fires; 1 switches the chasers' AI on, 2 off; Esc ends the program.\n"
    "\n"
    "  -h, --help     print this text and exit\n"
    "      --version  print the version and exit\n"
    "\n"
    "Any other argument is ignored. Exit status: 0 after Esc; 1 when the screen\n"
    "cannot be opened or the display goes away.\n";

}  // namespace

int main(int argc, char** argv) {
    answer_help_or_version(pursuit::program.name, usage, argc, argv);
    run_program(pursuit::program);
}
