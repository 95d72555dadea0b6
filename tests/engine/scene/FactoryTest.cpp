/*
 * Checks the default node and animator factories: their tables of names and types, creation by
 * name and by type, and who holds a new object. Creating a node through the manager with a null
 * parent attaches it to the root, while the factory itself leaves such a node loose with its
 * caller. A new animator is attached to the node passed in and also comes with a reference that
 * the caller has to drop. Unknown names and indexes past the table give null or the unknown type.
 */
#include "SceneTestSupport.h"

#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CDefaultSceneNodeAnimatorFactory.h"
#include "engine/scene/CDefaultSceneNodeFactory.h"
#include "engine/scene/CAnimatedMeshSceneNode.h"
#include "engine/scene/CMeshSceneNode.h"
#include "engine/scene/CSceneNodeAnimatorCollisionResponse.h"
#include "engine/scene/CSceneNodeAnimatorFollowSpline.h"
#include "engine/scene/CSceneNodeAnimatorRotation.h"
#include "engine/scene/CSceneNodeAnimatorTexture.h"
#include "engine/scene/IAnimatedMesh.h"
#include "engine/scene/IMesh.h"
#include "engine/io/CAttributes.h"

#include <gtest/gtest.h>

using namespace vantry;
using namespace vantry::scene;
using test::SSceneFixture;

TEST(NodeFactory, TypeTableAndCreationByNameAndCode)
{
    SSceneFixture f;
    ISceneNodeFactory& factory = *f.Manager->getSceneNodeFactory(0);
    // With sixteen entries the valid indexes are 0 to 15, so 16 below is the first one past the
    // table.
    ASSERT_EQ(16u, factory.getCreatableSceneNodeTypeCount());
    EXPECT_EQ(ESNT_UNKNOWN, factory.getCreateableSceneNodeType(16));
    // The u suffix picks the overload that takes an index. The one given an enum value, as in the
    // next check, looks up the type instead.
    EXPECT_EQ(nullptr, factory.getCreateableSceneNodeTypeName(16u));
    EXPECT_STREQ("shadowVolume", factory.getCreateableSceneNodeTypeName(ESNT_SHADOW_VOLUME));
    EXPECT_STREQ("cameraFPS", factory.getCreateableSceneNodeTypeName(15u));
    // Node types are codes made from four characters and not positions in the table, so an index
    // can't be cast to a type.
    EXPECT_EQ(makeSceneNodeTypeCode('c', 'a', 'm', 'O'), u32(factory.getCreateableSceneNodeType(14)));

    struct Row
    {
        const char* name;
        E_SCENE_NODE_TYPE created; // ESNT_UNKNOWN: no node
    } rows[] = {
        {"empty", ESNT_EMPTY},
        {"dummyTransformation", ESNT_DUMMY_TRANSFORMATION},
        {"light", ESNT_LIGHT},
        {"mesh", ESNT_MESH},
        {"camera", ESNT_CAMERA},
        {"shadowVolume", ESNT_UNKNOWN}, // listed, never created
        {"Empty", ESNT_UNKNOWN},        // names are case-sensitive
        {"", ESNT_UNKNOWN},
        {"nonsense", ESNT_UNKNOWN},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ISceneNode* parent = f.Manager->getRootSceneNode();
        // Counted beforehand, so that a refused name can be shown to leave no node behind in the
        // tree.
        const size_t before = parent->getChildren().size();
        ISceneNode* node = f.Manager->addSceneNode(r.name, nullptr);
        if (r.created == ESNT_UNKNOWN) {
            EXPECT_EQ(nullptr, node);
            EXPECT_EQ(before, parent->getChildren().size());
            continue;
        }
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(r.created, node->getType());
        EXPECT_EQ(parent, node->getParent());
        // The parent's reference, and the manager's for the camera it made active.
        EXPECT_EQ(r.created == ESNT_CAMERA ? 2 : 1, node->getReferenceCount());
        EXPECT_EQ(-1, node->getID());
    }
    // The camera became the active camera.
    ASSERT_NE(nullptr, f.Manager->getActiveCamera());
    EXPECT_EQ(core::vector3df(0, 0, 100), f.Manager->getActiveCamera()->getTarget());

    // Without a parent the caller owns the creation reference.
    ISceneNode* loose = factory.addSceneNode(ESNT_EMPTY, nullptr);
    ASSERT_NE(nullptr, loose);
    EXPECT_EQ(nullptr, loose->getParent());
    EXPECT_EQ(1, loose->getReferenceCount());
    // No parent will release this node, so the test has to.
    loose->drop();
}

