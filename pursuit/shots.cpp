#include <cmath>

#include "display/display.h"
#include "pursuit/pursuit.h"

namespace pursuit {

namespace {

// Half the side of the open square around a shot inside which it hits.
constexpr wide hit_reach = 5.0;

}  // namespace

void fire_shot(float x, float y, float heading_rad, int32_t kind) {
    World& state = world();
    for (int32_t i = 1; i <= shot_slots; ++i) {
        WorldObject& shot = state.shots[i];
        if (shot.life != 0) {
            continue;
        }
        shot.x = x;
        shot.y = y;
        shot.heading_rad = heading_rad;
        shot.kind = kind;
        if (kind == 1) {
            shot.speed = 5.0f;
            if (key_down(key::up) == -1) {
                shot.speed = static_cast<float>(static_cast<wide>(state.main_object.speed) + 5.0);
            }
        }
        shot.life = shot_life;
        return;
    }
    // Every slot busy: nothing is created.
}

void update_shots() {
    World& state = world();
    for (int32_t i = 1; i <= shot_slots; ++i) {
        WorldObject& shot = state.shots[i];
        if (shot.life <= 0) {
            continue;
        }
        shot.life -= 1;
        advance(shot);
        if (shot.kind == 1) {
            const Point tail = point_ahead(shot, 3);
            draw_line(shot.x, shot.y, tail.x, tail.y, shot_colour);
        }
        // The scan goes on after a hit: one shot removes every chaser in
        // its square in this frame.
        for (int32_t j = 1; j <= chaser_count; ++j) {
            WorldObject& chaser = state.chasers[j];
            if (chaser.alive == 1 && std::fabs(static_cast<wide>(chaser.x) - shot.x) < hit_reach &&
                std::fabs(static_cast<wide>(chaser.y) - shot.y) < hit_reach) {
                chaser.alive = 0;
                shot.life = 0;
            }
        }
    }
}

}  // namespace pursuit
