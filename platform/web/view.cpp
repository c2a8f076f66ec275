/*
 * Turns the running program's state into a flat array of doubles by walking it with a
 * StateVisitor, and keeps two plotted values per frame in a ring of slots. Two walks make up a
 * frame: one before the body stores the pursuers' headings, one after it fills the array and
 * writes the history slot. Both share the static `view`, whose program pointer start_view sets, so
 * start_view must come before any other call here. view_after fills the same array again, this
 * time with the pursuers' bearings.
 */
#include "platform/web/view.h"

#include <emscripten.h>

#include "platform/web/view_layout.h"
#include "programs/registry.h"

namespace {

namespace at {
using view_layout::at;
// Looked up at compile time: `at` is consteval and throws on an unknown name, so a misspelt field
// stops the build.
constexpr int32_t frame = at("frame");
constexpr int32_t program = at("program");
constexpr int32_t ai_on = at("aiOn");
constexpr int32_t main_x = at("mainX");
constexpr int32_t main_y = at("mainY");
constexpr int32_t main_heading = at("mainHeading");
constexpr int32_t bearing = at("bearing");
constexpr int32_t chasers_left = at("chasersLeft");
constexpr int32_t shots_in_flight = at("shotsInFlight");
constexpr int32_t pursuer_count = at("pursuerCount");
constexpr int32_t has_bearing = at("hasBearing");
constexpr int32_t turn_step = at("turnStep");
constexpr int32_t speed_halves = at("speedHalves");
constexpr int32_t pursuers = view_layout::pursuers;
constexpr int32_t per_pursuer = view_layout::per_pursuer;
}  // namespace at

constexpr int32_t most_pursuers = view_layout::most_pursuers;
constexpr int32_t history_frames = view_layout::history_frames;

struct View {
    const Program* program;
    // Indexed from 0 in the order the walk meets the pursuers, so chaser 1 of pursuit is entry 0.
    int32_t headings_before[most_pursuers];
    // Set by the first walk that reports a bearing and kept until the next start_view; it decides
    // what the history slots hold.
    bool has_bearing;
    double now[view_layout::size];
    // Slots of (frame, first value, second value).
    double history[history_frames][view_layout::history_slot];
};

View view;

// The state as the page reads it, from the program's own walk over it.
class ViewFill final : public StateVisitor {
   public:
    explicit ViewFill(double* out) : out_(out) {}

    void integer(std::string_view, int32_t value, Role role) override {
        switch (role) {
            case Role::ai_switch:
                out_[at::ai_on] = value;
                break;
            case Role::bearing:
                out_[at::bearing] = value;
                out_[at::has_bearing] = 1.0;
                view.has_bearing = true;
                break;
            case Role::alive:
                // An object's mover has to be reported before its alive flag: add_pursuer has then
                // already advanced `pursuers_`, and the flag belongs to entry `pursuers_ - 1`. For
                // the third chaser that is 13 + 2 * 6 + 4 = 29.
                if (pool_ == Role::pursuer && pursuers_ > 0) {
                    const bool alive = value == 1;
                    out_[at::pursuers + (pursuers_ - 1) * at::per_pursuer + 4] = alive ? 1.0 : 0.0;
                    // Counted from the flags of a pool, so a pursuer reported as a single mover
                    // leaves this at 0.
                    out_[at::chasers_left] += alive ? 1.0 : 0.0;
                }
                break;
            default:
                break;
        }
    }
    void mover(std::string_view, const Mover& mover, Role role) override {
        if (role == Role::main) {
            out_[at::main_x] = mover.x;
            out_[at::main_y] = mover.y;
            out_[at::main_heading] = mover.heading;
        } else if (role == Role::pursuer) {
            add_pursuer(mover);
        }
    }
    void begin_pool(std::string_view, Role role) override { pool_ = role; }
    void begin_object(int32_t) override {
        // The program decides which shots it reports; pursuit skips slots whose life is 0, so
        // counting objects gives the shots in flight.
        if (pool_ == Role::shot) {
            out_[at::shots_in_flight] += 1.0;
        }
    }
    void object_mover(const Mover& mover) override {
        if (pool_ == Role::pursuer) {
            add_pursuer(mover);
        }
    }
    void end_object() override {}
    // Back to plain, so that values reported after the pool are not taken for a pursuer's.
    void end_pool() override { pool_ = Role::plain; }

   private:
    void add_pursuer(const Mover& mover) {
        // The array has room for 20 pursuers; writing a further one would run past its end.
        if (pursuers_ >= most_pursuers) {
            return;
        }
        double* pursuer = out_ + at::pursuers + pursuers_ * at::per_pursuer;
        pursuer[0] = mover.x;
        pursuer[1] = mover.y;
        pursuer[2] = mover.heading;
        // Matches this pursuer because HeadingsKept counts in the same walk order.
        pursuer[3] = view.headings_before[pursuers_];
        pursuer[4] = 1.0;  // until the pool says otherwise
        ++pursuers_;
        out_[at::pursuer_count] = pursuers_;
    }

