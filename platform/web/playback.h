// Pause, step and slow motion, as the page's controls set them. They act
// only between two frames, so every frame that runs is the program's own,
// unchanged; only the waits between frames grow.
#pragma once

#include <cstdint>

// Holds the program once `frame` frames have run (0: never).
void pause_after_frame(int32_t frame);

// Asks for a move to `frame`, held there, as the page's timeline does.
void ask_move(int32_t frame);
// A move of the timeline that the page asked for, taken once: true with the
// frame to show in `frame`. The program is to be set up again and run to it.
bool take_move_request(int32_t& frame);
// An animation the page asked for, taken once: the pages of frames first,
// first + step, ... up to last, each handed to the page as it is drawn.
struct CaptureRequest {
    int32_t first;
    int32_t last;
    int32_t step;
};
bool take_capture_request(CaptureRequest& request);

// Whether a move is asked and not yet taken.
bool move_pending();

// Called after each frame: waits as slow motion or a pause asks, with the
// canvas showing the page that frame drew. True when it waited, so that the
// keyboard is to be read again before the next frame. A move the page asks
// for ends the wait at once.
bool wait_between_frames(int32_t frames_run, double frame_start);
