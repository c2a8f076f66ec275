// The browser backend, on emscripten's own HTML5 calls: the visible page is
// copied unscaled into a 640 x 480 canvas, keys are read by physical key
// (KeyboardEvent.code) into the same scan codes as on the desktop, and the
// frame cycle's sleep hands control back to the browser (asyncify), which is
// when the canvas is painted and key events are delivered. Everything runs on
// the page's one thread, so the event handlers below can only run while the
// program sleeps: between frames, as the screen lock requires.
//
// Keys reach the program only while its canvas has the focus; everywhere else
// they are the page's. The page's on-screen key pad holds the same scan codes
// through steering_pad_key.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdlib>
#include <string_view>

#include "display/display.h"
#include "display/platform.h"
#include "display/scan_codes.h"
#include "platform/web/web_platform.h"

namespace {

using scan_codes::Key;
using scan_codes::keys;

constexpr int escape_row = scan_codes::row_of_dom_code("Escape");
static_assert(escape_row >= 0);

constexpr bool codes_fit_events() {
    for (const Key& k : keys) {
        if (k.dom_code.size() >= EM_HTML5_SHORT_STRING_LEN_BYTES) {
            return false;
        }
    }
    return true;
}
static_assert(codes_fit_events(), "a KeyboardEvent.code longer than emscripten passes on");

constexpr bool mapping_is(std::string_view dom_code, uint8_t code) {
    const int row = scan_codes::row_of_dom_code(dom_code);
    return row >= 0 && keys[row].code == code;
}
// The keys the programs poll, and the keypad keys that must stand in for them
// (or must not: keypad 1 and 2 are not the AI keys).
static_assert(mapping_is("Escape", 1) && mapping_is("Digit1", 2) && mapping_is("Digit2", 3) &&
              mapping_is("Space", 57) && mapping_is("ArrowUp", 72) && mapping_is("Numpad8", 72) &&
              mapping_is("ArrowLeft", 75) && mapping_is("Numpad4", 75) &&
              mapping_is("ArrowRight", 77) && mapping_is("Numpad6", 77) &&
              mapping_is("Numpad1", 79) && mapping_is("Numpad2", 80));

// Which physical keys are down, as the key events since the last release of
// everything tell it. Kept per physical key rather than per scan code, so that
// letting go of keypad 4 while Left is still held leaves code 75 held.
bool pending_down[scan_codes::key_count];
// The key pad's keys held by a finger or the mouse, by scan code.
bool pad_down[128];
// Keys that went down since the last frame took its keys, by scan code. A tap
// that is over before the next frame runs still counts as held in that frame,
// however long the page waits before it (slow motion, a pause and a Step):
// otherwise which taps count would depend on when the samples fall. The
// desktop programs see only what is down at each sample.
bool went_down[128];

// The yield of the last sleep, on the clock below: a run of frames that never
// sleeps must still let the page breathe now and then.
double last_yield = 0.0;
constexpr double longest_without_yield = 0.25;

int32_t page_pixel_count = 0;
const uint32_t* shown_pixels = nullptr;

// Frames run again to a chosen frame are neither shown nor waited for, and
// read their keys from the script they are run with.
bool running_unseen = false;
bool scripted_held[128];

// The bodies below are JavaScript, which clang-format would take for C++.
// clang-format off
EM_JS(double, web_clock_ms, (), {
    // Counted from the page's time origin, so it is steady during a run and
    // its whole seconds differ from one run to the next (they seed pursuit).
    return performance.timeOrigin + performance.now();
});

EM_JS(void, web_open_canvas, (int width, int height), {
    var canvas = Module['canvas'];
    if (!canvas) return;
    canvas.width = width;
    canvas.height = height;
    var context = canvas.getContext('2d', {alpha: false});
    var image = context.createImageData(width, height);
    Module['webScreen'] = {
        context: context,
        image: image,
        pixels: new Uint32Array(image.data.buffer),
    };
});

// 0xAARRGGBB words in, RGBA bytes out (a little-endian 0xAABBGGRR word); the
// alpha byte of a page has no say in what is shown.
EM_JS(void, web_present, (const uint32_t* page, int count), {
    var screen = Module['webScreen'];
    if (!screen) return;
    var out = screen.pixels;
    var heap = HEAPU32;
    var base = page >> 2;
    for (var i = 0; i < count; ++i) {
        var v = heap[base + i];
        out[i] = 0xFF000000 | ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >>> 16) & 0xFF);
    }
    screen.context.putImageData(screen.image, 0, 0);
});

