// Typed parameter blocks, exercised through the global parameter table (no dirty marking) and
// through materials (dirty marking): conversions, arrays and strides, component writes,
// matrices, textures and lights with their counts, resetting and the attribute form.
#include "MaterialTestShaders.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/core/IDevice.h"
#include "engine/core/IReferenceCounted.h"
#include "engine/core/InitSteps.h"
#include "engine/core/SIDedCollection.h"
#include "engine/core/SSharedString.h"
#include "engine/io/CAttributes.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/SAttributeReadWriteOptions.h"
#include "engine/video/CGLSLShader.h"
#include "engine/video/CGlobalMaterialParameterManager.h"
#include "engine/video/CLight.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CMaterialVertexAttributeMap.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/CNullShaderManager.h"
#include "engine/video/COpenGLES2Driver.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/SRenderPass.h"
#include "tools/modelfile/lib/DefaultEffects.h"
#include "tools/modelfile/lib/ModelFileWriter.h"
#include "tools/techniquemaps/TechniqueMapsWriter.h"
#include "tests/engine/core/RecordingLogger.h"
#include "tests/support/GLTestContext.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace vantry;
using namespace vantry::video;

// A global table without a driver, with one parameter per call.
struct SBlock
{
    // Made without a driver, so no standard parameters are registered and the first one added gets
    // the start of the value block.
    CGlobalMaterialParameterManager Table{nullptr};

    // Returns the id that the other calls take. The sub-id is fixed at 255 because these tests do
    // not number their parameters.
    u16 add(const char* name, E_SHADER_PARAMETER_VALUE_TYPE type, u32 arraySize = 1,
            E_SHADER_PARAMETER_TYPE semantic = ESPT_CONSTANT)
    {
        return Table.addParameter(name, semantic, type, arraySize, 255);
    }
    // The pointer stored in a reference slot.
    const void* slotPointer(u16 id, u32 index) const
    {
        // Matrices, textures and lights are kept in the block as a pointer, null when the slot is
        // empty. It is copied out with memcpy because slots are packed without padding and may not
        // be aligned for a pointer read.
        const void* p;
        std::memcpy(&p, Table.getParameterStorage(id, index), sizeof(p));
        return p;
    }
    // Releases what the slots still hold, such as references to textures and lights, before the
    // table itself goes.
    ~SBlock() { Table.clearParameters(); }
};

TEST(MaterialParameterBlock, ConvertsBetweenIntAndFloat)
{
    SBlock b;
    const u16 i = b.add("i", ESPVT_INT);
    const u16 f = b.add("f", ESPVT_FLOAT);
    int iv = 0;
    float fv = 0;
    struct SCase { float in; int out; };
    // Conversion cuts towards zero, so 2.7 gives 2 and -2.7 gives -2. Values outside the int range
    // stop at its ends: 3e9 is above 2147483647 and becomes just that. The lowest int is written
    // as a difference because 2147483648 does not fit an int.
    const SCase cases[] = {{2.7f, 2}, {-2.7f, -2}, {3e9f, 2147483647}, {-3e9f, -2147483647 - 1}};
    for (const SCase& c : cases) {
        EXPECT_TRUE(b.Table.setParameterCvt<float>(i, 0u, c.in)) << c.in;
        EXPECT_TRUE(b.Table.getParameter<int>(i, 0u, iv));
        EXPECT_EQ(c.out, iv) << c.in;
    }
    EXPECT_FALSE(b.Table.setParameter<float>(i, 0u, 1.0f)); // the exact form needs the type
    EXPECT_TRUE(b.Table.setParameterCvt<int>(f, 0u, 7));
    EXPECT_TRUE(b.Table.getParameter<float>(f, 0u, fv));
    EXPECT_EQ(7.0f, fv);
    EXPECT_TRUE(b.Table.setParameter<int>(i, 0u, 7));
    EXPECT_TRUE(b.Table.getParameterCvt<float>(i, 0u, fv));
    EXPECT_EQ(7.0f, fv);
    // 0xFFFF is the id that stands for no parameter, so the write is refused instead of touching
    // the block.
    EXPECT_FALSE(b.Table.setParameterCvt<int>(0xFFFF, 0u, 1));
}

TEST(MaterialParameterBlock, ConvertsColoursWithoutClamping)
{
    SBlock b;
    const u16 c = b.add("c", ESPVT_COLOR);
    const u16 cf = b.add("cf", ESPVT_COLORF);
    SColor bytes;
    // Each component is multiplied by 255 and cut off: 0.5 gives 127.5, stored as 127 and not
    // rounded to 128.
    EXPECT_TRUE(b.Table.setParameterCvt<SColorf>(c, 0u, SColorf(1.0f, 0.5f, 0.0f, 1.0f)));
    b.Table.getParameter<SColor>(c, 0u, bytes);
    EXPECT_EQ(SColor(255, 127, 0, 255), bytes);
    // Nothing is clamped at the top: 1.5 * 255 is 382, and its low byte is 382 - 256 = 126. The
    // negative component ends up as 0.
    EXPECT_TRUE(b.Table.setParameterCvt<SColorf>(c, 0u, SColorf(1.5f, -1.0f, 0.0f, 0.0f)));
    b.Table.getParameter<SColor>(c, 0u, bytes);
    EXPECT_EQ(SColor(126, 0, 0, 0), bytes);

    b.Table.setParameter<SColor>(c, 0u, SColor(255, 0, 128, 255));
    SColorf read;
    EXPECT_TRUE(b.Table.getParameterCvt<SColorf>(c, 0u, read));
    EXPECT_EQ(1.0f, read.r);
    EXPECT_EQ(0.0f, read.g);
    // Written as the product with the factor the conversion uses, since EXPECT_EQ on floats wants
    // exactly the same bits; 128 / 255 could differ in the last one.
    EXPECT_EQ(128.0f * 0.003921569f, read.b);
    EXPECT_EQ(1.0f, read.a);

    // float4 and colorf pass their floats through.
    EXPECT_TRUE(b.Table.setParameterCvt<core::vector4df>(cf, 0u, core::vector4df(2, 3, 4, 5)));
    b.Table.getParameter<SColorf>(cf, 0u, read);
    EXPECT_EQ(2.0f, read.r);
    EXPECT_EQ(5.0f, read.a);
    // A lone float has no conversion into a four-component colour, so even the converting form
    // refuses it.
    EXPECT_FALSE(b.Table.setParameterCvt<float>(cf, 0u, 1.0f));
}

TEST(MaterialParameterBlock, ArraysHonourIndexAndStride)
{
    SBlock b;
    const u16 ints = b.add("ints", ESPVT_INT, 3);
    const u16 floats = b.add("floats", ESPVT_FLOAT, 3);
    const int zero[3] = {0, 0, 0};
    // In the exact form a stride of 0 means tightly packed elements. All three are set to 0 so
    // that the single write to index 2 stands out.
    b.Table.setParameter<int>(ints, zero, 0);
    EXPECT_TRUE(b.Table.setParameterCvt<int>(ints, 2u, 9));
    // The array has elements 0 to 2, so index 3 is the first one refused.
    EXPECT_FALSE(b.Table.setParameterCvt<int>(ints, 3u, 9));
    int out[3] = {-1, -1, -1};
    b.Table.getParameter<int>(ints, out, 0);
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ(0, out[1]);
    EXPECT_EQ(9, out[2]);

    const float in[3] = {1.9f, -1.9f, 2.5f};
    EXPECT_TRUE(b.Table.setParameter<float>(floats, in, 0));
    // The converting form needs the real distance between the caller's elements, here sizeof(int).
    // 1.9, -1.9 and 2.5 are cut to 1, -1 and 2.
    EXPECT_TRUE(b.Table.getParameterCvt<int>(floats, out, int(sizeof(int))));
    EXPECT_EQ(1, out[0]);
    EXPECT_EQ(-1, out[1]);
    EXPECT_EQ(2, out[2]);

    // A conversion with stride 0 transfers nothing; with a real stride it converts each one.
    EXPECT_TRUE(b.Table.setParameterCvt<float>(ints, in, 0));
    b.Table.getParameter<int>(ints, out, 0);
    // The call above reports success although it moved nothing, so the 9 stored earlier is still
    // there.
    EXPECT_EQ(9, out[2]);
    EXPECT_TRUE(b.Table.setParameterCvt<float>(ints, in, 4));
    b.Table.getParameter<int>(ints, out, 0);
    EXPECT_EQ(1, out[0]);
    EXPECT_EQ(-1, out[1]);
    EXPECT_EQ(2, out[2]);

    // A caller's array with gaps: every other float.
    const float spaced[6] = {5, 0, 6, 0, 7, 0};
    // The stride counts bytes, not elements: 8 bytes are two floats, so 5, 6 and 7 are taken and
    // the zeros between them are skipped.
    EXPECT_TRUE(b.Table.setParameter<float>(floats, spaced, 8));
    float back[3];
    b.Table.getParameter<float>(floats, back, 0);
    EXPECT_EQ(6.0f, back[1]);
    EXPECT_EQ(7.0f, back[2]);
}

TEST(MaterialParameterBlock, ComponentWritesFollowTheBaseType)
{
    SBlock b;
    const u16 colours = b.add("colours", ESPVT_COLOR, 2);
    const u16 i = b.add("i", ESPVT_INT4);
    const u16 m = b.add("m", ESPVT_FLOAT4X4);
    // The arguments are id, array element, component and value. Component 2 of element 1 is the
    // blue byte of the second colour, so c[1] becomes (0, 0, 200, 0) and c[0] is untouched.
    EXPECT_TRUE(b.Table.setParameterElement<unsigned char>(colours, 1u, 2, 200));
    SColor c[2];
    b.Table.getParameter<SColor>(colours, c, 0);
    EXPECT_EQ(SColor(0, 0, 0, 0), c[0]);
    EXPECT_EQ(SColor(0, 0, 200, 0), c[1]);
    EXPECT_FALSE(b.Table.setParameterElement<unsigned char>(colours, 1u, 4, 1));
    // The component type must match the base type of the parameter: an int4 takes int components,
    // not bytes. Component 4 of a colour is refused as well, since its components are 0 to 3.
    EXPECT_FALSE(b.Table.setParameterElement<unsigned char>(i, 0u, 0, 1));
    EXPECT_TRUE(b.Table.setParameterElement<int>(i, 0u, 3, -4));

    EXPECT_EQ(nullptr, b.slotPointer(m, 0));
    // The slot starts null, meaning identity. Writing one component has to create a stored matrix
    // first, filled with the identity, so element 0 still reads 1 while element 13 reads 2.
    EXPECT_TRUE(b.Table.setParameterElement<float>(m, 0u, 13, 2.0f));
    ASSERT_NE(nullptr, b.slotPointer(m, 0));
    core::matrix4 read;
    b.Table.getParameter(m, read);
    // The identity flag must be off now. Code that trusts the flag would otherwise ignore the
    // changed component.
    EXPECT_FALSE(read.getIdentityFlag());
    EXPECT_EQ(2.0f, read.pointer()[13]);
    EXPECT_EQ(1.0f, read.pointer()[0]);
}

TEST(MaterialParameterBlock, IdentityMatricesTakeNoStorage)
{
    SBlock b;
    const u16 m = b.add("m", ESPVT_FLOAT4X4, 2);
    // The flagged identity is represented by a null slot, so setting it allocates nothing.
    EXPECT_TRUE(b.Table.setParameter(m, 0u, core::IdentityMatrix));
    EXPECT_EQ(nullptr, b.slotPointer(m, 0));
    core::matrix4 moved;
    moved[12] = 4.0f;
    b.Table.setParameter(m, 1u, moved);
    // The address is remembered to show below that a second write reuses the same matrix instead
    // of allocating a new one.
    const void* stored = b.slotPointer(m, 1);
    ASSERT_NE(nullptr, stored);
    moved[12] = 5.0f;
    b.Table.setParameter(m, 1u, moved);
    EXPECT_EQ(stored, b.slotPointer(m, 1)); // a stored matrix is overwritten in place
    core::matrix4 unflagged; // identity values without the flag are stored
    unflagged.setIdentityFlag(false);
    b.Table.setParameter(m, 0u, unflagged);
    EXPECT_NE(nullptr, b.slotPointer(m, 0));
    // Setting the identity over a stored matrix empties the slot again.
    b.Table.setParameter(m, 1u, core::IdentityMatrix);
    EXPECT_EQ(nullptr, b.slotPointer(m, 1));
    // This constructor leaves the matrix unset, so the identity and its flag seen afterwards must
    // have been written by getParameter().
    core::matrix4 read(core::matrix4::EM4CONST_NOTHING);
    EXPECT_TRUE(b.Table.getParameter(m, 1u, read));
    EXPECT_TRUE(read.getIdentityFlag());
    // The array has two elements, so index 2 fails.
    EXPECT_FALSE(b.Table.getParameter(m, 2u, read));
}

TEST(MaterialParameterBlock, ResetsElementZeroToNeutralValues)
{
    SBlock b;
    const u16 v = b.add("v", ESPVT_FLOAT4, 2);
    const u16 c = b.add("c", ESPVT_COLOR);
    const u16 n = b.add("n", ESPVT_INT2);
    // Both elements start as 2, so the result shows which of them the reset touched.
    const core::vector4df twos[2] = {core::vector4df(2, 2, 2, 2), core::vector4df(2, 2, 2, 2)};
    b.Table.setParameter<core::vector4df>(v, twos, 0);
    b.Table.setParameter<core::vector2di>(n, 0u, core::vector2di(3, 4));
    // Resets element 0 alone: floats become 1, colours become 255 in each byte and integers become
    // 0. Element 1 of v keeps its 2, so callers must not expect a whole array to be reset.
    b.Table.initParametersToIdentity();
    core::vector4df out[2];
    b.Table.getParameter<core::vector4df>(v, out, 0);
    EXPECT_EQ(1.0f, out[0].X);
    EXPECT_EQ(1.0f, out[0].W);
    EXPECT_EQ(2.0f, out[1].X);
    SColor colour;
    b.Table.getParameter<SColor>(c, 0u, colour);
    EXPECT_EQ(SColor(255, 255, 255, 255), colour);
    core::vector2di pair;
    b.Table.getParameter<core::vector2di>(n, 0u, pair);
    EXPECT_EQ(0, pair.X);
}

TEST(MaterialParameterBlock, UntypedDispatchRefusesTypesWithoutOperations)
{
    SBlock b;
    const u16 f = b.add("f", ESPVT_FLOAT);
    const float value = 3.0f;
    const float matrix2[4] = {1, 2, 3, 4};
    // In this form the value type is a run-time argument and the data an untyped pointer, so the
    // pointer must really lead to a value of that type.
    EXPECT_TRUE(b.Table.setParameter(f, 0u, ESPVT_FLOAT, &value));
    // float2x2 and ubyte can be declared as parameter types, but no set operation exists for them,
    // so the call answers false and the stored 3 stays.
    EXPECT_FALSE(b.Table.setParameter(f, 0u, ESPVT_FLOAT2X2, matrix2));
    EXPECT_FALSE(b.Table.setParameter(f, 0u, ESPVT_UBYTE, &value));
    int asInt = 0;
    // The converting read goes through the same run-time choice: the stored float 3 arrives as an
    // int.
    EXPECT_TRUE(b.Table.getParameterCvt(f, 0u, ESPVT_INT, &asInt));
    EXPECT_EQ(3, asInt);
    // Dropping a plain value or an unknown id changes nothing.
    b.Table.dropParameter(f);
    b.Table.dropParameter(0x7777);
    float read = 0;
    b.Table.getParameter<float>(f, 0u, read);
    EXPECT_EQ(3.0f, read);
}

