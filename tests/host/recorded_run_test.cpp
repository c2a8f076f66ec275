// A program's run kept and taken back: every frame a recorded run shows, after any
// seek, restore or change of course, must be the frame a straight run of the
// same inputs reaches, state and page alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "display/frame_cycle.h"
#include "display/read_back.h"
#include "heap_count.h"
#include "host/recorded_run.h"
#include "platform/headless/headless.h"
#include "programs/registry.h"
#include "scene/script_keys.h"

namespace {

using host::ExperimentChange;
using host::RecordedRun;
using host::RunLimits;

constexpr uint32_t seed = 1234;

// Keys that change often, with one-frame taps of every script key but Esc.
uint8_t keys_for(int32_t frame) {
    uint8_t keys = 0;
    auto hold = [&keys](std::string_view name, bool on) {
        for (int32_t bit = 0; bit < script_keys::count; ++bit) {
            if (on && script_keys::keys[bit].name == name) {
                keys = static_cast<uint8_t>(keys | (1u << bit));
            }
        }
    };
    hold("Up", frame % 7 < 4);
    hold("Left", frame % 23 < 5);
    hold("Right", frame % 31 == 3);
    hold("Space", frame % 11 == 0);
    hold("2", frame % 97 == 40);
    hold("1", frame % 97 == 60);
    return keys;
}

FrameInput input_for(int32_t frame) { return host::input_of_keys(keys_for(frame)); }

// Experiment changes made before these frames, where the program has any.
std::span<const ExperimentChange> changes_for(const Program& program) {
    static const ExperimentChange changes[] = {
        {1, {5, 3}}, {64, {12, 7}}, {65, {2, 20}}, {333, {90, 1}}};
    if (program.experiments == nullptr) {
        return {};
    }
    return changes;
}

uint64_t page_digest(const uint32_t* pixels) {
    uint64_t hash = 14695981039346656037ull;
    for (int32_t i = 0; i < screen_width * screen_height; ++i) {
        hash = (hash ^ pixels[i]) * 1099511628211ull;
    }
    return hash;
}

struct Frame {
    std::vector<unsigned char> state;
    uint64_t page;
};

std::vector<unsigned char> saved(const Program& program) {
    std::vector<unsigned char> bytes(program.state_bytes);
    program.save_state(bytes.data());
    return bytes;
}

// The oracle: the program run straight through with run_frame, each
// experiment change made just before its frame, as replay makes them.
std::vector<Frame> straight_run(const Program& program, int32_t frames, int32_t shift = 0) {
    const std::span<const ExperimentChange> changes = changes_for(program);
    auto change_before = [&](int32_t frame) {
        for (const ExperimentChange& c : changes) {
            if (c.frame == frame) {
                program.experiments->set(c.values);
            }
        }
    };
    std::vector<Frame> run;
    start_up(program, seed);
    change_before(1);
    run.push_back({saved(program), page_digest(page_pixels(work_page_number()))});
    for (int32_t frame = 1; frame <= frames; ++frame) {
        run_frame(program.frame_body, input_for(frame + shift));
        const uint64_t page = page_digest(page_pixels(work_page_number()));
        change_before(frame + 1);
        run.push_back({saved(program), page});
    }
    return run;
}

// Keys shifted by `shift` frames make another run from the same seed.
void step_through(RecordedRun& run, const Program& program, int32_t from, int32_t to,
                  int32_t shift = 0) {
    const std::span<const ExperimentChange> changes = changes_for(program);
    for (int32_t frame = from; frame <= to; ++frame) {
        ASSERT_TRUE(run.step(input_for(frame + shift))) << frame;
        for (const ExperimentChange& c : changes) {
            if (c.frame == frame + 1) {
                ASSERT_TRUE(run.set_experiment(c.values));
            }
        }
    }
}

void start_run(RecordedRun& run, const Program& program) {
    run.start(seed);
    for (const ExperimentChange& c : changes_for(program)) {
        if (c.frame == 1) {
            ASSERT_TRUE(run.set_experiment(c.values));
        }
    }
}

void expect_frame(const RecordedRun& run, const Program& program, const std::vector<Frame>& oracle,
                  int32_t frame) {
    ASSERT_EQ(run.frame(), frame);
    EXPECT_TRUE(saved(program) == oracle[static_cast<size_t>(frame)].state)
        << "the state of frame " << frame;
    EXPECT_EQ(page_digest(run.page()), oracle[static_cast<size_t>(frame)].page)
        << "the page of frame " << frame;
}

constexpr int32_t frames = 700;

struct Limits {
    const char* what;
    RunLimits limits;
};
const Limits limit_cases[] = {
    {"the default checkpoints", {}},
    // Full after 24 frames: the interval doubles five times in 700.
    {"four slots every eight frames", {4, 8, 1 << 12, 64}},
    {"a checkpoint every frame", {1024, 1, 1 << 12, 64}},
};

class RecordedRunTest : public ::testing::Test {
   protected:
    void SetUp() override {
        headless_release_all_keys();
        headless_set_clock(100.0);
    }
};

TEST_F(RecordedRunTest, EverySeekShowsTheStraightRunsFrame) {
    for (const Program* program : all_programs()) {
        const std::vector<Frame> oracle = straight_run(*program, frames);
        for (const Limits& l : limit_cases) {
            SCOPED_TRACE(std::string(program->name) + ", " + l.what);
            RecordedRun run(*program, l.limits);
            start_run(run, *program);
            expect_frame(run, *program, oracle, 0);
            step_through(run, *program, 1, frames);
            expect_frame(run, *program, oracle, frames);
            EXPECT_LE(run.checkpoint_count(), std::max(l.limits.checkpoint_slots, 2));
            const int32_t every = run.checkpoint_interval();
            // Frame 1, a checkpoint's frame and those either side, the last,
            // frame 0, and going back and forth between them.
            const int32_t targets[] = {1, every,      every + 1, every - 1, frames, 0, 2 * every,
                                       1, frames - 1, 333,       332,       334,    0, frames};
            for (const int32_t target : targets) {
                if (target < 0 || target > frames) {
                    continue;
                }
                EXPECT_EQ(run.seek(target), target);
                expect_frame(run, *program, oracle, target);
            }
        }
    }
}

TEST_F(RecordedRunTest, FrameZeroShowsTheClearedPageAfterAnySeek) {
    for (const Program* program : all_programs()) {
        SCOPED_TRACE(std::string(program->name));
        RecordedRun run(*program);
        start_run(run, *program);
        step_through(run, *program, 1, 30);
        run.seek(0);
        const uint32_t* page = run.page();
        EXPECT_TRUE(std::all_of(page, page + screen_width * screen_height,
                                [](uint32_t p) { return p == background_colour; }));
    }
}

TEST_F(RecordedRunTest, ASeekBeyondTheRecordStopsAtItsLastFrame) {
    for (const Program* program : all_programs()) {
        SCOPED_TRACE(std::string(program->name));
        const std::vector<Frame> oracle = straight_run(*program, 100);
        RecordedRun run(*program);
        start_run(run, *program);
        step_through(run, *program, 1, 100);
        run.seek(10);
        for (const int32_t beyond : {101, 5000, INT32_MAX}) {
            EXPECT_EQ(run.seek(beyond), 100);
            expect_frame(run, *program, oracle, 100);
        }
        EXPECT_EQ(run.seek(-5), 0);
        EXPECT_EQ(run.last_frame(), 100);
    }
}

// From a frame taken back, stepping the recorded inputs again gives the same
// frames; stepping others drops the rest, which restore_tail brings back.
TEST_F(RecordedRunTest, GoingOnFromAnEarlierFrameAndUndoingIt) {
    for (const Program* program : all_programs()) {
        SCOPED_TRACE(std::string(program->name));
        const std::vector<Frame> oracle = straight_run(*program, 400);
        RecordedRun run(*program, {8, 16, 1 << 12, 64});
        start_run(run, *program);
        step_through(run, *program, 1, 400);

        // The same inputs from a restored frame: the straight run's frames.
        run.seek(200);
        step_through(run, *program, 201, 260);
        expect_frame(run, *program, oracle, 260);
        EXPECT_EQ(run.last_frame(), 260);

        // Back to the full record, where the run stood.
        ASSERT_TRUE(run.restore_tail());
        EXPECT_EQ(run.last_frame(), 400);
        expect_frame(run, *program, oracle, 260);
        run.seek(400);
        expect_frame(run, *program, oracle, 400);
        EXPECT_FALSE(run.restore_tail());  // nothing dropped since

        // Other inputs: the record parts from the oracle after frame 150.
        run.seek(150);
        for (int32_t frame = 151; frame <= 170; ++frame) {
            ASSERT_TRUE(run.step(host::input_of_keys(0)));
        }
        EXPECT_EQ(run.last_frame(), 170);
        EXPECT_EQ(run.keys().keys_at(160), 0);
        run.seek(150);
        expect_frame(run, *program, oracle, 150);
        ASSERT_TRUE(run.restore_tail());
        EXPECT_EQ(run.frame(), 150);
        EXPECT_EQ(run.keys().keys_at(160), keys_for(160));
        run.seek(399);
        expect_frame(run, *program, oracle, 399);

        // Undone from a frame before the parting one: that frame again.
        run.seek(300);
        for (int32_t frame = 301; frame <= 305; ++frame) {
            ASSERT_TRUE(run.step(host::input_of_keys(0)));
        }
        run.seek(120);
        ASSERT_TRUE(run.restore_tail());
        expect_frame(run, *program, oracle, 120);
        run.seek(0);
        ASSERT_TRUE(run.step(input_for(1)));
        run.seek(0);
        ASSERT_TRUE(run.restore_tail());
        expect_frame(run, *program, oracle, 0);
        run.seek(400);
        expect_frame(run, *program, oracle, 400);
    }
}

// Esc held in frame k ends the run after frame k: nothing steps on from it,
// though the run can be taken back before it and go on from there.
TEST_F(RecordedRunTest, EscEndsTheRunAfterItsFrame) {
    for (const Program* program : all_programs()) {
        SCOPED_TRACE(std::string(program->name));
        RecordedRun run(*program);
        run.start(seed);
        ASSERT_TRUE(run.step(host::input_of_keys(0)));
        ASSERT_TRUE(run.step(host::input_of_keys(script_keys::esc_bit)));
        EXPECT_TRUE(run.ended());
        EXPECT_FALSE(run.step(host::input_of_keys(0)));
        EXPECT_EQ(run.frame(), 2);
        run.seek(1);
        EXPECT_FALSE(run.ended());
        EXPECT_TRUE(run.step(host::input_of_keys(0)));
        EXPECT_FALSE(run.ended());
        EXPECT_EQ(run.last_frame(), 2);
    }
}

// Esc sampled after frame k's wait (end): the run ends with frame k, whose
// key set gains Esc whether or not the keys changed in it, and what was
// recorded after k is gone; at frame 0 there is no frame to end with.
TEST_F(RecordedRunTest, EndAfterAFrameRecordsEscInItsKeys) {
    const uint8_t up = script_keys::bit_named("Up");
    const uint8_t left = script_keys::bit_named("Left");
    struct Case {
        const char* what;
        uint8_t keys[4];  // frames 1 to 4
        int32_t end_at;   // the frame sought before end
        bool ends;
        std::vector<host::KeyChange> changes;
    };
    const Case cases[] = {
        {"the keys changed in the frame ended",
         {0, up, up, left},
         4,
         true,
         {{2, up}, {4, static_cast<uint8_t>(left | script_keys::esc_bit)}}},
        {"the keys held on from before",
         {up, up, up, up},
         4,
         true,
         {{1, up}, {4, static_cast<uint8_t>(up | script_keys::esc_bit)}}},
        {"no keys at all", {0, 0, 0, 0}, 4, true, {{4, script_keys::esc_bit}}},
        {"after a seek back, the frames after it dropped",
         {0, up, up, left},
         2,
         true,
         {{2, static_cast<uint8_t>(up | script_keys::esc_bit)}}},
        {"at frame 0", {0, up, up, left}, 0, false, {{2, up}, {4, left}}},
    };
    for (const Program* program : all_programs()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(program->name) + ": " + c.what);
            RecordedRun run(*program);
            run.start(seed);
            for (const uint8_t keys : c.keys) {
                ASSERT_TRUE(run.step(host::input_of_keys(keys)));
            }
            run.seek(c.end_at);
            EXPECT_EQ(run.end(), c.ends);
            EXPECT_EQ(run.ended(), c.ends);
            EXPECT_EQ(run.frame(), c.end_at);
            const auto changes = run.keys().changes();
            EXPECT_EQ(std::vector<host::KeyChange>(changes.begin(), changes.end()), c.changes);
            if (c.ends) {
                EXPECT_EQ(run.last_frame(), c.end_at);
                EXPECT_FALSE(run.end()) << "ended already";
                EXPECT_FALSE(run.step(host::input_of_keys(0)));
            }
        }
    }
}

