// CNPCWeaponComponent (type 59): the weapon an NPC carries, on the weapon's own object that
// hangs on the NPC's hand. It fires projectiles from the level's pools (single shots with a
// growing spread, or a fan in one sweep), shows a muzzle flash for a while, plays its fire
// sounds in turn, can prepare a projectile at the muzzle before launching it, and shows a
// laser pointer that slides towards the target and locks on it after a time.
//
// Pooled projectiles always go back to their pool (never deleted here). A projectile is handed
// to LaunchProjectile, which places it at the muzzle facing the aim point and launches its
// projectile component (the weapons'), when it has one, towards that point. A weapon whose
// record asks for a laser gets its beam node when it is activated (under the muzzle, else the
// hand); the aim, the lock and the beam's visibility run only while that node exists. Main
// thread only.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/core/vector3d.h"
#include "engine/video/ITexture.h"
#include "game/objects/IComponent.h"
#include "game/objects/NPCRecords.h"
#include "game/sound/SoundId.h"

#include <vector>

namespace vantry {
namespace scene {
class ISceneNode;
} // namespace scene
} // namespace vantry

class CGameObject;
class CLaserRaySceneNode;
class CProjectileComponent;

class CNPCWeaponComponent : public IComponent
{
public:
    static constexpr int TYPE = 59;

    explicit CNPCWeaponComponent(CGameObject* owner) : IComponent(owner) {}
    ~CNPCWeaponComponent() override;
    int GetType() const override { return TYPE; }

    // Reads the record (or takes the library's) and asks the pools for one projectile.
    bool Load(CMemoryStream* stream) override;
    // Gives the ready and prepared projectiles back to their pool, then CommonInit.
    void Init() override;
    void CommonInit();
    void Update(int ms) override;
    void OnObjActivate() override;
    void OnObjDeactivate() override;

    // False while a weapon that keeps a ready projectile holds none.
    bool CanFire() const;
    void SetTarget(const vantry::core::vector3df* target, const vantry::core::vector3df& offset);
    void UpdateState(bool on);
    // Lock clock 0, not locked, lock time from the aim factor (an aim factor of 1 or less
    // locks at once).
    void ResetTargetLocked();
    void SpawnFire();
    void Fire(const vantry::core::vector3df& target, CGameObject* shooter, int noPitch, const vantry::core::vector3df&,
              CGameObject* targetObject);
    void FireSweep(const vantry::core::vector3df& start, const vantry::core::vector3df& target, CGameObject* shooter,
                   int noPitch, const vantry::core::vector3df&, CGameObject* targetObject);
    void ForceStopFire();
    // The horizontal unit direction from `from` to `to`; (-1, 0, 0) when they coincide
    // horizontally.
    static void GetDirectionNoPitch(const vantry::core::vector3df& from, const vantry::core::vector3df& to,
                                    vantry::core::vector3df& out);

    // A homing projectile (one whose record turns it towards a lock) locks on the first lock
    // point of the target's targetable component; any other projectile, or a target without
    // one, flies as launched.
    static void LockOnTarget(CProjectileComponent* projectile, CGameObject* target);

    // The hand the carrying NPC hangs the weapon on (null to clear).
    void SetAttachNode(vantry::scene::ISceneNode* node) { m_attachNode = node; }
    float GetSpread() const { return m_spread; }
    int GetLockTime() const { return m_lockTime; }
    bool IsLocked() const { return m_locked; }
    const vantry::core::vector3df& GetLaserEnd() const { return m_laserEnd; }
    bool IsLaserOn() const { return m_laserOn; }
    // The beam node, made at activation for a weapon whose record asks for a laser; else null.
    CLaserRaySceneNode* GetLaserNode() const { return m_laserNode; }
    // The record asks for an aiming laser.
    bool HasLaser() const { return m_record && m_record->m_hasLaser; }
    // The distance fire sounds carry: the range, at least 5000.
    float GetSoundDistance() const;
    int GetFireSoundCount() const { return int(m_fireSounds.size()); }
    CComponentNPCWeapon* MutableRecord() { return m_record.Mutable(); }

protected:
    // Sends the projectile from `from` towards `to`. The flight itself belongs to the
    // projectile component; here the projectile is placed and turned.
    virtual void LaunchProjectile(CGameObject* projectile, const vantry::core::vector3df& from,
                                  const vantry::core::vector3df& to, CGameObject* shooter, CGameObject* targetObject);
    // An element of the projectile pool, or null. Tests supply their own.
    virtual CGameObject* TakeProjectile(int templateId);
    // Plays the next fire sound at the position; false when there is none.
    virtual bool PlayFireSound(const vantry::core::vector3df& position, bool unlessPlaying);

private:
    vantry::scene::ISceneNode* MuzzleOrAttach() const { return m_muzzleNode != nullptr ? m_muzzleNode : m_attachNode; }
    bool MuzzlePosition(vantry::core::vector3df& out) const;
    vantry::core::vector3df OwnerNodePosition() const;
    // The projectile to fire: the ready one, the prepared one or a new one.
    CGameObject* NextProjectile();
    void ReturnProjectile(CGameObject*& projectile);
    void UpdateTargetPos(int ms);
    // The beam follows `point` (the target once locked, else the laser end) raised by the
    // target offset.
    void FollowWithBeam(const vantry::core::vector3df* point);
    void UpdateBeamEnd();
    float AimFactor() const;

    TComponentRecord<CComponentNPCWeapon> m_record;
    CGameObject* m_flash = nullptr;
    vantry::scene::ISceneNode* m_muzzleNode = nullptr;
    int m_flashTimer = -1;
    float m_spread = 0.0f;
    std::vector<SoundId> m_fireSounds;
    int m_soundIndex = -1;
    vantry::scene::ISceneNode* m_attachNode = nullptr;
    CGameObject* m_prepared = nullptr;
    CGameObject* m_ready = nullptr;
    CLaserRaySceneNode* m_laserNode = nullptr;  // a reference of our own
    vantry::intrusive_ptr<vantry::video::ITexture> m_laserTexture;
    vantry::core::vector3df m_laserEnd{0.0f, 0.0f, 0.0f};
    // What the beam follows, and the point it is drawn to (that plus the target offset).
    const vantry::core::vector3df* m_beamFollows = nullptr;
    vantry::core::vector3df m_beamEnd{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_targetOffset{0.0f, 0.0f, 0.0f};
    const vantry::core::vector3df* m_target = nullptr;
    int m_lockTime = 0;
    int m_lockClock = 0;
    bool m_locked = false;
    bool m_laserOn = false;
};
