// The mounted gun's aim assist on its own state: a flagged body entering the capsule is taken
// after the new-target delay and the gun told to turn to its shot point, taken again after the
// same-target delay once each easing ends, and let go after the release delay when it leaves;
// an unflagged body or one behind the capsule's start draws nothing; level 0 switches it off;
// a record's delays and blend time at the ends of their ranges.
#include "game/app/CGameSettings.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/WeaponRecords.h"
#include "game/weapons/CTargetableComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "tests/game/player/ScopedSettings.h"
#include "tests/support/TargetDummy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using vantry::core::quaternion;
using vantry::core::vector3df;

namespace {

// Delays of 300 ms (new target), 100 (same target) and 200 (release); easing back at 14 per
// second, towards a target at 14; turns of 99 ms (a camera turn rate of 10); a capsule of radius 200.
CContainerAutoAimCoefs GunAssistCoefs()
{
    CContainerAutoAimCoefs c;
    c.m_rayLength = 200;
    c.m_switchDelay = 300;
    c.m_keepDelay = 100;
    c.m_releaseDelay = 200;
    c.m_blendRateFree = 14.0f;
    c.m_blendRateTarget = 14.0f;
    c.m_blendTime = 10.0f;
    return c;
}

// A target object at `position` with one body of radius 15, flagged for the assist or not.
struct SGunAssistTarget
{
    SGunAssistTarget(const vector3df& position, bool flagged) : object(50)
    {
        record.m_targetable = true;
        record.m_flag2 = true;
        CContainerCapsule head;
        head.m_radius = 15.0f;
        head.m_damageFactor = 1.0f;
        head.m_flag = flagged;
        record.m_bodies = {head};
        object.SetPosition(position);
        component = new CTargetableComponent(&object);
        component->SetTemplate(&record);
        object.AddComponent(component);
        component->Load(nullptr);
        component->Init();
        component->OnObjActivate();
        component->Update(0);
        zone.List(object);
    }
    CComponentTargetable record;
    CGameObject object;
    CTargetableComponent* component = nullptr;
    // The level lists the target in one of its zones, where the aim looks for targets.
    CLevel level;
    testsupport::STargetZone zone{level};
};

struct SGunAssistRun
{
    std::vector<int> decisions;  // ms of each turn (+) or release (-)
    vector3df lastTurnPoint{0.0f, 0.0f, 0.0f};
    vector3df aimPoint{0.0f, 0.0f, 0.0f};
};

// 10-ms frames looking along +y from the origin; at `leaveMs` the target stops being one.
SGunAssistRun RunGunAssist(SGunAssistTarget* target, int untilMs, int leaveMs)
{
    SGunAssistRun run;
    const CContainerAutoAimCoefs coefs = GunAssistCoefs();
    CWeaponManager::SAimAssist state;
    CGameObject gunner(1);
    const quaternion look;
    for (int t = 10; t <= untilMs; t += 10) {
        if (target != nullptr && t == leaveMs)
            target->component->SetTargetable(false);
        vector3df turnPoint(0.0f, 0.0f, 0.0f);
        int turnTime = 0;
        CWeaponManager::UpdateTargetRayS(10, look, turnPoint, turnTime, vector3df(0.0f, 0.0f, 0.0f), run.aimPoint,
                                         5000.0f, state, coefs, false, true, &gunner);
        if (turnTime > 0) {
            run.decisions.push_back(t);
            run.lastTurnPoint = turnPoint;
            // 1 / (0.001 x 10) in floats lies just below 100: the turn takes 99 ms.
            EXPECT_EQ(99, turnTime);
        } else if (turnTime < 0) {
            run.decisions.push_back(-t);
        }
    }
    return run;
}

} // namespace

