// The level's lock-on marker: it follows the body being locked onto, in front of the camera.
#include "game/level/CLevel.h"

#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "game/level/CGameCamera.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/weapons/CCollisionBody.h"

namespace {

vantry::scene::ISceneNode* LevelMarkerNode(vantry::scene::CSceneManager* scene, CGameObject* marker, const char* name)
{
    if (scene == nullptr || marker == nullptr || marker->GetSceneNode() == nullptr)
        return nullptr;
    return scene->getSceneNodeFromName(name, marker->GetSceneNode());
}

} // namespace

void CLevel::StartTargetingEffect(CCollisionBody* body, float lockMs)
{
    m_targetBody = body;
    if (m_targetingEffect == nullptr)
        return;
    m_targetingEffect->Enable(true);
    if (auto* states = dynamic_cast<CStatesSetComponent*>(m_targetingEffect->GetComponent(CStatesSetComponent::TYPE))) {
        states->ReInit();
        states->SetStateOnSlot(0, "Targeting", 2, false);
        auto* animation = dynamic_cast<CAnimationComponent*>(m_targetingEffect->GetComponent(CAnimationComponent::TYPE));
        if (animation != nullptr && lockMs != 0.0f)
            animation->SetCurrentAnimationSpeed(float(animation->GetCurrentAnimationLength(0)) * 0.9f / lockMs);
    }
    if (vantry::scene::ISceneNode* aim = LevelMarkerNode(m_sceneManager, m_targetingEffect, "target"))
        aim->setVisible(true);
    if (vantry::scene::ISceneNode* locked = LevelMarkerNode(m_sceneManager, m_targetingEffect, "target_locked"))
        locked->setVisible(false);
}

void CLevel::StartTargetingLockEffect()
{
    if (m_targetingEffect == nullptr)
        return;
    if (vantry::scene::ISceneNode* aim = LevelMarkerNode(m_sceneManager, m_targetingEffect, "target"))
        aim->setVisible(false);
    vantry::scene::ISceneNode* locked = LevelMarkerNode(m_sceneManager, m_targetingEffect, "target_locked");
    if (locked == nullptr)
        return;
    if (!locked->isVisible()) {
        if (AuvoSoundManager::Singleton != nullptr)
            AuvoSoundManager::Singleton->Play("sfx_rocket_target_locked.wav", false, 0, 0, false);
        m_lockSoundPlayed = true;
    }
    locked->setVisible(true);
}

void CLevel::StopTargetingEffect()
{
    m_targetBody = nullptr;
    if (m_targetingEffect != nullptr)
        m_targetingEffect->Enable(false);
    m_lockSoundPlayed = false;
}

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
    if (m_player != nullptr && m_ownedCamera != nullptr)
        m_targetingEffect->SetOrientation(-m_player->m_axisY, m_ownedCamera->m_axisZ);
    m_targetingEffect->Update(dt);
}
