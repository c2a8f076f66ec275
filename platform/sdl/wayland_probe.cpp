/*
 * Opens a connection of its own to the Wayland compositor and finds out whether it answers in time
 * and offers a seat; when it does not, the reason is written to why. The registry is requested
 * before the sync, so once the sync's callback arrives, the globals announced at the start have
 * all been through global_added. Both listeners write to one Globals on the caller's stack, which
 * wait_for_sync checks between dispatches.
 */
#include "platform/sdl/wayland_probe.h"

#include <poll.h>
#include <wayland-client.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sdl/backend.h"

namespace sdl_backend {
namespace {

// A compositor that accepts and then says nothing is not one to open on.
constexpr int answer_ms = 5000;

struct Globals {
    bool seat = false;
    bool synced = false;
};

void global_added(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
    if (std::strcmp(interface, wl_seat_interface.name) == 0) {
        static_cast<Globals*>(data)->seat = true;
    }
}

// Needed although it does nothing: libwayland aborts on an event whose listener entry is null.
void global_removed(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registry_listener = {global_added, global_removed};

void sync_done(void* data, wl_callback*, uint32_t) { static_cast<Globals*>(data)->synced = true; }

const wl_callback_listener sync_listener = {sync_done};

const char* socket_name() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    return name != nullptr && *name != '\0' ? name : "wayland-0";
}

// Reads events until the sync comes back, the time is up or the connection
// fails. A termination signal is acted on as it is in the frames.
bool wait_for_sync(wl_display* display, const Globals& globals) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(answer_ms);
    while (!globals.synced) {
        // Fails while events are still queued, so those are dispatched first. If the sync is among
        // them, no read has been announced and there is none to cancel.
        while (wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0) {
                return false;
            }
            if (globals.synced) {
                return true;
            }
        }
        // A read is announced from here on: each path has to end it, by wl_display_read_events or
        // wl_display_cancel_read, before returning or preparing again.
        if (wl_display_flush(display) < 0 && errno != EAGAIN) {
            wl_display_cancel_read(display);
            return false;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        pollfd wanted{wl_display_get_fd(display), POLLIN, 0};
        // The time left is worked out anew on each pass, so signals and other events do not extend
        // the limit: with 1200 ms gone, poll waits at most 3800. Nothing left counts as a timeout.
        const int ready = left.count() > 0 ? poll(&wanted, 1, static_cast<int>(left.count())) : 0;
        if (ready <= 0) {
            wl_display_cancel_read(display);
            if (ready < 0 && errno == EINTR) {
                end_if_signalled();
                continue;
            }
            return false;
        }
        if (wl_display_read_events(display) < 0 || wl_display_dispatch_pending(display) < 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool wayland_compositor_usable(char* why, size_t size) {
    // A socket handed over by the parent can be taken only once: SDL takes it.
    if (std::getenv("WAYLAND_SOCKET") != nullptr) {
        return true;
    }
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::snprintf(why, size, "no Wayland compositor at %s", socket_name());
        return false;
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_callback* sync = wl_display_sync(display);
    bool answered = false;
    if (registry != nullptr && sync != nullptr) {
        wl_registry_add_listener(registry, &registry_listener, &globals);
        wl_callback_add_listener(sync, &sync_listener, &globals);
        answered = wait_for_sync(display, globals);
    }
    // Proxies go before the connection they belong to, whether or not an answer came.
    if (sync != nullptr) {
        wl_callback_destroy(sync);
    }
    if (registry != nullptr) {
        wl_registry_destroy(registry);
    }
    wl_display_disconnect(display);
    if (!answered) {
        std::snprintf(why, size, "the Wayland compositor at %s does not answer", socket_name());
        return false;
    }
    if (!globals.seat) {
        std::snprintf(why, size, "the Wayland compositor at %s has no seat, so no keyboard to read",
                      socket_name());
        return false;
    }
    return true;
}

}  // namespace sdl_backend
