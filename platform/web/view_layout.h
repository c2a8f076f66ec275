// Where each value of a frame's view stands in the flat array of doubles the
// page reads (steering_view): written here once, and handed to the page's
// scripts by the build (program_facts.cpp), which read it by these names.
#pragma once

#include <cstdint>
#include <string_view>

namespace view_layout {

struct Field {
    std::string_view name;
    int32_t at;
};

// The frame, the program's place in the registry, the AI switch, the main
// object, the bearing the frame steered by (where has_bearing is 1), the
// pools' counts, and the experiment's values (0 where none is allowed).
inline constexpr Field fields[] = {
    {"frame", 0},         {"program", 1},      {"aiOn", 2},        {"mainX", 3},
    {"mainY", 4},         {"mainHeading", 5},  {"bearing", 6},     {"chasersLeft", 7},
    {"shotsInFlight", 8}, {"pursuerCount", 9}, {"hasBearing", 10}, {"turnStep", 11},
    {"speedHalves", 12},
};
inline constexpr int32_t field_count = sizeof fields / sizeof fields[0];

consteval int32_t at(std::string_view name) {
    for (const Field& field : fields) {
        if (field.name == name) {
            return field.at;
        }
    }
    throw "no view field of that name";
}

// Then per pursuer, from `pursuers` on, `per_pursuer` values each.
inline constexpr Field pursuer_fields[] = {
    {"x", 0},
    {"y", 1},
    {"heading", 2},
    {"headingBefore", 3},
    {"alive", 4},
    // to the main object, by the program's own rule
    {"bearing", 5},
};
inline constexpr int32_t pursuers = field_count;
inline constexpr int32_t per_pursuer = sizeof pursuer_fields / sizeof pursuer_fields[0];
// As many as the program with the most pursuers has.
inline constexpr int32_t most_pursuers = 20;
inline constexpr int32_t size = pursuers + most_pursuers * per_pursuer;

// The plot's history: for the last history_frames frames, the frame a slot
// holds (-1: none yet) and its two plotted values (a program with a bearing
// of its own: the pursuer's heading and that bearing; one with pools:
// pursuers left and shots in flight), three doubles a slot, frame f's at
// f % history_frames.
inline constexpr int32_t history_frames = 1024;
inline constexpr int32_t history_slot = 3;

}  // namespace view_layout
