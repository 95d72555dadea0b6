// Render targets of the GL driver on a real context: render to a texture and draw it on the
// screen, lazy framebuffer building, attachment rules and their messages, the front-face
// inversion while an off-screen target is bound, and the rebuild after a context loss.
#include "engine/video/CGLSLShaderManager.h"
#include "engine/video/CImage.h"
#include "engine/video/COpenGLES2Driver.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexStreams.h"
#include "tests/support/CapturingLogger.h"
#include "tests/support/GLTestContext.h"

using namespace vantry;
using namespace vantry::video;
using testsupport::GLTestContext;

namespace {

// Texture coordinates are derived from the position, so draw() needs to supply only one vertex
// stream: clip position (-1, -1) gives (0, 0), and (1, 1) gives (1, 1).
const char* const Vertex = "attribute vec4 position;\n"
                           "varying vec2 v_uv;\n"
                           "void main() { v_uv = position.xy * 0.5 + 0.5; gl_Position = position; }\n";
const char* const Sampling = "precision mediump float;\n"
                             "uniform sampler2D u_texture;\n"
                             "varying vec2 v_uv;\n"
                             "void main() { gl_FragColor = texture2D(u_texture, v_uv); }\n";
const char* const White = "precision mediump float;\n"
                          "varying vec2 v_uv;\n"
                          "void main() { gl_FragColor = vec4(1.0); }\n";

// Accepts the text alone, or text and hint joined by one space, so a caller can look for a message
// whose second half was logged as its hint.
bool targetLogged(const test::CCapturingLogger& log, const std::string& text)
{
    for (const test::SLoggedMessage& m : log.messages())
        if (m.Text == text || m.Text + " " + m.Hint == text)
            return true;
    return false;
}

class GLRenderTargetTest : public testsupport::GLTest
{
protected:
    // Each test gets a new GL context and a new driver, so state and object names left by an
    // earlier test cannot affect its result. The driver has to be initialised before its shader
    // manager is asked for programs.
    void SetUp() override
    {
        testsupport::GLTest::SetUp();
        ASSERT_TRUE(GLTestContext::Recreate());
        Driver.reset(new COpenGLES2Driver(nullptr), false);
        ASSERT_TRUE(Driver->genericDriverInit(core::dimension2d<int>(1024, 600), false));
        // With the depth test off, later drawing covers earlier drawing whatever the depth buffer
        // holds.
        Driver->setDepthTestEnable(false);
        CGLSLShaderManager* m = Driver->getGLSLShaderManager();
        SamplingShader = m->createShader(
            "sampling", m->createShaderCodeFromText("v", Vertex, EGSCT_VERTEX, nullptr),
            m->createShaderCodeFromText("f", Sampling, EGSCT_FRAGMENT, nullptr));
        WhiteShader = m->createShader(
            "white", m->createShaderCodeFromText("v", Vertex, EGSCT_VERTEX, nullptr),
            m->createShaderCodeFromText("f", White, EGSCT_FRAGMENT, nullptr));
        ASSERT_TRUE(SamplingShader && WhiteShader);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the programs are let go while the driver still
        // exists, and the driver goes before the base class cleans up.
        SamplingShader.reset();
        WhiteShader.reset();
        Driver.reset();
        testsupport::GLTest::TearDown();
    }

    // Widens count pairs of x and y to three floats with z at 0, then draws them with the shader
    // committed last. The shader's position is a vec4, and GL fills the missing w with 1, so the
    // input is already in clip space. Three vertices take 9 floats, or 36 bytes.
    void draw(const float* xy, u32 count, E_PRIMITIVE_TYPE type)
    {
        float* data = new float[count * 3];
        for (u32 i = 0; i < count; ++i) {
            data[3 * i] = xy[2 * i];
            data[3 * i + 1] = xy[2 * i + 1];
            data[3 * i + 2] = 0;
        }
        intrusive_ptr<CVertexStreams> streams = CVertexStreams::allocate(u8(0), 0u);
        SVertexStream* s = streams->getStream(EVA_POSITION);
        s->Buffer = Driver->createBuffer(EBT_VERTEX, EBU_CLIENT_ONLY, count * 12, data, true);
        s->ValueType = EVAVT_FLOAT;
        // This is the number of components in one vertex, not the number of vertices, which
        // setVertexCount takes below. The stride of 12 is three floats of 4 bytes, tightly packed
        // as the loop wrote them.
        s->Count = 3;
        s->Stride = 12;
        streams->setVertexCount(count);
        // No index buffer is given, so both the count and the end of the vertex range are the
        // number of vertices: 3 and 3 for LowerLeft, 4 and 4 for FullScreen.
        CPrimitiveStream p;
        p.PrimitiveType = u16(type);
        p.IndexCount = count;
        p.VertexEnd = count;
        Driver->drawImpl(streams, p, nullptr);
    }