TEST_F(RecordedRunTest, ExperimentsOnlyWhereTheProgramAllowsThemAndWithinItsBounds) {
    for (const Program* program : all_programs()) {
        SCOPED_TRACE(std::string(program->name));
        RecordedRun run(*program);
        run.start(seed);
        const Experiment inside{3, 3};
        EXPECT_EQ(run.set_experiment(inside), program->experiments != nullptr);
        if (program->experiments == nullptr) {
            continue;
        }
        const Experiment least = program->experiments->least;
        const Experiment most = program->experiments->most;
        for (const Experiment outside : {Experiment{least.turn_step - 1, least.speed_halves},
                                         Experiment{most.turn_step + 1, most.speed_halves},
                                         Experiment{least.turn_step, least.speed_halves - 1},
                                         Experiment{most.turn_step, most.speed_halves + 1}}) {
            EXPECT_FALSE(run.set_experiment(outside));
            EXPECT_EQ(program->experiments->current(), inside);
        }
        // A later change for the same frame replaces the first.
        EXPECT_TRUE(run.set_experiment(most));
        ASSERT_EQ(run.experiment_changes().size(), 1u);
        EXPECT_EQ(run.experiment_changes()[0], (ExperimentChange{1, most}));
    }
}

// The program's state is one: two runs shown in turn each take it back to
// their own frame before they go on.
TEST_F(RecordedRunTest, TwoRunsShownInTurnKeepTheirOwnFrames) {
    for (const Program* program : all_programs()) {
        SCOPED_TRACE(std::string(program->name));
        const std::vector<Frame> oracle_a = straight_run(*program, 300);
        const std::vector<Frame> oracle_b = straight_run(*program, 300, 17);
        RecordedRun a(*program, {16, 32, 1 << 12, 64});
        RecordedRun b(*program, {16, 32, 1 << 12, 64});
        start_run(a, *program);
        step_through(a, *program, 1, 100);
        start_run(b, *program);
        step_through(b, *program, 1, 150, 17);
        step_through(a, *program, 101, 200);
        expect_frame(a, *program, oracle_a, 200);
        step_through(b, *program, 151, 300, 17);
        expect_frame(b, *program, oracle_b, 300);
        EXPECT_EQ(a.seek(77), 77);
        expect_frame(a, *program, oracle_a, 77);
        EXPECT_EQ(b.seek(0), 0);
        expect_frame(b, *program, oracle_b, 0);
        EXPECT_EQ(a.seek(200), 200);
        expect_frame(a, *program, oracle_a, 200);
        EXPECT_EQ(b.seek(299), 299);
        expect_frame(b, *program, oracle_b, 299);
    }
}

