// ILevelPool: the level's pools of short-lived game objects (projectiles, explosions, impact
// effects), a base of CLevel. The set of pools comes from the level-pools record of the
// game-objects library; during the load placed objects request elements by template id, and
// only pools that were requested (directly, or as any pool's alternative) are filled, one pool
// per call within the loading budget. During play elements are taken by template id, by pool
// index or by effect name. Main thread only.
#pragma once

#include "engine/core/vector3d.h"

#include <memory>
#include <vector>

class CComponentLevelPool;
class CGameObject;
class CGameObjectManager;
class CGmObjPool;

class ILevelPool
{
public:
    ILevelPool();
    virtual ~ILevelPool();
    ILevelPool(const ILevelPool&) = delete;
    ILevelPool& operator=(const ILevelPool&) = delete;

    // One empty pool per row of the record (not owned; null: no pools) over the manager's
    // templates.
    void Create(const CComponentLevelPool* record, CGameObjectManager* manager);
    // Counts a request for the template; every pool that serves as some pool's alternative is
    // counted too, whatever was requested.
    void RequestElementById(int templateId);
    // Fills the requested pools with indices first to last - 1 with their row's size.
    void InitPools(int first, int last);
    int GetPoolsCount() const { return static_cast<int>(m_pools.size()); }
    int GetRequestCount(int index) const;

    CGmObjPool* GetPoolForTemplateID(int templateId) const;
    // Index of the first pool whose template's effect record names that effect; -1 (logged)
    // when none does.
    int GetPoolIndexForEffect(const char* effectName) const;
    // Taken from the first pool of that template; null when none has it.
    CGameObject* GetElementById(int templateId);
    // Near the camera (closer than the near distance, or with no camera) the alternative
    // template is tried first; at the near distance or more the pool itself serves.
    CGameObject* GetElementById(int templateId, const vantry::core::vector3df& position);
    // Null for an index outside the pools.
    CGameObject* GetElementByIndex(int poolIndex);
    CGameObject* GetElementByIndex(int poolIndex, const vantry::core::vector3df& position);

    void UpdatePools(int dt);
    // Every handed-out object back to its pool.
    void ResetPools();
    // Deletes the pools' objects (entries stay, empty).
    void DestroyPools();

    // The near distance, squared: 1000 units, ten metres of a level in centimetres.
    static constexpr float NEAR_DISTANCE_SQ = 1000000.0f;

protected:
    // The active camera's position, false without one (CLevel asks its scene manager).
    virtual bool GetPoolCameraPosition(vantry::core::vector3df& position) const;
    // The near distance, squared, in the level's units (CLevel scales it in a level in metres).
    virtual float GetPoolNearDistanceSq() const { return NEAR_DISTANCE_SQ; }

private:
    CGameObject* TakeNearOrFar(int index, const vantry::core::vector3df& position);
    struct SEntry
    {
        int requests = 0;
        int size = 0;
        std::unique_ptr<CGmObjPool> pool;
    };
    CGameObjectManager* m_poolObjectManager = nullptr;
    std::vector<SEntry> m_pools;
};
