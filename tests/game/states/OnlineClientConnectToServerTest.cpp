// From the room to the match server: both the creator and a joined player go on to the connect
// screen once the lobby is in game; the connect screen pushes the wait for patch and start when
// the transport reaches the server, and shows the lost-connection screen when it cannot.
#include "tests/game/states/MpScreensFixture.h"
#include "tests/online/OnlineTestSupport.h"

#include "game/states/GS_OnlineClientConnectToServer.h"
#include "game/states/GS_OnlineClientWaitingStart.h"
#include "game/states/GS_OnlineHostGame.h"
#include "online/CLobbySkin.h"
#include "online/QorvexManager.h"

#include <cstring>

using namespace mpscreens;

namespace {

class OnlineClientConnectToServerTest : public MpScreensFixture
{
};

// A lobby without a server connection: the room's ready request is only counted.
class CLaunchLobby : public CLobbySkin
{
public:
    void IsHandleEventSetReady() override { ++readies; }
    int readies = 0;
};

TEST_F(OnlineClientConnectToServerTest, CreatorAndJoinedPlayerFollowTheLaunch)
{
    struct SLaunchCase
    {
        const char* what;
        LobbyState enter;
        bool creator;
    };
    static const SLaunchCase cases[] = {
        {"creator", LOBBY_CREATE_ROOM, true},
        {"joined", LOBBY_JOIN_ROOM, false},
    };
    onlinetestsupport::OnlineEnvironment env(1);
    QorvexManager* manager = new QorvexManager();  // the application's quit deletes it
    GS_OnlineHostGame::RegisterConnect([] { return new CKindState(1174); });
    for (const SLaunchCase& c : cases) {
        SCOPED_TRACE(c.what);
        CLaunchLobby* lobby = new CLaunchLobby();
        manager->SetLobbySkin(std::unique_ptr<CLobbySkin>(lobby));
        lobby->SetOnlineState(c.enter, LOBBY_MAIN);
        if (c.creator)
            lobby->OnMPCreateSessionSuccess(nullptr);
        else
            lobby->OnMPJoinSessionSuccess(nullptr);
        ASSERT_TRUE(app->PushState(new GS_OnlineHostGame()));
        Frame();
        EXPECT_EQ(1, app->GetStateCount()) << "in the room";
        lobby->SetOnlineState(LOBBY_IN_GAME, c.creator ? LOBBY_IN_ROOM : LOBBY_MAIN);
        Frame();
        EXPECT_TRUE(TopIs(1174));
        EXPECT_EQ(LOBBY_IN_ROOM, lobby->GetReturnState());
        app->ClearStateStack();
    }
    GS_OnlineHostGame::RegisterConnect(nullptr);
}

TEST_F(OnlineClientConnectToServerTest, ConnectsOrShowsTheLoss)
{
    struct SConnectCase
    {
        const char* what;
        int state;
        bool connected;
    };
    static const SConnectCase cases[] = {
        {"server known, discovering", Comms::STATE_DISCOVERING, true},
        {"the connection cannot start", Comms::STATE_CONNECTING, false},
    };
    for (const SConnectCase& c : cases) {
        SCOPED_TRACE(c.what);
        mp->m_defaultSkin = 4;
        mp->m_returnMarks[MpManager::RETURN_ONLINE_ROOM] = true;
        auto* connect = new GS_OnlineClientConnectToServer();
        EXPECT_EQ(4, mp->m_skinChoice) << "the saved skin";
        ASSERT_TRUE(app->PushState(connect));
        EXPECT_FALSE(mp->m_returnMarks[MpManager::RETURN_ONLINE_ROOM]);
        Frame();
        EXPECT_EQ(connect, app->CurrentState()) << "no server known yet";
        // The match server the lobby named, as the transport knows it.
        std::unique_ptr<lantest::CCapturingComms> comms(new lantest::CCapturingComms(mp));
        std::unique_ptr<DeviceDetails> server(new DeviceDetails());
        std::strcpy(server->name, "match");
        comms->AddDevice(std::move(server));
        comms->SetState(c.state);
        comms->SetConnectionType(Comms::CONNECTION_ONLINE);
        mp->AdoptComms(std::move(comms));
        Frame();
        if (c.connected) {
            EXPECT_NE(nullptr, dynamic_cast<GS_OnlineClientWaitingStart*>(app->CurrentState()));
            EXPECT_TRUE(mp->m_waitingForPatch) << "the wait asked for the patch";
        } else {
            EXPECT_TRUE(TopIs(KIND_LOST));
            EXPECT_EQ(1, app->GetStateCount());
        }
        app->ClearStateStack();
        mp->MP_EndCommunication();
    }
}

} // namespace
