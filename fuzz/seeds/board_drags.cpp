// Seeds of the board-drags target: the writer's sample played untouched, solved by a drag and
// by a key, and a board whose panels are tapped while the ball passes them.
#include "fuzz/BoardDragsFuzz.h"
#include "fuzz/seeds/SeedRegistry.h"
#include "tools/boardfile/lib/BoardWriter.h"

namespace {

std::string BoardDragsInput(const boardfile::SBoard& board)
{
    const std::string text = boardfile::WriteBoard(board);
    return std::string(1, char(text.size() > 255 ? 255 : text.size())) + text.substr(0, 255);
}

void BoardDragsRun(std::string& input, int updates)
{
    for (int i = 0; i < updates; ++i)
        boarddrags::AddOp(input, boarddrags::OP_UPDATE, 100, 0);
}

} // namespace

static const ov::fuzz::SSeedWriter Seeds("fuzz_board_drags", [](ov::fuzz::SeedSink& sink) {
    using namespace boarddrags;
    const boardfile::SBoard sample = boardfile::SampleBoard();
    const int x = GS_FaneMinigame::CellCenterX(3);
    const int y = GS_FaneMinigame::CellCenterY(2);

    std::string untouched = BoardDragsInput(sample);
    BoardDragsRun(untouched, 60);
    sink.add("untouched", untouched);

    std::string dragged = BoardDragsInput(sample);
    AddOp(dragged, OP_PRESS, PointX(x), PointY(y));
    AddOp(dragged, OP_MOVE, PointX(x - 20), PointY(y));
    AddOp(dragged, OP_RELEASE, PointX(x - 20), PointY(y));
    BoardDragsRun(dragged, 60);
    sink.add("dragged", dragged);

    std::string keyed = BoardDragsInput(sample);
    for (int i = 0; i < 4; ++i) // the cursor on to the panel at row 2, column 3
        AddOp(keyed, OP_KEY, 1, 0);
    AddOp(keyed, OP_KEY, 5, 0);
    BoardDragsRun(keyed, 60);
    sink.add("keyed", keyed);

    boardfile::SBoard loop;
    loop.Set(1, 1, "A0");
    loop.Set(1, 3, "A3");
    loop.Set(3, 3, "A2");
    loop.Set(3, 1, "A1");
    loop.Set(1, 2, "C0");
    loop.Set(2, 0, "D0");
    loop.Set(2, 5, "E0");
    std::string taps = BoardDragsInput(loop);
    for (int i = 0; i < 20; ++i) {
        AddOp(taps, OP_PRESS, PointX(GS_FaneMinigame::CellCenterX(1)), PointY(GS_FaneMinigame::CellCenterY(i % 2 ? 1 : 3)));
        AddOp(taps, OP_UPDATE, 70, 0);
        AddOp(taps, OP_RELEASE, PointX(GS_FaneMinigame::CellCenterX(1)), PointY(GS_FaneMinigame::CellCenterY(1)));
    }
    sink.add("loop_taps", taps);
});
