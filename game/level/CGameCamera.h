// CGameCamera: the level's first-person camera, a game object built by the object manager for
// library template 6. It follows the player (its node at the player's eye, turned by the
// player's pitch and yaw), turns smoothly towards a point (look-to), shakes on explosions,
// sets the sound listener, and stands aside while a cinematic drives another camera node.
// The engine camera node it uses lives in its model (not owned); a model without a camera
// node leaves the camera inert (logged once) instead of failing later. Main thread only.
#pragma once

#include "engine/core/quaternion.h"
#include "game/objects/CGameObject.h"

class CAnimationComponent;
class CHud;

namespace vantry {
namespace scene {
class ICameraSceneNode;
} // namespace scene
} // namespace vantry

class CGameCamera : public CGameObject
{
public:
    static constexpr int TEMPLATE = 6;
    // States: following the player, looking towards a point, driven by a cinematic.
    enum { CAM_STATE_PLAYER = 0, CAM_STATE_LOOK_TO = 1, CAM_STATE_CINEMATIC = 2 };

    static constexpr float DEFAULT_FOV = 80.0f;
    static constexpr float DEFAULT_WEAPONS_FOV = 90.0f;
    static constexpr float DEFAULT_CINEMATIC = 90.0f;
    static constexpr float DEFAULT_SNIPER_FOV = 35.0f;
    static constexpr float SNIPER_MIN_FOV = 10.0f;
    static constexpr float SNIPER_MAX_FOV = 60.0f;
    // The current field of view (degrees, horizontal), far and near clip distances (metres:
    // 20000 and 0.1 at start) that ResetCamera applies.
    static float FOV;
    static float ZFAR;
    static float ZNEAR;
    // How much wider (radians) the first-person weapons are drawn than the scene: ten degrees
    // scaled by the screen's height over its width, fixed with the program's static data, that
    // is for the 1024 x 600 screen the application always opens.
    static float DEFAULT_WEAPONS_FOV_DIFF_RAD;
    // A horizontal angle in degrees as the vertical angle in radians an engine camera takes,
    // scaled by the screen's height over its width (80 gives 0.8181231 on 1024 x 600).
    static float FovToRadians(float degrees);

    CGameCamera() : CGameObject(-1, TEMPLATE) {}

    // Hangs the camera's node under the scene root, initialises the object, takes its model's
    // camera node and makes it the active camera, then follows `target` (not owned; null: the
    // camera stays where it is).
    void Init(CGameObject* target);
    using CGameObject::Init;
    CGameObject* GetTarget() const { return m_pTarget; }
    vantry::scene::ICameraSceneNode* GetCamera() const { return m_pCamera; }
    // Up vector, field of view, far and near values on the camera node; no shake.
    void ResetCamera();
    // Player modes swap in their own camera node (and the earlier one back).
    void SetVantryCamera(vantry::scene::ICameraSceneNode* node);
    void ActivateFromCurrentCamera();
    // Prepares a cinematic or scripted camera node: the cinematic field of view and this
    // camera's clip values.
    void InitCamera(vantry::scene::ICameraSceneNode* node) const;
    void SwitchToPlayerCamera();
    void SwitchToCinematicCamera();
    int GetState() const { return m_nState; }
    // Animations of the camera's model (its animation component); without one nothing plays,
    // the id is -1, nothing loops and every animation counts as finished.
    void PlayCameraAnimation(int id, bool loop);
    int GetCameraAnimation(const char* name) const;
    bool IsCurrentAnimationLooping() const;
    bool IsCurrentAnimFinished() const;
    // While set, the camera node keeps the target its driver last gave it.
    bool IsHoldingTarget() const { return m_holdTarget; }

    // Turns towards the point within `ms` milliseconds (state 1; 0 or less: no turn).
    void LookTo(const vantry::core::vector3df& point, int ms);
    // A shake of `ms` milliseconds: the largest offset per axis is `intensity` centimetres,
    // the largest turn 2 degrees per unit of intensity; the last quarter fades out.
    void ShakeCamera(int ms, float intensity);
    // An explosion at `position`: nothing beyond 50 m; full length (800 ms) and 0.7 of the
    // intensity within 4 m, both falling linearly to 0 at 50 m.
    void ShakeCamera(const vantry::core::vector3df& position, float intensity);
    // World units per centimetre of the level the camera's target stands in: 0.01 when the
    // target's body says the level is built in metres, else 1 (also without a target).
    float UnitsPerCentimetre() const;
    // One frame: follow (state 0) or turn (state 1), then the sound listener.
    virtual void Update(int dt);
    // One frame of the shake on the active camera node's parent; the running level's HUD
    // tilts with it and is set straight when it ends.
    void UpdateShake(int dt);
    void UpdateListenerPosition(bool ownNode);

    int m_nShakeTime = 0;
    int m_nShakeTimeLeft = 0;
    float m_fShakeIntensity = 0.0f;
    vantry::core::vector3df m_vShakeOffset{0.0f, 0.0f, 0.0f};
    vantry::core::quaternion m_qShakeRotation{0.0f, 0.0f, 0.0f, 1.0f};
    vantry::scene::ISceneNode* m_pShakeNode = nullptr;
    vantry::core::quaternion m_qLookFrom{0.0f, 0.0f, 0.0f, 1.0f};
    vantry::core::quaternion m_qLookTo{0.0f, 0.0f, 0.0f, 1.0f};
    int m_nLookTime = 0;
    int m_nLookTimeLeft = 0;
    float m_fTargetHeight = 0.0f;

private:
    static CHud* LevelHud();
    CAnimationComponent* Animation() const;
    // Logs once that the model has no camera node; false then.
    bool HasCamera();
    vantry::scene::ICameraSceneNode* m_pCamera = nullptr;
    CGameObject* m_pTarget = nullptr;
    int m_nState = CAM_STATE_PLAYER;
    bool m_holdTarget = false;
    bool m_missingCameraLogged = false;
};
