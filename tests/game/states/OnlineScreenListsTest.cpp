// The online screens' lists as the screens refresh them: quick play's random game mode, the
// friends list filled when its screen opens, the rankings table every frame, and the room's
// player list following the lobby from one frame to the next.
#include "game/app/Application.h"
#include "game/app/GameUtils.h"
#include "game/menus/MenuTable.h"
#include "game/states/GS_OnlineFriendsList.h"
#include "game/states/GS_OnlineHostGame.h"
#include "game/states/GS_OnlineQuickPlay.h"
#include "game/states/GS_Rankings.h"
#include "online/CLobbySkin.h"
#include "online/COVLive.h"
#include "online/DataPacket.h"
#include "online/QorvexLeaderBoard.h"
#include "online/QorvexManager.h"
#include "tests/online/OnlineTestSupport.h"
#include "tools/onlineserver/lib/LobbyTestServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using LobbyWire = onlinetest::LobbyTestServer;

std::unique_ptr<CMenuTable> ScreenListTable(int columns)
{
    auto* record = new CTemplateMenuTable();
    record->columns.resize(std::size_t(columns));
    std::unique_ptr<CMenuTable> table(new CMenuTable());
    table->Load(record);
    return table;
}

// A lobby reply or notification body, positioned where the lobby starts reading.
std::unique_ptr<DataPacketLobby> ScreenListBody(const std::string& fields)
{
    std::unique_ptr<DataPacketLobby> p(new DataPacketLobby());
    p->setMessageBody(reinterpret_cast<const unsigned char*>(fields.data()), int32_t(fields.size()));
    return p;
}

std::string ScreenListPlayer(const std::string& name, const std::string& parameters)
{
    return LobbyWire::Str(name) + LobbyWire::Str("s" + name) + LobbyWire::U8(2) + LobbyWire::Str(parameters);
}

} // namespace

TEST(OnlineScreenLists, QuickPlayDrawsItsGameModeFromOneNumber)
{
    struct SModeCase { int draw, mode; };
    static const SModeCase cases[] = {
        {0, 0}, {29, 0}, {30, 1}, {49, 1}, {50, 2}, {69, 2}, {70, 3}, {84, 3}, {85, 4}, {99, 4},
    };
    for (const SModeCase& c : cases)
        EXPECT_EQ(c.mode, GS_OnlineQuickPlay::GameModeOfDraw(c.draw)) << c.draw;

    // Each random mode takes exactly one number of the game's generator.
    const std::uint32_t saved = g_nRandomSeed;
    for (std::uint32_t seed = 1; seed < 200; ++seed) {
        g_nRandomSeed = seed;
        const int draw = getRand() % 100;
        const std::uint32_t after = g_nRandomSeed;
        g_nRandomSeed = seed;
        EXPECT_EQ(GS_OnlineQuickPlay::GameModeOfDraw(draw), GS_OnlineQuickPlay::GetRandomGameMode()) << seed;
        EXPECT_EQ(after, g_nRandomSeed) << seed;
    }
    g_nRandomSeed = saved;
}

TEST(OnlineScreenLists, FriendsListIsFilledWhenTheScreenOpens)
{
    onlinetestsupport::ConfiguredService service;
    service.server.AddUser("neo", "s3cret", 12);
    OVQorvexSereverConfig::ResetForTests();
    QorvexManager manager;
    ASSERT_TRUE(onlinetestsupport::Pump([&] { manager.Update(); }, [&] { return manager.GetLive() != nullptr; }));
    OVQorvexUserFriend& friends = *manager.GetLive()->GetFriends();
    const std::string body = "0|2|0|13^ann^FR^4.5,1,9^120^3^game^3^en^key^20260101|"
                             "14^bob^FR^4.5,1,9^120^2^game^3^en^key^20260101|";
    friends.StartResponseParser(body.c_str(), int(body.size()));
    friends.OnUpdateSuccess(OVQorvexUserFriend::FID_LIST);
    ASSERT_EQ(2, friends.GetFriendsCount());

    std::unique_ptr<CMenuTable> table = ScreenListTable(2);
    GS_OnlineFriendsList screen;
    screen.m_table = table.get();
    EXPECT_EQ(1, screen.Create());
    ASSERT_EQ(2, table->GetUsedRows());
    EXPECT_STREQ("ann", table->GetCellText(0, 0));
    EXPECT_STREQ("bob", table->GetCellText(1, 0));

    // Not refreshed while shown: a later list changes nothing until the screen opens again.
    const std::string fewer = "0|1|0|14^bob^FR^4.5,1,9^120^2^game^3^en^key^20260101|";
    friends.StartResponseParser(fewer.c_str(), int(fewer.size()));
    friends.OnUpdateSuccess(OVQorvexUserFriend::FID_LIST);
    screen.Update();
    EXPECT_EQ(2, table->GetUsedRows());
    screen.UpdateFriendsList();
    EXPECT_EQ(1, table->GetUsedRows());
    EXPECT_STREQ("bob", table->GetCellText(0, 0));

    GS_OnlineFriendsList tableless;
    tableless.UpdateFriendsList();  // no table: nothing to fill, nothing breaks
}

