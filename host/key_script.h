// Key scripts: the keys of a run, frame by frame, as the changes of a key set
// (the bits of scene/script_keys.h). One recorder writes them, from the
// inputs the frames were given, and one player reads them back, so that a
// run recorded by any host plays in any other exactly as it went.
//
// The rule every host keeps: frame k's key set is what frame k's body
// polls; Esc held in frame k ends the run after frame k.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "display/frame_input.h"

namespace host {

// From frame `frame` on, until the next change, the keys of `keys` are held.
struct KeyChange {
    int32_t frame;  // from 1
    uint8_t keys;   // bit i: script_keys::keys[i] held

    friend bool operator==(const KeyChange&, const KeyChange&) = default;
};

// Keys held over frames first to last, both included; holds may overlap, and
// a key is held in a frame while any hold of it covers the frame.
struct KeyHold {
    int32_t first;  // from 1
    int32_t last;
    uint8_t keys;
};

// The bound on a script's changes: a change a frame for a run of over a
// hundred thousand frames; what a page may hand over and a run record.
inline constexpr int32_t most_key_changes = 1 << 17;

// The frame's input for a key set: the script keys' scan codes held.
FrameInput input_of_keys(uint8_t keys);
// The key set of an input: the script keys it holds; others are dropped.
uint8_t keys_of_input(const FrameInput& input);

// A key script in memory: changes in frame order, each a different key set
// from the one before. Its room is taken once, when it is made, so that
// recording a frame never allocates.
class KeyScript {
   public:
    explicit KeyScript(int32_t capacity = most_key_changes);

    // Notes frame `frame`'s keys; `frame` is past every frame noted before.
    // False, with nothing noted, when it is not, or when the keys differ from
    // the last ones and the script has no room left.
    bool record(int32_t frame, uint8_t keys);
    // The keys held in `frame`: those of the last change at or before it
    // (none before the first change).
    uint8_t keys_at(int32_t frame) const;
    // Forgets every change after `frame`.
    void drop_after(int32_t frame);
    void clear();

    // False, with the script unchanged, when `changes` are not in frame
    // order from frame 1 or do not fit.
    bool assign(std::span<const KeyChange> changes);
    // From holds (replay's --hold, a saved script): the changes their sweep
    // gives. False, with the script cleared, for a hold that ends before it
    // begins or begins before frame 1, or changes that do not fit.
    bool assign(std::span<const KeyHold> holds);

    std::span<const KeyChange> changes() const { return changes_; }
    int32_t capacity() const { return capacity_; }

   private:
    std::vector<KeyChange> changes_;
    int32_t capacity_;
};

// Plays a script frame after frame from frame 1, at a cost per frame that
// does not grow with the script, for as long as the script is not changed.
class KeyPlayer {
   public:
    explicit KeyPlayer(const KeyScript& script) : changes_(script.changes()) {}

    // The keys of the frame after the last one asked for, from frame 1 on.
    uint8_t next_frame();
    int32_t frame() const { return frame_; }

   private:
    std::span<const KeyChange> changes_;
    size_t next_change_ = 0;
    uint8_t keys_ = 0;
    int32_t frame_ = 0;
};

}  // namespace host
