// Material renderers made directly from technique lists, materials of them (values, hash codes,
// ordering, equality, copies, attributes) and per-pass vertex attribute maps.
#include "MaterialTestShaders.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/core/IDevice.h"
#include "engine/core/SSharedString.h"
#include "engine/io/CAttributes.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialVertexAttributeMap.h"
#include "tests/engine/core/RecordingLogger.h"
#include "tools/modelfile/lib/DefaultEffects.h"
#include "tools/modelfile/lib/ModelFileWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace vantry;
using namespace vantry::video;
using detail::material_renderer_manager::STechniqueList;
using test::CMaterialTestShader;

// Builds a renderer from passes given per technique (shader, bindings of its bindable
// parameters) and definitions (name, semantic, value type, array size), laid out in order.
struct SRendererBuilder
{
    // Describes one pass before it is built. Ids[i] is the binding of the shader's i-th bindable
    // parameter, so its order must follow the shader's own parameter order, not the order of
    // Definitions.
    struct SPassSpec
    {
        intrusive_ptr<IShader> Shader;
        // A plain value is an index into Definitions. A value with 0x8000 set names a parameter of
        // the global table, so 0x8000 | 7 means global id 7. An empty list leaves ParameterIds of
        // the pass unset.
        std::vector<u16> Ids;
    };
    struct STechniqueSpec
    {
        const char* Name;
        std::vector<SPassSpec> Passes;
    };

    std::vector<STechniqueSpec> Techniques;
    std::vector<SShaderParameterDef> Definitions;
    // Running end of the value block. It gives the next definition its offset, and its final value
    // is the block size handed to allocate().
    u32 BlockSize = 0;

    // Appends one definition right behind the previous one, with no padding: after one float (4
    // bytes) the next parameter starts at offset 4, even if its slot holds a pointer. The position
    // in Definitions is the parameter id that Ids and the tests use.
    void define(const char* name, unsigned type, unsigned valueType, u32 arraySize = 1)
    {
        SShaderParameterDef d;
        d.Name = name;
        d.Type = u16(type);
        d.ValueType = u8(valueType);
        d.ArraySize = arraySize;
        d.Offset = BlockSize;
        BlockSize += arraySize * detail::SShaderParameterTypeInspection::ValueTypeSize[valueType];
        Definitions.push_back(d);
    }

    // Flattens the nested specifications into the arrays that allocate() takes. The technique
    // list, passes, binding list and definition pointers are locals, so they are valid only during
    // that call.
    intrusive_ptr<CMaterialRenderer> build(const char* name = "renderer")
    {
        STechniqueList list;
        std::vector<std::vector<SRenderPass>> passes(Techniques.size());
        std::vector<u16> bindings;
        for (std::size_t t = 0; t < Techniques.size(); ++t) {
            for (SPassSpec& p : Techniques[t].Passes) {
                SRenderPass pass;
                pass.Shader = p.Shader;
                if (!p.Ids.empty()) {
                    pass.ParameterIds = &p.Ids[0]; // marks a pass with bindings
                    // The bindings of all passes are joined in technique order, then pass order. A
                    // pass with ids {0, 1} followed by one with {2} gives 0, 1, 2, and a pass
                    // without ids adds nothing.
                    bindings.insert(bindings.end(), p.Ids.begin(), p.Ids.end());
                }
                passes[t].push_back(pass);
            }
            list.Entries[t].Name = Techniques[t].Name;
            list.Entries[t].PassCount = u8(passes[t].size());
            // Taken after the last push_back of this technique, since growing the vector could
            // move the passes and leave this pointer dangling.
            list.Entries[t].Passes = passes[t].data();
        }
        list.Count = u8(Techniques.size());
        std::vector<const SShaderParameterDef*> defs;
        for (const SShaderParameterDef& d : Definitions)
            defs.push_back(&d);
        return CMaterialRenderer::allocate(nullptr, 0, name, list, u16(defs.size()), defs.data(),
                                           BlockSize, u16(bindings.size()), bindings.data());
    }
};

// Makes a test shader whose id takes part in hash codes and ordering. The indices of its
// parameters are those after the shader has arranged them, so they can differ from positions in
// params.
intrusive_ptr<IShader> shader(u16 id, std::initializer_list<test::SShaderParam> params)
{
    return intrusive_ptr<IShader>(new CMaterialTestShader(id, "shader", nullptr, params));
}

