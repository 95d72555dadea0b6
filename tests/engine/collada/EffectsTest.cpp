// Materials from effects on the null driver: the render-state block decoded bit by bit from a
// hand-typed record, renderers built from written effects (named, shared, one null shader per
// pass), the profile choice, the parameter validity table, the pink fallback, and material
// records becoming material instances shared through the root.
#include "engine/collada/CColladaEffects.h"
#include "engine/collada/CColladaFactory.h"
#include "engine/collada/CColladaResFileManager.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/core/InitSteps.h"
#include "engine/io/CFileSystem.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CNullDriver.h"
#include "tests/support/CapturingLogger.h"
#include "tools/modelfile/lib/ModelFileWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

using namespace vantry;
using namespace vantry::collada;
namespace mf = ov::modelfile;

namespace {

// The whole text must match: a message that only contains the wanted words does not count. Tests
// that look for part of a message search the log themselves.
bool logged(const test::CCapturingLogger& log, const std::string& text)
{
    for (const test::SLoggedMessage& m : log.messages())
        if (m.Text == text)
            return true;
    return false;
}

// --- The render-state block, typed by hand --------------------------------------------------

struct SStateCase
{
    const char* field;
    // The word is copied here over four zero bytes, so an offset may be at most 72.
    u32 offset;  // byte offset of the word inside the 76-byte block
    u32 word;    // its value
    // A plain function pointer, which the capture-free lambdas of the table convert to.
    u32 (*read)(const video::detail::renderpass::SRenderState&);
    u32 expected;
};

// Pastes the field name onto "get" and wraps the getter in a lambda without captures, so that it
// fits the read pointer of SStateCase.
#define OV_FIELD(Name) [](const video::detail::renderpass::SRenderState& s) { return s.get##Name(); }

// Each case sets one word and leaves the rest of the block zero, so a getter that looked at
// another place would give 0. The word 0x54 carries two fields: its low four bits are 4, the
// source factor, and the next four are 5, the destination factor. Shifts give the lowest bit of a
// field: 2u << 30 fills the top two bits of the word at byte 8 and reads back as CullFace 2,
// directly above the three bits of StencilOpZPass at 27.
const SStateCase StateCases[] = {
    {"BlendFactorSrc", 0, 0x00000054u, OV_FIELD(BlendFactorSrc), 4},
    {"BlendFactorDest", 0, 0x00000054u, OV_FIELD(BlendFactorDest), 5},
    {"StencilFuncRef", 0, 0x00AB0000u, OV_FIELD(StencilFuncRef), 0xAB},
    {"StencilFuncMask", 0, 0xCD000000u, OV_FIELD(StencilFuncMask), 0xCD},
    {"BlendEquation", 8, 4u << 12, OV_FIELD(BlendEquation), 4},
    {"StencilFunc", 8, 5u << 18, OV_FIELD(StencilFunc), 5},
    {"StencilOpFail", 8, 3u << 21, OV_FIELD(StencilOpFail), 3},
    {"StencilOpZFail", 8, 6u << 24, OV_FIELD(StencilOpZFail), 6},
    {"StencilOpZPass", 8, 7u << 27, OV_FIELD(StencilOpZPass), 7},
    {"CullFace", 8, 2u << 30, OV_FIELD(CullFace), 2},
    {"DepthFunc", 12, 6u << 12, OV_FIELD(DepthFunc), 6},
    {"PolygonModeFront", 12, 1u << 15, OV_FIELD(PolygonModeFront), 1},
    {"PolygonModeBack", 12, 2u << 17, OV_FIELD(PolygonModeBack), 2},
    {"BlendEnable", 12, 1u << 19, OV_FIELD(BlendEnable), 1},
    {"CullFaceEnable", 12, 1u << 20, OV_FIELD(CullFaceEnable), 1},
    {"FrontFace", 12, 1u << 21, OV_FIELD(FrontFace), 1},
    {"DepthTestEnable", 12, 1u << 22, OV_FIELD(DepthTestEnable), 1},
    {"DepthMask", 12, 1u << 23, OV_FIELD(DepthMask), 1},
    {"PolygonOffsetFillEnable", 12, 1u << 25, OV_FIELD(PolygonOffsetFillEnable), 1},
    {"PolygonOffsetLineEnable", 12, 1u << 26, OV_FIELD(PolygonOffsetLineEnable), 1},
    {"PolygonOffsetPointEnable", 12, 1u << 27, OV_FIELD(PolygonOffsetPointEnable), 1},
    {"SampleAlphaToCoverageEnable", 12, 1u << 28, OV_FIELD(SampleAlphaToCoverageEnable), 1},
    {"SampleCoverageEnable", 12, 1u << 29, OV_FIELD(SampleCoverageEnable), 1},
    {"SampleCoverageInvert", 12, 1u << 30, OV_FIELD(SampleCoverageInvert), 1},
    {"StencilTestEnable", 16, 1u, OV_FIELD(StencilTestEnable), 1},
    // Bits the block does not name are not read.
    {"DepthMask (bit 24 unread)", 12, 1u << 24, OV_FIELD(DepthMask), 0},
    {"StencilTestEnable (bit 1 unread)", 16, 2u, OV_FIELD(StencilTestEnable), 0},
    {"BlendEquation (byte 1 unread)", 0, 0x00007700u, OV_FIELD(BlendEquation), 0},
};
#undef OV_FIELD

// Lays raw bytes over the record structure, translates it, and reads the result through the
// getters. The offsets in the table therefore check the layout of SRenderStatesGLES as well as the
// translation.
TEST(EffectRecords, RenderStateBitsDecodeFromAHandTypedBlock)
{
    for (const SStateCase& c : StateCases) {
        // A fresh zero block for each case, so that no word of an earlier case is left in it.
        u8 block[76] = {};
        std::memcpy(block + c.offset, &c.word, 4);
        SRenderStatesGLES states;
        // Copied rather than cast, because a byte array has neither the alignment nor the type of
        // the record. The copy takes sizeof(states) bytes, so the structure must not be larger
        // than the 76-byte block.
        std::memcpy(&states, block, sizeof(states));
        const video::detail::renderpass::SRenderState s = translateRenderStates(states);
        EXPECT_EQ(c.expected, c.read(s)) << c.field;
    }
    // The colour and the five floats at their offsets.
    u8 block[76] = {};
    // Four different bytes, so that swapped colour channels would show.
    const u8 colour[4] = {10, 20, 30, 40};
    std::memcpy(block + 20, colour, 4);
    // These fill bytes 40 to 59 in the order in which the fields are checked below. Each value is
    // exact in binary, which is why plain equality is enough.
    const float floats[5] = {2.5f, 3.5f, -1.f, 4.f, 0.25f};
    std::memcpy(block + 40, floats, sizeof(floats));
    SRenderStatesGLES states;
    std::memcpy(&states, block, sizeof(states));
    const video::detail::renderpass::SRenderState s = translateRenderStates(states);
    EXPECT_EQ(video::SColor(10, 20, 30, 40), s.BlendColor);
    EXPECT_EQ(2.5f, s.LineWidth);
    EXPECT_EQ(3.5f, s.PointSize);
    EXPECT_EQ(-1.f, s.PolygonOffsetFactor);
    EXPECT_EQ(4.f, s.PolygonOffsetUnits);
    EXPECT_EQ(0.25f, s.SampleCoverageValue);
    // An empty block is all zeros: fields the block does not carry are not defaults.
    EXPECT_EQ(0u, translateRenderStates(SRenderStatesGLES()).Word1);
}

TEST(EffectRecords, ProfileChoiceByDriverType)
{
    struct SCase
    {
        u32 type;
        int profile;
    };
    // Type 0 takes profile 0, while 8, 0x10 and both bits together (0x18) take profile 1. An extra
    // bit spoils the match: 9 is 8 with bit 0 added and gives -1, the answer for a driver type
    // without a profile.
    const SCase cases[] = {{0, 0}, {8, 1}, {0x10, 1}, {0x18, 1}, {1, -1},
                           {9, -1}, {4, -1}, {0x20, -1}, {0x100, -1}};
    for (const SCase& c : cases)
        EXPECT_EQ(c.profile, getEffectProfile(c.type)) << c.type;
}

TEST(EffectRecords, ParameterTypesAcceptedByValueType)
{
    struct SCase
    {
        u32 type;
        u32 valueType;
        bool accepted;
    };
    // The pairs run from source type to wanted value type. Single ints and floats convert both
    // ways. An int4 may feed an int2, but an int is too short for one. Three components are enough
    // for a colour and two are not. A cube sampler does not take a 2D one, and 255, which is no
    // value type, is refused.
    const SCase cases[] = {
        {EEPT_INT, video::ESPVT_FLOAT, true},      {EEPT_FLOAT2, video::ESPVT_INT, false},
        {EEPT_FLOAT, video::ESPVT_INT, true},      {EEPT_INT4, video::ESPVT_INT2, true},
        {EEPT_INT, video::ESPVT_INT2, false},      {EEPT_COLOR, video::ESPVT_FLOAT4, true},
        {EEPT_COLORF, video::ESPVT_COLOR, true},   {EEPT_INT3, video::ESPVT_COLORF, true},
        {EEPT_FLOAT2, video::ESPVT_COLOR, false},  {EEPT_SAMPLERCUBE, video::ESPVT_SAMPLERCUBE, true},
        {EEPT_SAMPLER2D, video::ESPVT_SAMPLERCUBE, false}, {EEPT_URL, video::ESPVT_LIGHT, true},
        {EEPT_LIGHT, video::ESPVT_LIGHT, true},    {EEPT_FLOAT, video::ESPVT_UBYTE, false},
        {EEPT_FLOAT4X4, video::ESPVT_FLOAT4X4, true}, {EEPT_FLOAT, 255, false},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.accepted, isParameterTypeValidSourceFor(c.type, c.valueType))
            << getParameterString(c.type) << " -> " << c.valueType;
    EXPECT_STREQ("samplerCube", getParameterString(EEPT_SAMPLERCUBE));
    EXPECT_STREQ("technique", getParameterString(EEPT_TECHNIQUE));
    // A number without a name still gives a printable string, not a null pointer.
    EXPECT_STREQ("unknown", getParameterString(21));
}

// --- Renderers and materials from written effects -------------------------------------------

mf::SEffectDesc TwoTechniqueEffect(const std::string& id)
{
    // The techniques differ in name and in pass count, two against one, so that a wrong index
    // shows up in either.
    mf::SEffectDesc e;
    e.id = id;
    mf::SPassDesc solid;
    solid.states.blendSrc = 4;
    solid.states.blendDest = 5;
    solid.states.blend = true;
    solid.states.depthFunc = 1;
    // Starts as a copy, so this pass keeps the blend and depth states of solid and differs only in
    // front polygon mode and line width.
    mf::SPassDesc lines = solid;
    lines.states.polygonFront = 1;
    lines.states.lineWidth = 3;
    e.profiles[0].techniques.push_back({"solid", {solid, lines}});
    e.profiles[0].techniques.push_back({"second", {solid}});
    // Must come after both techniques are added, because it copies the profile as it stands at
    // this point.
    e.profiles[1] = e.profiles[0];
    return e;
}

// Gives every test its own null driver, file system and resource cache, and a newly written
// effects.bdae in an empty folder. The file holds one effect with two techniques and three
// materials: one that picks a technique, one that picks none, and one whose effect does not exist.
class Effects : public testing::Test
{
protected:
    void SetUp() override
    {
        vantry::init();
        // The cast gives the null pointer a type, so that the constructor taking a device is
        // chosen. The false makes the smart pointer take over the reference that comes with new
        // instead of adding another.
        driver.reset(new video::CNullDriver(static_cast<IDevice*>(nullptr)), false);
        char here[4096];
        ASSERT_NE(nullptr, getcwd(here, sizeof(here)));
        // Kept before the directory changes, since TearDown needs it to get back.
        start = here;
        // Clears what an earlier test or run left behind. With && the command returns 0 only if
        // both the removal and the creation worked.
        ASSERT_EQ(0, std::system("rm -rf fx && mkdir -p fx"));
        ASSERT_EQ(0, chdir("fx"));
        mf::SModelDesc d;
        // This id stands ahead of fxTwo in the effect list, which is why the materials below give
        // fxTwo as effect 1 and not 0.
        d.effects = {"bodiless"};
        d.effectBodies.push_back(TwoTechniqueEffect("fxTwo"));
        mf::SMaterialDesc m;
        m.id = "matSecond";
        m.effectReference = "#fxTwo";
        m.effect = 1;
        // Picks the technique by name. "second" is pushed after "solid", so a material with this
        // setting should report technique 1.
        mf::SParamDesc technique;
        technique.name = "pick";
        technique.type = EEPT_TECHNIQUE;
        technique.technique = "second";
        d.materials.push_back(m);
        // The first settings entry goes with the first material, so matSecond has to be pushed
        // first. matPlain gets no settings and is expected to stay on technique 0.
        d.materialSettings.push_back({technique});
        mf::SMaterialDesc plain;
        plain.id = "matPlain";
        plain.effectReference = "#fxTwo";
        plain.effect = 1;
        d.materials.push_back(plain);
        mf::SMaterialDesc missing;
        missing.id = "matMissing";
        // No effect of the file has this id, so a material built from the record has to take the
        // fallback renderer.
        missing.effectReference = "#nothing";
        d.materials.push_back(missing);
        ASSERT_TRUE(mf::WriteBytes("effects.bdae", mf::WriteModelFile(d)));
        fs = new io::CFileSystem();
        fs->grab();
        cache = new CResFileManager(fs, nullptr);
    }
    // Takes things down in dependency order: the driver's data and the driver first, then the
    // cache, then the file system that the cache was built on. Returning to the start folder keeps
    // the next SetUp from creating its fx folder inside this one.
    void TearDown() override
    {
        driver->clearImplementationDependentData();
        driver.reset();
        cache->drop();
        fs->drop();
        ASSERT_EQ(0, chdir(start.c_str()));
        // The buffer is static and outlives fs. Emptying it keeps the path of this test's folder
        // from reaching the next test.
        io::CFileSystem::WorkingDirectory[0] = 0;
    }

