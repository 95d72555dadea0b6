// A body over the walking skeleton's model file ("walk.bdae", written into the test's own
// folder: its hip moves 0.01 along x a frame at 30 frames a second): the object holds the node
// tree root > hip > knee > foot and an animation component over the file, loaded but not yet
// activated, so that the test adds its own components first. Shared by the motion and the
// elevator tests.
#pragma once

#include "engine/scene/CEmptySceneNode.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CGameObject.h"
#include "tests/engine/collada/ModelFolder.h"
#include "tools/modelfile/lib/SampleModels.h"

#include <memory>
#include <string>

namespace walktest {

// A model scene node: named and with a unique id, as the model file's nodes are.
class CWalkNode : public vantry::scene::CEmptySceneNode
{
public:
    explicit CWalkNode(const char* id) : vantry::scene::CEmptySceneNode(-1), m_uid(id) { setName(id); }
    const char* getUID() const override { return m_uid.c_str(); }

private:
    std::string m_uid;
};

class CWalkBodyTest : public ov::test::CModelFolderTest
{
protected:
    explicit CWalkBodyTest(const char* folder) : CModelFolderTest(folder) {}
    void SetUp() override
    {
        CModelFolderTest::SetUp();
        ASSERT_TRUE(ov::modelfile::WriteBytes("walk.bdae", ov::modelfile::WriteModelFile(ov::modelfile::WalkingSkeleton())));
        auto* root = new CWalkNode("root");
        const char* chain[3] = {"hip", "knee", "foot"};
        vantry::scene::ISceneNode* parent = root;
        for (const char* name : chain) {
            auto* n = new CWalkNode(name);
            parent->addChild(n);
            n->drop();
            parent = n;
            if (hip == nullptr)
                hip = n;
        }
        object->SetSceneNode(root);  // the object takes the root's reference
        animated.m_fileName = "walk.bdae";
        animated.m_defaultSpeed = 1.0f;
        animated.m_defaultLoop = true;
        animation = new CAnimationComponent(object.get());
        object->AddComponent(animation);
        animation->Load(animated);
    }
    void TearDown() override
    {
        object.reset();
        CModelFolderTest::TearDown();
    }

    std::unique_ptr<CGameObject> object = std::make_unique<CGameObject>(1);
    CComponentAnimated animated;
    CAnimationComponent* animation = nullptr;
    vantry::scene::ISceneNode* hip = nullptr;  // held by the tree
};

} // namespace walktest
