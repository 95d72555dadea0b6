// The input layout of fuzz_npc_body, shared by the target and its seed writer:
//   byte 0: the number of soldiers (1 to 4, from the byte modulo 4, plus 1);
//   per soldier, records in this order: states set (12), awareness (18), motion (16),
//   NPC body (62), its configuration (63), brain (65), each as a level stream carries it;
//   then one operation per frame for up to 300 frames: an operation byte, a soldier byte and
//   the operation's own bytes (see ENPCFuzzOp).
#pragma once

#include <cstdint>

namespace ov {
namespace fuzz {

enum ENPCFuzzOp : std::uint8_t {
    NPC_OP_NOTHING = 0,
    NPC_OP_SCRIPT_KEY = 1,   // key byte, count byte (0 to 7), then per value a kind byte and a word
    NPC_OP_ANIM_KEY = 2,     // two words: the animation event's code and value
    NPC_OP_ATTACK = 3,       // the brain's attack requests in order
    NPC_OP_HIDE = 4,         // hide, reposition and goal requests
    NPC_OP_MOVE = 5,         // three words: a point, one byte: speed / 4
    NPC_OP_KILL = 6,
    NPC_OP_CHECKPOINT = 7,   // a length byte (0 to 3) and that many bytes
    NPC_OP_REINIT = 8,
    NPC_OP_TARGET = 9,       // the soldier byte of the new target (the player when out of range)
    NPC_OP_COUNT = 10,
};

constexpr int NPC_FUZZ_FRAMES = 300;
constexpr int NPC_FUZZ_MAX_SOLDIERS = 4;

constexpr const char* NPC_FUZZ_KEYS[] = {"run", "patrol", "fall", "set_state", "defense", "use_machinegun",
                                         "fly_spawn", "use_machinegun_from_car", ""};
constexpr int NPC_FUZZ_KEY_COUNT = int(sizeof(NPC_FUZZ_KEYS) / sizeof(NPC_FUZZ_KEYS[0]));

} // namespace fuzz
} // namespace ov
