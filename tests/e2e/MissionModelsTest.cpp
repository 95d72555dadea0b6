// The mission's models as the game builds them, and the garage's walls as its level file
// places them: the soldier a skinned figure whose clips pose its joints (its root motion on the
// node the motion record names, the crouch's feet kept on the floor, the fall forward) and
// whose skin's box follows the pose; the car's wheels on the nodes the car turns, standing on
// the floor, and its body model found by the car's own naming; the garage closed all round
// but for the doorway it is entered by and the gate, drawn and solid at the same place, on the
// car's way.
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/collada/CColladaSkinnedMeshSceneNode.h"
#include "engine/collada/ColladaNodeTypes.h"
#include "engine/core/IDevice.h"
#include "engine/scene/ISceneNodeAnimator.h"
#include "engine/scene/ITimelineController.h"
#include "engine/core/InitSteps.h"
#include "engine/video/IVideoDriver.h"
#include "game/player/CCarPhysicsComponent.h"
#include "tests/engine/collada/ModelFolder.h"
#include "tools/modelfile/lib/ModelFileWriter.h"
#include "tools/sampledata/lib/MissionObjects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

namespace mf = ov::modelfile;
using vantry::core::vector3df;

class MissionModels : public ov::test::CModelFolderTest
{
protected:
    MissionModels() : CModelFolderTest("mission_models") {}
    void SetUp() override
    {
        vantry::init();
        CModelFolderTest::SetUp();
        m_device = vantry::createDevice(vantry::video::EDT_NULL, vantry::core::dimension2d<int>(1024, 600), 16,
                                        false, false, false, nullptr);
        ASSERT_NE(nullptr, m_device);
    }
    void TearDown() override
    {
        m_root.reset();
        if (m_device != nullptr)
            m_device->drop();
        CModelFolderTest::TearDown();
    }
    // Writes the model as `file` and builds it by scene construction.
    bool Build(const char* file, const mf::SModelDesc& d)
    {
        if (!mf::WriteBytes(file, mf::WriteModelFile(d)))
            return false;
        vantry::collada::CColladaDatabase db(file);
        m_root.reset(db.constructScene(m_device->getVideoDriver(), true), false);
        return m_root != nullptr;
    }
    // Plays the clip `clip` of the model for `ms` and places every node; false when the model
    // has no such clip.
    bool Pose(const char* clip, vantry::u32 ms)
    {
        vantry::scene::ITimelineController* timeline = nullptr;
        for (vantry::scene::ISceneNodeAnimator* a : m_root->getAnimators())
            if (a != nullptr && a->getTimelineCtrl() != nullptr)
                timeline = a->getTimelineCtrl();
        if (timeline == nullptr || timeline->setClip(clip) < 0)
            return false;
        timeline->setLoop(false);
        // The first step starts the clip, the second plays it on.
        m_clock += 10000;
        m_root->onAnimate(m_clock);
        m_root->onAnimate(m_clock + ms);
        m_root->updateAbsolutePosition(true);
        return true;
    }
    vantry::scene::ISceneNode* Node(const char* name) const { return m_root->getSceneNodeFromName(name); }
    vector3df At(const char* name) const
    {
        vantry::scene::ISceneNode* n = Node(name);
        return n != nullptr ? n->getAbsolutePosition() : vector3df(-99.0f, -99.0f, -99.0f);
    }
    // Where the point `local` of the node `name` stands.
    vector3df PointOf(const char* name, const vector3df& local) const
    {
        vector3df p = local;
        if (vantry::scene::ISceneNode* n = Node(name))
            n->getAbsoluteTransformation().transformVect(p);
        return p;
    }

    vantry::IDevice* m_device = nullptr;
    vantry::u32 m_clock = 0;
    vantry::intrusive_ptr<vantry::collada::CRootSceneNode> m_root;
};

// The soldier's poses at moments of its clips (the clip and the ms into it): where its root,
// hips, head and muzzle stand and where its left foot (the end of its shin, 0.45 under the
// knee) stands. Running, the left thigh swings back 25 degrees and the knee bends 10 more half
// way through the stride, and at its end the thigh is 25 degrees ahead, the knee bent 10.
struct SSoldierPose
{
    const char* clip;
    vantry::u32 ms;
    float rootY, hipZ, headZ, muzzleZ;
    float footY, footZ;
};

float SoldierStrideY(float thigh, float shin)
{
    return 0.45f * std::sin(thigh * 0.017453292f) + 0.45f * std::sin((thigh + shin) * 0.017453292f);
}

float SoldierStrideZ(float thigh, float shin)
{
    return 0.9f - 0.45f * std::cos(thigh * 0.017453292f) - 0.45f * std::cos((thigh + shin) * 0.017453292f);
}

