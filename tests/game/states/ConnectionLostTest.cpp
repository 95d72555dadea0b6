// The lost-connection screens: reasons and their messages, the menus' screen ending the
// multiplayer and online session and going back to the main menu, the in-game screen leaving
// the room of an online match at once; the Bluetooth pairing ending on the mismatch screen;
// the invitation box copying its message bounded and keeping the game below running.
#include "tests/game/states/MpScreensFixture.h"
#include "tests/online/OnlineTestSupport.h"

#include "game/states/GS_ConnectionLost.h"
#include "game/states/GS_ConnectionLostMM.h"
#include "game/states/GS_InviteConfirm.h"
#include "game/states/GS_MultiplayerBTConnecting.h"
#include "game/states/MpMenuScreens.h"
#include "online/CLobbySkin.h"
#include "online/QorvexManager.h"

#include <cstring>

using namespace mpscreens;

namespace {

// Counts the requests to leave the room. The manager owns the object through a unique_ptr, while a
// test keeps a raw pointer to read the count, which holds only until the next SetLobbySkin.
class CLostLobby : public CLobbySkin
{
public:
    void IsHandleEventLeaveRoom() override { ++leaves; }
    int leaves = 0;
};

// Counts its own updates, so a test can tell whether a state still runs with another one on top of
// it.
class CCountingState : public CKindState
{
public:
    CCountingState() : CKindState(1000) {}
    void Update() override { ++updates; }
    int updates = 0;
};

class ConnectionLostTest : public MpScreensFixture
{
};

TEST(ConnectionLostMessages, OneMessagePerReason)
{
    // Pairs of reason and expected string id. Reasons 0 to 6 each have a message; 7 and -1 lie
    // just outside that range and must give -1, not a neighbour's text.
    const int expected[][2] = {{0, 403}, {1, 402}, {2, 401}, {3, 404}, {4, 405}, {5, 144}, {6, 867}, {7, -1}, {-1, -1}};
    for (const auto& e : expected)
        EXPECT_EQ(e[1], GS_ConnectionLostMM::MessageStringId(e[0])) << e[0];
}

TEST_F(ConnectionLostTest, ReturnToMainMenuEndsTheSession)
{
    onlinetestsupport::OnlineEnvironment env(1);
    QorvexManager* manager = new QorvexManager();  // the application's quit deletes it
    manager->SetLobbySkin(std::unique_ptr<CLobbySkin>(new CLostLobby()));
    MakeComms(Comms::CONNECTION_ONLINE);
    mp->m_returnMarks[MpManager::RETURN_ONLINE_GAME] = true;
    ASSERT_TRUE(app->PushState(new CKindState(GSK_MENU)));
    // A second state between the menu and the lost-connection screen: the count of 1 at the end
    // then proves that everything above the main menu was removed, not just the top screen.
    ASSERT_TRUE(app->PushState(new CKindState(1000)));
    auto* lost = new GS_ConnectionLostMM(0);
    ASSERT_TRUE(app->PushState(lost));
    Frame();
    EXPECT_EQ(lost, app->CurrentState()) << "waits for the player";
    lost->OnEvent(vqGameState::EngineString("ReturnToMainMenu"));
    Frame();
    EXPECT_TRUE(TopIs(GSK_MENU));
    EXPECT_EQ(1, app->GetStateCount());
    EXPECT_EQ(nullptr, mp->GetComms());
    EXPECT_FALSE(mp->m_returnMarks[MpManager::RETURN_ONLINE_GAME]);
    EXPECT_EQ(nullptr, manager->GetLobbySkin()) << "the lobby observer is deleted";
}

TEST_F(ConnectionLostTest, InGameScreenLeavesTheRoomOnlyOnline)
{
    struct SRoomCase
    {
        int connection;
        int leaves;
    };
    static const SRoomCase cases[] = {{Comms::CONNECTION_ONLINE, 1}, {Comms::CONNECTION_LOCAL, 0}};
    onlinetestsupport::OnlineEnvironment env(1);
    QorvexManager* manager = new QorvexManager();
    // Each round gives the manager a new lobby, so the count starts from 0 again for the local
    // case.
    for (const SRoomCase& c : cases) {
        CLostLobby* lobby = new CLostLobby();
        manager->SetLobbySkin(std::unique_ptr<CLobbySkin>(lobby));
        MakeComms(c.connection);
        // Built on the stack and never pushed, so the leave counted next must come from the
        // constructor itself, without waiting for a frame.
        GS_ConnectionLost lost(3);
        EXPECT_EQ(c.leaves, lobby->leaves) << c.connection;
        EXPECT_TRUE(lost.m_overlay);
        // Reason 0 gives no overlay, unlike reason 3 above. This second screen is built after the
        // count was checked, so whatever it asks of the lobby can't disturb that check.
        EXPECT_FALSE(GS_ConnectionLost(0).m_overlay);
    }
}

TEST_F(ConnectionLostTest, BluetoothPairingEndsOnTheMismatchScreen)
{
    for (bool server : {false, true}) {
        SCOPED_TRACE(server ? "server" : "client");
        ASSERT_TRUE(app->PushState(new CKindState(GSK_MENU)));
        auto* pairing = new GS_MultiplayerBTConnecting(server);
        ASSERT_TRUE(app->PushState(pairing));
        // The communication exists as soon as the push returns; a single frame later both it and
        // the pairing screen are gone.
        ASSERT_NE(nullptr, mp->GetComms());
        // The screen only looks for a device: neither a server nor a client runs yet.
        EXPECT_EQ(0, mp->GetComms()->GetDevicesNo());
        EXPECT_FALSE(mp->GetComms()->IsConnected());
        EXPECT_NE(Comms::STATE_IN_GAME, mp->GetComms()->GetState());
        Frame();
        EXPECT_TRUE(TopIs(GSK_MENU)) << "this platform's Bluetooth always mismatches";
        EXPECT_EQ(nullptr, mp->GetComms());
        // Removes the menu left by this round, so the second role starts from an empty stack.
        app->ClearStateStack();
    }
}

TEST_F(ConnectionLostTest, InviteBoxCopiesBoundedAndRunsTheGameBelow)
{
    // Must be longer than the box's buffer, or nothing is cut. The expected length is MESSAGE_SIZE
    // - 1 because the last place holds the terminator.
    const std::string longText(3000, 'x');
    GS_InviteConfirm box(longText.c_str());
    EXPECT_EQ(std::size_t(GS_InviteConfirm::MESSAGE_SIZE - 1), std::strlen(box.m_message));
    // A null message must give an empty text.
    GS_InviteConfirm empty(nullptr);
    EXPECT_STREQ("", empty.m_message);

    auto* below = new CCountingState();
    ASSERT_TRUE(app->PushState(below));
    auto* invite = new GS_InviteConfirm("Friend request sent");
    ASSERT_TRUE(app->PushState(invite));
    // Two frames with the box on top must give exactly two updates below, one for each frame.
    Frame();
    Frame();
    EXPECT_EQ(2, below->updates) << "the game underneath keeps running";
    EXPECT_EQ(invite, app->CurrentState()) << "until OK is pressed";
}

} // namespace

