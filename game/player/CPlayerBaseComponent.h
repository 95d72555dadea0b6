// CPlayerBaseComponent (type 31): what every player mode shares: health regeneration, the
// hit-direction flash and low-shield warning when damage arrives, the hurt, death and low-shield
// sounds, and the path waypoint the player is guided to. It does no work in its own Update: the
// enabled mode calls UpdateBase every frame and ReceiveDamage from its damage handling.
// "Shield" is the player's health. Main thread only.
#pragma once

#include "engine/core/vector3d.h"
#include "game/objects/IComponent.h"
#include "game/objects/PlayerRecords.h"
#include "game/sound/SoundId.h"

#include <vector>

struct CDamage;
class CHealthComponent;
class CWayPointObject;

class CPlayerBaseComponent : public IComponent
{
public:
    static constexpr int TYPE = 31;
    // Interface effect shown for a hit: 8 = no direction (red), 9 front ... 13 behind ... 16.
    static constexpr int INDICATOR_NO_DIRECTION = 8;

    explicit CPlayerBaseComponent(CGameObject* owner);
    int GetType() const override { return TYPE; }
    bool Load(CMemoryStream* stream) override { return m_record.Load(stream, m_template); }
    void Init() override;
    void Update(int) override {}
    void OnEvent(int, const void*) override {}
    void ResetComponent() override { m_damaged = true; }
    void SaveSave(CMemoryStream* stream) override;
    void SaveLoad(CMemoryStream* stream) override;

    void UpdateBase(int frameMs);
    void ReceiveDamage(const CDamage& damage);
    void StopHealthRegeneration();
    void RegenerateHealth(int frameMs);
    void UpdateTrophy();
    void UpdateCurrentWayPoint();
    void PlayHurtSound();
    void PlayDeathSound();
    void StopLowShieldSound();

    // The indicator of a hit from `direction` on an owner facing `forward` (only x and y are
    // used): 8 for a zero direction, else 9 (front) to 16 clockwise in 45-degree sectors.
    static int HitIndicator(const vantry::core::vector3df& forward, const vantry::core::vector3df& direction);
    // The next of n sounds: a random index, moved on by one when it repeats `last`; -1 when
    // n is 0 (an empty list plays nothing).
    static int PickSound(int n, int last);

    // For the modes that hand all damage to the base: the damage a health event carries (hurt,
    // hurt in cooldown, dead), or null for other events and events without data.
    static const CDamage* DamageOfHealthEvent(int event, const void* data);
    // Hands damage to the base of a living owner; nothing without an owner, a living one or a
    // base.
    static void PassDamageToBase(CGameObject* owner, const CDamage& damage);
    // Makes listener hear the hurt and death events of the owner's health component; nothing
    // without an owner or a health component.
    static void ListenToHealth(CGameObject* owner, IComponent* listener);

    // Regeneration factors of the settings' difficulty (1 without a difficulty record).
    float RegenRateFactor() const;
    float RegenDelayFactor() const;
    const CComponentPlayerBaseComponent* GetRecord() const { return m_record.Get(); }

    CWayPointObject* m_currentWayPoint = nullptr;
    bool m_damaged = false;
    int m_regenTimer = 0;
    std::vector<SoundId> m_hurtSounds;
    std::vector<SoundId> m_deathSounds;
    SoundEmitterId m_lastHurtHandle = -1;
    int m_lastHurtSound = -1;
    SoundId m_regenSound = nullptr;
    SoundId m_lowShieldSound = nullptr;
    bool m_lowShield = false;
    // The last interface effect a hit started (the HUD shows it).
    int m_lastIndicator = -1;

private:
    CHealthComponent* Health() const;
    int RegenDelay() const;

    TComponentRecord<CComponentPlayerBaseComponent> m_record;
};
