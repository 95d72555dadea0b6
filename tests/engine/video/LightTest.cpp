// Lights as parameter values: defaults, own and borrowed transformations, copies, attributes.
#include "engine/io/CAttributes.h"
#include "engine/video/CLight.h"
#include "tests/engine/core/RecordingLogger.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {

using namespace vantry;
using video::CLight;

// Compares the four channels exactly, with no tolerance, so expected values should be ones a float
// holds exactly, such as 0.5, 0.25 and 0.125. A mismatch is reported for its channel and the
// remaining channels are still compared.
void expectColor(const video::SColorf& c, float r, float g, float b, float a)
{
    EXPECT_EQ(r, c.r);
    EXPECT_EQ(g, c.g);
    EXPECT_EQ(b, c.b);
    EXPECT_EQ(a, c.a);
}

// Passing a null source to allocate gives the light a matrix of its own, which
// setAbsoluteTransformation may then overwrite.
TEST(LightTest, OwnTransformationStartsAsIdentityAndAcceptsMatrices)
{
    intrusive_ptr<CLight> light = CLight::allocate(nullptr);
    EXPECT_EQ(1u, light->ReferenceCounter);
    // A fatal check, because the lines below dereference the matrix.
    ASSERT_NE(nullptr, light->Transformation.Matrix);
    EXPECT_FALSE(light->Transformation.Attached);
    EXPECT_TRUE(light->Transformation.Matrix->getIdentityFlag());
    core::matrix4 m;
    m[12] = 3.0f;
    EXPECT_TRUE(light->setAbsoluteTransformation(m));
    EXPECT_EQ(3.0f, light->Transformation.Matrix->pointer()[12]);
    // The identity flag has to follow the values: once element 12 is 3, the light's matrix may no
    // longer report itself as identity.
    EXPECT_FALSE(light->Transformation.Matrix->getIdentityFlag());
}

TEST(LightTest, AttachedLightBorrowsItsSourceMatrixAndRefusesToSetIt)
{
    test::SInstalledLogger log;
    CLight::STransformationSource* source = nullptr;
    // Declared outside the inner scope so that it outlives the light that borrows it.
    core::matrix4 node;
    node[12] = 7.0f;
    {
        intrusive_ptr<CLight> light = CLight::allocate(&source);
        // allocate has written the address of the light's own Transformation into source. The
        // pointer therefore leads into the light and must not be used after the inner scope ends.
        ASSERT_EQ(&light->Transformation, source);
        EXPECT_TRUE(light->Transformation.Attached);
        EXPECT_EQ(nullptr, light->Transformation.Matrix);
        // Refusal shows in two ways: a false return and exactly one logged error. The line count
        // is asserted before entry 0 is read.
        EXPECT_FALSE(light->setAbsoluteTransformation(core::matrix4()));
        ASSERT_EQ(1u, log.Logger.Lines.size());
        EXPECT_EQ("Can not set absolute transform on light attached to a transformation source",
                  log.Logger.Lines[0]);
        EXPECT_EQ(ELL_ERROR, log.Logger.Levels[0]);
        source->Matrix = &node; // the light now follows the node
        EXPECT_EQ(7.0f, light->Transformation.Matrix->pointer()[12]);
    }
    // Releasing the light left the borrowed matrix alone.
    EXPECT_EQ(7.0f, node.pointer()[12]);
}

TEST(LightTest, CloneCopiesTheLightButNotItsTransformation)
{
    intrusive_ptr<CLight> light = CLight::allocate(nullptr);
    light->DiffuseColor = video::SColorf(0.5f, 0.25f, 0.125f, 1.0f);
    light->Radius = 12.0f;
    light->Type = video::ELT_SPOT;
    light->CastShadows = false;
    core::matrix4 m;
    m[13] = 2.0f;
    // Moves the original off identity before cloning, so an identity matrix in the clone shows
    // that the transformation was not carried over.
    light->setAbsoluteTransformation(m);

    intrusive_ptr<CLight> own = light->clone(nullptr);
    EXPECT_EQ(1u, own->ReferenceCounter);
    expectColor(own->DiffuseColor, 0.5f, 0.25f, 0.125f, 1.0f);
    EXPECT_EQ(12.0f, own->Radius);
    EXPECT_EQ(video::ELT_SPOT, own->Type);
    EXPECT_FALSE(own->CastShadows);
    EXPECT_TRUE(own->Transformation.Matrix->getIdentityFlag());

    CLight::STransformationSource* source = nullptr;
    // clone treats its argument as allocate does: given a source, the copy starts attached with a
    // null matrix until the source's owner supplies one.
    intrusive_ptr<CLight> attached = light->clone(&source);
    EXPECT_TRUE(attached->Transformation.Attached);
    EXPECT_EQ(nullptr, attached->Transformation.Matrix);
    EXPECT_EQ(&attached->Transformation, source);
}

