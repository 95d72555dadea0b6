// A hacking-minigame board over arbitrary text, played by a script of touches, drags, keys and
// ball updates (layout in BoardDragsFuzz.h). After every operation the board must still hold:
// cell types unchanged, panels turned only between '0' and '3', beam marks 0 to 7, a locked
// cell only on a panel, a known ball state and a ball no farther than a cell off the board.
#include "fuzz/BoardDragsFuzz.h"

#include "fuzz/FuzzTarget.h"
#include "game/app/EvGamePad.h"
#include "game/controls/TouchEvents.h"

#include <cstdlib>
#include <cstring>

namespace {

// Plays a parsed board through the game's own event handler and compares it with a snapshot taken
// before the first operation. The first input byte gives the length of the map text, and each
// three bytes after the text are one operation with two arguments. The check runs after every
// operation, so an abort points at the one that broke a rule.
void CheckBoardDrags(const GS_FaneMinigame& game, const GS_FaneMinigame::SCell (&start)[6][8])
{
    for (int row = 0; row < GS_FaneMinigame::ROWS; ++row)
        for (int col = 0; col < GS_FaneMinigame::COLS; ++col) {
            const GS_FaneMinigame::SCell& cell = game.m_board[row][col];
            if (cell.type != start[row][col].type || cell.beam < 0 || cell.beam > 7)
                std::abort();
            // A panel's param is tested only once it differs from the start, so a map may begin
            // with a value outside '0' to '3'.
            if (cell.type == 'A' && cell.param != start[row][col].param && (cell.param < '0' || cell.param > '3'))
                std::abort();
        }
    // Row -1 means no cell is locked; the column is used only otherwise.
    if (game.m_lockedRow != -1 && game.m_board[game.m_lockedRow][game.m_lockedCol].type != 'A')
        std::abort();
    const int state = game.m_ballState;
    if (state < 0 || state > 8 || state == 4)
        std::abort();
    // Below BALL_PLACED the coordinates are not tested. From there on x may run from left - 96 to
    // left + 708 and y from top - 96 to top + 554.
    if (state >= GS_FaneMinigame::BALL_PLACED) {
        const int left = GS_FaneMinigame::BoardLeft();
        const int top = GS_FaneMinigame::BoardTop();
        if (game.m_ballX < left - 96 || game.m_ballX > left + 612 + 96 || game.m_ballY < top - 96 ||
            game.m_ballY > top + 458 + 96)
            std::abort();
    }
}

} // namespace

OV_FUZZ_TARGET(fuzz_board_drags)
{
    if (size == 0)
        return 0;
    // The length is cut to the bytes present. With 10 bytes and a first byte of 3, the text is
    // bytes 1 to 3 and two operations follow; with 200 the text takes all nine and none follow.
    const size_t textSize = data[0] < size - 1 ? data[0] : size - 1;
    GS_FaneMinigame game(0);
    game.ParseMap(reinterpret_cast<const char*>(data + 1), textSize);
    game.ComputeLaserBeams();
    GS_FaneMinigame::SCell start[6][8];
    std::memcpy(start, game.m_board, sizeof(start));
    // The ball is set moving at once when it can be spawned, so updates act on it from the first
    // operation.
    if (game.SpawnBall())
        game.m_ballState = GS_FaneMinigame::BALL_MOVING;
    // One or two bytes left at the end are ignored.
    for (size_t at = 1 + textSize; at + 3 <= size && !game.m_bFinished; at += 3) {
        const int a = data[at + 1];
        const int b = data[at + 2];
        const short x = short(boarddrags::ScreenX(std::uint8_t(a)));
        const short y = short(boarddrags::ScreenY(std::uint8_t(b)));
        switch (data[at] % boarddrags::OP_COUNT) {
        case boarddrags::OP_PRESS: {
            const EvTouchScreenPress event(x, y, 1, true, false);
            game.onEvent(&event, nullptr);
            break;
        }
        case boarddrags::OP_MOVE: {
            const EvTouchScreenMove event(x, y, 1);
            game.onEvent(&event, nullptr);
            break;
        }
        case boarddrags::OP_RELEASE: {
            const EvTouchScreenPress event(x, y, 1, false, false);
            game.onEvent(&event, nullptr);
            break;
        }
        case boarddrags::OP_KEY: {
            const EvGamePad event(a % 16, false, false);
            game.onEvent(&event, nullptr);
            break;
        }
        case boarddrags::OP_UPDATE:
            // Time is added only below HOLD_MS, so the total can pass the limit by at most 254.
            if (game.m_bDragging && game.m_holdTime < GS_FaneMinigame::HOLD_MS)
                game.m_holdTime += a;
            if (game.m_ballState != GS_FaneMinigame::BALL_NOT_PLACED)
                game.UpdateBall(a);
            break;
        default: {
            const EvTouchScreenPress event(x, y, 1, false, true);
            game.onEvent(&event, nullptr);
            break;
        }
        }
        CheckBoardDrags(game, start);
    }
    return 0;
}
