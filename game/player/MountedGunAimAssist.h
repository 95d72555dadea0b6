// The mounted gun's aim assist: the weapon manager's assist run on the gun's own state, so that
// manning a gun neither reads nor disturbs the on-foot weapons' assist. Each frame the closest
// flagged body in a thick capsule around the gun's forward ray is looked for; after the record's
// delay the aim eases towards it (and the gun is told to turn to it) or back to the look. The
// coefficients are the weapon-manager record's entry for the settings' aim-assist level.
// Main thread only.
#pragma once

#include "engine/core/quaternion.h"
#include "engine/core/vector3d.h"

class CGameObject;
struct CContainerAutoAimCoefs;

struct SGunAimAssist
{
    CGameObject* m_assistedTarget = nullptr;
    int m_bodyIndex = -1;
    float m_blend = 0.0f;
    vantry::core::quaternion m_blendStart{0.0f, 0.0f, 0.0f, 1.0f};
    vantry::core::quaternion m_blendGoal{0.0f, 0.0f, 0.0f, 1.0f};
    vantry::core::quaternion m_aimRotation{0.0f, 0.0f, 0.0f, 1.0f};
    vantry::core::quaternion m_lastLook{0.0f, 0.0f, 0.0f, 1.0f};
    CGameObject* m_lastSeen = nullptr;
    int m_timer = -1;
    vantry::core::vector3df m_targetOffset{0.0f, 0.0f, 0.0f};

    void Clear() { *this = SGunAimAssist(); }
};

// The entry of the weapon-manager record for the settings' aim-assist level; null when the
// level is 0, out of the record or there is no record.
const CContainerAutoAimCoefs* GunAimAssistCoefs();

// One frame of the assist (dt ms) for the look rotation `look` from `origin`: aimPoint becomes
// the (assisted) aim ray's end, r = max(range, 10000) ahead, cut by the first wall unless a
// target stands in the capsule or skipWorldRay. When the assist takes a target, turnPoint is
// its shot point and turnTime the camera's turn time (ms); when it lets one go turnTime = -1;
// otherwise both stay. `ignore` (the gunner) is never a target.
void GunUpdateTargetRay(unsigned int dt, const vantry::core::quaternion& look, vantry::core::vector3df& turnPoint,
                        int& turnTime, const vantry::core::vector3df& origin, vantry::core::vector3df& aimPoint,
                        float range, SGunAimAssist& state, const CContainerAutoAimCoefs& coefs, bool scoped,
                        bool skipWorldRay, const CGameObject* ignore);
