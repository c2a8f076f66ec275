// replay: runs pursuit or tracking headless, frame by frame, with keys held as
// a script says, and writes what happened: a JSON Lines trace of the state and
// PNG pictures of chosen pages. The programs' own set-up and frame bodies run
// unchanged inside the frame cycle; only the clock is fake, so the run goes as
// fast as the machine allows and gives the same result on every run.
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/frame_cycle.h"
#include "display/headless.h"
#include "pursuit/pursuit.h"
#include "tools/replay_options.h"
#include "tools/replay_trace.h"
#include "tracking/tracking.h"

namespace replay {

namespace {

constexpr int exit_output_failed = 1;
constexpr int exit_bad_command_line = 2;

// The keys of consecutive frames from the holds: a sweep over the frames
// where holds begin and end, so that a long script costs no more per frame
// than a short one.
class KeyScript {
   public:
    explicit KeyScript(const std::vector<Hold>& holds) {
        for (const Hold& hold : holds) {
            changes_.push_back({hold.first, hold.keys, +1});
            changes_.push_back({hold.last + 1, hold.keys, -1});
        }
        std::sort(changes_.begin(), changes_.end(),
                  [](const Change& a, const Change& b) { return a.frame < b.frame; });
    }

    // The keys held in the frame after the last one asked for, from frame 1 on.
    uint8_t next_frame() {
        ++frame_;
        for (; next_change_ < changes_.size() && changes_[next_change_].frame <= frame_;
             ++next_change_) {
            const Change& change = changes_[next_change_];
            for (int32_t bit = 0; bit < script_key_count; ++bit) {
                if ((change.keys & (1u << bit)) != 0) {
                    holders_[bit] += change.delta;
                }
            }
        }
        uint8_t keys = 0;
        for (int32_t bit = 0; bit < script_key_count; ++bit) {
            if (holders_[bit] > 0) {
                keys = static_cast<uint8_t>(keys | (1u << bit));
            }
        }
        return keys;
    }

   private:
    struct Change {
        int32_t frame;
        uint8_t keys;
        int32_t delta;
    };
    std::vector<Change> changes_;
    size_t next_change_ = 0;
    int32_t holders_[script_key_count] = {};
    int32_t frame_ = 0;
};

void hold_keys(uint8_t keys) {
    headless_release_all_keys();
    for (int32_t bit = 0; bit < script_key_count; ++bit) {
        if ((keys & (1u << bit)) != 0) {
            headless_hold_key(scan_code_of_bit(bit), true);
        }
    }
}

// The frame body runs inside run_frame with the work page selected; the page
// it drew is remembered for the pictures, since run_frame toggles work_page
// before it returns.
FrameBody program_body = nullptr;
int32_t drawn_page = 0;

void recorded_frame_body() {
    program_body();
    drawn_page = work_page_number();
}

JsonText texts(1 << 12);

void record_text(float x, float y, std::string_view text, Colour colour) {
    if (texts.size() > 0) {
        texts.raw(',');
    }
    texts.raw("{\"x\":");
    texts.single(x);
    texts.raw(",\"y\":");
    texts.single(y);
    texts.raw(",\"colour\":");
    texts.colour(colour);
    texts.raw(",\"text\":");
    texts.string(text);
    texts.raw('}');
}

void tracking_line(JsonText& line) {
    line.raw(",\"ai_on\":");
    line.integer(tracking::ai_on);
    line.raw(",\"bearing\":");
    line.integer(tracking::bearing);
    line.raw(",\"main\":{");
    line.mover_fields(tracking::main_object);
    line.raw("},\"pursuer\":{");
    line.mover_fields(tracking::pursuer);
    line.raw('}');
}

void world_object_fields(JsonText& line, const pursuit::WorldObject& object) {
    line.mover_fields(object);
    line.raw(",\"alive\":");
    line.integer(object.alive);
    line.raw(",\"life\":");
    line.integer(object.life);
    line.raw(",\"kind\":");
    line.integer(object.kind);
}

void pursuit_line(JsonText& line) {
    line.raw(",\"ai_on\":");
    line.integer(pursuit::ai_on);
    line.raw(",\"fire_cooldown\":");
    line.integer(pursuit::fire_cooldown);
    line.raw(",\"main\":{");
    line.mover_fields(pursuit::main_object);
    line.raw("},\"chasers\":[");
    for (int32_t j = 1; j <= pursuit::chaser_count; ++j) {
        line.raw(j == 1 ? "{" : ",{");
        world_object_fields(line, pursuit::chasers[j]);
        line.raw('}');
    }
    line.raw("],\"shots\":[");
    bool first = true;
    for (int32_t i = 1; i <= pursuit::shot_slots; ++i) {
        const pursuit::WorldObject& shot = pursuit::shots[i];
        if (shot.life == 0) {
            continue;  // a free slot
        }
        line.raw(first ? "{\"slot\":" : ",{\"slot\":");
        first = false;
        line.integer(i);
        line.raw(',');
        world_object_fields(line, shot);
        line.raw('}');
    }
    line.raw(']');
}

class Trace {
   public:
    Trace(std::FILE* file, Program program) : file_(file), program_(program) {}

    void write_line(int32_t frame) {
        line_.raw("{\"frame\":");
        line_.integer(frame);
        if (program_ == Program::tracking) {
            tracking_line(line_);
        } else {
            pursuit_line(line_);
        }
        line_.raw(",\"texts\":[");
        line_.raw(texts.view());
        line_.raw("]}\n");
        texts.clear();
        if (line_.size() >= flush_size) {
            write_out();
        }
    }

