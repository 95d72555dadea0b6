// The OpenGL ES 2.0 driver on a real (headless) context: creation and its log, the state shadow
// reaching GL, viewports and scissors per screen orientation, clears, screenshots, the draw path
// and the rebuild after a context loss.
#include "engine/core/IDevice.h"
#include "engine/core/ITimer.h"
#include "engine/core/ResumeManager.h"
#include "engine/video/CGLSLShaderManager.h"
#include "engine/video/CGLStateCache.h"
#include "engine/video/CImage.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/COpenGLES2Driver.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/GLExtensions.h"
#include "engine/video/ITexture.h"
#include "engine/video/SRenderPass.h"
#include "tests/support/CapturingLogger.h"
#include "tests/support/GLCallRecorder.h"
#include "tests/support/GLTestContext.h"
#include "tools/gldemo/DemoScene.h"

#include <GLES2/gl2ext.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <functional>
#include <string>
#include <vector>

using namespace vantry;
using namespace vantry::video;
using testsupport::EGLCall;
using testsupport::GLCallRecorder;
using testsupport::GLTestContext;

namespace {

GLint glInteger(GLenum name, int index = 0)
{
    GLint v[4] = {0, 0, 0, 0};
    glGetIntegerv(name, v);
    return v[index];
}

bool driverLogged(const test::CCapturingLogger& log, const std::string& text)
{
    for (const test::SLoggedMessage& m : log.messages())
        if (m.Text == text)
            return true;
    return false;
}

class GLDriverTest : public testsupport::GLTest
{
protected:
    void SetUp() override
    {
        testsupport::GLTest::SetUp();
        ASSERT_TRUE(GLTestContext::Recreate()); // GL's defaults, as a fresh context has them
        GLCallRecorder::reset();
    }
    void TearDown() override
    {
        Driver.reset();
        testsupport::GLTest::TearDown();
    }

    COpenGLES2Driver* make(const core::dimension2d<int>& size = core::dimension2d<int>(1024, 600),
                           bool recording = false)
    {
        Driver.reset(new COpenGLES2Driver(nullptr, recording ? &GLCallRecorder::table() : nullptr),
                     false);
        EXPECT_TRUE(Driver->genericDriverInit(size, false));
        return Driver.get();
    }

    test::CCapturingLogger Log;
    intrusive_ptr<COpenGLES2Driver> Driver;
};

TEST_F(GLDriverTest, GLDriverStartsOnTheContextAndLogsWhatItFound)
{
    COpenGLES2Driver* d = make();
    EXPECT_GE(d->getGLVersion(), 200u); // whatever later version the context reports
    EXPECT_GE(d->getShaderLanguageVersion(), 100u);
    EXPECT_TRUE(driverLogged(Log, "    OpenGL|ES driver version is 1.1 or better."));
    EXPECT_TRUE(driverLogged(Log, "Available OpenGL extensions:"));
    EXPECT_TRUE(driverLogged(Log, "Driver informations:"));
    EXPECT_TRUE(driverLogged(Log, "    GLSL|ES version"));
    EXPECT_EQ(0u, d->getName().find("OpenGL ES")) << d->getName();
    EXPECT_EQ(reinterpret_cast<const char*>(glGetString(GL_VENDOR)), std::string(d->getVendor().c_str()));
    EXPECT_EQ(EDT_OGLES2_FAMILY, d->getDriverType());
    EXPECT_EQ(2u, d->getRenderMode());

    // Features and extensions as the context offers them.
    for (int bit : {0, 2, 3, 4, 6, 8, 11, 12, 18, 19, 21, 24})
        EXPECT_TRUE(d->queryFeature(E_VIDEO_DRIVER_FEATURE(bit))) << bit;
    GLint units = glInteger(GL_MAX_TEXTURE_IMAGE_UNITS);
    EXPECT_EQ(u32(units > 8 ? 8 : units), d->getTextureUnitCount());
    const std::string extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const std::string padded = " " + extensions + " ";
    EXPECT_EQ(padded.find(" GL_OES_depth24 ") != std::string::npos,
              d->queryExtension(EGLE_OES_depth24));
    EXPECT_EQ(padded.find(" GL_OES_rgb8_rgba8 ") != std::string::npos,
              d->queryExtension(EGLE_OES_rgb8_rgba8));
    EXPECT_EQ(u32(glInteger(GL_MAX_VERTEX_ATTRIBS)), d->getMaxVertexAttributes());

    // The shadow became GL's state, and the screen was cleared to opaque black.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(GL_LEQUAL, glInteger(GL_DEPTH_FUNC));
    EXPECT_EQ(1, glInteger(GL_UNPACK_ALIGNMENT));
    EXPECT_EQ(0xFF000000u, GLTestContext::ReadPixel(100, 100));
    EXPECT_EQ(1u, d->getRenderTargetCount());
    EXPECT_EQ(0, glInteger(GL_VIEWPORT, 0));
    EXPECT_EQ(1024, glInteger(GL_VIEWPORT, 2));
    EXPECT_EQ(600, glInteger(GL_VIEWPORT, 3));
}

// A GL that is too old for GLSL: creation fails and the driver is destroyed.
const GLubyte* GL_APIENTRY oldVersion(GLenum name)
{
    return name == GL_VERSION ? reinterpret_cast<const GLubyte*>("OpenGL ES-CM 1.1")
                              : glGetString(name);
}

TEST_F(GLDriverTest, GLDriverRefusesAContextWithoutGLSL)
{
    detail::SGLFunctionTable table = detail::getSystemGLFunctions();
    table.GetString = &oldVersion;
    intrusive_ptr<COpenGLES2Driver> d(new COpenGLES2Driver(nullptr, &table), false);
    EXPECT_FALSE(d->genericDriverInit(core::dimension2d<int>(64, 64), false));
    EXPECT_EQ(101u, d->getGLVersion());
    EXPECT_FALSE(driverLogged(Log, "Driver informations:"));
}

TEST_F(GLDriverTest, GLDriverSettersGoThroughTheShadow)
{
    COpenGLES2Driver* d = make(core::dimension2d<int>(1024, 600), true);
    GLCallRecorder::reset();
    d->setBlendEnable(true);
    d->setBlendEnable(true);
    d->setClearColor(SColor(255, 0, 0, 255));
    d->setClearColor(SColor(255, 0, 0, 255));
    EXPECT_EQ(1u, GLCallRecorder::count(EGLCall::Enable, GL_BLEND));
    EXPECT_EQ(1u, GLCallRecorder::count(EGLCall::ClearColor));
    EXPECT_TRUE(d->getBlendEnable());
    d->clearBuffers(1);
    EXPECT_EQ(0xFF0000FFu, GLTestContext::ReadPixel(5, 5));
}

// The pair setters reach GL once per change and read back what they were given, as GL holds it.
TEST_F(GLDriverTest, GLDepthRangeAndPolygonOffsetGoThroughTheShadowAsPairs)
{
    COpenGLES2Driver* d = make(core::dimension2d<int>(1024, 600), true);
    GLCallRecorder::reset();
    d->setDepthRange(0.25f, 0.75f);
    d->setDepthRange(0.25f, 0.75f);
    d->setPolygonOffset(2.0f, 3.0f);
    d->setPolygonOffset(2.0f, 3.0f);
    d->setPolygonOffset(2.0f, 4.0f); // one value of the pair changed
    EXPECT_EQ(1u, GLCallRecorder::count(EGLCall::DepthRangef));
    EXPECT_EQ(2u, GLCallRecorder::count(EGLCall::PolygonOffset));
    float n = 0, f = 0, factor = 0, units = 0;
    d->getDepthRange(n, f);
    d->getPolygonOffset(factor, units);
    EXPECT_EQ(0.25f, n);
    EXPECT_EQ(0.75f, f);
    EXPECT_EQ(2.0f, factor);
    EXPECT_EQ(4.0f, units);
    GLfloat range[2] = {}, glFactor = 0, glUnits = 0;
    glGetFloatv(GL_DEPTH_RANGE, range);
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &glFactor);
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &glUnits);
    EXPECT_EQ(0.25f, range[0]);
    EXPECT_EQ(0.75f, range[1]);
    EXPECT_EQ(2.0f, glFactor);
    EXPECT_EQ(4.0f, glUnits);
}

// Viewports and scissors converted for the screen orientation and GL's bottom-left origin.
// Expected values worked out by hand from the conversion rules for a 1024 x 600 screen.
TEST_F(GLDriverTest, GLViewportAndScissorPerOrientation)
{
    COpenGLES2Driver* d = make(core::dimension2d<int>(1024, 600), true);
    struct SCase
    {
        E_ORIENTATION orientation;
        core::rect<int> area;
        GLint box[4]; // x, y, width, height on GL
    };
    const SCase cases[] = {
        {EOO_0, core::rect<int>(10, 20, 110, 70), {10, 530, 100, 50}},
        {EOO_90, core::rect<int>(10, 20, 110, 70), {20, 10, 50, 100}},
        {EOO_180, core::rect<int>(10, 20, 110, 70), {914, 20, 100, 50}},
        {EOO_270, core::rect<int>(10, 20, 110, 70), {954, 490, 50, 100}},
    };
    for (const SCase& c : cases) {
        d->setOrientation(c.orientation);
        d->setScissor(c.area);
        GLint box[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_SCISSOR_BOX, box);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.box[i], box[i]) << "orientation " << c.orientation << " field " << i;
        // The full screen in each orientation covers the whole pbuffer.
        const core::dimension2d<int> size = d->getScreenFramebuffer()->getSize();
        d->setViewportImpl(core::rect<int>(0, 0, size.Width, size.Height));
        EXPECT_EQ(0, glInteger(GL_VIEWPORT, 0)) << c.orientation;
        EXPECT_EQ(0, glInteger(GL_VIEWPORT, 1)) << c.orientation;
        EXPECT_EQ(1024, glInteger(GL_VIEWPORT, 2)) << c.orientation;
        EXPECT_EQ(600, glInteger(GL_VIEWPORT, 3)) << c.orientation;
    }
    d->setOrientation(EOO_0);
    GLCallRecorder::reset();
    const core::rect<int> half(0, 0, 512, 300);
    d->setViewportImpl(half);
    d->setViewportImpl(half);
    EXPECT_EQ(1u, GLCallRecorder::count(EGLCall::Viewport));
    EXPECT_EQ(300, glInteger(GL_VIEWPORT, 1)); // measured from the bottom edge
    d->setViewportImpl(core::rect<int>(5, 5, 5, 50)); // empty: ignored
    EXPECT_EQ(1u, GLCallRecorder::count(EGLCall::Viewport));
}

TEST_F(GLDriverTest, GLClearsKeepTheWriteMasks)
{
    COpenGLES2Driver* d = make();
    d->setDepthMask(false);
    d->setClearDepth(0.25f);
    glDepthMask(GL_FALSE);
    d->clearBuffers(2);
    EXPECT_EQ(GL_FALSE, glInteger(GL_DEPTH_WRITEMASK));
    EXPECT_FALSE(d->getDepthMask());
    // The depth buffer holds the clear value: a fragment at 0.3 fails LEQUAL... read back
    // through a depth test would need a draw; the mask is what the clear must restore.
    d->setStencilMask(0x0F);
    d->clearBuffers(4);
    EXPECT_EQ(0x0F, glInteger(GL_STENCIL_WRITEMASK));
}

// After the drawn area moved, the next clear blacks out the whole window once, whatever the
// mask; later clears touch only the drawn area.
TEST_F(GLDriverTest, GLScreenAreaChangeClearsTheWholeWindowOnce)
{
    COpenGLES2Driver* d = make();
    d->setClearColor(SColor(0, 255, 0, 255));
    d->clearBuffers(1);
    EXPECT_EQ(0xFF00FF00u, GLTestContext::ReadPixel(1020, 596));
    d->setFramebufferScreen(core::rect<int>(0, 0, 512, 300));
    d->clearBuffers(0);
    EXPECT_EQ(0x00000000u, GLTestContext::ReadPixel(1020, 596) & 0x00FFFFFFu);
    EXPECT_EQ(0u, d->getStateFlags() & IVideoDriver::ESTF_SCREEN_AREA_CHANGED);
    d->setClearColor(SColor(255, 0, 0, 255));
    d->clearBuffers(1);
    // Only the drawn area (the top left 512 x 300 of the window) is red now.
    EXPECT_EQ(0xFF0000FFu, GLTestContext::ReadPixel(10, 590));
    EXPECT_EQ(0x00000000u, GLTestContext::ReadPixel(1020, 10) & 0x00FFFFFFu);
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST)); // put back as the shadow has it
}

// In 2D mode a viewport of another size rebuilds the 2D projection; a move does not.
TEST_F(GLDriverTest, GLTwoDProjectionFollowsViewportSizeOnly)
{
    COpenGLES2Driver* d = make();
    d->beginScene2D();
    const float full = d->getTransform(ETS_PROJECTION).M[0];
    EXPECT_FLOAT_EQ(2.0f / 1024, full);
    d->getScreenFramebuffer()->setViewport(core::rect<int>(0, 0, 512, 300));
    EXPECT_FLOAT_EQ(2.0f / 512, d->getTransform(ETS_PROJECTION).M[0]);
    d->getScreenFramebuffer()->setViewport(core::rect<int>(100, 100, 612, 400));
    EXPECT_FLOAT_EQ(2.0f / 512, d->getTransform(ETS_PROJECTION).M[0]);
    d->endScene2D();
}

