// Experiments (scene/experiment.h) as the page sets them, for the program that
// allows them (tracking): values chosen before the run start with it, values
// changed while it runs take effect from the next frame on, and the page is
// told the frame from which each new pair holds, so that its key script and
// address replay the experiment exactly.
#pragma once

#include <cstdint>

#include "scene/program.h"

// After the set-up: the values the page set on the module (turnStep,
// speedHalves; -1 when not set) for the whole run, where the program allows
// experiments.
void start_experiment(const Program& program, double turn_step, double speed_halves);
// Inside a frame, before its body: a change the page asked for since the last
// frame now takes effect.
void apply_experiment(int32_t frame);
// What steering_set_experiment asks, for the page and for frames run again
// from its record: from the next frame on. False where the program allows no
// experiment or for values out of bounds.
bool ask_experiment(int32_t turn_step, int32_t speed_halves);
