// The GLSL shader manager on a real context: sources read from files of the device's file
// system, the engine's definitions and the additional configuration put in front of them,
// codes found by name, programs cached by name.
#include "engine/core/IDevice.h"
#include "engine/video/CGLSLShaderManager.h"
#include "engine/video/COpenGLES2Driver.h"
#include "tests/support/CapturingLogger.h"
#include "tests/support/GLTestContext.h"

#include <cstdio>
#include <string>

using namespace vantry;
using namespace vantry::video;

namespace {

// Replaces a file of the same name, which lets a test overwrite what SetUp wrote. A failed ASSERT
// leaves only this helper; the calling test goes on.
void writeFile(const char* name, const char* text)
{
    FILE* f = std::fopen(name, "wb");
    ASSERT_NE(nullptr, f);
    std::fputs(text, f);
    std::fclose(f);
}

class GLSLShaderManagerTest : public testsupport::GLTest
{
protected:
    void SetUp() override
    {
        testsupport::GLTest::SetUp();
        ASSERT_TRUE(testsupport::GLTestContext::Recreate());
        // The device is made with the null driver and serves for its file system. The GL driver
        // under test is created separately and gets the device passed in.
        Device = createDevice(EDT_NULL, core::dimension2d<int>(1024, 600), 32, false, false, false,
                              nullptr);
        ASSERT_TRUE(Device);
        Driver.reset(new COpenGLES2Driver(Device), false);
        ASSERT_TRUE(Driver->genericDriverInit(core::dimension2d<int>(1024, 600), false));
        writeFile("plain.glsl", "attribute vec4 position;\nvoid main() { gl_Position = position; }\n");
        writeFile("white.glsl", "precision mediump float;\n"
                                "void main() { gl_FragColor = vec4(1.0); }\n");
        writeFile("broken.glsl", "void main() { nonsense }\n");
        // No additional configuration unless a test writes one before its first code.
        writeFile("glsl.config", "");
    }
    void TearDown() override
    {
        // The driver was built on the device, so it is let go first. TearDown also runs after a
        // SetUp that stopped early, in which case the device may still be null.
        Driver.reset();
        if (Device)
            Device->drop();
        testsupport::GLTest::TearDown();
    }

