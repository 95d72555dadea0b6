// The global parameter table: adding with its refusals, layout and growth, packing, removal
// with use counts, the driver's standard parameters, and the attribute form.
#include "engine/io/CAttributes.h"
#include "engine/video/CGlobalMaterialParameterManager.h"
#include "engine/video/CLight.h"
#include "engine/video/CNullDriver.h"
#include "tests/engine/core/RecordingLogger.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace vantry;
using namespace vantry::video;

// A refused row must give 0xFFFF, a single error line and no storage. A null or empty name gets a
// general message; the other messages start with the parameter's name.
TEST(MaterialGlobalParameters, AddingRefusesBadArgumentsAndReusesNames)
{
    test::SInstalledLogger log;
    CGlobalMaterialParameterManager g(nullptr);
    struct SCase { const char* name; unsigned type; unsigned valueType; unsigned size;
                   const char* line; };
    const SCase refused[] = {
        {"", ESPT_FOG_COLOR, ESPVT_COLOR, 1, "addParameter: invalid parameter name"},
        {nullptr, ESPT_FOG_COLOR, ESPVT_COLOR, 1, "addParameter: invalid parameter name"},
        {"a", 255, ESPVT_COLOR, 1, "a: unknown parameter type"},
        {"b", ESPT_FOG_COLOR, 255, 1, "b: unknown parameter value type"},
        {"c", ESPT_FOG_COLOR, ESPVT_COLOR, 0, "c: null array size"},
    };
    for (const SCase& c : refused) {
        // Cleared for each row, so that the line count of 1 and the entries at index 0 belong to
        // that row.
        log.Logger.Lines.clear();
        log.Logger.Levels.clear();
        EXPECT_EQ(0xFFFF, g.addParameter(c.name, E_SHADER_PARAMETER_TYPE(c.type),
                                         E_SHADER_PARAMETER_VALUE_TYPE(c.valueType), c.size, 0));
        ASSERT_EQ(1u, log.Logger.Lines.size());
        EXPECT_EQ(c.line, log.Logger.Lines[0]);
        EXPECT_EQ(ELL_ERROR, log.Logger.Levels[0]);
    }
    EXPECT_EQ(0u, g.getValueBlockSize());

    log.Logger.Lines.clear();
    log.Logger.Levels.clear();
    const u16 fog = g.addParameter("FogColor0", ESPT_FOG_COLOR, ESPVT_COLOR, 1, 255);
    // A name in use gives back its id with a warning, and the new definition is ignored. The block
    // stays at the 4 bytes of one SColor; nine float4 values would have added 9 * 16 = 144.
    EXPECT_EQ(fog, g.addParameter("FogColor0", ESPT_TIME, ESPVT_FLOAT4, 9, 1));
    ASSERT_EQ(1u, log.Logger.Lines.size());
    EXPECT_EQ("Global parameter exists already: FogColor0", log.Logger.Lines[0]);
    EXPECT_EQ(ELL_WARNING, log.Logger.Levels[0]);
    EXPECT_EQ(4u, g.getValueBlockSize());
    EXPECT_EQ(ESPT_FOG_COLOR, g.getParameterDef(fog)->Type);
}

// The first 4-byte float fills a block of 4 and the second a block of 8. The third needs 12, but
// the block doubles to 16 and is no longer packed, since packed means that the capacity equals the
// bytes in use.
TEST(MaterialGlobalParameters, LaysOutValuesInOrderAndGrowsByDoubling)
{
    CGlobalMaterialParameterManager g(nullptr);
    const u16 a = g.addParameter("a", ESPT_FOG_DENSITY, ESPVT_FLOAT, 1, 255);
    EXPECT_EQ(0u, g.getParameterDef(a)->Offset);
    EXPECT_EQ(4u, g.getValueBlockCapacity());
    EXPECT_TRUE(g.isPacked());
    g.addParameter("b", ESPT_FOG_DENSITY, ESPVT_FLOAT, 1, 255);
    EXPECT_EQ(8u, g.getValueBlockCapacity());
    EXPECT_TRUE(g.isPacked());
    g.addParameter("c", ESPT_FOG_DENSITY, ESPVT_FLOAT, 1, 255);
    EXPECT_EQ(16u, g.getValueBlockCapacity());
    EXPECT_FALSE(g.isPacked());
    const u16 v = g.addParameter("v", ESPT_CONSTANT, ESPVT_FLOAT4, 4, 255);
    // Values follow each other without alignment gaps: the float4 array starts at 12, not 16, and
    // takes 4 * 16 = 64 bytes, which puts the next value at 76.
    EXPECT_EQ(12u, g.getParameterDef(v)->Offset);
    const u16 w = g.addParameter("w", ESPT_CONSTANT, ESPVT_FLOAT, 1, 7);
    EXPECT_EQ(12u + 64u, g.getParameterDef(w)->Offset);
    EXPECT_EQ(7, g.getParameterDef(w)->SubID);
}

