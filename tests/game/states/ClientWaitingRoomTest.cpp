// The host list: rows from the transport's filled slots (name up to its last "|", players,
// mode icon; an unknown mode leaves the icon), Refresh held for 6 s while the searching mark
// blinks at 1 Hz on an injected clock, Join enabled exactly while a row is selected, a join
// that cannot connect replaced by the lost-connection screen; and the whole way on 127.0.0.1
// against the headless host: discovery, row, join, start loading, level.
#include "tests/game/states/MpScreensFixture.h"

#include "game/menus/MenuTable.h"
#include "game/states/GS_ClientWaitingRoom.h"
#include "game/states/GS_ClientWaitingStart.h"
#include "platform/DeviceServices.h"
#include "tools/lanserver/lib/LanTestServer.h"

#include <cstring>

using namespace mpscreens;

namespace {

// Four columns, which the tests read as name, level title, players and mode icon (cells 0 to 3).
std::unique_ptr<CMenuTable> HostListTable()
{
    auto* record = new CTemplateMenuTable();
    record->columns.resize(4);
    record->id = GS_ClientWaitingRoom::TABLE;
    std::unique_ptr<CMenuTable> table(new CMenuTable());
    table->Load(record);
    return table;
}

// Fills one device slot and returns its number, as RemoveDevice takes it. Of the detail bytes, 0
// is the level, 1 the players, 2 the player limit and 6 the mode: {0, 2, 4, 0, 0, 0, 0} shows as
// 2/4 with the icon of mode 0. Names must stay under 20 characters, so that strncpy still ends
// them with a zero.
int AddHost(Comms& comms, const char* name, std::initializer_list<std::uint8_t> details)
{
    std::unique_ptr<DeviceDetails> record(new DeviceDetails());
    std::strncpy(record->name, name, 20);
    std::size_t i = 0;
    for (std::uint8_t d : details)
        record->gameDetails[i++] = d;
    return comms.AddDevice(std::move(record));
}

// Sets the device's address list to loopback for the life of a test and takes the override away at
// the end. s_nextProbeHost is static and outlives a test, so it is set back here; otherwise its
// value would carry over from the test before.
struct SHostListLoopback
{
    SHostListLoopback()
    {
        const std::vector<std::string> addresses = {"127.0.0.1", "127.0.0.1"};
        platform::SetIPv4Addresses(&addresses);
        Comms::s_nextProbeHost = 1;
    }
    ~SHostListLoopback() { platform::SetIPv4Addresses(nullptr); }
};

// The room gets plain pointers to the table and the widgets, so they are members of the fixture;
// as locals of PushRoom they would be gone when it returns. Call PushRoom before
// CapturedTransport: entering the room makes a transport of its own, which the captured one then
// replaces.
class ClientWaitingRoomTest : public MpScreensFixture
{
protected:
    // The screen with its widgets, pushed; its discovery transport replaced by a captured one
    // holding the given hosts.
    GS_ClientWaitingRoom* PushRoom()
    {
        auto* room = new GS_ClientWaitingRoom();
        room->m_table = table.get();
        room->m_refreshButton = &refresh;
        room->m_joinButton = &join;
        room->m_searchingMark = &searching;
        // Both start enabled, so a button found disabled later was disabled by the room.
        refresh.SetEnabled(true);
        join.SetEnabled(true);
        EXPECT_TRUE(app->PushState(room));
        return room;
    }
    Comms* CapturedTransport()
    {
        std::unique_ptr<lantest::CCapturingComms> c(new lantest::CCapturingComms(mp));
        // Taken before the move, which leaves c empty.
        Comms* comms = c.get();
        comms->SetState(Comms::STATE_DISCOVERING);
        comms->SetConnectionType(Comms::CONNECTION_LOCAL);
        mp->AdoptComms(std::move(c));
        return comms;
    }
    SHostListLoopback loopback;
    lantest::SFakeClock clock;
    std::unique_ptr<CMenuTable> table = HostListTable();
    IMenuObject refresh{GS_ClientWaitingRoom::REFRESH_BUTTON};
    IMenuObject join{GS_ClientWaitingRoom::JOIN_BUTTON};
    IMenuObject searching{GS_ClientWaitingRoom::SEARCHING_MARK};
};

// Four hosts are added and one is removed, so the rows must close up over the empty slot. The name
// is cut at its last bar and keeps the earlier one: Alpha|1|x becomes Alpha|1.
TEST_F(ClientWaitingRoomTest, RowsFromTheFilledDeviceSlots)
{
    lantest::CCapturingComms comms;
    AddHost(comms, "Alpha|1|x", {0, 2, 4, 0, 0, 0, 0});
    const int gone = AddHost(comms, "gone", {0, 1, 4, 0, 0, 0, 1});
    AddHost(comms, "NoBar", {1, 3, 8, 0, 0, 0, 4});
    AddHost(comms, "Odd", {200, 9, 2, 0, 0, 0, 9});
    comms.RemoveDevice(gone);

    struct SRowCase
    {
        const char* name;
        const char* players;
        int icon;
    };
    static const SRowCase rows[] = {
        {"Alpha|1", "2/4", 235},  // mode 0 (string 278)
        {"NoBar", "3/8", 237},    // mode 4 (string 282)
        {"Odd", "9/2", -1},       // mode 9: no such mode, the icon is left
    };
    GS_ClientWaitingRoom::UpdateHostList(*table, comms);
    ASSERT_EQ(3, table->GetUsedRows());
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(rows[r].name);
        EXPECT_STREQ(rows[r].name, table->GetCellText(r, 0));
        EXPECT_STREQ("", table->GetCellText(r, 1)) << "no level titles in this catalogue; 200 is none";
        EXPECT_STREQ(rows[r].players, table->GetCellText(r, 2));
        EXPECT_EQ(rows[r].icon, table->GetCell(r, 3)->iconFrame);
    }
}