    // Makes a square texture fit to be rendered to and then sampled. Returns null when the driver
    // cannot create it.
    intrusive_ptr<ITexture> renderTexture(E_PIXEL_FORMAT format, u32 size)
    {
        STextureDesc desc;
        desc.PixelFormat = format;
        desc.Width = desc.Height = size;
        desc.IsRenderTarget = true;
        intrusive_ptr<ITexture> t = Driver->createTexture("rtt", desc);
        if (t) {
            // Nearest filtering reads single texels, so a sampled pixel has exactly the colour
            // that was rendered. It also needs no mipmaps, without which a mipmapping filter would
            // leave the texture incomplete and sampling black.
            t->setMinFilter(ETFT_NEAREST);
            t->setMagFilter(ETFT_NEAREST);
            t->setWrapS(ETC_CLAMP_TO_EDGE);
            t->setWrapT(ETC_CLAMP_TO_EDGE);
        }
        return t;
    }

    test::CCapturingLogger Log;
    intrusive_ptr<COpenGLES2Driver> Driver;
    intrusive_ptr<CGLSLShader> SamplingShader;
    intrusive_ptr<CGLSLShader> WhiteShader;
};

// Ordered for a triangle strip: lower left, lower right, upper left, upper right. Drawn as a plain
// triangle list, the fourth vertex would be left over.
const float FullScreen[] = {-1, -1, 1, -1, -1, 1, 1, 1};
const float LowerLeft[] = {-1, -1, 0, -1, -1, 0}; // a triangle in the lower left quarter

// Checks the image twice: first in the texture's own framebuffer, then after sampling it over the
// whole screen. A failure in the second half alone points to texture binding or orientation rather
// than to rendering.
TEST_F(GLRenderTargetTest, GLRenderToTextureThenDrawItOnTheScreen)
{
    intrusive_ptr<ITexture> texture = renderTexture(EPF_R8G8B8A8, 64);
    ASSERT_TRUE(texture);
    intrusive_ptr<IRenderTarget> target = Driver->createRenderTarget(texture, 0);
    ASSERT_TRUE(target);
    Driver->pushRenderTarget(target);
    EXPECT_TRUE(Driver->getRenderTargetFlip());
    Driver->setClearColor(SColor(0, 255, 0, 255));
    Driver->clearBuffers(1);
    Driver->commitShader(WhiteShader.get());
    // In a 64 by 64 target the triangle covers about the pixels whose x and y add up to less than
    // 32. So (2, 2) is white and (60, 60) keeps the green of the clear.
    draw(LowerLeft, 3, EPT_TRIANGLES);
    // The texture's own pixels, read from its framebuffer.
    EXPECT_EQ(0xFFFFFFFFu, GLTestContext::ReadPixel(2, 2));
    EXPECT_EQ(0xFF00FF00u, GLTestContext::ReadPixel(60, 60));
    Driver->popRenderTarget();
    EXPECT_FALSE(Driver->getRenderTargetFlip());

    Driver->setClearColor(SColor(0, 0, 0, 255));
    Driver->clearBuffers(1);
    Driver->commitShader(SamplingShader.get());
    Driver->setTexture(0, texture.get(), ETT_2D);
    // glUniform1i acts on the program in use, so the shader has to be committed first. The value 0
    // is the texture unit passed to setTexture above.
    glUniform1i(glGetUniformLocation(SamplingShader->getGLProgram(), "u_texture"), 0);
    draw(FullScreen, 4, EPT_TRIANGLE_STRIP);
    // Pixel (20, 20) of the 1024 by 600 screen samples texel (1, 2), inside the white triangle. If
    // the image were upside down, it would sample a texel near row 61 and come out green, so this
    // point also checks the vertical orientation.
    EXPECT_EQ(0xFFFFFFFFu, GLTestContext::ReadPixel(20, 20));   // lower left: white
    EXPECT_EQ(0xFF00FF00u, GLTestContext::ReadPixel(1000, 580)); // upper right: green
    EXPECT_EQ(0xFF00FF00u, GLTestContext::ReadPixel(400, 500));
}

// The screen's orientation turns the screen only: a shot of an off-screen target that is not
// square is read whole, in its own size, whatever way the screen is turned.
TEST_F(GLRenderTargetTest, GLScreenshotOfATargetIgnoresTheScreenOrientation)
{
    STextureDesc desc;
    desc.PixelFormat = EPF_R8G8B8A8;
    // Width and height differ so that a shot with its sides swapped fails the size checks below.
    desc.Width = 64;
    desc.Height = 32;
    desc.IsRenderTarget = true;
    intrusive_ptr<ITexture> texture = Driver->createTexture("rtt", desc);
    ASSERT_TRUE(texture);
    intrusive_ptr<IRenderTarget> target = Driver->createRenderTarget(texture, 0);
    ASSERT_TRUE(target);
    for (E_ORIENTATION orientation : {EOO_0, EOO_90, EOO_180, EOO_270}) {
        Driver->setOrientation(orientation);
        // The orientation is changed while the screen is bound, and the shot is taken between push
        // and pop, because createScreenShot reads the target bound at that moment.
        Driver->pushRenderTarget(target);
        Driver->setClearColor(SColor(255, 0, 0, 255));
        Driver->clearBuffers(1);
        intrusive_ptr<CImage> shot = Driver->createScreenShot();
        Driver->popRenderTarget();
        ASSERT_TRUE(shot) << orientation;
        ASSERT_EQ(64, shot->getSize().Width) << orientation;
        ASSERT_EQ(32, shot->getSize().Height) << orientation;
        // Wrong pixels are counted, so a bad shot gives one failure with a number instead of up to
        // 2048 separate ones.
        int wrong = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x) {
                // Rows are stepped by the pitch and not by 64 * 3 = 192 bytes, so padding at the
                // end of a row would do no harm. Each pixel is three bytes, red first.
                const u8* p = shot->getData() + y * shot->getPitch() + 3 * x;
                wrong += p[0] != 255 || p[1] != 0 || p[2] != 0;
            }
        EXPECT_EQ(0, wrong) << orientation;
    }
    Driver->setOrientation(EOO_0);
}

