// EvGrenadeExplode (bus event 38): an explosion at a point. Targetable components take the
// damage; grenades, exploding projectiles, thrown objects, enemies and damage emitters raise
// it. The fields keep their order; the two object fields are pointers of the host's size.
#pragma once

#include "engine/core/vector3d.h"
#include "game/app/IEvent.h"

#include <cstdint>

class CGameObject;

class EvGrenadeExplode final : public IEvent
{
public:
    static constexpr unsigned int TYPE = 38;

    EvGrenadeExplode() : IEvent(TYPE) {}
    int GetSize() const override { return sizeof(*this); }

    vantry::core::vector3df m_centre{0.0f, 0.0f, 0.0f};
    float m_damage = 0.0f;
    float m_radius = 0.0f;
    std::uint8_t m_flash = 0;
    std::int16_t m_flashDuration = 0;     // ms
    CGameObject* m_source = nullptr;      // the grenade or projectile; may be null
    CGameObject* m_attacker = nullptr;    // may be null
    std::int32_t m_weaponId = -1;         // names no weapon until the raiser sets it
    std::int8_t m_playerIndex = -1;       // the attacker's index in a match, -1 outside one
    std::int32_t m_damageType = 0;
    vantry::core::vector3df m_direction{0.0f, 0.0f, 0.0f};
};
EVENT_FITS_SLOT(EvGrenadeExplode);
