// The desktop backend on SDL2: one window (or the whole display at 640 x 480),
// the keyboard by physical key, a steady clock and a plain sleep. Everything
// runs on the program's one thread; the display core calls in here only
// while the screen is unlocked, so nothing here needs a lock.
#include <SDL.h>
#include <SDL_syswm.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "display/frame_count_x11.h"
#include "display/platform.h"

namespace {

struct KeyMapping {
    SDL_Scancode scancode;
    uint8_t code;  // PC scan code set 1 make code; extended keys give their base code
};

// SDL scancodes name physical keys, so keypad 8, 4 and 6 arrive as the same
// keys whatever Num Lock says, and share the arrows' codes as on a PC.
constexpr KeyMapping key_mappings[] = {
    {SDL_SCANCODE_ESCAPE, 1},
    {SDL_SCANCODE_1, 2},
    {SDL_SCANCODE_2, 3},
    {SDL_SCANCODE_3, 4},
    {SDL_SCANCODE_4, 5},
    {SDL_SCANCODE_5, 6},
    {SDL_SCANCODE_6, 7},
    {SDL_SCANCODE_7, 8},
    {SDL_SCANCODE_8, 9},
    {SDL_SCANCODE_9, 10},
    {SDL_SCANCODE_0, 11},
    {SDL_SCANCODE_MINUS, 12},
    {SDL_SCANCODE_EQUALS, 13},
    {SDL_SCANCODE_BACKSPACE, 14},
    {SDL_SCANCODE_TAB, 15},
    {SDL_SCANCODE_Q, 16},
    {SDL_SCANCODE_W, 17},
    {SDL_SCANCODE_E, 18},
    {SDL_SCANCODE_R, 19},
    {SDL_SCANCODE_T, 20},
    {SDL_SCANCODE_Y, 21},
    {SDL_SCANCODE_U, 22},
    {SDL_SCANCODE_I, 23},
    {SDL_SCANCODE_O, 24},
    {SDL_SCANCODE_P, 25},
    {SDL_SCANCODE_LEFTBRACKET, 26},
    {SDL_SCANCODE_RIGHTBRACKET, 27},
    {SDL_SCANCODE_RETURN, 28},
    {SDL_SCANCODE_LCTRL, 29},
    {SDL_SCANCODE_A, 30},
    {SDL_SCANCODE_S, 31},
    {SDL_SCANCODE_D, 32},
    {SDL_SCANCODE_F, 33},
    {SDL_SCANCODE_G, 34},
    {SDL_SCANCODE_H, 35},
    {SDL_SCANCODE_J, 36},
    {SDL_SCANCODE_K, 37},
    {SDL_SCANCODE_L, 38},
    {SDL_SCANCODE_SEMICOLON, 39},
    {SDL_SCANCODE_APOSTROPHE, 40},
    {SDL_SCANCODE_GRAVE, 41},
    {SDL_SCANCODE_LSHIFT, 42},
    {SDL_SCANCODE_BACKSLASH, 43},
    {SDL_SCANCODE_NONUSHASH, 43},  // the ISO key left of Return sits where \ does
    {SDL_SCANCODE_Z, 44},
    {SDL_SCANCODE_X, 45},
    {SDL_SCANCODE_C, 46},
    {SDL_SCANCODE_V, 47},
    {SDL_SCANCODE_B, 48},
    {SDL_SCANCODE_N, 49},
    {SDL_SCANCODE_M, 50},
    {SDL_SCANCODE_COMMA, 51},
    {SDL_SCANCODE_PERIOD, 52},
    {SDL_SCANCODE_SLASH, 53},
    {SDL_SCANCODE_RSHIFT, 54},
    {SDL_SCANCODE_KP_MULTIPLY, 55},
    {SDL_SCANCODE_LALT, 56},
    {SDL_SCANCODE_SPACE, 57},
    {SDL_SCANCODE_CAPSLOCK, 58},
    {SDL_SCANCODE_F1, 59},
    {SDL_SCANCODE_F2, 60},
    {SDL_SCANCODE_F3, 61},
    {SDL_SCANCODE_F4, 62},
    {SDL_SCANCODE_F5, 63},
    {SDL_SCANCODE_F6, 64},
    {SDL_SCANCODE_F7, 65},
    {SDL_SCANCODE_F8, 66},
    {SDL_SCANCODE_F9, 67},
    {SDL_SCANCODE_F10, 68},
    {SDL_SCANCODE_NUMLOCKCLEAR, 69},
    {SDL_SCANCODE_SCROLLLOCK, 70},
    {SDL_SCANCODE_KP_7, 71},
    {SDL_SCANCODE_KP_8, 72},
    {SDL_SCANCODE_KP_9, 73},
    {SDL_SCANCODE_KP_MINUS, 74},
    {SDL_SCANCODE_KP_4, 75},
    {SDL_SCANCODE_KP_5, 76},
    {SDL_SCANCODE_KP_6, 77},
    {SDL_SCANCODE_KP_PLUS, 78},
    {SDL_SCANCODE_KP_1, 79},
    {SDL_SCANCODE_KP_2, 80},
    {SDL_SCANCODE_KP_3, 81},
    {SDL_SCANCODE_KP_0, 82},
    {SDL_SCANCODE_KP_PERIOD, 83},
    {SDL_SCANCODE_NONUSBACKSLASH, 86},  // the ISO key between left Shift and Z
    {SDL_SCANCODE_F11, 87},
    {SDL_SCANCODE_F12, 88},
    {SDL_SCANCODE_UP, 72},
    {SDL_SCANCODE_LEFT, 75},
    {SDL_SCANCODE_RIGHT, 77},
    {SDL_SCANCODE_DOWN, 80},
    {SDL_SCANCODE_HOME, 71},
    {SDL_SCANCODE_END, 79},
    {SDL_SCANCODE_PAGEUP, 73},
    {SDL_SCANCODE_PAGEDOWN, 81},
    {SDL_SCANCODE_INSERT, 82},
    {SDL_SCANCODE_DELETE, 83},
    {SDL_SCANCODE_RCTRL, 29},
    {SDL_SCANCODE_RALT, 56},
    {SDL_SCANCODE_KP_ENTER, 28},
    {SDL_SCANCODE_KP_DIVIDE, 53},
    {SDL_SCANCODE_LGUI, 91},
    {SDL_SCANCODE_RGUI, 92},
    {SDL_SCANCODE_APPLICATION, 93},
};

constexpr bool mappings_fit() {
    for (const KeyMapping& m : key_mappings) {
        if (m.code == 0 || m.code >= 128 || m.scancode <= SDL_SCANCODE_UNKNOWN ||
            m.scancode >= SDL_NUM_SCANCODES) {
            return false;
        }
    }
    return true;
}
static_assert(mappings_fit(), "every mapped key needs a code from 1 to 127");

constexpr bool mapping_is(SDL_Scancode scancode, uint8_t code) {
    for (const KeyMapping& m : key_mappings) {
        if (m.scancode == scancode) {
            return m.code == code;
        }
    }
    return false;
}
// The keys the programs poll, and the keypad keys that must stand in for them.
static_assert(mapping_is(SDL_SCANCODE_ESCAPE, 1) && mapping_is(SDL_SCANCODE_1, 2) &&
              mapping_is(SDL_SCANCODE_2, 3) && mapping_is(SDL_SCANCODE_SPACE, 57) &&
              mapping_is(SDL_SCANCODE_UP, 72) && mapping_is(SDL_SCANCODE_KP_8, 72) &&
              mapping_is(SDL_SCANCODE_LEFT, 75) && mapping_is(SDL_SCANCODE_KP_4, 75) &&
              mapping_is(SDL_SCANCODE_RIGHT, 77) && mapping_is(SDL_SCANCODE_KP_6, 77) &&
              mapping_is(SDL_SCANCODE_KP_1, 79) && mapping_is(SDL_SCANCODE_KP_2, 80));

constexpr int page_width = 640;
constexpr int page_height = 480;
constexpr int page_pitch = page_width * 4;

SDL_Window* window = nullptr;
const uint32_t* last_page = nullptr;

// One source surface per page the core has shown: the core keeps two pages
// for the whole run, so these are made once and then reused every frame.
struct PageSurface {
    const uint32_t* pixels;
    SDL_Surface* surface;
};
std::array<PageSurface, 2> page_surfaces{};
size_t next_page_surface = 0;

volatile std::sig_atomic_t pending_signal = 0;

extern "C" void note_signal(int signal_number) { pending_signal = signal_number; }

void install_signal_handlers() {
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the sleep must wake up to see it
    for (const int signal_number : {SIGINT, SIGTERM}) {
        // A signal that the parent set to be ignored (a shell does that for
        // SIGINT of a background job) stays ignored, as it would without us.
        struct sigaction inherited {};
        if (sigaction(signal_number, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) {
            continue;
        }
        sigaction(signal_number, &action, nullptr);
    }
}

void free_page_surfaces() {
    for (PageSurface& p : page_surfaces) {
        if (p.surface != nullptr) {
            SDL_FreeSurface(p.surface);
        }
        p = {};
    }
}

void close_screen() {
    stop_frame_count();
    free_page_surfaces();
    last_page = nullptr;
    window = nullptr;
    // Destroys the window and gives the display back the mode it had.
    SDL_Quit();
}

// A termination signal ends the process as that signal would have, once the
// display has its mode back.
void end_if_signalled() {
    const int signal_number = pending_signal;
    if (signal_number == 0) {
        return;
    }
    close_screen();
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    std::raise(signal_number);
    std::_Exit(128 + signal_number);  // only if the default action did not end us
}

// The executable's file name without its directory and extension.
void program_name(char* name, size_t size) {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    const char* base = nullptr;
    if (length > 0) {
        path[length] = '\0';
        const char* slash = std::strrchr(path, '/');
        base = slash != nullptr ? slash + 1 : path;
    }
    if (base == nullptr || *base == '\0') {
        base = program_invocation_short_name;
    }
    if (base == nullptr || *base == '\0') {
        base = "screen";
    }
    size_t n = 0;
    for (; n + 1 < size && base[n] != '\0'; ++n) {
        name[n] = base[n];
    }
    name[n] = '\0';
    char* dot = std::strrchr(name, '.');
    if (dot != nullptr && dot != name) {
        *dot = '\0';
    }
}

// Libraries under SDL may write to stderr while the screen opens (a Wayland
// client without a runtime directory, say); the one line below is all that
// the user should see, and a program that runs prints nothing at all.
int mute_stderr() {
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int null_device = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null_device >= 0) {
        dup2(null_device, STDERR_FILENO);
    }
    if (null_device >= 0) {
        close(null_device);
    }
    return saved;
}

void unmute_stderr(int saved) {
    if (saved < 0) {
        return;
    }
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
}

char failure[512];

void note_failure(const char* what) {
    const size_t used = std::strlen(failure);
    if (used + 3 >= sizeof failure) {
        return;
    }
    if (used > 0) {
        std::strcat(failure, "; ");
    }
    std::strncat(failure, what, sizeof failure - std::strlen(failure) - 1);
}

[[noreturn]] void fail_to_open(const char* name, int saved_stderr) {
    if (failure[0] == '\0') {
        note_failure("no video device");
    }
    SDL_Quit();
    unmute_stderr(saved_stderr);
    std::fprintf(stderr, "%s: cannot open the screen: %s\n", name, failure);
    std::exit(1);
}

// SDL would fall back on drivers that show nothing ("offscreen", "dummy")
// when no display answers, and the program would then run unseen and
// unstoppable. Those count only when the user names one in SDL's own
// SDL_VIDEODRIVER, which our hint then cannot override.
bool start_video() {
    bool chosen_by_user = false;
    const int drivers = SDL_GetNumVideoDrivers();
    for (int i = 0; i < drivers; ++i) {
        const char* driver = SDL_GetVideoDriver(i);
        if (driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
            std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "evdev") == 0) {
            continue;
        }
        if (SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver, SDL_HINT_NORMAL) == SDL_FALSE) {
            chosen_by_user = true;
            break;
        }
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            failure[0] = '\0';
            return true;
        }
        note_failure(SDL_GetError());
    }
    if (chosen_by_user) {
        failure[0] = '\0';
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            return true;
        }
        note_failure(SDL_GetError());
    }
    return false;
}

