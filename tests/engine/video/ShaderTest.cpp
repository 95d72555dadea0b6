// The shader registry: ids and their reuse, null shaders, parameter and attribute lookups, and
// shader description files written and read back through a device's file system.
#include "tests/support/CapturingLogger.h"

#include "engine/core/IDevice.h"
#include "engine/core/InitSteps.h"
#include "engine/io/CXMLAttributes.h"
#include "engine/io/IFileSystem.h"
#include "engine/video/CNullDriver.h"
#include "engine/core/ProcessBuffer.h"
#include "engine/video/CNullShaderManager.h"
#include "engine/video/ICodeShaderManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace vantry;
using namespace vantry::video;

namespace {

// A shader with tables, as a linked program has them: two attributes and, in stage 0, two
// automatic parameters followed by two samplers.
class CTableShader : public IShader
{
public:
    CTableShader(IVideoDriver* driver, unsigned short id, const char* name)
        : IShader(id, name, driver)
    {
        Attributes[0].Name = "Vertex";
        Attributes[0].Attribute = EVA_POSITION;
        Attributes[0].Location = 3;
        Attributes[1].Name = "TexCoord0";
        Attributes[1].Attribute = EVA_TEXCOORD0;
        Attributes[1].Location = 5;
        VertexAttributes = Attributes;
        VertexAttributeCount = 2;
        VertexAttributeMask = EVAM_POSITION | EVAM_TEXCOORD0;
        const struct
        {
            const char* name;
            u16 type;
            u8 valueType;
            u8 subId;
        } params[4] = {{"WorldViewProjectionMatrix", ESPT_MODEL_VIEW_PROJECTION_MATRIX,
                        ESPVT_FLOAT4X4, 0xFF},
                       {"Time", ESPT_TIME, ESPVT_FLOAT, 0xFF},
                       {"texture0", ESPT_TEXTURE, ESPVT_SAMPLER2D, 0},
                       {"texture1", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1}};
        for (int i = 0; i < 4; ++i) {
            Parameters[i].Name = params[i].name;
            Parameters[i].Type = params[i].type;
            Parameters[i].ValueType = params[i].valueType;
            Parameters[i].SubID = params[i].subId;
            Parameters[i].ArraySize = 1;
            Parameters[i].Offset = u32(10 + i);
        }
        Stages[0].Parameters = Parameters;
        Stages[0].Count = 4;
        Stages[0].AutoCount = 2;
    }
    void releaseDriverSpecificResources() override { ++Releases; }

    SShaderVertexAttributeDef Attributes[2];
    SShaderParameterDef Parameters[4];
    int Releases = 0;
};

class ShaderFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Device = createDevice(EDT_NULL, core::dimension2d<int>(1024, 600), 16, false, false,
                              false, nullptr);
        ASSERT_NE(nullptr, Device);
        Manager = static_cast<CNullShaderManager*>(Device->getVideoDriver()->getShaderManager());
    }
    void TearDown() override
    {
        if (Device)
            Device->drop();
    }
    IDevice* Device = nullptr;
    CNullShaderManager* Manager = nullptr;
};

} // namespace

TEST(ShaderRegistry, IdsAreReusedLowestFirstAndTheTableIsTrimmed)
{
    CNullShaderManager m;
    EXPECT_EQ(0, m.size());
    EXPECT_EQ(0, m.getNextId());
    EXPECT_EQ(0xFFFF, m.getMaxID());
    EXPECT_FALSE(m.get(0));

    for (const char* name : {"a", "b", "c", "d", "e"})
        m.createShader(name);
    EXPECT_EQ(4, m.getMaxID());
    EXPECT_TRUE(m.remove(4));
    EXPECT_EQ(3, m.getMaxID()); // the empty end slot goes
    EXPECT_TRUE(m.remove(2));
    EXPECT_EQ(3, m.getMaxID()); // a hole stays
    EXPECT_EQ(2, m.getNextId());
    EXPECT_TRUE(m.remove(3));
    EXPECT_EQ(1, m.getMaxID());
    EXPECT_EQ(2, m.createShader("f")->getID());

    // "a" is held outside the registry: removing unused shaders keeps it and frees the rest.
    intrusive_ptr<IShader> held = m.createShader("a");
    EXPECT_FALSE(m.remove(0));
    EXPECT_EQ(2, m.removeUnusedShaders());
    EXPECT_EQ(1, m.getNextId());
    EXPECT_EQ(0, m.getMaxID());
    EXPECT_EQ(0, m.getId("a"));
    EXPECT_EQ(0xFFFF, m.getId("A")); // case matters
}

