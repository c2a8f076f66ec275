// replay --gif: every picture of the animation, laid over the ones before it
// as a browser shows them, is exactly the PNG page of its frame; the frames,
// the delays and the loop are as asked. The encoder is also fed pages made
// here, to reach what the programs' pages never show.
#include <gif_lib.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "replay/replay_gif.h"
#include "tests/replay/replay_fixture.h"

namespace {

using namespace replay_test;

// The page size expected of the programs' animations. Its area, 640 * 480 = 307200 pixels, also
// tells a picture stored in full from one stored as a part.
constexpr int32_t width = 640;
constexpr int32_t height = 480;

using Rgb = std::vector<uint8_t>;

// Reads through libpng's simplified interface into packed red, green and blue bytes, the same
// layout as the canvas in decode, so that the two compare with ==. A failure is recorded and gives
// an empty result, which equals no decoded picture.
Rgb read_png(const fs::path& path) {
    png_image image;
    // libpng wants the structure zeroed and its version set before the first call, since it takes
    // the opaque pointer inside as its own state.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        ADD_FAILURE() << path << ": " << image.message;
        return {};
    }
    // Set after the header is read, because that call fills in the file's own format.
    // PNG_IMAGE_SIZE depends on it: 640 by 480 pixels at three bytes each make 921600.
    image.format = PNG_FORMAT_RGB;
    Rgb rgb(PNG_IMAGE_SIZE(image));
    // A row stride of 0 means rows without padding. The call also releases what libpng holds for
    // the image, on failure too, so no return path here has to free it.
    if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0) {
        ADD_FAILURE() << path << ": " << image.message;
        return {};
    }
    return rgb;
}

// The vectors run in step, one entry for each picture. A failed decode leaves them empty or
// pictures short, so tests assert pictures.size() before they index any of them.
struct Animation {
    int32_t width = 0;
    int32_t height = 0;
    bool loops = false;            // the NETSCAPE2.0 block, looping for ever
    std::vector<Rgb> pictures;     // each as shown: laid over the ones before
    std::vector<int32_t> delays;   // hundredths of a second
    std::vector<bool> own_tables;  // whether a picture brought its own colours
    std::vector<int32_t> areas;    // pixels each picture stored
};

// Decodes a whole GIF with giflib and lays its pictures over one another.
// Every picture must stay in place for the next and have no transparency,
// which is all the encoder writes.
Animation decode(const fs::path& path) {
    Animation animation;
    int code = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
    if (gif == nullptr) {
        ADD_FAILURE() << path << ": " << GifErrorString(code);
        return animation;
    }
    if (DGifSlurp(gif) != GIF_OK) {
        // The error is read before the close, which frees the structure that holds it.
        ADD_FAILURE() << path << ": " << GifErrorString(gif->Error);
        DGifCloseFile(gif, &code);
        return animation;
    }
    animation.width = gif->SWidth;
    animation.height = gif->SHeight;
    // One canvas serves the whole file and is never cleared between pictures. That matches a
    // browser only while pictures stay in place, which the checks on disposal and transparency
    // below confirm.
    Rgb canvas(static_cast<size_t>(gif->SWidth * gif->SHeight * 3), 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        // The loop request spans two neighbouring blocks: the 11-byte application name, then three
        // bytes of data, a 1 and a 16-bit count where 0 means for ever. The bound e + 1 keeps
        // `next` inside the array.
        for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
            const ExtensionBlock& block = image.ExtensionBlocks[e];
            const ExtensionBlock& next = image.ExtensionBlocks[e + 1];
            // The lengths are tested first, so neither the memcmp nor the byte tests read past a
            // shorter block.
            if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && next.ByteCount == 3 &&
                next.Bytes[0] == 1 && next.Bytes[1] == 0 && next.Bytes[2] == 0) {
                animation.loops = true;
            }
        }
        GraphicsControlBlock control{};
        // The delay, the disposal and the transparent colour come from the picture's graphics
        // control block; a picture without one fails here.
        EXPECT_EQ(DGifSavedExtensionToGCB(gif, i, &control), GIF_OK) << "picture " << i;
        EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT) << "picture " << i;
        EXPECT_EQ(control.TransparentColor, NO_TRANSPARENT_COLOR) << "picture " << i;
        animation.delays.push_back(control.DelayTime);
        const GifImageDesc& desc = image.ImageDesc;
        // A picture's own table takes the place of the file's shared one for that picture alone.
        const ColorMapObject* table = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
        animation.own_tables.push_back(desc.ColorMap != nullptr);
        animation.areas.push_back(desc.Width * desc.Height);
        EXPECT_FALSE(desc.Interlace);
        EXPECT_GE(desc.Left, 0);
        EXPECT_GE(desc.Top, 0);
        EXPECT_LE(desc.Left + desc.Width, gif->SWidth);
        EXPECT_LE(desc.Top + desc.Height, gif->SHeight);
        // Without colours this picture cannot be drawn, and later ones would lie over a wrong
        // canvas. Stopping leaves pictures short, so the callers' size checks fail.
        if (table == nullptr) {
            ADD_FAILURE() << "picture " << i << " has no colours";
            break;
        }
        for (int y = 0; y < desc.Height; ++y) {
            for (int x = 0; x < desc.Width; ++x) {
                // The raster is packed by the picture's own width, while the canvas is laid out by
                // the screen's. On a screen 640 wide, the first pixel of a picture at Left 5, Top
                // 2 goes to byte (2 * 640 + 5) * 3 = 3855.
                const int index = image.RasterBits[y * desc.Width + x];
                EXPECT_LT(index, table->ColorCount);
                const GifColorType& colour = table->Colors[index];
                uint8_t* out = &canvas[static_cast<size_t>(
                    ((desc.Top + y) * gif->SWidth + desc.Left + x) * 3)];
                out[0] = colour.Red;
                out[1] = colour.Green;
                out[2] = colour.Blue;
            }
        }
        // A full copy, so that later pictures drawn on the canvas do not alter this one. At 640 by
        // 480, 200 pictures take about 184 MB.
        animation.pictures.push_back(canvas);
    }
    DGifCloseFile(gif, &code);
    return animation;
}

