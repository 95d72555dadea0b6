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
#include "engine/core/InitSteps.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/ISceneNodeAnimator.h"
#include "engine/scene/ITimelineController.h"
#include "engine/video/IVideoDriver.h"
#include "game/level/CGameCamera.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/player/CCarPhysicsComponent.h"
#include "game/render/CVeskSceneManager.h"
#include "tests/e2e/MissionSupport.h"
#include "tests/engine/collada/ModelFolder.h"
#include "tests/support/GLTestContext.h"
#include "tools/gldemo/DemoScene.h"
#include "tools/modelfile/lib/ModelFileWriter.h"
#include "tools/sampledata/lib/MissionObjects.h"
#include "tools/skindemo/SkinDemo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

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

// A solid wall box of the level file: its middle, size (x, y) and turn about z (degrees).
struct SWallBox
{
    float x, y, w, d, turn;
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
        float z = 0.0f, h = 0.0f, rx = 0.0f, ry = 0.0f;
        const std::size_t pos = line.find("pos="), box = line.find("box="), rot = line.find("rot=");
        if (rot != std::string::npos)
            std::sscanf(line.c_str() + rot, "rot=%f,%f,%f", &rx, &ry, &b.turn);
        if (pos != std::string::npos && box != std::string::npos &&
            std::sscanf(line.c_str() + pos, "pos=%f,%f,%f", &b.x, &b.y, &z) == 3 &&
            std::sscanf(line.c_str() + box, "box=%f,%f,%f", &b.w, &b.d, &h) == 3)
            walls.push_back(b);
    }
    return walls;
}

bool WallCovers(const std::vector<SWallBox>& walls, float x, float y)
{
    for (const SWallBox& b : walls) {
        // The point in the box's own frame (turned back about its middle).
        const float a = -b.turn * 3.14159265f / 180.0f;
        const float u = (x - b.x) * std::cos(a) - (y - b.y) * std::sin(a);
        const float v = (x - b.x) * std::sin(a) + (y - b.y) * std::cos(a);
        if (std::fabs(u) <= b.w / 2 + 1e-4f && std::fabs(v) <= b.d / 2 + 1e-4f)
            return true;
    }
    return false;
}

TEST(MissionGarage, IsClosedAllRoundButForItsDoorway)
{
    const char* source = std::getenv("OV_SOURCE_DIR");
    ASSERT_NE(nullptr, source) << "OV_SOURCE_DIR names the source tree";
    std::ifstream in(std::string(source) + "/data/levels/mission01.txt", std::ios::binary);
    ASSERT_TRUE(in.good());
    std::stringstream text;
    text << in.rdbuf();
    const std::vector<SWallBox> walls = ZoneWalls(text.str(), 5);
    ASSERT_FALSE(walls.empty()) << "the garage has no solid walls";
    // The garage (x 80 to 100, y -15 to 15) walked round just outside its drawn sides, and
    // along the middle of the door frame it shares with the control room (x 80), every 10 cm:
    // open only in the doorway from the control room (|y| < 2). The gate that garage.bdae draws
    // in its wall at +y (4 wide round MissionGarageGateX from the middle, x 90) is shut too:
    // past it the level has no floor, and the level ends before the car comes near it.
    for (int i = 1; i < 200; ++i) {
        const float x = 80.0f + 0.1f * float(i);
        EXPECT_TRUE(WallCovers(walls, x, -15.1f)) << "the wall at -y is open at x " << x;
        EXPECT_TRUE(WallCovers(walls, x, 15.1f)) << "the wall at +y is open at x " << x;
    }
    for (int i = 1; i < 300; ++i) {
        const float y = -15.0f + 0.1f * float(i);
        EXPECT_TRUE(WallCovers(walls, 99.9f, y)) << "the far end is open at y " << y;
        const bool inDoorway = std::fabs(y) < 2.0f - 0.05f;
        if (std::fabs(std::fabs(y) - 2.0f) >= 0.05f) {
            EXPECT_EQ(!inDoorway, WallCovers(walls, 80.0f, y)) << "the wall at -x at y " << y;
        }
    }
    // The car (x 95) drives ahead (+y) towards the gate it would pass.
    const float gate = 90.0f + sampledata::MissionGarageGateX;
    EXPECT_LT(std::fabs(95.0f - gate), 2.0f - 1.0f) << "the car's 2-unit width does not pass the gate";
}

