// The front end rebuilt after a match from the return flags: only the first set flag acts, in
// the order Bluetooth, local, online room, online game, login; a room creator goes back by the
// loadout with the flag kept for the room's start delay, a joined player straight to the room.
#include "tests/game/states/MpScreensFixture.h"
#include "tests/online/OnlineTestSupport.h"

#include "game/states/GS_OnlineHostGame.h"
#include "game/states/GS_OnlineLogin.h"
#include "game/states/GS_OnlineMenu.h"
#include "game/states/GS_OnlineSearchServers.h"
#include "game/states/MpMenuScreens.h"
#include "online/CLobbySkin.h"
#include "online/QorvexManager.h"

#include <typeinfo>

using namespace mpscreens;

namespace {

class RebuildAfterMatchTest : public MpScreensFixture
{
protected:
    // The classes of the states above the main menu, bottom first.
    std::vector<std::string> StatesAboveMenu() const
    {
        std::vector<std::string> names;
        for (int i = 1; i < app->GetStateCount(); ++i) {
            const vqGameState* s = app->GetState(i);
            names.push_back(dynamic_cast<const GS_OnlineLogin*>(s)           ? "login"
                            : dynamic_cast<const GS_OnlineMenu*>(s)          ? "online menu"
                            : dynamic_cast<const GS_OnlineSearchServers*>(s) ? "search"
                            : dynamic_cast<const GS_OnlineHostGame*>(s)      ? "room"
                                                                             : "other");
        }
        return names;
    }
};

TEST_F(RebuildAfterMatchTest, FirstSetFlagActs)
{
    struct SRebuildCase
    {
        const char* what;
        int mark;
        bool creator;
        std::vector<std::string> states;
        bool roomFlagAfter;
    };
    const SRebuildCase cases[] = {
        {"nothing set", -1, false, {}, false},
        {"Bluetooth game: its screen only", MpManager::RETURN_BT_GAME, false, {}, false},
        {"local game: its screen only", MpManager::RETURN_LOCAL_GAME, false, {}, false},
        {"online room, joined", MpManager::RETURN_ONLINE_ROOM, false, {"login", "online menu", "search", "room"}, false},
        // The creator comes back to its room's screen too; the room took the flag as its
        // start delay.
        {"online room, creator", MpManager::RETURN_ONLINE_ROOM, true, {"login", "online menu", "room"}, false},
        {"online game", MpManager::RETURN_ONLINE_GAME, false, {"login", "online menu"}, false},
        {"back to the login", MpManager::RETURN_LOGIN, false, {"login"}, false},
    };
    onlinetestsupport::OnlineEnvironment env(1);
    QorvexManager* manager = new QorvexManager();  // the application's quit deletes it
    for (const SRebuildCase& c : cases) {
        SCOPED_TRACE(c.what);
        CLobbySkin* lobby = new CLobbySkin();
        manager->SetLobbySkin(std::unique_ptr<CLobbySkin>(lobby));
        if (c.creator) {
            lobby->SetOnlineState(LOBBY_CREATE_ROOM, LOBBY_MAIN);
            lobby->OnMPCreateSessionSuccess(nullptr);
        }
        for (bool& m : mp->m_returnMarks)
            m = false;
        if (c.mark >= 0)
            mp->m_returnMarks[c.mark] = true;
        if (c.mark == MpManager::RETURN_ONLINE_ROOM)
            mp->m_returnMarks[MpManager::RETURN_LOGIN] = true;  // a later flag is left as it is
        ASSERT_TRUE(app->PushState(new CKindState(GSK_MENU)));
        app->UpdateMultiplayerStates();
        EXPECT_EQ(c.states, StatesAboveMenu());
        EXPECT_EQ(c.roomFlagAfter, mp->m_returnMarks[MpManager::RETURN_ONLINE_ROOM]);
        if (c.mark == MpManager::RETURN_ONLINE_ROOM) {
            EXPECT_TRUE(mp->m_returnMarks[MpManager::RETURN_LOGIN]);
            const auto* room = dynamic_cast<const GS_OnlineHostGame*>(app->CurrentState());
            ASSERT_NE(nullptr, room);
            EXPECT_EQ(c.creator ? GS_OnlineHostGame::BACK_FROM_MATCH_DELAY_MS : 0, room->m_startDelay)
                << "only the creator waits for the others to come back";
        }
        app->ClearStateStack();
    }
}

} // namespace
