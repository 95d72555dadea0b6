// CPlayerMechComponent (type 41): the player piloting a walking mech, a separate level object
// with its own weapon (type 58) and camera. While the mode is enabled the player travels inside
// the mech: the sticks walk and turn it, the fire buttons fire its weapon in both fire modes
// (the spread grows while firing and recovers on release), its ellipsoid slides along the world,
// pushes actors aside and crushes breakable objects, and the player keeps only the record's
// share of each hit. The on-foot weapon is put away while the mode runs and given back when it
// ends. Footsteps come from the mech weapon's walk animation, at most one each 500 ms.
// Main thread only.
#pragma once

#include "engine/core/quaternion.h"
#include "engine/core/vector3d.h"
#include "game/objects/IComponent.h"
#include "game/objects/PlayerRecords.h"
#include "game/player/CPlayerControl.h"
#include "game/player/PlayerVehicleSeams.h"
#include "game/weapons/TTarget.h"

class CGameCamera;
class CWeaponComponent;
class PlayerComponent;
struct CDamage;

namespace vantry::scene {
class ICameraSceneNode;
}

class CPlayerMechComponent : public IComponent, public CPlayerControl
{
public:
    static constexpr int TYPE = 41;
    static constexpr int WEAPON_TYPE = 58;
    enum EState { STATE_ON_GROUND = 0, STATE_IN_AIR = 1, STATE_CINEMATIC = 2 };
    static constexpr int STEP_SOUND_MS = 500;
    static constexpr float MAX_PITCH = 20.0f;
    static constexpr int MAX_PUSHES = 6;
    // Debug switch: moves go straight to their target, through walls and actors' ellipsoids.
    static bool s_bNoClip;

    explicit CPlayerMechComponent(CGameObject* owner);
    ~CPlayerMechComponent() override;
    int GetType() const override { return TYPE; }
    bool Load(CMemoryStream* stream) override { return m_record.Load(stream, m_template); }
    void Init() override;
    void ResetComponent() override;
    void Enable(bool on) override;
    void Update(int frameMs) override;
    void OnEvent(int event, const void* data) override;

    // The mech to pilot: placed at the owner with its rotation, its weapon aimed at this mode's
    // aim point, its scene's camera taken. Null leaves the mode without a mech.
    void SetMech(CGameObject* mech);
    CGameObject* GetMech() const { return m_mech; }
    CWeaponComponent* GetMechWeapon() const { return m_mechWeapon; }
    void SetState(int state);
    int GetState() const { return m_state; }
    void StartCinematic(const vantry::core::vector3df& unused);
    void EndCinematic();
    // One footstep sound (a random one of the record's), unless one played in the last 500 ms.
    void PlayStepSound();
    void DrawTargetCrosshair(int alpha);
    // Timed turns of the owner towards a point, as on foot: the cinematic one locks the turning
    // input until it ends; the other waits holdMs and is ignored while a cinematic one runs.
    void CinematicLookAt(const vantry::core::vector3df& target, int timeMs);
    void LookAt(const vantry::core::vector3df& target, int timeMs, int holdMs);
    void UpdateLookAt(int frameMs);
    // Pulls `position` back along the mech's facing by the deeper of the weapon's two collision
    // points' penetrations into the world.
    void UpdateWeaponCollision(vantry::core::vector3df& position);

    // The mech's turning: the control's look applied to the owner (pitch held within +-20).
    void UpdateFromInput(int frameMs) override;
    // Collide and slide of the mech's ellipsoid towards target; true when no ground was found.
    virtual bool MoveTo(const vantry::core::vector3df& target, bool gravity);

    void SetRecord(const CComponentPlayerMechComponent* record)
    {
        m_template = record;
        m_record.Load(nullptr, record);
    }
    const CComponentPlayerMechComponent* GetRecord() const { return m_record.Get(); }

    // Set by the level when it makes the player; may stay null.
    CGameCamera* m_camera = nullptr;
    // The AI controller's flag; null reaches the level's controller (PlayerLevelAIFlag).
    IAIControllerFlag* m_aiFlag = nullptr;

    vantry::scene::ICameraSceneNode* m_mechCamera = nullptr;
    vantry::scene::ICameraSceneNode* m_previousCamera = nullptr;
    TTarget m_aimTarget;
    vantry::core::vector3df m_aimOrigin{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_aimPoint{0.0f, 0.0f, 0.0f};
    float m_targetDistance = 1e10f;
    bool m_outOfRange = true;
    vantry::core::vector3df m_groundNormal{0.0f, 0.0f, 1.0f};
    int m_state = STATE_IN_AIR;
    int m_previousState = STATE_IN_AIR;
    bool m_moved = false;
    int m_savedWeapon = -1;
    int m_stepTimer = STEP_SOUND_MS;
    bool m_lookAtStarted = false;
    bool m_cinematicLookAt = false;
    int m_lookAtTimeLeft = -1;
    int m_lookAtTime = 0;
    vantry::core::vector3df m_lookAtTarget{0.0f, 0.0f, 0.0f};
    vantry::core::quaternion m_lookAtStart{0.0f, 0.0f, 0.0f, 1.0f};
    vantry::core::quaternion m_lookAtEnd{0.0f, 0.0f, 0.0f, 1.0f};
    // Pushes out of actors in the last move, and the ids of the objects crushed (for tests and
    // the debug log).
    int m_lastPushCount = 0;
    // Shots the mech weapon took, per fire mode.
    int m_shotCount[2] = {0, 0};

private:
    void UpdateAim();
    void UpdateFire(int mode, bool& pressed, bool held, bool& released, int frameMs);
    int PushOutOfActors(vantry::core::vector3df& result);
    vantry::core::vector3df Radii() const;

    TComponentRecord<CComponentPlayerMechComponent> m_record;
    CGameObject* m_mech = nullptr;
    CWeaponComponent* m_mechWeapon = nullptr;
    PlayerComponent* m_player = nullptr;
};
