// The hacking minigame as interactive objects start it: the hook pushes it with the object's
// id and board; a board that cannot be played, or the quit key, ends it as a failure; the
// result reaches the bus after the state has left the stack.
#include "LevelFlowFixture.h"

#include "engine/core/IDevice.h"
#include "engine/io/CFileSystem.h"
#include "engine/io/IFileSystem.h"
#include "game/app/Application.h"
#include "game/app/EvGamePad.h"
#include "game/app/GlobalEventManager.h"
#include "game/app/IEventRecv.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/TouchEvents.h"
#include "game/objects/CInteractiveComponent.h"
#include "game/objects/ObjectEvents.h"
#include "game/states/GS_FaneMinigame.h"
#include "game/states/StateKinds.h"
#include "tests/support/CapturingLogger.h"
#include "tools/boardfile/lib/BoardWriter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

using namespace vantry;
using namespace levelflowtest;

namespace {

// Checks the hacking minigame at two depths. Some tests run it as a state inside an application,
// where a text file supplies the board, input arrives through the event bus and the outcome comes
// back as a queued event that needs another delivery step after the state has popped. The others
// build a bare game object, feed it board text and then call its beam, ball and input methods
// directly, with no application behind it. These read and write the game's public members, so the
// order of calls matters: parse the board, compute the beams, spawn the ball, then update it.
// Small helpers wrap those steps, and two receivers record the outcomes as pairs of win flag and
// object id.
class CKindState : public vqGameState
{
public:
    explicit CKindState(int kind) : m_kind(kind) {}
    bool isKindOf(int kind) const override { return kind == m_kind; }
    void Update() override {}
    void Render() override {}
    int m_kind;
};

// Keeps the outcomes in order of delivery, so a test can check both how many arrived and which
// object id each one carried.
struct SResults : IEventRecv
{
    // The cast does not check the event's type, so this receiver must be attached for
    // EvMinigame::TYPE and nothing else.
    void onEvent(const IEvent* event, const EventManager*) override
    {
        const EvMinigame* result = static_cast<const EvMinigame*>(event);
        seen.push_back({result->m_win, result->m_objectId});
    }
    std::vector<std::pair<bool, int>> seen;
};

// An application over the null driver whose file system works in a scratch folder.
struct SMinigameFixture : ::testing::Test
{
    // The order matters: the device must exist before its file system can change folder, and the
    // event manager before the receiver attaches. The in-game state goes on the stack first, so
    // that there is a state of known kind to find once the minigame has popped.
    void SetUp() override
    {
        // mkdtemp overwrites the X characters in place, so the template has to be a writable array
        // and not a string literal.
        char templ[] = "/tmp/ovboard-XXXXXX";
        folder = mkdtemp(templ);
        app = Application::GetInstance();
        app->m_device = createDevice(video::EDT_NULL, core::dimension2d<int>(1024, 600), 16,
                                     false, false, false, nullptr);
        ASSERT_NE(nullptr, app->m_device);
        // The old working directory is read before the change below, because TearDown needs it to
        // find its way back.
        char cwd[1024];
        ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
        previous = cwd;
        // From here on a plain name such as "board.txt" resolves inside the scratch folder, which
        // is where Write puts its files.
        ASSERT_TRUE(app->m_device->getFileSystem()->changeWorkingDirectoryTo(folder.c_str()));
        // The pointer is not kept here; the next line already reaches the object through
        // Singleton.
        new GlobalEventManager();
        GlobalEventManager::Singleton->attach(EvMinigame::TYPE, &results);
        app->PushState(new CKindState(GSK_INGAME));
        // The hook as start-up installs it.
        CInteractiveComponent::s_startMinigame = &GS_FaneMinigame::Start;
    }
    // Undoes SetUp: the static hook is cleared because it would otherwise outlast this test, the
    // application goes next, and the folder is deleted last, once the process no longer works
    // inside it.
    void TearDown() override
    {
        CInteractiveComponent::s_startMinigame = nullptr;
        Application::SelfDestroy();
        // The engine's working directory is the process's and every file system's: back to
        // the test program's folder.
        intrusive_ptr<io::IFileSystem> clear(new io::CFileSystem());
        // An EXPECT rather than an ASSERT, so that a failure here still lets the removal below
        // run.
        EXPECT_EQ(0, chdir(previous.c_str()));
        EXPECT_EQ(0, std::system(("rm -rf '" + folder + "'").c_str()));
    }
    // Binary mode keeps the bytes as given, including CR LF. The ASSERT leaves this helper but not
    // the calling test, which would go on without the file.
    void Write(const char* name, const std::string& text)
    {
        FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    std::string folder;
    // The process's working directory from before the test, restored in TearDown.
    std::string previous;
    Application* app = nullptr;
    // A member rather than a local of a test, because it stays attached to the bus until the
    // fixture is torn down.
    SResults results;
};

// Six rows of eight cells; the start cell in row 2.
const char* const PlayableBoard = "A0 00 B0 00 00 00 00 E1 \r\n"
                                  "00 A1 00 00 C3 00 00 00 \r\n"
                                  "D0 00 00 A2 00 00 00 00 \r\n"
                                  "00 00 00 00 00 00 00 00 \r\n"
                                  "00 00 00 00 00 00 00 00 \r\n"
                                  "00 00 00 00 00 00 00 A3 \r\n";

} // namespace

TEST_F(SMinigameFixture, TheHookPushesTheMinigameAndTheQuitKeyEndsItAsAFailure)
{
    Write("board.txt", PlayableBoard);
    // Goes through the hook as an interactive object would, not through Start directly, so the
    // installation in SetUp is covered too.
    ASSERT_TRUE(CInteractiveComponent::s_startMinigame(77, "board.txt"));
    vqGameState* top = app->CurrentState();
    ASSERT_TRUE(top->isKindOf(5) && top->isKindOf(19)) << "the puzzle answers both kinds";
    EXPECT_FALSE(top->isKindOf(GSK_INGAME));
    GS_FaneMinigame* minigame = static_cast<GS_FaneMinigame*>(top);
    EXPECT_EQ("board.txt", minigame->m_mapFile);
    EXPECT_EQ(77, minigame->m_minigameId);
    // The 'D' in row 2, column 0 shows that the file's text really reached the board, not just its
    // name.
    EXPECT_EQ('D', minigame->m_board[2][0].type);
    for (int frame = 0; frame < 5; ++frame)
        app->Update();
    EXPECT_EQ(minigame, app->CurrentState()) << "a playable board waits for the player";

    // The press alone must leave the state on the stack; the release with the same key number
    // below is what ends it.
    GlobalEventManager::Singleton->raiseSync(EvGamePad(9, true, false));
    app->Update();
    EXPECT_EQ(minigame, app->CurrentState()) << "the key acts when released";
    GlobalEventManager::Singleton->raiseSync(EvGamePad(9, false, false));
    app->Update(); // the release arrives, the state finishes and pops
    EXPECT_TRUE(app->CurrentState()->isKindOf(GSK_INGAME));
    EXPECT_TRUE(results.seen.empty()) << "the result is queued";
    // Popping the state and delivering its result are separate steps: the list is still empty
    // after the pop and is filled by this call.
    GlobalEventManager::Singleton->UpdateEvents(0);
    EXPECT_EQ((std::vector<std::pair<bool, int>>{{false, 77}}), results.seen);
}

// The names cover a missing file, boards without a start cell and paths that step out of a folder
// or begin at the root. "inner/../good.txt" leads to a playable board and still has to fail, so
// there it is the form of the path that counts and not the content.
TEST_F(SMinigameFixture, BoardsThatCannotBePlayedEndAtOnceAsAFailure)
{
    // One row with an exit but no 'D' cell; the rows the text does not give are read as empty.
    Write("nostart.txt", "A0 00 00 00 00 00 00 E0 \r\n");
    Write("empty.txt", "");
    // The folder "inner" has to exist, or "inner/../good.txt" would fail merely because it cannot
    // be resolved.
    ASSERT_EQ(0, std::system(("mkdir -p '" + folder + "/inner' && cp '" + folder +
                              "/nostart.txt' '" + folder + "/inner/'").c_str()));
    Write("good.txt", PlayableBoard);
    const char* const names[] = {"missing.txt", "nostart.txt", "empty.txt", "../good.txt",
                                 "inner/../good.txt", "/etc/hostname", ""};
    int id = 1;
    // Has to be alive before the loop starts, since the messages checked at the end are logged
    // while the boards load.
    vantry::test::CCapturingLogger logged;
    for (const char* name : names) {
        // Start returns true even for a board that cannot be played. The failure comes one update
        // later, through the same event as a lost game, so the object that started the minigame
        // hears of it in the usual way.
        ASSERT_TRUE(GS_FaneMinigame::Start(id, name)) << name;
        app->Update();
        EXPECT_TRUE(app->CurrentState()->isKindOf(GSK_INGAME)) << name;
        GlobalEventManager::Singleton->UpdateEvents(0);
        // The ids count up from 1, so the id is also the number of results expected so far: after
        // the third name there must be three, the last being {false, 3}. A board that reported
        // twice or not at all would break this.
        ASSERT_EQ(std::size_t(id), results.seen.size()) << name;
        EXPECT_EQ(std::make_pair(false, id), results.seen.back()) << name;
        ++id;
    }
    const std::string out = logged.text();
    EXPECT_NE(std::string::npos, out.find("Load failed : missing.txt"));
    EXPECT_NE(std::string::npos, out.find("has no start cell"));
}

// Hand-typed rows: two characters per cell and one separator; the rest of a line is ignored;
// cells past the end of the text are empty.
TEST(MinigameBoard, RowsAreReadCellByCellAndShortTextGivesEmptyCells)
{
    GS_FaneMinigame board(0);
    // Eight cells of three characters use up 24 characters of the first line, so "zzzz" is
    // skipped. The cell "0A" is kept as typed, type '0' and parameter 'A', because the parser does
    // not reject odd parameters.
    const std::string text = "A3xB0yC1zD2wE0v00u00t0Aszzzz\n"
                             "B1 B2\n";
    board.ParseMap(text.data(), text.size());
    const char row0[8][2] = {{'A', '3'}, {'B', '0'}, {'C', '1'}, {'D', '2'},
                             {'E', '0'}, {'0', '0'}, {'0', '0'}, {'0', 'A'}};
    for (int col = 0; col < 8; ++col) {
        EXPECT_EQ(row0[col][0], board.m_board[0][col].type) << col;
        EXPECT_EQ(row0[col][1], board.m_board[0][col].param) << col;
    }
    EXPECT_EQ('B', board.m_board[1][0].type);
    EXPECT_EQ('2', board.m_board[1][1].param);
    // The line feed after "B2" is that cell's separator; the text ends there.
    for (int row = 1; row < 6; ++row)
        for (int col = row == 1 ? 2 : 0; col < 8; ++col)
            EXPECT_FALSE(board.MapIsElement(row, col)) << row << "," << col;
    // Positions off the board must answer false rather than read outside the array; row -1 and
    // column 8 lie just beyond its limits.
    EXPECT_FALSE(board.MapIsElement(-1, 0));
    EXPECT_FALSE(board.MapIsElement(0, 8));
    EXPECT_TRUE(board.MapIsElement(0, 0));
}

// The hacking minigame played: beams turned and stopped by panels, the ball's straight runs,
// bounces, turns through panels, losses on beams and at the edges, wins at the exit; panels
// turned by taps, drags and keys; the board writer's text; a written board solved by a scripted
// tap, with the result queued after the state left.
namespace {

using Cells = std::vector<std::pair<std::pair<int, int>, const char*>>;

// Builds the board through the writer and the parser, so the tests that use it also cover the text
// format. The beams are computed last because they depend on the parsed cells. A mistyped cell in
// a test's table is reported by Set's return value.
void Fill(GS_FaneMinigame& game, const Cells& cells)
{
    boardfile::SBoard board;
    for (const auto& cell : cells)
        EXPECT_TRUE(board.Set(cell.first.first, cell.first.second, cell.second)) << cell.second;
    const std::string text = boardfile::WriteBoard(board);
    game.ParseMap(text.data(), text.size());
    game.ComputeLaserBeams();
}

// Runs the ball in 100 ms updates until the result shows (or the limit); the updates taken.
int RunBall(GS_FaneMinigame& game, int limit = 600)
{
    // A ball already under way is left alone, so a test can step it to some point and let RunBall
    // finish the run. Otherwise the state is set to moving by hand, and the first update already
    // moves the ball.
    if (game.m_ballState == GS_FaneMinigame::BALL_NOT_PLACED) {
        EXPECT_TRUE(game.SpawnBall());
        game.m_ballState = GS_FaneMinigame::BALL_MOVING;
    }
    int updates = 0;
    // Relies on the order of the enum: placed, moving and in-panel states must come before
    // BALL_RESULT. The limit ends runs that would bounce for ever; 600 updates of 100 ms are one
    // minute of game time.
    while (updates < limit && game.m_ballState < GS_FaneMinigame::BALL_RESULT) {
        game.UpdateBall(100);
        ++updates;
    }
    return updates;
}

// Hands the event straight to the game with no event manager, so a handler that used its second
// argument would break here. Touch and Move pass the same 1 as their third argument.
void Touch(GS_FaneMinigame& game, int x, int y, bool pressed)
{
    const EvTouchScreenPress event(short(x), short(y), 1, pressed, false);
    game.onEvent(&event, nullptr);
}

void Move(GS_FaneMinigame& game, int x, int y)
{
    const EvTouchScreenMove event(short(x), short(y), 1);
    game.onEvent(&event, nullptr);
}

// Sends a release without a press before it, because the minigame acts on the release; one call is
// one key stroke.
void Key(GS_FaneMinigame& game, int key)
{
    const EvGamePad event(key, false, false);
    game.onEvent(&event, nullptr);
}

} // namespace

// An open cell is marked 1 by a horizontal beam, 2 by a vertical one and 3 where both cross. A
// panel's mark depends on its rotation, not on the beam's direction: '0' gives 5, '1' gives 4, '2'
// gives 7 and '3' gives 6. A panel joins two sides: '0' right and bottom, '1' top and right, '2'
// left and top, '3' left and bottom. A beam that meets one of the other two sides stops, and the
// panel's mark stays 0.
TEST(MinigameBeams, PanelsTurnOrStopBeamsAndCrossingsMarkBoth)
{
    // An emitter shoots at a panel; the panel's mark and a probe cell past it.
    struct SBeam { const char* what; Cells cells; int panelMark; int probeRow; int probeCol; int probeMark; };
    // The order of the cells matters, because the check below takes the second one as the panel.
    // In the crossing case the second cell is another emitter, whose own mark is 0. The emitters'
    // digits give the direction: 0 right, 1 up, 2 left, 3 down.
    const SBeam Beams[] = {
        {"right into '2' goes up", {{{2, 0}, "C0"}, {{2, 3}, "A2"}}, 7, 0, 3, 2},
        {"right into '3' goes down", {{{2, 0}, "C0"}, {{2, 3}, "A3"}}, 6, 5, 3, 2},
        {"right into '0' stops", {{{2, 0}, "C0"}, {{2, 3}, "A0"}}, 0, 2, 4, 0},
        {"right into '1' stops", {{{2, 0}, "C0"}, {{2, 3}, "A1"}}, 0, 1, 3, 0},
        {"down into '1' goes right", {{{0, 3}, "C3"}, {{3, 3}, "A1"}}, 4, 3, 7, 1},
        {"down into '2' goes left", {{{0, 3}, "C3"}, {{3, 3}, "A2"}}, 7, 3, 0, 1},
        {"up into '0' goes right", {{{5, 3}, "C1"}, {{2, 3}, "A0"}}, 5, 2, 6, 1},
        {"up into '3' goes left", {{{5, 3}, "C1"}, {{2, 3}, "A3"}}, 6, 2, 1, 1},
        {"left into '0' goes down", {{{2, 7}, "C2"}, {{2, 3}, "A0"}}, 5, 4, 3, 2},
        {"left into '1' goes up", {{{2, 7}, "C2"}, {{2, 3}, "A1"}}, 4, 1, 3, 2},
        {"a block stops it", {{{2, 0}, "C0"}, {{2, 3}, "B0"}}, 0, 2, 5, 0},
        {"an exit stops it", {{{2, 0}, "C0"}, {{2, 3}, "E0"}}, 0, 2, 4, 0},
        {"crossing beams mark 3", {{{2, 0}, "C0"}, {{0, 4}, "C3"}}, 0, 2, 4, 3},
    };
    for (const SBeam& b : Beams) {
        // A new game for each row, so that no marks are carried over from the board before.
        GS_FaneMinigame game(0);
        Fill(game, b.cells);
        EXPECT_EQ(b.panelMark, game.m_board[b.cells[1].first.first][b.cells[1].first.second].beam) << b.what;
        EXPECT_EQ(b.probeMark, game.m_board[b.probeRow][b.probeCol].beam) << b.what;
    }
}

TEST(MinigameBall, RunsBouncesAndEndsAsTheBoardSays)
{
    // 1 won, 0 lost, 2 still running (the start cell bounces the ball like a block).
    struct SRun { const char* what; Cells cells; int outcome; };
    // The digit after 'D' is the starting direction, numbered as for emitters. In "two panels" the
    // ball runs right along row 2, is sent down column 3 by '3', then right along row 5 by '1',
    // and reaches the exit at column 6. In the last case the block turns the ball while it is
    // still inside its start cell, and the start cell lets it out on the other side.
    const SRun Runs[] = {
        {"straight to the exit", {{{2, 0}, "D0"}, {{2, 5}, "E0"}}, 1},
        {"off the right edge", {{{2, 7}, "D0"}}, 0},
        {"off the left edge", {{{2, 0}, "D2"}}, 0},
        {"off the top edge", {{{0, 3}, "D1"}}, 0},
        {"off the bottom edge", {{{5, 3}, "D3"}}, 0},
        {"into a beam", {{{2, 0}, "D0"}, {{0, 3}, "C3"}, {{2, 6}, "E0"}}, 0},
        {"through a panel to the exit", {{{2, 0}, "D0"}, {{2, 3}, "A3"}, {{5, 3}, "E0"}}, 1},
        {"two panels", {{{2, 0}, "D0"}, {{2, 3}, "A3"}, {{5, 3}, "A1"}, {{5, 6}, "E0"}}, 1},
        {"up through a panel and off the top", {{{2, 0}, "D0"}, {{2, 3}, "A2"}}, 0},
        {"between the start and a block", {{{2, 0}, "D0"}, {{2, 3}, "B0"}, {{2, 6}, "E0"}}, 2},
        {"bounced off a block onto the exit", {{{2, 1}, "D2"}, {{2, 0}, "B0"}, {{2, 4}, "E0"}}, 1},
    };
    for (const SRun& r : Runs) {
        GS_FaneMinigame game(0);
        Fill(game, r.cells);
        RunBall(game);
        // Here RunBall has used up its 600 updates without a result, so the ball must still be
        // moving.
        if (r.outcome == 2) {
            EXPECT_EQ(GS_FaneMinigame::BALL_MOVING, game.m_ballState) << r.what;
            continue;
        }
        EXPECT_EQ(GS_FaneMinigame::BALL_RESULT, game.m_ballState) << r.what;
        EXPECT_EQ(r.outcome == 1, game.m_bSuccess) << r.what;
    }
}

TEST(MinigameBall, BouncesBack20PixelsFromItsCellEdge)
{
    // Whatever does not take the ball from its side sends it back.
    const char* const Obstacles[] = {"B0", "C1", "A0", "A1", "D2"};
    // The ball comes from the left, and 'A0' and 'A1' have no opening on that side. With "D2" the
    // board has two start cells, and the ball must begin at the first one, in column 0.
    for (const char* obstacle : Obstacles) {
        GS_FaneMinigame game(0);
        Fill(game, {{{2, 0}, "D0"}, {{2, 3}, obstacle}});
        ASSERT_TRUE(game.SpawnBall());
        game.m_ballState = GS_FaneMinigame::BALL_MOVING;
        // Stops at the first update that reverses the ball, so the position checked is the turning
        // point itself, before the ball has moved back. The count of 100 keeps a ball that never
        // turns from hanging the test.
        for (int i = 0; i < 100 && game.m_ballDir == 1; ++i)
            game.UpdateBall(100);
        EXPECT_EQ(-1, game.m_ballDir) << obstacle;
        // Cells are 76 pixels wide, so column 3 starts 228 pixels from the board's left edge and
        // the ball must turn at 208. The value is exact although the ball advances in steps of 100
        // ms.
        EXPECT_EQ(GS_FaneMinigame::BoardLeft() + 3 * 76 - 20, game.m_ballX) << obstacle;
        EXPECT_EQ(GS_FaneMinigame::CellCenterY(2), game.m_ballY) << obstacle;
    }
}

TEST(MinigameBall, TheWinDriftsToTheExitAndTheLossShowsTheBrokenBall)
{
    GS_FaneMinigame won(0);
    Fill(won, {{{2, 0}, "D0"}, {{2, 5}, "E2"}});
    // Returns as soon as the result shows, when the ball need not have reached the centre of the
    // exit yet.
    RunBall(won);
    ASSERT_TRUE(won.m_bSuccess);
    EXPECT_EQ(GS_FaneMinigame::CellCenterX(5), won.m_targetX);
    EXPECT_EQ(33, won.MapElemGetFrameIndex('E', '2')) << "the lit exit";
    int updates = 0;
    // Counts the time the result stays up: ten updates of 100 ms. The cap of 30 makes a state that
    // does not end show up as a wrong count.
    while (won.m_ballState != GS_FaneMinigame::BALL_OVER && updates < 30) {
        won.UpdateBall(100);
        ++updates;
    }
    EXPECT_EQ(GS_FaneMinigame::CellCenterX(5), won.m_ballX) << "drifted onto the exit's centre";
    EXPECT_EQ(10, updates) << "one second of result";
    // Reaching BALL_OVER is not yet the end; m_bFinished is checked after one further update.
    won.UpdateBall(100);
    EXPECT_TRUE(won.m_bFinished);

    GS_FaneMinigame lost(0);
    Fill(lost, {{{2, 7}, "D0"}});
    RunBall(lost);
    // Taken once the ball is lost; unlike the winning ball, it must not drift during the result.
    const int x = lost.m_ballX;
    lost.UpdateBall(100);
    EXPECT_EQ(x, lost.m_ballX) << "a lost ball stays";
    EXPECT_FALSE(lost.m_bSuccess);
}

TEST(MinigameBall, APanelBeingPassedCannotBeTurnedAndABeamOnAPanelDoesNoHarm)
{
    GS_FaneMinigame game(0);
    Fill(game, {{{2, 0}, "D0"}, {{2, 3}, "A3"}, {{5, 3}, "E0"}});
    EXPECT_EQ(-1, game.m_lockedRow) << "no panel locked at the start";
    // Written by hand because the board has no emitter, and after Fill because that computes the
    // beams. 6 is the mark of a beam on a panel of rotation '3'. A beam on an open cell costs the
    // ball, but on a panel it must not.
    game.m_board[2][3].beam = 6; // a beam turned by this panel
    ASSERT_TRUE(game.SpawnBall());
    game.m_ballState = GS_FaneMinigame::BALL_MOVING;
    // Steps the ball only until it enters the panel, the stretch in which the panel is locked.
    for (int i = 0; i < 100 && game.m_ballState == GS_FaneMinigame::BALL_MOVING; ++i)
        game.UpdateBall(100);
    ASSERT_EQ(GS_FaneMinigame::BALL_IN_PANEL, game.m_ballState);
    EXPECT_FALSE(game.MapElementIsRotateable(2, 3));
    const int x = GS_FaneMinigame::CellCenterX(3);
    const int y = GS_FaneMinigame::CellCenterY(2);
    Touch(game, x, y, true);
    Touch(game, x, y, false);
    // The cursor is placed by hand so that key 4 would turn this very panel. Both ways of turning,
    // tap and key, have to respect the lock.
    game.m_cursorRow = 2;
    game.m_cursorCol = 3;
    Key(game, 4);
    EXPECT_EQ('3', game.m_board[2][3].param) << "the locked panel kept its rotation";
    // Carries on from inside the panel, since RunBall spawns a ball only if none is placed. The
    // win needs the unchanged rotation '3', which sends the ball down to the exit in row 5.
    RunBall(game);
    EXPECT_TRUE(game.m_bSuccess);
}

TEST(MinigameBall, TurningAPanelRecomputesTheBeamsAtOnce)
{
    GS_FaneMinigame game(0);
    Fill(game, {{{2, 0}, "C0"}, {{2, 3}, "A0"}});
    EXPECT_EQ(0, game.m_board[0][3].beam);
    // A tap: clockwise, '0' to '3' (right turns down).
    Touch(game, GS_FaneMinigame::CellCenterX(3), GS_FaneMinigame::CellCenterY(2), true);
    Touch(game, GS_FaneMinigame::CellCenterX(3), GS_FaneMinigame::CellCenterY(2), false);
    EXPECT_EQ('3', game.m_board[2][3].param);
    // The test does not call ComputeLaserBeams after the tap, so a mark of 2 in column 3 means the
    // turn itself renewed the beams.
    EXPECT_EQ(2, game.m_board[4][3].beam);
}

TEST(MinigameInput, TapsAndDragsTurnPanels)
{
    // The rotation shown while the finger is down, and the one left after the release.
    struct SDrag { const char* what; std::vector<std::pair<int, int>> moves; char pending; char rotation; };
    // A drag starts beyond 10 pixels: 10 is still a tap, 11 turns. Right and up turn clockwise,
    // '0' to '3'; left and down turn the other way, '0' to '1'. The distance counts from where the
    // finger went down, not from the last move, so left 20 then right 20 ends as a right drag.
    // Coming back to 5 pixels cancels the turn, and the release no longer counts as a tap.
    const SDrag Drags[] = {
        {"tap", {}, '0', '3'},
        {"small wobble is still a tap", {{10, -10}, {-10, 10}}, '0', '3'},
        {"right", {{11, 0}}, '3', '3'},
        {"up", {{0, -11}}, '3', '3'},
        {"left", {{-11, 0}}, '1', '1'},
        {"down", {{0, 11}}, '1', '1'},
        {"right then back", {{30, 0}, {5, 0}}, '0', '0'},
        {"left then right", {{-20, 0}, {20, 0}}, '3', '3'},
    };
    for (const SDrag& d : Drags) {
        GS_FaneMinigame game(0);
        Fill(game, {{{2, 3}, "A0"}});
        const int x = GS_FaneMinigame::CellCenterX(3);
        const int y = GS_FaneMinigame::CellCenterY(2);
        Touch(game, x, y, true);
        EXPECT_TRUE(game.m_bDragging) << d.what;
        for (const auto& m : d.moves)
            Move(game, x + m.first, y + m.second);
        // Reads the rotation with the pending turn included; the stored parameter is checked after
        // the release. For a tap nothing is pending, so '0' shows until the finger lifts.
        EXPECT_EQ(d.pending, game.MapElementGetRotation(2, 3)) << d.what << ": the pending turn shows";
        // The release happens where the last move ended, so it adds no movement of its own.
        const auto last = d.moves.empty() ? std::make_pair(0, 0) : d.moves.back();
        Touch(game, x + last.first, y + last.second, false);
        EXPECT_EQ(d.rotation, game.m_board[2][3].param) << d.what;
        EXPECT_FALSE(game.m_bDragging) << d.what;
        EXPECT_EQ(-1, game.m_selRow) << d.what;
    }
    // Only panels are taken by a finger.
    GS_FaneMinigame game(0);
    Fill(game, {{{2, 3}, "B0"}});
    Touch(game, GS_FaneMinigame::CellCenterX(3), GS_FaneMinigame::CellCenterY(2), true);
    EXPECT_FALSE(game.m_bDragging);
}

TEST(MinigameInput, KeysMoveTheCursorOverCellsAndTurnThePanelUnderIt)
{
    GS_FaneMinigame game(0);
    Fill(game, {{{0, 2}, "A0"}, {{0, 6}, "B0"}, {{3, 1}, "A2"}});
    game.m_cursorRow = 0;
    game.m_cursorCol = 0;
    struct SStep { int key; int row; int col; };
    // Keys 1 and 3 go to the next occupied cell in reading order, keys 0 and 2 to the previous
    // one, and the cursor stays put at either end. From the empty corner the steps lead to (0,2),
    // (0,6) and (3,1), where another key 1 changes nothing, and then back the same way. Blocks are
    // visited as well as panels.
    const SStep Steps[] = {{1, 0, 2}, {3, 0, 6}, {1, 3, 1}, {1, 3, 1}, {0, 0, 6}, {2, 0, 2}, {2, 0, 2}};
    for (const SStep& s : Steps) {
        Key(game, s.key);
        EXPECT_EQ(s.row, game.m_cursorRow) << "key " << s.key;
        EXPECT_EQ(s.col, game.m_cursorCol) << "key " << s.key;
    }
    Key(game, 4);
    EXPECT_EQ('3', game.m_board[0][2].param) << "key 4 turns clockwise";
    // Two turns from '3' go through '0' to '1', so the rotation wraps round.
    Key(game, 5);
    Key(game, 5);
    EXPECT_EQ('1', game.m_board[0][2].param) << "key 5 turns counter-clockwise";
    // Moves on to the block at (0,6), where the turning key must have no effect.
    Key(game, 1);
    Key(game, 4);
    EXPECT_EQ('0', game.m_board[0][6].param) << "a block does not turn";
    Key(game, 9);
    EXPECT_TRUE(game.m_bQuitRequested);
}

TEST(BoardWriter, WritesCrlfRowsOfEightCellsAndReadsDescriptions)
{
    boardfile::SBoard board;
    ASSERT_TRUE(board.Set(0, 0, "D0"));
    ASSERT_TRUE(board.Set(5, 7, "E3"));
    // The refused calls mark the limits: rows 0 to 5, columns 0 to 7, types up to 'E', parameters
    // up to '3', and two characters per cell. A refused call must leave its cell alone, which the
    // "00" at row 0, column 1 of the expected text confirms.
    EXPECT_FALSE(board.Set(6, 0, "A0"));
    EXPECT_FALSE(board.Set(0, 8, "A0"));
    EXPECT_FALSE(board.Set(0, 1, "F0"));
    EXPECT_FALSE(board.Set(0, 1, "A4"));
    EXPECT_FALSE(board.Set(0, 1, "A"));
    // Typed by hand from the layout: two characters, one separator, CRLF.
    const std::string expected = "D0 00 00 00 00 00 00 00 \r\n"
                                 "00 00 00 00 00 00 00 00 \r\n"
                                 "00 00 00 00 00 00 00 00 \r\n"
                                 "00 00 00 00 00 00 00 00 \r\n"
                                 "00 00 00 00 00 00 00 00 \r\n"
                                 "00 00 00 00 00 00 00 E3 \r\n";
    EXPECT_EQ(expected, boardfile::WriteBoard(board));
    GS_FaneMinigame game(0);
    // Feeds the hand-typed text to the game's parser, so writer and parser are held to the same
    // layout rather than merely to each other.
    game.ParseMap(expected.data(), expected.size());
    EXPECT_EQ('E', game.m_board[5][7].type);
    EXPECT_EQ('3', game.m_board[5][7].param);

    struct SDescription { const char* text; bool ok; };
    // The first description shows what is tolerated: a line starting with '#', a blank line, rows
    // without the trailing space, and either line ending.
    const SDescription Descriptions[] = {
        {"# sample\nD0 00 00 00 00 00 00 00\n\n00 00 00 00 00 00 00 00\n00 00 00 00 00 00 00 00\n"
         "00 00 00 00 00 00 00 00\n00 00 00 00 00 00 00 00\n00 00 00 00 00 00 00 E0\r\n",
         true},
        {"D0 00 00 00 00 00 00\n", false},                       // seven cells
        {"D0 00 00 00 00 00 00 00 00\n", false},                 // nine cells
        {"D0 00 00 00 00 00 00 X0\n", false},                    // bad type
        {"D0 00 00 00 00 00 00 00\n", false},                    // one row
    };
    for (const SDescription& d : Descriptions) {
        boardfile::SBoard parsed;
        std::string error;
        EXPECT_EQ(d.ok, boardfile::ParseDescription(d.text, parsed, error)) << d.text << error;
        // The error text must be filled exactly when parsing fails.
        EXPECT_EQ(d.ok, error.empty()) << d.text;
    }
}

// The writer's sample as a data file: the object's hook starts it, a scripted drag turns the
// panel before the ball arrives, the ball reaches the exit, and the win reaches the bus after
// the state has left; untouched, the ball leaves the board.
struct SMinigamePlayFixture : SLevelFlowFixture
{
    // Not attached by the fixture: a test that wants results attaches the receiver itself and
    // detaches it before it ends.
    struct SResults : IEventRecv
    {
        void onEvent(const IEvent* event, const EventManager*) override
        {
            const EvMinigame* result = static_cast<const EvMinigame*>(event);
            seen.push_back({result->m_win, result->m_objectId});
        }
        std::vector<std::pair<bool, int>> seen;
    } receiver;
};

TEST_F(SMinigamePlayFixture, AWrittenBoardSolvedByAScriptedDragReportsTheWinAfterLeaving)
{
    // The same board is played twice, and the drag decides the outcome, so the flag doubles as the
    // expected result. The second run shows that the win comes from the turned panel and not from
    // the board.
    for (bool drag : {true, false}) {
        GlobalEventManager::Singleton->attach(EvMinigame::TYPE, &receiver);
        const std::string text = boardfile::WriteBoard(boardfile::SampleBoard());
        Write("sample.txt", text);
        app->PushState(new CCoverState(GSK_INGAME));
        ClockStepUs() = 50000; // 50 ms frames
        ASSERT_TRUE(GS_FaneMinigame::Start(42, "sample.txt"));
        GS_FaneMinigame* game = static_cast<GS_FaneMinigame*>(app->CurrentState());
        Frame();
        if (drag) {
            const int x = GS_FaneMinigame::CellCenterX(3);
            const int y = GS_FaneMinigame::CellCenterY(2);
            GlobalEventManager::Singleton->raiseSync(EvTouchScreenPress(short(x), short(y), 1, true, false));
            // 20 pixels to the left is past the drag threshold, so the panel takes one
            // counter-clockwise turn, which is stored at the release.
            GlobalEventManager::Singleton->raiseSync(EvTouchScreenMove(short(x - 20), short(y), 1));
            GlobalEventManager::Singleton->raiseSync(EvTouchScreenPress(short(x - 20), short(y), 1, false, false));
        }
        int frames = 0;
        // Once the state has popped, the pointer is compared but not followed, since the object
        // may be gone. 2000 frames of 50 ms give the ball 100 seconds; running out of them fails
        // the kind check below.
        while (app->CurrentState() == game && frames < 2000) {
            Frame();
            ++frames;
        }
        ASSERT_TRUE(app->CurrentState()->isKindOf(GSK_INGAME)) << "drag " << drag;
        EXPECT_TRUE(receiver.seen.empty()) << "queued, not yet delivered";
        // This frame delivers the event that was queued when the state finished.
        Frame();
        EXPECT_EQ((std::vector<std::pair<bool, int>>{{drag, 42}}), receiver.seen) << "drag " << drag;
        // The second pass starts from an empty list and attaches again, so the first pass has to
        // clear and detach here.
        receiver.seen.clear();
        app->ClearStateStack();
        GlobalEventManager::Singleton->detach(EvMinigame::TYPE, &receiver);
        Frame();
    }
}

TEST_F(SMinigamePlayFixture, AFingerHeldASecondTurnsNothingAndHelpFreezesTheGame)
{
    Write("sample.txt", boardfile::WriteBoard(boardfile::SampleBoard()));
    ClockStepUs() = 50000;
    ASSERT_TRUE(GS_FaneMinigame::Start(1, "sample.txt"));
    GS_FaneMinigame* game = static_cast<GS_FaneMinigame*>(app->CurrentState());
    Frame();
    const int x = GS_FaneMinigame::CellCenterX(1);
    const int y = GS_FaneMinigame::CellCenterY(1);
    GlobalEventManager::Singleton->raiseSync(EvTouchScreenPress(short(x), short(y), 1, true, false));
    const int start = app->m_gameTime;
    // Waits by game time rather than by a frame count, and 100 ms beyond the second that the hold
    // check asks for.
    while (app->m_gameTime - start < 1100)
        Frame();
    EXPECT_GE(game->m_holdTime, 1000);
    // A quick press and release here would be a tap and turn the panel; after a long hold the
    // release must change nothing.
    GlobalEventManager::Singleton->raiseSync(EvTouchScreenPress(short(x), short(y), 1, false, false));
    Frame();
    EXPECT_EQ('0', game->m_board[1][1].param) << "held without a drag: no turn";

    // Sets the request flag directly instead of tapping the button; the next frame acts on it.
    game->m_helpPressed = true;
    Frame();
    ASSERT_TRUE(game->m_bHelpShown);
    const int ballX = game->m_ballX;
    // The same release ends the game when the help is closed, so a leak through the help would set
    // m_bQuitRequested.
    GlobalEventManager::Singleton->raiseSync(EvGamePad(9, false, false));
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(ballX, game->m_ballX) << "the ball waits while the help is open";
    EXPECT_FALSE(game->m_bQuitRequested) << "keys are ignored under the help";
    game->m_closeHelpPressed = true;
    Frame();
    EXPECT_FALSE(game->m_bHelpShown);
}

// The exit, help and close-help buttons are the state's own sprite buttons: a tap on help opens
// the panel and lifts the close button above the others (they overlap at the bottom left), a tap
// on close hands the priority back, and a tap on exit ends the game as a lost one.
TEST_F(SMinigamePlayFixture, TheSpriteButtonsOpenAndCloseTheHelpAndQuit)
{
    GlobalEventManager::Singleton->attach(EvMinigame::TYPE, &receiver);
    Write("sample.txt", boardfile::WriteBoard(boardfile::SampleBoard()));
    app->PushState(new CCoverState(GSK_INGAME));
    ClockStepUs() = 50000;
    ASSERT_TRUE(GS_FaneMinigame::Start(7, "sample.txt"));
    GS_FaneMinigame* game = static_cast<GS_FaneMinigame*>(app->CurrentState());
    // ASSERT and not EXPECT, because the helpers below follow these pointers.
    ASSERT_NE(nullptr, game->m_exitButton);
    ASSERT_NE(nullptr, game->m_helpButton);
    ASSERT_NE(nullptr, game->m_closeHelpButton);
    struct SPriorities { E_TouchPriority exit, help, closeHelp; };
    // Reads the priorities afresh at every call, so the checks see the values after the latest
    // frame.
    const auto priorities = [game] {
        return SPriorities{game->m_exitButton->m_priority, game->m_helpButton->m_priority,
                           game->m_closeHelpButton->m_priority};
    };
    // Calls the button directly, so overlap and priority play no part in whether a tap lands; the
    // test checks the priorities as plain values. The touch point is one pixel inside the corner.
    const auto tap = [](CButtonSpr* button) {
        // Without the sample sprites a button has no frame rectangle: give it one to tap.
        if (button->m_rect.getWidth() <= 0)
            button->setRect(vantry::core::rect<short>(0, 0, 40, 40));
        const vantry::core::position2d<short> at(button->m_rect.UpperLeftCorner.X + 1,
                                                  button->m_rect.UpperLeftCorner.Y + 1);
        button->touchBegan(at, 3);
        button->touchEnded(at, 3);
    };
    Frame();
    EXPECT_EQ(ETP_HIGH, priorities().exit);
    EXPECT_EQ(ETP_HIGH, priorities().help);
    EXPECT_EQ(ETP_NORMAL, priorities().closeHelp);

    tap(game->m_helpButton);
    // The tap does not open the help at once: the state notices it in a later frame, and two are
    // allowed for that.
    for (int i = 0; i < 2 && !game->m_bHelpShown; ++i)
        Frame();
    ASSERT_TRUE(game->m_bHelpShown);
    EXPECT_EQ(ETP_NORMAL, priorities().exit);
    EXPECT_EQ(ETP_NORMAL, priorities().help);
    EXPECT_EQ(ETP_HIGH, priorities().closeHelp);

    tap(game->m_closeHelpButton);
    for (int i = 0; i < 2 && game->m_bHelpShown; ++i)
        Frame();
    ASSERT_FALSE(game->m_bHelpShown);
    EXPECT_EQ(ETP_HIGH, priorities().exit);
    EXPECT_EQ(ETP_NORMAL, priorities().closeHelp);

    tap(game->m_exitButton);
    // Quitting also takes some frames, as the state has to finish and pop; the loop stops as soon
    // as another state is on top.
    for (int i = 0; i < 4 && app->CurrentState() == game; ++i)
        Frame();
    ASSERT_TRUE(app->CurrentState()->isKindOf(GSK_INGAME)) << "the exit button leaves the game";
    Frame();
    EXPECT_EQ((std::vector<std::pair<bool, int>>{{false, 7}}), receiver.seen);
    // The receiver is a member of the fixture, so it has to leave the bus before the fixture is
    // destroyed.
    GlobalEventManager::Singleton->detach(EvMinigame::TYPE, &receiver);
    app->ClearStateStack();
    Frame();
}
