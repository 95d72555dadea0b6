/*
 * Each Update runs the menus, checks the connection, watches the lobby, samples the sweeps into
 * m_choices and only then walks the queued events. An event that goes on to the room therefore
 * commits the selections of its own frame. m_choices holds row positions in the unlock tables;
 * CommitLoadout turns them into the ids that the manager stores. Once a call reports that the
 * state was replaced, control returns without touching a member.
 */
#include "game/states/GS_Loadout.h"

#include "game/app/Application.h"
#include "game/menus/MenuManager.h"
#include "game/menus/MenuSweep.h"
#include "game/multiplayer/MpManager.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/states/GS_OnlineHostGame.h"
#include "game/states/OnlineRoomRequests.h"
#include "online/CLobbySkin.h"
#include "online/QorvexManager.h"

// Indexing the array with a run-time k needs a definition in one source file before C++17; from
// C++17 on this line is redundant but allowed.
constexpr int GS_Loadout::SWEEP_IDS[GS_Loadout::SLOTS];

namespace {

// A template because the weapon, perk and item tables need not share a type. The index is compared
// as an int, so a negative one is refused before the cast could wrap it to a huge size.
template <class Table>
int LoadoutRowId(const Table* table, int index)
{
    if (!table || index < 0 || index >= int(table->m_entries.size()))
        return -1;
    return table->m_entries[std::size_t(index)].m_id;
}

} // namespace

GS_Loadout::GS_Loadout()
{
    if (MpManager::Singleton)
        MpManager::Singleton->ResetLoadout();
    if (CLobbySkin* lobby = QorvexManager::Singleton ? QorvexManager::Singleton->GetLobbySkin() : nullptr)
        lobby->m_roomNotice = false;  // only a notice that comes while this screen is up counts
    // dynamic_cast leaves null for an object of another type, so each use of m_sweeps tests its
    // entry first.
    if (CMenuManager* menus = CMenuManager::Singleton)
        for (int k = 0; k < SLOTS; ++k)
            m_sweeps[k] = dynamic_cast<CMenuSweep*>(menus->FindObject(SWEEP_IDS[k]));
    Setup();
}

void GS_Loadout::Setup()
{
    m_leftRoom = false;
    const MpManager* mp = MpManager::Singleton;
    const int level = mp ? mp->m_rankLevel : 0;
    // Without a manager both slots count as locked.
    for (int k : {1, 3})
        if (m_sweeps[k])
            m_sweeps[k]->m_lockedSlot = !(mp && mp->IsSlotUnlock(k, level));
    for (int k = 0; k < SLOTS; ++k) {
        m_choices[k] = -1;
        if (m_sweeps[k])
            m_sweeps[k]->SetSelected(0);
    }
}

int GS_Loadout::RowId(const MpManager& mp, int slot, int index)
{
    if (slot >= 0 && slot < 4)
        return LoadoutRowId(mp.GetWeaponUnlocks(slot), index);
    if (slot == 4)
        return LoadoutRowId(mp.GetPerkUnlocks(), index);
    if (slot == 5)
        return LoadoutRowId(mp.GetItemUnlocks(), index);
    return -1;
}

void GS_Loadout::TakeSelections()
{
    const MpManager* mp = MpManager::Singleton;
    for (int k = 0; k < SLOTS; ++k) {
        if (!m_sweeps[k] || !mp)
            continue;
        const int s = m_sweeps[k]->GetSelected();
        // A locked row leaves the earlier choice standing: after an unlocked row 2, scrolling to a
        // locked row 5 keeps 2.
        if (mp->IsSelectionUnlock(k, s))
            m_choices[k] = s;
    }
}

void GS_Loadout::CommitLoadout(MpManager& mp) const
{
    for (int k = 0; k < SLOTS; ++k) {
        const int choice = m_choices[k];
        if (choice == -1)
            continue;
        if ((k == 1 || k == 3) && m_sweeps[k] && m_sweeps[k]->m_lockedSlot)
            continue;
        // Perk and item are tested against the unlocks again here; weapon slots rely on the test
        // in TakeSelections.
        if (k >= 4 && !mp.IsSelectionUnlock(k, choice))
            continue;
        // For example, choice 2 in slot 4 becomes the m_id of the perk table's third entry.
        const int id = RowId(mp, k, choice);
        if (id < 0)
            continue;  // the table has no such row: the manager keeps its value
        if (k < 4)
            mp.m_loadoutSelections[k] = id;
        else if (k == 4)
            mp.m_perkChoice = id;
        else
            mp.SetLoadoutItem(id);
    }
}

void GS_Loadout::WatchLobby(CLobbySkin& lobby)
{
    CMenuManager* menus = CMenuManager::Singleton;
    if (lobby.m_errorCode == 16398 || lobby.m_errorCode == 16399) {
        lobby.IsHandleEventBack(false);
        if (menus)
            menus->ChangeMenuScreen(lobby.m_errorCode == 16398 ? SCREEN_ROOM_GONE : SCREEN_ROOM_REFUSED);
        // The error code is not cleared here, so this flag is what keeps the next frame from
        // opening the screen again.
        m_leftRoom = true;
    } else if (lobby.m_roomNotice) {
        // The server no longer counts the player in the room: say so and stop the road there.
        lobby.SetOnlineState(LOBBY_LEAVE_ROOM, LOBBY_MAIN);
        lobby.IsHandleEventLeaveRoom();
        if (menus)
            menus->ChangeMenuScreen(SCREEN_ROOM_REFUSED);
        m_leftRoom = true;
        lobby.m_roomNotice = false;
    }
}

void GS_Loadout::Update()
{
    GS_NewBaseMenu::Update();
    if (UpdateLobbyConnectionStatus())
        return;  // replaced by the lost-connection screen
    CLobbySkin* lobby = QorvexManager::Singleton ? QorvexManager::Singleton->GetLobbySkin() : nullptr;
    if (lobby && !m_leftRoom)
        WatchLobby(*lobby);
    TakeSelections();
    std::vector<std::string> events;
    // The walk uses a local list because a handled event can delete this state, and m_events with
    // it.
    events.swap(m_events);
    for (const std::string& e : events)
        if (HandleEvent(e, lobby))
            return;
}

bool GS_Loadout::HandleEvent(const std::string& e, CLobbySkin* lobby)
{
    Application* app = Application::HasInstance() ? Application::GetInstance() : nullptr;
    if (e == "PopState") {
        // After WatchLobby has already left the room, no second leave request is sent.
        if (!m_leftRoom && lobby) {
            lobby->SetOnlineState(LOBBY_LEAVE_ROOM, LOBBY_MAIN);
            lobby->IsHandleEventLeaveRoom();
        }
        if (app)
            app->PopState();  // deletes this state
        return true;
    }
    if (e != "ChangeState: Lobby")
        return false;
    MpManager* mp = MpManager::Singleton;
    CMenuManager* menus = CMenuManager::Singleton;
    OnlineRoomRequests::SetGameDetails(OnlineRoomRequests::MenuChoices());
    // Must come before ChangeState, which deletes this state and its m_choices.
    if (mp)
        CommitLoadout(*mp);
    if (lobby)
        lobby->m_loadoutPending = false;
    if (menus)
        menus->ChangeMenuScreen(SCREEN_ROOM);
    if (app)
        app->ChangeState(new GS_OnlineHostGame(), true);  // deletes this state
    return true;
}
