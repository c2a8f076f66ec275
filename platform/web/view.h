// What the page shows beside the canvas, read from the running program:
// positions, headings and bearings for the rule's overlay and words, and a
// history for the plots. The page reads it through steering_view and
// steering_history, never from the canvas's pixels.
#pragma once

#include <cstdint>

#include "scene/program.h"

// A fresh view of `program`'s run: no history yet.
void start_view(const Program& program);
// Around each frame body, however the frame is run (live, or again for a
// seek): what the rule started from, and what it did in frame `frame`.
void note_before_frame();
void note_after_frame(int32_t frame);
// The view of the state as it is now, after frame `frame`.
const double* view_after(int32_t frame);
