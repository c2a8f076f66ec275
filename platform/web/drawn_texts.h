// The texts each page was drawn with, kept beside the page as the program
// drew them: the page repeats the read-outs as text of its own where the
// canvas is drawn too small to read them, and keeps the rule's labels off
// every text. The page reads them through steering_drawn_texts.
#pragma once

// From now on every text drawn is collected.
void collect_drawn_texts();
// Around each frame body: the texts of the frame become its page's, in place
// of the ones the page held from an earlier frame.
void begin_frame_texts();
void end_frame_texts();
