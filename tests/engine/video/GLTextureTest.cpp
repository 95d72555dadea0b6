// GL textures on a real context: every pixel format the driver's table makes as itself is
// uploaded from hand-written texels, drawn to the screen framebuffer and read back; creation
// checks and their messages; unpack alignment by pitch; rebuild after a context loss.
#include "engine/core/ResumeManager.h"
#include "engine/io/CFileSystem.h"
#include "engine/video/CGLSLShaderManager.h"
#include "engine/video/C2DDriver.h"
#include "engine/video/CImage.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/COpenGLES2Driver.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexStreams.h"
#include "tests/support/CapturingLogger.h"
#include "tests/support/GLCallRecorder.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/IoFixtures.h"
#include "tools/archive/ZipBuilder.h"
#include "tools/imagefiles/ImageFileWriters.h"
#include "tools/imagefiles/TextureFileWriters.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace vantry;
using namespace vantry::video;
using testsupport::EGLCall;
using testsupport::GLCallRecorder;
using testsupport::GLTestContext;

namespace {

// One 2 x 2 texture per format: the texels (row 0 first) as bytes of that format, and the RGBA
// each texel must show when sampled (worked out by hand from the format's layout).
struct SFormatCase
{
    E_PIXEL_FORMAT format;
    std::vector<u8> texels;
    u32 expected[4]; // RGBA, red in the lowest byte
    int tolerance;
};

std::vector<SFormatCase> formatCases()
{
    return {
        {EPF_L8, {0x00, 0x40, 0x80, 0xFF}, {0xFF000000, 0xFF404040, 0xFF808080, 0xFFFFFFFF}, 1},
        {EPF_A8, {0x00, 0x40, 0x80, 0xFF}, {0x00000000, 0x40000000, 0x80000000, 0xFF000000}, 1},
        {EPF_L8A8,
         {0x10, 0xFF, 0x80, 0x80, 0xFF, 0x00, 0x00, 0x40},
         {0xFF101010, 0x80808080, 0x00FFFFFF, 0x40000000},
         1},
        // 5-6-5 little-endian 16-bit words: red in the top 5 bits.
        {EPF_R5G6B5,
         {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF},
         {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF},
         1},
        {EPF_R4G4B4A4,
         {0x0F, 0xF0, 0xFF, 0x0F, 0xF8, 0x00, 0x00, 0x00},
         {0xFF0000FF, 0xFFFFFF00, 0x88FF0000, 0x00000000},
         1},
        {EPF_R5G5B5A1,
         {0x01, 0xF8, 0xC1, 0x07, 0x3F, 0x00, 0x00, 0x00},
         {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0x00000000},
         1},
        {EPF_R8G8B8,
         {0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x12, 0x34, 0x56},
         {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF563412},
         1},
        {EPF_R8G8B8A8,
         {0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0x80, 0, 0, 0xFF, 0x00, 0x12, 0x34, 0x56, 0x78},
         {0xFF0000FF, 0x8000FF00, 0x00FF0000, 0x78563412},
         1},
        // Half floats: 0x3C00 is 1.0, 0x3800 is 0.5.
        {EPF_RGBA16F,
         {0x00, 0x3C, 0, 0, 0, 0, 0x00, 0x3C, 0, 0, 0x00, 0x3C, 0, 0, 0x00, 0x3C,
          0, 0, 0, 0, 0x00, 0x38, 0x00, 0x3C, 0x00, 0x38, 0x00, 0x38, 0x00, 0x38, 0x00, 0x38},
         {0xFF0000FF, 0xFF00FF00, 0xFF800000, 0x80808080},
         2},
    };
}

const char* const SamplingVertex = "attribute vec4 position;\n"
                                   "varying vec2 v_uv;\n"
                                   "void main() { v_uv = position.xy * 0.5 + 0.5;"
                                   " gl_Position = position; }\n";
const char* const SamplingFragment = "precision mediump float;\n"
                                     "uniform sampler2D u_texture;\n"
                                     "varying vec2 v_uv;\n"
                                     "void main() { gl_FragColor = texture2D(u_texture, v_uv); }\n";

bool near(u32 a, u32 b, int tolerance)
{
    for (int c = 0; c < 4; ++c)
        if (std::abs(int((a >> (8 * c)) & 0xFF) - int((b >> (8 * c)) & 0xFF)) > tolerance)
            return false;
    return true;
}

class GLTextureTest : public testsupport::GLTest
{
protected:
    void SetUp() override
    {
        testsupport::GLTest::SetUp();
        ASSERT_TRUE(GLTestContext::Recreate());
        Driver.reset(new COpenGLES2Driver(nullptr), false);
        ASSERT_TRUE(Driver->genericDriverInit(core::dimension2d<int>(1024, 600), false));
        Driver->setDepthTestEnable(false);
        // These tests draw with their own program and state between the driver's calls; a
        // forced commit at a bind would draw one point with the forced-commit material (its
        // pink stand-in here, no effects file being at hand) and leave that material's program
        // and render state in place. The uploads happen at the bind either way.
        Driver->setOption(EDO_FORCE_COMMIT_TEXTURES, false);
        CGLSLShaderManager* m = Driver->getGLSLShaderManager();
        Shader = m->createShader(
            "sampling", m->createShaderCodeFromText("v", SamplingVertex, EGSCT_VERTEX, nullptr),
            m->createShaderCodeFromText("f", SamplingFragment, EGSCT_FRAGMENT, nullptr));
        ASSERT_TRUE(Shader);
        float* quad = new float[12]{-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
        Quad = CVertexStreams::allocate(u8(0), 0u);
        SVertexStream* s = Quad->getStream(EVA_POSITION);
        s->Buffer = Driver->createBuffer(EBT_VERTEX, EBU_STATIC, 48, quad, true);
        s->ValueType = EVAVT_FLOAT;
        s->Count = 3;
        s->Stride = 12;
        Quad->setVertexCount(4);
    }
    void TearDown() override
    {
        Quad.reset();
        Shader.reset();
        Driver.reset();
        testsupport::GLTest::TearDown();
    }

    intrusive_ptr<ITexture> make(const char* name, E_PIXEL_FORMAT format, u32 w, u32 h,
                                 const u8* texels, u32 bytes)
    {
        STextureDesc desc;
        desc.PixelFormat = format;
        desc.Width = w;
        desc.Height = h;
        intrusive_ptr<ITexture> t = Driver->createTexture(name, desc);
        if (!t)
            return t;
        t->setMinFilter(ETFT_NEAREST);
        t->setMagFilter(ETFT_NEAREST);
        t->setWrapS(ETC_CLAMP_TO_EDGE);
        t->setWrapT(ETC_CLAMP_TO_EDGE);
        if (texels) {
            u8* data = static_cast<u8*>(t->map(EBMA_WRITE, ETCMF_POSITIVE_X, 0));
            if (data)
                std::memcpy(data, texels, bytes);
            t->unmap();
        }
        return t;
    }

    // Draws the texture over the whole screen.
    void drawWith(ITexture* texture)
    {
        Driver->clearBuffers(1);
        Driver->commitShader(Shader.get());
        Driver->setTexture(0, texture, ETT_2D);
        glUniform1i(glGetUniformLocation(Shader->getGLProgram(), "u_texture"), 0);
        CPrimitiveStream p;
        p.PrimitiveType = EPT_TRIANGLE_STRIP;
        p.IndexCount = 4;
        p.VertexEnd = 4;
        Driver->drawImpl(Quad, p, nullptr);
    }

    test::CCapturingLogger Log;
    intrusive_ptr<COpenGLES2Driver> Driver;
    intrusive_ptr<CGLSLShader> Shader;
    intrusive_ptr<CVertexStreams> Quad;
};

TEST_F(GLTextureTest, GLEveryDirectFormatUploadsAndReadsBack)
{
    int tested = 0;
    for (const SFormatCase& c : formatCases()) {
        const SGLPixelFormatDesc& d = Driver->getPixelFormatDesc(c.format);
        if (d.TextureFormat != c.format || d.InternalFormat == 0)
            continue; // this GL makes the format as another one
        const char* name = pixel_format::getName(c.format);
        intrusive_ptr<ITexture> t = make(name, c.format, 2, 2, c.texels.data(), u32(c.texels.size()));
        ASSERT_TRUE(t) << name;
        drawWith(t.get());
        EXPECT_NE(0u, static_cast<COpenGLES2Driver::CTexture*>(t.get())->getGLName()) << name;
        EXPECT_FALSE(t->getStateFlags() & ITexture::ESF_BIND_FAILED) << name;
        // Texel (x, y) covers the screen quarter x, y counted from the bottom left.
        const int probe[4][2] = {{256, 150}, {768, 150}, {256, 450}, {768, 450}};
        for (int i = 0; i < 4; ++i) {
            const u32 got = GLTestContext::ReadPixel(probe[i][0], probe[i][1]);
            EXPECT_TRUE(near(c.expected[i], got, c.tolerance))
                << name << " texel " << i << ": expected " << std::hex << c.expected[i]
                << " got " << got;
        }
        ++tested;
    }
    EXPECT_GE(tested, 8); // L8, A8, L8A8, 565, 4444, 5551, RGB8 and RGBA8 at least
}

// Formats made as another one (A8R8G8B8 as R8G8B8A8 here) are created with the warning.
TEST_F(GLTextureTest, GLSubstitutedAndRefusedFormats)
{
    intrusive_ptr<ITexture> t = make("argb", EPF_A8R8G8B8, 4, 4, nullptr, 0);
    ASSERT_TRUE(t);
    EXPECT_EQ(EPF_R8G8B8A8, t->getPixelFormat());
    bool warned = false;
    for (const test::SLoggedMessage& m : Log.messages())
        warned = warned || m.Text == "creating argb: A8R8G8B8 is not a supported texture pixel "
                                     "format; using R8G8B8A8 instead";
    EXPECT_TRUE(warned) << Log.only();

    Log.clear();
    EXPECT_FALSE(make("packed", EPF_DEPTH24_STENCIL8, 4, 4, nullptr, 0));
    ASSERT_FALSE(Log.messages().empty());
    EXPECT_EQ("creating packed: pixel format DEPTH24_STENCIL8 not supported",
              Log.messages().back().Text);

    Log.clear();
    STextureDesc tiled;
    tiled.PixelFormat = EPF_R8G8B8A8;
    tiled.Width = tiled.Height = 4;
    tiled.Layout = ETL_TILED_32;
    EXPECT_FALSE(Driver->createTexture("tiled", tiled));
    tiled.Layout = ETL_SWIZZLED;
    tiled.Width = 6;
    EXPECT_FALSE(Driver->createTexture("swizzled", tiled));
    tiled.Width = 8;
    intrusive_ptr<ITexture> swizzled = Driver->createTexture("swizzled", tiled);
    ASSERT_TRUE(swizzled);
    EXPECT_EQ(ETL_LINEAR, swizzled->getLayout());
}

// A mipmapped texture asking for a plain filter is first uploaded with a mipmap filter, and its
// own filter is sent at the next bind; after unbindImpl the next bind makes it anew and sends
// every parameter and level again.
TEST_F(GLTextureTest, GLFirstUploadFilterAndRebuildAfterUnbind)
{
    intrusive_ptr<COpenGLES2Driver> recorded(
        new COpenGLES2Driver(nullptr, &GLCallRecorder::table()), false);
    ASSERT_TRUE(recorded->genericDriverInit(core::dimension2d<int>(1024, 600), false));
    STextureDesc desc;
    desc.PixelFormat = EPF_R8G8B8A8;
    desc.Width = desc.Height = 256;
    desc.HasMipmaps = true;
    intrusive_ptr<ITexture> t = recorded->createTexture("mipmapped", desc);
    ASSERT_TRUE(t);
    ASSERT_EQ(9u, t->getMipmapLevelCount());
    t->setMinFilter(ETFT_LINEAR);
    GLCallRecorder::reset();
    recorded->setTexture(0, t.get(), ETT_2D);
    GLint filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(GL_NEAREST_MIPMAP_NEAREST, filter);
    EXPECT_EQ(9u, GLCallRecorder::count(EGLCall::TexImage2D));
    EXPECT_EQ(ETFT_LINEAR, t->getMinFilter());
    recorded->setTexture(0, nullptr, ETT_2D);
    recorded->setTexture(0, t.get(), ETT_2D);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(GL_LINEAR, filter);

    t->unbind();
    EXPECT_FALSE(t->isBound());
    GLCallRecorder::reset();
    recorded->setTexture(0, t.get(), ETT_2D);
    EXPECT_EQ(1u, GLCallRecorder::count(EGLCall::GenTextures));
    EXPECT_EQ(9u, GLCallRecorder::count(EGLCall::TexImage2D));
    EXPECT_GE(GLCallRecorder::count(EGLCall::TexParameteri), 4u); // filters and wraps
}

// GL_UNPACK_ALIGNMENT follows the pitch of level 0 and is sent only when it changes.
TEST_F(GLTextureTest, GLUnpackAlignmentFollowsThePitch)
{
    struct SCase
    {
        E_PIXEL_FORMAT format;
        u32 width;
        GLint alignment;
    };
    const SCase cases[] = {{EPF_R5G6B5, 6, 4}, {EPF_R5G6B5, 3, 2}, {EPF_L8, 5, 1}, {EPF_L8, 4, 4}};
    for (const SCase& c : cases) {
        std::vector<u8> zeros(64, 0);
        const u32 bytes = u32(pixel_format::computePitch(c.format, c.width)) * 2;
        intrusive_ptr<ITexture> t = make("aligned", c.format, c.width, 2, zeros.data(), bytes);
        ASSERT_TRUE(t);
        drawWith(t.get());
        GLint alignment = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        EXPECT_EQ(c.alignment, alignment) << pixel_format::getName(c.format) << " " << c.width;
    }
}

// Each level is uploaded with the row alignment of its own pitch: level 1 of a 4 x 4 RGB
// texture has rows of 6 bytes, which the alignment of level 0's 12-byte rows would misread.
TEST_F(GLTextureTest, GLEveryLevelUploadsWithTheAlignmentOfItsRows)
{
    STextureDesc desc;
    desc.PixelFormat = EPF_R8G8B8;
    desc.Width = desc.Height = 4;
    desc.HasMipmaps = true;
    intrusive_ptr<ITexture> t = Driver->createTexture("levels", desc);
    ASSERT_TRUE(t);
    ASSERT_EQ(3u, t->getMipmapLevelCount());
    const u8 level1[12] = {255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}; // red red / green blue
    for (u8 level = 0; level < 3; ++level) {
        u8* data = static_cast<u8*>(t->map(EBMA_WRITE, ETCMF_POSITIVE_X, level));
        ASSERT_TRUE(data);
        if (level == 1)
            std::memcpy(data, level1, sizeof level1);
        else
            std::memset(data, level == 0 ? 255 : 0, level == 0 ? 48 : 3);
        t->unmap();
    }
    t->bind(false);
    const GLuint name = static_cast<detail::GLES2Common::CTexture*>(t.get())->getGLName();
    ASSERT_NE(0u, name);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 1);
    ASSERT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
    u32 texels[4] = {};
    glReadPixels(0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    EXPECT_EQ(0xFF0000FFu, texels[0]);
    EXPECT_EQ(0xFF0000FFu, texels[1]);
    EXPECT_EQ(0xFF00FF00u, texels[2]); // row 1: green
    EXPECT_EQ(0xFFFF0000u, texels[3]); // then blue
}

// After a context loss the texture manager reloads every texture: each makes a new GL object
// from its client copy, and the frame matches the one before.
TEST_F(GLTextureTest, GLTexturesReloadAfterAContextLoss)
{
    const SFormatCase c = formatCases()[7]; // RGBA8
    intrusive_ptr<ITexture> t = make("reloaded", c.format, 2, 2, c.texels.data(), 16);
    ASSERT_TRUE(t);
    drawWith(t.get());
    const std::vector<u8> before = GLTestContext::ReadRGBA(0, 0, 1024, 600);

    ASSERT_TRUE(GLTestContext::Recreate());
    Quad->getStream(EVA_POSITION)->Buffer->UnBindImplWithForce();
    Quad->getStream(EVA_POSITION)->Buffer->BindImplWithForce();
    ASSERT_TRUE(Driver->reinitDriver());
    t->loadImpl();
    EXPECT_TRUE(glIsTexture(static_cast<COpenGLES2Driver::CTexture*>(t.get())->getGLName()));
    drawWith(t.get());
    EXPECT_TRUE(before == GLTestContext::ReadRGBA(0, 0, 1024, 600));
}

// A texture the manager made from an image keeps that image in its resume record: after a
// context loss the manager's reload refills the texture from it, and a render-target texture
// gets fresh storage.
TEST_F(GLTextureTest, GLManagerReloadsFromTheKeptImage)
{
    intrusive_ptr<CImage> image(new CImage(EPF_R8G8B8A8, core::dimension2d<int>(2, 2)));
    const u8 texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    std::memcpy(image->getData(), texels, 16);
    CTextureManager* manager = Driver->getTextureManager();
    intrusive_ptr<ITexture> t = manager->addTexture("kept", image, false, ETL_LINEAR);
    ASSERT_TRUE(t);
    t->setMinFilter(ETFT_NEAREST);
    t->setMagFilter(ETFT_NEAREST);
    drawWith(t.get());
    const std::vector<u8> before = GLTestContext::ReadRGBA(0, 0, 1024, 600);
    EXPECT_EQ(0xFF0000FFu, GLTestContext::ReadPixel(256, 150));

    STextureDesc rttDesc;
    rttDesc.PixelFormat = EPF_R8G8B8A8;
    rttDesc.Width = rttDesc.Height = 8;
    rttDesc.IsRenderTarget = true;
    intrusive_ptr<ITexture> rtt = manager->addTexture("scene_rtt", rttDesc, false);
    ASSERT_TRUE(rtt);
    rtt->bind(false);

    // Whatever the options were, a reload binds what it loads and keeps no client copy, and the
    // manager keeps those options afterwards.
    manager->Options = CTextureManager::ETMO_KEEP_CLIENT_DATA | CTextureManager::ETMO_USAGE_SYSTEM;
    ASSERT_TRUE(GLTestContext::Recreate());
    CResumeManager.ReloadBOBuffers();
    ASSERT_TRUE(Driver->reinitDriver());
    int step = 0;
    while (step >= 0)
        manager->loadAllTexture(step);
    EXPECT_EQ(u32(CTextureManager::ETMO_UPLOAD_AT_CREATION | CTextureManager::ETMO_USAGE_SYSTEM),
              manager->Options);
    EXPECT_TRUE(glIsTexture(static_cast<COpenGLES2Driver::CTexture*>(rtt.get())->getGLName()));
    drawWith(t.get());
    EXPECT_TRUE(before == GLTestContext::ReadRGBA(0, 0, 1024, 600));
}

// The frame statistics count the texture changes of the last frame: a texture bound once and
// drawn twice is one binding, a second texture another, and a frame that binds none reads 0.
TEST_F(GLTextureTest, GLFramesCountTheirTextureBindings)
{
    const SFormatCase c = formatCases()[7]; // RGBA8
    intrusive_ptr<ITexture> a = make("a", c.format, 2, 2, c.texels.data(), 16);
    intrusive_ptr<ITexture> b = make("b", c.format, 2, 2, c.texels.data(), 16);
    ASSERT_TRUE(a && b);
    struct SFrame
    {
        std::vector<ITexture*> draws;
        u32 bindings;
    };
    const SFrame frames[] = {
        {{a.get(), a.get()}, 1}, {{a.get(), b.get(), a.get()}, 3}, {{}, 0}, {{b.get()}, 1}};
    for (const SFrame& f : frames) {
        ASSERT_TRUE(Driver->beginScene());
        Driver->setTexture(0, nullptr, ETT_2D);
        for (ITexture* t : f.draws)
            drawWith(t);
        ASSERT_TRUE(Driver->endScene(false));
        EXPECT_EQ(f.bindings, Driver->getTextureBindingCount()) << f.draws.size() << " draws";
    }
}

// The 2D driver's image on the GL driver in 2D mode (dynamic batching on): setting a built-in
// material whose renderer has no pass for its technique must not read a pass that does not
// exist (it did, past the renderer's pass table).
TEST_F(GLTextureTest, GL2DImageWithABuiltInMaterialInTwoDMode)
{
    const SFormatCase c = formatCases()[7]; // RGBA8
    intrusive_ptr<ITexture> t = make("image", c.format, 2, 2, c.texels.data(), 16);
    ASSERT_TRUE(t);
    intrusive_ptr<C2DDriver> d2(new C2DDriver(Driver.get()), false);
    Driver->clearBuffers(1);
    Driver->beginScene2D();
    d2->draw2DImage(t, core::position2d<int>(100, 100), core::rect<int>(0, 0, 2, 2), nullptr,
                    SColor(255, 255, 255, 255), false);
    Driver->endScene2D();
    const intrusive_ptr<CMaterial>& m = d2->get2DMaterial(t, false);
    ASSERT_TRUE(m);

    // Back in 3D the projection is whatever the next setTransform gives: entering 3D mode
    // changes neither the transforms nor the drawn pixels.
    const core::CMatrix4<float> projection = Driver->getTransform(ETS_PROJECTION);
    const std::vector<u8> drawn = GLTestContext::ReadRGBA(0, 0, 1024, 600);
    Driver->onSet3DMode();
    EXPECT_EQ(projection, Driver->getTransform(ETS_PROJECTION));
    EXPECT_TRUE(drawn == GLTestContext::ReadRGBA(0, 0, 1024, 600));
}

} // namespace

// Client data of level 0 only has no other level to hand out, whether the texture is bound
// (its client copy dropped by the upload) or not: a mapping of level 1 is refused rather than
// handing out level 0's memory, which the next upload would send as level 0.
TEST_F(GLTextureTest, GLLevelZeroOnlyTextureRefusesToMapOtherLevels)
{
    STextureDesc desc;
    desc.PixelFormat = EPF_R8G8B8A8;
    desc.Width = desc.Height = 4;
    desc.HasMipmaps = true;
    intrusive_ptr<ITexture> t = Driver->createTexture("levels", desc);
    ASSERT_TRUE(t);
    t->setData(nullptr, true, true);
    ASSERT_TRUE(t->hasOnlyClientLevel0());
    for (const bool bound : {false, true}) {
        if (bound) {
            t->bind(true);
            ASSERT_TRUE(t->isBound());
            ASSERT_EQ(nullptr, t->getData());
        }
        void* level1 = t->map(EBMA_WRITE, ETCMF_POSITIVE_X, 1);
        EXPECT_EQ(nullptr, level1) << (bound ? "bound" : "not bound");
        if (level1)
            t->unmap();
        void* level0 = t->map(EBMA_WRITE, ETCMF_POSITIVE_X, 0);
        EXPECT_NE(nullptr, level0) << (bound ? "bound" : "not bound");
        if (level0) {
            std::memset(level0, 0x40, 4 * 4 * 4);
            t->unmap();
        }
    }
}

// A mipmapped texture rebuilt from a kept image without levels of its own, in another pixel
// format: level 0 is converted and the other levels are made from it, so that the texture
// seen from afar shows the image, not empty levels.
TEST_F(GLTextureTest, GLMipmappedTextureRebuiltByConversionHasItsLevels)
{
    Driver->setOption(EDO_TEXTURE_MIPMAPS, true);
    CTextureManager* manager = Driver->getTextureManager();
    intrusive_ptr<CImage> first(new CImage(EPF_R8G8B8A8, core::dimension2d<int>(4, 4)));
    std::memset(first->getData(), 0xFF, 4 * 4 * 4);
    intrusive_ptr<ITexture> t = manager->addTexture("mipmapped", first, false, ETL_LINEAR);
    ASSERT_TRUE(t);
    ASSERT_EQ(3u, t->getMipmapLevelCount());
    // The kept image is replaced by one in another format: the reload converts it.
    intrusive_ptr<CImage> second(new CImage(EPF_A8R8G8B8, core::dimension2d<int>(4, 4)));
    const u8 green[4] = {0xFF, 0x00, 0xFF, 0x00}; // alpha, red, green, blue
    for (int i = 0; i < 16; ++i)
        std::memcpy(second->getData() + 4 * i, green, 4);
    EXPECT_EQ(t, manager->addTexture("mipmapped", second, true, ETL_LINEAR));

    ASSERT_TRUE(GLTestContext::Recreate());
    CResumeManager.ReloadBOBuffers();
    ASSERT_TRUE(Driver->reinitDriver());
    int step = 0;
    while (step >= 0)
        manager->loadAllTexture(step);
    t->setMinFilter(ETFT_NEAREST_MIPMAP_NEAREST);
    t->setMagFilter(ETFT_NEAREST);
    // One pixel covers the whole texture: it samples the last level.
    glViewport(0, 0, 1, 1);
    drawWith(t.get());
    const u32 far = GLTestContext::ReadPixel(0, 0);
    glViewport(0, 0, 1024, 600);
    EXPECT_EQ(0xFF00FF00u, far);
}

// Anisotropic filtering where the context offers it: the driver reads the context's limit
// when it starts, and a texture the manager made from an image, asked for 4 times anisotropy,
// has that value on its GL object once a frame drew it, without a GL error.
TEST_F(GLTextureTest, GLAnisotropyReachesTheTextureUpToTheContextLimit)
{
    if (!Driver->queryExtension(EGLE_EXT_texture_filter_anisotropic))
        GTEST_SKIP() << "the context has no anisotropic filtering";
    GLfloat limit = 0;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &limit);
    ASSERT_GE(limit, 4.0f);
    EXPECT_EQ(limit, Driver->getMaxAnisotropy());
    while (glGetError() != GL_NO_ERROR) {
    }