// Puts a space after each argument, the last one included: {"a", "b"} gives "a b ". It serves
// failure messages.
std::string joined(const Args& args) {
    return std::accumulate(args.begin(), args.end(), std::string(),
                           [](const std::string& a, const std::string& b) { return a + b + " "; });
}

// The arguments leave out the outputs, which the test adds itself. Both `first` and `last` belong
// to the range.
struct AnimatedRun {
    const char* what;
    Args args;
    int32_t first;
    int32_t last;
};

// Every frame of a range, with keys held, shots fired and an experiment, so
// that pictures change by more than a few pixels, colours come and go, and
// objects leave the page.
TEST_F(Replay, EveryPictureOfAnAnimationIsThePngPageOfItsFrame) {
    // The second run starts recording at frame 40, so its first picture must be a complete page
    // although the game has long been moving.
    const AnimatedRun runs[] = {
        {"tracking closing in and looping", {"tracking", "--frames", "200"}, 1, 200},
        {"tracking driven, AI off and on, an experiment",
         {"tracking", "--frames", "260", "--hold", "1-60:Up,Left", "--hold", "90-120:2", "--hold",
          "121:1", "--hold", "150-230:Up,Right", "--turn-step", "100:7", "--speed", "2.5"},
         40,
         260},
        {"pursuit fought",
         {"pursuit", "--seed", "1766312345", "--frames", "240", "--hold", "1-240:Space", "--hold",
          "1-80:Up", "--hold", "81-140:Left,Up", "--hold", "200-240:2"},
         1,
         240},
    };
    for (const AnimatedRun& run : runs) {
        SCOPED_TRACE(run.what);
        // The runs share the name every.gif and many numbered PNG names; a file left by an earlier
        // run could hide one that was not written.
        clear_run_dir();
        Args args = run.args;
        args.insert(args.end(), {"--gif", std::to_string(run.first) + "-" +
                                              std::to_string(run.last) + "/1:every.gif"});
        // The PNG pages are asked of the same run as the animation, so a difference between them
        // cannot come from two runs playing out differently.
        for (int32_t frame = run.first; frame <= run.last; ++frame) {
            args.insert(args.end(),
                        {"--png", std::to_string(frame) + ":" + std::to_string(frame) + ".png"});
        }
        const Result result = replay(args);
        ASSERT_EQ(result.status, 0) << result.err;
        const Animation animation = decode(file("every.gif"));
        EXPECT_EQ(animation.width, width);
        EXPECT_EQ(animation.height, height);
        EXPECT_TRUE(animation.loops);
        // Both ends count: 40 to 260 makes 221 pictures. The loop below indexes by frame - first,
        // so a wrong count has to stop the test here.
        ASSERT_EQ(animation.pictures.size(), static_cast<size_t>(run.last - run.first + 1));
        int32_t partial = 0;
        for (int32_t frame = run.first; frame <= run.last; ++frame) {
            const size_t i = static_cast<size_t>(frame - run.first);
            EXPECT_TRUE(animation.pictures[i] == read_png(file(std::to_string(frame) + ".png")))
                << "frame " << frame;
            // One frame lasts 100 / 60 = 1.67 hundredths, which rounds to 2.
            EXPECT_EQ(animation.delays[i], 2);
            partial += animation.areas[i] < width * height ? 1 : 0;
        }
        // Stored as changes: nearly every picture after the first is a part.
        EXPECT_GT(partial, (run.last - run.first) * 9 / 10);
    }
}

