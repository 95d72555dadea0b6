// The cinematic component's timeline and the game camera.
#include "engine/collada/CColladaDatabase.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CNullDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/GameUtils.h"
#include "game/controls/CHud.h"
#include "game/level/CCinematicComponent.h"
#include "game/level/CCustomCameraSceneNode.h"
#include "game/level/CGameCamera.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/player/CPlayerMechComponent.h"
#include "game/player/PlayerComponent.h"
#include "game/script/CLuaScriptManager.h"
#include "tests/engine/scene/MeshTestSupport.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

// The cinematic component's timeline: script events per pass, wrapping and ending, key
// tracks, missing objects, and the level's cinematic mode taken and given back once.
namespace {

constexpr int OWNER_ID = 500;

// A script event that counts its runs in the global "fired<tag>".
CContainerTrackCinematicScriptEvent CountingEvent(int time, int track, int index, int tag)
{
    CContainerTrackCinematicScriptEvent e;
    e.m_time = time;
    e.m_script = "function Obj" + std::to_string(OWNER_ID) + "_" + std::to_string(track) + "_" +
                 std::to_string(index) + "_OnScriptEvent() fired" + std::to_string(tag) + " = (fired" +
                 std::to_string(tag) + " or 0) + 1 end";
    return e;
}

CContainerTrackPosEvent PosKey(int time, float x)
{
    CContainerTrackPosEvent k;
    k.m_time = time;
    k.m_offset[0] = x;
    return k;
}

struct CinematicFixture : ::testing::Test
{
    CinematicFixture()
    {
        zone = level.GetZonesManager()->AddZone(std::make_unique<CZone>(1));
        zone->AddObject(&actor);
        zone->UpdateAddRemoveLists();  // listed, as after the level's next frame
        actor.SetPosition(vantry::core::vector3df(100.0f, 0.0f, 0.0f));
        record.m_length = 1000;
        record.m_speed = 1.0f;
        record.m_noCamera = true;
    }
    ~CinematicFixture() override { zone->RemoveObject(&actor); }

    // Makes the component over the record as it stands.
    CCinematicComponent& Make()
    {
        auto c = std::make_unique<CCinematicComponent>(&owner);
        c->SetTemplate(&record);
        EXPECT_TRUE(c->Load(nullptr));
        component = static_cast<CCinematicComponent*>(owner.AddComponent(std::move(c)));
        component->Init();
        return *component;
    }
    int Fired(int tag)
    {
        return CLuaScriptManager::Singleton->CallFunction(("GetFired" + std::to_string(tag)).c_str(), 0, nullptr);
    }
    void DefineCounters()
    {
        CLuaScriptManager::Singleton->LoadFromString(
            "function GetFired0() return fired0 or 0 end function GetFired1() return fired1 or 0 end");
    }

