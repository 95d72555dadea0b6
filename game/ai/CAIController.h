// CAIController: the level-wide registry of what fights the player: the registered enemies,
// the turrets and the loose objects enemies may throw. It rations attacks (a share of the
// enemies may hold an active-attack ticket at once, one holds the melee slot, one enemy grenade
// flies at a time), owns the squads and updates them once per frame, remembers where a target
// was last perceived, tells whether a spot is free of other enemies and picks a throwable.
//
// Singleton: the constructor sets it, the destructor clears it; the level owns the one
// instance. Every registry walks in registration order (never in address order), so alerts,
// blockers and throwable picks are the same in every run of a replay. Main thread only.
#pragma once

#include "engine/core/vector3d.h"
#include "game/player/PlayerVehicleSeams.h"
#include "game/sound/SoundId.h"

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

class CAIGroup;
class CComponentAIController;
class CGameObject;
class CZone;

// Objects in the order they were registered. Look-ups by object are hashed; every walk goes
// in registration order. Registering again after a removal puts the object at the end.
class CAIRegistry
{
public:
    // False (and nothing changes) when the object is already in.
    bool Insert(CGameObject* object);
    // False when the object is not in.
    bool Erase(CGameObject* object);
    bool Contains(CGameObject* object) const { return m_index.count(object) != 0; }
    int Size() const { return int(m_index.size()); }
    void Clear();
    // Calls f(object) in registration order. f must not change this registry.
    template <class F>
    void ForEach(F&& f) const
    {
        for (const auto& entry : m_order)
            f(entry.second);
    }

private:
    std::map<std::uint64_t, CGameObject*> m_order;
    std::unordered_map<CGameObject*, std::uint64_t> m_index;
    std::uint64_t m_next = 0;
};

class CAIController : public IAIControllerFlag
{
public:
    // `record` is the level's CComponentAIController record (not owned; may be null: then no
    // share of the enemies is active beyond the one ticket that always exists).
    explicit CAIController(void* record);
    virtual ~CAIController();
    CAIController(const CAIController&) = delete;
    CAIController& operator=(const CAIController&) = delete;

    // Level start and respawn: empties the enemies, the active enemies and the turrets, clears
    // the grenade in flight, sets the single-melee rule. Each enemy dropped stops counting in its
    // group and frees the melee slot when it held it (no "all enemies dead" event). Tickets, a
    // melee holder that is no registered enemy, throwables, last target position and the groups
    // themselves stay.
    void Reset();
    // Empties the enemies, active enemies and turrets and deletes every group.
    void ClearAll();
    // Updates every group in creation order; ms is the frame time.
    void Update(int ms);

    // --- Enemies and tickets ---
    // Registering twice prints a message and changes nothing. A member of a group activates
    // itself in its group.
    void RegisterEnemy(CGameObject* enemy);
    // Frees the melee slot when the enemy holds it. Unregistering the last enemy raises the
    // generic event 42 ("all enemies dead") on the global bus, once. An unregistered object is
    // ignored silently. A group member deactivates itself in its group.
    void UnregisterEnemy(CGameObject* enemy);
    bool IsEnemyRegistered(CGameObject* enemy) const { return m_enemies.Contains(enemy); }
    bool IsEnemyActive(CGameObject* enemy) const { return m_active.Contains(enemy); }
    // Callers test IsEnemyActive and GetActiveCount() < GetTicketCount() first.
    void SetEnemyActive(CGameObject* enemy) { m_active.Insert(enemy); }
    void UnsetEnemyActive(CGameObject* enemy) { m_active.Erase(enemy); }
    void SafeUnsetEnemyActive(CGameObject* enemy);
    int GetEnemyCount() const { return m_enemies.Size(); }
    int GetActiveCount() const { return m_active.Size(); }
    // (enemies x active percent) / 100, at least 1.
    int GetTicketCount() const { return m_tickets; }
    // Walks the registered enemies in registration order.
    template <class F>
    void ForEachEnemy(F&& f) const
    {
        m_enemies.ForEach(f);
    }

    // Registered enemies of team 2 (aliens) and of team 3 (old aliens).
    int GetNoAliens() const;
    int GetNoOldAliens() const;

    // --- Melee slot and the grenade in flight ---
    void SetMeleeEnemy(CGameObject* enemy) { m_meleeEnemy = enemy; }
    // Frees the slot whatever the argument.
    void UnsetMeleeEnemy(CGameObject*) { m_meleeEnemy = nullptr; }
    // True when the holder is `enemy` (null: true while the slot is free).
    bool IsMeleeEnemy(CGameObject* enemy) const { return m_meleeEnemy == enemy; }
    bool IsMeleeEnemy() const { return m_meleeEnemy != nullptr; }
    CGameObject* GetMeleeEnemy() const { return m_meleeEnemy; }
    void SetGrenadeActive(CGameObject* grenade) { m_activeGrenade = grenade; }
    // Clears the marker whatever the argument.
    void UnsetGrenadeActive(CGameObject*) { m_activeGrenade = nullptr; }
    bool IsGrenadeActive() const { return m_activeGrenade != nullptr; }
    bool IsGrenadeActive(CGameObject* grenade) const { return m_activeGrenade == grenade; }
    // The single-melee rule: the player's mounted-gun and mech modes switch it off and on.
    void SetSingleMeleeRule(bool on) { m_singleMelee = on; }
    bool GetSingleMeleeRule() const { return m_singleMelee; }
    // The player's modes reach the rule through their flag seam: on foot it holds, in a
    // mounted gun or a mech it is off.
    void SetPlayerOnFootFlag(bool on) override { SetSingleMeleeRule(on); }
    // The aggro sound some enemy played last (a sound-table entry, null for none), so two
    // enemies do not play the same one in a row.
    SoundId m_lastAggroSound = nullptr;
    // Index of the aggro line to play from `count` lines whose ids are `sounds`: one draw of the
    // 15-bit generator, moved on by one when it names the last aggro line. -1 for an empty list.
    int PickAggroSound(const SoundId* sounds, int count) const;
    // Plays a picked line at `at` and remembers it, unless the list is empty or one of its lines
    // still plays. True when one was started.
    bool PlayAggroSound(const std::vector<SoundId>& sounds, const vantry::core::vector3df& at);
    // Index into a list of `count` sounds (steps, rolls) drawn like an aggro line, moved on when
    // it repeats `last`; -1 for an empty list (never taken modulo 0).
    static int PickSoundIndex(int count, int last);
    // The sound of an enemy's animation key from the level's lists for terrain 0, played at
    // `at`: key 34 a step (argument > 0: running; never the index in *lastStep twice, which is
    // then updated), 40 a roll, 41 a landing (argument 0) or a jump. Returns the sound chosen,
    // null for another key, no level or an empty list.
    static SoundId PlayAnimationKeySound(int key, int argument, const vantry::core::vector3df& at, int* lastStep);

