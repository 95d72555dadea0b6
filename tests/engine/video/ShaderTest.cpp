// The shader registry: ids and their reuse, null shaders, parameter and attribute lookups, and
// shader description files written and read back through a device's file system.
#include "engine/core/IDevice.h"
#include "engine/core/InitSteps.h"
#include "engine/core/ProcessBuffer.h"
#include "engine/io/CXMLAttributes.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/video/CGLSLShaderManager.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/CNullShaderManager.h"
#include "engine/video/COpenGLES2Driver.h"
#include "engine/video/GLSLProgram.h"
#include "engine/video/ICodeShaderManager.h"
#include "engine/video/ShaderParameterGuessing.h"
#include "engine/video/ShaderParameterValueTypes.h"
#include "tests/support/CapturingLogger.h"
#include "tests/support/GLCallRecorder.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace vantry;
using namespace vantry::video;

namespace {

// A shader with tables, as a linked program has them: two attributes and, in stage 0, two
// automatic parameters followed by two samplers.
class CTableShader : public IShader
{
public:
    // Builds both tables inside the object, so that lookups and files can be tested without
    // compiling or linking a program.
    CTableShader(IVideoDriver* driver, unsigned short id, const char* name)
        : IShader(id, name, driver)
    {
        Attributes[0].Name = "Vertex";
        Attributes[0].Attribute = EVA_POSITION;
        Attributes[0].Location = 3;
        Attributes[1].Name = "TexCoord0";
        Attributes[1].Attribute = EVA_TEXCOORD0;
        Attributes[1].Location = 5;
        // The base class gets pointers into this object's own arrays, which makes the tables valid
        // for exactly as long as the shader lives.
        VertexAttributes = Attributes;
        VertexAttributeCount = 2;
        // The mask has to name the same attributes as the table; the round trip test compares it
        // after reading the file back.
        VertexAttributeMask = EVAM_POSITION | EVAM_TEXCOORD0;
        const struct
        {
            const char* name;
            u16 type;
            u8 valueType;
            // 0xFF stands for no sub id, as with the two automatic parameters; the samplers use 0
            // and 1.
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
            // Offsets start at 10 so that they differ from the table indices: "texture0" sits at
            // index 2 with offset 12, and a lookup that returned the offset would fail the tests.
            Parameters[i].Offset = u32(10 + i);
        }
        // Just stage 0 is filled. The lookup test relies on this when it expects nothing in the
        // fragment stage.
        Stages[0].Parameters = Parameters;
        Stages[0].Count = 4;
        // The first two entries are the automatic ones. AutoCount describes a leading run, so
        // automatic parameters must stay in front of the samplers.
        Stages[0].AutoCount = 2;
    }
    // Counts the calls instead of freeing anything, which lets a test see that the manager reached
    // this shader.
    void releaseDriverSpecificResources() override { ++Releases; }

    SShaderVertexAttributeDef Attributes[2];
    SShaderParameterDef Parameters[4];
    int Releases = 0;
};

// Gives every test a fresh null device, and with it an empty start for its own shaders and search
// paths. The files it writes land in the working folder and outlive the device.
class ShaderFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Device = createDevice(EDT_NULL, core::dimension2d<int>(1024, 600), 16, false, false,
                              false, nullptr);
        // A fatal failure here leaves SetUp before the device is dereferenced below, and the test
        // body is skipped.
        ASSERT_NE(nullptr, Device);
        // The cast is unchecked and rests on the null driver having a null shader manager. The
        // pointer is borrowed, so a test must be done with it before TearDown drops the device.
        Manager = static_cast<CNullShaderManager*>(Device->getVideoDriver()->getShaderManager());
    }
    void TearDown() override
    {
        // TearDown runs even after SetUp failed, so the device can still be null here.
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
    // 0xFFFF is the id for "none": an empty registry reports it as its highest id, and getId
    // returns it for an unknown name.
    EXPECT_EQ(0xFFFF, m.getMaxID());
    EXPECT_FALSE(m.get(0));

    // The five shaders take the ids 0 to 4 in order; the removals below depend on these numbers.
    for (const char* name : {"a", "b", "c", "d", "e"})
        m.createShader(name);
    EXPECT_EQ(4, m.getMaxID());
    EXPECT_TRUE(m.remove(4));
    EXPECT_EQ(3, m.getMaxID()); // the empty end slot goes
    EXPECT_TRUE(m.remove(2));
    EXPECT_EQ(3, m.getMaxID()); // a hole stays
    EXPECT_EQ(2, m.getNextId());
    // Removing 3 leaves slots 2 and 3 empty at the end. Both are trimmed, so the highest id falls
    // from 3 straight to 1.
    EXPECT_TRUE(m.remove(3));
    EXPECT_EQ(1, m.getMaxID());
    // After the trim the lowest free id is 2 again, so the new shader takes the place that "c"
    // had.
    EXPECT_EQ(2, m.createShader("f")->getID());

    // "a" is held outside the registry: removing unused shaders keeps it and frees the rest.
    intrusive_ptr<IShader> held = m.createShader("a");
    // A shader with a reference outside the registry cannot be removed by id; the call reports
    // false and the entry stays.
    EXPECT_FALSE(m.remove(0));
    // The two freed shaders are "b" with id 1 and "f" with id 2. That leaves just id 0, which
    // gives the next id 1 and the highest id 0 checked below.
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
    // The second call finds the name and hands back the existing object, so the registry still
    // holds one entry.
    EXPECT_EQ(a, b);
    EXPECT_EQ(1, m.size());
    EXPECT_EQ(1u, a->getVertexAttributeMask());
    const CNullShader* n = static_cast<const CNullShader*>(a.get());
    // A null shader's hash is its id. Binding it or releasing driver resources must leave the hash
    // as it was, which the second check confirms.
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
    // This shader is built by hand because createShader would return the existing "sky". Its id
    // comes from getNextId, so it lands in slot 1.
    intrusive_ptr<IShader> second(new CNullShader(m.getNextId(), "sky", nullptr));
    EXPECT_TRUE(m.addShader(second));
    EXPECT_EQ(2, m.size());
    EXPECT_EQ(first->getID(), m.getId("sky"));
    // The second shader can still be reached by its id, although the name leads to the first one.
    EXPECT_EQ(second, m.get(1));
    // Both local references have to go before the clean-up, since a shader held outside the
    // registry would be kept and the count would not be 2.
    first.reset();
    second.reset();
    EXPECT_EQ(2, m.removeUnusedShaders());
    EXPECT_EQ(0, m.size());
}

