#include "game/level/CSpawnTable.h"

#include "engine/core/os.h"
#include "game/app/GameUtils.h"
#include "game/level/CZone.h"
#include "game/objects/CSpawnPointObject.h"

#include <algorithm>
#include <cstdio>

void CSpawnTable::Build(const std::vector<std::unique_ptr<CZone>>& zones, bool teamSpawns)
{
    m_teamSpawns = teamSpawns;
    for (int i = 0; i < TEAMS; ++i) {
        m_lists[i].clear();
        m_cursors[i] = 0;
    }
    for (const std::unique_ptr<CZone>& zone : zones) {
        for (const CSpawnPointObject* spawn : zone->GetSpawnPoints()) {
            const int team = teamSpawns ? spawn->GetTeamID() : 0;
            if (team < 0 || team >= TEAMS) {
                vantry::os::Printer::logf(vantry::ELL_WARNING, "Spawn point %d has team %d; only teams 0 to 2 spawn",
                                          spawn->GetID(), team);
                continue;
            }
            m_lists[team].push_back(spawn->GetID());
        }
    }
}

int CSpawnTable::ListOf(int team) const
{
    return m_teamSpawns && team >= 0 && team < TEAMS ? team : 0;
}

int CSpawnTable::GetCount(int list) const
{
    return list >= 0 && list < TEAMS ? static_cast<int>(m_lists[list].size()) : 0;
}

int CSpawnTable::PickHostSpawn(int team) const
{
    const std::vector<int>& list = m_lists[ListOf(team)];
    if (list.empty())
        return -1;
    // A team's list: any of its entries. The shared list 0 of a match without team spawn
    // points: any but its last (a list of one or two gives its first), so that a host starts
    // apart from the point the level lists last.
    const int n = static_cast<int>(list.size());
    const int upper = m_teamSpawns ? n : std::max(1, n - 1);
    return list[static_cast<std::size_t>(random(0, upper))];
}

int CSpawnTable::NextRemoteSpawn(int team)
{
    const int l = ListOf(team);
    const std::vector<int>& list = m_lists[l];
    if (list.empty())
        return -1;
    const int id = list[m_cursors[l] % list.size()];
    ++m_cursors[l];
    return id;
}

namespace {

bool Blocked(const CSpawnPointObject* spawn, const std::vector<CSpawnTable::SPlayer>& players, int index,
             bool teamSpawns, bool teamMatch)
{
    const CSpawnTable::SPlayer& me = players[static_cast<std::size_t>(index)];
    if (me.remote && me.lastSpawnId == spawn->GetID())
        return true;
    if (teamSpawns && spawn->GetTeamID() != me.team)
        return true;
    const float safe = teamSpawns ? CSpawnTable::TEAM_SAFE_RADIUS : CSpawnTable::SAFE_RADIUS;
    for (std::size_t i = 0; i < players.size(); ++i) {
        const CSpawnTable::SPlayer& other = players[i];
        if (static_cast<int>(i) == index || !other.assigned)
            continue;
        const float d = other.position.getDistanceFrom(spawn->GetPosition());
        if ((!teamMatch || other.team != me.team) && d < safe)
            return true;
        if (teamMatch && other.team == me.team && d < CSpawnTable::SAME_TEAM_RADIUS)
            return true;
    }
    return false;
}

bool Occupied(const CSpawnPointObject* spawn, const std::vector<CSpawnTable::SPlayer>& players, int index)
{
    for (std::size_t i = 0; i < players.size(); ++i) {
        const CSpawnTable::SPlayer& other = players[i];
        if (static_cast<int>(i) == index || !other.assigned)
            continue;
        if (other.lastSpawnId == spawn->GetID() ||
            other.position.getDistanceFrom(spawn->GetPosition()) < CSpawnTable::OCCUPIED_RADIUS)
            return true;
    }
    return false;
}

} // namespace

int CSpawnTable::PickRespawn(const std::vector<std::unique_ptr<CZone>>& zones, const std::vector<SPlayer>& players,
                             int index, bool teamSpawns, bool teamMatch)
{
    if (index < 0 || index >= static_cast<int>(players.size()))
        return -1;
    std::vector<const CSpawnPointObject*> candidates;
    for (const std::unique_ptr<CZone>& zone : zones) {
        for (const CSpawnPointObject* spawn : zone->GetSpawnPoints()) {
            if (!Blocked(spawn, players, index, teamSpawns, teamMatch))
                candidates.push_back(spawn);
        }
    }
    if (candidates.empty()) {
        // Everything blocked: the first ten spawn points in zone order, then one per later
        // zone, whatever their team or the players near them.
        for (const std::unique_ptr<CZone>& zone : zones) {
            for (const CSpawnPointObject* spawn : zone->GetSpawnPoints()) {
                candidates.push_back(spawn);
                if (candidates.size() > static_cast<std::size_t>(FALLBACK_ZONE_LIMIT))
                    break;
            }
        }
        // But never onto another player: a point another assigned player was placed on, or
        // stands within OCCUPIED_RADIUS of, is left out while any point is free (two bodies on
        // one point would each see from inside the other's head).
        std::vector<const CSpawnPointObject*> free;
        for (const CSpawnPointObject* spawn : candidates)
            if (!Occupied(spawn, players, index))
                free.push_back(spawn);
        if (!free.empty())
            candidates.swap(free);
    }
    if (candidates.empty())
        return -1;
    const int r = random(0, static_cast<int>(candidates.size()));
    if (!teamMatch)
        return candidates[static_cast<std::size_t>(r)]->GetID();
    // In a team match, next to a team mate when one is alive: the candidate nearest to each.
    const SPlayer& me = players[static_cast<std::size_t>(index)];
    std::vector<int> nearMates;
    for (std::size_t i = 0; i < players.size(); ++i) {
        const SPlayer& mate = players[i];
        if (static_cast<int>(i) == index || !mate.assigned || mate.team != me.team)
            continue;
        const CSpawnPointObject* best = nullptr;
        float bestDistance = 0.0f;
        for (const CSpawnPointObject* c : candidates) {
            const float d = mate.position.getDistanceFrom(c->GetPosition());
            if (best == nullptr || d < bestDistance) {
                best = c;
                bestDistance = d;
            }
        }
        nearMates.push_back(best->GetID());
    }
    if (!nearMates.empty())
        return nearMates[static_cast<std::size_t>(random(0, static_cast<int>(nearMates.size())))];
    return candidates[static_cast<std::size_t>(r)]->GetID();
}
