#include "platform/GLSurface.h"
#include "tests/support/GLTestContext.h"

#include <EGL/egl.h>

#include <cstdio>
#include <cstring>

using testsupport::GLTestContext;

namespace {

class GLSurfaceTest : public testsupport::GLTest
{
};

// What an eglinfo-style look at the context shows: an ES context of at least 2.0 on a
// 1024 x 600 pbuffer, with a shading language. The version is read, not assumed: drivers
// answer the 2.0 request with later compatible versions.
TEST_F(GLSurfaceTest, GLContextIsOpenGLESTwoOrLaterOnAPbuffer)
{
    EXPECT_FALSE(Surface->IsWindow());
    EXPECT_EQ(1024, Surface->GetWidth());
    EXPECT_EQ(600, Surface->GetHeight());

    EGLint w = 0, h = 0;
    EGLDisplay display = static_cast<EGLDisplay>(Surface->GetEGLDisplay());
    EGLSurface drawn = eglGetCurrentSurface(EGL_DRAW);
    ASSERT_NE(EGL_NO_SURFACE, drawn);
    eglQuerySurface(display, drawn, EGL_WIDTH, &w);
    eglQuerySurface(display, drawn, EGL_HEIGHT, &h);
    EXPECT_EQ(1024, w);
    EXPECT_EQ(600, h);

    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(nullptr, version);
    unsigned major = 0, minor = 0;
    ASSERT_EQ(2, std::sscanf(version, "OpenGL ES %u.%u", &major, &minor)) << version;
    EXPECT_GE(major, 2u) << version;
    const char* glsl = reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
    ASSERT_NE(nullptr, glsl);
    EXPECT_NE(nullptr, std::strstr(glsl, "OpenGL ES GLSL ES")) << glsl;

    GLint depthBits = 0, stencilBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
    EXPECT_GE(depthBits, 16);
    EXPECT_GE(stencilBits, 8);
}

TEST_F(GLSurfaceTest, GLClearReachesThePbufferAndSwapSucceeds)
{
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(0xFF0000FFu, GLTestContext::ReadPixel(0, 0));
    EXPECT_EQ(0xFF0000FFu, GLTestContext::ReadPixel(1023, 599));
    EXPECT_TRUE(Surface->SwapBuffers());
}

// A context loss drops every GL object: a texture made before is no texture afterwards, and
// the new context draws into the same pbuffer.
TEST_F(GLSurfaceTest, GLRecreatedContextHasLostItsObjects)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    ASSERT_TRUE(glIsTexture(texture));

    ASSERT_TRUE(GLTestContext::Recreate());
    EXPECT_TRUE(Surface->HasContext());
    EXPECT_EQ(static_cast<EGLContext>(Surface->GetEGLContext()), eglGetCurrentContext());
    EXPECT_FALSE(glIsTexture(texture));

    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(0xFFFF0000u, GLTestContext::ReadPixel(512, 300));
}

TEST(GLSurface, GLRefusesAnEmptySize)
{
    platform::SGLSurfaceParameters parameters;
    parameters.Width = 0;
    parameters.AllowWindow = false;
    std::string error;
    EXPECT_EQ(nullptr, platform::GLSurface::Create(parameters, &error));
    EXPECT_FALSE(error.empty());
}

} // namespace