    // --- Throwables and turrets ---
    void AddThrowableObject(CGameObject* object);
    void RemoveThrowableObject(CGameObject* object);
    int GetThrowableCount() const { return m_throwables.Size(); }
    bool IsThrowableRegistered(CGameObject* object) const { return m_throwables.Contains(object); }
    void RegisterTurret(CGameObject* turret);
    void UnregisterTurret(CGameObject* turret);
    int GetTurretCount() const { return m_turrets.Size(); }
    // A throwable in `zone` that an enemy at `position` facing `direction` (unit, horizontal)
    // may pick up and throw at `target`: within `radius` horizontally, at least `minDistance`
    // from the target, inside the cone (dot product >= coneCos) and with a free line from the
    // hold point to it. One candidate at random (the game's generator); null when none.
    // Objects without a thrown-motion component are skipped.
    CGameObject* GetThrowableObject(CZone* zone, CGameObject* target, const vantry::core::vector3df& position,
                                    float holdDistance, const vantry::core::vector3df& direction, float radius,
                                    float coneCos, float minDistance);

    // --- Groups (owned, in creation order) ---
    CAIGroup* CreateGroup(int id, bool giveTargetToNearest, bool canSearch);
    // The first group with the id, or null.
    CAIGroup* GetGroupById(int id) const;
    int GetGroupCount() const { return int(m_groups.size()); }

    // --- Positions and alerts ---
    void RegisterLastPositionOfTarget(const vantry::core::vector3df& position, CGameObject* reporter, CZone* zone);
    const vantry::core::vector3df& GetLastTargetPosition() const { return m_lastTargetPosition; }
    CZone* GetLastTargetZone() const { return m_lastTargetZone; }
    CGameObject* GetLastReporter() const { return m_lastReporter; }
    // Alerts every other enemy whose awareness did not see its tracked target in its last pass.
    void AlertEnemies(CGameObject* source, CGameObject* target);
    // False when another enemy's body, or the destination of another moving enemy, is nearer
    // than the sum of both radii. `blocker` (may be null) gets the enemy whose body is in the
    // way; it is left alone for a clash with a destination.
    bool IsPositionSafe(CGameObject* self, const vantry::core::vector3df& position, CGameObject** blocker) const;
    // An enemy with its squared distance to a point; sorts nearest first.
    struct TGameObject
    {
        CGameObject* object = nullptr;
        float distanceSQ = 0.0f;
        bool operator<(const TGameObject& other) const { return distanceSQ < other.distanceSQ; }
    };
    // The living registered enemy nearest to the position, the earliest registered on equal
    // distance; null when none.
    CGameObject* GetClosestEnemy(const vantry::core::vector3df& position) const;
    // The registered enemy other than `exclude` nearest to the position into `out` (null when
    // none).
    void GetClosestEnemy(CGameObject* exclude, const vantry::core::vector3df& position, CGameObject** out) const;

    // The configuration record the level passed in (not owned; may be null).
    void* GetRecord() const { return m_record; }
    // Replaces the record (the level has it only once its object library is there) and
    // recomputes the tickets for the enemies registered now.
    void SetRecord(void* record);

    static constexpr unsigned int EVENT_ALL_ENEMIES_DEAD = 42;

    static CAIController* Singleton;

private:
    int CountTeam(int team) const;
    void RecomputeTickets();
    // Whether the throwable passes the line test from the hold point (collision switched off
    // meanwhile and given back).
    bool IsThrowableReachable(CGameObject* object, const vantry::core::vector3df& position, float holdDistance,
                              const vantry::core::vector3df& direction) const;

    CAIRegistry m_enemies;
    CAIRegistry m_throwables;
    CAIRegistry m_active;
    CAIRegistry m_turrets;
    vantry::core::vector3df m_lastTargetPosition{0.0f, 0.0f, 0.0f};
    CZone* m_lastTargetZone = nullptr;
    CGameObject* m_lastReporter = nullptr;
    CGameObject* m_meleeEnemy = nullptr;
    CGameObject* m_activeGrenade = nullptr;
    int m_tickets = 1;
    void* m_record = nullptr;
    bool m_singleMelee = false;
    std::vector<CAIGroup*> m_groups;
};
