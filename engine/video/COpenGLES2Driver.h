// COpenGLES2Driver: the OpenGL ES 2.0 implementation of IVideoDriver, the engine's only
// hardware back end. It is the top of four layers: CCommonGLDriverBase (the shadow of the GL
// state and everything else that makes no GL call), CCommonGLDriver (the GL calls: state
// setters, frame, clears, draw, GL objects, initialisation), CProgrammableGLDriver (GLSL
// programs, the transform cache, the material commit, vertex-attribute set-up), and this class,
// which only gives the driver its identity and leaves presenting the frame to the platform.
//
// Made by createOpenGLES2Driver once a GL context is current; every call needs that context
// current on the calling (main) thread. All GL calls go through one function table, the system
// one unless a test hands another (to count calls). Presenting the frame is the platform
// shell's job: swapBuffers does nothing.
#pragma once

#include "engine/video/CProgrammableGLDriver.h"

namespace vantry {
namespace video {

class COpenGLES2Driver : public CProgrammableGLDriver<CGLSLShaderHandler>
{
public:
    explicit COpenGLES2Driver(IDevice* device, const detail::SGLFunctionTable* gl = nullptr);
    ~COpenGLES2Driver() override;

    E_DRIVER_TYPE getDriverType() const override { return EDT_OGLES2_FAMILY; }
    // Presenting is the shell's eglSwapBuffers: nothing here.
    bool swapBuffersImpl(int) override { return false; }
};

} // namespace video
} // namespace vantry
