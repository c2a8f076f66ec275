// Descriptors 0 to 2 closed at start: a file the process opens would take
// one of their numbers and receive what is meant for standard output or
// standard error, so each is given /dev/null in its place.
#pragma once

namespace posix {

struct StandardDescriptors {
    bool was_closed[3];  // standard input, output and error as the process found them
    int failed;          // the descriptor that could not be given /dev/null, or -1
    int error;           // errno of that failure
};

// Opens /dev/null on each of descriptors 0 to 2 that is closed (for reading
// on 0, writing on 1 and 2), lowest first, and stops at the first that
// cannot be. Async-signal-safe calls only; throws nothing.
StandardDescriptors open_closed_standard_descriptors() noexcept;

}  // namespace posix