bool display_offers(int width, int height) {
    const int modes = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < modes; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) == 0 && mode.w == width && mode.h == height) {
            return true;
        }
    }
    return false;
}

SDL_Surface* surface_for(const uint32_t* pixels) {
    for (const PageSurface& p : page_surfaces) {
        if (p.pixels == pixels && p.surface != nullptr) {
            return p.surface;
        }
    }
    PageSurface& slot = page_surfaces[next_page_surface];
    next_page_surface = (next_page_surface + 1) % page_surfaces.size();
    if (slot.surface != nullptr) {
        SDL_FreeSurface(slot.surface);
    }
    // Read as XRGB: the alpha byte of a page has no say in what is shown.
    slot.surface =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), page_width, page_height,
                                           32, page_pitch, SDL_PIXELFORMAT_RGB888);
    slot.pixels = slot.surface != nullptr ? pixels : nullptr;
    if (slot.surface != nullptr) {
        SDL_SetSurfaceBlendMode(slot.surface, SDL_BLENDMODE_NONE);
    }
    return slot.surface;
}

void present(const uint32_t* pixels) {
    if (window == nullptr || pixels == nullptr) {
        return;
    }
    // Cheap while the surface is valid; SDL makes a new one after a resize.
    SDL_Surface* target = SDL_GetWindowSurface(window);
    if (target == nullptr) {
        return;
    }
    if (target->format->format == SDL_PIXELFORMAT_RGB888 && target->w >= page_width &&
        target->h >= page_height) {
        if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) {
            return;
        }
        auto* rows = static_cast<unsigned char*>(target->pixels);
        const auto* source = reinterpret_cast<const unsigned char*>(pixels);
        if (target->pitch == page_pitch) {
            std::memcpy(rows, source, static_cast<size_t>(page_pitch) * page_height);
        } else {
            for (int y = 0; y < page_height; ++y) {
                std::memcpy(rows + static_cast<ptrdiff_t>(y) * target->pitch,
                            source + static_cast<ptrdiff_t>(y) * page_pitch, page_pitch);
            }
        }
        if (SDL_MUSTLOCK(target)) {
            SDL_UnlockSurface(target);
        }
    } else {
        SDL_Surface* source = surface_for(pixels);
        if (source == nullptr) {
            return;
        }
        SDL_BlitSurface(source, nullptr, target, nullptr);
    }
    SDL_UpdateWindowSurface(window);
}

