// The player's weapons in the level's frame: the player stands in the walled sample room with a
// rocket launcher (lock time 300 ms) in hand, a gun and a scoped rifle, and a dummy the level
// lists in an active zone. The level's lock-on marker (library object 4508, whose model holds a
// "target" reticle and a "target_locked" one) shows its reticle as the lock builds, turns to its
// locked look when the lock is complete, and the sound manager plays
// "sfx_rocket_target_locked.wav" once, heard in the PCM output. A dummy that leaves the lock cone
// drops the lock and hides the marker; one that the level does not show as a target (its
// target-visible flag clear) is never locked. The fire button tells the on-foot interface that
// the player fired; on the rifle it zooms in through the level's sniper interface, and a weapon
// change while aiming takes the level out of it. The mine layer's preview lies on the surface
// aimed at and marks where the mine has no room.
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "game/app/AppGlobals.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInterfaces.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/ObjectRecords.h"
#include "game/objects/ObjectScenes.h"
#include "game/objects/SceneRecords.h"
#include "game/objects/StateSetRecord.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CombatMatch.h"
#include "tests/engine/scene/MeshTestSupport.h"
#include "tests/game/collision/CollisionTestSupport.h"
#include "tests/game/sound/SoundManagerFixture.h"
#include "tests/game/weapons/RangeSupport.h"
#include "tests/support/TargetDummy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace rangetest;

const int kLockLauncher = 330, kLockGun = 331, kLockRifle = 332;
// A mine layer whose preview (with "ok" and "bad" markers) shows where its mine (a body of
// radius 50) would land.
const int kLockMineLayer = 333, kLockPreview = 334, kLockMine = 335;
const int kLockTimeMs = 300;
const char* const kLockedSound = "sfx_rocket_target_locked.wav";

// The launcher (lock time 300 ms, a 30-degree cone) with an idle state, in hand, a gun and a
// rifle with a zoom-in state in the weapon manager's table; the marker, whose model file the
// scene builder below makes.
std::vector<unsigned char> LockLibrary()
{
    auto launcher = RangeWeapon("launcher", 2, -1);
    launcher->m_lockTime = kLockTimeMs;
    launcher->m_lockAngle = 30;
    auto states = std::make_shared<CComponentStateSet>();
    CContainerState idle;
    idle.m_name = "idle";
    idle.m_type = CWeaponComponent::ST_IDLE;
    idle.m_loop = true;
    states->m_states = {idle};
    auto scoped = std::make_shared<CComponentStateSet>(*states);
    CContainerState zoom;
    zoom.m_name = "zoom";
    zoom.m_type = CWeaponComponent::ST_AIM;
    scoped->m_states.push_back(zoom);
    auto marker = std::make_shared<CComponentMesh>();
    marker->m_fileName = "marker.bdae";
    auto manager = std::make_shared<CComponentWeaponManager>();
    manager->m_aimAssistLevels.resize(3);
    manager->m_slotCount = 4;
    manager->m_weapons = {{kLockLauncher, true, true}, {kLockGun, true, false}, {kLockRifle, true, false},
                          {kLockMineLayer, true, false}};
    auto layer = RangeWeapon("mine layer", 3, kLockMine);
    layer->m_placement = 1;
    layer->m_placementObjectId = kLockPreview;
    layer->m_placementOkNode = "ok";
    layer->m_placementBadNode = "bad";
    auto preview = std::make_shared<CComponentMesh>();
    preview->m_fileName = "preview.bdae";
    auto mineSize = std::make_shared<CComponentActorsCollision>();
    mineSize->m_radius = 50.0f;
    mineSize->m_height = 10.0f;
    return golfile::WriteLibrary({
        {15, "player", {}, {}},
        {kLockLauncher, "launcher", {}, {{12, true, states}, {58, true, launcher}}},
        {kLockGun, "gun", {}, {{58, true, RangeWeapon("gun", 3, -1)}}},
        {kLockRifle, "rifle", {}, {{12, true, scoped}, {58, true, RangeWeapon("rifle", 3, -1)}}},
        {kLockMineLayer, "mine layer", {}, {{58, true, layer}}},
        {kLockPreview, "preview", {}, {{1, true, preview}}},
        {kLockMine, "mine", {}, {{11, true, mineSize}, {30, true, RangeBullet(100.0f)}}},
        {CLevel::TARGETING_EFFECT_TEMPLATE, "marker", {}, {{1, true, marker}}},
        {CWeaponManager::RECORD_OBJECT, "weapons", {}, {{57, true, manager}}},
    });
}