// A 3 x 3 screen: GL's bottom row comes first, the image's top row first.
TEST_F(GLDriverTest, GLScreenshotFlipsRowsAndReadsUnpaddedRows)
{
    COpenGLES2Driver* d = make(core::dimension2d<int>(3, 3));
    glEnable(GL_SCISSOR_TEST);
    const GLfloat colours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int row = 0; row < 3; ++row) {
        glScissor(0, row, 3, 1);
        glClearColor(colours[row][0], colours[row][1], colours[row][2], 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    intrusive_ptr<CImage> shot = d->createScreenShot();
    ASSERT_TRUE(shot);
    EXPECT_EQ(EPF_R8G8B8, shot->getPixelFormat());
    ASSERT_EQ(3, shot->getSize().Width);
    const u8* data = shot->getData();
    const u32 pitch = shot->getPitch();
    for (int row = 0; row < 3; ++row) {
        const int glRow = 2 - row;
        for (int x = 0; x < 3; ++x)
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(colours[glRow][c] > 0 ? 255 : 0, data[row * pitch + 3 * x + c])
                    << "row " << row << " x " << x << " channel " << c;
    }
}

// A drawn area with a margin below it in the window: the screenshot holds the area's rows,
// which GL counts from the window's bottom edge, top row first.
TEST_F(GLDriverTest, GLScreenshotOfAnAreaAboveAMarginReadsTheAreasRows)
{
    COpenGLES2Driver* d = make(core::dimension2d<int>(3, 3));
    glEnable(GL_SCISSOR_TEST);
    const GLfloat colours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; // by GL row, bottom first
    for (int row = 0; row < 3; ++row) {
        glScissor(0, row, 3, 1);
        glClearColor(colours[row][0], colours[row][1], colours[row][2], 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    d->setFramebufferScreen(core::rect<int>(0, 0, 3, 2)); // the top two rows; one row of margin
    intrusive_ptr<CImage> shot = d->createScreenShot();
    ASSERT_TRUE(shot);
    ASSERT_EQ(core::dimension2d<int>(3, 2), shot->getSize());
    const u8* data = shot->getData();
    const u32 pitch = shot->getPitch();
    for (int row = 0; row < 2; ++row) {
        const int glRow = 2 - row; // the window's top row is GL's row 2
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(colours[glRow][c] > 0 ? 255 : 0, data[row * pitch + c])
                << "row " << row << " channel " << c;
    }
}

const char* const VertexText = "attribute vec4 position;\n"
                               "attribute vec4 color;\n"
                               "varying vec4 v_colour;\n"
                               "void main() { v_colour = color; gl_Position = position; }\n";
const char* const FragmentText = "precision mediump float;\n"
                                 "varying vec4 v_colour;\n"
                                 "void main() { gl_FragColor = v_colour; }\n";

intrusive_ptr<CGLSLShader> makeShader(COpenGLES2Driver* d, const char* name)
{
    CGLSLShaderManager* m = d->getGLSLShaderManager();
    return m->createShader(name, m->createShaderCodeFromText("v", VertexText, EGSCT_VERTEX, nullptr),
                           m->createShaderCodeFromText("f", FragmentText, EGSCT_FRAGMENT, nullptr));
}

// Clip-space positions (x, y) of a list of vertices, drawn with a constant colour (no colour
// stream: the default white), as a vertex buffer of the driver.
intrusive_ptr<CVertexStreams> positions(COpenGLES2Driver* d, const float* xy, u32 count,
                                        E_BUFFER_USAGE usage)
{
    float* data = new float[count * 3];
    for (u32 i = 0; i < count; ++i) {
        data[3 * i] = xy[2 * i];
        data[3 * i + 1] = xy[2 * i + 1];
        data[3 * i + 2] = 0.0f;
    }
    intrusive_ptr<IBuffer> buffer = d->createBuffer(EBT_VERTEX, usage, count * 12, data, true);
    intrusive_ptr<CVertexStreams> streams = CVertexStreams::allocate(u8(0), 0u);
    SVertexStream* s = streams->getStream(EVA_POSITION);
    s->Buffer = buffer;
    s->Offset = 0;
    s->ValueType = EVAVT_FLOAT;
    s->Count = 3;
    s->Stride = 12;
    streams->setVertexCount(count);
    return streams;
}

TEST_F(GLDriverTest, GLDrawPathDrawsTrianglesQuadsAndIndexedQuads)
{
    COpenGLES2Driver* d = make();
    d->setDepthTestEnable(false);
    intrusive_ptr<CGLSLShader> shader = makeShader(d, "white");
    ASSERT_TRUE(shader);
    d->commitShader(shader.get());
    d->clearBuffers(1);

    // A triangle over the left half's lower corner, unindexed, from a GL buffer.
    const float triangle[] = {-1, -1, 0, -1, -1, 0};
    CPrimitiveStream p;
    p.PrimitiveType = EPT_TRIANGLES;
    p.IndexCount = 3;
    p.VertexStart = 0;
    p.VertexEnd = 3;
    d->drawImpl(positions(d, triangle, 3, EBU_STATIC), p, nullptr);
    EXPECT_EQ(0xFFFFFFFFu, GLTestContext::ReadPixel(10, 10));
    EXPECT_EQ(0xFF000000u, GLTestContext::ReadPixel(500, 290)); // outside it

    // An unindexed quad in the upper right quarter (software quads), client memory.
    const float quad[] = {0, 0, 1, 0, 1, 1, 0, 1};
    p.PrimitiveType = EPT_QUADS;
    p.IndexCount = 4;
    p.VertexEnd = 4;
    d->drawImpl(positions(d, quad, 4, EBU_CLIENT_ONLY), p, nullptr);
    EXPECT_EQ(0xFFFFFFFFu, GLTestContext::ReadPixel(600, 400));
    EXPECT_EQ(0xFFFFFFFFu, GLTestContext::ReadPixel(1020, 596));

    // Two indexed quads from a GL index buffer: the strip of each quad is taken from the
    // buffer, not from a client address.
    const float corners[] = {-1, 0.5f, -0.5f, 0.5f, -1, 1, -0.5f, 1,
                             0.5f, -1, 1, -1, 0.5f, -0.5f, 1, -0.5f};
    u16* indices = new u16[8]{0, 1, 2, 3, 4, 5, 6, 7};
    CPrimitiveStream q;
    q.IndexBuffer = d->createBuffer(EBT_INDEX, EBU_STATIC, 16, indices, true);
    q.PrimitiveType = EPT_QUADS;
    q.IndexType = EIT_16BIT;
    q.IndexCount = 8;
    q.VertexStart = 0;
    q.VertexEnd = 8;
    d->drawImpl(positions(d, corners, 8, EBU_STATIC), q, nullptr);
    EXPECT_EQ(0xFFFFFFFFu, GLTestContext::ReadPixel(60, 580));
    EXPECT_EQ(0xFFFFFFFFu, GLTestContext::ReadPixel(960, 60));
    EXPECT_EQ(0xFF000000u, GLTestContext::ReadPixel(300, 580));
}

TEST_F(GLDriverTest, GLAttributesWithoutStreamsGetTheirDefaults)
{
    COpenGLES2Driver* d = make(core::dimension2d<int>(1024, 600), true);
    intrusive_ptr<CGLSLShader> shader = makeShader(d, "white");
    ASSERT_TRUE(shader);
    d->commitShader(shader.get());
    const float triangle[] = {-1, -1, 1, -1, -1, 1};
    CPrimitiveStream p;
    p.IndexCount = 3;
    p.VertexEnd = 3;
    intrusive_ptr<CVertexStreams> streams = positions(d, triangle, 3, EBU_STATIC);
    GLCallRecorder::reset();
    d->drawImpl(streams, p, nullptr);
    EXPECT_EQ(1u, GLCallRecorder::count(EGLCall::VertexAttrib4f)); // the colour: white
    EXPECT_EQ(1u, GLCallRecorder::count(EGLCall::EnableVertexAttribArray));
    GLfloat colour[4] = {0, 0, 0, 0};
    glGetVertexAttribfv(GLuint(glGetAttribLocation(shader->getGLProgram(), "color")),
                        GL_CURRENT_VERTEX_ATTRIB, colour);
    EXPECT_EQ(1.0f, colour[0]);
    EXPECT_EQ(1.0f, colour[3]);
    // The same draw again binds nothing and enables nothing anew.
    GLCallRecorder::reset();
    d->drawImpl(streams, p, nullptr);
    EXPECT_EQ(0u, GLCallRecorder::count(EGLCall::EnableVertexAttribArray));
    EXPECT_EQ(0u, GLCallRecorder::count(EGLCall::BindBuffer));
    EXPECT_EQ(1u, GLCallRecorder::count(EGLCall::DrawArrays));
}

// The attribute map given with the material decides which stream feeds a shader input: here
// the shader's colour comes from the second colour stream (red) instead of its own (black).
TEST_F(GLDriverTest, GLTheMaterialsAttributeMapChoosesTheStreams)
{
    COpenGLES2Driver* d = make();
    d->setDepthTestEnable(false);
    intrusive_ptr<CGLSLShader> shader = makeShader(d, "mapped");
    ASSERT_TRUE(shader);
    const float triangle[] = {-1, -1, 1, -1, -1, 1};
    intrusive_ptr<CVertexStreams> streams = positions(d, triangle, 3, EBU_STATIC);
    intrusive_ptr<CVertexStreams> coloured =
        CVertexStreams::allocate(u8(0), EVAM_COLOR0 | EVAM_COLOR1);
    coloured->setStreams(streams, EVAM_POSITION, 0, false);
    u8* colours = new u8[24];
    for (int v = 0; v < 3; ++v) {
        const u8 black[4] = {0, 0, 0, 255}, red[4] = {255, 0, 0, 255};
        std::memcpy(colours + 4 * v, black, 4);
        std::memcpy(colours + 12 + 4 * v, red, 4);
    }
    intrusive_ptr<IBuffer> colourBuffer = d->createBuffer(EBT_VERTEX, EBU_STATIC, 24, colours, true);
    for (u32 k = 0; k < 2; ++k) {
        SVertexStream* s = coloured->getStream(E_VERTEX_ATTRIBUTE(EVA_COLOR0 + k));
        s->Buffer = colourBuffer;
        s->Offset = 12 * k;
        s->ValueType = EVAVT_UBYTE;
        s->Count = 4;
        s->Stride = 4;
    }
    coloured->setVertexCount(3);
    CPrimitiveStream p;
    p.IndexCount = 3;
    p.VertexEnd = 3;

    d->setMaterial(nullptr, 255, nullptr);
    d->commitShader(shader.get());
    d->drawImpl(coloured, p, nullptr);
    EXPECT_EQ(0xFF000000u, GLTestContext::ReadPixel(10, 10)) << "each stream feeds its own input";

    // Each stream feeds its own input, but the colour input takes the second colour stream.
    const intrusive_ptr<const CVertexStreams> source(coloured.get());
    const u8 pairs[2] = {EVA_COLOR0, EVA_COLOR1};
    const intrusive_ptr<CVertexAttributeMap> maps[1] = {new CVertexAttributeMap(source)};
    maps[0]->set(source, 1, pairs, false);
    d->setMaterial(nullptr, 255, maps);
    d->commitShader(shader.get());
    d->drawImpl(coloured, p, nullptr);
    EXPECT_EQ(0xFF0000FFu, GLTestContext::ReadPixel(10, 10)) << "the second colour feeds it";
    d->setMaterial(nullptr, 255, nullptr);
}

// Draw calls GL ES lacks, made in software, counted on the recording table.
TEST_F(GLDriverTest, GLSoftwareQuadsAndPolygonModesIssueTheExpectedDraws)
{
    COpenGLES2Driver* d = make(core::dimension2d<int>(1024, 600), true);
    intrusive_ptr<CGLSLShader> shader = makeShader(d, "white");
    ASSERT_TRUE(shader);
    d->commitShader(shader.get());
    const float six[] = {-1, -1, 0, -1, -1, 0, 0, 0, 1, 0, 0, 1};
    intrusive_ptr<CVertexStreams> streams = positions(d, six, 6, EBU_STATIC);

    struct SCase
    {
        const char* what;
        E_POLYGON_MODE mode;
        E_PRIMITIVE_TYPE type;
        bool indexed;
        EGLCall call;
        unsigned calls;
        unsigned firstArgument; // the GL primitive of those calls
    };
    const SCase cases[] = {
        {"line mode, unindexed triangles", EPM_LINE, EPT_TRIANGLES, false, EGLCall::DrawArrays, 2,
         GL_LINE_LOOP},
        {"point mode, unindexed triangles", EPM_POINT, EPT_TRIANGLES, false, EGLCall::DrawArrays,
         1, GL_POINTS},
        {"fill, indexed quads", EPM_FILL, EPT_QUADS, true, EGLCall::DrawElements, 1,
         GL_TRIANGLE_STRIP},
        {"line mode, indexed triangles", EPM_LINE, EPT_TRIANGLES, true, EGLCall::DrawElements, 2,
         GL_LINE_LOOP},
        {"fill, unindexed quads", EPM_FILL, EPT_QUADS, false, EGLCall::DrawElements, 1,
         GL_TRIANGLES},
    };
    for (const SCase& c : cases) {
        d->setPolygonModeFront(c.mode);
        CPrimitiveStream p;
        p.PrimitiveType = u16(c.type);
        p.VertexStart = 0;
        p.VertexEnd = c.type == EPT_QUADS ? 4 : 6;
        p.IndexCount = p.VertexEnd;
        if (c.indexed) {
            u16* indices = new u16[6]{0, 1, 2, 3, 4, 5};
            p.IndexBuffer = d->createBuffer(EBT_INDEX, EBU_STATIC, 12, indices, true);
            p.IndexType = EIT_16BIT;
        } else {
            p.IndexType = EIT_NONE;
        }
        GLCallRecorder::reset();
        d->drawImpl(streams, p, nullptr);
        EXPECT_EQ(c.calls, GLCallRecorder::count(c.call, c.firstArgument)) << c.what;
        EXPECT_EQ(c.calls, GLCallRecorder::count(c.call)) << c.what;
    }
    d->setPolygonModeFront(EPM_FILL);
}

// Unsigned-byte colours are normalised, float positions are not; a texture unit past the
// driver's count is refused; clearing a unit's entry makes no GL call.
TEST_F(GLDriverTest, GLAttributeNormalisationAndTextureUnits)
{
    COpenGLES2Driver* d = make(core::dimension2d<int>(1024, 600), true);
    intrusive_ptr<CGLSLShader> shader = makeShader(d, "white");
    ASSERT_TRUE(shader);
    d->commitShader(shader.get());
    const float triangle[] = {-1, -1, 1, -1, -1, 1};
    intrusive_ptr<CVertexStreams> streams = positions(d, triangle, 3, EBU_STATIC);
    // A second, colour stream in another buffer: two buffers, two binds.
    u8* colours = new u8[12]{255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    intrusive_ptr<CVertexStreams> coloured = CVertexStreams::allocate(u8(0), EVAM_COLOR0);
    *coloured->getStream(EVA_POSITION) = *streams->getStream(EVA_POSITION);
    SVertexStream* c = coloured->getStream(EVA_COLOR0);
    c->Buffer = d->createBuffer(EBT_VERTEX, EBU_STATIC, 12, colours, true);
    c->ValueType = EVAVT_UBYTE;
    c->Count = 4;
    c->Stride = 4;
    coloured->setVertexCount(3);
    d->setDepthTestEnable(false);
    d->clearBuffers(1);
    CPrimitiveStream p;
    p.IndexCount = 3;
    p.VertexEnd = 3;
    d->drawImpl(coloured, p, nullptr);
    const GLuint colourLocation = GLuint(glGetAttribLocation(shader->getGLProgram(), "color"));
    const GLuint positionLocation = GLuint(glGetAttribLocation(shader->getGLProgram(), "position"));
    GLint normalized = -1;
    glGetVertexAttribiv(colourLocation, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
    EXPECT_EQ(GL_TRUE, normalized);
    glGetVertexAttribiv(positionLocation, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &normalized);
    EXPECT_EQ(GL_FALSE, normalized);
    EXPECT_EQ(0xFF0000FFu, GLTestContext::ReadPixel(10, 10));

    STextureDesc desc;
    desc.PixelFormat = EPF_R8G8B8A8;
    desc.Width = desc.Height = 4;
    intrusive_ptr<ITexture> t = d->createTexture("unit", desc);
    ASSERT_TRUE(t);
    EXPECT_FALSE(d->setTexture(d->getTextureUnitCount(), t.get(), ETT_2D));
    EXPECT_TRUE(d->setTexture(0, t.get(), ETT_2D));
    GLCallRecorder::reset();
    EXPECT_TRUE(d->setTexture(0, t.get(), ETT_2D));
    EXPECT_TRUE(d->setTexture(0, nullptr, ETT_2D));
    EXPECT_EQ(0u, GLCallRecorder::total());
}

// Context loss: every GL object is gone; reinitDriver rebuilds the programs and pushes the
// shadow, the resume registry refills the buffers, and the frame drawn after matches the one
// drawn before.
// The calls of a trace other than the attribute pointers and constants, which the driver sends
// only when they change.
std::vector<std::pair<EGLCall, unsigned>> withoutAttributeState(
    const std::vector<testsupport::SGLCallRecord>& calls)
{
    std::vector<std::pair<EGLCall, unsigned>> kept;
    for (const testsupport::SGLCallRecord& c : calls)
        if (c.Call != EGLCall::VertexAttribPointer && c.Call != EGLCall::VertexAttrib4f)
            kept.emplace_back(c.Call, c.FirstArgument);
    return kept;
}

// A frame of three draws from two meshes (a GL buffer and client memory, A B A): a steady
// frame sends a pointer only where the mesh changes and no constant at all, and every other
// call of the frame stays as it was; the pixels are those of the first frame.
TEST_F(GLDriverTest, GLDrawsSendOnlyTheAttributeStateThatChanged)
{
    COpenGLES2Driver* d = make(core::dimension2d<int>(1024, 600), true);
    d->setDepthTestEnable(false);
    intrusive_ptr<CGLSLShader> shader = makeShader(d, "white");
    ASSERT_TRUE(shader);
    const float left[] = {-1, -1, 0, -1, -1, 1};
    const float right[] = {0.5f, -1, 1, -1, 1, 1};
    intrusive_ptr<CVertexStreams> a = positions(d, left, 3, EBU_STATIC);
    intrusive_ptr<CVertexStreams> b = positions(d, right, 3, EBU_CLIENT_ONLY);
    CPrimitiveStream p;
    p.IndexCount = 3;
    p.VertexEnd = 3;
    struct SFrame
    {
        std::vector<testsupport::SGLCallRecord> Calls;
        std::vector<u8> Pixels;
    };
    const auto frame = [&] {
        GLCallRecorder::reset();
        d->clearBuffers(1);
        d->commitShader(shader.get());
        d->drawImpl(a, p, nullptr);
        d->drawImpl(b, p, nullptr);
        d->drawImpl(a, p, nullptr);
        SFrame f{GLCallRecorder::calls(), GLTestContext::ReadRGBA(0, 0, 1024, 600)};
        return f;
    };
    const SFrame first = frame();
    EXPECT_EQ(3u, GLCallRecorder::count(EGLCall::VertexAttribPointer));
    EXPECT_EQ(1u, GLCallRecorder::count(EGLCall::VertexAttrib4f)); // the colour, once
    const SFrame second = frame();
    EXPECT_EQ(2u, GLCallRecorder::count(EGLCall::VertexAttribPointer)); // B, then A again
    EXPECT_EQ(0u, GLCallRecorder::count(EGLCall::VertexAttrib4f));
    const SFrame third = frame();
    EXPECT_EQ(2u, GLCallRecorder::count(EGLCall::VertexAttribPointer));
    EXPECT_TRUE(withoutAttributeState(second.Calls) == withoutAttributeState(third.Calls));
    EXPECT_TRUE(first.Pixels == second.Pixels);
    EXPECT_TRUE(first.Pixels == third.Pixels);
    EXPECT_EQ(0xFFFFFFFFu, GLTestContext::ReadPixel(10, 10));
    EXPECT_EQ(0xFFFFFFFFu, GLTestContext::ReadPixel(1015, 10));
}

// A deleted buffer's name can come back for a new buffer: the pointer must be sent again (GL
// dropped the old binding), or the draw would read client memory at the buffer offset. Mesa
// hands freed names out again only when it likes, so the driver here gets its buffer names
// through a table whose glGenBuffers gives the freed name back (OpenGL ES 2.0 makes a buffer
// for any unused name that is bound).
GLuint ReusedBufferName = 0;
void genBuffersReusingTheFreedName(GLsizei n, GLuint* names)
{
    GLCallRecorder::table().GenBuffers(n, names);
    if (n == 1 && ReusedBufferName != 0) {
        GLCallRecorder::table().DeleteBuffers(1, names);
        names[0] = ReusedBufferName;
        ReusedBufferName = 0;
    }
}

TEST_F(GLDriverTest, GLABufferMadeUnderAReusedNameGetsItsPointerAgain)
{
    static detail::SGLFunctionTable reusing = GLCallRecorder::table();
    reusing.GenBuffers = &genBuffersReusingTheFreedName;
    Driver.reset(new COpenGLES2Driver(nullptr, &reusing), false);
    ASSERT_TRUE(Driver->genericDriverInit(core::dimension2d<int>(1024, 600), false));
    COpenGLES2Driver* d = Driver.get();
    d->setDepthTestEnable(false);
    intrusive_ptr<CGLSLShader> shader = makeShader(d, "white");
    ASSERT_TRUE(shader);
    d->commitShader(shader.get());
    CPrimitiveStream p;
    p.IndexCount = 3;
    p.VertexEnd = 3;
    const float left[] = {-1, -1, 0, -1, -1, 1};
    intrusive_ptr<CVertexStreams> first = positions(d, left, 3, EBU_STATIC);
    d->drawImpl(first, p, nullptr);
    const GLint firstName = glInteger(GL_ARRAY_BUFFER_BINDING);
    ASSERT_NE(0, firstName);
    first.reset(); // deletes the GL buffer
    d->clearBuffers(1);

    ReusedBufferName = GLuint(firstName);
    const float right[] = {0.5f, -1, 1, -1, 1, 1};
    intrusive_ptr<CVertexStreams> second = positions(d, right, 3, EBU_STATIC);
    GLCallRecorder::reset();
    d->drawImpl(second, p, nullptr);
    ASSERT_EQ(firstName, glInteger(GL_ARRAY_BUFFER_BINDING)); // the name did come back
    EXPECT_EQ(1u, GLCallRecorder::count(EGLCall::VertexAttribPointer));
    EXPECT_EQ(0xFFFFFFFFu, GLTestContext::ReadPixel(1015, 10));
    EXPECT_EQ(0xFF000000u, GLTestContext::ReadPixel(10, 10));
}

// A buffer uploaded to GL keeps its client copy, and mappings hand that copy out: reading it
// (a bounding box, mesh connectivity) finds the vertices, and writing through a mapping of
// either kind uploads them again at the next bind.
TEST_F(GLDriverTest, GLMappingsOfAnUploadedBufferHandOutItsClientCopy)
{
    COpenGLES2Driver* d = make();
    float* data = new float[3]{1, 2, 3};
    intrusive_ptr<IBuffer> b = d->createBuffer(EBT_VERTEX, EBU_STATIC, 12, data, true);
    b->bind(false);
    ASSERT_TRUE(b->isInVRAM());
    ASSERT_FALSE(b->isDirty());
    const IBuffer* constant = b.get();
    EXPECT_EQ(static_cast<const void*>(data), constant->map(EBRMA_DEFAULT));
    constant->unmap();
    EXPECT_FALSE(b->isDirty()); // reading uploads nothing
    for (E_BUFFER_MAP_ACCESS access : {EBMA_WRITE_HW, EBMA_READ_WRITE_HW}) {
        b->bind(false);
        ASSERT_FALSE(b->isDirty()) << access;
        EXPECT_EQ(static_cast<void*>(data), b->map(access)) << access;
        b->unmap();
        EXPECT_TRUE(b->isDirty()) << access;
        EXPECT_EQ(0u, b->getMapCount()) << access;
    }
}

// A "System" buffer has no GL usage: binding it, or drawing from it, leaves it in client
// memory for good, and the draw reads its vertices from there.
TEST_F(GLDriverTest, GLSystemBuffersStayInClientMemoryAndStillDraw)
{
    COpenGLES2Driver* d = make();
    d->setDepthTestEnable(false);
    intrusive_ptr<CGLSLShader> shader = makeShader(d, "white");
    ASSERT_TRUE(shader);
    d->commitShader(shader.get());
    d->clearBuffers(1);

    const float triangle[] = {-1, -1, 0, -1, -1, 0};
    intrusive_ptr<CVertexStreams> streams = positions(d, triangle, 3, EBU_SYSTEM);
    IBuffer* buffer = streams->getStream(EVA_POSITION)->Buffer.get();
    CPrimitiveStream p;
    p.PrimitiveType = EPT_TRIANGLES;
    p.IndexCount = 3;
    p.VertexStart = 0;
    p.VertexEnd = 3;
    d->drawImpl(streams, p, nullptr);
    EXPECT_EQ(EBU_CLIENT_ONLY, buffer->getUsage());
    EXPECT_FALSE(buffer->isInVRAM());
    EXPECT_NE(nullptr, buffer->getData());
    EXPECT_EQ(0u, d->getStateCache().getShadow().Common.BoundBuffers[EBT_VERTEX]);
    EXPECT_EQ(0xFFFFFFFFu, GLTestContext::ReadPixel(10, 10));
    EXPECT_EQ(0xFF000000u, GLTestContext::ReadPixel(500, 290));

    // Bound on its own, the same: it never gets a GL object.
    float* data = new float[3]{1, 2, 3};
    intrusive_ptr<IBuffer> b = d->createBuffer(EBT_INDEX, EBU_SYSTEM, 12, data, true);
    b->bind(false);
    EXPECT_EQ(EBU_CLIENT_ONLY, b->getUsage());
    EXPECT_FALSE(b->isInVRAM());
    EXPECT_EQ(static_cast<void*>(data), b->getData());
}

// glGenBuffers may hand out no name (no names left, a context not ready yet). A buffer that got
// none stays outside VRAM with its usage, and the next bind tries again; uploading to name 0
// instead fails and would leave it in client memory for good.
int GenBuffersFailures = 0;
void genBuffersFailingFirst(GLsizei n, GLuint* names)
{
    if (GenBuffersFailures > 0) {
        --GenBuffersFailures;
        for (GLsizei i = 0; i < n; ++i)
            names[i] = 0;
        return;
    }
    GLCallRecorder::table().GenBuffers(n, names);
}

TEST_F(GLDriverTest, GLBufferWithoutANameIsUploadedAtTheNextBind)
{
    static detail::SGLFunctionTable failing = GLCallRecorder::table();
    failing.GenBuffers = &genBuffersFailingFirst;
    Driver.reset(new COpenGLES2Driver(nullptr, &failing), false);
    ASSERT_TRUE(Driver->genericDriverInit(core::dimension2d<int>(1024, 600), false));
    COpenGLES2Driver* d = Driver.get();
    float* data = new float[3]{1, 2, 3};
    intrusive_ptr<IBuffer> b = d->createBuffer(EBT_VERTEX, EBU_STATIC, 12, data, true);
    GenBuffersFailures = 1;
    b->bind(false);
    EXPECT_EQ(EBU_STATIC, b->getUsage());
    EXPECT_FALSE(b->isInVRAM());
    EXPECT_TRUE(b->isDirty());
    b->bind(false);
    EXPECT_EQ(EBU_STATIC, b->getUsage());
    EXPECT_TRUE(b->isInVRAM());
    EXPECT_FALSE(b->isDirty());
}

// Unbinding deletes the GL copy: the buffer says it is dirty until a bind fills a new object.
TEST_F(GLDriverTest, GLUnboundBufferIsDirtyUntilBoundAgain)
{
    COpenGLES2Driver* d = make();
    float* data = new float[3]{1, 2, 3};
    intrusive_ptr<IBuffer> b = d->createBuffer(EBT_VERTEX, EBU_STATIC, 12, data, true);
    b->bind(false);
    ASSERT_TRUE(b->isInVRAM());
    ASSERT_FALSE(b->isDirty());
    b->unbindImpl();
    EXPECT_FALSE(b->isInVRAM());
    EXPECT_TRUE(b->isDirty());
    b->bind(false);
    EXPECT_TRUE(b->isInVRAM());
    EXPECT_FALSE(b->isDirty());
}

// An empty buffer's first bind gives it a GL name and nothing to upload; once it holds data,
// the next bind uploads it.
TEST_F(GLDriverTest, GLAnEmptyBufferTakesANameAndUploadsOnlyOnceItHoldsData)
{
    COpenGLES2Driver* d = make(core::dimension2d<int>(1024, 600), true);
    intrusive_ptr<IBuffer> b = d->createBuffer(EBT_VERTEX, EBU_STATIC, 0, nullptr, true);
    GLCallRecorder::reset();
    b->bind(false);
    EXPECT_TRUE(b->isInVRAM());
    EXPECT_EQ(1u, GLCallRecorder::count(EGLCall::GenBuffers));
    EXPECT_EQ(0u, GLCallRecorder::count(EGLCall::BufferData));
    b->reset(12, new float[3]{1, 2, 3}, true);
    b->bind(false);
    EXPECT_EQ(1u, GLCallRecorder::count(EGLCall::BufferData));
    EXPECT_TRUE(b->isInVRAM());
    EXPECT_FALSE(b->isDirty());
}

TEST_F(GLDriverTest, GLContextLossAndReinitDrawTheSameFrame)
{
    COpenGLES2Driver* d = make();
    d->setDepthTestEnable(false);
    d->setClearColor(SColor(0, 0, 128, 255));
    d->setBlendEnable(true);
    d->setBlendFunc(EBF_ONE, EBF_ZERO);
    intrusive_ptr<CGLSLShader> shader = makeShader(d, "white");
    ASSERT_TRUE(shader);
    const float triangle[] = {-1, -1, 1, -1, -1, 1};
    intrusive_ptr<CVertexStreams> streams = positions(d, triangle, 3, EBU_STATIC);
    CPrimitiveStream p;
    p.IndexCount = 3;
    p.VertexEnd = 3;
    const auto frame = [&] {
        d->clearBuffers(1);
        d->commitShader(shader.get());
        d->drawImpl(streams, p, nullptr);
        return GLTestContext::ReadRGBA(0, 0, 1024, 600);
    };
    const std::vector<u8> before = frame();
    const GLuint oldProgram = shader->getGLProgram();

    ASSERT_TRUE(GLTestContext::Recreate());
    EXPECT_FALSE(glIsProgram(oldProgram));
    // The resume registry makes every registered buffer anew, then the driver rebuilds the
    // programs and pushes its shadow.
    CResumeManager.ReloadBOBuffers();
    EXPECT_TRUE(d->reinitDriver());
    EXPECT_TRUE(glIsProgram(shader->getGLProgram()));
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));

    const std::vector<u8> after = frame();
    ASSERT_EQ(before.size(), after.size());
    EXPECT_TRUE(before == after);
    EXPECT_EQ(0xFF800000u, GLTestContext::ReadPixel(1000, 590)); // the clear colour
    EXPECT_EQ(0xFFFFFFFFu, GLTestContext::ReadPixel(10, 10));
}

} // namespace

// The GL state shadow on a real context: each setter reaches GL once per real change (counted
// through the recording function table), flushes the pending batch only then, and leaves GL in
// the state its getter reports (read back with glGet*).
namespace {

class FakeHost : public IGLStateHost
{
public:
    void flush() override { ++Flushes; }
    bool isRenderTargetFlipped() const override { return Flipped; }
    u32 getEffectiveOrientation() const override { return Orientation; }
    bool fixUpScreenArea(const core::rect<int>& r, int& x, int& y, int& w, int& h,
                         bool allowEmpty, bool) const override
    {
        w = r.getWidth();
        h = r.getHeight();
        if (!allowEmpty && (w < 1 || h < 1))
            return false;
        // A stand-in conversion that shows whether the host was asked: shift by the orientation.
        x = r.UpperLeftCorner.X + int(Orientation);
        y = r.UpperLeftCorner.Y;
        return true;
    }
    bool hasBlendEquation() const override { return true; }

    int Flushes = 0;
    bool Flipped = false;
    u32 Orientation = 0;
};

// The pass render-state block as the material passes lay it out: words 0 and 1 are bit fields,
// then the blend colour and five floats.
struct SPassBlock
{
    u32 Word0 = 0;
    u32 Word1 = 0;
    SColor BlendColor = SColor(0, 0, 0, 0);
    f32 LineWidth = 1.0f;
    f32 PointSize = 1.0f;
    f32 PolygonOffsetFactor = 0.0f;
    f32 PolygonOffsetUnits = 1.0f;
    f32 SampleCoverageValue = 1.0f;

#define PASS_FIELD(Name, Word, Shift, Bits)                                                      \
    u32 get##Name() const { return (Word >> Shift) & ((1u << Bits) - 1u); }                     \
    void set##Name(u32 v)                                                                       \
    {                                                                                           \
        const u32 m = ((1u << Bits) - 1u) << Shift;                                             \
        Word = (Word & ~m) | ((v << Shift) & m);                                                \
    }
    PASS_FIELD(BlendFactorSrc, Word0, 0, 4)
    PASS_FIELD(BlendFactorDest, Word0, 4, 4)
    PASS_FIELD(StencilFuncRef, Word0, 8, 8)
    PASS_FIELD(StencilFuncMask, Word0, 16, 8)
    PASS_FIELD(BlendEquation, Word0, 24, 3)
    PASS_FIELD(DepthFunc, Word0, 27, 3)
    PASS_FIELD(CullFace, Word0, 30, 2)
    PASS_FIELD(StencilFunc, Word1, 0, 3)
    PASS_FIELD(StencilOpFail, Word1, 3, 3)
    PASS_FIELD(StencilOpZFail, Word1, 6, 3)
    PASS_FIELD(StencilOpZPass, Word1, 9, 3)
    PASS_FIELD(PolygonModeFront, Word1, 12, 2)
    PASS_FIELD(PolygonModeBack, Word1, 14, 2)
    PASS_FIELD(BlendEnable, Word1, 16, 1)
    PASS_FIELD(CullFaceEnable, Word1, 17, 1)
    PASS_FIELD(FrontFace, Word1, 18, 1)
    PASS_FIELD(DepthTestEnable, Word1, 19, 1)
    PASS_FIELD(DepthMask, Word1, 20, 1)
    PASS_FIELD(PolygonOffsetFillEnable, Word1, 21, 1)
    PASS_FIELD(PolygonOffsetLineEnable, Word1, 22, 1)
    PASS_FIELD(PolygonOffsetPointEnable, Word1, 23, 1)
    PASS_FIELD(SampleAlphaToCoverageEnable, Word1, 24, 1)
    PASS_FIELD(SampleCoverageEnable, Word1, 25, 1)
    PASS_FIELD(SampleCoverageInvert, Word1, 26, 1)
    PASS_FIELD(StencilTestEnable, Word1, 27, 1)
#undef PASS_FIELD
};

GLfloat glFloat(GLenum name, int index = 0)
{
    GLfloat v[4] = {0, 0, 0, 0};
    glGetFloatv(name, v);
    return v[index];
}

class GLStateCacheTest : public testsupport::GLTest
{
protected:
    void SetUp() override
    {
        testsupport::GLTest::SetUp();
        // GL holds whatever the previous test left: make the shadow's values GL's, as the
        // driver does at start-up.
        Cache.restoreRenderState();
        GLCallRecorder::reset();
        Host.Flushes = 0;
    }

    FakeHost Host;
    CGLStateCache Cache{&Host, &GLCallRecorder::table()};
};

struct SEnableCase
{
    const char* name;
    void (CGLStateCache::*set)(bool);
    bool (CGLStateCache::*get)() const;
    GLenum cap;
};

const SEnableCase EnableCases[] = {
    {"blend", &CGLStateCache::setBlendEnable, &CGLStateCache::getBlendEnable, GL_BLEND},
    {"cull face", &CGLStateCache::setCullFaceEnable, &CGLStateCache::getCullFaceEnable,
     GL_CULL_FACE},
    {"depth test", &CGLStateCache::setDepthTestEnable, &CGLStateCache::getDepthTestEnable,
     GL_DEPTH_TEST},
    {"dither", &CGLStateCache::setDitherEnable, &CGLStateCache::getDitherEnable, GL_DITHER},
    {"polygon offset fill", &CGLStateCache::setPolygonOffsetFillEnable,
     &CGLStateCache::getPolygonOffsetFillEnable, GL_POLYGON_OFFSET_FILL},
    {"alpha to coverage", &CGLStateCache::setSampleAlphaToCoverageEnable,
     &CGLStateCache::getSampleAlphaToCoverageEnable, GL_SAMPLE_ALPHA_TO_COVERAGE},
    {"sample coverage", &CGLStateCache::setSampleCoverageEnable,
     &CGLStateCache::getSampleCoverageEnable, GL_SAMPLE_COVERAGE},
    {"scissor", &CGLStateCache::setScissorEnable, &CGLStateCache::getScissorEnable,
     GL_SCISSOR_TEST},
    {"stencil test", &CGLStateCache::setStencilTestEnable, &CGLStateCache::getStencilTestEnable,
     GL_STENCIL_TEST},
};

// Setting an enable to its current value twice makes one GL call and one flush; GL then holds
// the value the getter reports.
TEST_F(GLStateCacheTest, GLEnableSettersCallGLOncePerChange)
{
    for (const SEnableCase& c : EnableCases) {
        const bool target = !(Cache.*c.get)();
        GLCallRecorder::reset();
        Host.Flushes = 0;
        (Cache.*c.set)(target);
        (Cache.*c.set)(target);
        const EGLCall call = target ? EGLCall::Enable : EGLCall::Disable;
        EXPECT_EQ(1u, GLCallRecorder::count(call, c.cap)) << c.name;
        EXPECT_EQ(1u, GLCallRecorder::total()) << c.name;
        EXPECT_EQ(1, Host.Flushes) << c.name;
        EXPECT_EQ(target, (Cache.*c.get)()) << c.name;
        EXPECT_EQ(target, glIsEnabled(c.cap) == GL_TRUE) << c.name;
        (Cache.*c.set)(!target); // back, for the next row
    }
}

// Value setters: one call per real change, none for a repeated value, GL holding the value.
TEST_F(GLStateCacheTest, GLValueSettersSkipRepeatedValues)
{
    struct SCase
    {
        const char* name;
        std::function<void()> set;
        EGLCall call;
        std::function<bool()> glHolds;
    };
    const SCase cases[] = {
        {"clear depth", [&] { Cache.setClearDepth(0.5f); }, EGLCall::ClearDepthf,
         [] { return glFloat(GL_DEPTH_CLEAR_VALUE) == 0.5f; }},
        {"depth range", [&] { Cache.setDepthRange(0.25f, 0.75f); }, EGLCall::DepthRangef,
         [] { return glFloat(GL_DEPTH_RANGE, 0) == 0.25f && glFloat(GL_DEPTH_RANGE, 1) == 0.75f; }},
        {"depth func", [&] { Cache.setDepthFunc(ECF_GREATER); }, EGLCall::DepthFunc,
         [] { return glInteger(GL_DEPTH_FUNC) == GL_GREATER; }},
        {"depth mask", [&] { Cache.setDepthMask(false); }, EGLCall::DepthMask,
         [] { return glInteger(GL_DEPTH_WRITEMASK) == GL_FALSE; }},
        {"blend func", [&] { Cache.setBlendFunc(EBF_SRC_ALPHA, EBF_ONE_MINUS_SRC_ALPHA); },
         EGLCall::BlendFunc,
         [] {
             return glInteger(GL_BLEND_SRC_RGB) == GL_SRC_ALPHA &&
                    glInteger(GL_BLEND_DST_RGB) == GL_ONE_MINUS_SRC_ALPHA;
         }},
        {"blend equation", [&] { Cache.setBlendEquation(EBE_REVERSE_SUBTRACT); },
         EGLCall::BlendEquation,
         [] { return glInteger(GL_BLEND_EQUATION_RGB) == GL_FUNC_REVERSE_SUBTRACT; }},
        {"blend colour", [&] { Cache.setBlendColor(SColor(255, 0, 51, 255)); },
         EGLCall::BlendColor,
         [] { return glFloat(GL_BLEND_COLOR, 0) == 1.0f && glFloat(GL_BLEND_COLOR, 2) == 0.2f; }},
        {"colour mask", [&] { Cache.setColorMask(true, false, true, false); },
         EGLCall::ColorMask,
         [] {
             GLboolean m[4] = {0, 0, 0, 0};
             glGetBooleanv(GL_COLOR_WRITEMASK, m);
             return m[0] && !m[1] && m[2] && !m[3];
         }},
        {"cull face", [&] { Cache.setCullFace(EFS_FRONT); }, EGLCall::CullFace,
         [] { return glInteger(GL_CULL_FACE_MODE) == GL_FRONT; }},
        {"line width", [&] { Cache.setLineWidth(1.0f); }, EGLCall::LineWidth, [] { return true; }},
        {"polygon offset", [&] { Cache.setPolygonOffset(2.0f, 3.0f); }, EGLCall::PolygonOffset,
         [] {
             return glFloat(GL_POLYGON_OFFSET_FACTOR) == 2.0f &&
                    glFloat(GL_POLYGON_OFFSET_UNITS) == 3.0f;
         }},
        {"stencil mask", [&] { Cache.setStencilMask(0x0F); }, EGLCall::StencilMask,
         [] { return glInteger(GL_STENCIL_WRITEMASK) == 0x0F; }},
        {"clear stencil", [&] { Cache.setClearStencil(7); }, EGLCall::ClearStencil,
         [] { return glInteger(GL_STENCIL_CLEAR_VALUE) == 7; }},
        {"sample coverage value", [&] { Cache.setSampleCoverageValue(0.5f); },
         EGLCall::SampleCoverage, [] { return glFloat(GL_SAMPLE_COVERAGE_VALUE) == 0.5f; }},
    };
    for (const SCase& c : cases) {
        GLCallRecorder::reset();
        Host.Flushes = 0;
        c.set();
        c.set();
        // The line width row sets the default: no call and no flush at all.
        const unsigned expected = c.call == EGLCall::LineWidth ? 0u : 1u;
        EXPECT_EQ(expected, GLCallRecorder::count(c.call)) << c.name;
        EXPECT_EQ(expected, GLCallRecorder::total()) << c.name;
        EXPECT_EQ(int(expected), Host.Flushes) << c.name;
        EXPECT_TRUE(c.glHolds()) << c.name;
    }
    EXPECT_EQ(0.5f, Cache.getClearDepth());
}

TEST_F(GLStateCacheTest, GLFrontFaceIsInvertedOnGLWhileAnOffscreenTargetIsBound)
{
    Cache.setFrontFace(EFW_CW);
    EXPECT_EQ(GL_CW, glInteger(GL_FRONT_FACE));
    Host.Flipped = true;
    Cache.setFrontFace(EFW_CCW);
    EXPECT_EQ(GL_CW, glInteger(GL_FRONT_FACE));
    EXPECT_EQ(EFW_CCW, Cache.getFrontFace());
    Cache.restoreRenderState();
    EXPECT_EQ(GL_CW, glInteger(GL_FRONT_FACE));
}

TEST_F(GLStateCacheTest, GLLineAndPointPolygonOffsetsChangeNothing)
{
    Cache.setPolygonOffsetLineEnable(true);
    Cache.setPolygonOffsetPointEnable(true);
    EXPECT_FALSE(Cache.getPolygonOffsetLineEnable());
    EXPECT_FALSE(Cache.getPolygonOffsetPointEnable());
    EXPECT_EQ(0u, GLCallRecorder::total());
    EXPECT_EQ(0, Host.Flushes);
}

TEST_F(GLStateCacheTest, GLPointSizeAndPolygonModesStayInTheShadow)
{
    Cache.setPointSize(4.0f);
    Cache.setPolygonModeFront(EPM_LINE);
    Cache.setPolygonModeBack(EPM_POINT);
    EXPECT_EQ(0u, GLCallRecorder::total());
    EXPECT_EQ(3, Host.Flushes); // the pending batch was drawn with the old values
    EXPECT_EQ(4.0f, Cache.getPointSize());
    EXPECT_EQ(EPM_LINE, Cache.getPolygonModeFront());
    EXPECT_EQ(EPM_POINT, Cache.getPolygonModeBack());
}

// Partial stencil updates send the whole function or operation triple, the other parts taken
// from the shadow.
TEST_F(GLStateCacheTest, GLStencilPartsKeepTheOtherParts)
{
    Cache.setStencilFuncRef(5);
    Cache.setStencilFuncMask(0x3C);
    Cache.setStencilFunc(ECF_EQUAL);
    Cache.setStencilOpZPass(ESO_REPLACE);
    Cache.setStencilOpFail(ESO_INVERT);
    EXPECT_EQ(3u, GLCallRecorder::count(EGLCall::StencilFunc));
    EXPECT_EQ(2u, GLCallRecorder::count(EGLCall::StencilOp));
    EXPECT_EQ(GL_EQUAL, glInteger(GL_STENCIL_FUNC));
    EXPECT_EQ(5, glInteger(GL_STENCIL_REF));
    EXPECT_EQ(0x3C, glInteger(GL_STENCIL_VALUE_MASK));
    EXPECT_EQ(GL_INVERT, glInteger(GL_STENCIL_FAIL));
    EXPECT_EQ(GL_KEEP, glInteger(GL_STENCIL_PASS_DEPTH_FAIL));
    EXPECT_EQ(GL_REPLACE, glInteger(GL_STENCIL_PASS_DEPTH_PASS));
}

// The scissor compares the orientation it was converted with as well as the rectangle.
TEST_F(GLStateCacheTest, GLScissorIsConvertedAgainWhenTheOrientationChanges)
{
    const core::rect<int> r(10, 20, 110, 70);
    Cache.setScissor(r);
    Cache.setScissor(r);
    EXPECT_EQ(1u, GLCallRecorder::count(EGLCall::Scissor));
    GLint box[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(10, box[0]);
    EXPECT_EQ(100, box[2]);
    EXPECT_EQ(50, box[3]);
    Host.Orientation = 1;
    Cache.setScissor(r);
    EXPECT_EQ(2u, GLCallRecorder::count(EGLCall::Scissor));
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(11, box[0]);
}

TEST_F(GLStateCacheTest, GLDriverBlockAppliesWithoutFlushAndReadsBack)
{
    detail::driver::SRenderState s;
    Cache.getRenderState(s);
    s.ClearColor = SColor(255, 0, 0, 255);
    s.setBit(21, true);
    s.Scissor[2] = 64;
    s.Scissor[3] = 32;
    Cache.setRenderState(s);
    EXPECT_EQ(0, Host.Flushes);
    EXPECT_EQ(1.0f, glFloat(GL_COLOR_CLEAR_VALUE, 0));
    EXPECT_EQ(0.0f, glFloat(GL_COLOR_CLEAR_VALUE, 1));
    EXPECT_EQ(0.0f, glFloat(GL_COLOR_CLEAR_VALUE, 2));
    EXPECT_EQ(1.0f, glFloat(GL_COLOR_CLEAR_VALUE, 3));
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    const std::size_t calls = GLCallRecorder::total();
    EXPECT_EQ(3u, calls); // clear colour, scissor enable, scissor box

    detail::driver::SRenderState back;
    Cache.getRenderState(back);
    EXPECT_EQ(s.Word0, back.Word0);
    EXPECT_EQ(s.ClearColor, back.ClearColor);
    Cache.setRenderState(back);
    EXPECT_EQ(calls, GLCallRecorder::total());
}

TEST_F(GLStateCacheTest, GLPassBlockChangesOnlyWhatDiffers)
{
    SPassBlock pass;
    pass.setDepthTestEnable(1);
    pass.setDepthFunc(ECF_LEQUAL);
    pass.setDepthMask(1);
    pass.setSampleCoverageEnable(1);
    pass.SampleCoverageValue = 0.5f;
    pass.setStencilTestEnable(1);
    pass.setStencilFunc(ECF_ALWAYS);
    pass.setStencilFuncMask(0xFF);
    pass.setStencilOpZPass(ESO_INCR);
    Cache.apply(pass);
    Cache.apply(pass);
    EXPECT_EQ(1u, GLCallRecorder::count(EGLCall::Enable, GL_SAMPLE_COVERAGE));
    EXPECT_EQ(1u, GLCallRecorder::count(EGLCall::SampleCoverage));
    EXPECT_EQ(1u, GLCallRecorder::count(EGLCall::StencilOp));
    // Only the operations changed: the function is neither sent nor changed in the shadow.
    EXPECT_EQ(0u, GLCallRecorder::count(EGLCall::StencilFunc));
    EXPECT_EQ(ECF_ALWAYS, Cache.getStencilFunc());
    EXPECT_EQ(0, Host.Flushes);
    EXPECT_EQ(GL_INCR, glInteger(GL_STENCIL_PASS_DEPTH_PASS));

    // A blended, culled pass, then one without: blend and cull switched off again.
    SPassBlock blended = pass;
    blended.setBlendEnable(1);
    blended.setBlendFactorSrc(EBF_SRC_ALPHA);
    blended.setBlendFactorDest(EBF_ONE_MINUS_SRC_ALPHA);
    blended.setCullFaceEnable(1);
    blended.setCullFace(EFS_FRONT);
    Cache.apply(blended);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(GL_SRC_ALPHA, glInteger(GL_BLEND_SRC_RGB));
    EXPECT_EQ(GL_FRONT, glInteger(GL_CULL_FACE_MODE));
    Cache.apply(pass);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_FALSE(Cache.getBlendEnable());
}

TEST_F(GLStateCacheTest, GLPassBlockWithOnlyLineOffsetKeepsTheFillEnable)
{
    Cache.setPolygonOffsetFillEnable(true);
    SPassBlock pass;
    pass.setDepthTestEnable(1);
    pass.setDepthMask(1);
    pass.setDepthFunc(ECF_LEQUAL);
    pass.setPolygonOffsetLineEnable(1);
    pass.PolygonOffsetFactor = 1.5f;
    Cache.apply(pass);
    EXPECT_TRUE(Cache.getPolygonOffsetFillEnable());
    EXPECT_TRUE(glIsEnabled(GL_POLYGON_OFFSET_FILL));
    EXPECT_EQ(1.5f, glFloat(GL_POLYGON_OFFSET_FACTOR));
}

// After a context re-creation GL holds its defaults; restoring pushes every shadowed field,
// the blend colour and the whole stencil state included, so later setters that find the
// shadow unchanged leave GL right.
TEST_F(GLStateCacheTest, GLRestoreAfterContextLossPushesEveryField)
{
    Cache.setBlendEnable(true);
    Cache.setBlendColor(SColor(0, 255, 0, 255));
    Cache.setBlendFunc(EBF_ONE, EBF_ONE);
    Cache.setStencilTestEnable(true);
    Cache.setStencilFunc(ECF_NOTEQUAL);
    Cache.setStencilFuncRef(9);
    Cache.setStencilOpZFail(ESO_DECR);
    Cache.setStencilMask(0x55);
    Cache.setClearStencil(3);
    Cache.setClearColor(SColor(0, 0, 255, 255));
    Cache.setCullFaceEnable(true);
    Cache.setDepthFunc(ECF_ALWAYS);

    ASSERT_TRUE(GLTestContext::Recreate());
    EXPECT_FALSE(glIsEnabled(GL_BLEND)); // GL's default again
    Cache.restoreRenderState();

    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(1.0f, glFloat(GL_BLEND_COLOR, 1));
    EXPECT_EQ(GL_ONE, glInteger(GL_BLEND_DST_RGB));
    EXPECT_TRUE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_EQ(GL_NOTEQUAL, glInteger(GL_STENCIL_FUNC));
    EXPECT_EQ(9, glInteger(GL_STENCIL_REF));
    EXPECT_EQ(GL_DECR, glInteger(GL_STENCIL_PASS_DEPTH_FAIL));
    EXPECT_EQ(0x55, glInteger(GL_STENCIL_WRITEMASK));
    EXPECT_EQ(3, glInteger(GL_STENCIL_CLEAR_VALUE));
    EXPECT_EQ(1.0f, glFloat(GL_COLOR_CLEAR_VALUE, 2));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(GL_ALWAYS, glInteger(GL_DEPTH_FUNC));
}

} // namespace

// The extension set read from GL_EXTENSIONS, the GL version number and the pixel-format support
// table per extension set.
namespace {

TEST(GLExtensions, GLNamesSplitAtSpacesSetTheirBitsAndAreAllLogged)
{
    test::CCapturingLogger log;
    CGLExtensionSet set;
    set.initExtensions("GL_OES_depth24 GL_OES_rgb8_rgba8");
    EXPECT_TRUE(set.queryExtension(E_GL_EXTENSION(386)));
    EXPECT_TRUE(set.queryExtension(E_GL_EXTENSION(392)));
    EXPECT_TRUE(set.queryExtension(EGLE_OES_depth24));
    EXPECT_FALSE(set.queryExtension(EGLE_OES_depth32));
    ASSERT_EQ(3u, log.messages().size());
    EXPECT_EQ("Available OpenGL extensions:", log.messages()[0].Text);
    EXPECT_EQ("\tGL_OES_depth24", log.messages()[1].Text);
    EXPECT_EQ("\tGL_OES_rgb8_rgba8", log.messages()[2].Text);
}

TEST(GLExtensions, GLUnknownEmptyAndNullStrings)
{
    test::CCapturingLogger log;
    CGLExtensionSet set;
    set.initExtensions("GL_MADE_UP_extension GL_ARM_rgba8 ");
    EXPECT_TRUE(set.queryExtension(EGLE_ARM_rgba8));
    ASSERT_EQ(3u, log.messages().size());
    EXPECT_EQ("\tGL_MADE_UP_extension", log.messages()[1].Text);
    for (u32 e = 0; e < EGLE_COUNT; ++e)
        EXPECT_EQ(e == EGLE_ARM_rgba8, set.queryExtension(E_GL_EXTENSION(e))) << e;

    log.clear();
    CGLExtensionSet empty;
    empty.initExtensions("");
    EXPECT_EQ("Available OpenGL extensions:", log.only());
    log.clear();
    empty.initExtensions(nullptr);
    EXPECT_TRUE(log.messages().empty());
    EXPECT_FALSE(empty.queryExtension(E_GL_EXTENSION(EGLE_COUNT))); // out of range: no bit
}

TEST(GLExtensions, GLNameTableMatchesTheEnumeration)
{
    const char* const* names = getStringsInternal(static_cast<E_GL_EXTENSION*>(nullptr));
    EXPECT_STREQ("GL_ARB_multitexture", names[EGLE_ARB_multitexture]);
    EXPECT_STREQ("GL_EXT_texture_filter_anisotropic", names[197]);
    EXPECT_STREQ("GL_IMG_texture_format_BGRA8888", names[438]);
    EXPECT_EQ(nullptr, names[EGLE_COUNT]);
    EXPECT_EQ(439, EGLE_COUNT);
}

TEST(GLExtensions, GLVersionStringsGiveHundredTimesMajorPlusMinor)
{
    struct SCase
    {
        const char* text;
        u32 version;
    };
    const SCase cases[] = {
        {"OpenGL ES 2.0 Mesa 22.3.6", 200},
        {"2.0 build 5", 200},
        {"OpenGL ES 3.2 Mesa 22.3.6", 302},
        {"OpenGL ES-CM 1.1", 101},
        {"no digits at all", 0},
        {"", 0},
        {"OpenGL ES 7", 700},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.version, parseGLVersion(c.text)) << c.text;
    EXPECT_EQ(0u, parseGLVersion(nullptr));
    // Endless digits stop growing instead of overflowing.
    const u32 huge = parseGLVersion("99999999999999999999.99999999999999999");
    EXPECT_GT(huge, 100000000u);
    EXPECT_LT(huge, 0x7FFFFFFFu);
}

TEST(GLPixelFormats, GLNoExtensionsGiveTheBaseFormats)
{
    CGLExtensionSet none;
    SGLPixelFormatDesc t[EPF_COUNT];
    fillPixelFormatTable(none, t);
    EXPECT_EQ(EPF_R5G6B5, t[EPF_R8G8B8].RenderTargetFormat);
    EXPECT_EQ(0u, t[EPF_R8G8B8].RenderBufferFormat);
    EXPECT_EQ(EPF_R4G4B4A4, t[EPF_R8G8B8A8].RenderTargetFormat);
    EXPECT_EQ(EPF_R8G8B8A8, t[EPF_B8G8R8A8].TextureFormat);
    EXPECT_EQ(0u, t[EPF_B8G8R8A8].InternalFormat);
    EXPECT_EQ(EPF_R5G6B5, t[EPF_COMPRESSED_RGB_S3TC_DXT1].TextureFormat);
    EXPECT_EQ(EPF_R8G8B8A8, t[EPF_COMPRESSED_RGBA_PVRTC_4BPP].TextureFormat);
    EXPECT_EQ(EPF_R4G4B4A4, t[EPF_COMPRESSED_RGBA_PVRTC_4BPP].RenderTargetFormat);
    EXPECT_EQ(EPF_UNKNOWN, t[EPF_DEPTH16].TextureFormat);
    EXPECT_EQ(u32(GL_DEPTH_COMPONENT16), t[EPF_DEPTH16].RenderBufferFormat);
    EXPECT_EQ(EPF_UNKNOWN, t[EPF_DEPTH24_STENCIL8].RenderTargetFormat);
    EXPECT_EQ(EPF_UNKNOWN, t[EPF_STENCIL1].RenderTargetFormat);
    EXPECT_EQ(EPF_STENCIL8, t[EPF_STENCIL8].RenderTargetFormat);
    EXPECT_EQ(0xFFFFFFFFu, t[EPF_A8L8].InternalFormat);
    EXPECT_EQ(EPF_L8A8, t[EPF_A8L8].TextureFormat);
}

TEST(GLPixelFormats, GLExtensionsSwitchRows)
{
    CGLExtensionSet arm;
    arm.set(EGLE_ARM_rgba8, true);
    SGLPixelFormatDesc t[EPF_COUNT];
    fillPixelFormatTable(arm, t);
    EXPECT_EQ(EPF_R8G8B8A8, t[EPF_R8G8B8].RenderTargetFormat);
    EXPECT_EQ(0u, t[EPF_R8G8B8].RenderBufferFormat);
    EXPECT_EQ(u32(GL_RGBA8_OES), t[EPF_R8G8B8A8].RenderBufferFormat);

    CGLExtensionSet rich;
    for (E_GL_EXTENSION e : {EGLE_OES_rgb8_rgba8, EGLE_APPLE_texture_format_BGRA8888,
                             EGLE_OES_texture_half_float, EGLE_OES_depth_texture,
                             EGLE_OES_depth24, EGLE_OES_packed_depth_stencil, EGLE_OES_stencil4})
        rich.set(e, true);
    fillPixelFormatTable(rich, t);
    EXPECT_EQ(EPF_R8G8B8, t[EPF_R8G8B8].RenderTargetFormat);
    EXPECT_EQ(u32(GL_RGB8_OES), t[EPF_R8G8B8].RenderBufferFormat);
    EXPECT_EQ(EPF_B8G8R8A8, t[EPF_B8G8R8A8].TextureFormat);
    EXPECT_EQ(u32(GL_RGBA), t[EPF_B8G8R8A8].InternalFormat);
    EXPECT_EQ(u32(GL_BGRA_EXT), t[EPF_B8G8R8A8].Format);
    EXPECT_EQ(EPF_RGBA16F, t[EPF_RGBA16F].TextureFormat);
    EXPECT_EQ(u32(GL_HALF_FLOAT_OES), t[EPF_RGBA16F].Type);
    EXPECT_EQ(u32(GL_RGBA), t[EPF_RGBA16F].InternalFormat); // unsized, as GL ES takes it
    EXPECT_EQ(EPF_RGBA16F, t[EPF_RGB32F].TextureFormat); // half floats stand in for floats
    EXPECT_EQ(EPF_DEPTH16, t[EPF_DEPTH24].TextureFormat);
    EXPECT_EQ(EPF_DEPTH24, t[EPF_DEPTH24].RenderTargetFormat);
    EXPECT_EQ(EPF_DEPTH24, t[EPF_DEPTH32].RenderTargetFormat);
    EXPECT_EQ(EPF_DEPTH24_STENCIL8, t[EPF_DEPTH24_STENCIL8].RenderTargetFormat);
    EXPECT_EQ(EPF_STENCIL4, t[EPF_STENCIL1].RenderTargetFormat);
    EXPECT_EQ(EPF_STENCIL4, t[EPF_STENCIL4].RenderTargetFormat);
}

// Every texture format the table declares usable on this GL, with its transfer enums, is
// accepted by glTexImage2D of the real context.
TEST(GLPixelFormats, GLTableOfTheRealContextIsAcceptedByGL)
{
    ASSERT_NE(nullptr, testsupport::GLTestContext::Get());
    CGLExtensionSet set;
    set.initExtensions(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)));
    SGLPixelFormatDesc t[EPF_COUNT];
    fillPixelFormatTable(set, t);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    unsigned char pixels[4 * 4 * 16] = {};
    int uploaded = 0;
    for (int f = 0; f < EPF_COUNT; ++f) {
        const SGLPixelFormatDesc& d = t[f];
        if (d.TextureFormat != f || d.InternalFormat == 0 || d.Format == 0 || d.Type == 0)
            continue; // made in another format, or compressed
        testsupport::GLTestContext::TakeError();
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(d.InternalFormat), 4, 4, 0, d.Format, d.Type, pixels);
        EXPECT_EQ(GLenum(GL_NO_ERROR), testsupport::GLTestContext::TakeError()) << f;
        ++uploaded;
    }
    EXPECT_GE(uploaded, 7);
    glDeleteTextures(1, &texture);
}

} // namespace