// The five rooms of the row are told apart: each zone of the mission draws its own room's model,
// and no two rooms share the colour of their side walls, their floor or their way on (a colour
// a picture tells from another only when some channel differs by more than 24).
TEST(MissionRooms, EachRoomOfTheRowDrawsALookOfItsOwn)
{
    const char* source = std::getenv("OV_SOURCE_DIR");
    ASSERT_NE(nullptr, source) << "OV_SOURCE_DIR names the source tree";
    std::ifstream in(std::string(source) + "/data/levels/mission01.txt", std::ios::binary);
    ASSERT_TRUE(in.good());
    std::map<int, std::string> meshes;
    int zone = -1;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "zone")
            words >> zone;
        else if (first == "end")
            zone = -1;
        const std::size_t mesh = line.find("mesh=");
        if (first == "object" && zone > 0 && line.find("object 302 ") != std::string::npos && mesh != std::string::npos)
            meshes[zone] = line.substr(mesh + 5, line.find(' ', mesh) - mesh - 5);
    }
    for (int i = 0; i < sampledata::MissionRoomCount; ++i)
        EXPECT_EQ(sampledata::MissionRooms[i].file, meshes[i + 1]) << "zone " << i + 1;
    const auto apart = [](const std::array<std::uint8_t, 3>& a, const std::array<std::uint8_t, 3>& b) {
        return !e2e::Near(e2e::Rgb(a), e2e::Rgb(b), 24);
    };
    for (int i = 0; i < sampledata::MissionRoomCount; ++i)
        for (int j = i + 1; j < sampledata::MissionRoomCount; ++j) {
            const sampledata::SMissionRoomLook& a = sampledata::MissionRooms[i].look;
            const sampledata::SMissionRoomLook& b = sampledata::MissionRooms[j].look;
            EXPECT_TRUE(apart(a.side, b.side)) << "rooms " << i << " and " << j << " share their walls' colour";
            EXPECT_TRUE(apart(a.floor, b.floor)) << "rooms " << i << " and " << j << " share their floor's colour";
            EXPECT_TRUE(apart(a.farEnd, b.farEnd)) << "rooms " << i << " and " << j << " share the colour of their way on";
        }
}

} // namespace

// The mission seen from inside, headless on the real program: in the landing bay the player
// starts facing down the row of rooms, then walks ahead into the corridor with the walk stick. The frames show what the zones' visibility lets through: the bay whole (the
// floor at the player's feet, the walls, the ceiling, the doorway) with the corridor and the
// armoury beyond their doorways; from the corridor the armoury; never the control room behind
// its shut door. The walls of two rooms that meet in one plane do not flicker through each other.

namespace {

// The rooms' flat colours and the mission's fog (what is left where nothing is drawn).
const sampledata::SMissionRoomLook& ViewBay = e2e::RoomLook(e2e::MissionBay);
const sampledata::SMissionRoomLook& ViewCorridor = e2e::RoomLook(e2e::MissionCorridor);
const sampledata::SMissionRoomLook& ViewArmoury = e2e::RoomLook(e2e::MissionArmoury);
const sampledata::SMissionRoomLook& ViewControlRoom = e2e::RoomLook(e2e::MissionControlRoom);
const std::array<int, 3> ViewFog = {40, 58, 84};

// The level as one picture saw it.
struct SViewMoment
{
    bool taken = false;
    int cameraZone = -1;
    std::set<int> visibleZones;
    std::set<int> shownZoneNodes;  // zones whose scene node the scene walk enters
    float eyeAbovePlayer = 0.0f;
    float yaw = 0.0f;
    float playerX = 0.0f;
    float nearPlane = 0.0f;
};

SViewMoment ViewNow(CLevel& level)
{
    SViewMoment m;
    m.taken = true;
    CZonesManager* zones = level.GetZonesManager();
    m.cameraZone = zones->GetCurrentZone() ? zones->GetCurrentZone()->m_id : -1;
    for (const auto& zone : zones->GetZones()) {
        if (zone->m_visible)
            m.visibleZones.insert(zone->m_id);
        if (zone->m_sceneNode && zone->m_sceneNode->isVisible())
            m.shownZoneNodes.insert(zone->m_id);
    }
    CGameObject* player = level.GetPlayer();
    vantry::scene::ICameraSceneNode* camera = level.GetSceneManager()->getActiveCamera();
    if (player && camera) {
        m.eyeAbovePlayer = camera->getAbsolutePosition().Z - player->GetPosition().Z;
        m.yaw = player->GetRotation().Z;
        m.playerX = player->GetPosition().X;
        m.nearPlane = camera->getNearValue();
    }
    return m;
}

// Pixels of a colour in a rectangle of the picture.
int ViewCount(const e2e::SPicture& p, int x0, int y0, int x1, int y1, const std::array<int, 3>& colour)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += e2e::Near(p.At(x, y), colour, 8);
    return n;
}

