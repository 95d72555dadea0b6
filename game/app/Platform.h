// Platform: process-wide facts about the device that the application records at start-up and
// many game parts read. Today only the OpenGL ES flag, which the sound manager reads to choose
// its sound archive and how many emitters it asks of the sound engine; the application shell
// sets it from the type of the video driver it created. Main thread only.
#pragma once

class Platform
{
public:
    // True when the video driver renders with OpenGL ES 2.0 (set once at start-up).
    static bool s_isOpenGLES2;
};
