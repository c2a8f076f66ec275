/*
 * Starts a program through its function pointers, then runs its frames.
 */
#include "scene/program.h"

#include "display/display.h"

void start_up(const Program& program, std::optional<uint32_t> seed) {
    set_floating_point_mode();
    reset_frame_cycle();
    open_screen(ScreenMode::full_screen);
    // Must precede the set-up: it zeroes every field, so later it would wipe the placed state.
    program.reset();
    if (seed.has_value() && program.set_up_with_seed != nullptr) {
        program.set_up_with_seed(*seed);
    } else {
        program.set_up();
    }
}

void run_program(const Program& program) {
    start_up(program);
    run_frame_cycle(program.frame_body);
}
