// The programs as data: the registry that lists them, and each Program
// record's reset and walk over its World, which the trace and the page read
// instead of naming a program.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "page_fixture.h"
#include "programs/registry.h"
#include "scene/script_keys.h"

namespace {

// The walk written out as text, one field a line, so that two walks compare
// as strings and a failure shows where they part.
class WalkText final : public StateVisitor {
   public:
    std::string text;
    int32_t integers = 0;
    int32_t movers = 0;
    int32_t objects = 0;
    int32_t depth = 0;
    bool balanced = true;

    void integer(std::string_view name, int32_t value, Role role) override {
        line(std::string(name) + "=" + std::to_string(value) + role_text(role));
        ++integers;
    }
    void mover(std::string_view name, const Mover& mover, Role role) override {
        line(std::string(name) + "=" + mover_text(mover) + role_text(role));
        ++movers;
    }
    void begin_pool(std::string_view name, Role role) override {
        balanced = balanced && depth == 0;
        ++depth;
        line(std::string(name) + "[" + role_text(role));
    }
    void begin_object(int32_t slot) override {
        balanced = balanced && depth == 1;
        ++depth;
        line("{" + std::to_string(slot));
        ++objects;
    }
    void object_mover(const Mover& mover) override {
        balanced = balanced && depth == 2;
        line(mover_text(mover));
        ++movers;
    }
    void end_object() override {
        balanced = balanced && depth == 2;
        --depth;
        line("}");
    }
    void end_pool() override {
        balanced = balanced && depth == 1;
        --depth;
        line("]");
    }

   private:
    void line(const std::string& s) { text += s + "\n"; }
    static std::string role_text(Role role) {
        return " r" + std::to_string(static_cast<int>(role));
    }
    static std::string mover_text(const Mover& m) {
        return std::to_string(m.x) + "," + std::to_string(m.y) + "," + std::to_string(m.heading) +
               "," + std::to_string(m.heading_rad) + "," + std::to_string(m.speed) + "," +
               std::to_string(m.turn_step);
    }
};

WalkText walk(const Program& program) {
    WalkText w;
    program.describe(w);
    return w;
}

TEST(Registry, EachProgramIsFoundByItsOwnNameAndNumber) {
    ASSERT_EQ(all_programs().size(), 2u);
    std::set<std::string_view> names;
    for (const Program* program : all_programs()) {
        SCOPED_TRACE(std::string(program->name));
        EXPECT_TRUE(names.insert(program->name).second) << "two programs of one name";
        EXPECT_EQ(program_named(program->name), program);
        const int32_t number = program_number(*program);
        ASSERT_GE(number, 0);
        EXPECT_EQ(all_programs()[static_cast<size_t>(number)], program);
        EXPECT_NE(program->set_up, nullptr);
        EXPECT_NE(program->frame_body, nullptr);
        EXPECT_NE(program->reset, nullptr);
        EXPECT_NE(program->describe, nullptr);
    }
    // The page numbers the programs this way.
    EXPECT_EQ(all_programs()[0]->name, "tracking");
    EXPECT_EQ(all_programs()[1]->name, "pursuit");
}

TEST(Registry, OnlyExactNamesAreFound) {
    for (const char* name :
         {"", "Tracking", "PURSUIT", "track", "pursuit ", " tracking", "tracking\n", "replay"}) {
        EXPECT_EQ(program_named(name), nullptr) << "'" << name << "'";
    }
    Program unlisted = *all_programs()[0];
    EXPECT_EQ(program_number(unlisted), -1);
}

TEST(Registry, NamesForMessages) {
    EXPECT_EQ(program_names(), "tracking or pursuit");
    EXPECT_EQ(program_names(takes_seed), "pursuit");
    EXPECT_EQ(program_names([](const Program&) { return false; }), "");
}

class ProgramRecordTest : public ScreenTest {};

TEST_F(ProgramRecordTest, WalksAreWellFormedAndNameEveryPartOfTheState) {
    struct Expected {
        std::string_view program;
        int32_t integers, movers, objects;
    };
    // tracking: ai_on, bearing, main, pursuer. pursuit: ai_on, fire_cooldown,
    // main, 20 chasers with alive, life and kind each; no shot in flight yet.
    const Expected cases[] = {{"tracking", 2, 2, 0}, {"pursuit", 2 + 20 * 3, 1 + 20, 20}};
    for (const Expected& c : cases) {
        SCOPED_TRACE(std::string(c.program));
        const Program& program = *program_named(c.program);
        start_up(program, 5u);
        const WalkText w = walk(program);
        EXPECT_TRUE(w.balanced && w.depth == 0) << w.text;
        EXPECT_EQ(w.integers, c.integers);
        EXPECT_EQ(w.movers, c.movers);
        EXPECT_EQ(w.objects, c.objects);
    }
}

TEST_F(ProgramRecordTest, ResetLeavesEveryFieldZeroAndStartUpSetsItUpAgain) {
    for (const Program* program : all_programs()) {
        SCOPED_TRACE(std::string(program->name));
        start_up(*program, 9u);
        const std::string after_set_up = walk(*program).text;
        for (int i = 0; i < 30; ++i) {
            run_frame(program->frame_body, holding({key::up, key::space}));
        }
        ASSERT_NE(walk(*program).text, after_set_up) << "the frames changed nothing";

        program->reset();
        // Every value zero: no digit 1 to 9 once the roles are left out.
        std::string values = walk(*program).text;
        for (size_t at; (at = values.find(" r")) != std::string::npos;) {
            values.erase(at, values.find('\n', at) - at);
        }
        EXPECT_EQ(values.find_first_of("123456789"), std::string::npos) << values;

        // Seeded the same way, the same World again.
        start_up(*program, 9u);
        EXPECT_EQ(walk(*program).text, after_set_up);
    }
}

// The page shows its Space key only where the record says Space is read:
// the same run with Space held must come out otherwise exactly there.
TEST_F(ProgramRecordTest, ReadsSpaceSaysWhetherHoldingSpaceChangesTheRun) {
    for (const Program* program : all_programs()) {
        SCOPED_TRACE(std::string(program->name));
        std::string runs[2];
        for (const bool space : {false, true}) {
            start_up(*program, 3u);
            FrameInput input = no_keys;
            input.hold(key::space, space);
            for (int i = 0; i < 30; ++i) {
                run_frame(program->frame_body, input);
            }
            runs[space ? 1 : 0] = walk(*program).text;
        }
        EXPECT_EQ(runs[0] != runs[1], program->reads_space);
    }
}

TEST(ScriptKeys, BitsPollTheProgramsKeysInTheSavedOrder) {
    const int32_t codes[] = {key::esc, key::one,  key::two,  key::space,
                             key::up,  key::left, key::right};
    ASSERT_EQ(script_keys::count, 7);
    std::string listed;
    for (int32_t i = 0; i < script_keys::count; ++i) {
        EXPECT_EQ(script_keys::keys[i].scan_code, codes[i]) << i;
        listed += (i == 0 ? "" : ", ") + std::string(script_keys::keys[i].name);
    }
    EXPECT_EQ(listed, script_keys::names_listed);
    EXPECT_EQ(script_keys::esc_bit, 1);
}

}  // namespace