    test::CCapturingLogger log;
    // The directory in which the test began, as an absolute path from getcwd.
    std::string start;
    // Raw counted pointers: TearDown gives back fs and cache with drop, unlike driver, which its
    // smart pointer releases.
    io::CFileSystem* fs = nullptr;
    CResFileManager* cache = nullptr;
    intrusive_ptr<video::CNullDriver> driver;
};

// Builds the renderer through the database and compares it with what TwoTechniqueEffect described:
// names, order, pass counts, shaders and states. Asking a second time must give the same pointer.
TEST_F(Effects, NullProfileBuildsOneNamedSharedRendererWithANullShaderPerPass)
{
    CColladaDatabase db("effects.bdae");
    ASSERT_TRUE(db.isValid());
    intrusive_ptr<video::CMaterialRenderer> r = db.constructEffect(driver.get(), "fxTwo", nullptr);
    ASSERT_TRUE(r);
    EXPECT_STREQ("fxTwo", r->getName());
    ASSERT_EQ(2, r->getTechniqueCount());
    EXPECT_EQ(0, r->getTechniqueID("solid"));
    EXPECT_EQ(1, r->getTechniqueID("second"));
    ASSERT_EQ(2, r->getPassCount(0));
    ASSERT_EQ(1, r->getPassCount(1));
    // Null shaders named by one running decimal counter: consecutive, one per pass.
    const int first = std::atoi(r->getPassShader(0, 0)->getName().c_str());
    // The counter's start depends on how many shaders were made before, so only the distance from
    // the first name is checked. If the first is "7", the second pass of "solid" has "8" and the
    // pass of "second" has "9".
    EXPECT_EQ(std::to_string(first + 1), r->getPassShader(0, 1)->getName().c_str());
    EXPECT_EQ(std::to_string(first + 2), r->getPassShader(1, 0)->getName().c_str());
    // The written states arrive in the passes.
    const video::detail::renderpass::SRenderState& s = r->getPass(0, 1).RenderState;
    // Pass 1 of technique 0 is the "lines" pass: the first four values are inherited from "solid",
    // the next two are its own.
    EXPECT_EQ(4u, s.getBlendFactorSrc());
    EXPECT_EQ(5u, s.getBlendFactorDest());
    EXPECT_EQ(1u, s.getBlendEnable());
    EXPECT_EQ(1u, s.getDepthFunc());
    EXPECT_EQ(1u, s.getPolygonModeFront());
    EXPECT_EQ(3.f, s.LineWidth);
    // Pass 0 keeps the unset polygon mode, which shows that the passes do not share one state
    // record.
    EXPECT_EQ(0u, r->getPass(0, 0).RenderState.getPolygonModeFront());
    // One renderer per effect name, whichever file asks again.
    EXPECT_EQ(r, db.constructEffect(driver.get(), "fxTwo", nullptr));
}

TEST_F(Effects, AMissingEffectGivesThePinkWireFrame)
{
    CColladaDatabase db("effects.bdae");
    intrusive_ptr<video::CMaterialRenderer> r =
        db.constructEffect(driver.get(), "no such effect", nullptr);
    ASSERT_TRUE(r);
    EXPECT_STREQ("Material PinkWireFrame", r->getName());
    EXPECT_TRUE(logged(log, "Effect could not be loaded, using pink wireframe."));
    // A driver kind without a profile builds nothing.
    struct CNoProfileDriver : public video::CNullDriver
    {
        CNoProfileDriver() : video::CNullDriver(static_cast<IDevice*>(nullptr)) {}
        // 0x20 is one of the types for which getEffectProfile answers -1.
        video::E_DRIVER_TYPE getDriverType() const override { return video::E_DRIVER_TYPE(0x20); }
    };
    intrusive_ptr<CNoProfileDriver> other(new CNoProfileDriver(), false);
    SEffectList list;
    // The effect is a real one from the file, so the empty result below comes from the driver type
    // and not from a failed lookup.
    list.add(db, db.getEffect("fxTwo"));
    EXPECT_FALSE(collada::createMaterialRenderer(db, other.get(), "other", list, nullptr));
    // This driver is local to the test, so it needs the cleanup that TearDown gives the fixture's
    // driver, before its pointer releases it.
    other->clearImplementationDependentData();
}

// Asks the root for materials by record and by id, and uses the material count to tell a new
// instance from a shared one.
TEST_F(Effects, MaterialRecordsBecomeSharedInstancesWithTheirTechnique)
{
    CColladaDatabase db("effects.bdae");
    ASSERT_TRUE(db.isValid());
    intrusive_ptr<CRootSceneNode> root(db.getFactory()->createScene(db), false);
    // Without a driver only the lookup is done.
    EXPECT_FALSE(root->getMaterial(db.getMaterial("matSecond"), nullptr));
    // The first request with a driver creates the instance. The earlier one without a driver gave
    // null and left nothing behind, as the count of 1 below confirms.
    intrusive_ptr<video::CMaterial> second = root->getMaterial(db.getMaterial("matSecond"),
                                                               driver.get());
    ASSERT_TRUE(second);
    EXPECT_STREQ("matSecond", second->getName().c_str());
    EXPECT_EQ(1, second->getTechnique());
    EXPECT_STREQ("fxTwo", second->getMaterialRenderer()->getName());
    // Asking by id finds the instance made from the record, so the count stays at 1.
    EXPECT_EQ(second, root->getMaterial("matSecond", driver.get()));
    EXPECT_EQ(1u, root->getMaterialCount());
    intrusive_ptr<video::CMaterial> plain = root->getMaterial("matPlain", driver.get());
    ASSERT_TRUE(plain);
    EXPECT_EQ(0, plain->getTechnique());
    EXPECT_EQ(2u, root->getMaterialCount());
    // plain still holds the material at this point, and the count is expected to stay at 2.
    root->removeMaterial(plain);
    EXPECT_EQ(2u, root->getMaterialCount());
    // A record whose effect is missing draws pink rather than nothing.
    intrusive_ptr<video::CMaterial> missing = root->getMaterial("matMissing", driver.get());
    ASSERT_TRUE(missing);
    EXPECT_STREQ("Material PinkWireFrame", missing->getMaterialRenderer()->getName());
}

// A technique map as the game would load one: the "url" of its renderer names the effects file
// and the effect whose renderer a material of that file already uses; once the map is active,
// the material draws with the technique the rule gives, in its group only.
TEST_F(Effects, MaterialsOfAnEffectsFileFollowTheTechniqueMapOfTheirRenderer)
{
    CColladaDatabase db("effects.bdae");
    ASSERT_TRUE(db.isValid());
    intrusive_ptr<CRootSceneNode> root(db.getFactory()->createScene(db), false);
    intrusive_ptr<video::CMaterial> plain = root->getMaterial("matPlain", driver.get());
    ASSERT_TRUE(plain);
    EXPECT_EQ(0, plain->getTechnique());
    // The group is declared first and then referred to with its rule. In the url, the part before
    // # is the file and the part after it the effect. The rule leads from technique 0 to technique
    // 1 of fxTwo.
    const std::string xml = "<VANTRYTECHNIQUEMAPS><map id=\"low\"><group id=\"walls\"/>"
                            "<group ref=\"walls\"><renderer url=\"effects.bdae#fxTwo\">"
                            "<rule from=\"solid\" to=\"second\"/></renderer></group></map>"
                            "</VANTRYTECHNIQUEMAPS>";
    // xml keeps owning the bytes and lives past the drop of the file. The cast is there only
    // because the function takes a non-const pointer.
    io::IReadFile* file = io::createMemoryReadFile(const_cast<char*>(xml.data()),
                                                   long(xml.size()), "maps.xml", false);
    video::CMaterialRendererManager& m = *driver->getMaterialRendererManager();
    ASSERT_TRUE(m.loadMaterialTechniqueMaps(file, nullptr));
    file->drop();
    EXPECT_FALSE(logged(log, "renderer not found"));
    // Names are looked up by kind: 0 for the map "low" here, 1 for the group "walls" below.
    driver->setTechniqueMap(&m, m.getTechniqueMapRows(m.getNameID("low", 0)));
    EXPECT_EQ(0, plain->getTechnique()); // the default group keeps its technique
    // Puts the material in the group that has the rule. Its technique 0, "solid", is then answered
    // as 1, "second".
    plain->setTechniqueMapSlot(u8(m.getNameID("walls", 1)));
    EXPECT_EQ(1, plain->getTechnique());
    // With the map taken away the material answers 0 again, so the rule changes the answer and not
    // the technique stored in the material.
    driver->setTechniqueMap(nullptr, nullptr);
    EXPECT_EQ(0, plain->getTechnique());
}

} // namespace

