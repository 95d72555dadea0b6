// The recoil of a shot on the level's own game camera: the camera comes from the library (its
// model file, written by our model writer, holds a "kick" node above the eye camera, with a
// clip that tilts it 5 degrees up and back in 200 ms), the player's weapon manager fires a gun
// whose fire mode names that clip, and the view direction of the camera node turns up during
// the kick and comes back. A weapon whose fire mode names no animation leaves the view still.
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/core/InitSteps.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "game/app/Application.h"
#include "game/level/CGameCamera.h"
#include "game/level/CLevel.h"
#include "game/objects/AnimatedRecord.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/ObjectRecords.h"
#include "game/objects/ObjectScenes.h"
#include "game/objects/PlayerRecords.h"
#include "game/objects/WeaponRecords.h"
#include "game/player/CPlayerBaseComponent.h"
#include "game/player/PlayerComponent.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "game/weapons/CombatMatch.h"
#include "tests/engine/collada/ModelFolder.h"
#include "tests/engine/scene/MeshTestSupport.h"
#include "tools/golfile/lib/GolWriter.h"
#include "tools/modelfile/lib/ModelFileWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using vantry::core::vector3df;
namespace mf = ov::modelfile;

const int kKickGun = 401, kStillGun = 402;
constexpr int kRecoilFrameMs = 50;

// The camera's model: "kick" at the origin, below it the eye camera looking along +y. The
// kick clip (0 to 200 ms) turns "kick" 5 degrees about x and back; the rest clip (300 to 400)
// holds it straight.
mf::SModelDesc RecoilCameraModel()
{
    mf::SModelDesc d;
    mf::SCameraDesc camera;
    camera.id = "eyeCam";
    camera.fov = 60;
    camera.aspect = 1024.0f / 600.0f;
    camera.nearPlane = 0.1f;
    camera.farPlane = 1000.0f;
    d.cameras.push_back(camera);
    mf::SNodeDesc kick;
    kick.id = kick.name = "kick";
    mf::SNodeDesc eye;
    eye.id = eye.name = "eye";
    eye.instances.push_back({1u, "#eyeCam"});
    // A camera looks along its -z: turned a quarter about x it looks along +y.
    eye.rotation[0] = -0.70710678f;
    eye.rotation[3] = 0.70710678f;
    kick.children.push_back(eye);
    d.nodes.push_back(kick);
    // The engine turns a positive angle about x from +y towards -z: the kick turns by -5.
    const float s = -std::sin(2.5f * 3.14159265f / 180.0f), c = std::cos(2.5f * 3.14159265f / 180.0f);
    mf::SSegmentDesc segment;
    segment.end = 400;
    segment.vectors.push_back(mf::KeysS32({0, 100, 200, 300, 400}));
    segment.vectors.push_back(mf::KeysF32({0, 0, 0, 1, s, 0, 0, c, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1}, 4));
    d.segments.push_back(segment);
    d.wholeEnd = 400;
    mf::SAnimationDesc animation;
    animation.id = "kickTilt";
    mf::SChannelDesc channel;
    channel.target = "kick";
    channel.type = 5;  // rotation
    channel.timeType = 4;
    channel.inputIndex = 0;
    channel.outputIndex = 1;
    channel.componentCount = 4;
    animation.channels.push_back(channel);
    d.animations.push_back(animation);
    d.clips = {{"rest", 300, 400}, {"kick", 0, 200}};
    return d;
}

std::shared_ptr<CComponentWeapon> RecoilWeapon(const char* name, int recoil)
{
    auto r = std::make_shared<CComponentWeapon>();
    r->m_name = name;
    r->m_usesSlot = true;
    r->m_canBeChanged = true;
    r->m_clipSize = 10;
    r->m_maxAmmo = 30;
    r->m_maxRange = 5000;
    r->m_pelletCount = 1;
    r->m_fireModes.resize(1);
    r->m_fireModes[0].m_projectileId = -1;
    r->m_fireModes[0].m_recoilAnim = recoil;
    return r;
}

