#include "display/frame_cycle.h"
#include "tracking/tracking.h"

int main() { start_program(tracking::program.set_up, tracking::program.frame_body); }
