// Technique maps read from XML text: maps, groups, renderers and rules, wildcards, the scope and
// error rules, the finished table, and materials translating their technique through it.
#include "engine/core/IDevice.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CNullDriver.h"
#include "tests/engine/core/RecordingLogger.h"
#include "tools/modelfile/lib/DefaultEffects.h"
#include "tools/modelfile/lib/ModelFileWriter.h"
#include "tools/techniquemaps/TechniqueMapsWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

using namespace vantry;
using namespace vantry::video;

// A null driver whose active technique map a test can choose.
class CMapDriver : public CNullDriver
{
public:
    CMapDriver() : CNullDriver(static_cast<IDevice*>(nullptr)) {}
    void activate(u32 mapId)
    {
        setTechniqueMap(MaterialRendererManager,
                        MaterialRendererManager->getTechniqueMapRows(mapId));
    }
};

struct STechniqueMaps
{
    test::SInstalledLogger Log;
    intrusive_ptr<CMapDriver> Driver{new CMapDriver(), false};
    CMaterialRendererManager& M = *Driver->getMaterialRendererManager();

    STechniqueMaps()
    {
        addRenderer("R", {"A", "B"});
        addRenderer("S", {"A", "C", "D"});
    }
    ~STechniqueMaps() { Driver->clearImplementationDependentData(); }

    void addRenderer(const char* name, std::initializer_list<const char*> techniques)
    {
        M.beginMaterialRenderer(name, true);
        for (const char* t : techniques)
            M.createPinkWireFrameTechnique(t);
        M.endMaterialRenderer();
    }
    bool load(const std::string& xml)
    {
        io::CMemoryReadFile file(const_cast<char*>(xml.data()), long(xml.size()), "maps.xml",
                                 false);
        return M.loadMaterialTechniqueMaps(&file, nullptr);
    }
    bool logged(const std::string& line) const
    {
        return std::find(Log.Logger.Lines.begin(), Log.Logger.Lines.end(), line) !=
               Log.Logger.Lines.end();
    }
    // The technique that technique t of the renderer becomes in (map, group).
    int mapped(const char* map, const char* group, const char* renderer, u8 t) const
    {
        const u8* const* rows = M.getTechniqueMapRows(M.getNameID(map, 0));
        const u32 g = M.getNameID(group, 1);
        if (!rows || g >= M.getTechniqueMapGroupCount() || !rows[g])
            return -1;
        return rows[g][M.getTechniqueMapColumn(M.get(M.getId(renderer)).get()) + t];
    }
};

std::string maps(const std::string& body)
{
    return "<?xml version=\"1.0\"?>\n<VANTRYTECHNIQUEMAPS>\n" + body + "\n</VANTRYTECHNIQUEMAPS>\n";
}

TEST(TechniqueMap, RefusesFilesThatAreNoTechniqueMaps)
{
    STechniqueMaps s;
    EXPECT_FALSE(s.load(""));
    EXPECT_TRUE(s.logged("empty document"));
    EXPECT_FALSE(s.load("<?xml version=\"1.0\"?><OTHER><map id=\"M\"/></OTHER>"));
    EXPECT_TRUE(s.logged("not a Vantry Technique Maps file"));
    EXPECT_FALSE(s.M.loadMaterialTechniqueMaps(static_cast<io::IReadFile*>(nullptr), nullptr));
}

TEST(TechniqueMap, RootWithoutMapsLeavesNoTable)
{
    STechniqueMaps s;
    EXPECT_TRUE(s.load(maps("<group id=\"G\"/>")));
    EXPECT_EQ(0xFFFFFFFFu, s.M.getNameID("default", 1));
    EXPECT_EQ(0xFFFFFFFFu, s.M.getNameID("G", 1));
    EXPECT_EQ(nullptr, s.M.getTechniqueMapRows(0));
}

TEST(TechniqueMap, RuleInsideMapGroupAndRendererRewritesOneColumn)
{
    STechniqueMaps s;
    ASSERT_TRUE(s.load(maps("<map id=\"M\"><group ref=\"G\"><renderer ref=\"R\">"
                            "<rule from=\"A\" to=\"B\"/></renderer></group></map>")));
    EXPECT_TRUE(s.Log.Logger.Lines.empty());
    EXPECT_EQ(0u, s.M.getNameID("default", 1));
    EXPECT_EQ(1u, s.M.getNameID("G", 1));
    EXPECT_EQ(0xFFFFFFFFu, s.M.getNameID("never seen anywhere", 1));
    EXPECT_EQ(1, s.mapped("M", "G", "R", 0));
    EXPECT_EQ(1, s.mapped("M", "G", "R", 1));
    for (u8 t = 0; t < 3; ++t)
        EXPECT_EQ(t, s.mapped("M", "G", "S", t));
    EXPECT_EQ(0, s.mapped("M", "default", "R", 0)); // the declaration's own row: identity
    EXPECT_EQ(5u, s.M.getTechniqueMapColumnCount());
}

