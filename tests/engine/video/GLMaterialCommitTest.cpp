// The automatic shader parameters the GL driver computes (matrices from its transform cache,
// viewport, point size), read back from GL with glGetUniform after a draw.
#include "engine/video/CGLSLShaderManager.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/SRenderPass.h"
#include "engine/video/COpenGLES2Driver.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexStreams.h"
#include "tests/support/CapturingLogger.h"
#include "tests/support/GLTestContext.h"

#include <cmath>
#include <string>

using namespace vantry;
using namespace vantry::video;
using testsupport::GLTestContext;

namespace {

// Elements are stored by column: M[c * 4 + r] is column c, row r, so a translation sits in M[12]
// to M[14].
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

// Starts from the identity and fills the last column, so points, taken as column vectors, are
// moved by (x, y, z).
M4 translation(float x, float y, float z)
{
    M4 m;
    m.M[12] = x, m.M[13] = y, m.M[14] = z;
    // Writing to M directly does not update the matrix's identity flag. Left set, it would declare
    // this matrix an identity although its elements say otherwise.
    m.setIdentityFlag(false);
    return m;
}

M4 scale(float s)
{
    M4 m;
    // M[15] stays 1, so this scales x, y and z and leaves w alone.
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
    // M[11] = 1 copies z into w, and the division by w then gives the depth. For planes 1 and 100,
    // M[10] is 100/99 and M[14] is -100/99: z = 1 gives 0, and z = 100 gives (10000/99 - 100/99) /
    // 100 = 1.
    m.M[10] = zFar / (zFar - zNear);
    m.M[11] = 1.0f;
    m.M[14] = -zNear * zFar / (zFar - zNear);
    m.setIdentityFlag(false);
    return m;
}

// Compares the value stored in the program object, which need not be current for this. The uniform
// has to be active: one that the linker dropped has location -1 and fails. That failed assertion
// leaves this helper, but the calling test goes on. At most 16 floats fit, one mat4.
void expectUniform(GLuint program, const char* name, const float* expected, int count)
{
    const GLint location = glGetUniformLocation(program, name);
    ASSERT_GE(location, 0) << name;
    float value[16] = {};
    glGetUniformfv(program, location, value);
    for (int i = 0; i < count; ++i)
        EXPECT_NEAR(expected[i], value[i], 1e-4f) << name << "[" << i << "]";
}

// Gives each test a recreated GL context and a new driver, with helpers that build a program and
// issue one draw. Uniforms are read after a draw because that is when the driver has to have
// uploaded them.
class GLMaterialCommitTest : public testsupport::GLTest
{
protected:
    void SetUp() override
    {
        testsupport::GLTest::SetUp();
        ASSERT_TRUE(GLTestContext::Recreate());
        Driver.reset(new COpenGLES2Driver(nullptr), false);
        // The 2D projection test computes its expected values from this 1024 x 600 size, so the
        // two must change together.
        ASSERT_TRUE(Driver->genericDriverInit(core::dimension2d<int>(1024, 600), false));
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order, the driver before the base fixture. Shaders and materials
        // that a test body holds as locals are already released by then.
        Driver.reset();
        testsupport::GLTest::TearDown();
    }

    // Links the given vertex shader with a fixed fragment shader that outputs v_x. The vertex
    // shader must write v_x from the uniforms under test; otherwise the linker may drop them and
    // their lookup fails. The program name is fixed too, so a test that needs a second program
    // builds it itself under another name.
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

    // Draws three vertices with the given program. A material set beforehand stays in effect, so
    // the material tests pass the same shader that their pass uses.
    void drawOnce(const intrusive_ptr<CGLSLShader>& shader)
    {
        float* data = new float[9]{0, 0, 0, 1, 0, 0, 0, 1, 0};
        intrusive_ptr<CVertexStreams> streams = CVertexStreams::allocate(u8(0), 0u);
        SVertexStream* s = streams->getStream(EVA_POSITION);
        // Three positions of three 4-byte floats make 36 bytes, 12 per vertex; the count and
        // stride below must agree with this.
        s->Buffer = Driver->createBuffer(EBT_VERTEX, EBU_STATIC, 36, data, true);
        s->ValueType = EVAVT_FLOAT;
        s->Count = 3;
        s->Stride = 12;
        streams->setVertexCount(3);
        CPrimitiveStream p;
        p.IndexCount = 3;
        p.VertexEnd = 3;
        // The program has to be committed before the draw, since the draw uploads the automatic
        // values to it.
        Driver->commitShader(shader.get());
        Driver->drawImpl(streams, p, nullptr);
    }