    CLevel level;
    CZone* zone = nullptr;
    CGameObject owner{OWNER_ID};
    CGameObject actor{5};
    CComponentCinematic record;
    CCinematicComponent* component = nullptr;
};

TEST_F(CinematicFixture, ALoopingTimelineWrapsAndFiresEveryEventAgain)
{
    record.m_loop = true;
    CContainerTrackCinematicScript track;
    track.m_events = {CountingEvent(0, 0, 0, 0), CountingEvent(500, 0, 1, 1)};
    record.m_scriptTracks = {track};
    CCinematicComponent& c = Make();
    DefineCounters();
    c.Enable(true, true);
    EXPECT_EQ(0, c.GetTime());

    struct SStep { int dt; int time; int fired0; int fired1; };
    static const SStep steps[] = {
        {0, 0, 0, 0},       // an event at 0 waits until the timeline has moved past 0
        {990, 990, 1, 1},
        {20, 10, 1, 1},     // 1010 wraps to 10; both events are armed again
        {10, 20, 2, 1},
        {500, 520, 2, 2},
    };
    for (const SStep& s : steps) {
        c.Update(s.dt);
        EXPECT_EQ(s.time, c.GetTime()) << "after +" << s.dt;
        EXPECT_EQ(s.fired0, Fired(0)) << "after +" << s.dt << " to " << s.time;
        EXPECT_EQ(s.fired1, Fired(1)) << "after +" << s.dt << " to " << s.time;
    }
}

TEST_F(CinematicFixture, TimelinesEndOrWrapByDirection)
{
    struct SCase { const char* what; int length; bool loop; float speed; int start; int dt; int after; };
    static const SCase cases[] = {
        {"forward, to the end", 1000, false, 1.0f, 0, 1000, -1},
        {"forward, half speed", 1000, false, 0.5f, 0, 1000, 500},
        {"backward from the end", 1000, false, -1.0f, 1000, 400, 600},
        {"backward past 0", 1000, false, -1.0f, 1000, 1001, -1},
        {"backward, looping", 1000, true, -1.0f, 1000, 1010, 990},
        {"looping without length ends", 0, true, 1.0f, 0, 10, -1},
        {"looping backward without length ends", -5, true, -1.0f, 0, 10, -1},
        {"speed 0 stays", 1000, false, 0.0f, 0, 5000, 0},
    };
    for (const SCase& c : cases) {
        record.m_length = c.length;
        record.m_loop = c.loop;
        record.m_speed = c.speed;
        CCinematicComponent& cin = Make();
        cin.Enable(true, true);
        EXPECT_EQ(c.start, cin.GetTime()) << c.what;
        cin.Update(c.dt);
        EXPECT_EQ(c.after, cin.GetTime()) << c.what;
    }
}

TEST_F(CinematicFixture, MissingObjectsAreSkippedAndTracksBlendFromNeutral)
{
    CContainerTracksAnimatedObject missing;
    missing.m_objectId = 77;  // not in the level
    CContainerTracksAnimatedPos keyed;
    keyed.m_keys = {PosKey(100, 10.0f)};
    missing.m_positionTracks = {keyed};
    CContainerTracksAnimatedObject present;
    present.m_objectId = 5;
    present.m_positionTracks = {keyed, CContainerTracksAnimatedPos()};  // the second has no keys
    record.m_objects = {missing, present};

    CCinematicComponent& c = Make();
    ASSERT_EQ(2u, c.GetObjects().size());
    EXPECT_EQ(nullptr, c.GetObjects()[0]->m_pObject);
    EXPECT_EQ(&actor, c.GetObjects()[1]->m_pObject);

    c.Enable(true, true);
    struct SStep { int dt; float x; };
    // Halfway to the only key: 5 of its 10, shared by the entry's two tracks; then the key
    // is held.
    static const SStep steps[] = {{50, 102.5f}, {50, 105.0f}, {300, 105.0f}};
    for (const SStep& s : steps) {
        c.Update(s.dt);
        EXPECT_FLOAT_EQ(s.x, actor.GetPosition().X) << "at " << c.GetTime();
    }
    c.Enable(false, true);
    EXPECT_EQ(-1, c.GetTime());
    EXPECT_FALSE(actor.IsEnabled());
}

TEST_F(CinematicFixture, ACutsceneTakesCinematicModeOnce)
{
    record.m_noCamera = false;
    CCinematicComponent& c = Make();
    EXPECT_FALSE(c.IsDrivingCinematicMode() && c.GetTime() >= 0);  // not started by itself

    c.Enable(true, true);
    EXPECT_TRUE(level.m_cinematicActive);
    EXPECT_EQ(CLevel::CINEMATIC_TARGET, level.m_cinematicTarget);
    EXPECT_FALSE(level.m_controlsEnabled);
    c.Update(1000);
    EXPECT_EQ(-1, c.GetTime());
    EXPECT_EQ(0, level.m_cinematicTarget);  // given back
    EXPECT_TRUE(level.m_controlsEnabled);
    EXPECT_FALSE(c.IsDrivingCinematicMode());

    level.UpdateCinematicTimer(5000);
    c.Enable(true, true);  // a second time: plays without the level's cinematic mode
    EXPECT_EQ(0, c.GetTime());
    EXPECT_EQ(0, level.m_cinematicTarget);
    EXPECT_FALSE(level.m_cinematicActive);
}

TEST_F(CinematicFixture, KeepingCinematicModeUnlessThePlayerSkipped)
{
    record.m_noCamera = false;
    for (bool skipped : {false, true}) {
        level.m_cinematicSkipped = skipped;
        level.m_cinematicTarget = 0;
        CCinematicComponent& c = Make();
        c.Enable(true, true);
        c.SetSkipEndCinematic(true);
        c.Update(1000);
        EXPECT_EQ(-1, c.GetTime()) << skipped;
        EXPECT_EQ(skipped ? 0 : CLevel::CINEMATIC_TARGET, level.m_cinematicTarget) << skipped;
    }
}

TEST(CinematicKeys, BlendClampsToTheKeys)
{
    const vantry::core::vector3df a(0, 0, 0), b(10, 20, 30);
    struct SCase { int ta, tb, t; float x; };
    static const SCase cases[] = {{0, 100, 50, 5.0f}, {0, 100, -10, 0.0f}, {0, 100, 200, 10.0f}, {40, 40, 40, 0.0f}};
    for (const SCase& c : cases)
        EXPECT_FLOAT_EQ(c.x, CCinematicComponent::Blend(a, c.ta, b, c.tb, c.t).X) << c.ta << " " << c.tb << " " << c.t;
}

} // namespace

