#include "platform/web/view.h"

#include <emscripten.h>

#include "display/display.h"
#include "display/read_back.h"
#include "platform/web/web_platform.h"
#include "programs/registry.h"

namespace {

// A frame's state as the page reads it: a flat array of doubles, so that one
// typed-array view of the module's memory reads it whole.
namespace at {
constexpr int32_t frame = 0;
constexpr int32_t program = 1;
constexpr int32_t ai_on = 2;
constexpr int32_t main_x = 3;
constexpr int32_t main_y = 4;
constexpr int32_t main_heading = 5;
constexpr int32_t bearing = 6;  // tracking: the bearing the frame steered by
constexpr int32_t chasers_left = 7;
constexpr int32_t shots_in_flight = 8;
constexpr int32_t pursuer_count = 9;
constexpr int32_t has_bearing = 10;  // 1 where the walk holds a bearing, which the page then plots
// then per pursuer: x, y, heading, heading before, alive, bearing to the
// main object by the program's own rule
constexpr int32_t pursuers = 11;
constexpr int32_t per_pursuer = 6;
}  // namespace at

// As many as the program with the most pursuers has.
constexpr int32_t most_pursuers = 20;
constexpr int32_t view_size = at::pursuers + most_pursuers * at::per_pursuer;

// Two plotted values per frame (a program with a bearing of its own: the
// pursuer's heading and that bearing; one with pools: pursuers left and
// shots in flight), for the last history_frames frames.
constexpr int32_t history_frames = 1024;

struct View {
    const Program* program;
    int32_t headings_before[most_pursuers];
    bool has_bearing;
    // One per page: the state after the frame that drew it, so that what
    // the page shows beside the canvas is what the canvas shows.
    double of_page[2][view_size];
    double history[history_frames][2];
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
                if (pool_ == Role::pursuer && pursuers_ > 0) {
                    const bool alive = value == 1;
                    out_[at::pursuers + (pursuers_ - 1) * at::per_pursuer + 4] = alive ? 1.0 : 0.0;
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
    void end_pool() override { pool_ = Role::plain; }

   private:
    void add_pursuer(const Mover& mover) {
        if (pursuers_ >= most_pursuers) {
            return;
        }
        double* pursuer = out_ + at::pursuers + pursuers_ * at::per_pursuer;
        pursuer[0] = mover.x;
        pursuer[1] = mover.y;
        pursuer[2] = mover.heading;
        pursuer[3] = view.headings_before[pursuers_];
        pursuer[4] = 1.0;  // until the pool says otherwise
        ++pursuers_;
        out_[at::pursuer_count] = pursuers_;
    }

    double* out_;
    Role pool_ = Role::plain;
    int32_t pursuers_ = 0;
};

void fill(double* out, int32_t frame) {
    for (int32_t i = 0; i < view_size; ++i) {
        out[i] = 0.0;
    }
    out[at::frame] = frame;
    out[at::program] = program_number(*view.program);
    ViewFill filler(out);
    view.program->describe(filler);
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
    keep_headings();
    fill(view.of_page[0], 0);
    fill(view.of_page[1], 0);
}

void note_before_frame() { keep_headings(); }

void note_after_frame(int32_t frame) {
    double* out = view.of_page[work_page_number()];
    fill(out, frame);
    double* plotted = view.history[frame % history_frames];
    if (view.has_bearing) {
        plotted[0] = out[at::pursuers + 2];
        plotted[1] = out[at::bearing];
    } else {
        plotted[0] = out[at::chasers_left];
        plotted[1] = out[at::shots_in_flight];
    }
}

extern "C" {

// The state after the frame whose page the canvas shows.
EMSCRIPTEN_KEEPALIVE const double* steering_view() {
    return view.of_page[web_shown_pixels() == page_pixels(1) ? 1 : 0];
}

EMSCRIPTEN_KEEPALIVE int32_t steering_view_size() { return view_size; }

// history_frames pairs; frame f's pair at index f % history_frames, for the
// frames up to the one the canvas shows.
EMSCRIPTEN_KEEPALIVE const double* steering_history() { return &view.history[0][0]; }

EMSCRIPTEN_KEEPALIVE int32_t steering_history_frames() { return history_frames; }

// The running program's bearing rule, for checking what the page shows
// against the program's arithmetic at any two positions.
EMSCRIPTEN_KEEPALIVE int32_t steering_bearing_rule(float from_x, float from_y, float to_x,
                                                   float to_y) {
    return view.program->bearing_rule(from_x, from_y, to_x, to_y);
}

}  // extern "C"
