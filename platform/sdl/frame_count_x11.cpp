#include "platform/sdl/frame_count_x11.h"

#include <X11/Xatom.h>

namespace {

struct FrameCount {
    Display* display;
    Window window;
    Atom property;
    unsigned long presented;
};

FrameCount frame_count{nullptr, 0, 0, 0};

}  // namespace

void start_frame_count(Display* display, Window window) {
    frame_count = {nullptr, 0, 0, 0};
    if (display == nullptr || window == 0) {
        return;
    }
    const Atom property = XInternAtom(display, "_FRAMES_PRESENTED", False);
    if (property == 0) {
        return;
    }
    frame_count = {display, window, property, 0};
}

void publish_frame_count() {
    if (frame_count.display == nullptr) {
        return;
    }
    // A 32-bit CARDINAL, as xprop shows it; it wraps after about two years
    // at 60 frames a second, which no test lasts.
    frame_count.presented = (frame_count.presented + 1) & 0xFFFFFFFFUL;
    const long value = static_cast<long>(frame_count.presented);
    XChangeProperty(frame_count.display, frame_count.window, frame_count.property, XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
    // Queued requests leave with the next event poll anyway; flushing here
    // lets a tool see the count as soon as the page is up. A write, not a
    // round trip.
    XFlush(frame_count.display);
}

void stop_frame_count() { frame_count = {nullptr, 0, 0, 0}; }