TEST_F(ClientWaitingRoomTest, ModeIconsByModeString)
{
    // The frames do not follow the order of the strings, so a fixed offset cannot replace the
    // mapping. Mode 2, for one, has string 280 and so frame 236. The ids just outside the range,
    // 277 and 283, give -1.
    const int expected[][2] = {{278, 235}, {279, 234}, {280, 236}, {281, 238}, {282, 237}, {277, -1}, {283, -1}, {-1, -1}};
    for (const auto& e : expected)
        EXPECT_EQ(e[1], GS_ClientWaitingRoom::ModeIconFrame(e[0])) << e[0];
}

TEST_F(ClientWaitingRoomTest, RefreshHeldForSixSecondsWhileTheMarkBlinks)
{
    app->m_targetFrameTime = 100;
    PushRoom();
    EXPECT_FALSE(refresh.m_enabled);
    EXPECT_FALSE(join.m_enabled);
    // At k = 60 exactly 6000 ms have passed and Refresh is still held; at 61 it is enabled. The
    // mark follows one frame later: at 6100 ms it still blinks, and is visible because 100 < 500,
    // and at 62 it is hidden.
    for (int k = 1; k <= 62; ++k) {
        clock.Advance(100);
        Frame();
        SCOPED_TRACE(k);
        const bool held = k <= 60;  // enabled once more than 6000 ms have passed
        EXPECT_EQ(!held, refresh.m_enabled);
        if (k <= 61)
            EXPECT_EQ((k * 100) % 1000 < 500, searching.m_visible);
        else
            EXPECT_FALSE(searching.m_visible) << "hidden once Refresh can be pressed";
    }
    mp->MP_EndCommunication();
}

TEST_F(ClientWaitingRoomTest, JoinFollowsTheSelectionAndRefreshClearsIt)
{
    GS_ClientWaitingRoom* room = PushRoom();
    Comms* comms = CapturedTransport();
    AddHost(*comms, "host", {0, 1, 4, 0, 0, 0, 0});
    // This frame turns the host into a row; before it there is nothing to select.
    Frame();
    EXPECT_FALSE(join.m_enabled);
    table->SetSelected(0);
    Frame();
    EXPECT_TRUE(join.m_enabled);
    room->OnEvent(vqGameState::EngineString("Refresh"));
    Frame();
    EXPECT_FALSE(join.m_enabled) << "in the same frame";
    EXPECT_EQ(-1, table->GetSelected());
    EXPECT_EQ(0, comms->GetDevicesNo()) << "the list is searched again";
    room->OnEvent(vqGameState::EngineString("Join"));
    Frame();
    EXPECT_EQ(room, app->CurrentState()) << "no row: nothing happens";
}