// SDL gives back only the modifier keys when the window regains the focus,
// and X repeats only the key pressed last, so a key held through a change of
// focus would otherwise stay unseen until it is pressed again. The X server's
// own key map says what is held; it is asked after a focus change, and again
// at every sample for as long as it reports a key that SDL does not.
Display* x_display = nullptr;
bool ask_server_for_keys = false;

// X keycodes are Linux input codes + 8. Up to F12 those codes are the PC's
// set 1 make codes; the extended keys report their base make codes.
uint8_t code_of_x_keycode(int keycode) {
    const int input = keycode - 8;
    if (input >= 1 && input <= 88) {
        return static_cast<uint8_t>(input);
    }
    switch (input) {
        case 96:
            return 28;  // keypad Enter
        case 97:
            return 29;  // right Ctrl
        case 98:
            return 53;  // keypad /
        case 100:
            return 56;  // right Alt
        case 102:
            return 71;  // Home
        case 103:
            return 72;  // Up
        case 104:
            return 73;  // Page Up
        case 105:
            return 75;  // Left
        case 106:
            return 77;  // Right
        case 107:
            return 79;  // End
        case 108:
            return 80;  // Down
        case 109:
            return 81;  // Page Down
        case 110:
            return 82;  // Insert
        case 111:
            return 83;  // Delete
        case 125:
            return 91;  // left GUI
        case 126:
            return 92;  // right GUI
        case 127:
            return 93;  // menu
        default:
            return 0;
    }
}

