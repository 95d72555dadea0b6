// GS_Rankings: the leaderboard screen, either the ranks around the player (the player's row
// selected) or the top players, with the avatars loaded one entry after another through the
// live client (online states 6 -> 7 -> 8 -> 9 -> 10 -> 6). Pushed by the online menu. Leaving it
// deletes the leaderboard's avatars. Main thread only.
#pragma once

#include "game/states/GS_Menu.h"

#include <functional>
#include <string>

class CMenuTable;
class IMenuObject;
class QorvexLeaderBoard;

class GS_Rankings : public GS_NewBaseMenu
{
public:
    static constexpr int TABLE = 31146;
    static constexpr int SECOND_OBJECT = 31149;
    // Rows shown around the player, and how many come before the player's row.
    static constexpr int AROUND_ROWS = 10;
    static constexpr int AROUND_BEFORE = 5;

    // The level, rank animation offset and maximum XP of the multiplayer progression; until they
    // are installed the level column shows only the evolution icon and the XP as received.
    struct SProgression
    {
        std::function<int(int xp, int evolutions)> level;
        std::function<int(int xp, int evolutions)> rankAnimOffset;
        std::function<int()> maxXp;
    };
    static void SetProgression(SProgression progression);
    static const SProgression& GetProgression();

    // The entries shown: the first entry and the row count.
    struct SWindow
    {
        int first = 0;
        int count = 0;
    };
    // For a leaderboard state (1 top, 3 around) and size, with the player's entry index (the
    // last entry at the player's position, 0 when none): top shows every entry; around shows
    // at most 10 entries, the player's at row 5 once enough entries precede it.
    static SWindow Window(int state, int size, int playerIndex);

    GS_Rankings();
    int Create() override;
    void Update() override;
    void DrawList() {}

    // Fills the screen's table from the online leaderboard (every frame); nothing without the
    // table or the leaderboard.
    void UpdateList();
    // Fills the table from the leaderboard (every frame): rows, texts, icons and the selection.
    static void FillTable(CMenuTable& table, const QorvexLeaderBoard& board, bool aroundMode, int nextAvatar,
                          const std::string& userName);

    bool m_aroundMode = true;
    bool m_avatarsDone = false;
    int m_nextAvatar = 0;
    CMenuTable* m_table = nullptr;

private:
    void LoadAvatars();
    bool HandleEvents();
    void Restart(bool around);
    IMenuObject* m_secondObject = nullptr;
};
