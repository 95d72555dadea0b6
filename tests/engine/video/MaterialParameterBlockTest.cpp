// Typed parameter blocks, exercised through the global parameter table (no dirty marking) and
// through materials (dirty marking): conversions, arrays and strides, component writes,
// matrices, textures and lights with their counts, resetting and the attribute form.
#include "engine/io/CAttributes.h"
#include "engine/io/SAttributeReadWriteOptions.h"
#include "engine/video/CGlobalMaterialParameterManager.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/CTextureManager.h"
#include "tests/engine/core/RecordingLogger.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace vantry;
using namespace vantry::video;

// A global table without a driver, with one parameter per call.
struct SBlock
{
    // The table works without a driver here, which keeps the plain value tests free of any device
    // setup.
    CGlobalMaterialParameterManager Table{nullptr};

    u16 add(const char* name, E_SHADER_PARAMETER_VALUE_TYPE type, u32 arraySize = 1,
            E_SHADER_PARAMETER_TYPE semantic = ESPT_CONSTANT)
    {
        return Table.addParameter(name, semantic, type, arraySize, 255);
    }
    // The pointer stored in a reference slot.
    const void* slotPointer(u16 id, u32 index) const
    {
        const void* p;
        std::memcpy(&p, Table.getParameterStorage(id, index), sizeof(p));
        return p;
    }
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
    // Conversion to int cuts toward zero, so 2.7 gives 2 and -2.7 gives -2. Values out of range
    // stop at the nearest int limit. The lowest int is spelled as a subtraction because 2147483648
    // on its own does not fit an int.
    const SCase cases[] = {{2.7f, 2}, {-2.7f, -2}, {3e9f, 2147483647}, {-3e9f, -2147483647 - 1}};
    for (const SCase& c : cases) {
        // The template argument names the caller's type, not the stored one. An unsigned second
        // argument is an array index and writes one element; a pointer there writes the whole
        // array, with the third argument as the stride.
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
    // An id that belongs to no parameter is refused with false, so callers can pass on a failed
    // name lookup.
    EXPECT_FALSE(b.Table.setParameterCvt<int>(0xFFFF, 0u, 1));
}

TEST(MaterialParameterBlock, ConvertsColoursWithoutClamping)
{
    SBlock b;
    const u16 c = b.add("c", ESPVT_COLOR);
    const u16 cf = b.add("cf", ESPVT_COLORF);
    SColor bytes;
    // 0.5 times 255 is 127.5, which is cut to 127 rather than rounded up.
    EXPECT_TRUE(b.Table.setParameterCvt<SColorf>(c, 0u, SColorf(1.0f, 0.5f, 0.0f, 1.0f)));
    b.Table.getParameter<SColor>(c, 0u, bytes);
    EXPECT_EQ(SColor(255, 127, 0, 255), bytes);
    // 1.5 times 255 is 382.5, cut to 382, and only the low byte is kept: 382 - 256 = 126. The
    // negative component comes out as 0. Code that needs saturated colours has to clamp before
    // storing.
    EXPECT_TRUE(b.Table.setParameterCvt<SColorf>(c, 0u, SColorf(1.5f, -1.0f, 0.0f, 0.0f)));
    b.Table.getParameter<SColor>(c, 0u, bytes);
    EXPECT_EQ(SColor(126, 0, 0, 0), bytes);

    b.Table.setParameter<SColor>(c, 0u, SColor(255, 0, 128, 255));
    SColorf read;
    EXPECT_TRUE(b.Table.getParameterCvt<SColorf>(c, 0u, read));
    EXPECT_EQ(1.0f, read.r);
    EXPECT_EQ(0.0f, read.g);
    // The expected value repeats the multiplication by 0.003921569, close to 1/255, because
    // EXPECT_EQ compares floats exactly and a division by 255 might differ in the last bit.
    EXPECT_EQ(128.0f * 0.003921569f, read.b);
    EXPECT_EQ(1.0f, read.a);

    // float4 and colorf pass their floats through.
    EXPECT_TRUE(b.Table.setParameterCvt<core::vector4df>(cf, 0u, core::vector4df(2, 3, 4, 5)));
    b.Table.getParameter<SColorf>(cf, 0u, read);
    EXPECT_EQ(2.0f, read.r);
    EXPECT_EQ(5.0f, read.a);
    // A single float has no conversion to a four-component colour, so the converting form refuses
    // it too.
    EXPECT_FALSE(b.Table.setParameterCvt<float>(cf, 0u, 1.0f));
}

TEST(MaterialParameterBlock, ArraysHonourIndexAndStride)
{
    SBlock b;
    const u16 ints = b.add("ints", ESPVT_INT, 3);
    const u16 floats = b.add("floats", ESPVT_FLOAT, 3);
    const int zero[3] = {0, 0, 0};
    // With the parameter's own type, stride 0 means tightly packed. The array form takes no count,
    // so the caller's array must hold as many elements as the parameter was added with, here 3.
    b.Table.setParameter<int>(ints, zero, 0);
    EXPECT_TRUE(b.Table.setParameterCvt<int>(ints, 2u, 9));
    // Valid indices run from 0 to 2, so 3 is refused and nothing past the array is written.
    EXPECT_FALSE(b.Table.setParameterCvt<int>(ints, 3u, 9));
    int out[3] = {-1, -1, -1};
    b.Table.getParameter<int>(ints, out, 0);
    EXPECT_EQ(0, out[0]);
    EXPECT_EQ(0, out[1]);
    EXPECT_EQ(9, out[2]);

    const float in[3] = {1.9f, -1.9f, 2.5f};
    EXPECT_TRUE(b.Table.setParameter<float>(floats, in, 0));
    // A converting read gets its stride spelled out, because stride 0 has a different meaning for
    // conversions than for exact types.
    EXPECT_TRUE(b.Table.getParameterCvt<int>(floats, out, int(sizeof(int))));
    EXPECT_EQ(1, out[0]);
    EXPECT_EQ(-1, out[1]);
    EXPECT_EQ(2, out[2]);

    // A conversion with stride 0 transfers nothing; with a real stride it converts each one.
    EXPECT_TRUE(b.Table.setParameterCvt<float>(ints, in, 0));
    b.Table.getParameter<int>(ints, out, 0);
    // The call above returned true and still left the 9 from the earlier single write, so success
    // does not prove that a converting array call moved data.
    EXPECT_EQ(9, out[2]);
    EXPECT_TRUE(b.Table.setParameterCvt<float>(ints, in, 4));
    b.Table.getParameter<int>(ints, out, 0);
    EXPECT_EQ(1, out[0]);
    EXPECT_EQ(-1, out[1]);
    EXPECT_EQ(2, out[2]);

    // A caller's array with gaps: every other float.
    const float spaced[6] = {5, 0, 6, 0, 7, 0};
    // The stride is in bytes: 8 is two floats, so the elements come from offsets 0, 8 and 16,
    // which hold 5, 6 and 7.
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
    // The arguments after the id are the array index, the component and the value. Component 2 is
    // blue, so only the third byte of the second colour changes. The first colour was never
    // written and reads as zeros, which shows that new storage starts cleared.
    EXPECT_TRUE(b.Table.setParameterElement<unsigned char>(colours, 1u, 2, 200));
    SColor c[2];
    b.Table.getParameter<SColor>(colours, c, 0);
    EXPECT_EQ(SColor(0, 0, 0, 0), c[0]);
    EXPECT_EQ(SColor(0, 0, 200, 0), c[1]);
    // A colour has components 0 to 3, so 4 is refused.
    EXPECT_FALSE(b.Table.setParameterElement<unsigned char>(colours, 1u, 4, 1));
    // The component type has to match the parameter's base type exactly. An int4 takes int
    // components but not bytes, even for a value that would fit.
    EXPECT_FALSE(b.Table.setParameterElement<unsigned char>(i, 0u, 0, 1));
    EXPECT_TRUE(b.Table.setParameterElement<int>(i, 0u, 3, -4));

    EXPECT_EQ(nullptr, b.slotPointer(m, 0));
    // Writing one component to an empty slot has to create a matrix first. It starts as the
    // identity, so entry 0 reads 1 while entry 13 holds the new 2. The identity flag has to be off
    // afterwards, or users of the matrix could skip the change.
    EXPECT_TRUE(b.Table.setParameterElement<float>(m, 0u, 13, 2.0f));
    ASSERT_NE(nullptr, b.slotPointer(m, 0));
    core::matrix4 read;
    b.Table.getParameter(m, read);
    EXPECT_FALSE(read.getIdentityFlag());
    EXPECT_EQ(2.0f, read.pointer()[13]);
    EXPECT_EQ(1.0f, read.pointer()[0]);
}

TEST(MaterialParameterBlock, IdentityMatricesTakeNoStorage)
{
    SBlock b;
    const u16 m = b.add("m", ESPVT_FLOAT4X4, 2);
    // An empty slot stands for the identity, so storing a flagged identity needs no allocation.
    // Code reading slots directly has to treat null as the identity, not as an error.
    EXPECT_TRUE(b.Table.setParameter(m, 0u, core::IdentityMatrix));
    EXPECT_EQ(nullptr, b.slotPointer(m, 0));
    core::matrix4 moved;
    // Writing through the index operator also ends the matrix's identity state. The slot test
    // below depends on that, since storing goes by the flag and not by the values.
    moved[12] = 4.0f;
    b.Table.setParameter(m, 1u, moved);
    const void* stored = b.slotPointer(m, 1);
    ASSERT_NE(nullptr, stored);
    moved[12] = 5.0f;
    b.Table.setParameter(m, 1u, moved);
    EXPECT_EQ(stored, b.slotPointer(m, 1)); // a stored matrix is overwritten in place
    core::matrix4 unflagged; // identity values without the flag are stored
    unflagged.setIdentityFlag(false);
    b.Table.setParameter(m, 0u, unflagged);
    EXPECT_NE(nullptr, b.slotPointer(m, 0));
    // Going back to the identity gives up the stored matrix and leaves the slot null again, so a
    // pointer taken from the slot earlier must not be used after this.
    b.Table.setParameter(m, 1u, core::IdentityMatrix);
    EXPECT_EQ(nullptr, b.slotPointer(m, 1));
    // Starting without any initial values makes sure that the identity flag seen below was set by
    // the read itself.
    core::matrix4 read(core::matrix4::EM4CONST_NOTHING);
    EXPECT_TRUE(b.Table.getParameter(m, 1u, read));
    EXPECT_TRUE(read.getIdentityFlag());
    EXPECT_FALSE(b.Table.getParameter(m, 2u, read));
}

TEST(MaterialParameterBlock, ResetsElementZeroToNeutralValues)
{
    SBlock b;
    const u16 v = b.add("v", ESPVT_FLOAT4, 2);
    const u16 c = b.add("c", ESPVT_COLOR);
    const u16 n = b.add("n", ESPVT_INT2);
    // Both elements start at 2 so that the test can tell the reset element 0 from element 1, which
    // has to keep its value.
    const core::vector4df twos[2] = {core::vector4df(2, 2, 2, 2), core::vector4df(2, 2, 2, 2)};
    b.Table.setParameter<core::vector4df>(v, twos, 0);
    b.Table.setParameter<core::vector2di>(n, 0u, core::vector2di(3, 4));
    b.Table.initParametersToIdentity();
    core::vector4df out[2];
    b.Table.getParameter<core::vector4df>(v, out, 0);
    // The neutral value depends on the type: float vectors become all ones, colours opaque white
    // and int vectors zero.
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
    // The type tag tells the table what the untyped pointer refers to, so the caller has to keep
    // the two in step. A type without operations is refused instead of having its data
    // interpreted.
    EXPECT_TRUE(b.Table.setParameter(f, 0u, ESPVT_FLOAT, &value));
    EXPECT_FALSE(b.Table.setParameter(f, 0u, ESPVT_FLOAT2X2, matrix2));
    EXPECT_FALSE(b.Table.setParameter(f, 0u, ESPVT_UBYTE, &value));
    int asInt = 0;
    EXPECT_TRUE(b.Table.getParameterCvt(f, 0u, ESPVT_INT, &asInt));
    EXPECT_EQ(3, asInt);
    // Dropping a plain value or an unknown id changes nothing.
    b.Table.dropParameter(f);
    // Dropping releases references only. A plain float has none to give up, so its value survives.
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
    // One reference belongs to the local pointer and one to slot 1. Storing the same light again
    // must leave the count at 2, neither leaking a reference nor releasing the light on the way.
    EXPECT_EQ(2u, light->ReferenceCounter);
    EXPECT_TRUE(b.Table.setParameter<intrusive_ptr<CLight>>(l, 1u, light)); // same one again
    EXPECT_EQ(2u, light->ReferenceCounter);
    {
        const intrusive_ptr<CLight> pair[2] = {light, light};
        EXPECT_TRUE(b.Table.setParameter<intrusive_ptr<CLight>>(l, pair, 0));
    }
    // The temporary array is gone by now, so the three references are the local pointer and the
    // two slots. Checking inside the block would count the two array entries as well.
    EXPECT_EQ(3u, light->ReferenceCounter);
    intrusive_ptr<CLight> read;
    EXPECT_TRUE(b.Table.getParameter<intrusive_ptr<CLight>>(l, 0u, read));
    EXPECT_EQ(light, read);
    // The reference fetched by the read has to go first, otherwise the count of 1 expected after
    // dropping would be off by one.
    read.reset();
    EXPECT_FALSE(b.Table.setParameter<float>(l, 0u, 1.0f));
    // Dropping releases both lights and also empties the slots. Without the emptying, the second
    // call would release the same references twice.
    b.Table.dropParameters();
    EXPECT_EQ(1u, light->ReferenceCounter);
    b.Table.dropParameters(); // emptied slots hold nothing
    EXPECT_EQ(1u, light->ReferenceCounter);
}

// Textures come from a null driver that supports every texture type.
class CTextureDriver : public CNullDriver
{
public:
    // The cast names the pointer type, so a bare nullptr cannot leave the choice of base
    // constructor open.
    CTextureDriver() : CNullDriver(static_cast<IDevice*>(nullptr))
    {
        // This relies on the driver features listing the texture types in the same order as
        // E_TEXTURE_TYPE, counted from EVDF_TEXTURE_2D. A type added to just one of the two
        // enumerations would enable the wrong feature.
        for (u32 t = ETT_2D; t <= ETT_RECTANGLE; ++t)
            setFeature(E_VIDEO_DRIVER_FEATURE(EVDF_TEXTURE_2D + t), true);
    }
};

struct STextures
{
    intrusive_ptr<CTextureDriver> Driver{new CTextureDriver(), false};
    // The global table's dynamic light holds the default light until the driver lets go.
    ~STextures() { Driver->clearImplementationDependentData(); }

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
    // A refused write leaves the slot as it was, so the flat texture stays bound.
    EXPECT_FALSE(b.Table.setParameter<intrusive_ptr<ITexture>>(one, 0u, cube));
    EXPECT_EQ(flat.get(), b.slotPointer(one, 0));
    // The count is taken with the texture already in the slot, so it includes that reference. It
    // is the baseline for the final check as well.
    const s32 flatCount = flat->getReferenceCount();
    EXPECT_TRUE(b.Table.setParameter<intrusive_ptr<ITexture>>(one, 0u, flat));
    EXPECT_EQ(flatCount, flat->getReferenceCount());