// Adds the keys that the X server holds; true when it held one SDL did not.
bool add_keys_the_server_holds(bool held[128]) {
    if (x_display == nullptr) {
        return false;
    }
    char keys[32];
    XQueryKeymap(x_display, keys);
    bool added = false;
    for (int keycode = 8; keycode < 256; ++keycode) {
        if ((keys[keycode / 8] & (1 << (keycode % 8))) == 0) {
            continue;
        }
        const uint8_t code = code_of_x_keycode(keycode);
        if (code != 0 && !held[code]) {
            held[code] = true;
            added = true;
        }
    }
    return added;
}

void find_x_display() {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
        x_display = info.info.x11.display;
        start_frame_count(x_display, info.info.x11.window);
    }
}

}  // namespace

void platform_open_screen(int32_t width, int32_t height, bool full_screen) {
    char name[256];
    program_name(name, sizeof name);

    install_signal_handlers();
    // The window's close button and Alt+F4 must not end the program, and
    // termination signals are ours to handle.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_WINDOWS_NO_CLOSE_ON_ALT_F4, "1");
    // Presenting through the window surface is far cheaper than a renderer
    // emulated on top of GL.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A full-screen program that loses the focus keeps running, and stays visible.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");

    const int saved_stderr = mute_stderr();
    if (!start_video()) {
        fail_to_open(name, saved_stderr);
    }

    // Full screen only where the display has exactly this mode; anything
    // else would scale or letterbox the picture.
    if (full_screen && display_offers(width, height)) {
        window = SDL_CreateWindow(name, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                  height, SDL_WINDOW_FULLSCREEN | SDL_WINDOW_SHOWN);
        if (window != nullptr) {
            SDL_Surface* surface = SDL_GetWindowSurface(window);
            if (surface == nullptr || surface->w != width || surface->h != height) {
                SDL_DestroyWindow(window);
                window = nullptr;
            }
        }
    }
    if (window == nullptr) {
        window = SDL_CreateWindow(name, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                  height, SDL_WINDOW_SHOWN);
        if (window == nullptr || SDL_GetWindowSurface(window) == nullptr) {
            note_failure(SDL_GetError());
            fail_to_open(name, saved_stderr);
        }
    }
    unmute_stderr(saved_stderr);

    // Only key states are read; text, IME and mouse events would just fill the queue.
    SDL_StopTextInput();
    SDL_EventState(SDL_TEXTINPUT, SDL_IGNORE);
    SDL_EventState(SDL_TEXTEDITING, SDL_IGNORE);
    SDL_EventState(SDL_MOUSEMOTION, SDL_IGNORE);
    SDL_EventState(SDL_KEYDOWN, SDL_IGNORE);
    SDL_EventState(SDL_KEYUP, SDL_IGNORE);
    find_x_display();
    end_if_signalled();
}

