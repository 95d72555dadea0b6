// CAIController: the level-wide registry of what fights the player: the registered enemies and
// turrets (Singleton: the constructor sets it, the destructor clears it; the level owns the
// one instance). This holds the registries and the notice that the last enemy is gone; attack
// tickets, the melee slot, groups and throwables come with the AI's own work.
// Main thread only.
#pragma once

#include <map>

class CGameObject;

class CAIController
{
public:
    // `record` is the AI-controller configuration record of the level (not owned; may be null).
    explicit CAIController(void* record);
    ~CAIController();
    CAIController(const CAIController&) = delete;
    CAIController& operator=(const CAIController&) = delete;

    // Registering twice prints a message and changes nothing.
    void RegisterEnemy(CGameObject* enemy);
    // Unregistering the last enemy raises the generic event 42 ("all enemies dead"), queued
    // on the global bus. An unregistered object is ignored.
    void UnregisterEnemy(CGameObject* enemy);
    bool IsEnemyRegistered(CGameObject* enemy) const { return m_enemies.count(enemy) != 0; }
    int GetEnemyCount() const { return int(m_enemies.size()); }

    void RegisterTurret(CGameObject* turret);
    void UnregisterTurret(CGameObject* turret);
    int GetTurretCount() const { return int(m_turrets.size()); }

    // Registered enemies of team 2 (aliens) and of team 3 (old aliens).
    int GetNoAliens() const;
    int GetNoOldAliens() const;

    // The configuration record the level passed in (not owned; may be null).
    void* GetRecord() const { return m_record; }

    static constexpr unsigned int EVENT_ALL_ENEMIES_DEAD = 42;

    static CAIController* Singleton;

private:
    int CountTeam(int team) const;

    std::map<CGameObject*, CGameObject*> m_enemies;
    std::map<CGameObject*, CGameObject*> m_turrets;
    void* m_record = nullptr;
};
