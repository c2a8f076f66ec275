/*
 * Answers lookups by name, address and position from one constant table, whose order is the
 * numbering: moving an entry renumbers the programs.
 */
#include "programs/registry.h"

#include "pursuit/pursuit.h"
#include "tracking/tracking.h"

namespace {

constexpr const Program* programs[] = {&tracking::program, &pursuit::program};

}  // namespace

std::span<const Program* const> all_programs() { return programs; }

const Program* program_named(std::string_view name) {
    for (const Program* program : programs) {
        if (program->name == name) {
            return program;
        }
    }
    return nullptr;
}

int32_t program_number(const Program& program) {
    for (size_t i = 0; i < std::size(programs); ++i) {
        // Matches by address, so a copy of a listed Program gives -1.
        if (programs[i] == &program) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

std::string program_names(bool (*which)(const Program&)) {
    std::string names;
    size_t listed = 0;
    size_t count = 0;
    // Counted first so that the second pass can tell the last name: with two accepted, listed is 1
    // there and 1 + 1 == 2 picks " or ".
    for (const Program* program : programs) {
        count += which == nullptr || which(*program) ? 1 : 0;
    }
    for (const Program* program : programs) {
        if (which != nullptr && !which(*program)) {
            continue;
        }
        if (listed > 0) {
            names += listed + 1 == count ? " or " : ", ";
        }
        names += program->name;
        ++listed;
    }
    return names;
}
