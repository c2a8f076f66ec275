// Writes program_facts.js, what the page's scripts know of the programs:
// their names in the registry's order, which takes a seed, which reads
// Space, which lets its pursuer's turn step and speed be varied and within
// what, which steers by a bearing it reports, the key script's keys with
// their bits, the most changes and frames a run records, the physical keys
// (KeyboardEvent.code) and the scan codes they hold, and where each value
// of the module's view stands. The build runs this under node and the site serves its output,
// so that the page takes these from the records instead of repeating them.
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "display/scan_codes.h"
#include "host/key_script.h"
#include "host/recorded_run.h"
#include "platform/web/view_layout.h"
#include "programs/registry.h"
#include "scene/script_keys.h"

namespace {

// Whether a walk over the state holds a bearing of its own.
class BearingFound final : public StateVisitor {
   public:
    bool found = false;

    void integer(std::string_view, int32_t, Role role) override {
        found = found || role == Role::bearing;
    }
    void mover(std::string_view, const Mover&, Role) override {}
    void begin_pool(std::string_view, Role) override {}
    void begin_object(int32_t) override {}
    void object_mover(const Mover&) override {}
    void end_object() override {}
    void end_pool() override {}
};

// Names and key names are plain words; anything else would need escaping
// that nothing here does, so it stops the build instead.
bool plain(std::string_view text) {
    for (const char c : text) {
        if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') {
            return false;
        }
    }
    return true;
}

const char* truth(bool value) { return value ? "true" : "false"; }

void experiment(const char* name, const Experiment& e) {
    std::printf("\"%s\": { \"turnStep\": %d, \"speedHalves\": %d }", name, e.turn_step,
                e.speed_halves);
}

}  // namespace

int main() {
    std::printf(
        "// Made by the build from the programs' records (platform/web/program_facts.cpp).\n"
        "export const programFacts = {\n"
        "  \"programs\": [\n");
    const auto programs = all_programs();
    for (size_t i = 0; i < programs.size(); ++i) {
        const Program& program = *programs[i];
        if (!plain(program.name)) {
            std::fprintf(stderr, "program_facts: a program's name needs escaping\n");
            return 1;
        }
        BearingFound bearing;
        program.reset();
        program.describe(bearing);
        std::printf("    { \"name\": \"%.*s\", \"takesSeed\": %s, \"readsSpace\": %s, ",
                    static_cast<int>(program.name.size()), program.name.data(),
                    truth(takes_seed(program)), truth(program.reads_space));
        std::printf("\"steersByBearing\": %s,\n      \"experiments\": ", truth(bearing.found));
        if (allows_experiments(program)) {
            std::printf("{ ");
            experiment("own", program.experiments->own);
            std::printf(", ");
            experiment("least", program.experiments->least);
            std::printf(", ");
            experiment("most", program.experiments->most);
            std::printf(" }");
        } else {
            std::printf("null");
        }
        std::printf(" }%s\n", i + 1 < programs.size() ? "," : "");
    }
    std::printf("  ],\n  \"keys\": [\n");
    for (int32_t bit = 0; bit < script_keys::count; ++bit) {
        const script_keys::ScriptKey& key = script_keys::keys[bit];
        if (!plain(key.name)) {
            std::fprintf(stderr, "program_facts: a key's name needs escaping\n");
            return 1;
        }
        std::printf("    { \"name\": \"%.*s\", \"bit\": %d, \"scanCode\": %d }%s\n",
                    static_cast<int>(key.name.size()), key.name.data(), 1 << bit, key.scan_code,
                    bit + 1 < script_keys::count ? "," : "");
    }
    std::printf("  ],\n  \"mostKeyChanges\": %d,\n  \"mostFrames\": %d,\n  \"scanCodes\": [\n",
                host::most_key_changes, host::RecordedRun::most_frames);
    bool first = true;
    for (const scan_codes::Key& key : scan_codes::keys) {
        if (key.dom_code.empty()) {
            continue;
        }
        if (!plain(key.dom_code)) {
            std::fprintf(stderr, "program_facts: a key's code needs escaping\n");
            return 1;
        }
        std::printf("%s    { \"code\": \"%.*s\", \"scanCode\": %d }", first ? "" : ",\n",
                    static_cast<int>(key.dom_code.size()), key.dom_code.data(), key.code);
        first = false;
    }
    std::printf("\n  ],\n  \"view\": {\n    \"fields\": {");
    for (int32_t i = 0; i < view_layout::field_count; ++i) {
        const view_layout::Field& field = view_layout::fields[i];
        std::printf("%s \"%.*s\": %d", i == 0 ? "" : ",", static_cast<int>(field.name.size()),
                    field.name.data(), field.at);
    }
    std::printf(" },\n    \"pursuers\": %d, \"perPursuer\": %d, \"pursuerFields\": {",
                view_layout::pursuers, view_layout::per_pursuer);
    for (int32_t i = 0; i < view_layout::per_pursuer; ++i) {
        const view_layout::Field& field = view_layout::pursuer_fields[i];
        std::printf("%s \"%.*s\": %d", i == 0 ? "" : ",", static_cast<int>(field.name.size()),
                    field.name.data(), field.at);
    }
    std::printf(" },\n    \"size\": %d, \"historyFrames\": %d, \"historySlot\": %d\n  }\n};\n",
                view_layout::size, view_layout::history_frames, view_layout::history_slot);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
