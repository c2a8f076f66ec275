// Both programs run headless through their real frame bodies for a long time
// (a million frames each in an optimised build) under a seeded random key
// script, with the world's invariants checked after every frame and every
// heap allocation counted: a frame must allocate nothing.
//
// The script holds and releases random subsets of the keys that the programs
// poll and of some that they do not, changing every few frames and now and
// then holding a set for seconds; it never holds Esc.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>

#include "display/display.h"
#include "display/frame_cycle.h"
#include "platform/headless/headless.h"
#include "pursuit/pursuit.h"
#include "steering/steering.h"
#include "tracking/tracking.h"

#include "../heap_count.h"

namespace {

constexpr int64_t default_frames = STEER_LONG_RUN_FRAMES;
constexpr int64_t frames_after_first_second = 60;
int64_t frames_per_program = default_frames;

// ---------------------------------------------------------------------------
// The key script.

struct ScriptKey {
    int32_t code;
    uint32_t held_in_16;  // chance of being held after a change, in sixteenths
};

// The polled keys (Esc aside) and some that no program polls: keypad 1 and 2,
// which must not count as 1 and 2, Enter, Q, Home, left Shift and the codes
// at both ends of the table.
constexpr ScriptKey script_keys[] = {
    {key::one, 4},   {key::two, 4}, {key::space, 8}, {key::up, 8}, {key::left, 8},
    {key::right, 8}, {79, 4},       {80, 4},         {28, 4},      {16, 4},
    {71, 4},         {42, 4},       {0, 4},          {127, 4},
};

class KeyScript {
   public:
    explicit KeyScript(uint32_t seed) : random_(seed) {}

    // Before each frame: now and then a new set of held keys.
    void before_frame(int64_t frame) {
        if (frame < next_change_) {
            return;
        }
        for (const ScriptKey& k : script_keys) {
            const bool down = random_() % 16 < k.held_in_16;
            held_[k.code] = down;
            input_.hold(k.code, down);
        }
        ++changes_;
        // Mostly a few frames; one change in ten holds its keys for half a
        // second to five seconds, long enough for Space to fill the air.
        const auto hold_for =
            static_cast<int64_t>(random_() % 10 == 0 ? 30 + random_() % 271 : 1 + random_() % 8);
        next_change_ = frame + hold_for;
        esc_read_down_ = esc_read_down_ || input_.down(key::esc);
    }

    // The frame's input: the keys held now.
    const FrameInput& input() const { return input_; }

    bool held(int32_t code) const { return held_[code]; }
    int64_t changes() const { return changes_; }
    bool esc_read_down() const { return esc_read_down_; }

   private:
    std::mt19937 random_;
    bool held_[key_count] = {};
    FrameInput input_ = no_keys;
    int64_t next_change_ = 0;
    int64_t changes_ = 0;
    bool esc_read_down_ = false;
};

// ---------------------------------------------------------------------------
// Checks and figures.

// The first broken invariant; recorded without allocating, reported after
// the run.
struct Failure {
    int64_t frame = -1;
    const char* what = nullptr;
    long long value = 0;
};

#define LONG_RUN_CHECK(condition, description, shown) \
    do {                                              \
        if (!(condition)) {                           \
            failure = {frame, description, (shown)};  \
            return false;                             \
        }                                             \
    } while (false)

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool same_place(const Mover& a, const Mover& b) {
    return same_bits(a.x, b.x) && same_bits(a.y, b.y) && a.heading == b.heading &&
           same_bits(a.heading_rad, b.heading_rad);
}

int32_t wrapped(int32_t heading) { return (heading % 360 + 360) % 360; }

// The main object of either program: Left and Right turn it by 3, Up moves it.
bool check_main_object(const Mover& before, const Mover& after, const KeyScript& keys,
                       int64_t frame, Failure& failure) {
    const int32_t turn = (keys.held(key::right) ? 3 : 0) - (keys.held(key::left) ? 3 : 0);
    LONG_RUN_CHECK(after.heading >= 0 && after.heading <= 359,
                   "main object's heading outside 0 to 359", after.heading);
    LONG_RUN_CHECK(after.heading == wrapped(before.heading + turn),
                   "main object did not turn as Left and Right say", after.heading);
    LONG_RUN_CHECK(same_bits(after.heading_rad, to_radians(after.heading)),
                   "main object's heading_rad not refreshed", after.heading);
    if (!keys.held(key::up)) {
        LONG_RUN_CHECK(same_bits(after.x, before.x) && same_bits(after.y, before.y),
                       "main object moved without Up", 0);
    }
    return true;
}

// 1 switches the AI on, then 2 switches it off; keypad 1 and 2 do nothing.
int32_t expected_ai(int32_t before, const KeyScript& keys) {
    if (keys.held(key::two)) {
        return 0;
    }
    if (keys.held(key::one)) {
        return 1;
    }
    return before;
}

long long resident_kib() {
    long long pages_total = 0, pages_resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lld %lld", &pages_total, &pages_resident) != 2) {
            pages_resident = 0;
        }
        std::fclose(statm);
    }
    return pages_resident * 4;  // 4 KiB pages
}