// The range is passed to --gif as written. Its end is a bound and need not be reached: 2-12 with
// the default step of 3 gives 2, 5, 8 and 11, as 14 lies past it.
struct Steps {
    std::string range;
    std::vector<int32_t> frames;
    int32_t delay;
};

// STEP / 60 s in whole hundredths: 5 for the default 3, never below 2.
TEST_F(Replay, StepChoosesTheFramesAndTheDelay) {
    // Delays round to the nearest hundredth: step 2 is 3.33 and gives 3, step 4 is 6.67 and gives
    // 7, step 5 is 8.33 and gives 8. A single frame, as in 7-7, still gets the delay of its step.
    const Steps cases[] = {
        {"1-10", {1, 4, 7, 10}, 5},
        {"2-12", {2, 5, 8, 11}, 5},
        {"1-9/1", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 2},
        {"3-9/2", {3, 5, 7, 9}, 3},
        {"1-12/4", {1, 5, 9}, 7},
        {"6-30/5", {6, 11, 16, 21, 26}, 8},
        {"4-30/12", {4, 16, 28}, 20},
        {"7-7", {7}, 5},
        {"5-6/2", {5}, 3},
        {"1-30/30", {1}, 50},
    };
    for (const Steps& c : cases) {
        SCOPED_TRACE(c.range);
        clear_run_dir();
        Args args = {"pursuit", "--seed",          "9",     "--frames",        "30",
                     "--hold",  "1-30:Space,Left", "--gif", c.range + ":a.gif"};
        for (int32_t frame : c.frames) {
            args.insert(args.end(),
                        {"--png", std::to_string(frame) + ":" + std::to_string(frame) + ".png"});
        }
        const Result result = replay(args);
        ASSERT_EQ(result.status, 0) << result.err;
        const Animation animation = decode(file("a.gif"));
        ASSERT_EQ(animation.pictures.size(), c.frames.size());
        for (size_t i = 0; i < c.frames.size(); ++i) {
            EXPECT_TRUE(animation.pictures[i] ==
                        read_png(file(std::to_string(c.frames[i]) + ".png")))
                << "frame " << c.frames[i];
            EXPECT_EQ(animation.delays[i], c.delay);
        }
    }
}

// At step 1 a frame is shown for 2 hundredths, 50 frames a second instead of 60, so the help text
// has to warn of it.
TEST_F(Replay, HelpSaysThatStepOnePlaysSlowerThanRealTime) {
    const Result result = replay({"--help"});
    ASSERT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("--gif FROM-TO[/STEP]:FILE"), std::string::npos);
    EXPECT_NE(result.out.find("STEP 1 plays slower than real time"), std::string::npos)
        << result.out;
}

TEST_F(Replay, SeveralAnimationsOfOneRunEachHoldTheirOwnFrames) {
    const Args args = {"tracking",      "--frames", "50",        "--gif", "1-50:a.gif", "--gif",
                       "10-20/1:b.gif", "--png",    "20:20.png", "--png", "49:49.png"};
    const Result result = replay(args);
    ASSERT_EQ(result.status, 0) << joined(args) << result.err;
    const Animation a = decode(file("a.gif"));
    const Animation b = decode(file("b.gif"));
    // The default step of 3 from frame 1 reaches 49 after 16 steps, hence 17 pictures ending at 49
    // and not at 50. The other range takes each frame from 10 to 20, hence 11.
    ASSERT_EQ(a.pictures.size(), 17u);
    ASSERT_EQ(b.pictures.size(), 11u);
    EXPECT_TRUE(a.pictures.back() == read_png(file("49.png")));
    EXPECT_TRUE(b.pictures.back() == read_png(file("20.png")));
    // The exact set of names also shows that the run leaves no temporary behind.
    EXPECT_EQ(names(), (std::set<std::string>{"a.gif", "b.gif", "20.png", "49.png"}));
}

