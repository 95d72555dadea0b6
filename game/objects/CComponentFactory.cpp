/*
 * Turns a component type id into a new runtime component, and answers which ids have one. The
 * answers come from one constant table of id, class name and creation function: CreateComponent
 * and GetComponentClassName look a row up through Find, while GetComponentTypes walks the table
 * directly. A created component gets its owner through its constructor and its record pointer
 * afterwards, through SetTemplate. The table never changes, so the calls need no set order.
 */
#include "game/objects/CComponentFactory.h"

#include "game/ai/CAIComponent.h"
#include "game/ai/CAlienBossAIComponent.h"
#include "game/ai/CAlienCommanderAIComponent.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/ai/CCannonAIComponent.h"
#include "game/ai/CDoorAIComponent.h"
#include "game/ai/CDroneAIComponent.h"
#include "game/ai/CElevatorAIComponent.h"
#include "game/ai/CFireTrailAIComponent.h"
#include "game/ai/CGroupComponent.h"
#include "game/ai/CGruntAIComponent.h"
#include "game/ai/CJumpComponent.h"
#include "game/ai/CLaserTurretAIComponent.h"
#include "game/ai/CMachineGunAIComponent.h"
#include "game/ai/CMechAIComponent.h"
#include "game/ai/CMotionComponent.h"
#include "game/ai/CNPCComponent.h"
#include "game/ai/CNPCStaticComponent.h"
#include "game/ai/CNPCWeaponComponent.h"
#include "game/ai/CTentacleAIComponent.h"
#include "game/ai/CThrowMotionComponent.h"
#include "game/ai/CThrowableComponent.h"
#include "game/collision/CActorsCollisionComponent.h"
#include "game/collision/CCollisionComponent.h"
#include "game/level/CCinematicComponent.h"
#include "game/multiplayer/CFlagComponent.h"
#include "game/multiplayer/CHomeBaseComponent.h"
#include "game/multiplayer/CMpGameModeComponent.h"
#include "game/multiplayer/CMpPowerUpComponent.h"
#include "game/multiplayer/MPPerksComponent.h"
#include "game/multiplayer/RemotePlayerComponent.h"
#include "game/multiplayer/RemoteWeaponComponent.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CBreakableComponent.h"
#include "game/objects/CEffectComponent.h"
#include "game/objects/CInteractiveComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CDamageEmitterComponent.h"
#include "game/objects/CSoundEmitterComponent.h"
#include "game/objects/CTeleportComponent.h"
#include "game/objects/CRunScriptComponent.h"
#include "game/objects/CLightComponent.h"
#include "game/objects/CShapeNodeComponents.h"
#include "game/objects/CTriggerComponent.h"
#include "game/objects/CSpawnManager.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/player/CCarAIComponent.h"
#include "game/player/CCarPhysicsComponent.h"
#include "game/player/CJumpPadComponent.h"
#include "game/player/CPlayerBaseComponent.h"
#include "game/player/CPlayerBikeComponent.h"
#include "game/player/CPlayerCarComponent.h"
#include "game/player/CPlayerCaughtComponent.h"
#include "game/player/CPlayerControlledFlyComponent.h"
#include "game/player/CPlayerMachineGunComponent.h"
#include "game/player/CPlayerMechComponent.h"
#include "game/player/CPowerUpComponent.h"
#include "game/player/CUpgradeObjectComponent.h"
#include "game/player/PlayerComponent.h"
#include "game/weapons/CGrenadeComponent.h"
#include "game/weapons/CGrenadeTriggerComponent.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CProjectileComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "game/weapons/CWeaponComponent.h"