TEST(MaterialGlobalParameters, PacksUntilTheFirstRemoval)
{
    CGlobalMaterialParameterManager g(nullptr);
    for (const char* n : {"a", "b", "c"})
        g.addParameter(n, ESPT_FOG_DENSITY, ESPVT_FLOAT, 1, 255);
    EXPECT_EQ(16u, g.getValueBlockCapacity());
    // Switching auto-packing off leaves the block alone; switching it on packs at once, from 16
    // down to the 12 bytes in use.
    g.setAutoPacking(false);
    EXPECT_EQ(16u, g.getValueBlockCapacity());
    g.setAutoPacking(true);
    EXPECT_EQ(12u, g.getValueBlockCapacity());
    g.setParameter<float>(g.getId("c"), 0u, 3.0f);

    // Removing b leaves a hole at bytes 4 to 7 and moves nothing: c stays at 8 with its value, d
    // goes to 12 instead of filling the hole, and the block doubles from 12 to 24.
    EXPECT_TRUE(g.remove(g.getId("b")));
    EXPECT_FALSE(g.isPackable());
    const u16 d = g.addParameter("d", ESPT_FOG_DENSITY, ESPVT_FLOAT, 1, 255);
    EXPECT_EQ(12u, g.getParameterDef(d)->Offset); // new values go to the end
    EXPECT_EQ(24u, g.getValueBlockCapacity());
    g.pack();
    EXPECT_EQ(24u, g.getValueBlockCapacity()); // never packed again
    float c = 0;
    g.getParameter<float>(g.getId("c"), 0u, c);
    EXPECT_EQ(3.0f, c);
    EXPECT_EQ(8u, g.getParameterDef(g.getId("c"))->Offset);
}

TEST(MaterialGlobalParameters, GrabbedParametersStay)
{
    test::SInstalledLogger log;
    CGlobalMaterialParameterManager g(nullptr);
    const u16 a = g.addParameter("a", ESPT_FOG_DENSITY, ESPVT_FLOAT, 1, 255);
    g.addParameter("b", ESPT_FOG_DENSITY, ESPVT_FLOAT, 1, 255);
    g.addParameter("c", ESPT_FOG_DENSITY, ESPVT_FLOAT, 1, 255);
    // A new parameter starts with a use count of 1. The grab makes it 2, and as long as it is
    // above 1 both remove and removeAll leave the parameter in place.
    g.grabInternal(a);
    EXPECT_FALSE(g.remove(a));
    EXPECT_EQ(2, g.removeAll());
    EXPECT_EQ(1, g.size());
    g.dropInternal(a);
    // Ids that name nothing are ignored, and a count never drops below 1.
    g.grabInternal(0x4000);
    g.dropInternal(0x4000);
    g.dropInternal(a);
    EXPECT_EQ(1u, g.getUseCount(a));
    // One line covers the whole test, so the parameter skipped by removeAll and the calls with an
    // unknown id do not each log their own.
    ASSERT_EQ(1u, log.Logger.Lines.size());
    EXPECT_TRUE(g.remove(a));
}

TEST(MaterialGlobalParameters, RemovalReleasesReferencesAndAReusedIdStartsEmpty)
{
    intrusive_ptr<CLight> light = CLight::allocate(nullptr);
    CGlobalMaterialParameterManager g(nullptr);
    const u16 first = g.addParameter("first", ESPT_LIGHT, ESPVT_LIGHT, 2, 0);
    const u16 matrix = g.addParameter("matrix", ESPT_CONSTANT, ESPVT_FLOAT4X4, 1, 255);
    core::matrix4 m;
    m.setTranslation(core::vector3df(1.0f, 2.0f, 3.0f));
    ASSERT_TRUE(g.setParameter(matrix, 0u, m));
    const intrusive_ptr<CLight> pair[2] = {light, light};
    ASSERT_TRUE(g.setParameter<intrusive_ptr<CLight>>(first, pair, 0));
    EXPECT_EQ(5u, light->ReferenceCounter); // ours, the pair's two, the table's two

    EXPECT_TRUE(g.remove(first));
    // Removing the two-element array releases both of its references: 5 - 2 = 3.
    EXPECT_EQ(3u, light->ReferenceCounter);
    // The freed id goes to the next parameter, with its own storage at the end of the block.
    const u16 again = g.addParameter("again", ESPT_LIGHT, ESPVT_LIGHT, 1, 0);
    EXPECT_EQ(first, again);
    // Starts with the light instead of null, so that a null afterwards proves that the read wrote
    // to it. Overwriting it gives its extra reference back, so storing the light again makes 3 + 1
    // = 4.
    intrusive_ptr<CLight> read(light);
    EXPECT_TRUE(g.getParameter<intrusive_ptr<CLight>>(again, 0u, read));
    EXPECT_EQ(nullptr, read.get());
    core::matrix4 back;
    EXPECT_TRUE(g.getParameter(matrix, 0u, back));
    // The matrix was set before its neighbour was removed and the id reused, and its value must
    // come through both unchanged.
    EXPECT_EQ(m, back);
    g.setParameter<intrusive_ptr<CLight>>(again, 0u, light);
    EXPECT_EQ(4u, light->ReferenceCounter);
    EXPECT_EQ(2, g.removeAll());
    EXPECT_EQ(3u, light->ReferenceCounter);
}

