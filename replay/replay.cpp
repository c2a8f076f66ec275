// replay: runs pursuit or tracking headless, frame by frame, with keys held as
// a script says, and writes what happened: a JSON Lines trace of the state,
// PNG pictures of chosen pages and GIF animations of runs of them. The
// programs' own set-up and frame bodies run unchanged inside the frame cycle;
// only the clock is fake, so the run goes as fast as the machine allows and
// gives the same result on every run.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "display/display.h"
#include "display/frame_cycle.h"
#include "display/read_back.h"
#include "host/key_script.h"
#include "platform/headless/headless.h"
#include "platform/posix/standard_descriptors.h"
#include "replay/replay_animations.h"
#include "replay/replay_options.h"
#include "replay/replay_outputs.h"
#include "replay/replay_trace.h"
#include "scene/program.h"

namespace replay {

namespace {

// An experiment as the options change it: before the frame they name, or
// after the set-up for frame 0, through the program's own setter.
class ExperimentScript {
   public:
    ExperimentScript(const Options& options, const Experiments* experiments)
        : turn_steps_(options.turn_steps), speeds_(options.speeds), experiments_(experiments) {}

    void before_frame(int32_t frame) {
        if (experiments_ == nullptr ||
            (next_turn_step_ == turn_steps_.size() && next_speed_ == speeds_.size())) {
            return;
        }
        Experiment experiment = experiments_->current();
        bool changed = false;
        if (next_turn_step_ < turn_steps_.size() && turn_steps_[next_turn_step_].frame == frame) {
            experiment.turn_step = turn_steps_[next_turn_step_++].value;
            changed = true;
        }
        if (next_speed_ < speeds_.size() && speeds_[next_speed_].frame == frame) {
            experiment.speed_halves = speeds_[next_speed_++].value;
            changed = true;
        }
        if (changed) {
            // Within its bounds: the options were checked against them.
            experiments_->set(experiment);
        }
    }

   private:
    const std::vector<ExperimentChange>& turn_steps_;
    const std::vector<ExperimentChange>& speeds_;
    const Experiments* experiments_;
    size_t next_turn_step_ = 0;
    size_t next_speed_ = 0;
};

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

// The program's state as one trace line's fields, in the order the program
// walks them: integers and movers by name, pools as arrays of objects.
class TraceFields final : public StateVisitor {
   public:
    explicit TraceFields(JsonText& line) : line_(line) {}

    void integer(std::string_view name, int32_t value, Role) override {
        field(name);
        line_.integer(value);
    }
    void mover(std::string_view name, const Mover& mover, Role) override {
        field(name);
        line_.raw('{');
        line_.mover_fields(mover);
        line_.raw('}');
    }
    void begin_pool(std::string_view name, Role) override {
        field(name);
        line_.raw('[');
        first_object_ = true;
    }
    void begin_object(int32_t slot) override {
        line_.raw(first_object_ ? "{" : ",{");
        first_object_ = false;
        after_field_ = false;
        if (slot != 0) {
            field("slot");
            line_.integer(slot);
        }
    }
    void object_mover(const Mover& mover) override {
        if (after_field_) {
            line_.raw(',');
        }
        line_.mover_fields(mover);
        after_field_ = true;
    }
    void end_object() override {
        line_.raw('}');
        after_field_ = true;
    }
    void end_pool() override {
        line_.raw(']');
        after_field_ = true;
    }

   private:
    void field(std::string_view name) {
        line_.raw(after_field_ ? ",\"" : "\"");
        line_.raw(name);
        line_.raw("\":");
        after_field_ = true;
    }

    JsonText& line_;
    bool after_field_ = true;  // the frame number comes first
    bool first_object_ = true;
};

class Trace {
   public:
    explicit Trace(const Program& program) : program_(program) {}

    // Each frame's line goes to the stream as it is made, so that a write
    // that fails (a full disk, a closed pipe) ends the run at once. False
    // then, with errno saying why.
    bool write_line(int32_t frame) {
        line_.clear();
        line_.raw("{\"frame\":");
        line_.integer(frame);
        TraceFields fields(line_);
        program_.describe(fields);
        line_.raw(",\"texts\":[");
        line_.raw(texts.view());
        line_.raw("]}\n");
        texts.clear();
        return write_trace(line_.view());
    }

