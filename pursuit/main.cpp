#include "pursuit/pursuit.h"
#include "scene/command_line.h"

namespace {

// What --help says of this program; the usage line and the options are
// every desktop program's.
constexpr std::string_view about =
    "Twenty chasers, each with a speed and turn step of its own, steer toward the\n"
    "red object you drive while you shoot them down.\n"
    "\n"
    "Keys: Left and Right turn, Up moves forward (keypad 4, 6 and 8 too), Space\n"
    "fires; 1 switches the chasers' AI on, 2 off; Esc ends the program.\n";

}  // namespace

int main(int argc, char** argv) {
    answer_help_or_version(pursuit::program.name, about, argc, argv);
    run_program(pursuit::program);
}