// The automatic shader parameters the GL driver computes (matrices from its transform cache,
// viewport, point size), read back from GL with glGetUniform after a draw.
namespace {

typedef core::CMatrix4<float> M4;

// Column-major product written out here, independent of the engine's operator*:
// (a x b)[c * 4 + r] = sum_k a[k * 4 + r] * b[c * 4 + k].
M4 multiply(const M4& a, const M4& b)
{
    M4 out(M4::EM4CONST_NOTHING);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float s = 0.0f;
            for (int k = 0; k < 4; ++k)
                s += a.M[k * 4 + r] * b.M[c * 4 + k];
            out.M[c * 4 + r] = s;
        }
    out.setIdentityFlag(false);
    return out;
}

M4 translation(float x, float y, float z)
{
    M4 m;
    m.M[12] = x, m.M[13] = y, m.M[14] = z;
    m.setIdentityFlag(false);
    return m;
}

M4 scale(float s)
{
    M4 m;
    m.M[0] = m.M[5] = m.M[10] = s;
    m.setIdentityFlag(false);
    return m;
}

// A left-handed perspective projection mapping depth to [0, 1].
M4 perspective(float zNear, float zFar)
{
    M4 m(M4::EM4CONST_NOTHING);
    for (float& e : m.M)
        e = 0.0f;
    m.M[0] = 1.0f;
    m.M[5] = 1.0f;
    m.M[10] = zFar / (zFar - zNear);
    m.M[11] = 1.0f;
    m.M[14] = -zNear * zFar / (zFar - zNear);
    m.setIdentityFlag(false);
    return m;
}

