// The input layout of fuzz_ai_boss, shared by the target and its seed writer:
//   the boss's records as a level stream carries them: states set (12), awareness (18),
//   motion (16), health (13), boss (25); then the tentacle's record (54), which the level
//   pool's tentacle template carries; then the commander's records: states set, awareness,
//   motion, health, commander (23) and its two behaviour bytes (24); then one operation per
//   frame for up to 300 frames: an operation byte and the operation's own bytes. Below 128 the
//   byte is a boss operation (modulo EBossFuzzOp's count), from 128 on a commander operation
//   (the byte less 128, modulo ECommanderFuzzOp's count).
#pragma once

#include <cstdint>

namespace ov {
namespace fuzz {

enum EBossFuzzOp : std::uint8_t {
    BOSS_OP_NOTHING = 0,
    BOSS_OP_ANIM_KEY = 1,     // two words: the animation event's code and value
    BOSS_OP_STATE_END = 2,
    BOSS_OP_EVENT = 3,        // a byte: one of the object events 4, 9, 10, 11, 12, 13, 18
    BOSS_OP_INVULNERABLE = 4, // a word (the phase) and a byte (on when odd)
    BOSS_OP_HIT = 5,          // a word: the weapon id of 10 damage
    BOSS_OP_SET_STATE = 6,    // a byte: a state name (or an unknown one)
    BOSS_OP_GOTO = 7,         // a word: a waypoint id
    BOSS_OP_JUMP_TO = 8,      // a count byte (0 to 7) and that many words
    BOSS_OP_TELEPORT = 9,     // a word: a waypoint id
    BOSS_OP_ENABLE_AI = 10,   // a byte (on when odd)
    BOSS_OP_MOVE_PLAYER = 11, // three words: the player's new position
    BOSS_OP_WAYPOINT = 12,    // a word (the id) and three words (its position)
    BOSS_OP_THROWABLE = 13,   // the crate back among the controller's throwables
    BOSS_OP_NEXT_ATTACK = 14,
    BOSS_OP_COUNT = 15,
};

enum ECommanderFuzzOp : std::uint8_t {
    COMMANDER_OP_NOTHING = 0,
    COMMANDER_OP_ANIM_KEY = 1,   // two words: the animation event's code and value
    COMMANDER_OP_STATE_END = 2,
    COMMANDER_OP_EVENT = 3,      // a byte: one of the object events 4, 9, 11, 12, 18, 21, 22
    COMMANDER_OP_ACTION = 4,     // a key byte, a count byte (0 to 3) and that many words
    COMMANDER_OP_DECIDE = 5,     // the next decision
    COMMANDER_OP_CLOAK = 6,      // a byte: cloak when odd, else uncloak
    COMMANDER_OP_CHECKPOINT = 7, // a length byte (0 to 2) and that many bytes
    COMMANDER_OP_COUNT = 8,
};

constexpr const char* COMMANDER_FUZZ_KEYS[] = {"run", "jump", "cloack", "decloack", "disable", ""};
constexpr int COMMANDER_FUZZ_KEY_COUNT = int(sizeof(COMMANDER_FUZZ_KEYS) / sizeof(COMMANDER_FUZZ_KEYS[0]));

constexpr int BOSS_FUZZ_FRAMES = 300;
constexpr int BOSS_FUZZ_MAX_WAYPOINTS = 16;

} // namespace fuzz
} // namespace ov
