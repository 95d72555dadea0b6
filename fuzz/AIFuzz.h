// The input layout of fuzz_ai_components, shared by the target and its seed writer:
//   byte 0: the number of NPCs (1 to 6, from the byte modulo 6, plus 1);
//   per NPC, records in this order: awareness (18), motion (16), brain (65), NPC weapon (59),
//   jump (27), group (29), each as its component reads it from a level stream;
//   then a spawn manager record (74) and a door record (73);
//   then one operation per frame for up to 300 frames: an operation byte, an NPC byte and,
//   for operations that take them, a key byte and three value words (big-endian int32).
#pragma once

#include <cstdint>

namespace ov {
namespace fuzz {

enum EAIFuzzOp : std::uint8_t {
    AI_OP_NOTHING = 0,
    AI_OP_SCRIPT_KEY = 1,   // key byte and three values
    AI_OP_HURT = 2,         // a value: the amount
    AI_OP_MOVE = 3,         // three values: a point
    AI_OP_KILL = 4,
    AI_OP_FIRE = 5,         // three values: the target point
    AI_OP_JUMP = 6,         // three values: the end point
    AI_OP_OBJECTIVE = 7,    // the NPC byte picks the target
    AI_OP_DOOR_BLOCK = 8,   // a length byte (0 to 7) and that many bytes: a door checkpoint block
    AI_OP_COUNT = 9,
};

constexpr int AI_FUZZ_FRAMES = 300;
constexpr int AI_FUZZ_MAX_NPCS = 6;

// The script keys the operation's key byte picks from (modulo the count).
constexpr const char* AI_FUZZ_KEYS[] = {"set_aware", "SET_AWARE", "jump", "reset", "run", "", "activate"};
constexpr int AI_FUZZ_KEY_COUNT = int(sizeof(AI_FUZZ_KEYS) / sizeof(AI_FUZZ_KEYS[0]));

} // namespace fuzz
} // namespace ov
