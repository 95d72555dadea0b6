#include "game/level/CGameCamera.h"

float CGameCamera::ZFAR = 20000.0f;
float CGameCamera::FOV = 80.0f;
float CGameCamera::DEFAULT_WEAPONS_FOV_DIFF_RAD = 10.0f * 600.0f / 1024.0f * 0.017453292f;

void CGameCamera::InitWeaponsFOV(int screenW, int screenH)
{
    if (screenW > 0 && screenH > 0)
        DEFAULT_WEAPONS_FOV_DIFF_RAD = 10.0f * float(screenH) / float(screenW) * 0.017453292f;
}
