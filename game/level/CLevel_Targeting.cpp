// The level's aiming answers: which target a frustum or an aim capsule meets first, the
// lock-on marker that follows the body being locked onto in front of the camera, and the HUD
// turned with the camera.
#include "game/level/CLevel.h"

#include "engine/scene/SViewFrustum.h"
#include "game/app/AppGlobals.h"
#include "game/collision/Capsule.h"
#include "game/controls/CHud.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/player/PlayerComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "game/weapons/CombatMatch.h"
#include "game/weapons/TTarget.h"

#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "game/level/CGameCamera.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/weapons/CCollisionBody.h"

namespace {

// Searches from the marker's own scene node. Null covers a missing scene, marker or node, so
// callers must test the result before using it.
vantry::scene::ISceneNode* LevelMarkerNode(vantry::scene::CSceneManager* scene, CGameObject* marker, const char* name)
{
    if (scene == nullptr || marker == nullptr || marker->GetSceneNode() == nullptr)
        return nullptr;
    return scene->getSceneNodeFromName(name, marker->GetSceneNode());
}

// The objects a selection may return, in zone order and then list order: zones without active
// holders are passed over, and so are the ignored, the untargetable, the hidden and the dead.
template <class Visit>
void LevelVisitTargets(const CZonesManager& zones, const CGameObject* ignore, Visit visit)
{
    for (const std::unique_ptr<CZone>& zone : zones.GetZones()) {
        if (zone->m_activeCount <= 0)
            continue;
        for (CGameObject* o : zone->m_objects) {
            if (o == nullptr || o == ignore || !o->IsTargetable() || !o->IsVisible() || o->IsDead())
                continue;
            // Passing IsTargetable does not prove that the object has the component, so this is
            // checked too; visitors can then take it by reference.
            auto* targetable = dynamic_cast<CTargetableComponent*>(o->GetComponent(CTargetableComponent::TYPE));
            if (targetable != nullptr)
                visit(o, *targetable);
        }
    }
}

} // namespace

// Puts back the defaults, including the starting m_distance that a hit has to beat, so callers may
// pass in a record that was used before.
void CLevel::EmptyTarget(TTarget& t)
{
    t = TTarget();
}

// Tests each candidate into a fresh record and copies it out only when it is nearer, so a miss
// cannot disturb the best hit so far. With hits at 30, 12 and 12, the second is returned: an equal
// distance does not replace it, and zone order decides.
bool CLevel::GetClosestTarget(TTarget& out, const vantry::scene::SViewFrustum& frustum, const CGameObject* ignore) const
{
    EmptyTarget(out);
    if (m_zonesManager == nullptr)
        return false;
    float best = out.m_distance;
    LevelVisitTargets(*m_zonesManager, ignore, [&](CGameObject*, CTargetableComponent& targetable) {
        TTarget fresh;
        EmptyTarget(fresh);
        if (targetable.CheckCollisionWithFrustum(frustum, fresh) && fresh.m_distance < best) {
            best = fresh.m_distance;
            out = fresh;
        }
    });
    return out.m_target != nullptr;
}

// Unlike the frustum version, this one hands the same record to each candidate and leaves the
// distance comparison to CheckCollisionWithRay. Emptying the record first is therefore essential:
// an old, nearer distance would shut out new hits.
bool CLevel::GetClosestTarget(TTarget& out, const Capsule& capsule, const CGameObject* ignore,
                              int sparedTeam) const
{
    EmptyTarget(out);
    if (m_zonesManager == nullptr)
        return false;
    const ICombatMatch& match = CombatMatch();
    LevelVisitTargets(*m_zonesManager, ignore, [&](CGameObject* o, CTargetableComponent& targetable) {
        // A negative sparedTeam spares nobody, and the team is then not even looked up. With
        // sparedTeam 1, objects whose TeamOf is 1 are passed over.
        if (!o->IsTargetVisible() || (sparedTeam >= 0 && match.TeamOf(o) == sparedTeam))
            return;
        // The record keeps the nearest hit so far; only a strictly nearer one replaces it.
        targetable.CheckCollisionWithRay(capsule, out);
    });
    return out.m_target != nullptr;
}

void CLevel::SynchronizeHUD(const vantry::scene::ICameraSceneNode* camera)
{
    if (!m_gameHud || camera == nullptr)
        return;
    const vantry::core::vector3df eye = camera->getAbsolutePosition();
    vantry::core::vector3df direction = camera->getTarget() - eye;
    // A camera whose target lies at its eye has no direction; the zero vector is then passed to
    // the HUD as it is.
    if (direction.getLength() > 0.0f)
        direction.normalize();
    m_gameHud->SetHudRotation(eye, direction);
}

void CLevel::WeaponAim()
{
    SwitchToSniperInterface();
    PlayerComponent* player = GetPlayerComponent();
    if (player != nullptr && player->GetWeaponManager() != nullptr)
        player->GetWeaponManager()->Aim();
}

