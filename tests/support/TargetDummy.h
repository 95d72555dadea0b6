// A target for aim and target-selection tests: an object with health (100) and a targetable
// body of one capsule of the given radius, active and placed. And the active zone of a level
// that lists targets, where the level's target selection (the aim ray, the aim assist) looks.
#pragma once

#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CombatRecords.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CTargetableComponent.h"

#include <memory>
#include <vector>

namespace testsupport {

// The components MakeTarget gives an object (owned by the object).
struct STargetParts
{
    CHealthComponent* health = nullptr;
    CTargetableComponent* target = nullptr;
};

// Makes `object` a target where it stands: health of `healthRecord` filled to `maxHealth`, and
// an active targetable body of one capsule of `radius` whose middle is `height` above the
// object. The records must outlive the object's components.
inline STargetParts MakeTarget(CGameObject& object, CComponentHealth& healthRecord, CComponentTargetable& record,
                               float radius, float maxHealth = 100.0f, float height = 0.0f)
{
    STargetParts parts;
    healthRecord.m_maxHealth = maxHealth;
    parts.health = new CHealthComponent(&object);
    parts.health->SetTemplate(&healthRecord);
    object.AddComponent(parts.health);
    parts.health->Load(nullptr);
    parts.health->Init();
    CContainerCapsule body;
    body.m_radius = radius;
    body.m_position[2] = height;
    body.m_damageFactor = 1.0f;
    body.m_flag = true;
    record.m_targetable = true;
    record.m_flag2 = true;
    record.m_bodies = {body};
    parts.target = new CTargetableComponent(&object);
    parts.target->SetTemplate(&record);
    object.AddComponent(parts.target);
    parts.target->Load(nullptr);
    parts.target->Init();
    parts.target->OnObjActivate();
    parts.target->Update(0);
    return parts;
}

struct STargetDummy
{
    STargetDummy(int id, const vantry::core::vector3df& at, float radius) : object(id)
    {
        object.SetPosition(at);
        const STargetParts parts = MakeTarget(object, healthRecord, record, radius);
        health = parts.health;
        target = parts.target;
    }
    CGameObject object;
    CComponentHealth healthRecord;
    CComponentTargetable record;
    CHealthComponent* health = nullptr;
    CTargetableComponent* target = nullptr;
};

// An active zone of `level` whose list holds the objects given to List, from the call on, as a
// loaded level lists its objects. Declared after the level and the objects it lists: it takes
// them out of the list when it goes.
struct STargetZone
{
    explicit STargetZone(CLevel& level, int id = 1)
        : zone(level.GetZonesManager()->AddZone(std::make_unique<CZone>(id)))
    {
        zone->RegisterActive();
    }
    ~STargetZone()
    {
        for (CGameObject* o : std::vector<CGameObject*>(zone->m_objects))
            zone->RemoveObject(o);
        zone->UpdateAddRemoveLists();
    }
    STargetZone(const STargetZone&) = delete;
    STargetZone& operator=(const STargetZone&) = delete;
    void List(CGameObject& object)
    {
        zone->AddObject(&object);
        zone->UpdateAddRemoveLists();
    }
    CZone* zone = nullptr;
};

} // namespace testsupport
