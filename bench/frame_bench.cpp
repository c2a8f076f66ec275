// What one frame costs, next to the cheapest thing a frame can do: fill one
// page with the background colour. Runs on the headless backend, so only the
// drawing and the steering are timed; presenting in a real window is
// present_bench's business.
//
// Two counters carry the ratios that matter: "pages", of clear_screen and
// the frame bodies, their time over that of bare fills interleaved with
// them; and "exact_over_naive", of the steering step over 100,000 movers,
// its time over that of the same step written naively in double precision,
// the two taken in turns.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "bench/naive_steering.h"
#include "display/display.h"
#include "display/read_back.h"
#include "platform/headless/headless.h"
#include "pursuit/pursuit.h"
#include "steering/steering.h"
#include "tracking/tracking.h"

namespace {

// The yardstick: one 640 x 480 page of 32-bit pixels, filled as plainly as
// the language allows.
uint32_t yardstick_page[screen_width * screen_height];

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double fill_once() {
    const auto start = std::chrono::steady_clock::now();
    std::fill(std::begin(yardstick_page), std::end(yardstick_page), background_colour);
    benchmark::DoNotOptimize(yardstick_page);
    benchmark::ClobberMemory();
    return seconds_since(start);
}

void bare_fill(benchmark::State& state) {
    for (auto _ : state) {
        state.SetIterationTime(fill_once());
    }
}
// The work timed against fills is cheap next to the untimed fills around it,
// so a count fixed in advance keeps the run short.
constexpr int64_t frames_timed = 4000;

BENCHMARK(bare_fill)->UseManualTime()->Iterations(frames_timed);

// Times a frame-sized piece of work against the yardstick under the same
// conditions: every run of the work follows a bare fill, timed separately,
// so that a busy machine or a change of clock speed weighs on both alike.
// The time reported is the work's alone (the preparation is not timed); the
// "pages" counter is the work's total time over the fills' total.
template <typename Prepare, typename Work>
void time_against_fill(benchmark::State& state, Prepare prepare, Work work) {
    double work_seconds = 0.0;
    double fill_seconds = 0.0;
    for (auto _ : state) {
        fill_seconds += fill_once();
        prepare();
        const auto start = std::chrono::steady_clock::now();
        work();
        benchmark::ClobberMemory();
        const double seconds = seconds_since(start);
        work_seconds += seconds;
        state.SetIterationTime(seconds);
    }
    if (fill_seconds > 0.0) {
        state.counters["pages"] = work_seconds / fill_seconds;
        state.counters["fill_ns"] = fill_seconds * 1e9 / static_cast<double>(state.iterations());
    }
}

// A headless screen, locked as the frame cycle holds it while a body runs,
// with no key held: every poll reads the one sample of the frame.
void open_locked_screen() {
    headless_release_all_keys();
    open_screen(ScreenMode::full_screen);
    lock_screen();
    set_pages(0, 1);
}

// ---- the drawing operations --------------------------------------------

void clear_screen_op(benchmark::State& state) {
    open_locked_screen();
    time_against_fill(
        state, [] {}, [] { clear_screen(); });
}
BENCHMARK(clear_screen_op)->Name("clear_screen")->UseManualTime()->Iterations(frames_timed);

void line_20px(benchmark::State& state) {
    open_locked_screen();
    for (auto _ : state) {
        draw_line(300, 200, 316, 212, 0xFFFFFFFFu);  // 16 across, 12 down: 20 long
        benchmark::ClobberMemory();
    }
}
BENCHMARK(line_20px)->Name("draw_line/20px");

void line_clipped(benchmark::State& state) {
    open_locked_screen();
    for (auto _ : state) {
        // Both ends off the page; the part across the top-left corner is drawn.
        draw_line(-40, 50, 50, -40, 0xFFFFFFFFu);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(line_clipped)->Name("draw_line/clipped");

void circle_r3(benchmark::State& state) {
    open_locked_screen();
    for (auto _ : state) {
        draw_circle(320, 240, 3.0f, 0xFFFFFFFFu);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(circle_r3)->Name("draw_circle/r3");

void text_23(benchmark::State& state) {
    open_locked_screen();
    for (auto _ : state) {
        draw_text(320, 10, "Main object's angle:359", 0xFF0275F0u);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(text_23)->Name("draw_text/23chars");

// ---- steering ----------------------------------------------------------

// One mover pursuing a fixed target; it soon circles the target, as the
// programs' pursuers do.
template <int32_t (*Bearing)(float, float, float, float)>
void pursue_one(benchmark::State& state) {
    Mover mover{200, 200, 20, to_radians(20), 2, 3};
    for (auto _ : state) {
        pursue_step(mover, Bearing(mover.x, mover.y, 320.0f, 220.0f));
        benchmark::DoNotOptimize(mover);
    }
}
BENCHMARK(pursue_one<bearing_direct>)->Name("pursue_step/bearing_direct");
BENCHMARK(pursue_one<bearing_via_polar>)->Name("pursue_step/bearing_via_polar");

constexpr int32_t crowd_size = 100000;
Mover crowd[crowd_size];
Mover naive_crowd[crowd_size];

// A crowd spread over and around the page with every speed and turn step
// the programs' chasers use.
void gather_crowd(Mover (&movers)[crowd_size]) {
    for (int64_t i = 0; i < crowd_size; ++i) {
        const auto heading = static_cast<int32_t>((i * 37) % 360);
        movers[i] = {static_cast<float>((i * 7919) % 1280 - 320),
                     static_cast<float>((i * 104729) % 960 - 240),
                     heading,
                     to_radians(heading),
                     static_cast<float>(1 + i % 3),
                     static_cast<float>(2 + i % 2)};
    }
}

// The crowd chases a target that sweeps across the page, each bearing taken
// afresh in every step.
float next_target_x(float target_x) { return target_x > 600.0f ? 40.0f : target_x + 4.0f; }

template <int32_t (*Bearing)(float, float, float, float), void (*Pursue)(Mover&, int32_t)>
double time_crowd_step(Mover (&movers)[crowd_size], float target_x) {
    const auto start = std::chrono::steady_clock::now();
    for (Mover& mover : movers) {
        Pursue(mover, Bearing(mover.x, mover.y, target_x, 220.0f));
    }
    benchmark::DoNotOptimize(movers);
    benchmark::ClobberMemory();
    return seconds_since(start);
}

// The exact step against the naive one, taken in turns within one run so
// that a busy machine or a change of clock speed weighs on both alike; which
// goes first alternates. Each crowd follows its own step. The time reported
// is the exact step's; "exact_over_naive" is its total time over the naive one's.
void exact_against_naive(benchmark::State& state) {
    gather_crowd(crowd);
    gather_crowd(naive_crowd);
    float target_x = 320.0f;
    double exact_seconds = 0.0;
    double naive_seconds = 0.0;
    bool exact_first = true;
    for (auto _ : state) {
        target_x = next_target_x(target_x);
        double exact = 0.0;
        if (exact_first) {
            exact = time_crowd_step<bearing_direct, pursue_step>(crowd, target_x);
        }
        naive_seconds +=
            time_crowd_step<naive::bearing_direct, naive::pursue_step>(naive_crowd, target_x);
        if (!exact_first) {
            exact = time_crowd_step<bearing_direct, pursue_step>(crowd, target_x);
        }
        exact_first = !exact_first;
        exact_seconds += exact;
        state.SetIterationTime(exact);
    }
    const auto steps = static_cast<double>(state.iterations());
    if (naive_seconds > 0.0) {
        state.counters["exact_over_naive"] = exact_seconds / naive_seconds;
        state.counters["exact_ms"] = exact_seconds * 1e3 / steps;
        state.counters["naive_ms"] = naive_seconds * 1e3 / steps;
    }
}
BENCHMARK(exact_against_naive)
    ->Name("pursue_step_100k/exact_against_naive")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60);

// pursuit's form of the bearing over the same crowd, for comparison only.
void via_polar_crowd(benchmark::State& state) {
    gather_crowd(crowd);
    float target_x = 320.0f;
    for (auto _ : state) {
        target_x = next_target_x(target_x);
        state.SetIterationTime(time_crowd_step<bearing_via_polar, pursue_step>(crowd, target_x));
    }
}
BENCHMARK(via_polar_crowd)
    ->Name("pursue_step_100k/bearing_via_polar")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60);

// ---- the programs' frame bodies ---------------------------------------

void tracking_frame(benchmark::State& state) {
    open_locked_screen();
    tracking::set_up();
    // Let the pursuer reach the main object and settle into its usual circling.
    for (int i = 0; i < 600; ++i) {
        tracking::frame_body();
    }
    time_against_fill(
        state, [] {}, [] { tracking::frame_body(); });
}
BENCHMARK(tracking_frame)->Name("frame_body/tracking")->UseManualTime()->Iterations(frames_timed);

// The busiest ordinary scene of pursuit: all 20 chasers alive and pursuing,
// and 8 shots in flight that hit none of them. Put back before every frame,
// so that every timed frame draws exactly this scene.
struct PursuitScene {
    Mover main_object;
    pursuit::WorldObject chasers[pursuit::chaser_count + 1];
    pursuit::WorldObject shots[pursuit::shot_slots + 1];
    int32_t ai_on;
    int32_t fire_cooldown;
};
PursuitScene busy_scene;

void save_scene(PursuitScene& scene) {
    scene.main_object = pursuit::world().main_object;
    std::memcpy(scene.chasers, pursuit::world().chasers, sizeof scene.chasers);
    std::memcpy(scene.shots, pursuit::world().shots, sizeof scene.shots);
    scene.ai_on = pursuit::world().ai_on;
    scene.fire_cooldown = pursuit::world().fire_cooldown;
}

void restore_scene(const PursuitScene& scene) {
    pursuit::world().main_object = scene.main_object;
    std::memcpy(pursuit::world().chasers, scene.chasers, sizeof scene.chasers);
    std::memcpy(pursuit::world().shots, scene.shots, sizeof scene.shots);
    pursuit::world().ai_on = scene.ai_on;
    pursuit::world().fire_cooldown = scene.fire_cooldown;
}

int32_t chasers_alive() {
    int32_t n = 0;
    for (int32_t j = 1; j <= pursuit::chaser_count; ++j) {
        n += pursuit::world().chasers[j].alive == 1 ? 1 : 0;
    }
    return n;
}

int32_t shots_in_flight() {
    int32_t n = 0;
    for (int32_t i = 1; i <= pursuit::shot_slots; ++i) {
        n += pursuit::world().shots[i].life > 0 ? 1 : 0;
    }
    return n;
}

// Chasers from a fixed seed, and eight shots fired from the main object in
// eight directions, each half-way through its flight and well clear of
// every chaser.
bool make_busy_scene() {
    pursuit::set_up_with_seed(1234567);
    int32_t made = 0;
    for (int32_t attempt = 0; attempt < 64 && made < 8; ++attempt) {
        // Shots take the main object's heading_rad, always a whole degree.
        const float heading_rad = to_radians(45 * made);
        const Mover probe{pursuit::world().main_object.x,
                          pursuit::world().main_object.y,
                          0,
                          heading_rad,
                          5.0f,
                          0};
        const Point p = point_ahead(probe, 60.0f + 7.0f * static_cast<float>(attempt));
        bool clear = p.x > 10 && p.x < 630 && p.y > 10 && p.y < 470;
        for (int32_t j = 1; j <= pursuit::chaser_count && clear; ++j) {
            const float dx = pursuit::world().chasers[j].x - p.x;
            const float dy = pursuit::world().chasers[j].y - p.y;
            clear = dx * dx + dy * dy > 40.0f * 40.0f;
        }
        if (clear) {
            pursuit::fire_shot(p.x, p.y, heading_rad, 1);
            ++made;
        }
    }
    for (int32_t i = 1; i <= pursuit::shot_slots; ++i) {
        if (pursuit::world().shots[i].life > 0) {
            pursuit::world().shots[i].life = pursuit::shot_life / 2;
        }
    }
    save_scene(busy_scene);
    // One frame must leave the scene as busy as it was.
    pursuit::frame_body();
    const bool busy =
        chasers_alive() == 20 && shots_in_flight() == 8 && pursuit::world().ai_on == 1;
    restore_scene(busy_scene);
    return busy;
}

void pursuit_frame(benchmark::State& state) {
    open_locked_screen();
    if (!make_busy_scene()) {
        state.SkipWithError("could not set up 20 chasers and 8 shots in flight");
        return;
    }
    time_against_fill(
        state, [] { restore_scene(busy_scene); }, [] { pursuit::frame_body(); });
    if (chasers_alive() != 20 || shots_in_flight() != 8) {
        state.SkipWithError("the scene did not stay busy");
    }
}
BENCHMARK(pursuit_frame)->Name("frame_body/pursuit")->UseManualTime()->Iterations(frames_timed);

// The same frame with drawing switched off, as replay runs the frames whose
// pages it does not read: the steering and the calls alone, what the drawn
// frame's drawing comes on top of.
void pursuit_frame_undrawn(benchmark::State& state) {
    open_locked_screen();
    if (!make_busy_scene()) {
        state.SkipWithError("could not set up 20 chasers and 8 shots in flight");
        return;
    }
    set_pixels_drawn(false);
    time_against_fill(
        state, [] { restore_scene(busy_scene); }, [] { pursuit::frame_body(); });
    set_pixels_drawn(true);
}
BENCHMARK(pursuit_frame_undrawn)
    ->Name("frame_body/pursuit_undrawn")
    ->UseManualTime()
    ->Iterations(frames_timed);

}  // namespace

BENCHMARK_MAIN();
