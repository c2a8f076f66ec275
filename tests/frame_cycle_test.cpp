#include <cmath>
#include <string>
#include <vector>

#include "display/frame_cycle.h"
#include "page_fixture.h"
#include "pursuit/random.h"

namespace {

TEST(SleepMs, RoundsTheRemainderHalvesToEven) {
    struct Case {
        double remaining_s;
        int32_t expected;
    };
    // The halves show the rule: 1.5 ms and 2.5 ms both give 2, and 3.5 ms gives 4. A negative
    // remainder stays negative and is not raised to 0.
    const Case cases[] = {{0.0166, 17}, {0.0014, 1}, {0.0015, 2},  {0.0025, 2},
                          {0.0035, 4},  {0.0, 0},    {-0.013, -13}};
    for (const Case& c : cases) {
        EXPECT_EQ(sleep_ms_for(c.remaining_s, 0.0), c.expected) << c.remaining_s;
    }
    // NaN gives 0 here, whereas round_to_int32 in steering.h would give INT32_MIN.
    EXPECT_EQ(sleep_ms_for(1.0, NAN), 0);
}

// A frame body that records what the frame shell had set up for it and makes
// the frame "take" a given time on the headless clock.
struct Recorder {
    // The body takes no arguments, so its input and its records have to be static.
    static inline double work_seconds = 0.0;
    static inline std::vector<int32_t> work_pages;
    static inline std::vector<int32_t> visible_pages;
    static void body() {
        work_pages.push_back(work_page_number());
        visible_pages.push_back(visible_page_number());
        clear_screen();
        // Drawing the frame's number makes sure the page is not blank, which
        // FirstFrameShowsNothingDrawn relies on.
        draw_text(0, 0, std::to_string(work_pages.size()), 0xFFFFFFFFu);
        headless_advance_clock(work_seconds);
    }
};

class FrameCycleTest : public ScreenTest {
   protected:
    void SetUp() override {
        ScreenTest::SetUp();
        // Puts the alternation back to page 0 as the first work page, which the expected page
        // lists count on.
        reset_frame_cycle();
        headless_set_clock(1000.0);
        Recorder::work_seconds = 0.0;
        Recorder::work_pages.clear();
        Recorder::visible_pages.clear();
    }
};

TEST_F(FrameCycleTest, PagesAlternateAndTheFirstFrameShowsTheClearedPage) {
    for (int i = 0; i < 4; ++i) {
        run_frame(Recorder::body, no_keys);
    }
    EXPECT_EQ(Recorder::work_pages, (std::vector<int32_t>{0, 1, 0, 1}));
    EXPECT_EQ(Recorder::visible_pages, (std::vector<int32_t>{1, 0, 1, 0}));
    EXPECT_EQ(next_work_page(), 0);
}

TEST_F(FrameCycleTest, FirstFrameShowsNothingDrawn) {
    run_frame(Recorder::body, no_keys);
    // Frame 1 drew on page 0 while page 1, never drawn on, was the visible one.
    EXPECT_TRUE(lit_pixels(1).empty());
    EXPECT_FALSE(lit_pixels(0).empty());
}

TEST_F(FrameCycleTest, SleepsWhatIsLeftOfTheFrame) {
    struct Case {
        double work_ms;
        int32_t expected_sleep;
    };
    const Case cases[] = {{0.0, 17}, {10.0, 7}, {15.0, 2}, {15.5, 1}, {30.0, -13}};
    for (const Case& c : cases) {
        const int32_t sleeps_before = headless_sleep_count();
        const double start = 2000.0;
        headless_set_clock(start);
        Recorder::work_seconds = c.work_ms / 1000.0;
        run_frame(Recorder::body, no_keys);
        EXPECT_EQ(frame_sleep_ms(), c.expected_sleep) << c.work_ms;
        const bool slept = headless_sleep_count() > sleeps_before;
        EXPECT_EQ(slept, c.expected_sleep > 1) << c.work_ms;
        if (slept) {
            EXPECT_EQ(headless_last_sleep_ms(), c.expected_sleep);
        }
    }
}

TEST_F(FrameCycleTest, AnOverrunIsNotMadeUpLater) {
    Recorder::work_seconds = 0.030;
    run_frame(Recorder::body, no_keys);
    EXPECT_LE(frame_sleep_ms(), 1);
    Recorder::work_seconds = 0.001;
    run_frame(Recorder::body, no_keys);
    EXPECT_EQ(frame_sleep_ms(), 16);  // a full budget of its own: 16.67 - 1
}

// One keyboard sample a frame, taken after the frame's wait: it answers the
// Esc poll and is what the next frame's body polls. Keys pressed while a
// frame runs are not seen by that frame.
TEST_F(FrameCycleTest, ASampledFrameSamplesOnceAfterItsWaitAndFeedsTheNextBody) {
    struct Case {
        const char* what;
        std::vector<int32_t> pressed_during;  // held from inside the body on
        bool esc_at_sample;
        bool next_body_sees_left;
    };
    const Case cases[] = {
        {"nothing pressed", {}, false, false},
        {"Left pressed in the body", {key::left}, false, true},
        {"Esc pressed in the body", {key::esc}, true, false},
        {"Esc and Left", {key::esc, key::left}, true, true},
    };
    static std::vector<int32_t> press;
    static std::vector<int32_t> polled;
    auto body = [] {
        polled.push_back(key_down(key::left));
        polled.push_back(key_down(key::esc));
        for (const int32_t code : press) {
            headless_hold_key(code, true);
        }
        headless_advance_clock(0.004);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        headless_release_all_keys();
        headless_set_clock(500.0);
        press = c.pressed_during;
        polled.clear();
        FrameInput input = no_keys;
        const int32_t samples_before = headless_sample_count();
        const bool esc = run_sampled_frame(body, input);
        EXPECT_EQ(headless_sample_count(), samples_before + 1);
        // After the wait: 4 ms of work and 13 ms slept.
        EXPECT_EQ(headless_last_sample_seconds(), 500.0 + 0.004 + 0.013);
        EXPECT_EQ(polled, (std::vector<int32_t>{0, 0}));  // the frame's own input held nothing
        EXPECT_EQ(esc, c.esc_at_sample);
        EXPECT_EQ(input.down(key::left), c.next_body_sees_left);

        // The next frame polls that sample, though the keyboard has let go.
        headless_release_all_keys();
        press.clear();
        polled.clear();
        run_sampled_frame(body, input);
        EXPECT_EQ(polled,
                  (std::vector<int32_t>{c.next_body_sees_left ? -1 : 0, c.esc_at_sample ? -1 : 0}));
        EXPECT_FALSE(input.down(key::left));
    }
}

// A tap that is over before the sample is not seen at all: the desktop
// programs see only what is down when a frame's sample is taken.
TEST_F(FrameCycleTest, ATapBetweenSamplesIsNotSeen) {
    static std::vector<int32_t> polled;
    polled.clear();
    auto tap_in_body = [] {
        polled.push_back(key_down(key::esc));
        headless_hold_key(key::esc, true);
        headless_hold_key(key::esc, false);
    };
    FrameInput input = no_keys;
    EXPECT_FALSE(run_sampled_frame(tap_in_body, input));
    EXPECT_FALSE(run_sampled_frame(tap_in_body, input));
    EXPECT_EQ(polled, (std::vector<int32_t>{0, 0}));
}

TEST(Random, DrawsAreMultiplesOfTwoToTheMinus32) {
    seed_random(12345);
    std::vector<double> first;
    for (int i = 0; i < 1000; ++i) {
        const double d = draw_random();
        ASSERT_GE(d, 0.0);
        ASSERT_LT(d, 1.0);
        // Scaling by 2^32, a power of two, is exact in a double. The value then survives the trip
        // through an integer only if the draw was a whole multiple of 2^-32.
        const double k = d * 4294967296.0;
        ASSERT_EQ(k, static_cast<double>(static_cast<uint64_t>(k)));
        first.push_back(d);
    }
    seed_random(12345);
    for (double d : first) {
        ASSERT_EQ(draw_random(), d);
    }
}

TEST(Random, ClockSeedsFromWholeSeconds) {
    headless_set_clock(77.2);
    seed_random_from_clock();
    const double a = draw_random();
    // 77.9 must give the same seed as 77.2, so the fraction is dropped; rounding to nearest would
    // give 78.
    headless_set_clock(77.9);
    seed_random_from_clock();
    EXPECT_EQ(draw_random(), a);
    seed_random(77);
    EXPECT_EQ(draw_random(), a);
    headless_set_clock(78.0);
    seed_random_from_clock();
    EXPECT_NE(draw_random(), a);
}

}  // namespace
