// The programs this project builds, listed once. Every host that can run
// more than one of them (replay, the browser page) and everything that
// names them to a user asks here.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "scene/program.h"

// In the order the page numbers them: tracking 0, pursuit 1.
std::span<const Program* const> all_programs();

// The program of that name, or nullptr.
const Program* program_named(std::string_view name);

// The program's place in all_programs(), or -1 for one not listed.
int32_t program_number(const Program& program);

// The names of the programs `which` accepts (every program when it is
// null) for a message, as "a", "a or b", "a, b or c".
std::string program_names(bool (*which)(const Program&) = nullptr);

// Whether the program takes a seed: places something at random.
inline bool takes_seed(const Program& program) { return program.set_up_with_seed != nullptr; }

// Whether the program lets its pursuer's turn step and speed be varied.
inline bool allows_experiments(const Program& program) { return program.experiments != nullptr; }