    test::CCapturingLogger Log;
    IDevice* Device = nullptr;
    intrusive_ptr<COpenGLES2Driver> Driver;
};

TEST_F(GLSLShaderManagerTest, GLSLSourcesGetTheEngineDefinitionsInFront)
{
    CGLSLShaderManager* m = Driver->getGLSLShaderManager();
    intrusive_ptr<CGLSLShaderCode> code = m->createShaderCode("plain.glsl", EGSCT_VERTEX,
                                                              "#define A 1\n", nullptr);
    ASSERT_TRUE(code);
    EXPECT_TRUE(code->isCompiled());
    const std::vector<core::stringc>& sources = code->getSources();
    // The places in this list are fixed: 1 is for the bias option, 3 for the driver's define, 4
    // for the configuration text, 5 for the caller's definitions and 7 for the file. An unused
    // place holds an empty string, so the indexes do not shift. The line break in 6 keeps
    // definitions that lack one from running into the file's first line.
    ASSERT_EQ(8u, sources.size());
    EXPECT_STREQ("", sources[0].c_str());
    EXPECT_STREQ("", sources[1].c_str());
    EXPECT_STREQ("", sources[2].c_str());
    EXPECT_STREQ("#define VANTRY_OPENGLES_2\n", sources[3].c_str());
    EXPECT_STREQ("#define A 1\n", sources[5].c_str());
    EXPECT_STREQ("\n", sources[6].c_str());
    EXPECT_EQ(0u, std::string(sources[7].c_str()).find("attribute vec4 position;"));

    // The option is read when a code is created, so changing it affects later codes only.
    Driver->setOption(EDO_SHADER_BIAS, true);
    intrusive_ptr<CGLSLShaderCode> biased = m->createShaderCode("plain.glsl", EGSCT_VERTEX,
                                                                nullptr, nullptr);
    ASSERT_TRUE(biased);
    EXPECT_STREQ("#define VANTRY_USE_BIAS\n", biased->getSources()[1].c_str());
    EXPECT_STREQ("", code->getSources()[1].c_str()); // compiled earlier: unchanged
}

TEST_F(GLSLShaderManagerTest, GLSLConfigurationTextJoinsSourcesAndCodeNames)
{
    // The configuration separates its lines with ^, which becomes a line break in the source. It
    // has to be written before the first code is created, as later codes reuse what was read then.
    writeFile("glsl.config", "#define X 1^#define Y 2\n");
    CGLSLShaderManager* m = Driver->getGLSLShaderManager();
    intrusive_ptr<CGLSLShaderCode> code =
        m->createShaderCode("plain.glsl", EGSCT_VERTEX, "#define A 1\n", nullptr);
    ASSERT_TRUE(code);
    EXPECT_STREQ("#define X 1\n#define Y 2\n", code->getSources()[4].c_str());
    // The name is made of the file name, the caller's definitions and the configuration. Two codes
    // from one file are thus told apart by their definitions.
    EXPECT_STREQ("plain.glsl#define A 1\n#define X 1\n#define Y 2\n", code->getName().c_str());

    // Compiled codes are not registered: the same file compiles again, unless a code of its
    // name was added, which is then returned as it is.
    intrusive_ptr<CGLSLShaderCode> again =
        m->createShaderCode("plain.glsl", EGSCT_VERTEX, "#define A 1\n", nullptr);
    ASSERT_TRUE(again);
    EXPECT_NE(code.get(), again.get());
    m->addShaderCode(code);
    EXPECT_EQ(code.get(),
              m->createShaderCode("plain.glsl", EGSCT_VERTEX, "#define A 1\n", nullptr).get());
    // The changed definition gives another name, so the registered code does not match and a new
    // one is compiled.
    intrusive_ptr<CGLSLShaderCode> other =
        m->createShaderCode("plain.glsl", EGSCT_VERTEX, "#define A 2\n", nullptr);
    ASSERT_TRUE(other);
    EXPECT_NE(code.get(), other.get());
    EXPECT_STREQ("#define A 2\n", other->getSources()[5].c_str());
}

TEST_F(GLSLShaderManagerTest, GLSLProgramsFromFilesAreCachedByName)
{
    CGLSLShaderManager* m = Driver->getGLSLShaderManager();
    intrusive_ptr<CGLSLShader> a =
        m->createShader("white", "plain.glsl", nullptr, "white.glsl", nullptr, nullptr, nullptr);
    ASSERT_TRUE(a);
    EXPECT_NE(0u, a->getGLProgram());
    // The files named here do not exist, so success shows that a known program name is answered
    // from the cache before any source is read.
    intrusive_ptr<CGLSLShader> again =
        m->createShader("white", "missing.glsl", nullptr, "missing.glsl", nullptr, nullptr, nullptr);
    EXPECT_EQ(a, again);
    // The same sources under a new name make a second GL program: the cache goes by name, not by
    // content.
    intrusive_ptr<CGLSLShader> other =
        m->createShader("white2", "plain.glsl", nullptr, "white.glsl", nullptr, nullptr, nullptr);
    ASSERT_TRUE(other);
    EXPECT_NE(a->getGLProgram(), other->getGLProgram());
}

TEST_F(GLSLShaderManagerTest, GLSLMissingAndBrokenSources)
{
    CGLSLShaderManager* m = Driver->getGLSLShaderManager();
    // Initialising the driver may have logged something, which would spoil the check for silence
    // below.
    Log.clear();
    // A missing file gives null and no message, so the caller has to check the result.
    EXPECT_FALSE(m->createShaderCode("missing.glsl", EGSCT_VERTEX, nullptr, nullptr));
    EXPECT_TRUE(Log.messages().empty()) << Log.only();
    // One good stage is not enough: the fragment code fails to compile, and so no program is
    // returned.
    EXPECT_FALSE(m->createShader("broken", "plain.glsl", nullptr, "broken.glsl", nullptr, nullptr,
                                 nullptr));
    ASSERT_FALSE(Log.messages().empty());
    // The heading is followed directly by GL's log.
    EXPECT_EQ(0u, Log.messages().back().Text.find("GLSL fargment shader failed to compile\n"))
        << Log.messages().back().Text;
    // 0xFFFF is the id returned for a name the manager does not hold. A failed program must not
    // stay registered, or later requests for its name would find it.
    EXPECT_EQ(0xFFFF, m->getId("broken"));
}

} // namespace

