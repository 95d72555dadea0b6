// The NPC body's test fixture, shared by the body, skills and rolls tests: named states, a
// seeded draw, a seen awareness entry, and a soldier with its components.
#pragma once

#include "game/ai/CAIComponent.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CMotionComponent.h"
#include "game/ai/CNPCComponent.h"
#include "game/app/GameUtils.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/weapons/CHealthComponent.h"

#include <vector>

namespace npctest {

inline CContainerState NPCState(const char* name, int type = 0, int keyB = 0)
{
    CContainerState s;
    s.m_name = name;
    s.m_type = type;
    s.m_loop = true;
    s.m_filterKeyB = keyB;
    return s;
}

// Seeds the game's generator so that the next random(100) draws `r`.
inline void SeedForDraw(int r)
{
    for (unsigned seed = 1;; ++seed) {
        g_nRandomSeed = seed;
        if (random(100) == r) {
            g_nRandomSeed = seed;
            return;
        }
    }
}

// The awareness entry of `target`, made when missing, marked as seen.
inline CAwarenessComponent::CTarget* SeenEntry(CAwarenessComponent* awareness, CGameObject* target)
{
    CAwarenessComponent::CTarget* entry = awareness->GetTarget(target);
    if (entry == nullptr)
        entry = awareness->AddTarget(target);
    if (entry != nullptr)
        entry->flags |= CAwarenessComponent::TARGET_SEEN;
    return entry;
}

class CTestNPC : public CNPCComponent
{
public:
    using CNPCComponent::CNPCComponent;
    using CNPCComponent::PrepareGrenade;
    using CNPCComponent::GetLocalHeight;
};

// A soldier (body 180 x 30) with states set, motion, awareness, brain and body at `position`,
// and a health component of 100 when `withHealth`. The brain is tactical; `ranged` gives it a
// ranged attack that uses covers. The test sets the record and configuration, then calls Init.
struct SNPC
{
    explicit SNPC(const std::vector<CContainerState>& stateList, const vantry::core::vector3df& position = vantry::core::vector3df(0, 0, 0),
                  bool ranged = false, bool withHealth = false)
    {
        object.SetPosition(position);
        object.m_bodyHeight = 180.0f;
        object.m_bodyRadius = 30.0f;
        statesRecord.m_states = stateList;
        states = new CStatesSetComponent(&object);
        states->SetTemplate(&statesRecord);
        object.AddComponent(states);
        states->Load(nullptr);
        motion = new CMotionComponent(&object);
        object.AddComponent(motion);
        motion->Load(nullptr);
        awareness = new CAwarenessComponent(&object);
        object.AddComponent(awareness);
        awareness->SetTemplate(&senses);
        awareness->Load(nullptr);
        if (withHealth) {
            health = new CHealthComponent(&object);
            health->SetMaxHealth(100.0f);
            health->ResetComponent();
            object.AddComponent(health);
        }
        npc = new CTestNPC(&object);
        object.AddComponent(npc);
        npc->SetTemplate(&record);
        brain = new CAIComponent(&object);
        object.AddComponent(brain);
        brain->Load(nullptr);
        brain->MutableRecord()->m_isTactical = true;
        brain->MutableRecord()->m_hasRangeAttack = ranged;
        brain->MutableRecord()->m_useCoversForAttack = ranged;
        record.m_team = 2;
    }
    // After the test has set the record and configuration.
    void Init()
    {
        npc->Load(nullptr);
        npc->LoadConfig(&config);
        states->Init();
        motion->Init();
        awareness->Init();
        npc->Init();
    }
    int State(const char* name) const { return states->GetStateIdx(name, nullptr); }
    int Slot0() const { return states->GetCurrentStateIdxOnSlot(0); }

    CComponentNPC record;
    CComponentNPC_Config config;
    CComponentStateSet statesRecord;
    CComponentAwareness senses;
    CGameObject object{20};
    CStatesSetComponent* states = nullptr;
    CMotionComponent* motion = nullptr;
    CAwarenessComponent* awareness = nullptr;
    CHealthComponent* health = nullptr;
    CTestNPC* npc = nullptr;
    CAIComponent* brain = nullptr;
};

} // namespace npctest
