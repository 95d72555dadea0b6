// CPlayerMachineGunComponent (type 40): the player manning a mounted gun. The gun is a level
// object whose gun AI component (type 55, reached through IMountedGunBody) owns the body's yaw
// and pitch and their limits, and whose weapon component (type 58) fires. While the mode is
// enabled the look input turns the gun body instead of the player, the game camera looks
// through the gun model's camera, the player stands at that camera, fire input fires the gun
// with a spread that grows while firing and recovers when idle, and the aim ray runs along the
// gun's forward axis. A gun may sit on a car; the camera then follows the car's bounce and
// tilt. Scripts, the level's start point and checkpoints enter the mode; death leaves it.
// Main thread only.
#pragma once

#include "engine/core/quaternion.h"
#include "engine/core/vector3d.h"
#include "game/objects/IComponent.h"
#include "game/objects/PlayerRecords.h"
#include "game/player/CPlayerControl.h"
#include "game/player/PlayerVehicleSeams.h"
#include "game/weapons/CWeaponManager.h"
#include "game/weapons/TTarget.h"

class CGameCamera;
class CWeaponComponent;
class PlayerComponent;
struct CDamage;

namespace vantry::scene {
class ICameraSceneNode;
class ISceneNode;
}

class CPlayerMachineGunComponent : public IComponent, public CPlayerControl
{
public:
    static constexpr int TYPE = 40;
    static constexpr int GUN_AI_TYPE = 55;
    static constexpr int WEAPON_TYPE = 58;
    // ms of idle after a shot before the spread starts to recover.
    static constexpr int SPREAD_HOLD_MS = 300;
    static constexpr float GUN_CAMERA_NEAR = 5.0f;  // centimetres of the level
    static constexpr float AIM_LENGTH = 10000.0f;

    explicit CPlayerMachineGunComponent(CGameObject* owner);
    ~CPlayerMachineGunComponent() override;
    int GetType() const override { return TYPE; }
    bool Load(CMemoryStream* stream) override { return m_record.Load(stream, m_template); }
    void Init() override;
    void ResetComponent() override;
    void Enable(bool on) override;
    void Update(int frameMs) override;
    void OnEvent(int event, const void* data) override;

    // The gun to man: its gun AI, its weapon (aimed at this component's aim end) and its camera;
    // the control's look targets are then computed from the gun body's angles. Null (or a gun
    // without a gun AI) leaves the mode without a gun: Update then only follows the owner's
    // death and Enable only switches interfaces.
    void SetMachineGun(CGameObject* gun);
    // The look step of the on-foot mode, applied to the gun body.
    void UpdateFromInput(int frameMs) override;
    // A timed turn of the gun body towards `point` (after holdMs of hold); timeMs < 1 turns at
    // once on the next frame.
    void LookAt(const vantry::core::vector3df& point, int timeMs, int holdMs);
    void ReceiveDamage(const CDamage& damage);
    void DrawTargetCrossHair(int alpha);

    void SetRecord(const CComponentPlayerMachineGunComponent* record)
    {
        m_template = record;
        m_record.Load(nullptr, record);
    }
    const CComponentPlayerMachineGunComponent* GetRecord() const { return m_record.Get(); }
    CGameObject* GetMachineGun() const { return m_gun; }
    IMountedGunBody* GetGunBody() const { return m_gunBody; }
    CWeaponComponent* GetGunWeapon() const { return m_gunWeapon; }

    // Set by the level when it makes the player; may stay null.
    CGameCamera* m_camera = nullptr;
    // The AI controller's flag; null reaches the level's controller (PlayerLevelAIFlag).
    IAIControllerFlag* m_aiFlag = nullptr;

    vantry::scene::ICameraSceneNode* m_gunCamera = nullptr;
    vantry::scene::ICameraSceneNode* m_previousCamera = nullptr;
    TTarget m_aimTarget;
    bool m_targetOutOfRange = false;
    float m_aimDistanceSquared = 0.0f;
    vantry::core::vector3df m_eye{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_aimEnd{0.0f, 0.0f, 0.0f};
    int m_lookAtTimeLeft = 0;
    int m_lookAtTime = 0;
    float m_startYaw = 0.0f;
    float m_targetYawGoal = 0.0f;
    float m_startPitch = 0.0f;
    float m_targetPitchGoal = 0.0f;
    int m_spreadTimer = 0;
    // Shots the gun weapon took (for the HUD's counters and tests).
    int m_shotCount = 0;
    // The gun's own aim assist, apart from the on-foot weapons'.
    CWeaponManager::SAimAssist m_aimAssist;
    float m_previousCarHeight = 0.0f;
    vantry::core::quaternion m_previousCarTilt{0.0f, 0.0f, 0.0f, 1.0f};

private:
    void EnterGun();
    void LeaveGun();
    void UpdateGunLookAt(int frameMs);
    // The aim assist on the gun's own state (settings' level not 0): may shift the aim end and
    // start a timed turn of the gun towards the target it takes.
    void UpdateAimAssist(int frameMs, const vantry::scene::ISceneNode* bodyNode, const vantry::core::vector3df& forward);
    void FollowCar();
    void UpdateFire(int frameMs);
    // The spread after a shot (counted when the weapon fired).
    void GrowSpread(int frameMs, bool fired);
    void PlaceOwnerAtCamera();
    vantry::core::vector3df ActiveCameraPosition() const;

    TComponentRecord<CComponentPlayerMachineGunComponent> m_record;
    CGameObject* m_gun = nullptr;
    IMountedGunBody* m_gunBody = nullptr;
    CWeaponComponent* m_gunWeapon = nullptr;
    PlayerComponent* m_player = nullptr;
};
