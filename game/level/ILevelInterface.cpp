#include "game/level/ILevelInterface.h"

float ILevelInterface::m_iTimer = 0.0f;