    // False when any write failed; errno then says why.
    bool finish() {
        write_out();
        if (file_ == stdout) {
            return std::fflush(stdout) == 0 && !failed_;
        }
        const bool closed = std::fclose(file_) == 0;
        return closed && !failed_;
    }

   private:
    static constexpr size_t flush_size = 1 << 20;

    void write_out() {
        const std::string_view text = line_.view();
        if (!failed_ && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) {
            failed_ = true;
        }
        line_.clear();
    }

    std::FILE* file_;
    Program program_;
    bool failed_ = false;
    JsonText line_{2 * flush_size};
};

uint8_t rgb_rows[screen_width * screen_height * 3];

// The page as 8-bit RGB: the programs' colours all have alpha 0xFF.
bool write_png(const std::string& path, const uint32_t* pixels, std::string& error) {
    for (int32_t i = 0; i < screen_width * screen_height; ++i) {
        rgb_rows[3 * i] = static_cast<uint8_t>(pixels[i] >> 16);
        rgb_rows[3 * i + 1] = static_cast<uint8_t>(pixels[i] >> 8);
        rgb_rows[3 * i + 2] = static_cast<uint8_t>(pixels[i]);
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = screen_width;
    image.height = screen_height;
    image.format = PNG_FORMAT_RGB;
    if (png_image_write_to_file(&image, path.c_str(), 0, rgb_rows, 0, nullptr) == 0) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

// The machine's steady clock, the one the program's own backend reads, so
// that a run without --seed places the chasers as the program would now.
double steady_seconds() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since).count();
}

void report(const std::string& message) { std::fprintf(stderr, "replay: %s\n", message.c_str()); }

int run(const Options& options) {
    std::FILE* trace_file = nullptr;
    if (options.has_trace) {
        if (options.trace_path == "-") {
            trace_file = stdout;
        } else {
            trace_file = std::fopen(options.trace_path.c_str(), "wb");
            if (trace_file == nullptr) {
                report("cannot open '" + options.trace_path + "': " + std::strerror(errno));
                return exit_output_failed;
            }
        }
    }
    Trace trace(trace_file, options.program);

    set_floating_point_mode();
    headless_set_clock(steady_seconds());
    headless_release_all_keys();
    open_screen(screen_width, screen_height, 32, 2, 1, 0);
    if (trace_file != nullptr) {
        set_text_observer(record_text);
    }
    if (options.program == Program::tracking) {
        tracking::set_up();
        program_body = tracking::frame_body;
    } else {
        if (options.has_seed) {
            pursuit::set_up_with_seed(options.seed);
        } else {
            pursuit::set_up();
        }
        program_body = pursuit::frame_body;
    }
    if (trace_file != nullptr) {
        trace.write_line(0);
    }

    // When the facility samples the keyboard, and so which sample a frame's
    // key polls read:
    //   - open_screen clears the key table and takes no sample.
    //   - In run_frame the body polls under the screen lock, which reads the
    //     table as it stands; unlock_screen then samples, and the Esc poll at
    //     the frame's end, made without the lock, samples again.
    // So frame n's body reads the sample of frame n-1's Esc poll, and that
    // poll reads the same sample. The table is therefore set, before frame n
    // runs, to the keys of frame n+1, with Esc as frame n holds it: the Esc
    // poll ends the run after exactly the frames that hold Esc, and a body
    // never sees Esc down (none polls it). Nothing samples before frame 1,
    // so the program itself shows frame 1 no key; the replay takes one
    // unlocked poll here so that a hold of frame 1 counts in frame 1.
    KeyScript script(options.holds);
    uint8_t keys = script.next_frame();
    hold_keys(static_cast<uint8_t>(keys & ~esc_bit));
    key_down(key::esc);

    size_t next_png = 0;
    for (int32_t frame = 1; frame <= options.frames; ++frame) {
        const uint8_t next_keys = frame < options.frames ? script.next_frame() : 0;
        hold_keys(static_cast<uint8_t>((next_keys & ~esc_bit) | (keys & esc_bit)));
        const bool esc_down = run_frame(recorded_frame_body);
        if (trace_file != nullptr) {
            trace.write_line(frame);
        }
        for (; next_png < options.pngs.size() && options.pngs[next_png].frame == frame;
             ++next_png) {
            std::string error;
            if (!write_png(options.pngs[next_png].path, page_pixels(drawn_page), error)) {
                report("cannot write '" + options.pngs[next_png].path + "': " + error);
                if (trace_file != nullptr) {
                    trace.finish();
                }
                return exit_output_failed;
            }
        }
        if (esc_down) {
            break;
        }
        keys = next_keys;
    }

    if (trace_file != nullptr && !trace.finish()) {
        report("cannot write the trace to '" + options.trace_path + "': " + std::strerror(errno));
        return exit_output_failed;
    }
    return 0;
}

}  // namespace

}  // namespace replay

int main(int argc, char** argv) {
    replay::Options options;
    std::string error;
    switch (replay::parse_command_line(argc, argv, options, error)) {
        case replay::ParseResult::help:
            std::fputs(replay::usage_text(), stdout);
            return 0;
        case replay::ParseResult::error:
            replay::report(error);
            return replay::exit_bad_command_line;
        case replay::ParseResult::run:
            break;
    }
    return replay::run(options);
}
