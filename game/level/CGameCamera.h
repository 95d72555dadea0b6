// CGameCamera: the game's camera object. This holds the far plane that scripts set (ZFAR, in
// world units, shared by every game camera); the camera's modes come with its own work.
#pragma once

class CGameCamera
{
public:
    static float ZFAR;
};
