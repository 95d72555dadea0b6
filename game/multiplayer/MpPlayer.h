// MpPlayer: one player's match record, kept by the multiplayer manager per player id 0 to 9
// for the whole match: team, score counters, streaks, match XP, render delay, connectivity
// counters and the position samples received for the player (sorted by match time, at most
// 63), plus its own history (this device's own player: the samples it sends; another player:
// where this device drew it, which a host relays), and the timed effects of
// the match power-ups. The player's game object is set by whoever builds the players (the
// level, a test) and is not owned: the object belongs to its zone or its object manager and
// must outlive the record or be cleared (SetObject(nullptr)) first. Main thread only.
#pragma once

#include "engine/core/vector3d.h"

#include <cstdint>
#include <vector>

class CGameObject;
class MPPerksComponent;
class PlayerComponent;
class RemotePlayerComponent;

// The span between two match times. A peer may send any int32 as a time, so the difference of
// two such times, or a time less a delay, can leave the int32 range: it is taken in 64 bits (and
// held to the range by IntFromWide where it is used as a time again).
inline std::int64_t MpTimeSpan(std::int32_t later, std::int32_t earlier)
{
    return std::int64_t(later) - std::int64_t(earlier);
}

struct PlayerPosition
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    std::int32_t time = 0;
    vantry::core::vector3df Position() const { return vantry::core::vector3df(x, y, z); }
};

class MpPlayer
{
public:
    static constexpr int MAX_RECEIVED = 63;
    // Three periods of the positions packet: past that, a player's last direction says nothing of where it is.
    static constexpr std::int32_t MAX_EXTRAPOLATION_MS = 200;

    explicit MpPlayer(int id) : m_id(id) {}

    // Inserts an out-of-order sample: in front when the first sample is later (0), else into
    // the gap whose ends are strictly earlier and later (index). A sample whose time equals a
    // stored one, the first included, is not inserted (-1): two samples of one time would make
    // a segment of no length that the drawn position divides by.
    static int insertSorted(std::vector<PlayerPosition>& samples, const PlayerPosition& sample);
    // Adds a received sample in time order (a duplicate time is dropped) and keeps the newest
    // 63. False when the sample was dropped.
    bool AddReceivedPosition(const PlayerPosition& sample);
    // Adds a position the player was shown or sent at (history B) and keeps the newest 63
    // (added every frame, it would otherwise grow for the whole match; a look-up older than
    // its oldest entry is held near it, see GetPositionInTime). The
    // history stays in time order: a sample earlier than the newest (a match clock that started
    // again) replaces the entries after its time, since the latest placement is where the
    // player stands then. Two frames in one ms give two entries of one time.
    void AddShownPosition(const PlayerPosition& sample);
    // The last received sample whose time is at most `time`, with a later sample after it
    // (so a segment exists); -1 when there is none.
    int GetIndexOfPositionInTime(std::int32_t time) const;

    // The own-history position at that match time: interpolated between the entries around it,
    // extrapolated along the first or last segment outside them, but no further than
    // MAX_EXTRAPOLATION_MS beyond the oldest or newest entry (a player whose samples stopped
    // coming is held where that took it, not sent on across the level); `fallback` (the
    // object's position) while the history holds fewer than two entries.
    vantry::core::vector3df GetPositionInTime(std::int32_t time, const vantry::core::vector3df& fallback) const;

    // The match's counters (kills, deaths, headshots, streaks, captures, freezes, unfreezes)
    // and the unfreeze timers back to 0, as a new record has them; run on a team change (a
    // match starts with new records). The match XP and the frozen marks stay.
    void ResetStatistics();
    // ResetStatistics, and the match XP and the frozen marks too: a player removed from the match.
    void ResetStats();
    void ClearUnfreezeTimers()
    {
        for (std::uint32_t& t : m_unfreezeTimers)
            t = 0;
    }
    // Where the player's object stands; without an object, the record's copy (where its remote
    // component last placed it, or the origin).
    vantry::core::vector3df GetPosition() const;

    // The double-damage and extra-jump times and the extra health back to 0 (on death and
    // respawn).
    void ResetMPPowerups();
    // Once per frame: the power-up times run down by dt (they may end below 0, which counts as
    // expired); extra health above 0 loses 2.1 (less with perk 13 active: 2.1 / (1 + p13 /
    // 100)) each time more than 1000 ms passed since its last decay. `now` is real time, ms.
    void UpdateTimers(int dt, std::uint32_t now);

    // The player's object, its perks and its remote-player component (null when it has none).
    void SetObject(CGameObject* object) { m_object = object; }
    CGameObject* GetObject() const { return m_object; }
    MPPerksComponent* GetPerks() const;
    // Health through the object's health component when it has one, else the record's own
    // values (for a player without one, changed by the match's rules, pick-ups and regeneration).
    float GetHealth() const;
    float GetMaxHealth() const;
    void SetHealth(float health);
    // Dead by the match (the record) or by its object's health.
    bool IsDead() const;
    RemotePlayerComponent* GetRemoteComponent() const;
    // This device's own player's on-foot component (null for a remote player or none).
    PlayerComponent* GetPlayerComponent() const;