// --- Renderer ---------------------------------------------------------------------------------

TEST(MaterialRenderer, OrdersBindingsIntoDirectIndirectAndGlobalRuns)
{
    SRendererBuilder b;
    b.define("tex", ESPT_TEXTURE, ESPVT_SAMPLER2D);
    b.define("diffuse", ESPT_DIFFUSE_COLOR, ESPVT_FLOAT4);
    b.define("light", ESPT_LIGHT, ESPVT_LIGHT);
    b.define("shininess", ESPT_SHININESS, ESPVT_FLOAT);
    // The fields are name, semantic, value type, array size and sub-id. With wvp moved to index 0,
    // the others follow as tex 1, diffuse 2, fog 3, lightPos 4 and shininess 5.
    intrusive_ptr<IShader> s = shader(1, {{"tex", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1, 0},
                                          {"diffuse", ESPT_DIFFUSE_COLOR, ESPVT_FLOAT4, 1, 255},
                                          {"fog", ESPT_FOG_DENSITY, ESPVT_FLOAT, 1, 0},
                                          {"lightPos", ESPT_LIGHT_POSITION, ESPVT_FLOAT4, 1, 0},
                                          {"shininess", ESPT_SHININESS, ESPVT_FLOAT, 1, 255},
                                          {"wvp", ESPT_MODEL_VIEW_PROJECTION_MATRIX,
                                           ESPVT_FLOAT4X4, 1, 255}});
    // wvp gets no id here, so the five ids belong to indices 1 to 5: tex to 0, diffuse to 1, fog
    // to global 7, lightPos to 2, shininess to 3.
    b.Techniques.push_back({"main", {{s, {0, 1, 0x8000 | 7, 2, 3}}}});
    intrusive_ptr<CMaterialRenderer> r = b.build();
    const SRenderPass& pass = r->getPass(0, 0);
    ASSERT_EQ(2, pass.DirectCount);
    ASSERT_EQ(2, pass.IndirectCount);
    // The total includes the global run: 2 direct (diffuse, shininess), 2 indirect (tex, lightPos)
    // and 1 global (fog). In the stored global binding the 0x8000 mark is gone, leaving 7.
    ASSERT_EQ(5, pass.BindingCount);
    // Shader parameter indices: the automatic one (wvp) was sorted first.
    const u16 expected[5][2] = {{2, 1}, {5, 3}, {1, 0}, {4, 2}, {3, 7}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(expected[i][0], pass.Bindings[i].ShaderParameter) << i;
        EXPECT_EQ(expected[i][1], pass.Bindings[i].ParameterId) << i;
    }
    EXPECT_EQ(1, pass.Dirty);
    for (u32 i = 0; i < r->getParameterBlockSize(); ++i)
        EXPECT_EQ(0, r->getParameterBlock()[i]);
}

// Looking up a name must not add it to the shared-string heap, or queries for unknown names would
// make the heap grow. The failure values are 255 for a technique and 0xFFFF for a parameter.
TEST(MaterialRenderer, LooksUpWithoutInterning)
{
    SRendererBuilder b;
    b.define("a", ESPT_COLOR, ESPVT_COLOR);
    b.define("b", ESPT_SHININESS, ESPVT_FLOAT);
    b.define("c", ESPT_COLOR, ESPVT_COLOR);
    b.Techniques.push_back({"first", {{shader(1, {}), {}}}});
    b.Techniques.push_back({"second", {{shader(2, {}), {}}}});
    intrusive_ptr<CMaterialRenderer> r = b.build();
    // Measured after the build, because building may itself intern names; what is compared is the
    // effect of the two failed lookups alone.
    const int heap = core::detail::getSharedStringHeapSize();
    EXPECT_EQ(255, r->getTechniqueID("never interned technique name"));
    EXPECT_EQ(0xFFFF, r->getParameterID("never interned parameter name", 0));
    EXPECT_EQ(heap, core::detail::getSharedStringHeapSize());
    EXPECT_EQ(1, r->getTechniqueID("second"));
    EXPECT_EQ(2, r->getParameterID("c", 0));
    EXPECT_EQ(0xFFFF, r->getParameterID("a", 1));
    EXPECT_EQ(0, r->getParameterID(ESPT_COLOR, 0));
    // For a semantic, the second argument counts the parameters that have it. The colours are a
    // (id 0) and c (id 2), so index 1 skips b and finds 2, while index 3 is past the end.
    EXPECT_EQ(2, r->getParameterID(ESPT_COLOR, 1));
    EXPECT_EQ(0xFFFF, r->getParameterID(ESPT_COLOR, 3));
}

