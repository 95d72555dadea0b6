// The health component's end of a death: the weapon power-up an enemy leaves behind, the fade
// of the body, and the freeze of freeze matches.
#include "game/weapons/CHealthComponent.h"

#include "game/app/GameUtils.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/multiplayer/CFlagComponent.h"
#include "game/multiplayer/MPPerksComponent.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpMatchObjects.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/multiplayer/RemotePlayerComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CombatRecords.h"
#include "game/weapons/CombatMatch.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"

namespace {

// Puts a dropped object on the ground below the dead one (when the level's ray finds ground).
void HealthDropToGround(CGameObject* drop, const CGameObject* dead)
{
    drop->SetPosition(dead->GetPosition());
    drop->ResetOldPosition();
    if (dead->GetZone() != nullptr)
        drop->ChangeZone(dead->GetZone());
    CLevel* level = CLevel::GetLevel();
    if (level == nullptr)
        return;
    vantry::core::vector3df hit;
    vantry::core::triangle3df triangle;
    if (level->RayCollision(dead->GetPosition(), vantry::core::vector3df(0.0f, 0.0f, -10000.0f), hit, triangle, nullptr))
        drop->SetPosition(hit);
}

} // namespace

void CHealthComponent::OnDead()
{
    ICombatMatch& match = CombatMatch();
    if (!match.IsMatch()) {
        SpawnPowerUp();
    } else if (match.IsServer()) {
        MP_SpawnPowerUp();
        MP_DropFlag();
    }
    ActivateDeathEffect();
}

void CHealthComponent::ActivateDeathEffect()
{
    if (m_owner == nullptr)
        return;
    if (m_deathMaterialSet < 0) {
        m_owner->Enable(false);
        m_owner->ReqInvalidate();
        return;
    }
    // A hurt flash of an earlier hit may still run (a body without an animation component dies
    // within the killing hit, often less than 130 ms after the hit before): it ends here, or its
    // end would switch the body back to its own material for the rest of the fade.
    m_hurtFlashTimer = -1;
    m_owner->SwitchMaterials(m_deathMaterialSet, false);
    m_owner->SetMaterialsParamf(m_deathMaterialSet, "BlendFactor", -0.2f);
    m_deathFadeTimer = DEATH_FADE_MS;
}

void CHealthComponent::SpawnPowerUp()
{
    const CComponentHealth* record = GetRecord();
    CWeaponManager* weapons = CWeaponManager::GetInstance();
    if (record == nullptr || !record->m_dropsPowerUp || m_owner == nullptr || weapons == nullptr)
        return;
    // The cap of drops is kept by the zone the body lies in (its count is saved with the zone
    // and lowered when a pick-up of it is taken). A body in no zone has no count to keep under
    // the cap, and its pick-up would lie in no room: it drops nothing, rather than without limit.
    CZone* zone = m_owner->GetZone();
    if (zone == nullptr || zone->m_powerUpCount >= MAX_DROPS_PER_ZONE)
        return;

    // The draw runs over the plain total while the walk weighs each weapon by its missing
    // ammunition: the fuller the player's weapons, the likelier nothing drops.
    int total = 0;
    for (int i = 0; i < weapons->GetWeaponCount(); ++i) {
        const CWeaponComponent* w = weapons->GetEntry(i).component;
        if (w != nullptr && weapons->IsAvailable(i))
            total += w->GetPowerUpProbability();
    }
    const int r = random(total);
    float accumulator = 0.0f;
    for (int i = 0; i < weapons->GetWeaponCount(); ++i) {
        CWeaponComponent* w = weapons->GetEntry(i).component;
        if (w == nullptr || !weapons->IsAvailable(i))
            continue;
        const int maxReserve = w->GetMaxAmo();
        const float share = maxReserve != 0 ? (static_cast<float>(maxReserve) - static_cast<float>(w->GetReserveAmmo(0))) /
                                                  static_cast<float>(maxReserve)
                                            : 0.0f;
        accumulator += static_cast<float>(w->GetPowerUpProbability()) * share;
        if (!(static_cast<float>(r) < accumulator))
            continue;
        CGameObject* drop = w->GetPowerUp();
        if (drop == nullptr)
            continue;
        drop->ResetObject();
        drop->Init(nullptr);
        HealthDropToGround(drop, m_owner);
        ++zone->m_powerUpCount;
        return;
    }
}

