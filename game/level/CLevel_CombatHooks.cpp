// What the weapons ask of the running level: the modifiers of the upgrades the player bought,
// the HUD's shake that each of the player's shots starts, and whether a melee position around a
// target is free of the other enemies' bodies (the level's AI controller). The level installs
// them when it starts and takes them back when it goes.
#include "game/level/CLevel.h"

#include "game/ai/CAIController.h"
#include "game/player/CUpgradesManager.h"
#include "game/weapons/CombatMatch.h"

namespace {

float LevelCombatUpgradeModifier(int type)
{
    if (CUpgradesManager::Singleton == nullptr || type < 0 || type > 255)
        return 1.0f;
    return CUpgradesManager::Singleton->GetUpgradeModifier(static_cast<unsigned char>(type));
}

void LevelCombatHudShake(int ms, float amplitude)
{
    if (CLevel* level = CLevel::GetLevel())
        level->ShakeHud(ms, amplitude);
}

bool LevelCombatPositionSafe(CGameObject* target, const vantry::core::vector3df& position)
{
    CLevel* level = CLevel::GetLevel();
    const CAIController* ai = level != nullptr ? level->GetAIController() : nullptr;
    return ai == nullptr || ai->IsPositionSafe(target, position, nullptr);
}

} // namespace

void CLevel::InstallCombatHooks(bool install)
{
    SetCombatUpgradeModifiers(install ? &LevelCombatUpgradeModifier : nullptr);
    SetCombatHudShake(install ? &LevelCombatHudShake : nullptr);
    SetCombatPositionSafety(install ? &LevelCombatPositionSafe : nullptr);
}
