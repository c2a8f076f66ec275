// A program's state kept and taken back as plain bytes: what a Program
// record's save_state and restore_state do for a program whose state is one
// trivially copyable record.
#pragma once

#include <cstring>
#include <type_traits>

#include "scene/program.h"

template <typename State>
struct SavedState {
    static_assert(std::is_trivially_copyable_v<State>, "a state is kept by copying its bytes");
    static_assert(sizeof(State) <= most_state_bytes, "a state fits the room a host keeps for it");

    static constexpr size_t bytes = sizeof(State);

    static void save(const State& state, void* to) { std::memcpy(to, &state, sizeof state); }
    static void restore(State& state, const void* from) { std::memcpy(&state, from, sizeof state); }
};