void CHealthComponent::MP_SpawnPowerUp()
{
    // Spawns nothing: kept as the host's step of a death beside MP_DropFlag, it is empty. The
    // match's rules leave a dead player's weapon on the ground below where it died when they
    // decide the death (MpManager::ApplyDeath on the host), once per death whichever way it came
    // (none in a freeze game, where players are frozen rather than killed), with the dropped id
    // and message every device needs; nothing more is dropped here.
}

void CHealthComponent::MP_DropFlag()
{
    ICombatMatch& match = CombatMatch();
    MpManager* manager = MpManager::Singleton;
    if (!match.IsCaptureTheFlag() || manager == nullptr || m_owner == nullptr)
        return;
    const int id = match.PlayerIdOf(m_owner);
    MpPlayer* player = id >= 0 ? manager->GetPlayer(id) : nullptr;
    if (player == nullptr || player->m_carriedFlag <= 0)
        return;
    MpMatchObjects& objects = manager->GetMatchObjects();
    CGameObject* flag = objects.Find(player->m_carriedFlag);
    if (flag == nullptr)
        return;
    // The flag falls where its carrier died: onto the ground below, or, over a pit without
    // ground, back to its home. It is reset first, as every client resets its copy when it hears
    // of the drop: back in its home zone, its components and clock renewed, before it is placed.
    // A carrier that is another device's player hung the flag under its body's bone and keeps a
    // pointer to it; that pointer is forgotten here, as the flag leaves the body for the scene's
    // root, so the dead player no longer names a flag that lies on the ground.
    if (RemotePlayerComponent* remote = player->GetRemoteComponent())
        remote->DropFlag();
    flag->ResetObject();
    MpMatchObjects::PutBackInScene(flag);
    vantry::core::vector3df position = m_owner->GetPosition();
    vantry::core::vector3df hit;
    vantry::core::triangle3df triangle;
    CLevel* level = CLevel::GetLevel();
    if (level != nullptr &&
        level->RayCollision(m_owner->GetPosition(), vantry::core::vector3df(0.0f, 0.0f, -10000.0f), hit, triangle, nullptr))
        position = hit;
    else
        position = objects.GetFlagHome(flag->GetID() == objects.GetFlagId(1) ? 1 : 2);
    // Placed, then enabled, then its carrier cleared: the order in which every client applies
    // the drop message (MpManager::ApplyFlagMessage), so the host's flag goes through the same
    // steps as the clients' copies. The order is not neutral: the reset gives the flag its home
    // zone but leaves its position (where it was taken, or the origin under a remote carrier's
    // bone), placing it may carry it through a portal into another zone, and the enable wakes
    // its components only when the zone it is in by then is active. A flag that another device's
    // player carried was enabled again as it was hung under that player's body
    // (RemotePlayerComponent::AddFlag): for it the enable changes nothing.
    flag->SetPosition(position);
    flag->Enable(true);
    // A flag without a carrier already holds -1, so clearing it whether or not it had one ends
    // the same.
    if (auto* component = dynamic_cast<CFlagComponent*>(flag->GetComponent(CFlagComponent::TYPE)))
        component->SetCarrier(-1);
    player->m_carriedFlag = 0;
    manager->MP_ServerAddFlagMessage(flag->GetID(), id, false, position);
}

void CHealthComponent::MP_SetMaxHealth()
{
    // Perk 2 raises the maximum by its parameter in percent.
    const CComponentHealth* record = GetRecord();
    if (record != nullptr) {
        const auto* perks =
            m_owner != nullptr ? dynamic_cast<const MPPerksComponent*>(m_owner->GetComponent(MPPerksComponent::TYPE)) : nullptr;
        const int healthPerk = 2;
        if (perks != nullptr && perks->IsPerkActive(healthPerk))
            m_maxHealth = record->m_maxHealth * (1.0f + perks->GetPerkValue(healthPerk) / 100.0f);
        else
            m_maxHealth = record->m_maxHealth;
    }
    m_health = m_maxHealth;
    m_matchDead = false;
}

void CHealthComponent::MP_FreezePlayer(bool freeze)
{
    if (m_paralyzeMaterialSet < 0 || m_owner == nullptr)
        return;
    if (freeze) {
        m_owner->SwitchMaterials(0, false);
        m_hurtFlashTimer = -1;
        m_paralyzeTime = GetParalyzeDuration();
        m_owner->SwitchMaterials(m_paralyzeMaterialSet, false);
        m_owner->SetMaterialsParamf(m_paralyzeMaterialSet, "TexFactorY", -0.5f);
    } else {
        m_paralyzeTime = -1;
        m_owner->SwitchMaterials(0, false);
    }
}
