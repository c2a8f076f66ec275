// Pause, step and slow motion, as the page's controls set them. They act
// only between two frames, so every frame that runs is the program's own,
// unchanged; only the waits between frames grow.
#pragma once

#include <cstdint>

// Holds the program once `frame` frames have run (0: never).
void pause_after_frame(int32_t frame);

// Called after each frame: waits as slow motion or a pause asks, with the
// canvas showing the page that frame drew. True when it waited, so that the
// keyboard is to be read again before the next frame.
bool wait_between_frames(int32_t frames_run, double frame_start);
