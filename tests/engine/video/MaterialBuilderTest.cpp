// Building material renderers on the null driver: names, techniques, passes, parameters,
// bindings by hand and by semantic, deduction, numbering and flattening, and the fallbacks.
#include "MaterialTestShaders.h"
#include "engine/video/CGlobalMaterialParameterManager.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/core/IDevice.h"
#include "engine/video/CGLSLShader.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/COpenGLES2Driver.h"
#include "tests/engine/core/RecordingLogger.h"
#include "tests/support/GLTestContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace vantry;
using namespace vantry::video;
using test::SShaderParam;

// Members are built from top to bottom and destroyed in reverse, and the order matters: the logger
// has to be in place for what the driver logs, and M and G are fetched through Driver. Tests drive
// the builder through M in a fixed sequence: beginMaterialRenderer, beginTechnique, addRenderPass,
// endTechnique, then endMaterialRenderer, which gives the id that renderer() looks up.
struct SBuilder
{
    test::SInstalledLogger Log;
    // The false makes the pointer take over the reference that comes with new; adding another
    // would keep the driver alive after the builder has gone.
    intrusive_ptr<CNullDriver> Driver{new CNullDriver(static_cast<IDevice*>(nullptr)), false};
    CMaterialRendererManager& M = *Driver->getMaterialRendererManager();
    CGlobalMaterialParameterManager& G = *Driver->getGlobalMaterialParameterManager();
    detail::renderpass::SRenderState State;
    detail::material::SRenderState MaterialState;

    // The body runs before the members are destroyed, so the driver clears its data while it and
    // the logger still exist. Shaders and renderers that a test declares after its SBuilder have
    // dropped their references by then.
    ~SBuilder() { Driver->clearImplementationDependentData(); }

    // Matches whole lines, so the expected text must be complete. The level of a message is not
    // looked at and has to be checked through Log.Logger.Levels.
    bool logged(const std::string& line) const
    {
        return std::find(Log.Logger.Lines.begin(), Log.Logger.Lines.end(), line) !=
               Log.Logger.Lines.end();
    }
    // Lines and Levels run in parallel, so both are emptied; clearing one alone would break checks
    // that pair Lines[0] with Levels[0].
    void clearLog()
    {
        Log.Logger.Lines.clear();
        Log.Logger.Levels.clear();
    }
    // A renderer of one technique of one pass with this shader, bound by semantic.
    u16 build(const char* name, const intrusive_ptr<IShader>& shader, u16 materialLights = 0)
    {
        // The result is ignored, so a test must pass a name it has not used before: after a
        // refused begin, endMaterialRenderer gives the id of the renderer that already has the
        // name.
        M.beginMaterialRenderer(name, true);
        M.beginTechnique("main", true);
        M.addRenderPass(intrusive_ptr<const IShader>(shader), State, MaterialState);
        // The true asks for binding by semantic: shader parameters are matched to globals, lights
        // or material parameters by their type and sub-id. Tests that call bindParameter
        // themselves pass false.
        M.endTechnique(true, materialLights);
        return M.endMaterialRenderer();
    }
    // Hands out a reference without adding to the count, which the check for a reference count of
    // 1 in NewAndSharedInstances depends on. A test that must keep a renderer alive has to copy
    // the pointer.
    const intrusive_ptr<CMaterialRenderer>& renderer(u16 id) const { return M.get(id); }
};

TEST(MaterialBuilder, ExactNamesAndGeneratedSuffixes)
{
    SBuilder b;
    const u16 first = b.M.createPinkWireFrameMaterialRenderer("M")->getID();
    EXPECT_FALSE(b.M.beginMaterialRenderer("M", true));
    EXPECT_TRUE(b.logged("Material renderer name exists already: M"));
    // The refused begin still points the manager at the renderer that owns the name, so ending at
    // once gives its id.
    EXPECT_EQ(first, b.M.endMaterialRenderer());

    // With false the name is only a base: "M" is taken, so a letter is appended and the renderer
    // becomes "MA". The null technique name below is generated too.
    ASSERT_TRUE(b.M.beginMaterialRenderer("M", false));
    b.M.beginTechnique(nullptr, false);
    b.M.createPinkWireFrameRenderPass();
    b.M.endTechnique(false, 0);
    EXPECT_STREQ("MA", b.renderer(b.M.endMaterialRenderer())->getName());

    // Takes "MB" to "MZ", which with "MA" uses up the 26 one-letter suffixes and forces the next
    // name to two letters, "MAA".
    for (char c = 'B'; c <= 'Z'; ++c)
        b.M.createPinkWireFrameMaterialRenderer((std::string("M") + c).c_str());
    ASSERT_TRUE(b.M.beginMaterialRenderer("M", false));
    // No technique is added, yet the renderer is registered under its name, so "MAA" counts as
    // taken in the next step.
    EXPECT_STREQ("MAA", b.renderer(b.M.endMaterialRenderer())->getName());
    for (char c = 'B'; c <= 'Z'; ++c)
        b.M.createPinkWireFrameMaterialRenderer((std::string("MA") + c).c_str());
    ASSERT_TRUE(b.M.beginMaterialRenderer("M", false));
    // With "MAA" to "MAZ" gone as well, the next name is "MBAA". The test fixes this exact
    // sequence.
    EXPECT_STREQ("MBAA", b.renderer(b.M.endMaterialRenderer())->getName());

    // A base name too long for the name buffer is refused instead of overflowing it.
    const std::string longName(1100, 'x');
    // Registers the long name itself first, so that the call with false below meets a taken base
    // name and has to generate another.
    b.M.createPinkWireFrameMaterialRenderer(longName.c_str());
    b.clearLog();
    EXPECT_FALSE(b.M.beginMaterialRenderer(longName.c_str(), false));
    EXPECT_TRUE(b.logged("Could not generate a unique material name"));
}