TEST(TechniqueMap, ReadsDocumentsOfTheEngineXmlWriter)
{
    using ov::tools::STechniqueMapElement;
    STechniqueMaps s;
    const std::vector<unsigned char> bytes = ov::tools::writeTechniqueMaps(
        {{"group", {{"id", "G"}}, {}},
         {"map", {{"id", "*"}},
          {{"group", {{"ref", "G"}},
            {{"renderer", {{"ref", "S"}}, {{"rule", {{"from", "C"}, {"to", "A"}}, {}}}}}}}},
         {"map", {{"id", "M1"}}, {{"group", {{"ref", "G"}}, {}}}},
         {"map", {{"id", "M2"}}, {{"group", {{"ref", "G"}}, {}}}}});
    // Rows exist only for pairs met so far: the wildcard map has none yet, so the rule inside it
    // changes nothing; a second document applies it to the rows the first one made.
    ASSERT_TRUE(s.load(std::string(bytes.begin(), bytes.end())));
    EXPECT_EQ(1, s.mapped("M1", "G", "S", 1));
    const std::vector<unsigned char> again = ov::tools::writeTechniqueMaps(
        {{"map", {{"id", "M1"}}, {{"group", {{"ref", "G"}}, {}}}},
         {"map", {{"id", "M2"}}, {{"group", {{"ref", "G"}}, {}}}},
         {"map", {{"id", "*"}},
          {{"group", {{"ref", "G"}},
            {{"renderer", {{"ref", "S"}}, {{"rule", {{"from", "C"}, {"to", "A"}}, {}}}}}}}}});
    ASSERT_TRUE(s.load(std::string(again.begin(), again.end())));
    EXPECT_EQ(0, s.mapped("M1", "G", "S", 1));
    EXPECT_EQ(0, s.mapped("M2", "G", "S", 1));
    EXPECT_EQ(2, s.mapped("M2", "G", "S", 2));
    EXPECT_TRUE(s.Log.Logger.Lines.empty());
}

TEST(TechniqueMap, WildcardsAndRuleScopes)
{
    STechniqueMaps s;
    ASSERT_TRUE(s.load(maps(
        "<map id=\"M\"><group ref=\"G\">"
        "<renderer ref=\"*\"><rule from=\"A\" to=\"C\"/></renderer>"
        "<renderer ref=\"S\"><rule from=\"*\" to=\"D\"/></renderer>"
        "<renderer ref=\"R\"><rule from=\"A\" to=\"C\"/></renderer>"
        "</group><rule from=\"A\" to=\"B\"/></map>")));
    // The wildcard renderer skipped R (no technique C) without a word; S went from A to C,
    // then every technique of S to D.
    EXPECT_EQ(0, s.mapped("M", "G", "R", 0));
    for (u8 t = 0; t < 3; ++t)
        EXPECT_EQ(2, s.mapped("M", "G", "S", t));
    EXPECT_TRUE(s.logged("rule: unknown technique name:C in renderer R"));
    EXPECT_TRUE(s.logged("rule: presence in wrong scope"));
    EXPECT_EQ(2u, s.Log.Logger.Lines.size());
}

TEST(TechniqueMap, MisplacedElementsSkipTheirContent)
{
    STechniqueMaps s;
    ASSERT_TRUE(s.load(maps(
        "<map id=\"M\"><map id=\"N\"><group ref=\"G\"><renderer ref=\"R\">"
        "<rule from=\"A\" to=\"B\"/></renderer></group></map></map>"
        "<map id=\"K\"><group ref=\"G\"><renderer ref=\"Nobody\"/>"
        "<renderer ref=\"R\"><rule from=\"A\" to=\"B\"/></renderer></group></map>")));
    EXPECT_TRUE(s.logged("map: presence in wrong scope"));
    EXPECT_TRUE(s.logged("renderer: renderer not found:Nobody"));
    EXPECT_EQ(-1, s.mapped("M", "G", "R", 0)); // the nested map's content was skipped
    EXPECT_EQ(1, s.mapped("K", "G", "R", 0));  // reading went on after the end tags
}