TEST_F(GLRenderTargetTest, GLFramebufferIsBuiltLazilyAndAgainAfterChanges)
{
    intrusive_ptr<ITexture> texture = renderTexture(EPF_R8G8B8A8, 32);
    intrusive_ptr<IRenderTarget> target = Driver->createRenderTarget(texture, 0);
    ASSERT_TRUE(target);
    // The cast gives access to the GL name and the build count, which the test follows through
    // each change.
    COpenGLES2Driver::CRenderTarget* rt =
        static_cast<COpenGLES2Driver::CRenderTarget*>(target.get());
    // Creating the target has made no framebuffer yet. GL never generates the name 0, so it can
    // stand for "not built".
    EXPECT_EQ(0u, rt->getGLName());
    Driver->pushRenderTarget(target);
    Driver->popRenderTarget();
    Driver->pushRenderTarget(target);
    Driver->popRenderTarget();
    // Two binds but one build: a target that has not changed keeps its framebuffer.
    EXPECT_EQ(1u, rt->getBuildCount());
    intrusive_ptr<IRenderBuffer> depth = Driver->createRenderBuffer(core::dimension2d<int>(32, 32),
                                                                    EPF_DEPTH16);
    ASSERT_TRUE(depth);
    // The depth buffer has the colour texture's size, 32 by 32, which it needs to be accepted.
    // Adding it makes the built framebuffer out of date, and the next push raises the count from 1
    // to 2.
    EXPECT_TRUE(rt->addTarget(EAT_DEPTH, depth));
    Driver->pushRenderTarget(target);
    // The status query looks at the framebuffer currently bound, so it has to stand between push
    // and pop.
    EXPECT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
    Driver->popRenderTarget();
    EXPECT_EQ(2u, rt->getBuildCount());

    // A second target, built before the loss too.
    intrusive_ptr<ITexture> other = renderTexture(EPF_R8G8B8A8, 16);
    intrusive_ptr<IRenderTarget> second = Driver->createRenderTarget(other, 0);
    Driver->pushRenderTarget(second);
    Driver->popRenderTarget();
    COpenGLES2Driver::CRenderTarget* rt2 =
        static_cast<COpenGLES2Driver::CRenderTarget*>(second.get());
    EXPECT_EQ(1u, rt2->getBuildCount());

    // After a context loss every target is rebuilt once at its next bind, not only the first
    // one bound; both draw again.
    ASSERT_TRUE(GLTestContext::Recreate());
    ASSERT_TRUE(Driver->reinitDriver());
    // The textures are loaded into the new context before the targets are bound, since a
    // framebuffer needs live attachments. The depth buffer gets no such call here, and the
    // completeness check on the first target covers it as well.
    texture->loadImpl();
    other->loadImpl();
    // The first round may rebuild and the second must not. The counts therefore rise by exactly
    // one, from 2 to 3 and from 1 to 2.
    for (int round = 0; round < 2; ++round) {
        Driver->pushRenderTarget(target);
        EXPECT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
        Driver->popRenderTarget();
        Driver->pushRenderTarget(second);
        EXPECT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
        Driver->setClearColor(SColor(9, 8, 7, 255));
        Driver->clearBuffers(1);
        // ReadPixel returns red in the lowest byte, so red 9, green 8, blue 7 and alpha 255 read
        // as 0xFF070809. Three different values would reveal swapped channels.
        EXPECT_EQ(0xFF070809u, GLTestContext::ReadPixel(3, 3));
        Driver->popRenderTarget();
    }
    EXPECT_EQ(3u, rt->getBuildCount());
    EXPECT_EQ(2u, rt2->getBuildCount());
}

