// The input layout of fuzz_states_menu, shared by the target and its seed writer: a run of
// operations of three bytes (kind, a, b) over an in-game state with an empty level:
//   kind % 14 == 0 / 1   game-pad key a % 16 pressed / released
//   kind % 14 == 2 / 3   touch down / up at (4a, 2b + 50)
//   kind % 14 == 4       touch move to (4a, 2b + 50)
//   kind % 14 == 5       one frame of the program (bus, top state, drawing)
//   kind % 14 == 6       the level opens the in-game menu
//   kind % 14 == 7       the device key: 139 when a is even, else 158
//   kind % 14 == 8       a tap on control a of the top state (its page, tabs and buttons in
//                        a fixed order), the touch ended when b is even
//   kind % 14 == 9       the music box pushed
//   kind % 14 == 10      the in-game loadout pushed
//   kind % 14 == 11      the match switched on (a odd) or off
//   kind % 14 == 12      the stored control scheme set to a % 10
//   kind % 14 == 13      the top state popped
#pragma once

#include <string>

namespace statesmenufuzz {

enum E_OP
{
    OP_KEY_DOWN, OP_KEY_UP, OP_TOUCH_DOWN, OP_TOUCH_UP, OP_TOUCH_MOVE, OP_FRAME, OP_OPEN_MENU,
    OP_DEVICE_KEY, OP_TAP, OP_MUSIC_BOX, OP_LOADOUT, OP_MATCH, OP_SCHEME, OP_POP, OP_COUNT
};

inline void AddOp(std::string& input, E_OP op, int a = 0, int b = 0)
{
    input += char(op);
    input += char(a);
    input += char(b);
}

} // namespace statesmenufuzz