TEST(MaterialRenderer, CountsDistinctBoundLightsAndKeepsEqualStatesClean)
{
    SRendererBuilder b;
    b.define("light0", ESPT_LIGHT, ESPVT_LIGHT);
    intrusive_ptr<IShader> s = shader(1, {{"light0Pos", ESPT_LIGHT_POSITION, ESPVT_FLOAT4, 1, 0},
                                          {"light0Dir", ESPT_LIGHT_DIRECTION, ESPVT_FLOAT4, 1, 0}});
    // Both light parameters of the first shader are bound to definition 0, so two bindings count
    // as one light. The second pass binds nothing and counts 0.
    b.Techniques.push_back({"t", {{s, {0, 0}}, {shader(2, {}), {}}}});
    intrusive_ptr<CMaterialRenderer> r = b.build();
    EXPECT_EQ(1, r->getBindedLightCount(0, 0));
    EXPECT_EQ(0, r->getBindedLightCount(0, 1));

    SRenderPass& pass = r->getPass(0, 0);
    pass.Dirty = 0;
    // A default state equals what the pass already holds, so Dirty stays 0. The write below
    // differs in the blend bit and sets it.
    r->setRenderState(0, 0, detail::renderpass::SRenderState());
    EXPECT_EQ(0, pass.Dirty);
    detail::renderpass::SRenderState blended;
    blended.setBlendEnable(1);
    r->setRenderState(0, 0, blended);
    EXPECT_EQ(1, pass.Dirty);
}

TEST(MaterialRenderer, WritesDefaultsAndTechniqueGroups)
{
    SRendererBuilder b;
    b.define("f", ESPT_CONSTANT, ESPVT_FLOAT);
    b.Techniques.push_back({"one", {{shader(1, {}), {}}}});
    b.Techniques.push_back({"two", {{shader(2, {}), {}}}});
    intrusive_ptr<CMaterialRenderer> r = b.build("Named");
    r->setParameter<float>(0, 0u, 2.5f);
    intrusive_ptr<io::CAttributes> a(new io::CAttributes(), false);
    r->serializeAttributes(a.get(), nullptr);
    EXPECT_EQ("Named", a->getString("Name"));
    // push() and pop() move a cursor through the nested groups. The four pops further down leave
    // Render States, Pass 0, two and Techniques, which brings the cursor back to the root before
    // the defaults are opened.
    a->push("Techniques");
    EXPECT_EQ(2u, a->getGroupsCount());
    a->push("two");
    a->push("Pass 0");
    a->push("Render States");
    a->setAttribute("BlendEnable", true);
    a->pop();
    a->pop();
    a->pop();
    a->pop();
    a->push("Parameter Defaults");
    a->push("f");
    a->setAttribute("value", 4.0f);
    a->pop();
    a->pop();
    // Cleared first, because a new pass starts dirty; otherwise the final check could not tell
    // whether reading the attributes had marked it.
    r->getPass(1, 0).Dirty = 0;
    r->deserializeAttributes(a.get(), nullptr);
    float f = 0;
    r->getParameter<float>(0, 0u, f);
    EXPECT_EQ(4.0f, f);
    EXPECT_EQ(1u, r->getPass(1, 0).RenderState.getBlendEnable());
    EXPECT_EQ(1, r->getPass(1, 0).Dirty);
}

// --- Materials --------------------------------------------------------------------------------

