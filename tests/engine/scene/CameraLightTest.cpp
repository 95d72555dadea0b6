/*
 * Checks what cameras and lights compute from their settings: projection and view matrices,
 * frustum planes, bounding boxes, culling modes and saved attributes. Some nodes stand alone on
 * the stack, while others hang below the fixture's root node so that the manager and driver can be
 * observed as well. A camera's view is built at registration, so the tests change position or
 * target first, register the node directly or through drawAll, and only then read matrices. Lights
 * share their node's absolute transform by pointer, which is why several tests look at addresses
 * and lifetimes as well as values.
 */
#include "SceneTestSupport.h"

#include "engine/io/CAttributes.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CLightSceneNode.h"

#include <cfloat>
#include <gtest/gtest.h>

using namespace vantry;
using namespace vantry::scene;
using test::SSceneFixture;

namespace {

// The tree owns the result: drop gives up the creating reference after addChild, and in the other
// order the node would be destroyed first. The returned pointer is borrowed and must not be used
// once the node has left the tree. Each call also makes its camera the active one, so the last
// camera added wins.
CCameraSceneNode* addCamera(SSceneFixture& f, const core::vector3df& position,
                            const core::vector3df& target)
{
    CCameraSceneNode* camera = new CCameraSceneNode(-1, position, target, false);
    f.Manager->getRootSceneNode()->addChild(camera);
    camera->drop();
    f.Manager->setActiveCamera(camera);
    return camera;
}

// An animator that takes events.
struct CInputAnimator : test::CTestAnimator
{
    explicit CInputAnimator(bool takes) : Takes(takes) {}
    bool isEventReceiverEnabled() const override { return true; }
    bool onEvent(const SEvent&) override
    {
        // Counts each call whatever the answer, so a test can tell an animator that was never
        // asked from one that declined.
        ++Asked;
        return Takes;
    }
    bool Takes;
    int Asked = 0;
};

} // namespace