namespace {

using Create = IComponent* (*)(CGameObject*);

// Gives the constructors one signature that Create can point to, since C++ has no pointer to a
// constructor. C must convert to IComponent* and be constructible from a CGameObject*, or its row
// does not compile.
template <class C>
IComponent* Make(CGameObject* owner)
{
    return new C(owner);
}

struct SFactoryEntry
{
    // The type id that Find compares; it has to be unique, because the search stops at the first
    // match.
    int type;
    // Points to a string literal, so a name handed out by GetComponentClassName stays valid for
    // the whole run and is not freed by the caller.
    const char* name;
    // Not null in any row, as each takes the address of a Make instance; CreateComponent calls it
    // without a check.
    Create create;
};

// Rows stand in increasing id order with gaps, for example 18 and then 20. GetComponentTypes
// copies the ids as they stand, and its header promises that order. A new row needs the include of
// its class, a new count in the static_assert below and, for an id outside 5 to 112, wider bounds
// in Find.
const SFactoryEntry kTable[] = {
    {5, "CTriggerComponent", &Make<CTriggerComponent>},
    {8, "CAnimationComponent", &Make<CAnimationComponent>},
    {9, "CCollisionComponent", &Make<CCollisionComponent>},
    {10, "CLightComponent", &Make<CLightComponent>},
    {11, "CActorsCollisionComponent", &Make<CActorsCollisionComponent>},
    {12, "CStatesSetComponent", &Make<CStatesSetComponent>},
    {13, "CHealthComponent", &Make<CHealthComponent>},
    {14, "CTargetableComponent", &Make<CTargetableComponent>},
    {15, "CBreakableComponent", &Make<CBreakableComponent>},
    {16, "CMotionComponent", &Make<CMotionComponent>},
    {17, "CRunScriptComponent", &Make<CRunScriptComponent>},
    {18, "CAwarenessComponent", &Make<CAwarenessComponent>},
    {20, "CThrowableComponent", &Make<CThrowableComponent>},
    {21, "CGruntAIComponent", &Make<CGruntAIComponent>},
    {23, "CAlienCommanderAIComponent", &Make<CAlienCommanderAIComponent>},
    {25, "CAlienBossAIComponent", &Make<CAlienBossAIComponent>},
    {26, "CMechAIComponent", &Make<CMechAIComponent>},
    {27, "CJumpComponent", &Make<CJumpComponent>},
    {28, "CGrenadeComponent", &Make<CGrenadeComponent>},
    {29, "CGroupComponent", &Make<CGroupComponent>},
    {30, "CProjectileComponent", &Make<CProjectileComponent>},
    {31, "CPlayerBaseComponent", &Make<CPlayerBaseComponent>},
    {32, "PlayerComponent", &Make<PlayerComponent>},
    {33, "RemoteWeaponComponent", &Make<RemoteWeaponComponent>},
    {34, "RemotePlayerComponent", &Make<RemotePlayerComponent>},
    {36, "CPlayerBikeComponent", &Make<CPlayerBikeComponent>},
    {37, "CPlayerBikeConfig", &Make<CPlayerBikeConfig>},
    {38, "CPlayerCaughtComponent", &Make<CPlayerCaughtComponent>},
    {39, "CPlayerCarComponent", &Make<CPlayerCarComponent>},
    {40, "CPlayerMachineGunComponent", &Make<CPlayerMachineGunComponent>},
    {41, "CPlayerMechComponent", &Make<CPlayerMechComponent>},
    {42, "CPlayerControlledFlyComponent", &Make<CPlayerControlledFlyComponent>},
    {44, "MPPerksComponent", &Make<MPPerksComponent>},
    {45, "CThrowMotionComponent", &Make<CThrowMotionComponent>},
    {46, "CFireTrailAIComponent", &Make<CFireTrailAIComponent>},
    {50, "CDroneAIComponent", &Make<CDroneAIComponent>},
    {51, "CLaserTurretAIComponent", &Make<CLaserTurretAIComponent>},
    {52, "CCannonAIComponent", &Make<CCannonAIComponent>},
    {53, "CCinematicComponent", &Make<CCinematicComponent>},
    {54, "CTentacleAIComponent", &Make<CTentacleAIComponent>},
    {55, "CMachineGunAIComponent", &Make<CMachineGunAIComponent>},
    {56, "CInteractiveComponent", &Make<CInteractiveComponent>},
    {58, "CWeaponComponent", &Make<CWeaponComponent>},
    {59, "CNPCWeaponComponent", &Make<CNPCWeaponComponent>},
    {61, "CPowerUpComponent", &Make<CPowerUpComponent>},
    {62, "CNPCComponent", &Make<CNPCComponent>},
    {64, "CNPCStaticComponent", &Make<CNPCStaticComponent>},
    {65, "CAIComponent", &Make<CAIComponent>},
    {69, "CCarPhysicsComponent", &Make<CCarPhysicsComponent>},
    {70, "CCarAIComponent", &Make<CCarAIComponent>},
    {73, "CDoorAIComponent", &Make<CDoorAIComponent>},
    {74, "CSpawnManager", &Make<CSpawnManager>},
    {75, "CElevatorAIComponent", &Make<CElevatorAIComponent>},
    {76, "CJumpPadComponent", &Make<CJumpPadComponent>},
    {77, "CTeleportComponent", &Make<CTeleportComponent>},
    {78, "CSoundEmitterComponent", &Make<CSoundEmitterComponent>},
    {79, "CFlagComponent", &Make<CFlagComponent>},
    {80, "CHomeBaseComponent", &Make<CHomeBaseComponent>},
    {81, "CDamageEmitterComponent", &Make<CDamageEmitterComponent>},
    {91, "CUpgradeObjectComponent", &Make<CUpgradeObjectComponent>},
    {94, "CMpPowerUpComponent", &Make<CMpPowerUpComponent>},
    {95, "CMpGameModeComponent", &Make<CMpGameModeComponent>},
    {96, "CGrenadeDataComponent", &Make<CGrenadeDataComponent>},
    {97, "CGrenadeTriggerComponent", &Make<CGrenadeTriggerComponent>},
    {105, "CBoxNodeComponent", &Make<CBoxNodeComponent>},
    {106, "CPlaneNodeComponent", &Make<CPlaneNodeComponent>},
    {107, "CCylinderNodeComponent", &Make<CCylinderNodeComponent>},
    {112, "CEffectComponent", &Make<CEffectComponent>},
};
// Stops the build when a row is added or lost without the count being changed with it. It checks
// the count only: a repeated id or a wrong order would pass.
static_assert(sizeof(kTable) / sizeof(kTable[0]) == 68, "the factory knows 68 component classes");

// Returns a pointer into the constant table, so it stays valid and is not owned by the caller;
// null means that the id has no runtime component.
const SFactoryEntry* Find(int type)
{
    // The bounds are the first and last ids of the table, so an id such as 4 or 113 is refused
    // without a search. A row outside them would be listed by GetComponentTypes yet not found
    // here.
    if (type < 5 || type > 112)
        return nullptr;
    for (const SFactoryEntry& e : kTable) {
        if (e.type == type)
            return &e;
    }
    // Reached for an id in one of the gaps, such as 19 or 57.
    return nullptr;
}

} // namespace

// Creates and prepares a component but does not itself put it in the owner's list: that takes a
// call of CGameObject::AddComponent, after which the object deletes it.
IComponent* CComponentFactory::CreateComponent(int type, CGameObject* owner, const void* record)
{
    const SFactoryEntry* entry = Find(type);
    if (entry == nullptr)
        return nullptr;
    // The constructor may already use the owner, as CDamageEmitterComponent's does to add itself
    // as a listener, so owner must not be null for such a type.
    IComponent* component = entry->create(owner);
    // Set after construction and so not available in constructors; CDamageEmitterComponent and
    // CEffectComponent read m_template later, in Load. The record pointer is passed on unchecked,
    // null included.
    component->SetTemplate(record);
    return component;
}

const char* CComponentFactory::GetComponentClassName(int type)
{
    const SFactoryEntry* entry = Find(type);
    return entry != nullptr ? entry->name : nullptr;
}

std::vector<int> CComponentFactory::GetComponentTypes()
{
    std::vector<int> types;
    types.reserve(sizeof(kTable) / sizeof(kTable[0]));
    for (const SFactoryEntry& e : kTable)
        types.push_back(e.type);
    return types;
}