    double* out_;
    Role pool_ = Role::plain;
    int32_t pursuers_ = 0;
};

// With `bearings`, also each pursuer's bearing by the program's rule, which
// only the frame shown needs.
void fill(double* out, int32_t frame, bool bearings) {
    // Cleared first because the walk adds to the two counts and leaves untouched what the program
    // does not report, such as the bearing or unused pursuer entries.
    for (int32_t i = 0; i < view_layout::size; ++i) {
        out[i] = 0.0;
    }
    out[at::frame] = frame;
    out[at::program] = program_number(*view.program);
    if (const Experiments* experiments = view.program->experiments; experiments != nullptr) {
        const Experiment values = experiments->current();
        out[at::turn_step] = values.turn_step;
        out[at::speed_halves] = values.speed_halves;
    }
    ViewFill filler(out);
    view.program->describe(filler);
    if (!bearings) {
        return;
    }
    // After the walk, which may give the main object after the pursuers.
    // The positions are floats held exactly in the doubles.
    const auto main_x = static_cast<float>(out[at::main_x]);
    const auto main_y = static_cast<float>(out[at::main_y]);
    const auto count = static_cast<int32_t>(out[at::pursuer_count]);
    for (int32_t i = 0; i < count; ++i) {
        double* pursuer = out + at::pursuers + i * at::per_pursuer;
        pursuer[5] = view.program->bearing_rule(static_cast<float>(pursuer[0]),
                                                static_cast<float>(pursuer[1]), main_x, main_y);
    }
}

// The pursuers' headings before a frame, for the turn the page explains.
class HeadingsKept final : public StateVisitor {
   public:
    void integer(std::string_view, int32_t, Role) override {}
    void mover(std::string_view, const Mover& mover, Role role) override {
        if (role == Role::pursuer) {
            keep(mover);
        }
    }
    void begin_pool(std::string_view, Role role) override { pool_ = role; }
    void begin_object(int32_t) override {}
    void object_mover(const Mover& mover) override {
        if (pool_ == Role::pursuer) {
            keep(mover);
        }
    }
    void end_object() override {}
    void end_pool() override { pool_ = Role::plain; }

   private:
    // Must accept the same movers in the same order as ViewFill::add_pursuer, or a pursuer would
    // be shown with another's earlier heading.
    void keep(const Mover& mover) {
        if (kept_ < most_pursuers) {
            view.headings_before[kept_++] = mover.heading;
        }
    }

    Role pool_ = Role::plain;
    int32_t kept_ = 0;
};

void keep_headings() {
    HeadingsKept kept;
    view.program->describe(kept);
}

}  // namespace

void start_view(const Program& program) {
    view.program = &program;
    view.has_bearing = false;
    for (auto& slot : view.history) {
        // Marking the frame number is enough to empty a slot; its two values may be left from an
        // earlier run.
        slot[0] = -1.0;
    }
    // Before the fill, which copies these headings: at frame 0 a pursuer's heading before equals
    // its heading.
    keep_headings();
    fill(view.now, 0, true);
}

void note_before_frame() { keep_headings(); }

void note_after_frame(int32_t frame) {
    // Without bearings, so the pursuers' bearing entries stay 0 until view_after fills them.
    fill(view.now, frame, false);
    // A slot is reused after 1024 frames: frame 1025 goes to slot 1, over frame 1.
    double* slot = view.history[frame % history_frames];
    slot[0] = frame;
    if (view.has_bearing) {
        // The heading of the first pursuer in the walk.
        slot[1] = view.now[at::pursuers + 2];
        slot[2] = view.now[at::bearing];
    } else {
        slot[1] = view.now[at::chasers_left];
        slot[2] = view.now[at::shots_in_flight];
    }
}

const double* view_after(int32_t frame) {
    // The headings before are not taken again here, so they remain those of the last
    // note_before_frame. The pointer returned is to the shared array, which the next fill
    // overwrites.
    fill(view.now, frame, true);
    return view.now;
}

extern "C" {

// The plot's history (view_layout.h); a slot holds a frame of the run as it
// went up to the frame shown only where its frame says so.
EMSCRIPTEN_KEEPALIVE const double* steering_history() { return &view.history[0][0]; }

// The running program's bearing rule, for checking what the page shows
// against the program's arithmetic at any two positions.
EMSCRIPTEN_KEEPALIVE int32_t steering_bearing_rule(float from_x, float from_y, float to_x,
                                                   float to_y) {
    return view.program->bearing_rule(from_x, from_y, to_x, to_y);
}

}  // extern "C"
