// GLSL compile, link and discovery on a real GL ES context: the messages of failing and
// warning shaders, the attribute and parameter tables a linked program yields, and the
// shading-language version check.
#include "engine/video/GLSLProgram.h"
#include "tests/support/CapturingLogger.h"
#include "tests/support/GLCallRecorder.h"
#include "tests/support/GLTestContext.h"

#include <cstring>
#include <string>

using namespace vantry;
using namespace vantry::video;
using testsupport::EGLCall;
using testsupport::GLCallRecorder;

namespace {

// The functions under test take their GL calls from a table. This is the real one, and a test can
// pass an altered copy instead.
const detail::SGLFunctionTable& gl()
{
    return detail::getSystemGLFunctions();
}

// Sets the source but does not compile, since compiling is the step under test. The null length
// array tells GL that the source ends at its zero byte. The caller deletes the shader.
GLuint makeShader(GLenum type, const char* source)
{
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    return shader;
}

bool startsWith(const std::string& text, const char* prefix)
{
    // A text shorter than the prefix simply compares as unequal, so it gives false and needs no
    // length check.
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Each attribute and uniform is used in main, because a linker may drop unused ones and the
// expected counts would then be wrong. Light 3 is declared before light 1, so taking the first
// light found would not give the lowest number.
const char* const VertexSource =
    "attribute vec4 position;\n"
    "attribute vec3 normal;\n"
    "attribute vec4 a_mystery;\n"
    "uniform mat4 WorldViewProjection;\n"
    "uniform vec4 Light3Position;\n"
    "uniform vec4 Light1Position;\n"
    "varying vec4 v_colour;\n"
    "void main() {\n"
    "  v_colour = vec4(normal, 1.0) + a_mystery + Light3Position + Light1Position;\n"
    "  gl_Position = WorldViewProjection * position;\n"
    "}\n";
const char* const FragmentSource =
    "precision mediump float;\n"
    "uniform sampler2D u_something;\n"
    "uniform vec4 u_tint;\n"
    "varying vec4 v_colour;\n"
    "void main() { gl_FragColor = v_colour * u_tint + texture2D(u_something, vec2(0.5)); }\n";

class GLSLProgramTest : public testsupport::GLTest
{
protected:
    // Compiles both stages, links them and returns the program even when linking failed, so the
    // caller has to delete it in either case. The result of the link comes back through the last
    // parameter.
    GLuint link(const char* vertex, const char* fragment, bool& linked)
    {
        const GLuint vs = makeShader(GL_VERTEX_SHADER, vertex);
        const GLuint fs = makeShader(GL_FRAGMENT_SHADER, fragment);
        EXPECT_TRUE(glsl::compileShader(gl(), vs));
        EXPECT_TRUE(glsl::compileShader(gl(), fs));
        const GLuint program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        // GL only marks an attached shader for deletion and frees it together with the program, so
        // after this the program's name is all that has to be kept.
        glDeleteShader(vs);
        glDeleteShader(fs);
        linked = glsl::linkProgram(gl(), program, "test/program");
        return program;
    }

    test::CCapturingLogger Log;
};

TEST_F(GLSLProgramTest, GLSLCompileErrorsNameTheStageAndCarryGLsLog)
{
    struct SCase
    {
        GLenum type;
        const char* message;
    };
    const SCase cases[] = {{GL_VERTEX_SHADER, "GLSL vertex shader failed to compile\n"},
                           {GL_FRAGMENT_SHADER, "GLSL fargment shader failed to compile\n"}};
    for (const SCase& c : cases) {
        // Emptied for each case, so that the count of one below belongs to this shader alone.
        Log.clear();
        // The text is invalid in either stage, so the two cases differ only in the shader type and
        // thus in the heading.
        const GLuint shader = makeShader(c.type, "void main() { this is not glsl; }\n");
        EXPECT_FALSE(glsl::compileShader(gl(), shader)) << c.message;
        ASSERT_EQ(1u, Log.messages().size()) << c.message;
        EXPECT_EQ(ELL_ERROR, Log.messages()[0].Level);
        EXPECT_TRUE(startsWith(Log.messages()[0].Text, c.message)) << Log.messages()[0].Text;
        // GL's own log follows the heading.
        EXPECT_GT(Log.messages()[0].Text.size(), std::strlen(c.message));
        glDeleteShader(shader);
    }
}

// Mesa writes its warnings in lower case: only a log holding the upper-case word is reported.
TEST_F(GLSLProgramTest, GLSLLowerCaseWarningsCompileSilently)
{
    // Reading x before it is set is legal GLSL, but gives a compiler cause to warn. The test holds
    // whether or not a warning is written, as long as it lacks the upper-case word.
    const GLuint shader = makeShader(GL_FRAGMENT_SHADER,
                                     "precision mediump float;\n"
                                     "void main() { float x; gl_FragColor = vec4(x); }\n");
    EXPECT_TRUE(glsl::compileShader(gl(), shader));
    EXPECT_TRUE(Log.messages().empty()) << Log.only();
    glDeleteShader(shader);
}

// A compile log with the upper-case word, served by a GL table that replaces the log calls.
const char* FakeLog = "0:1(1): WARNING: something odd";
// Only the log length is invented. Other queries, the compile status among them, go to GL, so the
// shader's real result decides success. GL counts the closing zero byte, hence the + 1: 30
// characters are reported as 31.
void GL_APIENTRY fakeShaderiv(GLuint shader, GLenum pname, GLint* params)
{
    if (pname == GL_INFO_LOG_LENGTH)
        *params = GLint(std::strlen(FakeLog) + 1);
    else
        glGetShaderiv(shader, pname, params);
}
void GL_APIENTRY fakeShaderInfoLog(GLuint, GLsizei size, GLsizei* length, GLchar* log)
{
    const GLsizei n = GLsizei(std::strlen(FakeLog));
    // At most size - 1 characters are copied, leaving room for a closing zero: a buffer of 31
    // takes all 30, one of 10 would take 9. The length handed back leaves out that zero, as GL's
    // does.
    std::memcpy(log, FakeLog, std::size_t(n < size ? n : size - 1));
    *length = n < size ? n : size - 1;
}

TEST_F(GLSLProgramTest, GLSLUpperCaseWarningIsLoggedAsAWarning)
{
    // A copy is changed, so the shared table keeps its real entries for the other tests.
    detail::SGLFunctionTable table = gl();
    table.GetShaderiv = &fakeShaderiv;
    table.GetShaderInfoLog = &fakeShaderInfoLog;
    const GLuint shader = makeShader(GL_VERTEX_SHADER, "void main() { gl_Position = vec4(0.0); }\n");
    // A warning must not turn a successful compile into a failure.
    EXPECT_TRUE(glsl::compileShader(table, shader));
    ASSERT_EQ(1u, Log.messages().size());
    EXPECT_EQ(ELL_WARNING, Log.messages()[0].Level);
    EXPECT_EQ(std::string("GLSL vertex shader program have warnings\n") + FakeLog,
              Log.messages()[0].Text);
    glDeleteShader(shader);
}

// Each stage compiles alone, but the fragment shader reads v_b, which the vertex shader never
// writes. The error can therefore only appear at the link.
TEST_F(GLSLProgramTest, GLSLLinkFailureNamesTheProgram)
{
    // Starts as true, so a false afterwards must have come from linkProgram.
    bool linked = true;
    const GLuint program =
        link("varying vec4 v_a;\nvoid main() { v_a = vec4(1.0); gl_Position = v_a; }\n",
             "precision mediump float;\nvarying vec4 v_b;\nvoid main() { gl_FragColor = v_b; }\n",
             linked);
    EXPECT_FALSE(linked);
    ASSERT_EQ(1u, Log.messages().size()) << Log.only();
    EXPECT_EQ(ELL_ERROR, Log.messages()[0].Level);
    EXPECT_TRUE(startsWith(Log.messages()[0].Text, "test/program : GLSL shader program failed to link\n"))
        << Log.messages()[0].Text;
    glDeleteProgram(program);
}

// Releases the tables however the test ends.
struct STables
{
    // A failed ASSERT returns from the test at once, and this still runs. Tests also release the
    // tables themselves, so releaseTables has to accept tables it has already emptied.
    ~STables() { glsl::releaseTables(t); }
    glsl::SProgramTables t;
};

// Looks a parameter up by name because its place in the table depends on the order in which GL
// lists the uniforms. Entries without a name are skipped, since strcmp must not get null. The
// result points into the table and is valid until that is released.
const SShaderParameterDef* findParameter(const glsl::SProgramTables& t, const char* name)
{
    for (u16 j = 0; j < t.ParameterCount; ++j)
        if (t.Parameters[j].Name.c_str() && std::strcmp(t.Parameters[j].Name.c_str(), name) == 0)
            return &t.Parameters[j];
    return nullptr;
}

// Attributes of known names fill their entries and mask bits, an unknown one stays cleared;
// unknown uniform names become "Texture" for samplers and "Constant" otherwise; the lowest
// light number is found; automatic parameters come first; locations are GL's.
TEST_F(GLSLProgramTest, GLSLDiscoveryBuildsTheTablesFromTheNames)
{
    bool linked = false;
    const GLuint program = link(VertexSource, FragmentSource, linked);
    ASSERT_TRUE(linked);
    STables tables;
    glsl::SProgramTables& t = tables.t;
    ASSERT_TRUE(glsl::discoverProgram(gl(), program, "test/program", t));

    // a_mystery is counted here but adds no bit to the mask below, so the count can be larger than
    // the number of bits set.
    ASSERT_EQ(3u, t.AttributeCount);
    EXPECT_EQ((1u << EVA_POSITION) | (1u << EVA_NORMAL), t.VertexAttributeMask);
    int cleared = 0;
    for (u8 i = 0; i < t.AttributeCount; ++i) {
        const SShaderVertexAttributeDef& a = t.Attributes[i];
        // The empty name is what marks a cleared entry. Its location of 0 would not be enough, as
        // GL may give 0 to a real attribute too.
        if (!a.Name.c_str() || a.Name.c_str()[0] == '\0') {
            ++cleared;
            EXPECT_EQ(0u, a.Attribute);
            EXPECT_EQ(0u, a.Location);
            continue;
        }
        EXPECT_EQ(glGetAttribLocation(program, a.Name.c_str()), GLint(a.Location)) << a.Name.c_str();
    }
    EXPECT_EQ(1, cleared);

    // Two lights, the matrix, the sampler and the tint make five.
    ASSERT_EQ(5u, t.ParameterCount);
    const SShaderParameterDef* sampler = findParameter(t, "u_something");
    const SShaderParameterDef* tint = findParameter(t, "u_tint");
    const SShaderParameterDef* mvp = findParameter(t, "WorldViewProjection");
    ASSERT_TRUE(sampler && tint && mvp);
    EXPECT_EQ(ESPT_TEXTURE, sampler->Type);
    EXPECT_EQ(ESPVT_SAMPLER2D, sampler->ValueType);
    EXPECT_EQ(ESPT_CONSTANT, tint->Type);
    EXPECT_EQ(ESPVT_FLOAT4, tint->ValueType);
    EXPECT_EQ(ESPVT_FLOAT4X4, mvp->ValueType);
    // For a GL program, Offset holds the uniform's location.
    EXPECT_EQ(u32(glGetUniformLocation(program, "u_tint")), tint->Offset);
    EXPECT_EQ(1u, tint->ArraySize);
    EXPECT_EQ(1u, t.LowestLightSubID);
    // The automatic parameters lead the table.
    for (u16 j = 0; j < t.ParameterCount; ++j) {
        // Types 33 to 61, both included, count as automatic. The comparison checks both
        // directions: with an AutoCount of 3, entries 0 to 2 must be automatic and entries 3 and 4
        // must not.
        const bool automatic = t.Parameters[j].Type >= 33 && t.Parameters[j].Type <= 61;
        EXPECT_EQ(j < t.AutoCount, automatic) << t.Parameters[j].Name.c_str();
    }
    // Without this, a table in which nothing was recognised as automatic would pass the loop
    // above.
    EXPECT_GE(t.AutoCount, 1u);
    glsl::releaseTables(t);
    EXPECT_EQ(nullptr, t.Attributes);
    glDeleteProgram(program);
}

TEST_F(GLSLProgramTest, GLSLProgramWithoutUniformsHasOnlyAttributes)
{
    bool linked = false;
    const GLuint program =
        link("attribute vec4 position;\nvoid main() { gl_Position = position; }\n",
             "precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0); }\n", linked);
    ASSERT_TRUE(linked);
    STables tables;
    glsl::SProgramTables& t = tables.t;
    // Having no uniforms is a success with an empty parameter table, not an error.
    ASSERT_TRUE(glsl::discoverProgram(gl(), program, "plain", t));
    EXPECT_EQ(1u, t.AttributeCount);
    EXPECT_EQ(0u, t.ParameterCount);
    // 255 is the value left when no light parameter was found.
    EXPECT_EQ(255u, t.LowestLightSubID);
    EXPECT_EQ(1u << EVA_POSITION, t.VertexAttributeMask);
    glsl::releaseTables(t);
    glDeleteProgram(program);
}

TEST(GLSLVersion, GLSLVersionTextIsReadFromTheFirstDottedNumber)
{
    struct SCase
    {
        const char* text;
        u32 version;
        const char* kept;
    };
    // The number is the major version times 100 plus a minor part in tenths, so 3.20 gives 302 and
    // not 320. 1.05 and 1.1 both give 101, and only the kept text tells them apart. A dot without
    // a digit before it does not count as a version.
    const SCase cases[] = {
        {"OpenGL ES GLSL ES 1.00 build 1234", 100, "1.00"},
        {"1.00", 100, "1.00"},
        {"OpenGL ES GLSL ES 3.20", 302, "3.20"},
        {"OpenGL ES GLSL ES 1.05 x", 101, "1.05"},
        {"GLSL 1.1", 101, "1.1"},
        {"no version here", 0, ""},
        {".5 at the start", 0, ""},
        {"", 0, ""},
    };
    for (const SCase& c : cases) {
        core::stringc kept;
        EXPECT_EQ(c.version, glsl::parseShadingLanguageVersion(c.text, &kept)) << c.text;
        EXPECT_STREQ(c.kept, kept.c_str()) << c.text;
    }
    // Null is accepted both for the text and for the place to keep it.
    EXPECT_EQ(0u, glsl::parseShadingLanguageVersion(nullptr, nullptr));
}

TEST_F(GLSLProgramTest, GLSLVersionCheckNeedsGLTwoAndReadsTheLanguageVersion)
{
    GLCallRecorder::reset();
    // An arbitrary start value that shows whether a refused check leaves the caller's variable
    // alone.
    u32 version = 7;
    // GL 1.1 is turned down before GL is asked for any string, so the recorder must have seen no
    // GetString call.
    EXPECT_FALSE(glsl::doVersionCheck(GLCallRecorder::table(), 110, version));
    EXPECT_EQ(0u, GLCallRecorder::count(EGLCall::GetString));
    EXPECT_EQ(7u, version);

    EXPECT_TRUE(glsl::doVersionCheck(GLCallRecorder::table(), 200, version));
    EXPECT_GE(version, 100u);
    ASSERT_GE(Log.messages().size(), 2u);
    // The log was not cleared after the refused check, so finding this line first also shows that
    // the refusal logged nothing.
    EXPECT_EQ("    GLSL|ES version", Log.messages()[0].Text);
    EXPECT_EQ("    GLSL|ES number of binary shader format supported", Log.messages()[1].Text);
}

} // namespace
