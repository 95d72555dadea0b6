// GLTestContext: the one headless OpenGL ES context that GL tests draw with: a 1024 x 600
// pbuffer on the surfaceless EGL platform (never a window, whatever DISPLAY says), created on
// first use and kept for the test program's life. Tests derive their fixture from GLTest, which
// makes the context current and fails the test when GL reports an error it did not expect.
#pragma once

#include "platform/GLSurface.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace testsupport {

class GLTestContext
{
public:
    static constexpr int Width = 1024;
    static constexpr int Height = 600;

    // The shared surface, current on the calling thread; null (with the reason in the test
    // log) when no context can be made.
    static platform::GLSurface* Get();

    // Context loss: destroys the context and makes a new one on the same pbuffer.
    static bool Recreate();

    // The RGBA bytes of the rectangle (x, y, w, h) in GL coordinates (row 0 at the bottom) of
    // the bound framebuffer.
    static std::vector<std::uint8_t> ReadRGBA(int x, int y, int w, int h);
    static std::uint32_t ReadPixel(int x, int y); // red in the lowest byte

    // Drains GL's error flags; returns the first one (GL_NO_ERROR when none).
    static GLenum TakeError();
};

class GLTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    platform::GLSurface* Surface = nullptr;
};

} // namespace testsupport
