// Platform: process-wide facts about the device that the application records at start-up and
// many game parts read: the OpenGL ES flag (set by the adapter from the type of the video
// driver it created; the sound manager chooses its sound archive by it), and the network
// switches that the multiplayer screens ask, both on for this tablet. Main thread only.
#pragma once

class Platform
{
public:
    // True when the video driver renders with OpenGL ES 2.0 (set once at start-up).
    static bool s_isOpenGLES2;
};

bool MP_IsWLanEnabled();
bool MP_Is3GEnabled();