namespace {

// Damaged effect records: each must still build a renderer with the techniques that exist.
struct SDamagedEffectCase
{
    const char* what;
    uint8_t bindingStage;    // a stage outside the shader's stages is ignored
    int32_t techniqueCount;  // written over the null profile's count (0: keep)
    int32_t parameterCount;  // likewise
    // Expected technique count of the renderer. It is 1 in every case, also where the parameter is
    // refused.
    int techniquesBuilt;
    uint32_t elementCount = 1; // written over the parameter's element count (1 as written)
    // Whether building must log that the element count is out of range.
    bool parameterRefused = false;
};

// Each row damages one value. Stage 2 is the first one past the valid stages 0 and 1, and 255 the
// largest a byte holds. 0x7FFFFFFF is the largest signed count. For elements, 0 and 0x7FFFFFFF are
// refused while 0xFFFF, the upper limit, is still accepted.
const SDamagedEffectCase DamagedEffectCases[] = {
    {"binding stage past the stages", 255, 0, 0, 1},
    {"binding stage just past the stages", 2, 0, 0, 1},
    {"technique count far past the records", 0, 0x7FFFFFFF, 0, 1},
    {"parameter count far past the records", 0, 0, 0x7FFFFFFF, 1},
    {"a parameter of no elements", 0, 0, 0, 1, 0, true},
    {"a parameter of more elements than any array", 0, 0, 0, 1, 0x7FFFFFFF, true},
    {"a parameter of the most elements an array has", 0, 0, 0, 1, 0xFFFF, false},
};

} // namespace

