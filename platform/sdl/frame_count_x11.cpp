/*
 * One file-wide record ties the page count to an X window and publishes it as a property on
 * request. Starting fills the record, property events switch publishing on and off, and each
 * present counts a page and may queue a request that a later flush sends. A null display marks the
 * record as idle, which every step after the start tests before calling Xlib.
 */
#include "platform/sdl/frame_count_x11.h"

#include <X11/Xatom.h>

namespace {

struct FrameCount {
    Display* display;
    Window window;
    Atom count;
    Atom request;
    bool asked;
    unsigned long presented;
};

FrameCount frame_count{nullptr, 0, 0, 0, false, 0};

}  // namespace

void start_frame_count(Display* display, Window window) {
    frame_count = {nullptr, 0, 0, 0, false, 0};
    if (display == nullptr || window == 0) {
        return;
    }
    Atom atoms[2];
    char count_name[] = "_FRAMES_PRESENTED";
    char request_name[] = "_FRAMES_PRESENTED_WANTED";
    char* names[] = {count_name, request_name};
    // Zero means an atom is missing; the record stays as reset above, so nothing is published.
    if (XInternAtoms(display, names, 2, False, atoms) == 0) {
        return;
    }
    frame_count = {display, window, atoms[0], atoms[1], false, 0};
}

bool count_presented_page() {
    // A 32-bit CARDINAL, as xprop shows it; it wraps after about two years
    // at 60 frames a second, which no test lasts.
    frame_count.presented = (frame_count.presented + 1) & 0xFFFFFFFFUL;
    // The count has already gone up, so a client that asks after 100 pages reads 101 at the next
    // one.
    if (frame_count.display == nullptr || !frame_count.asked) {
        return false;
    }
    // Xlib reads format 32 data as an array of long, even where long has 64 bits.
    const long value = static_cast<long>(frame_count.presented);
    XChangeProperty(frame_count.display, frame_count.window, frame_count.count, XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
    return true;
}

void flush_frame_count() {
    if (frame_count.display != nullptr) {
        XFlush(frame_count.display);
    }
}

void note_frame_count_event(const XEvent& event) {
    if (frame_count.display == nullptr || event.type != PropertyNotify ||
        event.xproperty.window != frame_count.window ||
        event.xproperty.atom != frame_count.request) {
        return;
    }
    // Deletion arrives with the state PropertyDelete and so clears the flag.
    frame_count.asked = event.xproperty.state == PropertyNewValue;
}

void stop_frame_count() { frame_count = {nullptr, 0, 0, 0, false, 0}; }
