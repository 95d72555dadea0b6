#include "game/weapons/CombatMatch.h"

#include "game/app/CGameSettings.h"
#include "game/level/CLevel.h"
#include "game/multiplayer/MpManager.h"

namespace {

class CDefaultCombatMatch final : public ICombatMatch
{
public:
    bool IsMatch() const override { return MpManager::Singleton != nullptr && MpManager::Singleton->IsMultiplayerGame(); }
    bool FriendlyFire() const override
    {
        return MpManager::Singleton != nullptr && MpManager::Singleton->m_gameDetails.friendlyFire;
    }
};

CDefaultCombatMatch s_defaultCombatMatch;
ICombatMatch* s_combatMatch = nullptr;
float (*s_upgradeModifier)(int) = nullptr;
CGameObjectManager* s_objectManager = nullptr;
bool (*s_positionSafe)(CGameObject*, const vantry::core::vector3df&) = nullptr;
void (*s_hudShake)(int, float) = nullptr;

} // namespace

ICombatMatch& CombatMatch()
{
    return s_combatMatch != nullptr ? *s_combatMatch : s_defaultCombatMatch;
}

void SetCombatMatch(ICombatMatch* match)
{
    s_combatMatch = match;
}

float CombatUpgradeModifier(int type)
{
    return s_upgradeModifier != nullptr ? s_upgradeModifier(type) : 1.0f;
}

void SetCombatUpgradeModifiers(float (*modifier)(int type))
{
    s_upgradeModifier = modifier;
}

bool CombatGodMode()
{
    return CGameSettings::Singleton != nullptr && CGameSettings::Singleton->m_cheats;
}

void CombatShakeHud(int ms, float amplitude)
{
    if (s_hudShake != nullptr)
        s_hudShake(ms, amplitude);
}

void SetCombatHudShake(void (*shake)(int ms, float amplitude))
{
    s_hudShake = shake;
}

bool CombatIsPositionSafe(CGameObject* target, const vantry::core::vector3df& position)
{
    return s_positionSafe == nullptr || s_positionSafe(target, position);
}

void SetCombatPositionSafety(bool (*safe)(CGameObject* target, const vantry::core::vector3df& position))
{
    s_positionSafe = safe;
}

CGameObjectManager* CombatObjectManager()
{
    if (s_objectManager != nullptr)
        return s_objectManager;
    CLevel* level = CLevel::GetLevel();
    return level != nullptr ? level->GetObjectManager() : nullptr;
}

void SetCombatObjectManager(CGameObjectManager* manager)
{
    s_objectManager = manager;
}

bool CombatAcceptRemoteLaunch(const vantry::core::vector3df& senderPosition, const vantry::core::vector3df& start,
                              bool senderHoldsWeapon)
{
    if (!senderHoldsWeapon)
        return false;
    const float reach2 = REMOTE_LAUNCH_REACH * REMOTE_LAUNCH_REACH;
    // NaN coordinates fail the comparison and are refused with it.
    return (start - senderPosition).getLengthSQ() <= reach2;
}