TEST_F(ClientWaitingRoomTest, JoinConnectsOrShowsTheLoss)
{
    struct SJoinCase
    {
        const char* what;
        int state;
        bool joined;
    };
    static const SJoinCase cases[] = {
        {"discovering", Comms::STATE_DISCOVERING, true},
        {"not discovering: the connection fails", Comms::STATE_CONNECTING, false},
    };
    for (const SJoinCase& c : cases) {
        SCOPED_TRACE(c.what);
        GS_ClientWaitingRoom* room = PushRoom();
        Comms* comms = CapturedTransport();
        AddHost(*comms, "host", {0, 1, 4, 0, 0, 0, 0});
        Frame();
        table->SetSelected(0);
        // Switched after the row is listed and selected, so both cases reach Join with the same
        // list.
        comms->SetState(c.state);
        room->OnEvent(vqGameState::EngineString("Join"));
        Frame();
        if (c.joined) {
            EXPECT_NE(nullptr, dynamic_cast<GS_ClientWaitingStart*>(app->CurrentState()));
            EXPECT_EQ(2, app->GetStateCount());
        } else {
            EXPECT_TRUE(TopIs(KIND_LOST));
            EXPECT_EQ(1, app->GetStateCount()) << "the host list is replaced";
            EXPECT_EQ(0, lostReason);
        }
        app->ClearStateStack();
        mp->MP_EndCommunication();
    }
}

TEST_F(ClientWaitingRoomTest, FromTheHostListIntoTheLevelOnLoopback)
{
    lantest::LanTestServer server;
    lantest::LanTestServer::SOptions options;
    options.level = 1;
    options.gameType = 2;
    if (!server.Start(options))
        GTEST_SKIP() << "port 7891 is taken on the shared loopback";
    // The server's manager was made after the fixture's: the game's manager is the screens' one.
    MpManager::Singleton = mp;
    GS_ClientWaitingRoom* room = PushRoom();
    ASSERT_NE(nullptr, mp->GetComms());
    mp->GetComms()->SetLogPriority(4);
    // One round steps the server, then the game's transport, then the screens, and moves the clock
    // 5 ms: at most 800 rounds, or 4 s of clock time. The transport is fetched anew in each round
    // because a state may end the communication. done is asked once more at the end, so success in
    // the last round still counts.
    auto run = [&](auto done) {
        for (int i = 0; i < 800 && !done(); ++i) {
            server.Step();
            if (mp->GetComms())
                mp->GetComms()->update();
            Frame();
            clock.Advance(5);
        }
        return done();
    };
    ASSERT_TRUE(run([&] { return table->GetUsedRows() == 1; })) << "the host is discovered";
    EXPECT_STREQ("lan-test-server", table->GetCellText(0, 0));
    EXPECT_STREQ("1/4", table->GetCellText(0, 2));
    EXPECT_EQ(236, table->GetCell(0, 3)->iconFrame) << "mode 2";
    table->SetSelected(0);
    room->OnEvent(vqGameState::EngineString("Join"));
    Frame();
    ASSERT_NE(nullptr, dynamic_cast<GS_ClientWaitingStart*>(app->CurrentState()));
    ASSERT_TRUE(run([&] { return TopIs(GSK_LOADING); })) << "the host's start reaches the wait";
    EXPECT_EQ("mp_two.lvc", loadedFile);
    // The server alone made up the 1/4 in the list; the game joins it as player 1.
    EXPECT_EQ(1, mp->m_nPlayerIdx);
    EXPECT_EQ(2, mp->m_gameDetails.gameMode);
    EXPECT_EQ(Comms::STATE_IN_GAME, mp->GetComms()->GetState());
    mp->MP_EndCommunication();
    server.Stop();
}

} // namespace