TEST(MaterialBuilder, TechniqueRulesAndLimits)
{
    SBuilder b;
    // A technique belongs to the renderer in construction; with none begun the call is refused and
    // logged.
    EXPECT_FALSE(b.M.beginTechnique("t", true));
    EXPECT_TRUE(b.logged("Trying to create a technique with no renderer in construction"));
    ASSERT_TRUE(b.M.beginMaterialRenderer("limits", true));
    // An empty name is an error even with false. A null name, as in the loop below, is what asks
    // for a generated one.
    EXPECT_FALSE(b.M.beginTechnique("", false));
    EXPECT_TRUE(b.logged("Empty technique name"));
    // A technique without passes leaves no trace.
    ASSERT_TRUE(b.M.beginTechnique("empty", true));
    EXPECT_EQ(nullptr, b.M.endTechnique(false, 0));
    EXPECT_EQ(nullptr, b.M.getTechniqueID("empty"));
    // The first generated name is plain "Technique", then come "TechniqueA" to "TechniqueG", which
    // makes 1 + 7 = 8. That eight fit also shows that the dropped "empty" technique used no slot.
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(b.M.beginTechnique(nullptr, false)) << i;
        b.M.createPinkWireFrameRenderPass();
        ASSERT_NE(nullptr, b.M.endTechnique(false, 0)) << i;
    }
    EXPECT_NE(nullptr, b.M.getTechniqueID("Technique"));
    EXPECT_NE(nullptr, b.M.getTechniqueID("TechniqueG"));
    b.clearLog();
    EXPECT_FALSE(b.M.beginTechnique("ninth", true));
    ASSERT_EQ(1u, b.Log.Logger.Lines.size());
    EXPECT_EQ("creating material renderer limits: can not add technique ninth, maximum number of "
              "techniques reached (8)",
              b.Log.Logger.Lines[0]);
    EXPECT_EQ(5, b.Log.Logger.Levels[0]);
    // Refusing the ninth does not spoil the construction: the renderer can still be ended and
    // keeps the eight accepted techniques.
    EXPECT_EQ(8, b.renderer(b.M.endMaterialRenderer())->getTechniqueCount());
}

TEST(MaterialBuilder, MissingShadersGivePinkPassesAndEmptyRenderersAPinkTechnique)
{
    SBuilder b;
    ASSERT_TRUE(b.M.beginMaterialRenderer("r", true));
    b.M.beginTechnique("t", true);
    // False means that the requested shader was not used, not that the pass is missing: a pink
    // pass goes in instead. The overload by name does the same, hence the two passes counted
    // below.
    EXPECT_FALSE(b.M.addRenderPass(intrusive_ptr<const IShader>(), b.State, b.MaterialState));
    EXPECT_FALSE(b.M.addRenderPass("no such shader", b.State, b.MaterialState));
    EXPECT_TRUE(b.logged("could not find shader"));
    b.M.endTechnique(false, 0);
    const intrusive_ptr<CMaterialRenderer>& r = b.renderer(b.M.endMaterialRenderer());
    ASSERT_EQ(2, r->getTechnique(0).PassCount);
    EXPECT_STREQ("Pink Bad Shader", r->getPass(0, 1).Shader->getName().c_str());
    EXPECT_EQ(u32(EPM_LINE), r->getPass(0, 0).RenderState.getPolygonModeFront());
    // Compares the whole state word, so a change to any bit of the pink pass's state held there
    // shows up here.
    EXPECT_EQ(0x00185007u, r->getPass(0, 0).RenderState.Word1);

    ASSERT_TRUE(b.M.beginMaterialRenderer("nothing", true));
    const intrusive_ptr<CMaterialRenderer>& empty = b.renderer(b.M.endMaterialRenderer());
    ASSERT_EQ(1, empty->getTechniqueCount());
    // A renderer ended without techniques gets one of this name with a single pink pass, so
    // technique 0 and pass 0 exist for code that indexes them. The pink renderer below uses
    // "invalid" without the asterisks.
    EXPECT_EQ(0, empty->getTechniqueID("**invalid**"));
    EXPECT_EQ(1, empty->getTechnique(0).PassCount);

    // The pink renderer is one renderer, with the technique "invalid".
    intrusive_ptr<CMaterialRenderer> pink =
        b.M.createPinkWireFrameMaterialRenderer("Material PinkWireFrame");
    EXPECT_EQ(pink, b.M.createPinkWireFrameMaterialRenderer("Material PinkWireFrame"));
    EXPECT_EQ(0, pink->getTechniqueID("invalid"));
}

