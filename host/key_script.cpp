#include "host/key_script.h"

#include <algorithm>

#include "scene/script_keys.h"

namespace host {

FrameInput input_of_keys(uint8_t keys) {
    FrameInput input = no_keys;
    for (int32_t bit = 0; bit < script_keys::count; ++bit) {
        if ((keys & (1u << bit)) != 0) {
            input.hold(script_keys::keys[bit].scan_code, true);
        }
    }
    return input;
}

uint8_t keys_of_input(const FrameInput& input) {
    uint8_t keys = 0;
    for (int32_t bit = 0; bit < script_keys::count; ++bit) {
        if (input.down(script_keys::keys[bit].scan_code)) {
            keys = static_cast<uint8_t>(keys | (1u << bit));
        }
    }
    return keys;
}

KeyScript::KeyScript(int32_t capacity) : capacity_(std::max(capacity, 0)) {
    changes_.reserve(static_cast<size_t>(capacity_));
}

bool KeyScript::record(int32_t frame, uint8_t keys) {
    if (!changes_.empty() && frame <= changes_.back().frame) {
        return false;
    }
    if (frame < 1) {
        return false;
    }
    if (keys == (changes_.empty() ? 0 : changes_.back().keys)) {
        return true;  // no change to note
    }
    if (changes_.size() >= static_cast<size_t>(capacity_)) {
        return false;
    }
    changes_.push_back({frame, keys});
    return true;
}

uint8_t KeyScript::keys_at(int32_t frame) const {
    // The first change after the frame; the one before it holds.
    const auto after =
        std::upper_bound(changes_.begin(), changes_.end(), frame,
                         [](int32_t f, const KeyChange& change) { return f < change.frame; });
    return after == changes_.begin() ? 0 : std::prev(after)->keys;
}

void KeyScript::drop_after(int32_t frame) {
    const auto after =
        std::upper_bound(changes_.begin(), changes_.end(), frame,
                         [](int32_t f, const KeyChange& change) { return f < change.frame; });
    changes_.erase(after, changes_.end());
}

void KeyScript::clear() { changes_.clear(); }

bool KeyScript::assign(std::span<const KeyChange> changes) {
    // Checked whole before anything changes. A change to the keys already
    // held is no change; the script keeps only real ones, so that two
    // scripts of the same run are equal.
    int32_t last = 0;
    uint8_t held = 0;
    size_t real = 0;
    for (const KeyChange& change : changes) {
        if (change.frame <= last) {
            return false;
        }
        last = change.frame;
        if (change.keys != held) {
            held = change.keys;
            ++real;
        }
    }
    if (real > static_cast<size_t>(capacity_)) {
        return false;
    }
    changes_.clear();
    for (const KeyChange& change : changes) {
        if (change.keys != (changes_.empty() ? 0 : changes_.back().keys)) {
            changes_.push_back(change);
        }
    }
    return true;
}

bool KeyScript::assign(std::span<const KeyHold> holds) {
    changes_.clear();
    // Where each hold begins (+1) and ends (-1, the frame after its last),
    // swept in frame order; a key is held while any hold of it is open.
    struct Edge {
        int64_t frame;
        uint8_t keys;
        int32_t delta;
    };
    std::vector<Edge> edges;
    edges.reserve(holds.size() * 2);
    for (const KeyHold& hold : holds) {
        if (hold.first < 1 || hold.last < hold.first) {
            return false;
        }
        edges.push_back({hold.first, hold.keys, +1});
        edges.push_back({int64_t{hold.last} + 1, hold.keys, -1});
    }
    std::stable_sort(edges.begin(), edges.end(),
                     [](const Edge& a, const Edge& b) { return a.frame < b.frame; });
    int32_t holders[script_keys::count] = {};
    uint8_t held = 0;
    for (size_t i = 0; i < edges.size();) {
        const int64_t frame = edges[i].frame;
        for (; i < edges.size() && edges[i].frame == frame; ++i) {
            for (int32_t bit = 0; bit < script_keys::count; ++bit) {
                if ((edges[i].keys & (1u << bit)) != 0) {
                    holders[bit] += edges[i].delta;
                }
            }
        }
        uint8_t keys = 0;
        for (int32_t bit = 0; bit < script_keys::count; ++bit) {
            if (holders[bit] > 0) {
                keys = static_cast<uint8_t>(keys | (1u << bit));
            }
        }
        if (keys == held) {
            continue;
        }
        // A release after the last frame a run can have is never reached.
        if (frame > INT32_MAX) {
            break;
        }
        if (changes_.size() >= static_cast<size_t>(capacity_)) {
            changes_.clear();
            return false;
        }
        changes_.push_back({static_cast<int32_t>(frame), keys});
        held = keys;
    }
    return true;
}

uint8_t KeyPlayer::next_frame() {
    ++frame_;
    for (; next_change_ < changes_.size() && changes_[next_change_].frame <= frame_;
         ++next_change_) {
        keys_ = changes_[next_change_].keys;
    }
    return keys_;
}

}  // namespace host