namespace {
// A function of its own, so that the shader and the strings in its tables are destroyed on return,
// before the caller runs vantry::exit().
void lookups()
{
    CTableShader s(nullptr, 0, "table");
    EXPECT_EQ(2, s.getParameterID(ESPT_TEXTURE, ESS_VERTEX, 0));
    // The last argument is the index at which the search starts. From 0 the first texture is at 2,
    // from 3 it is the one at 3, and from 4 the four entries are used up and the result is 0xFFFF.
    EXPECT_EQ(3, s.getParameterID(ESPT_TEXTURE, ESS_VERTEX, 3));
    EXPECT_EQ(0xFFFF, s.getParameterID(ESPT_TEXTURE, ESS_VERTEX, 4));
    EXPECT_EQ(0xFFFF, s.getParameterID(ESPT_TEXTURE, ESS_FRAGMENT, 0));
    EXPECT_EQ(3, s.getParameterID("texture1", ESS_VERTEX, 0));
    EXPECT_EQ(0xFFFF, s.getParameterID("texture1", ESS_VERTEX, 4));
    // A name that was never interned has to come back as not found, just like a known name that is
    // absent from the table.
    EXPECT_EQ(0xFFFF, s.getParameterID("never-interned-anywhere-7781", ESS_VERTEX, 0));
    EXPECT_EQ(1, s.getVertexAttributeDefIndex(EVA_TEXCOORD0));
    // Attribute lookups answer 255 when nothing matches, whereas parameter lookups answer 0xFFFF.
    EXPECT_EQ(255, s.getVertexAttributeDefIndex(EVA_NORMAL));
}
} // namespace

TEST(ShaderRegistry, ParameterAndAttributeLookups)
{
    vantry::init(); // the interned-string heap
    // The call must stay between init and exit; a shader declared directly in this test body would
    // still be alive when exit runs.
    lookups();
    vantry::exit();
}