TEST(MaterialBuilder, ParametersMaterialsCannotHold)
{
    SBuilder b;
    // Parameters also need a renderer in construction; before one is begun the result is null.
    EXPECT_EQ(nullptr, b.M.addParameterInternal(core::SSharedString("x"), ESPT_CONSTANT,
                                                ESPVT_FLOAT, 1, false));
    ASSERT_TRUE(b.M.beginMaterialRenderer("r", true));
    struct SCase { unsigned type; unsigned valueType; const char* line; };
    // Types are kept as unsigned and cast at the call, so plain numbers can stand beside
    // enumerators. The last two rows test the texture rule from both sides: a texture type with a
    // float value, and a colour type with a sampler value.
    const SCase cases[] = {
        {20, ESPVT_FLOAT4, "Light parameter subtypes not allowed in materials, only in shaders."},
        {40, ESPVT_FLOAT4X4, "Can not add automatic parameters to materials."},
        {32, ESPVT_FLOAT4, "Can not add automatically bound parameters to materials."},
        {ESPT_TEXTURE, ESPVT_FLOAT, "texture parameter type and value type mismatch"},
        {ESPT_COLOR, ESPVT_SAMPLER2D, "texture parameter type and value type mismatch"},
    };
    for (const SCase& c : cases) {
        // Without this the last row could pass on the message of the row before it, since both
        // expect the same text.
        b.clearLog();
        EXPECT_EQ(nullptr, b.M.addParameterInternal(core::SSharedString("p"),
                                                    E_SHADER_PARAMETER_TYPE(c.type),
                                                    E_SHADER_PARAMETER_VALUE_TYPE(c.valueType), 1,
                                                    false))
            << c.type;
        EXPECT_TRUE(b.logged(c.line)) << c.line;
    }
    STemporaryID x = b.M.addParameterInternal(core::SSharedString("x"), ESPT_COLOR, ESPVT_COLOR,
                                              1, true);
    ASSERT_NE(nullptr, x);
    // With the last argument false a known name gives back the existing id, although type, value
    // type and array size differ here. With true, as below, even an identical definition is
    // refused as a duplicate.
    EXPECT_EQ(x, b.M.addParameterInternal(core::SSharedString("x"), ESPT_SHININESS, ESPVT_FLOAT,
                                          2, false));
    EXPECT_EQ(nullptr, b.M.addParameterInternal(core::SSharedString("x"), ESPT_COLOR,
                                                ESPVT_COLOR, 1, true));
    EXPECT_TRUE(b.logged("Duplicate parameter name : x"));
    b.M.endMaterialRenderer();
}

// ESPT_UNKNOWN, ESPVT_UNKNOWN and 0xFFFFFFFF stand for a type, value type and array size to be
// taken from the shader parameter that the material parameter is bound to. The definition is read
// after endMaterialRenderer, when the gaps have been filled.
TEST(MaterialBuilder, DeducesUnknownPropertiesAndDropsUnusedParameters)
{
    SBuilder b;
    // The fields are name, type, value type, array size and sub-id, in this order.
    intrusive_ptr<IShader> s = test::addShader(b.Driver.get(), "s",
                                               {{"tint", ESPT_DIFFUSE_COLOR, ESPVT_FLOAT4, 1, 255},
                                                {"wvp", 38, ESPVT_FLOAT4X4, 1, 255}});
    ASSERT_TRUE(b.M.beginMaterialRenderer("deduced", true));
    b.M.beginTechnique("t", true);
    b.M.addRenderPass(intrusive_ptr<const IShader>(s), b.State, b.MaterialState);
    // False leaves semantic binding out, so the bindParameter calls below are the source of the
    // bindings and "unused" has none.
    STemporaryID technique = b.M.endTechnique(false, 0);
    STemporaryID tint = b.M.addParameterInternal(core::SSharedString("myTint"), ESPT_UNKNOWN,
                                                 ESPVT_UNKNOWN, 0xFFFFFFFF, true);
    b.M.addParameterInternal(core::SSharedString("unused"), ESPT_COLOR, ESPVT_COLOR, 1, true);
    const u16 index = s->getParameterID(ESPT_DIFFUSE_COLOR, ESS_VERTEX, 0);
    EXPECT_TRUE(b.M.bindParameter(tint, ESPT_UNKNOWN, technique, 0, index, ESS_VERTEX));
    // The technique has one pass, so pass 3 does not exist. The refusal leaves the good binding to
    // pass 0 in place.
    EXPECT_FALSE(b.M.bindParameter(tint, ESPT_UNKNOWN, technique, 3, index, ESS_VERTEX));
    EXPECT_TRUE(b.logged("invalid pass"));
    const intrusive_ptr<CMaterialRenderer>& r = b.renderer(b.M.endMaterialRenderer());
    // "unused" was bound to nothing, so it is dropped, and "myTint" gets index 0, the value the
    // pass table holds for the shader's tint.
    ASSERT_EQ(1, r->getParameterDefCount());
    const SShaderParameterDef* d = r->getParameterDef(0);
    EXPECT_STREQ("myTint", d->Name.c_str());
    EXPECT_EQ(ESPT_DIFFUSE_COLOR, d->Type);
    EXPECT_EQ(ESPVT_FLOAT4, d->ValueType);
    EXPECT_EQ(1u, d->ArraySize);
    EXPECT_EQ(0, r->getPass(0, 0).ParameterIds[0]);
}

