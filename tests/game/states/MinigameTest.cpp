// The hacking minigame as interactive objects start it: the hook pushes it with the object's
// id and board; a board that cannot be played, or the quit key, ends it as a failure; the
// result reaches the bus after the state has left the stack.
#include "engine/core/IDevice.h"
#include "engine/io/CFileSystem.h"
#include "engine/io/IFileSystem.h"
#include "game/app/Application.h"
#include "game/app/EvGamePad.h"
#include "game/app/GlobalEventManager.h"
#include "game/app/IEventRecv.h"
#include "game/objects/CInteractiveComponent.h"
#include "game/objects/ObjectEvents.h"
#include "game/states/GS_FaneMinigame.h"
#include "game/states/StateKinds.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

using namespace vantry;

namespace {

class CKindState : public vqGameState
{
public:
    explicit CKindState(int kind) : m_kind(kind) {}
    bool isKindOf(int kind) const override { return kind == m_kind; }
    void Update() override {}
    void Render() override {}
    int m_kind;
};

struct SResults : IEventRecv
{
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
    void SetUp() override
    {
        char templ[] = "/tmp/ovboard-XXXXXX";
        folder = mkdtemp(templ);
        app = Application::GetInstance();
        app->m_device = createDevice(video::EDT_NULL, core::dimension2d<int>(1024, 600), 16,
                                     false, false, false, nullptr);
        ASSERT_NE(nullptr, app->m_device);
        char cwd[1024];
        ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
        previous = cwd;
        ASSERT_TRUE(app->m_device->getFileSystem()->changeWorkingDirectoryTo(folder.c_str()));
        new GlobalEventManager();
        GlobalEventManager::Singleton->attach(EvMinigame::TYPE, &results);
        app->PushState(new CKindState(GSK_INGAME));
        // The hook as start-up installs it.
        CInteractiveComponent::s_startMinigame = &GS_FaneMinigame::Start;
    }
    void TearDown() override
    {
        CInteractiveComponent::s_startMinigame = nullptr;
        Application::SelfDestroy();
        // The engine's working directory is the process's and every file system's: back to
        // the test program's folder.
        intrusive_ptr<io::IFileSystem> clear(new io::CFileSystem());
        EXPECT_EQ(0, chdir(previous.c_str()));
        EXPECT_EQ(0, std::system(("rm -rf '" + folder + "'").c_str()));
    }
    void Write(const char* name, const std::string& text)
    {
        FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
        ASSERT_NE(nullptr, f);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    std::string folder;
    std::string previous;
    Application* app = nullptr;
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
    ASSERT_TRUE(CInteractiveComponent::s_startMinigame(77, "board.txt"));
    vqGameState* top = app->CurrentState();
    ASSERT_TRUE(top->isKindOf(5) && top->isKindOf(19)) << "the puzzle answers both kinds";
    EXPECT_FALSE(top->isKindOf(GSK_INGAME));
    GS_FaneMinigame* minigame = static_cast<GS_FaneMinigame*>(top);
    EXPECT_EQ("board.txt", minigame->m_mapFile);
    EXPECT_EQ(77, minigame->m_minigameId);
    EXPECT_EQ('D', minigame->m_board[2][0].type);
    for (int frame = 0; frame < 5; ++frame)
        app->Update();
    EXPECT_EQ(minigame, app->CurrentState()) << "a playable board waits for the player";

    GlobalEventManager::Singleton->raiseSync(EvGamePad(9, true, false));
    app->Update();
    EXPECT_EQ(minigame, app->CurrentState()) << "the key acts when released";
    GlobalEventManager::Singleton->raiseSync(EvGamePad(9, false, false));
    app->Update(); // the release arrives, the state finishes and pops
    EXPECT_TRUE(app->CurrentState()->isKindOf(GSK_INGAME));
    EXPECT_TRUE(results.seen.empty()) << "the result is queued";
    GlobalEventManager::Singleton->UpdateEvents(0);
    EXPECT_EQ((std::vector<std::pair<bool, int>>{{false, 77}}), results.seen);
}

TEST_F(SMinigameFixture, BoardsThatCannotBePlayedEndAtOnceAsAFailure)
{
    Write("nostart.txt", "A0 00 00 00 00 00 00 E0 \r\n");
    Write("empty.txt", "");
    ASSERT_EQ(0, std::system(("mkdir -p '" + folder + "/inner' && cp '" + folder +
                              "/nostart.txt' '" + folder + "/inner/'").c_str()));
    Write("good.txt", PlayableBoard);
    const char* const names[] = {"missing.txt", "nostart.txt", "empty.txt", "../good.txt",
                                 "inner/../good.txt", "/etc/hostname", ""};
    int id = 1;
    testing::internal::CaptureStdout();
    for (const char* name : names) {
        ASSERT_TRUE(GS_FaneMinigame::Start(id, name)) << name;
        app->Update();
        EXPECT_TRUE(app->CurrentState()->isKindOf(GSK_INGAME)) << name;
        GlobalEventManager::Singleton->UpdateEvents(0);
        ASSERT_EQ(std::size_t(id), results.seen.size()) << name;
        EXPECT_EQ(std::make_pair(false, id), results.seen.back()) << name;
        ++id;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("Load failed : missing.txt"));
    EXPECT_NE(std::string::npos, out.find("has no start cell"));
}

// Hand-typed rows: two characters per cell and one separator; the rest of a line is ignored;
// cells past the end of the text are empty.
TEST(MinigameBoard, RowsAreReadCellByCellAndShortTextGivesEmptyCells)
{
    GS_FaneMinigame board(0);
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
    EXPECT_FALSE(board.MapIsElement(-1, 0));
    EXPECT_FALSE(board.MapIsElement(0, 8));
    EXPECT_TRUE(board.MapIsElement(0, 0));
}