TEST(MountedGunAssist, TakesAFlaggedTargetAfterItsDelaysAndLetsItGo)
{
    SGunAssistTarget target(vector3df(40.0f, 1000.0f, 0.0f), true);
    const SGunAssistRun run = RunGunAssist(&target, 1000, 480);
    // New target at 300 ms; the easing (1/14 s) ends at 370 and the same target is taken again
    // 100 ms later; after it left, the release delay runs from the end of that easing.
    ASSERT_EQ(3u, run.decisions.size());
    EXPECT_EQ(300, run.decisions[0]);
    EXPECT_EQ(470, run.decisions[1]);
    EXPECT_EQ(-740, run.decisions[2]);
    // The turn goes to the body's shot point, beside the look ray.
    EXPECT_NEAR(1000.0f, run.lastTurnPoint.Y, 20.0f);
    EXPECT_GT(run.lastTurnPoint.X, 0.0f);
}

TEST(MountedGunAssist, WhatTheAssistDoesNotTurnTo)
{
    struct SCase { const char* what; vector3df position; bool flagged; };
    static const SCase cases[] = {
        {"an unflagged body", vector3df(40.0f, 1000.0f, 0.0f), false},
        // The capsule starts 280 ahead; 280 - 200 - 15 leaves a body at 40 out of it.
        {"a body before the capsule", vector3df(0.0f, 40.0f, 0.0f), true},
        {"a body beyond the range", vector3df(0.0f, 6000.0f, 0.0f), true},
    };
    for (const SCase& c : cases) {
        SGunAssistTarget target(c.position, c.flagged);
        const SGunAssistRun run = RunGunAssist(&target, 1000, -1);
        EXPECT_TRUE(run.decisions.empty()) << c.what;
        // The aim stays on the look ray, 10000 ahead.
        EXPECT_FLOAT_EQ(0.0f, run.aimPoint.X) << c.what;
        EXPECT_FLOAT_EQ(10000.0f, run.aimPoint.Y) << c.what;
    }
}

TEST(MountedGunAssist, LevelZeroOrNoRecordSwitchesItOff)
{
    SScopedSettings scoped;
    CGameSettings& settings = *scoped.settings;
    settings.m_aimAssist = 0;
    EXPECT_EQ(nullptr, CWeaponManager::GetAimAssistCoefs());
    settings.m_aimAssist = 2;
    // Without a weapon-manager record there is no entry either.
    if (CWeaponManager::GetRecord() == nullptr) {
        EXPECT_EQ(nullptr, CWeaponManager::GetAimAssistCoefs());
    }
}

TEST(MountedGunAssist, DelaysAndBlendTimesAtTheEndsOfTheirRanges)
{
    // A record's delays can be any int32 and its blend time any float. Delays at the int's
    // lowest run down without wrapping: the target is taken in the first frame. A blend time
    // whose turn time an int cannot hold turns for the int's limit; one that is not a number,
    // not at all.
    struct SCase
    {
        const char* what;
        float blendTime;
        int turnMs;
    };
    const SCase cases[] = {
        {"an ordinary blend time", 10.0f, 99},
        {"a blend time of 1e-30 ms", 1e-30f, INT32_MAX},
        {"a negative one as small", -1e-30f, INT32_MIN},
        {"not a number", std::nanf(""), 0},
    };
    for (const SCase& c : cases) {
        SGunAssistTarget target(vector3df(40.0f, 1000.0f, 0.0f), true);
        CContainerAutoAimCoefs coefs = GunAssistCoefs();
        coefs.m_switchDelay = coefs.m_keepDelay = coefs.m_releaseDelay = INT32_MIN;
        coefs.m_blendTime = c.blendTime;
        CWeaponManager::SAimAssist state;
        CGameObject gunner(1);
        vector3df turnPoint(0.0f, 0.0f, 0.0f);
        vector3df aimPoint(0.0f, 0.0f, 0.0f);
        int turnTime = 0;
        CWeaponManager::UpdateTargetRayS(10, quaternion(), turnPoint, turnTime, vector3df(0.0f, 0.0f, 0.0f), aimPoint,
                                         5000.0f, state, coefs, false, true, &gunner);
        EXPECT_EQ(c.turnMs, turnTime) << c.what;
        EXPECT_NEAR(1000.0f, turnPoint.Y, 20.0f) << c.what << ": the target taken in the first frame";
    }
}