TEST_F(ShaderFiles, WrittenFilesReadBackIntoNewShaders)
{
    intrusive_ptr<IShader> water = Manager->createShader("water");
    EXPECT_TRUE(Manager->serializeShader(water, "water"));
    // The files go to the manager's current folder, so the existence checks build their paths from
    // it instead of assuming one.
    const std::string folder = Manager->getCurrentFolder().c_str();
    EXPECT_TRUE(std::filesystem::exists(folder + "/water.shd"));
    EXPECT_TRUE(Manager->serializeShader(water, "lava.shd")); // no second ending
    EXPECT_TRUE(std::filesystem::exists(folder + "/lava.shd"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/lava.shd.shd"));

    EXPECT_FALSE(Manager->loadShader("water"));          // the ending is required
    EXPECT_FALSE(Manager->loadShader("missing.shd"));
    // The device's manager may hold other shaders, so the test compares sizes before and after
    // instead of expecting a fixed number.
    const unsigned short before = Manager->size();
    ASSERT_TRUE(Manager->loadShader("lava.shd"));
    EXPECT_EQ(before + 1, Manager->size());
    // The highest id finds the loaded shader as long as the table has no hole, because a hole
    // would be filled first.
    intrusive_ptr<IShader> loaded = Manager->get(u16(Manager->getMaxID()));
    // The shader's name comes from the file's content and not from the file name: "lava.shd" was
    // written from "water".
    EXPECT_STREQ("water", loaded->getName().c_str());
    EXPECT_EQ(1u, loaded->getVertexAttributeMask());
    // The hash belongs to the new id; it is not a copy of the hash of the shader that was written.
    EXPECT_EQ(u32(loaded->getID()), static_cast<const CNullShader*>(loaded.get())->getHashValue());
    EXPECT_EQ(water->getID(), Manager->getId("water")); // the first keeps the name
}

TEST_F(ShaderFiles, SemanticsSurviveARoundTripOfAShaderWithTables)
{
    // The shader is never added to the manager, so writing a file does not depend on registration.
    intrusive_ptr<CTableShader> s(new CTableShader(Device->getVideoDriver(), 0, "table"));
    EXPECT_TRUE(Manager->serializeShader(s, "table"));
    EXPECT_STREQ(".", Manager->getCurrentFolder().c_str());
    EXPECT_TRUE(std::filesystem::exists("table.shd"));

    io::IFileSystem* fs = Device->getFileSystem();
    io::IAttributes* a = fs->createEmptyAttributes(Device->getVideoDriver());
    // Change what the file should restore, then read it back.
    s->Parameters[2].Type = ESPT_CONSTANT;
    // This and the neighbouring changes damage one value each in a sampler's type, a sampler's sub
    // id and an attribute's location. The checks at the end then pass only if the file really
    // restores them.
    s->Parameters[3].SubID = 9;
    s->Attributes[1].Location = 0;
    io::IReadFile* file = fs->createAndOpenFile("table.shd");
    ASSERT_NE(nullptr, file);
    io::IXMLReader* reader = fs->createXMLReader(file);
    {
        // The inner block ends this object's life before the XML reader it works on is dropped.
        io::CXMLAttributesReader r(reader, false, nullptr);
        r.read(a);
    }
    // The reader was made from the file, so it is dropped first and the file after it.
    reader->drop();
    file->drop();
    // Reading the file only filled the attribute list; this call carries the values into the
    // shader, so the list may be dropped afterwards.
    s->deserializeAttributes(a);
    a->drop();
    EXPECT_EQ(ESPT_TEXTURE, s->Parameters[2].Type);
    EXPECT_EQ(1, s->Parameters[3].SubID);
    EXPECT_EQ(5, s->Attributes[1].Location);
    EXPECT_EQ(u32(EVAM_POSITION | EVAM_TEXCOORD0), s->getVertexAttributeMask());
}

TEST_F(ShaderFiles, TheLastSearchPathHoldingTheFileWins)
{
    // The two shaders differ in name, and that name is stored in the file, so it tells later which
    // copy was loaded.
    intrusive_ptr<IShader> a = Manager->createShader("from-a");
    intrusive_ptr<IShader> b = Manager->createShader("from-b");
    const std::string cwd = Manager->getCurrentFolder().c_str();
    ASSERT_TRUE(Manager->serializeShader(a, "pick-a"));
    ASSERT_TRUE(Manager->serializeShader(b, "pick-b"));
    std::filesystem::create_directories(cwd + "/first");
    std::filesystem::create_directories(cwd + "/second");
    // Both copies get the same file name in different folders. Overwriting is allowed because
    // copies from an earlier run may still be there, and copy_file would otherwise fail.
    std::filesystem::copy_file(cwd + "/pick-a.shd", cwd + "/first/pick.shd",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(cwd + "/pick-b.shd", cwd + "/second/pick.shd",
                               std::filesystem::copy_options::overwrite_existing);
    Manager->addShaderSearchPath((cwd + "/first").c_str(), false);
    // Added at the back after "first", so this is the last path searched and its copy is the one
    // that must be loaded.
    Manager->addShaderSearchPath((cwd + "/second").c_str(), false);
    ASSERT_TRUE(Manager->loadShader("pick.shd"));
    EXPECT_STREQ("from-b", Manager->get(u16(Manager->getMaxID()))->getName().c_str());
}

TEST_F(ShaderFiles, NamesTooLongForThePathBufferAreRefused)
{
    intrusive_ptr<IShader> s = Manager->createShader("long");
    // With the ending the name has 264 characters, before any folder is put in front. Writing and
    // loading must both report failure and not work with a shortened name.
    const std::string name(260, 'n');
    EXPECT_FALSE(Manager->serializeShader(s, name.c_str()));
    EXPECT_FALSE(Manager->loadShader((name + ".shd").c_str()));
}

// Shader codes and the configuration text ---------------------------------------------------

namespace {

// The smallest usable code: it has a name and a lifetime, which is what the manager's tests look
// at, and it stores nothing in attributes.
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
    // Takes the next free id but does not register the shader, so calling it twice in a row gives
    // the same id.
    intrusive_ptr<IShader> createEmptyShader(const char*) override
    {
        return new CNullShader(getNextId(), "", nullptr);
    }
};

// Binary mode writes the text byte for byte, which the length checks depend on, and opening the
// file this way discards its earlier content.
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
    // Each caret is replaced by one line feed, so the length stays that of the file: 11 + 1 + 11 =
    // 23.
    EXPECT_EQ(23u, m.getAdditionalConfigLength());
    writeText("glsl.config", "changed");
    m.initAdditionalConfig("glsl.config"); // read once only
    EXPECT_STREQ("#define A 1\n#define B 2", m.getAdditionalConfig());

    unsigned length = 0;
    // The name joins the file name, the optional second part, the definitions and the
    // configuration text; null parts add nothing. Here this makes 9 + 12 + 23 = 44 characters.
    char* name = m.makeShaderCodeName("water.vsh", nullptr, "#define FOG\n", &length);
    EXPECT_STREQ("water.vsh#define FOG\n#define A 1\n#define B 2", name);
    EXPECT_EQ(unsigned(std::strlen(name)), length);
    // The name lives in a process buffer, so it has to be given back through this call, after its
    // last use.
    core::releaseProcessBuffer(name);
    // The file is removed because the GLSL manager tests use the same name, and a leftover text
    // would change their sources.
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
    // All bits set means that no configuration has been read yet. A failed attempt leaves this
    // value in place, which is what lets the later call try again.
    EXPECT_EQ(0xFFFFFFFFu, m.getAdditionalConfigLength());
    writeText("absent.config", "");
    m.initAdditionalConfig("absent.config");
    EXPECT_EQ(0u, m.getAdditionalConfigLength()); // empty: nothing appended
    unsigned length = 0;
    // Here both name parts are given and the definitions are null; with an empty configuration the
    // result is plainly "a" followed by "b".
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
    // The return value is the position in the code list: 0 for the first code, 1 for the second.
    EXPECT_EQ(0, m.addShaderCode(kept));
    // The manager holds the sole reference to this code, which makes it unused, while the other
    // one is still held by the local pointer.
    EXPECT_EQ(1, m.addShaderCode(new CTestCode("dropped.fsh")));
    EXPECT_EQ(kept, m.getShaderCode("kept.vsh"));
    EXPECT_FALSE(m.getShaderCode("other"));
    m.addShader(new CNullShader(m.getNextId(), "unused", nullptr));
    // One shader and one code disappear in this call, but the result is 1 because codes are left
    // out of the count.
    EXPECT_EQ(1, m.removeUnusedShaders()); // shaders only
    EXPECT_EQ(1, m.getShaderCodes().size());
    EXPECT_FALSE(m.getShaderCode("dropped.fsh"));
}

TEST(ShaderRegistry, DriverResourcesAreReleasedButShadersStay)
{
    CNullShaderManager m;
    // The local pointer keeps the concrete type at hand, so that Releases can be read after the
    // manager has done its work.
    intrusive_ptr<CTableShader> t(new CTableShader(nullptr, 0, "table"));
    m.addShader(t);
    m.createShader("plain");
    m.clearDriverSpecificResources();
    EXPECT_EQ(1, t->Releases);
    // Clearing gives up what the driver made but keeps the entries, so both ids stay valid
    // afterwards.
    EXPECT_EQ(2, m.size());
    EXPECT_FALSE(t->getBatchBaker()); // no driver, no manager: no baker
}

// Semantics and value types: name tables, inspection tables, name guessing and ordering.
namespace {

using namespace vantry::video;
typedef detail::SShaderParameterTypeInspection Inspection;

TEST(ShaderParameterTypes, NameTablesEndWithANullEntryAndMatchTheirValues)
{
    // The argument is never a real object; its static type alone selects the table of semantic
    // names or of value type names.
    const char* const* types = getStringsInternal(static_cast<E_SHADER_PARAMETER_TYPE*>(nullptr));
    const char* const* values =
        getStringsInternal(static_cast<E_SHADER_PARAMETER_VALUE_TYPE*>(nullptr));
    // The null entry sits one past the last name, so a loop over the table can stop there without
    // knowing the count.
    EXPECT_EQ(nullptr, types[62]);
    EXPECT_EQ(nullptr, values[19]);
    EXPECT_STREQ("Texture Bias", types[ESPT_TEXTURE_BIAS]);
    EXPECT_EQ(32, ESPT_TEXTURE_BIAS);
    EXPECT_STREQ("Point Size", types[33]);
    EXPECT_STREQ("Emsission Color", types[8]);
    EXPECT_STREQ("Time", types[61]);
    EXPECT_STREQ("light", values[18]);
    EXPECT_STREQ("unknown", detail::getValueTypeName(255));
}

TEST(ShaderParameterTypes, InspectionTablesDescribeStorageAndConversions)
{
    const unsigned ref = sizeof(void*); // references are pointer-sized on this host
    // A row lists storage size in bytes, component count, component type and the conversion mask.
    // Mask 0x22 has bits 1 and 5 set and appears for both int and float, so these two convert into
    // each other.
    struct SRow { E_SHADER_PARAMETER_VALUE_TYPE type; unsigned size; unsigned components;
                  E_SHADER_PARAMETER_VALUE_TYPE base; unsigned mask; };
    // The two colour rows show why the base type matters: both have 4 components, but one takes 4
    // * 1 byte and the other 4 * 4 = 16 bytes.
    const SRow rows[] = {
        {ESPVT_UBYTE, 1, 1, ESPVT_UBYTE, 0x1},
        {ESPVT_INT, 4, 1, ESPVT_INT, 0x22},
        {ESPVT_INT3, 12, 3, ESPVT_INT, 0x8},
        {ESPVT_FLOAT, 4, 1, ESPVT_FLOAT, 0x22},
        {ESPVT_FLOAT4, 16, 4, ESPVT_FLOAT, 0x30100},
        {ESPVT_FLOAT2X2, 16, 4, ESPVT_FLOAT, 0x200},
        {ESPVT_FLOAT3X3, 36, 9, ESPVT_FLOAT, 0x400},
        {ESPVT_FLOAT4X4, ref, 16, ESPVT_FLOAT, 0x800},
        {ESPVT_SAMPLERCUBE, ref, 1, ESPVT_SAMPLERCUBE, 0x4000},
        {ESPVT_COLOR, 4, 4, ESPVT_UBYTE, 0x30100},
        {ESPVT_COLORF, 16, 4, ESPVT_FLOAT, 0x30100},
        {ESPVT_LIGHT, ref, 1, ESPVT_LIGHT, 0x40000},
    };
    // The type is streamed after each check because the loop shares its lines, and a failure would
    // otherwise not tell which row it came from.
    for (const SRow& r : rows) {
        EXPECT_EQ(r.size, Inspection::ValueTypeSize[r.type]) << r.type;
        EXPECT_EQ(r.components, Inspection::ValueTypeArraySize[r.type]) << r.type;
        EXPECT_EQ(r.base, Inspection::ValueTypeBaseType[r.type]) << r.type;
        EXPECT_EQ(r.mask, Inspection::Convertions[r.type]) << r.type;
    }
    // The relation is symmetric.
    for (unsigned a = 0; a < ESPVT_COUNT; ++a)
        for (unsigned b = 0; b < ESPVT_COUNT; ++b)
            EXPECT_EQ(bool(Inspection::Convertions[a] & (1u << b)),
                      bool(Inspection::Convertions[b] & (1u << a)))
                << a << " " << b;
}

struct SGuessCase { const char* name; unsigned type; };
// Short and long forms lead to the same semantic: "wvp", "matWVP" and "WorldViewProjection" all
// give 38. A prefix works only where the whole word is known, so "matworldinversetransposed" gives
// 255.
const SGuessCase GuessCases[] = {
    {"WorldViewProjection", 38}, {"matWVP", 38}, {"wvp", 38}, {"ModelViewProjection", 38},
    {"WVPT", 52}, {"ViewInverseTransposed", 45}, {"ViewProjectionInverseTransposed", 46},
    {"Light1Position", 18}, {"Light[1].Position", 18}, {"light_position[3]", 18},
    {"u_LightPosition", 255}, {"lightPositionX", 255}, {"", 255}, {"u_lightPos", 255},
    {"Texture Bias", 32}, {"TextureBias", 255}, {"texture_bias", 32},
    {"time", 61}, {"SystemTime", 61}, {"color", 1}, {"light", 17}, {"Light3", 17},
    {"model view matrix", 37}, {"matworldinversetransposed", 255}, {"FogColor0", 30},
    {"DiffuseColor", 6}, {"sampler2", 2},
};

// The dictionary size is checked together with the guesses, so an entry added or lost without a
// matching case above is noticed too.
TEST(ShaderParameterGuessing, SemanticsFromFreeNames)
{
    for (const SGuessCase& c : GuessCases)
        EXPECT_EQ(c.type, unsigned(guessShaderParameterType(c.name))) << c.name;
    // 237 aliases and 62 display names, five of which ("constant", "texture", "shininess",
    // "viewport", "time") are aliases as well.
    EXPECT_EQ(294u, detail::getShaderParameterTypeDictionarySize());
}

struct SSubIdCase { const char* name; unsigned type; unsigned subId; };
// When a name holds several numbers, the semantic decides where to look: "Sampler1Texture2" as
// semantic 2 gives 1, the number after "Sampler". A plain "NormalMap" gives 0 for the same
// semantic.
const SSubIdCase SubIdCases[] = {
    {"Light2Position", 18, 2}, {"LightPosition", 18, 0}, {"FogColor3", 30, 3},
    {"BoneQuat", 14, 255}, {"Bone_Quat1", 14, 1}, {"NormalMap", 2, 0},
    {"Sampler1Texture2", 2, 1}, {"diffuse", 0, 255}, {"Light300Color", 22, 44},
    {"Light", 17, 255}, {"ClipPlane2", 31, 2}, {"clip_plane5", 31, 5}, {"Texture3", 32, 3},
    {"Light[2].Position", 18, 2},
};

TEST(ShaderParameterGuessing, SubIdsPerSemantic)
{
    for (const SSubIdCase& c : SubIdCases)
        EXPECT_EQ(c.subId,
                  unsigned(guessSubIdFromName(c.name, E_SHADER_PARAMETER_TYPE(c.type))))
            << c.name;
    // With a text key the search begins behind that key, so a later number such as 7 counts.
    EXPECT_EQ(7, guessSubIdFromName("light_direction7", "light"));
    EXPECT_EQ(255, guessSubIdFromName("xlight", "light")); // the key ends the name
}

TEST(ShaderParameterGuessing, LightParameterNames)
{
    struct SCase { const char* name; const char* light; };
    // The result is in lower case and without prefix. A number directly after "light" wins over a
    // later one, as in "light12Dir3"; if there is none there, a later one is taken, as in
    // "light_position0".
    const SCase cases[] = {{"Light0Position", "light0"}, {"u_light0_pos", "light0"},
                           {"light_position0", "light0"}, {"light12Dir3", "light12"},
                           {"LightPosition", "light"}, {"light", "light"},
                           {"AmbientColor", nullptr}};
    for (const SCase& c : cases) {
        // The string is kept in a local so that the pointer from c_str() stays valid through the
        // comparison.
        vantry::core::SSharedString s = getLightParameterName(c.name);
        if (c.light)
            EXPECT_STREQ(c.light, s.c_str()) << c.name;
        else
            EXPECT_EQ(nullptr, s.c_str()) << c.name;
    }
}

TEST(ShaderParameterGuessing, SortsAutomaticParametersFirstKeepingOrder)
{
    // Of these six, 38, 61 and 33 are automatic, so the call returns 3 and moves them to the front
    // in the order they had.
    const unsigned in[] = {2, 38, 18, 61, 32, 33};
    std::vector<SShaderParameterDef> defs(6);
    for (unsigned i = 0; i < 6; ++i) {
        defs[i].Type = vantry::u16(in[i]);
        defs[i].Offset = i;
        defs[i].Name = std::to_string(i).c_str();
    }
    EXPECT_EQ(3, sortParameters(defs.data(), 6));
    const unsigned out[] = {38, 61, 33, 2, 18, 32};
    for (unsigned i = 0; i < 6; ++i) {
        EXPECT_EQ(out[i], defs[i].Type) << i;
        // Offset and name were set from the same index, so they still agree if each entry moved as
        // a unit. The first entry is then type 38 with offset 1 and name "1".
        EXPECT_EQ(std::to_string(defs[i].Offset), defs[i].Name.c_str()) << i;
    }
    std::vector<SShaderParameterDef> plain(2);
    plain[0].Type = 5;
    plain[1].Type = 1;
    EXPECT_EQ(0, sortParameters(plain.data(), 2));
    EXPECT_EQ(5, plain[0].Type);
    // A null table is allowed when the count is 0.
    EXPECT_EQ(0, sortParameters(nullptr, 0));
}

} // namespace

// GLSL compile, link and discovery on a real GL ES context: the messages of failing and
// warning shaders, the attribute and parameter tables a linked program yields, and the
// shading-language version check.
using testsupport::EGLCall;
using testsupport::GLCallRecorder;

namespace {

// The glsl functions take their GL calls from a table argument; these tests pass the real one, and
// some replace it with a changed copy or a recorder.
const detail::SGLFunctionTable& gl()
{
    return detail::getSystemGLFunctions();
}

// Hands the source to GL without compiling it, since compiling is what the tests check. A null
// length array tells GL that the string ends with a null character. The caller owns the shader.
GLuint makeShader(GLenum type, const char* source)
{
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    return shader;
}

// A text shorter than the prefix compares as unequal, so the answer is false and no length check
// is needed.
bool startsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// Each declared input contributes to the output, because GL may drop unused ones and then not list
// them. Light 3 is declared before light 1, so taking the first number found would not give the
// lowest.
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
// Neither uniform name says what it is for, so their entries have to come from the GL type: one is
// a sampler, the other a plain vector.
const char* const FragmentSource =
    "precision mediump float;\n"
    "uniform sampler2D u_something;\n"
    "uniform vec4 u_tint;\n"
    "varying vec4 v_colour;\n"
    "void main() { gl_FragColor = v_colour * u_tint + texture2D(u_something, vec2(0.5)); }\n";

class GLSLProgramTest : public testsupport::GLTest
{
protected:
    // Compiles both halves, links them and returns the program, which the caller must delete. The
    // result of linking comes back through linked, so that a test can expect a failure.
    GLuint link(const char* vertex, const char* fragment, bool& linked)
    {
        const GLuint vs = makeShader(GL_VERTEX_SHADER, vertex);
        const GLuint fs = makeShader(GL_FRAGMENT_SHADER, fragment);
        EXPECT_TRUE(glsl::compileShader(gl(), vs));
        EXPECT_TRUE(glsl::compileShader(gl(), fs));
        const GLuint program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        // A shader deleted while attached is only marked by GL and goes away with the program, so
        // deleting here is early but leaves the link intact.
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
        // The log is emptied for each stage, so that the count of one message holds for the second
        // case as well.
        Log.clear();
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
    const GLuint shader = makeShader(GL_FRAGMENT_SHADER,
                                     "precision mediump float;\n"
                                     "void main() { float x; gl_FragColor = vec4(x); }\n");
    // Reading x before it is set may draw a warning from the compiler, but the shader is still
    // valid, so the result must be true.
    EXPECT_TRUE(glsl::compileShader(gl(), shader));
    EXPECT_TRUE(Log.messages().empty()) << Log.only();
    glDeleteShader(shader);
}

// A compile log with the upper-case word, served by a GL table that replaces the log calls.
const char* FakeLog = "0:1(1): WARNING: something odd";
// Replaces just the log length, counting the end character as GL does. Other queries, such as the
// compile status, still go to GL, so the shader really has to compile.
void GL_APIENTRY fakeShaderiv(GLuint shader, GLenum pname, GLint* params)
{
    if (pname == GL_INFO_LOG_LENGTH)
        *params = GLint(std::strlen(FakeLog) + 1);
    else
        glGetShaderiv(shader, pname, params);
}
// With the size reported by fakeShaderiv the whole text fits. A smaller buffer gets size - 1
// characters, and the length passed back leaves out the end character.
void GL_APIENTRY fakeShaderInfoLog(GLuint, GLsizei size, GLsizei* length, GLchar* log)
{
    const GLsizei n = GLsizei(std::strlen(FakeLog));
    std::memcpy(log, FakeLog, std::size_t(n < size ? n : size - 1));
    *length = n < size ? n : size - 1;
}

TEST_F(GLSLProgramTest, GLSLUpperCaseWarningIsLoggedAsAWarning)
{
    // The table is copied before it is changed, so the shared one used by the other tests keeps
    // GL's own functions.
    detail::SGLFunctionTable table = gl();
    table.GetShaderiv = &fakeShaderiv;
    table.GetShaderInfoLog = &fakeShaderInfoLog;
    const GLuint shader = makeShader(GL_VERTEX_SHADER, "void main() { gl_Position = vec4(0.0); }\n");
    EXPECT_TRUE(glsl::compileShader(table, shader));
    ASSERT_EQ(1u, Log.messages().size());
    EXPECT_EQ(ELL_WARNING, Log.messages()[0].Level);
    // The whole text is compared, which also fixes that the log follows the heading's line feed
    // directly.
    EXPECT_EQ(std::string("GLSL vertex shader program have warnings\n") + FakeLog,
              Log.messages()[0].Text);
    glDeleteShader(shader);
}

TEST_F(GLSLProgramTest, GLSLLinkFailureNamesTheProgram)
{
    // Starts as true, so the check below proves that linking set it to false.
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
    // Tests that release the tables themselves bring a second release here, so releaseTables has
    // to cope with tables that are already emptied.
    ~STables() { glsl::releaseTables(t); }
    glsl::SProgramTables t;
};

// Returns the first entry with this name, or null. Entries without a name are passed over because
// strcmp cannot take null. The pointer leads into the table and ends with its release.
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

    // The unknown attribute still has an entry, so the count is 3 while the mask has just two
    // bits.
    ASSERT_EQ(3u, t.AttributeCount);
    EXPECT_EQ((1u << EVA_POSITION) | (1u << EVA_NORMAL), t.VertexAttributeMask);
    // GL chooses the order in which it lists attributes, so the test counts cleared entries
    // instead of expecting one at a certain index.
    int cleared = 0;
    for (u8 i = 0; i < t.AttributeCount; ++i) {
        const SShaderVertexAttributeDef& a = t.Attributes[i];
        if (!a.Name.c_str() || a.Name.c_str()[0] == '\0') {
            ++cleared;
            EXPECT_EQ(0u, a.Attribute);
            EXPECT_EQ(0u, a.Location);
            continue;
        }
        EXPECT_EQ(glGetAttribLocation(program, a.Name.c_str()), GLint(a.Location)) << a.Name.c_str();
    }
    EXPECT_EQ(1, cleared);

    // The five are the matrix, the two lights, the sampler and the tint.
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
    // Offset holds the uniform location that GL reports for the name.
    EXPECT_EQ(u32(glGetUniformLocation(program, "u_tint")), tint->Offset);
    EXPECT_EQ(1u, tint->ArraySize);
    EXPECT_EQ(1u, t.LowestLightSubID);
    // The automatic parameters lead the table.
    for (u16 j = 0; j < t.ParameterCount; ++j) {
        // Semantics 33 to 61 are the automatic ones. The comparison below is two-way: no automatic
        // entry may follow AutoCount, and no other may come before it.
        const bool automatic = t.Parameters[j].Type >= 33 && t.Parameters[j].Type <= 61;
        EXPECT_EQ(j < t.AutoCount, automatic) << t.Parameters[j].Name.c_str();
    }
    EXPECT_GE(t.AutoCount, 1u);
    glsl::releaseTables(t);
    // Release resets the pointer as well, which is what keeps the later release in the destructor
    // of STables harmless.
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
    ASSERT_TRUE(glsl::discoverProgram(gl(), program, "plain", t));
    EXPECT_EQ(1u, t.AttributeCount);
    EXPECT_EQ(0u, t.ParameterCount);
    // 255 means that no light number was found, since a real number would be taken from a uniform
    // name.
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
    // Each expected version equals the major number times 100 plus the fraction rounded to tenths:
    // 3.20 gives 300 + 2 and 1.05 gives 100 + 1. A digit is needed before the dot, so ".5" gives
    // 0. The kept text is the number as written.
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
    // Null is accepted for the text and for the kept string, and counts as no version.
    EXPECT_EQ(0u, glsl::parseShadingLanguageVersion(nullptr, nullptr));
}

TEST_F(GLSLProgramTest, GLSLVersionCheckNeedsGLTwoAndReadsTheLanguageVersion)
{
    // Clears earlier counts, so that the zero checked below speaks for this version check alone.
    GLCallRecorder::reset();
    // 7 is no possible result; finding it unchanged shows that a refused check does not write its
    // output.
    u32 version = 7;
    EXPECT_FALSE(glsl::doVersionCheck(GLCallRecorder::table(), 110, version));
    EXPECT_EQ(0u, GLCallRecorder::count(EGLCall::GetString));
    EXPECT_EQ(7u, version);

    // The value 200 passes where 110 did not, and the language version is then read through the
    // same recorder table.
    EXPECT_TRUE(glsl::doVersionCheck(GLCallRecorder::table(), 200, version));
    EXPECT_GE(version, 100u);
    ASSERT_GE(Log.messages().size(), 2u);
    EXPECT_EQ("    GLSL|ES version", Log.messages()[0].Text);
    EXPECT_EQ("    GLSL|ES number of binary shader format supported", Log.messages()[1].Text);
}

} // namespace

// The GLSL shader manager on a real context: sources read from files of the device's file
// system, the engine's definitions and the additional configuration put in front of them,
// codes found by name, programs cached by name.
namespace {

// ASSERT_NE needs a function returning void. If the file cannot be opened, it ends this helper but
// not the test that called it.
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
        // The null device supplies the file system and settings; the GL ES driver is built on it
        // by hand, because the device's own driver does not draw with GL.
        Device = createDevice(EDT_NULL, core::dimension2d<int>(1024, 600), 32, false, false, false,
                              nullptr);
        ASSERT_TRUE(Device);
        Driver.reset(new COpenGLES2Driver(Device), false);
        ASSERT_TRUE(Driver->genericDriverInit(core::dimension2d<int>(1024, 600), false));
        // The sources are written anew for each test, so a test may change them without affecting
        // the next one.
        writeFile("plain.glsl", "attribute vec4 position;\nvoid main() { gl_Position = position; }\n");
        writeFile("white.glsl", "precision mediump float;\n"
                                "void main() { gl_FragColor = vec4(1.0); }\n");
        writeFile("broken.glsl", "void main() { nonsense }\n");
        // No additional configuration unless a test writes one before its first code.
        writeFile("glsl.config", "");
    }
    void TearDown() override
    {
        // The driver was built with the device and uses the GL context, so it goes first, then the
        // device, and the base class finishes last.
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
    // The definitions passed here are expected as a separate piece in the list below, apart from
    // the file's text.
    intrusive_ptr<CGLSLShaderCode> code = m->createShaderCode("plain.glsl", EGSCT_VERTEX,
                                                              "#define A 1\n", nullptr);
    ASSERT_TRUE(code);
    EXPECT_TRUE(code->isCompiled());
    const std::vector<core::stringc>& sources = code->getSources();
    // The list has a fixed layout: index 1 is for the bias definition, 3 for the engine's own, 4
    // for the configuration, 5 for the caller's definitions and 7 for the file. An absent part is
    // an empty string, so the indices do not shift.
    ASSERT_EQ(8u, sources.size());
    EXPECT_STREQ("", sources[0].c_str());
    EXPECT_STREQ("", sources[1].c_str());
    EXPECT_STREQ("", sources[2].c_str());
    EXPECT_STREQ("#define VANTRY_OPENGLES_2\n", sources[3].c_str());
    EXPECT_STREQ("#define A 1\n", sources[5].c_str());
    // This line feed keeps definitions that lack one at their end from running into the first line
    // of the file.
    EXPECT_STREQ("\n", sources[6].c_str());
    EXPECT_EQ(0u, std::string(sources[7].c_str()).find("attribute vec4 position;"));

    // The option is read when a code is made, so it reaches the next code and not the one above.
    Driver->setOption(EDO_SHADER_BIAS, true);
    intrusive_ptr<CGLSLShaderCode> biased = m->createShaderCode("plain.glsl", EGSCT_VERTEX,
                                                                nullptr, nullptr);
    ASSERT_TRUE(biased);
    EXPECT_STREQ("#define VANTRY_USE_BIAS\n", biased->getSources()[1].c_str());
    EXPECT_STREQ("", code->getSources()[1].c_str()); // compiled earlier: unchanged
}

TEST_F(GLSLShaderManagerTest, GLSLConfigurationTextJoinsSourcesAndCodeNames)
{
    writeFile("glsl.config", "#define X 1^#define Y 2\n");
    CGLSLShaderManager* m = Driver->getGLSLShaderManager();
    intrusive_ptr<CGLSLShaderCode> code =
        m->createShaderCode("plain.glsl", EGSCT_VERTEX, "#define A 1\n", nullptr);
    ASSERT_TRUE(code);
    EXPECT_STREQ("#define X 1\n#define Y 2\n", code->getSources()[4].c_str());
    // The name puts the caller's definitions before the configuration, while the source list has
    // the configuration first, at index 4 before 5.
    EXPECT_STREQ("plain.glsl#define A 1\n#define X 1\n#define Y 2\n", code->getName().c_str());

    // Compiled codes are not registered: the same file compiles again, unless a code of its
    // name was added, which is then returned as it is.
    intrusive_ptr<CGLSLShaderCode> again =
        m->createShaderCode("plain.glsl", EGSCT_VERTEX, "#define A 1\n", nullptr);
    ASSERT_TRUE(again);
    EXPECT_NE(code.get(), again.get());
    // From here on a request is answered by name: the same file and definitions build the same
    // name and return this object.
    m->addShaderCode(code);
    EXPECT_EQ(code.get(),
              m->createShaderCode("plain.glsl", EGSCT_VERTEX, "#define A 1\n", nullptr).get());
    // "A 2" in place of "A 1" makes a different name, so the registered code does not match and a
    // new one is compiled.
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
    // The named files do not exist, so success shows that the program's name is looked up before
    // any source is opened.
    intrusive_ptr<CGLSLShader> again =
        m->createShader("white", "missing.glsl", nullptr, "missing.glsl", nullptr, nullptr, nullptr);
    EXPECT_EQ(a, again);
    // The same sources under another name make a separate GL program; sharing goes by the
    // program's name and not by its files.
    intrusive_ptr<CGLSLShader> other =
        m->createShader("white2", "plain.glsl", nullptr, "white.glsl", nullptr, nullptr, nullptr);
    ASSERT_TRUE(other);
    EXPECT_NE(a->getGLProgram(), other->getGLProgram());
}

// A file that claims a size larger than the bytes it gives (a source cut short on its way).
class ShortReadFile : public io::IReadFile
{
public:
    ShortReadFile(const char* name, std::string bytes, s32 claimed)
        : m_name(name), m_bytes(std::move(bytes)), m_claimed(claimed) {}
    // Gives at most the bytes that are left, and 0 at the end. The position advances just by what
    // was copied, so it cannot pass the end and the subtraction cannot wrap.
    s32 read(void* buffer, u32 sizeToRead) override
    {
        const u32 left = u32(m_bytes.size()) - u32(m_pos);
        const u32 n = sizeToRead < left ? sizeToRead : left;
        std::memcpy(buffer, m_bytes.data() + m_pos, n);
        m_pos += s32(n);
        return s32(n);
    }
    bool readAsync(void*, u32, io::ReadAsyncCallback, void*) override { return false; }
    bool readAsync(void*, u32, long, io::ReadAsyncCallback, void*) override { return false; }
    // Seeking, cloning and reading in the background are refused, so a loader has to get by with
    // plain reads from the start.
    bool seek(long, bool) override { return false; }
    io::IReadFile* clone(bool) const override { return nullptr; }
    // Reports the claimed size and not that of the bytes; this difference is the whole point of
    // the class.
    s32 getSize() const override { return m_claimed; }
    s32 getPos() const override { return m_pos; }
    const char* getFileName() const override { return m_name.c_str(); }
    const char* getFullPath() const override { return m_name.c_str(); }

private:
    std::string m_name;
    std::string m_bytes;
    s32 m_claimed = 0;
    s32 m_pos = 0;
};

TEST_F(GLSLShaderManagerTest, GLSLMissingAndBrokenSources)
{
    CGLSLShaderManager* m = Driver->getGLSLShaderManager();
    Log.clear();
    // A missing file gives a null code and leaves the log empty.
    EXPECT_FALSE(m->createShaderCode("missing.glsl", EGSCT_VERTEX, nullptr, nullptr));
    EXPECT_TRUE(Log.messages().empty()) << Log.only();
    EXPECT_FALSE(m->createShader("broken", "plain.glsl", nullptr, "broken.glsl", nullptr, nullptr,
                                 nullptr));
    ASSERT_FALSE(Log.messages().empty());
    // The heading is followed directly by GL's log.
    EXPECT_EQ(0u, Log.messages().back().Text.find("GLSL fargment shader failed to compile\n"))
        << Log.messages().back().Text;
    // A program that failed to build is not registered, so its name stays free for another try.
    EXPECT_EQ(0xFFFF, m->getId("broken"));

    // Both halves broken: each one's errors are logged in the same try.
    Log.clear();
    EXPECT_FALSE(m->createShader("both", "broken.glsl", nullptr, "broken.glsl", nullptr, nullptr,
                                 nullptr));
    bool vertexLogged = false, fragmentLogged = false;
    // The test looks through all messages because it does not fix their number or order, just that
    // both stages are named.
    for (const auto& message : Log.messages()) {
        vertexLogged |= message.Text.find("GLSL vertex shader failed to compile") == 0;
        fragmentLogged |= message.Text.find("GLSL fargment shader failed to compile") == 0;
    }
    EXPECT_TRUE(vertexLogged) << Log.only();
    EXPECT_TRUE(fragmentLogged) << Log.only();
    EXPECT_EQ(0xFFFF, m->getId("both"));

    // A source that gives fewer bytes than its size: one error line names it, and no code is made.
    Log.clear();
    // The source has 14 bytes but claims 40. The file is passed in directly, so nothing of this
    // name has to exist on disk.
    ShortReadFile* shortFile = new ShortReadFile("short.glsl", "void main() {}", 40);
    EXPECT_FALSE(m->createShaderCode("short.glsl", EGSCT_VERTEX, nullptr, shortFile));
    // The test made the file and gives up its own reference once the call is over.
    shortFile->drop();
    ASSERT_EQ(1u, Log.messages().size()) << Log.only();
    EXPECT_EQ("error reading short.glsl", Log.messages()[0].Text);
    EXPECT_TRUE(Log.messages()[0].Hint.empty()) << Log.messages()[0].Hint;
    EXPECT_EQ(ELL_ERROR, Log.messages()[0].Level);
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
    // Both programs get the same two code objects, so a rebuild meets codes that an earlier
    // program may already have compiled.
    intrusive_ptr<CGLSLShader> a = m->createShader("first", vertex, fragment);
    intrusive_ptr<CGLSLShader> b = m->createShader("second", vertex, fragment);
    ASSERT_TRUE(a && b);

    // The new context knows nothing of the old shaders and programs; reinitDriver then has to make
    // them again.
    ASSERT_TRUE(testsupport::GLTestContext::Recreate());
    EXPECT_TRUE(Driver->reinitDriver());
    ASSERT_TRUE(vertex->isCompiled() && fragment->isCompiled());
    // The GL names are read after the rebuild, because those from the lost context mean nothing in
    // the new one.
    const GLuint codes[] = {vertex->getGLShader(), fragment->getGLShader()};
    for (const intrusive_ptr<CGLSLShader>& program : {a, b}) {
        ASSERT_NE(0u, program->getGLProgram());
        // There is room for four although two are expected, so a leftover attachment would raise
        // the count and not be cut off.
        GLuint attached[4] = {};
        GLsizei count = 0;
        glGetAttachedShaders(program->getGLProgram(), 4, &count, attached);
        ASSERT_EQ(2, count);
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
    // The names are noted before relinking, to show afterwards that GL objects were reused and not
    // replaced by new ones.
    const GLuint name = program->getGLProgram();
    const GLuint codes[] = {vertex->getGLShader(), fragment->getGLShader()};
    ASSERT_NE(0u, name);
    EXPECT_TRUE(program->compileAndLink());
    EXPECT_EQ(name, program->getGLProgram());
    EXPECT_EQ(codes[0], vertex->getGLShader());
    EXPECT_EQ(codes[1], fragment->getGLShader());
    // Starts as 0, so the status checked is the one GL writes for the relinked program.
    GLint linked = 0;
    glGetProgramiv(name, GL_LINK_STATUS, &linked);
    EXPECT_EQ(GL_TRUE, linked);
    // The vertex source has a single attribute, position, so the rebuilt tables must give exactly
    // that one bit.
    EXPECT_EQ(1u << EVA_POSITION, program->getVertexAttributeMask());
}
