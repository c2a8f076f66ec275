/* The floor for the programs' CPU time in a real window: the cheapest full
 * present of a page. 60 times a second it clears a 640 x 480 page in memory,
 * copies it whole into the window surface and presents that (framebuffer
 * acceleration off, as in the programs), takes the window's events, and
 * sleeps with nanosleep, paced like the programs' frame cycle. Ends on Esc
 * with exit status 0. bench/pacing.py measures it next to the programs.
 *
 * With --no-present it clears its page, takes the events and sleeps, but
 * presents nothing. With --events-only it neither clears nor presents: a
 * window that only takes its events and sleeps, the least that a program
 * in a window costs, and, doing no work, the frame rule's own pacing. With
 * --sleep-only it opens no window and only sleeps to each frame's deadline:
 * the least that anything woken 60 times a second costs; it runs until a
 * SIGTERM, on which it ends with exit status 0.
 *
 * --frame-times FILE writes, at the end, the CLOCK_MONOTONIC time at which
 * each frame began, in seconds, one a line, so that the CPU time measured
 * over a stretch of the run can be divided by the frames that ran in it. */
#include <SDL.h>
#include <errno.h>
#include <math.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

enum { page_width = 640, page_height = 480 };

static uint32_t page[page_width * page_height];

/* Two hours of frames, kept without allocating as the loop runs. */
enum { most_frames = 60 * 60 * 60 * 2 };
static double frame_starts[most_frames];
static long frame_count;

static volatile sig_atomic_t asked_to_end;

static void note_end(int signal_number) {
    (void)signal_number;
    asked_to_end = 1;
}

static int write_frame_times(const char* path) {
    FILE* file;
    long i;
    if (path == NULL) {
        return 0;
    }
    file = fopen(path, "w");
    if (file == NULL) {
        return 1;
    }
    for (i = 0; i < frame_count; ++i) {
        fprintf(file, "%.9f\n", frame_starts[i]);
    }
    return fclose(file) != 0;
}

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

static int sleep_only(const char* times_path) {
    const double frame_period = 1.0 / 60.0;
    while (!asked_to_end) {
        const double start = clock_seconds();
        long wait_ms;
        if (frame_count < most_frames) {
            frame_starts[frame_count++] = start;
        }
        wait_ms = lrint((start + frame_period - clock_seconds()) * 1000.0);
        if (wait_ms > 1) {
            struct timespec t;
            t.tv_sec = wait_ms / 1000;
            t.tv_nsec = (wait_ms % 1000) * 1000000L;
            nanosleep(&t, NULL); /* a SIGTERM cuts it short */
        }
    }
    return write_frame_times(times_path);
}

int main(int argc, char** argv) {
    const double frame_period = 1.0 / 60.0;
    int present = 1;
    int fill = 1;
    int sleeping_only = 0;
    const char* times_path = NULL;
    int i;
    SDL_Window* window;
    struct sigaction action;
    for (i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--no-present") == 0) {
            present = 0;
        } else if (strcmp(argv[i], "--events-only") == 0) {
            present = 0;
            fill = 0;
        } else if (strcmp(argv[i], "--sleep-only") == 0) {
            sleeping_only = 1;
        } else if (strcmp(argv[i], "--frame-times") == 0 && i + 1 < argc) {
            times_path = argv[++i];
        } else {
            fprintf(stderr,
                    "usage: bare_sdl_loop [--no-present | --events-only | --sleep-only]"
                    " [--frame-times FILE]\n");
            return 2;
        }
    }
    memset(&action, 0, sizeof action);
    action.sa_handler = note_end;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, NULL);
    if (sleeping_only) {
        return sleep_only(times_path);
    }
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        return 1;
    }
    window = SDL_CreateWindow("bare_sdl_loop", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640,
                              480, SDL_WINDOW_SHOWN);
    if (window == NULL) {
        SDL_Quit();
        return 1;
    }
    while (!asked_to_end) {
        const double start = clock_seconds();
        SDL_Event event;
        long wait_ms;
        if (frame_count < most_frames) {
            frame_starts[frame_count++] = start;
        }
        if (fill) {
            clear_page();
        }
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
    return write_frame_times(times_path);
}
