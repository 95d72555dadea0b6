// A grunt for the tests: its states (jumps in four directions, hops, cover, the mounted gun),
// motion, awareness and health, with the record values the grunt tests assume.
#pragma once

#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CGruntAIComponent.h"
#include "game/ai/CMotionComponent.h"
#include "game/objects/AnimatedRecord.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/ComponentRecords.h"
#include "game/weapons/CHealthComponent.h"

#include <vector>

// Builds a complete grunt out of real components on one game object, so that tests drive the
// game's own logic instead of a mock. The constructor fills the records, creates the components
// and attaches them to the object; Init then loads the grunt itself and initialises the others
// around it. Between the two steps a test can still change the records, the config or the object's
// zone, and Init must run before the grunt is asked to act.
inline CContainerState GruntState(const char* name, int type = 0, int keyB = 0, const char* next = "")
{
    CContainerState s;
    s.m_name = name;
    s.m_type = type;
    s.m_loop = true;
    s.m_filterKeyB = keyB;
    s.m_nextState = next;
    return s;
}

// A grunt (body 180 x 30) facing +y at `at`, seeing 2000 units in a cone of 120 degrees and
// hearing 300; jumps between 200 and 600 units; engage distance 1500. Given clips, it has an
// animation component over them, which its states set plays.
struct SGrunt
{
    explicit SGrunt(const vantry::core::vector3df& at = vantry::core::vector3df(0, 0, 0),
                    const std::vector<CAnimationComponent::SClip>* clips = nullptr)
    {
        object.SetPosition(at);
        // Without clips no animation component exists, and `animation` stays null, which Init
        // checks for.
        if (clips != nullptr) {
            animation = new CAnimationComponent(&object);
            object.AddComponent(animation);
            animation->Load(animationRecord);
            animation->SetClips(*clips);
        }
        object.m_bodyHeight = 180.0f;
        object.m_bodyRadius = 30.0f;
        // The key tells apart states of one type: for type 32, 3 is JumpF, 4 JumpB, 1 JumpL and 2
        // JumpR. LandF and the hops reuse the same numbers, so HopL has 1 like JumpL.
        statesRecord.m_states = {GruntState("Idle", 2),           GruntState("AttackIdle"),
                                 GruntState("Attack"),            GruntState("Run"),
                                 GruntState("Walk"),              GruntState("ThrowGrenade"),
                                 GruntState("ToLowCover", 0, 0, "WaitCover"), GruntState("WaitCover"),
                                 GruntState("FromLowCover"),      GruntState("Recharge"),
                                 GruntState("DeadAir"),           GruntState("JumpF", 32, 3, "FlyF"),
                                 GruntState("JumpB", 32, 4, "FlyB"), GruntState("JumpL", 32, 1, "FlyL"),
                                 GruntState("JumpR", 32, 2, "FlyR"), GruntState("FlyF"),
                                 GruntState("LandF", 33, 3),      GruntState("MachineGunFire"),
                                 GruntState("HopL", 22, 1),       GruntState("HopR", 22, 2),
                                 GruntState("NullStrafe")};
        states = new CStatesSetComponent(&object);
        states->SetTemplate(&statesRecord);
        object.AddComponent(states);
        states->Load(nullptr);
        motion = new CMotionComponent(&object);
        object.AddComponent(motion);
        motion->Load(nullptr);
        // Normal and alert sight get equal values, so expected sighting ranges don't depend on
        // which pair applies.
        senses.m_sightAngle = 120.0f;
        senses.m_sightDistance = 2000.0f;
        senses.m_alertSightAngle = 120.0f;
        senses.m_alertSightDistance = 2000.0f;
        senses.m_hearingDistance = 300.0f;
        awareness = new CAwarenessComponent(&object);
        awareness->SetTemplate(&senses);
        object.AddComponent(awareness);
        awareness->Load(nullptr);
        health = new CHealthComponent(&object);
        // Health takes its maximum directly, without a record, and is reset here because Init
        // doesn't touch it.
        health->SetMaxHealth(100.0f);
        health->ResetComponent();
        object.AddComponent(health);
        // From (1000, 50), a point at (700, 400) is about 461 units away and can be jumped to; one
        // at (1000, 200) is only 150 away, under the minimum, and is refused.
        record.m_jumpMinDistance = 200;
        record.m_jumpMaxDistance = 600;
        record.m_coverDistance = 1500;
        record.m_attackCooldown = 1000;
        record.m_coverWaitMin = 500;
        record.m_coverWaitMax = 900;
        record.m_grenadeTemplate = 40;
        grunt = new CGruntAIComponent(&object);
        grunt->SetTemplate(&record);
        object.AddComponent(grunt);
    }
    void Init()
    {
        // Loading waits until here, unlike the other components, so values a test sets after
        // construction, such as m_idleChance, are in place.
        grunt->Load(nullptr);
        grunt->LoadConfig(&config);
        if (animation != nullptr)
            animation->Init();
        states->Init();
        motion->Init();
        awareness->Init();
        grunt->Init();
    }
    int State(const char* name) const { return grunt->GetStateIndex(name); }

    // Members are destroyed in reverse order, so the records declared before `object` outlive it
    // and the components pointing at them.
    CComponentAnimated animationRecord;
    CComponentStateSet statesRecord;
    CComponentAwareness senses;
    CComponentGruntAI record;
    CComponentGruntAI_Config config;
    CGameObject object{70};
    CAnimationComponent* animation = nullptr;
    CStatesSetComponent* states = nullptr;
    CMotionComponent* motion = nullptr;
    CAwarenessComponent* awareness = nullptr;
    CHealthComponent* health = nullptr;
    CGruntAIComponent* grunt = nullptr;
};
