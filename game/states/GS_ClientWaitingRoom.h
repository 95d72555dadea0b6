// GS_ClientWaitingRoom: the list of local-network hosts the discovery finds, with Refresh and
// Join. Refresh stays disabled for the first 6 s of a search while the searching mark blinks
// (500 ms on, 500 ms off); Join is enabled exactly while a row is selected. A join that fails
// replaces this screen by the lost-connection message; one that succeeds pushes the wait for
// the host's start. Pushed by the main menu. Main thread only.
#pragma once

#include "game/states/GS_Menu.h"

#include <cstdint>

class CMenuTable;
class Comms;
class IMenuObject;

class GS_ClientWaitingRoom : public GS_NewBaseMenu
{
public:
    static constexpr int TABLE = 31134;
    static constexpr int REFRESH_BUTTON = 31137;
    static constexpr int JOIN_BUTTON = 31139;
    static constexpr int SEARCHING_MARK = 31140;
    static constexpr int SCREEN_WAITING_START = 1149;
    static constexpr std::uint32_t SEARCH_MS = 6000;

    // Finds the widgets, starts the discovery of hosts and disables Refresh and Join.
    GS_ClientWaitingRoom();
    int Create() override;
    void Resume() override;
    void Update() override;

    // The table's rows from the transport's filled device slots: name up to its last "|",
    // level title, "players/maximum", the game mode's name with its icon.
    static void UpdateHostList(CMenuTable& table, const Comms& comms);
    // The icon frame of a game mode's name string (278 to 282), or -1 (the cell's icon is left
    // as it is; its text is still the mode's name, or empty).
    static int ModeIconFrame(int modeStringId);

    // The widgets (found in the menus; tests may set them).
    CMenuTable* m_table = nullptr;
    IMenuObject* m_refreshButton = nullptr;
    IMenuObject* m_joinButton = nullptr;
    IMenuObject* m_searchingMark = nullptr;
    std::uint32_t m_discoveryStart = 0;
    int m_blinkClock = 0;

private:
    // True when the event was one of this screen's ("PopState", "Refresh", "Join"): the walk
    // over the pending events ends there and the rest are dropped (a pop or a join may also
    // have deleted or covered this state).
    bool HandleEvent(const std::string& event);
    void Join();
    void DisableButtons();
};