TEST(MaterialGlobalParameters, DriverRegistersTheStandardParameters)
{
    intrusive_ptr<CNullDriver> driver(new CNullDriver(static_cast<IDevice*>(nullptr)), false);
    CGlobalMaterialParameterManager& g = *driver->getGlobalMaterialParameterManager();
    const u16 light = g.getId("DynamicLight0");
    ASSERT_NE(0xFFFF, light);
    EXPECT_EQ(ESPVT_LIGHT, g.getParameterDef(light)->ValueType);
    EXPECT_EQ(0u, g.getParameterDef(light)->Offset);
    const u16 fog = driver->getFogColorID(2);
    EXPECT_EQ(fog, g.getId("FogColor2"));
    // The three ids of a fog are consecutive and in this order; code that computes start/end as
    // the colour's id plus 2 depends on it.
    EXPECT_EQ(fog + 1, g.getId("FogDensity2"));
    EXPECT_EQ(fog + 2, g.getId("FogStartEnd2"));
    SColor colour;
    g.getParameter<SColor>(fog, 0u, colour);
    EXPECT_EQ(SColor(255, 0, 128, 255), colour);
    const u16 extra = g.addParameter("Extra", ESPT_CONSTANT, ESPVT_FLOAT, 1, 255);
    EXPECT_EQ(1, g.removeAll()); // the standard ones are grabbed by the driver
    EXPECT_EQ(0xFFFF, g.getId("Extra"));
    (void)extra;
    driver->clearImplementationDependentData();
}

// Definitions are written and read in name order, not in the order of adding: alpha was added
// second but becomes Param_0 and then id 0. Ids can therefore change in a round trip, and
// parameters have to be looked up by name afterwards.
TEST(MaterialGlobalParameters, AttributeFormRecreatesTheDefinitions)
{
    CGlobalMaterialParameterManager g(nullptr);
    g.addParameter("zeta", ESPT_FOG_COLOR, ESPVT_COLOR, 1, 3);
    g.addParameter("alpha", ESPT_CONSTANT, ESPVT_FLOAT3, 2, 4);
    g.setParameter<SColor>(g.getId("zeta"), 0u, SColor(1, 2, 3, 4));
    intrusive_ptr<io::CAttributes> a(new io::CAttributes(), false);
    g.serializeAttributes(a.get(), nullptr);
    // Each push enters a nested group and needs its own pop. Both are undone below, so that
    // deserializeAttributes starts at the level where serializeAttributes wrote.
    a->push("Definitions");
    EXPECT_EQ(2, a->getInt("ParameterCount"));
    a->push("Param_0");
    EXPECT_EQ("alpha", a->getString("Name")); // name order
    EXPECT_STREQ("float3", a->getEnum("ValueType"));
    a->pop();
    a->pop();

    CGlobalMaterialParameterManager read(nullptr);
    read.deserializeAttributes(a.get(), nullptr);
    ASSERT_EQ(2, read.size());
    EXPECT_EQ(0, read.getId("alpha")); // ids in name order
    const SShaderParameterDef* zeta = read.getParameterDef(read.getId("zeta"));
    ASSERT_NE(nullptr, zeta);
    EXPECT_EQ(ESPT_FOG_COLOR, zeta->Type);
    // zeta was added with sub-id 3 but has 255 after reading, so the sub-id does not come through
    // the round trip.
    EXPECT_EQ(255, zeta->SubID);
    EXPECT_EQ(2u, read.getParameterDef(0)->ArraySize);
    SColor colour;
    read.getParameter<SColor>(read.getId("zeta"), 0u, colour);
    EXPECT_EQ(SColor(1, 2, 3, 4), colour);
}

} // namespace

// Counts in the attribute form are bounded by what it holds: a parameter count past the
// definitions present and an array size past the stored values size nothing by themselves.
namespace {

// The stored counts are raised far past the data: 1000000 parameters where one definition exists,
// and 0x7fffffff elements where two values are stored. Reading must still arrive at 1 and 2.
TEST(MaterialGlobalParameters, AttributeFormCountsAreBoundedByTheAttributesPresent)
{
    CGlobalMaterialParameterManager g(nullptr);
    g.addParameter("alpha", ESPT_CONSTANT, ESPVT_FLOAT3, 2, 4);
    intrusive_ptr<io::CAttributes> a(new io::CAttributes(), false);
    g.serializeAttributes(a.get(), nullptr);
    a->push("Definitions");
    a->setAttribute("ParameterCount", 1000000);
    a->push("Param_0");
    a->setAttribute("ArraySize", 0x7fffffff);
    a->pop();
    a->pop();

    CGlobalMaterialParameterManager read(nullptr);
    read.deserializeAttributes(a.get(), nullptr);
    ASSERT_EQ(1, read.size());
    EXPECT_EQ(2u, read.getParameterDef(0)->ArraySize);
}

} // namespace