TEST(MaterialInstance, HashCodesFollowTheGoldenValues)
{
    {
        // The shader id shows up in the top byte of the code: 0x12 xor 0x34 is 0x26.
        SRendererBuilder b;
        b.Techniques.push_back({"t", {{shader(0x1234, {}), {}}}});
        intrusive_ptr<CMaterial> m = CMaterial::allocate(b.build(), nullptr, 0);
        EXPECT_EQ(0x26u, m->getHashCode(0) >> 24);
    }
    {
        SRendererBuilder b;
        b.define("f", ESPT_CONSTANT, ESPVT_FLOAT);
        b.Techniques.push_back({"t", {{shader(0, {{"f", ESPT_CONSTANT, ESPVT_FLOAT, 1, 255}}),
                                       {0}}}});
        intrusive_ptr<CMaterial> m = CMaterial::allocate(b.build(), nullptr, 0);
        m->setParameter<float>(0, 0u, 1.0f); // bytes 00 00 80 3F
        // The value bytes show up in the lowest byte: 00 xor 00 xor 80 xor 3F is BF.
        EXPECT_EQ(0xBFu, m->getHashCode(0) & 0xFF);
        // The pass of a new renderer is dirty: the source blend factor One went in.
        EXPECT_EQ(0x100u, m->getHashCode(0) & 0xF00);
    }
    {
        SRendererBuilder b;
        b.define("m", ESPT_TEXTURE_MATRIX, ESPVT_FLOAT4X4);
        b.Techniques.push_back(
            {"t", {{shader(0, {{"m", ESPT_TEXTURE_MATRIX, ESPVT_FLOAT4X4, 1, 255}}), {0}}}});
        intrusive_ptr<CMaterial> m = CMaterial::allocate(b.build(), nullptr, 0);
        EXPECT_EQ(0x71u, m->getHashCode(0) & 0xFF); // the identity stands for the empty slot
    }
    {
        SRendererBuilder b;
        b.Techniques.push_back({"t", {{shader(1, {}), {}}, {shader(2, {}), {}}}});
        intrusive_ptr<CMaterial> m = CMaterial::allocate(b.build(), nullptr, 0);
        // A technique with two passes gets the fixed code 0xFFFFFFFF here, whatever its shaders
        // are.
        EXPECT_EQ(0xFFFFFFFFu, m->getHashCode(0));
    }
}

// One renderer of a float, a float4x4 and a texture parameter, all bound by its only pass.
struct SValueRenderer
{
    SRendererBuilder Builder;
    intrusive_ptr<CMaterialRenderer> Renderer;

    // Parameter 0 is the float f and parameter 1 the matrix m. Technique 0 binds both, technique 1
    // ("other") binds none; both use the same shader id, so tests can vary that id alone.
    explicit SValueRenderer(u16 shaderId = 1)
    {
        Builder.define("f", ESPT_CONSTANT, ESPVT_FLOAT);
        Builder.define("m", ESPT_TEXTURE_MATRIX, ESPVT_FLOAT4X4);
        Builder.Techniques.push_back(
            {"t", {{shader(shaderId, {{"f", ESPT_CONSTANT, ESPVT_FLOAT, 1, 255},
                                      {"m", ESPT_TEXTURE_MATRIX, ESPVT_FLOAT4X4, 1, 255}}),
                    {0, 1}}}});
        Builder.Techniques.push_back({"other", {{shader(shaderId, {}), {}}}});
        Renderer = Builder.build();
    }
};

TEST(MaterialInstance, DirtyMasksAndHashRefresh)
{
    SValueRenderer v;
    intrusive_ptr<CMaterial> m = CMaterial::allocate(v.Renderer, "m", 0);
    EXPECT_EQ(0xFF, m->getDirtyMask());
    EXPECT_EQ(0xFF, m->getHashDirtyMask());
    const u32 before = m->getHashCode(0);
    // The mask has one bit for each technique. Computing the code of technique 0 clears bit 0,
    // which turns 0xFF into 0xFE; setting a parameter later raises all bits again.
    EXPECT_EQ(0xFE, m->getHashDirtyMask());
    EXPECT_EQ(0xFF, m->getDirtyMask()); // the driver clears the parameters mask
    m->clearParametersDirty(0);
    m->setParameter<float>(0, 0u, 2.0f);
    EXPECT_EQ(0xFF, m->getDirtyMask());
    EXPECT_EQ(0xFF, m->getHashDirtyMask());
    EXPECT_NE(before, m->getHashCode(0));
}

