// One program's run as a host drives it, a frame at a time: started from a
// seed, stepped with each frame's input, and taken back to any frame it has
// run. Every input and every change of an experiment is recorded by frame,
// so that any frame can be made again exactly; checkpoints of the whole
// state, kept as the run goes, make that quick: a seek restores the nearest
// checkpoint at or before its frame and runs the recorded frames from there.
//
// All the memory a run needs is taken when it is made; no step, seek or
// checkpoint allocates. The frames run through run_frame on whatever backend
// the host links, with the recorded input in place of a keyboard sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "display/frame_input.h"
#include "host/key_script.h"
#include "scene/experiment.h"
#include "scene/program.h"

namespace host {

// From frame `frame` on the pursuer steps with `values`: set just before
// that frame runs.
struct ExperimentChange {
    int32_t frame;  // from 1
    Experiment values;

    friend bool operator==(const ExperimentChange&, const ExperimentChange&) = default;
};

struct RunLimits {
    // Checkpoints kept at once. While there is room one is kept every
    // `first_interval` frames; when the room is full the interval doubles
    // and every other checkpoint goes, so a seek runs at most `interval`
    // frames (from the checkpoint before its frame, since a checkpoint holds
    // no page) however long the run: with 512 slots from every 64 frames, at
    // most 256 frames for a run of 100,000 (about 3 ms of pursuit in wasm).
    int32_t checkpoint_slots = 512;
    int32_t first_interval = 64;
    int32_t key_changes = most_key_changes;
    int32_t experiment_changes = most_key_changes;
};

// A program has one state, in static storage, so a recorded run drives it
// only between its own calls: when another run (of the same program or of
// another) has run frames since, the next call first takes the state back
// to this run's frame from a checkpoint. Two runs can so be shown in turn.
class RecordedRun {
   public:
    explicit RecordedRun(const Program& program, const RunLimits& limits = {});
    ~RecordedRun();
    RecordedRun(const RecordedRun&) = delete;
    RecordedRun& operator=(const RecordedRun&) = delete;

    // The last frame a run can reach.
    static constexpr int32_t most_frames = INT32_MAX - 1;

    // A new run from frame 0: start_up (from `seed` where the program takes
    // one), nothing recorded, and the frame-0 checkpoint.
    void start(std::optional<uint32_t> seed = std::nullopt);

    // Takes a record made elsewhere (a shared address, a saved script) in
    // place of this one's, from the start state: its key changes, its
    // experiment changes and its last frame (cut to the first frame whose
    // keys hold Esc), and shows frame 0; seeks then run its frames. False,
    // with nothing changed, before start or for a record that is out of
    // frame order, does not fit, or changes an experiment the program does
    // not allow.
    bool load(std::span<const KeyChange> keys, std::span<const ExperimentChange> experiments,
              int32_t last_frame);

    // Runs frame frame() + 1 with `input` and records it (its key set, see
    // keys_of_input). From a frame before the last one recorded, the run
    // goes on from here: the recorded frames after this one are dropped (and
    // kept aside for restore_tail). False, with nothing run, once the run
    // has ended (Esc held in its current frame), when the record is full,
    // at most_frames, or before start.
    bool step(const FrameInput& input);

    // Shows frame `frame`: the state after it, and its page. Frames beyond
    // the last one recorded are not run: the run stops at that one. The
    // frame reached.
    int32_t seek(int32_t frame);

    // Gives the pursuer these values from the next frame on, recorded for
    // that frame (a later change for the same frame replaces it). As step,
    // it drops the recorded frames after this one. False, with nothing
    // changed, where the program allows no experiment or the values are
    // outside its bounds, or the record is full (and before start).
    bool set_experiment(const Experiment& values);

    // Esc after the current frame's wait: the run ends with this frame, whose
    // key set records Esc, and the frames recorded after it are dropped.
    // False, with nothing changed, at frame 0 (no frame to end with), once
    // the run has ended, or when the record is full.
    bool end();

    // Undoes the last drop of recorded frames: the frames dropped come back
    // in place of those recorded since, and the run shows the frame it was
    // at, or the last frame recorded where that is before it. False when
    // nothing was dropped since the start or the last restore_tail.
    bool restore_tail();

    // Whether start has been called: every other call but the readers does
    // nothing before it.
    bool started() const { return checkpoint_count_ > 0; }
    // The frame the state is at: 0 right after start.
    int32_t frame() const { return frame_; }
    // The last frame recorded (frame() or later, after a seek back).
    int32_t last_frame() const { return last_frame_; }
    // Esc was held in the current frame: the run ended after it.
    bool ended() const;
    // The page the current frame drew (frame 0: the cleared page),
    // screen_width * screen_height pixels.
    const uint32_t* page() const;

    const KeyScript& keys() const { return keys_; }
    std::span<const ExperimentChange> experiment_changes() const { return experiments_; }
    // Where the checkpoints stand: for tests and figures.
    int32_t checkpoint_count() const { return checkpoint_count_; }
    int32_t checkpoint_interval() const { return interval_; }

   private:
    struct Checkpoint {
        int32_t frame;
        int32_t work_page;
    };

    void run_recorded_frame();
    // The last checkpoint before `frame` (frame 0's for frame 0).
    int32_t slot_before(int32_t frame) const;
    void show_cleared_page();
    void apply_experiment_for(int32_t frame);
    void keep_checkpoint_if_due();
    void save_checkpoint(int32_t slot);
    void restore_checkpoint(int32_t slot);
    void drop_after(int32_t frame);
    // Makes the program's state this run's again, when another run has
    // driven it since.
    void take_over();
    void run_to(int32_t frame);

    const Program& program_;
    RunLimits limits_;
    KeyScript keys_;
    std::vector<ExperimentChange> experiments_;
    // What the last drop took away, and from which frame on.
    KeyScript dropped_keys_;
    std::vector<ExperimentChange> dropped_experiments_;
    int32_t dropped_after_ = -1;
    int32_t dropped_last_frame_ = 0;

    // Checkpoints in frame order; slot i's state in states_ at i * stride_.
    std::vector<Checkpoint> checkpoints_;
    std::vector<std::byte> states_;
    size_t stride_;
    int32_t checkpoint_count_ = 0;
    int32_t interval_;

    int32_t frame_ = 0;
    int32_t last_frame_ = 0;
};

}  // namespace host