// Resolved by the timer or by web_wake_page, whichever comes first.
EM_ASYNC_JS(void, web_wait_page, (double ms), {
    await new Promise(function (resolve) {
        var timer = ms >= 0 ? setTimeout(done, ms) : 0;
        function done() {
            clearTimeout(timer);
            Module['wakeProgram'] = null;
            resolve();
        }
        Module['wakeProgram'] = done;
    });
});

EM_JS(void, web_wake_page, (), {
    if (Module['wakeProgram']) Module['wakeProgram']();
});

EM_JS(void, web_tell_ended, (int status), {
    Module['webScreen'] = null;
    if (Module['onProgramEnd']) Module['onProgramEnd'](status);
});
// clang-format on

// Only the keyboard's keys: the pad's are held by pointers, which say
// themselves when they let go. Taps already made still count.
void release_all_keys() {
    for (bool& down : pending_down) {
        down = false;
    }
}

// The keys of the pad, which the page names by scan code.
bool is_pad_key(int32_t code) {
    for (const int32_t pad_key :
         {key::esc, key::one, key::two, key::space, key::up, key::left, key::right}) {
        if (code == pad_key) {
            return true;
        }
    }
    return false;
}

// The browser's own use of a key that the programs read (scrolling, pressing
// a focused button) is cancelled; Tab, the function keys and every shortcut
// with Ctrl, Alt or Meta keep working.
bool page_keeps_key(const EmscriptenKeyboardEvent& event, std::string_view dom_code) {
    if (event.ctrlKey || event.altKey || event.metaKey) {
        return true;
    }
    return dom_code == "Tab" ||
           (dom_code.size() >= 2 && dom_code[0] == 'F' && dom_code[1] >= '0' && dom_code[1] <= '9');
}

EM_BOOL on_key(int event_type, const EmscriptenKeyboardEvent* event, void*) {
    const int row = scan_codes::row_of_dom_code(event->code);
    if (row < 0) {
        return EM_FALSE;
    }
    const bool down = event_type == EMSCRIPTEN_EVENT_KEYDOWN;
    pending_down[row] = down;
    if (down) {
        went_down[keys[row].code] = true;
    }
    if (down && row == escape_row) {
        web_wake_page();  // a program held between frames ends without waiting for a control
    }
    return page_keeps_key(*event, keys[row].dom_code) ? EM_FALSE : EM_TRUE;
}

// Losing or gaining the focus (the window's, or the canvas's to the rest of
// the page), or the page being hidden or shown again: keys let go meanwhile
// send no key-up here, so every key reads as released until a key event says
// otherwise.
EM_BOOL on_focus(int, const EmscriptenFocusEvent*, void*) {
    release_all_keys();
    return EM_FALSE;
}

EM_BOOL on_visibility(int, const EmscriptenVisibilityChangeEvent*, void*) {
    release_all_keys();
    return EM_FALSE;
}

void yield_to_page(int32_t ms) {
    emscripten_sleep(static_cast<unsigned int>(ms));
    last_yield = platform_clock_seconds();
}

}  // namespace

void web_wait(double until_seconds) {
    double ms = -1.0;
    if (until_seconds >= 0.0) {
        ms = (until_seconds - platform_clock_seconds()) * 1000.0;
        if (!(ms > 0.0)) {
            ms = 0.0;
        }
    }
    web_wait_page(ms);
    // A promise resumes the program outside emscripten's handling of the
    // program's end, which would then reach the page as an error; one timer
    // hop puts the rest of the frame back under it.
    emscripten_sleep(0);
    last_yield = platform_clock_seconds();
}

