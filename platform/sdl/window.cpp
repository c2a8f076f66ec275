// Opening the screen: the video driver, full screen where the display offers
// the page's size, otherwise a window with its client area centred; and
// closing it again.
#include <SDL_syswm.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/platform.h"
#include "platform/sdl/backend.h"
#include "platform/sdl/frame_count_x11.h"
#include "platform/sdl/wayland_probe.h"

namespace sdl_backend {
namespace {

SDL_Window* the_window = nullptr;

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
    // Without a display at all, the drivers' own words say nothing a
    // newcomer can act on: say what was tried and where the program can run.
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr &&
        std::getenv("SDL_VIDEODRIVER") == nullptr) {
        std::fprintf(stderr,
                     "%s: cannot open the screen: no X display (DISPLAY unset) and no Wayland "
                     "compositor (WAYLAND_DISPLAY unset); run it on a desktop, or use replay "
                     "for a run without a window\n",
                     name);
    } else {
        std::fprintf(stderr, "%s: cannot open the screen: %s\n", name, failure);
    }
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
        char why[256];
        if (std::strcmp(driver, "wayland") == 0 && !wayland_compositor_usable(why, sizeof why)) {
            note_failure(why);
            continue;
        }
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
            failure[0] = '\0';
            return true;
        }
        // SDL says only "x11 not available", whatever the reason.
        const char* display = std::getenv("DISPLAY");
        if (std::strcmp(driver, "x11") != 0) {
            note_failure(SDL_GetError());
        } else if (display == nullptr || *display == '\0') {
            note_failure("no X display (DISPLAY unset)");
        } else {
            char unanswered[300];
            std::snprintf(unanswered, sizeof unanswered, "no X server answers at %s", display);
            note_failure(unanswered);
        }
    }
    if (chosen_by_user) {
        failure[0] = '\0';
        const char* chosen = SDL_GetHint(SDL_HINT_VIDEODRIVER);
        char why[256];
        if (chosen != nullptr && std::strcmp(chosen, "wayland") == 0 &&
            !wayland_compositor_usable(why, sizeof why)) {
            note_failure(why);
            return false;
        }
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

// Where the client area goes: centred on the display, but never above or left
// of its top-left corner, so that on a display smaller than the page the
// compass and the read-outs stay in sight.
SDL_Point client_position(int width, int height) {
    SDL_Rect bounds{0, 0, width, height};
    SDL_GetDisplayBounds(0, &bounds);
    return {bounds.x + std::max(0, (bounds.w - width) / 2),
            bounds.y + std::max(0, (bounds.h - height) / 2)};
}

// A window manager puts its frame where the window asked to be, and the
// client area lands below the title bar; with static gravity it keeps the
// client area where it was asked for and puts the frame around it.
void keep_client_area_in_place(SDL_Window* hidden) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(hidden, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return;
    }
    Display* display = info.info.x11.display;
    const Window x_window = info.info.x11.window;
    XSizeHints* hints = XAllocSizeHints();
    if (hints == nullptr) {
        return;
    }
    long supplied = 0;
    if (XGetWMNormalHints(display, x_window, hints, &supplied) == 0) {
        hints->flags = 0;
    }
    hints->flags |= PWinGravity;
    hints->win_gravity = StaticGravity;
    XSetWMNormalHints(display, x_window, hints);
    XFree(hints);
}

// What SDL's Wayland driver needs told before it starts; the X11 driver
// reads neither hint.
void set_wayland_hints(const char* name) {
    // Only the output's own mode: any other that the driver lists, it
    // emulates by scaling the page over the whole output.
    SDL_SetHint("SDL_VIDEO_WAYLAND_MODE_EMULATION", "0");
    // The desktop entry's name, by which the compositor finds the window's
    // icon and name.
    char app_id[300];
    std::snprintf(app_id, sizeof app_id, "%s.%s", STEER_DESKTOP_ID_PREFIX, name);
    SDL_SetHint("SDL_VIDEO_WAYLAND_WMCLASS", app_id);
}

// SDL's Wayland driver has no window framebuffer of its own: SDL keeps one
// for it in a streaming texture of its renderer, drawn 1:1 into the window.
// Read when the window surface is first made, so set once the driver is known.
void use_wayland_framebuffer() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && std::strcmp(driver, "wayland") == 0) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1");
    }
}

SDL_Window* open_window(const char* name, int width, int height) {
    const SDL_Point at = client_position(width, height);
    SDL_Window* opened = SDL_CreateWindow(name, at.x, at.y, width, height, SDL_WINDOW_HIDDEN);
    if (opened == nullptr) {
        return nullptr;
    }
    keep_client_area_in_place(opened);
    SDL_ShowWindow(opened);
    return opened;
}

}  // namespace

SDL_Window* window() { return the_window; }

void close_screen() {
    forget_display_loss();
    stop_frame_count();
    forget_pages();
    forget_x_display();
    the_window = nullptr;
    // Destroys the window and gives the display back the mode it had.
    SDL_Quit();
}

}  // namespace sdl_backend

void platform_open_screen(int32_t width, int32_t height, bool full_screen) {
    using namespace sdl_backend;
    char name[256];
    program_name(name, sizeof name);
    open_closed_standard_descriptors(name);

    install_signal_handlers();
    // The window's close button and Alt+F4 must not end the program, and
    // termination signals are ours to handle.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_WINDOWS_NO_CLOSE_ON_ALT_F4, "1");
    // Presenting through the window surface is far cheaper than a renderer
    // emulated on top of GL. (Not on Wayland: see use_wayland_framebuffer.)
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // A full-screen program that loses the focus keeps running, and stays visible.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    set_wayland_hints(name);

    const int saved_stderr = mute_stderr();
    if (!start_video()) {
        fail_to_open(name, saved_stderr);
    }
    use_wayland_framebuffer();

    // Full screen only where the display has exactly this mode; anything
    // else would scale or letterbox the picture.
    if (full_screen && display_offers(width, height)) {
        the_window = SDL_CreateWindow(name, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                                      height, SDL_WINDOW_FULLSCREEN | SDL_WINDOW_SHOWN);
        if (the_window != nullptr) {
            SDL_Surface* surface = SDL_GetWindowSurface(the_window);
            if (surface == nullptr || surface->w != width || surface->h != height) {
                SDL_DestroyWindow(the_window);
                the_window = nullptr;
            }
        }
    }
    if (the_window == nullptr) {
        the_window = open_window(name, width, height);
        if (the_window == nullptr || SDL_GetWindowSurface(the_window) == nullptr) {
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
    find_x_display(the_window);
    watch_for_display_loss(the_window, name);
    end_if_signalled();
}

void platform_end_program(int32_t status) {
    sdl_backend::close_screen();
    std::exit(status);
}
