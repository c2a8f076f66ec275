// The run's output files, committed as one: each is written under a
// temporary name beside the file it is for, and at the end either every one
// takes its file's place or none does. A failed or interrupted run leaves
// every earlier file as it was. Nothing here removes or truncates a path
// that replay did not create.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "replay/replay_options.h"

namespace replay {

// Before the first frame: refuses two outputs that name one file
// (exit_bad_command_line), and targets that the end of the run could not
// replace: a missing, read-only or append-only folder, something other than
// a regular file, an immutable, append-only or write-protected file, another
// user's file in a folder with the sticky bit (exit_output_failed). Removes
// temporaries of these targets that an earlier run killed outright left
// behind, has every signal that would end the process remove the
// temporaries first, and creates the trace's temporary. `stdout_open` is
// false when standard output was closed at start. Returns 0 or the exit
// status, with `error` set to one line.
int prepare_outputs(const Options& options, bool stdout_open, std::string& error);

// Whether the run writes a trace (to standard output or a file).
bool tracing();

// Appends to the trace. Waits while a non-blocking standard output is full.
// False when a write failed, with errno saying why.
bool write_trace(std::string_view text);

// Where each kind of output is in the list of outputs.
size_t picture_output(size_t png_index);
size_t animation_output(size_t gif_index);

// A temporary file of the output's own, to write through stdio and hand to
// close_output; nullptr with `error` set when it cannot be made.
std::FILE* open_output(size_t output, std::string& error);

// Closes the temporary with everything written on the disk.
bool close_output(size_t output, std::FILE* file, std::string& error);

// Writes the picture of options.pngs[index] into a temporary file of its own.
bool write_picture(size_t index, const uint32_t* pixels, std::string& error);

// Finishes the trace and puts every temporary file in its target's place,
// all or none.
bool commit_outputs(std::string& error);

// After a failure: removes every temporary file that is left.
void discard_outputs();

}  // namespace replay