TEST(MaterialInstance, ClonesKeepCodesAndCompareEqual)
{
    SValueRenderer v;
    intrusive_ptr<CMaterial> m = CMaterial::allocate(v.Renderer, "source", 0);
    core::matrix4 moved;
    moved[12] = 3.0f;
    m->setParameter(1, moved);
    // Computing both codes leaves the hash mask at 0xFC. The clone must take over that mask
    // together with the codes; if it started at 0xFF, its mask would still differ after its own
    // getHashCode(0).
    m->getHashCode(0);
    m->getHashCode(1);
    intrusive_ptr<CMaterial> copy = m->clone(nullptr);
    EXPECT_STREQ("source", copy->getName().c_str());
    EXPECT_EQ(m->getHashCode(0), copy->getHashCode(0));
    EXPECT_EQ(m->getHashDirtyMask(), copy->getHashDirtyMask());
    for (u8 t = 0; t < 2; ++t)
        EXPECT_TRUE(m->areParametersEqual(t, 1, *copy, t)) << int(t);
    // Neither is less than the other, which is how a strict ordering expresses equality.
    EXPECT_FALSE(m->compare(0, 1, *copy, 0));
    EXPECT_FALSE(copy->compare(0, 1, *m, 0));

    CMaterial* heap = m->cloneHeap("batch");
    ASSERT_NE(nullptr, heap);
    // The heap clone starts with no references and is not put in a smart pointer here; the
    // explicit destroyProcessBufferHeap() call ends its life.
    EXPECT_EQ(0, heap->ReferenceCounter);
    EXPECT_TRUE(heap->areParametersEqual(0, 1, *m, 0));
    CMaterial::destroyProcessBufferHeap(heap);
}

TEST(MaterialInstance, EqualityComparesMatricesAsFloatsAndOtherValuesAsBytes)
{
    SValueRenderer v;
    intrusive_ptr<CMaterial> a = CMaterial::allocate(v.Renderer, nullptr, 0);
    intrusive_ptr<CMaterial> b = CMaterial::allocate(v.Renderer, nullptr, 0);
    core::matrix4 ma, mb;
    ma[1] = 0.0f;
    // 0.0 and -0.0 are equal as floats but differ in the sign bit. The matrices therefore compare
    // equal, while the same pair in the float parameter below does not.
    mb[1] = -0.0f;
    a->setParameter(1, ma);
    b->setParameter(1, mb);
    EXPECT_TRUE(a->areParametersEqual(0, 1, *b, 0));
    a->setParameter<float>(0, 0u, 0.0f);
    b->setParameter<float>(0, 0u, -0.0f);
    EXPECT_FALSE(a->areParametersEqual(0, 1, *b, 0));
    EXPECT_TRUE(a->areParametersEqual(0, 0, *b, 0)); // no pass compared
}

TEST(MaterialInstance, CompareOrdersByShaderFirst)
{
    SValueRenderer three(3);
    SValueRenderer five(5);
    intrusive_ptr<CMaterial> a = CMaterial::allocate(three.Renderer, nullptr, 0);
    intrusive_ptr<CMaterial> b = CMaterial::allocate(five.Renderer, nullptr, 0);
    a->setParameter<float>(0, 0u, 9.0f); // values do not matter against the shader
    // Shader id 3 comes before 5, so a is less even though its float is 9. With a pass count of 0
    // nothing is compared and neither is less.
    EXPECT_TRUE(a->compare(0, 1, *b, 0));
    EXPECT_FALSE(b->compare(0, 1, *a, 0));
    EXPECT_FALSE(a->compare(0, 0, *b, 0));

    // Same shader: the values decide once the render states agree.
    intrusive_ptr<CMaterial> c = CMaterial::allocate(three.Renderer, nullptr, 0);
    c->setParameter<float>(0, 0u, 1.0f);
    // The floats 9 and 1 differ, so exactly one direction must be true. The test leaves open which
    // one.
    EXPECT_NE(a->compare(0, 1, *c, 0), c->compare(0, 1, *a, 0));
}

