// MpMatchObjects: what a match keeps of the level's match objects (flags, home bases and
// power-ups): the two flags' home positions and instance ids, the objects themselves by
// instance id (registered by their components at Init, in that order, so lookups never depend
// on addresses), and the power-ups waiting to reappear. Held by the multiplayer manager for
// the level and the message handlers; objects are not owned (their zones own them) and
// unregister when their components are destroyed.
//
// IMpMatchPresenter: how match events reach the screen and the speakers (match messages,
// voices, 3D sounds). The level and the sound manager answer it in the game; the default does
// nothing, so the rules run headless. Main thread only.
#pragma once

#include "engine/core/vector3d.h"

#include <cstdint>
#include <deque>
#include <vector>

class CGameObject;
class MpManager;

class IMpMatchPresenter
{
public:
    virtual ~IMpMatchPresenter() = default;
    // A match message on the level (player, object or second player, kind, duration ms, scale).
    virtual void ShowMessageMp(int /*player*/, int /*object*/, int /*kind*/, int /*ms*/, float /*scale*/) {}
    // The kill line: the killer (the victim itself when it died alone) and the victim, shown
    // for ms, with the weapon, the headshot mark and the cause (7 a melee blow) it names.
    virtual void ShowKillMessageMp(int /*killer*/, int /*victim*/, int /*ms*/, int /*weapon*/, bool /*headshot*/,
                                   int /*cause*/)
    {
    }
    // The local player's XP message: the string's text and the amount under it.
    virtual void ShowXpMessageMp(int /*stringId*/, int /*amount*/) {}
    // Stops every voice, then plays this one.
    virtual void PlayVoice(const char* /*name*/) {}
    // A sound by name: plain when `at` is null, else in 3D there up to `distance`.
    virtual void PlaySound(const char* /*name*/, const vantry::core::vector3df* /*at*/, float /*distance*/) {}
    virtual void StopSound(const char* /*name*/, int /*fadeMs*/) {}
    virtual bool IsSoundPlaying(const char* /*name*/) const { return false; }
    // The level's spawn point of that index for a player of that team: position and rotation
    // (degrees). False when the level has none.
    virtual bool GetSpawnPoint(int /*index*/, int /*team*/, vantry::core::vector3df& /*position*/,
                               vantry::core::vector3df& /*rotation*/) const
    {
        return false;
    }
};

class MpMatchObjects
{
public:
    // A flag taken off a player's model goes back under the root of the level's scene (of its own
    // tree when no level scene is there).
    static void PutBackInScene(CGameObject* object);

    static constexpr int TEAMS = 2;

    // Team 1 or 2 (any other team counts as 2, as the flags store it).
    void SetFlagHome(int team, const vantry::core::vector3df& home, int flagId);
    const vantry::core::vector3df& GetFlagHome(int team) const { return m_flagHome[TeamIndex(team)]; }
    int GetFlagId(int team) const { return m_flagId[TeamIndex(team)]; }

    // Each object once; unregistering an object also forgets its pending respawn.
    void Register(CGameObject* object);
    void Unregister(CGameObject* object);
    // The registered object of that instance id, or null.
    CGameObject* Find(int instanceId) const;
    const std::vector<CGameObject*>& GetObjects() const { return m_objects; }

    // A consumed power-up that comes back after respawnSeconds (newest in front).
    void AddRespawn(int instanceId, std::uint32_t now, int respawnSeconds);
    // Host, every frame: power-ups whose time has come are enabled again and announced.
    void UpdateRespawns(std::uint32_t now, MpManager& manager);
    int GetPendingRespawns() const { return int(m_respawns.size()); }

    // Instance ids of the dropped weapons' pick-ups, one each, from the first dropped id up
    // (CPowerUpComponent::FIRST_DROPPED_ID), so they never meet a placed object's id.
    static constexpr int FIRST_DROPPED_ID = 100000;
    int TakeDroppedId() { return m_nextDroppedId++; }
    // Host: a dropped pick-up lies there from `now` until taken (RemoveDropped) or DROPPED_MS
    // have passed.
    static constexpr std::uint32_t DROPPED_MS = 30000;
    void AddDropped(int instanceId, std::uint32_t now);
    void RemoveDropped(int instanceId);
    // The dropped pick-ups that lay longer than DROPPED_MS at `now`, oldest first; they leave
    // the list.
    std::vector<int> TakeExpiredDrops(std::uint32_t now);
    int GetDroppedCount() const { return int(m_dropped.size()); }

    void Clear();

private:
    static int TeamIndex(int team) { return team == 1 ? 0 : 1; }

    struct SRespawn
    {
        int id = 0;
        std::uint32_t time = 0;
        std::uint32_t delay = 0;
    };

    vantry::core::vector3df m_flagHome[TEAMS];
    int m_flagId[TEAMS] = {0, 0};
    std::vector<CGameObject*> m_objects;
    std::deque<SRespawn> m_respawns;
    struct SDropped
    {
        int id = 0;
        std::uint32_t time = 0;
    };
    std::deque<SDropped> m_dropped;  // newest in front
    int m_nextDroppedId = FIRST_DROPPED_ID;
};