namespace {

TEST_F(CinematicFixture, AnAutoStartedSceneRunsWithoutCinematicMode)
{
    record.m_noCamera = false;
    record.m_autoStart = true;
    CCinematicComponent& c = Make();
    EXPECT_EQ(0, c.GetTime());  // running from its set-up
    EXPECT_FALSE(c.IsDrivingCinematicMode());
    EXPECT_FALSE(level.m_cinematicActive);
    EXPECT_TRUE(level.m_controlsEnabled);
    c.Update(1000);
    EXPECT_EQ(-1, c.GetTime());
    EXPECT_TRUE(level.m_controlsEnabled);
}

} // namespace

TEST_F(CinematicFixture, ACutscenePutsThePlayerOrItsMechInItsCinematicStateAndBack)
{
    record.m_noCamera = false;
    struct SRideCase { const char* what; bool mech; bool mechEnabled; };
    const SRideCase cases[] = {{"on foot", false, false}, {"in a mech", true, true}, {"beside a mech put away", true, false}};
    for (const SRideCase& r : cases) {
        CGameObject player{1, 15};
        auto* onFoot = new PlayerComponent(&player);
        player.AddComponent(onFoot);
        CPlayerMechComponent* mech = nullptr;
        if (r.mech) {
            mech = new CPlayerMechComponent(&player);
            player.AddComponent(mech);
            mech->IComponent::Enable(r.mechEnabled);
        }
        level.SetPlayer(&player);
        const int footBefore = onFoot->GetState();
        const int mechBefore = mech ? mech->GetState() : -1;
        CCinematicComponent& c = Make();
        c.Enable(true, true);
        const bool inMech = r.mech && r.mechEnabled;
        EXPECT_EQ(inMech ? footBefore : int(PlayerComponent::STATE_CINEMATIC), onFoot->GetState()) << r.what;
        if (mech) {
            EXPECT_EQ(inMech ? int(CPlayerMechComponent::STATE_CINEMATIC) : mechBefore, mech->GetState()) << r.what;
        }
        c.Update(1000);
        EXPECT_EQ(footBefore, onFoot->GetState()) << r.what << ": given back";
        if (mech) {
            EXPECT_EQ(mechBefore, mech->GetState()) << r.what << ": given back";
        }
        level.SetPlayer(nullptr);
        level.UpdateCinematicTimer(5000);
        owner.RemoveComponent(component);
    }
}

namespace {

TEST_F(CinematicFixture, TheModelsEventsRideEffectsOnItsNodesAndHideItsCockpit)
{
    // The owner's model: a root with the nodes "HIT" and "cockpit". The hit effect (object 2003)
    // rides on its node from the "HIT" event on, every frame, until it is gone.
    vantry::intrusive_ptr<vantry::video::CNullDriver> driver = vantry::test::makeNullDriver();
    vantry::intrusive_ptr<vantry::scene::CSceneManager> scene =
        vantry::adopt(new vantry::scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr));
    level.SetSceneManager(scene.get());
    auto* root = new vantry::scene::CEmptySceneNode(-1);
    auto* hitNode = new vantry::scene::CEmptySceneNode(-1);
    hitNode->setName("HIT");
    hitNode->setPosition(vantry::core::vector3df(3.0f, 4.0f, 5.0f));
    root->addChild(hitNode);
    hitNode->drop();
    auto* cockpit = new vantry::scene::CEmptySceneNode(-1);
    cockpit->setName("cockpit");
    root->addChild(cockpit);
    cockpit->drop();
    owner.InitSceneNode(root, false, false, false, false);
    CGameObject hit{2003};
    zone->AddObject(&hit);
    zone->UpdateAddRemoveLists();
    zone->ForceVisible();

