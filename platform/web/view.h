// What the page shows beside the canvas, read from the running program:
// positions, headings and bearings for the rule's overlay and words, and a
// history for the plots. The page reads it through steering_view and
// steering_history, never from the canvas's pixels.
#pragma once

#include <cstdint>

#include "scene/program.h"

void start_view(const Program& program);
// Around each frame body: what the rule started from, and what it did.
void note_before_frame();
void note_after_frame(int32_t frame);