   private:
    const Program& program_;
    JsonText line_{1 << 16};
};

// The machine's steady clock, the one the program's own backend reads, so
// that a run without --seed places the chasers as the program would now.
double steady_seconds() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since).count();
}

void report(const std::string& message) { std::fprintf(stderr, "replay: %s\n", message.c_str()); }

std::string trace_name(const Options& options) {
    return options.trace_path == "-" ? "standard output" : in_quotes(options.trace_path);
}

int fail(const std::string& message) {
    discard_animations();
    discard_outputs();
    report(message);
    return exit_output_failed;
}

int run(const Options& options, bool stdout_open) {
    std::string error;
    const int status = prepare_outputs(options, stdout_open, error);
    if (status != 0) {
        report(error);
        return status;
    }
    prepare_animations(options);
    const bool traced = tracing();
    const Program& program = *options.program;
    Trace trace(program);

    // Set before the start-up, whose set-up may seed from the clock.
    headless_set_clock(steady_seconds());
    if (traced) {
        set_text_observer(record_text);
    }
    start_up(program, options.has_seed ? std::optional<uint32_t>(options.seed) : std::nullopt);
    ExperimentScript experiment(options, program.experiments);
    experiment.before_frame(0);
    program_body = program.frame_body;
    if (traced && !trace.write_line(0)) {
        return fail("cannot write the trace to " + trace_name(options) + ": " +
                    std::strerror(errno));
    }

    // Frame k's body polls the keys the script holds in frame k, and Esc held
    // there ends the run after frame k, as the Esc poll after its wait would.
    host::KeyScript script(static_cast<int32_t>(2 * options.holds.size()));
    if (!script.assign(std::span<const host::KeyHold>(options.holds))) {
        return fail("the key holds do not form a script");
    }
    host::KeyPlayer player(script);

    size_t next_png = 0;
    for (int32_t frame = 1; frame <= options.frames; ++frame) {
        const uint8_t keys = player.next_frame();
        experiment.before_frame(frame);
        run_frame(recorded_frame_body, host::input_of_keys(keys));
        if (traced && !trace.write_line(frame)) {
            return fail("cannot write the trace to " + trace_name(options) + ": " +
                        std::strerror(errno));
        }
        for (; next_png < options.pngs.size() && options.pngs[next_png].frame == frame;
             ++next_png) {
            if (!write_picture(next_png, page_pixels(drawn_page), error)) {
                return fail(error);
            }
        }
        if (!add_to_animations(frame, page_pixels(drawn_page), error)) {
            return fail(error);
        }
        if ((keys & esc_bit) != 0) {
            break;
        }
    }

    if (!commit_outputs(error)) {
        return fail(error);
    }
    return 0;
}

}  // namespace

}  // namespace replay

int main(int argc, char** argv) {
    // A closed pipe is a write error like any other, reported and ended on.
    std::signal(SIGPIPE, SIG_IGN);
    const posix::StandardDescriptors found = posix::open_closed_standard_descriptors();
    if (found.failed >= 0) {
        std::fprintf(stderr, "replay: cannot open /dev/null in place of closed descriptor %d: %s\n",
                     found.failed, std::strerror(found.error));
        return replay::exit_output_failed;
    }
    const bool stdout_open = !found.was_closed[STDOUT_FILENO];
    try {
        replay::Options options;
        std::string error;
        switch (replay::parse_command_line(argc, argv, options, error)) {
            case replay::ParseResult::help:
                std::fputs(replay::usage_text(), stdout);
                return std::fflush(stdout) == 0 ? 0 : replay::exit_output_failed;
            case replay::ParseResult::error:
                replay::report(error);
                return replay::exit_bad_command_line;
            case replay::ParseResult::out_of_memory:
                replay::report(error);
                return replay::exit_output_failed;
            case replay::ParseResult::run:
                break;
        }
        return replay::run(options, stdout_open);
    } catch (const std::bad_alloc&) {
        replay::discard_animations();
        replay::discard_outputs();
        std::fputs("replay: out of memory\n", stderr);
        return replay::exit_output_failed;
    } catch (const std::exception& e) {
        replay::discard_animations();
        replay::discard_outputs();
        std::fprintf(stderr, "replay: %s\n", e.what());
        return replay::exit_output_failed;
    }
}