// After a context loss, codes shared by two programs are made once in the new context: both
// programs are linked from the same shader objects, and no shader made for the first program
// is left behind when the second is rebuilt.
TEST_F(GLSLShaderManagerTest, GLSLCodesSharedByProgramsAreRebuiltOnceAfterAContextLoss)
{
    CGLSLShaderManager* m = Driver->getGLSLShaderManager();
    intrusive_ptr<CGLSLShaderCode> vertex = m->createShaderCode("plain.glsl", EGSCT_VERTEX,
                                                                nullptr, nullptr);
    intrusive_ptr<CGLSLShaderCode> fragment = m->createShaderCode("white.glsl", EGSCT_FRAGMENT,
                                                                  nullptr, nullptr);
    ASSERT_TRUE(vertex && fragment);
    intrusive_ptr<CGLSLShader> a = m->createShader("first", vertex, fragment);
    intrusive_ptr<CGLSLShader> b = m->createShader("second", vertex, fragment);
    ASSERT_TRUE(a && b);

    ASSERT_TRUE(testsupport::GLTestContext::Recreate());
    EXPECT_TRUE(Driver->reinitDriver());
    ASSERT_TRUE(vertex->isCompiled() && fragment->isCompiled());
    // The names are read after the rebuild, because those from before belonged to the lost
    // context.
    const GLuint codes[] = {vertex->getGLShader(), fragment->getGLShader()};
    for (const intrusive_ptr<CGLSLShader>& program : {a, b}) {
        ASSERT_NE(0u, program->getGLProgram());
        // There is room for four although two are expected, so a shader left attached by mistake
        // would show up in the count.
        GLuint attached[4] = {};
        GLsizei count = 0;
        glGetAttachedShaders(program->getGLProgram(), 4, &count, attached);
        ASSERT_EQ(2, count);
        // GL does not promise the order in which attached shaders are listed, so each code may be
        // in either place.
        for (GLuint code : codes)
            EXPECT_TRUE(attached[0] == code || attached[1] == code) << program->getName().c_str();
    }
}

// Relinking a built program: the compiled codes are kept as they are (same GL names), the
// program keeps its name and links again, and its tables are rebuilt.
TEST_F(GLSLShaderManagerTest, GLSLCompileAndLinkRelinksAProgramWhoseCodesAreCompiled)
{
    CGLSLShaderManager* m = Driver->getGLSLShaderManager();
    intrusive_ptr<CGLSLShaderCode> vertex = m->createShaderCode("plain.glsl", EGSCT_VERTEX,
                                                                nullptr, nullptr);
    intrusive_ptr<CGLSLShaderCode> fragment = m->createShaderCode("white.glsl", EGSCT_FRAGMENT,
                                                                  nullptr, nullptr);
    ASSERT_TRUE(vertex && fragment);
    intrusive_ptr<CGLSLShader> program = m->createShader("relinked", vertex, fragment);
    ASSERT_TRUE(program);
    // The names are noted before relinking, because equal names afterwards show that no GL object
    // was replaced.
    const GLuint name = program->getGLProgram();
    const GLuint codes[] = {vertex->getGLShader(), fragment->getGLShader()};
    ASSERT_NE(0u, name);
    EXPECT_TRUE(program->compileAndLink());
    EXPECT_EQ(name, program->getGLProgram());
    EXPECT_EQ(codes[0], vertex->getGLShader());
    EXPECT_EQ(codes[1], fragment->getGLShader());
    GLint linked = 0;
    // GL is asked directly, so the check does not rest on the return value of compileAndLink
    // alone.
    glGetProgramiv(name, GL_LINK_STATUS, &linked);
    EXPECT_EQ(GL_TRUE, linked);
    // plain.glsl has position as its only attribute, so the rebuilt mask holds just that bit.
    // Tables that were emptied and not filled again would give 0.
    EXPECT_EQ(1u << EVA_POSITION, program->getVertexAttributeMask());
}