    intrusive_ptr<CImage> image(new CImage(EPF_R8G8B8A8, core::dimension2d<int>(2, 2)));
    std::memset(image->getData(), 0xFF, 16);
    intrusive_ptr<ITexture> t =
        Driver->getTextureManager()->addTexture("anisotropic", image, false, ETL_LINEAR);
    ASSERT_TRUE(t);
    t->setAnisotropy(4.0f);
    drawWith(t.get());
    EXPECT_EQ(0xFFFFFFFFu, GLTestContext::ReadPixel(512, 300));
    GLfloat applied = 0;
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &applied);
    EXPECT_EQ(4.0f, applied);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

// Texture files as the game reads them: through the file system from a ZIP archive, chosen by
// their loader and drawn. The PVR entry is stored, so its texels reach the texture straight from
// a window onto the archive; the PNG entry is deflated and decoded into an image first; the DDS
// entry's rows are padded in the file; the last file is itself a ZIP holding the texture under
// its own name, as a packed texture is.
TEST_F(GLTextureTest, GLTexturesFromFilesInAnArchiveDrawTheirTexels)
{
    const SFormatCase c = formatCases()[7];
    ASSERT_EQ(EPF_R8G8B8A8, c.format);
    ov::tools::SPVRFile pvr;
    pvr.Width = 2;
    pvr.Height = 2;
    pvr.Flags = 0x12; // R8G8B8A8
    pvr.Data = c.texels;
    const ov::tools::ImageBytes pvrBytes = ov::tools::writePVR(pvr);
    ov::tools::SPNGFile png;
    png.ColourType = PNG_COLOR_TYPE_RGB_ALPHA;
    png.Width = 2;
    png.Height = 2;
    png.Rows = {ov::tools::ImageBytes(c.texels.begin(), c.texels.begin() + 8),
                ov::tools::ImageBytes(c.texels.begin() + 8, c.texels.end())};
    const ov::tools::ImageBytes pngBytes = ov::tools::writePNG(png);
    // Rows of 8 bytes padded to 12 in the file: the file's pitch is the data's, not the image's.
    ov::tools::SDDSFile dds;
    dds.Width = dds.Height = 2;
    dds.PixelFormatFlags = 0x40 | 0x1;
    const std::uint32_t masks[4] = {0xFF, 0xFF00, 0xFF0000, 0xFF000000};
    std::memcpy(dds.Masks, masks, sizeof(masks));
    dds.Flags |= 0x8;
    dds.PitchOrLinearSize = 12;
    dds.Data = ov::tools::ImageBytes(c.texels.begin(), c.texels.begin() + 8);
    dds.Data.insert(dds.Data.end(), {0xEE, 0xEE, 0xEE, 0xEE});
    dds.Data.insert(dds.Data.end(), c.texels.begin() + 8, c.texels.end());
    dds.Data.insert(dds.Data.end(), {0xEE, 0xEE, 0xEE, 0xEE});
    const ov::tools::ImageBytes ddsBytes = ov::tools::writeDDS(dds);
    const std::string pvrText(pvrBytes.begin(), pvrBytes.end());
    ov::tools::ZipBuilder packed;
    packed.add({"packed.pvr", pvrText, true, false, ""});
    const ov::test::Bytes packedZip = packed.finish();
    ov::tools::ZipBuilder archive;
    archive.add({"textures/wall.pvr", pvrText, false, false, ""});
    archive.add({"textures/sky.png", std::string(pngBytes.begin(), pngBytes.end()), true, false,
                 ""});
    archive.add({"textures/padded.dds", std::string(ddsBytes.begin(), ddsBytes.end()), true,
                 false, ""});
    archive.add({"textures/packed.pvr", std::string(packedZip.begin(), packedZip.end()), false,
                 false, ""});
    ASSERT_EQ(0, std::system("rm -rf gltex && mkdir -p gltex"));
    ASSERT_TRUE(ov::test::writeDiskFile("gltex/textures.zip", archive.finish()));
    intrusive_ptr<io::CFileSystem> fs(new io::CFileSystem());
    ASSERT_TRUE(fs->addZipFileArchive("gltex/textures.zip", true, true, 0));

    for (const char* name : {"wall.pvr", "sky.png", "padded.dds", "packed.pvr"}) {
        io::IReadFile* file = fs->createAndOpenFile(name);
        ASSERT_TRUE(file) << name;
        intrusive_ptr<ITexture> t = Driver->getTextureManager()->getTexture(file, name, false);
        file->drop();
        ASSERT_TRUE(t) << name;
        EXPECT_EQ(2, t->getWidth()) << name;
        t->setMinFilter(ETFT_NEAREST);
        t->setMagFilter(ETFT_NEAREST);
        drawWith(t.get());
        const int probe[4][2] = {{256, 150}, {768, 150}, {256, 450}, {768, 450}};
        for (int i = 0; i < 4; ++i) {
            const u32 got = GLTestContext::ReadPixel(probe[i][0], probe[i][1]);
            EXPECT_TRUE(near(c.expected[i], got, c.tolerance))
                << name << " texel " << i << ": expected " << std::hex << c.expected[i]
                << " got " << got;
        }
    }
    EXPECT_EQ(0, std::system("rm -rf gltex"));
}
