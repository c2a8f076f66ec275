// The run's output files. Each one is written under a temporary name beside
// the file it is for and renamed over that file only when the whole run has
// succeeded, so that a failed or interrupted run leaves every earlier file as
// it was. Nothing here removes or truncates a path that replay did not create.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "replay/replay_options.h"

namespace replay {

// Before the first frame: refuses two outputs that name one file
// (exit_bad_command_line), and targets that cannot be written: a missing or
// read-only folder, something other than a regular file (exit_output_failed).
// Then creates the trace's temporary file and has SIGINT, SIGTERM, SIGHUP and
// SIGQUIT remove the temporaries before they end the process. `stdout_open`
// is false when standard output was closed at start. Returns 0 or the exit
// status, with `error` set to one line.
int prepare_outputs(const Options& options, bool stdout_open, std::string& error);

// Where the trace goes: standard output, the trace's temporary file, or
// nullptr without --trace.
std::FILE* trace_stream();

// Writes the picture of options.pngs[index] into a temporary file of its own.
bool write_picture(size_t index, const uint32_t* pixels, std::string& error);

// Adds the page of `frame` to the animation of options.gifs[index], for each
// frame it wants: its first picture creates its temporary file, its last
// one finishes the file.
bool write_animation_picture(size_t index, int32_t frame, const uint32_t* pixels,
                             std::string& error);

// Flushes the trace and renames every temporary file over its target.
bool commit_outputs(std::string& error);

// After a failure: removes every temporary file that is left.
void discard_outputs();

}  // namespace replay
