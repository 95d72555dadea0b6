// CSpawnManager (component type 74): releases enemies in waves at a fixed list of spawn
// locations. Each wave names, per location, which pooled enemy comes there and after which
// delay; a wave starts when the living enemies (aliens, or old aliens) drop below its
// threshold; each enemy appears hidden behind a teleport effect and shows when its delay has
// passed. After the last wave the manager starts over (loop) or disables its object and raises
// EvSpawnEnd (type 44) with its object's instance id on the global bus. Main thread only.
#pragma once

#include "engine/core/vector3d.h"
#include "game/objects/IComponent.h"
#include "game/objects/WorldRecords.h"

#include <vector>

class CGameObject;

class CSpawnManager : public IComponent
{
public:
    static constexpr int TYPE = 74;
    // The pooled teleport effect and the clock a wave starts at.
    static constexpr int TELEPORT_EFFECT_TEMPLATE = 2059;
    static constexpr int WAVE_START_TIME = -260;

    struct TEnemySpawn
    {
        CGameObject* m_object = nullptr;
        CGameObject* m_teleportEffect = nullptr;
        vantry::core::vector3df m_position{0.0f, 0.0f, 0.0f};
        int m_state = 0;  // 0 waiting, 1 spawned and hidden, 2 done
    };

    explicit CSpawnManager(CGameObject* owner);
    ~CSpawnManager() override;
    int GetType() const override { return TYPE; }
    // Takes its record (a private copy read from the stream, or the library's), then asks the
    // level's pools for one element per wave entry and one teleport effect.
    bool Load(CMemoryStream* stream) override;
    // Locations from the objects (or waypoints) of the record's ids; no wave running.
    void Init() override;
    void Update(int dt) override;
    // "reset" restarts the waves from the first.
    void OnScriptEvent(const IC_Event_Script_Event& event) override;

    const CComponentSpawnManager* GetRecord() const { return m_record.Get(); }
    void Reset();
    void StartNextWave();
    void UpdateSpawn(int dt);
    // Every wave has run: the last one has started and is done (at once with no waves).
    bool IsEnded() const;

    int GetCurrentWave() const { return m_currentWave; }
    bool IsWaveDone() const { return m_waveDone; }
    int GetWaveTime() const { return m_waveTime; }
    const std::vector<TEnemySpawn>& GetSpawns() const { return m_spawns; }

    // Shows a teleport effect object (template TELEPORT_EFFECT_TEMPLATE, taken by the caller)
    // at `object`, sized to its height, with the teleport sound. Null for either: nothing.
    static void PlaceTeleportEffect(CGameObject* object, CGameObject* effect);

protected:
    // An element of the template from the level's pools, or null. Tests supply their own.
    virtual CGameObject* TakeFromPool(int templateId);

private:
    // The entry of location i in wave w; a wave with fewer entries than locations has no
    // enemy at the others.
    const CContainerEnemy* EnemyEntry(int wave, std::size_t location) const;
    void SpawnAt(std::size_t location, const CContainerEnemy& entry);
    CGameObject* StartTeleportEffect(CGameObject* object);

    TComponentRecord<CComponentSpawnManager> m_record;
    std::vector<TEnemySpawn> m_spawns;
    int m_currentWave = -1;
    bool m_waveDone = true;
    int m_waveTime = WAVE_START_TIME;
};
