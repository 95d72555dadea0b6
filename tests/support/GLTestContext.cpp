/*
 * Keeps one GL surface for the whole test program and hands it to each GL test, current on the
 * calling thread. GLTest::SetUp gets the surface and clears old errors, the test draws and reads
 * pixels back, and TearDown fails the test if an error flag is still set.
 */
#include "tests/support/GLTestContext.h"

#include <memory>
#include <string>

namespace testsupport {

namespace {

std::unique_ptr<platform::GLSurface>& sharedSurface()
{
    static std::unique_ptr<platform::GLSurface> surface;
    return surface;
}

} // namespace

platform::GLSurface* GLTestContext::Get()
{
    std::unique_ptr<platform::GLSurface>& surface = sharedSurface();
    // A failed creation leaves the pointer null, so the next call tries again.
    if (!surface) {
        platform::SGLSurfaceParameters parameters;
        parameters.Width = Width;
        parameters.Height = Height;
        parameters.AllowWindow = false;
        std::string error;
        surface = platform::GLSurface::Create(parameters, &error);
        if (!surface) {
            ADD_FAILURE() << "no headless GL context: " << error;
            return nullptr;
        }
    }
    // A context is created only when the present one cannot be made current.
    if (!surface->MakeCurrent() && !surface->CreateContext())
        return nullptr;
    return surface.get();
}

bool GLTestContext::Recreate()
{
    platform::GLSurface* surface = Get();
    return surface && surface->RecreateContext();
}

std::vector<std::uint8_t> GLTestContext::ReadRGBA(int x, int y, int w, int h)
{
    // Rows are w * 4 bytes, a multiple of the pack alignment of 4, so GL adds no padding between
    // them. The zeros remain if the read fails.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h * 4, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

std::uint32_t GLTestContext::ReadPixel(int x, int y)
{
    // Bytes 0x11, 0x22, 0x33, 0x44 (red to alpha) give 0x44332211.
    const std::vector<std::uint8_t> p = ReadRGBA(x, y, 1, 1);
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

GLenum GLTestContext::TakeError()
{
    GLenum first = GL_NO_ERROR;
    // Bounded because glGetError may keep reporting an error when the context is lost or not
    // current.
    for (int i = 0; i < 16; ++i) {
        const GLenum e = glGetError();
        if (e == GL_NO_ERROR)
            break;
        if (first == GL_NO_ERROR)
            first = e;
    }
    return first;
}

void GLTest::SetUp()
{
    Surface = GLTestContext::Get();
    ASSERT_NE(nullptr, Surface);
    // Errors left from before this test must not be blamed on it.
    GLTestContext::TakeError();
}

void GLTest::TearDown()
{
    EXPECT_EQ(GLenum(GL_NO_ERROR), GLTestContext::TakeError()) << "GL error left by the test";
}

} // namespace testsupport
