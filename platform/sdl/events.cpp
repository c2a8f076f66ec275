// The window's events and the keyboard sample: the focus rules, and the
// whole page shown again wherever the window's contents were lost.
#include <SDL_syswm.h>

#include <algorithm>

#include "display/platform.h"
#include "platform/sdl/backend.h"
#include "platform/sdl/frame_count_x11.h"
#include "platform/sdl/x11_image.h"

namespace {

// SDL gives back only the modifier keys when the window regains the focus,
// and X repeats only the key pressed last, so a key held through a change of
// focus would otherwise stay unseen until it is pressed again. The X server's
// own key map says what is held; it is asked after a focus change, and again
// at every sample for as long as it reports a key that SDL does not.
bool ask_server_for_keys = false;

// The X events that SDL has no use for reach us as system events, through
// this filter, which drops them before they fill the queue.
int take_x_events(void*, SDL_Event* event) {
    if (event->type != SDL_SYSWMEVENT) {
        return 1;
    }
    const SDL_SysWMmsg* message = event->syswm.msg;
    if (message != nullptr && message->subsystem == SDL_SYSWM_X11) {
        sdl_backend::note_x_event(message->msg.x11.event);
        note_frame_count_event(message->msg.x11.event);
    }
    return 0;
}

void fresh_sample(SDL_Window* window, bool held[key_count]);

}  // namespace

namespace sdl_backend {

void watch_x_events() {
    SDL_SetEventFilter(take_x_events, nullptr);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

}  // namespace sdl_backend

// The frame cycle samples once a frame, after the frame's wait, so this is
// also the one event pump of a frame.
FrameInput platform_sample_keyboard() {
    sdl_backend::end_if_signalled();
    SDL_Window* window = sdl_backend::window();
    bool held[key_count] = {};
    if (window != nullptr) {
        fresh_sample(window, held);
    }
    FrameInput input = no_keys;
    for (int32_t code = 0; code < key_count; ++code) {
        input.hold(code, held[code]);
    }
    return input;
}

namespace {

void fresh_sample(SDL_Window* window, bool held[key_count]) {
    std::fill(held, held + key_count, false);

    bool focus_changed = false;
    bool contents_lost = false;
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
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
                contents_lost = true;
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
            case SDL_WINDOWEVENT_RESTORED:
                ask_server_for_keys = true;
                focus_changed = true;
                contents_lost = true;
                break;
            case SDL_WINDOWEVENT_FOCUS_LOST:
            case SDL_WINDOWEVENT_MINIMIZED:
                focus_changed = true;
                contents_lost = true;
                break;
            default:
                break;
        }
    }
    if (contents_lost) {
        sdl_backend::present_last_page_whole();
    }

    // Across a change of focus every key reads as released once; a key still
    // held shows up again at the next sample.
    const Uint32 flags = SDL_GetWindowFlags(window);
    if (focus_changed || (flags & SDL_WINDOW_INPUT_FOCUS) == 0 ||
        (flags & SDL_WINDOW_MINIMIZED) != 0) {
        return;
    }
    sdl_backend::add_keys_sdl_holds(SDL_GetKeyboardState(nullptr), held);
    if (ask_server_for_keys) {
        ask_server_for_keys = sdl_backend::add_keys_the_server_holds(held);
    }
}

}  // namespace