TEST(NodeFactory, ALaterFactoryIsAskedFirst)
{
    // Counts the calls of the code form and otherwise acts as the default factory does.
    struct CEmptyOverride : CDefaultSceneNodeFactory
    {
        using CDefaultSceneNodeFactory::CDefaultSceneNodeFactory;
        // Overriding this form hides the name form of the base class; the using declaration below
        // it makes that form visible again on this type.
        ISceneNode* addSceneNode(E_SCENE_NODE_TYPE type, ISceneNode* parent) override
        {
            ++Calls;
            return CDefaultSceneNodeFactory::addSceneNode(type, parent);
        }
        using CDefaultSceneNodeFactory::addSceneNode;
        int Calls = 0;
    };
    SSceneFixture f;
    CEmptyOverride* custom = new CEmptyOverride(f.Manager.get(), nullptr, nullptr);
    // The manager takes a reference of its own, so custom can still be read after the drop.
    f.Manager->registerSceneNodeFactory(custom);
    custom->drop();
    EXPECT_NE(nullptr, f.Manager->addSceneNode("empty", nullptr));
    // The default factory can make "empty" as well, so a count of 0 would mean that it had been
    // asked first.
    EXPECT_EQ(1, custom->Calls); // the name form goes through the code form
    EXPECT_STREQ("light", f.Manager->getSceneNodeTypeName(ESNT_LIGHT));
    EXPECT_EQ(nullptr, f.Manager->getSceneNodeTypeName(ESNT_UNKNOWN));
}

TEST(AnimatorFactory, NamesAndTypes)
{
    SSceneFixture f;
    ISceneNodeAnimatorFactory& factory = *f.Manager->getSceneNodeAnimatorFactory(0);
    EXPECT_EQ(9u, factory.getCreatableSceneNodeAnimatorTypeCount());
    // The names stand in the order of the enum: position i is also the type's value. The loop
    // checks this from index to name, from index to type and from name back to type.
    const char* names[] = {"flyCircle", "flyStraight", "followSpline", "rotation", "texture",
                           "deletion", "collisionResponse", "cameraFPS", "cameraOrbit"};
    for (u32 i = 0; i < 9; ++i) {
        EXPECT_STREQ(names[i], factory.getCreateableSceneNodeAnimatorTypeName(i));
        EXPECT_EQ(E_SCENE_NODE_ANIMATOR_TYPE(i), factory.getCreateableSceneNodeAnimatorType(i));
        EXPECT_EQ(E_SCENE_NODE_ANIMATOR_TYPE(i),
                  static_cast<CDefaultSceneNodeAnimatorFactory&>(factory).getTypeFromName(names[i]));
    }
    EXPECT_EQ(ESNAT_UNKNOWN, factory.getCreateableSceneNodeAnimatorType(9));
    EXPECT_EQ(nullptr, factory.getCreateableSceneNodeAnimatorTypeName(9u));
    EXPECT_EQ(nullptr, factory.getCreateableSceneNodeAnimatorTypeName(ESNAT_UNKNOWN));
    // Animator names are case-sensitive too: the table has "rotation" but not "Rotation".
    EXPECT_EQ(ESNAT_UNKNOWN,
              static_cast<CDefaultSceneNodeAnimatorFactory&>(factory).getTypeFromName("Rotation"));
    EXPECT_EQ(nullptr, factory.createSceneNodeAnimator("nonsense", nullptr));
    EXPECT_EQ(nullptr, factory.createSceneNodeAnimator(ESNAT_UNKNOWN, nullptr));
    EXPECT_STREQ("deletion", f.Manager->getAnimatorTypeName(ESNAT_DELETION));
}

TEST(NodeFactory, GeometryAnimatedMeshAndControlledCameras)
{
    SSceneFixture f;
    struct Row
    {
        const char* name;
        E_SCENE_NODE_TYPE type;
        f32 boxMax; // the mesh's box: cube of size 1, sphere of radius 5; 0 without a mesh
        E_SCENE_NODE_ANIMATOR_TYPE control;
    } rows[] = {
        {"cube", ESNT_MESH, 0.5f, ESNAT_UNKNOWN},
        {"sphere", ESNT_MESH, 5.0f, ESNAT_UNKNOWN},
        {"animatedMesh", ESNT_ANIMATED_MESH, 0.0f, ESNAT_UNKNOWN},
        {"cameraFPS", ESNT_CAMERA, 0.0f, ESNAT_CAMERA_FPS},
        {"cameraOrbit", ESNT_CAMERA, 0.0f, ESNAT_CAMERA_ORBIT},
    };
    // The rows share one manager, so the second camera row also checks that a new camera takes
    // over from the one already active.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ISceneNode* node = f.Manager->addSceneNode(r.name, nullptr);
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(r.type, node->getType());
        EXPECT_EQ(f.Manager->getRootSceneNode(), node->getParent());
        if (r.type == ESNT_MESH) {
            // This counted pointer is the second reference in the count checked below.
            const intrusive_ptr<IMesh> mesh = static_cast<CMeshSceneNode*>(node)->getMesh();
            ASSERT_TRUE(mesh);
            EXPECT_EQ(2, mesh->getReferenceCount()) << "the node's and this test's";
            // Both shapes are centred on the origin: the cube of size 1 reaches from -0.5 to 0.5
            // and the sphere from -5 to 5.
            EXPECT_NEAR(r.boxMax, mesh->getBoundingBox().MaxEdge.Y, 1e-4f);
            EXPECT_NEAR(-r.boxMax, mesh->getBoundingBox().MinEdge.Y, 1e-4f);
        }
        if (r.type == ESNT_ANIMATED_MESH) {
            EXPECT_FALSE(static_cast<CAnimatedMeshSceneNode*>(node)->getMesh());
            // Culled and drawn without a mesh: an empty box, no crash.
            f.Manager->drawAll(static_cast<ISceneNode*>(nullptr));
        }
        if (r.type == ESNT_CAMERA) {
            EXPECT_EQ(node, f.Manager->getActiveCamera());
            ASSERT_EQ(1u, node->getAnimators().size());
            EXPECT_EQ(r.control, node->getAnimators().front()->getType());
            // The count of 1 means that the camera alone holds its control animator, so the
            // factory has kept no reference.
            EXPECT_EQ(1, node->getAnimators().front()->getReferenceCount());
        }
    }
}