// Does nothing unless the sniper interface is current, so it can be called without knowing whether
// the player was aiming. The null test is needed because a null current interface would equal a
// null m_sniperInterface and get past the comparison.
void CLevel::WeaponUnAim()
{
    if (m_currentInterface == nullptr || m_currentInterface != m_sniperInterface)
        return;
    SwitchToNormalInterface();
    PlayerComponent* player = GetPlayerComponent();
    if (player != nullptr && player->GetWeaponManager() != nullptr)
        player->GetWeaponManager()->UnAim();
}

// The body is stored even when the level has no marker. UpdateLockTarget goes on reading its
// centre until StopTargetingEffect clears it or another start replaces it, so the body must remain
// valid until then.
void CLevel::StartTargetingEffect(CCollisionBody* body, float lockMs)
{
    m_targetBody = body;
    if (m_targetingEffect == nullptr)
        return;
    m_targetingEffect->Enable(true);
    if (auto* states = dynamic_cast<CStatesSetComponent*>(m_targetingEffect->GetComponent(CStatesSetComponent::TYPE))) {
        states->ReInit();
        // The state is set before the speed is worked out below, because that calculation reads
        // the length of the current animation.
        states->SetStateOnSlot(0, "Targeting", 2, false);
        auto* animation = dynamic_cast<CAnimationComponent*>(m_targetingEffect->GetComponent(CAnimationComponent::TYPE));
        // The speed falls as the lock time grows: a length of 1000 with lockMs 1800 gives 1000 *
        // 0.9 / 1800 = 0.5. A lockMs of zero leaves the speed alone, since it would be the
        // divisor.
        if (animation != nullptr && lockMs != 0.0f)
            animation->SetCurrentAnimationSpeed(float(animation->GetCurrentAnimationLength(0)) * 0.9f / lockMs);
    }
    if (vantry::scene::ISceneNode* aim = LevelMarkerNode(m_sceneManager, m_targetingEffect, "target"))
        aim->setVisible(true);
    if (vantry::scene::ISceneNode* locked = LevelMarkerNode(m_sceneManager, m_targetingEffect, "target_locked"))
        locked->setVisible(false);
}

// Swaps the aiming node for the locked one. It may be called repeatedly during a lock: the sound
// is tied to the locked node going from hidden to visible, and StartTargetingEffect hides that
// node again for the next lock.
void CLevel::StartTargetingLockEffect()
{
    if (m_targetingEffect == nullptr)
        return;
    if (vantry::scene::ISceneNode* aim = LevelMarkerNode(m_sceneManager, m_targetingEffect, "target"))
        aim->setVisible(false);
    vantry::scene::ISceneNode* locked = LevelMarkerNode(m_sceneManager, m_targetingEffect, "target_locked");
    if (locked == nullptr)
        return;
    // This test has to come before setVisible(true) below, or the node would already be visible
    // and the sound would not play.
    if (!locked->isVisible()) {
        if (AuvoSoundManager::Singleton != nullptr)
            AuvoSoundManager::Singleton->Play("sfx_rocket_target_locked.wav", false, 0, 0, false);
        // Set even when there is no sound manager to play the sound. StartTargetingEffect does not
        // reset it; StopTargetingEffect does.
        m_lockSoundPlayed = true;
    }
    locked->setVisible(true);
}

// Clearing the body is what stops UpdateLockTarget from moving the marker. The two marker nodes
// keep their visibility, which the next StartTargetingEffect sets anew.
void CLevel::StopTargetingEffect()
{
    m_targetBody = nullptr;
    if (m_targetingEffect != nullptr)
        m_targetingEffect->Enable(false);
    m_lockSoundPlayed = false;
}

// Places the marker afresh from the eye and the body's centre on each call, so it follows both.
// Without a body, marker or active camera it returns early, and the marker's own Update is skipped
// as well.
void CLevel::UpdateLockTarget(int dt)
{
    if (m_targetBody == nullptr || m_targetingEffect == nullptr)
        return;
    vantry::scene::ICameraSceneNode* camera = m_sceneManager != nullptr ? m_sceneManager->getActiveCamera() : nullptr;
    if (camera == nullptr)
        return;
    const vantry::core::vector3df eye = camera->getAbsolutePosition();
    vantry::core::vector3df direction = m_targetBody->GetCenter() - eye;
    if (direction.getLength() > 0.0f)
        direction.normalize();
    // Just in front of the near plane, on the line to the target.
    m_targetingEffect->SetPosition(eye + direction * (2.0f * camera->getNearValue()));
    // Without a player or the level's own camera the marker keeps its last orientation but is
    // still moved and updated.
    if (m_player != nullptr && m_ownedCamera != nullptr)
        m_targetingEffect->SetOrientation(-m_player->m_axisY, m_ownedCamera->m_axisZ);
    m_targetingEffect->Update(dt);
}