// The player (template 15, bare), the camera (template 6: model and animation records), the
// two guns and the weapon manager's record.
std::vector<unsigned char> RecoilLibrary()
{
    auto mesh = std::make_shared<CComponentMesh>();
    mesh->m_fileName = "camera.bdae";
    auto animated = std::make_shared<CComponentAnimated>();
    animated->m_fileName = "camera.bdae";
    animated->m_defaultAnimation = "rest";
    animated->m_defaultSpeed = 1.0f;
    animated->m_defaultLoop = true;
    auto manager = std::make_shared<CComponentWeaponManager>();
    manager->m_aimAssistLevels.resize(3);
    manager->m_slotCount = 2;
    manager->m_weapons = {{kKickGun, true, true}, {kStillGun, true, false}};
    return golfile::WriteLibrary({
        {15, "player", {}, {}},
        {CGameCamera::TEMPLATE, "camera", {}, {{1, true, mesh}, {8, true, animated}}},
        {kKickGun, "kicking gun", {}, {{58, true, RecoilWeapon("kicking gun", 1)}}},  // clip 1: "kick"
        {kStillGun, "still gun", {}, {{58, true, RecoilWeapon("still gun", -1)}}},
        {CWeaponManager::RECORD_OBJECT, "weapons", {}, {{57, true, manager}}},
    });
}

class RecoilCamera : public ov::test::CModelFolderTest
{
protected:
    RecoilCamera() : CModelFolderTest("recoil_camera") {}
    void SetUp() override
    {
        vantry::init();
        CModelFolderTest::SetUp();
        ASSERT_TRUE(mf::WriteBytes("camera.bdae", mf::WriteModelFile(RecoilCameraModel())));
        scene = vantry::adopt(new vantry::scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr));
        previousBuilder = SetObjectSceneBuilder([this](const char* file) -> vantry::scene::ISceneNode* {
            vantry::collada::CColladaDatabase db(file);
            return db.isValid() ? db.constructScene(driver.get()) : nullptr;
        });
        // An application made here goes at the end (it makes its own settings, which tests
        // run later would find in a state of this one's).
        ownsApplication = !Application::HasInstance();
        savedFrameStep = Application::GetInstance()->m_frameStep;
        Application::GetInstance()->m_frameStep = kRecoilFrameMs;
        level = std::make_unique<CLevel>();
        level->SetSceneManager(scene.get());
        level->SetObjectManager(
            std::make_unique<CGameObjectManager>(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr));
        SetCombatObjectManager(level->GetObjectManager());
        level->CreatePlayers(1);
        player = level->GetPlayer();
        camera = level->GetCamera();
        ASSERT_NE(nullptr, player);
        ASSERT_NE(nullptr, camera);
        ASSERT_NE(nullptr, camera->GetCamera());
        player->m_bodyRadius = 30.0f;
        player->m_bodyHeight = 160.0f;
        auto* health = new CHealthComponent(player);
        player->AddComponent(health);
        health->SetMaxHealth(100.0f);
        health->SetHealth(100.0f);
        player->AddComponent(new CPlayerBaseComponent(player));
        pc = new PlayerComponent(player);
        player->AddComponent(pc);
        pc->SetRecord(&record);
        pc->SetTuning(&tuning);
        pc->Init();
        weapons = pc->GetWeaponManager();
    }
    void TearDown() override
    {
        weapons = nullptr;
        pc = nullptr;
        level.reset();
        SetCombatObjectManager(nullptr);
        SetObjectSceneBuilder(previousBuilder);
        Application::GetInstance()->m_frameStep = savedFrameStep;
        if (ownsApplication)
            Application::SelfDestroy();
        scene.reset();
        CModelFolderTest::TearDown();
    }

    // The eye camera's view direction in the world after a frame of the camera.
    vector3df ViewAfterFrame()
    {
        camera->Update(kRecoilFrameMs);
        // The world transforms from the scene's root down, as a drawn frame computes them.
        scene->getRootSceneNode()->updateAbsolutePosition(true);
        vantry::scene::ISceneNode* eye = camera->GetCamera();
        vector3df forward(0, 0, -1);
        eye->getAbsoluteTransformation().rotateVect(forward);
        forward.normalize();
        return forward;
    }
    static float DegreesBetween(const vector3df& a, const vector3df& b)
    {
        const float d = std::max(-1.0f, std::min(1.0f, a.dotProduct(b)));
        return std::acos(d) * 180.0f / 3.14159265f;
    }
    // A press of the fire button (the weapon manager fires in the player's frame) and its
    // release; the shots the weapon counted.
    int Fire()
    {
        pc->m_firePressed = true;
        pc->Update(kRecoilFrameMs);
        const int shots = weapons->GetCurrentWeapon()->GetHeldShots();
        pc->m_fireReleased = true;
        pc->Update(kRecoilFrameMs);
        return shots;
    }

    vantry::intrusive_ptr<vantry::video::CNullDriver> driver = vantry::test::makeNullDriver();
    vantry::intrusive_ptr<vantry::scene::CSceneManager> scene;
    ObjectSceneBuilder previousBuilder;
    std::vector<unsigned char> bytes = RecoilLibrary();
    std::unique_ptr<CLevel> level;
    CGameObject* player = nullptr;
    CGameCamera* camera = nullptr;
    CComponentPlayerComponent record;
    CComponentPlayerControl tuning;
    PlayerComponent* pc = nullptr;
    CWeaponManager* weapons = nullptr;
    int savedFrameStep = 0;
    bool ownsApplication = false;
};

} // namespace