    // Declared before Driver and so destroyed after it, which keeps the log in place for messages
    // from the driver's destruction.
    test::CCapturingLogger Log;
    intrusive_ptr<COpenGLES2Driver> Driver;
};

// Each uniform feeds v_x or gl_Position, which keeps it active after linking. One that is declared
// but unused could not be read back.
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
    // Six matrices and the point size. The position is an attribute and does not count.
    EXPECT_EQ(7u, shader->getStage(ESS_VERTEX).AutoCount);

    const M4 world = translation(1, 2, 3);
    // The right-hand factor acts first: a point is scaled by 2 and then moved by 10 along z, so
    // (0, 0, 1) becomes (0, 0, 12).
    const M4 view = multiply(translation(0, 0, 10), scale(2));
    const M4 projection = perspective(1, 100);
    Driver->setTransform(ETS_WORLD, world);
    Driver->setTransform(ETS_VIEW, view);
    Driver->setTransform(ETS_PROJECTION, projection);
    Driver->setPointSize(3.0f);
    drawOnce(shader);

    // The projection as GL gets it: depth mapped from [0, 1] to [-1, 1].
    M4 glProjection = projection;
    // The new z is 2z - w. As w is the incoming z (M[11] = 1), element 10 becomes 2 * M[10] - 1,
    // and element 14 just doubles because M[15] is 0. With planes 1 and 100 these are 101/99 and
    // -200/99: z = 1 now gives -1 and z = 100 gives 1.
    glProjection.M[10] = 2 * projection.M[10] - 1;
    glProjection.M[14] = 2 * projection.M[14];
    const GLuint p = shader->getGLProgram();
    expectUniform(p, "World", world.M, 16);
    expectUniform(p, "View", view.M, 16);
    expectUniform(p, "Projection", glProjection.M, 16);
    expectUniform(p, "WorldView", multiply(view, world).M, 16);
    // The product must contain the converted projection, not the one handed to setTransform, or
    // depth would cover half of GL's range.
    expectUniform(p, "WorldViewProjection", multiply(multiply(glProjection, view), world).M, 16);
    // inverse(scale 2 then translate (0, 0, 10)): scale 1/2 and translate (0, 0, -5).
    const M4 viewInverse = multiply(scale(0.5f), translation(0, 0, -10));
    expectUniform(p, "ViewInverse", viewInverse.M, 16);
    const float pointSize = 3.0f;
    expectUniform(p, "PointSize", &pointSize, 1);

