// The run's animations (--gif), each one of the run's outputs: its temporary
// is opened at its first picture and closed at its last, and put in place
// with all the others by commit_outputs.
#pragma once

#include <cstdint>
#include <string>

#include "replay/replay_options.h"

namespace replay {

// After prepare_outputs, before the first frame.
void prepare_animations(const Options& options);

// Whether any animation has a picture of the page that `frame` draws.
bool animations_want(int32_t frame);

// Adds the page that `frame` drew to every animation that wants that frame.
bool add_to_animations(int32_t frame, const uint32_t* pixels, std::string& error);

// After a failure, before discard_outputs: lets go of the animations still
// being written.
void discard_animations();

}  // namespace replay