// The material parameter k leaves its value type open and is bound to a float4 in pass 0 and to a
// float in pass 1. The two disagree, so the conflict is logged, the type from the first binding is
// kept and the renderer is still built.
TEST(MaterialBuilder, AmbiguousDeductionKeepsTheFirstShader)
{
    SBuilder b;
    intrusive_ptr<IShader> s1 = test::addShader(b.Driver.get(), "s1",
                                                {{"k", ESPT_CONSTANT, ESPVT_FLOAT4, 1, 255}});
    intrusive_ptr<IShader> s2 = test::addShader(b.Driver.get(), "s2",
                                                {{"k", ESPT_CONSTANT, ESPVT_FLOAT, 1, 255}});
    ASSERT_TRUE(b.M.beginMaterialRenderer("ambiguous", true));
    b.M.beginTechnique("t", true);
    b.M.addRenderPass(intrusive_ptr<const IShader>(s1), b.State, b.MaterialState);
    b.M.addRenderPass(intrusive_ptr<const IShader>(s2), b.State, b.MaterialState);
    STemporaryID technique = b.M.endTechnique(false, 0);
    STemporaryID k = b.M.addParameterInternal(core::SSharedString("k"), ESPT_CONSTANT,
                                              ESPVT_UNKNOWN, 1, true);
    b.M.bindParameter(k, ESPT_CONSTANT, technique, 0, 0, ESS_VERTEX);
    b.M.bindParameter(k, ESPT_CONSTANT, technique, 1, 0, ESS_VERTEX);
    const intrusive_ptr<CMaterialRenderer>& r = b.renderer(b.M.endMaterialRenderer());
    EXPECT_TRUE(b.logged("parameter value type deduction ambiguous"));
    EXPECT_EQ(ESPVT_FLOAT4, r->getParameterDef(0)->ValueType);
}

// Entries in ParameterIds take three forms: 0x8000 combined with an id for a global, a plain index
// for a parameter of the material, and 0xFFFF for unbound. A global with id 5, for example, is
// stored as 0x8005. Since 0xFFFF has the top bit set too, code that reads the table must test for
// unbound before it tests for global.
TEST(MaterialBuilder, BindsGlobalsByIdAndFlagsThemInTheTable)
{
    SBuilder b;
    intrusive_ptr<IShader> s = test::addShader(
        b.Driver.get(), "globals",
        {{"SceneAmbientLight", ESPT_SCENE_AMBIENT_LIGHT, ESPVT_COLORF, 1, 255},
         {"FogColor1", ESPT_FOG_COLOR, ESPVT_COLOR, 1, 1},
         {"FogStartEnd1", ESPT_FOG_START_END, ESPVT_FLOAT2, 1, 1},
         {"FogColor7", ESPT_FOG_COLOR, ESPVT_COLOR, 1, 7},
         {"ClipPlane0", ESPT_CLIP_PLANE, ESPVT_FLOAT4, 1, 0},
         {"Shininess", ESPT_SHININESS, ESPVT_FLOAT, 1, 255}});
    const u16 id = b.build("globals", s);
    const intrusive_ptr<CMaterialRenderer>& r = b.renderer(id);
    const u16* ids = r->getPass(0, 0).ParameterIds;
    ASSERT_NE(nullptr, ids);
    EXPECT_EQ(0x8000 | b.Driver->getSceneAmbientLightID(), ids[0]);
    EXPECT_EQ(0x8000 | b.Driver->getFogColorID(1), ids[1]);
    // The ids of a fog's colour, density and start/end follow each other, so start/end is the
    // colour's id plus 2. This sum depends on the order in which the driver registers them.
    EXPECT_EQ(0x8000 | (b.Driver->getFogColorID(1) + 2), ids[2]);
    EXPECT_EQ(0xFFFF, ids[3]); // a fog beyond the four slots stays unbound
    EXPECT_EQ(0xFFFF, ids[4]); // clip planes are never bound
    EXPECT_EQ(0, ids[5]);      // the material's own parameter, by its final index
    EXPECT_STREQ("Shininess", r->getParameterDef(0)->Name.c_str());
    EXPECT_TRUE(b.logged("FogColor7: fog index beyond the driver's four fogs, parameter left "
                         "unbound"));
    // Six shader parameters less the two left unbound: ambient light, fog colour, fog start/end
    // and shininess.
    EXPECT_EQ(4, r->getPass(0, 0).BindingCount);
    // The renderer holds one use of each bound global; it gives them back when it goes.
    const u16 ambient = b.Driver->getSceneAmbientLightID();
    const u32 uses = b.G.getUseCount(ambient);
    // Nothing else holds the renderer, so removal destroys it, and r and ids must not be read
    // after this line.
    b.M.remove(id, true);
    EXPECT_EQ(uses - 1, b.G.getUseCount(ambient));
}