TEST(MaterialInstance, ResetRestoresDefaultsAndTechniqueZero)
{
    SValueRenderer v;
    // Set before the materials are made, since they take their starting values from the renderer.
    // The later reset() goes back to this 6, not to zero.
    v.Renderer->setParameter<float>(0, 0u, 6.0f);
    intrusive_ptr<CMaterial> m = CMaterial::allocate(v.Renderer, nullptr, 7);
    intrusive_ptr<CMaterial> m0 = CMaterial::allocate(v.Renderer, nullptr, 0);
    EXPECT_TRUE(m->areParametersEqual(0, 1, *m0, 0));
    m->setParameter<float>(0, 0u, 1.0f);
    m->setTechnique(1);
    // Clears bit 0 of the hash mask, so the 0xFF at the end can only come from reset().
    m->getHashCode(0);
    m->reset(nullptr);
    float f = 0;
    m->getParameter<float>(0, 0u, f);
    EXPECT_EQ(6.0f, f);
    EXPECT_EQ(0, m->getTechnique());
    EXPECT_EQ(0xFF, m->getHashDirtyMask());
}

TEST(MaterialInstance, AttributesCarryTheBaseTechniqueAndValues)
{
    test::SInstalledLogger log;
    SValueRenderer v;
    intrusive_ptr<CMaterial> m = CMaterial::allocate(v.Renderer, "mat", 0);
    m->setTechnique(1);
    m->setParameter<float>(0, 0u, 2.0f);
    intrusive_ptr<io::CAttributes> a(new io::CAttributes(), false);
    m->serializeAttributes(a.get(), nullptr);
    EXPECT_EQ("mat", a->getString("Name"));
    EXPECT_EQ("renderer", a->getString("Material Renderer"));
    EXPECT_STREQ("other", a->getEnum("BaseTechnique"));

    intrusive_ptr<CMaterial> read = CMaterial::allocate(v.Renderer, nullptr, 0);
    read->deserializeAttributes(a.get(), nullptr);
    EXPECT_EQ(1, read->getTechnique());
    float f = 0;
    read->getParameter<float>(0, 0u, f);
    EXPECT_EQ(2.0f, f);

    // A technique the renderer lacks keeps the current one instead of an index out of range.
    a->setAttribute("BaseTechnique", "missing", getStringsInternal((E_BLEND_FACTOR*)nullptr));
    read->deserializeAttributes(a.get(), nullptr);
    EXPECT_EQ(1, read->getTechnique());
    EXPECT_FALSE(log.Logger.Lines.empty());
}

TEST(MaterialInstance, ReadingAttributesIntoACommittedMaterialMarksItDirty)
{
    SValueRenderer v;
    intrusive_ptr<CMaterial> source = CMaterial::allocate(v.Renderer, "mat", 0);
    source->setParameter<float>(0, 0u, 5.0f);
    intrusive_ptr<io::CAttributes> a(new io::CAttributes(), false);
    source->serializeAttributes(a.get(), nullptr);

    // A material already drawn: hash computed and the driver's dirty bit cleared.
    intrusive_ptr<CMaterial> m = CMaterial::allocate(v.Renderer, "mat", 0);
    m->setParameter<float>(0, 0u, 2.0f);
    const u32 stale = m->getHashCode(0);
    // Clears the bits of all eight techniques at once, so any bit seen afterwards was set by the
    // read.
    m->setDirtyMask(0);
    m->deserializeAttributes(a.get(), nullptr);
    // The new values must reach the driver and the hash code.
    EXPECT_EQ(0xFF, m->getDirtyMask());
    EXPECT_EQ(0xFF, m->getHashDirtyMask());
    EXPECT_EQ(source->getHashCode(0), m->getHashCode(0));
    EXPECT_NE(stale, m->getHashCode(0));
}

// --- Vertex attribute maps --------------------------------------------------------------------