    CCinematicComponent& c = Make();
    c.Enable(true, true);
    const auto event = [&](const char* name) { c.OnEvent(6, &name); };
    event("HIT");
    EXPECT_TRUE(hit.IsVisible());
    root->setPosition(vantry::core::vector3df(10.0f, 0.0f, 0.0f));
    root->updateAbsolutePosition(true);  // the scene's pass over the moved model
    c.Update(10);
    EXPECT_EQ(vantry::core::vector3df(13.0f, 4.0f, 5.0f), hit.GetPosition()) << "on the node";
    root->setPosition(vantry::core::vector3df(20.0f, 0.0f, 0.0f));
    root->updateAbsolutePosition(true);  // the scene's pass over the moved model
    c.Update(10);
    EXPECT_EQ(vantry::core::vector3df(23.0f, 4.0f, 5.0f), hit.GetPosition()) << "with the node, frame by frame";

    event("bike_invisible");
    EXPECT_FALSE(cockpit->isVisible());
    event("bike_visible");
    EXPECT_TRUE(cockpit->isVisible());

    // Once the effect has gone it is no longer followed, even if an object of its id returns.
    zone->RemoveObject(&hit);
    zone->UpdateAddRemoveLists();
    c.Update(10);
    zone->AddObject(&hit);
    zone->UpdateAddRemoveLists();
    root->setPosition(vantry::core::vector3df(50.0f, 0.0f, 0.0f));
    root->updateAbsolutePosition(true);  // the scene's pass over the moved model
    c.Update(10);
    EXPECT_EQ(vantry::core::vector3df(23.0f, 4.0f, 5.0f), hit.GetPosition());
    zone->RemoveObject(&hit);
    zone->UpdateAddRemoveLists();
    level.SetSceneManager(nullptr);
}

} // namespace

// The game camera: its field-of-view rule, explosion shakes by distance, the shake on the
// active camera's parent, look-to, the states, and a model without camera node.
namespace {

using namespace vantry;

struct GameCamera : ::testing::Test
{
    GameCamera()
    {
        savedW = g_ScreenW;
        savedH = g_ScreenH;
        g_ScreenW = 1024;
        g_ScreenH = 600;
        scene = adopt(new scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr));
        level.SetSceneManager(scene.get());
        // The camera node sits under a holder node, as in a model: the shake moves the holder.
        holder = new scene::CEmptySceneNode(1);
        scene->getRootSceneNode()->addChild(holder);
        holder->drop();
        node = new scene::CCameraSceneNode(2, core::vector3df(0, 0, 0), core::vector3df(0, 100, 0), false);
        holder->addChild(node);
        node->drop();
        camera.SetVantryCamera(node);
    }
    ~GameCamera() override
    {
        g_ScreenW = savedW;
        g_ScreenH = savedH;
        CGameCamera::FOV = 80.0f;
    }
    intrusive_ptr<video::CNullDriver> driver = test::makeNullDriver();
    intrusive_ptr<scene::CSceneManager> scene;
    CLevel level;
    CGameCamera camera;
    scene::ISceneNode* holder = nullptr;
    scene::CCameraSceneNode* node = nullptr;
    int savedW = 0, savedH = 0;
};

TEST_F(GameCamera, FieldOfViewRule)
{
    EXPECT_FLOAT_EQ(0.8181231f, CGameCamera::FovToRadians(80.0f));
    EXPECT_FLOAT_EQ(0.9203885f, CGameCamera::FovToRadians(90.0f));
    EXPECT_FLOAT_EQ(0.8181231f, node->getFOV());
    EXPECT_EQ(CGameCamera::ZFAR, node->getFarValue());
    EXPECT_EQ(scene->getActiveCamera(), node);
    scene::CCameraSceneNode* cinematic = new scene::CCameraSceneNode(3, core::vector3df(0, 0, 0), core::vector3df(1, 0, 0), false);
    camera.InitCamera(cinematic);
    EXPECT_FLOAT_EQ(0.9203885f, cinematic->getFOV());
    EXPECT_EQ(node->getNearValue(), cinematic->getNearValue());
    cinematic->drop();
}