class MissionViewTest : public e2e::CRunFolderTest
{
protected:
    // Boot, PLAY, the level; the look down the row, the walk into the corridor; two pictures.
    void Play()
    {
        int inGame = 0, released = -1;
        e2e::SMenuToLevel road;
        SOVGameOptions options = Headless();
        options.AfterFrame = [&](int frame) {
            e2e::RealMicros() += 33000;
            const int top = e2e::MissionTopKind();
            road.Step(top, &ShotThenTap);
            CLevel* level = CLevel::GetLevel();
            CGameObject* player = level ? level->GetPlayer() : nullptr;
            if (top == GSK_INGAME && player) {
                ++inGame;
                // Untouched, the player looks where the level starts it: down the row (+x).
                if (inGame == 30) {
                    m_bay = ViewNow(*level);
                    ShotThenTap("bay.png", -1, -1);
                }
                // The walk stick pushed forward: the player walks down the row into the corridor.
                if (inGame == 34)
                    e2e::Finger(platform::SScriptStep::Touch, 116, 483);
                if (inGame > 34 && inGame <= 38)
                    e2e::Finger(platform::SScriptStep::Move, 116, 483 - 15 * (inGame - 34));
                if (inGame > 38 && released < 0 && player->GetPosition().X >= 30.0f) {
                    released = inGame;
                    e2e::Finger(platform::SScriptStep::Release, 116, 423);
                }
                if (released > 0 && inGame == released + 5) {
                    m_corridor = ViewNow(*level);
                    ShotThenTap("corridor.png", -1, -1);
                }
                if (inGame == 200 || (released > 0 && inGame == released + 10))
                    platform::ScriptExit();
            }
            if (frame > 1500)
                platform::ScriptExit();
        };
        m_status = PlayGame(options, m_out);
        // OV_MISSION_PICTURES=<folder>: the run's pictures are kept there.
        KeepRunPictures("OV_MISSION_PICTURES");
    }

    SViewMoment m_bay;
    SViewMoment m_corridor;
    int m_status = -1;
    std::string m_out;
};

