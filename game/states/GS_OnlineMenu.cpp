/*
 * Runs the online hub frame by frame: the lobby connection is checked first, then the avatar is
 * refreshed, then the queued menu events go through HandleEvent until one of them returns true.
 * Lobby requests are made before the next state is pushed, so that state only has to wait for the
 * answer. The return marks in MpManager tell whether the player still sits in a room from an
 * earlier match, which decides between changing that room and making one.
 */
#include "game/states/GS_OnlineMenu.h"

#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/menus/MenuManager.h"
#include "game/menus/MenuRectangle.h"
#include "game/menus/OnlineAvatar.h"
#include "game/multiplayer/MpManager.h"
#include "game/states/GS_Loadout.h"
#include "game/states/GS_OnlineHostGame.h"
#include "game/states/GS_OnlinePlayerEvolve.h"
#include "game/states/GS_OnlineQuickPlay.h"
#include "game/states/GS_OnlineSearchServers.h"
#include "game/states/GS_Rankings.h"
#include "game/states/GS_SelectSkin.h"
#include "game/states/OnlineRoomRequests.h"
#include "online/CLobbyParameterAndQuery.h"
#include "online/CLobbySkin.h"
#include "online/COVLive.h"
#include "online/QorvexManager.h"

namespace {

// Takes ownership of the state: without an application to push it to, the state is deleted here
// instead of leaking.
void OnlineMenuPush(vqGameState* state)
{
    if (Application::HasInstance())
        Application::GetInstance()->PushState(state);
    else
        delete state;
}

} // namespace

GS_OnlineMenu::GS_OnlineMenu()
{
    // Both pointers stay null without a menu manager, and the avatar view also when the object is
    // not a texture preview, so ShowAvatar tests each before use.
    if (CMenuManager* menus = CMenuManager::Singleton) {
        m_avatarView = dynamic_cast<CMenuTexturePreview*>(menus->FindObject(AVATAR_VIEW));
        m_defaultAvatar = menus->FindObject(DEFAULT_AVATAR);
    }
}

void GS_OnlineMenu::ShowAvatar()
{
    QorvexManager* manager = QorvexManager::Singleton;
    const QorvexLeaderBoard* board =
        manager && manager->GetOnline() ? manager->GetOnline()->GetLeaderBoard() : nullptr;
    // Looked up again each frame, so a picture that becomes available while the screen is open
    // replaces the default one without any event.
    const CSprite::TexturePtr texture =
        board ? OnlineAvatar::TextureOf(board->getCurrentPlayerLeaderboardAvatar()) : CSprite::TexturePtr();
    if (m_avatarView && texture) {
        // The side scales with the device and drops the fraction: a factor of 1.5 gives 72.
        const int side = int(48.0f * GetDeviceScaleFactor());
        m_avatarView->SetTexture(texture);
        m_avatarView->SetTextureSize(side, side);
    }
    if (m_avatarView)
        m_avatarView->SetVisible(bool(texture));
    // The opposite of the avatar view's visibility, so the two pictures are not shown together.
    if (m_defaultAvatar)
        m_defaultAvatar->SetVisible(!texture);
}

void GS_OnlineMenu::Update()
{
    GS_NewBaseMenu::Update();
    if (UpdateLobbyConnectionStatus())
        return;  // replaced by the lost-connection screen
    ShowAvatar();
    std::vector<std::string> events;
    // The walk runs over a local list, which outlives this state when "PopState" deletes it.
    // Events queued after the swap wait for the next frame; those behind an event that returned
    // true are dropped.
    events.swap(m_events);
    for (const std::string& e : events)
        if (HandleEvent(e))
            return;
}

void GS_OnlineMenu::AskForRooms()
{
    CLobbySkin* lobby = QorvexManager::Singleton ? QorvexManager::Singleton->GetLobbySkin() : nullptr;
    if (!lobby)
        return;
    // A new query takes the place of the conditions left by an earlier search.
    lobby->m_filterConditions.reset(new CLobbyParameterAndQuery());
    lobby->SetOnlineState(LOBBY_SEARCH_LIST, LOBBY_MAIN);
    lobby->IsHandleEventFilterRoom_Condition();
}

