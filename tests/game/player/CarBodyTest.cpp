// The car's body model: named after the car object's model ("buggy.bdae" has the body
// "buggy_body.bdae"), built once under the object's node at its origin with the object's id,
// shown and hidden with ShowBody, riding the suspension's offset; a missing file or an object
// without a model leaves the car without a body and still driving.
#include "engine/scene/CEmptySceneNode.h"
#include "game/objects/ObjectRecords.h"
#include "game/objects/ObjectScenes.h"
#include "tests/game/player/CarTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vantry::core::vector3df;

TEST(CarBody, TheBodyModelIsNamedAfterTheCarsModel)
{
    struct SNameCase { const char* model; const char* body; };
    const SNameCase cases[] = {
        {"buggy.bdae", "buggy_body.bdae"},
        {"cars/buggy.bdae", "cars/buggy_body.bdae"},
        {"cars.v2/buggy", "cars.v2/buggy_body.bdae"},  // a dot in a folder is no extension
        {"buggy.lod.bdae", "buggy.lod_body.bdae"},     // only the last extension goes
        {"", ""},                                      // no model, no body
    };
    for (const SNameCase& c : cases)
        EXPECT_EQ(c.body, CCarPhysicsComponent::BodyModelName(c.model)) << c.model;
}

namespace {

// A car whose object has a node and names `model`; the scene builder answers only
// "buggy_body.bdae" (an empty node) and notes every name asked for.
struct SCarBodyWorld
{
    explicit SCarBodyWorld(const char* model)
    {
        previous = SetObjectSceneBuilder([this](const char* file) -> vantry::scene::ISceneNode* {
            asked.push_back(file);
            return std::string(file) == "buggy_body.bdae" ? new vantry::scene::CEmptySceneNode(-1) : nullptr;
        });
        meshRecord.m_fileName = model;
        root = new vantry::scene::CEmptySceneNode(-1);
        object.m_position = vector3df(0.0f, 0.0f, 10.0f);
        object.SetSceneNode(root);
        object.m_meshRecord = &meshRecord;
        record = MakeCarRecord();
        car = new CCarPhysicsComponent(&object);
        object.AddComponent(car);
        car->LoadFromRecord(&record);
        car->Init();
    }
    ~SCarBodyWorld()
    {
        object.SetSceneNode(nullptr);
        object.m_meshRecord = nullptr;
        root->drop();
        SetObjectSceneBuilder(previous);
    }

    ObjectSceneBuilder previous;
    std::vector<std::string> asked;
    SCarWorld world;
    CComponentMesh meshRecord;
    CComponentCarPhysics record;
    CGameObject object{4242};
    vantry::scene::ISceneNode* root = nullptr;
    CCarPhysicsComponent* car = nullptr;
};

} // namespace

TEST(CarBody, TheBodyHangsUnderTheCarsNodeOnceAndShowsWithTheCar)
{
    SCarBodyWorld w("buggy.bdae");
    vantry::scene::ISceneNode* body = w.car->GetBodyNode();
    ASSERT_NE(nullptr, body);
    EXPECT_EQ(w.root, body->getParent());
    EXPECT_EQ(4242, body->getID());
    EXPECT_TRUE(body->isVisible());
    w.car->ShowBody(false);
    EXPECT_FALSE(body->isVisible());
    w.car->ShowBody(true);
    EXPECT_TRUE(body->isVisible());

    // A second Init (a respawn) keeps the body it has.
    w.car->Init();
    EXPECT_EQ(body, w.car->GetBodyNode());
    EXPECT_EQ(1u, w.root->getChildren().size());
    EXPECT_EQ(std::vector<std::string>{"buggy_body.bdae"}, w.asked);

    // Driving: the body stays at the node's origin but for the suspension's lift.
    w.car->m_inputBits = CCarPhysicsComponent::INPUT_ACCEL;
    w.car->SetCurrentThrottle(100.0f);
    for (int f = 0; f < 20; ++f)
        w.car->Update(33);
    EXPECT_EQ(0.0f, body->getPosition().X);
    EXPECT_EQ(0.0f, body->getPosition().Y);
    EXPECT_FLOAT_EQ(w.car->m_bodyOffset + w.car->m_bodyHeightOffset, body->getPosition().Z);
}

TEST(CarBody, AMissingBodyFileOrNoModelLeavesTheCarWithoutABody)
{
    for (const char* model : {"truck.bdae", ""}) {
        SCarBodyWorld w(model);
        EXPECT_EQ(nullptr, w.car->GetBodyNode()) << model;
        EXPECT_TRUE(w.root->getChildren().empty()) << model;
        w.car->ShowBody(false);  // nothing to hide: no crash
        w.car->m_inputBits = CCarPhysicsComponent::INPUT_ACCEL;
        w.car->SetCurrentThrottle(100.0f);
        for (int f = 0; f < 20; ++f)
            w.car->Update(33);
        EXPECT_GT(w.car->m_CurrentSpeed, 1.0f) << model;
    }
}
