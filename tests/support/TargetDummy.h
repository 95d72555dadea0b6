// A target for aim and target-selection tests: an object with health (100) and a targetable
// body of one capsule of the given radius, active and placed.
#pragma once

#include "game/objects/CGameObject.h"
#include "game/objects/CombatRecords.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CTargetableComponent.h"

namespace testsupport {

struct STargetDummy
{
    STargetDummy(int id, const vantry::core::vector3df& at, float radius) : object(id)
    {
        object.SetPosition(at);
        healthRecord.m_maxHealth = 100.0f;
        health = new CHealthComponent(&object);
        health->SetTemplate(&healthRecord);
        object.AddComponent(health);
        health->Load(nullptr);
        health->Init();
        CContainerCapsule body;
        body.m_radius = radius;
        body.m_damageFactor = 1.0f;
        body.m_flag = true;
        record.m_targetable = true;
        record.m_flag2 = true;
        record.m_bodies = {body};
        target = new CTargetableComponent(&object);
        target->SetTemplate(&record);
        object.AddComponent(target);
        target->Load(nullptr);
        target->Init();
        target->OnObjActivate();
        target->Update(0);
    }
    CGameObject object;
    CComponentHealth healthRecord;
    CComponentTargetable record;
    CHealthComponent* health = nullptr;
    CTargetableComponent* target = nullptr;
};

} // namespace testsupport
