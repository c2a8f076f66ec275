// Each program as data: what its desktop entry point, replay, the browser
// page and the tests all need of it, so that none of them spells out per
// program which set-up, which frame body and which state belong together.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "display/frame_cycle.h"
#include "scene/experiment.h"
#include "steering/steering.h"

// A walk over a program's state, field by field in an order fixed by the
// program, for whatever shows that state outside it (a trace, the page)
// without knowing which program it is. Pools are walked object by object:
// begin_object, the object's mover, its integers, end_object.
class StateVisitor {
   public:
    // What a field stands for to someone watching the steering.
    enum class Role {
        plain,
        ai_switch,  // 1 while the computer steers, 0 while it is held off
        bearing,    // the bearing the pursuer steered by this frame
        main,       // the object the user drives
        pursuer,    // a mover, or a pool of them, steered toward the main object
        alive,      // inside a pursuer pool: 1 while the object is in play
        shot,       // a pool of shots in flight
    };

    virtual void integer(std::string_view name, int32_t value, Role role) = 0;
    virtual void mover(std::string_view name, const Mover& mover, Role role) = 0;
    virtual void begin_pool(std::string_view name, Role role) = 0;
    // slot: the object's place in a pool that lists only the slots in use,
    // 0 in a pool that lists every object.
    virtual void begin_object(int32_t slot) = 0;
    virtual void object_mover(const Mover& mover) = 0;
    virtual void end_object() = 0;
    virtual void end_pool() = 0;

   protected:
    ~StateVisitor() = default;
};

struct Program {
    std::string_view name;  // the executable's name, and replay's and the page's word for it
    void (*set_up)();       // the program's own set-up (pursuit's seeds from the clock)
    // The same set-up from a given seed; nullptr where nothing is placed at random.
    void (*set_up_with_seed)(uint32_t seed);
    FrameBody frame_body;
    // The state as it is before any set-up: every field zero.
    void (*reset)();
    void (*describe)(StateVisitor& visitor);
    // Where the pursuer's turn step and speed may be varied; nullptr where
    // they may not (pursuit's chasers each have their own).
    const Experiments* experiments;
    // The bearing, in whole degrees, that the frame body steers the pursuers
    // by, from a pursuer's position to the main object's: what a host that
    // shows a bearing must compute it with, so that it shows the program's
    // own value rather than one rounded another way.
    int32_t (*bearing_rule)(float from_x, float from_y, float to_x, float to_y);
    // Whether the frame body reads Space, so that a host offers the key only
    // where it does something.
    bool reads_space;
    // The program's whole state, everything its set-up and frames leave for
    // the frames after them (its World, a generator, an experiment's
    // values), as state_bytes plain bytes: save_state copies it out,
    // restore_state takes it back, so that a host can keep a run's frame and
    // go on from it later exactly as the run went on from it.
    size_t state_bytes;
    void (*save_state)(void* to);
    void (*restore_state)(const void* from);
};

// The most bytes of state any program keeps: a host may hold a state in this
// much room without asking the program.
inline constexpr size_t most_state_bytes = 8192;

// Everything a host does before the first frame: the floating-point mode, a
// fresh frame shell, the screen opened, the state reset and set up, from
// `seed` where the program takes one and a seed is given.
void start_up(const Program& program, std::optional<uint32_t> seed = std::nullopt);

// A desktop program's whole run: start-up, then frames until Esc.
[[noreturn]] void run_program(const Program& program);