TEST(MaterialVertexAttributeMap, OneMapPerPassInPassOrder)
{
    SRendererBuilder b;
    b.Techniques.push_back({"a", {{shader(1, {}), {}}, {shader(1, {}), {}}}});
    b.Techniques.push_back({"b", {{shader(1, {}), {}}}});
    b.Techniques.push_back({"c", {{shader(1, {}), {}}, {shader(1, {}), {}}, {shader(1, {}), {}}}});
    intrusive_ptr<CMaterialRenderer> r = b.build();
    // The maps lie in one flat array. Techniques a, b and c have 2, 1 and 3 passes, 6 in total, so
    // the first pass of c is entry 2 + 1 = 3.
    EXPECT_EQ(6u, CMaterialVertexAttributeMap::totalMapCount(*r));
    intrusive_ptr<CMaterialVertexAttributeMap> maps = CMaterialVertexAttributeMap::allocate(r);
    for (u8 p = 0; p < 3; ++p)
        EXPECT_FALSE(maps->get(2, p));
    intrusive_ptr<CVertexAttributeMap> m(
        new CVertexAttributeMap(intrusive_ptr<const CVertexStreams>()));
    maps->set(2, 0, m);
    EXPECT_EQ(m, maps->getTechniqueMaps(0)[3]);
    EXPECT_EQ(2u, m->getReferenceCount());
    maps->set(2, 0, m);
    // Two references: the local pointer and the slot. Storing the same map again must not add a
    // third.
    EXPECT_EQ(2u, m->getReferenceCount());

    intrusive_ptr<CMaterialVertexAttributeMap> shallow = maps->clone(false);
    EXPECT_EQ(3u, m->getReferenceCount());
    intrusive_ptr<CMaterialVertexAttributeMap> deep = maps->clone(true);
    // The shallow clone shares the map and raised the count to 3. The deep clone makes a map of
    // its own, so the count of the original does not move.
    EXPECT_EQ(3u, m->getReferenceCount());
    EXPECT_NE(m, deep->get(2, 0));
    EXPECT_FALSE(deep->get(0, 0)); // a null entry stays null
    shallow.reset();
    EXPECT_EQ(2u, m->getReferenceCount());

    intrusive_ptr<CVertexStreams> streams = CVertexStreams::allocate(u32(1));
    // Given streams, allocate() fills the entries itself. Each pass gets a separate map whose one
    // reference is its slot.
    intrusive_ptr<CMaterialVertexAttributeMap> built = CMaterialVertexAttributeMap::allocate(
        r, intrusive_ptr<const CVertexStreams>(streams));
    EXPECT_NE(built->get(0, 0), built->get(0, 1));
    EXPECT_EQ(1u, built->get(0, 1)->getReferenceCount());
}

} // namespace

namespace {

// "BDAE File" names the loaded model file that holds the effect of the material's renderer.
TEST(MaterialInstance, AttributesNameTheModelFileOfTheRenderersEffect)
{
    namespace mf = ov::modelfile;
    ASSERT_EQ(0, std::system("rm -rf materialbdae && mkdir -p materialbdae"));
    ASSERT_TRUE(mf::WriteBytes("materialbdae/fx.bdae", mf::WriteModelFile(mf::DefaultEffectsModel())));
    // Model files are read through the device's file system into its model-file cache.
    IDevice* device = createDevice(EDT_NULL, core::dimension2d<int>(1024, 600), 16, false, false,
                                   false, nullptr);
    ASSERT_NE(nullptr, device);
    {
        // The inner scope makes the database, material and renderer go before the device they were
        // made with is dropped.
        collada::CColladaDatabase fx("materialbdae/fx.bdae");
        ASSERT_TRUE(fx.isValid());
        intrusive_ptr<CMaterialRenderer> renderer =
            fx.constructEffect(device->getVideoDriver(), "Unlit Textured Blend", nullptr);
        ASSERT_TRUE(renderer);
        intrusive_ptr<CMaterial> m = CMaterial::allocate(renderer, "mat", 0);
        intrusive_ptr<io::CAttributes> a(new io::CAttributes(), false);
        m->serializeAttributes(a.get(), nullptr);
        const std::string file = a->getString("BDAE File").c_str();
        EXPECT_EQ(fx.getResFile()->getName(), file);
        EXPECT_NE(std::string::npos, file.find("materialbdae/fx.bdae")) << file;

        // A renderer that no loaded model file holds names none.
        SValueRenderer v;
        intrusive_ptr<CMaterial> other = CMaterial::allocate(v.Renderer, "other", 0);
        intrusive_ptr<io::CAttributes> b(new io::CAttributes(), false);
        other->serializeAttributes(b.get(), nullptr);
        EXPECT_EQ("", b->getString("BDAE File"));
        other.reset();
        m.reset();
        renderer.reset();
    }
    device->drop();
}

} // namespace