TEST_F(MissionViewTest, TheRoomsDownTheRowAreDrawnThroughTheirDoorwaysAsThePlayerWalksOn)
{
    Play();
    ASSERT_EQ(0, m_status) << m_out;
    ASSERT_TRUE(m_bay.taken) << "the level never ran:\n" << m_out;
    ASSERT_TRUE(m_corridor.taken) << "the player never reached the corridor:\n" << m_out;

    // The eye of a body 1.8 high, a near plane that fits rooms in metres, the view down the row
    // of rooms from the start (yaw -90 faces +x).
    EXPECT_NEAR(1.8f, m_bay.eyeAbovePlayer, 1e-3f);
    EXPECT_LE(m_bay.nearPlane, 0.25f);
    EXPECT_NEAR(0.0f, std::remainder(m_bay.yaw + 90.0f, 360.0f), 1.0f)
        << "the level does not start the player facing down the row (yaw " << m_bay.yaw << ")";

    // From the bay the corridor and the armoury are seen through the doorways; the control room
    // is behind the shut door: its zone is not seen and its node not entered.
    EXPECT_EQ(1, m_bay.cameraZone);
    EXPECT_EQ((std::set<int>{1, 2, 3}), m_bay.visibleZones);
    EXPECT_EQ(m_bay.visibleZones, m_bay.shownZoneNodes);
    EXPECT_EQ(2, m_corridor.cameraZone) << "player at x " << m_corridor.playerX;
    EXPECT_EQ((std::set<int>{2, 3}), m_corridor.visibleZones);
    EXPECT_EQ(m_corridor.visibleZones, m_corridor.shownZoneNodes);

    e2e::SPicture bay, corridor;
    ASSERT_TRUE(bay.Read(m_root + "/bay.png"));
    ASSERT_TRUE(corridor.Read(m_root + "/corridor.png"));

    // The bay whole: the floor reaches the bottom of the screen (the near plane no longer cuts
    // it away at the player's feet), the ceiling the top, the end wall stands to both sides of
    // its doorway.
    const auto rgb = [](const std::array<std::uint8_t, 3>& c) { return e2e::Rgb(c); };
    EXPECT_TRUE(e2e::Near(bay.At(512, 590), rgb(ViewBay.floor), 8)) << "no floor at the player's feet";
    EXPECT_TRUE(e2e::Near(bay.At(20, 590), rgb(ViewBay.floor), 8)) << "no floor at the player's feet";
    // (The ceiling is probed below the status line's tutorial text, which runs across y 113-133.)
    EXPECT_TRUE(e2e::Near(bay.At(200, 170), rgb(ViewBay.ceiling), 8)) << "no ceiling";
    EXPECT_TRUE(e2e::Near(bay.At(4, 4), rgb(ViewBay.ceiling), 8)) << "no ceiling";
    EXPECT_TRUE(e2e::Near(bay.At(150, 330), rgb(ViewBay.farEnd), 8)) << "no end wall left of the doorway";
    EXPECT_TRUE(e2e::Near(bay.At(880, 330), rgb(ViewBay.farEnd), 8)) << "no end wall right of the doorway";
    // That wall, seen from the bay, is the bay's own: the corridor's wall in the same plane
    // does not show through it (only its edge at the doorway's sides, 5 cm deep).
    EXPECT_EQ(0, ViewCount(bay, 0, 200, 400, 440, rgb(ViewCorridor.nearEnd))) << "the walls of two rooms flicker";
    EXPECT_EQ(0, ViewCount(bay, 605, 200, 1024, 440, rgb(ViewCorridor.nearEnd))) << "the walls of two rooms flicker";
    // Through the doorway (the middle of the picture): the corridor's floor and its far wall,
    // the armoury's floor beyond the next doorway; the air shows only through the shut door.
    const int bayDoorFog = ViewCount(bay, 440, 250, 600, 440, ViewFog);
    const int bayDoorFloor = ViewCount(bay, 440, 250, 600, 440, rgb(ViewCorridor.floor)) +
                             ViewCount(bay, 440, 250, 600, 440, rgb(ViewArmoury.floor));
    const int bayDoorWall = ViewCount(bay, 440, 250, 600, 440, rgb(ViewCorridor.farEnd));
    EXPECT_GT(bayDoorFloor, 1500) << "no rooms beyond the doorway";
    EXPECT_GT(bayDoorWall, 1500) << "no rooms beyond the doorway";
    EXPECT_LT(bayDoorFog, bayDoorFloor / 4) << "the rooms beyond the doorway are not drawn";

    // From the corridor: the armoury through the next doorway, the shut doorway (straight ahead,
    // at the middle of the view) filled by its door panel, with nothing of the control room's far
    // wall through it.
    EXPECT_TRUE(e2e::Near(corridor.At(512, 590), rgb(ViewCorridor.floor), 8)) << "no floor at the player's feet";
    const int corridorFog = ViewCount(corridor, 0, 0, 1024, 600, ViewFog);
    const int corridorFloor = ViewCount(corridor, 300, 300, 724, 470, rgb(ViewCorridor.floor)) +
                              ViewCount(corridor, 300, 300, 724, 470, rgb(ViewArmoury.floor));
    EXPECT_EQ(0, ViewCount(corridor, 472, 276, 552, 340, rgb(ViewControlRoom.farEnd)))
        << "the control room behind the shut door is drawn";
    EXPECT_LT(corridorFog, 1024 * 600 / 20) << "the armoury is not drawn";
    EXPECT_GT(corridorFloor, 20000) << "no floor of the armoury";
    // The corridor is told from the bay at a glance: its end wall ahead, on both sides of the
    // doorway, is in its own colour.
    EXPECT_TRUE(e2e::Near(corridor.At(150, 330), rgb(ViewCorridor.farEnd), 8)) << "the corridor's end wall";
    EXPECT_TRUE(e2e::Near(corridor.At(880, 330), rgb(ViewCorridor.farEnd), 8)) << "the corridor's end wall";
}

} // namespace

