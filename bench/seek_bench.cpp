// What taking a long run back to one of its frames costs: a recorded run of
// 100,000 frames with the keys changing every few frames, then seeks to
// frames spread over it ("spread") and to the frames furthest from the
// checkpoint before them ("worst": a checkpoint's own frame, which is drawn
// by running every frame from the checkpoint before it).
// Headless, so this is the frames' own work; a browser runs the same frames
// some two to three times slower.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "host/recorded_run.h"
#include "platform/headless/headless.h"
#include "programs/registry.h"
#include "scene/script_keys.h"

namespace {

constexpr int32_t run_frames = 100'000;

// Built once per program: stepping 100,000 frames takes a second or two.
host::RecordedRun& recorded(const Program& program) {
    static std::vector<std::unique_ptr<host::RecordedRun>> runs(all_programs().size());
    const auto index = static_cast<size_t>(program_number(program));
    if (!runs[index]) {
        headless_set_clock(1000.0);
        runs[index] = std::make_unique<host::RecordedRun>(program);
        host::RecordedRun& run = *runs[index];
        run.start(77u);
        std::mt19937 keys(5);
        uint8_t held = 0;
        for (int32_t frame = 1; frame <= run_frames; ++frame) {
            if (keys() % 6 == 0) {
                // Any key but Esc, which would end the run.
                held = static_cast<uint8_t>(keys() & 0x7e);
            }
            run.step(host::input_of_keys(held));
        }
    }
    return *runs[index];
}

void seek(benchmark::State& state, const Program& program, bool worst) {
    host::RecordedRun& run = recorded(program);
    const int32_t every = run.checkpoint_interval();
    std::mt19937 frames(11);
    for (auto _ : state) {
        int32_t target = static_cast<int32_t>(frames() % run_frames) + 1;
        if (worst) {
            target = std::max(every, target / every * every);
        }
        benchmark::DoNotOptimize(run.seek(target));
    }
    state.counters["interval"] = every;
    state.counters["checkpoints"] = run.checkpoint_count();
}

void register_seeks() {
    for (const Program* program : all_programs()) {
        const std::string name(program->name);
        benchmark::RegisterBenchmark(("seek_100k/" + name + "/spread").c_str(),
                                     [program](benchmark::State& s) { seek(s, *program, false); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("seek_100k/" + name + "/worst").c_str(),
                                     [program](benchmark::State& s) { seek(s, *program, true); })
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_seeks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