TEST(MaterialParameterBlock, LightsAreCountedReferences)
{
    SBlock b;
    const u16 l = b.add("l", ESPVT_LIGHT, 2, ESPT_LIGHT);
    intrusive_ptr<CLight> light = CLight::allocate(nullptr);
    EXPECT_TRUE(b.Table.setParameter<intrusive_ptr<CLight>>(l, 1u, light));
    // One reference for the local pointer and one for slot 1. Storing the same light again must
    // leave this at 2, not raise it or release the light in between.
    EXPECT_EQ(2u, light->ReferenceCounter);
    EXPECT_TRUE(b.Table.setParameter<intrusive_ptr<CLight>>(l, 1u, light)); // same one again
    EXPECT_EQ(2u, light->ReferenceCounter);
    {
        // The array holds two references of its own, so it lives in an inner scope; after it the
        // count is the local pointer plus two slots, 3.
        const intrusive_ptr<CLight> pair[2] = {light, light};
        EXPECT_TRUE(b.Table.setParameter<intrusive_ptr<CLight>>(l, pair, 0));
    }
    EXPECT_EQ(3u, light->ReferenceCounter);
    intrusive_ptr<CLight> read;
    EXPECT_TRUE(b.Table.getParameter<intrusive_ptr<CLight>>(l, 0u, read));
    EXPECT_EQ(light, read);
    // Released here so that the counts checked below show what the table holds and nothing else.
    read.reset();
    EXPECT_FALSE(b.Table.setParameter<float>(l, 0u, 1.0f));
    // Releases the lights and leaves the slots null while the parameters stay defined. That is why
    // a second call finds nothing to release and the count stays at 1.
    b.Table.dropParameters();
    EXPECT_EQ(1u, light->ReferenceCounter);
    b.Table.dropParameters(); // emptied slots hold nothing
    EXPECT_EQ(1u, light->ReferenceCounter);
}

// Textures come from a null driver that supports every texture type.
class CTextureDriver : public CNullDriver
{
public:
    CTextureDriver() : CNullDriver(static_cast<IDevice*>(nullptr))
    {
        // Relies on the texture features following EVDF_TEXTURE_2D in the same order as the
        // texture types, so that adding the type gives its feature.
        for (u32 t = ETT_2D; t <= ETT_RECTANGLE; ++t)
            setFeature(E_VIDEO_DRIVER_FEATURE(EVDF_TEXTURE_2D + t), true);
    }
};

struct STextures
{
    // The false takes over the reference that the new object starts with instead of adding one.
    intrusive_ptr<CTextureDriver> Driver{new CTextureDriver(), false};
    // The global table's dynamic light holds the default light until the driver lets go.
    ~STextures() { Driver->clearImplementationDependentData(); }

    // Makes a 4 by 4 RGBA texture of the wanted type. Contents do not matter, because the tests
    // look at types, pointers and reference counts.
    intrusive_ptr<ITexture> make(const char* name, E_TEXTURE_TYPE type)
    {
        STextureDesc desc;
        desc.Type = type;
        desc.PixelFormat = EPF_R8G8B8A8;
        desc.Width = desc.Height = 4;
        return Driver->createTexture(name, desc);
    }
};

TEST(MaterialParameterBlock, TexturesOfTheWrongTypeAreRefused)
{
    test::SInstalledLogger log;
    STextures textures;
    intrusive_ptr<ITexture> flat = textures.make("flat", ETT_2D);
    intrusive_ptr<ITexture> cube = textures.make("cube", ETT_CUBE_MAP);
    ASSERT_TRUE(flat && cube);
    SBlock b;
    const u16 one = b.add("one", ESPVT_SAMPLER2D, 1, ESPT_TEXTURE);
    const u16 three = b.add("three", ESPVT_SAMPLER2D, 3, ESPT_TEXTURE);
    EXPECT_TRUE(b.Table.setParameter<intrusive_ptr<ITexture>>(one, 0u, flat));
    EXPECT_FALSE(b.Table.setParameter<intrusive_ptr<ITexture>>(one, 0u, cube));
    // The refused cube map must not have disturbed the slot: it still holds the flat texture set
    // before.
    EXPECT_EQ(flat.get(), b.slotPointer(one, 0));
    // Taken while slot one already holds the texture. Setting the same texture again must leave it
    // equal, and clearing the table at the end must lower it by exactly one.
    const s32 flatCount = flat->getReferenceCount();
    EXPECT_TRUE(b.Table.setParameter<intrusive_ptr<ITexture>>(one, 0u, flat));
    EXPECT_EQ(flatCount, flat->getReferenceCount());

    // The refusal above may have logged as well; emptying both lists makes the single line checked
    // below belong to the array write.
    log.Logger.Lines.clear();
    log.Logger.Levels.clear();
    {
        const intrusive_ptr<ITexture> mixed[3] = {flat, cube, flat};
        // An array write handles each element by itself. The wrong type in the middle leaves slot
        // 1 empty and logs one line, yet the call as a whole reports success.
        EXPECT_TRUE(b.Table.setParameter<intrusive_ptr<ITexture>>(three, mixed, 0));
    }
    EXPECT_EQ(flat.get(), b.slotPointer(three, 0));
    EXPECT_EQ(nullptr, b.slotPointer(three, 1));
    EXPECT_EQ(flat.get(), b.slotPointer(three, 2));
    ASSERT_EQ(1u, log.Logger.Lines.size());
    EXPECT_EQ("Material Parameter Error: trying to set parameter three of type sampler2D from "
              "type samplerCUBE",
              log.Logger.Lines[0]);
    b.Table.clearParameters();
    EXPECT_EQ(flatCount - 1, flat->getReferenceCount());
}

// --- Attribute form ---------------------------------------------------------------------------

intrusive_ptr<io::CAttributes> makeAttributes()
{
    // Takes over the first reference of the new object, so the attributes go when the last
    // returned pointer does.
    return intrusive_ptr<io::CAttributes>(new io::CAttributes(), false);
}

TEST(MaterialParameterBlock, AttributeFormHasAHeaderAndOneValuePerElement)
{
    SBlock b;
    const u16 f = b.add("alpha", ESPVT_FLOAT);
    b.add("triple", ESPVT_INT3, 3);
    b.add("m2", ESPVT_FLOAT2X2);
    b.Table.setParameter<float>(f, 0u, 0.5f);
    intrusive_ptr<io::CAttributes> a = makeAttributes();
    // The qualified name calls the parameter block's own serializer instead of the one the table
    // declares itself, so the parameter groups are written directly and can be opened by name.
    b.Table.detail::IMaterialParameters<CGlobalMaterialParameterManager,
                                        detail::globalmaterialparametermanager::SEmptyBase>::
        serializeAttributes(a.get());
    a->push("alpha");
    // Three header entries (Type, Value Type, Array Size) and one value. A single element is
    // called "value", while arrays number theirs "[0]", "[1]" and so on.
    ASSERT_EQ(4u, a->getAttributeCount());
    EXPECT_STREQ("Type", a->getAttributeName(0));
    EXPECT_STREQ("Constant", a->getEnum("Type"));
    EXPECT_STREQ("float", a->getEnum("Value Type"));
    EXPECT_EQ(1, a->getInt("Array Size"));
    EXPECT_STREQ("value", a->getAttributeName(3));
    EXPECT_EQ(0.5f, a->getFloat("value"));
    a->pop();
    a->push("triple");
    // The same three header entries plus one for each of the three elements.
    ASSERT_EQ(6u, a->getAttributeCount());
    EXPECT_STREQ("[0]", a->getAttributeName(3));
    EXPECT_STREQ("[2]", a->getAttributeName(5));
    a->pop();
    a->push("m2");
    // A float2x2 has no attribute form for its value, so its group stops after the header.
    EXPECT_EQ(3u, a->getAttributeCount());
    a->pop();
}

TEST(MaterialParameterBlock, AttributeFormReadsMatricesAndReferencesBack)
{
    SBlock b;
    const u16 m = b.add("m", ESPVT_FLOAT4X4, 2);
    const u16 l = b.add("l", ESPVT_LIGHT, 1, ESPT_LIGHT);
    core::matrix4 moved;
    moved[12] = 1.0f;
    b.Table.setParameter(m, 1u, moved);
    intrusive_ptr<CLight> light = CLight::allocate(nullptr);
    b.Table.setParameter<intrusive_ptr<CLight>>(l, 0u, light);

    intrusive_ptr<io::CAttributes> a = makeAttributes();
    io::SAttributeReadWriteOptions valuesOnly;
    // The same options are used for writing and reading, so both sides agree on the layout.
    valuesOnly.Flags = 2;
    b.Table.serializeAttributes(a.get(), &valuesOnly);
    a->push("m");
    EXPECT_EQ(core::IdentityMatrix, a->getMatrix("[0]")); // an empty slot writes the identity
    a->pop();

    // Read into a table whose slots hold other values: element 0 (identity) empties its slot,
    // and a near-identity matrix without the flag does too.
    SBlock c;
    const u16 m2 = c.add("m", ESPVT_FLOAT4X4, 2);
    const u16 l2 = c.add("l", ESPVT_LIGHT, 1, ESPT_LIGHT);
    // Slot 0 gets a real matrix on purpose: reading the identity into it must empty the slot,
    // which an already empty one could not show.
    c.Table.setParameter(m2, 0u, moved);
    c.Table.deserializeAttributes(a.get(), &valuesOnly);
    EXPECT_EQ(nullptr, c.slotPointer(m2, 0));
    core::matrix4 read;
    c.Table.getParameter(m2, 1u, read);
    EXPECT_EQ(1.0f, read.pointer()[12]);
    // The light comes back as the same object, not as a copy, because the attribute carries the
    // reference.
    EXPECT_EQ(light.get(), c.slotPointer(l2, 0));

    a->push("m");
    core::matrix4 near;
    near.setIdentityFlag(false);
    // The value is 5e-7 away from 1, which the reader still accepts as identity. The flag is off,
    // so the decision has to come from the numbers.
    near[5] = 1.0000005f;
    // Index 4 is element "[1]": the three header entries take 0 to 2 and "[0]" takes 3.
    a->setAttribute(4, near);
    a->pop();
    c.Table.deserializeAttributes(a.get(), &valuesOnly);
    EXPECT_EQ(nullptr, c.slotPointer(m2, 1));
}

// --- Dirty marking of materials -------------------------------------------------------------

struct SMaterialOfParameters
{
    // Built by hand with no technique at all. Parameter writes can be watched without any pass or
    // shader playing a part.
    intrusive_ptr<CMaterialRenderer> Renderer;
    intrusive_ptr<CMaterial> Material;

    SMaterialOfParameters()
    {
        SShaderParameterDef f, cf, m;
        f.Name = "f";
        f.Type = ESPT_CONSTANT;
        f.ValueType = ESPVT_FLOAT;
        f.ArraySize = 1;
        // The layout is written out: f takes bytes 0 to 3, cf takes 4 to 19 (four floats) and the
        // matrix slot starts at 20. The total of 20 + sizeof(void*) passed to allocate() has to
        // agree with these offsets.
        f.Offset = 0;
        cf = f;
        cf.Name = "cf";
        cf.ValueType = ESPVT_COLORF;
        cf.Offset = 4;
        m = f;
        m.Name = "m";
        m.ValueType = ESPVT_FLOAT4X4;
        m.Offset = 20;
        // The order of this array fixes the ids used by the tests: 0 is f, 1 is cf and 2 is m.
        const SShaderParameterDef* defs[3] = {&f, &cf, &m};
        detail::material_renderer_manager::STechniqueList techniques;
        Renderer = CMaterialRenderer::allocate(nullptr, 0, "r", techniques, 3, defs,
                                               20 + sizeof(void*), 0, nullptr);
        Material = CMaterial::allocate(Renderer, "mat", 0);
    }
    void clean()
    {
        Material->clearParametersDirty(0);
        // One bit for each of eight possible techniques; clearing them all brings the parameters
        // mask to 0.
        for (u8 t = 0; t < 8; ++t)
            Material->clearParametersDirty(t);
        // Only the parameters mask can be cleared from outside; the hash mask is cleared by
        // computing codes, which this renderer (no technique) has none of.
    }
};

TEST(MaterialParameterBlock, MaterialsMarkThemselvesDirtyOnlyOnChange)
{
    SMaterialOfParameters s;
    CMaterial& m = *s.Material;
    EXPECT_EQ(0xFF, m.getDirtyMask());
    s.clean();
    EXPECT_EQ(0, m.getDirtyMask());
    // A single write compares before it marks. The block starts as zeros, so writing 0 changes
    // nothing and the mask stays clear.
    EXPECT_TRUE(m.setParameter<float>(0, 0u, 0.0f)); // the value it already has
    EXPECT_EQ(0, m.getDirtyMask());
    const float zero = 0.0f;
    // The array form marks without comparing, even for one element that is equal to the stored
    // one.
    EXPECT_TRUE(m.setParameter<float>(0, &zero, 0)); // array writes always mark
    EXPECT_EQ(0xFF, m.getDirtyMask());
    EXPECT_EQ(0xFF, m.getHashDirtyMask());

    s.clean();
    m.setParameter<float>(0, 0u, -0.0f); // equal as floats
    EXPECT_EQ(0, m.getDirtyMask());
    // The comparison has a small tolerance: 5e-7 counts as equal to 0 and does not mark. The value
    // is written nevertheless, so the block can change slightly without anything becoming dirty.
    m.setParameter<SColorf>(1, 0u, SColorf(0.0000005f, 0, 0, 0));
    EXPECT_EQ(0, m.getDirtyMask());
    SColorf stored;
    m.getParameter<SColorf>(1, 0u, stored);
    EXPECT_EQ(0.0000005f, stored.r); // stored all the same
    m.setParameter<SColorf>(1, 0u, SColorf(0.5f, 0, 0, 0));
    EXPECT_EQ(0xFF, m.getDirtyMask());

    s.clean();
    m.setParameter(2, core::IdentityMatrix); // matrices always mark
    EXPECT_EQ(0xFF, m.getDirtyMask());

    // Converting stores at a known slot mark only a change.
    s.clean();
    // f lies at offset 0, so the start of the block is its slot. The At functions take the address
    // of a slot instead of an id and work out from it which parameter is meant.
    float* slot = reinterpret_cast<float*>(m.getParameterBlock());
    EXPECT_TRUE(m.setParameterAt(slot, 0)); // 0 over -0.0: equal as floats
    EXPECT_EQ(0, m.getDirtyMask());
    // The int 3 is converted to the slot's float and differs from the stored value, so it marks.
    EXPECT_TRUE(m.setParameterAt(slot, 3));
    EXPECT_EQ(0xFF, m.getDirtyMask());
    int asInt = 0;
    EXPECT_TRUE(m.getParameterAt(slot, asInt));
    EXPECT_EQ(3, asInt);
}

// A material holds no render-state block of its own: its size is 0 for every renderer, and a
// render state written for a technique's pass changes neither the values nor the dirty masks.
TEST(MaterialParameterBlock, MaterialsKeepNoRenderStateBlock)
{
    SMaterialOfParameters s;
    CMaterial& m = *s.Material;
    EXPECT_EQ(0u, CMaterial::getRenderStateBlockSize(*s.Renderer));
    m.setParameter<float>(0, 0u, 2.5f);
    s.clean();
    // Copies the 20 bytes of f and cf. The matrix slot behind them is a pointer and is left out of
    // the comparison.
    std::vector<u8> before(m.getParameterBlock(), m.getParameterBlock() + 20);
    const detail::material::SRenderState state;
    m.setRenderStateInternal(0, 0, state);
    // This renderer has no technique, so neither call names an existing pass; both must leave the
    // values and the masks as they are.
    m.setRenderStateInternal(7, 3, state);
    EXPECT_EQ(0, m.getDirtyMask());
    EXPECT_EQ(before, std::vector<u8>(m.getParameterBlock(), m.getParameterBlock() + 20));
    float f = 0;
    m.getParameter<float>(0, 0u, f);
    EXPECT_EQ(2.5f, f);
}

} // namespace

