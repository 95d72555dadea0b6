// CProjectileComponent (type 30): one pooled shot, the player's or an enemy's. Its record makes
// it a bullet (flies, drawn as a tracer), a ray (resolved at once), a rail shot (resolved at
// once, drawn as a fading trail), a plain flying projectile such as a rocket (may home, may
// explode) or a placed projectile (put at the target; does not fly). While it flies it
// announces each step with EvBulletTravel; targets answer with EvBulletHit; it ends on the
// world, on a target (unless piercing), at the end of its range or life, and may then explode
// with EvGrenadeExplode. Main thread only.
#pragma once

#include "engine/core/triangle3d.h"
#include "engine/core/vector3d.h"
#include "game/app/IEventRecv.h"
#include "game/objects/IComponent.h"
#include "game/weapons/CDamage.h"

#include <vector>

class CCollisionBody;
class CComponentProjectile;
class CGameObject;
struct IC_Event_Script_Event;
namespace vantry {
namespace scene {
class ISceneNode;
} // namespace scene
} // namespace vantry

class CProjectileComponent : public IComponent, public IEventRecv
{
public:
    static constexpr int TYPE = 30;
    // Life of a launched projectile, ms.
    static constexpr int LIFE_MS = 10000;

    explicit CProjectileComponent(CGameObject* owner);
    ~CProjectileComponent() override;

    int GetType() const override { return TYPE; }
    bool Load(CMemoryStream* stream) override;
    void Init() override;
    void ReInit() override;
    void Update(int dt) override;
    void OnEvent(int type, const void* data) override;
    void onEvent(const IEvent* event, const EventManager* manager) override;

    // damageType 2 for ordinary shots; attacker may be null; range in world units; launchTime
    // is match time in ms for the player's shots in a match, else -1.
    void Launch(const vantry::core::vector3df& start, const vantry::core::vector3df& target, int damageType,
                CGameObject* attacker, int weaponId, float range, const vantry::core::vector3df& extraVelocity,
                int launchTime, float damageFactor);
    // The "throw" object command a thrower sends (the paralyze power's object): launched from
    // the node's place in the world along the command's direction, with paralysis damage.
    void Throw(const IC_Event_Script_Event& command);
    // Advances a launched projectile along its path without hit tests.
    void SkipTime(int ms);
    // Ends the flight; impact shows the impact effect.
    void Die(bool impact);

    bool IsBullet() const;
    bool IsRay() const;
    bool IsRailgun() const;
    bool IsPlaced() const;
    bool HasLock() const;
    float GetSpeed() const;  // units per ms
    // Record damage x damage factor; per second for piercing and ray projectiles; divided by
    // the distance flown x the distance factor when that factor is not 0.
    float GetDamage(int dt) const;

    bool IsInFlight() const { return m_inFlight; }
    bool HasHitSomething() const { return m_hitSomething; }
    void SetHomingTarget(CCollisionBody* body) { m_homingTarget = body; }
    // Remote rockets of a match: ms added to a later step, after `delay` updates. The caller
    // caps ms by the sender's measured latency.
    void SetCatchUp(int ms, int delay)
    {
        m_catchUpTime = ms;
        m_catchUpDelay = delay;
    }
    // The same from a peer's claim: the catch-up is capped by the sender's measured latency
    // (negative: unknown, no catch-up), so a client cannot make its rockets skip ahead.
    void SetCatchUpFromPeer(int ms, int delay, int measuredLatencyMs)
    {
        const int cap = measuredLatencyMs > 0 ? measuredLatencyMs : 0;
        SetCatchUp(ms < 0 ? 0 : (ms > cap ? cap : ms), delay < 0 ? 0 : delay);
    }
    const vantry::core::vector3df& GetPosition() const { return m_position; }
    const vantry::core::vector3df& GetPreviousPosition() const { return m_previousPosition; }
    const vantry::core::vector3df& GetDirection() const { return m_direction; }
    const vantry::core::vector3df& GetVelocity() const { return m_velocity; }
    int GetLifeLeft() const { return m_lifeLeft; }
    int GetRailTimeLeft() const { return m_railTimeLeft; }
    float GetLobAngle() const { return m_lobAngle; }
    CGameObject* GetAttacker() const { return m_attacker; }
    int GetWeaponId() const { return m_weaponId; }
    int GetDamageType() const { return m_damageType; }
    // The tracer or rail node made in ReInit, or null.
    vantry::scene::ISceneNode* GetTrailNode() const { return m_trailNode; }

    const CComponentProjectile* GetRecord() const;

private:
    void LaunchBullet(const vantry::core::vector3df& position, const vantry::core::vector3df& target, float speed,
                      float range, const vantry::core::vector3df& extraVelocity, float gravity, int launchTime,
                      float damageFactor);
    bool UpdateBullet(int dt, bool isRay);
    void RaiseTravel(const vantry::core::vector3df& from, const vantry::core::vector3df& to, float damage,
                     bool queued);
    void Orient(const vantry::core::vector3df& direction);
    vantry::core::vector3df EndPoint() const;
    float RailLength() const;

    struct SRecordHolder;
    SRecordHolder* m_record = nullptr;
    int m_catchUpTime = 0;
    int m_catchUpDelay = 0;
    int m_damageType = 0;
    CGameObject* m_attacker = nullptr;
    int m_weaponId = -1;
    vantry::core::vector3df m_scale{1.0f, 1.0f, 1.0f};
    bool m_firstStep = false;
    CCollisionBody* m_homingTarget = nullptr;
    bool m_inFlight = false;
    float m_lobAngle = 0.0f;
    vantry::core::vector3df m_direction{0.0f, 1.0f, 0.0f};
    vantry::core::vector3df m_position{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_previousPosition{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_extraVelocity{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_velocity{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_start{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_target{0.0f, 0.0f, 0.0f};
    vantry::core::triangle3df m_lastTriangle;
    float m_speed = 0.0f;
    int m_lifeLeft = 0;
    float m_gravity = 0.0f;
    int m_clock = -1;
    float m_damageFactor = 1.0f;
    int m_railTimeLeft = 0;
    bool m_hitSomething = false;
    // A hit on the launch's own segment arrives before the shot is in flight: it is kept here
    // (with whether it leaves an impact) and ends the shot as soon as the launch is done, so a
    // stopping shot fired point-blank hits once and flies no further.
    bool m_launching = false;
    bool m_launchHit = false;
    bool m_launchHitImpact = false;
    // Launched by the level's player: the achievements count this shot as fired at launch and,
    // when it ends without a hit, as missed (rays and rails alike, so that the accuracy of a
    // hit-scan weapon is right).
    bool m_playerShot = false;
    float m_range = 10000.0f;
    vantry::scene::ISceneNode* m_trailNode = nullptr;  // held by the scene
};