    // Earlier messages are discarded so that the single line expected below can only come from the
    // array write.
    log.Logger.Lines.clear();
    log.Logger.Levels.clear();
    {
        const intrusive_ptr<ITexture> mixed[3] = {flat, cube, flat};
        // An array write reports success even though one element is refused. The wrong type is
        // skipped with a log line, and the elements around it are stored, so callers cannot detect
        // a partial write from the result.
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
    // The array write added two references, giving flatCount + 2. Clearing the table releases
    // three, one from "one" and two from "three", which ends at flatCount - 1.
    EXPECT_EQ(flatCount - 1, flat->getReferenceCount());
}

// --- Attribute form ---------------------------------------------------------------------------

intrusive_ptr<io::CAttributes> makeBlockAttributes()
{
    return intrusive_ptr<io::CAttributes>(new io::CAttributes(), false);
}

TEST(MaterialParameterBlock, AttributeFormHasAHeaderAndOneValuePerElement)
{
    SBlock b;
    const u16 f = b.add("alpha", ESPVT_FLOAT);
    b.add("triple", ESPVT_INT3, 3);
    b.add("m2", ESPVT_FLOAT2X2);
    b.Table.setParameter<float>(f, 0u, 0.5f);
    intrusive_ptr<io::CAttributes> a = makeBlockAttributes();
    // The qualified call runs the parameter block's own writer rather than the one the table class
    // offers. Each parameter becomes a group under its name, which the test enters with push() and
    // must leave with pop() before entering the next.
    b.Table.detail::IMaterialParameters<CGlobalMaterialParameterManager,
                                        detail::globalmaterialparametermanager::SEmptyBase>::
        serializeAttributes(a.get());
    a->push("alpha");
    // Three header attributes, Type, Value Type and Array Size, come before the values. One float
    // makes 4 attributes, and an array of three makes 6, with the elements named by index instead
    // of "value".
    ASSERT_EQ(4u, a->getAttributeCount());
    EXPECT_STREQ("Type", a->getAttributeName(0));
    EXPECT_STREQ("Constant", a->getEnum("Type"));
    EXPECT_STREQ("float", a->getEnum("Value Type"));
    EXPECT_EQ(1, a->getInt("Array Size"));
    EXPECT_STREQ("value", a->getAttributeName(3));
    EXPECT_EQ(0.5f, a->getFloat("value"));
    a->pop();
    a->push("triple");
    ASSERT_EQ(6u, a->getAttributeCount());
    EXPECT_STREQ("[0]", a->getAttributeName(3));
    EXPECT_STREQ("[2]", a->getAttributeName(5));
    a->pop();
    a->push("m2");
    // A 2x2 matrix has no operations, so just the header is written and no value follows it.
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

    intrusive_ptr<io::CAttributes> a = makeBlockAttributes();
    io::SAttributeReadWriteOptions valuesOnly;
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
    // Slot 0 is filled beforehand so that finding it null after reading proves that the identity
    // in the attributes emptied it.
    c.Table.setParameter(m2, 0u, moved);
    c.Table.deserializeAttributes(a.get(), &valuesOnly);
    EXPECT_EQ(nullptr, c.slotPointer(m2, 0));
    core::matrix4 read;
    c.Table.getParameter(m2, 1u, read);
    EXPECT_EQ(1.0f, read.pointer()[12]);
    // The attributes carry the light itself and not a copy, so both tables end up pointing at the
    // same object.
    EXPECT_EQ(light.get(), c.slotPointer(l2, 0));

    a->push("m");
    core::matrix4 near;
    near.setIdentityFlag(false);
    // The entry differs from 1 by about 5e-7. Reading attributes compares values with a tolerance,
    // while setParameter() looks only at the flag and would store this matrix. The flag is cleared
    // here so that only the values can decide.
    near[5] = 1.0000005f;
    // Index 4 is element "[1]": the three header attributes take 0 to 2, and "[0]" is 3.
    a->setAttribute(4, near);
    a->pop();
    c.Table.deserializeAttributes(a.get(), &valuesOnly);
    EXPECT_EQ(nullptr, c.slotPointer(m2, 1));
}

// --- Dirty marking of materials -------------------------------------------------------------

struct SMaterialOfParameters
{
    intrusive_ptr<CMaterialRenderer> Renderer;
    intrusive_ptr<CMaterial> Material;

