// A hacking-minigame board file over arbitrary bytes: the rows are read cell by cell within the
// text, every cell is looked at, and the start cell is searched as the state does.
#include "fuzz/FuzzTarget.h"
#include "game/states/GS_FaneMinigame.h"

#include <cstdint>
#include <cstdlib>

OV_FUZZ_TARGET(fuzz_minigame_board)
{
    static GS_FaneMinigame* board = new GS_FaneMinigame(0);
    board->ParseMap(reinterpret_cast<const char*>(data), size);
    int elements = 0;
    for (int row = -1; row <= GS_FaneMinigame::ROWS; ++row)
        for (int col = -1; col <= GS_FaneMinigame::COLS; ++col)
            elements += board->MapIsElement(row, col) ? 1 : 0;
    if (elements > GS_FaneMinigame::ROWS * GS_FaneMinigame::COLS)
        std::abort();
    return 0;
}