// The same shader is built with one material light and then with none, so the difference between
// the two tables comes from that number alone.
TEST(MaterialBuilder, LightsBindMaterialLightsThenDynamicLights)
{
    SBuilder b;
    intrusive_ptr<IShader> s = test::addShader(
        b.Driver.get(), "lights",
        {{"Light0Position", ESPT_LIGHT_POSITION, ESPVT_FLOAT4, 1, 0},
         {"Light0Color", ESPT_LIGHT_DIFFUSE_COLOR, ESPVT_FLOAT4, 1, 0},
         {"Light1Position", ESPT_LIGHT_POSITION, ESPVT_FLOAT4, 1, 1},
         {"Light2Position", ESPT_LIGHT_POSITION, ESPVT_FLOAT4, 1, 2}});
    const u16 dynamicLight = b.G.getId("DynamicLight0");
    {
        // One material light: the first light parameter makes "light0"; every later one binds
        // a dynamic light, even one of that same light.
        const intrusive_ptr<CMaterialRenderer>& r = b.renderer(b.build("one", s, 1));
        const u16* ids = r->getPass(0, 0).ParameterIds;
        ASSERT_EQ(1, r->getParameterDefCount());
        EXPECT_STREQ("light0", r->getParameterDef(0)->Name.c_str());
        EXPECT_EQ(ESPT_LIGHT, r->getParameterDef(0)->Type);
        EXPECT_EQ(ESPVT_LIGHT, r->getParameterDef(0)->ValueType);
        EXPECT_EQ(0, ids[0]);
        EXPECT_EQ(0x8000 | dynamicLight, ids[1]); // sub-id 0 is below the material's lights
        // Sub-id 1 is the first past the single material light and gets the dynamic light. Sub-id
        // 2 would need a second dynamic light and falls back to the same entry with a message.
        EXPECT_EQ(0x8000 | dynamicLight, ids[2]);
        EXPECT_EQ(0x8000 | dynamicLight, ids[3]); // beyond the driver's one dynamic light
        EXPECT_TRUE(b.logged("Light0Color: binding dynamic light with ID value less than IDs of "
                             "lights in material instance"));
        EXPECT_TRUE(b.logged("Light2Position: light ID exceeds max dynamic light count"));
        // One light is counted, although four shader parameters are bound to lights.
        EXPECT_EQ(1, r->getBindedLightCount(0, 0));
    }
    {
        const intrusive_ptr<CMaterialRenderer>& r = b.renderer(b.build("none", s, 0));
        // Without material lights no definition is made, and even Light0Position goes straight to
        // the dynamic light.
        EXPECT_EQ(0, r->getParameterDefCount());
        EXPECT_EQ(0x8000 | dynamicLight, r->getPass(0, 0).ParameterIds[0]);
    }
}

// Sampler1 stands before Sampler0, so the expected indices 0 and 1 follow the shader's order and
// not the sub-ids. The bias of sub-id 1 finds the texture with the same sub-id and takes its index
// 0 without adding a definition, so four shader parameters give two.
TEST(MaterialBuilder, TextureBiasSharesItsTexturesEntry)
{
    SBuilder b;
    intrusive_ptr<IShader> s = test::addShader(
        b.Driver.get(), "textured",
        {{"Sampler1", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1, 1},
         {"Sampler0", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1, 0},
         {"sampler_bias1", ESPT_TEXTURE_BIAS, ESPVT_FLOAT, 1, 1},
         {"sampler_bias5", ESPT_TEXTURE_BIAS, ESPVT_FLOAT, 1, 5}});
    const intrusive_ptr<CMaterialRenderer>& r = b.renderer(b.build("biased", s));
    const u16* ids = r->getPass(0, 0).ParameterIds;
    EXPECT_EQ(0, ids[0]);
    EXPECT_EQ(1, ids[1]);
    EXPECT_EQ(ids[0], ids[2]);
    EXPECT_EQ(0xFFFF, ids[3]); // no texture of sub-id 5
    EXPECT_EQ(2, r->getParameterDefCount());
    // The indirect count is read with a material of the renderer allocated. The bias of sub-id 5
    // is unbound and is not part of the 3.
    intrusive_ptr<CMaterial> m = CMaterial::allocate(r, nullptr, 0);
    EXPECT_EQ(3, r->getPass(0, 0).IndirectCount); // both textures and the bias
}

