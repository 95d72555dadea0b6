// The online wait for the match server's patch and start: the level loads only once both are
// in, whichever came first; a patch is written only when it is marked valid and its own
// checksum holds, and counts as received either way; patches and starts from another device
// are dropped; a lost link shows the lost-connection screen; a server that quits sends the
// client back to the connect screen with a new transport. A start on a level this game lacks
// is said in the room's message line instead of being waited past for ever, and the room's
// LEAVE, which reaches the connect and wait screens while the room's screen still shows,
// leaves for the online menu.
#include "tests/game/states/MpScreensFixture.h"

#include "game/app/CMemoryStream.h"
#include "game/app/SaveFile.h"
#include "game/states/GS_OnlineClientConnectToServer.h"
#include "game/states/GS_OnlineClientWaitingStart.h"
#include "game/states/GS_OnlineHostGame.h"
#include "game/states/GS_OnlineMenu.h"
#include "game/states/MpMenuScreens.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstring>

using namespace mpscreens;

namespace {

// A 1024-byte patch whose first four bytes hold the CRC-32 of the whole with them zeroed.
MpOnlinePatch OnlineWaitPatch(bool present, bool goodChecksum)
{
    MpOnlinePatch m;
    m.present = present ? 1 : 0;
    for (int i = 4; i < 40; ++i)
        m.patch[i] = std::uint8_t(i * 7);
    const unsigned int crc = CMemoryStream::ComputeCRC(m.patch, int(sizeof(m.patch))) + (goodChecksum ? 0 : 1);
    CMemoryStream head(4);
    head.WriteInt(int(crc));
    std::memcpy(m.patch, head.m_buffer, 4);
    return m;
}

class OnlineClientWaitingStartTest : public MpScreensFixture
{
protected:
    void SetUp() override
    {
        MpScreensFixture::SetUp();
        char templ[] = "/tmp/online_wait_XXXXXX";
        folder = mkdtemp(templ);
        savedPath = strSavePath;
        strSavePath = folder + "/";
    }
    void TearDown() override
    {
        unlink((folder + "/data.dat").c_str());
        rmdir(folder.c_str());
        strSavePath = savedPath;
        MpScreensFixture::TearDown();
    }
    GS_OnlineClientWaitingStart* Push()
    {
        MakeComms(Comms::CONNECTION_ONLINE);
        auto* state = new GS_OnlineClientWaitingStart();
        EXPECT_TRUE(app->PushState(state));  // asks for the patch
        return state;
    }
    bool PatchWritten() const { return ExistsSaveFile(SavePathOf("data.dat")); }
    std::string folder;
    std::string savedPath;
};

TEST_F(OnlineClientWaitingStartTest, PatchChecksumTable)
{
    struct SChecksumCase
    {
        bool good;
        std::uint32_t length;
        bool matches;
    };
    static const SChecksumCase cases[] = {{true, 1024, true}, {false, 1024, false}, {true, 3, false}};
    for (const SChecksumCase& c : cases) {
        const MpOnlinePatch m = OnlineWaitPatch(true, c.good);
        EXPECT_EQ(c.matches, MpMenuScreens::PatchChecksumMatches(m.patch, c.length)) << c.good << " " << c.length;
    }
}

TEST_F(OnlineClientWaitingStartTest, StartThenPatchLoadsOnlyOnceThePatchIsIn)
{
    GS_OnlineClientWaitingStart* state = Push();
    EXPECT_TRUE(mp->m_waitingForPatch) << "the patch was asked for";
    Queue(Bytes(StartLoading(1, 0)), 0);
    Frame();
    EXPECT_TRUE(state->m_startReceived);
    EXPECT_EQ(state, app->CurrentState());
    Frame();
    EXPECT_EQ(state, app->CurrentState()) << "no level before the patch";

    Queue(Bytes(OnlineWaitPatch(true, true)), 0);
    Frame();
    EXPECT_TRUE(TopIs(GSK_LOADING));
    EXPECT_EQ("mp_one.lvc", loadedFile);
    EXPECT_TRUE(PatchWritten());
}

TEST_F(OnlineClientWaitingStartTest, PatchThenStartLoadsTheFrameAfterTheStart)
{
    GS_OnlineClientWaitingStart* state = Push();
    Queue(Bytes(OnlineWaitPatch(true, true)), 0);
    Queue(Bytes(StartLoading(1, 1)), 0);
    Frame();
    EXPECT_EQ(state, app->CurrentState()) << "the start ends the frame";
    EXPECT_EQ(1, state->m_patchesWritten);
    Frame();
    EXPECT_EQ("mp_two.lvc", loadedFile);
}

TEST_F(OnlineClientWaitingStartTest, HostilePatchesAreNotWritten)
{
    struct SPatchCase
    {
        const char* what;
        int device;
        bool present;
        bool goodChecksum;
        int cut;
        bool received;
    };
    static const SPatchCase cases[] = {
        {"a bad checksum", 0, true, false, 0, true},
        {"marked invalid", 0, false, true, 0, true},
        {"from another device", 1, true, true, 0, false},
        {"truncated", 0, true, true, 10, false},
    };
    for (const SPatchCase& c : cases) {
        SCOPED_TRACE(c.what);
        GS_OnlineClientWaitingStart* state = Push();
        const std::vector<std::uint8_t> m = Bytes(OnlineWaitPatch(c.present, c.goodChecksum));
        Queue(m, c.device, m.size() - std::size_t(c.cut));
        Frame();
        EXPECT_FALSE(PatchWritten());
        EXPECT_EQ(0, state->m_patchesWritten);
        EXPECT_EQ(c.received, state->m_patchReceived) << "an invalid patch still lets the match start";
        app->ClearStateStack();
    }
}

TEST_F(OnlineClientWaitingStartTest, LostLinkAndQuit)
{
    Push();
    mp->GetComms()->SetState(Comms::STATE_IDLE);
    Frame();
    EXPECT_TRUE(TopIs(KIND_LOST));
    EXPECT_EQ(0, lostReason);
    app->ClearStateStack();

    ASSERT_TRUE(app->PushState(new CKindState(1000)));  // the connect screen
    Push();
    Queue(lantest::Message(MP_MESSAGE_QUIT), 1);
    Frame();
    EXPECT_EQ(2, app->GetStateCount()) << "a quit from another device is dropped";
    Queue(lantest::Message(MP_MESSAGE_QUIT), 0);
    Frame();
    EXPECT_TRUE(TopIs(1000)) << "back to the connect screen";
    ASSERT_NE(nullptr, mp->GetComms()) << "with a new client transport";
    EXPECT_EQ(Comms::CONNECTION_ONLINE, mp->GetComms()->GetConnectionType());
    mp->MP_EndCommunication();
}

// A match server hosting a level this game does not have (the by-hand server once hosted level 1
// against the sample set's one level): the start is not played, and the player is told why
// instead of the screen waiting silently; LEAVE then reaches the online menu from the wait and
// from the connect screen.
TEST_F(OnlineClientWaitingStartTest, AStartOnAMissingLevelIsToldAndLeaveGoesToTheOnlineMenu)
{
    ASSERT_TRUE(app->PushState(new CKindState(GS_OnlineMenu::KIND)));
    GS_OnlineClientWaitingStart* state = Push();
    Queue(Bytes(OnlineWaitPatch(false, true)), 0);
    Queue(Bytes(StartLoading(1, 5)), 0);
    Frame();
    Frame();
    EXPECT_FALSE(state->m_startReceived);
    EXPECT_EQ(5, state->m_unknownLevel);
    EXPECT_NE(std::string::npos, GS_OnlineHostGame::Notice().find("map 5 ")) << GS_OnlineHostGame::Notice();
    EXPECT_TRUE(loadedFile.empty());
    EXPECT_EQ(state, app->CurrentState());

    state->OnEvent(vqGameState::EngineString("PopState"));
    Frame();
    EXPECT_TRUE(TopIs(GS_OnlineMenu::KIND)) << "LEAVE on the waiting screen";
    EXPECT_EQ(nullptr, mp->GetComms()) << "the match's transport ended";

    // The connect screen, before any match server answered.
    GS_OnlineClientConnectToServer* connect = new GS_OnlineClientConnectToServer();
    ASSERT_TRUE(app->PushState(connect));
    connect->OnEvent(vqGameState::EngineString("PopState"));
    Frame();
    EXPECT_TRUE(TopIs(GS_OnlineMenu::KIND)) << "LEAVE on the connect screen";
    GS_OnlineHostGame::ShowNotice(std::string());
}

} // namespace
