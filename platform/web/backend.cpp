// The browser backend, on emscripten's own HTML5 calls: the visible page is
// copied unscaled into a 640 x 480 canvas, keys are read by physical key
// (KeyboardEvent.code) into the same scan codes as on the desktop, and the
// frame cycle's sleep hands control back to the browser (asyncify), which is
// when the canvas is painted and key events are delivered. Everything runs on
// the page's one thread, so the event handlers below can only run while the
// program sleeps: between frames, as the screen lock requires.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdlib>
#include <string_view>

#include "display/platform.h"
#include "platform/web/web_platform.h"

namespace {

struct KeyMapping {
    std::string_view code;  // KeyboardEvent.code: the key's place, not its label
    uint8_t scan_code;      // PC scan code set 1 make code; extended keys give their base code
};

// The same keys and codes as the desktop backend. KeyboardEvent.code names the
// keypad keys Numpad8, Numpad4 and Numpad6 whatever Num Lock says, so they
// share the arrows' codes as on a PC.
constexpr KeyMapping key_mappings[] = {
    {"Escape", 1},
    {"Digit1", 2},
    {"Digit2", 3},
    {"Digit3", 4},
    {"Digit4", 5},
    {"Digit5", 6},
    {"Digit6", 7},
    {"Digit7", 8},
    {"Digit8", 9},
    {"Digit9", 10},
    {"Digit0", 11},
    {"Minus", 12},
    {"Equal", 13},
    {"Backspace", 14},
    {"Tab", 15},
    {"KeyQ", 16},
    {"KeyW", 17},
    {"KeyE", 18},
    {"KeyR", 19},
    {"KeyT", 20},
    {"KeyY", 21},
    {"KeyU", 22},
    {"KeyI", 23},
    {"KeyO", 24},
    {"KeyP", 25},
    {"BracketLeft", 26},
    {"BracketRight", 27},
    {"Enter", 28},
    {"ControlLeft", 29},
    {"KeyA", 30},
    {"KeyS", 31},
    {"KeyD", 32},
    {"KeyF", 33},
    {"KeyG", 34},
    {"KeyH", 35},
    {"KeyJ", 36},
    {"KeyK", 37},
    {"KeyL", 38},
    {"Semicolon", 39},
    {"Quote", 40},
    {"Backquote", 41},
    {"ShiftLeft", 42},
    {"Backslash", 43},  // also the ISO key left of Return, which sits where \ does
    {"KeyZ", 44},
    {"KeyX", 45},
    {"KeyC", 46},
    {"KeyV", 47},
    {"KeyB", 48},
    {"KeyN", 49},
    {"KeyM", 50},
    {"Comma", 51},
    {"Period", 52},
    {"Slash", 53},
    {"ShiftRight", 54},
    {"NumpadMultiply", 55},
    {"AltLeft", 56},
    {"Space", 57},
    {"CapsLock", 58},
    {"F1", 59},
    {"F2", 60},
    {"F3", 61},
    {"F4", 62},
    {"F5", 63},
    {"F6", 64},
    {"F7", 65},
    {"F8", 66},
    {"F9", 67},
    {"F10", 68},
    {"NumLock", 69},
    {"ScrollLock", 70},
    {"Numpad7", 71},
    {"Numpad8", 72},
    {"Numpad9", 73},
    {"NumpadSubtract", 74},
    {"Numpad4", 75},
    {"Numpad5", 76},
    {"Numpad6", 77},
    {"NumpadAdd", 78},
    {"Numpad1", 79},
    {"Numpad2", 80},
    {"Numpad3", 81},
    {"Numpad0", 82},
    {"NumpadDecimal", 83},
    {"IntlBackslash", 86},  // the ISO key between left Shift and Z
    {"F11", 87},
    {"F12", 88},
    {"ArrowUp", 72},
    {"ArrowLeft", 75},
    {"ArrowRight", 77},
    {"ArrowDown", 80},
    {"Home", 71},
    {"End", 79},
    {"PageUp", 73},
    {"PageDown", 81},
    {"Insert", 82},
    {"Delete", 83},
    {"ControlRight", 29},
    {"AltRight", 56},
    {"NumpadEnter", 28},
    {"NumpadDivide", 53},
    {"MetaLeft", 91},
    {"MetaRight", 92},
    {"OSLeft", 91},  // what older browsers call the Meta keys
    {"OSRight", 92},
    {"ContextMenu", 93},
};

constexpr size_t mapping_count = sizeof key_mappings / sizeof key_mappings[0];
constexpr size_t escape_mapping = 0;
static_assert(key_mappings[escape_mapping].code == "Escape");

constexpr bool mappings_fit() {
    for (const KeyMapping& m : key_mappings) {
        if (m.scan_code == 0 || m.scan_code >= 128 || m.code.empty() ||
            m.code.size() >= EM_HTML5_SHORT_STRING_LEN_BYTES) {
            return false;
        }
    }
    return true;
}
static_assert(mappings_fit(), "every mapped key needs a code from 1 to 127");

constexpr bool mapping_is(std::string_view code, uint8_t scan_code) {
    for (const KeyMapping& m : key_mappings) {
        if (m.code == code) {
            return m.scan_code == scan_code;
        }
    }
    return false;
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
bool pending_down[mapping_count];

// The yield of the last sleep, on the clock below: a run of frames that never
// sleeps must still let the page breathe now and then.
double last_yield = 0.0;
constexpr double longest_without_yield = 0.25;

int32_t page_pixel_count = 0;
const uint32_t* shown_pixels = nullptr;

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

void release_all_keys() {
    for (bool& down : pending_down) {
        down = false;
    }
}

const KeyMapping* mapping_for(const char* code) {
    const std::string_view wanted(code);
    for (const KeyMapping& m : key_mappings) {
        if (m.code == wanted) {
            return &m;
        }
    }
    return nullptr;
}

// The browser's own use of a key that the programs read (scrolling, pressing
// a focused button) is cancelled; Tab, the function keys and every shortcut
// with Ctrl, Alt or Meta keep working.
bool page_keeps_key(const EmscriptenKeyboardEvent& event, const KeyMapping& m) {
    if (event.ctrlKey || event.altKey || event.metaKey) {
        return true;
    }
    return m.code == "Tab" ||
           (m.code.size() >= 2 && m.code[0] == 'F' && m.code[1] >= '0' && m.code[1] <= '9');
}

EM_BOOL on_key(int event_type, const EmscriptenKeyboardEvent* event, void*) {
    const KeyMapping* m = mapping_for(event->code);
    if (m == nullptr) {
        return EM_FALSE;
    }
    const bool down = event_type == EMSCRIPTEN_EVENT_KEYDOWN;
    pending_down[m - key_mappings] = down;
    if (down && m == &key_mappings[escape_mapping]) {
        web_wake_page();  // a program held between frames ends without waiting for a control
    }
    return page_keeps_key(*event, *m) ? EM_FALSE : EM_TRUE;
}

// Losing or gaining the focus, or the page being hidden or shown again: keys
// let go meanwhile send no key-up here, so every key reads as released until
// a key event says otherwise.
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

bool web_escape_down() { return pending_down[escape_mapping]; }

const uint32_t* web_shown_pixels() { return shown_pixels; }

void platform_open_screen(int32_t width, int32_t height, bool) {
    // A page has no display mode to change: full screen is the user's to ask
    // the browser for.
    page_pixel_count = width * height;
    web_open_canvas(width, height);
    release_all_keys();
    const char* window_target = EMSCRIPTEN_EVENT_TARGET_WINDOW;
    emscripten_set_keydown_callback(window_target, nullptr, EM_TRUE, on_key);
    emscripten_set_keyup_callback(window_target, nullptr, EM_TRUE, on_key);
    // Not in the capture phase: the focus moving between the page's own
    // elements is no loss of the focus.
    emscripten_set_blur_callback(window_target, nullptr, EM_FALSE, on_focus);
    emscripten_set_focus_callback(window_target, nullptr, EM_FALSE, on_focus);
    emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, on_visibility);
    last_yield = platform_clock_seconds();
}

void platform_show_page(const uint32_t* pixels, const uint64_t*) {
    shown_pixels = pixels;
    web_present(pixels, page_pixel_count);
}

void platform_sample_keyboard(bool held[128]) {
    if (platform_clock_seconds() - last_yield > longest_without_yield) {
        yield_to_page(0);
    }
    for (int i = 0; i < 128; ++i) {
        held[i] = false;
    }
    for (size_t i = 0; i < mapping_count; ++i) {
        if (pending_down[i]) {
            held[key_mappings[i].scan_code] = true;
        }
    }
}

double platform_clock_seconds() { return web_clock_ms() / 1000.0; }

void platform_sleep_ms(int32_t ms) {
    if (ms > 0) {
        yield_to_page(ms);
    }
}

void platform_end_program(int32_t status) {
    emscripten_html5_remove_all_event_listeners();
    release_all_keys();
    web_tell_ended(status);
    // Runs the exit processing and stops the program where it stands; the
    // page can start a new instance of the module.
    std::exit(status);
}
