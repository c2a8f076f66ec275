/* The floor for the programs' CPU time in a real window: a loop that does
 * nothing but clear a 640 x 480 window and present it 60 times a second,
 * through the cheapest path SDL offers (the window surface, with
 * framebuffer acceleration off), paced like the programs' frame cycle.
 * Ends on Esc with exit status 0. bench/pacing.py measures it next to the
 * programs. */
#include <SDL.h>
#include <math.h>
#include <time.h>

static double clock_seconds(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

static void sleep_ms(long ms) {
    struct timespec t;
    t.tv_sec = ms / 1000;
    t.tv_nsec = (ms % 1000) * 1000000L;
    while (nanosleep(&t, &t) != 0) {
    }
}

int main(int argc, char** argv) {
    const double frame_period = 1.0 / 60.0;
    SDL_Window* window;
    (void)argc;
    (void)argv;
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
        SDL_Surface* surface = SDL_GetWindowSurface(window);
        long wait_ms;
        if (surface != NULL) {
            SDL_FillRect(surface, NULL, SDL_MapRGB(surface->format, 0, 0, 0));
            SDL_UpdateWindowSurface(window);
        }
        SDL_PumpEvents();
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