namespace {

TEST(MaterialParameterBlock, TextureAttributesTravelAsReferenceText)
{
    STextures textures;
    STextureDesc desc;
    desc.PixelFormat = EPF_R8G8B8A8;
    desc.Width = desc.Height = 4;
    intrusive_ptr<ITexture> wall =
        textures.Driver->getTextureManager()->addTexture("wall", desc, true);
    ASSERT_TRUE(wall);
    // The attributes are made with the driver, which lets a texture known by its text alone be
    // found again by name.
    intrusive_ptr<io::CAttributes> a(new io::CAttributes(textures.Driver.get()), false);
    a->addTexture("t", wall, false);
    // A texture is written as text with the name behind the semicolon. Feeding that same text back
    // below must lead to the same texture object.
    EXPECT_EQ("<null>;wall", a->getString("t"));
    a->addStringAsTexture("again", L"<null>;wall", false);
    EXPECT_EQ(wall, a->getTexture("again"));
    a->setAttribute("again", intrusive_ptr<ITexture>());
    // Index 1 is "again", added after "t". Assigning a null pointer makes it read back as no
    // texture.
    EXPECT_FALSE(a->getTexture(1));
    // The attributes may hold references to the texture, so they go before it is removed from the
    // manager.
    a.reset();
    textures.Driver->getTextureManager()->removeTexture(wall.get());
}

} // namespace

// Starts the engine's init steps (shared-string heap, process buffers, name tables) once for the
// whole program, as a device would; nested with any other environment that does the same.
namespace {

class CMaterialEngineEnvironment : public ::testing::Environment
{
public:
    // Runs once before the first test, and TearDown() once after the last, so single tests may use
    // shared strings and process buffers without starting them.
    void SetUp() override { vantry::init(); }
    void TearDown() override { vantry::exit(); }
};

// Registration happens while the statics of the program are initialised, before the tests run.
// GoogleTest takes ownership of the object, so it must not be deleted here.
const ::testing::Environment* const MaterialEnvironment =
    ::testing::AddGlobalTestEnvironment(new CMaterialEngineEnvironment);

} // namespace

// Material renderers made directly from technique lists, materials of them (values, hash codes,
// ordering, equality, copies, attributes) and per-pass vertex attribute maps.
namespace {

using namespace vantry;
using namespace vantry::video;
using detail::material_renderer_manager::STechniqueList;
using test::CMaterialTestShader;

// Builds a renderer from passes given per technique (shader, bindings of its bindable
// parameters) and definitions (name, semantic, value type, array size), laid out in order.
struct SRendererBuilder
{
    // What a pass is made from: a shader and the bindings of its bindable parameters, listed in
    // the order in which the shader keeps them.
    struct SPassSpec
    {
        intrusive_ptr<IShader> Shader;
        // Plain numbers are indices into Definitions; those with 0x8000 set name entries of the
        // global parameter table.
        std::vector<u16> Ids;
    };
    struct STechniqueSpec
    {
        // Just a pointer, so the text has to live until build() has run. String literals do.
        const char* Name;
        std::vector<SPassSpec> Passes;
    };

    std::vector<STechniqueSpec> Techniques;
    std::vector<SShaderParameterDef> Definitions;
    // Where the next value goes. Each define() moves it on by array size times value size, and
    // build() passes the final sum as the block size.
    u32 BlockSize = 0;

    // Packs definitions one after the other without alignment. With f as a float and then m as a
    // matrix, f gets offset 0 and m gets offset 4. Ids follow the order of the calls, so inserting
    // a definition shifts all later ids.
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

    // Turns the specifications into plain arrays, then allocates a renderer without a driver.
    // Names are not registered with a manager, so several renderers may share the default one.
    intrusive_ptr<CMaterialRenderer> build(const char* name = "renderer")
    {
        STechniqueList list;
        // Sized to the number of techniques before any pointer is taken, so the inner vectors do
        // not move while the list refers to them.
        std::vector<std::vector<SRenderPass>> passes(Techniques.size());
        std::vector<u16> bindings;
        for (std::size_t t = 0; t < Techniques.size(); ++t) {
            for (SPassSpec& p : Techniques[t].Passes) {
                SRenderPass pass;
                pass.Shader = p.Shader;
                if (!p.Ids.empty()) {
                    pass.ParameterIds = &p.Ids[0]; // marks a pass with bindings
                    // One list for the whole renderer, in technique and pass order. Which part
                    // belongs to a pass follows from that order, so the techniques must not be
                    // visited in any other.
                    bindings.insert(bindings.end(), p.Ids.begin(), p.Ids.end());
                }
                passes[t].push_back(pass);
            }
            list.Entries[t].Name = Techniques[t].Name;
            list.Entries[t].PassCount = u8(passes[t].size());
            // The pointer is read when the passes of this technique are complete. A push_back
            // after it could move them.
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

// Shaders for renderers that are never drawn. The id matters, because ordering and hash codes use
// it, while the name is the same for all of them.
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
    // The automatic wvp is moved to index 0 and receives no id, so the listed tex, diffuse, fog,
    // lightPos and shininess become indices 1 to 5.
    intrusive_ptr<IShader> s = shader(1, {{"tex", ESPT_TEXTURE, ESPVT_SAMPLER2D, 1, 0},
                                          {"diffuse", ESPT_DIFFUSE_COLOR, ESPVT_FLOAT4, 1, 255},
                                          {"fog", ESPT_FOG_DENSITY, ESPVT_FLOAT, 1, 0},
                                          {"lightPos", ESPT_LIGHT_POSITION, ESPVT_FLOAT4, 1, 0},
                                          {"shininess", ESPT_SHININESS, ESPVT_FLOAT, 1, 255},
                                          {"wvp", ESPT_MODEL_VIEW_PROJECTION_MATRIX,
                                           ESPVT_FLOAT4X4, 1, 255}});
    // Ids for indices 1 to 5 in turn. The third, 0x8000 | 7, sends fog to the global table, so no
    // definition of this renderer is used for it.
    b.Techniques.push_back({"main", {{s, {0, 1, 0x8000 | 7, 2, 3}}}});
    intrusive_ptr<CMaterialRenderer> r = b.build();
    const SRenderPass& pass = r->getPass(0, 0);
    ASSERT_EQ(2, pass.DirectCount);
    ASSERT_EQ(2, pass.IndirectCount);
    ASSERT_EQ(5, pass.BindingCount);
    // Shader parameter indices: the automatic one (wvp) was sorted first.
    const u16 expected[5][2] = {{2, 1}, {5, 3}, {1, 0}, {4, 2}, {3, 7}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(expected[i][0], pass.Bindings[i].ShaderParameter) << i;
        EXPECT_EQ(expected[i][1], pass.Bindings[i].ParameterId) << i;
    }
    EXPECT_EQ(1, pass.Dirty);
    // No default has been set, so each byte is 0, which also means null for the texture and light
    // slots.
    for (u32 i = 0; i < r->getParameterBlockSize(); ++i)
        EXPECT_EQ(0, r->getParameterBlock()[i]);
}

TEST(MaterialRenderer, LooksUpWithoutInterning)
{
    SRendererBuilder b;
    b.define("a", ESPT_COLOR, ESPVT_COLOR);
    b.define("b", ESPT_SHININESS, ESPVT_FLOAT);
    b.define("c", ESPT_COLOR, ESPVT_COLOR);
    b.Techniques.push_back({"first", {{shader(1, {}), {}}}});
    b.Techniques.push_back({"second", {{shader(2, {}), {}}}});
    intrusive_ptr<CMaterialRenderer> r = b.build();
    // The baseline is taken after the build, so names interned while building do not disturb the
    // comparison.
    const int heap = core::detail::getSharedStringHeapSize();
    EXPECT_EQ(255, r->getTechniqueID("never interned technique name"));
    EXPECT_EQ(0xFFFF, r->getParameterID("never interned parameter name", 0));
    EXPECT_EQ(heap, core::detail::getSharedStringHeapSize());
    EXPECT_EQ(1, r->getTechniqueID("second"));
    EXPECT_EQ(2, r->getParameterID("c", 0));
    EXPECT_EQ(0xFFFF, r->getParameterID("a", 1));
    // Asks by semantic, not by name: the first colour is a with id 0, and the second is c with id
    // 2, because b in between is a shininess.
    EXPECT_EQ(0, r->getParameterID(ESPT_COLOR, 0));
    EXPECT_EQ(2, r->getParameterID(ESPT_COLOR, 1));
    EXPECT_EQ(0xFFFF, r->getParameterID(ESPT_COLOR, 3));
}

TEST(MaterialRenderer, CountsDistinctBoundLightsAndKeepsEqualStatesClean)
{
    SRendererBuilder b;
    b.define("light0", ESPT_LIGHT, ESPVT_LIGHT);
    // Position and direction belong to one light with sub-id 0. Both are bound to definition 0
    // below, so the count must be 1 and not 2.
    intrusive_ptr<IShader> s = shader(1, {{"light0Pos", ESPT_LIGHT_POSITION, ESPVT_FLOAT4, 1, 0},
                                          {"light0Dir", ESPT_LIGHT_DIRECTION, ESPVT_FLOAT4, 1, 0}});
    b.Techniques.push_back({"t", {{s, {0, 0}}, {shader(2, {}), {}}}});
    intrusive_ptr<CMaterialRenderer> r = b.build();
    EXPECT_EQ(1, r->getBindedLightCount(0, 0));
    EXPECT_EQ(0, r->getBindedLightCount(0, 1));

    SRenderPass& pass = r->getPass(0, 0);
    // A new pass starts dirty, so the flag is lowered by hand before testing which writes raise
    // it.
    pass.Dirty = 0;
    r->setRenderState(0, 0, detail::renderpass::SRenderState());
    EXPECT_EQ(0, pass.Dirty);
    detail::renderpass::SRenderState blended;
    blended.setBlendEnable(1);
    // setRenderState() compares with the stored state first; one changed bit is enough to mark the
    // pass.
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
    // Writes the default value that the renderer itself holds; materials made later would start
    // from it.
    r->setParameter<float>(0, 0u, 2.5f);
    intrusive_ptr<io::CAttributes> a(new io::CAttributes(), false);
    r->serializeAttributes(a.get(), nullptr);
    EXPECT_EQ("Named", a->getString("Name"));
    a->push("Techniques");
    EXPECT_EQ(2u, a->getGroupsCount());
    a->push("two");
    a->push("Pass 0");
    a->push("Render States");
    // Changes the written form of pass 0 of technique "two" while the cursor stands in its Render
    // States group. The pops that follow must match the four pushes, or the next push would look
    // in the wrong group.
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
    r->getPass(1, 0).Dirty = 0;
    // Reading starts from the root again and changes the existing renderer: the default goes from
    // 2.5 to 4, and the changed blend bit reaches pass 0 of technique 1 and marks it.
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
        SRendererBuilder b;
        b.Techniques.push_back({"t", {{shader(0x1234, {}), {}}}});
        intrusive_ptr<CMaterial> m = CMaterial::allocate(b.build(), nullptr, 0);
        // The two id bytes are folded into the top byte of the code: 0x12 xor 0x34 = 0x26.
        EXPECT_EQ(0x26u, m->getHashCode(0) >> 24);
    }
    {
        SRendererBuilder b;
        b.define("f", ESPT_CONSTANT, ESPVT_FLOAT);
        b.Techniques.push_back({"t", {{shader(0, {{"f", ESPT_CONSTANT, ESPVT_FLOAT, 1, 255}}),
                                       {0}}}});
        intrusive_ptr<CMaterial> m = CMaterial::allocate(b.build(), nullptr, 0);
        m->setParameter<float>(0, 0u, 1.0f); // bytes 00 00 80 3F
        // The four value bytes fold to 80 xor 3F = BF in the lowest byte. These numbers pin the
        // hash, so a change to it must be deliberate.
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
        // With two passes no single shader and state describe the technique, and the code is the
        // fixed value 0xFFFFFFFF.
        EXPECT_EQ(0xFFFFFFFFu, m->getHashCode(0));
    }
}

// One renderer of a float, a float4x4 and a texture parameter, all bound by its only pass.
struct SValueRenderer
{
    SRendererBuilder Builder;
    intrusive_ptr<CMaterialRenderer> Renderer;

    // Lays out f (id 0) at offset 0 and m (id 1) at offset 4. Technique 0 binds both; technique 1,
    // "other", has the same shader id but no parameters, which gives the tests a second technique
    // to switch to.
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
    // Computing a code is what clears the hash bit of that technique. Bit 0 goes, the other seven
    // stay, hence 0xFE.
    const u32 before = m->getHashCode(0);
    EXPECT_EQ(0xFE, m->getHashDirtyMask());
    EXPECT_EQ(0xFF, m->getDirtyMask()); // the driver clears the parameters mask
    // Stands in for the driver here and clears bit 0 of the parameters mask. The write that
    // follows raises all bits of both masks, because a value may be used by any technique.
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
    // Turns the default identity into a real matrix, so the slot is not null and the clone has to
    // copy what lies behind the pointer.
    moved[12] = 3.0f;
    m->setParameter(1, moved);
    // Both codes are computed first, leaving the hash mask at 0xFC. The clone must show the same
    // mask, which proves that it took the codes over.
    m->getHashCode(0);
    m->getHashCode(1);
    intrusive_ptr<CMaterial> copy = m->clone(nullptr);
    EXPECT_STREQ("source", copy->getName().c_str());
    EXPECT_EQ(m->getHashCode(0), copy->getHashCode(0));
    EXPECT_EQ(m->getHashDirtyMask(), copy->getHashDirtyMask());
    for (u8 t = 0; t < 2; ++t)
        EXPECT_TRUE(m->areParametersEqual(t, 1, *copy, t)) << int(t);
    // Equal materials are not less than each other in either direction; sorting with compare()
    // needs this.
    EXPECT_FALSE(m->compare(0, 1, *copy, 0));
    EXPECT_FALSE(copy->compare(0, 1, *m, 0));

    CMaterial* heap = m->cloneHeap("batch");
    ASSERT_NE(nullptr, heap);
    // A clone on the process buffer begins at 0 references and has to be given back with
    // destroyProcessBufferHeap().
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
    // Even with the value 0.0 this write goes through the matrix accessor. The pair differs from
    // mb in the sign bit alone, which a float comparison ignores.
    ma[1] = 0.0f;
    mb[1] = -0.0f;
    a->setParameter(1, ma);
    b->setParameter(1, mb);
    EXPECT_TRUE(a->areParametersEqual(0, 1, *b, 0));
    a->setParameter<float>(0, 0u, 0.0f);
    b->setParameter<float>(0, 0u, -0.0f);
    // The same two zeros in a plain float parameter are compared as bytes (00 00 00 00 and 00 00
    // 00 80), so the materials now differ.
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
    // The ids 3 and 5 decide before the values are looked at. The second argument is the number of
    // passes to compare; with 0 the answer is false.
    EXPECT_TRUE(a->compare(0, 1, *b, 0));
    EXPECT_FALSE(b->compare(0, 1, *a, 0));
    EXPECT_FALSE(a->compare(0, 0, *b, 0));

