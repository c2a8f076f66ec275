// What showing one page in the real window costs, next to a bare fill of a
// page. Needs an X display (bench/pacing.py runs it under Xvfb).
//
// Two figures: the process's own CPU time for a present ("cpu_pages", over
// the CPU time of the fills), which is what presenting costs the program,
// and the wall-clock time (the benchmark's time and "pages"), which also
// holds the X server's copy of the page into its screen, done in another
// process while the backend waits for it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "display/display.h"
#include "display/platform.h"  // platform_end_program

namespace {

uint32_t yardstick_page[screen_width * screen_height];

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Cost {
    double wall;
    double cpu;
};

template <typename Work>
Cost cost_of(Work work) {
    const double cpu_start = cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    const double wall = seconds_since(start);
    return {wall, cpu_seconds() - cpu_start};
}

Cost fill_once() {
    return cost_of([] {
        std::fill(std::begin(yardstick_page), std::end(yardstick_page), background_colour);
        benchmark::DoNotOptimize(yardstick_page);
        benchmark::ClobberMemory();
    });
}

void bare_fill(benchmark::State& state) {
    for (auto _ : state) {
        state.SetIterationTime(fill_once().wall);
    }
}
BENCHMARK(bare_fill)->UseManualTime()->Iterations(2000);

// What the frame cycle's unlock_screen costs: showing the visible page
// (the one drawn in the frame before) and clearing it once the backend has
// its own copy. Each
// unlock follows a bare fill, timed apart, so that both see the same
// machine; "pages" and "cpu_pages" are the unlocks' totals over the fills'.
// The pages alternate as in the frame cycle, each with a little drawing
// that moves from frame to frame.
void present_page(benchmark::State& state) {
    Cost presents{0.0, 0.0};
    Cost fills{0.0, 0.0};
    int32_t work = 0;
    float x = 0.0f;
    for (auto _ : state) {
        const Cost fill = fill_once();
        fills.wall += fill.wall;
        fills.cpu += fill.cpu;
        lock_screen();
        set_pages(work, work ^ 1);
        clear_screen();
        x = x >= 600.0f ? 0.0f : x + 3.0f;
        draw_line(x, 100.0f, x + 20.0f, 300.0f, 0xFFFFFFFFu);
        draw_circle(x, 300.0f, 3.0f, 0xFFFFFFFFu);
        draw_text(320.0f, 10.0f, "Main object's angle:359", 0xFF0275F0u);
        work ^= 1;
        const Cost present = cost_of([] { unlock_screen(); });
        presents.wall += present.wall;
        presents.cpu += present.cpu;
        state.SetIterationTime(present.wall);
    }
    if (fills.wall > 0.0 && fills.cpu > 0.0) {
        state.counters["pages"] = presents.wall / fills.wall;
        state.counters["cpu_pages"] = presents.cpu / fills.cpu;
    }
}
BENCHMARK(present_page)->Name("present/unlock_screen")->UseManualTime()->Iterations(2000);

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "present_bench: needs an X display (DISPLAY is not set)\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    open_screen(ScreenMode::window);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    platform_end_program(0);
}