TEST_F(GameCamera, ExplosionsShakeByDistance)
{
    struct SShakeCase { float distance; bool shakes; int ms; float intensity; };
    static const SShakeCase Cases[] = {
        {6000.0f, false, 0, 0.0f},
        {5000.0f, true, 0, 0.0f},
        {3000.0f, true, 347, 0.7f * (1.0f - 2600.0f / 4600.0f) * 10.0f},
        {399.0f, true, 800, 7.0f},
        {0.0f, true, 800, 7.0f},
    };
    for (const SShakeCase& c : Cases) {
        camera.m_nShakeTime = -1;
        camera.ShakeCamera(core::vector3df(0.0f, c.distance, 0.0f), 10.0f);
        if (!c.shakes) {
            EXPECT_EQ(-1, camera.m_nShakeTime) << c.distance;
            continue;
        }
        EXPECT_EQ(c.ms, camera.m_nShakeTime) << c.distance;
        EXPECT_NEAR(c.intensity, camera.m_fShakeIntensity, 1e-5f) << c.distance;
        EXPECT_EQ(holder, camera.m_pShakeNode) << c.distance;
    }
}

TEST_F(GameCamera, AShakeFadesAndLeavesTheNodeWhereItWas)
{
    g_nRandomSeed = 3;
    holder->setPosition(core::vector3df(5, 6, 7));
    camera.ShakeCamera(400, 10.0f);
    float largest = 0.0f;
    for (int t = 0; t < 400; t += 50) {
        camera.UpdateShake(50);
        const core::vector3df offset = holder->getPosition() - core::vector3df(5, 6, 7);
        // Within the intensity on each axis, fading in the last quarter.
        const float bound = camera.m_nShakeTimeLeft < 100 ? 10.0f * float(camera.m_nShakeTimeLeft) / 100.0f : 10.0f;
        EXPECT_LE(std::fabs(offset.X), bound + 1e-4f) << t;
        largest = std::max(largest, std::fabs(offset.X) + std::fabs(offset.Y));
    }
    EXPECT_GT(largest, 0.0f);
    EXPECT_EQ(0, camera.m_nShakeTimeLeft);
    const core::vector3df end = holder->getPosition();
    EXPECT_NEAR(5.0f, end.X, 1e-4f);
    EXPECT_NEAR(6.0f, end.Y, 1e-4f);
    EXPECT_NEAR(7.0f, end.Z, 1e-4f);
    EXPECT_NEAR(1.0f, std::fabs(holder->getRotation().W), 1e-5f);

    // Another camera node swapped in: the shake ends without touching the old holder.
    camera.ShakeCamera(400, 10.0f);
    camera.UpdateShake(50);
    const core::vector3df shaken = holder->getPosition();
    scene::CCameraSceneNode* other = new scene::CCameraSceneNode(4, core::vector3df(0, 0, 0), core::vector3df(1, 0, 0), false);
    scene->getRootSceneNode()->addChild(other);
    other->drop();
    camera.SetVantryCamera(other);
    camera.m_nShakeTimeLeft = 300;  // SetVantryCamera resets the shake; a running one ends here
    camera.UpdateShake(50);
    EXPECT_EQ(0, camera.m_nShakeTimeLeft);
    EXPECT_EQ(nullptr, camera.m_pShakeNode);
    EXPECT_EQ(shaken, holder->getPosition());
}