// A model of a root with two named nodes below it: the marker's reticles, the preview's markers.
vantry::scene::ISceneNode* TwoNodeScene(const char* first, const char* second)
{
    auto* root = new vantry::scene::CEmptySceneNode(-1);
    for (const char* name : {first, second}) {
        auto* reticle = new vantry::scene::CEmptySceneNode(-1);
        reticle->setName(name);
        root->addChild(reticle);
        reticle->drop();
    }
    return root;
}

class LevelWeapons : public soundtest::SoundManagerTest
{
protected:
    void SetUp() override
    {
        soundtest::SoundManagerTest::SetUp();
        // Two seconds of a constant level: the output's value counts the plays.
        Start({soundtest::Effect(kLockedSound, 1000, 96000)});
        scene = vantry::adopt(new vantry::scene::CSceneManager(videoDriver.get(), nullptr, nullptr, nullptr, nullptr));
        // The game's scene: the weapons hang their previews below its root.
        previousScene = g_sceneManager;
        g_sceneManager = scene.get();
        previousBuilder = SetObjectSceneBuilder([](const char* file) -> vantry::scene::ISceneNode* {
            if (std::strcmp(file, "marker.bdae") == 0)
                return TwoNodeScene("target", "target_locked");
            return std::strcmp(file, "preview.bdae") == 0 ? TwoNodeScene("ok", "bad") : nullptr;
        });
        world = std::make_unique<SCollisionWorld>();
        world->Add(navfile::SampleRoom(false));
        CLevel& level = world->level;
        level.SetSceneManager(scene.get());
        level.SetObjectManager(std::make_unique<CGameObjectManager>(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr));
        SetCombatObjectManager(level.GetObjectManager());
        level.CreatePlayers(1);
        player = level.GetPlayer();
        ASSERT_NE(nullptr, player);
        pc = RangePlayerOnFoot(*player, record, tuning, health);
        player->SetPosition(vector3df(500, 200, 0));
        level.Init();  // initialises the player and makes the marker
        ASSERT_NE(nullptr, level.GetTargetingEffect());
        weapons = pc->GetWeaponManager();
        ASSERT_EQ(kLockLauncher, weapons->GetCurrentWeaponType());
        zone = std::make_unique<testsupport::STargetZone>(level);
        for (int i = 0; i < 10 && pc->GetState() != PlayerComponent::STATE_ON_GROUND; ++i)
            Frame();
    }
    void TearDown() override
    {
        zone.reset();
        dummies.clear();
        world.reset();
        SetCombatObjectManager(nullptr);
        SetObjectSceneBuilder(previousBuilder);
        g_sceneManager = previousScene;
        scene.reset();
        soundtest::SoundManagerTest::TearDown();
    }

    // A dummy 400 units ahead of the player that rockets may lock onto, listed in the level's zone.
    SRangeDummy& AddDummy(int id)
    {
        dummies.push_back(std::make_unique<SRangeDummy>(id, vector3df(500, 600, 0)));
        dummies.back()->record.m_lockable = true;
        zone->List(dummies.back()->object);
        return *dummies.back();
    }
    // One level frame; the weapons hang at the player's eye (the range has no scene to carry them).
    void Frame()
    {
        const vector3df eye = player->GetPosition() + vector3df(0, 0, player->GetHeight());
        for (int i = 0; i < weapons->GetWeaponCount(); ++i) {
            if (CGameObject* o = weapons->GetEntry(i).object)
                o->SetPosition(eye);
        }
        world->level.Update(kRangeFrameMs);
    }
    bool Shown(const char* reticle) const
    {
        CGameObject* marker = world->level.GetTargetingEffect();
        vantry::scene::ISceneNode* node = scene->getSceneNodeFromName(reticle, marker->GetSceneNode());
        return marker->IsEnabled() && marker->IsVisible() && node != nullptr && node->isVisible();
    }

