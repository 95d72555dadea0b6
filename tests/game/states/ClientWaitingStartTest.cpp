// The wait for the local host's start: only slot 0 (the host joined) is listened to; a start
// that is truncated, names a player past 9 or a level not in the list changes nothing; a good
// one loads the level with this player's id and skin; a full server is shown once; a quit from
// the host ends the communication; back goes to the host list or, over Bluetooth, two states.
#include "tests/game/states/MpScreensFixture.h"

#include "game/app/CGameSettings.h"
#include "game/states/GS_ClientWaitingStart.h"

#include <memory>

using namespace mpscreens;

namespace {

class ClientWaitingStartTest : public MpScreensFixture
{
protected:
    GS_ClientWaitingStart* Push(bool bluetooth)
    {
        auto* state = new GS_ClientWaitingStart(bluetooth);
        EXPECT_TRUE(app->PushState(state));
        return state;
    }
};

TEST_F(ClientWaitingStartTest, HostileStartMessagesChangeNothing)
{
    struct SHostileCase
    {
        const char* what;
        int device;
        int id;
        int level;
        int cut;  // bytes taken off the end
    };
    static const SHostileCase cases[] = {
        {"from another device", 1, 2, 1, 0},
        {"truncated", 0, 2, 1, 1},
        {"only the type byte", 0, 2, 1, -1},
        {"naming player 12", 0, 12, 1, 0},
        {"naming no player", 0, 255, 1, 0},
        {"a level not in the list", 0, 2, 9, 0},
    };
    for (const SHostileCase& c : cases) {
        SCOPED_TRACE(c.what);
        Comms* comms = MakeComms(Comms::CONNECTION_LOCAL);
        GS_ClientWaitingStart* state = Push(false);
        mp->m_gameDetails.level = 0;
        mp->m_skinChoice = 3;
        const std::vector<std::uint8_t> m = Bytes(StartLoading(c.id, c.level));
        Queue(m, c.device, c.cut < 0 ? 1 : m.size() - std::size_t(c.cut));
        Frame();
        EXPECT_EQ(state, app->CurrentState());
        EXPECT_TRUE(loadedFile.empty());
        EXPECT_EQ(-1, mp->m_nPlayerIdx);
        EXPECT_EQ(0, mp->m_gameDetails.level);
        EXPECT_EQ(3, mp->m_skinChoice);
        EXPECT_EQ(Comms::STATE_CONNECTING, comms->GetState());
        app->ClearStateStack();
    }
}

TEST_F(ClientWaitingStartTest, StartFromTheHostLoadsTheLevelWithThisPlayersSkin)
{
    // The host's match decides the aim assist, whatever this player last chose in its menu.
    std::unique_ptr<CGameSettings> ownSettings(CGameSettings::Singleton ? nullptr : new CGameSettings());
    CGameSettings::Singleton->m_mpAimAssist = false;
    Comms* comms = MakeComms(Comms::CONNECTION_LOCAL);
    Push(false);
    MpStartLoading start = StartLoading(2, 1);
    start.optionA = 1;  // aim assist
    Queue(Bytes(start), 0);
    Frame();
    EXPECT_TRUE(CGameSettings::Singleton->m_mpAimAssist) << "the host's match has aim assist";
    EXPECT_TRUE(TopIs(GSK_LOADING));
    EXPECT_EQ(1, app->GetStateCount()) << "the stack is cleared before the loading";
    EXPECT_EQ("mp_two.lvc", loadedFile);
    EXPECT_EQ(2, mp->m_nPlayerIdx);
    EXPECT_EQ(7, mp->m_skinChoice) << "the skin of the slot whose id is this player's";
    EXPECT_EQ(20, mp->m_gameDetails.fragLimit);
    EXPECT_EQ(Comms::STATE_IN_GAME, comms->GetState());
}

TEST_F(ClientWaitingStartTest, ServerFullShownOnceAndQuitOnlyFromTheHost)
{
    MakeComms(Comms::CONNECTION_LOCAL);
    GS_ClientWaitingStart* state = Push(false);
    Queue(lantest::Message(MP_MESSAGE_SERVER_FULL), 0);
    Queue(lantest::Message(MP_MESSAGE_SERVER_FULL), 0);
    Frame();
    EXPECT_TRUE(state->m_serverFullShown);
    EXPECT_EQ(state, app->CurrentState()) << "a full server keeps the wait";

    Queue(lantest::Message(MP_MESSAGE_QUIT), 1);
    Frame();
    EXPECT_FALSE(state->m_connectionLostShown) << "a quit from another device is dropped";
    ASSERT_NE(nullptr, mp->GetComms());

    Queue(lantest::Message(MP_MESSAGE_QUIT), 0);
    Frame();
    EXPECT_TRUE(state->m_connectionLostShown);
    EXPECT_EQ(nullptr, mp->GetComms()) << "the communication ends";
    EXPECT_EQ(state, app->CurrentState()) << "the player leaves with back";
}

TEST_F(ClientWaitingStartTest, LostLinkShownOnceAndBackGoesToTheRightState)
{
    struct SBackCase
    {
        bool bluetooth;
        int statesLeft;
        bool transportAgain;
    };
    static const SBackCase cases[] = {{false, 1, true}, {true, 0, false}};
    for (const SBackCase& c : cases) {
        SCOPED_TRACE(c.bluetooth ? "bluetooth" : "wi-fi");
        ASSERT_TRUE(app->PushState(new CKindState(1000)));  // the screen below (host list or pairing)
        Comms* comms = MakeComms(c.bluetooth ? Comms::CONNECTION_BT : Comms::CONNECTION_LOCAL);
        GS_ClientWaitingStart* state = Push(c.bluetooth);
        comms->SetState(Comms::STATE_IDLE);
        Frame();
        EXPECT_TRUE(state->m_connectionLostShown);
        state->OnEvent(vqGameState::EngineString("PopState"));
        Frame();
        EXPECT_EQ(c.statesLeft, app->GetStateCount());
        EXPECT_EQ(c.transportAgain, mp->GetComms() != nullptr) << "Wi-Fi searches for hosts again";
        app->ClearStateStack();
        mp->MP_EndCommunication();
    }
}

TEST_F(ClientWaitingStartTest, BluetoothAlwaysCountsAsDisconnected)
{
    // The platform's Bluetooth answers "disconnected": the wait shows the loss and reads nothing.
    MakeComms(Comms::CONNECTION_BT);
    GS_ClientWaitingStart* state = Push(true);
    Queue(Bytes(StartLoading(2, 1)), 0);
    Frame();
    EXPECT_TRUE(state->m_connectionLostShown);
    EXPECT_EQ(state, app->CurrentState());
}

} // namespace
