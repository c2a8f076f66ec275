#include "display/frame_cycle.h"
#include "tracking/tracking.h"

int main() { start_program(tracking::set_up, tracking::frame_body); }