    vantry::intrusive_ptr<vantry::video::CNullDriver> videoDriver = vantry::test::makeNullDriver();
    vantry::intrusive_ptr<vantry::scene::CSceneManager> scene;
    ObjectSceneBuilder previousBuilder;
    vantry::scene::CSceneManager* previousScene = nullptr;
    std::vector<unsigned char> bytes = LockLibrary();
    std::unique_ptr<SCollisionWorld> world;
    CGameObject* player = nullptr;
    CComponentPlayerComponent record;
    CComponentPlayerControl tuning;
    CHealthComponent* health = nullptr;
    PlayerComponent* pc = nullptr;
    CWeaponManager* weapons = nullptr;
    CGameObject obstacle{70};
    std::vector<std::unique_ptr<SRangeDummy>> dummies;
    std::unique_ptr<testsupport::STargetZone> zone;
};

} // namespace

TEST_F(LevelWeapons, TheMarkerFollowsTheLockAndTheLockedSoundPlaysOnce)
{
    ASSERT_EQ(PlayerComponent::STATE_ON_GROUND, pc->GetState());
    EXPECT_FALSE(Shown("target"));
    SRangeDummy& dummy = AddDummy(50);
    CWeaponComponent* launcher = weapons->GetCurrentWeapon();

    // The first frame on the dummy starts the lock: the marker follows its body, reticle shown.
    Frame();
    ASSERT_EQ(&dummy.object, weapons->GetAimTarget().m_target);
    EXPECT_EQ(&dummy.object, launcher->GetLockedObject());
    EXPECT_TRUE(Shown("target"));
    EXPECT_FALSE(Shown("target_locked"));
    EXPECT_NE(nullptr, world->level.m_targetBody);
    EXPECT_EQ(0, Level(2));  // no sound while the lock builds

    // After the lock time the locked reticle replaces the other and the sound plays, once,
    // however long the lock holds.
    for (int ms = 0; ms <= kLockTimeMs; ms += kRangeFrameMs)
        Frame();
    EXPECT_TRUE(Shown("target_locked"));
    EXPECT_FALSE(Shown("target"));
    EXPECT_EQ(1000, Level(2));
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_TRUE(Shown("target_locked"));
    EXPECT_EQ(1000, Level(2));
    EXPECT_EQ(1, manager->GetEmittersCount());

    // The dummy steps far out of the cone: the lock is lost and the marker goes.
    dummy.object.SetPosition(vector3df(900, 250, 0));
    dummy.target->Update(0);
    Frame();
    EXPECT_EQ(nullptr, launcher->GetLockedObject());
    EXPECT_FALSE(Shown("target_locked"));
    EXPECT_EQ(nullptr, world->level.m_targetBody);
    EXPECT_FALSE(world->level.m_lockSoundPlayed);
}

TEST_F(LevelWeapons, ATargetNotShownAsOneIsNeitherAimedAtNorLocked)
{
    ASSERT_EQ(PlayerComponent::STATE_ON_GROUND, pc->GetState());
    SRangeDummy& dummy = AddDummy(50);
    dummy.object.SetTargetVisible(false);  // as a static shooter or the cloaked commander
    for (int ms = 0; ms <= 2 * kLockTimeMs; ms += kRangeFrameMs)
        Frame();
    EXPECT_EQ(nullptr, weapons->GetAimTarget().m_target);
    EXPECT_EQ(nullptr, weapons->GetCurrentWeapon()->GetLockedObject());
    EXPECT_FALSE(Shown("target"));
    EXPECT_FALSE(Shown("target_locked"));
    EXPECT_EQ(0, Level(2));
}