struct Figures {
    double seconds = 0;
    long long rss_before_kib = 0;
    long long rss_after_kib = 0;
    int64_t frames_run = 0;
    int64_t frames_ai_on = 0;
};

const char* scaled_note() {
#ifdef STEER_LONG_RUN_SCALED_FOR
    // Set by the build, which runs fewer frames where a frame is dear.
    return frames_per_program == default_frames
               ? " (scaled down from 1000000 frames in this " STEER_LONG_RUN_SCALED_FOR " build)"
               : "";
#else
    return "";
#endif
}

// Runs `body` for frames_per_program frames, calling check(frame) after each,
// with allocations counted; stops at the first failure.
template <typename Check>
Figures run_frames(KeyScript& keys, FrameBody body, Check check) {
    Figures figures;
    allocations = 0;
    const auto start = std::chrono::steady_clock::now();
    counting_allocations = true;
    for (int64_t frame = 0; frame < frames_per_program; ++frame) {
        keys.before_frame(frame);
        run_frame(body, keys.input());
        const bool esc = keys.input().down(key::esc);
        ++figures.frames_run;
        if (esc || !check(frame)) {
            break;
        }
        if (frame + 1 == frames_after_first_second) {
            // By now every page, glyph and table that a frame touches is in.
            figures.rss_before_kib = resident_kib();
        }
    }
    counting_allocations = false;
    figures.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    figures.rss_after_kib = resident_kib();
    return figures;
}

void expect_clean_run(const char* program, const Figures& figures, const KeyScript& keys,
                      const Failure& failure) {
    EXPECT_FALSE(keys.esc_read_down()) << "Esc read as down though the script never holds it";
    EXPECT_EQ(failure.what, nullptr)
        << program << ", frame " << failure.frame << ": " << (failure.what ? failure.what : "")
        << " (value " << failure.value << ")";
    EXPECT_EQ(figures.frames_run, frames_per_program) << "the run stopped early";
    EXPECT_EQ(allocations, 0) << program << ": frames allocated on the heap";
    // Nothing is allocated, so nothing should grow; a little slack for the
    // stack and the runtime's own bookkeeping.
    EXPECT_LE(figures.rss_after_kib - figures.rss_before_kib, 1024)
        << program << ": resident memory grew from " << figures.rss_before_kib << " KiB to "
        << figures.rss_after_kib << " KiB";
}

void print_figures(const char* program, const Figures& figures, const KeyScript& keys,
                   const char* more) {
    std::printf(
        "%s: %lld frames in %.1f s (%.1f us per frame)%s, %lld key changes, %lld heap "
        "allocations, resident memory %lld KiB after the first second and %lld KiB at the end, "
        "AI on in %lld "
        "frames%s\n",
        program, static_cast<long long>(figures.frames_run), figures.seconds,
        figures.frames_run > 0 ? figures.seconds * 1e6 / static_cast<double>(figures.frames_run)
                               : 0.0,
        scaled_note(), static_cast<long long>(keys.changes()), allocations, figures.rss_before_kib,
        figures.rss_after_kib, static_cast<long long>(figures.frames_ai_on), more);
    std::fflush(stdout);
}