    // Same shader: the values decide once the render states agree.
    intrusive_ptr<CMaterial> c = CMaterial::allocate(three.Renderer, nullptr, 0);
    c->setParameter<float>(0, 0u, 1.0f);
    // The order must tell 9 from 1 and be one-sided, but the test does not prescribe which value
    // comes first.
    EXPECT_NE(a->compare(0, 1, *c, 0), c->compare(0, 1, *a, 0));
}

TEST(MaterialInstance, ResetRestoresDefaultsAndTechniqueZero)
{
    SValueRenderer v;
    // The renderer's default has to be set before allocate(), because the materials copy their
    // starting values from it.
    v.Renderer->setParameter<float>(0, 0u, 6.0f);
    intrusive_ptr<CMaterial> m = CMaterial::allocate(v.Renderer, nullptr, 7);
    intrusive_ptr<CMaterial> m0 = CMaterial::allocate(v.Renderer, nullptr, 0);
    // The materials were allocated with 7 and 0 as last argument; that number must not influence
    // the starting values.
    EXPECT_TRUE(m->areParametersEqual(0, 1, *m0, 0));
    m->setParameter<float>(0, 0u, 1.0f);
    m->setTechnique(1);
    m->getHashCode(0);
    // Undoes all three changes made above: the value returns to the renderer's 6, the technique to
    // 0, and the hash bit that getHashCode(0) had cleared is raised again.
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
    // The technique is stored by name, not by index, so reading looks it up in the renderer that
    // the material has then.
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
    // Source and reader use the same renderer and name, so after reading their codes can be
    // compared directly.
    source->serializeAttributes(a.get(), nullptr);

    // A material already drawn: hash computed and the driver's dirty bit cleared.
    intrusive_ptr<CMaterial> m = CMaterial::allocate(v.Renderer, "mat", 0);
    m->setParameter<float>(0, 0u, 2.0f);
    // Kept to show at the end that the code was recomputed and not served from the earlier value
    // for 2.0.
    const u32 stale = m->getHashCode(0);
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
    // 2 + 1 + 3 passes. The entries are stored one after the other, so technique c begins at entry
    // 3, which is what getTechniqueMaps(0)[3] reads below.
    EXPECT_EQ(6u, CMaterialVertexAttributeMap::totalMapCount(*r));
    intrusive_ptr<CMaterialVertexAttributeMap> maps = CMaterialVertexAttributeMap::allocate(r);
    for (u8 p = 0; p < 3; ++p)
        EXPECT_FALSE(maps->get(2, p));
    intrusive_ptr<CVertexAttributeMap> m(
        new CVertexAttributeMap(intrusive_ptr<const CVertexStreams>()));
    maps->set(2, 0, m);
    EXPECT_EQ(m, maps->getTechniqueMaps(0)[3]);
    // One reference is the local m, the other the entry. Setting the entry to the map it already
    // holds keeps the count.
    EXPECT_EQ(2u, m->getReferenceCount());
    maps->set(2, 0, m);
    EXPECT_EQ(2u, m->getReferenceCount());

    // A shallow clone shares the maps, which adds one reference to m. The deep clone that follows
    // copies the map instead and leaves the count at 3.
    intrusive_ptr<CMaterialVertexAttributeMap> shallow = maps->clone(false);
    EXPECT_EQ(3u, m->getReferenceCount());
    intrusive_ptr<CMaterialVertexAttributeMap> deep = maps->clone(true);
    EXPECT_EQ(3u, m->getReferenceCount());
    EXPECT_NE(m, deep->get(2, 0));
    EXPECT_FALSE(deep->get(0, 0)); // a null entry stays null
    shallow.reset();
    EXPECT_EQ(2u, m->getReferenceCount());

    intrusive_ptr<CVertexStreams> streams = CVertexStreams::allocate(u32(1));
    // With streams given, no entry stays null: two passes of one technique receive different maps,
    // each referenced just by its entry.
    intrusive_ptr<CMaterialVertexAttributeMap> built = CMaterialVertexAttributeMap::allocate(
        r, intrusive_ptr<const CVertexStreams>(streams));
    EXPECT_NE(built->get(0, 0), built->get(0, 1));
    EXPECT_EQ(1u, built->get(0, 1)->getReferenceCount());
}

} // namespace

// Building material renderers on the null driver: names, techniques, passes, parameters,
// bindings by hand and by semantic, deduction, numbering and flattening, and the fallbacks.
namespace {

using namespace vantry;
using namespace vantry::video;
using test::SShaderParam;

struct SBuilder
{
    // Declared first so that it is installed before the driver is created and removed after the
    // driver has gone.
    test::SInstalledLogger Log;
    intrusive_ptr<CNullDriver> Driver{new CNullDriver(static_cast<IDevice*>(nullptr)), false};
    // M and G belong to Driver and are plain references, so Driver has to be declared before them
    // and outlive their use.
    CMaterialRendererManager& M = *Driver->getMaterialRendererManager();
    CGlobalMaterialParameterManager& G = *Driver->getGlobalMaterialParameterManager();
    detail::renderpass::SRenderState State;
    detail::material::SRenderState MaterialState;

    // Lets go of what the driver's managers hold before the driver pointer itself is released.
    ~SBuilder() { Driver->clearImplementationDependentData(); }