TEST(ShaderRegistry, NullShadersAreMadeOncePerName)
{
    CNullShaderManager m;
    intrusive_ptr<IShader> a = m.createShader("water");
    intrusive_ptr<IShader> b = m.createShader("water");
    EXPECT_EQ(a, b);
    EXPECT_EQ(1, m.size());
    EXPECT_EQ(1u, a->getVertexAttributeMask());
    const CNullShader* n = static_cast<const CNullShader*>(a.get());
    EXPECT_EQ(u32(a->getID()), n->getHashValue());
    n->bindShader();
    a->releaseDriverSpecificResources();
    EXPECT_EQ(u32(a->getID()), n->getHashValue());
    EXPECT_EQ(0u, n->getShaderSize());
    EXPECT_EQ(255, a->getVertexAttributeDefIndex(EVA_POSITION)); // no tables
    EXPECT_EQ(0xFFFF, a->getParameterID(ESPT_TEXTURE, ESS_VERTEX, 0));

    // Search paths: no duplicates, front or back.
    m.addShaderSearchPath("x", false);
    m.addShaderSearchPath("y", false);
    m.addShaderSearchPath("x", true);
    m.addShaderSearchPath("z", true);
    EXPECT_EQ((std::vector<core::stringc>{"z", "x", "y"}), m.getSearchPaths());
}

TEST(ShaderRegistry, ADuplicateNameKeepsResolvingToTheFirstShader)
{
    CNullShaderManager m;
    intrusive_ptr<IShader> first = m.createShader("sky");
    intrusive_ptr<IShader> second(new CNullShader(m.getNextId(), "sky", nullptr));
    EXPECT_TRUE(m.addShader(second));
    EXPECT_EQ(2, m.size());
    EXPECT_EQ(first->getID(), m.getId("sky"));
    EXPECT_EQ(second, m.get(1));
    first.reset();
    second.reset();
    EXPECT_EQ(2, m.removeUnusedShaders());
    EXPECT_EQ(0, m.size());
}

namespace {
void lookups()
{
    CTableShader s(nullptr, 0, "table");
    EXPECT_EQ(2, s.getParameterID(ESPT_TEXTURE, ESS_VERTEX, 0));
    EXPECT_EQ(3, s.getParameterID(ESPT_TEXTURE, ESS_VERTEX, 3));
    EXPECT_EQ(0xFFFF, s.getParameterID(ESPT_TEXTURE, ESS_VERTEX, 4));
    EXPECT_EQ(0xFFFF, s.getParameterID(ESPT_TEXTURE, ESS_FRAGMENT, 0));
    EXPECT_EQ(3, s.getParameterID("texture1", ESS_VERTEX, 0));
    EXPECT_EQ(0xFFFF, s.getParameterID("texture1", ESS_VERTEX, 4));
    EXPECT_EQ(0xFFFF, s.getParameterID("never-interned-anywhere-7781", ESS_VERTEX, 0));
    EXPECT_EQ(1, s.getVertexAttributeDefIndex(EVA_TEXCOORD0));
    EXPECT_EQ(255, s.getVertexAttributeDefIndex(EVA_NORMAL));
}
} // namespace

TEST(ShaderRegistry, ParameterAndAttributeLookups)
{
    vantry::init(); // the interned-string heap
    lookups();
    vantry::exit();
}

