// The grunt's jet pack on a model written by the model-file writer: the fly nodes the record
// names are found under the grunt's model (missing names skipped), the jet flames hidden on a
// renderer without their shader; the folded pack hides while the jets burn (jump, fly-in,
// death) and shows again on landing without a post; the first fly node tilts to the ground
// behind the grunt, and a dead grunt takes that tilt as its pitch.
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/core/IDevice.h"
#include "engine/core/InitSteps.h"
#include "engine/core/vantryMath.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/level/CLevel.h"
#include "game/weapons/CDamage.h"
#include "tests/engine/collada/ModelFolder.h"
#include "tests/game/ai/AITestSupport.h"
#include "tests/game/ai/GruntTestSupport.h"
#include "tests/game/collision/CollisionTestSupport.h"
#include "tools/modelfile/lib/ModelFileWriter.h"

#include <gtest/gtest.h>

#include <cmath>

using vantry::core::vector3df;

namespace {

namespace mf = ov::modelfile;

mf::SNodeDesc GruntModelNode(const char* name)
{
    mf::SNodeDesc n;
    n.id = name;
    n.name = name;
    return n;
}

// The grunt's model: a body with the folded pack (two parts) and the two jet flames.
mf::SModelDesc GruntModel()
{
    mf::SModelDesc d;
    mf::SNodeDesc body = GruntModelNode("body");
    body.children = {GruntModelNode("pack"), GruntModelNode("pack_top"), GruntModelNode("jet_L"),
                     GruntModelNode("jet_R")};
    d.nodes = {body};
    return d;
}

class GruntJetPack : public ov::test::CModelFolderTest
{
protected:
    GruntJetPack() : CModelFolderTest("grunt_jet_pack") {}
    void SetUp() override
    {
        vantry::init();
        CModelFolderTest::SetUp();
        g_device = vantry::createDevice(vantry::video::EDT_NULL, vantry::core::dimension2d<int>(1024, 600), 16,
                                        false, false, false, nullptr);
        ASSERT_NE(nullptr, g_device);
        ASSERT_TRUE(mf::WriteBytes("grunt.bdae", mf::WriteModelFile(GruntModel())));
        vantry::collada::CColladaDatabase db("grunt.bdae");
        model = db.constructScene(g_device->getVideoDriver());
        ASSERT_NE(nullptr, model);
    }
    void TearDown() override
    {
        if (model != nullptr)
            model->drop();
        g_device->drop();
        g_device = nullptr;
        CModelFolderTest::TearDown();
    }
    // The grunt wearing the model, its record naming two fly nodes and one the model lacks.
    void Dress(SGrunt& g)
    {
        g.record.m_flyNodes.resize(3);
        g.record.m_flyNodes[0].m_name = "pack";
        g.record.m_flyNodes[1].m_name = "no_such_node";
        g.record.m_flyNodes[2].m_name = "pack_top";
        g.object.SetSceneNode(model);
        g.Init();
        g.object.OnObjActivate();
    }
    vantry::scene::ISceneNode* Node(const char* name) const { return model->getSceneNodeFromName(name); }
    bool PackShown() const { return Node("pack")->isVisible() && Node("pack_top")->isVisible(); }
    bool PackHidden() const { return !Node("pack")->isVisible() && !Node("pack_top")->isVisible(); }

    vantry::scene::ISceneNode* model = nullptr;
};

// A floor of 4000 x 4000 at height z around the origin.
navfile::SCollisionRecord JetPackFloor(float z)
{
    navfile::SCollisionRecord r;
    r.AddQuad(vector3df(-2000, -2000, z), vector3df(2000, -2000, z), vector3df(2000, 2000, z),
              vector3df(-2000, 2000, z), vector3df(0, 0, 1));
    return r;
}

vector3df JetPackEuler(const vantry::core::quaternion& q)
{
    vector3df e;
    q.toEulerDegree(e);
    for (float* a : {&e.X, &e.Y, &e.Z})
        if (*a > 180.0f)
            *a -= 360.0f;
    return e;
}

} // namespace

