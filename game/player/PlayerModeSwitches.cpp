/*
 * The calls find the mode's component on the player, check the other arguments, hand the mode its
 * data and only then enter it. Entry goes through the on-foot component if the player has one, so
 * that the handover is its job. The two calls that send the bike somewhere only feed the bike mode
 * and do not enter it. Nothing is kept here: level, zones and waypoints are looked up anew on each
 * call.
 */
#include "game/player/PlayerModeSwitches.h"

#include "game/level/CLevel.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CWayPointObject.h"
#include "game/player/CPlayerBikeComponent.h"
#include "game/player/CPlayerMachineGunComponent.h"
#include "game/player/CPlayerMechComponent.h"
#include "game/player/PlayerComponent.h"

#include <cmath>

namespace {

template <class T>
T* PlayerModeOf(CGameObject* player)
{
    // The cast also turns an absent component into null, so callers need a single test.
    return player != nullptr ? dynamic_cast<T*>(player->GetComponent(T::TYPE)) : nullptr;
}

void PlayerModeEnter(CGameObject* player, IComponent* mode)
{
    // A player object without the on-foot component has nothing to leave, so the mode is enabled
    // directly.
    if (auto* onFoot = PlayerModeOf<PlayerComponent>(player))
        onFoot->SwitchToMode(mode);
    else
        mode->Enable(true);
}

CWayPointObject* PlayerModeWaypoint(int id)
{
    CLevel* level = CLevel::GetLevel();
    CZonesManager* zones = level != nullptr ? level->GetZonesManager() : nullptr;
    return zones != nullptr ? zones->FindWayPoint(id) : nullptr;
}

} // namespace

namespace PlayerModes {

bool SwitchToMachineGun(CGameObject* player, CGameObject* gun)
{
    auto* mode = PlayerModeOf<CPlayerMachineGunComponent>(player);
    if (mode == nullptr || gun == nullptr)
        return false;
    // The gun is set before entry, so the mode already has it when it is enabled.
    mode->SetMachineGun(gun);
    PlayerModeEnter(player, mode);
    return true;
}

bool SwitchToPlayerBike(CGameObject* player, CGameObject* configObject)
{
    auto* mode = PlayerModeOf<CPlayerBikeComponent>(player);
    if (mode == nullptr)
        return false;
    // Without a config component the switch still succeeds, and Configure is simply not called.
    if (configObject != nullptr)
        if (auto* config = dynamic_cast<CPlayerBikeConfig*>(configObject->GetComponent(CPlayerBikeConfig::TYPE)))
            mode->Configure(config->GetRecord());
    PlayerModeEnter(player, mode);
    return true;
}

bool SetBikeRoad(CGameObject* player, int waypointId)
{
    auto* mode = PlayerModeOf<CPlayerBikeComponent>(player);
    if (mode == nullptr)
        return false;
    // No waypoint of that id: no road.
    mode->SetRoad(PlayerModeWaypoint(waypointId));
    return true;
}

bool PlayerBikeMoveTo(CGameObject* player, int waypointId, float angle, const char* animation)
{
    auto* mode = PlayerModeOf<CPlayerBikeComponent>(player);
    CWayPointObject* w = PlayerModeWaypoint(waypointId);
    if (mode == nullptr || w == nullptr)
        return false;
    const vantry::core::vector3df end(w->m_position[0], w->m_position[1], w->m_position[2]);
    // The angle counts from +y towards +x: 0 arrives along (0, 1, 0), half pi along (1, 0, 0).
    mode->StartMoveTo(end, vantry::core::vector3df(std::sin(angle), std::cos(angle), 0.0f), animation);
    return true;
}

bool SwitchToMech(CGameObject* player, CGameObject* mech)
{
    auto* mode = PlayerModeOf<CPlayerMechComponent>(player);
    if (mode == nullptr || mech == nullptr)
        return false;
    mode->SetMech(mech);
    PlayerModeEnter(player, mode);
    return true;
}

} // namespace PlayerModes
