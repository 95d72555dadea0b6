// The online room's actions on the lobby: a second "ButLobby: Start" while the launch is asked
// for sends nothing, kick acts only on a row of the room, player parameters parse bounded.
#include "game/app/Application.h"
#include "game/menus/OnlineLobbyTexts.h"
#include "game/states/GS_OnlineHostGame.h"
#include "online/CLobbySkin.h"
#include "online/QorvexManager.h"
#include "tests/online/OnlineTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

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
