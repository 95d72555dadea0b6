// The cinematic component's timeline: script events per pass, wrapping and ending, key
// tracks, missing objects, and the level's cinematic mode taken and given back once.
#include "game/level/CCinematicComponent.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CNullDriver.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/player/CPlayerMechComponent.h"
#include "game/player/PlayerComponent.h"
#include "game/script/CLuaScriptManager.h"
#include "tests/engine/scene/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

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