// The mission's soldier drawn as the game draws it (built by scene construction, skinned on the
// processor under its unlit vertex-colour material, on the OpenGL ES driver), seen from its
// right side in four poses of its clips: standing (idle), half way through a stride (run),
// kicked back by a shot (fire) and down on its heels (crouch). Each panel shows the red torso,
// the head and the trousers where the pose puts them. OV_MISSION_PICTURES=<folder> keeps the
// picture (mission-soldier.png).

using namespace vantry;

namespace {

class MissionSoldierPicture : public testsupport::GLTest
{
};

// The panels: four across the surface, each 256 x 600 pixels at 240 pixels a unit, centred
// on the point 0.2 ahead of the figure's root and 1 over the floor (so the floor lies at row
// 540 and the rifle's muzzle, 0.7 ahead, stays inside).
constexpr int SoldierPanels = 4;
constexpr float SoldierPixelsPerUnit = 240.0f;
constexpr float SoldierViewZ = 1.0f;

// Where each pose's root stands (its root motion, y) and which clip, how far in.
struct SSoldierShot
{
    const char* clip;
    u32 ms;
    float rootY;
};
const SSoldierShot SoldierShots[SoldierPanels] = {
    {"idle", 500, 0.0f}, {"run", 150, 0.5f}, {"fire", 50, -0.06f}, {"crouch", 399, 0.0f}};

skindemo::SSkinShot SoldierShot(const SSoldierShot& s)
{
    skindemo::SSkinShot shot;
    shot.file = "soldier.bdae";
    shot.skinNode = "soldierSkin";
    shot.technique = nullptr;  // the model's own material, skinned on the processor
    shot.clip = s.clip;
    const float centre = s.rootY + 0.2f;
    shot.eye = core::vector3df(2.0f, centre, SoldierViewZ);
    shot.target = core::vector3df(0.0f, centre, SoldierViewZ);
    shot.up = core::vector3df(0.0f, 0.0f, 1.0f);
    shot.scaleX = 2.0f * SoldierPixelsPerUnit / (float(skindemo::Width) / SoldierPanels);
    shot.offsetX = 0.0f;
    shot.scaleY = 2.0f * SoldierPixelsPerUnit / float(skindemo::Height);
    shot.offsetY = 0.0f;
    return shot;
}

// The figure's colours as the flat faces show them (each block's top corners lighter).
enum ESoldierPart { SP_TORSO, SP_HEAD, SP_TROUSERS, SP_OTHER };

ESoldierPart SoldierPartAt(const video::CImage& image, int x, int y)
{
    const u8* p = image.getData() + size_t(y) * image.getPitch() + 3 * size_t(x);
    const int r = p[0], g = p[1], b = p[2];
    if (r >= 150 && g <= 100 && b <= 90 && r - g >= 90)
        return SP_TORSO;
    if (r >= 180 && g >= 140 && g <= 200 && b >= 100 && b <= 160)
        return SP_HEAD;
    if (g >= 55 && g <= 100 && g > r && g > b)
        return SP_TROUSERS;
    return SP_OTHER;
}

// The screen row of a height in a panel.
int SoldierRow(float z)
{
    return int(float(skindemo::Height) / 2.0f - (z - SoldierViewZ) * SoldierPixelsPerUnit);
}

// What a panel shows of one part between two heights: its pixels and their mean column.
struct SPartSeen
{
    int pixels = 0;
    float column = 0.0f;
};

SPartSeen SoldierPartSeen(const video::CImage& image, int panel, ESoldierPart part, float zLow, float zHigh)
{
    SPartSeen seen;
    const int w = skindemo::Width / SoldierPanels;
    double columns = 0.0;
    for (int y = std::max(0, SoldierRow(zHigh)); y <= std::min(skindemo::Height - 1, SoldierRow(zLow)); ++y)
        for (int x = panel * w; x < (panel + 1) * w; ++x)
            if (SoldierPartAt(image, x, y) == part) {
                ++seen.pixels;
                columns += x;
            }
    if (seen.pixels > 0)
        seen.column = float(columns / seen.pixels);
    return seen;
}

} // namespace

