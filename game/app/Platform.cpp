/*
 * Stores one shared flag; both network queries return constants without probing hardware.
 */
#include "game/app/Platform.h"

bool Platform::s_isOpenGLES2 = false;

bool MP_IsWLanEnabled()
{
    return true;
}

bool MP_Is3GEnabled()
{
    return true;
}
