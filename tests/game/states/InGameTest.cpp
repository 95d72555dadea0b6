// The in-game state over a level: the dead player's screen, the pending load taken up before
// the loading state's Create, the menu keys from the top only, key 8 as a whole press, the
// controls switched with pause and resume, and the match exchange's order on host and client.
#include "LevelFlowFixture.h"

#include "game/objects/CGameObject.h"
#include "game/player/CPlayerBaseComponent.h"
#include "game/player/PlayerComponent.h"
#include "game/states/GS_InGame.h"
#include "game/states/StateKinds.h"

using namespace levelflowtest;

namespace {

// A loading stand-in that records whether the level still existed when it was created.
class CProbeLoading : public vqGameState
{
public:
    explicit CProbeLoading(std::vector<std::string>& log) : m_log(log) {}
    bool isKindOf(int kind) const override { return kind == GSK_LOADING; }
    int Create() override
    {
        m_log.push_back(CLevel::GetLevel() ? "Create with the level" : "Create without a level");
        return 1;
    }
    void Update() override {}
    void Render() override {}
    std::vector<std::string>& m_log;
};

struct SInGameFixture : SLevelFlowFixture
{
    GS_InGame* Start()
    {
        GS_InGame* inGame = new GS_InGame();
        inGame->m_pLevel = new CLevel();
        app->PushState(inGame);
        Frame(); // the bus takes up the state's attachment
        hooks.calls.clear();
        return inGame;
    }
};

} // namespace

TEST_F(SInGameFixture, CreateInitialisesTheLevelAndReleaseDeletesIt)
{
    GS_InGame* inGame = new GS_InGame();
    inGame->m_pLevel = new CLevel();
    app->PushState(inGame);
    EXPECT_EQ(std::vector<std::string>{"InitLevel"}, hooks.calls);
    app->PushState(new CCoverState(GSK_INGAME_MENU));
    app->PopState();
    EXPECT_EQ((std::vector<std::string>{"InitLevel", "EnableControls(false)", "EnableControls(true)"}), hooks.calls);
    app->PopState();
    EXPECT_EQ(nullptr, CLevel::GetLevel());
}

TEST_F(SInGameFixture, ADeadPlayerGetsTheDeadScreenOnceItsAnimationEndsOrLoops)
{
    GS_InGame* inGame = Start();
    hooks.dead = true;
    hooks.animationOver = false;
    Frame();
    Frame();
    EXPECT_EQ(inGame, app->CurrentState()) << "the death animation still plays";
    EXPECT_EQ(2u, hooks.Named("UpdateLevel").size()) << "the level goes on meanwhile";
    hooks.animationOver = true; // finished, or a looping animation
    hooks.calls.clear();
    Frame();
    ASSERT_TRUE(app->CurrentState()->isKindOf(GSK_PLAYER_DEAD));
    EXPECT_TRUE(hooks.Named("UpdateLevel").empty()) << "no level update in that frame";
    EXPECT_EQ(inGame, app->GetState(0));
}

TEST_F(SInGameFixture, InAMatchADeadPlayerNeverGetsTheDeadScreen)
{
    Start();
    hooks.match = true;
    hooks.dead = true;
    hooks.animationOver = true;
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_TRUE(app->CurrentState()->isKindOf(GSK_INGAME));
    EXPECT_EQ(3u, hooks.Named("UpdateLevel").size());
}

TEST_F(SInGameFixture, APendingLoadDeletesTheLevelBeforeTheLoadingStatesCreate)
{
    std::vector<std::string> log;
    GS_InGame* inGame = Start();
    app->PushState(new CCoverState(GSK_INGAME_MENU));
    // The script's request finds the in-game state by kind under the menu.
    EXPECT_EQ(inGame, GS_InGame::Find());
    ASSERT_TRUE(GS_InGame::SetPendingLoading(new CProbeLoading(log)));
    EXPECT_FALSE(GS_InGame::SetPendingLoading(new CProbeLoading(log))) << "one pending load at a time";
    // A nested update from the overlay does not replace the overlay.
    inGame->Update();
    EXPECT_TRUE(app->CurrentState()->isKindOf(GSK_INGAME_MENU));
    EXPECT_TRUE(log.empty());
    app->PopState();
    Frame();
    EXPECT_EQ(std::vector<std::string>{"Create without a level"}, log);
    EXPECT_TRUE(app->CurrentState()->isKindOf(GSK_LOADING));
    EXPECT_EQ(1, app->GetStateCount());
    EXPECT_EQ(nullptr, GS_InGame::Find());
}