TEST_F(GruntJetPack, FlyNodesComeFromTheModelAndHideWhileTheJetsBurn)
{
    CLevel level;
    auto player = MakeActor(1, 0, 2000, 0, 1);
    level.SetPlayer(player.get());
    SGrunt g;
    Dress(g);
    ASSERT_EQ(2u, g.grunt->GetFlyNodes().size()) << "a name the model lacks is skipped";
    EXPECT_EQ(Node("pack"), g.grunt->GetFlyNodes()[0]);
    EXPECT_FALSE(Node("jet_L")->isVisible()) << "the null renderer has no jet shader";
    EXPECT_FALSE(Node("jet_R")->isVisible());
    EXPECT_TRUE(PackShown());

    // A jump burns the jets; the flight ends in a landing without a post, which folds the pack.
    ASSERT_TRUE(g.grunt->CanJump(vector3df(0, 400, 0), nullptr, true));
    EXPECT_TRUE(PackHidden());
    const int flight = g.State("FlyF");
    ASSERT_GE(flight, 0);
    g.states->SetStateOnSlot(0, flight, 2, false);
    g.object.OnEvent(4, nullptr);  // the motion component: arrived
    g.grunt->Update(50);
    EXPECT_EQ(g.State("LandF"), g.grunt->GetCurrentState());
    EXPECT_TRUE(PackShown());

    // Flown in by a script: hidden again; dead: hidden for good.
    g.grunt->SetFlyNodes(true);
    CDamage shot;
    shot.m_amount = 500.0f;
    g.object.OnEvent(CGameObject::EVENT_DIED, &shot);
    EXPECT_TRUE(PackHidden());

    // Deactivated, the grunt forgets the model's nodes.
    g.object.OnObjDeactivate();
    EXPECT_TRUE(g.grunt->GetFlyNodes().empty());
    g.object.SetSceneNode(nullptr);
}

TEST_F(GruntJetPack, TheFirstFlyNodeTiltsToTheGroundBehindTheGrunt)
{
    // The probe starts one body height (180) behind and above the grunt's feet and reaches
    // down to their level; the angle is negative while the ground it meets lies at or above
    // the feet less 10.
    const struct
    {
        const char* what;
        bool floor;
        float z;
        float degrees;  // expected pitch of the first fly node
    } cases[] = {
        {"level ground", true, 1.0f, -std::atan(11.0f / 180.0f) * vantry::core::RADTODEG},
        {"a step up behind", true, 50.0f, -std::atan(60.0f / 180.0f) * vantry::core::RADTODEG},
        {"ground below the probe's reach", true, -30.0f, 0.0f},
        {"no ground", false, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCollisionWorld world;
        auto player = MakeActor(1, 0, 2000, 0, 1);
        world.level.SetPlayer(player.get());
        if (c.floor)
            world.Add(JetPackFloor(c.z), 5);
        SGrunt g;
        Dress(g);
        // The node's own yaw of 30 degrees is kept.
        vantry::core::quaternion start;
        start.set(vector3df(0.0f, 0.0f, 30.0f) * vantry::core::DEGTORAD);
        Node("pack")->setRotation(start);
        g.grunt->AssertPitchOnMove();
        const vector3df e = JetPackEuler(Node("pack")->getRotation());
        EXPECT_NEAR(c.degrees, e.X, 1e-3f) << c.what;
        EXPECT_NEAR(0.0f, e.Y, 1e-3f) << c.what;
        EXPECT_NEAR(30.0f, e.Z, 1e-3f) << c.what;
        EXPECT_NEAR(0.0f, JetPackEuler(Node("pack_top")->getRotation()).X, 1e-4f) << "only the first node tilts";

        // Dead on that ground, the body takes the angle as its pitch and keeps its yaw.
        CDamage shot;
        shot.m_amount = 500.0f;
        g.object.OnEvent(CGameObject::EVENT_DIED, &shot);
        EXPECT_NEAR(c.degrees, g.object.GetRotation().X, 1e-3f) << c.what;
        EXPECT_NEAR(0.0f, g.object.GetRotation().Z, 1e-3f) << c.what;
        g.object.SetSceneNode(nullptr);
    }
}
