// The timeline: a run set up again and run to a chosen frame with the keys
// the page recorded, unseen and as fast as the machine allows. It opens a
// shared address at its frame and moves back and forth over a run; the
// frames are the program's own, so the frame it stops at is the one the run
// showed, pixel for pixel.
#pragma once

#include <cstdint>

#include "display/frame_cycle.h"
#include "platform/web/playback.h"

// Runs `body` from frame 1 to `frames` with the keys of the page's script
// (Module.script: [frame, keys] pairs, each the keys held from that frame
// on, as the key record tells them) and tracking's experiment changed as
// Module.experimentScript says ([frame, turn step, speed in halves], each
// from that frame on). The program must have been set up again just before,
// and the backend be running unseen. Stops early, returning false, when the
// page asks for another move meanwhile.
// With `capture`, the pages of the frames it asks for are handed to the page
// (Module.onPicture(frame, pixels)) as they are drawn.
bool run_unseen(int32_t frames, FrameBody body, const CaptureRequest* capture = nullptr);

// The most entries a script may hold; the page keeps to it.
int32_t script_capacity();