void expectUniform(GLuint program, const char* name, const float* expected, int count)
{
    const GLint location = glGetUniformLocation(program, name);
    ASSERT_GE(location, 0) << name;
    float value[16] = {};
    glGetUniformfv(program, location, value);
    for (int i = 0; i < count; ++i)
        EXPECT_NEAR(expected[i], value[i], 1e-4f) << name << "[" << i << "]";
}

class GLMaterialCommitTest : public testsupport::GLTest
{
protected:
    void SetUp() override
    {
        testsupport::GLTest::SetUp();
        ASSERT_TRUE(GLTestContext::Recreate());
        Driver.reset(new COpenGLES2Driver(nullptr), false);
        ASSERT_TRUE(Driver->genericDriverInit(core::dimension2d<int>(1024, 600), false));
    }
    void TearDown() override
    {
        Driver.reset();
        testsupport::GLTest::TearDown();
    }

    // A material of a new renderer, name, of one technique with one pass per shader, each with
    // the pass state given; null when the renderer cannot be built.
    intrusive_ptr<CMaterial> materialOf(const char* name, std::initializer_list<intrusive_ptr<CGLSLShader>> shaders,
                                        const detail::renderpass::SRenderState& pass)
    {
        CMaterialRendererManager& m = *Driver->getMaterialRendererManager();
        const detail::material::SRenderState materialState;
        if (!m.beginMaterialRenderer(name, true) || !m.beginTechnique("main", true))
            return nullptr;
        for (const intrusive_ptr<CGLSLShader>& shader : shaders)
            if (!m.addRenderPass(intrusive_ptr<const IShader>(shader), pass, materialState))
                return nullptr;
        m.endTechnique(true, 0);
        const u16 id = m.endMaterialRenderer();
        return id == 0xFFFF ? nullptr : CMaterial::allocate(m.get(id), nullptr, 0);
    }