    int m_id = 0;
    int m_team = 0;
    int m_kills = 0;
    int m_deaths = 0;
    int m_killStreak = 0;
    int m_freezeStreak = 0;
    int m_unfreezeStreak = 0;
    int m_freezes = 0;
    int m_unfreezes = 0;
    int m_flagCaptures = 0;
    // Kills of another player by a critical hit (the death message's headshot mark).
    int m_headshots = 0;
    int m_xp = 0;
    // The host's XP award messages (multi-kills, multi-freezes) this device may still take for
    // its own player: one for each kill or freeze of another player it heard of in the match. A
    // multi-award follows its second kill or freeze at the earliest, so an honest host never
    // runs out, even when an award arrives before the death it follows.
    int m_xpAwardsDue = 0;
    int m_carriedFlag = 0;
    // Freeze games: per other player id, when (real time, ms) it began to free this player; 0
    // none. Real time rather than match time, as its readers compare it with the real time now
    // (the host's rescue check, the level's rescue display); the messages carry it as match time.
    std::uint32_t m_unfreezeTimers[10] = {};
    int m_spawnPoint = -1;
    // The skin the player is shown in (an index into the level's skin list): its remote
    // component's, or for this device's own player its player component's.
    int m_skin = 0;
    int m_renderDelay = 0;
    bool m_frozen = false;
    bool m_wasFrozen = false;
    bool m_dead = false;
    bool m_enabled = false;
    std::uint32_t m_respawnTime = 0;
    vantry::core::vector3df m_respawnPosition;
    // Where the player's game object stands now, copied each frame by its remote component
    // (this device's own player's is not kept here).
    vantry::core::vector3df m_objectPosition;
    // Where a player without an object faces (the forward axis of an unturned object in the
    // Z-up world) and its health; a player with an object faces and has health by the object.
    vantry::core::vector3df m_facing = vantry::core::vector3df(0, 1, 0);
    float m_health = 100.0f;
    // Melee damage the host took from this player that its damage messages have not carried
    // yet: a message carries whole points, and a short frame's blow is less than one.
    float m_meleeDamageOwed = 0.0f;
    // Host: the match time at which it last placed the player on a spawn point; until the
    // first sample that lands far from the one before (the player on its new spawn point), or
    // for RESPAWN_JUMP_MS, a client's sample may lie anywhere. -1: no respawn pending.
    std::int64_t m_placedTime = -1;
    // Host: melee the player may still deal, in ms of a blow (see MpManager::MELEE_BURST_MS),
    // and the real time it was last filled up to.
    std::int32_t m_meleeBudget = -1;
    std::uint32_t m_meleeBudgetTime = 0;
    // Host: the real time (ms) the player last died (see MpManager::RESPAWN_REQUEST_WAIT_MS),
    // and whether it was freed from a freeze (by a teammate or the round's end) since the host
    // last placed it: its device then asks at once to be placed.
    std::uint32_t m_deathTime = 0;
    bool m_freedUnplaced = false;
    // Host: the real time (ms) it took the player's newest position sample (0: none yet), and
    // the centimetres of MpManager::SAMPLE_REACH_RESERVE left then (scaled to the level's unit as
    // the other reaches).
    std::uint32_t m_sampleTakenTime = 0;
    float m_sampleReserve = 0.0f;
    // Host: the weapons the player picked up since its last respawn (library ids).
    std::vector<int> m_pickedUpWeapons;
    // Host: the weapons of the loadout tables (none of the match's own weapon table, none picked
    // up) the player used in a shot, reload or weapon change since its last respawn: its loadout
    // as far as its messages showed it, at most SCombatLoadout::WEAPON_PLACES of them.
    std::vector<int> m_loadoutWeapons;
    // Yaw (degrees about the vertical axis) and aim pitch (degrees) of the object.
    float m_yaw = 0.0f;
    float m_pitch = 0.0f;
    float m_maxHealth = 100.0f;
    // The connectivity window that the manager's connectivity check rates.
    int m_connectivityState = 0;
    int m_extrapolations = 0;
    int m_disconnectEvents = 0;
    std::uint32_t m_connectivityCheckTime = 0;
    std::uint32_t m_badSince = 0;

    // Match power-ups (kinds 0 to 2): ms left of double damage and extra jump, and the health
    // granted above the maximum with its last decay (real time, ms).
    std::int32_t m_doubleDamageTime = 0;
    std::int32_t m_extraJumpTime = 0;
    std::uint32_t m_lastDecayTime = 0;
    float m_extraHealth = 0.0f;

    std::vector<PlayerPosition> m_received;
    std::vector<PlayerPosition> m_ownHistory;

private:
    CGameObject* m_object = nullptr;
};