TEST(AnimatorFactory, EveryTypeIsMadeWithItsDefaults)
{
    // The frozen time shows up below as the start time of the texture animator.
    test::SFrozenTime time(2000);
    SSceneFixture f;
    ISceneNodeAnimatorFactory& factory = *f.Manager->getSceneNodeAnimatorFactory(0);
    test::CTestNode* node = f.add("target");
    for (u32 i = 0; i < factory.getCreatableSceneNodeAnimatorTypeCount(); ++i) {
        const char* name = factory.getCreateableSceneNodeAnimatorTypeName(i);
        SCOPED_TRACE(name);
        ISceneNodeAnimator* a = factory.createSceneNodeAnimator(name, node);
        ASSERT_NE(nullptr, a);
        EXPECT_EQ(E_SCENE_NODE_ANIMATOR_TYPE(i), a->getType());
        EXPECT_EQ(2, a->getReferenceCount()) << "the node's and the caller's";
        EXPECT_EQ(a, node->getAnimators().back());
        // The node keeps its own reference, so the animator stays in the list for the checks after
        // the loop.
        a->drop();
        // Unattached without a node.
        ISceneNodeAnimator* loose = factory.createSceneNodeAnimator(E_SCENE_NODE_ANIMATOR_TYPE(i),
                                                                    nullptr);
        ASSERT_NE(nullptr, loose);
        EXPECT_EQ(1, loose->getReferenceCount());
        // Nothing else holds this one, so the drop destroys it.
        loose->drop();
    }
    EXPECT_EQ(9u, node->getAnimators().size());
    // Finds the attached animator of a type. The null is cast because both return statements must
    // have the same type for the lambda's result to be deduced. The results are used without a
    // null check, which relies on the loop above having attached one animator of each type.
    auto animator = [&](E_SCENE_NODE_ANIMATOR_TYPE type) {
        for (ISceneNodeAnimator* a : node->getAnimators())
            if (a->getType() == type)
                return a;
        return static_cast<ISceneNodeAnimator*>(nullptr);
    };
    // The defaults that show in the saved attributes.
    intrusive_ptr<io::CAttributes> rotation(new io::CAttributes(nullptr), false);
    animator(ESNAT_ROTATION)->serializeAttributes(rotation.get(), nullptr);
    const core::quaternion q = rotation->getQuaternion("Rotation");
    // X is sin(0.15) and W is cos(0.15), so the default is a turn of 0.3 radians about the X axis.
    EXPECT_NEAR(0.1494381f, q.X, 1e-6f);
    EXPECT_NEAR(0.9887711f, q.W, 1e-6f);
    const auto* texture = static_cast<CSceneNodeAnimatorTexture*>(animator(ESNAT_TEXTURE));
    EXPECT_EQ(250u, texture->getTimePerFrame());
    EXPECT_EQ(2000u, texture->getStartTime());
    EXPECT_TRUE(texture->getTextures().empty());
    const auto* response =
        static_cast<CSceneNodeAnimatorCollisionResponse*>(animator(ESNAT_COLLISION_RESPONSE));
    EXPECT_EQ(node, response->getNode());
    EXPECT_EQ(core::vector3df(30, 60, 30), response->getEllipsoidRadius());
    // This is the value per millisecond: a constructor gravity of -100, divided by 1000, gives the
    // same -0.1.
    EXPECT_NEAR(-0.1f, response->getGravity().Y, 1e-7f);
    // Without a world the animator leaves its node where it is, so setWorld has to be called
    // before it has an effect.
    EXPECT_EQ(nullptr, response->getWorld());
    // The spline starts at time 0, so at the current time it is far along its way.
    intrusive_ptr<io::CAttributes> spline(new io::CAttributes(nullptr), false);
    animator(ESNAT_FOLLOW_SPLINE)->serializeAttributes(spline.get(), nullptr);
    // As with the texture entries, the name ends in the character with code 2 and not in the digit
    // '2'.
    EXPECT_EQ(core::vector3df(10, 5, 10), spline->getVector3d((std::string("Point") + char(2)).c_str()));
}