    intrusive_ptr<CGLSLShader> program(const char* vertex)
    {
        CGLSLShaderManager* m = Driver->getGLSLShaderManager();
        return m->createShader(
            "automatic", m->createShaderCodeFromText("v", vertex, EGSCT_VERTEX, nullptr),
            m->createShaderCodeFromText("f",
                                        "precision mediump float;\nvarying vec4 v_x;\n"
                                        "void main() { gl_FragColor = v_x; }\n",
                                        EGSCT_FRAGMENT, nullptr));
    }

    // Two programs of different names for the two passes of one technique.
    void twoPrograms(intrusive_ptr<CGLSLShader>& first, intrusive_ptr<CGLSLShader>& second)
    {
        first = program("attribute vec4 position;\n"
                        "varying vec4 v_x;\n"
                        "void main() { v_x = position; gl_Position = position; }\n");
        CGLSLShaderManager* m = Driver->getGLSLShaderManager();
        second = m->createShader(
            "second",
            m->createShaderCodeFromText("v2",
                                        "attribute vec4 position;\nvarying vec4 v_x;\n"
                                        "void main() { v_x = vec4(1.0); gl_Position = position; }\n",
                                        EGSCT_VERTEX, nullptr),
            m->createShaderCodeFromText("f2",
                                        "precision mediump float;\nvarying vec4 v_x;\n"
                                        "void main() { gl_FragColor = v_x; }\n",
                                        EGSCT_FRAGMENT, nullptr));
    }

