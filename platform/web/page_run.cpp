// The module's side of the page: one run of one program at a time (the
// host's RecordedRun, with every frame's input and experiment recorded, and
// checkpoints for seeks), stepped by the page with each frame's keyboard
// sample. The page owns the pacing, the pauses, the timeline and the keys;
// the run owns the program's state and what it recorded.
#include <emscripten.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "display/read_back.h"
#include "host/recorded_run.h"
#include "platform/web/canvas_page.h"
#include "platform/web/drawn_texts.h"
#include "platform/web/view.h"
#include "programs/registry.h"

namespace {

// The program as the run runs it: its own record, with the view noted
// around each frame body, however the frame is run.
Program observed{};
const Program* chosen = nullptr;
host::RecordedRun* run = nullptr;

void observed_frame_body() {
    note_before_frame();
    begin_frame_texts(run->frame() + 1);
    chosen->frame_body();
    end_frame_texts();
    note_after_frame(run->frame() + 1);
}

// The page's room for handing over a record: [frame, keys] pairs, then
// [frame, turn step, speed halves] triples; and the record as the run takes it.
int32_t handed[5 * host::most_key_changes];
host::KeyChange handed_keys[host::most_key_changes];
host::ExperimentChange handed_experiments[host::most_key_changes];

}  // namespace