TEST(MaterialBuilder, BindingChecksRefuseMismatches)
{
    SBuilder b;
    intrusive_ptr<IShader> s = test::addShader(
        b.Driver.get(), "checks",
        {{"tex", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1, 0},
         {"weights", ESPT_CONSTANT, ESPVT_FLOAT, 4, 255},
         {"DiffuseColor", ESPT_DIFFUSE_COLOR, ESPVT_FLOAT4, 1, 255}});
    ASSERT_TRUE(b.M.beginMaterialRenderer("checks", true));
    b.M.beginTechnique("t", true);
    b.M.addRenderPass(intrusive_ptr<const IShader>(s), b.State, b.MaterialState);
    STemporaryID t = b.M.endTechnique(false, 0);
    STemporaryID colour = b.M.addParameterInternal(core::SSharedString("colour"), ESPT_COLOR,
                                                   ESPVT_COLOR, 1, true);
    STemporaryID weights = b.M.addParameterInternal(core::SSharedString("weights"), ESPT_CONSTANT,
                                                    ESPVT_FLOAT, 3, true);
    STemporaryID vec = b.M.addParameterInternal(core::SSharedString("vec"), ESPT_CONSTANT,
                                                ESPVT_INT2, 1, true);
    struct SCase { STemporaryID parameter; unsigned type; u16 index; const char* line; };
    // Shader indices are 0 for tex, 1 for weights and 2 for DiffuseColor, so 9 is out of range.
    // Rows with several mismatches also fix the order of the checks. Binding colour to weights
    // differs in type and value type, and the type is reported. Binding vec to weights differs in
    // value type (int2 against float) and size (1 against 4), and the value type is reported. The
    // size message needs a parameter that agrees in the rest: 3 elements against 4.
    const SCase cases[] = {
        {colour, ESPT_COLOR, 9, "invalid shader parameter id"},
        {colour, ESPT_COLOR, 0, "texture parameter type mismatch"},
        {colour, ESPT_SHININESS, 2, "invalid subtype"},
        {colour, ESPT_COLOR, 1, "subtype mismatch with shader parameter type"},
        {weights, ESPT_CONSTANT, 1, "parameter array size mismatch"},
        {vec, ESPT_CONSTANT, 1, "parameter value type mismatch"},
    };
    for (const SCase& c : cases) {
        b.clearLog();
        EXPECT_FALSE(b.M.bindParameter(c.parameter, E_SHADER_PARAMETER_TYPE(c.type), t, 0,
                                       c.index, ESS_VERTEX))
            << c.line;
        EXPECT_TRUE(b.logged(c.line)) << c.line;
    }
    // A guessed semantic gives way to the one asked for.
    EXPECT_TRUE(b.M.bindParameter(colour, ESPT_COLOR, t, 0, 2, ESS_VERTEX));
    // The bind changed the shader itself: its parameter was declared as ESPT_DIFFUSE_COLOR, and
    // other users of the same shader object now see ESPT_COLOR. The value types ESPVT_COLOR and
    // ESPVT_FLOAT4 differ but are accepted as a pair.
    EXPECT_EQ(ESPT_COLOR, s->getStage(ESS_VERTEX).Parameters[2].Type);
    EXPECT_FALSE(b.M.bindGlobalParameter(0x7000, t, 0, 0, ESS_VERTEX));
    EXPECT_TRUE(b.logged("invalid global parameter"));
    b.M.endMaterialRenderer();
}

// A driver kind without a pink shader.
class CNoPinkDriver : public CNullDriver
{
public:
    CNoPinkDriver() : CNullDriver(static_cast<IDevice*>(nullptr)) {}
    // The reported type is the one difference from CNullDriver. With it no pink shader can be had,
    // so the fallback has nothing to put into a pass.
    E_DRIVER_TYPE getDriverType() const override { return EDT_OGLES2; }
};

// A missing shader leads to a pink pass, and that pass needs a shader as well. If this is missing
// too, falling back again would go on without end, so the chain has to stop: the pass is left out,
// technique "t" disappears for want of passes, and the renderer ends with an "**invalid**"
// technique of zero passes.
TEST(MaterialBuilder, WithoutAPinkShaderFallbacksStayEmptyInsteadOfRecursing)
{
    // SBuilder creates a plain CNullDriver, so this test sets up its own logger and driver, in the
    // same order, and has to clear the driver itself at the end.
    test::SInstalledLogger log;
    intrusive_ptr<CNoPinkDriver> driver(new CNoPinkDriver(), false);
    CMaterialRendererManager& m = *driver->getMaterialRendererManager();
    ASSERT_TRUE(m.beginMaterialRenderer("r", true));
    m.beginTechnique("t", true);
    detail::renderpass::SRenderState state;
    EXPECT_FALSE(m.addRenderPass(intrusive_ptr<const IShader>(), state,
                                 detail::material::SRenderState()));
    m.endTechnique(false, 0);
    const intrusive_ptr<CMaterialRenderer>& r = m.get(m.endMaterialRenderer());
    ASSERT_TRUE(r);
    ASSERT_EQ(1, r->getTechniqueCount());
    EXPECT_EQ(0, r->getTechniqueID("**invalid**"));
    EXPECT_EQ(0, r->getTechnique(0).PassCount);
    intrusive_ptr<CMaterialRenderer> pink = m.createPinkWireFrameMaterialRenderer("pink");
    ASSERT_TRUE(pink);
    EXPECT_EQ(0, pink->getTechnique(0).PassCount);
    intrusive_ptr<CMaterial> material = CMaterial::allocate(pink, nullptr, 0);
    // A material can be allocated and hashed without passes, and the low 24 bits of its hash are
    // then 0. The bits above them are masked off and left open.
    EXPECT_EQ(0u, material->getHashCode(0) & 0xFFFFFF);
    // The material and the pink renderer are released first, so that the test holds neither when
    // the driver clears its data.
    material.reset();
    pink.reset();
    driver->clearImplementationDependentData();
}

// --- Registry -------------------------------------------------------------------------------

