/*
 * Hands out pooled objects by template id, pool index or effect name, choosing between a pool and
 * its alternative by distance to the camera. Create builds the entries, RequestElementById marks
 * the ones a level needs, and InitPools fills just those, so requests must come before filling.
 * All getters work on the same m_pools list, whose order gives the pool indices. DestroyPools
 * leaves entries without a pool, which is why the methods test the pointer before using it.
 */
#include "game/level/ILevelPool.h"

#include "engine/core/os.h"
#include "game/level/CGmObjPool.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/LevelRecords.h"
#include "game/objects/WorldRecords.h"

#include <cstdio>
#include <cstring>

// Constructor and destructor are defined here, where CGmObjPool is a complete type, as the
// unique_ptr in each entry needs that to delete it.
ILevelPool::ILevelPool() = default;

ILevelPool::~ILevelPool() = default;

void ILevelPool::Create(const CComponentLevelPool* record, CGameObjectManager* manager)
{
    m_poolObjectManager = manager;
    // Pools of an earlier call are deleted even when the new record is null.
    m_pools.clear();
    if (record == nullptr)
        return;
    for (const CContainerPoolEntry& row : record->m_pools) {
        SEntry entry;
        // A negative size becomes 0 here; InitPools casts it to unsigned, where -1 would turn into
        // a huge count.
        entry.size = row.m_size > 0 ? row.m_size : 0;
        entry.pool.reset(new CGmObjPool(manager, row.m_templateId, row.m_altTemplateId));
        m_pools.push_back(std::move(entry));
    }
}

void ILevelPool::RequestElementById(int templateId)
{
    for (SEntry& entry : m_pools) {
        if (!entry.pool)
            continue;
        if (entry.pool->GetTemplateId() == templateId)
            ++entry.requests;
        // This part runs for every pool, matching or not. With pool A (template 10, alternative
        // 20) and pool B (template 20), a request for 10 counts one for each; a request for 99
        // still counts one for B.
        const int alternative = entry.pool->GetAlternativeId();
        if (alternative < 0)
            continue;
        for (SEntry& other : m_pools) {
            if (other.pool && other.pool->GetTemplateId() == alternative)
                ++other.requests;
        }
    }
}

void ILevelPool::InitPools(int first, int last)
{
    // The range is half open and clamped at both ends: with 5 pools, -2 to 9 covers indices 0 to
    // 4. Loading can therefore step through it without checking the count.
    for (int i = first < 0 ? 0 : first; i < last && i < GetPoolsCount(); ++i) {
        SEntry& entry = m_pools[static_cast<std::size_t>(i)];
        if (entry.requests > 0 && entry.pool)
            entry.pool->Init(static_cast<unsigned>(entry.size));
    }
}

int ILevelPool::GetRequestCount(int index) const
{
    return index >= 0 && index < GetPoolsCount() ? m_pools[static_cast<std::size_t>(index)].requests : 0;
}

CGmObjPool* ILevelPool::GetPoolForTemplateID(int templateId) const
{
    for (const SEntry& entry : m_pools) {
        if (entry.pool && entry.pool->GetTemplateId() == templateId)
            return entry.pool.get();
    }
    return nullptr;
}

int ILevelPool::GetPoolIndexForEffect(const char* effectName) const
{
    if (effectName != nullptr && m_poolObjectManager != nullptr) {
        for (int i = 0; i < GetPoolsCount(); ++i) {
            const SEntry& entry = m_pools[static_cast<std::size_t>(i)];
            if (!entry.pool)
                continue;
            // The cast gives null both for a template without this component and for a component
            // of another type, so such pools are passed over.
            auto* effect = dynamic_cast<CComponentBuiltinEffect*>(
                m_poolObjectManager->GetComponentTemplateFromObject(entry.pool->GetTemplateId(), 112));
            if (effect != nullptr && effect->m_effectName == effectName)
                return i;
        }
    }
    // Also reached with a null name or before Create has set a manager. The empty text stands in
    // because %s must not be given a null pointer.
    vantry::os::Printer::logf(vantry::ELL_WARNING, "Contact a programmer to add a pool for effect '%s'",
                              effectName ? effectName : "");
    return -1;
}

CGameObject* ILevelPool::GetElementById(int templateId)
{
    CGmObjPool* pool = GetPoolForTemplateID(templateId);
    return pool != nullptr ? pool->GetElement() : nullptr;
}

CGameObject* ILevelPool::GetElementById(int templateId, const vantry::core::vector3df& position)
{
    for (int i = 0; i < GetPoolsCount(); ++i) {
        const SEntry& entry = m_pools[static_cast<std::size_t>(i)];
        // Only the first pool of the template is considered; if it yields nothing, later ones are
        // not tried.
        if (entry.pool && entry.pool->GetTemplateId() == templateId)
            return TakeNearOrFar(i, position);
    }
    return nullptr;
}

CGameObject* ILevelPool::GetElementByIndex(int poolIndex)
{
    if (poolIndex < 0 || poolIndex >= GetPoolsCount() || !m_pools[static_cast<std::size_t>(poolIndex)].pool)
        return nullptr;
    return m_pools[static_cast<std::size_t>(poolIndex)].pool->GetElement();
}

CGameObject* ILevelPool::GetElementByIndex(int poolIndex, const vantry::core::vector3df& position)
{
    if (poolIndex < 0 || poolIndex >= GetPoolsCount() || !m_pools[static_cast<std::size_t>(poolIndex)].pool)
        return nullptr;
    return TakeNearOrFar(poolIndex, position);
}

CGameObject* ILevelPool::TakeNearOrFar(int index, const vantry::core::vector3df& position)
{
    // The callers have already checked that the index is in range and the pool exists.
    CGmObjPool* pool = m_pools[static_cast<std::size_t>(index)].pool.get();
    if (pool->GetAlternativeId() < 0)
        return pool->GetElement();
    vantry::core::vector3df camera;
    // Squared distances spare a square root. With the default limit, 600 units gives 360000, below
    // 1000000, so the alternative is tried; exactly 1000 units already counts as far.
    if (GetPoolCameraPosition(camera) && position.getDistanceFromSQ(camera) >= GetPoolNearDistanceSq())
        return pool->GetElement();
    // The lookup without a position takes straight from the alternative's pool, so an alternative
    // of the alternative is not followed. If it gives null, the pool itself serves.
    if (CGameObject* near = GetElementById(pool->GetAlternativeId()))
        return near;
    return pool->GetElement();
}

void ILevelPool::UpdatePools(int dt)
{
    for (SEntry& entry : m_pools) {
        if (entry.pool)
            entry.pool->Update(dt);
    }
}

void ILevelPool::ResetPools()
{
    for (SEntry& entry : m_pools) {
        if (entry.pool)
            entry.pool->Clear();
    }
}

void ILevelPool::DestroyPools()
{
    // Only the pools go: the entries keep their size and request count, and indices stay in range
    // but yield null until Create builds new pools.
    for (SEntry& entry : m_pools)
        entry.pool.reset();
}

bool ILevelPool::GetPoolCameraPosition(vantry::core::vector3df& /*position*/) const
{
    // Without a camera TakeNearOrFar treats every position as near.
    return false;
}
