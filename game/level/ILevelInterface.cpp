#include "game/level/ILevelInterface.h"

// -1: no countdown runs (a level build sets it so again; StartTimer starts one).
float ILevelInterface::m_iTimer = -1.0f;
