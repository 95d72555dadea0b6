#include "game/level/CGameCamera.h"

float CGameCamera::ZFAR = 20000.0f;
