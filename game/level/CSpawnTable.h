// CSpawnTable: where multiplayer players appear. At the level's start the spawn points of
// every zone are listed per team (team spawn points) or all in list 0; the host picks its own
// point at random, remote slots take the next entry in turn. A respawn picks among the points
// that no other player blocks; when every point is blocked, among those no other player stands
// on or was placed on, while there are any. Picks use the seeded platform randomizer, so a replay gives the
// same points. The lists grow with the level (no fixed room); a level without spawn points
// gives -1 (callers keep the player where it is). Main thread only.
#pragma once

#include "engine/core/vector3d.h"

#include <memory>
#include <vector>

class CSpawnPointObject;
class CZone;

class CSpawnTable
{
public:
    static constexpr int TEAMS = 3;
    static constexpr float TEAM_SAFE_RADIUS = 500.0f;
    static constexpr float SAFE_RADIUS = 1000.0f;
    static constexpr float SAME_TEAM_RADIUS = 300.0f;
    static constexpr int FALLBACK_ZONE_LIMIT = 9;
    // A player this near a spawn point stands on it (a body is under a unit across).
    static constexpr float OCCUPIED_RADIUS = 2.0f;

    // Lists the spawn points of the zones in order. With team spawn points each goes to the
    // list of its team (a team outside 0 to 2 is left out, logged); otherwise all to list 0.
    void Build(const std::vector<std::unique_ptr<CZone>>& zones, bool teamSpawns);
    int GetCount(int list) const;
    // The host's start: a random entry of its team's list (team spawn points), or of list 0
    // but its last entry (a list of one or two gives its first); -1 for an empty list.
    int PickHostSpawn(int team) const;
    // A remote slot's start: the next entry of its team's list (or of list 0), round and round
    // when there are more players than points; -1 for an empty list.
    int NextRemoteSpawn(int team);

    // A player as the respawn pick sees it.
    struct SPlayer
    {
        vantry::core::vector3df position{0.0f, 0.0f, 0.0f};
        int team = 0;
        bool assigned = false;
        bool remote = false;
        int lastSpawnId = -1;  // the spawn point it was last placed on
    };
    // The spawn point id for a respawn of players[index] (see the header); -1 when the level
    // has no spawn points.
    static int PickRespawn(const std::vector<std::unique_ptr<CZone>>& zones, const std::vector<SPlayer>& players,
                           int index, bool teamSpawns, bool teamMatch);

private:
    int ListOf(int team) const;
    bool m_teamSpawns = false;
    std::vector<int> m_lists[TEAMS];
    std::size_t m_cursors[TEAMS] = {0, 0, 0};
};
