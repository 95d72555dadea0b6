/*
 * Runs the online room as a loop over the lobby client's state: each frame copies the room and its
 * players into the menu, decides which marks show, and reports this player as ready. Button events
 * set a lobby state and then call the matching lobby handler, and later frames read the outcome
 * from the lobby's state, sub-state and error code. A launch ends either in the in-game state,
 * which pushes the registered connect screen, or in a notice, after which the room waits again.
 * The notice is shared by the whole process, because its functions are static and work without a
 * room object.
 */
#include "game/states/GS_OnlineHostGame.h"

#include "game/app/Application.h"
#include "game/menus/MenuManager.h"
#include "game/menus/MenuTable.h"
#include "game/menus/MenuTexts.h"
#include "game/menus/OnlineLobbyTexts.h"
#include "game/multiplayer/MpManager.h"
#include "game/states/GS_OnlineFriendsList.h"
#include "game/states/GS_Rankings.h"
#include "game/states/OnlineRoomRequests.h"
#include "online/CLobbySkin.h"
#include "online/QorvexManager.h"

#include <algorithm>
#include <cstdio>

namespace {

// A function-local static is built on first use, so a factory can be registered before this file's
// other statics would be ready.
GS_OnlineHostGame::ConnectFactory& HostGameConnectFactory()
{
    static GS_OnlineHostGame::ConnectFactory factory;
    return factory;
}

void HostGameShow(IMenuObject* object, bool visible)
{
    if (object)
        object->SetVisible(visible);
}

std::string& HostGameNotice()
{
    static std::string notice;
    return notice;
}

std::string HostGameString(int id)
{
    // A negative id, a missing application or an unknown text all give an empty string, which
    // callers can pass on without a null test.
    const char* text = id >= 0 && Application::HasInstance() ? Application::GetInstance()->GetString(id) : nullptr;
    return text ? std::string(text) : std::string();
}

} // namespace

void GS_OnlineHostGame::RegisterConnect(ConnectFactory factory)
{
    HostGameConnectFactory() = std::move(factory);
}

GS_OnlineHostGame::GS_OnlineHostGame()
{
    if (CMenuManager* menus = CMenuManager::Singleton) {
        m_table = dynamic_cast<CMenuTable*>(menus->FindObject(TABLE));
        m_startButton = menus->FindObject(START_BUTTON);
        m_creatorMark = menus->FindObject(CREATOR_MARK);
        m_hiddenObject = menus->FindObject(HIDDEN_OBJECT);
        m_joinerMark = menus->FindObject(JOINER_MARK);
        m_waitingMark = menus->FindObject(WAITING_MARK);
        m_modeText = dynamic_cast<CMenuText*>(menus->FindObject(MODE_TEXT));
        m_levelText = dynamic_cast<CMenuText*>(menus->FindObject(LEVEL_TEXT));
    }
    HostGameNotice().clear();  // a notice belongs to the room it was said in
    if (m_hiddenObject) {
        m_hiddenObject->SetVisible(false);
        m_hiddenObject->SetEnabled(false);
    }
    HostGameShow(m_joinerMark, false);
    HostGameShow(m_waitingMark, false);
    // The player's team: the creator's, unless the player joins (or joined) someone else's room,
    // whose join request named the joiner's team. The loadout on the way here resets the match's
    // details, the team with them.
    const CLobbySkin* lobby = QorvexManager::Singleton ? QorvexManager::Singleton->GetLobbySkin() : nullptr;
    const bool joining = lobby && (lobby->GetLobbyState() == LOBBY_JOIN_ROOM || lobby->GetRoomKind() == 2);
    if (MpManager::Singleton)
        MpManager::Singleton->m_teamChoice = joining ? OnlineRoomRequests::JOINER_TEAM : OnlineRoomRequests::CREATOR_TEAM;
}

int GS_OnlineHostGame::Create()
{
    MpManager* mp = MpManager::Singleton;
    if (mp && mp->m_returnMarks[MpManager::RETURN_ONLINE_ROOM]) {
        m_startDelay = BACK_FROM_MATCH_DELAY_MS;
        // The mark is used up here, so the delay runs once for each return from a match and not
        // again when another room opens.
        mp->m_returnMarks[MpManager::RETURN_ONLINE_ROOM] = false;
    } else {
        m_startDelay = 0;
    }
    return 1;
}

