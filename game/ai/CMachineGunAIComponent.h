// CMachineGunAIComponent (type 55): a mounted machine gun. Whoever mans it (an NPC, or the
// player's mounted-gun mode) is its user. While an NPC mans it, the gun aims at what its own
// awareness tracks (the player), fires bursts with pauses and launches rockets on a timer,
// keeping its yaw and pitch within its record's limits. The player's mounted-gun mode turns the
// same body through IMountedGunBody while it reserves the gun. Its animations are the owner's
// states set's "Idle", "Attack_AI", "SecondAttack" and "StopFire". Main thread only.
#pragma once

#include "engine/core/vector3d.h"
#include "game/objects/IComponent.h"
#include "game/objects/MachineRecords.h"
#include "game/player/PlayerVehicleSeams.h"
#include "game/sound/SoundId.h"

namespace vantry {
namespace scene {
class ISceneNode;
} // namespace scene
} // namespace vantry

class CAwarenessComponent;
class CGameObject;
class CStatesSetComponent;

class CMachineGunAIComponent : public IComponent, public IMountedGunBody
{
public:
    static constexpr int TYPE = 55;
    static constexpr int FLASH_TEMPLATE = 12;
    enum EState : int { STATE_IDLE = 0, STATE_FIRING = 1, STATE_STOPPING = 2, STATE_WAITING = 3, STATE_ROCKET = 4 };

    explicit CMachineGunAIComponent(CGameObject* owner);
    ~CMachineGunAIComponent() override;

    // A gunner getting off: its body takes the pose it had on the gun's seat (angles in
    // [0, 360)) and hangs under its zone's node again.
    static void PlaceUserOffGun(CGameObject& user);
    int GetType() const override { return TYPE; }

    bool Load(CMemoryStream* stream) override;
    void Init() override;
    void ReInit() override;
    void Update(int ms) override;
    void OnEvent(int id, const void* data) override;
    // Position, zone id, and the parent object's id and node name (or -1) the gun hangs under.
    void SaveSave(CMemoryStream* stream) override;
    // A parent object or node that cannot be found leaves the gun in its zone.
    void SaveLoad(CMemoryStream* stream) override;

    // A gun reserved by another tells it "machinegun_taken" first.
    void ActivateBy(CGameObject* user);
    void Deactivate() override;
    void ReservedBy(CGameObject* npc) override;
    void RotateBodyYaw(float delta) override;
    void RotateBodyPitch(float delta) override;
    // The body as the player's mounted-gun mode turns it.
    float& BodyYaw() override { return m_yaw; }
    float& BodyPitch() override { return m_pitch; }
    vantry::scene::ISceneNode* GetBodyNode() const override { return m_body; }
    bool IsTargetInRange(CGameObject* target) const;
    void StopFire() { SetState(STATE_STOPPING); }
    void SetState(int state);

    // The aim angles (degrees) of a target seen from the body in the owner's frame: yaw in
    // -180..180 (0 ahead, negative to the right), elevation from the horizontal. The range
    // check turns the offset back by the owner's yaw alone; the turning (`fullFrame`) by the
    // whole turn of the owner's node, so a gun on a carrier or a tilted base aims true.
    bool AimAngles(CGameObject* target, float& yaw, float& elevation, bool fullFrame = false) const;
    // The world direction the body points along.
    const vantry::core::vector3df& GetAimDirection() const { return m_aim; }

    int GetState() const { return m_state; }
    bool IsInUse() const { return m_inUse; }
    bool IsReserved() const { return m_reserved; }
    CGameObject* GetUser() const { return m_user; }
    float GetYaw() const { return m_yaw; }
    float GetPitch() const { return m_pitch; }
    int GetBurstTime() const { return m_burstTime; }
    int GetShotsFired() const { return m_shotsFired; }
    vantry::scene::ISceneNode* GetSeatNode() const { return m_seatNode; }
    const CComponentMachineGunAI* GetRecord() const { return m_record.Get(); }
    CComponentMachineGunAI* MutableRecord() { return m_record.Mutable(); }

private:
    bool CheckAndUpdateRotation(int ms);
    void UpdateBodyRotation();
    void FireStep(int ms);
    void WaitStep(int ms, bool recheck);
    void LaunchRocket();
    void ReleaseFlash();
    CAwarenessComponent* Awareness() const;
    CStatesSetComponent* States() const;
    vantry::core::vector3df BodyPosition() const;
    void EnableInteractive(bool enable);

    TComponentRecord<CComponentMachineGunAI> m_record;
    SoundEmitterId m_fireHandle = -1;
    SoundEmitterId m_stopHandle = -1;
    int m_idleState = -1, m_attackState = -1, m_secondAttackState = -1, m_stopFireState = -1;
    int m_state = STATE_IDLE;
    vantry::scene::ISceneNode* m_body = nullptr;
    vantry::scene::ISceneNode* m_flashNode = nullptr;
    vantry::scene::ISceneNode* m_seatNode = nullptr;
    CGameObject* m_flash = nullptr;
    float m_yaw = 0.0f;
    float m_pitch = 0.0f;
    vantry::core::vector3df m_aim{0.0f, 1.0f, 0.0f};
    int m_shotCooldown = 0;
    bool m_inUse = false;
    bool m_reserved = false;
    CGameObject* m_user = nullptr;
    int m_burstTime = 0;
    int m_pauseTime = 0;
    SoundId m_fireSound = nullptr, m_stopSound = nullptr, m_rocketSound = nullptr;
    int m_rocketTimer = 0;
    int m_shotsFired = 0;
};