namespace {

TEST_F(ConnectionLostTest, MatchLossRaisesTheInGameScreenOnce)
{
    struct SLossCase
    {
        int reason;
        bool raised;
    };
    // Reason 0 means that nothing was lost, so no screen may open and the game stays on top.
    static const SLossCase cases[] = {{0, false}, {2, true}, {3, true}, {6, true}};
    for (const SLossCase& c : cases) {
        SCOPED_TRACE(c.reason);
        ASSERT_TRUE(app->PushState(new CKindState(GSK_INGAME)));
        mp->m_connectionLostReason = c.reason;
        EXPECT_EQ(c.raised, MpMenuScreens::HandleConnectivityState());
        // The cast gives null when the plain in-game state is still on top, so the reason 0 row
        // skips the checks inside the if.
        auto* lost = dynamic_cast<GS_ConnectionLost*>(app->CurrentState());
        EXPECT_EQ(c.raised, lost != nullptr);
        if (lost) {
            EXPECT_EQ(c.reason, lost->m_reason);
            EXPECT_TRUE(lost->m_overlay) << "drawn over the match";
            // Raising the screen uses up the reason: the manager's field is back to 0 while the
            // screen keeps its own copy.
            EXPECT_EQ(0, mp->m_connectionLostReason);
            // The same loss is reported again while its screen is up. The call must return false
            // and leave two states, the game and one lost-connection screen.
            mp->m_connectionLostReason = c.reason;
            EXPECT_FALSE(MpMenuScreens::HandleConnectivityState()) << "once";
            EXPECT_EQ(2, app->GetStateCount());
        }
        app->ClearStateStack();
    }
}

TEST_F(ConnectionLostTest, MatchResultsShownOnce)
{
    MakeComms(Comms::CONNECTION_LOCAL);
    mp->MP_CreatePlayers();
    ASSERT_TRUE(app->PushState(new CKindState(GSK_INGAME)));
    EXPECT_TRUE(MpMenuScreens::ShowMatchResults());
    EXPECT_TRUE(TopIs(13));
    // With the results already on top, a second call must not stack another screen; the count
    // stays at the game plus one.
    EXPECT_FALSE(MpMenuScreens::ShowMatchResults());
    EXPECT_EQ(2, app->GetStateCount());
}

} // namespace