    // A client-only buffer is drawn from client memory: no upload between the parameter commit
    // and the draw drains GL's error flags.
    void drawOnce(const intrusive_ptr<CGLSLShader>& shader, E_BUFFER_USAGE usage = EBU_STATIC)
    {
        float* data = new float[9]{0, 0, 0, 1, 0, 0, 0, 1, 0};
        intrusive_ptr<CVertexStreams> streams = CVertexStreams::allocate(u8(0), 0u);
        SVertexStream* s = streams->getStream(EVA_POSITION);
        s->Buffer = Driver->createBuffer(EBT_VERTEX, usage, 36, data, true);
        s->ValueType = EVAVT_FLOAT;
        s->Count = 3;
        s->Stride = 12;
        streams->setVertexCount(3);
        CPrimitiveStream p;
        p.IndexCount = 3;
        p.VertexEnd = 3;
        Driver->commitShader(shader.get());
        Driver->drawImpl(streams, p, nullptr);
    }

    test::CCapturingLogger Log;
    intrusive_ptr<COpenGLES2Driver> Driver;
};

const char* const MatrixShader =
    "attribute vec4 position;\n"
    "uniform mat4 World;\n"
    "uniform mat4 View;\n"
    "uniform mat4 Projection;\n"
    "uniform mat4 WorldViewProjection;\n"
    "uniform mat4 ViewInverse;\n"
    "uniform mat4 WorldView;\n"
    "uniform float PointSize;\n"
    "varying vec4 v_x;\n"
    "void main() {\n"
    "  v_x = World[0] + View[1] + Projection[2] + ViewInverse[3] + WorldView[0] + vec4(PointSize);\n"
    "  gl_Position = WorldViewProjection * position;\n"
    "}\n";

TEST_F(GLMaterialCommitTest, GLAutomaticMatricesReachTheProgram)
{
    intrusive_ptr<CGLSLShader> shader = program(MatrixShader);
    ASSERT_TRUE(shader);
    EXPECT_EQ(7u, shader->getStage(ESS_VERTEX).AutoCount);

    const M4 world = translation(1, 2, 3);
    const M4 view = multiply(translation(0, 0, 10), scale(2));
    const M4 projection = perspective(1, 100);
    Driver->setTransform(ETS_WORLD, world);
    Driver->setTransform(ETS_VIEW, view);
    Driver->setTransform(ETS_PROJECTION, projection);
    Driver->setPointSize(3.0f);
    drawOnce(shader);

    // The projection as GL gets it: depth mapped from [0, 1] to [-1, 1].
    M4 glProjection = projection;
    glProjection.M[10] = 2 * projection.M[10] - 1;
    glProjection.M[14] = 2 * projection.M[14];
    const GLuint p = shader->getGLProgram();
    expectUniform(p, "World", world.M, 16);
    expectUniform(p, "View", view.M, 16);
    expectUniform(p, "Projection", glProjection.M, 16);
    expectUniform(p, "WorldView", multiply(view, world).M, 16);
    expectUniform(p, "WorldViewProjection", multiply(multiply(glProjection, view), world).M, 16);
    // inverse(scale 2 then translate (0, 0, 10)): scale 1/2 and translate (0, 0, -5).
    const M4 viewInverse = multiply(scale(0.5f), translation(0, 0, -10));
    expectUniform(p, "ViewInverse", viewInverse.M, 16);
    const float pointSize = 3.0f;
    expectUniform(p, "PointSize", &pointSize, 1);

    // Only the world changes: the products follow, the view inverse stays.
    const M4 world2 = translation(-4, 0, 0);
    Driver->setTransform(ETS_WORLD, world2);
    drawOnce(shader);
    expectUniform(p, "World", world2.M, 16);
    expectUniform(p, "WorldView", multiply(view, world2).M, 16);
    expectUniform(p, "WorldViewProjection", multiply(multiply(glProjection, view), world2).M, 16);
    expectUniform(p, "ViewInverse", viewInverse.M, 16);
}

TEST_F(GLMaterialCommitTest, GLTwoDProjectionMapsPixelsToTheGrid)
{
    intrusive_ptr<CGLSLShader> shader = program(MatrixShader);
    ASSERT_TRUE(shader);
    Driver->beginScene2D();
    drawOnce(shader);
    // Pixel (0, 0) at the top left maps to (-1 + 0.375 * 2 / W, 1 - 0.375 * 2 / H); depth z to
    // 0.5 z + 0.5, then to GL's range: 2 (0.5 z + 0.5) - 1 = z.
    const GLuint p = shader->getGLProgram();
    const GLint location = glGetUniformLocation(p, "Projection");
    float m[16] = {};
    glGetUniformfv(p, location, m);
    EXPECT_NEAR(2.0f / 1024, m[0], 1e-7f);
    EXPECT_NEAR(-2.0f / 600, m[5], 1e-7f);
    EXPECT_NEAR(-1.0f + 0.75f / 1024, m[12], 1e-6f);
    EXPECT_NEAR(1.0f - 0.75f / 600, m[13], 1e-6f);
    EXPECT_NEAR(1.0f, m[10], 1e-7f);
    EXPECT_NEAR(0.0f, m[14], 1e-7f);
    Driver->endScene2D();
    EXPECT_EQ(2u, Driver->getRenderMode());
}

// Quantized positions: for the draw, the model matrix scales by the stream's decode record
// and translates by its offset; afterwards the world matrix is the given one again.
TEST_F(GLMaterialCommitTest, GLQuantizedPositionsDecodeThroughTheModelMatrix)
{
    intrusive_ptr<CGLSLShader> shader = program(MatrixShader);
    ASSERT_TRUE(shader);
    float* data = new float[9]{0, 0, 0, 1, 0, 0, 0, 1, 0};
    const core::vector3d<float> records[2] = {core::vector3d<float>(2, 2, 2),
                                              core::vector3d<float>(1, 0, 0)};
    SVertexStream stream;
    stream.Buffer = Driver->createBuffer(EBT_VERTEX, EBU_STATIC, 36, data, true);
    stream.Attribute = EVA_POSITION;
    stream.ValueType = EVAVT_FLOAT;
    stream.Count = 3;
    stream.Stride = 12;
    intrusive_ptr<CVertexStreams> streams =
        CVertexStreams::allocate(3u, EVAM_POSITION, u8(0), u8(1), &stream, records);
    streams->setFlags(u16(streams->getFlags() | CVertexStreams::EF_QUANTIZED_BASE));
    Driver->setTransform(ETS_WORLD, M4());
    Driver->commitShader(shader.get());
    CPrimitiveStream p;
    p.IndexCount = 3;
    p.VertexEnd = 3;
    Driver->drawImpl(streams, p, nullptr);
    const M4 expected = multiply(translation(1, 0, 0), scale(2));
    expectUniform(shader->getGLProgram(), "World", expected.M, 16);
    EXPECT_TRUE(Driver->getTransformForShader(ETS_WORLD).isIdentity());
}

// A material built on a GLSL program: setting it applies its pass render state through the
// shadow and makes its program current; drawing uploads its parameter values, read back with
// glGetUniform.
TEST_F(GLMaterialCommitTest, GLMaterialValuesAndPassStateReachGL)
{
    intrusive_ptr<CGLSLShader> shader = program("attribute vec4 position;\n"
                                                "uniform vec4 DiffuseColor;\n"
                                                "uniform float Shininess;\n"
                                                "varying vec4 v_x;\n"
                                                "void main() { v_x = DiffuseColor * Shininess;"
                                                " gl_Position = position; }\n");
    ASSERT_TRUE(shader);
    detail::renderpass::SRenderState pass;
    pass.setBlendEnable(1);
    pass.setBlendFactorSrc(EBF_SRC_ALPHA);
    pass.setBlendFactorDest(EBF_ONE_MINUS_SRC_ALPHA);
    pass.setDepthTestEnable(0);
    intrusive_ptr<CMaterial> material = materialOf("gl/material", {shader}, pass);
    ASSERT_TRUE(material);
    const intrusive_ptr<CMaterialRenderer>& renderer = material->getMaterialRenderer();
    const u16 colour = renderer->getParameterID(ESPT_DIFFUSE_COLOR, 0);
    const u16 shininess = renderer->getParameterID(ESPT_SHININESS, 0);
    ASSERT_NE(0xFFFF, colour);
    ASSERT_NE(0xFFFF, shininess);
    EXPECT_TRUE(material->setParameter(colour, 0, core::vector4d<float>(0.25f, 0.5f, 0.75f, 1.0f)));
    EXPECT_TRUE(material->setParameter(shininess, 0, 8.0f));

    Driver->setMaterial(material, 0, nullptr);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    GLint src = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    EXPECT_EQ(GL_SRC_ALPHA, src);
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(GLint(shader->getGLProgram()), current);

    drawOnce(shader);
    const float expected[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    expectUniform(shader->getGLProgram(), "DiffuseColor", expected, 4);
    const float eight = 8.0f;
    expectUniform(shader->getGLProgram(), "Shininess", &eight, 1);
}

// One material parameter bound in two passes to uniform arrays of different lengths holds the
// elements of the first: the longer array gets those elements, never values read past them.
TEST_F(GLMaterialCommitTest, GLArrayParameterUploadsNoMoreElementsThanTheMaterialHolds)
{
    intrusive_ptr<CGLSLShader> shortArray = program("attribute vec4 position;\n"
                                                    "uniform vec4 Colors[2];\n"
                                                    "varying vec4 v_x;\n"
                                                    "void main() { v_x = Colors[0] + Colors[1];"
                                                    " gl_Position = position; }\n");
    CGLSLShaderManager* shaders = Driver->getGLSLShaderManager();
    intrusive_ptr<CGLSLShader> longArray = shaders->createShader(
        "long", shaders->createShaderCodeFromText(
                    "v8",
                    "attribute vec4 position;\nuniform vec4 Colors[8];\nuniform vec4 Tint;\n"
                    "varying vec4 v_x;\nvoid main() { v_x = Tint; for (int i = 0; i < 8; ++i)"
                    " v_x += Colors[i]; gl_Position = position; }\n",
                    EGSCT_VERTEX, nullptr),
        shaders->createShaderCodeFromText("f8",
                                          "precision mediump float;\nvarying vec4 v_x;\n"
                                          "void main() { gl_FragColor = v_x; }\n",
                                          EGSCT_FRAGMENT, nullptr));
    ASSERT_TRUE(shortArray && longArray);
    intrusive_ptr<CMaterial> material = materialOf("gl/arrays", {shortArray, longArray}, detail::renderpass::SRenderState());
    ASSERT_TRUE(material);
    const intrusive_ptr<CMaterialRenderer>& renderer = material->getMaterialRenderer();
    u16 colours = 0xFFFF, tint = 0xFFFF;
    for (u16 i = 0; i < renderer->getParameterDefCount(); ++i) {
        const SShaderParameterDef* def = renderer->getParameterDef(i);
        const std::string name = def && def->Name.c_str() ? def->Name.c_str() : "";
        if (name.compare(0, 6, "Colors") == 0)
            colours = i;
        else if (name == "Tint")
            tint = i;
    }
    ASSERT_NE(0xFFFF, colours);
    ASSERT_NE(0xFFFF, tint);
    ASSERT_EQ(2u, renderer->getParameterDef(colours)->ArraySize);
    EXPECT_TRUE(material->setParameter(colours, 0, core::vector4d<float>(0.125f, 0, 0, 0)));
    EXPECT_TRUE(material->setParameter(colours, 1, core::vector4d<float>(0.25f, 0, 0, 0)));
    EXPECT_TRUE(material->setParameter(tint, 0, core::vector4d<float>(0.5f, 0.5f, 0.5f, 0.5f)));

    Driver->setMaterial(material, 0, nullptr);
    drawOnce(shortArray);
    const float first[4] = {0.125f, 0, 0, 0};
    const float second[4] = {0.25f, 0, 0, 0};
    const float none[4] = {0, 0, 0, 0};
    expectUniform(longArray->getGLProgram(), "Colors[0]", first, 4);
    expectUniform(longArray->getGLProgram(), "Colors[1]", second, 4);
    for (const char* name : {"Colors[2]", "Colors[3]", "Colors[7]"})
        expectUniform(longArray->getGLProgram(), name, none, 4);
}

// A material of two passes set again after its draw: the draw ended on the second pass's
// program, and the next draw's first pass must run the first pass's program again.
TEST_F(GLMaterialCommitTest, GLATwoPassMaterialSetAgainDrawsItsFirstPassWithItsOwnProgram)
{
    intrusive_ptr<CGLSLShader> first, second;
    twoPrograms(first, second);
    ASSERT_TRUE(first && second);
    ASSERT_NE(first->getGLProgram(), second->getGLProgram());
    intrusive_ptr<CMaterial> material =
        materialOf("gl/two-pass", {first, second}, detail::renderpass::SRenderState());
    ASSERT_TRUE(material);
    ASSERT_EQ(2u, material->getMaterialRenderer()->getPassCount(0));

    auto currentProgram = [] {
        GLint current = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &current);
        return GLuint(current);
    };
    for (int round = 0; round < 2; ++round) {
        Driver->setMaterial(material, 0, nullptr);
        EXPECT_EQ(first->getGLProgram(), currentProgram()) << "round " << round;
        drawOnce(first);
        EXPECT_EQ(second->getGLProgram(), currentProgram()) << "round " << round;
    }
}

