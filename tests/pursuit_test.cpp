// The pursuit world run headless through its real set-up and frame body, one
// whole frame cycle at a time, with the keys a user would hold.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "display/frame_cycle.h"
#include "heap_count.h"
#include "page_fixture.h"
#include "pursuit/pursuit.h"
#include "pursuit/random.h"

namespace {

auto& ai_on = pursuit::world().ai_on;
auto& chasers = pursuit::world().chasers;
auto& fire_cooldown = pursuit::world().fire_cooldown;
auto& main_object = pursuit::world().main_object;
auto& shots = pursuit::world().shots;
using pursuit::WorldObject;

using Keys = std::initializer_list<int32_t>;

constexpr uint32_t test_seed = 4242;
constexpr Colour white = 0xFFFFFFFFu;
constexpr Colour black = 0xFF000000u;

// The input the frames below are given: exactly these keys held.
FrameInput held = no_keys;
void hold_only(Keys keys) { held = holding(keys); }

void run_frames(int count, Keys keys = {}) {
    hold_only(keys);
    for (int i = 0; i < count; ++i) {
        run_frame(pursuit::frame_body, held);
    }
}

// Out of play: never drawn, never hit.
void remove_all_chasers() {
    for (int32_t j = 1; j <= pursuit::chaser_count; ++j) {
        chasers[j].alive = 0;
    }
}

void place_chaser(int32_t j, float x, float y, int32_t heading = 0, float speed = 0.0f,
                  float turn_step = 3.0f) {
    WorldObject& c = chasers[j];
    c = {};
    c.x = x;
    c.y = y;
    c.heading = heading;
    c.heading_rad = to_radians(heading);
    c.speed = speed;
    c.turn_step = turn_step;
    c.alive = 1;
}

void point_main_object(float x, float y, int32_t heading) {
    main_object.x = x;
    main_object.y = y;
    main_object.heading = heading;
    main_object.heading_rad = to_radians(heading);
}

// The slot of the shot fired in the frame just run (aged once since), or 0.
int32_t newest_slot() {
    for (int32_t i = 1; i <= pursuit::shot_slots; ++i) {
        if (shots[i].life == pursuit::shot_life - 1) {
            return i;
        }
    }
    return 0;
}

int32_t busy_slots() {
    int32_t busy = 0;
    for (int32_t i = 1; i <= pursuit::shot_slots; ++i) {
        busy += shots[i].life > 0 ? 1 : 0;
    }
    return busy;
}

// After a frame the display's work page is still the one that frame drew.
int count_colour(Colour colour) {
    const uint32_t* p = page_pixels(work_page_number());
    int n = 0;
    for (int i = 0; i < screen_width * screen_height; ++i) {
        n += p[i] == colour ? 1 : 0;
    }
    return n;
}

std::vector<Colour> column(int x, int y0, int y1) {
    std::vector<Colour> c;
    for (int y = y0; y <= y1; ++y) {
        c.push_back(work_pixel(x, y));
    }
    return c;
}

std::vector<Colour> region(int x0, int y0, int x1, int y1) {
    std::vector<Colour> r;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            r.push_back(work_pixel(x, y));
        }
    }
    return r;
}

