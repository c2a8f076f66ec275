/* The floor for the programs' CPU time in a real window: the cheapest full
 * present of a page. 60 times a second it clears a 640 x 480 page in memory,
 * copies it whole into the window surface and presents that (framebuffer
 * acceleration off, as in the programs), takes the window's events, and
 * sleeps with nanosleep, paced like the programs' frame cycle. Ends on Esc
 * with exit status 0. bench/pacing.py measures it next to the programs.
 *
 * With --no-present it clears its page, takes the events and sleeps, but
 * presents nothing: the limit below which presenting cannot go. */
#include <SDL.h>
#include <errno.h>
#include <math.h>
#include <stdint.h>
#include <string.h>
#include <time.h>

enum { page_width = 640, page_height = 480 };

static uint32_t page[page_width * page_height];

static double clock_seconds(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static void sleep_ms(long ms) {
    struct timespec t;
    t.tv_sec = ms / 1000;
    t.tv_nsec = (ms % 1000) * 1000000L;
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

static void clear_page(void) {
    size_t i;
    for (i = 0; i < sizeof page / sizeof page[0]; ++i) {
        page[i] = 0xFF000000u;
    }
}

static void copy_page(SDL_Surface* surface) {
    const int pitch = page_width * 4;
    int y;
    if (surface->w < page_width || surface->h < page_height ||
        surface->format->BytesPerPixel != 4) {
        return;
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        return;
    }
    for (y = 0; y < page_height; ++y) {
        memcpy((unsigned char*)surface->pixels + (ptrdiff_t)y * surface->pitch,
               (const unsigned char*)page + (ptrdiff_t)y * pitch, (size_t)pitch);
    }
    if (SDL_MUSTLOCK(surface)) {
        SDL_UnlockSurface(surface);
    }
}

int main(int argc, char** argv) {
    const double frame_period = 1.0 / 60.0;
    const int present = !(argc > 1 && strcmp(argv[1], "--no-present") == 0);
    SDL_Window* window;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        return 1;
    }
    window = SDL_CreateWindow("bare_sdl_loop", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640,
                              480, SDL_WINDOW_SHOWN);
    if (window == NULL) {
        SDL_Quit();
        return 1;
    }
    for (;;) {
        const double start = clock_seconds();
        SDL_Event event;
        long wait_ms;
        clear_page();
        if (present) {
            SDL_Surface* surface = SDL_GetWindowSurface(window);
            if (surface != NULL) {
                copy_page(surface);
                SDL_UpdateWindowSurface(window);
            }
        }
        while (SDL_PollEvent(&event)) {
        }
        if (SDL_GetKeyboardState(NULL)[SDL_SCANCODE_ESCAPE] != 0) {
            break;
        }
        wait_ms = lrint((start + frame_period - clock_seconds()) * 1000.0);
        if (wait_ms > 1) {
            sleep_ms(wait_ms);
        }
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
