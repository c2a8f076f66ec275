// The tracking program run headless through its own set-up and frame body,
// inside the real frame shell, with keys held the way a user would hold them.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "display/frame_cycle.h"
#include "heap_count.h"
#include "page_fixture.h"
#include "tracking/experiment.h"
#include "tracking/tracking.h"

namespace {

// These are references into the one live world, so a test that assigns to them changes what the
// next frame works on, and what they read after tracking::set_up() is the restored start. Their
// initialisers call tracking::world() while this file's globals are being set up, before a test
// body runs.
auto& ai_on = tracking::world().ai_on;
auto& bearing = tracking::world().bearing;
auto& main_object = tracking::world().main_object;
auto& pursuer = tracking::world().pursuer;

using Keys = std::vector<int32_t>;
using Pixels = std::set<std::pair<int, int>>;
using Page = std::vector<Colour>;

// pixels_of compares whole 32-bit values, so a pixel counts as drawn in one of these colours on an
// exact match, not a near shade.
constexpr Colour cross_colour = 0xFFFFFFFFu;
constexpr Colour label_colour = 0xFF00B0D6u;
constexpr Colour blue = 0xFF0275F0u;
constexpr Colour red = 0xFFC80000u;

// Runs `frames` whole frames with exactly `keys` held.
void run_frames(int frames, const Keys& keys = {}) {
    // One input serves all the frames of a call, so the keys stay down throughout. A test that
    // changes keys, or looks at the state between frames, makes separate calls.
    const FrameInput input = holding(keys);
    for (int i = 0; i < frames; ++i) {
        run_frame(tracking::frame_body, input);
    }
}

// The copy outlives the page, which later frames and reference_page draw over. Pixels lie row by
// row, so (x, y) is at index y * screen_width + x.
Page copy_page(int32_t page) {
    const uint32_t* p = page_pixels(page);
    return Page(p, p + screen_width * screen_height);
}

// With both ends included, {77, 40, 84, 47} is 8 by 8 pixels and a single row has y0 equal to y1.
struct Region {
    int x0, y0, x1, y1;  // inclusive
};

// The expected items drawn alone on the cleared work page. The work page
// keeps them; the next frame clears it anyway.
template <typename Draw>
Page reference_page(Draw draw) {
    // This wipes the scene that the last frame left on the work page, so a caller that still needs
    // that scene must copy it first.
    clear_screen();
    draw();
    return copy_page(work_page_number());
}

::testing::AssertionResult same_in(const Page& scene, const Page& reference,
                                   std::initializer_list<Region> regions) {
    int mismatches = 0;
    std::string first;
    for (const Region& r : regions) {
        for (int y = r.y0; y <= r.y1; ++y) {
            for (int x = r.x0; x <= r.x1; ++x) {
                const size_t i = static_cast<size_t>(y * screen_width + x);
                // The && reaches the increment only where the pixels differ, and the old count of
                // 0 then picks out the first difference. Regions are scanned in the order given,
                // each from its top row down; a pixel lying in two regions would be counted twice.
                if (scene[i] != reference[i] && mismatches++ == 0) {
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
                }
            }
        }
    }
    if (mismatches == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << mismatches << " pixels differ, the first at " << first;
}

// The texts are compared as drawn pixels, so each must match the program's wording character for
// character, including the missing space after the colon.
std::string main_text(int32_t n) { return "Main object's angle:" + std::to_string(n); }
std::string pursuer_text(int32_t n) {
    return "Computer controlled object's angle:" + std::to_string(n);
}
std::string bearing_text(int32_t n) { return "Angle between objects:" + std::to_string(n); }

// The three read-outs on the page that the last frame drew, pixel for pixel,
// over the whole band of rows above the compass label "0".
void expect_readouts(int32_t main_heading, int32_t pursuer_heading, int32_t bearing_value) {
    // A failed ASSERT in a helper returns from the helper alone. The failure is recorded, but the
    // calling test carries on with its next step.
    ASSERT_GT(main_object.y, 45.0f) << "the main object would cover the read-outs";
    ASSERT_GT(pursuer.y, 45.0f) << "the pursuer would cover the read-outs";
    // The scene has to be copied before reference_page runs, since both use the work page.
    const Page scene = copy_page(work_page_number());
    const Page reference = reference_page([&] {
        draw_text(320, 10, main_text(main_heading), blue);
        draw_text(320, 20, pursuer_text(pursuer_heading), blue);
        draw_text(320, 30, bearing_text(bearing_value), blue);
    });
    // The band runs across the full width and stops at row 39, as the label's cell begins at row
    // 40. Taking in the blank parts means that a digit left over from a longer number, or a stray
    // pixel beside the text, fails the comparison.
    EXPECT_TRUE(same_in(scene, reference, {{0, 0, screen_width - 1, 39}}))
        << main_heading << " " << pursuer_heading << " " << bearing_value;
}

Pixels pixels_of(const Page& page, Colour colour,
                 Region r = {0, 0, screen_width - 1, screen_height - 1}) {
    // Sets make the order of drawing irrelevant. Comparing two of them for equality demands that
    // no expected pixel is missing and that no other pixel of the region has the colour.
    Pixels found;
    for (int y = r.y0; y <= r.y1; ++y) {
        for (int x = r.x0; x <= r.x1; ++x) {
            if (page[static_cast<size_t>(y * screen_width + x)] == colour) {
                found.insert({x, y});
            }
        }
    }
    return found;
}

// The 16 pixels of a radius 3 outline around (cx, cy).
Pixels circle_at(int cx, int cy) {
    // The first loop gives three pixels on each of the four sides, 12 in all, and the second adds
    // the four corners. Around (320, 220) the top side is (319..321, 217) and the corner next to
    // it (318, 218). The inside is left out, as the outline is not filled.
    Pixels ring;
    for (int d = -1; d <= 1; ++d) {
        ring.insert({cx + d, cy - 3});
        ring.insert({cx + d, cy + 3});
        ring.insert({cx - 3, cy + d});
        ring.insert({cx + 3, cy + d});
    }
    for (int sx : {-2, 2}) {
        for (int sy : {-2, 2}) {
            ring.insert({cx + sx, cy + sy});
        }
    }
    return ring;
}

Pixels column(int x, int y0, int y1) {
    Pixels p;
    for (int y = y0; y <= y1; ++y) {
        p.insert({x, y});
    }
    return p;
}

Pixels row(int y, int x0, int x1) {
    Pixels p;
    for (int x = x0; x <= x1; ++x) {
        p.insert({x, y});
    }
    return p;
}

// The left set is taken by value, so the caller's own stays as it was. Shared pixels merge: the
// row and the column of the cross have 61 pixels each and meet at (80, 80), which makes 121.
Pixels operator|(Pixels a, const Pixels& b) {
    a.insert(b.begin(), b.end());
    return a;
}

// The floats are compared without a tolerance. An expected heading_rad must therefore come from
// to_radians, as a value worked out in double precision may differ in the last bit.
void expect_same_mover(const Mover& actual, const Mover& expected) {
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.heading, expected.heading);
    EXPECT_EQ(actual.heading_rad, expected.heading_rad);
    EXPECT_EQ(actual.speed, expected.speed);
    EXPECT_EQ(actual.turn_step, expected.turn_step);
}

float distance(const Mover& a, const Mover& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Each test begins with the program freshly started and the clock at the same value. Tests that
// loop over cases call tracking::set_up() again for each one, since otherwise a case would begin
// where the last one ended.
class TrackingTest : public ScreenTest {
   protected:
    void SetUp() override {
        ScreenTest::SetUp();
        headless_set_clock(1000.0);
        start_up(tracking::program);
    }
};

TEST_F(TrackingTest, SetUpPlacesBothObjects) {
    // The values stand in the order x, y, heading, heading_rad, speed, turn_step.
    expect_same_mover(main_object, {320, 220, 0, 0, 4, 3});
    expect_same_mover(pursuer, {200, 200, 20, to_radians(20), 2, 3});
    // The line before takes its expected angle from to_radians itself. This checks that function
    // against a figure worked out separately: 20 * pi / 180 = 0.3490659.
    EXPECT_NEAR(pursuer.heading_rad, 0.3490659, 1e-7);
    EXPECT_EQ(ai_on, 1);
}

TEST_F(TrackingTest, FirstFrameDrawsOnPageZeroWhilePageOneShows) {
    run_frames(1);
    EXPECT_EQ(work_page_number(), 0);
    EXPECT_EQ(visible_page_number(), 1);
    EXPECT_TRUE(lit_pixels(1).empty());
    // The main object stands at (320, 220) with heading 0, so its 20 pixel heading line ends here.
    EXPECT_EQ(pixel(0, 320, 200), red);
    const Page first_scene = copy_page(0);

    // Frame 2 shows what frame 1 drew and leaves it alone.
    run_frames(1);
    EXPECT_EQ(work_page_number(), 1);
    EXPECT_EQ(visible_page_number(), 0);
    EXPECT_EQ(copy_page(0), first_scene);
    EXPECT_EQ(pixel(1, 320, 200), red);
}

TEST_F(TrackingTest, ReadOutsOfTheFirstFrames) {
    struct Case {
        Keys keys;
        int32_t main_heading, pursuer_heading, bearing_value;
    };
    // Left and Right only turn the main object, so the bearing stays 99.
    const Case cases[] = {
        {{}, 0, 23, 99},         {{key::left}, 357, 23, 99},           {{key::right}, 3, 23, 99},
        {{key::two}, 0, 20, 99}, {{key::left, key::two}, 357, 20, 99},
    };
    // The bearing is taken before the pursuer moves. From (200, 200) to (320, 220) it is 90 +
    // atan(20 / 120) = 99.46 degrees, shown as 99; from the pursuer's place after its step it
    // would round to 100.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.main_heading << " " << c.pursuer_heading);
        tracking::set_up();
        run_frames(1, c.keys);
        EXPECT_EQ(main_object.heading, c.main_heading);
        EXPECT_EQ(pursuer.heading, c.pursuer_heading);
        EXPECT_EQ(bearing, c.bearing_value);
        expect_readouts(c.main_heading, c.pursuer_heading, c.bearing_value);
    }
}

TEST_F(TrackingTest, ThePursuerReachesTheMainObjectAndThenCircles) {
    constexpr int frames = 540;
    std::vector<int32_t> heading(frames + 1);
    std::vector<float> xs(frames + 1), ys(frames + 1), gap(frames + 1);
    heading[0] = pursuer.heading;
    for (int f = 1; f <= frames; ++f) {
        run_frames(1);
        heading[f] = pursuer.heading;
        xs[f] = pursuer.x;
        ys[f] = pursuer.y;
        gap[f] = distance(pursuer, main_object);
        // At 3 degrees a frame a loop passes through one heading below 3. The two conditions pick
        // the frame that has it and the frame after, which are the frames where the number of
        // digits changes. Starting after frame 75 leaves the approach out.
        if (f > 75 && (heading[f] < 3 || heading[f - 1] < 3)) {
            // Across the wrap the read-out drops to one digit and grows back to three.
            SCOPED_TRACE(f);
            expect_readouts(0, heading[f], bearing);
        }
    }
    expect_same_mover(main_object, {320, 220, 0, 0, 4, 3});

    int reach = 0;
    for (int f = 1; f <= frames && reach == 0; ++f) {
        if (gap[f] < 1.0f) {
            reach = f;
        }
    }
    // The objects start about 122 pixels apart, so at 2 pixels a frame even a straight run would
    // take 61 frames. Turning from heading 20 toward the bearing lengthens the way. A reach still
    // at 0 means the gap never fell below 1 and fails here.
    EXPECT_GE(reach, 65);
    EXPECT_LE(reach, 75);
    // The checks below read up to frame reach + 419, in the third loop's window. With the latest
    // reach allowed, 75, that needs 495 of the 540 frames recorded.
    ASSERT_LE(reach + 420, frames);

    // From then on: anticlockwise by the full turn step in every frame.
    int wraps = 0;
    for (int f = reach + 1; f <= reach + 360; ++f) {
        // Adding 357 and taking the remainder is a turn of -3 that stays within 0 to 359: 2
        // becomes 359.
        EXPECT_EQ(heading[f], (heading[f - 1] + 357) % 360) << f;
        // While the pursuer turns anticlockwise its heading falls, so a rise marks a wrap. 360
        // frames of 3 degrees are 1080 degrees, or three full turns.
        wraps += heading[f] > heading[f - 1] ? 1 : 0;
    }
    EXPECT_EQ(wraps, 3);

    // One loop is 120 frames, and every loop passes back through the main
    // object's position.
    for (int f = reach; f <= reach + 240; ++f) {
        // Headings are whole numbers and repeat exactly. The positions are sums of rounded
        // single-precision steps, so they get a small tolerance.
        EXPECT_EQ(heading[f + 120], heading[f]) << f;
        EXPECT_NEAR(xs[f + 120], xs[f], 0.05) << f;
        EXPECT_NEAR(ys[f + 120], ys[f], 0.05) << f;
    }
    for (int loop = 1; loop <= 3; ++loop) {
        float closest = 1e9f;
        // The window is 120 frames long, one whole loop, centred a whole number of loops after the
        // first arrival.
        for (int f = reach + 120 * loop - 60; f < reach + 120 * loop + 60; ++f) {
            closest = std::min(closest, gap[f]);
        }
        EXPECT_LT(closest, 0.5f) << loop;
    }
}

TEST_F(TrackingTest, ClosingInOnAStillTargetKeepsTheHeadingInTheDeadBand) {
    int aligned = 0;
    std::set<int32_t> bearings;
    std::set<int32_t> offsets;
    for (int f = 1; distance(pursuer, main_object) > 2.0f; ++f) {
        // This bounds the loop, which would otherwise run forever if the pursuer never came within
        // 2 pixels.
        ASSERT_LT(f, 100);
        run_frames(1);
        // The difference is brought into 0 to 359, measured clockwise. With bearing 120, heading
        // 122 gives 2, inside the band, while 119 gives 359 and is far outside it. A bearing of
        // 360 with heading 0 gives 0.
        const int32_t clockwise_of_bearing = (pursuer.heading - bearing + 360) % 360;
        if (aligned == 0 && clockwise_of_bearing <= 2) {
            aligned = f;
        }
        if (aligned != 0) {
            // Once in the band the heading must stay there. By the rule in reference::turn_toward,
            // a heading 2 clockwise of the bearing is turned 3 back, which puts it 1 short, and
            // then 3 forward again, so it ends where it was. One that is 3 clockwise lands on the
            // bearing.
            EXPECT_LE(clockwise_of_bearing, 2)
                << "frame " << f << ": heading " << pursuer.heading << ", bearing " << bearing;
            bearings.insert(bearing);
            offsets.insert(clockwise_of_bearing);
        }
    }
    EXPECT_GT(aligned, 0);
    EXPECT_LT(aligned, 40);
    // Both on the bearing and inside the band on its clockwise side.
    EXPECT_TRUE(offsets.count(0));
    EXPECT_GT(offsets.size(), 1u);
    // The bearing itself moves by a degree now and then on the way in.
    EXPECT_GE(bearings.size(), 3u);
    for (int32_t b : bearings) {
        EXPECT_NEAR(b, 120, 3);
    }
}

TEST_F(TrackingTest, AiSwitch) {
    struct Case {
        const char* name;
        std::vector<Keys> frames;
        std::vector<int32_t> ai_after;
    };
    // The keys act by being held, not by being pressed: with both down, 2 wins in every frame, and
    // letting go of 2 while 1 is still held switches the AI on.
    const Case cases[] = {
        {"2 pressed once stays off", {{key::two}, {}, {}, {}}, {0, 0, 0, 0}},
        {"1 switches it back on", {{key::two}, {}, {key::one}, {}}, {0, 0, 1, 1}},
        {"1 and 2 together", {{key::one, key::two}, {key::one, key::two}}, {0, 0}},
        {"2 released while 1 held", {{key::one, key::two}, {key::one}, {}}, {0, 1, 1}},
        {"1 while on", {{key::one}, {}}, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tracking::set_up();
        for (size_t i = 0; i < c.frames.size(); ++i) {
            const Mover before = pursuer;
            run_frames(1, c.frames[i]);
            EXPECT_EQ(ai_on, c.ai_after[i]) << "frame " << i + 1;
            // The switch takes effect in the frame that reads the key. The pursuer already moves
            // in the frame where 1 turns the AI on, and already stands still in the one where 2
            // turns it off.
            if (c.ai_after[i] == 1) {
                EXPECT_NE(pursuer.x, before.x) << "frame " << i + 1;
            } else {
                expect_same_mover(pursuer, before);
            }
        }
    }
}

TEST_F(TrackingTest, WithTheAiOffTheMainObjectStillDrivesAndTheBearingFollows) {
    run_frames(1, {key::two});
    const Mover still = pursuer;
    expect_same_mover(still, {200, 200, 20, to_radians(20), 2, 3});

    struct Leg {
        Keys keys;
        int frames;
        float x, y;
        int32_t main_heading, bearing_value;
    };
    // The legs follow on from one another without a reset. 30 frames of 4 pixels take y from 220
    // to 100, 30 turns of 3 degrees reach 270, and 60 frames then take x from 320 to 80. Turning
    // alone does not move the object. At (320, 100) the bearing is atan(120 / 100) = 50.2, shown
    // as 50.
    const Leg legs[] = {
        {{key::up}, 30, 320, 100, 0, 50},
        {{key::left}, 30, 320, 100, 270, 50},
        {{key::up}, 60, 80, 100, 270, 310},
        {{key::right}, 30, 80, 100, 0, 310},
    };
    int32_t last_bearing = bearing;
    int bearing_changes = 0;
    for (const Leg& leg : legs) {
        SCOPED_TRACE(leg.bearing_value);
        for (int f = 0; f < leg.frames; ++f) {
            run_frames(1, leg.keys);
            expect_same_mover(pursuer, still);
            // The main object's position is read after the frame, so this holds only if the frame
            // drives the main object before it takes the bearing.
            EXPECT_EQ(bearing, bearing_direct(200, 200, main_object.x, main_object.y));
            bearing_changes += bearing != last_bearing ? 1 : 0;
            last_bearing = bearing;
        }
        EXPECT_EQ(main_object.heading, leg.main_heading);
        EXPECT_NEAR(main_object.x, leg.x, 1e-3);
        EXPECT_NEAR(main_object.y, leg.y, 1e-3);
        EXPECT_EQ(bearing, leg.bearing_value);
        expect_readouts(leg.main_heading, 20, leg.bearing_value);
    }
    // The bearings at the ends of the legs would account for just a few changes, so this shows
    // that the bearing follows during the legs as well.
    EXPECT_GT(bearing_changes, 20);
    EXPECT_EQ(ai_on, 0);
}

TEST_F(TrackingTest, BearingReadOutNearStraightUp) {
    constexpr double degree = 3.141592653589793 / 180.0;
    struct Case {
        const char* name;
        double target_degrees;  // clockwise from straight up, 100 pixels away
        bool coincide;
        int32_t bearing_value;
        int32_t pursuer_heading;  // heading 0 turned toward that bearing
    };
    // The bearing is rounded after a full turn has been added to a negative angle and is not
    // wrapped again: -0.3 becomes 359.7 and shows as 360, while -0.6 becomes 359.4 and shows as
    // 359. Heading 0 with bearing 360 is turned by -3, which wraps to 357. At 180 both ways are
    // equally long and the turn goes clockwise, to 3.
    const Case cases[] = {
        {"0.3 anticlockwise", -0.3, false, 360, 357},
        {"0.6 anticlockwise", -0.6, false, 359, 357},
        {"0.3 clockwise", 0.3, false, 0, 0},
        {"straight up", 0.0, false, 0, 0},
        {"right", 90.0, false, 90, 3},
        {"below", 180.0, false, 180, 3},
        {"left", 270.0, false, 270, 357},
        {"same position", 0.0, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tracking::set_up();
        pursuer.heading = 0;
        pursuer.heading_rad = 0;
        if (c.coincide) {
            // The expected 0 also tells the two bearing functions apart: for coinciding points the
            // reference's bearing_direct gives 0 and its bearing_via_polar 90.
            main_object.x = pursuer.x;
            main_object.y = pursuer.y;
        } else {
            main_object.x = static_cast<float>(200 + 100 * std::sin(c.target_degrees * degree));
            // The cosine is subtracted because y grows downward on the page.
            main_object.y = static_cast<float>(200 - 100 * std::cos(c.target_degrees * degree));
        }
        run_frames(1);
        EXPECT_EQ(bearing, c.bearing_value);
        EXPECT_EQ(pursuer.heading, c.pursuer_heading);
        expect_readouts(0, c.pursuer_heading, c.bearing_value);
    }
}

TEST_F(TrackingTest, MainObjectHeadingWrapsBothWays) {
    struct Case {
        int32_t start;
        Keys keys;
        int32_t expected;
    };
    // With both keys held the left turn comes first and the wrap last, so 0 goes to -3 and back to
    // 0. For one key, 358 + 3 = 361 wraps to 1.
    const Case cases[] = {
        {0, {key::left}, 357},
        {358, {key::right}, 1},
        {0, {key::left, key::right}, 0},
        {359, {key::left, key::right}, 359},
        {2, {key::left}, 359},
        {357, {key::right}, 0},
        {100, {}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        tracking::set_up();
        // heading_rad is left at the value for heading 0. The frame must work it out again even
        // when no key is held, which the case starting at 100 checks.
        main_object.heading = c.start;
        run_frames(1, c.keys);
        EXPECT_EQ(main_object.heading, c.expected);
        EXPECT_EQ(main_object.heading_rad, to_radians(c.expected));
        expect_readouts(c.expected, 23, 99);
    }
}

TEST_F(TrackingTest, FirstSceneHasTheCrossTheLabelsAndBothObjects) {
    run_frames(1);
    const Page scene = copy_page(0);

    EXPECT_EQ(pixels_of(scene, cross_colour), row(80, 50, 110) | column(80, 50, 110));

    struct Label {
        const char* text;
        Region cell;
    };
    // A character cell is 8 by 8 pixels, so a label's width is 8 times its length: "180" covers x
    // 69 to 92, which is 24 pixels.
    const Label labels[] = {{"0", {77, 40, 84, 47}},           {"180", {69, 114, 92, 121}},
                            {"90", {114, 76, 129, 83}},        {"270", {23, 76, 46, 83}},
                            {"1 - AI On", {12, 200, 83, 207}}, {"2 - AI Off", {12, 210, 91, 217}}};
    const Page reference = reference_page([&] {
        for (const Label& l : labels) {
            draw_text(static_cast<float>(l.cell.x0), static_cast<float>(l.cell.y0), l.text,
                      label_colour);
        }
    });
    // Every label pixel where the font puts it, and the label colour nowhere else.
    EXPECT_EQ(pixels_of(scene, label_colour), pixels_of(reference, label_colour));
    size_t in_cells = 0;
    for (const Label& l : labels) {
        SCOPED_TRACE(l.text);
        const Pixels inside = pixels_of(scene, label_colour, l.cell);
        EXPECT_FALSE(inside.empty());
        in_cells += inside.size();
        // One pixel of margin on each side is compared too, in all colours, so something drawn
        // right up against a label fails as well.
        const Region around = {l.cell.x0 - 1, l.cell.y0 - 1, l.cell.x1 + 1, l.cell.y1 + 1};
        EXPECT_TRUE(same_in(scene, reference, {around}));
    }
    EXPECT_EQ(in_cells, pixels_of(scene, label_colour).size()) << "label colour outside the cells";

    // The main object: its heading line straight up from its centre, and its outline.
    EXPECT_EQ(pixels_of(scene, red), column(320, 200, 220) | circle_at(320, 220));

    // The pursuer after its first step, 2 pixels along heading 23 from
    // (200, 200): its outline around (201, 198) and its line to (209, 180).
    const Pixels drawn = pixels_of(scene, blue, {0, 40, screen_width - 1, screen_height - 1});
    for (const auto& p : circle_at(201, 198)) {
        EXPECT_TRUE(drawn.count(p)) << p.first << "," << p.second;
    }
    EXPECT_TRUE(drawn.count({209, 180}));
    for (const auto& [x, y] : drawn) {
        // Nothing blue strays from the line and the outline.
        const double t =
            std::clamp(((x - 201) * 8.0 + (y - 198) * -18.0) / (8.0 * 8 + 18.0 * 18), 0.0, 1.0);
        // t is the point's projection on the line from (201, 198) to (209, 180), held between its
        // ends, and off is the distance to that nearest point. The outline's farthest pixels, such
        // as (1, 3) from the centre, are sqrt(10) = 3.16 away, hence the limit of 3.2.
        const double off = std::hypot(x - (201 + 8 * t), y - (198 - 18 * t));
        EXPECT_LE(off, 3.2) << x << "," << y;
    }
}

TEST_F(TrackingTest, PursuerIsItsHeadingLineAndOutline) {
    pursuer = {400, 300, 90, to_radians(90), 2, 3};
    run_frames(1, {key::two});  // AI off, so the placed pursuer stays put
    const Page scene = copy_page(work_page_number());
    EXPECT_EQ(pixels_of(scene, blue, {0, 40, screen_width - 1, screen_height - 1}),
              row(300, 400, 420) | circle_at(400, 300));
}

TEST_F(TrackingTest, ObjectsCoverTheOverlayAndTheMainObjectCoversThePursuer) {
    struct Probe {
        int x, y;
        Colour colour;
    };
    struct Case {
        const char* name;
        Mover main, chaser;
        std::vector<Probe> probes;
    };
    const Mover away = {400, 300, 0, 0, 2, 3};
    // The probes just past an object's ends show where it stops: at (80, 80) the main object's
    // line ends at y 60, and the cross shows again at 59. In the second case (79, 80) lies inside
    // the outline and still has the cross colour, so the outline is not filled.
    const Case cases[] = {
        {"main object on the cross",
         {80, 80, 0, 0, 4, 3},
         away,
         {{80, 60, red},
          {80, 70, red},
          {80, 80, red},
          {77, 80, red},
          {83, 80, red},
          {80, 83, red},
          {80, 84, cross_colour},
          {80, 59, cross_colour},
          {76, 80, cross_colour},
          {84, 80, cross_colour}}},
        {"pursuer on the cross",
         {320, 220, 0, 0, 4, 3},
         {80, 80, 90, to_radians(90), 2, 3},
         {{80, 80, blue},
          {90, 80, blue},
          {100, 80, blue},
          {80, 77, blue},
          {80, 83, blue},
          {79, 80, cross_colour},
          {101, 80, cross_colour},
          {80, 84, cross_colour}}},
        {"main object on the pursuer",
         {300, 300, 0, 0, 4, 3},
         {300, 300, 0, 0, 2, 3},
         {{300, 280, red},
          {300, 290, red},
          {300, 297, red},
          {297, 300, red},
          {303, 300, red},
          {300, 303, red}}},
        {"pursuer on the label 0",
         {320, 220, 0, 0, 4, 3},
         {81, 44, 90, to_radians(90), 2, 3},
         {{78, 44, blue}, {81, 44, blue}, {82, 44, blue}, {83, 44, blue}, {84, 44, blue}}},
    };
    // The probes on the label are only telling if the glyph has dots there.
    ASSERT_NE(glyph_rows('0')[4] & 0x4F, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tracking::set_up();
        main_object = c.main;
        pursuer = c.chaser;
        // Holding 2 switches the AI off before the pursuer would step, so both objects are drawn
        // where the case placed them.
        run_frames(1, {key::two});
        for (const Probe& p : c.probes) {
            EXPECT_EQ(work_pixel(p.x, p.y), p.colour) << p.x << "," << p.y;
        }
    }

    // The main object's heading line runs through the first read-out and wins over it.
    tracking::set_up();
    // heading_rad does not match heading here, but the frame recomputes it, so the line runs to
    // the right from 330 to 350.
    main_object = {330, 14, 90, 0, 4, 3};
    run_frames(1, {key::two});
    const Page scene = copy_page(work_page_number());
    const Region line = {330, 14, 350, 14};
    EXPECT_EQ(pixels_of(scene, red, line), row(14, 330, 350));
    const Page text = reference_page([] { draw_text(320, 10, main_text(0), blue); });
    // Without this the check above could pass where there was no text to cover. The line crosses
    // the letters "ain" of "Main", so the number passed to main_text makes no difference.
    EXPECT_FALSE(pixels_of(text, blue, line).empty());
}

TEST_F(TrackingTest, AnExperimentIsTakenOnlyWithinItsBounds) {
    struct Case {
        Experiment experiment;
        bool taken;
    };
    const Case cases[] = {
        {{3, 4}, true},  {{1, 1}, true},   {{90, 20}, true}, {{10, 12}, true},
        {{7, 5}, true},  {{0, 4}, false},  {{91, 4}, false}, {{-3, 4}, false},
        {{3, 0}, false}, {{3, 21}, false}, {{3, -4}, false}, {{0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.experiment.turn_step << " " << c.experiment.speed_halves);
        tracking::set_up();
        // A setting that differs from the program's own is put in first, so a refused experiment
        // must be seen to leave it in place rather than fall back to a default.
        ASSERT_TRUE(tracking::set_experiment({5, 7}));
        EXPECT_EQ(tracking::set_experiment(c.experiment), c.taken);
        const Experiment now = c.taken ? c.experiment : Experiment{5, 7};
        EXPECT_EQ(tracking::current_experiment(), now);
        EXPECT_EQ(pursuer.turn_step, static_cast<float>(now.turn_step));
        // Speeds are given in halves of a pixel per frame: 7 means 3.5. Doubling it back is exact
        // in single precision.
        EXPECT_EQ(pursuer.speed * 2.0f, static_cast<float>(now.speed_halves));
        // Nothing else moves: not the pursuer, not the main object.
        expect_same_mover(pursuer,
                          {200, 200, 20, to_radians(20), pursuer.speed, pursuer.turn_step});
        expect_same_mover(main_object, {320, 220, 0, 0, 4, 3});
    }
    tracking::set_up();
    EXPECT_EQ(tracking::current_experiment(), tracking::own_experiment);
}

// A change between two frames acts from the next step on, and the step is
// the rule's own: the heading moves by the new turn step, the position by
// the new speed.
TEST_F(TrackingTest, AnExperimentChangedDuringARunActsFromTheNextFrame) {
    run_frames(10);
    const Mover before = pursuer;
    ASSERT_TRUE(tracking::set_experiment({7, 5}));
    run_frames(1);
    // Ten steps of 3 have brought the heading from 20 to 50, and the next one must reach 57.
    EXPECT_EQ(pursuer.heading, before.heading + 7) << "the bearing is still far clockwise";
    Mover expected = before;
    expected.turn_step = 7;
    expected.speed = 2.5f;
    // The frame leaves in bearing the value it steered by, taken before the pursuer moved. One
    // pursue_step from the earlier state with that bearing therefore has to give the same mover
    // exactly.
    pursue_step(expected, bearing);
    expect_same_mover(pursuer, expected);
}

// Circling at its full turn step s and speed v, the pursuer goes round a
// regular polygon of 360 / s sides of v pixels: the loop's size follows
// v / s. Whether it ever closes in on a main object that stands still
// depends on the same ratio: a loop wider than the way to the target keeps
// it circling off to one side for good.
TEST_F(TrackingTest, TheLoopsSizeFollowsSpeedOverTurnStep) {
    struct Case {
        Experiment experiment;
        bool closes_in;
    };
    // The target starts about 122 pixels away, and a loop is about 360 / s * v / pi wide. The
    // widest loop that closes in is {1, 2}, about 115 pixels; the narrowest that does not is {3,
    // 8}, about 153.
    const Case cases[] = {
        {{3, 4}, true}, {{6, 4}, true},  {{5, 3}, true},  {{3, 5}, true},   {{10, 12}, true},
        {{1, 2}, true}, {{3, 8}, false}, {{2, 6}, false}, {{4, 12}, false}, {{2, 8}, false},
    };
    for (const Case& c : cases) {
        const int32_t s = c.experiment.turn_step;
        const float v = speed_of(c.experiment);
        SCOPED_TRACE(::testing::Message() << "turn step " << s << ", speed " << v);
        tracking::set_up();
        ASSERT_TRUE(tracking::set_experiment(c.experiment));
        run_frames(1500);
        // The turn steps in the table all divide 360. With one that does not, the loop would not
        // end on its starting heading and the checks below would fail.
        const int sides = 360 / s;
        float left = pursuer.x, right = pursuer.x, closest = distance(pursuer, main_object);
        const Mover start = pursuer;
        int32_t turn = 0;
        for (int f = 1; f <= sides; ++f) {
            const int32_t heading = pursuer.heading;
            run_frames(1);
            const int32_t step = (pursuer.heading - heading + 360) % 360;
            if (f == 1) {
                // The first step sets the direction, which may be either way round, and the rest
                // of the loop must keep to it. An anticlockwise turn by s appears as 360 - s.
                turn = step;
            }
            EXPECT_EQ(step, turn) << f;
            left = std::min(left, pursuer.x);
            right = std::max(right, pursuer.x);
            closest = std::min(closest, distance(pursuer, main_object));
        }
        EXPECT_TRUE(turn == s || turn == 360 - s) << turn;
        // One loop is 360 / s frames.
        EXPECT_EQ(pursuer.heading, start.heading);
        EXPECT_NEAR(pursuer.x, start.x, 0.05);
        EXPECT_NEAR(pursuer.y, start.y, 0.05);
        // The polygon's width lies between twice its inradius and twice its
        // circumradius, v / (2 sin(pi / sides)).
        const double circumradius = v / (2 * std::sin(3.14159265358979 / sides));
        EXPECT_GE(right - left, 2 * circumradius * std::cos(3.14159265358979 / sides) - 0.1);
        EXPECT_LE(right - left, 2 * circumradius + 0.1);
        if (c.closes_in) {
            // Successive positions are v apart, so when the path runs through the target, one of
            // them is at most about half a step from it.
            EXPECT_LT(closest, v / 2);
        } else {
            EXPECT_GT(closest, 20.0f);
        }
    }
}

TEST_F(TrackingTest, FramesAllocateNothing) {
    struct Segment {
        Keys keys;
        int frames;
    };
    // Circling, driving, switching the AI both ways and holding odd pairs.
    const Segment script[] = {
        {{}, 200},
        {{key::left}, 40},
        {{key::right, key::up}, 60},
        {{key::two}, 20},
        {{key::up}, 30},
        {{key::one}, 100},
        {{key::left, key::right}, 10},
        {{key::one, key::two}, 10},
        {{key::left, key::up}, 130},
        {{}, 400},
    };
    // The counter sees allocations made here.
    counting_allocations = true;
    const long long probe_before = allocations;
    // The probe shows that the counter is working, since a broken one would also report 0 for the
    // frames. The count goes up by one in all, so the delete adds nothing.
    void* volatile probe = ::operator new(8);
    ::operator delete(probe);
    ASSERT_EQ(allocations, probe_before + 1);

    // Which lengths of number the run put into each read-out.
    bool digits_seen[3][4] = {};
    auto digits = [](int32_t n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; };
    // The starting count is read after the probe's check, so whatever that check allocates is left
    // out.
    const long long before = allocations;
    int frames = 0;
    for (const Segment& segment : script) {
        for (int i = 0; i < segment.frames; ++i) {
            run_frames(1, segment.keys);
            digits_seen[0][digits(main_object.heading)] = true;
            digits_seen[1][digits(pursuer.heading)] = true;
            digits_seen[2][digits(bearing)] = true;
            ++frames;
        }
    }
    const long long after = allocations;
    // Counting stops before the checks below, which may allocate for their messages.
    counting_allocations = false;
    EXPECT_EQ(after - before, 0);
    EXPECT_EQ(frames, 1000);
    for (const auto& seen : digits_seen) {
        // A longer number makes a longer text, which might allocate where a short one does not.
        // The run therefore has to have shown one, two and three digits in each read-out. Index 0
        // is never set.
        EXPECT_TRUE(seen[1] && seen[2] && seen[3]);
    }
}

TEST_F(TrackingTest, FramesPrintNothing) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 200; ++i) {
        // The AI is on in the first frame and off from the second, as 1 is never held, so both
        // kinds of frame are covered while the main object turns and drives.
        run_frames(1, i % 2 == 0 ? Keys{key::left, key::up} : Keys{key::two});
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace
