#include "platform/web/view.h"

#include <emscripten.h>

#include "display/display.h"
#include "platform/web/web_platform.h"
#include "pursuit/pursuit.h"
#include "tracking/tracking.h"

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
constexpr int32_t pursuers = 10;  // then per pursuer: x, y, heading, heading before, alive
constexpr int32_t per_pursuer = 5;
}  // namespace at

constexpr int32_t most_pursuers = pursuit::chaser_count;
constexpr int32_t view_size = at::pursuers + most_pursuers * at::per_pursuer;

// Two plotted values per frame (tracking: heading and bearing; pursuit:
// chasers left and shots in flight), for the last history_frames frames.
constexpr int32_t history_frames = 1024;

struct View {
    const Program* program;
    int32_t headings_before[most_pursuers];
    // One per page: the state after the frame that drew it, so that what
    // the page shows beside the canvas is what the canvas shows.
    double of_page[2][view_size];
    double history[history_frames][2];
};

View view;

void fill(double* out, int32_t frame) {
    for (int32_t i = 0; i < view_size; ++i) {
        out[i] = 0.0;
    }
    out[at::frame] = frame;
    out[at::program] =
        view.program == &pursuit::program ? 1.0 : 0.0;  // the page: 0 tracking, 1 pursuit
    double* pursuer = out + at::pursuers;
    auto add_pursuer = [&](const Mover& mover, int32_t heading_before, bool alive) {
        pursuer[0] = mover.x;
        pursuer[1] = mover.y;
        pursuer[2] = mover.heading;
        pursuer[3] = heading_before;
        pursuer[4] = alive ? 1.0 : 0.0;
        pursuer += at::per_pursuer;
        out[at::pursuer_count] += 1.0;
    };
    if (view.program == &tracking::program) {
        out[at::ai_on] = tracking::ai_on;
        out[at::main_x] = tracking::main_object.x;
        out[at::main_y] = tracking::main_object.y;
        out[at::main_heading] = tracking::main_object.heading;
        out[at::bearing] = tracking::bearing;
        add_pursuer(tracking::pursuer, view.headings_before[0], true);
        return;
    }
    out[at::ai_on] = pursuit::ai_on;
    out[at::main_x] = pursuit::main_object.x;
    out[at::main_y] = pursuit::main_object.y;
    out[at::main_heading] = pursuit::main_object.heading;
    for (int32_t j = 1; j <= pursuit::chaser_count; ++j) {
        const pursuit::WorldObject& chaser = pursuit::chasers[j];
        add_pursuer(chaser, view.headings_before[j - 1], chaser.alive == 1);
        out[at::chasers_left] += chaser.alive == 1 ? 1.0 : 0.0;
    }
    for (int32_t s = 1; s <= pursuit::shot_slots; ++s) {
        out[at::shots_in_flight] += pursuit::shots[s].life > 0 ? 1.0 : 0.0;
    }
}

void keep_headings() {
    if (view.program == &tracking::program) {
        view.headings_before[0] = tracking::pursuer.heading;
        return;
    }
    for (int32_t j = 1; j <= pursuit::chaser_count; ++j) {
        view.headings_before[j - 1] = pursuit::chasers[j].heading;
    }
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
    if (view.program == &tracking::program) {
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

}  // extern "C"