// A blast shakes the view by the same real size in a level built in metres (the player's body
// 1.8 high) as in one built in centimetres (180 high): full within 4 m, none beyond 50 m, and
// each frame's offset within 0.7 of the intensity in centimetres on each axis.
TEST_F(GameCamera, ABlastShakesTheViewByTheSameRealSizeInMetreAndCentimetreLevels)
{
    struct SScaleCase { float bodyHeight; float unitsPerCm; };
    static const SScaleCase Scales[] = {{180.0f, 1.0f}, {1.8f, 0.01f}};
    struct SBlastCase { float metres; bool shakes; int ms; };
    static const SBlastCase Blasts[] = {{3.0f, true, 800}, {30.0f, true, 347}, {60.0f, false, 0}};
    const float intensity = 2.0f;  // a grenade's
    for (const SScaleCase& sc : Scales) {
        CGameObject player;
        player.m_bodyHeight = sc.bodyHeight;
        holder->setPosition(core::vector3df(0, 0, 0));
        camera.SetSceneNode(holder);
        camera.Init(&player);
        EXPECT_EQ(sc.unitsPerCm, camera.UnitsPerCentimetre()) << sc.bodyHeight;
        for (const SBlastCase& b : Blasts) {
            camera.m_nShakeTime = -1;
            camera.ShakeCamera(core::vector3df(0.0f, b.metres * 100.0f * sc.unitsPerCm, 0.0f), intensity);
            EXPECT_EQ(b.shakes ? b.ms : -1, camera.m_nShakeTime) << sc.bodyHeight << " at " << b.metres << " m";
        }
        g_nRandomSeed = 3;
        holder->setPosition(core::vector3df(5, 6, 7));
        camera.ShakeCamera(core::vector3df(0.0f, 0.0f, 0.0f), intensity);
        const float boundCm = 0.7f * intensity;
        float largestCm = 0.0f;
        while (camera.m_nShakeTimeLeft > 0) {
            camera.UpdateShake(50);
            const core::vector3df offset = holder->getPosition() - core::vector3df(5, 6, 7);
            for (float axis : {offset.X, offset.Y, offset.Z})
                largestCm = std::max(largestCm, std::fabs(axis) / sc.unitsPerCm);
        }
        EXPECT_LE(largestCm, boundCm + 1e-3f) << sc.bodyHeight;
        EXPECT_GT(largestCm, 0.2f * boundCm) << sc.bodyHeight << ": it shakes";
        EXPECT_NEAR(5.0f, holder->getPosition().X, 1e-4f) << sc.bodyHeight;
        camera.SetSceneNode(nullptr);
        camera.Init(static_cast<CGameObject*>(nullptr));
    }
}

// The level's HUD tilts on every shaking frame and is set straight on the frame the shake ends.
TEST_F(GameCamera, TheLevelsHudTiltsWithTheShakeAndStraightensAfterIt)
{
    level.SetHud(std::make_unique<CHud>());
    CHud* hud = level.GetHud();
    g_nRandomSeed = 5;
    camera.ShakeCamera(100, 10.0f);
    camera.UpdateShake(50);
    EXPECT_TRUE(hud->m_tiltActive);
    camera.UpdateShake(50);
    EXPECT_EQ(0, camera.m_nShakeTimeLeft);
    EXPECT_FALSE(hud->m_tiltActive);
    level.SetHud(nullptr);
}

TEST_F(GameCamera, StatesAndLookTo)
{
    EXPECT_EQ(CGameCamera::CAM_STATE_PLAYER, camera.GetState());
    camera.SwitchToCinematicCamera();
    EXPECT_EQ(CGameCamera::CAM_STATE_CINEMATIC, camera.GetState());
    EXPECT_TRUE(camera.IsHoldingTarget());
    camera.SwitchToPlayerCamera();
    EXPECT_FALSE(camera.IsHoldingTarget());
    // Without its own node the look-to turns nothing but still sets the state.
    camera.LookTo(core::vector3df(100, 0, 0), 0);
    EXPECT_EQ(CGameCamera::CAM_STATE_LOOK_TO, camera.GetState());
    // Looking along +x: local +y (the view direction) maps to +x.
    const core::vector3df forward = camera.m_qLookTo * core::vector3df(0, 1, 0);
    EXPECT_NEAR(1.0f, std::fabs(forward.X), 1e-5f);
    EXPECT_NEAR(0.0f, forward.Z, 1e-5f);
}

TEST_F(GameCamera, TheEyeStandsAtTheHeightTheTargetHasOnceItsBodyIsSetUp)
{
    // The level makes its camera before it initialises the player, whose body height comes with
    // that: at the camera's Init the player has none yet.
    CGameObject player;
    player.SetPosition(core::vector3df(4, 0, 0.5f));
    camera.SetSceneNode(holder);
    camera.Init(&player);
    camera.Update(0);
    EXPECT_FLOAT_EQ(0.5f, holder->getPosition().Z) << "no height known yet";
    player.m_bodyHeight = 1.8f;
    camera.Update(50);
    EXPECT_FLOAT_EQ(2.3f, holder->getPosition().Z);
    // Taken once: a later change of the body (a crouch) is not followed.
    player.m_bodyHeight = 1.0f;
    camera.Update(50);
    EXPECT_FLOAT_EQ(2.3f, holder->getPosition().Z);
    camera.SetSceneNode(nullptr);
}