TEST(TechniqueMap, DefaultGroupRules)
{
    {
        STechniqueMaps s;
        ASSERT_TRUE(s.load(maps("<default_group id=\"base\"/><map id=\"M\"/>")));
        EXPECT_EQ(0u, s.M.getNameID("base", 1));
        EXPECT_EQ(0xFFFFFFFFu, s.M.getNameID("default", 1));
    }
    {
        STechniqueMaps s;
        ASSERT_TRUE(s.load(maps("<map id=\"M\"/><default_group id=\"base\"/>")));
        EXPECT_TRUE(s.logged("default_group: misplaced default_group"));
    }
    {
        STechniqueMaps s;
        // An error inside default_group is never cleared: the map after it is skipped.
        ASSERT_TRUE(s.load(maps("<default_group id=\"*\"/><map id=\"M\"/>")));
        EXPECT_TRUE(s.logged("default_group: wildcard not allowed"));
        EXPECT_EQ(0xFFFFFFFFu, s.M.getNameID("M", 0));
    }
    {
        STechniqueMaps s;
        ASSERT_TRUE(s.load(maps("<map id=\"\\*\"/><map/>")));
        EXPECT_EQ(0u, s.M.getNameID("*", 0)); // "\*" is a literal star
        EXPECT_TRUE(s.logged("map: missing id attribute"));
    }
}

TEST(TechniqueMap, MaterialsTranslateTheirTechniqueThroughTheActiveMap)
{
    STechniqueMaps s;
    ASSERT_TRUE(s.load(maps("<map id=\"M\"><group ref=\"G\"><renderer ref=\"R\">"
                            "<rule from=\"A\" to=\"B\"/></renderer></group></map>")));
    intrusive_ptr<CMaterial> m = CMaterial::allocate(s.M.get(s.M.getId("R")), nullptr, 0);
    EXPECT_EQ(0, m->getTechnique());
    s.Driver->activate(s.M.getNameID("M", 0));
    EXPECT_EQ(0, m->getTechnique()); // group 0 (default): identity row
    m->setTechniqueMapSlot(u8(s.M.getNameID("G", 1)));
    EXPECT_EQ(1, m->getTechnique());
    // A pair without a row keeps the material's own technique.
    ASSERT_TRUE(s.load(maps("<map id=\"X\"/><map id=\"M\"><group ref=\"G\"/></map>")));
    EXPECT_EQ(nullptr, s.Driver->getTechniqueMap()); // the load emptied the active map
    EXPECT_EQ(0, m->getTechnique());
    s.Driver->activate(s.M.getNameID("X", 0));
    EXPECT_EQ(0, m->getTechnique());
    m.reset();
}

} // namespace

namespace {

// A renderer named by "url" (model file "#" effect) that is not registered yet is built from
// the effect of that model file; a model file that cannot be read is reported.
TEST(TechniqueMap, RendererUrlsBuildTheirEffectFromTheModelFile)
{
    namespace mf = ov::modelfile;
    ASSERT_EQ(0, std::system("rm -rf techniquemapurl && mkdir -p techniquemapurl"));
    ASSERT_TRUE(mf::WriteBytes("techniquemapurl/fx.bdae", mf::WriteModelFile(mf::DefaultEffectsModel())));
    // The model file is read through the device's file system.
    IDevice* device = createDevice(EDT_NULL, core::dimension2d<int>(1024, 600), 16, false, false,
                                   false, nullptr);
    ASSERT_NE(nullptr, device);
    {
        test::SInstalledLogger log;
        CMaterialRendererManager& m = *device->getVideoDriver()->getMaterialRendererManager();
        ASSERT_EQ(0xFFFF, m.getId("Unlit Non Textured Blend"));
        const std::string xml =
            maps("<renderer url=\"techniquemapurl/fx.bdae#Unlit Non Textured Blend\"/>\n"
                 "<renderer url=\"techniquemapurl/none.bdae#Unlit Non Textured\"/>\n"
                 "<map id=\"M\"/>");
        io::CMemoryReadFile file(const_cast<char*>(xml.data()), long(xml.size()), "maps.xml",
                                 false);
        EXPECT_TRUE(m.loadMaterialTechniqueMaps(&file, nullptr));
        const u16 built = m.getId("Unlit Non Textured Blend");
        ASSERT_NE(0xFFFF, built);
        EXPECT_LT(0, m.get(built)->getTechniqueCount());
        const std::vector<std::string>& lines = log.Logger.Lines;
        for (const std::string& line : lines)
            EXPECT_EQ(std::string::npos, line.find("fx.bdae")) << line;
        EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(),
                                         "renderer: effect file not found:techniquemapurl/none.bdae"));
    }
    device->drop();
}

} // namespace
