// CGameCamera: the game's camera object, built by the object manager for library template 6.
// This holds the far plane that scripts set (ZFAR, in world units, shared by every game camera)
// and the camera's own per-frame update; the camera's modes come with its own work.
#pragma once

#include "game/objects/CGameObject.h"

class CGameCamera : public CGameObject
{
public:
    static constexpr int TEMPLATE = 6;
    CGameCamera() : CGameObject(-1, TEMPLATE) {}
    // Binds the camera to the object it follows (the player; not owned, may be null).
    void Init(CGameObject* target) { m_target = target; CGameObject::Init(nullptr); }
    CGameObject* GetTarget() const { return m_target; }
    // The object's frame; the camera's modes add to it.
    virtual void Update(int dt) { CGameObject::Update(dt); }

    // Field of view in degrees of the game camera, set by the level's pre-initialisation.
    static float FOV;
    static float ZFAR;
    // How much wider (radians) the first-person weapons are drawn than the scene: ten degrees
    // scaled by the screen's height over its width, computed once at start
    // (InitWeaponsFOV); the value of a 1024 x 600 screen until then.
    static float DEFAULT_WEAPONS_FOV_DIFF_RAD;
    static void InitWeaponsFOV(int screenW, int screenH);

private:
    CGameObject* m_target = nullptr;
};
