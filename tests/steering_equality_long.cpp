// The steering core against its reference at length, spread over up to eight
// cores: every single-precision value (the 2^32 patterns, NaNs included)
// through to_whole_degrees, then a hundred million random cases (in an
// optimised build). Under the sanitizers, which look for undefined
// behaviour rather than for other bits, the sweep takes one run of 1024
// patterns in every STEER_EQUALITY_ANGLE_SHARE, so that a two-core machine
// finishes it in minutes rather than an hour. Each case is rebuilt from
// its number and the seed alone.
//
// Usage: steering_equality_long [--cases=N] [--seed=S] [--no-angles]
// Exit status: 0 when every case matched, 1 when one did not, 2 for a bad
// command line.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/steering_random_cases.h"

namespace {

bool read_count(const char* text, const char* prefix, int64_t& out) {
    const size_t length = std::strlen(prefix);
    if (std::strncmp(text, prefix, length) != 0) {
        return false;
    }
    char* end = nullptr;
    const long long value = std::strtoll(text + length, &end, 10);
    if (end == text + length || *end != '\0' || value < 0) {
        return false;
    }
    out = value;
    return true;
}

// check(first, last) over [0, total) cut into one share per worker.
template <typename Check>
steering_check::Mismatches in_parallel(int64_t total, Check check) {
    const int64_t workers = std::clamp<int64_t>(std::thread::hardware_concurrency(), 1,
                                                std::clamp<int64_t>(total, 1, 8));
    std::vector<steering_check::Mismatches> found(static_cast<size_t>(workers));
    std::vector<std::thread> threads;
    for (int64_t w = 0; w < workers; ++w) {
        threads.emplace_back([&found, &check, w, total, workers] {
            found[static_cast<size_t>(w)] = check(total * w / workers, total * (w + 1) / workers);
        });
    }
    steering_check::Mismatches all;
    for (int64_t w = 0; w < workers; ++w) {
        threads[static_cast<size_t>(w)].join();
        all.add(found[static_cast<size_t>(w)]);
    }
    return all;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool report(const char* what, int64_t total, const steering_check::Mismatches& found,
            double seconds) {
    if (found.count != 0) {
        std::fprintf(stderr, "%s: %lld of %lld differ from the reference; the first:\n%s", what,
                     static_cast<long long>(found.count), static_cast<long long>(total),
                     found.first.c_str());
        return false;
    }
    std::printf("%s: %lld, every result the same bits as the reference (%.1f s)\n", what,
                static_cast<long long>(total), seconds);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int64_t cases = STEER_EQUALITY_LONG_CASES;
    int64_t seed = 2;
    bool angles = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-angles") == 0) {
            angles = false;
        } else if (!read_count(argv[i], "--cases=", cases) &&
                   !read_count(argv[i], "--seed=", seed)) {
            std::fprintf(stderr, "usage: %s [--cases=N] [--seed=S] [--no-angles]\n", argv[0]);
            return 2;
        }
    }

    bool same = true;
    if (angles) {
        const auto start = std::chrono::steady_clock::now();
        // Every magnitude (or every share-th run of them), of both signs.
        constexpr int64_t magnitudes = int64_t{1} << 31;
        constexpr int64_t run = 1024;
        constexpr int64_t share = STEER_EQUALITY_ANGLE_SHARE;
        static_assert(share >= 1 && magnitudes % (run * share) == 0);
        constexpr int64_t runs = magnitudes / (run * share);
        const auto found = in_parallel(runs, [](int64_t first, int64_t last) {
            steering_check::Mismatches all;
            for (int64_t r = first; r < last; ++r) {
                const int64_t begin = r * share * run;
                all.add(steering_check::check_whole_degrees(static_cast<uint32_t>(begin),
                                                            static_cast<uint32_t>(begin + run)));
            }
            return all;
        });
        same = report(share == 1 ? "every single through to_whole_degrees"
                                 : "singles through to_whole_degrees, one run in each share",
                      2 * runs * run, found, seconds_since(start)) &&
               same;
    }
    const auto start = std::chrono::steady_clock::now();
    const auto found = in_parallel(cases, [seed](int64_t first, int64_t last) {
        return steering_check::check_random_cases(static_cast<uint64_t>(seed), first, last - first);
    });
    const std::string what = "random cases of seed " + std::to_string(seed);
    same = report(what.c_str(), cases, found, seconds_since(start)) && same;
    return same ? 0 : 1;
}