    // Only the world changes: the products follow, the view inverse stays.
    const M4 world2 = translation(-4, 0, 0);
    // Cached products must be recomputed although view and projection were not set again. The
    // translation in WorldView goes from (2, 4, 16) to (-8, 0, 10), so a stale product is plain to
    // see.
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
    // No transform is set here: the projection read below is the one the driver makes for 2D from
    // its screen size.
    Driver->beginScene2D();
    drawOnce(shader);
    // Pixel (0, 0) at the top left maps to (-1 + 0.375 * 2 / W, 1 - 0.375 * 2 / H); depth z to
    // 0.5 z + 0.5, then to GL's range: 2 (0.5 z + 0.5) - 1 = z.
    const GLuint p = shader->getGLProgram();
    const GLint location = glGetUniformLocation(p, "Projection");
    // Read directly instead of through expectUniform, whose tolerance of 1e-4 is about 5 percent
    // of the x scale 2 / 1024 = 0.00195 and would let a wrong scale pass.
    float m[16] = {};
    glGetUniformfv(p, location, m);
    EXPECT_NEAR(2.0f / 1024, m[0], 1e-7f);
    // Negative because pixel rows count downwards while GL's y axis points up.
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
    // The first record is the scale, the second the offset: a stored (1, 0, 0) decodes to 2 * 1 +
    // 1 = 3 in x.
    const core::vector3d<float> records[2] = {core::vector3d<float>(2, 2, 2),
                                              core::vector3d<float>(1, 0, 0)};
    SVertexStream stream;
    stream.Buffer = Driver->createBuffer(EBT_VERTEX, EBU_STATIC, 36, data, true);
    // This stream is described outside a CVertexStreams object, so its attribute has to be named
    // here; drawOnce gets its stream by attribute instead.
    stream.Attribute = EVA_POSITION;
    stream.ValueType = EVAVT_FLOAT;
    stream.Count = 3;
    stream.Stride = 12;
    intrusive_ptr<CVertexStreams> streams =
        CVertexStreams::allocate(3u, EVAM_POSITION, u8(0), u8(1), &stream, records);
    // The flag is added to those already set, so what allocate stored there is kept. It marks the
    // positions as needing the decode.
    streams->setFlags(u16(streams->getFlags() | CVertexStreams::EF_QUANTIZED_BASE));
    // With an identity world, the uniform read back is the decode matrix alone.
    Driver->setTransform(ETS_WORLD, M4());
    Driver->commitShader(shader.get());
    CPrimitiveStream p;
    p.IndexCount = 3;
    p.VertexEnd = 3;
    Driver->drawImpl(streams, p, nullptr);
    // Scale first, then offset, so the offset itself is not scaled: M[12] is 1. The opposite order
    // would give 2.
    const M4 expected = multiply(translation(1, 0, 0), scale(2));
    expectUniform(shader->getGLProgram(), "World", expected.M, 16);
    // The decode belongs to one draw. Left in the transform cache, it would also move whatever is
    // drawn next.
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
    CMaterialRendererManager& m = *Driver->getMaterialRendererManager();
    detail::renderpass::SRenderState pass;
    pass.setBlendEnable(1);
    pass.setBlendFactorSrc(EBF_SRC_ALPHA);
    pass.setBlendFactorDest(EBF_ONE_MINUS_SRC_ALPHA);
    pass.setDepthTestEnable(0);
    detail::material::SRenderState materialState;
    // The calls nest: renderer, technique, passes, then the two ends from the inside out. The id
    // comes from the last call, and 0xFFFF means that no renderer was made.
    ASSERT_TRUE(m.beginMaterialRenderer("gl/material", true));
    ASSERT_TRUE(m.beginTechnique("main", true));
    ASSERT_TRUE(m.addRenderPass(intrusive_ptr<const IShader>(shader), pass, materialState));
    m.endTechnique(true, 0);
    const u16 id = m.endMaterialRenderer();
    ASSERT_NE(0xFFFF, id);
    const intrusive_ptr<CMaterialRenderer>& renderer = m.get(id);
    intrusive_ptr<CMaterial> material = CMaterial::allocate(renderer, nullptr, 0);
    ASSERT_TRUE(material);
    // Parameters are found by their meaning, not by uniform name, and 0xFFFF again stands for not
    // found.
    const u16 colour = renderer->getParameterID(ESPT_DIFFUSE_COLOR, 0);
    const u16 shininess = renderer->getParameterID(ESPT_SHININESS, 0);
    ASSERT_NE(0xFFFF, colour);
    ASSERT_NE(0xFFFF, shininess);
    EXPECT_TRUE(material->setParameter(colour, 0, core::vector4d<float>(0.25f, 0.5f, 0.75f, 1.0f)));
    EXPECT_TRUE(material->setParameter(shininess, 0, 8.0f));

    Driver->setMaterial(material, 0, nullptr);
    // These checks come before the draw on purpose: setting the material must by itself bring
    // blending, depth test and program to GL, whereas the parameter values are checked after the
    // draw.
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    GLint src = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    EXPECT_EQ(GL_SRC_ALPHA, src);
    GLint current = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(GLint(shader->getGLProgram()), current);

