// The browser build's entry point: one module that runs either program. The
// page names the program as the first argument and sets, on the module, what
// the desktop programs never take:
//   seed     pursuit places its chasers from this seed, which the page picked
//            or took from its address, instead of from the clock
//   pauseAt  the program holds still once this many frames have run
//   turnStep, speedHalves
//            tracking's pursuer starts with this experiment (platform/web/
//            experiment.h) instead of the program's own values
//   openAt   the program is run unseen to this frame with the keys of
//            Module.script and the experiment's changes of
//            Module.experimentScript, and held there (a shared address, a reload)
// Between frames the page's controls may hold or slow the program; the
// frames themselves are the desktop program's, step for step.
#include <emscripten.h>

#include <cstdint>

#include <optional>

#include "display/display.h"
#include "display/frame_cycle.h"
#include "display/platform.h"
#include "platform/web/experiment.h"
#include "platform/web/key_record.h"
#include "platform/web/playback.h"
#include "platform/web/timeline.h"
#include "platform/web/view.h"
#include "platform/web/web_platform.h"
#include "programs/registry.h"

namespace {

// The bodies below are JavaScript, which clang-format would take for C++.
// clang-format off

// A whole number the page set on the module, or -1 when it is absent or not one.
EM_JS(double, page_number, (const char* name), {
    var number = Module[UTF8ToString(name)];
    if (typeof number !== 'number' || !Number.isInteger(number) || number < 0) {
        return -1;
    }
    return number;
});

EM_JS(void, tell_frames_run, (int32_t frames), { Module['framesRun'] = frames; });

EM_JS(void, tell_moved, (int32_t frames), {
    Module['framesRun'] = frames;
    if (Module['onMoved']) Module['onMoved'](frames);
});

EM_JS(void, tell_pictures_done, (int32_t frames), {
    if (Module['onPicturesDone']) Module['onPicturesDone'](frames);
});

EM_JS(void, tell_run_goes_on, (int32_t from), {
    if (Module['onRunGoesOn']) Module['onRunGoesOn'](from);
});
// clang-format on

// The first program listed unless the page names another.
const Program* program = all_programs().front();
// Kept, so that every move of the timeline places the same chasers.
std::optional<uint32_t> given_seed;
int32_t frames_run = 0;
// The keyboard sample the next frame runs with: the one taken after the last
// frame's wait, or after the page's wait since.
FrameInput next_input = no_keys;
// The program was run unseen to frames_run and no frame has run since: the
// next one makes the run on screen part from the one recorded.
bool moved = false;

void counted_frame_body() {
    const bool seen = !web_running_unseen();
    if (moved && seen) {
        moved = false;
        tell_run_goes_on(frames_run);
    }
    apply_experiment(frames_run + 1);
    record_frame_keys(frames_run + 1);
    note_before_frame();
    program->frame_body();
    ++frames_run;
    note_after_frame(frames_run);
    if (seen) {
        tell_frames_run(frames_run);
    }
}

// A new run of the same program in the same screen: a fresh frame shell,
// the state reset and set up from the kept seed, and the experiment the run
// starts with (the page's values as they are now, which a move back to the
// start may have changed).
void set_up_program() {
    reset_frame_cycle();
    program->reset();
    if (given_seed.has_value() && program->set_up_with_seed != nullptr) {
        program->set_up_with_seed(*given_seed);
    } else {
        program->set_up();
    }
    start_experiment(*program, page_number("turnStep"), page_number("speedHalves"));
}

// Sets the program up again and runs it unseen to `frame`, where the wait
// that follows holds it. A move asked for meanwhile starts over.
void move_to(int32_t frame, const CaptureRequest* capture = nullptr) {
    web_run_unseen(true);
    do {
        set_up_program();
        frames_run = 0;
        start_view(*program);
    } while (!run_unseen(frame, counted_frame_body, capture) && take_move_request(frame));
    // The last frame's keys, as its sample would have read them.
    next_input = platform_sample_keyboard();
    web_run_unseen(false);
    moved = true;
    tell_moved(frames_run);
}

// An animation: the frames to its last picture run unseen, each picture
// handed over, and then the frame held before is held again. A move asked
// for meanwhile wins; the pictures stop short and the page is told so.
void capture(const CaptureRequest& request) {
    const int32_t held = frames_run;
    move_to(request.last, &request);
    tell_pictures_done(frames_run);
    if (!move_pending()) {
        move_to(held);
    }
}

// The frame cycle of run_program, with the page's waits between frames.
// After a wait the keyboard is sampled again, as at the end of any frame's
// wait: Esc down then ends the program after the frame that has run, and the
// other keys count from the next frame.
// A move of the timeline is taken after a wait, in place of the next frame.
[[noreturn]] void run_frames(bool opened_at_frame) {
    bool ended = !opened_at_frame && run_sampled_frame(counted_frame_body, next_input);
    while (!ended) {
        const bool waited = wait_between_frames(frames_run, frame_start_seconds());
        int32_t frame = 0;
        if (take_move_request(frame)) {
            move_to(frame);
            continue;
        }
        CaptureRequest request{};
        if (take_capture_request(request)) {
            capture(request);
            continue;
        }
        if (waited) {
            next_input = platform_sample_keyboard();
            if (next_input.down(key::esc)) {
                break;
            }
        }
        ended = run_sampled_frame(counted_frame_body, next_input);
    }
    record_escape(frames_run);
    platform_end_program(0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && program_named(argv[1]) != nullptr) {
        program = program_named(argv[1]);
    }

    const double page_seed = page_number("seed");
    const double pause = page_number("pauseAt");
    if (pause >= 1 && pause <= 2147483647.0) {
        pause_after_frame(static_cast<int32_t>(pause));
    }
    const double open_at = page_number("openAt");
    const bool opened_at_frame = open_at >= 0 && open_at <= 2147483647.0;
    if (opened_at_frame) {
        ask_move(static_cast<int32_t>(open_at));
    }

    if (page_seed >= 0 && page_seed <= 4294967295.0) {
        given_seed = static_cast<uint32_t>(page_seed);
    }
    start_up(*program, given_seed);
    start_experiment(*program, page_number("turnStep"), page_number("speedHalves"));
    start_view(*program);
    run_frames(opened_at_frame);
}
