// The input layout of fuzz_states_overlays, shared by the target and its seed writer: a run of
// operations of three bytes (kind, a, b) over an in-game state with an empty level:
//   kind % 12 == 0 / 1   game-pad key a % 16 pressed / released
//   kind % 12 == 2 / 3   touch down / up at (4a, 2b + 50)
//   kind % 12 == 4       touch move to (4a, 2b + 50)
//   kind % 12 == 5       one frame of the program (bus, top state, drawing)
//   kind % 12 == 6       the player-dead screen pushed
//   kind % 12 == 7       a confirm box pushed, action a % 4, back means yes when b is odd
//   kind % 12 == 8       the upgrades screen pushed
//   kind % 12 == 9       a minigame pushed (its board missing: it ends as a failure)
//   kind % 12 == 10      a sections reload asked of the in-game state (found by kind)
//   kind % 12 == 11      the top state popped
#pragma once

#include <string>

namespace statesfuzz {

enum E_OP
{
    OP_KEY_DOWN, OP_KEY_UP, OP_TOUCH_DOWN, OP_TOUCH_UP, OP_TOUCH_MOVE, OP_FRAME, OP_DEAD, OP_CONFIRM,
    OP_UPGRADES, OP_MINIGAME, OP_SECTIONS, OP_POP, OP_COUNT
};

inline void AddOp(std::string& input, E_OP op, int a = 0, int b = 0)
{
    input += char(op);
    input += char(a);
    input += char(b);
}

} // namespace statesfuzz