void GS_OnlineHostGame::FillPlayerTable(CMenuTable& table, const CLobbySkin& lobby)
{
    table.SetUsedRows(lobby.GetPlayerCount());
    const GS_Rankings::SProgression& progression = GS_Rankings::GetProgression();
    for (int i = 0; i < table.GetUsedRows(); ++i) {
        // An empty slot is skipped but keeps its row, so table rows and lobby player numbers stay
        // equal; the kick relies on that.
        const _PLAYER_INFO* player = lobby.GetPlayer(i);
        if (!player)
            continue;
        int team = 0, evolutions = 0, xp = 0;
        OnlineLobbyTexts::ParsePlayerParameters(player->parameters.c_str(), team, evolutions, xp);
        table.SetCellText(i, 0, player->name.substr(0, 255).c_str());
        char level[16] = "";
        // The progression functions are optional: without them the level cell is empty and the
        // icon animation stays at 159.
        if (progression.level)
            std::snprintf(level, sizeof(level), "%d", progression.level(xp, evolutions));
        table.SetCellText(i, 1, level);
        // The evolution count is clamped to 0..3, which keeps the frame within 263..266: a count
        // of 5 gives 266 and -1 gives 263.
        table.SetCellIconFrame(i, 1, 263 + std::min(std::max(evolutions, 0), 3), true);
        table.SetCellIconAnim(i, 1, 159 + (progression.rankAnimOffset ? progression.rankAnimOffset(xp, evolutions) : 0),
                              false);
    }
}

void GS_OnlineHostGame::UpdatePlayerList(const CLobbySkin& lobby)
{
    if (m_table)
        FillPlayerTable(*m_table, lobby);
}

bool GS_OnlineHostGame::EveryoneReady(const CLobbySkin& lobby)
{
    const _PLAYER_INFO* own = lobby.GetCurrentPlayer();
    for (int i = 0; i < lobby.GetPlayerCount(); ++i) {
        const _PLAYER_INFO* player = lobby.GetPlayer(i);
        // Status 3 counts as ready. This player's own entry is left out, since OwnReadyPending
        // judges it separately, so a room with nobody else passes.
        if (player && player != own && player->status != 3)
            return false;
    }
    return true;
}

// Unlike EveryoneReady, this includes the player's own entry, because a refused launch may have
// been missing exactly that ready.
std::string GS_OnlineHostGame::NotReadyNames(const CLobbySkin& lobby)
{
    std::string names;
    for (int i = 0; i < lobby.GetPlayerCount(); ++i) {
        const _PLAYER_INFO* player = lobby.GetPlayer(i);
        if (!player || player->status == 3)
            continue;
        if (!names.empty())
            names += ", ";
        names += player->name.substr(0, 31);
    }
    return names;
}

std::string GS_OnlineHostGame::LaunchRefusedNotice(const CLobbySkin& lobby, int errorCode)
{
    if (errorCode == 16416) {
        const std::string names = NotReadyNames(lobby);
        // The list can be empty although the lobby refused, when the last status changed to ready
        // before the notice was built.
        return names.empty() ? std::string("Not everyone is ready yet: start again in a moment")
                             : "Not ready yet: " + names;
    }
    // A failed launch whose match server was named: the match went on without this player,
    // whom the lobby's client did not know ready.
    if (errorCode == CLobbySkin::ERROR_LAUNCH_FAILED && lobby.GetGameServerPort() != 0)
        return "The match started without you: you were not ready yet";
    if (errorCode == CLobbySkin::ERROR_LAUNCH_FAILED)
        return "The match did not start: the lobby named no match server in time";
    // An error code without a text of its own is shown as its number.
    const char* reason = CLobbySkin::ErrorText(errorCode);
    return std::string("The match did not start: ") +
           (reason ? reason : "the lobby refused it (" + std::to_string(errorCode) + ")");
}

void GS_OnlineHostGame::ShowNotice(const std::string& text)
{
    // The text is stored before the line is looked up, so a notice given while the line is missing
    // is still shown by a later ShowMarks. A line that is not a text object is shown or hidden
    // without changing its content.
    HostGameNotice() = text;
    CMenuManager* menus = CMenuManager::Singleton;
    IMenuObject* line = menus ? menus->FindObject(HIDDEN_OBJECT) : nullptr;
    if (!line)
        return;
    if (CMenuText* shown = dynamic_cast<CMenuText*>(line))
        shown->SetCustomText(text.c_str());
    line->SetVisible(!text.empty());
}

const std::string& GS_OnlineHostGame::Notice()
{
    return HostGameNotice();
}

