#include "game/states/MpMenuScreens.h"

#include "engine/core/os.h"
#include "game/app/Application.h"
#include "game/app/CMemoryStream.h"
#include "game/app/Platform.h"
#include "game/level/CLevelsManager.h"
#include "game/menus/MenuManager.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpMessages.h"
#include "game/states/GS_ClientWaitingRoom.h"
#include "game/states/GS_ConnectionLost.h"
#include "game/states/GS_InGame.h"
#include "game/states/GS_ConnectionLostMM.h"
#include "game/states/GS_EndMultiplayer.h"
#include "game/states/GS_Loadout.h"
#include "game/states/GS_Menu.h"
#include "game/states/GS_MultiplayerBTConnecting.h"
#include "game/states/GS_OnlineClientConnectToServer.h"
#include "game/states/GS_OnlineHostGame.h"
#include "game/states/GS_OnlineLogin.h"
#include "game/states/GS_OnlineMenu.h"
#include "game/states/GS_OnlineSearchServers.h"
#include "game/states/GS_Rankings.h"
#include "game/states/GS_SelectSkin.h"
#include "online/CLobbySkin.h"
#include "online/QorvexManager.h"

#include <cstdio>
#include <vector>

namespace MpMenuScreens {

std::string MPLevelFile(int level)
{
    const CLevelsManager* levels = CLevelsManager::Singleton;
    return levels ? std::string(levels->GetMPLevelFileName(level)) : std::string();
}

bool ApplyStartLoading(const std::uint8_t* data, std::uint32_t length, int device)
{
    MpManager* mp = MpManager::Singleton;
    Comms* comms = mp ? mp->GetComms() : nullptr;
    MpStartLoading m;
    // Checked whole before anything changes (the reset below is one). The manager's own reader
    // checks the sender, the message and the player id again, but not the level: only this
    // check holds it to the list.
    if (!comms || device != 0 || !MpDecode(data, length, m) || m.addressee >= MpManager::MAX_PLAYERS ||
        MPLevelFile(m.level).empty())
        return false;
    // The reset clears the manager's wait for a patch, which an online client asked for before
    // the start: the request is still open, so the wait is kept.
    const bool waitingForPatch = mp->m_waitingForPatch;
    mp->MP_ResetGameDetails();
    mp->m_waitingForPatch = waitingForPatch;
    if (!mp->MP_ClientApplyStartLoading(data, length, device))
        return false;
    comms->SetState(Comms::STATE_IN_GAME);
    vantry::os::Printer::logf("MpManager: HandleincomingMessages I am player %d", mp->m_nPlayerIdx);
    for (int i = 0; i < MpManager::MAX_PLAYERS; ++i) {
        const MpManager::SPlayerDetails& slot = mp->GetSlot(i);
        if (slot.used && slot.playerId == mp->m_nPlayerIdx) {
            mp->m_skinChoice = slot.skin;
            break;
        }
    }
    return true;
}

bool LoadMatchLevel()
{
    const MpManager* mp = MpManager::Singleton;
    if (!mp || !Application::HasInstance())
        return false;
    vqGameState* loading = GS_Menu::MakeLoadingState(MPLevelFile(mp->m_gameDetails.level), 1);
    if (!loading)
        return false;
    if (CMenuManager::Singleton)
        CMenuManager::Singleton->Unload();
    Application* app = Application::GetInstance();
    app->ClearStateStack();  // deletes the calling state
    app->PushState(loading);
    return true;
}

bool PatchChecksumMatches(const std::uint8_t* patch, std::uint32_t length)
{
    if (!patch || length < 4)
        return false;
    std::vector<unsigned char> plain(patch, patch + length);
    CMemoryStream check(plain.data(), unsigned(plain.size()), false);
    const unsigned int stored = unsigned(check.ReadInt());
    plain[0] = plain[1] = plain[2] = plain[3] = 0;
    return CMemoryStream::ComputeCRC(plain.data(), int(plain.size())) == stored;
}

bool ReplaceByConnectionLost(int reason)
{
    vqGameState* lost = GS_NewBaseMenu::CreateConnectionLostState(reason);
    if (!lost || !Application::HasInstance()) {
        delete lost;
        return false;
    }
    return Application::GetInstance()->ChangeState(lost, true);
}

void ReturnToOnlineMenu()
{
    CLobbySkin* lobby = QorvexManager::Singleton ? QorvexManager::Singleton->GetLobbySkin() : nullptr;
    if (lobby) {
        lobby->SetOnlineState(LOBBY_LEAVE_ROOM, LOBBY_MAIN);
        lobby->IsHandleEventLeaveRoom();
    }
    if (MpManager::Singleton)
        MpManager::Singleton->MP_EndCommunication();
    if (CMenuManager* menus = CMenuManager::Singleton) {
        menus->Reset();
        menus->Update(5000);
        // The local game's screen (1069) is not put under the login: the rebuild follows
        // Menu_hasLocalMP, which answers false (a constant), although the main menu offers that
        // screen. BACK from the login leads to the main menu, which the login is opened from.
        menus->PushMenuScreen(1081);
        menus->PushMenuScreen(31105);
    }
    if (Application::HasInstance())
        Application::GetInstance()->PopToState(GS_OnlineMenu::KIND);  // deletes the caller
}

bool RaiseConnectionLostScreen()
{
    MpManager* mp = MpManager::Singleton;
    if (!mp || !Application::HasInstance())
        return false;
    const int reason = mp->m_connectionLostReason;
    Application* app = Application::GetInstance();
    mp->m_connectionLostReason = 0;
    // Told once: the screen the manager raised itself, or one raised before, may lie under an
    // overlay that keeps the match running.
    for (int i = 0; i < app->GetStateCount(); ++i)
        if (dynamic_cast<GS_ConnectionLost*>(app->GetState(i)))
            return false;
    if (reason != 0)
        return app->PushState(new GS_ConnectionLost(reason));
    // The lobby's end of the session: the manager tells it, once per lobby session (the screen
    // it raises notes its reason, already told).
    const bool told = mp->UpdateLobbyConnectionStatus();
    mp->m_connectionLostReason = 0;
    return told;
}

bool ShowMatchResults()
{
    if (!Application::HasInstance())
        return false;
    Application* app = Application::GetInstance();
    if (app->CurrentState() && app->CurrentState()->isKindOf(GS_EndMultiplayer::KIND))
        return false;
    return app->PushState(new GS_EndMultiplayer());
}

namespace {

void RebuildScreens(std::initializer_list<int> screens)
{
    if (CMenuManager* menus = CMenuManager::Singleton)
        for (int id : screens)
            menus->PushMenuScreen(id);
}

// The login screen, its menu screens and the online menu.
void RebuildOnlineMenu(Application& app)
{
    app.PushState(new GS_OnlineLogin());
    RebuildScreens({1081, 31105});
    app.PushState(new GS_OnlineMenu());
}

} // namespace

void RebuildAfterMatch()
{
    MpManager* mp = MpManager::Singleton;
    if (!mp || !Application::HasInstance())
        return;
    Application& app = *Application::GetInstance();
    bool* marks = mp->m_returnMarks;
    const bool any = marks[MpManager::RETURN_BT_GAME] || marks[MpManager::RETURN_LOCAL_GAME] ||
                     marks[MpManager::RETURN_ONLINE_ROOM] || marks[MpManager::RETURN_ONLINE_GAME] ||
                     marks[MpManager::RETURN_LOGIN];
    if (!any)
        return;
    if (CMenuManager::Singleton)
        CMenuManager::Singleton->Update(5000);
    if (marks[MpManager::RETURN_BT_GAME]) {
        RebuildScreens({1144});
    } else if (marks[MpManager::RETURN_LOCAL_GAME]) {
        RebuildScreens({MP_IsWLanEnabled() ? 1105 : 1075});
    } else if (marks[MpManager::RETURN_ONLINE_ROOM]) {
        RebuildOnlineMenu(app);
        const CLobbySkin* lobby = QorvexManager::Singleton ? QorvexManager::Singleton->GetLobbySkin() : nullptr;
        // The creator is told by the lobby room's role: 1 once the lobby made the room for
        // this player, or named this player the room's new host when its maker left (the
        // lobby client sets the role; the room screens only read it). It is the test the room
        // screens make (GS_OnlineHostGame, GS_EndMultiplayer), so the rebuilt front end and
        // the room agree on who the creator is.
        if (lobby && lobby->GetRoomKind() == 1) {
            // The creator is still in the room it made (or was handed when its maker left):
            // it comes back to that room's screen, as a joined player does, whichever of them
            // reloads its menus first. The room's Create takes the kept flag as its start
            // delay, so that the others are back before the creator can start; LEAVE pops the
            // room's state to the online menu's and its screen to 1110, put under it here.
            RebuildScreens({1110, GS_Loadout::SCREEN_ROOM});
            app.PushState(new GS_OnlineHostGame());
        } else {
            marks[MpManager::RETURN_ONLINE_ROOM] = false;
            RebuildScreens({33005});
            app.PushState(new GS_OnlineSearchServers());
            RebuildScreens({31163});
            app.PushState(new GS_OnlineHostGame());
        }
    } else if (marks[MpManager::RETURN_ONLINE_GAME]) {
        RebuildOnlineMenu(app);
    } else {
        marks[MpManager::RETURN_LOGIN] = false;
        app.PushState(new GS_OnlineLogin());
        RebuildScreens({1081});
    }
}

void RegisterWithMenus()
{
    GS_Menu::RegisterState(GS_Menu::STATE_LOGIN, [] { return new GS_OnlineLogin(); });
    GS_Menu::RegisterState(GS_Menu::STATE_CLIENT_WAITING_ROOM, [] { return new GS_ClientWaitingRoom(); });
    GS_Menu::RegisterState(GS_Menu::STATE_BT_CLIENT, [] { return new GS_MultiplayerBTConnecting(false); });
    GS_Menu::RegisterState(GS_Menu::STATE_BT_SERVER, [] { return new GS_MultiplayerBTConnecting(true); });
    GS_Menu::RegisterState(GS_Menu::STATE_SELECT_SKIN, [] { return new GS_SelectSkin(); });
    GS_Menu::RegisterState(GS_Menu::STATE_LOADOUT, [] { return new GS_Loadout(); });
    // The manager raises the loss of a match with the same factory as the menus: during a match
    // (the in-game state stands) it is the screen over the match, else the menus' own.
    GS_NewBaseMenu::RegisterConnectionLostState([](int reason) -> vqGameState* {
        if (GS_InGame::Find() != nullptr)
            return new GS_ConnectionLost(reason);
        return new GS_ConnectionLostMM(reason);
    });
    GS_OnlineHostGame::RegisterConnect([] { return new GS_OnlineClientConnectToServer(); });
    // The rankings' and the room's level column and rank badge come from the manager's
    // progression tables (without them every row showed the first rank and no level).
    GS_Rankings::SProgression progression;
    progression.level = [](int xp, int evolutions) {
        return MpManager::Singleton ? MpManager::Singleton->GetLevel(xp, evolutions) : 0;
    };
    progression.rankAnimOffset = [](int xp, int evolutions) {
        return MpManager::Singleton ? MpManager::Singleton->GetRankLevelAnimIdxOffset(xp, evolutions) : 0;
    };
    progression.maxXp = [] { return MpManager::Singleton ? MpManager::Singleton->GetMaxXP() : 0; };
    GS_Rankings::SetProgression(progression);
}

} // namespace MpMenuScreens
