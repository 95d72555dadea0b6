#include "game/app/Platform.h"

bool Platform::s_isOpenGLES2 = false;
