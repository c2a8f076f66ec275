// replay diff A B: the first frame at which two traces differ, and every
// field that differs there with its value in each, such as
//
//   first difference at frame 2:
//     pursuer.heading: 26 in A, 29 in B
//     shots[3]: none in A, {"slot":3,"x":...} in B
//
// Fields are named by their path in the trace's line: members by name, the
// objects of a pool by their slot where the pool lists slots and by their
// place from 1 where it lists every object (chasers[1] is the first). A
// trace that ends first is a difference too: "A ends after frame 30".
// Values are compared as values, numbers to the bit: -0 is not 0.
//
// Both traces are read a line at a time, so traces of any length cost no
// more memory than their longest lines.
#pragma once

#include <cstdio>
#include <string>

namespace replay {

// The exit statuses of replay diff.
inline constexpr int diff_same = 0;
inline constexpr int diff_differs = 1;
inline constexpr int diff_failed = 2;  // a file that is not a trace, or cannot be read or written

// Compares the traces at `a` and `b` ("-": standard input) and writes the
// first difference to `out`, nothing when they are the same. Returns one of
// the statuses above; with diff_failed, `error` says why in one line that
// names the file and, for a line that is not a trace's, the line. Throws
// nothing.
int diff_traces(const std::string& a, const std::string& b, std::FILE* out,
                std::string& error) noexcept;

}  // namespace replay