TEST_F(GameCamera, TheClipPlanesFitLevelsInMetres)
{
    // A near plane a tenth of a metre from the eye: its corners stay inside a body of radius
    // 0.4 leaning on a wall, and the floor at the feet of an eye 1.8 up is in view.
    camera.ResetCamera();
    EXPECT_FLOAT_EQ(0.1f, node->getNearValue());
    const float tanHalfV = std::tan(CGameCamera::FovToRadians(CGameCamera::FOV) / 2.0f);
    const float corner = 0.1f * std::sqrt(1.0f + tanHalfV * tanHalfV * (1.0f + (1024.0f / 600.0f) * (1024.0f / 600.0f)));
    EXPECT_LT(corner, 0.4f);
    EXPECT_GT(CGameCamera::ZFAR, 400.0f);
}

TEST(GameCameraModel, AModelWithoutCameraNodeLeavesTheCameraInert)
{
    CLevel level;
    CGameCamera camera;
    camera.Init(static_cast<CGameObject*>(nullptr));  // no node, no camera node: logged once
    EXPECT_EQ(nullptr, camera.GetCamera());
    camera.ResetCamera();
    camera.SwitchToCinematicCamera();
    camera.Update(50);
    camera.UpdateShake(50);
    camera.InitCamera(nullptr);
    camera.ShakeCamera(core::vector3df(0, 0, 0), 1.0f);
    camera.UpdateShake(50);
    EXPECT_EQ(0, camera.m_nShakeTimeLeft);
}

} // namespace

namespace {

TEST_F(GameCamera, CustomCameraNodeAimsAheadUnlessHeldAndFollowsItsUpWhenFree)
{
    collada::CColladaDatabase db;
    auto* custom = new CCustomCameraSceneNode(db, nullptr);
    holder->addChild(custom);
    custom->drop();
    holder->setPosition(core::vector3df(10, 0, 0));
    holder->setRotation(core::quaternion(0.0f, 0.0f, 1.5707964f));  // +Y turns away from +Y
    holder->updateAbsolutePosition(true);

    custom->onRegisterSceneNode();
    EXPECT_NEAR(10.0f, custom->getTarget().X, 1e-3f);
    EXPECT_NEAR(-100.0f, custom->getTarget().Z, 1e-3f);
    const core::vector3df fixedUp = custom->getUpVector();

    custom->m_bFixedUpVector = false;
    custom->m_bHoldTarget = true;
    custom->setTarget(core::vector3df(1, 2, 3));
    custom->onRegisterSceneNode();
    EXPECT_EQ(core::vector3df(1, 2, 3), custom->getTarget());  // held as its driver set it
    core::vector3df up(0, 1, 0);
    holder->getAbsoluteTransformation().rotateVect(up);
    EXPECT_NEAR(up.X, custom->getUpVector().X, 1e-5f);
    EXPECT_NEAR(up.Y, custom->getUpVector().Y, 1e-5f);
    EXPECT_NE(fixedUp, custom->getUpVector());
}

TEST_F(GameCamera, ALookToDuringACinematicHoldLetsTheCameraNodeAimAheadAgain)
{
    // The camera's node is a model's camera node: a cinematic holds its target where it left
    // it; a look-to started then must let the node aim along its own view again, or the turn
    // would never show.
    collada::CColladaDatabase db;
    auto* custom = new CCustomCameraSceneNode(db, nullptr);
    holder->addChild(custom);
    custom->drop();
    camera.SetVantryCamera(custom);
    camera.SwitchToCinematicCamera();
    ASSERT_TRUE(custom->m_bHoldTarget);
    custom->setTarget(core::vector3df(1, 2, 3));
    camera.LookTo(core::vector3df(100, 0, 0), 500);
    EXPECT_EQ(CGameCamera::CAM_STATE_LOOK_TO, camera.GetState());
    EXPECT_FALSE(custom->m_bHoldTarget);
    holder->updateAbsolutePosition(true);
    custom->updateAbsolutePosition(true);
    custom->onRegisterSceneNode();
    EXPECT_NEAR(-100.0f, custom->getTarget().Z, 1e-3f) << "the node aims 100 units along its view";
}

TEST_F(GameCamera, AnimationsWithoutAnAnimationComponentAnswerNeutrally)
{
    camera.PlayCameraAnimation(8, false);
    EXPECT_EQ(-1, camera.GetCameraAnimation("shake"));
    EXPECT_FALSE(camera.IsCurrentAnimationLooping());
    EXPECT_TRUE(camera.IsCurrentAnimFinished());
}

} // namespace
