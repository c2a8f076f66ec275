// The one recorder and player of key scripts: what they write and read must
// be what replay's holds mean, frame by frame, and what a run's frames were
// given.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/key_script.h"
#include "scene/script_keys.h"

namespace {

using host::KeyChange;
using host::KeyHold;
using host::KeyPlayer;
using host::KeyScript;

constexpr uint8_t esc = script_keys::bit_named("Esc");
constexpr uint8_t up = script_keys::bit_named("Up");
constexpr uint8_t left = script_keys::bit_named("Left");
constexpr uint8_t space = script_keys::bit_named("Space");

// What the holds say frame `frame` holds, read straight from them.
uint8_t held_by(const std::vector<KeyHold>& holds, int32_t frame) {
    uint8_t keys = 0;
    for (const KeyHold& hold : holds) {
        if (frame >= hold.first && frame <= hold.last) {
            keys = static_cast<uint8_t>(keys | hold.keys);
        }
    }
    return keys;
}

TEST(KeyScript, HoldsPlayFrameByFrameAsTheyRead) {
    struct Case {
        const char* what;
        std::vector<KeyHold> holds;
        std::vector<KeyChange> changes;
    };
    const Case cases[] = {
        {"nothing held", {}, {}},
        {"a tap of one frame", {{5, 5, space}}, {{5, space}, {6, 0}}},
        {"a tap in frame 1", {{1, 1, up}}, {{1, up}, {2, 0}}},
        {"overlapping holds of one key", {{1, 10, up}, {5, 20, up}}, {{1, up}, {21, 0}}},
        {"overlapping holds of two keys",
         {{1, 10, up}, {5, 20, left}},
         {{1, up}, {5, up | left}, {11, left}, {21, 0}}},
        {"a hold inside another",
         {{1, 30, up}, {10, 10, up | space}},
         {{1, up}, {10, up | space}, {11, up}, {31, 0}}},
        {"holds back to back", {{1, 3, left}, {4, 6, left}}, {{1, left}, {7, 0}}},
        {"given out of order", {{10, 12, up}, {1, 2, up}}, {{1, up}, {3, 0}, {10, up}, {13, 0}}},
        {"Esc with other keys",
         {{1, 4, up}, {3, 3, esc}},
         {{1, up}, {3, up | esc}, {4, up}, {5, 0}}},
        {"up to the last frame a run has", {{INT32_MAX - 1, INT32_MAX, up}}, {{INT32_MAX - 1, up}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyScript script(64);
        ASSERT_TRUE(script.assign(std::span<const KeyHold>(c.holds)));
        EXPECT_EQ(std::vector<KeyChange>(script.changes().begin(), script.changes().end()),
                  c.changes);
        KeyPlayer player(script);
        for (int32_t frame = 1; frame <= 40; ++frame) {
            const uint8_t expected = held_by(c.holds, frame);
            EXPECT_EQ(player.next_frame(), expected) << frame;
            EXPECT_EQ(script.keys_at(frame), expected) << frame;
        }
    }
}

// The recorder notes only changes, so what a run recorded from its frames'
// inputs is the very script its holds make, and plays back as it ran.
TEST(KeyScript, WhatARunRecordsIsTheScriptItsHoldsMake) {
    const std::vector<KeyHold> holds = {{1, 40, up},    {3, 3, space},        {4, 4, space},
                                        {10, 25, left}, {20, 22, up | space}, {41, 41, esc}};
    KeyScript from_holds(64);
    ASSERT_TRUE(from_holds.assign(std::span<const KeyHold>(holds)));
    KeyScript recorded(64);
    for (int32_t frame = 1; frame <= 41; ++frame) {
        const FrameInput input = host::input_of_keys(held_by(holds, frame));
        ASSERT_TRUE(recorded.record(frame, host::keys_of_input(input)));
    }
    EXPECT_EQ(std::vector<KeyChange>(recorded.changes().begin(), recorded.changes().end()),
              std::vector<KeyChange>(from_holds.changes().begin(),
                                     from_holds.changes().end() - 1));  // no release after Esc
    KeyPlayer player(recorded);
    for (int32_t frame = 1; frame <= 41; ++frame) {
        EXPECT_EQ(player.next_frame(), held_by(holds, frame)) << frame;
    }
}

TEST(KeyScript, InputsHoldTheScriptKeysScanCodesOnly) {
    for (int32_t bit = 0; bit < script_keys::count; ++bit) {
        const auto keys = static_cast<uint8_t>(1u << bit);
        const FrameInput input = host::input_of_keys(keys);
        FrameInput expected = no_keys;
        expected.hold(script_keys::keys[bit].scan_code, true);
        EXPECT_EQ(input, expected) << script_keys::keys[bit].name;
        EXPECT_EQ(host::keys_of_input(input), keys);
    }
    FrameInput others = no_keys;
    for (int32_t code : {0, 28, 79, 80, 127}) {  // Enter, keypad 1 and 2: no script keys
        others.hold(code, true);
    }
    EXPECT_EQ(host::keys_of_input(others), 0);
    EXPECT_EQ(host::input_of_keys(0x80), no_keys);  // no key has bit 7
}

TEST(KeyScript, RecordRefusesWhatCannotFollowAndWhatDoesNotFit) {
    KeyScript script(2);
    EXPECT_FALSE(script.record(0, up));  // frames count from 1
    EXPECT_TRUE(script.record(1, up));
    EXPECT_FALSE(script.record(1, left));  // not after the last frame noted
    EXPECT_TRUE(script.record(2, up));     // no change, no room taken
    EXPECT_TRUE(script.record(5, 0));
    EXPECT_FALSE(script.record(6, left));  // full
    EXPECT_TRUE(script.record(6, 0));      // but no change still fits
    EXPECT_EQ(script.changes().size(), 2u);

    script.drop_after(4);
    EXPECT_EQ(script.changes().size(), 1u);
    EXPECT_EQ(script.keys_at(100), up);
    EXPECT_TRUE(script.record(5, left));

    const std::vector<KeyChange> before(script.changes().begin(), script.changes().end());
    const std::vector<KeyChange> unordered = {{3, up}, {3, left}};
    EXPECT_FALSE(script.assign(std::span<const KeyChange>(unordered)));
    EXPECT_EQ(std::vector<KeyChange>(script.changes().begin(), script.changes().end()), before);
    const std::vector<KeyChange> from_zero = {{0, up}};
    EXPECT_FALSE(script.assign(std::span<const KeyChange>(from_zero)));
    const std::vector<KeyChange> too_many = {{1, up}, {2, left}, {3, up}};
    EXPECT_FALSE(script.assign(std::span<const KeyChange>(too_many)));
    const std::vector<KeyHold> backwards = {{5, 4, up}};
    EXPECT_FALSE(script.assign(std::span<const KeyHold>(backwards)));
    // Pairs that repeat the keys held are no changes.
    const std::vector<KeyChange> repeats = {{1, up}, {2, up}, {3, 0}};
    EXPECT_TRUE(script.assign(std::span<const KeyChange>(repeats)));
    EXPECT_EQ(script.changes().size(), 2u);
}

}  // namespace
