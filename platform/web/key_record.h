// The keys every frame ran with, kept by the page as a key script that
// replay runs again. The page is told only when the held keys change, and
// not at all while frames run unseen: it recorded those keys itself.
#pragma once

#include <cstdint>

// Inside a frame, before its body: the keys its polls will read. Taps made
// before the frame have counted once it has been called.
void record_frame_keys(int32_t frame);
// The last frame, at whose end Esc was down.
void record_escape(int32_t frame);
// The held-key table, by scan code, of a set of recorded keys.
void keys_of_record(int32_t keys, bool held[128]);
