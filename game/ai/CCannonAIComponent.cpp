/*
 * Takes a rocket from the level pool, launches it from the muzzle node that ReInit looked up, and
 * skips part of its flight when it would land too late. While no muzzle node is set, as after
 * ResetComponent, Fire starts from the cannon's own position.
 */
#include "game/ai/CCannonAIComponent.h"

#include "engine/scene/ISceneNode.h"
#include "game/app/GameUtils.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"
#include "game/weapons/CProjectileComponent.h"

#include <cmath>

using vantry::core::vector3df;

void CCannonAIComponent::Init()
{
    if (m_owner != nullptr)
        m_owner->m_team = -1;
    ReInit();
}

void CCannonAIComponent::ReInit()
{
    vantry::scene::ISceneNode* root = m_owner != nullptr ? m_owner->GetSceneNode() : nullptr;
    m_muzzle = root != nullptr ? GetColladaNodeFromVisualScene("rocket", root) : nullptr;
}

int CCannonAIComponent::Fire(const vector3df& target, int arrivalMs)
{
    CLevel* level = CLevel::GetLevel();
    CGameObject* rocket = level != nullptr ? level->GetElementById(ROCKET_TEMPLATE) : nullptr;
    if (rocket == nullptr || m_owner == nullptr)
        return -1;
    auto* projectile = dynamic_cast<CProjectileComponent*>(rocket->GetComponent(CProjectileComponent::TYPE));
    if (projectile == nullptr) {
        // The element is already taken from the pool, so it is handed back before giving up.
        rocket->ReqInvalidate();
        return -1;
    }
    // A model without its "rocket" node fires from the cannon's own position.
    const vector3df start = m_muzzle != nullptr ? m_muzzle->getAbsolutePosition() : m_owner->GetPosition();
    projectile->Launch(start, target, 0, m_owner, -1, 10000.0f, vector3df(0.0f, 0.0f, 0.0f), -1, 1.0f);
    const float speed = projectile->GetSpeed();
    // A rocket that does not move has no flight to shorten.
    if (arrivalMs <= 0 || !(speed > 0.0f))
        return 0;
    // Speed counts units per millisecond: 3000 units at speed 2 take 1500 ms, so an arrivalMs of
    // 1000 skips 500.
    const float flight = (target - start).getLength() / speed;
    const float skip = flight - static_cast<float>(arrivalMs);
    // The negated test also stops a NaN, which must not reach the integer cast below.
    if (!(skip >= 1.0f))
        return 0;
    const int ms = skip < 2.0e9f ? static_cast<int>(skip) : 2000000000;
    projectile->SkipTime(ms);
    return ms;
}
