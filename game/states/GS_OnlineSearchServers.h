// GS_OnlineSearchServers: the list of open rooms from the lobby, with Refresh (refused for 6 s
// after each search, a searching mark blinking at 1 Hz meanwhile), Join (enabled only while a
// row of the list is selected; it leads to the loadout or the room) and Filters (the filter
// screen).
// Pushed by the online menu. Room names and parameters come from other players through the
// lobby and are shown bounded (OnlineLobbyTexts). Main thread only.
#pragma once

#include "game/states/GS_Menu.h"

#include <cstdint>
#include <functional>
#include <vector>

class CMenuTable;
class IMenuObject;
struct _ROOM_INFO;

class GS_OnlineSearchServers : public GS_NewBaseMenu
{
public:
    static constexpr int TABLE = 33006;
    static constexpr int REFRESH_BUTTON = 33007;
    static constexpr int JOIN_BUTTON = 33009;
    static constexpr int SEARCHING_MARK = 33010;
    static constexpr uint32_t REFRESH_DELAY_MS = 6000;

    // The real time in ms; the device's timer unless a test gives its own.
    using Clock = std::function<uint32_t()>;

    explicit GS_OnlineSearchServers(Clock clock = Clock());
    int Create() override;
    void Resume() override;
    void Update() override;

    // Rows from the lobby's rooms: the name before its last "|", the level's title (empty for a
    // level out of range), "players/maximum", and the game mode's icon (none outside 0..4).
    static void FillRoomTable(CMenuTable& table, const std::vector<const _ROOM_INFO*>& rooms);
    // Whether Refresh is allowed and the searching mark shows, at a time after the search start.
    static bool RefreshAllowed(uint32_t sinceSearchMs) { return sinceSearchMs >= REFRESH_DELAY_MS; }
    static bool SearchingMarkShown(uint32_t blinkMs) { return blinkMs % 1000 < 500; }

    CMenuTable* m_table = nullptr;
    IMenuObject* m_refresh = nullptr;
    IMenuObject* m_join = nullptr;
    IMenuObject* m_searching = nullptr;
    uint32_t m_searchStart = 0;
    uint32_t m_blinkClock = 0;
    uint32_t m_lastFrame = 0;

private:
    uint32_t Now() const;
    void AskForRooms();
    // Joins the room of the row and goes on to the loadout, or straight to the room where the
    // room's mode brings its own weapons (rage mode, the fourth mode).
    void JoinSelected(int row);
    void EnableButtons(bool refresh, bool join);
    Clock m_clock;
};