// A record handed over whole (a shared address) plays as the run that made it.
TEST_F(RecordedRunTest, ALoadedRecordShowsTheFramesOfTheRunThatMadeIt) {
    using host::KeyChange;
    for (const Program* program : all_programs()) {
        SCOPED_TRACE(std::string(program->name));
        const std::vector<Frame> oracle = straight_run(*program, 300);
        RecordedRun made(*program);
        start_run(made, *program);
        step_through(made, *program, 1, 300);

        RecordedRun loaded(*program, {8, 16, 1 << 12, 64});
        loaded.start(seed);
        ASSERT_TRUE(loaded.load(made.keys().changes(), made.experiment_changes(), 300));
        expect_frame(loaded, *program, oracle, 0);
        EXPECT_EQ(loaded.last_frame(), 300);
        for (const int32_t target : {300, 1, 150, 0, 299}) {
            EXPECT_EQ(loaded.seek(target), target);
            expect_frame(loaded, *program, oracle, target);
        }

        // Refused whole: the record stays as it was.
        const ExperimentChange backwards[] = {{5, {3, 3}}, {5, {4, 4}}};
        const ExperimentChange outside[] = {{5, {0, 3}}};
        const KeyChange unordered[] = {{9, 1}, {3, 0}};
        EXPECT_FALSE(loaded.load(made.keys().changes(), backwards, 300));
        EXPECT_FALSE(loaded.load(made.keys().changes(), outside, 300));
        EXPECT_FALSE(loaded.load(unordered, {}, 300));
        EXPECT_FALSE(loaded.load({}, {}, -1));
        EXPECT_EQ(loaded.last_frame(), 300);
        EXPECT_EQ(loaded.seek(300), 300);
        expect_frame(loaded, *program, oracle, 300);

        // Esc held in frame 40 ends the loaded run there.
        const KeyChange with_esc[] = {
            {10, script_keys::bit_named("Up")}, {40, script_keys::esc_bit}, {41, 0}};
        ASSERT_TRUE(loaded.load(with_esc, {}, 300));
        EXPECT_EQ(loaded.last_frame(), 40);
        EXPECT_EQ(loaded.seek(300), 40);
        EXPECT_TRUE(loaded.ended());
    }
}