TEST_F(LevelWeapons, AWeaponChangeWhileAimingLeavesTheSniperView)
{
    CLevel& level = world->level;
    level.WeaponAim();
    ASSERT_EQ(level.m_sniperInterface, level.m_currentInterface);
    // The change is asked for; it happens once the launcher is put away.
    weapons->SetNextWeapon(false);
    EXPECT_EQ(level.m_normalInterface, level.m_currentInterface);
    Frame();
    EXPECT_EQ(level.m_normalInterface, level.m_currentInterface);
}

TEST_F(LevelWeapons, TheFireButtonTellsTheInterfaceAndOnAScopedWeaponZoomsInThroughTheLevel)
{
    CLevel& level = world->level;
    CLevelInterfaceNormal* foot = level.GetInterfaces()->Normal();
    ASSERT_NE(nullptr, foot);
    foot->m_shot = false;
    pc->m_firePressed = true;
    Frame();
    EXPECT_TRUE(foot->m_shot);  // the shooting tutorial's step ends on it
    pc->m_fireReleased = true;
    Frame();

    weapons->ForceChangeWeapon(weapons->GetWeaponIndexById(kLockRifle));
    ASSERT_EQ(kLockRifle, weapons->GetCurrentWeaponType());
    Frame();
    ASSERT_EQ(level.m_normalInterface, level.m_currentInterface);
    pc->m_firePressed = true;
    Frame();
    EXPECT_EQ(level.m_sniperInterface, level.m_currentInterface);
    const CGameObject* rifle = weapons->GetEntry(weapons->GetCurrentWeaponIndex()).object;
    const auto* states = dynamic_cast<const CStatesSetComponent*>(rifle->GetComponent(CStatesSetComponent::TYPE));
    ASSERT_NE(nullptr, states);
    EXPECT_EQ(CWeaponComponent::ST_AIM, states->GetCurrentStateTypeOnSlot(0));
}

TEST_F(LevelWeapons, TheMineLayersPreviewMarksWhereTheMineHasNoRoom)
{
    // A post of radius 30 that is no target (the aim passes it) stands in the zone.
    obstacle.SetPosition(vector3df(500, 600, 0));
    obstacle.m_bodyRadius = 30.0f;
    zone->List(obstacle);
    weapons->ForceChangeWeapon(weapons->GetWeaponIndexById(kLockMineLayer));
    ASSERT_EQ(kLockMineLayer, weapons->GetCurrentWeaponType());
    vantry::scene::ISceneNode* ok = scene->getSceneNodeFromName("ok", scene->getRootSceneNode());
    vantry::scene::ISceneNode* bad = scene->getSceneNodeFromName("bad", scene->getRootSceneNode());
    ASSERT_NE(nullptr, ok);
    ASSERT_NE(nullptr, bad);
    vantry::scene::ISceneNode* preview = ok->getParent();
    struct SCase
    {
        const char* what;
        vector3df aim;
        bool valid;
        bool onFloor;
    };
    static const SCase cases[] = {
        {"the floor beside the post", vector3df(500, 560, 0), false, true},  // 40 from it: 50 + 30 needed
        {"the open floor", vector3df(500, 400, 0), true, true},
        {"the far wall", vector3df(500, 800, 150), false, false},  // no floor: too steep
    };
    for (const SCase& c : cases) {
        pc->LookAt(c.aim, kRangeFrameMs, 0);
        for (int i = 0; i < 6; ++i)
            Frame();
        EXPECT_EQ(c.valid, ok->isVisible()) << c.what;
        EXPECT_EQ(!c.valid, bad->isVisible()) << c.what;
        // The preview lies on the surface: its z axis along the surface's normal.
        preview->updateAbsolutePosition(false);
        vector3df up(0, 0, 1);
        preview->getAbsoluteTransformation().rotateVect(up);
        EXPECT_NEAR(c.onFloor ? 1.0f : 0.0f, std::fabs(up.Z), 1e-3f) << c.what;
    }
}