    drawOnce(shader);
    // These fractions are exact in binary, so any difference comes from the upload and not from
    // rounding.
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
    // Built by hand because it needs its own name and an array of 8. The loop reads all 8
    // elements, which keeps them active.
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
    CMaterialRendererManager& m = *Driver->getMaterialRendererManager();
    const detail::renderpass::SRenderState pass;
    const detail::material::SRenderState materialState;
    ASSERT_TRUE(m.beginMaterialRenderer("gl/arrays", true));
    ASSERT_TRUE(m.beginTechnique("main", true));
    ASSERT_TRUE(m.addRenderPass(intrusive_ptr<const IShader>(shortArray), pass, materialState));
    // The order of passes matters: the short array comes first and fixes the shared parameter at 2
    // elements, as asserted below. The second pass then asks for 8.
    ASSERT_TRUE(m.addRenderPass(intrusive_ptr<const IShader>(longArray), pass, materialState));
    m.endTechnique(true, 0);
    const u16 id = m.endMaterialRenderer();
    ASSERT_NE(0xFFFF, id);
    const intrusive_ptr<CMaterialRenderer>& renderer = m.get(id);
    intrusive_ptr<CMaterial> material = CMaterial::allocate(renderer, nullptr, 0);
    ASSERT_TRUE(material);
    u16 colours = 0xFFFF, tint = 0xFFFF;
    for (u16 i = 0; i < renderer->getParameterDefCount(); ++i) {
        const SShaderParameterDef* def = renderer->getParameterDef(i);
        // Guards against a missing definition and a null name, as building a std::string from null
        // is undefined.
        const std::string name = def && def->Name.c_str() ? def->Name.c_str() : "";
        // Compares the first six characters, because GL reports an array uniform as "Colors[0]"
        // and the suffix may or may not be kept.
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
    // Tint is non-zero and differs from both colours, so if it were read as a further array
    // element the zero checks below would notice.
    EXPECT_TRUE(material->setParameter(tint, 0, core::vector4d<float>(0.5f, 0.5f, 0.5f, 0.5f)));

    Driver->setMaterial(material, 0, nullptr);
    // The draw is issued with the short program but the values are read from the long one, so
    // setting the material and drawing once must serve both passes.
    drawOnce(shortArray);
    const float first[4] = {0.125f, 0, 0, 0};
    const float second[4] = {0.25f, 0, 0, 0};
    const float none[4] = {0, 0, 0, 0};
    expectUniform(longArray->getGLProgram(), "Colors[0]", first, 4);
    expectUniform(longArray->getGLProgram(), "Colors[1]", second, 4);
    // GL sets uniforms to 0 at link time, so 0 here means that nothing was written to these
    // elements.
    for (const char* name : {"Colors[2]", "Colors[3]", "Colors[7]"})
        expectUniform(longArray->getGLProgram(), name, none, 4);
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
    // The lowest int is written as a subtraction because 2147483648 does not fit in an int, so its
    // negation would not be an int constant.
    const GLint top = 2147483647, bottom = -2147483647 - 1;
    struct SCase
    {
        const char* what;
        float m10, m14;
        GLint nearValue, farValue;
    };
    // Near is -m14 / m10 and far is -m14 / (m10 - 1), the z values where depth is 0 and 1. For 2
    // and -4 that gives 4 / 2 = 2 and 4 / 1 = 4. With m10 = 1 the far divisor is 0: m14 = -3 gives
    // plus infinity and the top of the range, 3 gives the bottom, and 0 gives 0 / 0, which must
    // arrive as 0.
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
        // The flag has to agree with the elements just written, so it is set for the identity row
        // and cleared for the others.
        projection.setIdentityFlag(c.m10 == 1.0f && c.m14 == 0.0f);
        Driver->setTransform(ETS_PROJECTION, projection);
        drawOnce(shader);
        // Neither start value is an expected result, so a query that wrote nothing cannot pass.
        GLint v[2] = {12345, 12345};
        glGetUniformiv(shader->getGLProgram(), location, v);
        EXPECT_EQ(c.nearValue, v[0]) << c.what;
        EXPECT_EQ(c.farValue, v[1]) << c.what;
    }
}

} // namespace