    // Looks for the complete text of a line; a part of a message does not count.
    bool logged(const std::string& line) const
    {
        return std::find(Log.Logger.Lines.begin(), Log.Logger.Lines.end(), line) !=
               Log.Logger.Lines.end();
    }
    void clearLog()
    {
        // Lines and Levels are parallel lists, so they are emptied together to keep their indices
        // in step.
        Log.Logger.Lines.clear();
        Log.Logger.Levels.clear();
    }
    // A renderer of one technique of one pass with this shader, bound by semantic.
    u16 build(const char* name, const intrusive_ptr<IShader>& shader, u16 materialLights = 0)
    {
        // The required order is renderer, technique, passes, end of technique, end of renderer.
        // The true given to endTechnique() asks for binding by semantic, and the first
        // materialLights lights become parameters of the material.
        M.beginMaterialRenderer(name, true);
        M.beginTechnique("main", true);
        M.addRenderPass(intrusive_ptr<const IShader>(shader), State, MaterialState);
        M.endTechnique(true, materialLights);
        return M.endMaterialRenderer();
    }
    // Gives a reference into the manager's own entry. It must not be used after the renderer has
    // been removed.
    const intrusive_ptr<CMaterialRenderer>& renderer(u16 id) const { return M.get(id); }
};

TEST(MaterialBuilder, ExactNamesAndGeneratedSuffixes)
{
    SBuilder b;
    const u16 first = b.M.createPinkWireFrameMaterialRenderer("M")->getID();
    // With true the name is taken literally, and an existing one is refused.
    EXPECT_FALSE(b.M.beginMaterialRenderer("M", true));
    EXPECT_TRUE(b.logged("Material renderer name exists already: M"));
    // After such a refusal no renderer is in construction, yet the call returns the id of the
    // existing M, so a caller gets a usable renderer either way.
    EXPECT_EQ(first, b.M.endMaterialRenderer());

    // With false the name is a base. M is taken, so the first free suffix is added, giving MA.
    ASSERT_TRUE(b.M.beginMaterialRenderer("M", false));
    b.M.beginTechnique(nullptr, false);
    b.M.createPinkWireFrameRenderPass();
    b.M.endTechnique(false, 0);
    EXPECT_STREQ("MA", b.renderer(b.M.endMaterialRenderer())->getName());

    // Takes MB to MZ as well, so that single letters are used up and the next request must go to
    // two: MAA.
    for (char c = 'B'; c <= 'Z'; ++c)
        b.M.createPinkWireFrameMaterialRenderer((std::string("M") + c).c_str());
    ASSERT_TRUE(b.M.beginMaterialRenderer("M", false));
    EXPECT_STREQ("MAA", b.renderer(b.M.endMaterialRenderer())->getName());
    for (char c = 'B'; c <= 'Z'; ++c)
        b.M.createPinkWireFrameMaterialRenderer((std::string("MA") + c).c_str());
    ASSERT_TRUE(b.M.beginMaterialRenderer("M", false));
    // M with one letter and MA with one letter are all taken by now; the next name the search
    // reaches is MBAA.
    EXPECT_STREQ("MBAA", b.renderer(b.M.endMaterialRenderer())->getName());

    // A base name too long for the name buffer is refused instead of overflowing it.
    const std::string longName(1100, 'x');
    // The exact form accepts the long name. It has to exist first, so that the request below needs
    // a suffix and runs into the limit of the buffer.
    b.M.createPinkWireFrameMaterialRenderer(longName.c_str());
    b.clearLog();
    EXPECT_FALSE(b.M.beginMaterialRenderer(longName.c_str(), false));
    EXPECT_TRUE(b.logged("Could not generate a unique material name"));
}

TEST(MaterialBuilder, TechniqueRulesAndLimits)
{
    SBuilder b;
    // Techniques can be started only between beginMaterialRenderer() and endMaterialRenderer().
    EXPECT_FALSE(b.M.beginTechnique("t", true));
    EXPECT_TRUE(b.logged("Trying to create a technique with no renderer in construction"));
    ASSERT_TRUE(b.M.beginMaterialRenderer("limits", true));
    EXPECT_FALSE(b.M.beginTechnique("", false));
    EXPECT_TRUE(b.logged("Empty technique name"));
    // A technique without passes leaves no trace.
    ASSERT_TRUE(b.M.beginTechnique("empty", true));
    // Without a pass endTechnique() returns null and the name is not kept, so it does not use up
    // one of the eight places either, as the loop below shows.
    EXPECT_EQ(nullptr, b.M.endTechnique(false, 0));
    EXPECT_EQ(nullptr, b.M.getTechniqueID("empty"));
    for (int i = 0; i < 8; ++i) {
        // Without a name the technique is called "Technique", and later ones get letters: the
        // eight become Technique and TechniqueA to TechniqueG.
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
    // The refused ninth technique does no harm; the renderer is finished with the eight it has.
    EXPECT_EQ(8, b.renderer(b.M.endMaterialRenderer())->getTechniqueCount());
}

TEST(MaterialBuilder, MissingShadersGivePinkPassesAndEmptyRenderersAPinkTechnique)
{
    SBuilder b;
    ASSERT_TRUE(b.M.beginMaterialRenderer("r", true));
    b.M.beginTechnique("t", true);
    // False reports the missing shader, but a pass with the pink fallback is added all the same.
    // The two failing calls therefore leave two passes in the technique.
    EXPECT_FALSE(b.M.addRenderPass(intrusive_ptr<const IShader>(), b.State, b.MaterialState));
    EXPECT_FALSE(b.M.addRenderPass("no such shader", b.State, b.MaterialState));
    EXPECT_TRUE(b.logged("could not find shader"));
    b.M.endTechnique(false, 0);
    const intrusive_ptr<CMaterialRenderer>& r = b.renderer(b.M.endMaterialRenderer());
    ASSERT_EQ(2, r->getTechnique(0).PassCount);
    EXPECT_STREQ("Pink Bad Shader", r->getPass(0, 1).Shader->getName().c_str());
    EXPECT_EQ(u32(EPM_LINE), r->getPass(0, 0).RenderState.getPolygonModeFront());
    EXPECT_EQ(0x00185007u, r->getPass(0, 0).RenderState.Word1);

    ASSERT_TRUE(b.M.beginMaterialRenderer("nothing", true));
    const intrusive_ptr<CMaterialRenderer>& empty = b.renderer(b.M.endMaterialRenderer());
    // A renderer finished with no technique is given one called "**invalid**" with one pass, so
    // that technique 0 can be relied on.
    ASSERT_EQ(1, empty->getTechniqueCount());
    EXPECT_EQ(0, empty->getTechniqueID("**invalid**"));
    EXPECT_EQ(1, empty->getTechnique(0).PassCount);

    // The pink renderer is one renderer, with the technique "invalid".
    intrusive_ptr<CMaterialRenderer> pink =
        b.M.createPinkWireFrameMaterialRenderer("Material PinkWireFrame");
    // Asking for a name that exists returns the same renderer instead of failing.
    EXPECT_EQ(pink, b.M.createPinkWireFrameMaterialRenderer("Material PinkWireFrame"));
    EXPECT_EQ(0, pink->getTechniqueID("invalid"));
}

TEST(MaterialBuilder, ParametersMaterialsCannotHold)
{
    SBuilder b;
    // Parameters too can be added only while a renderer is in construction.
    EXPECT_EQ(nullptr, b.M.addParameterInternal(core::SSharedString("x"), ESPT_CONSTANT,
                                                ESPVT_FLOAT, 1, false));
    ASSERT_TRUE(b.M.beginMaterialRenderer("r", true));
    struct SCase { unsigned type; unsigned valueType; const char* line; };
    // Each row has a semantic, a value type and the message that must explain the refusal. The
    // last two rows test both halves of one rule: a texture semantic needs a sampler type, and a
    // sampler type needs a texture semantic.
    const SCase cases[] = {
        {20, ESPVT_FLOAT4, "Light parameter subtypes not allowed in materials, only in shaders."},
        {40, ESPVT_FLOAT4X4, "Can not add automatic parameters to materials."},
        {32, ESPVT_FLOAT4, "Can not add automatically bound parameters to materials."},
        {ESPT_TEXTURE, ESPVT_FLOAT, "texture parameter type and value type mismatch"},
        {ESPT_COLOR, ESPVT_SAMPLER2D, "texture parameter type and value type mismatch"},
    };
    for (const SCase& c : cases) {
        // Two rows share a message, so the log is emptied to make sure that each row produces its
        // own.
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
    // The final argument tells whether the name must be new. With false the existing x is returned
    // and the different type and size are ignored; with true the same name is an error.
    EXPECT_EQ(x, b.M.addParameterInternal(core::SSharedString("x"), ESPT_SHININESS, ESPVT_FLOAT,
                                          2, false));
    EXPECT_EQ(nullptr, b.M.addParameterInternal(core::SSharedString("x"), ESPT_COLOR,
                                                ESPVT_COLOR, 1, true));
    EXPECT_TRUE(b.logged("Duplicate parameter name : x"));
    b.M.endMaterialRenderer();
}

TEST(MaterialBuilder, DeducesUnknownPropertiesAndDropsUnusedParameters)
{
    SBuilder b;
    intrusive_ptr<IShader> s = test::addShader(b.Driver.get(), "s",
                                               {{"tint", ESPT_DIFFUSE_COLOR, ESPVT_FLOAT4, 1, 255},
                                                {"wvp", 38, ESPVT_FLOAT4X4, 1, 255}});
    ASSERT_TRUE(b.M.beginMaterialRenderer("deduced", true));
    b.M.beginTechnique("t", true);
    b.M.addRenderPass(intrusive_ptr<const IShader>(s), b.State, b.MaterialState);
    // False leaves the passes unbound, so the bindings below are made by hand. The returned handle
    // names the technique until the renderer is finished.
    STemporaryID technique = b.M.endTechnique(false, 0);
    // Semantic, value type and array size are all left open. They are taken from the shader
    // parameter that the handle is bound to: a diffuse colour, float4, size 1.
    STemporaryID tint = b.M.addParameterInternal(core::SSharedString("myTint"), ESPT_UNKNOWN,
                                                 ESPVT_UNKNOWN, 0xFFFFFFFF, true);
    b.M.addParameterInternal(core::SSharedString("unused"), ESPT_COLOR, ESPVT_COLOR, 1, true);
    // The index is looked up because the shader may order its parameters differently from the list
    // it was made from.
    const u16 index = s->getParameterID(ESPT_DIFFUSE_COLOR, ESS_VERTEX, 0);
    EXPECT_TRUE(b.M.bindParameter(tint, ESPT_UNKNOWN, technique, 0, index, ESS_VERTEX));
    // The technique has one pass, so pass 3 is refused and the earlier binding stays.
    EXPECT_FALSE(b.M.bindParameter(tint, ESPT_UNKNOWN, technique, 3, index, ESS_VERTEX));
    EXPECT_TRUE(b.logged("invalid pass"));
    const intrusive_ptr<CMaterialRenderer>& r = b.renderer(b.M.endMaterialRenderer());
    // Two parameters were added but "unused" was never bound, so finishing the renderer drops it.
    // Final ids are given after that, which is why temporary handles are not the same thing as
    // ids.
    ASSERT_EQ(1, r->getParameterDefCount());
    const SShaderParameterDef* d = r->getParameterDef(0);
    EXPECT_STREQ("myTint", d->Name.c_str());
    EXPECT_EQ(ESPT_DIFFUSE_COLOR, d->Type);
    EXPECT_EQ(ESPVT_FLOAT4, d->ValueType);
    EXPECT_EQ(1u, d->ArraySize);
    EXPECT_EQ(0, r->getPass(0, 0).ParameterIds[0]);
}

TEST(MaterialBuilder, AmbiguousDeductionKeepsTheFirstShader)
{
    SBuilder b;
    // The two shaders agree on name and semantic of k but not on its value type, so leaving that
    // type open has two possible answers.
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
    // Accepted at this point; the conflict is reported when the renderer is finished. The type
    // from the first binding, float4, is kept.
    b.M.bindParameter(k, ESPT_CONSTANT, technique, 1, 0, ESS_VERTEX);
    const intrusive_ptr<CMaterialRenderer>& r = b.renderer(b.M.endMaterialRenderer());
    EXPECT_TRUE(b.logged("parameter value type deduction ambiguous"));
    EXPECT_EQ(ESPVT_FLOAT4, r->getParameterDef(0)->ValueType);
}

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
    // Globals are stored as 0x8000 | id. The mark separates them from the material's own
    // parameters, which use plain indices such as the 0 for Shininess below.
    EXPECT_EQ(0x8000 | b.Driver->getSceneAmbientLightID(), ids[0]);
    EXPECT_EQ(0x8000 | b.Driver->getFogColorID(1), ids[1]);
    // The driver registers each fog as colour, density and start/end with consecutive ids, so
    // start/end is the colour id plus 2.
    EXPECT_EQ(0x8000 | (b.Driver->getFogColorID(1) + 2), ids[2]);
    EXPECT_EQ(0xFFFF, ids[3]); // a fog beyond the four slots stays unbound
    EXPECT_EQ(0xFFFF, ids[4]); // clip planes are never bound
    EXPECT_EQ(0, ids[5]);      // the material's own parameter, by its final index
    EXPECT_STREQ("Shininess", r->getParameterDef(0)->Name.c_str());
    EXPECT_TRUE(b.logged("FogColor7: fog index beyond the driver's four fogs, parameter left "
                         "unbound"));
    // Six parameters less the two left at 0xFFFF (the fog with sub-id 7 and the clip plane) make
    // four bindings.
    EXPECT_EQ(4, r->getPass(0, 0).BindingCount);
    // The renderer holds one use of each bound global; it gives them back when it goes.
    const u16 ambient = b.Driver->getSceneAmbientLightID();
    const u32 uses = b.G.getUseCount(ambient);
    // Forces the removal. The reference r and the pointer ids lead into the removed renderer and
    // must not be used from here on.
    b.M.remove(id, true);
    EXPECT_EQ(uses - 1, b.G.getUseCount(ambient));
}

TEST(MaterialBuilder, LightsBindMaterialLightsThenDynamicLights)
{
    SBuilder b;
    intrusive_ptr<IShader> s = test::addShader(
        b.Driver.get(), "lights",
        {{"Light0Position", ESPT_LIGHT_POSITION, ESPVT_FLOAT4, 1, 0},
         {"Light0Color", ESPT_LIGHT_DIFFUSE_COLOR, ESPVT_FLOAT4, 1, 0},
         {"Light1Position", ESPT_LIGHT_POSITION, ESPVT_FLOAT4, 1, 1},
         {"Light2Position", ESPT_LIGHT_POSITION, ESPVT_FLOAT4, 1, 2}});
    // The driver has a single dynamic light. Its id is the target that each light parameter beyond
    // the material's own falls back to.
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
        // The one material light is used up by Light0Position. Light0Color comes later and goes to
        // the dynamic light although it has the same sub-id, so a shader's two parameters of one
        // light can end up on different lights.
        EXPECT_EQ(0, ids[0]);
        EXPECT_EQ(0x8000 | dynamicLight, ids[1]); // sub-id 0 is below the material's lights
        EXPECT_EQ(0x8000 | dynamicLight, ids[2]);
        EXPECT_EQ(0x8000 | dynamicLight, ids[3]); // beyond the driver's one dynamic light
        EXPECT_TRUE(b.logged("Light0Color: binding dynamic light with ID value less than IDs of "
                             "lights in material instance"));
        EXPECT_TRUE(b.logged("Light2Position: light ID exceeds max dynamic light count"));
        // The dynamic lights are globals and are not counted; just the material's own light is.
        EXPECT_EQ(1, r->getBindedLightCount(0, 0));
    }
    {
        // With no material lights the renderer needs no parameter, and already the first light
        // goes to the dynamic one.
        const intrusive_ptr<CMaterialRenderer>& r = b.renderer(b.build("none", s, 0));
        EXPECT_EQ(0, r->getParameterDefCount());
        EXPECT_EQ(0x8000 | dynamicLight, r->getPass(0, 0).ParameterIds[0]);
    }
}

TEST(MaterialBuilder, TextureBiasSharesItsTexturesEntry)
{
    SBuilder b;
    // Sampler1 is listed before Sampler0 to show that entries are numbered in shader order, not by
    // sub-id: Sampler1 becomes entry 0 and Sampler0 entry 1.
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
    // The bias with sub-id 1 finds the texture with the same sub-id and uses its entry, so no
    // parameter of its own is made and two definitions remain.
    EXPECT_EQ(ids[0], ids[2]);
    EXPECT_EQ(0xFFFF, ids[3]); // no texture of sub-id 5
    EXPECT_EQ(2, r->getParameterDefCount());
    intrusive_ptr<CMaterial> m = CMaterial::allocate(r, nullptr, 0);
    EXPECT_EQ(3, r->getPass(0, 0).IndirectCount); // both textures and the bias
}

TEST(MaterialBuilder, BindingChecksRefuseMismatches)
{
    SBuilder b;
    // The shader indices used by the cases are 0 for tex, 1 for weights (array of 4) and 2 for
    // DiffuseColor.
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
    // Each row breaks one rule: no index 9; a colour on a sampler; a subtype that a colour cannot
    // take; a colour on a constant; size 3 against 4; int2 against float. All are refused without
    // spoiling the handles, since colour is bound successfully afterwards.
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
    // The binding wrote the requested semantic back into the shader's own parameter, so later
    // users of this shader see a plain colour there.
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
    // Reports another driver kind than the null driver it is built on. The fallback shader is
    // looked up by kind, and this one has no source for it.
    E_DRIVER_TYPE getDriverType() const override { return EDT_OGLES2; }
};

TEST(MaterialBuilder, WithoutAPinkShaderFallbacksStayEmptyInsteadOfRecursing)
{
    test::SInstalledLogger log;
    intrusive_ptr<CNoPinkDriver> driver(new CNoPinkDriver(), false);
    CMaterialRendererManager& m = *driver->getMaterialRendererManager();
    ASSERT_TRUE(m.beginMaterialRenderer("r", true));
    m.beginTechnique("t", true);
    detail::renderpass::SRenderState state;
    // Both the wanted shader and its replacement are missing. The call must answer false and add
    // nothing, instead of asking for the replacement of the replacement.
    EXPECT_FALSE(m.addRenderPass(intrusive_ptr<const IShader>(), state,
                                 detail::material::SRenderState()));
    m.endTechnique(false, 0);
    const intrusive_ptr<CMaterialRenderer>& r = m.get(m.endMaterialRenderer());
    ASSERT_TRUE(r);
    ASSERT_EQ(1, r->getTechniqueCount());
    EXPECT_EQ(0, r->getTechniqueID("**invalid**"));
    // The technique "**invalid**" still exists, so technique 0 is valid, but code that walks
    // passes must cope with a count of 0.
    EXPECT_EQ(0, r->getTechnique(0).PassCount);
    intrusive_ptr<CMaterialRenderer> pink = m.createPinkWireFrameMaterialRenderer("pink");
    ASSERT_TRUE(pink);
    EXPECT_EQ(0, pink->getTechnique(0).PassCount);
    intrusive_ptr<CMaterial> material = CMaterial::allocate(pink, nullptr, 0);
    // With no pass there is neither state nor value to fold in, so the lower 24 bits are 0.
    EXPECT_EQ(0u, material->getHashCode(0) & 0xFFFFFF);
    // The material holds the renderer and the renderer came from the driver, so they are released
    // in that order before the driver clears its data.
    material.reset();
    pink.reset();
    driver->clearImplementationDependentData();
}

// --- Registry -------------------------------------------------------------------------------

TEST(MaterialRegistry, BuiltInTypesAreBuiltTogetherAndAgainAfterRemoval)
{
    SBuilder b;
    // Asking for one built-in type builds all of them; the loop below finds an id for each type up
    // to EMT_COUNT.
    const u16 id0 = b.M.createMaterialRenderer(EMT_UNLIT_NON_TEXTURED);
    ASSERT_NE(0xFFFF, id0);
    for (u16 t = 0; t < EMT_COUNT; ++t)
        EXPECT_NE(0xFFFF, b.M.getBuiltInId(E_MATERIAL_TYPE(t))) << t;
    EXPECT_STREQ("Unlit Non Textured", b.renderer(id0)->getName());
    EXPECT_STREQ("Force Commit Texture",
                 b.renderer(b.M.getBuiltInId(EMT_FORCE_COMMIT_TEXTURE))->getName());
    EXPECT_STREQ("**** TODO ****", b.renderer(b.M.getBuiltInId(EMT_TODO))->getName());
    EXPECT_EQ(id0, b.M.createMaterialRenderer(EMT_UNLIT_NON_TEXTURED));

    // This extra reference keeps one renderer in use, so removeUnused() takes the other built-in
    // ones and leaves it.
    intrusive_ptr<CMaterialRenderer> kept = b.renderer(b.M.getBuiltInId(EMT_FORCE_COMMIT_TEXTURE));
    b.Driver->removeUnused();
    // The removal must also reset the table of built-in ids; an old id could otherwise lead to
    // whatever takes that place next.
    EXPECT_EQ(0xFFFF, b.M.getBuiltInId(EMT_UNLIT_NON_TEXTURED_NO_DEPTH));
    EXPECT_NE(0xFFFF, b.M.getBuiltInId(EMT_FORCE_COMMIT_TEXTURE));
    // Building again has to work while one of the set still exists under its name.
    EXPECT_NE(0xFFFF, b.M.createMaterialRenderer(EMT_UNLIT_NON_TEXTURED_NO_DEPTH));
}

TEST(MaterialRegistry, NewAndSharedInstances)
{
    SBuilder b;
    // createMaterialInstance() makes a new material on each call; the two share nothing but the
    // renderer.
    intrusive_ptr<CMaterial> a = b.M.createMaterialInstance(EMT_UNLIT_TEXTURED_BLEND);
    intrusive_ptr<CMaterial> c = b.M.createMaterialInstance(EMT_UNLIT_TEXTURED_BLEND);
    ASSERT_TRUE(a && c);
    EXPECT_NE(a, c);
    EXPECT_EQ(a->getMaterialRenderer(), c->getMaterialRenderer());
    // Both go now, so that the reference count at the end of the test is not affected by them.
    a.reset();
    c.reset();

    const u16 id = b.M.createMaterialRenderer(EMT_UNLIT_TEXTURED_BLEND);
    EXPECT_FALSE(b.M.getMaterialInstance(0xFFFF, false));
    // With false the manager hands out one shared material for the renderer, the same on each
    // call. A change such as setTechnique(3) is therefore seen by all its users.
    intrusive_ptr<CMaterial> shared = b.M.getMaterialInstance(id, false);
    EXPECT_EQ(shared, b.M.getMaterialInstance(id, false));
    shared->setTechnique(3);
    // With true the result starts at technique 0, and the shared material is still the one that
    // false returns afterwards.
    EXPECT_EQ(0, b.M.getMaterialInstance(id, true)->getTechnique());

    b.M.clearUnusedInstance(id); // still held here
    EXPECT_EQ(shared, b.M.getMaterialInstance(id, false));
    shared.reset();
    b.M.clearUnusedInstance(id);
    // After the last outside pointer has gone the shared material is released, and with it its
    // hold on the renderer. The one reference left is the manager's.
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
    intrusive_ptr<CMaterialRenderer> pink = b.M.createPinkWireFrameMaterialRenderer("pinkish");
    ASSERT_TRUE(pink);
    const u16 id = pink->getParameterID("invalid pink stuff", 0);
    // A fallback shader that wants a diffuse colour makes the renderer gain a parameter with this
    // name, typed like the shader's own, with a pink default.
    ASSERT_NE(0xFFFF, id);
    EXPECT_EQ(ESPT_DIFFUSE_COLOR, pink->getParameterDef(id)->Type);
    EXPECT_EQ(ESPVT_FLOAT4, pink->getParameterDef(id)->ValueType);
    SColor colour;
    // The default is stored as float4; the converting read turns it into bytes for the comparison.
    EXPECT_TRUE(pink->getParameterCvt<SColor>(id, 0u, colour));
    EXPECT_EQ(SColor(204, 76, 127, 255), colour);
    // Bound as a plain id without 0x8000: it is the renderer's own parameter.
    EXPECT_EQ(id, pink->getPass(0, 0).ParameterIds[0]);
    pink.reset();
    pinkShader.reset();
}

} // namespace

namespace {

TEST(MaterialBuilder, AManagerGoingMidConstructionReleasesItsState)
{
    SBuilder b;
    intrusive_ptr<IShader> s =
        test::addShader(b.Driver.get(), "s", {{"k", ESPT_CONSTANT, ESPVT_FLOAT4, 1, 255}});
    ASSERT_TRUE(b.M.beginMaterialRenderer("unfinished", true));
    // One technique is finished and bound, a second stays open with a pass in it, so both kinds of
    // temporary state exist when the test ends.
    b.M.beginTechnique("done", true);
    b.M.addRenderPass(intrusive_ptr<const IShader>(s), b.State, b.MaterialState);
    b.M.endTechnique(true, 0);
    b.M.beginTechnique("open", true);
    b.M.addRenderPass(intrusive_ptr<const IShader>(s), b.State, b.MaterialState);
    // A manager builds one renderer at a time. The refusal must leave the unfinished one in place.
    EXPECT_FALSE(b.M.beginMaterialRenderer("another", true));
    EXPECT_TRUE(b.logged("Trying to create a newly material renderer while already creating one"));
    // The driver (and its manager) go with the renderer unfinished; nothing may leak.
}

} // namespace

// The global parameter table: adding with its refusals, layout and growth, packing, removal
// with use counts, the driver's standard parameters, and the attribute form.
namespace {

using namespace vantry;
using namespace vantry::video;

TEST(MaterialGlobalParameters, AddingRefusesBadArgumentsAndReusesNames)
{
    test::SInstalledLogger log;
    CGlobalMaterialParameterManager g(nullptr);
    struct SCase { const char* name; unsigned type; unsigned valueType; unsigned size;
                   const char* line; };
    // Each row has one bad argument and the message it must give. Where the name is usable the
    // message starts with it.
    const SCase refused[] = {
        {"", ESPT_FOG_COLOR, ESPVT_COLOR, 1, "addParameter: invalid parameter name"},
        {nullptr, ESPT_FOG_COLOR, ESPVT_COLOR, 1, "addParameter: invalid parameter name"},
        {"a", 255, ESPVT_COLOR, 1, "a: unknown parameter type"},
        {"b", ESPT_FOG_COLOR, 255, 1, "b: unknown parameter value type"},
        {"c", ESPT_FOG_COLOR, ESPVT_COLOR, 0, "c: null array size"},
    };
    for (const SCase& c : refused) {
        log.Logger.Lines.clear();
        log.Logger.Levels.clear();
        EXPECT_EQ(0xFFFF, g.addParameter(c.name, E_SHADER_PARAMETER_TYPE(c.type),
                                         E_SHADER_PARAMETER_VALUE_TYPE(c.valueType), c.size, 0));
        // Exactly one line, so a refused call stops at the first problem.
        ASSERT_EQ(1u, log.Logger.Lines.size());
        EXPECT_EQ(c.line, log.Logger.Lines[0]);
        EXPECT_EQ(ELL_ERROR, log.Logger.Levels[0]);
    }
    // None of the five refusals may have reserved space.
    EXPECT_EQ(0u, g.getValueBlockSize());

    log.Logger.Lines.clear();
    log.Logger.Levels.clear();
    const u16 fog = g.addParameter("FogColor0", ESPT_FOG_COLOR, ESPVT_COLOR, 1, 255);
    // The existing name wins: its id is returned and type, size and sub-id of the second call are
    // ignored. It is a warning and not an error, and the block stays at the 4 bytes of one colour.
    EXPECT_EQ(fog, g.addParameter("FogColor0", ESPT_TIME, ESPVT_FLOAT4, 9, 1));
    ASSERT_EQ(1u, log.Logger.Lines.size());
    EXPECT_EQ("Global parameter exists already: FogColor0", log.Logger.Lines[0]);
    EXPECT_EQ(ELL_WARNING, log.Logger.Levels[0]);
    EXPECT_EQ(4u, g.getValueBlockSize());
    EXPECT_EQ(ESPT_FOG_COLOR, g.getParameterDef(fog)->Type);
}

TEST(MaterialGlobalParameters, LaysOutValuesInOrderAndGrowsByDoubling)
{
    CGlobalMaterialParameterManager g(nullptr);
    const u16 a = g.addParameter("a", ESPT_FOG_DENSITY, ESPVT_FLOAT, 1, 255);
    EXPECT_EQ(0u, g.getParameterDef(a)->Offset);
    // The capacity doubles when it is too small: 4, 8, then 16 for three floats. With 12 bytes
    // used out of 16 the table is no longer packed, while after one and two floats size and
    // capacity agree.
    EXPECT_EQ(4u, g.getValueBlockCapacity());
    EXPECT_TRUE(g.isPacked());
    g.addParameter("b", ESPT_FOG_DENSITY, ESPVT_FLOAT, 1, 255);
    EXPECT_EQ(8u, g.getValueBlockCapacity());
    EXPECT_TRUE(g.isPacked());
    g.addParameter("c", ESPT_FOG_DENSITY, ESPVT_FLOAT, 1, 255);
    EXPECT_EQ(16u, g.getValueBlockCapacity());
    EXPECT_FALSE(g.isPacked());
    const u16 v = g.addParameter("v", ESPT_CONSTANT, ESPVT_FLOAT4, 4, 255);
    // v follows the three floats at 12 and takes 4 * 16 = 64 bytes, so w begins at 76.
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
    // Switching automatic packing off does nothing by itself. Switching it on packs at once and
    // cuts 16 bytes down to the 12 in use.
    g.setAutoPacking(false);
    EXPECT_EQ(16u, g.getValueBlockCapacity());
    g.setAutoPacking(true);
    EXPECT_EQ(12u, g.getValueBlockCapacity());
    g.setParameter<float>(g.getId("c"), 0u, 3.0f);

    // Leaves a hole at bytes 4 to 7. From now on the table counts as not packable, and the offsets
    // of the others stay valid.
    EXPECT_TRUE(g.remove(g.getId("b")));
    EXPECT_FALSE(g.isPackable());
    const u16 d = g.addParameter("d", ESPT_FOG_DENSITY, ESPVT_FLOAT, 1, 255);
    // The hole is not reused. The end at 12 plus 4 more bytes exceeds the packed capacity, which
    // doubles to 24.
    EXPECT_EQ(12u, g.getParameterDef(d)->Offset); // new values go to the end
    EXPECT_EQ(24u, g.getValueBlockCapacity());
    g.pack();
    EXPECT_EQ(24u, g.getValueBlockCapacity()); // never packed again
    float c = 0;
    g.getParameter<float>(g.getId("c"), 0u, c);
    EXPECT_EQ(3.0f, c);
    // c still lies where it was before the removal, with its value.
    EXPECT_EQ(8u, g.getParameterDef(g.getId("c"))->Offset);
}

TEST(MaterialGlobalParameters, GrabbedParametersStay)
{
    test::SInstalledLogger log;
    CGlobalMaterialParameterManager g(nullptr);
    const u16 a = g.addParameter("a", ESPT_FOG_DENSITY, ESPVT_FLOAT, 1, 255);
    g.addParameter("b", ESPT_FOG_DENSITY, ESPVT_FLOAT, 1, 255);
    g.addParameter("c", ESPT_FOG_DENSITY, ESPVT_FLOAT, 1, 255);
    // Adds a use, which blocks remove() and makes removeAll() pass over this parameter.
    g.grabInternal(a);
    EXPECT_FALSE(g.remove(a));
    // The result is the number removed, here b and c.
    EXPECT_EQ(2, g.removeAll());
    EXPECT_EQ(1, g.size());
    g.dropInternal(a);
    // Ids that name nothing are ignored, and a count never drops below 1.
    g.grabInternal(0x4000);
    g.dropInternal(0x4000);
    g.dropInternal(a);
    // The table's own use always counts, so a surplus drop stops at 1 and the parameter can be
    // removed normally afterwards.
    EXPECT_EQ(1u, g.getUseCount(a));
    ASSERT_EQ(1u, log.Logger.Lines.size());
    EXPECT_TRUE(g.remove(a));
}

TEST(MaterialGlobalParameters, RemovalReleasesReferencesAndAReusedIdStartsEmpty)
{
    intrusive_ptr<CLight> light = CLight::allocate(nullptr);
    CGlobalMaterialParameterManager g(nullptr);
    // Two light slots, followed by a matrix. The matrix stays throughout, to show that removing
    // its neighbour does not harm it.
    const u16 first = g.addParameter("first", ESPT_LIGHT, ESPVT_LIGHT, 2, 0);
    const u16 matrix = g.addParameter("matrix", ESPT_CONSTANT, ESPVT_FLOAT4X4, 1, 255);
    core::matrix4 m;
    m.setTranslation(core::vector3df(1.0f, 2.0f, 3.0f));
    ASSERT_TRUE(g.setParameter(matrix, 0u, m));
    const intrusive_ptr<CLight> pair[2] = {light, light};
    ASSERT_TRUE(g.setParameter<intrusive_ptr<CLight>>(first, pair, 0));
    EXPECT_EQ(5u, light->ReferenceCounter); // ours, the pair's two, the table's two

    // Releases both slots, which takes the count from 5 to 3: the local pointer and the two in
    // pair, which lives on to the end of the test.
    EXPECT_TRUE(g.remove(first));
    EXPECT_EQ(3u, light->ReferenceCounter);
    // The freed id goes to the next parameter, with its own storage at the end of the block.
    const u16 again = g.addParameter("again", ESPT_LIGHT, ESPVT_LIGHT, 1, 0);
    EXPECT_EQ(first, again);
    // Starts out pointing to a light, so that reading null proves the new slot is empty. Were the
    // old pointers still there, the table would release them a second time. The read also gives
    // back this extra reference.
    intrusive_ptr<CLight> read(light);
    EXPECT_TRUE(g.getParameter<intrusive_ptr<CLight>>(again, 0u, read));
    EXPECT_EQ(nullptr, read.get());
    core::matrix4 back;
    EXPECT_TRUE(g.getParameter(matrix, 0u, back));
    EXPECT_EQ(m, back);
    g.setParameter<intrusive_ptr<CLight>>(again, 0u, light);
    // The 3 from before plus the one slot of again.
    EXPECT_EQ(4u, light->ReferenceCounter);
    // Counts again and matrix. The light in the slot is released, bringing the count back to 3.
    EXPECT_EQ(2, g.removeAll());
    EXPECT_EQ(3u, light->ReferenceCounter);
}

TEST(MaterialGlobalParameters, DriverRegistersTheStandardParameters)
{
    // Unlike the tables above, this one belongs to a driver, which fills it with its standard
    // parameters while it is constructed.
    intrusive_ptr<CNullDriver> driver(new CNullDriver(static_cast<IDevice*>(nullptr)), false);
    CGlobalMaterialParameterManager& g = *driver->getGlobalMaterialParameterManager();
    const u16 light = g.getId("DynamicLight0");
    ASSERT_NE(0xFFFF, light);
    EXPECT_EQ(ESPVT_LIGHT, g.getParameterDef(light)->ValueType);
    // The light is the first value in the block, so its pointer lies at offset 0.
    EXPECT_EQ(0u, g.getParameterDef(light)->Offset);
    const u16 fog = driver->getFogColorID(2);
    EXPECT_EQ(fog, g.getId("FogColor2"));
    // The three parameters of a fog follow one another, so code can reach the density and
    // start/end from the colour's id.
    EXPECT_EQ(fog + 1, g.getId("FogDensity2"));
    EXPECT_EQ(fog + 2, g.getId("FogStartEnd2"));
    SColor colour;
    g.getParameter<SColor>(fog, 0u, colour);
    EXPECT_EQ(SColor(255, 0, 128, 255), colour);
    const u16 extra = g.addParameter("Extra", ESPT_CONSTANT, ESPVT_FLOAT, 1, 255);
    // Extra is the only parameter without a second user, so it alone is removed.
    EXPECT_EQ(1, g.removeAll()); // the standard ones are grabbed by the driver
    EXPECT_EQ(0xFFFF, g.getId("Extra"));
    (void)extra;
    driver->clearImplementationDependentData();
}

TEST(MaterialGlobalParameters, AttributeFormRecreatesTheDefinitions)
{
    CGlobalMaterialParameterManager g(nullptr);
    g.addParameter("zeta", ESPT_FOG_COLOR, ESPVT_COLOR, 1, 3);
    g.addParameter("alpha", ESPT_CONSTANT, ESPVT_FLOAT3, 2, 4);
    g.setParameter<SColor>(g.getId("zeta"), 0u, SColor(1, 2, 3, 4));
    intrusive_ptr<io::CAttributes> a(new io::CAttributes(), false);
    g.serializeAttributes(a.get(), nullptr);
    // The definitions have a group of their own, apart from the values, with a count and one
    // numbered group for each parameter.
    a->push("Definitions");
    EXPECT_EQ(2, a->getInt("ParameterCount"));
    a->push("Param_0");
    // zeta was added first, but the groups are written in name order, so alpha is Param_0.
    EXPECT_EQ("alpha", a->getString("Name")); // name order
    EXPECT_STREQ("float3", a->getEnum("ValueType"));
    a->pop();
    a->pop();

    CGlobalMaterialParameterManager read(nullptr);
    read.deserializeAttributes(a.get(), nullptr);
    ASSERT_EQ(2, read.size());
    // Reading adds the parameters in the stored order. Ids can thus change on the way: alpha had
    // id 1 and now has 0, so code should look ids up again by name.
    EXPECT_EQ(0, read.getId("alpha")); // ids in name order
    const SShaderParameterDef* zeta = read.getParameterDef(read.getId("zeta"));
    ASSERT_NE(nullptr, zeta);
    EXPECT_EQ(ESPT_FOG_COLOR, zeta->Type);
    // The sub-id is not carried over: 3 was given and 255 comes back.
    EXPECT_EQ(255, zeta->SubID);
    EXPECT_EQ(2u, read.getParameterDef(0)->ArraySize);
    SColor colour;
    read.getParameter<SColor>(read.getId("zeta"), 0u, colour);
    EXPECT_EQ(SColor(1, 2, 3, 4), colour);
}

// Parameters of the value types whose values the attribute form leaves out (ubyte, float2x2,
// float3x3) still come back with their definitions, so every parameter keeps its id; the values
// that are stored come back too.
TEST(MaterialGlobalParameters, AttributeFormKeepsParametersWhoseValuesItDoesNotStore)
{
    struct SDef
    {
        const char* name;
        E_SHADER_PARAMETER_VALUE_TYPE valueType;
        u32 arraySize;
    };
    // Listed in name order on purpose. Ids are handed out in that order again when reading, so
    // both tables give f, m2, m3, u and v the ids 0 to 4 and can be compared directly.
    const SDef defs[] = {{"f", ESPVT_FLOAT, 1},
                         {"m2", ESPVT_FLOAT2X2, 2},
                         {"m3", ESPVT_FLOAT3X3, 1},
                         {"u", ESPVT_UBYTE, 3},
                         {"v", ESPVT_FLOAT4, 2}};
    CGlobalMaterialParameterManager g(nullptr);
    for (const SDef& d : defs)
        ASSERT_NE(0xFFFF, g.addParameter(d.name, ESPT_CONSTANT, d.valueType, d.arraySize, 1));
    g.setParameter<f32>(g.getId("f"), 0u, 0.5f);
    // Sets just the second element, which checks that array values return to their own index.
    g.setParameter<core::vector4df>(g.getId("v"), 1u, core::vector4df(1, 2, 3, 4));
    intrusive_ptr<io::CAttributes> a(new io::CAttributes(), false);
    g.serializeAttributes(a.get(), nullptr);

    CGlobalMaterialParameterManager read(nullptr);
    read.deserializeAttributes(a.get(), nullptr);
    ASSERT_EQ(g.size(), read.size());
    for (const SDef& d : defs) {
        const SShaderParameterDef* def = read.getParameterDef(read.getId(d.name));
        ASSERT_NE(nullptr, def) << d.name;
        // If a parameter without stored values were skipped, the ids of those after it would move
        // down by one; m2, m3 and u stand before v to reveal that.
        EXPECT_EQ(g.getId(d.name), read.getId(d.name)) << d.name;
        EXPECT_EQ(d.valueType, def->ValueType) << d.name;
        EXPECT_EQ(d.arraySize, def->ArraySize) << d.name;
    }
    f32 f = 0;
    read.getParameter<f32>(read.getId("f"), 0u, f);
    EXPECT_EQ(0.5f, f);
    core::vector4df v;
    read.getParameter<core::vector4df>(read.getId("v"), 1u, v);
    EXPECT_EQ(core::vector4df(1, 2, 3, 4), v);
}

} // namespace

// Counts in the attribute form are bounded by what it holds: a parameter count past the
// definitions present and an array size past the stored values size nothing by themselves.
namespace {

TEST(MaterialGlobalParameters, AttributeFormCountsAreBoundedByTheAttributesPresent)
{
    CGlobalMaterialParameterManager g(nullptr);
    g.addParameter("alpha", ESPT_CONSTANT, ESPVT_FLOAT3, 2, 4);
    intrusive_ptr<io::CAttributes> a(new io::CAttributes(), false);
    g.serializeAttributes(a.get(), nullptr);
    a->push("Definitions");
    // One definition is present, so the reader must stop after Param_0 and not go round a million
    // times.
    a->setAttribute("ParameterCount", 1000000);
    a->push("Param_0");
    // Two values are stored for alpha. The size read back is limited to these 2, so the huge
    // number never becomes the size of an allocation.
    a->setAttribute("ArraySize", 0x7fffffff);
    a->pop();
    a->pop();

    CGlobalMaterialParameterManager read(nullptr);
    read.deserializeAttributes(a.get(), nullptr);
    ASSERT_EQ(1, read.size());
    EXPECT_EQ(2u, read.getParameterDef(0)->ArraySize);
}

} // namespace

// The 32-byte render-state block of a pass and its attribute form.
namespace {

using namespace vantry;
using video::detail::renderpass::SRenderState;

TEST(MaterialRenderState, DefaultBlockBytes)
{
    const SRenderState state;
    // The first 12 bytes hold the packed bit fields and the blend colour; the five floats fill
    // bytes 12 to 31. The exact bytes matter because blocks are compared and hashed as raw memory.
    u8 expected[32] = {0x01, 0x00, 0xFF, 0x18, 0x07, 0x00, 0x18, 0x00, 0, 0, 0, 0};
    const float floats[5] = {1.0f, 1.0f, 0.0f, 1.0f, 1.0f};
    std::memcpy(expected + 12, floats, sizeof(floats));
    // Comparing all 32 bytes also catches a field that a new state leaves unset.
    EXPECT_EQ(0, std::memcmp(expected, &state, 32));
    EXPECT_EQ(1u, state.getBlendFactorSrc());
    EXPECT_EQ(3u, state.getDepthFunc());
    EXPECT_EQ(7u, state.getStencilFunc());
    EXPECT_EQ(1u, state.getDepthTestEnable());
}

TEST(MaterialRenderState, AttributesRoundTripAndReadNarrowStencilValues)
{
    // Sets fields of several kinds (single bits, small enums, a colour and a float), each away
    // from its default, so that a field lost on the way shows up in the comparison.
    SRenderState state;
    state.setBlendEnable(1);
    state.setBlendFactorSrc(video::EBF_SRC_ALPHA);
    state.setBlendFactorDest(video::EBF_ONE_MINUS_SRC_ALPHA);
    state.setStencilOpZPass(video::ESO_INCR_WRAP);
    state.setPolygonModeBack(video::EPM_POINT);
    state.BlendColor = video::SColor(1, 2, 3, 4);
    state.LineWidth = 3.5f;
    intrusive_ptr<io::CAttributes> attributes = makeAttributes();
    state.serializeAttributes(attributes.get());
    // 31 attributes, so the last has index 30. Names and positions are checked because stored
    // attributes depend on them.
    EXPECT_EQ(31u, attributes->getAttributeCount());
    EXPECT_STREQ("BlendEnable", attributes->getAttributeName(0));
    EXPECT_STREQ("StencilOpZPass", attributes->getAttributeName(30));
    EXPECT_STREQ("Source Alpha", attributes->getEnum("BlendFactorSrc"));

    SRenderState read;
    // read starts with the defaults, so it can equal state only if the changed fields were really
    // read.
    read.deserializeAttributes(attributes.get());
    EXPECT_TRUE(read == state);

    // The stencil fields are one byte wide and keep the low byte: 300 is 0x12C, which leaves 0x2C
    // = 44, and -1 leaves 0xFF.
    attributes->setAttribute("StencilFuncRef", 300);
    attributes->setAttribute("StencilFuncMask", -1);
    read.deserializeAttributes(attributes.get());
    EXPECT_EQ(44u, read.getStencilFuncRef());
    EXPECT_EQ(0xFFu, read.getStencilFuncMask());
}

TEST(MaterialRenderState, BlocksCompareAsBytes)
{
    SRenderState a, b;
    EXPECT_TRUE(a == b);
    // The minus sign of -0.0f sets the top bit of the float, and a byte comparison sees it
    // although -0.0 equals 0.0 as a number.
    b.PolygonOffsetFactor = -0.0f;
    EXPECT_FALSE(a == b);
}

TEST(MaterialRenderState, PassWritesItsShaderOnlyWhenAskedAndReadsOnlyTheState)
{
    video::SRenderPass pass;
    pass.RenderState.setCullFaceEnable(1);
    pass.Dirty = 0;
    intrusive_ptr<io::CAttributes> attributes = makeAttributes();
    io::SAttributeReadWriteOptions options;
    // With these options the shader is left out, so a single group is written.
    options.Flags = 1;
    pass.serializeAttributes(attributes.get(), &options);
    EXPECT_EQ(1u, attributes->getGroupsCount()); // "Render States" only
    attributes->push("Render States");
    EXPECT_TRUE(attributes->getBool("CullFaceEnable"));
    attributes->pop();

    video::SRenderPass read;
    // Makes read differ from pass in a second field, so the final equality shows that the whole
    // state was replaced and not just the culling bit.
    read.RenderState.setDepthMask(0);
    read.Dirty = 0;
    read.deserializeAttributes(attributes.get(), nullptr);
    EXPECT_EQ(1, read.Dirty);
    EXPECT_TRUE(read.RenderState == pass.RenderState);
    // Reading again the same state still marks the pass.
    read.Dirty = 0;
    // Reading marks the pass without comparing, unlike setRenderState() of the renderer, which
    // leaves Dirty alone for an equal state.
    read.deserializeAttributes(attributes.get(), nullptr);
    EXPECT_EQ(1, read.Dirty);
}

TEST(MaterialRenderState, PassWritesItsShaderWithOptionTwo)
{
    video::SRenderPass pass;
    pass.Shader = new video::CNullShader(1, "described", nullptr);
    intrusive_ptr<io::CAttributes> attributes = makeAttributes();
    io::SAttributeReadWriteOptions options;
    options.Flags = 2;
    // Option 2 adds a "Shader" group beside "Render States", hence two groups.
    pass.serializeAttributes(attributes.get(), &options);
    EXPECT_EQ(2u, attributes->getGroupsCount());
    attributes->push("Shader");
    EXPECT_GT(attributes->getAttributeCount() + attributes->getGroupsCount(), 0u);
    attributes->pop();
    // Reading the pass back keeps its shader.
    video::IShader* shader = pass.Shader.get();
    // The shader group is for information when writing; reading changes the state and leaves the
    // shader pointer as it was.
    pass.deserializeAttributes(attributes.get(), &options);
    EXPECT_EQ(shader, pass.Shader.get());
}

TEST(MaterialRenderState, NameTablesOfTheStates)
{
    using namespace video;
    // The null pointer is there for its type alone, which selects the overload and so the table.
    EXPECT_STREQ("Less or Equal", getStringsInternal((E_COMPARE_FUNC*)nullptr)[3]);
    EXPECT_STREQ("Always", getStringsInternal((E_COMPARE_FUNC*)nullptr)[7]);
    // Each table ends with a null entry, so it can be searched without knowing its length. A new
    // enum value has to be put before that entry.
    EXPECT_EQ(nullptr, getStringsInternal((E_COMPARE_FUNC*)nullptr)[9]);
    EXPECT_STREQ("One", getStringsInternal((E_BLEND_FACTOR*)nullptr)[1]);
    EXPECT_STREQ("Separate", getStringsInternal((E_BLEND_FACTOR*)nullptr)[15]);
    EXPECT_EQ(nullptr, getStringsInternal((E_BLEND_FACTOR*)nullptr)[16]);
    EXPECT_EQ(nullptr, getStringsInternal((E_STENCIL_OP*)nullptr)[9]);
    EXPECT_EQ(nullptr, getStringsInternal((E_BLEND_EQUATION*)nullptr)[6]);
}

} // namespace

// The collection by name and 16-bit id: id reuse, table trimming, refusals and the removal hook.
namespace {

using vantry::intrusive_ptr;

// The smallest object the collection can hold. It carries its own name, so the text given to
// insert() lives as long as the object does.
class CThing : public vantry::IReferenceCounted
{
public:
    explicit CThing(const char* name) : Name(name) {}
    std::string Name;
};

// Extra data that the collection keeps for each entry. Extra starts at 7, which lets the rename
// test see whether an entry's data was made new.
struct SHookProperties
{
    int Extra = 7;
    // The list is shared by all entries and collections of this type, because the properties of an
    // entry are gone after its removal. A test that looks at it must empty it first.
    static std::vector<unsigned short>& removed()
    {
        static std::vector<unsigned short> ids;
        return ids;
    }
    void onRemove(void*, unsigned short id) { removed().push_back(id); }
};

// A collection with 16-bit ids, so 0xFFFF can serve as the value for no id.
typedef vantry::core::detail::SIDedCollection<intrusive_ptr<CThing>, unsigned short, false,
                                              SHookProperties>
    ThingCollection;

intrusive_ptr<CThing> make(const char* name)
{
    // Takes over the reference a new object starts with, so the returned pointer is the only
    // holder.
    intrusive_ptr<CThing> t(new CThing(name), false);
    return t;
}

// Things holds a second reference to each object. remove() refuses objects held elsewhere, so the
// tests clear Things before they remove anything.
struct SNamedThings
{
    std::vector<intrusive_ptr<CThing>> Things;
    ThingCollection Collection;