TEST(CameraNode, DefaultsAndProjectionTable)
{
    CCameraSceneNode camera(-1, core::vector3df(0, 0, 0), core::vector3df(0, 0, 100), false);
    EXPECT_EQ(0x5F6D6163u, u32(camera.getType()));
    EXPECT_EQ(core::vector3df(0, 1, 0), camera.getUpVector());
    EXPECT_EQ(1.0f, camera.getNearValue());
    EXPECT_EQ(3000.0f, camera.getFarValue());
    EXPECT_EQ(1.2566371f, camera.getFOV());
    EXPECT_EQ(1.3333334f, camera.getAspectRatio());
    EXPECT_TRUE(camera.isInputReceiverEnabled());
    EXPECT_EQ(EAC_OFF, camera.getAutomaticCulling());
    EXPECT_EQ(nullptr, camera.clone());

    // The cotangent of half the field of view, about 1.376. Element 5 is h itself and element 0 is
    // h divided by the aspect, about 1.032.
    const f32 h = f32(1.0 / std::tan(1.2566371 / 2.0));
    // With near 1 and far 3000, element 10 is far / (far - near) = 3000 / 2999 and element 14 is
    // minus near times that. Letting far grow without bound takes them to 1 and -1, which is the
    // second row.
    struct Row
    {
        const char* what;
        std::function<void(CCameraSceneNode&)> set;
        std::vector<std::pair<int, f32>> elements; // every other element is 0
    } rows[] = {
        {"default", [](CCameraSceneNode&) {},
         {{0, f32(h / 1.3333334f)}, {5, h}, {10, 3000.0f / 2999.0f}, {11, 1}, {14, -3000.0f / 2999.0f}}},
        {"far at infinity", [](CCameraSceneNode& c) { c.setFarToInifinity(true); },
         {{0, f32(h / 1.3333334f)}, {5, h}, {10, 1}, {11, 1}, {14, -1}}},
        {"orthogonal", [](CCameraSceneNode& c) {
             // Handing the camera its own matrix with true switches the mode, and the setters
             // after it must then rebuild the matrix. Near 1 and far 101 give 1 / 100 = 0.01 in
             // element 10 and -0.01 in element 14; 10 and aspect 2 give 1 / 10 and 1 / 20. Element
             // 11 is 0 and element 15 is 1, so w stays constant.
             c.setProjectionMatrix(c.getProjectionMatrix(), true);
             c.setNearValue(1);
             c.setFarValue(101);
             c.setAspectRatio(2);
             c.setMAG(10);
         },
         {{0, 0.05f}, {5, 0.1f}, {10, 0.01f}, {14, -0.01f}, {15, 1}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        CCameraSceneNode c(-1, core::vector3df(0, 0, 0), core::vector3df(0, 0, 100), false);
        r.set(c);
        const core::CMatrix4<f32>& m = c.getProjectionMatrix();
        EXPECT_FALSE(m.getIdentityFlag());
        for (int i = 0; i < 16; ++i) {
            f32 expected = 0;
            for (const auto& e : r.elements)
                if (e.first == i)
                    expected = e.second;
            EXPECT_NEAR(expected, m[i], 1e-6f) << "element " << i;
        }
    }
}

TEST(CameraNode, ViewBasisAndTheStraightDownFallback)
{
    SSceneFixture f;
    CCameraSceneNode* camera = addCamera(f, core::vector3df(0, 0, 0), core::vector3df(0, 0, 1));
    camera->setTarget(core::vector3df(0, 0, 5));
    EXPECT_TRUE(camera->getViewMatrix().getIdentityFlag()); // nothing until registration
    camera->onRegisterSceneNode();
    const core::CMatrix4<f32>& v = camera->getViewMatrix();
    // The camera's axes are read with a stride of four. x is z x up = (0, 0, 1) x (0, 1, 0) = (-1,
    // 0, 0), so the camera's x axis runs against the world's.
    EXPECT_EQ(core::vector3df(-1, 0, 0), core::vector3df(v[0], v[4], v[8]));
    EXPECT_EQ(core::vector3df(0, 1, 0), core::vector3df(v[1], v[5], v[9]));
    EXPECT_EQ(core::vector3df(0, 0, 1), core::vector3df(v[2], v[6], v[10]));

    // From here the direction to the target is (0, -1, 0), parallel to the up vector, and their
    // cross product would be zero.
    camera->setPosition(core::vector3df(0, 10, 0));
    camera->updateAbsolutePosition(false);
    camera->setTarget(core::vector3df(0, 0, 0));
    camera->onRegisterSceneNode();
    // The view is built with up (0.5, 1, 0): z = (0, -1, 0), x = z x up = (0, 0, 0.5) normalised.
    const core::CMatrix4<f32>& d = camera->getViewMatrix();
    EXPECT_EQ(core::vector3df(0, 0, 1), core::vector3df(d[0], d[4], d[8]));
    // The tilted up vector serves only to build the view; the stored one must stay as it was.
    EXPECT_EQ(core::vector3df(0, 1, 0), camera->getUpVector());
    // Matrices[4] must be the inverse of the view, so the product is the identity, whose diagonal
    // is at elements 0, 5, 10 and 15.
    const core::CMatrix4<f32> product = d * camera->getViewFrustum()->Matrices[4];
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(i % 5 == 0 ? 1 : 0, product[i], 1e-5f);
}

TEST(CameraNode, FrustumOfASquareRightAngledView)
{
    SSceneFixture f;
    CCameraSceneNode* camera = addCamera(f, core::vector3df(0, 0, 0), core::vector3df(0, 0, 1));
    camera->setFOV(1.5707964f);
    camera->setAspectRatio(1);
    camera->setFarValue(100);
    camera->onRegisterSceneNode();
    const SViewFrustum& fr = *camera->getViewFrustum();
    // A 90 degree view with aspect 1 has side planes at 45 degrees, so their unit normals have
    // components of 1 / sqrt(2).
    const f32 r = 1.0f / std::sqrt(2.0f);
    // Normals point out of the volume, so normal * p + d is negative inside. For the far plane, z
    // = 50 gives 50 - 100 = -50 and z = 100 gives 0.
    struct Row
    {
        int plane;
        core::vector3df normal;
        f32 d;
    };
    // The camera's x axis is z x up, (-1, 0, 0) here: its left plane faces world +x.
    const Row rows[] = {{0, {0, 0, 1}, -100}, {1, {0, 0, -1}, 1}, {2, {r, 0, -r}, 0},
                        {3, {-r, 0, -r}, 0},  {4, {0, -r, -r}, 0}, {5, {0, r, -r}, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.plane);
        EXPECT_NEAR(row.normal.X, fr.Planes[row.plane].Normal.X, 1e-5f);
        EXPECT_NEAR(row.normal.Y, fr.Planes[row.plane].Normal.Y, 1e-5f);
        EXPECT_NEAR(row.normal.Z, fr.Planes[row.plane].Normal.Z, 1e-5f);
        EXPECT_NEAR(row.d, fr.Planes[row.plane].D, 1e-3f);
    }
    // At the far distance of 100 the 45 degree sides are 100 from the axis. The box starts at z =
    // 0, not at the near plane, because it includes the camera position.
    EXPECT_NEAR(-100, fr.BoundingBox.MinEdge.X, 1e-2f);
    EXPECT_NEAR(100, fr.BoundingBox.MaxEdge.Y, 1e-2f);
    EXPECT_NEAR(0, fr.BoundingBox.MinEdge.Z, 1e-5f);
    EXPECT_NEAR(100, fr.BoundingBox.MaxEdge.Z, 1e-2f);

    // The real camera's culling rows: outside only the top plane is culled by the full test
    // and kept by the three-plane test.
    const core::aabbox3df aboveTop(core::vector3df(-1, 20, 9), core::vector3df(1, 30, 11));
    // The box starts at y = 20, but at its deepest z of 11 the view reaches only y = 11.
    EXPECT_TRUE(f.Manager->isCulled(aboveTop, EAC_FRUSTUM_BOX));
    EXPECT_FALSE(f.Manager->isCulled(aboveTop, EAC_FRUSTUM_BOX_3));
    const core::aabbox3df inside(core::vector3df(-1, -1, 9), core::vector3df(1, 1, 11));
    EXPECT_FALSE(f.Manager->isCulled(inside, EAC_FRUSTUM_BOX));
    // Turned 45 degrees, the camera's box reaches past the far plane at the sides.
    camera->setTarget(core::vector3df(1, 0, 1));
    camera->onRegisterSceneNode();
    // The nearest corner lies 72 * sqrt(2), about 101.8, along the view direction and so just past
    // the far plane at 100. The far corners of the turned view reach about 141 in x and z, so the
    // camera's box still contains it.
    const core::aabbox3df beyondFar(core::vector3df(72, -1, 72), core::vector3df(74, 1, 74));
    EXPECT_FALSE(f.Manager->isCulled(beyondFar, EAC_BOX));
    EXPECT_TRUE(f.Manager->isCulled(beyondFar, EAC_FRUSTUM_BOX));
    EXPECT_TRUE(f.Manager->isCulled(beyondFar, EAC_FRUSTUM_BOX_3));
}

TEST(CameraNode, OnlyTheActiveCameraIsDrawnAndRemovingItClearsIt)
{
    SSceneFixture f;
    CCameraSceneNode* other = addCamera(f, core::vector3df(0, 0, 0), core::vector3df(0, 0, 1));
    // Added second, so it becomes active. It looks along x while the other looks along z, so the
    // driver's view matrix shows which camera was used.
    CCameraSceneNode* active = addCamera(f, core::vector3df(0, 0, 0), core::vector3df(1, 0, 0));
    other->setPosition(core::vector3df(5, 0, 0));
    f.Manager->update(0, false);
    f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    // The view handed to the driver is the active camera's.
    EXPECT_EQ(active->getViewMatrix(), f.Driver->getTransform(video::ETS_VIEW));
    EXPECT_EQ(active->getProjectionMatrix(), f.Driver->getTransform(video::ETS_PROJECTION));
    // The other camera still followed its node.
    EXPECT_EQ(core::vector3df(5, 0, 0), other->getViewFrustum()->CameraPosition);
    // addCamera keeps no reference for the test, so a removed camera is not dereferenced
    // afterwards.
    other->remove();
    EXPECT_EQ(active, f.Manager->getActiveCamera());
    active->remove();
    EXPECT_EQ(nullptr, f.Manager->getActiveCamera());
}

TEST(CameraNode, EventsGoToReceivingAnimatorsUntilOneTakesIt)
{
    // The false argument makes the pointer adopt the creating reference instead of adding another.
    intrusive_ptr<CCameraSceneNode> camera(
        new CCameraSceneNode(-1, core::vector3df(0, 0, 0), core::vector3df(0, 0, 1), false), false);
    CInputAnimator* first = new CInputAnimator(true);
    // This one would take the event too, so its count of 0 shows that the search stopped at the
    // first.
    CInputAnimator* second = new CInputAnimator(true);
    camera->addAnimator(first);
    camera->addAnimator(second);
    SEvent e{};
    EXPECT_TRUE(camera->onEvent(e));
    EXPECT_EQ(1, first->Asked);
    EXPECT_EQ(0, second->Asked);
    // With the receiver off the camera answers false without asking its animators, so the count
    // stays at 1.
    camera->setInputReceiverEnabled(false);
    EXPECT_FALSE(camera->onEvent(e));
    EXPECT_EQ(1, first->Asked);
    // The test holds its creating references until the counters have been read.
    first->drop();
    second->drop();
}

TEST(CameraNode, AttributesKeepTheRenderTargetAspect)
{
    CCameraSceneNode source(-1, core::vector3df(1, 2, 3), core::vector3df(4, 5, 6), false);
    source.setFOV(1.0f);
    source.setNearValue(2);
    source.setFarValue(500);
    // Differs from the 4/3 expected at the end, so an aspect taken over from the attributes would
    // show.
    source.setAspectRatio(2);
    intrusive_ptr<io::CAttributes> set(new io::CAttributes(), false);
    source.serializeAttributes(set.get(), nullptr);
    EXPECT_EQ(2.0f, set->getFloat("Aspect"));
    CCameraSceneNode copy(-1, core::vector3df(0, 0, 0), core::vector3df(0, 0, 1), false);
    copy.deserializeAttributes(set.get(), nullptr);
    EXPECT_EQ(core::vector3df(4, 5, 6), copy.getTarget());
    EXPECT_EQ(1.0f, copy.getFOV());
    EXPECT_EQ(2.0f, copy.getNearValue());
    EXPECT_EQ(500.0f, copy.getFarValue());
    EXPECT_EQ(1.3333334f, copy.getAspectRatio()); // no driver: 4/3
}

TEST(LightNode, BoxAndCullingByTypeAndRadius)
{
    CLightSceneNode plain(false);
    EXPECT_EQ(video::ELT_POINT, plain.getLight()->Type);
    // A light without a limit on its radius keeps a unit box and is not culled by it.
    EXPECT_EQ(FLT_MAX, plain.getLight()->Radius);
    EXPECT_EQ(EAC_OFF, plain.getAutomaticCulling());
    EXPECT_EQ(core::aabbox3df(core::vector3df(-1, -1, -1), core::vector3df(1, 1, 1)), plain.getBoundingBox());
    EXPECT_EQ(0x7468676Cu, u32(plain.getType()));

    CLightSceneNode light(-1, core::vector3df(0, 0, 0), video::SColorf(1, 0.5f, 0, 1), 4);
    EXPECT_EQ(1.0f, light.getLight()->DiffuseColor.r);
    // The specular colour is the diffuse one moved 30 percent towards white: 0.5 + 0.3 * 0.5 =
    // 0.65, and 0 becomes 0.3.
    EXPECT_NEAR(0.65f, light.getLight()->SpecularColor.g, 1e-6f);
    EXPECT_NEAR(0.3f, light.getLight()->SpecularColor.b, 1e-6f);
    // The box extends twice the radius from the centre, 2 * 4 = 8.
    EXPECT_EQ(core::vector3df(8, 8, 8), light.getBoundingBox().MaxEdge);
    EXPECT_EQ(EAC_BOX, light.getAutomaticCulling());

    // A zero radius shrinks the box to a point but, unlike the unlimited light, keeps box culling
    // on.
    CLightSceneNode zero(-1, core::vector3df(0, 0, 0), video::SColorf(1, 1, 1, 1), 0);
    EXPECT_EQ(core::aabbox3df(core::vector3df(0, 0, 0)), zero.getBoundingBox());
    EXPECT_EQ(EAC_BOX, zero.getAutomaticCulling());

    // The type is changed on the light itself without telling the node, so the box and the culling
    // mode have to be worked out from the light when asked for.
    light.getLight()->Type = video::ELT_DIRECTIONAL;
    EXPECT_EQ(core::aabbox3df(core::vector3df(0, 0, 0)), light.getBoundingBox());
    EXPECT_EQ(EAC_OFF, light.getAutomaticCulling());
    light.getLight()->Type = video::ELT_AMBIENT;
    EXPECT_EQ(core::aabbox3df(core::vector3df(0, 0, 0)), light.getBoundingBox());
}

TEST(LightNode, TheLightFollowsTheNodeAndOutlivesItWhereItWas)
{
    intrusive_ptr<video::CLight> held;
    {
        intrusive_ptr<CLightSceneNode> node(
            new CLightSceneNode(-1, core::vector3df(1, 2, 3), video::SColorf(1, 1, 1, 1), 10), false);
        EXPECT_EQ(core::vector3df(1, 2, 3), node->getLight()->Transformation.Matrix->getTranslation());
        node->setPosition(core::vector3df(7, 8, 9));
        // The light points at the node's absolute matrix, so it sees the move once that matrix is
        // refreshed.
        node->updateAbsolutePosition(false);
        EXPECT_EQ(core::vector3df(7, 8, 9), node->getLight()->Transformation.Matrix->getTranslation());
        // This reference keeps the light alive when the node goes at the end of the block.
        held = node->getLight();

        intrusive_ptr<ISceneNode> copy(node->clone(), false);
        CLightSceneNode* light = static_cast<CLightSceneNode*>(copy.get());
        // A clone gets a light of its own with the same values, so changing the radius of one
        // leaves the other at 10.
        EXPECT_NE(held, light->getLight());
        EXPECT_EQ(10.0f, light->getLight()->Radius);
        light->getLight()->Radius = 3;
        EXPECT_EQ(10.0f, held->Radius);
        // The cloned light must point at the clone's matrix, not at the source node's.
        EXPECT_EQ(light->getLight()->Transformation.Matrix, &light->getAbsoluteTransformation());
    }
    // Run under ASan: the light no longer points into the destroyed node.
    EXPECT_FALSE(held->Transformation.Attached);
    // The detached light keeps the node's last transform.
    EXPECT_EQ(core::vector3df(7, 8, 9), held->Transformation.Matrix->getTranslation());
}

TEST(LightNode, LightsReachTheDriverNearestFirstUpToItsLimit)
{
    SSceneFixture f(2);
    addCamera(f, core::vector3df(0, 0, 0), core::vector3df(0, 0, 1));
    CLightSceneNode* lights[3];
    // Deliberately out of order: with a limit of two, the light at 5 comes first and one of the
    // three has to be left out.
    const f32 distances[] = {50, 5, 20};
    for (int i = 0; i < 3; ++i) {
        lights[i] = new CLightSceneNode(-1, core::vector3df(0, 0, distances[i]),
                                        video::SColorf(1, 1, 1, 1), 1);
        f.Manager->getRootSceneNode()->addChild(lights[i]);
        lights[i]->drop();
    }
    f.Manager->update(0, false);
    f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
    // An assertion that ends the test, because the next line reads light 0.
    ASSERT_EQ(2u, f.Driver->getDynamicLightCount());
    EXPECT_EQ(lights[1]->getLight(), f.Driver->getDynamicLight(0));

    intrusive_ptr<io::CAttributes> set(new io::CAttributes(), false);
    lights[0]->serializeAttributes(set.get(), nullptr);
    EXPECT_EQ(1u, set->getGroupsCount() > 0 ? 1u : 0u);
    // The light's values sit in a group of their own. The pop has to come before
    // deserializeAttributes, which expects to start at the level where serializeAttributes did.
    set->push("Light");
    EXPECT_EQ(1.0f, set->getFloat("Radius"));
    set->pop();
    CLightSceneNode copy(false);
    copy.deserializeAttributes(set.get(), nullptr);
    EXPECT_EQ(1.0f, copy.getLight()->Radius);
    // The absolute position is already current here without a call to updateAbsolutePosition.
    EXPECT_EQ(core::vector3df(0, 0, 50), copy.getAbsolutePosition());
}
