// The level's pick-ups in a match: the weapon a dead player leaves behind, who takes a pick-up,
// and the messages that show and remove them on every device. The host decides; clients
// follow its messages (types 29 and 32).
#include "game/multiplayer/MpManager.h"

#include "engine/core/os.h"
#include "game/multiplayer/MpLevelEffects.h"
#include "game/multiplayer/MpMessages.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/multiplayer/RemotePlayerComponent.h"
#include "game/objects/CGameObject.h"
#include "game/player/CPowerUpComponent.h"

#include <algorithm>
#include <vector>

namespace {

CPowerUpComponent* PickUpOf(const CGameObject* object)
{
    return object != nullptr ? dynamic_cast<CPowerUpComponent*>(object->GetComponent(CPowerUpComponent::TYPE))
                             : nullptr;
}

// A record value in a field of the message's width: -1 (none) and values past it read as
// all ones, so nobody mistakes them for a real id.
std::uint16_t PickUpField16(int value)
{
    return value >= 0 && value <= 0xFFFF ? std::uint16_t(value) : std::uint16_t(0xFFFF);
}

} // namespace

void MpManager::MP_ServerAddPowerUpMessage(const CGameObject* object, int device)
{
    if (object == nullptr)
        return;
    MpPowerup m;
    m.object = object->GetID();
    m.enabled = object->IsEnabled() ? 1 : 0;
    if (const CPowerUpComponent* pickUp = PickUpOf(object)) {
        m.weapon = PickUpField16(pickUp->GetWeapon());
        // Ammo is held to the byte rather than cut to its low bits: a pick-up of 300 rounds would
        // otherwise read as 44, and one of 256 as none.
        m.ammo = std::uint8_t(pickUp->GetAmmo() < 0 ? 0 : pickUp->GetAmmo() > 255 ? 255 : pickUp->GetAmmo());
        m.power = PickUpField16(pickUp->GetPower());
    }
    m.position = m_levelBox.ToShort(object->GetPosition());
    if (device < 0)
        MP_AddCommand(m);
    else
        MP_AddToForwarded(m, device);
}

CGameObject* MpManager::MP_ServerDropWeapon(int victim)
{
    CGameObject* pickUp = MpLevelEffects::DropWeapon(*this, victim);
    if (pickUp == nullptr)
        return nullptr;
    MP_ServerAddPowerUpMessage(pickUp, -1);
    m_matchObjects.AddDropped(pickUp->GetID(), vantry::os::Timer::getRealTime());
    return pickUp;
}

void MpManager::ApplyPickUpTaken(int player, CGameObject* object)
{
    CPowerUpComponent* pickUp = PickUpOf(object);
    MpPlayer* p = GetPlayer(player);
    if (pickUp == nullptr || p == nullptr || p->GetObject() == nullptr)
        return;
    // The host judges the player's shots by the weapons it can hold: this one too from now on.
    std::vector<int>& held = p->m_pickedUpWeapons;
    if (IsServer() && pickUp->GetWeapon() > 0 && !pickUp->IsAmmoOnly() &&
        std::find(held.begin(), held.end(), pickUp->GetWeapon()) == held.end())
        held.push_back(pickUp->GetWeapon());
    // The pick-up's match consumption applies it on every device: on the taker's own device the
    // weapon, ammunition or power with its notice and sound, on the others the weapon and
    // ammunition of the taker's drawn copy; the pick-up goes away unless it is a weapon that
    // stays in place; on the host it also sends the consumed-pick-up message and queues the
    // regeneration of a placed pick-up that has one. Two takes change nothing at all (the
    // pick-up stays enabled, and a host sends no message for it): one with neither weapon nor
    // power by a player of another device, and one without a weapon (id 0 or less) by this
    // device's player when that player holds no slot for its power.
    pickUp->ConsumePowerUpMp(p->GetObject(), player);
}

void MpManager::MP_ServerUpdatePickUps(std::uint32_t now)
{
    IMpMatchLevel* level = MpLevelEffects::Level();
    if (level == nullptr)
        return;
    for (int id : m_matchObjects.TakeExpiredDrops(now)) {
        CGameObject* object = level->FindObject(id);
        if (object == nullptr)
            continue;
        object->Enable(false);
        MP_ServerAddPowerUpMessage(object, -1);
        object->ReqInvalidate();
    }
    for (CGameObject* object : level->PickUps()) {
        const CPowerUpComponent* pickUp = PickUpOf(object);
        if (pickUp == nullptr || !object->IsEnabled())
            continue;
        for (int id = 0; id < MAX_PLAYERS; ++id) {
            const MpPlayer* p = GetPlayer(id);
            const CGameObject* body = p != nullptr ? p->GetObject() : nullptr;
            if (body == nullptr || !MP_IsPlayerAssigned(id) || p->m_dead || !body->IsEnabled())
                continue;
            // Strictly inside the pick-up's radius plus the player's, as a single player takes it.
            const float reach = float(pickUp->GetRadius()) + body->GetRadius();
            if (!(object->GetPosition().getDistanceFromSQ(body->GetPosition()) < reach * reach))
                continue;
            // The consumption announces itself (the host's closing step).
            m_matchObjects.RemoveDropped(object->GetID());
            ApplyPickUpTaken(id, object);
            break;
        }
    }
}