extern "C" {

// A new run of the program at `program_number` in the registry, from `seed`
// (where it takes one; negative: none), with the experiment's values
// (negative: the program's own) from frame 1. 0 for a number that names no
// program, or another program than the module's first run.
EMSCRIPTEN_KEEPALIVE int32_t steering_start(int32_t program_number, double seed, int32_t turn_step,
                                            int32_t speed_halves) {
    const auto programs = all_programs();
    if (program_number < 0 || program_number >= static_cast<int32_t>(programs.size())) {
        return 0;
    }
    if (chosen == nullptr) {
        // Made once: a page runs the program its address names, and a new
        // run of it starts this one again.
        chosen = programs[program_number];
        collect_drawn_texts();
        observed = *chosen;
        observed.frame_body = observed_frame_body;
        run = new host::RecordedRun(observed);
    } else if (chosen != programs[program_number]) {
        return 0;
    }
    std::optional<uint32_t> given;
    if (seed >= 0 && seed <= 4294967295.0) {
        given = static_cast<uint32_t>(seed);
    }
    run->start(given);
    start_view(*chosen);
    if (const Experiments* experiments = chosen->experiments; experiments != nullptr) {
        Experiment values = experiments->own;
        if (turn_step >= 0)
            values.turn_step = turn_step;
        if (speed_halves >= 0)
            values.speed_halves = speed_halves;
        if (values != experiments->own) {
            run->set_experiment(values);
        }
    }
    return 1;
}

// Runs the next frame with the page's sample of the keyboard: the held scan
// codes, bit c % 32 of word c / 32. The frame reached; the same frame when
// none could run (the run has ended, or its record is full).
EMSCRIPTEN_KEEPALIVE int32_t steering_frame(uint32_t codes_0, uint32_t codes_1, uint32_t codes_2,
                                            uint32_t codes_3) {
    const FrameInput input = {
        {codes_0 | uint64_t{codes_1} << 32, codes_2 | uint64_t{codes_3} << 32}};
    run->step(input);
    return run->frame();
}

// Esc, sampled after the current frame: the run ends with it. 1 when it
// has; 0 at frame 0, where no frame has run to end with.
EMSCRIPTEN_KEEPALIVE int32_t steering_end() { return run->end() ? 1 : 0; }

EMSCRIPTEN_KEEPALIVE int32_t steering_ended() { return run->ended() ? 1 : 0; }

// Shows frame `frame` of what the run recorded; the frame reached.
EMSCRIPTEN_KEEPALIVE int32_t steering_seek(int32_t frame) { return run->seek(frame); }

EMSCRIPTEN_KEEPALIVE int32_t steering_current_frame() { return run->frame(); }

EMSCRIPTEN_KEEPALIVE int32_t steering_last_frame() { return run->last_frame(); }

// The frame's page in the canvas's byte order, converted where it changed.
EMSCRIPTEN_KEEPALIVE const uint32_t* steering_present() {
    const int32_t page = work_page_number();
    return keep_canvas_page(page_pixels(page), page_drawn_blocks(page));
}

// The frame's page as the program drew it (0xAARRGGBB), for a picture.
EMSCRIPTEN_KEEPALIVE const uint32_t* steering_page() { return run->page(); }

// The view after the current frame (view_layout.h).
EMSCRIPTEN_KEEPALIVE const double* steering_view() { return view_after(run->frame()); }

// Runs the frames before the current one again, up to `frames` of them, so
// that the plot has them all after a seek: the canvas is not touched.
EMSCRIPTEN_KEEPALIVE void steering_fill_history(int32_t frames) {
    const int32_t shown = run->frame();
    run->seek(shown > frames ? shown - frames : 0);
    while (run->frame() < shown) {
        run->seek(run->frame() + 1);
    }
}

// Where the page writes a record to hand over: room for most_key_changes
// key pairs, then as many experiment triples.
EMSCRIPTEN_KEEPALIVE int32_t* steering_handed() { return handed; }

// Takes the record the page wrote in place of the run's own, from the
// start: `key_pairs` [frame, keys] pairs and `experiment_triples` triples
// after them, up to frame `last_frame`. Seeks then run its frames. 0, with
// nothing taken, when it is not one (out of frame order, too long, values
// out of bounds).
EMSCRIPTEN_KEEPALIVE int32_t steering_load(int32_t key_pairs, int32_t experiment_triples,
                                           int32_t last_frame) {
    if (key_pairs < 0 || key_pairs > host::most_key_changes || experiment_triples < 0 ||
        experiment_triples > host::most_key_changes) {
        return 0;
    }
    for (int32_t i = 0; i < key_pairs; ++i) {
        handed_keys[i] = {handed[2 * i], static_cast<uint8_t>(handed[2 * i + 1] & 0x7f)};
    }
    const int32_t* triples = handed + 2 * key_pairs;
    for (int32_t i = 0; i < experiment_triples; ++i) {
        handed_experiments[i] = {triples[3 * i], {triples[3 * i + 1], triples[3 * i + 2]}};
    }
    return run->load({handed_keys, static_cast<size_t>(key_pairs)},
                     {handed_experiments, static_cast<size_t>(experiment_triples)}, last_frame)
               ? 1
               : 0;
}

// Brings back the frames the run dropped when it last went on from an
// earlier frame; 1 when there were some, and the run then shows the frame it
// was at (or the last one recorded, where that is before it).
EMSCRIPTEN_KEEPALIVE int32_t steering_restore_tail() { return run->restore_tail() ? 1 : 0; }

// From the next frame on, the pursuer turns `turn_step` whole degrees and
// moves `speed_halves` half pixels a frame. 1 when taken; 0 for a program
// that allows no experiment or for values outside its bounds.
EMSCRIPTEN_KEEPALIVE int32_t steering_set_experiment(int32_t turn_step, int32_t speed_halves) {
    return run->set_experiment({turn_step, speed_halves}) ? 1 : 0;
}

// What the run recorded, for the page's address and key script: its key
// changes as [frame, keys] pairs, then its experiment changes as [frame,
// turn step, speed halves] triples, written to the handed room; the number
// of key pairs (the triples' count is steering_recorded_experiments).
EMSCRIPTEN_KEEPALIVE int32_t steering_recorded_keys() {
    const auto changes = run->keys().changes();
    int32_t i = 0;
    for (const host::KeyChange& change : changes) {
        handed[2 * i] = change.frame;
        handed[2 * i + 1] = change.keys;
        ++i;
    }
    int32_t* triples = handed + 2 * i;
    int32_t j = 0;
    for (const host::ExperimentChange& change : run->experiment_changes()) {
        triples[3 * j] = change.frame;
        triples[3 * j + 1] = change.values.turn_step;
        triples[3 * j + 2] = change.values.speed_halves;
        ++j;
    }
    return i;
}

EMSCRIPTEN_KEEPALIVE int32_t steering_recorded_experiments() {
    return static_cast<int32_t>(run->experiment_changes().size());
}

}  // extern "C"