    unsigned short add(const char* name)
    {
        Things.push_back(make(name));
        // The name comes from the stored object, not from the argument. The false tells the
        // collection not to free that text; it belongs to the object.
        return Collection.insert(Things.back()->Name.c_str(), Things.back(), false);
    }
};

TEST(MaterialIdCollection, StartsEmpty)
{
    ThingCollection c;
    EXPECT_EQ(0, c.size());
    // The next insert would get id 0. The highest id of an empty table is 0xFFFF, the same value
    // that failed lookups give.
    EXPECT_EQ(0, c.getNextId());
    EXPECT_EQ(0xFFFF, c.getMaxID());
    EXPECT_FALSE(c.get(0));
    EXPECT_FALSE(c.get(0xFFFF));
    EXPECT_EQ(0xFFFF, c.getId("x"));
    // Even a forced removal answers false when there is nothing under the id.
    EXPECT_FALSE(c.remove(0, true));
}

TEST(MaterialIdCollection, ReusesTheLowestFreeIdAndKeepsTheTableLength)
{
    SNamedThings s;
    EXPECT_EQ(0, s.add("a"));
    EXPECT_EQ(1, s.add("b"));
    EXPECT_EQ(2, s.add("c"));
    s.Things.clear(); // only the collection holds them now
    EXPECT_TRUE(s.Collection.remove(1));
    EXPECT_EQ(2, s.Collection.getMaxID());
    // Removing 1 leaves a hole between 0 and 2. The next id is the lowest free one, 1, and the
    // table still reaches to 2; once d has filled the hole the next id is 3.
    EXPECT_EQ(1, s.Collection.getNextId());
    EXPECT_EQ(0xFFFF, s.Collection.getId("b"));
    EXPECT_EQ(1, s.add("d"));
    EXPECT_EQ(3, s.Collection.getNextId());
    EXPECT_EQ(2, s.Collection.getMaxID());
    EXPECT_EQ(1, s.Collection.getId("d"));
    EXPECT_EQ("d", s.Collection.get(1)->Name);
}

TEST(MaterialIdCollection, TrimsFreeSlotsAtTheEndOnly)
{
    SNamedThings s;
    const char* names[] = {"n0", "n1", "n2", "n3", "n4"};
    for (const char* n : names)
        s.add(n);
    s.Things.clear();
    struct SStep { unsigned short removed; unsigned short maxId; };
    // The table begins with ids 0 to 4. Removing 4 trims it to 3; 2 is in the middle and stays as
    // a hole; removing 3 then trims both and leaves 1; 0 is a hole again; removing 1 frees the
    // last entry, and here nothing is trimmed.
    const SStep steps[] = {{4, 3}, {2, 3}, {3, 1}, {0, 1}, {1, 1}};
    for (const SStep& step : steps) {
        EXPECT_TRUE(s.Collection.remove(step.removed)) << step.removed;
        EXPECT_EQ(step.maxId, s.Collection.getMaxID()) << step.removed;
    }
    // Every slot free: the table keeps its length and the next insert takes id 0.
    EXPECT_EQ(0, s.Collection.size());
    EXPECT_EQ(0, s.add("again"));
}

TEST(MaterialIdCollection, KeepsValuesHeldElsewhereUnlessForced)
{
    SNamedThings s;
    s.add("held");
    s.add("free1");
    s.add("free2");
    // Keeps one object alive from outside, which makes its count 2: this pointer and the
    // collection.
    intrusive_ptr<CThing> held = s.Things[0];
    s.Things.clear();
    EXPECT_EQ(2, held->getReferenceCount());
    EXPECT_FALSE(s.Collection.remove(0));
    // Takes the two entries nobody else holds and reports how many went.
    EXPECT_EQ(2, s.Collection.removeUnused());
    EXPECT_EQ(1, s.Collection.size());
    // With true the entry goes although it is in use. The object survives through held and drops
    // to one reference.
    EXPECT_TRUE(s.Collection.remove(0, true));
    EXPECT_EQ(1, held->getReferenceCount());
}

TEST(MaterialIdCollection, RunsTheHookWithTheIdOnRemovalOnly)
{
    // The list is static and may still have ids from other tests.
    SHookProperties::removed().clear();
    {
        SNamedThings s;
        s.add("x");
        s.add("y");
        s.Things.clear();
        EXPECT_TRUE(s.Collection.remove(1));
        // The hook ran once, with the id that was removed, while y's neighbour x is still in the
        // collection when the scope ends.
        EXPECT_EQ(std::vector<unsigned short>{1}, SHookProperties::removed());
    }
    // The destructor releases without calling the hook.
    EXPECT_EQ(1u, SHookProperties::removed().size());
}

TEST(MaterialIdCollection, RenamesOnlyToAFreeNameAndResetsProperties)
{
    SNamedThings s;
    s.add("first");
    s.add("second");
    // A changed value, to tell whether a rename keeps or replaces the properties.
    s.Collection.getProperties(0).Extra = 99;
    // Renaming an entry to the name it already has is refused like any other taken name. Id 5 does
    // not exist. None of the refusals may touch the properties.
    EXPECT_FALSE(s.Collection.rename(0, "first", false));
    EXPECT_FALSE(s.Collection.rename(0, "second", false));
    EXPECT_FALSE(s.Collection.rename(5, "other", false));
    EXPECT_EQ(99, s.Collection.getProperties(0).Extra);

    // Allocated with new[] because the true given to rename() hands the text over to the
    // collection. Six characters hold "third" and its terminator.
    char* taken = new char[6];
    std::strcpy(taken, "third");
    EXPECT_TRUE(s.Collection.rename(0, taken, true)); // the collection frees it
    EXPECT_EQ(0, s.Collection.getId("third"));
    EXPECT_EQ(0xFFFF, s.Collection.getId("first"));
    // A successful rename enters the object anew under the same id, so its properties are back at
    // their initial 7.
    EXPECT_EQ(7, s.Collection.getProperties(0).Extra);
}

TEST(MaterialIdCollection, NamesDifferingInCaseAreDifferentAndDuplicatesKeepTheFirst)
{
    SNamedThings s;
    EXPECT_EQ(0, s.add("Name"));
    EXPECT_EQ(1, s.add("name"));
    // A second entry under an existing name gets an id of its own, but the name keeps
    // resolving to the first entry: one name never has two ids.
    intrusive_ptr<CThing> dup = make("Name");
    EXPECT_EQ(2, s.Collection.insert("Name", dup, false));
    EXPECT_EQ(0, s.Collection.getId("Name"));
    // The second "Name" is reachable by id alone: it has no name of its own, and a walk over the
    // names does not meet it.
    EXPECT_EQ(nullptr, s.Collection.getName(2));
    EXPECT_EQ(3, s.Collection.size());
    std::vector<std::string> order;
    for (auto it = s.Collection.idBegin(); it != s.Collection.idEnd(); ++it)
        order.push_back(it->first.get());
    // Three entries but two names. Capital letters sort before small ones, so "Name" comes first.
    EXPECT_EQ((std::vector<std::string>{"Name", "name"}), order);
    dup.reset();
    s.Things.clear();
    EXPECT_EQ(3, s.Collection.removeUnused()); // the unnamed entry goes too
}

TEST(MaterialIdCollection, RefusesAnInsertOnceEveryIdIsTaken)
{
    typedef vantry::core::detail::SIDedCollection<
        intrusive_ptr<CThing>, unsigned short, false,
        vantry::core::detail::sidedcollection::SEmptyProperties>
        Plain;
    Plain c;
    intrusive_ptr<CThing> thing = make("t");
    std::vector<std::string> names;
    // Without it the growing vector would move its strings, and text pointers given to insert()
    // earlier could become invalid.
    names.reserve(0xFFFF);
    for (unsigned i = 0; i < 0xFFFF; ++i) {
        names.push_back(std::to_string(i));
        // The same object is entered again and again; the collection distinguishes entries by id
        // and name, not by object.
        ASSERT_EQ(i, c.insert(names.back().c_str(), thing, false));
    }
    // Ids 0 to 0xFFFE are taken, 65535 entries. The next number, 0xFFFF, means no id, so a further
    // insert must fail and not wrap round to 0.
    EXPECT_EQ(0xFFFF, c.getNextId());
    EXPECT_EQ(0xFFFF, c.insert("one more", thing, false));
    EXPECT_EQ(0xFFFF, c.size());
}

} // namespace

// Technique maps read from XML text: maps, groups, renderers and rules, wildcards, the scope and
// error rules, the finished table, and materials translating their technique through it.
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
        // Passes the rows of the chosen map to the driver. They belong to the manager and are
        // replaced by the next load, so a map has to be activated again after it.
        setTechniqueMap(MaterialRendererManager,
                        MaterialRendererManager->getTechniqueMapRows(mapId));
    }
};

