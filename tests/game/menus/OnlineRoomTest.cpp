// The online room's actions on the lobby: a second "ButLobby: Start" while the launch is asked
// for sends nothing, a launch the lobby refuses says who is not ready and lets START and LEAVE
// act again, kick acts only on a row of the room, player parameters parse bounded.
#include "game/app/Application.h"
#include "game/menus/OnlineLobbyTexts.h"
#include "game/states/GS_OnlineHostGame.h"
#include "online/CLobbySkin.h"
#include "online/DataPacket.h"
#include "online/QorvexManager.h"
#include "tests/online/OnlineTestSupport.h"
#include "tools/onlineserver/lib/LobbyTestServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

class CRecordingLobby : public CLobbySkin
{
public:
    void IshandleEventLaunch() override { ++launches; }
    void IsHandleEventKickOut(const char*) override { ++kicks; }
    void IsHandleEventLeaveRoom() override { ++leaves; }
    int launches = 0;
    int kicks = 0;
    int leaves = 0;
};

TEST(OnlineRoom, StartIsAskedOnceAndKickNeedsARowOfTheRoom)
{
    onlinetestsupport::OnlineEnvironment env(1);  // nothing listens: the manager stays offline
    Application* app = Application::GetInstance();
    QorvexManager* manager = new QorvexManager();  // the application's quit deletes it
    CRecordingLobby* lobby = new CRecordingLobby();
    manager->SetLobbySkin(std::unique_ptr<CLobbySkin>(lobby));
    GS_OnlineHostGame* room = new GS_OnlineHostGame();
    ASSERT_TRUE(app->PushState(room));
    lobby->SetOnlineState(LOBBY_IN_ROOM, LOBBY_MAIN);

    room->OnEvent(vqGameState::EngineString("ButLobby: Start"));
    room->OnEvent(vqGameState::EngineString("ButLobby: Start"));
    room->Update();
    EXPECT_EQ(1, lobby->launches) << "a double press asks once";
    EXPECT_EQ(LOBBY_LAUNCH, lobby->GetLobbyState());
    room->OnEvent(vqGameState::EngineString("ButLobby: Start"));
    room->Update();
    EXPECT_EQ(1, lobby->launches);

    room->OnEvent(vqGameState::EngineString("ButLobby: Kick"));
    room->Update();
    EXPECT_EQ(0, lobby->kicks) << "no row selected, no player in the room";

    room->OnEvent(vqGameState::EngineString("PopState"));
    room->Update();
    EXPECT_EQ(1, lobby->leaves);
    EXPECT_EQ(0, app->GetStateCount());
    Application::SelfDestroy();
}

// A lobby reply body of the room's players (name, status), positioned where the lobby reads.
std::unique_ptr<DataPacketLobby> OnlineRoomPlayers(const std::vector<std::pair<std::string, int>>& players)
{
    using Wire = onlinetest::LobbyTestServer;
    std::string fields = Wire::I32(int32_t(players.size()));
    for (const auto& p : players)
        fields += Wire::Str(p.first) + Wire::Str("s" + p.first) + Wire::U8(p.second) + Wire::Str("1|0|0");
    std::unique_ptr<DataPacketLobby> packet(new DataPacketLobby());
    packet->setMessageBody(reinterpret_cast<const unsigned char*>(fields.data()), int32_t(fields.size()));
    return packet;
}

// START pressed while a player is not ready: the lobby refuses the launch (or names no match
// server in time). The room used to stay in its launch for good, silent, with a second START
// sending nothing; now its message line says who is not ready or why, and START and LEAVE act.
TEST(OnlineRoom, ARefusedStartSaysWhoIsNotReadyAndTheRoomActsAgain)
{
    onlinetestsupport::OnlineEnvironment env(1);
    Application* app = Application::GetInstance();
    QorvexManager* manager = new QorvexManager();  // the application's quit deletes it
    CRecordingLobby* lobby = new CRecordingLobby();
    manager->SetLobbySkin(std::unique_ptr<CLobbySkin>(lobby));
    GS_OnlineHostGame* room = new GS_OnlineHostGame();
    ASSERT_TRUE(app->PushState(room));
    lobby->SetOnlineState(LOBBY_JOIN_ROOM, LOBBY_MAIN);
    lobby->ClearAllRoomAndPlayer(true);
    lobby->OnMPJoinSessionSuccess(OnlineRoomPlayers({{"player1", 3}, {"player2", 2}, {"player3", 1}}).get());
    ASSERT_EQ(3, lobby->GetPlayerCount());
    EXPECT_EQ("player2, player3", GS_OnlineHostGame::NotReadyNames(*lobby));

    struct SRefusal
    {
        int code;
        const char* says;
    };
    const SRefusal refusals[] = {
        {16416, "Not ready yet: player2, player3"},
        {CLobbySkin::ERROR_LAUNCH_FAILED, "no match server"},
        {16409, "provide for master"},
    };
    int launches = 0;
    for (const SRefusal& r : refusals) {
        SCOPED_TRACE(r.code);
        lobby->SetOnlineState(LOBBY_IN_ROOM, LOBBY_MAIN);
        room->OnEvent(vqGameState::EngineString("ButLobby: Start"));
        room->Update();
        ASSERT_EQ(++launches, lobby->launches) << "START asks again after a refusal";
        EXPECT_TRUE(GS_OnlineHostGame::Notice().empty()) << "a new launch clears the last notice";
        lobby->OnMPFunctionError("launch", r.code);
        room->Update();
        EXPECT_NE(std::string::npos, GS_OnlineHostGame::Notice().find(r.says)) << GS_OnlineHostGame::Notice();
        EXPECT_EQ(LOBBY_IN_ROOM, lobby->GetLobbyState());
        EXPECT_EQ(CLobbySkin::ERROR_NONE, lobby->m_errorCode);
        EXPECT_EQ(1, app->GetStateCount()) << "the room stays";
    }

    room->OnEvent(vqGameState::EngineString("PopState"));
    room->Update();
    EXPECT_EQ(1, lobby->leaves);
    EXPECT_EQ(0, app->GetStateCount());
    EXPECT_TRUE(GS_OnlineHostGame::Notice().empty());
    Application::SelfDestroy();
}

TEST(OnlineRoom, PlayerParametersParseOnlyWhole)
{
    struct SPlayerCase { const char* text; bool ok; int team, evolutions, xp; };
    static const SPlayerCase cases[] = {
        {"2|1|4500", true, 2, 1, 4500},
        {"1|0|0|", true, 1, 0, 0},
        {"1|0", false, 0, 0, 0},
        {"1|0|0|9", false, 0, 0, 0},
        {"a|b|c", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const SPlayerCase& c : cases) {
        int team = -1, evolutions = -1, xp = -1;
        EXPECT_EQ(c.ok, OnlineLobbyTexts::ParsePlayerParameters(c.text, team, evolutions, xp)) << c.text;
        EXPECT_EQ(c.team, team) << c.text;
        EXPECT_EQ(c.evolutions, evolutions) << c.text;
        EXPECT_EQ(c.xp, xp) << c.text;
    }
}

} // namespace