// ------------------------------------------------------- the encoder alone

using Page = std::vector<uint32_t>;

// A pixel holds red, green and blue from bit 16 downwards; the casts keep the low eight bits and
// the top byte is dropped. 0xFF123456 becomes 0x12, 0x34, 0x56.
Rgb rgb_of(const Page& page) {
    Rgb rgb;
    for (const uint32_t pixel : page) {
        rgb.push_back(static_cast<uint8_t>(pixel >> 16));
        rgb.push_back(static_cast<uint8_t>(pixel >> 8));
        rgb.push_back(static_cast<uint8_t>(pixel));
    }
    return rgb;
}

// Drives the encoder directly in its order of calls: begin, one add for each page, then finish.
class GifEncoder : public Replay {
   protected:
    // Writes `pages` as an animation to a.gif; false with `error` when the
    // encoder refuses.
    bool encode(const std::vector<Page>& pages, int32_t w, int32_t h, std::string& error) {
        std::FILE* out = std::fopen(file("a.gif").c_str(), "wb");
        if (out == nullptr) {
            error = "cannot open";
            return false;
        }
        replay::GifAnimation animation;
        bool ok = animation.begin(out, w, h, 5, error);
        for (const Page& page : pages) {
            // Once a call has failed, the rest are skipped, so `error` keeps the message of the
            // first failure.
            ok = ok && animation.add(page.data(), error);
        }
        ok = ok && animation.finish(error);
        // Closed on failure as well, and before a test decodes a.gif, so that buffered bytes have
        // reached the file.
        std::fclose(out);
        return ok;
    }
};

TEST_F(GifEncoder, ColoursThatTheFirstPictureLacksComeWithTheirOwnTable) {
    constexpr int32_t w = 40;
    constexpr int32_t h = 30;
    // Black with one white pixel: the first picture has just these two colours, and they make up
    // the shared table that later pictures may use.
    Page first(w * h, 0xFF000000u);
    first[5] = 0xFFFFFFFFu;
    Page same = first;
    Page more = first;  // colours the first lacks, in a corner
    more[w * h - 1] = 0xFF123456u;
    more[w * h - 2] = 0xFF654321u;
    Page back = more;  // only the first's colours again
    back[w * h - 1] = 0xFFFFFFFFu;
    back[w * h - 2] = 0xFF000000u;
    Page full(w * h);  // 256 colours at once, where the table holds at most 256
    for (int32_t i = 0; i < w * h; ++i) {
        // The 256 colours differ because their low bytes do: 5 is odd, so i * 5 modulo 256 never
        // repeats. For i of 254 and 255 the product runs past 24 bits, but the carry lands in the
        // top byte, which is all ones already.
        full[i] = 0xFF000000u | static_cast<uint32_t>((i % 256) * 0x010305);
    }
    const std::vector<Page> pages = {first, same, more, back, full, first};
    std::string error;
    ASSERT_TRUE(encode(pages, w, h, error)) << error;
    const Animation animation = decode(file("a.gif"));
    ASSERT_EQ(animation.pictures.size(), pages.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_TRUE(animation.pictures[i] == rgb_of(pages[i])) << "picture " << i;
    }
    // The last page follows one with its own table and still goes back to the shared one: a
    // picture's own table does not replace it for those after.
    EXPECT_EQ(animation.own_tables, (std::vector<bool>{false, false, true, false, true, false}));
    // An unchanged page keeps its time with one pixel; a change in a corner
    // stores little more than the corner.
    EXPECT_EQ(animation.areas[1], 1);
    // Just the two neighbouring pixels at the end of the last row differ from the page before.
    EXPECT_EQ(animation.areas[2], 2);
}