void platform_show_page(const uint32_t* pixels) {
    last_page = pixels;
    present(pixels);
    publish_frame_count();
}

void platform_sample_keyboard(bool held[128]) {
    end_if_signalled();
    for (int i = 0; i < 128; ++i) {
        held[i] = false;
    }
    if (window == nullptr) {
        return;
    }

    bool focus_changed = false;
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        // SDL_QUIT and the window's close request are dropped: only Esc ends
        // the program, and the window stays open.
        if (event.type != SDL_WINDOWEVENT) {
            continue;
        }
        switch (event.window.event) {
            case SDL_WINDOWEVENT_EXPOSED:
                present(last_page);
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
            case SDL_WINDOWEVENT_RESTORED:
                ask_server_for_keys = true;
                focus_changed = true;
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
            case SDL_WINDOWEVENT_MINIMIZED:
                focus_changed = true;
                break;
            default:
                break;
        }
    }

    // Across a change of focus every key reads as released once; a key still
    // held shows up again at the next sample.
    const Uint32 flags = SDL_GetWindowFlags(window);
    if (focus_changed || (flags & SDL_WINDOW_INPUT_FOCUS) == 0 ||
        (flags & SDL_WINDOW_MINIMIZED) != 0) {
        return;
    }
    const Uint8* state = SDL_GetKeyboardState(nullptr);
    for (const KeyMapping& m : key_mappings) {
        if (state[m.scancode] != 0) {
            held[m.code] = true;
        }
    }
    if (ask_server_for_keys) {
        ask_server_for_keys = add_keys_the_server_holds(held);
    }
}

double platform_clock_seconds() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since).count();
}

void platform_sleep_ms(int32_t ms) {
    if (ms <= 0) {
        return;
    }
    timespec remaining{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    // A signal that only interrupts goes on sleeping for the rest; one that
    // asks us to end is acted on at once.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
        end_if_signalled();
    }
    end_if_signalled();
}

void platform_end_program(int32_t status) {
    close_screen();
    std::exit(status);
}