bool same_object(const WorldObject& a, const WorldObject& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class PursuitTest : public ScreenTest {
   protected:
    void SetUp() override {
        ScreenTest::SetUp();
        headless_set_clock(1000.0);
        start_up(pursuit::program, test_seed);
    }
};

// ---- set-up -----------------------------------------------------------------

TEST_F(PursuitTest, ChasersStartInRangeForManySeeds) {
    std::set<float> turn_steps, speeds;
    float min_x = 1e9f, max_x = -1e9f, min_y = 1e9f, max_y = -1e9f;
    int32_t min_heading = 1000, max_heading = -1000;
    std::vector<uint32_t> seeds;
    for (uint32_t s = 0; s < 400; ++s) {
        seeds.push_back(s);
    }
    for (uint32_t s : {1700000000u, 2147483648u, 4294967295u}) {
        seeds.push_back(s);
    }
    for (uint32_t s : seeds) {
        pursuit::set_up_with_seed(s);
        for (int32_t j = 1; j <= pursuit::chaser_count; ++j) {
            const WorldObject& c = chasers[j];
            SCOPED_TRACE("seed " + std::to_string(s) + " chaser " + std::to_string(j));
            ASSERT_EQ(c.x, std::floor(c.x));
            ASSERT_EQ(c.y, std::floor(c.y));
            ASSERT_GE(c.x, 20.0f);
            ASSERT_LE(c.x, 619.0f);
            ASSERT_GE(c.y, 20.0f);
            ASSERT_LE(c.y, 459.0f);
            ASSERT_GE(c.heading, 1);
            ASSERT_LE(c.heading, 360);
            ASSERT_EQ(c.heading_rad, to_radians(c.heading));
            ASSERT_TRUE(c.turn_step == 2.0f || c.turn_step == 3.0f) << c.turn_step;
            ASSERT_TRUE(c.speed == 1.0f || c.speed == 2.0f || c.speed == 3.0f) << c.speed;
            ASSERT_EQ(c.alive, 1);
            ASSERT_EQ(c.life, 0);
            ASSERT_EQ(c.kind, 0);
            turn_steps.insert(c.turn_step);
            speeds.insert(c.speed);
            min_x = std::fmin(min_x, c.x);
            max_x = std::fmax(max_x, c.x);
            min_y = std::fmin(min_y, c.y);
            max_y = std::fmax(max_y, c.y);
            min_heading = std::min(min_heading, c.heading);
            max_heading = std::max(max_heading, c.heading);
        }
    }
    // 8000 chasers reach every value and come close to every bound.
    EXPECT_EQ(turn_steps, (std::set<float>{2.0f, 3.0f}));
    EXPECT_EQ(speeds, (std::set<float>{1.0f, 2.0f, 3.0f}));
    EXPECT_LE(min_x, 22.0f);
    EXPECT_GE(max_x, 617.0f);
    EXPECT_LE(min_y, 22.0f);
    EXPECT_GE(max_y, 457.0f);
    EXPECT_LE(min_heading, 2);
    EXPECT_GE(max_heading, 359);
}

TEST_F(PursuitTest, SameSeedGivesSameChasersAndAnotherSeedOthers) {
    pursuit::set_up_with_seed(99);
    WorldObject first[pursuit::chaser_count + 1];
    std::memcpy(first, chasers, sizeof first);
    run_frames(5, {key::left, key::space});  // disturbs the world in between
    pursuit::set_up_with_seed(99);
    for (int32_t j = 1; j <= pursuit::chaser_count; ++j) {
        EXPECT_TRUE(same_object(chasers[j], first[j])) << j;
    }
    pursuit::set_up_with_seed(100);
    int differing = 0;
    for (int32_t j = 1; j <= pursuit::chaser_count; ++j) {
        differing += same_object(chasers[j], first[j]) ? 0 : 1;
    }
    EXPECT_GT(differing, 15);
}

TEST_F(PursuitTest, EachChaserTakesFiveDrawsInOrderAndSetUpTakesAHundred) {
    for (uint32_t s : {0u, 7u, 123456789u}) {
        SCOPED_TRACE(s);
        seed_random(s);
        std::vector<double> draws;
        for (int i = 0; i < 101; ++i) {
            draws.push_back(draw_random());
        }
        pursuit::set_up_with_seed(s);
        // The set-up leaves the generator right after its hundredth draw.
        EXPECT_EQ(draw_random(), draws[100]);
        for (int32_t j : {1, 2, 20}) {
            const double* r = &draws[static_cast<size_t>(5 * (j - 1))];
            const WorldObject& c = chasers[j];
            EXPECT_EQ(c.x, static_cast<float>(20 + std::floor(r[0] * 600))) << j;
            EXPECT_EQ(c.y, static_cast<float>(20 + std::floor(r[1] * 440))) << j;
            EXPECT_EQ(c.heading, 1 + static_cast<int32_t>(std::floor(r[2] * 360))) << j;
            EXPECT_EQ(c.turn_step, static_cast<float>(2 + std::floor(r[3] * 2))) << j;
            EXPECT_EQ(c.speed, static_cast<float>(1 + std::floor(r[4] * 3))) << j;
        }
    }
}

TEST_F(PursuitTest, SetUpStartsTheRestOfTheWorldAfresh) {
    run_frames(25, {key::space, key::left, key::up, key::two});
    ASSERT_GT(busy_slots(), 0);
    pursuit::set_up_with_seed(test_seed);
    EXPECT_EQ(main_object.x, 320.0f);
    EXPECT_EQ(main_object.y, 220.0f);
    EXPECT_EQ(main_object.heading, 0);
    EXPECT_EQ(main_object.heading_rad, 0.0f);
    EXPECT_EQ(main_object.speed, 4.0f);
    EXPECT_EQ(main_object.turn_step, 3.0f);
    EXPECT_EQ(ai_on, 1);
    EXPECT_EQ(fire_cooldown, 0);
    const WorldObject zero{};
    for (int32_t i = 1; i <= pursuit::shot_slots; ++i) {
        EXPECT_TRUE(same_object(shots[i], zero)) << i;
    }
}

// ---- main object and chaser steps ----------------------------------------------

TEST_F(PursuitTest, ChasersSteerTowardTheMainObjectAfterItsMoveWithThePolarBearing) {
    // Up moves the main object from (320, 220) to (320, 216) first. A chaser on
    // that very spot sees a polar bearing of 90 (the direct form would say 0),
    // and one that still saw the old spot would have a bearing of 180.
    remove_all_chasers();
    place_chaser(1, 320, 216, 45);
    place_chaser(2, 320, 216, 100);
    run_frames(1, {key::up});
    EXPECT_EQ(main_object.y, 216.0f);
    EXPECT_EQ(chasers[1].heading, 48);  // bearing 0 would give 42
    EXPECT_EQ(chasers[2].heading, 97);  // bearing 180 would give 103
    EXPECT_EQ(chasers[1].heading_rad, to_radians(48));
}

TEST_F(PursuitTest, AChaserStartingAt360WithBearing0TurnsToItsStepAndBack) {
    struct Case {
        float turn_step;
        std::vector<int32_t> headings;
    };
    const Case cases[] = {{3.0f, {3, 0, 0}}, {2.0f, {2, 0, 0}}};
    for (const Case& c : cases) {
        pursuit::set_up_with_seed(test_seed);
        remove_all_chasers();
        place_chaser(1, 320, 400, 360, 0.0f, c.turn_step);  // straight below the main object
        std::vector<int32_t> seen;
        for (size_t f = 0; f < c.headings.size(); ++f) {
            run_frames(1);
            seen.push_back(chasers[1].heading);
            EXPECT_EQ(chasers[1].heading_rad, to_radians(chasers[1].heading));
        }
        EXPECT_EQ(seen, c.headings) << c.turn_step;
    }
}

TEST_F(PursuitTest, WithTheAiOffChasersKeepTheirSetUpStateEven360) {
    // Find a set-up with a chaser that starts at 360.
    uint32_t s = 0;
    int32_t at_360 = 0;
    for (; s < 5000 && at_360 == 0; ++s) {
        pursuit::set_up_with_seed(s);
        for (int32_t j = 1; j <= pursuit::chaser_count; ++j) {
            if (chasers[j].heading == 360) {
                at_360 = j;
            }
        }
    }
    ASSERT_NE(at_360, 0);
    WorldObject before[pursuit::chaser_count + 1];
    std::memcpy(before, chasers, sizeof before);
    run_frames(1, {key::two});
    run_frames(30, {key::left, key::up});
    EXPECT_EQ(ai_on, 0);
    for (int32_t j = 1; j <= pursuit::chaser_count; ++j) {
        EXPECT_TRUE(same_object(chasers[j], before[j])) << j;
    }
    EXPECT_EQ(chasers[at_360].heading, 360);
}

TEST_F(PursuitTest, AChaserHeading360IsDrawnPointingStraightUp) {
    remove_all_chasers();
    place_chaser(1, 400, 300, 360);
    ai_on = 0;
    run_frames(1);
    for (int y = 280; y <= 300; ++y) {
        EXPECT_EQ(work_pixel(400, y), pursuit::chaser_colour) << y;
    }
    EXPECT_EQ(work_pixel(400, 279), black);
    EXPECT_EQ(work_pixel(401, 285), black);
}

TEST_F(PursuitTest, AiKeys) {
    struct Case {
        std::vector<std::vector<int32_t>> frames;  // keys held in each frame
        std::vector<int32_t> ai_after;
    };
    const Case cases[] = {
        {{{key::one, key::two}}, {0}},
        {{{key::two}, {}, {}}, {0, 0, 0}},
        {{{key::two}, {key::one}, {}}, {0, 1, 1}},
        {{{key::one, key::two}, {key::one}}, {0, 1}},
        {{{key::one}, {key::one, key::two}, {key::two}, {key::one}}, {1, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        pursuit::set_up_with_seed(test_seed);
        std::vector<int32_t> seen;
        for (const auto& keys : c.frames) {
            held = holding(keys);
            WorldObject before[pursuit::chaser_count + 1];
            std::memcpy(before, chasers, sizeof before);
            run_frame(pursuit::frame_body, held);
            seen.push_back(ai_on);
            // The switch acts before the chasers step in the same frame.
            const bool unmoved = std::memcmp(before, chasers, sizeof before) == 0;
            EXPECT_EQ(unmoved, ai_on == 0);
        }
        EXPECT_EQ(seen, c.ai_after);
    }
}

// ---- firing and the cooldown ---------------------------------------------------

TEST_F(PursuitTest, HeldSpaceFiresOnEveryTenthFrame) {
    remove_all_chasers();
    hold_only({key::space});
    std::vector<int> fired;
    for (int frame = 1; frame <= 35; ++frame) {
        run_frame(pursuit::frame_body, held);
        if (newest_slot() != 0) {
            fired.push_back(frame);
        }
        EXPECT_EQ(fire_cooldown, 9 - (frame - 1) % 10) << frame;
    }
    EXPECT_EQ(fired, (std::vector<int>{1, 11, 21, 31}));
}

TEST_F(PursuitTest, SpaceAgainFiresOnlyTenFramesAfterAShotWhileTheCooldownRunsDown) {
    for (int gap = 1; gap <= 13; ++gap) {
        pursuit::set_up_with_seed(test_seed);
        remove_all_chasers();
        run_frames(1, {key::space});
        ASSERT_EQ(newest_slot(), 1);
        hold_only({});
        for (int f = 1; f < gap; ++f) {
            run_frame(pursuit::frame_body, held);
            EXPECT_EQ(fire_cooldown, std::max(0, 9 - f)) << gap;
        }
        run_frames(1, {key::space});
        EXPECT_EQ(newest_slot() != 0, gap >= 10) << gap;
    }
}

TEST_F(PursuitTest, SlotsAreTakenLowestFreeFirst) {
    // Held Space with a life of 80 keeps eight shots in flight: the ninth
    // shot finds slot 1 free again.
    remove_all_chasers();
    hold_only({key::space});
    std::vector<int32_t> slots;
    int32_t most_busy = 0;
    for (int frame = 1; frame <= 200; ++frame) {
        run_frame(pursuit::frame_body, held);
        if (const int32_t slot = newest_slot(); slot != 0) {
            slots.push_back(slot);
        }
        most_busy = std::max(most_busy, busy_slots());
    }
    std::vector<int32_t> expected;
    for (int n = 0; n < 20; ++n) {
        expected.push_back(n % 8 + 1);
    }
    EXPECT_EQ(slots, expected);
    EXPECT_EQ(most_busy, 8);
}

TEST_F(PursuitTest, ASlotStillFlyingInTheFiringFrameIsNotReused) {
    // A shot fired in frame 1 is still in flight when frame 80 fires (firing
    // comes before the shots age), so that shot goes to the next free slot.
    remove_all_chasers();
    run_frames(1, {key::space});
    run_frames(78);
    ASSERT_EQ(shots[1].life, 1);
    run_frames(1, {key::space});
    EXPECT_EQ(newest_slot(), 2);
    EXPECT_EQ(shots[1].life, 0);
    run_frames(10);
    run_frames(1, {key::space});
    EXPECT_EQ(newest_slot(), 1);
}

TEST_F(PursuitTest, AFullPoolCreatesNothingButTheCooldownRestarts) {
    remove_all_chasers();
    for (int32_t i = 1; i <= pursuit::shot_slots; ++i) {
        shots[i] = {};
        shots[i].x = 600;
        shots[i].y = static_cast<float>(100 + 5 * i);
        shots[i].speed = 0;
        shots[i].kind = 1;
        shots[i].life = 50;
    }
    run_frames(1, {key::space});
    for (int32_t i = 1; i <= pursuit::shot_slots; ++i) {
        EXPECT_EQ(shots[i].life, 49) << i;
        EXPECT_EQ(shots[i].y, static_cast<float>(100 + 5 * i)) << i;
        EXPECT_EQ(shots[i].speed, 0.0f) << i;
    }
    EXPECT_EQ(fire_cooldown, 9);
    // Free slots 7 and 3: once the cooldown allows, the lowest one is taken.
    shots[7].life = 0;
    shots[3].life = 0;
    run_frames(8, {key::space});
    EXPECT_EQ(newest_slot(), 0);
    EXPECT_EQ(fire_cooldown, 1);
    run_frames(1);
    run_frames(1, {key::space});
    EXPECT_EQ(newest_slot(), 3);
    EXPECT_EQ(shots[7].life, 0);
}

// ---- shot flight -------------------------------------------------------------

TEST_F(PursuitTest, ShotSpeedIsFixedWhenFired) {
    struct Case {
        Keys at_fire;
        Keys afterwards;
        float speed;
    };
    const Case cases[] = {
        {{key::space}, {}, 5.0f},
        {{key::space, key::up}, {}, 9.0f},
        {{key::space}, {key::up}, 5.0f},
        {{key::space, key::up}, {key::up}, 9.0f},
    };
    for (const Case& c : cases) {
        pursuit::set_up_with_seed(test_seed);
        remove_all_chasers();
        run_frames(1, c.at_fire);
        ASSERT_EQ(newest_slot(), 1);
        float y = shots[1].y;
        hold_only(c.afterwards);
        for (int f = 0; f < 5; ++f) {
            run_frame(pursuit::frame_body, held);
            EXPECT_EQ(shots[1].y, y - c.speed) << f;
            y = shots[1].y;
        }
        EXPECT_EQ(shots[1].speed, c.speed);
        EXPECT_EQ(shots[1].x, 320.0f);
    }
}

TEST_F(PursuitTest, InTheFiringFrameAShotIsDrawnFrom25Or29PixelsAhead) {
    constexpr Colour r = pursuit::main_colour;
    constexpr Colour s = pursuit::shot_colour;
    constexpr Colour k = black;
    remove_all_chasers();
    run_frames(1, {key::space});
    EXPECT_EQ(shots[1].y, 195.0f);
    // Column 320 from row 190 to 201: the shot's line runs 3 pixels on from
    // its position, then a gap, then the tip of the main object's heading line.
    EXPECT_EQ(column(320, 190, 201), (std::vector<Colour>{k, k, s, s, s, s, k, k, k, k, r, r}));

    pursuit::set_up_with_seed(test_seed);
    remove_all_chasers();
    run_frames(1, {key::space, key::up});
    EXPECT_EQ(main_object.y, 216.0f);
    EXPECT_EQ(shots[1].y, 187.0f);
    std::vector<Colour> expected = {k, s, s, s, s};  // rows 183 to 187
    expected.insert(expected.end(), 8, k);           // rows 188 to 195
    expected.insert(expected.end(), 2, r);           // rows 196 and 197
    EXPECT_EQ(column(320, 183, 197), expected);
}

TEST_F(PursuitTest, AShotFiredAt90MovesRightFivePixelsAFrameWithItsLineAhead) {
    remove_all_chasers();
    main_object.heading = 90;
    run_frames(1, {key::space});
    hold_only({});
    for (int frame = 1; frame <= 6; ++frame) {
        const float x = 340.0f + 5.0f * static_cast<float>(frame);
        EXPECT_NEAR(shots[1].x, x, 1e-3) << frame;
        EXPECT_NEAR(shots[1].y, 220.0f, 1e-3) << frame;
        const int px = static_cast<int>(x);
        EXPECT_EQ(work_pixel(px - 1, 220), black) << frame;
        for (int dx = 0; dx <= 3; ++dx) {
            EXPECT_EQ(work_pixel(px + dx, 220), pursuit::shot_colour) << frame << " " << dx;
        }
        EXPECT_EQ(work_pixel(px + 4, 220), black) << frame;
        EXPECT_EQ(count_colour(pursuit::shot_colour), 4) << frame;
        run_frame(pursuit::frame_body, held);
    }
}

TEST_F(PursuitTest, AShotIsMovedDrawnAndTestedInEightyFramesThenItsSlotIsFree) {
    struct Case {
        float chaser_x;
        int removed_in;  // frame in which the chaser goes, 0 for never
    };
    // From (50, 240) at heading 90 the shot is at 70 + 5k after frame k.
    const Case cases[] = {{75.0f, 1}, {470.0f, 80}, {474.9f, 80}, {475.0f, 0}, {480.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chaser_x);
        pursuit::set_up_with_seed(test_seed);
        remove_all_chasers();
        ai_on = 0;
        place_chaser(1, c.chaser_x, 240);
        point_main_object(50, 240, 90);
        int removed_in = 0;
        for (int frame = 1; frame <= 82; ++frame) {
            run_frames(1, frame == 1 ? Keys{key::space} : Keys{});
            if (removed_in == 0 && chasers[1].alive == 0) {
                removed_in = frame;
            }
            if (removed_in != 0) {
                continue;  // the hit ended the shot
            }
            const int expected_life = std::max(0, 80 - frame);
            ASSERT_EQ(shots[1].life, expected_life) << frame;
            const float x = 70.0f + 5.0f * static_cast<float>(std::min(frame, 80));
            EXPECT_NEAR(shots[1].x, x, 1e-3) << frame;
            EXPECT_EQ(count_colour(pursuit::shot_colour), frame <= 80 ? 4 : 0) << frame;
        }
        EXPECT_EQ(removed_in, c.removed_in);
        EXPECT_EQ(shots[1].life, 0);
    }
}

// ---- hits -------------------------------------------------------------------

TEST_F(PursuitTest, AShotHitsInsideAnOpenSquareOfHalfSideFive) {
    // The first frame's shot stands at (320, 195) when it is tested.
    struct Case {
        float dx, dy;
        bool hit;
    };
    const Case cases[] = {
        {0.0f, 0.0f, true},   {4.9f, 4.9f, true},  {-4.9f, -4.9f, true}, {4.9f, -4.9f, true},
        {-4.9f, 4.9f, true},  {5.0f, 0.0f, false}, {-5.0f, 0.0f, false}, {0.0f, 5.0f, false},
        {0.0f, -5.0f, false}, {5.0f, 4.9f, false}, {4.9f, 5.0f, false},  {-5.0f, -5.0f, false},
        {4.9f, 0.0f, true},   {0.0f, -4.9f, true},
    };
    for (const Case& c : cases) {
        pursuit::set_up_with_seed(test_seed);
        remove_all_chasers();
        place_chaser(5, 320.0f + c.dx, 195.0f + c.dy);
        run_frames(1, {key::space, key::two});
        EXPECT_EQ(chasers[5].alive, c.hit ? 0 : 1) << c.dx << ", " << c.dy;
        EXPECT_EQ(shots[1].life, c.hit ? 0 : 79) << c.dx << ", " << c.dy;
    }
}

TEST_F(PursuitTest, HitsAreTestedWhereTheChasersStandAfterTheirStep) {
    // A chaser 5 pixels above the first shot position, heading down toward
    // the main object: with the AI on it has stepped 3 pixels into the shot
    // by the time the shot is tested.
    struct Case {
        Keys keys;
        int32_t alive_after_frame_1;
    };
    const Case cases[] = {{{key::space}, 0}, {{key::space, key::two}, 1}};
    for (const Case& c : cases) {
        pursuit::set_up_with_seed(test_seed);
        remove_all_chasers();
        place_chaser(1, 320, 190, 180, 3.0f);
        run_frames(1, c.keys);
        EXPECT_EQ(chasers[1].alive, c.alive_after_frame_1);
    }
}

TEST_F(PursuitTest, OneShotRemovesEveryChaserInItsSquare) {
    remove_all_chasers();
    place_chaser(3, 322, 193);
    place_chaser(9, 317.5f, 198.5f);
    place_chaser(12, 320, 201);  // 6 below: out of reach
    run_frames(1, {key::space, key::two});
    EXPECT_EQ(chasers[3].alive, 0);
    EXPECT_EQ(chasers[9].alive, 0);
    EXPECT_EQ(chasers[12].alive, 1);
    EXPECT_EQ(shots[1].life, 0);
}

TEST_F(PursuitTest, ARemovedChaserIsDrawnInTheFrameOfTheHitThenNeverAgainAndIsFlownThrough) {
    // The shot fired in frame 1 reaches y = 150 in frame 10; the one fired in
    // frame 11 takes the freed slot 1 and passes the same spot in frame 20.
    remove_all_chasers();
    place_chaser(1, 320, 150);
    ai_on = 0;
    hold_only({key::space});
    for (int frame = 1; frame <= 25; ++frame) {
        run_frame(pursuit::frame_body, held);
        const bool in_play = frame < 10;
        EXPECT_EQ(chasers[1].alive, in_play ? 1 : 0) << frame;
        // (323, 150) is on the chaser's outline and on nothing else.
        EXPECT_EQ(work_pixel(323, 150), frame <= 10 ? pursuit::chaser_colour : black) << frame;
        if (frame == 10) {
            EXPECT_EQ(shots[1].life, 0);
            EXPECT_EQ(work_pixel(320, 147), pursuit::shot_colour);  // drawn in the hit frame too
        }
        if (frame == 11) {
            EXPECT_EQ(newest_slot(), 1);
        }
        if (frame >= 11) {
            EXPECT_EQ(shots[1].life, 80 - (frame - 10)) << frame;
        }
    }
    EXPECT_LT(shots[1].y, 150.0f);
}

TEST_F(PursuitTest, TwoShotsOnOneChaserTheLowerIndexWins) {
    remove_all_chasers();
    ai_on = 0;
    place_chaser(1, 200, 300);
    // Both reach the chaser in the next frame; slot 2's shot would land right
    // on it, slot 1's only within reach.
    for (int32_t i : {1, 2}) {
        WorldObject& s = shots[i];
        s = {};
        s.x = i == 1 ? 204.0f : 200.0f;
        s.y = 305;
        s.heading_rad = 0;
        s.speed = 5;
        s.kind = 1;
        s.life = 40;
    }
    run_frames(1);
    EXPECT_EQ(chasers[1].alive, 0);
    EXPECT_EQ(shots[1].life, 0);
    EXPECT_EQ(shots[2].life, 39);
    run_frames(3);
    EXPECT_EQ(shots[2].life, 36);
    EXPECT_EQ(shots[2].y, 285.0f);
}

// ---- read-out and drawing order ----------------------------------------------

TEST_F(PursuitTest, HeadingReadOutMatchesTheTextDrawnDirectly) {
    struct Case {
        int frames;
        Keys keys;
        const char* number;
    };
    const Case cases[] = {
        {1, {}, "0"},
        {1, {key::left}, "357"},
        {1, {key::right}, "3"},
        {4, {key::right}, "12"},
        {34, {key::right}, "102"},
        {1, {key::left, key::right}, "0"},
        {120, {key::left}, "0"},
        {1, {key::left, key::up}, "357"},
    };
    for (const Case& c : cases) {
        pursuit::set_up_with_seed(test_seed);
        remove_all_chasers();
        run_frames(c.frames, c.keys);
        const std::vector<Colour> drawn = region(300, 4, 639, 23);
        clear_screen();
        draw_text(320, 10, std::string("Main object's angle:") + c.number, pursuit::readout_colour);
        EXPECT_EQ(drawn, region(300, 4, 639, 23)) << c.number;
        EXPECT_EQ(main_object.heading, std::atoi(c.number));
    }
    // The text's colour is the read-out's own.
    pursuit::set_up_with_seed(test_seed);
    remove_all_chasers();
    run_frames(1);
    EXPECT_GT(count_colour(0xFF0275BEu), 50);
}

TEST_F(PursuitTest, OverlayCoversChasersAndIsCoveredByTheMainObjectAndShots) {
    // A chaser on the cross centre pointing along the right arm.
    remove_all_chasers();
    place_chaser(1, 80, 80, 90);
    ai_on = 0;
    run_frames(1);
    for (auto [x, y] : {std::pair{80, 77}, {80, 83}, {80, 80}, {90, 80}, {100, 80}, {77, 80}}) {
        EXPECT_EQ(work_pixel(x, y), white) << x << "," << y;
    }
    EXPECT_EQ(work_pixel(78, 78), pursuit::chaser_colour);  // off the cross: still seen

    // The main object on the same spot wins over both.
    point_main_object(80, 80, 90);
    run_frames(1);
    for (auto [x, y] : {std::pair{80, 77}, {80, 83}, {80, 80}, {90, 80}, {100, 80}, {77, 80}}) {
        EXPECT_EQ(work_pixel(x, y), pursuit::main_colour) << x << "," << y;
    }
    EXPECT_EQ(work_pixel(78, 78), pursuit::main_colour);
    EXPECT_EQ(work_pixel(101, 80), white);

    // A shot along the upper arm, over the cross, and one over the main object.
    for (int32_t i : {1, 2}) {
        WorldObject& s = shots[i];
        s = {};
        s.x = i == 1 ? 80.0f : 90.0f;
        s.y = i == 1 ? 66.0f : 80.0f;
        s.heading_rad = i == 1 ? 0.0f : to_radians(90);
        s.speed = 5;
        s.kind = 1;
        s.life = 10;
    }
    run_frames(1);
    for (int y = 58; y <= 61; ++y) {
        EXPECT_EQ(work_pixel(80, y), pursuit::shot_colour) << y;
    }
    EXPECT_EQ(work_pixel(80, 57), white);
    EXPECT_EQ(work_pixel(80, 62), white);
    for (int x = 95; x <= 98; ++x) {
        EXPECT_EQ(work_pixel(x, 80), pursuit::shot_colour) << x;
    }
    EXPECT_EQ(work_pixel(94, 80), pursuit::main_colour);
}

TEST_F(PursuitTest, TheReadOutHidesAChaserUnderIt) {
    // A chaser whose heading line runs down through the read-out's first
    // character cells: where a glyph has a pixel, the read-out shows.
    remove_all_chasers();
    place_chaser(1, 324, 5, 180);
    ai_on = 0;
    run_frames(1);
    const std::vector<Colour> drawn = region(316, 0, 332, 30);
    clear_screen();
    draw_line(324, 5, 324, 25, pursuit::chaser_colour);
    draw_circle(324, 5, 3.0f, pursuit::chaser_colour);
    draw_text(320, 10, "Main object's angle:0", pursuit::readout_colour);
    EXPECT_EQ(drawn, region(316, 0, 332, 30));
}

// ---- allocation -----------------------------------------------------------------

TEST_F(PursuitTest, FramesAllocateNothing) {
    // The counter itself sees an allocation.
    allocations = 0;
    counting_allocations = true;
    void* probe = ::operator new(16);
    counting_allocations = false;
    ::operator delete(probe);
    ASSERT_EQ(allocations, 1);

    // Warm up once so any first-use set-up inside the libraries is done.
    run_frames(2, {key::space});
    allocations = 0;
    counting_allocations = true;
    for (int frame = 0; frame < 2000; ++frame) {
        held = no_keys;
        held.hold(key::space, frame % 3 == 0);
        held.hold(key::left, frame % 7 < 3);
        held.hold(key::right, frame % 13 < 2);
        held.hold(key::up, frame % 5 < 2);
        held.hold(key::one, frame % 100 == 0);
        held.hold(key::two, frame % 100 == 50);
        run_frame(pursuit::frame_body, held);
    }
    counting_allocations = false;
    EXPECT_EQ(allocations, 0);
    // The run did fire and hit.
    EXPECT_GT(busy_slots(), 0);
    int removed = 0;
    for (int32_t j = 1; j <= pursuit::chaser_count; ++j) {
        removed += chasers[j].alive == 0 ? 1 : 0;
    }
    EXPECT_GT(removed, 0);
}

}  // namespace
