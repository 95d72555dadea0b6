// The input layout of fuzz_ai_enemy, shared by the target and its seed writer:
//   records, each as its component reads it from a level stream: a thrown object (45), a
//   fire trail (46), a drone (50), a mech (26), a grunt (21) and the grunt's configuration (22);
//   then one operation per frame for up to 300 frames: an operation byte, an argument byte and
//   three value words (big-endian int32). Every frame then updates all of them.
#pragma once

#include <cstdint>

namespace ov {
namespace fuzz {

enum EAIEnemyFuzzOp : std::uint8_t {
    ENEMY_OP_NOTHING = 0,
    ENEMY_OP_LIFT = 1,         // the thrown object rises (argument bit 0: the thrower dies later)
    ENEMY_OP_DRAG = 2,         // dragged to the value point at the first value's speed
    ENEMY_OP_THROW = 3,        // thrown at the player
    ENEMY_OP_DESTROY = 4,      // argument bit 0: a hit
    ENEMY_OP_TRAIL = 5,        // the fire trail starts at the value point towards the player
    ENEMY_OP_DRONE_KEY = 6,    // argument picks "fly_spawn", "giveUp" or "run"; values: arguments
    ENEMY_OP_MOVE_PLAYER = 7,  // the player to the value point
    ENEMY_OP_KILL = 8,         // argument picks the thrower, the drone or the player
    ENEMY_OP_FRAME_TIME = 9,   // the frame time from the first value (may be 0 or negative)
    ENEMY_OP_MECH_EVENT = 10,  // argument picks the object event; values: its data
    ENEMY_OP_MECH_ACTION = 11, // argument picks the action; the first value its count or state
    ENEMY_OP_GRUNT_EVENT = 12, // argument picks the object event; values: its data
    ENEMY_OP_GRUNT_ACTION = 13, // argument picks the decision or action; values: a point
    ENEMY_OP_COUNT = 14,
};

constexpr int ENEMY_FUZZ_FRAMES = 300;
// The waypoint that "fly_spawn" finds.
constexpr int ENEMY_FUZZ_WAYPOINT = 812;

} // namespace fuzz
} // namespace ov