TEST_F(ShaderFiles, WrittenFilesReadBackIntoNewShaders)
{
    intrusive_ptr<IShader> water = Manager->createShader("water");
    EXPECT_TRUE(Manager->serializeShader(water, "water"));
    const std::string folder = Manager->getCurrentFolder().c_str();
    EXPECT_TRUE(std::filesystem::exists(folder + "/water.shd"));
    EXPECT_TRUE(Manager->serializeShader(water, "lava.shd")); // no second ending
    EXPECT_TRUE(std::filesystem::exists(folder + "/lava.shd"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/lava.shd.shd"));

    EXPECT_FALSE(Manager->loadShader("water"));          // the ending is required
    EXPECT_FALSE(Manager->loadShader("missing.shd"));
    const unsigned short before = Manager->size();
    ASSERT_TRUE(Manager->loadShader("lava.shd"));
    EXPECT_EQ(before + 1, Manager->size());
    intrusive_ptr<IShader> loaded = Manager->get(u16(Manager->getMaxID()));
    EXPECT_STREQ("water", loaded->getName().c_str());
    EXPECT_EQ(1u, loaded->getVertexAttributeMask());
    EXPECT_EQ(u32(loaded->getID()), static_cast<const CNullShader*>(loaded.get())->getHashValue());
    EXPECT_EQ(water->getID(), Manager->getId("water")); // the first keeps the name
}

TEST_F(ShaderFiles, SemanticsSurviveARoundTripOfAShaderWithTables)
{
    intrusive_ptr<CTableShader> s(new CTableShader(Device->getVideoDriver(), 0, "table"));
    EXPECT_TRUE(Manager->serializeShader(s, "table"));
    EXPECT_STREQ(".", Manager->getCurrentFolder().c_str());
    EXPECT_TRUE(std::filesystem::exists("table.shd"));

    io::IFileSystem* fs = Device->getFileSystem();
    io::IAttributes* a = fs->createEmptyAttributes(Device->getVideoDriver());
    // Change what the file should restore, then read it back.
    s->Parameters[2].Type = ESPT_CONSTANT;
    s->Parameters[3].SubID = 9;
    s->Attributes[1].Location = 0;
    io::IReadFile* file = fs->createAndOpenFile("table.shd");
    ASSERT_NE(nullptr, file);
    io::IXMLReader* reader = fs->createXMLReader(file);
    {
        io::CXMLAttributesReader r(reader, false, nullptr);
        r.read(a);
    }
    reader->drop();
    file->drop();
    s->deserializeAttributes(a);
    a->drop();
    EXPECT_EQ(ESPT_TEXTURE, s->Parameters[2].Type);
    EXPECT_EQ(1, s->Parameters[3].SubID);
    EXPECT_EQ(5, s->Attributes[1].Location);
    EXPECT_EQ(u32(EVAM_POSITION | EVAM_TEXCOORD0), s->getVertexAttributeMask());
}

TEST_F(ShaderFiles, TheLastSearchPathHoldingTheFileWins)
{
    intrusive_ptr<IShader> a = Manager->createShader("from-a");
    intrusive_ptr<IShader> b = Manager->createShader("from-b");
    const std::string cwd = Manager->getCurrentFolder().c_str();
    ASSERT_TRUE(Manager->serializeShader(a, "pick-a"));
    ASSERT_TRUE(Manager->serializeShader(b, "pick-b"));
    std::filesystem::create_directories(cwd + "/first");
    std::filesystem::create_directories(cwd + "/second");
    std::filesystem::copy_file(cwd + "/pick-a.shd", cwd + "/first/pick.shd",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(cwd + "/pick-b.shd", cwd + "/second/pick.shd",
                               std::filesystem::copy_options::overwrite_existing);
    Manager->addShaderSearchPath((cwd + "/first").c_str(), false);
    Manager->addShaderSearchPath((cwd + "/second").c_str(), false);
    ASSERT_TRUE(Manager->loadShader("pick.shd"));
    EXPECT_STREQ("from-b", Manager->get(u16(Manager->getMaxID()))->getName().c_str());
}

TEST_F(ShaderFiles, NamesTooLongForThePathBufferAreRefused)
{
    intrusive_ptr<IShader> s = Manager->createShader("long");
    const std::string name(260, 'n');
    EXPECT_FALSE(Manager->serializeShader(s, name.c_str()));
    EXPECT_FALSE(Manager->loadShader((name + ".shd").c_str()));
}

// Shader codes and the configuration text ---------------------------------------------------

namespace {

class CTestCode : public IShaderCode
{
public:
    explicit CTestCode(const char* name) : IShaderCode(name) {}
    void serializeAttributes(io::IAttributes*) const override {}
    void deserializeAttributes(io::IAttributes*) override {}
};

class CTestCodeManager : public ICodeShaderManager
{
public:
    intrusive_ptr<IShader> createEmptyShader(const char*) override
    {
        return new CNullShader(getNextId(), "", nullptr);
    }
};

void writeText(const char* path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

} // namespace

TEST_F(ShaderFiles, ConfigurationTextIsReadOnceWithCaretsAsLineFeeds)
{
    writeText("glsl.config", "#define A 1^#define B 2");
    CTestCodeManager m;
    m.init(Device->getVideoDriver(), false);
    m.initAdditionalConfig("glsl.config");
    EXPECT_STREQ("#define A 1\n#define B 2", m.getAdditionalConfig());
    EXPECT_EQ(23u, m.getAdditionalConfigLength());
    writeText("glsl.config", "changed");
    m.initAdditionalConfig("glsl.config"); // read once only
    EXPECT_STREQ("#define A 1\n#define B 2", m.getAdditionalConfig());

    unsigned length = 0;
    char* name = m.makeShaderCodeName("water.vsh", nullptr, "#define FOG\n", &length);
    EXPECT_STREQ("water.vsh#define FOG\n#define A 1\n#define B 2", name);
    EXPECT_EQ(unsigned(std::strlen(name)), length);
    core::releaseProcessBuffer(name);
    std::remove("glsl.config");
}

TEST_F(ShaderFiles, MissingConfigurationWarnsOnceAndIsTriedAgain)
{
    CTestCodeManager m;
    m.init(Device->getVideoDriver(), false);
    {
        test::CCapturingLogger log;
        m.initAdditionalConfig("absent.config");
        m.initAdditionalConfig("absent.config");
        // The warning is given once per program run (another test may have given it).
        EXPECT_LE(log.messages().size(), 1u);
    }
    EXPECT_EQ(0xFFFFFFFFu, m.getAdditionalConfigLength());
    writeText("absent.config", "");
    m.initAdditionalConfig("absent.config");
    EXPECT_EQ(0u, m.getAdditionalConfigLength()); // empty: nothing appended
    unsigned length = 0;
    char* name = m.makeShaderCodeName("a", "b", nullptr, &length);
    EXPECT_STREQ("ab", name);
    EXPECT_EQ(2u, length);
    core::releaseProcessBuffer(name);
    std::remove("absent.config");
}

TEST(ShaderCodes, UnusedCodesGoWithUnusedShadersButAreNotCounted)
{
    CTestCodeManager m;
    intrusive_ptr<IShaderCode> kept(new CTestCode("kept.vsh"));
    EXPECT_EQ(0, m.addShaderCode(kept));
    EXPECT_EQ(1, m.addShaderCode(new CTestCode("dropped.fsh")));
    EXPECT_EQ(kept, m.getShaderCode("kept.vsh"));
    EXPECT_FALSE(m.getShaderCode("other"));
    m.addShader(new CNullShader(m.getNextId(), "unused", nullptr));
    EXPECT_EQ(1, m.removeUnusedShaders()); // shaders only
    EXPECT_EQ(1, m.getShaderCodes().size());
    EXPECT_FALSE(m.getShaderCode("dropped.fsh"));
}

TEST(ShaderRegistry, DriverResourcesAreReleasedButShadersStay)
{
    CNullShaderManager m;
    intrusive_ptr<CTableShader> t(new CTableShader(nullptr, 0, "table"));
    m.addShader(t);
    m.createShader("plain");
    m.clearDriverSpecificResources();
    EXPECT_EQ(1, t->Releases);
    EXPECT_EQ(2, m.size());
    EXPECT_FALSE(t->getBatchBaker()); // no driver, no manager: no baker
}
