#include "platform/sdl/x11_image.h"

#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "platform/sdl/backend.h"

namespace sdl_backend {
namespace {

struct SharedImage {
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
    int completion_type = 0;
    // Puts sent with a request for completion whose completion has not come.
    int unanswered = 0;
};

SharedImage shared;

bool attach_failed = false;

int note_attach_error(Display*, XErrorEvent*) {
    attach_failed = true;
    return 0;
}

// The server attaches the segment by its id, which a server on another
// machine cannot: it answers with an error, which only a round trip brings.
bool attach(Display* display, XShmSegmentInfo& segment) {
    attach_failed = false;
    XSync(display, False);
    int (*previous)(Display*, XErrorEvent*) = XSetErrorHandler(note_attach_error);
    const bool sent = XShmAttach(display, &segment) != 0;
    XSync(display, False);
    XSetErrorHandler(previous);
    return sent && !attach_failed;
}

bool pixels_are_the_pages(const XImage& image) {
    return image.bits_per_pixel == 32 && image.byte_order == LSBFirst &&
           image.bytes_per_line == page_width * 4 && image.red_mask == 0xFF0000 &&
           image.green_mask == 0xFF00 && image.blue_mask == 0xFF;
}

void release(SharedImage& s) {
    if (s.image != nullptr) {
        s.image->data = nullptr;  // the segment's, not the heap's
        XDestroyImage(s.image);
    }
    if (s.segment.shmaddr != nullptr) {
        shmdt(s.segment.shmaddr);
    }
    if (s.gc != nullptr) {
        XFreeGC(s.display, s.gc);
    }
    s = SharedImage{};
}

Bool is_completion(Display*, XEvent* event, XPointer) {
    return event->type == shared.completion_type &&
                   reinterpret_cast<const XShmCompletionEvent*>(event)->drawable == shared.window
               ? True
               : False;
}

}  // namespace

bool open_shared_image(Display* display, Window window) {
    close_shared_image();
    if (display == nullptr || window == 0 || XShmQueryExtension(display) == False) {
        return false;
    }
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0) {
        return false;
    }
    // In place: the image keeps a pointer to its segment's record.
    SharedImage& s = shared;
    s.display = display;
    s.window = window;
    s.image = XShmCreateImage(display, attributes.visual, static_cast<unsigned>(attributes.depth),
                              ZPixmap, nullptr, &s.segment, page_width, page_height);
    if (s.image == nullptr || !pixels_are_the_pages(*s.image)) {
        release(s);
        return false;
    }
    const size_t size = static_cast<size_t>(s.image->bytes_per_line) * page_height;
    s.segment.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (s.segment.shmid < 0) {
        s.segment = {};
        release(s);
        return false;
    }
    void* const address = shmat(s.segment.shmid, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(s.segment.shmid, IPC_RMID, nullptr);
        s.segment = {};
        release(s);
        return false;
    }
    s.segment.shmaddr = static_cast<char*>(address);
    s.segment.readOnly = True;
    s.image->data = s.segment.shmaddr;
    const bool attached = attach(display, s.segment);
    // Marked for removal at once: it goes when both sides have let go of it,
    // however the program ends.
    shmctl(s.segment.shmid, IPC_RMID, nullptr);
    if (!attached) {
        release(s);
        return false;
    }
    XGCValues values{};
    values.graphics_exposures = False;
    s.gc = XCreateGC(display, window, GCGraphicsExposures, &values);
    if (s.gc == nullptr) {
        XShmDetach(display, &s.segment);
        release(s);
        return false;
    }
    s.completion_type = XShmGetEventBase(display) + ShmCompletion;
    return true;
}

void close_shared_image() {
    if (shared.display == nullptr) {
        return;
    }
    XShmDetach(shared.display, &shared.segment);
    XFlush(shared.display);
    release(shared);
}

bool shared_image_open() { return shared.display != nullptr; }

uint32_t* shared_image_pixels() { return reinterpret_cast<uint32_t*>(shared.segment.shmaddr); }

void begin_image_writes() {
    // The completions come in the order of the puts; SDL's event pump
    // usually has seen them all by now (note_x_event). Otherwise the server
    // is still reading the image, and waiting for it is the only safe way
    // to write. XIfEvent takes the completion alone, leaving every other
    // event to SDL.
    while (shared.unanswered > 0) {
        XEvent event;
        XIfEvent(shared.display, &event, is_completion, nullptr);
        shared.unanswered -= 1;
    }
}

void send_image_rects(const SDL_Rect* rects, int count) {
    for (int i = 0; i < count; ++i) {
        const SDL_Rect& r = rects[i];
        // The server handles requests in order, so word that it has read the
        // last is word that it has read them all.
        const bool last = i + 1 == count;
        XShmPutImage(shared.display, shared.window, shared.gc, shared.image, r.x, r.y, r.x, r.y,
                     static_cast<unsigned>(r.w), static_cast<unsigned>(r.h), last ? True : False);
    }
    if (count > 0) {
        shared.unanswered += 1;
    }
    XFlush(shared.display);
}

void note_x_event(const XEvent& event) {
    if (shared.display != nullptr && event.type == shared.completion_type &&
        reinterpret_cast<const XShmCompletionEvent&>(event).drawable == shared.window &&
        shared.unanswered > 0) {
        shared.unanswered -= 1;
    }
}

}  // namespace sdl_backend