TEST(OnlineScreenLists, RankingsTableFollowsTheLeaderboardEachFrame)
{
    onlinetestsupport::OnlineEnvironment env(1);  // nothing listens: the replies are typed here
    QorvexManager manager;
    manager.SetUserName("p2");
    manager.SetOnline(std::unique_ptr<COnline>(new COnline("12", 4711)));
    QorvexLeaderBoard& board = *manager.GetOnline()->GetLeaderBoard();

    std::unique_ptr<CMenuTable> table = ScreenListTable(8);
    GS_Rankings screen;
    screen.m_table = table.get();
    screen.m_avatarsDone = true;  // the avatar loader is not what this shows
    screen.UpdateList();
    EXPECT_EQ(0, table->GetUsedRows()) << "no list received yet";

    // Top players: positions 1 to 3, the user's row selected.
    const std::string top = "y|5|0|0|0|0|0|0|0|0|0|0|0|0|1|p1|7|9|3|1200|0|0|2|p2|7|8|0|900|0|1|3|p3|7|6|2|300|0|5|";
    board.StartResponseParser(top.c_str(), int(top.size()));
    board.OnUpdateSuccess(612);
    ASSERT_EQ(QorvexLeaderBoard::STATE_TOP, board.getLeaderboardState());
    screen.Update();
    ASSERT_EQ(3, table->GetUsedRows());
    struct SRowCase { int row; const char* position; const char* name; const char* ratio; };
    static const SRowCase rows[] = {
        {0, "1", "p1", "3.00"},
        {1, "2", "p2", "8.00"},  // no value4: value3 alone
        {2, "3", "p3", "3.00"},
    };
    for (const SRowCase& r : rows) {
        EXPECT_STREQ(r.position, table->GetCellText(r.row, 0)) << r.row;
        EXPECT_STREQ(r.name, table->GetCellText(r.row, 1)) << r.row;
        EXPECT_STREQ(r.ratio, table->GetCellText(r.row, 5)) << r.row;
    }
    EXPECT_EQ(1, table->GetSelected()) << "the user's own row";
    EXPECT_EQ(263 + 3, table->GetCellIconFrame(2, 2)) << "evolutions beyond 3 show the third icon";
}

TEST(OnlineScreenLists, RoomPlayerListFollowsTheLobbyEachFrame)
{
    onlinetestsupport::OnlineEnvironment env(1);  // nothing listens: the lobby is fed here
    Application* app = Application::GetInstance();
    QorvexManager* manager = new QorvexManager();  // the application's quit deletes it
    CLobbySkin* lobby = new CLobbySkin();
    manager->SetLobbySkin(std::unique_ptr<CLobbySkin>(lobby));
    GS_Rankings::SetProgression({[](int xp, int evolutions) { return xp / 100 + evolutions; },
                                 [](int xp, int) { return xp >= 1000 ? 2 : 0; }, [] { return 99999; }});

    std::unique_ptr<CMenuTable> table = ScreenListTable(2);
    GS_OnlineHostGame* room = new GS_OnlineHostGame();
    room->m_table = table.get();
    ASSERT_TRUE(app->PushState(room));

    lobby->SetOnlineState(LOBBY_JOIN_ROOM, LOBBY_MAIN);
    lobby->ClearAllRoomAndPlayer(true);  // the room being joined
    lobby->OnMPJoinSessionSuccess(ScreenListBody(LobbyWire::I32(2) + ScreenListPlayer("ann", "2|0|1500") +
                                                 ScreenListPlayer("bob", "1|7|300"))
                                      .get());
    ASSERT_EQ(2, lobby->GetPlayerCount());
    room->Update();
    ASSERT_EQ(2, table->GetUsedRows());
    struct SPlayerRow { int row; const char* name; const char* level; int frame, anim; };
    static const SPlayerRow players[] = {
        {0, "ann", "15", 263, 161},  // level 1500 / 100, rank offset 2
        {1, "bob", "10", 266, 159},  // resets beyond 3 show the third icon
    };
    for (const SPlayerRow& p : players) {
        EXPECT_STREQ(p.name, table->GetCellText(p.row, 0)) << p.name;
        EXPECT_STREQ(p.level, table->GetCellText(p.row, 1)) << p.name;
        EXPECT_EQ(p.frame, table->GetCellIconFrame(p.row, 1)) << p.name;
        EXPECT_EQ(p.anim, table->GetCellIconAnim(p.row, 1)) << p.name;
    }

    // A third player enters: the next frame lists them.
    lobby->OnMPProcessPushMessages(ScreenListBody(ScreenListPlayer("cy", "2|1|0")).get(), 17);
    room->Update();
    ASSERT_EQ(3, table->GetUsedRows());
    EXPECT_STREQ("cy", table->GetCellText(2, 0));
    EXPECT_STREQ("1", table->GetCellText(2, 1));

    GS_Rankings::SetProgression({});
    room->m_table = nullptr;
    Application::SelfDestroy();
}