struct STechniqueMaps
{
    // Comes first so that messages from making the driver and the renderers are caught too.
    test::SInstalledLogger Log;
    intrusive_ptr<CMapDriver> Driver{new CMapDriver(), false};
    CMaterialRendererManager& M = *Driver->getMaterialRendererManager();

    STechniqueMaps()
    {
        // Fixes the columns of the table: R has techniques A and B in columns 0 and 1, S has A, C
        // and D in columns 2 to 4. A mapped value is the technique's index within its own
        // renderer.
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
        // The file reads straight from xml, which lives until the load is done. The false keeps it
        // from freeing that memory, and the cast is needed because the constructor takes a
        // non-const pointer.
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
        // In getNameID() the second argument 0 asks for maps and 1 for groups. Rows are indexed by
        // group, and a row by column, where each renderer has a starting column.
        const u8* const* rows = M.getTechniqueMapRows(M.getNameID(map, 0));
        const u32 g = M.getNameID(group, 1);
        // A group that is unknown has the id 0xFFFFFFFF and fails the range test. A null row means
        // that this map and group never met in the file; both cases give -1.
        if (!rows || g >= M.getTechniqueMapGroupCount() || !rows[g])
            return -1;
        return rows[g][M.getTechniqueMapColumn(M.get(M.getId(renderer)).get()) + t];
    }
};