const SSoldierPose SoldierPoses[] = {
    {"idle", 500, 0.0f, 0.9f, 1.6f, 1.3f, 0.0f, 0.0f},
    {"run", 300, 1.0f, 0.9f, 1.6f, 1.3f, 1.0f + SoldierStrideY(-25, -10), SoldierStrideZ(-25, -10)},
    {"run", 599, 2.0f, 0.9f, 1.6f, 1.3f, 2.0f + SoldierStrideY(25, -10), SoldierStrideZ(25, -10)},
    {"fire", 399, 0.0f, 0.9f, 1.6f, 1.3f, 0.0f, 0.0f},
    // Down on its heels: the hips 0.6 lower, the feet where they stood.
    {"crouch", 399, 0.0f, 0.3f, 1.0f, 0.7f, 0.0f, 0.0f},
};

TEST_F(MissionModels, TheSoldierIsASkinnedFigureWhoseClipsPoseItsJoints)
{
    ASSERT_TRUE(Build("soldier.bdae", sampledata::MissionSoldierModel()));
    // The nodes the game looks up: the motion record's root and the hand the rifle fires from.
    ASSERT_NE(nullptr, Node("soldier"));
    ASSERT_NE(nullptr, Node("rightHand"));
    vantry::scene::ISceneNode* skin = Node("soldierSkin");
    ASSERT_NE(nullptr, skin);
    ASSERT_FALSE(skin->getChildren().empty());
    auto* drawn = static_cast<vantry::collada::CSkinnedMeshSceneNode*>(&*skin->getChildren().begin());
    ASSERT_EQ(vantry::collada::ESNT_DAE_SKIN, drawn->getType());
    for (const SSoldierPose& p : SoldierPoses) {
        ASSERT_TRUE(Pose(p.clip, p.ms)) << p.clip;
        const std::string moment = std::string(p.clip) + " at " + std::to_string(p.ms) + " ms";
        // (The clip's time runs in single-precision seconds: a few ms short of the key.)
        EXPECT_NEAR(p.rootY, At("soldier").Y, 0.01f) << moment;
        EXPECT_NEAR(p.hipZ, At("hips").Z, 1e-3f) << moment;
        EXPECT_NEAR(p.headZ, At("head").Z, 1e-3f) << moment;
        EXPECT_NEAR(p.muzzleZ, At("rightHand").Z, 1e-3f) << moment;
        const vector3df foot = PointOf("lowerLegLeft", vector3df(0.0f, 0.0f, -0.45f));
        EXPECT_NEAR(p.footY, foot.Y, 0.01f) << moment;
        EXPECT_NEAR(p.footZ, foot.Z, 0.01f) << moment;
        // The skin's box, carried by the joints, bounds the figure in its pose: from the
        // floor (the feet) to the head's top, wide enough for the arms.
        const vantry::core::aabbox3df& box = drawn->getBoundingBox();
        EXPECT_NEAR(p.headZ + 0.3f, box.MaxEdge.Z, 0.01f) << moment;
        EXPECT_LE(box.MinEdge.Z, p.footZ + 0.01f) << moment;
        EXPECT_GE(box.MaxEdge.X - box.MinEdge.X, 0.85f) << moment;
    }
    // Shot down: the figure lies forward (+y) on the floor, its head far ahead of its feet.
    ASSERT_TRUE(Pose("death", 800));
    EXPECT_LT(At("head").Z, 0.4f);
    EXPECT_GT(At("head").Y, 1.4f);
    EXPECT_LT(drawn->getBoundingBox().MaxEdge.Z, 0.7f);
}

TEST_F(MissionModels, TheCarStandsOnWheelsItTurnsAndCarriesTheBodyNamedAfterIt)
{
    ASSERT_TRUE(Build("car.bdae", sampledata::MissionCarModel()));
    m_root->updateAbsolutePosition(true);
    // The wheel nodes the car finds by name: at the four corners, their tyres on the floor.
    const struct { const char* name; float x, y; } Wheels[] = {
        {"front_left", -1, 1}, {"front_right", 1, 1}, {"rear_left", -1, -1}, {"rear_right", 1, -1}};
    for (const auto& w : Wheels) {
        vantry::scene::ISceneNode* wheel = Node(w.name);
        ASSERT_NE(nullptr, wheel) << w.name;
        const vector3df at = wheel->getAbsolutePosition();
        EXPECT_GT(at.X * w.x, 0.5f) << w.name;
        EXPECT_GT(at.Y * w.y, 0.3f) << w.name;
        EXPECT_NEAR(sampledata::MissionCarWheelRadius, at.Z, 1e-4f) << w.name;
        ASSERT_FALSE(wheel->getChildren().empty()) << w.name << " shows no tyre";
        const vantry::core::aabbox3df& tyre = wheel->getChildren().begin()->getBoundingBox();
        EXPECT_NEAR(-sampledata::MissionCarWheelRadius, tyre.MinEdge.Z, 1e-4f) << w.name;
    }
    // The body the car builds beside its model is one the sample set writes, and it stands over
    // the wheels' axles.
    const std::string bodyFile = CCarPhysicsComponent::BodyModelName("car.bdae");
    bool written = false;
    for (const auto& model : sampledata::MissionBoxModels())
        if (model.first == bodyFile) {
            written = true;
            ASSERT_TRUE(Build(bodyFile.c_str(), model.second));
            ASSERT_NE(nullptr, Node("carBody"));
            vantry::scene::ISceneNode* shell = Node("carBody");
            ASSERT_FALSE(shell->getChildren().empty());
            const vantry::core::aabbox3df& box = shell->getChildren().begin()->getBoundingBox();
            EXPECT_GT(box.MinEdge.Z, sampledata::MissionCarWheelRadius) << "the body hangs under the axles";
            EXPECT_LT(box.MinEdge.Z, 2.0f * sampledata::MissionCarWheelRadius) << "the body floats over the wheels";
        }
    EXPECT_TRUE(written) << bodyFile << " is not in the sample set";
}