TEST_F(RecoilCamera, AShotWithARecoilClipKicksTheViewUpAndBackAndOneWithoutLeavesItStill)
{
    const vector3df rest = ViewAfterFrame();
    EXPECT_NEAR(1.0f, rest.Y, 1e-4f);  // straight ahead, along +y
    EXPECT_EQ(1, camera->GetCameraAnimation("kick"));

    // The kicking gun: the view turns up by about 2.5 degrees at 50 ms and 5 at 100, then
    // back; once the clip has ended it looks as it did.
    ASSERT_EQ(kKickGun, weapons->GetCurrentWeaponType());
    EXPECT_EQ(1, Fire());
    const float expected[] = {2.5f, 5.0f, 2.5f, 0.0f, 0.0f, 0.0f};
    float most = 0.0f;
    for (std::size_t f = 0; f < std::size(expected); ++f) {
        const vector3df view = ViewAfterFrame();
        const float off = DegreesBetween(rest, view);
        most = std::max(most, off);
        EXPECT_NEAR(expected[f], off, 0.6f) << "frame " << f;
        if (off > 0.5f) {
            EXPECT_GT(view.Z, rest.Z) << "frame " << f;  // the kick lifts the view
        }
    }
    EXPECT_GT(most, 4.0f);

    // The still gun: no clip starts, the view does not move (the kick's clip rests on its last
    // millisecond, a twentieth of a degree short of straight).
    weapons->ForceChangeWeapon(weapons->GetWeaponIndexById(kStillGun));
    for (int f = 0; f < 10 && weapons->GetCurrentWeaponType() != kStillGun; ++f)
        pc->Update(kRecoilFrameMs);
    ASSERT_EQ(kStillGun, weapons->GetCurrentWeaponType());
    const vector3df settled = ViewAfterFrame();
    EXPECT_NEAR(0.0f, DegreesBetween(rest, settled), 0.1f);
    EXPECT_EQ(1, Fire());
    for (int f = 0; f < 6; ++f)
        EXPECT_NEAR(0.0f, DegreesBetween(settled, ViewAfterFrame()), 1e-4f) << "frame " << f;
}
