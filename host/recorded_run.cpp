#include "host/recorded_run.h"

#include <algorithm>

#include "display/display.h"
#include "display/frame_cycle.h"
#include "display/read_back.h"
#include "scene/script_keys.h"

namespace host {

namespace {

// States are kept at this alignment, whatever a program's record needs.
constexpr size_t state_alignment = 16;

// The run that last ran frames: the program's state and the screen are its.
const RecordedRun* driving = nullptr;

size_t aligned(size_t bytes) {
    return (bytes + state_alignment - 1) / state_alignment * state_alignment;
}

}  // namespace

RecordedRun::RecordedRun(const Program& program, const RunLimits& limits)
    : program_(program),
      limits_(limits),
      keys_(limits.key_changes),
      dropped_keys_(limits.key_changes),
      stride_(aligned(program.state_bytes)),
      interval_(std::max(limits.first_interval, 1)) {
    // Room for at least the frame-0 checkpoint and one more, so that
    // thinning always leaves frame 0.
    limits_.checkpoint_slots = std::max(limits_.checkpoint_slots, 2);
    limits_.experiment_changes = std::max(limits_.experiment_changes, 0);
    experiments_.reserve(static_cast<size_t>(limits_.experiment_changes));
    dropped_experiments_.reserve(static_cast<size_t>(limits_.experiment_changes));
    checkpoints_.resize(static_cast<size_t>(limits_.checkpoint_slots));
    states_.resize(stride_ * static_cast<size_t>(limits_.checkpoint_slots));
}

RecordedRun::~RecordedRun() {
    if (driving == this) {
        driving = nullptr;
    }
}

void RecordedRun::take_over() {
    if (driving == this) {
        return;
    }
    driving = this;
    const int32_t at = frame_;
    restore_checkpoint(slot_before(at));
    run_to(at);
}

void RecordedRun::run_to(int32_t frame) {
    while (frame_ < frame) {
        run_recorded_frame();
    }
    if (frame_ == 0) {
        show_cleared_page();
    }
}

void RecordedRun::start(std::optional<uint32_t> seed) {
    driving = this;
    start_up(program_, seed);
    keys_.clear();
    experiments_.clear();
    dropped_keys_.clear();
    dropped_experiments_.clear();
    dropped_after_ = -1;
    dropped_last_frame_ = 0;
    frame_ = 0;
    last_frame_ = 0;
    interval_ = std::max(limits_.first_interval, 1);
    checkpoint_count_ = 0;
    save_checkpoint(0);
    checkpoint_count_ = 1;
}

bool RecordedRun::load(std::span<const KeyChange> keys,
                       std::span<const ExperimentChange> experiments, int32_t last_frame) {
    if (!started() || last_frame < 0 || last_frame > most_frames ||
        experiments.size() > static_cast<size_t>(limits_.experiment_changes) ||
        (!experiments.empty() && program_.experiments == nullptr)) {
        return false;
    }
    int32_t last = 0;
    for (const ExperimentChange& change : experiments) {
        if (change.frame <= last || !program_.experiments->allows(change.values)) {
            return false;
        }
        last = change.frame;
    }
    if (!keys_.assign(keys)) {
        return false;
    }
    driving = this;
    experiments_.assign(experiments.begin(), experiments.end());
    dropped_keys_.clear();
    dropped_experiments_.clear();
    dropped_after_ = -1;
    last_frame_ = last_frame;
    for (const KeyChange& change : keys_.changes()) {
        if ((change.keys & script_keys::esc_bit) != 0) {
            last_frame_ = std::min(last_frame_, change.frame);
            break;
        }
    }
    checkpoint_count_ = 1;
    interval_ = std::max(limits_.first_interval, 1);
    restore_checkpoint(0);
    run_to(0);
    return true;
}

bool RecordedRun::ended() const {
    return frame_ > 0 && (keys_.keys_at(frame_) & script_keys::esc_bit) != 0;
}

const uint32_t* RecordedRun::page() const { return page_pixels(work_page_number()); }

void RecordedRun::apply_experiment_for(int32_t frame) {
    if (program_.experiments == nullptr) {
        return;
    }
    const auto change =
        std::lower_bound(experiments_.begin(), experiments_.end(), frame,
                         [](const ExperimentChange& c, int32_t f) { return c.frame < f; });
    if (change != experiments_.end() && change->frame == frame) {
        // Within the bounds: set_experiment checked them.
        program_.experiments->set(change->values);
    }
}

void RecordedRun::run_recorded_frame() {
    const int32_t frame = frame_ + 1;
    run_frame(program_.frame_body, input_of_keys(keys_.keys_at(frame)));
    frame_ = frame;
    keep_checkpoint_if_due();
    // The changes for the next frame are made as soon as this one has run,
    // as a host made them, so that the state shown is the state it left.
    apply_experiment_for(frame + 1);
}

void RecordedRun::drop_after(int32_t frame) {
    if (frame >= last_frame_) {
        return;
    }
    // Kept aside whole, for restore_tail.
    dropped_keys_.assign(keys_.changes());
    dropped_experiments_.assign(experiments_.begin(), experiments_.end());
    dropped_after_ = frame;
    dropped_last_frame_ = last_frame_;

    keys_.drop_after(frame);
    const auto after =
        std::upper_bound(experiments_.begin(), experiments_.end(), frame,
                         [](int32_t f, const ExperimentChange& c) { return f < c.frame; });
    // A change for the frame after this one stays: it is the state shown.
    experiments_.erase(after + (after != experiments_.end() && after->frame == frame + 1 ? 1 : 0),
                       experiments_.end());
    last_frame_ = frame;
    while (checkpoint_count_ > 1 && checkpoints_[checkpoint_count_ - 1].frame > frame) {
        --checkpoint_count_;
    }
}

bool RecordedRun::step(const FrameInput& input) {
    if (!started() || ended() || frame_ >= most_frames) {
        return false;
    }
    take_over();
    const int32_t frame = frame_ + 1;
    const uint8_t keys = keys_of_input(input);
    if (frame <= last_frame_) {
        // Whether the record has room is known only once the frames after
        // this one are gone; they come back if it has none.
        drop_after(frame_);
        if (!keys_.record(frame, keys)) {
            restore_tail();
            return false;
        }
    } else if (!keys_.record(frame, keys)) {
        return false;
    }
    last_frame_ = frame;
    run_recorded_frame();
    return true;
}

bool RecordedRun::set_experiment(const Experiment& values) {
    if (!started() || program_.experiments == nullptr || !program_.experiments->allows(values) ||
        frame_ >= most_frames) {
        return false;
    }
    take_over();
    const int32_t frame = frame_ + 1;
    drop_after(frame_);
    if (!experiments_.empty() && experiments_.back().frame == frame) {
        experiments_.back().values = values;
    } else if (experiments_.size() < static_cast<size_t>(limits_.experiment_changes)) {
        experiments_.push_back({frame, values});
    } else {
        return false;
    }
    program_.experiments->set(values);
    return true;
}

bool RecordedRun::end() {
    if (!started() || frame_ == 0 || ended()) {
        return false;
    }
    take_over();
    const uint8_t keys = keys_.keys_at(frame_);
    drop_after(frame_);
    // The current frame's change, if it has one, is taken back and made again
    // with Esc; there was room for it, so there is room for it again.
    keys_.drop_after(frame_ - 1);
    if (!keys_.record(frame_, static_cast<uint8_t>(keys | script_keys::esc_bit))) {
        keys_.record(frame_, keys);
        return false;
    }
    return true;
}

int32_t RecordedRun::seek(int32_t frame) {
    if (!started()) {
        return 0;
    }
    take_over();
    const int32_t target = std::clamp(frame, 0, last_frame_);
    if (target == frame_) {
        return frame_;  // its page is the one shown
    }
    // A checkpoint holds the state, not the page: the target's page is drawn
    // by running its frame, so the run starts from before it.
    const bool going_on = frame_ < target && target - frame_ <= interval_;
    if (!going_on) {
        const int32_t slot = slot_before(target);
        // Going on from where the run stands is quicker when it is nearer.
        if (!(checkpoints_[slot].frame <= frame_ && frame_ < target)) {
            restore_checkpoint(slot);
        }
    }
    run_to(target);
    return frame_;
}

int32_t RecordedRun::slot_before(int32_t frame) const {
    // Frame 0's checkpoint is first, and stands before every frame.
    for (int32_t i = checkpoint_count_ - 1; i > 0; --i) {
        if (checkpoints_[i].frame < frame) {
            return i;
        }
    }
    return 0;
}

void RecordedRun::show_cleared_page() {
    // Frame 0 shows the cleared screen, as before the first frame.
    lock_screen();
    set_pages(0, 1);
    clear_screen();
    unlock_screen();
}

bool RecordedRun::restore_tail() {
    if (dropped_after_ < 0) {
        return false;
    }
    driving = this;
    const int32_t at = frame_;
    keys_.assign(dropped_keys_.changes());
    experiments_.assign(dropped_experiments_.begin(), dropped_experiments_.end());
    last_frame_ = dropped_last_frame_;
    // Checkpoints after the parting frame are of the frames recorded since.
    while (checkpoint_count_ > 1 && checkpoints_[checkpoint_count_ - 1].frame > dropped_after_) {
        --checkpoint_count_;
    }
    const int32_t parted = dropped_after_;
    dropped_after_ = -1;
    dropped_keys_.clear();
    dropped_experiments_.clear();
    // From a checkpoint where both recordings agree (at or before the
    // parting frame) and before the frame to show, whose page it draws.
    const int32_t to = std::min(at, last_frame_);
    restore_checkpoint(slot_before(std::min(to, parted + 1)));
    run_to(to);
    return true;
}

void RecordedRun::keep_checkpoint_if_due() {
    const Checkpoint& last = checkpoints_[checkpoint_count_ - 1];
    if (frame_ <= last.frame || frame_ % interval_ != 0) {
        return;
    }
    if (checkpoint_count_ == limits_.checkpoint_slots) {
        if (interval_ > most_frames / 2) {
            return;  // a run this long keeps the checkpoints it has
        }
        // Full: every other one goes, and they are kept half as often.
        interval_ *= 2;
        int32_t kept = 0;
        for (int32_t i = 0; i < checkpoint_count_; ++i) {
            if (checkpoints_[i].frame % interval_ == 0) {
                if (kept != i) {
                    checkpoints_[kept] = checkpoints_[i];
                    std::copy_n(states_.begin() + static_cast<ptrdiff_t>(i * stride_), stride_,
                                states_.begin() + static_cast<ptrdiff_t>(kept * stride_));
                }
                ++kept;
            }
        }
        checkpoint_count_ = kept;
        if (frame_ % interval_ != 0) {
            return;
        }
    }
    save_checkpoint(checkpoint_count_);
    ++checkpoint_count_;
}

void RecordedRun::save_checkpoint(int32_t slot) {
    checkpoints_[slot] = {frame_, next_work_page()};
    program_.save_state(states_.data() + static_cast<size_t>(slot) * stride_);
}

void RecordedRun::restore_checkpoint(int32_t slot) {
    const Checkpoint& checkpoint = checkpoints_[slot];
    program_.restore_state(states_.data() + static_cast<size_t>(slot) * stride_);
    resume_frame_cycle(checkpoint.work_page);
    frame_ = checkpoint.frame;
    // The change for the frame after the checkpoint, as the run made it.
    apply_experiment_for(frame_ + 1);
}

}  // namespace host