TEST_F(MissionSoldierPicture, ShowsTheFigureInTheFourPosesOfItsClips)
{
    skindemo::CSkinDemo demo("soldier_picture");
    ASSERT_TRUE(demo.isOpen());
    ASSERT_TRUE(ov::modelfile::WriteBytes("soldier.bdae", ov::modelfile::WriteModelFile(sampledata::MissionSoldierModel())));
    std::vector<std::pair<skindemo::SSkinShot, u32>> shots;
    for (const SSoldierShot& s : SoldierShots)
        shots.push_back({SoldierShot(s), s.ms});
    intrusive_ptr<video::CImage> picture = demo.strip(shots, video::SColor(40, 40, 48, 255));
    ASSERT_TRUE(picture);
    if (const char* keep = std::getenv("OV_MISSION_PICTURES")) {
        EXPECT_TRUE(gldemo::writePNG(picture, (std::string(keep) + "/mission-soldier.png").c_str()));
    }
    const video::CImage& image = *picture;
    // Standing, running and firing: the torso from the hips (0.9) to the shoulders (1.6), the
    // head over it (1.6 to 1.9), the trousers under it, and nothing of it over the head.
    for (int panel = 0; panel < 3; ++panel) {
        const std::string what = SoldierShots[panel].clip;
        EXPECT_GT(SoldierPartSeen(image, panel, SP_TORSO, 1.0f, 1.5f).pixels, 3000) << what;
        EXPECT_GT(SoldierPartSeen(image, panel, SP_HEAD, 1.65f, 1.85f).pixels, 1500) << what;
        EXPECT_GT(SoldierPartSeen(image, panel, SP_TROUSERS, 0.1f, 0.8f).pixels, 3000) << what;
        EXPECT_EQ(0, SoldierPartSeen(image, panel, SP_TORSO, 1.95f, 2.2f).pixels) << what;
    }
    // Firing, the spine leans back from the hips: the head stands off where it stood idle.
    const SPartSeen idleHead = SoldierPartSeen(image, 0, SP_HEAD, 1.6f, 1.9f);
    const SPartSeen firingHead = SoldierPartSeen(image, 2, SP_HEAD, 1.6f, 1.9f);
    EXPECT_GT(std::abs((firingHead.column - 2 * 256) - idleHead.column), 8.0f) << "the shot's kick did not reach the spine";
    // Crouched: the hips 0.6 lower, so the head (1.0 to 1.3) stands where the torso stood, no
    // torso shows over 1.1, and the folded legs fill the height under the hips.
    EXPECT_GT(SoldierPartSeen(image, 3, SP_HEAD, 1.05f, 1.25f).pixels, 1500);
    EXPECT_EQ(0, SoldierPartSeen(image, 3, SP_TORSO, 1.15f, 2.2f).pixels);
    EXPECT_EQ(0, SoldierPartSeen(image, 3, SP_HEAD, 1.4f, 2.2f).pixels);
    EXPECT_GT(SoldierPartSeen(image, 3, SP_TORSO, 0.4f, 0.9f).pixels, 3000);
    EXPECT_GT(SoldierPartSeen(image, 3, SP_TROUSERS, 0.05f, 0.25f).pixels, 1000);
}
