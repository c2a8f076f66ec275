/* An LD_PRELOAD shim that makes chosen programs run slowly, as on a loaded
   machine: every relative sleep they ask for is made longer by STEER_SLOW_MS
   milliseconds (33 by default, so a 60-frames-a-second loop runs at about
   20). Only processes whose executable's file name is listed in
   STEER_SLOW_PROGRAMS (default "tracking pursuit") are slowed; every other
   process, the test scripts' own sleeps included, runs as usual.
   Used through tests/tools/slow-frames. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

/* The real calls are found with dlsym, whose object pointer POSIX lets a
   program store into a function pointer only through its bytes:
   *(void**)&f = dlsym(...). */

/* More than this would only stall a test until its deadline. */
#define MOST_EXTRA_MS 10000L

static int active = -1;
static long extra_ns;

static void decide(void) {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    extra_ns = 0;
    active = 0;
    if (n <= 0) {
        return;
    }
    path[n] = '\0';
    const char* base = strrchr(path, '/');
    base = base != NULL ? base + 1 : path;
    const char* list = getenv("STEER_SLOW_PROGRAMS");
    if (list == NULL) {
        list = "tracking pursuit";
    }
    const size_t length = strlen(base);
    int listed = 0;
    for (const char* p = list; *p != '\0';) {
        while (*p == ' ' || *p == ',') {
            p++;
        }
        const size_t word = strcspn(p, " ,");
        if (word == length && strncmp(p, base, word) == 0) {
            listed = 1;
        }
        p += word;
    }
    const char* ms_text = getenv("STEER_SLOW_MS");
    long ms = ms_text != NULL ? strtol(ms_text, NULL, 10) : 33;
    if (ms < 0) {
        ms = 0;
    } else if (ms > MOST_EXTRA_MS) {
        ms = MOST_EXTRA_MS;
    }
    extra_ns = ms * 1000000L;
    active = listed;
}

static void lengthen(struct timespec* t) {
    if (active < 0) {
        decide();
    }
    if (!active || t->tv_nsec < 0 || t->tv_nsec >= 1000000000L) {
        return; /* an invalid request is refused by the real call as it is */
    }
    t->tv_nsec += extra_ns;
    t->tv_sec += t->tv_nsec / 1000000000L;
    t->tv_nsec %= 1000000000L;
}

int nanosleep(const struct timespec* request, struct timespec* remaining) {
    static int (*real)(const struct timespec*, struct timespec*);
    if (real == NULL) {
        *(void**)&real = dlsym(RTLD_NEXT, "nanosleep");
    }
    struct timespec t = *request;
    lengthen(&t);
    return real(&t, remaining);
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec* request,
                    struct timespec* remaining) {
    static int (*real)(clockid_t, int, const struct timespec*, struct timespec*);
    if (real == NULL) {
        *(void**)&real = dlsym(RTLD_NEXT, "clock_nanosleep");
    }
    struct timespec t = *request;
    if ((flags & TIMER_ABSTIME) == 0) {
        lengthen(&t);
    }
    return real(clock, flags, &t, remaining);
}