TEST(MaterialRegistry, BuiltInTypesAreBuiltTogetherAndAgainAfterRemoval)
{
    SBuilder b;
    // Asking for one built-in type builds the whole set, which the loop confirms by finding an id
    // for each type below EMT_COUNT.
    const u16 id0 = b.M.createMaterialRenderer(EMT_UNLIT_NON_TEXTURED);
    ASSERT_NE(0xFFFF, id0);
    for (u16 t = 0; t < EMT_COUNT; ++t)
        EXPECT_NE(0xFFFF, b.M.getBuiltInId(E_MATERIAL_TYPE(t))) << t;
    EXPECT_STREQ("Unlit Non Textured", b.renderer(id0)->getName());
    EXPECT_STREQ("Force Commit Texture",
                 b.renderer(b.M.getBuiltInId(EMT_FORCE_COMMIT_TEXTURE))->getName());
    EXPECT_STREQ("**** TODO ****", b.renderer(b.M.getBuiltInId(EMT_TODO))->getName());
    EXPECT_EQ(id0, b.M.createMaterialRenderer(EMT_UNLIT_NON_TEXTURED));

    // This is a copy of the pointer and not a reference, so it adds the outside use that makes
    // removeUnused spare this renderer. The no-depth renderer has no such holder: it goes, and its
    // type reads 0xFFFF until createMaterialRenderer builds it again.
    intrusive_ptr<CMaterialRenderer> kept = b.renderer(b.M.getBuiltInId(EMT_FORCE_COMMIT_TEXTURE));
    b.Driver->removeUnused();
    EXPECT_EQ(0xFFFF, b.M.getBuiltInId(EMT_UNLIT_NON_TEXTURED_NO_DEPTH));
    EXPECT_NE(0xFFFF, b.M.getBuiltInId(EMT_FORCE_COMMIT_TEXTURE));
    EXPECT_NE(0xFFFF, b.M.createMaterialRenderer(EMT_UNLIT_NON_TEXTURED_NO_DEPTH));
}

TEST(MaterialRegistry, NewAndSharedInstances)
{
    SBuilder b;
    // Two calls give two separate materials, which share one renderer.
    intrusive_ptr<CMaterial> a = b.M.createMaterialInstance(EMT_UNLIT_TEXTURED_BLEND);
    intrusive_ptr<CMaterial> c = b.M.createMaterialInstance(EMT_UNLIT_TEXTURED_BLEND);
    ASSERT_TRUE(a && c);
    EXPECT_NE(a, c);
    EXPECT_EQ(a->getMaterialRenderer(), c->getMaterialRenderer());
    // Both are released here so that they do not count as users of the renderer in the last check.
    a.reset();
    c.reset();

    const u16 id = b.M.createMaterialRenderer(EMT_UNLIT_TEXTURED_BLEND);
    EXPECT_FALSE(b.M.getMaterialInstance(0xFFFF, false));
    // False asks for the renderer's shared instance, true for a separate one. The technique set to
    // 3 on the shared material therefore does not show on the other, which starts at 0.
    intrusive_ptr<CMaterial> shared = b.M.getMaterialInstance(id, false);
    EXPECT_EQ(shared, b.M.getMaterialInstance(id, false));
    shared->setTechnique(3);
    EXPECT_EQ(0, b.M.getMaterialInstance(id, true)->getTechnique());

    b.M.clearUnusedInstance(id); // still held here
    EXPECT_EQ(shared, b.M.getMaterialInstance(id, false));
    shared.reset();
    b.M.clearUnusedInstance(id);
    // One reference is left, the manager's own: the test has released its materials and the shared
    // instance has been cleared.
    EXPECT_EQ(1, b.renderer(id)->getReferenceCount());
}

} // namespace

namespace {

TEST(MaterialBuilder, PinkShaderWithADiffuseColourGetsTheInvalidPinkStuff)
{
    SBuilder b;
    // A pink shader that reads a diffuse colour, registered before any pink pass is made.
    intrusive_ptr<IShader> pinkShader =
        test::addShader(b.Driver.get(), "Pink Bad Shader",
                        {{"DiffuseColor", ESPT_DIFFUSE_COLOR, ESPVT_FLOAT4, 1, 255}});
    // The pink pass takes its shader by the name "Pink Bad Shader", so it finds the one registered
    // above. Its diffuse colour needs a value, and the renderer gets the parameter "invalid pink
    // stuff" to supply it.
    intrusive_ptr<CMaterialRenderer> pink = b.M.createPinkWireFrameMaterialRenderer("pinkish");
    ASSERT_TRUE(pink);
    const u16 id = pink->getParameterID("invalid pink stuff", 0);
    ASSERT_NE(0xFFFF, id);
    EXPECT_EQ(ESPT_DIFFUSE_COLOR, pink->getParameterDef(id)->Type);
    EXPECT_EQ(ESPVT_FLOAT4, pink->getParameterDef(id)->ValueType);
    SColor colour;
    // The value is stored as ESPVT_FLOAT4 and converted to an SColor on reading, so the numbers
    // compared below are the converted ones.
    EXPECT_TRUE(pink->getParameterCvt<SColor>(id, 0u, colour));
    EXPECT_EQ(SColor(204, 76, 127, 255), colour);
    // The plain index, without the 0x8000 flag, shows that the pass reads the material's own
    // parameter and not a global.
    EXPECT_EQ(id, pink->getPass(0, 0).ParameterIds[0]);
    pink.reset();
    pinkShader.reset();
}

} // namespace