// A solid wall box of the level file: its middle and size (x, y).
struct SWallBox
{
    float x, y, w, d;
};

// The solid boxes ("object 301 ... box=") of zone `zone` of the level description.
std::vector<SWallBox> ZoneWalls(const std::string& text, int zone)
{
    std::vector<SWallBox> walls;
    std::istringstream lines(text);
    std::string line;
    int current = -1;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "zone")
            words >> current;
        else if (first == "end")
            current = -1;
        if (first != "object" || current != zone || line.find("object 301 ") == std::string::npos)
            continue;
        SWallBox b{};
        float z = 0.0f, h = 0.0f;
        const std::size_t pos = line.find("pos="), box = line.find("box=");
        if (pos != std::string::npos && box != std::string::npos &&
            std::sscanf(line.c_str() + pos, "pos=%f,%f,%f", &b.x, &b.y, &z) == 3 &&
            std::sscanf(line.c_str() + box, "box=%f,%f,%f", &b.w, &b.d, &h) == 3)
            walls.push_back(b);
    }
    return walls;
}

bool WallCovers(const std::vector<SWallBox>& walls, float x, float y)
{
    for (const SWallBox& b : walls)
        if (std::fabs(x - b.x) <= b.w / 2 && std::fabs(y - b.y) <= b.d / 2)
            return true;
    return false;
}

TEST(MissionGarage, IsClosedAllRoundButForItsDoorwayAndTheGateOnTheCarsWay)
{
    const char* source = std::getenv("OV_SOURCE_DIR");
    ASSERT_NE(nullptr, source) << "OV_SOURCE_DIR names the source tree";
    std::ifstream in(std::string(source) + "/data/levels/mission01.txt", std::ios::binary);
    ASSERT_TRUE(in.good());
    std::stringstream text;
    text << in.rdbuf();
    const std::vector<SWallBox> walls = ZoneWalls(text.str(), 5);
    ASSERT_FALSE(walls.empty()) << "the garage has no solid walls";
    // The garage (x 80 to 100, y -15 to 15) walked round just outside its drawn sides, every
    // 10 cm: open only in the doorway from the control room (x 80, |y| < 2) and at the gate,
    // which garage.bdae draws in its wall at +y, 4 wide round MissionGarageGateX from the
    // middle (x 90).
    const float gate = 90.0f + sampledata::MissionGarageGateX;
    for (int i = 1; i < 200; ++i) {
        const float x = 80.0f + 0.1f * float(i);
        EXPECT_TRUE(WallCovers(walls, x, -15.1f)) << "the wall at -y is open at x " << x;
        const bool inGate = std::fabs(x - gate) < 2.0f - 0.05f;
        const bool onGateEdge = std::fabs(std::fabs(x - gate) - 2.0f) < 0.05f;
        if (!onGateEdge) {
            EXPECT_EQ(!inGate, WallCovers(walls, x, 15.1f)) << "the wall at +y at x " << x;
        }
    }
    for (int i = 1; i < 300; ++i) {
        const float y = -15.0f + 0.1f * float(i);
        EXPECT_TRUE(WallCovers(walls, 99.9f, y)) << "the far end is open at y " << y;
        const bool inDoorway = std::fabs(y) < 2.0f - 0.05f;
        if (std::fabs(std::fabs(y) - 2.0f) >= 0.05f) {
            EXPECT_EQ(!inDoorway, WallCovers(walls, 80.1f, y)) << "the wall at -x at y " << y;
        }
    }
    // The car (x 95) drives ahead (+y) through the gate.
    EXPECT_LT(std::fabs(95.0f - gate), 2.0f - 1.0f) << "the car's 2-unit width does not pass the gate";
}

} // namespace