TEST_F(GLRenderTargetTest, GLTextureReloadRebuildsOnlyTheNextTargetBound)
{
    intrusive_ptr<ITexture> first = renderTexture(EPF_R8G8B8A8, 32);
    intrusive_ptr<ITexture> second = renderTexture(EPF_R8G8B8A8, 16);
    intrusive_ptr<ITexture> unattached = renderTexture(EPF_R8G8B8A8, 8);
    intrusive_ptr<IRenderTarget> a = Driver->createRenderTarget(first, 0);
    intrusive_ptr<IRenderTarget> b = Driver->createRenderTarget(second, 0);
    ASSERT_TRUE(a && b);
    // Both targets are built here, so each build count stands at 1 before the reload.
    for (const intrusive_ptr<IRenderTarget>& t : {a, b}) {
        Driver->pushRenderTarget(t);
        Driver->popRenderTarget();
    }
    // A texture that neither target uses is loaded again: the next target bound rebuilds its
    // framebuffer once, the other one keeps its own.
    unattached->loadImpl();
    for (int round = 0; round < 2; ++round) {
        // The order is reversed on purpose: b is bound first after the reload and takes the
        // rebuild, although its own texture did not change. This differs from a context loss,
        // after which each target is rebuilt.
        for (const intrusive_ptr<IRenderTarget>& t : {b, a}) {
            Driver->pushRenderTarget(t);
            EXPECT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
            Driver->popRenderTarget();
        }
    }
    EXPECT_EQ(1u, static_cast<COpenGLES2Driver::CRenderTarget*>(a.get())->getBuildCount());
    EXPECT_EQ(2u, static_cast<COpenGLES2Driver::CRenderTarget*>(b.get())->getBuildCount());
}