namespace {

// Leaves state at two levels: one technique already ended and a second still open with a pass in
// it. The destruction of b at the closing brace is the step being tested, so the renderer must not
// be ended here.
TEST(MaterialBuilder, AManagerGoingMidConstructionReleasesItsState)
{
    SBuilder b;
    intrusive_ptr<IShader> s =
        test::addShader(b.Driver.get(), "s", {{"k", ESPT_CONSTANT, ESPVT_FLOAT4, 1, 255}});
    ASSERT_TRUE(b.M.beginMaterialRenderer("unfinished", true));
    b.M.beginTechnique("done", true);
    b.M.addRenderPass(intrusive_ptr<const IShader>(s), b.State, b.MaterialState);
    b.M.endTechnique(true, 0);
    b.M.beginTechnique("open", true);
    b.M.addRenderPass(intrusive_ptr<const IShader>(s), b.State, b.MaterialState);
    // The name is new, so the refusal comes from the renderer already in construction and not from
    // a duplicate.
    EXPECT_FALSE(b.M.beginMaterialRenderer("another", true));
    EXPECT_TRUE(b.logged("Trying to create a newly material renderer while already creating one"));
    // The driver (and its manager) go with the renderer unfinished; nothing may leak.
}

} // namespace

namespace {

// On the OpenGL ES 2.0 driver the fallback compiles its own pink programs: a pass whose shader
// is missing is drawn as a pink wire frame, not left out.
class MaterialBuilderGL : public testsupport::GLTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the driver lives entirely
        // between the two.
        testsupport::GLTest::SetUp();
        // The device is made with the null driver type. The OpenGL ES 2.0 driver under test is
        // created on it separately and initialised by hand.
        Device = createDevice(EDT_NULL, core::dimension2d<int>(1024, 600), 32, false, false, false,
                              nullptr);
        // A failed assertion here skips the test body, but gtest still calls TearDown, which is
        // why TearDown checks both pointers.
        ASSERT_TRUE(Device);
        Driver.reset(new COpenGLES2Driver(Device), false);
        ASSERT_TRUE(Driver->genericDriverInit(core::dimension2d<int>(1024, 600), false));
    }
    void TearDown() override
    {
        if (Driver)
            Driver->clearImplementationDependentData();
        // The driver was built with the device, so its reference goes before the device is
        // dropped. Device is a plain pointer and needs the explicit drop.
        Driver.reset();
        if (Device)
            Device->drop();
        testsupport::GLTest::TearDown();
    }

    IDevice* Device = nullptr;
    intrusive_ptr<COpenGLES2Driver> Driver;
};

// Two renderers ask for the same missing shader in turn, so that the second round can compare its
// pink shader with that of the first.
TEST_F(MaterialBuilderGL, MissingShadersGiveTheGLSLPinkPassOnTheGLDriver)
{
    CMaterialRendererManager& m = *Driver->getMaterialRendererManager();
    detail::renderpass::SRenderState state;
    const detail::material::SRenderState materialState;
    const char* const names[] = {"first", "second"};
    const IShader* shared = nullptr;
    for (const char* name : names) {
        ASSERT_TRUE(m.beginMaterialRenderer(name, true));
        ASSERT_TRUE(m.beginTechnique("t", true));
        EXPECT_FALSE(m.addRenderPass("no such shader", state, materialState));
        // The pink pass counts as a pass, so the technique is kept and its id returned; a
        // technique left empty would give null here.
        ASSERT_NE(nullptr, m.endTechnique(true, 0)) << name;
        const intrusive_ptr<CMaterialRenderer>& r = m.get(m.endMaterialRenderer());
        ASSERT_TRUE(r) << name;
        ASSERT_EQ(1, r->getTechnique(0).PassCount) << name;
        const SRenderPass& pass = r->getPass(0, 0);
        ASSERT_TRUE(pass.Shader) << name;
        EXPECT_STREQ("Pink Bad Shader", pass.Shader->getName().c_str());
        EXPECT_EQ(u32(EPM_LINE), pass.RenderState.getPolygonModeFront());
        // Linked: the program reads the vertex position and the transform the driver supplies.
        const CGLSLShader* glsl = static_cast<const CGLSLShader*>(pass.Shader.get());
        // The cast above is unchecked and relies on this driver's pink shader being a CGLSLShader.
        EXPECT_TRUE(glsl->isValid());
        EXPECT_NE(0u, glsl->getGLProgram());
        // 0xFFFF, and 0xFF for the attribute below, are the answers for something the program does
        // not have.
        EXPECT_NE(0xFFFF, pass.Shader->getParameterID(ESPT_MODEL_VIEW_PROJECTION_MATRIX,
                                                      ESS_VERTEX, 0));
        EXPECT_NE(0xFF, pass.Shader->getVertexAttributeDefIndex(EVA_POSITION));
        // One pink shader serves every renderer.
        if (shared) {
            // Reached in the second round, because shared is still null in the first.
            EXPECT_EQ(shared, pass.Shader.get());
        }
        shared = pass.Shader.get();
    }
}

} // namespace