TEST_F(RecordedRunTest, NothingRunsBeforeTheStart) {
    const Program& program = *all_programs().front();
    RecordedRun run(program);
    EXPECT_FALSE(run.started());
    EXPECT_FALSE(run.step(no_keys));
    EXPECT_EQ(run.seek(10), 0);
    EXPECT_FALSE(run.set_experiment({3, 3}));
    EXPECT_FALSE(run.restore_tail());
    EXPECT_FALSE(run.load({}, {}, 10));
    EXPECT_EQ(run.frame(), 0);
    run.start();
    EXPECT_TRUE(run.started());
    EXPECT_TRUE(run.step(no_keys));
}

TEST_F(RecordedRunTest, AFullKeyRecordRefusesTheStepAndKeepsTheRun) {
    const Program& program = *all_programs().front();
    RecordedRun run(program, {4, 8, 3, 4});
    run.start(seed);
    const uint8_t up = script_keys::bit_named("Up");
    for (const uint8_t keys : {up, uint8_t{0}, up}) {
        ASSERT_TRUE(run.step(host::input_of_keys(keys)));
    }
    EXPECT_TRUE(run.step(host::input_of_keys(up)));  // no change: no room needed
    EXPECT_FALSE(run.step(host::input_of_keys(0)));
    EXPECT_EQ(run.frame(), 4);
    EXPECT_EQ(run.last_frame(), 4);
    // From an earlier frame the record has room again once the rest is gone.
    run.seek(1);
    EXPECT_TRUE(run.step(host::input_of_keys(0)));
    EXPECT_EQ(run.last_frame(), 2);
}

TEST_F(RecordedRunTest, NeitherStepsNorSeeksAllocate) {
    for (const Program* program : all_programs()) {
        SCOPED_TRACE(std::string(program->name));
        RecordedRun run(*program, {16, 4, 1 << 12, 64});
        start_run(run, *program);
        step_through(run, *program, 1, 5);  // first use of every table
        allocations = 0;
        counting_allocations = true;
        step_through(run, *program, 6, 400);  // fills the slots and thins them
        run.seek(3);
        run.seek(399);
        run.seek(0);
        run.step(input_for(1));
        run.restore_tail();
        counting_allocations = false;
        EXPECT_EQ(allocations, 0);
    }
}

}  // namespace
