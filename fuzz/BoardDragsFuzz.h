// The input layout of fuzz_board_drags, shared by the target and its seed writer: one byte n,
// then n bytes of board text, then operations of three bytes (kind, a, b):
//   kind % 6 == 0  finger down at the board point (a, b)
//   kind % 6 == 1  finger moves to (a, b)
//   kind % 6 == 2  finger up at (a, b)
//   kind % 6 == 3  key a % 16 released
//   kind % 6 == 4  the ball advances a ms
//   kind % 6 == 5  finger cancelled
// A board point (a, b) lies at (left - 40 + 3a, top - 40 + 2b) on the screen, so the points
// cover the board and a margin around it.
#pragma once

#include "game/states/GS_FaneMinigame.h"

#include <cstdint>
#include <string>

namespace boarddrags {

enum E_OP { OP_PRESS, OP_MOVE, OP_RELEASE, OP_KEY, OP_UPDATE, OP_CANCEL, OP_COUNT };

inline int ScreenX(std::uint8_t a)
{
    return GS_FaneMinigame::BoardLeft() - 40 + 3 * a;
}

inline int ScreenY(std::uint8_t b)
{
    return GS_FaneMinigame::BoardTop() - 40 + 2 * b;
}

// The byte that puts screen x (or y) nearest to a board point.
inline std::uint8_t PointX(int x)
{
    return std::uint8_t((x - GS_FaneMinigame::BoardLeft() + 40) / 3);
}

inline std::uint8_t PointY(int y)
{
    return std::uint8_t((y - GS_FaneMinigame::BoardTop() + 40) / 2);
}

inline void AddOp(std::string& input, E_OP op, int a, int b)
{
    input += char(op);
    input += char(a);
    input += char(b);
}

} // namespace boarddrags