void GS_OnlineMenu::Leave()
{
    if (MpManager* mp = MpManager::Singleton) {
        // With the room mark left set, "ChangeState: Continue" on a later visit would try to
        // change a room the player has already left.
        mp->m_returnMarks[MpManager::RETURN_ONLINE_GAME] = false;
        mp->m_returnMarks[MpManager::RETURN_ONLINE_ROOM] = false;
    }
    QorvexManager* manager = QorvexManager::Singleton;
    if (!manager)
        return;
    if (COVLive* live = manager->GetLive())
        live->IsHandleEventBack(true);
    if (CLobbySkin* lobby = manager->GetLobbySkin()) {
        lobby->SetOnlineState(LOBBY_DISCONNECT, LOBBY_NONE);
        lobby->IsHandleDisconnect();
    }
    // The live client and the lobby are reached through the manager, so both are told about the
    // departure before these pointers are cleared.
    manager->SetOnline(nullptr);
    manager->SetLobbySkin(nullptr);
}

void GS_OnlineMenu::CreateOrUpdateRoom()
{
    const OnlineLobbyTexts::SRoomParameters room = OnlineRoomRequests::MenuChoices();
    OnlineRoomRequests::SetGameDetails(room);
    CLobbySkin* lobby = OnlineRoomRequests::Lobby();
    MpManager* mp = MpManager::Singleton;
    // Back from a match the player is still in the room it made: the room is changed, not made.
    const bool inRoom = mp && mp->m_returnMarks[MpManager::RETURN_ONLINE_ROOM];
    if (!lobby)
        return;
    // Skipped after a match, because the room the player is still in is kept and only changed.
    if (!inRoom)
        lobby->ClearAllRoomAndPlayer(true);
    OnlineRoomRequests::PrepareOwnRoom(*lobby, room.maxPlayers);
    CMenuManager* menus = CMenuManager::Singleton;
    if (inRoom) {
        // The same choices go out in two forms, as query fields and as formatted text, so both
        // must be built from the same room value.
        CLobbyParameterAndQuery query;
        OnlineRoomRequests::FillRoomQuery(query, room);
        const std::string text = OnlineLobbyTexts::FormatRoomParameters(room);
        lobby->SetOnlineState(LOBBY_SET_GAME_PARAM, LOBBY_MAIN);
        lobby->IsHandleEventSetGameParam(text.c_str(), &query);
        if (menus)
            menus->GoToMenuScreen(GS_Loadout::SCREEN_ROOM);
        OnlineMenuPush(new GS_OnlineHostGame());
        return;
    }
    OnlineRoomRequests::CreateRoom(*lobby, room);
    OnlineRoomRequests::EnterRoomOrLoadout(room.rageMode || (mp && mp->m_fourthGame));
}

bool GS_OnlineMenu::HandleEvent(const std::string& e)
{
    if (e == "PopState") {
        Leave();
        if (Application::HasInstance())
            Application::GetInstance()->PopState();  // deletes this state
        return true;
    }
    if (e == "ChangeState: Quick" || e == "ChangeState: Join") {
        // The request precedes the push: GS_OnlineQuickPlay sends none itself and just waits for
        // the lobby to reach LOBBY_ROOM_LIST.
        AskForRooms();
        if (e == "ChangeState: Quick")
            OnlineMenuPush(new GS_OnlineQuickPlay());
        else
            OnlineMenuPush(new GS_OnlineSearchServers());
        return true;
    }
    if (e == "ChangeState: Continue") {
        CreateOrUpdateRoom();
        return true;
    }
    if (e == "SelectSkin") {
        OnlineMenuPush(new GS_SelectSkin());
        return true;
    }
    if (e == "ChangeState: Leaderboard") {
        OnlineMenuPush(new GS_Rankings());
        return true;
    }
    if (e == "ChangeState: PlayerEvolve") {
        OnlineMenuPush(new GS_OnlinePlayerEvolve());
        return true;
    }
    if (e == "ExitLevelSelect") {
        if (MpManager::Singleton)
            MpManager::Singleton->m_returnMarks[MpManager::RETURN_ONLINE_ROOM] = false;
        CLobbySkin* lobby = QorvexManager::Singleton ? QorvexManager::Singleton->GetLobbySkin() : nullptr;
        if (lobby) {
            lobby->SetOnlineState(LOBBY_LEAVE_ROOM, LOBBY_MAIN);
            lobby->IsHandleEventLeaveRoom();
        }
        // Nothing was pushed or popped, so the remaining events of this frame are still handled.
        return false;
    }
    return false;
}
