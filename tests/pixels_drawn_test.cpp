// Frames run with drawing switched off (set_pixels_drawn(false)) must leave
// everything a host reads as it would be had every frame been drawn: each
// page read is the same pixel for pixel, the texts drawn the same, the state
// the same. Each case runs a program twice, once drawing every frame and
// once drawing only the frames whose pages it reads, and compares the two.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/frame_cycle.h"
#include "display/frame_input.h"
#include "display/read_back.h"
#include "platform/headless/headless.h"
#include "programs/registry.h"
#include "scene/program.h"

namespace {

// Both ends count as held, so {500, 500, key::one} presses the key for exactly one frame. Frames
// are numbered from 1.
struct Hold {
    int32_t first;
    int32_t last;
    int32_t key;
};

// Each frame in read must lie between 1 and frames. One outside that range is never reached by the
// loop in run, so its page would be absent and the page count check would fail.
struct Case {
    const char* name;
    const char* program;
    std::optional<uint32_t> seed;
    int32_t frames;
    std::vector<Hold> holds;
    std::set<int32_t> read;  // the frames whose pages are read
};

using Page = std::vector<uint32_t>;

struct Outcome {
    std::map<int32_t, Page> pages;  // by frame, of the frames read
    std::vector<std::string> texts;
};

// The observer has no parameter that says where to store a text, so record_text finds the current
// run's result through this pointer. It has to be set before the observer is installed, because
// record_text dereferences it unchecked.
Outcome* recording = nullptr;
int32_t recording_frame = 0;

// The frame number leads each entry, so the same text drawn one frame early or late still makes
// the two runs differ. Texts seen during start_up carry frame 0.
void record_text(float x, float y, std::string_view text, Colour colour) {
    recording->texts.push_back(std::to_string(recording_frame) + " " + std::to_string(x) + "," +
                               std::to_string(y) + " " + std::to_string(colour) + " " +
                               std::string(text));
}

Outcome run(const Case& c, bool only_read_frames) {
    const Program* program = program_named(c.program);
    // An ASSERT cannot be used in a function that returns a value, hence this EXPECT followed by
    // an explicit return. That return comes before any global state is touched, so there is
    // nothing to undo.
    EXPECT_NE(program, nullptr) << c.program;
    Outcome result;
    if (program == nullptr) {
        return result;
    }
    recording = &result;
    recording_frame = 0;
    set_text_observer(record_text);
    // Keys and clock are put in the same state before either run, so that the drawing switch is
    // the only difference between the two.
    headless_release_all_keys();
    headless_set_clock(1000.0);
    start_up(*program, c.seed);
    for (int32_t frame = 1; frame <= c.frames; ++frame) {
        recording_frame = frame;
        // The input is rebuilt from no keys for each frame, so a key is released once its range
        // ends. Ranges may overlap: in the first case frames 30 to 50 hold both up and left.
        FrameInput input = no_keys;
        for (const Hold& hold : c.holds) {
            if (frame >= hold.first && frame <= hold.last) {
                input.hold(hold.key, true);
            }
        }
        const bool read = c.read.count(frame) != 0;
        // In the full run this is always true. In the other it follows read: the first case draws
        // just frames 1, 2, 50, 51 and 300 of its 300.
        set_pixels_drawn(!only_read_frames || read);
        // Asked before the frame runs, so that it names the page this frame is about to draw.
        const int32_t drawn_page = next_work_page();
        run_frame(program->frame_body, input);
        if (read) {
            const uint32_t* pixels = page_pixels(drawn_page);
            // The pixels are copied at once because later frames draw over the same pages.
            result.pages[frame] = Page(pixels, pixels + screen_width * screen_height);
        }
    }
    // The observer goes before the pointer it relies on, and the pointer must not outlive result.
    // Drawing is switched back on because the last frame may have been a skipped one, as in the
    // case that reads nothing.
    set_text_observer(nullptr);
    set_pixels_drawn(true);
    recording = nullptr;
    return result;
}

TEST(PixelsDrawn, PagesReadAndTextsAreTheSameAsWhenEveryFrameIsDrawn) {
    const Case cases[] = {
        {"tracking, first frames and a late one",
         "tracking",
         std::nullopt,
         300,
         {{1, 50, key::up}, {30, 90, key::left}},
         {1, 2, 50, 51, 300}},
        {"tracking, pages of one parity after long gaps",
         "tracking",
         std::nullopt,
         400,
         {{1, 400, key::right}, {100, 120, key::two}},
         {99, 201, 399}},
        {"tracking, nothing read", "tracking", std::nullopt, 50, {{1, 50, key::up}}, {}},
        {"pursuit, shots and turns, consecutive frames",
         "pursuit",
         1u,
         600,
         {{1, 600, key::space}, {1, 100, key::up}, {101, 300, key::left}},
         {1, 3, 100, 101, 102, 599, 600}},
        {"pursuit, chasers removed between the pages read",
         "pursuit",
         7u,
         1500,
         {{1, 1500, key::space}, {50, 900, key::up}, {901, 1400, key::right}},
         {2, 1000, 1499}},
        {"pursuit, AI off and on again, one page at the end",
         "pursuit",
         4294967295u,
         700,
         {{200, 210, key::two}, {500, 500, key::one}, {1, 700, key::left}},
         {700}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome every = run(c, false);
        const Outcome only = run(c, true);
        // Equal sizes mean every requested frame was captured, which keeps the at() below from
        // throwing.
        ASSERT_EQ(only.pages.size(), c.read.size());
        for (const auto& [frame, page] : every.pages) {
            const Page& other = only.pages.at(frame);
            EXPECT_TRUE(page == other) << "page of frame " << frame << " differs";
        }
        // This covers all frames, including those not drawn in the second run: skipping pixels
        // must not skip the text observer. The check after it rules out a match between two empty
        // lists.
        EXPECT_EQ(only.texts, every.texts);
        EXPECT_FALSE(every.texts.empty());
    }
}

// A frame not drawn writes no pixel, and the drawing skipped meanwhile does
// not spoil the clear of the next frame that is drawn.
TEST(PixelsDrawn, UndrawnCallsWriteNoPixelAndTheNextClearIsExact) {
    headless_release_all_keys();
    open_screen(ScreenMode::full_screen);
    lock_screen();
    set_pages(0, 1);
    // Page 0 gets some content first, so that a clear or a stroke that wrongly takes effect later
    // shows up against the copy.
    draw_line(10, 10, 600, 470, 0xFFFFFFFFu);
    draw_text(100, 100, "left from before", 0xFF00FF00u);
    const Page before(page_pixels(0), page_pixels(0) + screen_width * screen_height);

    std::vector<std::string> seen;
    // A lambda without captures can use a static local but not an automatic one. The pointer is
    // assigned separately so that it is renewed each time the test body runs.
    static std::vector<std::string>* texts_seen;
    texts_seen = &seen;
    set_text_observer(
        [](float, float, std::string_view text, Colour) { texts_seen->emplace_back(text); });
    set_pixels_drawn(false);
    clear_screen();
    draw_line(0, 0, 639, 479, 0xFFFF0000u);
    draw_circle(320, 240, 3.0f, 0xFFFF0000u);
    draw_text(-4, 476, "cut at the corner", 0xFFFF0000u);
    draw_text(300, 200, "unseen", 0xFFFF0000u);
    set_text_observer(nullptr);
    EXPECT_TRUE(Page(page_pixels(0), page_pixels(0) + screen_width * screen_height) == before);
    // Both texts are reported in call order, even though nothing was drawn and the first starts
    // left of the screen.
    EXPECT_EQ(seen, (std::vector<std::string>{"cut at the corner", "unseen"}));

    set_pixels_drawn(true);
    clear_screen();
    const uint32_t* page = page_pixels(0);
    for (int32_t i = 0; i < screen_width * screen_height; ++i) {
        ASSERT_EQ(page[i], background_colour)
            << "pixel " << i % screen_width << ", " << i / screen_width;
    }
    unlock_screen();
}

TEST(PixelsDrawn, OpeningTheScreenDrawsAgain) {
    headless_release_all_keys();
    open_screen(ScreenMode::full_screen);
    // Nothing below switches drawing on again, so the circle can appear only if open_screen does
    // it.
    set_pixels_drawn(false);
    open_screen(ScreenMode::full_screen);
    lock_screen();
    set_pages(0, 1);
    draw_circle(320, 240, 3.0f, 0xFFFFFFFFu);
    // Row 237 is the centre row 240 less the radius 3, the topmost point of the circle.
    EXPECT_EQ(page_pixels(0)[237 * screen_width + 320], 0xFFFFFFFFu);
    unlock_screen();
}

}  // namespace