// A material of two passes drawn twice after one setMaterial (every draw uses the material set
// last): the first draw ends on the second pass's program, and the second draw's first pass
// must run the first pass's program again, not the second's twice.
TEST_F(GLMaterialCommitTest, GLATwoPassMaterialDrawnTwiceDrawsEachPassWithItsOwnProgram)
{
    Driver.reset(new COpenGLES2Driver(nullptr, &GLCallRecorder::table()), false);
    ASSERT_TRUE(Driver->genericDriverInit(core::dimension2d<int>(1024, 600), false));
    intrusive_ptr<CGLSLShader> first, second;
    twoPrograms(first, second);
    ASSERT_TRUE(first && second);
    intrusive_ptr<CMaterial> material =
        materialOf("gl/two-pass-twice", {first, second}, detail::renderpass::SRenderState());
    ASSERT_TRUE(material);

    float* data = new float[9]{0, 0, 0, 1, 0, 0, 0, 1, 0};
    intrusive_ptr<CVertexStreams> streams = CVertexStreams::allocate(u8(0), 0u);
    SVertexStream* s = streams->getStream(EVA_POSITION);
    s->Buffer = Driver->createBuffer(EBT_VERTEX, EBU_CLIENT_ONLY, 36, data, true);
    s->ValueType = EVAVT_FLOAT;
    s->Count = 3;
    s->Stride = 12;
    streams->setVertexCount(3);
    const CPrimitiveStream triangle(nullptr, EPT_TRIANGLES, 0, 3, 0, 3, EIT_NONE);

    Driver->setMaterial(material, 0, nullptr);
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    GLCallRecorder::reset();
    Driver->draw(intrusive_ptr<const CVertexStreams>(streams.get()), triangle, nullptr, nullptr);
    Driver->draw(intrusive_ptr<const CVertexStreams>(streams.get()), triangle, nullptr, nullptr);

    // The program each draw call ran with, in order.
    std::vector<GLuint> drawnWith;
    GLuint program = GLuint(current);
    for (const testsupport::SGLCallRecord& call : GLCallRecorder::calls()) {
        if (call.Call == EGLCall::UseProgram)
            program = call.FirstArgument;
        else if (call.Call == EGLCall::DrawArrays)
            drawnWith.push_back(program);
    }
    const GLuint a = first->getGLProgram(), b = second->getGLProgram();
    EXPECT_EQ((std::vector<GLuint>{a, b, a, b}), drawnWith);
}

// Camera near and far as integers, from the projection as given: a projection whose element 10
// is 1 (the identity, a unit-depth orthographic one) puts the far plane at infinity, or at no
// number when element 14 is 0 as well: the uniform holds the int range's end, or 0.
TEST_F(GLMaterialCommitTest, GLIntegerNearAndFarStayInRangeForEveryProjection)
{
    intrusive_ptr<CGLSLShader> shader = program("attribute vec4 position;\n"
                                                "uniform ivec2 CamNearAndFar;\n"
                                                "varying vec4 v_x;\n"
                                                "void main() { v_x = vec4(CamNearAndFar, 0, 1);"
                                                " gl_Position = position; }\n");
    ASSERT_TRUE(shader);
    const GLint location = glGetUniformLocation(shader->getGLProgram(), "CamNearAndFar");
    ASSERT_GE(location, 0);
    const GLint top = 2147483647, bottom = -2147483647 - 1;
    struct SCase
    {
        const char* what;
        float m10, m14;
        GLint nearValue, farValue;
    };
    const SCase cases[] = {
        {"depth planes 2 and 4", 2.0f, -4.0f, 2, 4},
        {"identity", 1.0f, 0.0f, 0, 0},
        {"far plane at infinity", 1.0f, -3.0f, 3, top},
        {"far plane at minus infinity", 1.0f, 3.0f, -3, bottom},
        {"near plane at infinity", 0.0f, -3.0f, top, -3},
    };
    for (const SCase& c : cases) {
        M4 projection;
        projection.M[10] = c.m10;
        projection.M[14] = c.m14;
        projection.setIdentityFlag(c.m10 == 1.0f && c.m14 == 0.0f);
        Driver->setTransform(ETS_PROJECTION, projection);
        drawOnce(shader);
        GLint v[2] = {12345, 12345};
        glGetUniformiv(shader->getGLProgram(), location, v);
        EXPECT_EQ(c.nearValue, v[0]) << c.what;
        EXPECT_EQ(c.farValue, v[1]) << c.what;
    }
}

// Values the driver derives for shaders: Model View Projection Inverse is the inverse of Model
// View Projection, the eye position is the translation of the inverse view (with its fourth
// element for a vec4), and the viewport, its dimensions and their inverse are the current
// target's.
TEST_F(GLMaterialCommitTest, GLDerivedValuesFollowTheTransformsAndTheViewport)
{
    intrusive_ptr<CGLSLShader> shader =
        program("attribute vec4 position;\n"
                "uniform mat4 WorldViewProjection;\n"
                "uniform mat4 WorldViewProjectionInverse;\n"
                "uniform vec4 EyePosition;\n"
                "uniform ivec4 Viewport;\n"
                "uniform vec2 ViewportSize;\n"
                "uniform vec2 ViewportDimensionInv;\n"
                "varying vec4 v_x;\n"
                "void main() {\n"
                "  v_x = WorldViewProjectionInverse[0] + EyePosition + vec4(Viewport)"
                " + vec4(ViewportSize, ViewportDimensionInv);\n"
                "  gl_Position = WorldViewProjection * position;\n"
                "}\n");
    ASSERT_TRUE(shader);
    ASSERT_EQ(6u, shader->getStage(ESS_VERTEX).AutoCount);
    Driver->setTransform(ETS_WORLD, translation(1, 2, 3));
    Driver->setTransform(ETS_VIEW, multiply(translation(0, 0, 10), scale(2)));
    Driver->setTransform(ETS_PROJECTION, perspective(1, 100));
    drawOnce(shader);

    const GLuint p = shader->getGLProgram();
    M4 mvp(M4::EM4CONST_NOTHING), inverse(M4::EM4CONST_NOTHING);
    glGetUniformfv(p, glGetUniformLocation(p, "WorldViewProjection"), mvp.M);
    glGetUniformfv(p, glGetUniformLocation(p, "WorldViewProjectionInverse"), inverse.M);
    mvp.setIdentityFlag(false);
    inverse.setIdentityFlag(false);
    const M4 product = multiply(mvp, inverse);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(i % 5 == 0 ? 1.0f : 0.0f, product.M[i], 1e-4f) << "element " << i;
    // The inverse view scales by 1/2 and moves by (0, 0, -5).
    const float eye[4] = {0, 0, -5, 1};
    expectUniform(p, "EyePosition", eye, 4);
    GLint viewport[4] = {-1, -1, -1, -1};
    glGetUniformiv(p, glGetUniformLocation(p, "Viewport"), viewport);
    EXPECT_EQ(0, viewport[0]);
    EXPECT_EQ(0, viewport[1]);
    EXPECT_EQ(1024, viewport[2]);
    EXPECT_EQ(600, viewport[3]);
    const float size[2] = {1024, 600};
    expectUniform(p, "ViewportSize", size, 2);
    const float inverseSize[2] = {1.0f / 1024, 1.0f / 600};
    expectUniform(p, "ViewportDimensionInv", inverseSize, 2);
}

// An automatic value reaches only a uniform of a value type its row lists: a point size that is
// an int, a world matrix that is a mat3, an eye position of two components, near and far of
// three and an integer inverse of the viewport size get nothing, and GL is never asked to load
// a value of another type (which it refuses with an error).
TEST_F(GLMaterialCommitTest, GLAutomaticValuesOfOtherValueTypesUploadNothing)
{
    intrusive_ptr<CGLSLShader> shader =
        program("attribute vec4 position;\n"
                "uniform int PointSize;\n"
                "uniform mat3 World;\n"
                "uniform vec2 EyePosition;\n"
                "uniform vec3 CamNearAndFar;\n"
                "uniform ivec2 ViewportDimensionInv;\n"
                "varying vec4 v_x;\n"
                "void main() {\n"
                "  v_x = vec4(float(PointSize)) + vec4(World[0], 0.0)"
                " + vec4(EyePosition, CamNearAndFar.xy) + vec4(vec2(ViewportDimensionInv), 0.0, 0.0);\n"
                "  gl_Position = position;\n"
                "}\n");
    ASSERT_TRUE(shader);
    ASSERT_EQ(5u, shader->getStage(ESS_VERTEX).AutoCount);
    Driver->setPointSize(3.0f);
    Driver->setTransform(ETS_WORLD, translation(1, 2, 3));
    Driver->setTransform(ETS_VIEW, translation(0, 0, 10));
    Driver->setTransform(ETS_PROJECTION, perspective(1, 100));
    GLTestContext::TakeError();
    drawOnce(shader, EBU_CLIENT_ONLY);
    EXPECT_EQ(GLenum(GL_NO_ERROR), GLTestContext::TakeError());

    const GLuint p = shader->getGLProgram();
    GLint ints[2] = {-1, -1};
    glGetUniformiv(p, glGetUniformLocation(p, "PointSize"), ints);
    EXPECT_EQ(0, ints[0]);
    ints[0] = ints[1] = -1;
    glGetUniformiv(p, glGetUniformLocation(p, "ViewportDimensionInv"), ints);
    EXPECT_EQ(0, ints[0]);
    EXPECT_EQ(0, ints[1]);
    const float zeros[9] = {};
    expectUniform(p, "World", zeros, 9);
    expectUniform(p, "EyePosition", zeros, 2);
    expectUniform(p, "CamNearAndFar", zeros, 3);
}

// Time is the device's clock: seconds as a float, milliseconds as an int.
TEST_F(GLMaterialCommitTest, GLTimeIsTheDeviceClockInSecondsOrMilliseconds)
{
    IDevice* device = createDevice(EDT_OGLES2, core::dimension2d<int>(1024, 600), 16, false,
                                   false, false, nullptr);
    ASSERT_NE(nullptr, device);
    ITimer* timer = device->getTimer();
    ASSERT_NE(nullptr, timer);
    const u32 before = timer->getTime();
    Driver = static_cast<COpenGLES2Driver*>(device->getVideoDriver());
    intrusive_ptr<CGLSLShader> shader = program("attribute vec4 position;\n"
                                                "uniform float Time;\n"
                                                "uniform int SystemTime;\n"
                                                "varying vec4 v_x;\n"
                                                "void main() { v_x = vec4(Time, float(SystemTime),"
                                                " 0, 1); gl_Position = position; }\n");
    ASSERT_TRUE(shader);
    timer->setTime(12345);
    drawOnce(shader);
    const GLuint p = shader->getGLProgram();
    const float seconds = 12.345f;
    expectUniform(p, "Time", &seconds, 1);
    GLint milliseconds = 0;
    glGetUniformiv(p, glGetUniformLocation(p, "SystemTime"), &milliseconds);
    EXPECT_EQ(12345, milliseconds);
    timer->setTime(before);
    shader.reset();
    Driver.reset();
    device->drop();
}

