// The 32-byte render-state block of a pass and its attribute form.
#include "engine/io/CAttributes.h"
#include "engine/io/SAttributeReadWriteOptions.h"
#include "engine/video/SRenderPass.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace vantry;
using video::detail::renderpass::SRenderState;

intrusive_ptr<io::CAttributes> makeAttributes()
{
    return intrusive_ptr<io::CAttributes>(new io::CAttributes(), false);
}

TEST(MaterialRenderState, DefaultBlockBytes)
{
    const SRenderState state;
    // Bytes 0 to 7 are the packed state fields, 8 to 11 are zero, and the five floats fill 12 to
    // 31. Moving a field or changing a default breaks this comparison even if every getter still
    // agrees with its setter.
    u8 expected[32] = {0x01, 0x00, 0xFF, 0x18, 0x07, 0x00, 0x18, 0x00, 0, 0, 0, 0};
    const float floats[5] = {1.0f, 1.0f, 0.0f, 1.0f, 1.0f};
    std::memcpy(expected + 12, floats, sizeof(floats));
    EXPECT_EQ(0, std::memcmp(expected, &state, 32));
    EXPECT_EQ(1u, state.getBlendFactorSrc());
    // The stored numbers index the name tables checked at the end of the file: 3 is "Less or
    // Equal" for depth and 7 is "Always" for stencil.
    EXPECT_EQ(3u, state.getDepthFunc());
    EXPECT_EQ(7u, state.getStencilFunc());
    EXPECT_EQ(1u, state.getDepthTestEnable());
}

TEST(MaterialRenderState, AttributesRoundTripAndReadNarrowStencilValues)
{
    SRenderState state;
    // The values chosen differ from the defaults and spread over flags, enumerations, the colour
    // and a float, so a field lost on the way shows up in the comparison.
    state.setBlendEnable(1);
    state.setBlendFactorSrc(video::EBF_SRC_ALPHA);
    state.setBlendFactorDest(video::EBF_ONE_MINUS_SRC_ALPHA);
    state.setStencilOpZPass(video::ESO_INCR_WRAP);
    state.setPolygonModeBack(video::EPM_POINT);
    state.BlendColor = video::SColor(1, 2, 3, 4);
    state.LineWidth = 3.5f;
    intrusive_ptr<io::CAttributes> attributes = makeAttributes();
    state.serializeAttributes(attributes.get());
    EXPECT_EQ(31u, attributes->getAttributeCount());
    EXPECT_STREQ("BlendEnable", attributes->getAttributeName(0));
    EXPECT_STREQ("StencilOpZPass", attributes->getAttributeName(30));
    // Enumerations are written by name and not by number, so renaming a table entry changes what
    // existing attribute data means.
    EXPECT_STREQ("Source Alpha", attributes->getEnum("BlendFactorSrc"));

    SRenderState read;
    read.deserializeAttributes(attributes.get());
    EXPECT_TRUE(read == state);

    // The stencil reference and mask are 8 bits wide, and wider input keeps just its low byte: 300
    // - 256 = 44, and -1 becomes 0xFF. Nothing is clamped or refused.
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
    // Negative zero equals zero as a float, but its sign bit differs. A byte comparison can
    // therefore call two blocks different that would draw the same, unlike the float comparison
    // materials use.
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
    options.Flags = 1;
    pass.serializeAttributes(attributes.get(), &options);
    EXPECT_EQ(1u, attributes->getGroupsCount()); // "Render States" only
    attributes->push("Render States");
    EXPECT_TRUE(attributes->getBool("CullFaceEnable"));
    attributes->pop();

    video::SRenderPass read;
    // The depth mask is turned off in the target alone, so the blocks match only if reading
    // overwrites it along with the cull flag.
    read.RenderState.setDepthMask(0);
    read.Dirty = 0;
    read.deserializeAttributes(attributes.get(), nullptr);
    EXPECT_EQ(1, read.Dirty);
    EXPECT_TRUE(read.RenderState == pass.RenderState);
    // Reading again the same state still marks the pass.
    read.Dirty = 0;
    read.deserializeAttributes(attributes.get(), nullptr);
    EXPECT_EQ(1, read.Dirty);
}

TEST(MaterialRenderState, NameTablesOfTheStates)
{
    using namespace video;
    // The typed null pointer serves only to select the overload for an enumeration. Each table
    // ends with a null entry, and its index is the number of names, so adding an enumerator moves
    // the end that is checked here.
    EXPECT_STREQ("Less or Equal", getStringsInternal((E_COMPARE_FUNC*)nullptr)[3]);
    EXPECT_STREQ("Always", getStringsInternal((E_COMPARE_FUNC*)nullptr)[7]);
    EXPECT_EQ(nullptr, getStringsInternal((E_COMPARE_FUNC*)nullptr)[9]);
    EXPECT_STREQ("One", getStringsInternal((E_BLEND_FACTOR*)nullptr)[1]);
    EXPECT_STREQ("Separate", getStringsInternal((E_BLEND_FACTOR*)nullptr)[15]);
    EXPECT_EQ(nullptr, getStringsInternal((E_BLEND_FACTOR*)nullptr)[16]);
    EXPECT_EQ(nullptr, getStringsInternal((E_STENCIL_OP*)nullptr)[9]);
    EXPECT_EQ(nullptr, getStringsInternal((E_BLEND_EQUATION*)nullptr)[6]);
}

} // namespace
