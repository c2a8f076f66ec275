// Writes program_facts.js, what the page's scripts know of the programs:
// their names in the registry's order, which takes a seed, which reads
// Space, which lets its pursuer's turn step and speed be varied and within
// what, which steers by a bearing it reports, and the key script's keys with
// their bits. The build runs this under node and the site serves its output,
// so that the page takes these from the records instead of repeating them.
#include <cstdint>
#include <cstdio>
#include <string_view>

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
    std::printf("  ]\n};\n");
    return std::fflush(stdout) == 0 ? 0 : 1;
}
