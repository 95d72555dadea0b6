// Screen: the window (or, without a display, the off-screen pbuffer) and the OpenGL ES 2.0
// context the game draws into. It asks for 8-bit red, green, blue and alpha; when no EGL
// configuration matches, init says so and fails, and the program stops. Function-local
// singleton; main thread only.
#pragma once

#include "platform/GLSurface.h"

#include <memory>

class Screen
{
public:
    static Screen& GetInstance();

    // False (after printing why) when the surface or the context cannot be made.
    bool init(const platform::SGLSurfaceParameters& parameters);
    void destroy();
    // Two frames: opaque black, then almost transparent, so the video drawn beneath the
    // window shows through.
    void cleanScreenForVideo();
    bool swapBuffers();
    void setRotation(int angle) { m_rotation = angle; }

    platform::GLSurface* getSurface() const { return m_surface.get(); }
    const char* getWindowGroupName() const { return m_windowGroup; }

    char m_windowGroup[256] = {};
    int m_rotation = 0;
    bool m_lastSwap = false;

private:
    std::unique_ptr<platform::GLSurface> m_surface;
};