void GS_OnlineHostGame::TakeLaunchFailure(CLobbySkin& lobby)
{
    const int code = lobby.m_errorCode;
    // The notice is built first, while the lobby still holds the error and the server port of the
    // failed launch.
    ShowNotice(LaunchRefusedNotice(lobby, code));
    lobby.m_errorCode = CLobbySkin::ERROR_NONE;
    // Leaving the launch state is what lets "ButLobby: Start" through again.
    lobby.SetOnlineState(LOBBY_IN_ROOM, LOBBY_MAIN);
    // This player's own ready may be what was missing: it is said again.
    m_readySent = false;
}

bool GS_OnlineHostGame::OwnReadyPending(const CLobbySkin& lobby) const
{
    const _PLAYER_INFO* own = lobby.GetCurrentPlayer();
    // Status 2 is the one from which ready is still to be said; with any other status there is no
    // answer to wait for.
    if (!own || own->status != 2)
        return false;
    // Not said yet (this frame says it), or said and neither answered nor failed.
    return !m_readySent ||
           (lobby.GetLobbyState() == LOBBY_SET_READY && lobby.GetSubState() != ONLINE_SUB_ERROR);
}

void GS_OnlineHostGame::ShowMarks(const CLobbySkin& lobby, bool delaying)
{
    const bool creator = lobby.GetRoomKind() == 1;
    if (creator) {
        // All three conditions are needed: the others' status, this player's own answer and the
        // delay. The waiting mark is the exact opposite of the button, so the creator sees one of
        // the two.
        const bool start = !delaying && EveryoneReady(lobby) && !OwnReadyPending(lobby);
        m_startOffered = start;
        HostGameShow(m_startButton, start);
        HostGameShow(m_waitingMark, !start);
    } else {
        m_startOffered = false;
        HostGameShow(m_startButton, false);
        // A joined player has no start button and sees the waiting mark just while the delay runs.
        HostGameShow(m_waitingMark, delaying);
    }
    HostGameShow(m_creatorMark, creator);
    HostGameShow(m_hiddenObject, !HostGameNotice().empty());
    HostGameShow(m_joinerMark, lobby.GetRoomKind() == 2);
}

void GS_OnlineHostGame::UpdateRoom(CLobbySkin& lobby)
{
    // These two codes end the room. The flag set below stops Update from calling UpdateRoom again,
    // so the error screen is asked for once, while "PopState" is still handled.
    if (lobby.m_errorCode == 16398 || lobby.m_errorCode == 16399) {
        lobby.IsHandleEventBack(false);
        if (CMenuManager::Singleton)
            CMenuManager::Singleton->ChangeMenuScreen(lobby.m_errorCode == 16398 ? SCREEN_ROOM_GONE
                                                                                  : SCREEN_ROOM_REFUSED);
        m_errorShown = true;
        return;
    }
    // Done before the rest of the frame: it clears m_readySent, so the ready can be sent again
    // further down in this same call.
    if (lobby.GetLobbyState() == LOBBY_LAUNCH && lobby.GetSubState() == ONLINE_SUB_ERROR)
        TakeLaunchFailure(lobby);
    const _ROOM_INFO* room = lobby.GetCurrentRoom();
    if (!room)
        return;
    OnlineLobbyTexts::SRoomParameters p;
    OnlineLobbyTexts::ParseRoomParameters(room->gameParameters.c_str(), p);
    if (m_modeText)
        m_modeText->SetCustomText(HostGameString(OnlineLobbyTexts::GameModeStringId(p.gameMode)).c_str());
    if (m_levelText)
        m_levelText->SetCustomText(OnlineLobbyTexts::LevelTitle(p.level).c_str());
    UpdatePlayerList(lobby);
    // A delay that is still running when the frame starts runs through the whole frame, also when
    // this frame's step uses it up: START shows from the next frame on.
    const bool delaying = m_startDelay > 0;
    // With a step of 33 ms the 3000 ms last 91 frames: 30 ms are left after the 90th, the 91st
    // still counts as delayed and ends at -3, and the 92nd is free.
    if (delaying)
        m_startDelay -= Application::HasInstance() ? Application::GetInstance()->m_frameStep : 0;  // the frame's own step
    // Runs before the ready is sent. OwnReadyPending already counts an unsent ready as pending, so
    // START does not flash up for this one frame.
    ShowMarks(lobby, delaying);
    const _PLAYER_INFO* own = lobby.GetCurrentPlayer();
    if (!m_readySent && own && own->status == 2) {
        lobby.SetOnlineState(LOBBY_SET_READY, LOBBY_IN_ROOM);
        lobby.IsHandleEventSetReady();
        // Status 2 can last for several frames until the lobby answers; the flag keeps the request
        // from being repeated in each of them.
        m_readySent = true;
    }
}