std::string maps(const std::string& body)
{
    // Wraps the body in the XML header and the root element that the loader insists on.
    return "<?xml version=\"1.0\"?>\n<VANTRYTECHNIQUEMAPS>\n" + body + "\n</VANTRYTECHNIQUEMAPS>\n";
}

TEST(TechniqueMap, RefusesFilesThatAreNoTechniqueMaps)
{
    STechniqueMaps s;
    EXPECT_FALSE(s.load(""));
    EXPECT_TRUE(s.logged("empty document"));
    EXPECT_FALSE(s.load("<?xml version=\"1.0\"?><OTHER><map id=\"M\"/></OTHER>"));
    EXPECT_TRUE(s.logged("not a Vantry Technique Maps file"));
    // A null file is refused as well. The cast selects the overload that takes a file.
    EXPECT_FALSE(s.M.loadMaterialTechniqueMaps(static_cast<io::IReadFile*>(nullptr), nullptr));
}

TEST(TechniqueMap, RootWithoutMapsLeavesNoTable)
{
    STechniqueMaps s;
    // The load counts as successful, but without a map no table is made, and so not even the group
    // names are known afterwards.
    EXPECT_TRUE(s.load(maps("<group id=\"G\"/>")));
    EXPECT_EQ(0xFFFFFFFFu, s.M.getNameID("default", 1));
    EXPECT_EQ(0xFFFFFFFFu, s.M.getNameID("G", 1));
    EXPECT_EQ(nullptr, s.M.getTechniqueMapRows(0));
}

TEST(TechniqueMap, RuleInsideMapGroupAndRendererRewritesOneColumn)
{
    STechniqueMaps s;
    // Inside map M, group G and renderer R, technique A (0) becomes B (1). All other columns start
    // as identity and stay so.
    ASSERT_TRUE(s.load(maps("<map id=\"M\"><group ref=\"G\"><renderer ref=\"R\">"
                            "<rule from=\"A\" to=\"B\"/></renderer></group></map>")));
    EXPECT_TRUE(s.Log.Logger.Lines.empty());
    EXPECT_EQ(0u, s.M.getNameID("default", 1));
    EXPECT_EQ(1u, s.M.getNameID("G", 1));
    // Asking for an unknown name gives 0xFFFFFFFF. G has id 1 because the default group takes 0.
    EXPECT_EQ(0xFFFFFFFFu, s.M.getNameID("never seen anywhere", 1));
    EXPECT_EQ(1, s.mapped("M", "G", "R", 0));
    EXPECT_EQ(1, s.mapped("M", "G", "R", 1));
    for (u8 t = 0; t < 3; ++t)
        EXPECT_EQ(t, s.mapped("M", "G", "S", t));
    EXPECT_EQ(0, s.mapped("M", "default", "R", 0)); // the declaration's own row: identity
    // Two techniques of R and three of S, one column each.
    EXPECT_EQ(5u, s.M.getTechniqueMapColumnCount());
}

TEST(TechniqueMap, ReadsDocumentsOfTheEngineXmlWriter)
{
    using ov::tools::STechniqueMapElement;
    STechniqueMaps s;
    // Each element is written as name, attributes and children. This takes the loader through the
    // bytes of the real writer and not just through hand-written text.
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
    // C is technique 1 of S and still maps to itself.
    EXPECT_EQ(1, s.mapped("M1", "G", "S", 1));
    const std::vector<unsigned char> again = ov::tools::writeTechniqueMaps(
        {{"map", {{"id", "M1"}}, {{"group", {{"ref", "G"}}, {}}}},
         {"map", {{"id", "M2"}}, {{"group", {{"ref", "G"}}, {}}}},
         {"map", {{"id", "*"}},
          {{"group", {{"ref", "G"}},
            {{"renderer", {{"ref", "S"}}, {{"rule", {{"from", "C"}, {"to", "A"}}, {}}}}}}}}});
    // Now M1 and M2 come before the wildcard, so both have a row for G when the rule is read, and
    // C (1) becomes A (0) in each. D (2) is not named by the rule and stays.
    ASSERT_TRUE(s.load(std::string(again.begin(), again.end())));
    EXPECT_EQ(0, s.mapped("M1", "G", "S", 1));
    EXPECT_EQ(0, s.mapped("M2", "G", "S", 1));
    EXPECT_EQ(2, s.mapped("M2", "G", "S", 2));
    EXPECT_TRUE(s.Log.Logger.Lines.empty());
}

TEST(TechniqueMap, WildcardsAndRuleScopes)
{
    STechniqueMaps s;
    // The rules apply in reading order. First all renderers: S sends A (0) to C (1), and R is
    // passed over. Then all techniques of S go to D (2). The rule for R by name fails with a
    // message, since R has no C, and the last rule stands outside any renderer.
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
    // Just these two lines: a wildcard that does not fit is silent, while a renderer named
    // outright reports the missing technique.
    EXPECT_EQ(2u, s.Log.Logger.Lines.size());
}

TEST(TechniqueMap, MisplacedElementsSkipTheirContent)
{
    STechniqueMaps s;
    // M contains a second map, which is not allowed, so everything inside N is skipped, rule
    // included. K has an unknown renderer followed by a good one; the error must end with its own
    // element.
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
        // The declared name replaces "default" for group 0.
        EXPECT_EQ(0u, s.M.getNameID("base", 1));
        EXPECT_EQ(0xFFFFFFFFu, s.M.getNameID("default", 1));
    }
    {
        STechniqueMaps s;
        ASSERT_TRUE(s.load(maps("<map id=\"M\"/><default_group id=\"base\"/>")));
        // The default group has to be declared before the first map, because maps create rows for
        // it.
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
        // The second map has no id. It is reported, and the first one remains usable.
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
    // Activating the map alone changes nothing for this material: its slot is still 0, the default
    // group, which maps each technique to itself.
    s.Driver->activate(s.M.getNameID("M", 0));
    EXPECT_EQ(0, m->getTechnique()); // group 0 (default): identity row
    // The slot is the row, that is the group id. With G, the material's own technique 0 reads as
    // 1, while the stored technique is not changed.
    m->setTechniqueMapSlot(u8(s.M.getNameID("G", 1)));
    EXPECT_EQ(1, m->getTechnique());
    // A pair without a row keeps the material's own technique.
    ASSERT_TRUE(s.load(maps("<map id=\"X\"/><map id=\"M\"><group ref=\"G\"/></map>")));
    // A load replaces the whole table, so the driver must not go on using rows of the old one.
    // Until a map is activated again materials use their own technique.
    EXPECT_EQ(nullptr, s.Driver->getTechniqueMap()); // the load emptied the active map
    EXPECT_EQ(0, m->getTechnique());
    s.Driver->activate(s.M.getNameID("X", 0));
    EXPECT_EQ(0, m->getTechnique());
    // Released before the fixture's destructor clears the driver that the renderer belongs to.
    m.reset();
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
        // The base class comes first: the driver made below needs its GL context.
        testsupport::GLTest::SetUp();
        Device = createDevice(EDT_NULL, core::dimension2d<int>(1024, 600), 32, false, false, false,
                              nullptr);
        ASSERT_TRUE(Device);
        // The device is created with the null driver and just provides the surroundings; the GL
        // driver under test is made separately on top of it.
        Driver.reset(new COpenGLES2Driver(Device), false);
        ASSERT_TRUE(Driver->genericDriverInit(core::dimension2d<int>(1024, 600), false));
    }
    void TearDown() override
    {
        // The order is the reverse of SetUp(). The checks are needed because TearDown() also runs
        // when an assertion in SetUp() failed and left Device or Driver null.
        if (Driver)
            Driver->clearImplementationDependentData();
        Driver.reset();
        if (Device)
            Device->drop();
        testsupport::GLTest::TearDown();
    }

    IDevice* Device = nullptr;
    intrusive_ptr<COpenGLES2Driver> Driver;
};

TEST_F(MaterialBuilderGL, MissingShadersGiveTheGLSLPinkPassOnTheGLDriver)
{
    CMaterialRendererManager& m = *Driver->getMaterialRendererManager();
    detail::renderpass::SRenderState state;
    const detail::material::SRenderState materialState;
    // Two renderers, so that the second round can check that the pink shader is reused and not
    // compiled again.
    const char* const names[] = {"first", "second"};
    const IShader* shared = nullptr;
    for (const char* name : names) {
        ASSERT_TRUE(m.beginMaterialRenderer(name, true));
        ASSERT_TRUE(m.beginTechnique("t", true));
        // Reports the missing shader, yet the technique gets its pink pass, which is why
        // endTechnique() below does not return null.
        EXPECT_FALSE(m.addRenderPass("no such shader", state, materialState));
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
        EXPECT_TRUE(glsl->isValid());
        // A program object of 0 would mean that nothing was linked. The two lookups after it prove
        // that the program really uses the position and the transform, since unused inputs are not
        // reported by GL.
        EXPECT_NE(0u, glsl->getGLProgram());
        EXPECT_NE(0xFFFF, pass.Shader->getParameterID(ESPT_MODEL_VIEW_PROJECTION_MATRIX,
                                                      ESS_VERTEX, 0));
        EXPECT_NE(0xFF, pass.Shader->getVertexAttributeDefIndex(EVA_POSITION));
        // One pink shader serves every renderer.
        if (shared) {
            EXPECT_EQ(shared, pass.Shader.get());
        }
        shared = pass.Shader.get();
    }
}

} // namespace

namespace {

// "BDAE File" names the loaded model file that holds the effect of the material's renderer.
TEST(MaterialInstance, AttributesNameTheModelFileOfTheRenderersEffect)
{
    namespace mf = ov::modelfile;
    // Starts from an empty directory under the working directory, so a file left by an earlier run
    // cannot make the test pass.
    ASSERT_EQ(0, std::system("rm -rf materialbdae && mkdir -p materialbdae"));
    ASSERT_TRUE(mf::WriteBytes("materialbdae/fx.bdae", mf::WriteModelFile(mf::DefaultEffectsModel())));
    // Model files are read through the device's file system into its model-file cache.
    IDevice* device = createDevice(EDT_NULL, core::dimension2d<int>(1024, 600), 16, false, false,
                                   false, nullptr);
    ASSERT_NE(nullptr, device);
    {
        collada::CColladaDatabase fx("materialbdae/fx.bdae");
        ASSERT_TRUE(fx.isValid());
        // The renderer comes from an effect of the file by name, which ties it to the model file
        // that is looked for below.
        intrusive_ptr<CMaterialRenderer> renderer =
            fx.constructEffect(device->getVideoDriver(), "Unlit Textured Blend", nullptr);
        ASSERT_TRUE(renderer);
        intrusive_ptr<CMaterial> m = CMaterial::allocate(renderer, "mat", 0);
        intrusive_ptr<io::CAttributes> a(new io::CAttributes(), false);
        m->serializeAttributes(a.get(), nullptr);
        // Copied into a std::string, so the text no longer depends on the attributes.
        const std::string file = a->getString("BDAE File").c_str();
        EXPECT_EQ(fx.getResFile()->getName(), file);
        EXPECT_NE(std::string::npos, file.find("materialbdae/fx.bdae")) << file;

        // A renderer that no loaded model file holds names none.
        SValueRenderer v;
        intrusive_ptr<CMaterial> other = CMaterial::allocate(v.Renderer, "other", 0);
        intrusive_ptr<io::CAttributes> b(new io::CAttributes(), false);
        other->serializeAttributes(b.get(), nullptr);
        EXPECT_EQ("", b->getString("BDAE File"));
        // The materials go before the renderer, and all of them before the database at the end of
        // the scope and the device after it.
        other.reset();
        m.reset();
        renderer.reset();
    }
    device->drop();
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
        // Installed after the device was created, so messages from its start do not get into the
        // list.
        test::SInstalledLogger log;
        CMaterialRendererManager& m = *device->getVideoDriver()->getMaterialRendererManager();
        // The effect must not be registered yet, or the load would find it by name and never open
        // the model file.
        ASSERT_EQ(0xFFFF, m.getId("Unlit Non Textured Blend"));
        // The renderer elements stand before the map, so that maps can refer to what they build.
        // The first file exists, the second does not, and the failure of one must not stop the
        // load.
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
        // The good file must load without a word. Searching for "fx.bdae" leaves the expected
        // message about none.bdae out of this check.
        for (const std::string& line : lines)
            EXPECT_EQ(std::string::npos, line.find("fx.bdae")) << line;
        EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(),
                                         "renderer: effect file not found:techniquemapurl/none.bdae"));
    }
    // Dropped after the inner scope, so the logger and the memory file have gone before the device
    // shuts down.
    device->drop();
}

} // namespace