    // The block is laid out by hand: the float takes bytes 0 to 3, the float colour 4 to 19, and
    // the matrix slot, one pointer, starts at 20. The total size given to the renderer has to
    // match. The second and third definitions are copied from the first and keep its kind and
    // array size of 1.
    SMaterialOfParameters()
    {
        SShaderParameterDef f, cf, m;
        f.Name = "f";
        f.Type = ESPT_CONSTANT;
        f.ValueType = ESPVT_FLOAT;
        f.ArraySize = 1;
        f.Offset = 0;
        cf = f;
        cf.Name = "cf";
        cf.ValueType = ESPVT_COLORF;
        cf.Offset = 4;
        m = f;
        m.Name = "m";
        m.ValueType = ESPVT_FLOAT4X4;
        m.Offset = 20;
        const SShaderParameterDef* defs[3] = {&f, &cf, &m};
        detail::material_renderer_manager::STechniqueList techniques;
        Renderer = CMaterialRenderer::allocate(nullptr, 0, "r", techniques, 3, defs,
                                               20 + sizeof(void*), 0, nullptr);
        Material = CMaterial::allocate(Renderer, "mat", 0);
    }
    void clean()
    {
        Material->clearParametersDirty(0);
        // The mask has one bit per technique and eight bits in all, so every one has to be cleared
        // to get from 0xFF to 0.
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
    // A new material starts dirty for every technique, so a test has to clean it before it can
    // observe whether a write marks anything.
    EXPECT_EQ(0xFF, m.getDirtyMask());
    s.clean();
    EXPECT_EQ(0, m.getDirtyMask());
    EXPECT_TRUE(m.setParameter<float>(0, 0u, 0.0f)); // the value it already has
    EXPECT_EQ(0, m.getDirtyMask());
    const float zero = 0.0f;
    EXPECT_TRUE(m.setParameter<float>(0, &zero, 0)); // array writes always mark
    EXPECT_EQ(0xFF, m.getDirtyMask());
    EXPECT_EQ(0xFF, m.getHashDirtyMask());

    s.clean();
    // The check compares floats and not bytes, so changing only the sign of zero does not mark the
    // material.
    m.setParameter<float>(0, 0u, -0.0f); // equal as floats
    EXPECT_EQ(0, m.getDirtyMask());
    // Colours are compared with a small tolerance, so a change of 5e-7 leaves the mask alone. The
    // new value still goes into the block, which means the data can differ slightly without any
    // dirty bit to show it.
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
    // The float parameter sits at offset 0, so the start of the block is its slot. The slot calls
    // below pass ints, which are converted on the way in and out: 3 is stored as 3.0f and read
    // back as 3.
    float* slot = reinterpret_cast<float*>(m.getParameterBlock());
    EXPECT_TRUE(m.setParameterAt(slot, 0)); // 0 over -0.0: equal as floats
    EXPECT_EQ(0, m.getDirtyMask());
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
    // Setting the float just above marked the material, so the masks are cleared before the
    // render-state calls are checked.
    s.clean();
    // The first 20 bytes cover the float and the colour, the plain values of the block. The matrix
    // pointer behind them is left out.
    std::vector<u8> before(m.getParameterBlock(), m.getParameterBlock() + 20);
    const detail::material::SRenderState state;
    // The renderer has no techniques, so neither pair of technique and pass exists. The calls must
    // be harmless whatever the indices.
    m.setRenderStateInternal(0, 0, state);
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
    // The attributes get the driver because turning a texture name back into a texture needs its
    // texture manager.
    intrusive_ptr<io::CAttributes> a(new io::CAttributes(textures.Driver.get()), false);
    a->addTexture("t", wall, false);
    // The text has two fields separated by a semicolon, and the second is the name the texture was
    // added under. Parsing the same text, also as a wide string, has to find the same texture
    // object again.
    EXPECT_EQ("<null>;wall", a->getString("t"));
    a->addStringAsTexture("again", L"<null>;wall", false);
    EXPECT_EQ(wall, a->getTexture("again"));
    a->setAttribute("again", intrusive_ptr<ITexture>());
    // Index 1 is "again", the second attribute added. Storing a null pointer empties it but keeps
    // the attribute.
    EXPECT_FALSE(a->getTexture(1));
    // The attribute "t" still refers to the texture, so the attributes are released before the
    // manager is asked to remove it.
    a.reset();
    textures.Driver->getTextureManager()->removeTexture(wall.get());
}

} // namespace
