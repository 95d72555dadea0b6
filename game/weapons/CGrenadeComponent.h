// CGrenadeComponent (type 28): hand grenades, mines and the grenades of traps. Thrown with its
// own simple physics (flies, bounces at half speed or sticks, spins, explodes when its fuse
// runs out) or, by enemies, along the jump curve of the object's jump component. In flight it
// announces each step with EvGrenadeTravel; a target it touches answers with EvGrenadeHit and
// the grenade explodes with EvGrenadeExplode. Sticky grenades are mines: they wait for their
// fuse, their owner's EvDetonate or a match's EvRemoveMinesMp. Main thread only.
#pragma once

#include "engine/core/quaternion.h"
#include "engine/core/vector3d.h"
#include "game/app/IEventRecv.h"
#include "game/objects/IComponent.h"

#include <vector>

class CComponentGrenade;
class CGameObject;

class CGrenadeComponent : public IComponent, public IEventRecv
{
public:
    static constexpr int TYPE = 28;
    enum EState { STATE_IDLE = 0, STATE_CARRIED = 1, STATE_FLYING = 2, STATE_STUCK = 3 };
    // Fall acceleration, units per ms squared.
    static constexpr float GRAVITY = 0.00080000004f;
    // A bounce leaves the wall this far in front of the hit point.
    static constexpr float BOUNCE_STAND_OFF = 5.0f;

    explicit CGrenadeComponent(CGameObject* owner);
    ~CGrenadeComponent() override;

    int GetType() const override { return TYPE; }
    bool Load(CMemoryStream* stream) override;
    void Init() override;
    void ResetComponent() override {}
    void Update(int dt) override;
    void onEvent(const IEvent* event, const EventManager* manager) override;
    // "throw": direction x, y, z and extra velocity x, y, z (Integer values in thousandths, or
    // Real values), then optionally the thrower (Object) and the pool id (Integer); a real throw.
    void OnScriptEvent(const IC_Event_Script_Event& event) override;

    int GetDamageRadius() const;
    bool IsSticky() const;
    // A real throw from the object's node; thrower may be null.
    void StartRealThrow(const vantry::core::vector3df& direction, const vantry::core::vector3df& extraVelocity,
                        CGameObject* thrower, int type, int weaponId);
    // A remote player's throw replayed; time is the match time of the throw. The catch-up is
    // capped by the sender's measured latency.
    void StartThrowSimulate(const vantry::core::vector3df& position, const vantry::core::vector3df& direction,
                            const vantry::core::vector3df& extraVelocity, int time, int playerIndex);
    // An enemy's throw along the jump curve of the object's jump component.
    void StartThrow(const vantry::core::vector3df& from, const vantry::core::vector3df& to);
    void StartExplode();

    // The bounce: `to` moves back to BOUNCE_STAND_OFF before the hit along the step, and the
    // velocity is mirrored about the unit normal at half its length.
    static void ReflectOffWall(const vantry::core::vector3df& from, vantry::core::vector3df& to,
                               const vantry::core::vector3df& hit, const vantry::core::vector3df& normal,
                               vantry::core::vector3df& velocity);

    int GetState() const { return m_state; }
    int GetFuseTimer() const { return m_fuseTimer; }
    float GetSpeed() const { return m_speed; }
    const vantry::core::vector3df& GetVelocity() const { return m_velocity; }
    CGameObject* GetThrower() const { return m_thrower; }
    int GetKillCount() const { return m_killCount; }
    void AddKill() { ++m_killCount; }
    int GetPlayerIndex() const { return m_playerIndex; }
    const CComponentGrenade* GetRecord() const;

private:
    void BeginFlight(const vantry::core::vector3df& direction, const vantry::core::vector3df& extraVelocity);
    void NewSpin(int minAngle, int maxAngle);
    void RaiseTravel(const vantry::core::vector3df& from, const vantry::core::vector3df& to);
    void PlayAt(void* sound, const vantry::core::vector3df& where);
    // The bounce off a surface that neither stops nor sets off the grenade: the step end moves
    // back before the hit and the velocity mirrors (ReflectOffWall), a new spin, and the first
    // contact's or the bounce's sound while it still moves.
    void ChangeDirection(const vantry::core::vector3df& previous, vantry::core::vector3df& p,
                         const vantry::core::vector3df& hit, const vantry::core::vector3df& normal);
    bool IsValid() const;

    struct SRecordHolder;
    SRecordHolder* m_record = nullptr;
    int m_playerIndex = -1;
    int m_killCount = 0;
    CGameObject* m_thrower = nullptr;
    bool m_firstContactDone = false;
    long long m_bounceHandle = -1;
    vantry::core::vector3df m_velocity{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_gravity{0.0f, 0.0f, -GRAVITY};
    vantry::core::quaternion m_spin;
    int m_fuseTimer = -1;
    int m_state = STATE_IDLE;
    float m_speed = 0.0f;
    float m_deceleration = 0.0f;
    int m_weaponId = -1;
};