void GS_OnlineHostGame::Update()
{
    GS_NewBaseMenu::Update();
    if (UpdateLobbyConnectionStatus())
        return;  // replaced by the lost-connection screen
    CLobbySkin* lobby = QorvexManager::Singleton ? QorvexManager::Singleton->GetLobbySkin() : nullptr;
    if (lobby && !m_errorShown)
        UpdateRoom(*lobby);
    // The creator's launch is answered with the in-game state; a joined player's lobby enters it
    // when the creator launched and the match server is known.
    if (lobby && !m_errorShown && lobby->GetRoomKind() != 0 && lobby->GetLobbyState() == LOBBY_IN_GAME &&
        HostGameConnectFactory()) {
        if (lobby->GetRoomKind() != 1)
            lobby->SetOnlineState(LOBBY_IN_GAME, LOBBY_IN_ROOM);
        if (CMenuManager::Singleton)
            CMenuManager::Singleton->SendGoToMenuEvent(SCREEN_LAUNCH);
        if (Application::HasInstance())
            Application::GetInstance()->PushState(HostGameConnectFactory()());
        return;
    }
    std::vector<std::string> events;
    // The events are walked in a local copy, since handling "PopState" deletes this state together
    // with its queue.
    events.swap(m_events);
    for (const std::string& e : events)
        if (HandleEvent(e, lobby))
            return;
}

bool GS_OnlineHostGame::HandleEvent(const std::string& e, CLobbySkin* lobby)
{
    if (e == "PopState") {
        ShowNotice(std::string());
        // Cleared on leaving, so that the next room's Create does not begin with the delay after a
        // match.
        if (MpManager::Singleton)
            MpManager::Singleton->m_returnMarks[MpManager::RETURN_ONLINE_ROOM] = false;
        if (lobby) {
            lobby->SetOnlineState(LOBBY_LEAVE_ROOM, LOBBY_MAIN);
            lobby->IsHandleEventLeaveRoom();
        }
        // The screen under the room's goes with the state under this one (the loadout put both
        // in its place). A LEAVE whose script went back itself has already changed the screen.
        if (CMenuManager* menus = CMenuManager::Singleton)
            if (!menus->m_screenChangePending && menus->GetTopScreenId() == SCREEN_ROOM)
                menus->SendGoToMenuEvent(-1);
        if (Application::HasInstance())
            Application::GetInstance()->PopState();  // deletes this state
        return true;
    }
    if (e == "ButLobby: Start") {
        // A launch already asked for or under way is not asked again, nor one before the lobby
        // answered this player's own ready.
        if (lobby && lobby->GetLobbyState() != LOBBY_LAUNCH && lobby->GetLobbyState() != LOBBY_IN_GAME &&
            !OwnReadyPending(*lobby)) {
            ShowNotice(std::string());
            lobby->SetOnlineState(LOBBY_LAUNCH, LOBBY_IN_ROOM);
            lobby->IshandleEventLaunch();
            ++m_launchRequests;
        }
        // The room stays in place whether or not a launch was sent, so the walk goes on with the
        // next event.
        return false;
    }
    if (e == "ButLobby: Kick") {
        const int row = m_table ? m_table->GetSelected() : -1;
        // The row is tested against the lobby's present player count, because a player may have
        // left since the row was selected.
        const _PLAYER_INFO* player = lobby && row >= 0 && row < lobby->GetPlayerCount() ? lobby->GetPlayer(row) : nullptr;
        if (player) {
            // The name is copied out first, so the kick does not depend on the player entry
            // staying in place while the lobby changes state.
            const std::string name = player->name;
            lobby->SetOnlineState(LOBBY_KICK_OUT, LOBBY_IN_ROOM);
            lobby->IsHandleEventKickOut(name.c_str());
        }
        // The selection is dropped even if nobody was kicked: once the list moves up, the same row
        // would mean another player.
        if (m_table)
            m_table->SetSelected(-1);
        return false;
    }
    if (e == "ButLobby: Invite") {
        if (Application::HasInstance())
            Application::GetInstance()->PushState(new GS_OnlineFriendsList());
        // The friends list now covers the room, so the remaining events of this frame are dropped.
        return true;
    }
    return false;
}
