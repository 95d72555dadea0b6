// The OpenGL ES 2.0 driver on a real (headless) context: creation and its log, the state shadow
// reaching GL, viewports and scissors per screen orientation, clears, screenshots, the draw path
// and the rebuild after a context loss.
#include "engine/video/CMaterial.h"
#include "engine/core/ResumeManager.h"
#include "engine/video/COpenGLES2Driver.h"
#include "engine/video/CGLSLShaderManager.h"
#include "engine/video/CImage.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexStreams.h"
#include "tests/support/CapturingLogger.h"
#include "tests/support/GLCallRecorder.h"
#include "tests/support/GLTestContext.h"

#include <cstring>
#include <string>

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