// ---------------------------------------------------------------------------

TEST(LongRun, Tracking) {
    headless_release_all_keys();
    open_screen(ScreenMode::full_screen);
    tracking::set_up();
    KeyScript keys(20240601u);

    Mover main_before = tracking::world().main_object;
    Mover pursuer_before = tracking::world().pursuer;
    int32_t ai_before = tracking::world().ai_on;
    bool pursuer_stepped = false;
    int64_t frames_ai_on = 0;
    Failure failure;

    auto check = [&](int64_t frame) {
        auto& ai_on = tracking::world().ai_on;
        auto& bearing = tracking::world().bearing;
        auto& main_object = tracking::world().main_object;
        auto& pursuer = tracking::world().pursuer;
        if (!check_main_object(main_before, main_object, keys, frame, failure)) {
            return false;
        }
        LONG_RUN_CHECK(ai_on == expected_ai(ai_before, keys), "ai_on does not follow 1 and 2",
                       ai_on);
        LONG_RUN_CHECK(bearing >= 0 && bearing <= 360, "bearing outside 0 to 360", bearing);
        if (ai_on == 1) {
            // The frame's pursue_step ran: the switch is read before it.
            pursuer_stepped = true;
            ++frames_ai_on;
            LONG_RUN_CHECK(same_bits(pursuer.heading_rad, to_radians(pursuer.heading)),
                           "pursuer's heading_rad not refreshed", pursuer.heading);
        } else {
            LONG_RUN_CHECK(same_place(pursuer, pursuer_before), "pursuer moved with the AI off",
                           pursuer.heading);
        }
        if (pursuer_stepped) {
            LONG_RUN_CHECK(pursuer.heading >= 0 && pursuer.heading <= 359,
                           "pursuer's heading outside 0 to 359", pursuer.heading);
        } else {
            LONG_RUN_CHECK(pursuer.heading == 20, "pursuer turned before its first step",
                           pursuer.heading);
        }
        main_before = main_object;
        pursuer_before = pursuer;
        ai_before = ai_on;
        return true;
    };

    Figures figures = run_frames(keys, tracking::frame_body, check);
    figures.frames_ai_on = frames_ai_on;
    print_figures("tracking", figures, keys, "");
    expect_clean_run("tracking", figures, keys, failure);
}