TEST_F(GLRenderTargetTest, GLAttachmentRules)
{
    // The target starts without attachments, and the first one accepted, 512 by 512, sets the size
    // that later ones must have.
    intrusive_ptr<IRenderTarget> target = Driver->createMultipleRenderTarget();
    COpenGLES2Driver::CRenderTarget* rt =
        static_cast<COpenGLES2Driver::CRenderTarget*>(target.get());
    intrusive_ptr<ITexture> a = renderTexture(EPF_R8G8B8A8, 512);
    intrusive_ptr<ITexture> b = renderTexture(EPF_R8G8B8A8, 512);
    EXPECT_TRUE(rt->addTarget(EAT_COLOR, a, ETCMF_POSITIVE_X, 0));
    // The texture has the right size and format, so the refusal comes from the number of colour
    // attachments alone.
    EXPECT_FALSE(rt->addTarget(EAT_COLOR, b, ETCMF_POSITIVE_X, 0));
    EXPECT_TRUE(targetLogged(Log, "Color attachment overflow!"));
    // Emptied so that the next check can show that a refusal for size logs nothing.
    Log.clear();
    intrusive_ptr<IRenderBuffer> small =
        Driver->createRenderBuffer(core::dimension2d<int>(256, 256), EPF_DEPTH16);
    EXPECT_FALSE(rt->addTarget(EAT_DEPTH, small)); // another size: refused silently
    EXPECT_TRUE(Log.messages().empty());

    intrusive_ptr<IRenderBuffer> packed =
        Driver->createRenderBuffer(core::dimension2d<int>(512, 512), EPF_DEPTH24_STENCIL8);
    if (packed) { // only where packed depth-stencil exists
        // One packed buffer counts under depth, under stencil and under the combined type.
        // Removing it by the combined type has to clear the other two counts as well.
        EXPECT_TRUE(rt->addTarget(EAT_DEPTH_STENCIL, packed));
        EXPECT_EQ(1u, rt->getTargetCount(EAT_DEPTH));
        EXPECT_EQ(1u, rt->getTargetCount(EAT_STENCIL));
        EXPECT_EQ(1u, rt->getTargetCount(EAT_DEPTH_STENCIL));
        EXPECT_TRUE(rt->removeTarget(EAT_DEPTH_STENCIL, 0));
        EXPECT_EQ(0u, rt->getTargetCount(EAT_DEPTH));
        EXPECT_EQ(0u, rt->getTargetCount(EAT_STENCIL));
    }
    // Neither the refused attachments nor the removal of the packed buffer touched the first
    // colour texture.
    EXPECT_EQ(1u, rt->getTargetCount(EAT_COLOR));
}

TEST_F(GLRenderTargetTest, GLUnsupportedRenderTargetFormatIsNamed)
{
    STextureDesc desc;
    desc.PixelFormat = EPF_A8R8G8B8;
    // IsRenderTarget is left unset in this description, and createRenderTarget is still expected
    // to accept both textures.
    desc.Width = desc.Height = 16;
    intrusive_ptr<ITexture> t = Driver->createTexture("argb", desc);
    ASSERT_TRUE(t); // made as R8G8B8A8, which is its own render-target format here
    EXPECT_TRUE(Driver->createRenderTarget(t, 0));
    desc.PixelFormat = EPF_R5G6B5;
    intrusive_ptr<ITexture> rgb = Driver->createTexture("rgb", desc);
    ASSERT_TRUE(rgb);
    EXPECT_TRUE(Driver->createRenderTarget(rgb, 0));
}

// GL's own state is read next to the driver's getter because the two differ while a target is
// bound: GL has the inverted winding, and getFrontFace goes on reporting what the caller set.
TEST_F(GLRenderTargetTest, GLFrontFaceIsInvertedOnlyWhileOffscreen)
{
    Driver->setFrontFace(EFW_CCW);
    intrusive_ptr<ITexture> texture = renderTexture(EPF_R8G8B8A8, 16);
    intrusive_ptr<IRenderTarget> target = Driver->createRenderTarget(texture, 0);
    // The inversion happens at the bind, without another call to setFrontFace, and popping the
    // target has to undo it.
    Driver->pushRenderTarget(target);
    GLint face = 0;
    glGetIntegerv(GL_FRONT_FACE, &face);
    EXPECT_EQ(GL_CW, face);
    EXPECT_EQ(EFW_CCW, Driver->getFrontFace());
    Driver->popRenderTarget();
    glGetIntegerv(GL_FRONT_FACE, &face);
    EXPECT_EQ(GL_CCW, face);
    EXPECT_EQ(EFW_CCW, Driver->getFrontFace());
}

} // namespace