// Writes a well-formed effect for each case, loads it, and then overwrites counts in the loaded
// record, so that the file still opens and only the building of the renderer meets the bad value.
// The binding stage is the exception: it goes in through the writer.
TEST_F(Effects, DamagedCountsAndStagesOfEffectRecordsAreNotTrusted)
{
    for (const SDamagedEffectCase& c : DamagedEffectCases) {
        // One renderer per effect name: every case has its own.
        const std::string index = std::to_string(&c - DamagedEffectCases);
        // With a repeated id constructEffect would hand back the renderer of an earlier case and
        // the damage would go untested.
        const std::string id = "fxDamaged" + index;
        mf::SEffectDesc e;
        e.id = id;
        mf::SPassDesc pass;
        pass.bindings.push_back(mf::UniformBinding("u", 1, 0, c.bindingStage));
        e.profiles[0].techniques.push_back({"only", {pass}});
        e.profiles[0].parameters.push_back(mf::FloatParam("p", EEPT_FLOAT, 1, {1.f}));
        mf::SModelDesc d;
        d.effectBodies.push_back(e);
        const std::string name = "damaged" + index + ".bdae";
        ASSERT_TRUE(mf::WriteBytes(name, mf::WriteModelFile(d))) << c.what;
        CColladaDatabase db(name.c_str());
        ASSERT_TRUE(db.isValid()) << c.what;
        // The counts are written over the loaded record (counts are not relocated).
        res::File& file = db.getResFile()->getFile();
        // getEffect gives a read-only pointer. Turning it into an offset and asking the file again
        // gives a writable view of the same record.
        SEffect* record =
            file.getMutable(res::ptr<SEffect>{file.offsetOf(db.getEffect(id.c_str()))});
        ASSERT_NE(nullptr, record) << c.what;
        // The null profile's block starts at byte 8: technique count, then the parameter count
        // at byte 16.
        ASSERT_EQ(1u, record->words[1]) << c.what;
        // The words start at byte 4, so words[1] is at byte 8 and words[3] at byte 16. The
        // assertion above confirms the place by finding the single technique there.
        if (c.techniqueCount)
            record->words[1] = u32(c.techniqueCount);
        if (c.parameterCount)
            record->words[3] = u32(c.parameterCount);
        const SNewParam* param = file.get(getProfileBlock(record, 0)->parameters);
        ASSERT_NE(nullptr, param) << c.what;
        // The element count lies outside the parameter record, which only refers to it, so it is
        // fetched separately.
        u32* elements = file.getMutable(param->sizes);
        ASSERT_NE(nullptr, elements) << c.what;
        *elements = c.elementCount;
        // Drops the messages from writing and loading, so that only those of the build are
        // counted.
        log.clear();
        intrusive_ptr<video::CMaterialRenderer> r = db.constructEffect(
            driver.get(), db.getEffect(id.c_str()), nullptr);
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(c.techniquesBuilt, r->getTechniqueCount()) << c.what;
        bool refused = false;
        // Searches for part of the text, because the message may carry more than these words.
        for (const test::SLoggedMessage& m : log.messages())
            refused = refused || m.Text.find("element count out of range") != std::string::npos;
        EXPECT_EQ(c.parameterRefused, refused) << c.what;
    }
}
