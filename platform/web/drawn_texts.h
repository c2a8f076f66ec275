// The texts the program drew in the last frame run, as it drew them: the
// page repeats the read-outs as text of its own where the canvas is drawn
// too small to read them, and keeps the rule's labels off every text. The
// page reads them through steering_drawn_texts.
#pragma once

#include <cstdint>

// From now on every text drawn is collected.
void collect_drawn_texts();
// Around each frame body: the texts of frame `frame` replace the last
// frame's.
void begin_frame_texts(int32_t frame);
void end_frame_texts();