TEST(LightTest, AttributesRoundTripTheTenValuesAndLeaveTheTransformation)
{
    intrusive_ptr<CLight> light = CLight::allocate(nullptr);
    intrusive_ptr<io::CAttributes> attributes(new io::CAttributes(), false);
    light->serializeAttributes(attributes.get(), nullptr);
    const char* names[] = {"Type", "AmbientColor", "DiffuseColor", "SpecularColor", "Attenuation",
                           "Radius", "InnerConeAngle", "OuterConeAngle", "Falloff", "CastShadows"};
    // The count must match before the loop asks for indices 0 to 9. The loop compares by position,
    // so reordering the serialized attributes fails here as well as renaming them.
    ASSERT_EQ(10u, attributes->getAttributeCount());
    for (int i = 0; i < 10; ++i)
        EXPECT_STREQ(names[i], attributes->getAttributeName(i)) << i;
    EXPECT_STREQ("Point", attributes->getEnum("Type"));
    EXPECT_EQ(FLT_MAX, attributes->getFloat("Radius"));
    EXPECT_EQ(45.0f, attributes->getFloat("OuterConeAngle"));

    intrusive_ptr<CLight> other = CLight::allocate(nullptr);
    // Radius and Type start out different from the serialized FLT_MAX and Point, so the later
    // matches can only come from deserializing.
    other->Radius = 1.0f;
    other->Type = video::ELT_AMBIENT;
    core::matrix4 m;
    m[14] = 5.0f;
    other->setAbsoluteTransformation(m);
    other->deserializeAttributes(attributes.get(), nullptr);
    EXPECT_EQ(video::ELT_POINT, other->Type);
    EXPECT_EQ(FLT_MAX, other->Radius);
    expectColor(other->AmbientColor, 0, 0, 0, 1);
    expectColor(other->SpecularColor, 1, 1, 1, 1);
    EXPECT_EQ(1.0f, other->Attenuation.X);
    EXPECT_EQ(2.0f, other->Falloff);
    EXPECT_TRUE(other->CastShadows);
    // The matrix is not among the ten attributes, so the 5 set beforehand has to survive.
    EXPECT_EQ(5.0f, other->Transformation.Matrix->pointer()[14]);

    // Missing attributes give the set's defaults; an unknown type is kept as 65535.
    intrusive_ptr<io::CAttributes> empty(new io::CAttributes(), false);
    // Reading an empty set is not a merge: Radius drops from FLT_MAX to 0 and CastShadows turns
    // from true to false instead of keeping their earlier values.
    other->deserializeAttributes(empty.get(), nullptr);
    EXPECT_EQ(65535, other->Type);
    EXPECT_EQ(0.0f, other->Radius);
    EXPECT_FALSE(other->CastShadows);
}

TEST(LightTest, LightAttributeHoldsAReference)
{
    intrusive_ptr<CLight> light = CLight::allocate(nullptr);
    intrusive_ptr<io::CAttributes> attributes(new io::CAttributes(), false);
    attributes->addLight("l", light, false);
    // One reference belongs to the local pointer and one to the attribute.
    EXPECT_EQ(2u, light->ReferenceCounter);
    EXPECT_EQ(light, attributes->getLight(0));
    EXPECT_EQ("light", attributes->getString("l"));
    // Storing a null pointer releases the attribute's reference, taking the count from 2 back to
    // 1, and its string form changes from "light" to empty.
    attributes->setAttribute("l", intrusive_ptr<CLight>());
    EXPECT_EQ(1u, light->ReferenceCounter);
    EXPECT_EQ("", attributes->getString("l"));
}

} // namespace
