#include "display/frame_cycle.h"
#include "pursuit/pursuit.h"

int main() { start_program(pursuit::program.set_up, pursuit::program.frame_body); }