// Each picture after the first stores the smallest rectangle around the
// pixels that changed since the one before: the changed rows at the top and
// the bottom set its height, the leftmost and rightmost changes of any row
// between them its width.
TEST_F(GifEncoder, EachPictureStoresTheSmallestRectangleAroundItsChanges) {
    constexpr int32_t w = 40;
    constexpr int32_t h = 30;
    struct Change {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> pixels;  // (x, y), each toggled
    };
    const Change changes[] = {
        {"one pixel in the middle", {{20, 15}}},
        {"the first pixel", {{0, 0}}},
        {"the last pixel", {{w - 1, h - 1}}},
        {"the top row's ends", {{0, 0}, {w - 1, 0}}},
        {"the bottom row alone", {{7, h - 1}, {9, h - 1}}},
        {"a middle row reaches further left than the rows at the ends",
         {{10, 2}, {12, 20}, {1, 11}}},
        {"a middle row reaches further right than the rows at the ends",
         {{10, 3}, {11, 25}, {38, 14}}},
        {"rows between the ends unchanged", {{5, 4}, {30, 27}}},
        {"two pixels of one row", {{3, 9}, {36, 9}}},
        {"one column", {{17, 0}, {17, 29}, {17, 13}}},
    };
    // The page carries over from case to case, so each rectangle is measured against the case
    // before and not against black. Pixel (0, 0) turns white in the second case and black again in
    // the fourth.
    Page page(w * h, 0xFF000000u);
    std::vector<Page> pages = {page};
    // The first picture has nothing before it and stores the whole page, 1200 pixels.
    std::vector<int32_t> areas = {w * h};
    for (const Change& change : changes) {
        // The bounds start inside out, so the first pixel sets all four.
        int32_t left = w, right = -1, top = h, bottom = -1;
        for (const auto& [x, y] : change.pixels) {
            uint32_t& pixel = page[static_cast<size_t>(y * w + x)];
            pixel = pixel == 0xFF000000u ? 0xFFFFFFFFu : 0xFF000000u;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
        pages.push_back(page);
        // Both edges count. Changes at (10, 2), (12, 20) and (1, 11) span columns 1 to 12 and rows
        // 2 to 20, so 12 * 19 = 228 pixels.
        areas.push_back((right - left + 1) * (bottom - top + 1));
    }
    std::string error;
    ASSERT_TRUE(encode(pages, w, h, error)) << error;
    const Animation animation = decode(file("a.gif"));
    ASSERT_EQ(animation.pictures.size(), pages.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        // Picture 0 belongs to no change, so picture i goes with changes[i - 1].
        SCOPED_TRACE(i == 0 ? "the first picture" : changes[i - 1].what);
        EXPECT_TRUE(animation.pictures[i] == rgb_of(pages[i]));
        EXPECT_EQ(animation.areas[i], areas[i]);
    }
}

TEST_F(GifEncoder, APageOfMoreThan256ColoursIsRefusedNotApproximated) {
    constexpr int32_t w = 20;
    constexpr int32_t h = 20;
    Page many(w * h);
    for (int32_t i = 0; i < w * h; ++i) {
        // The 400 pixels run through all 257 values, one colour too many; 256 sets the lowest bit
        // of green and so differs from 0.
        many[i] = 0xFF000000u | static_cast<uint32_t>(i % 257);
    }
    // Sent ahead of `many`, this tests the limit on a later picture too. Pixel 0 is black in both
    // pages, but the changes reach all four edges, so the rectangle still holds 257 colours.
    const Page plain(w * h, 0xFF000000u);
    for (const std::vector<Page>& pages :
         {std::vector<Page>{many}, std::vector<Page>{plain, many}}) {
        std::string error;
        EXPECT_FALSE(encode(pages, w, h, error));
        EXPECT_NE(error.find("more than 256 colours"), std::string::npos) << error;
    }
}

TEST_F(GifEncoder, AWriteThatFailsIsReported) {
    // On Linux this device opens as usual and fails each write with ENOSPC, as a full disk would.
    std::FILE* out = std::fopen("/dev/full", "wb");
    if (out == nullptr) {
        GTEST_SKIP() << "no /dev/full";
    }
    // Without a buffer the failure shows in the encoder's own write; with one, so small a file
    // might stay in memory until fclose.
    std::setvbuf(out, nullptr, _IONBF, 0);
    replay::GifAnimation animation;
    std::string error;
    const Page page(64 * 64, 0xFF000000u);
    // The chain stops at the first call that fails, whichever of the three it is.
    const bool ok = animation.begin(out, 64, 64, 5, error) && animation.add(page.data(), error) &&
                    animation.finish(error);
    std::fclose(out);
    EXPECT_FALSE(ok);
    // The message must be the system's text alone, with nothing before or after it.
    EXPECT_EQ(error, std::strerror(ENOSPC));
}

}  // namespace
