// What the page shows beside the canvas, read from the running program:
// positions, headings and bearings for the rule's overlay and words, and a
// history for the plots. The page reads it through steering_view and
// steering_history, never from the canvas's pixels.
#pragma once

#include <cstdint>

enum class Program : int32_t { tracking = 0, pursuit = 1 };

void start_view(Program program);
// Around each frame body: what the rule started from, and what it did.
void note_before_frame();
void note_after_frame(int32_t frame);