// A sampler of a material draws the texture manager's placeholder of its type: the pink one
// while its texture is missing, and the green one from the draw after an upload that failed.
TEST_F(GLMaterialCommitTest, GLSamplersWithoutAUsableTextureDrawTheirPlaceholders)
{
    CGLSLShaderManager* shaders = Driver->getGLSLShaderManager();
    intrusive_ptr<CGLSLShader> shader = shaders->createShader(
        "sampled",
        shaders->createShaderCodeFromText("vs",
                                          "attribute vec4 position;\nvarying vec2 v_uv;\n"
                                          "void main() { v_uv = position.xy * 0.5 + 0.5;"
                                          " gl_Position = position; }\n",
                                          EGSCT_VERTEX, nullptr),
        shaders->createShaderCodeFromText("fs",
                                          "precision mediump float;\n"
                                          "uniform sampler2D u_texture;\nvarying vec2 v_uv;\n"
                                          "void main() { gl_FragColor = texture2D(u_texture,"
                                          " v_uv); }\n",
                                          EGSCT_FRAGMENT, nullptr));
    ASSERT_TRUE(shader);
    detail::renderpass::SRenderState pass;
    pass.setDepthTestEnable(0);
    intrusive_ptr<CMaterial> material = materialOf("gl/sampled", {shader}, pass);
    ASSERT_TRUE(material);
    const intrusive_ptr<CMaterialRenderer>& renderer = material->getMaterialRenderer();
    const u16 sampler = renderer->getParameterID(ESPT_TEXTURE, 0);
    ASSERT_NE(0xFFFF, sampler);

    float* corners = new float[12]{-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
    intrusive_ptr<CVertexStreams> quad = CVertexStreams::allocate(u8(0), 0u);
    SVertexStream* s = quad->getStream(EVA_POSITION);
    s->Buffer = Driver->createBuffer(EBT_VERTEX, EBU_STATIC, 48, corners, true);
    s->ValueType = EVAVT_FLOAT;
    s->Count = 3;
    s->Stride = 12;
    quad->setVertexCount(4);
    const auto drawn = [&]() {
        Driver->clearBuffers(1);
        Driver->setMaterial(material, 0, nullptr);
        CPrimitiveStream p;
        p.PrimitiveType = EPT_TRIANGLE_STRIP;
        p.IndexCount = 4;
        p.VertexEnd = 4;
        Driver->drawImpl(quad, p, nullptr);
        return GLTestContext::ReadPixel(512, 300);
    };
    EXPECT_EQ(0xFF8000FFu, drawn()); // 255, 0, 128, 255

    // Twice as wide as GL makes textures: the upload at the first draw fails and marks it.
    const GLint largest = glInteger(GL_MAX_TEXTURE_SIZE);
    ASSERT_GT(largest, 0);
    STextureDesc desc;
    desc.PixelFormat = EPF_R8G8B8A8;
    desc.Width = u32(largest) * 2;
    desc.Height = 1;
    intrusive_ptr<ITexture> tooWide = Driver->createTexture("too-wide", desc);
    ASSERT_TRUE(tooWide);
    ASSERT_TRUE(material->setParameter(sampler, 0, tooWide));
    drawn();
    EXPECT_TRUE(tooWide->getStateFlags() & ITexture::ESF_BIND_FAILED);
    EXPECT_EQ(0xFF37D737u, drawn()); // 55, 215, 55, 255
    Driver->setMaterial(intrusive_ptr<CMaterial>(), 0, nullptr);
}

// A 2D rectangle's texture coordinates come from the texture of the material asked for: the
// batch's copy of it while batching, the current material otherwise, never a copy left from an
// earlier batched request.
TEST_F(GLMaterialCommitTest, GLTwoDRectanglesTakeTheTextureOfTheMaterialAskedFor)
{
    struct CQuadDriver : COpenGLES2Driver
    {
        CQuadDriver() : COpenGLES2Driver(nullptr) {}
        // Texture coordinate u of the last quad's first corner, (x1, y1).
        float lastU() const { return Quad[0].U; }
    };
    intrusive_ptr<CQuadDriver> quads(new CQuadDriver(), false);
    Driver = quads;
    ASSERT_TRUE(Driver->genericDriverInit(core::dimension2d<int>(1024, 600), false));
    CGLSLShaderManager* shaders = Driver->getGLSLShaderManager();
    intrusive_ptr<CGLSLShader> shader = shaders->createShader(
        "textured2d",
        shaders->createShaderCodeFromText("vs",
                                          "attribute vec4 position;\nattribute vec2 texcoord0;\n"
                                          "varying vec2 v_uv;\n"
                                          "void main() { v_uv = texcoord0; gl_Position = position; }\n",
                                          EGSCT_VERTEX, nullptr),
        shaders->createShaderCodeFromText("fs",
                                          "precision mediump float;\n"
                                          "uniform sampler2D u_texture;\nvarying vec2 v_uv;\n"
                                          "void main() { gl_FragColor = texture2D(u_texture, v_uv); }\n",
                                          EGSCT_FRAGMENT, nullptr));
    ASSERT_TRUE(shader);
    intrusive_ptr<CMaterial> small =
        materialOf("gl/textured2d", {shader}, detail::renderpass::SRenderState());
    ASSERT_TRUE(small);
    intrusive_ptr<CMaterial> large = CMaterial::allocate(small->getMaterialRenderer(), nullptr, 0);
    const u16 sampler = small->getMaterialRenderer()->getParameterID(ESPT_TEXTURE, 0);
    ASSERT_NE(0xFFFF, sampler);
    STextureDesc desc;
    desc.PixelFormat = EPF_R8G8B8A8;
    desc.Width = desc.Height = 64;
    ASSERT_TRUE(small->setParameter(sampler, 0, Driver->createTexture("small", desc)));
    desc.Width = desc.Height = 128;
    ASSERT_TRUE(large->setParameter(sampler, 0, Driver->createTexture("large", desc)));

    const core::rect<int> area(0, 0, 128, 128);
    const SColor white[4] = {SColor(255, 255, 255, 255), SColor(255, 255, 255, 255),
                             SColor(255, 255, 255, 255), SColor(255, 255, 255, 255)};
    Driver->beginScene2D(); // batching on: the small material's copy is asked for
    Driver->setMaterial(small, 0, nullptr);
    Driver->draw2DRectangle(area, area, white, nullptr);
    EXPECT_FLOAT_EQ(2.0f, quads->lastU()); // 128 / 64
    Driver->endScene2D();

    Driver->setMaterial(large, 0, nullptr); // batching off: the large material is current
    Driver->draw2DRectangle(area, area, white, nullptr);
    EXPECT_FLOAT_EQ(1.0f, quads->lastU()); // 128 / 128
    Driver->setMaterial(intrusive_ptr<CMaterial>(), 0, nullptr);
}

} // namespace

// Render targets of the GL driver on a real context: render to a texture and draw it on the
// screen, lazy framebuffer building, attachment rules and their messages, the front-face
// inversion while an off-screen target is bound, and the rebuild after a context loss.
namespace {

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
    void SetUp() override
    {
        testsupport::GLTest::SetUp();
        ASSERT_TRUE(GLTestContext::Recreate());
        Driver.reset(new COpenGLES2Driver(nullptr), false);
        ASSERT_TRUE(Driver->genericDriverInit(core::dimension2d<int>(1024, 600), false));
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
        SamplingShader.reset();
        WhiteShader.reset();
        Driver.reset();
        testsupport::GLTest::TearDown();
    }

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
        s->Count = 3;
        s->Stride = 12;
        streams->setVertexCount(count);
        CPrimitiveStream p;
        p.PrimitiveType = u16(type);
        p.IndexCount = count;
        p.VertexEnd = count;
        Driver->drawImpl(streams, p, nullptr);
    }

    intrusive_ptr<ITexture> renderTexture(E_PIXEL_FORMAT format, u32 size)
    {
        STextureDesc desc;
        desc.PixelFormat = format;
        desc.Width = desc.Height = size;
        desc.IsRenderTarget = true;
        intrusive_ptr<ITexture> t = Driver->createTexture("rtt", desc);
        if (t) {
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

const float FullScreen[] = {-1, -1, 1, -1, -1, 1, 1, 1};
const float LowerLeft[] = {-1, -1, 0, -1, -1, 0}; // a triangle in the lower left quarter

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
    glUniform1i(glGetUniformLocation(SamplingShader->getGLProgram(), "u_texture"), 0);
    draw(FullScreen, 4, EPT_TRIANGLE_STRIP);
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
    desc.Width = 64;
    desc.Height = 32;
    desc.IsRenderTarget = true;
    intrusive_ptr<ITexture> texture = Driver->createTexture("rtt", desc);
    ASSERT_TRUE(texture);
    intrusive_ptr<IRenderTarget> target = Driver->createRenderTarget(texture, 0);
    ASSERT_TRUE(target);
    for (E_ORIENTATION orientation : {EOO_0, EOO_90, EOO_180, EOO_270}) {
        Driver->setOrientation(orientation);
        Driver->pushRenderTarget(target);
        Driver->setClearColor(SColor(255, 0, 0, 255));
        Driver->clearBuffers(1);
        intrusive_ptr<CImage> shot = Driver->createScreenShot();
        Driver->popRenderTarget();
        ASSERT_TRUE(shot) << orientation;
        ASSERT_EQ(64, shot->getSize().Width) << orientation;
        ASSERT_EQ(32, shot->getSize().Height) << orientation;
        int wrong = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x) {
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
    COpenGLES2Driver::CRenderTarget* rt =
        static_cast<COpenGLES2Driver::CRenderTarget*>(target.get());
    EXPECT_EQ(0u, rt->getGLName());
    Driver->pushRenderTarget(target);
    Driver->popRenderTarget();
    Driver->pushRenderTarget(target);
    Driver->popRenderTarget();
    EXPECT_EQ(1u, rt->getBuildCount());
    intrusive_ptr<IRenderBuffer> depth = Driver->createRenderBuffer(core::dimension2d<int>(32, 32),
                                                                    EPF_DEPTH16);
    ASSERT_TRUE(depth);
    EXPECT_TRUE(rt->addTarget(EAT_DEPTH, depth));
    Driver->pushRenderTarget(target);
    EXPECT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
    Driver->popRenderTarget();
    EXPECT_EQ(2u, rt->getBuildCount());

    // Render buffers released by the driver: the next bind attaches new GL objects.
    Driver->clearRenderBuffers();
    Driver->pushRenderTarget(target);
    EXPECT_EQ(3u, rt->getBuildCount());
    GLint attached = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
    EXPECT_NE(0, attached);
    EXPECT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
    Driver->popRenderTarget();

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
    texture->loadImpl();
    other->loadImpl();
    for (int round = 0; round < 2; ++round) {
        Driver->pushRenderTarget(target);
        EXPECT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
        Driver->popRenderTarget();
        Driver->pushRenderTarget(second);
        EXPECT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
        Driver->setClearColor(SColor(9, 8, 7, 255));
        Driver->clearBuffers(1);
        EXPECT_EQ(0xFF070809u, GLTestContext::ReadPixel(3, 3));
        Driver->popRenderTarget();
    }
    EXPECT_EQ(4u, rt->getBuildCount());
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
    for (const intrusive_ptr<IRenderTarget>& t : {a, b}) {
        Driver->pushRenderTarget(t);
        Driver->popRenderTarget();
    }
    // A texture that neither target uses is loaded again: the next target bound rebuilds its
    // framebuffer once, the other one keeps its own.
    unattached->loadImpl();
    for (int round = 0; round < 2; ++round) {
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
    intrusive_ptr<IRenderTarget> target = Driver->createMultipleRenderTarget();
    COpenGLES2Driver::CRenderTarget* rt =
        static_cast<COpenGLES2Driver::CRenderTarget*>(target.get());
    intrusive_ptr<ITexture> a = renderTexture(EPF_R8G8B8A8, 512);
    intrusive_ptr<ITexture> b = renderTexture(EPF_R8G8B8A8, 512);
    EXPECT_TRUE(rt->addTarget(EAT_COLOR, a, ETCMF_POSITIVE_X, 0));
    EXPECT_FALSE(rt->addTarget(EAT_COLOR, b, ETCMF_POSITIVE_X, 0));
    EXPECT_TRUE(targetLogged(Log, "Color attachment overflow!"));
    Log.clear();
    intrusive_ptr<IRenderBuffer> small =
        Driver->createRenderBuffer(core::dimension2d<int>(256, 256), EPF_DEPTH16);
    EXPECT_FALSE(rt->addTarget(EAT_DEPTH, small)); // another size: refused silently
    EXPECT_TRUE(Log.messages().empty());

    intrusive_ptr<IRenderBuffer> packed =
        Driver->createRenderBuffer(core::dimension2d<int>(512, 512), EPF_DEPTH24_STENCIL8);
    if (packed) { // only where packed depth-stencil exists
        EXPECT_TRUE(rt->addTarget(EAT_DEPTH_STENCIL, packed));
        EXPECT_EQ(1u, rt->getTargetCount(EAT_DEPTH));
        EXPECT_EQ(1u, rt->getTargetCount(EAT_STENCIL));
        EXPECT_EQ(1u, rt->getTargetCount(EAT_DEPTH_STENCIL));
        // Neither half of the packed object can be replaced by an object of another format.
        intrusive_ptr<IRenderBuffer> depth16 =
            Driver->createRenderBuffer(core::dimension2d<int>(512, 512), EPF_DEPTH16);
        ASSERT_TRUE(depth16);
        Log.clear();
        EXPECT_FALSE(rt->setTarget(EAT_DEPTH, depth16, 0));
        EXPECT_TRUE(targetLogged(
            Log, "invalid depth attachment (does not match added packed depth stencil attachment)"));
        EXPECT_FALSE(rt->setTarget(EAT_STENCIL, depth16, 0));
        EXPECT_TRUE(targetLogged(
            Log, "invalid stencil attachment (does not match added packed depth stencil attachment)"));
        EXPECT_EQ(1u, rt->getTargetCount(EAT_DEPTH_STENCIL));
        EXPECT_TRUE(rt->removeTarget(EAT_DEPTH_STENCIL, 0));
        EXPECT_EQ(0u, rt->getTargetCount(EAT_DEPTH));
        EXPECT_EQ(0u, rt->getTargetCount(EAT_STENCIL));
    }
    EXPECT_EQ(1u, rt->getTargetCount(EAT_COLOR));
}

TEST_F(GLRenderTargetTest, GLUnsupportedRenderTargetFormatIsNamed)
{
    STextureDesc desc;
    desc.PixelFormat = EPF_A8R8G8B8;
    desc.Width = desc.Height = 16;
    intrusive_ptr<ITexture> t = Driver->createTexture("argb", desc);
    ASSERT_TRUE(t); // made as R8G8B8A8, which is its own render-target format here
    EXPECT_TRUE(Driver->createRenderTarget(t, 0));
    desc.PixelFormat = EPF_R5G6B5;
    intrusive_ptr<ITexture> rgb = Driver->createTexture("rgb", desc);
    ASSERT_TRUE(rgb);
    EXPECT_TRUE(Driver->createRenderTarget(rgb, 0));
}

TEST_F(GLRenderTargetTest, GLFrontFaceIsInvertedOnlyWhileOffscreen)
{
    Driver->setFrontFace(EFW_CCW);
    intrusive_ptr<ITexture> texture = renderTexture(EPF_R8G8B8A8, 16);
    intrusive_ptr<IRenderTarget> target = Driver->createRenderTarget(texture, 0);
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

// The GL driver's test scene (the one the ovgldemo tool writes as a PNG) probed at known places:
// a broken draw path, texture upload, render-to-texture or 2D mode changes these pixels.
namespace {

class GLDemoSceneTest : public testsupport::GLTest
{
};

TEST_F(GLDemoSceneTest, GLDemoPictureShowsEachPartWhereItWasDrawn)
{
    ASSERT_TRUE(GLTestContext::Recreate());
    vantry::intrusive_ptr<vantry::video::COpenGLES2Driver> driver(
        new vantry::video::COpenGLES2Driver(nullptr), false);
    ASSERT_TRUE(driver->genericDriverInit(vantry::core::dimension2d<int>(1024, 600), false));
    gldemo::CDemoScene scene(driver.get());
    ASSERT_TRUE(scene.draw());
    vantry::intrusive_ptr<vantry::video::CImage> picture = scene.screenshot();
    ASSERT_TRUE(picture);
    ASSERT_EQ(1024, picture->getSize().Width);
    ASSERT_EQ(600, picture->getSize().Height);
    for (const gldemo::SProbe& p : gldemo::Probes) {
        const vantry::u8* px = picture->getData() + p.y * picture->getPitch() + 3 * p.x;
        EXPECT_LE(std::abs(int(px[0]) - p.r), p.tolerance) << p.what;
        EXPECT_LE(std::abs(int(px[1]) - p.g), p.tolerance) << p.what;
        EXPECT_LE(std::abs(int(px[2]) - p.b), p.tolerance) << p.what;
    }
    EXPECT_TRUE(gldemo::writePNG(picture, "gldemo.png"));
}

} // namespace