void web_wake() { web_wake_page(); }

void web_run_unseen(bool on) { running_unseen = on; }

bool web_running_unseen() { return running_unseen; }

void web_script_keys(const bool held[128]) {
    for (int i = 0; i < 128; ++i) {
        scripted_held[i] = held[i];
    }
}

bool web_escape_down() {
    return pending_down[escape_row] || pad_down[key::esc] || went_down[key::esc];
}

void web_frame_took_keys() {
    for (bool& down : went_down) {
        down = false;
    }
}

const uint32_t* web_shown_pixels() { return shown_pixels; }

void platform_open_screen(int32_t width, int32_t height, bool) {
    // A page has no display mode to change: full screen is the user's to ask
    // the browser for.
    page_pixel_count = width * height;
    web_open_canvas(width, height);
    release_all_keys();
    for (int32_t code = 0; code < 128; ++code) {
        pad_down[code] = false;
        went_down[code] = false;
    }
    const char* window_target = EMSCRIPTEN_EVENT_TARGET_WINDOW;
    const char* canvas_target = "#screen";
    emscripten_set_keydown_callback(canvas_target, nullptr, EM_FALSE, on_key);
    emscripten_set_keyup_callback(canvas_target, nullptr, EM_FALSE, on_key);
    // A key let go after the focus has left the canvas sends its key-up
    // elsewhere.
    emscripten_set_focusout_callback(canvas_target, nullptr, EM_FALSE, on_focus);
    // Not in the capture phase: the focus moving between the page's own
    // elements is no loss of the window's focus.
    emscripten_set_blur_callback(window_target, nullptr, EM_FALSE, on_focus);
    emscripten_set_focus_callback(window_target, nullptr, EM_FALSE, on_focus);
    emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, on_visibility);
    last_yield = platform_clock_seconds();
}

bool platform_show_page(const uint32_t* pixels, const uint64_t*) {
    // The page's view reads the shown pixels again (web_shown_pixels).
    if (running_unseen) {
        return false;
    }
    shown_pixels = pixels;
    web_present(pixels, page_pixel_count);
    return false;
}

FrameInput platform_sample_keyboard() {
    if (platform_clock_seconds() - last_yield > longest_without_yield) {
        yield_to_page(0);
    }
    FrameInput input = no_keys;
    for (int i = 0; i < key_count; ++i) {
        input.hold(i, running_unseen && scripted_held[i]);
    }
    if (running_unseen) {
        return input;
    }
    for (int i = 0; i < scan_codes::key_count; ++i) {
        if (pending_down[i]) {
            input.hold(keys[i].code, true);
        }
    }
    for (int i = 0; i < 128; ++i) {
        if (pad_down[i] || went_down[i]) {
            input.hold(i, true);
        }
    }
    return input;
}

double platform_clock_seconds() { return web_clock_ms() / 1000.0; }

void platform_sleep_ms(int32_t ms) {
    if (ms > 0 && !running_unseen) {
        yield_to_page(ms);
    }
}

extern "C" {

// The page's key pad: a key goes down while a finger or the mouse holds it.
// Only the keys the programs read; any other code changes nothing.
EMSCRIPTEN_KEEPALIVE void steering_pad_key(int32_t code, int32_t down) {
    if (!is_pad_key(code)) {
        return;
    }
    pad_down[code] = down != 0;
    if (down != 0) {
        went_down[code] = true;
        if (code == key::esc) {
            web_wake_page();
        }
    }
}

}  // extern "C"

void platform_end_program(int32_t status) {
    emscripten_html5_remove_all_event_listeners();
    release_all_keys();
    web_tell_ended(status);
    // Runs the exit processing and stops the program where it stands; the
    // page can start a new instance of the module.
    std::exit(status);
}