TEST_F(SInGameFixture, KeysOpenTheMenuFromTheTopOnlyAndKey8IsAWholePress)
{
    Start();
    struct SKey { int key; bool pressed; std::vector<std::string> calls; };
    const SKey Keys[] = {
        {11, false, {"OpenInGameMenu"}},
        {12, false, {"OpenInGameMenu"}},
        {13, false, {"OpenInGameMenu"}},
        {11, true, {}},
        {8, false, {"Pad 8 pressed", "Pad 8 released"}},
        {8, true, {}},
        {10, false, {}},
    };
    for (const SKey& k : Keys) {
        hooks.calls.clear();
        GlobalEventManager::Singleton->raiseSync(EvGamePad(k.key, k.pressed, false));
        Frame();
        std::vector<std::string> seen;
        for (const std::string& call : hooks.calls)
            if (call != "UpdateLevel")
                seen.push_back(call);
        EXPECT_EQ(k.calls, seen) << "key " << k.key << (k.pressed ? " pressed" : " released");
    }
    app->PushState(new CCoverState(GSK_END_LEVEL));
    hooks.calls.clear();
    Release(11);
    Frame();
    EXPECT_TRUE(hooks.Named("OpenInGameMenu").empty()) << "covered: the menu does not open";
}

TEST_F(SInGameFixture, WithTheGamesOwnHooksKey8ReachesThePlayersControlsAndAHitIsSeen)
{
    // The level's own services: the player's control takes key 8's release as a whole press,
    // and its base component's hit flag is what the dead overlay follows.
    LevelHooks::Install(nullptr);
    GS_InGame* inGame = Start();
    CGameObject player{1, 15};
    auto* base = new CPlayerBaseComponent(&player);
    player.AddComponent(base);
    auto* control = new PlayerComponent(&player);
    player.AddComponent(control);
    inGame->m_pLevel->SetPlayer(&player);
    ASSERT_FALSE(control->m_jumpKeyReleased);
    Release(8);
    GlobalEventManager::Singleton->UpdateEvents(0);  // the bus delivers; the frame would consume it
    EXPECT_TRUE(control->m_jumpKeyReleased);
    EXPECT_FALSE(control->m_jumpRequest) << "a press without a bus is no jump";
    base->m_damaged = false;
    EXPECT_FALSE(LevelHooks::Get().IsPlayerHitFlagSet(*inGame->m_pLevel));
    base->ResetComponent();
    EXPECT_TRUE(LevelHooks::Get().IsPlayerHitFlagSet(*inGame->m_pLevel));
    inGame->m_pLevel->SetPlayer(nullptr);
    app->ClearStateStack();
    LevelHooks::Install(&hooks);
}

TEST_F(SInGameFixture, TheMatchExchangeRunsAroundTheLevelUpdate)
{
    Start();
    hooks.match = true;
    struct SSide { bool host; std::vector<std::string> calls; };
    const SSide Sides[] = {
        {true,
         {"MP_InitPositionsMessage", "MP_HandleIncomingMessages", "UpdateLobbyConnectionStatus", "UploadXp",
          "MP_ServerSyncPlayers", "UpdateLevel", "UpdateEnablePlayerControl", "UpdatePlayerXpMultiKill",
          "UpdatePlayerXpMultiFreeze", "MP_CheckEndGame", "UpdateAutoBallanceTeams",
          "MP_ServerUpdateFreezedPlayers", "MP_ServerSendPositionsMessage", "MP_SendCommandsMessage",
          "MP_InitCommandsMessage", "MP_ServerSendForwardedMessages", "MP_InitForwardedMessages",
          "EndOfMatchFlag", "UpdateConnectivity"}},
        {false,
         {"MP_InitPositionsMessage", "MP_HandleIncomingMessages", "UpdateLobbyConnectionStatus", "UploadXp",
          "UpdateLevel", "UpdateEnablePlayerControl", "UpdateClientEnablePlayers",
          "MP_ClientSendPositionsMessage", "MP_SendCommandsMessage", "MP_InitCommandsMessage", "EndOfMatchFlag",
          "UpdateConnectivity"}},
    };
    for (const SSide& side : Sides) {
        hooks.host = side.host;
        hooks.calls.clear();
        Frame();
        EXPECT_EQ(side.calls, hooks.calls) << (side.host ? "host" : "client");
    }
    hooks.host = true;
    hooks.answers = {"MP_CheckEndGame", "EndOfMatchFlag"};
    hooks.calls.clear();
    Frame();
    EXPECT_EQ(1u, hooks.Named("SetEndOfMatch").size());
    EXPECT_EQ(1u, hooks.Named("ShowMatchResults").size());
    EXPECT_TRUE(hooks.Named("UpdateConnectivity").empty());
}

TEST_F(SInGameFixture, AStateGoneInTheFrameOfItsCreateIsNotLeftOnTheBus)
{
    // Created and cleared before the bus applied its attachment: the bus must not list it
    // (under AddressSanitizer a delivery to it is reported).
    for (int i = 0; i < 3; ++i) {
        GS_InGame* inGame = new GS_InGame();
        inGame->m_pLevel = new CLevel();
        app->PushState(inGame);
        app->ClearStateStack();
    }
    hooks.calls.clear();
    Release(11);
    Release(8);
    Frame();
    EXPECT_TRUE(hooks.calls.empty());
}
