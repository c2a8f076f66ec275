#include "display/frame_cycle.h"
#include "pursuit/pursuit.h"

int main() { start_program(pursuit::set_up, pursuit::frame_body); }