TEST(LongRun, Pursuit) {
    using pursuit::chaser_count;
    using pursuit::shot_slots;
    using pursuit::WorldObject;

    headless_release_all_keys();
    open_screen(ScreenMode::full_screen);
    pursuit::set_up_with_seed(777u);
    KeyScript keys(19700101u);

    Mover main_before = pursuit::world().main_object;
    WorldObject chasers_before[chaser_count + 1];
    std::memcpy(chasers_before, pursuit::world().chasers, sizeof chasers_before);
    int32_t setup_heading[chaser_count + 1] = {};
    for (int32_t j = 1; j <= chaser_count; ++j) {
        setup_heading[j] = pursuit::world().chasers[j].heading;
    }
    int32_t ai_before = pursuit::world().ai_on;
    int32_t cooldown_before = pursuit::world().fire_cooldown;
    bool chasers_stepped = false;
    int64_t frames_ai_on = 0;
    int64_t shots_fired = 0;
    int32_t most_in_flight = 0;
    int64_t last_removal_frame = -1;
    const WorldObject empty{};
    Failure failure;

    auto check = [&](int64_t frame) {
        auto& ai_on = pursuit::world().ai_on;
        auto& chasers = pursuit::world().chasers;
        auto& fire_cooldown = pursuit::world().fire_cooldown;
        auto& main_object = pursuit::world().main_object;
        auto& shots = pursuit::world().shots;
        if (!check_main_object(main_before, main_object, keys, frame, failure)) {
            return false;
        }
        LONG_RUN_CHECK(ai_on == expected_ai(ai_before, keys), "ai_on does not follow 1 and 2",
                       ai_on);
        // Space fires when the cooldown is 0 and sets it to 10; every frame
        // counts it down, the firing one too.
        const bool fired = keys.held(key::space) && cooldown_before == 0;
        const int32_t cooldown = fired ? 9 : (cooldown_before > 0 ? cooldown_before - 1 : 0);
        LONG_RUN_CHECK(fire_cooldown >= 0 && fire_cooldown <= 9, "fire_cooldown outside 0 to 9",
                       fire_cooldown);
        LONG_RUN_CHECK(fire_cooldown == cooldown, "fire_cooldown does not follow Space",
                       fire_cooldown);
        shots_fired += fired ? 1 : 0;

        if (ai_on == 1) {
            chasers_stepped = true;
            ++frames_ai_on;
        }
        for (int32_t j = 1; j <= chaser_count; ++j) {
            const WorldObject& c = chasers[j];
            const WorldObject& was = chasers_before[j];
            LONG_RUN_CHECK(c.alive == 0 || c.alive == 1, "chaser's alive neither 0 nor 1", j);
            LONG_RUN_CHECK(!(was.alive == 0 && c.alive == 1), "a removed chaser came back", j);
            if (was.alive == 1 && c.alive == 0) {
                last_removal_frame = frame;
            }
            if (ai_on == 0) {
                LONG_RUN_CHECK(same_place(c, was), "a chaser moved with the AI off", j);
            }
            if (chasers_stepped) {
                LONG_RUN_CHECK(c.heading >= 0 && c.heading <= 359,
                               "chaser's heading outside 0 to 359", c.heading);
            } else {
                // A set-up heading of 360 stays until the first step.
                LONG_RUN_CHECK(c.heading == setup_heading[j], "chaser turned before its first step",
                               c.heading);
            }
        }
        int32_t in_flight = 0;
        for (int32_t i = 1; i <= shot_slots; ++i) {
            LONG_RUN_CHECK(shots[i].life >= 0 && shots[i].life <= 80, "shot's life outside 0 to 80",
                           shots[i].life);
            LONG_RUN_CHECK(shots[i].kind == 0 || shots[i].kind == 1, "shot of an unknown kind",
                           shots[i].kind);
            in_flight += shots[i].life > 0 ? 1 : 0;
        }
        LONG_RUN_CHECK(in_flight <= 8, "more than 8 shots in flight", in_flight);
        most_in_flight = in_flight > most_in_flight ? in_flight : most_in_flight;
        // The pools count from 1: slot 0 is never touched.
        LONG_RUN_CHECK(std::memcmp(&chasers[0], &empty, sizeof empty) == 0 &&
                           std::memcmp(&shots[0], &empty, sizeof empty) == 0,
                       "slot 0 of a pool was written", 0);

        main_before = main_object;
        std::memcpy(chasers_before, chasers, sizeof chasers_before);
        ai_before = ai_on;
        cooldown_before = fire_cooldown;
        return true;
    };

    Figures figures = run_frames(keys, pursuit::frame_body, check);
    figures.frames_ai_on = frames_ai_on;
    int32_t removed = 0;
    for (int32_t j = 1; j <= chaser_count; ++j) {
        removed += pursuit::world().chasers[j].alive == 0 ? 1 : 0;
    }
    char more[200];
    std::snprintf(more, sizeof more,
                  ", %lld shots fired, at most %d in flight at once, %d of %d chasers removed "
                  "(the last in frame %lld)",
                  static_cast<long long>(shots_fired), most_in_flight, removed, chaser_count,
                  static_cast<long long>(last_removal_frame));
    print_figures("pursuit", figures, keys, more);
    expect_clean_run("pursuit", figures, keys, failure);
    // Otherwise the bound above was never put to the test.
    EXPECT_EQ(most_in_flight, 8) << "the key script never kept 8 shots in the air";
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--frames=", 9) == 0) {
            frames_per_program = std::strtoll(argv[i] + 9, nullptr, 10);
        }
    }
    return RUN_ALL_TESTS();
}
