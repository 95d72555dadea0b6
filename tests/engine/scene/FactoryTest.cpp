#include "SceneTestSupport.h"

#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CDefaultSceneNodeAnimatorFactory.h"
#include "engine/scene/CDefaultSceneNodeFactory.h"
#include "engine/scene/CMeshSceneNode.h"

#include <gtest/gtest.h>

using namespace vantry;
using namespace vantry::scene;
using test::SSceneFixture;

TEST(NodeFactory, TypeTableAndCreationByNameAndCode)
{
    SSceneFixture f;
    ISceneNodeFactory& factory = *f.Manager->getSceneNodeFactory(0);
    ASSERT_EQ(16u, factory.getCreatableSceneNodeTypeCount());
    EXPECT_EQ(ESNT_UNKNOWN, factory.getCreateableSceneNodeType(16));
    EXPECT_EQ(nullptr, factory.getCreateableSceneNodeTypeName(16u));
    EXPECT_STREQ("shadowVolume", factory.getCreateableSceneNodeTypeName(ESNT_SHADOW_VOLUME));
    EXPECT_STREQ("cameraFPS", factory.getCreateableSceneNodeTypeName(15u));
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
    loose->drop();
}

TEST(NodeFactory, ALaterFactoryIsAskedFirst)
{
    struct CEmptyOverride : CDefaultSceneNodeFactory
    {
        using CDefaultSceneNodeFactory::CDefaultSceneNodeFactory;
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
    f.Manager->registerSceneNodeFactory(custom);
    custom->drop();
    EXPECT_NE(nullptr, f.Manager->addSceneNode("empty", nullptr));
    EXPECT_EQ(1, custom->Calls); // the name form goes through the code form
    EXPECT_STREQ("light", f.Manager->getSceneNodeTypeName(ESNT_LIGHT));
    EXPECT_EQ(nullptr, f.Manager->getSceneNodeTypeName(ESNT_UNKNOWN));
}

TEST(AnimatorFactory, NamesAndTypes)
{
    SSceneFixture f;
    ISceneNodeAnimatorFactory& factory = *f.Manager->getSceneNodeAnimatorFactory(0);
    EXPECT_EQ(9u, factory.getCreatableSceneNodeAnimatorTypeCount());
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
    EXPECT_EQ(ESNAT_UNKNOWN,
              static_cast<CDefaultSceneNodeAnimatorFactory&>(factory).getTypeFromName("Rotation"));
    EXPECT_EQ(nullptr, factory.createSceneNodeAnimator("nonsense", nullptr));
    EXPECT_EQ(nullptr, factory.createSceneNodeAnimator(ESNAT_UNKNOWN, nullptr));
    EXPECT_STREQ("deletion", f.Manager->getAnimatorTypeName(ESNAT_DELETION));
}
