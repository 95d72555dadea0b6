// CGameCamera: the game's camera object. This holds the far plane that scripts set (ZFAR, in
// world units, shared by every game camera); the camera's modes come with its own work.
#pragma once

class CGameCamera
{
public:
    static float ZFAR;
    // How much wider (radians) the first-person weapons are drawn than the scene: ten degrees
    // scaled by the screen's height over its width, computed once at start
    // (InitWeaponsFOV); the value of a 1024 x 600 screen until then.
    static float DEFAULT_WEAPONS_FOV_DIFF_RAD;
    static void InitWeaponsFOV(int screenW, int screenH);
};
