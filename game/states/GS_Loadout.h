// GS_Loadout (kind 52): the six sweeps of the loadout screen (four weapon slots, a perk, an
// item). It keeps, per slot, the last selection that the player's rank has unlocked, and when
// the player goes on to the room ("ChangeState: Lobby") writes the match options and that
// loadout into the multiplayer manager and replaces itself by the room screen. A lobby error
// that ends the room, or the lobby's notice that the player is no longer in it, shows its
// screen once; from then on "PopState" only pops. Pushed by the main menu, the online menu
// and the room search. Main thread only.
#pragma once

#include "game/states/GS_Menu.h"

class CLobbySkin;
class CMenuSweep;
class MpManager;

class GS_Loadout : public GS_NewBaseMenu
{
public:
    static constexpr int KIND = 52;
    static constexpr int SLOTS = 6;
    // The sweep of each slot, in slot order (slot 4 is the perk, 5 the item).
    static constexpr int SWEEP_IDS[SLOTS] = {2502, 2505, 2506, 2508, 2509, 2510};
    static constexpr int SCREEN_ROOM_GONE = 33016;
    static constexpr int SCREEN_ROOM_REFUSED = 33014;
    static constexpr int SCREEN_ROOM = 31163;
    // The menu screen of the loadout's sweeps, shown by whoever pushes this state.
    static constexpr int SCREEN_LOADOUT = 2501;

    GS_Loadout();
    bool isKindOf(int kind) const override { return kind == KIND; }
    int Create() override { return 1; }
    void Update() override;

    // Locks the sweeps of slots 1 and 3 when the player's level has not opened them, and
    // clears every choice and selection (the constructor's work; tests call it again after
    // setting the sweeps).
    void Setup();
    // Keeps each slot's selection when it is unlocked.
    void TakeSelections();
    // Writes the kept choices into the manager's loadout (locked or unset slots are left).
    void CommitLoadout(MpManager& mp) const;
    // The id of row `index` of unlock table `slot`, or -1 when there is none.
    static int RowId(const MpManager& mp, int slot, int index);

    CMenuSweep* m_sweeps[SLOTS] = {};
    int m_choices[SLOTS] = {-1, -1, -1, -1, -1, -1};
    bool m_leftRoom = false;

private:
    void WatchLobby(CLobbySkin& lobby);
    // True when the event replaced this state (the walk ends).
    bool HandleEvent(const std::string& event, CLobbySkin* lobby);
};
