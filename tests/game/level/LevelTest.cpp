// The level's lookups, view values and fades, and the AI controller's registries.
#include "game/ai/CAIController.h"
#include "game/app/GlobalEventManager.h"
#include "game/app/Platform.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonePortal.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

namespace {

// Zone 1 active with object 5; zone 2 inactive with objects 5 (a second one) and 7; object 9
// belongs to no zone.
struct LevelFixture : ::testing::Test
{
    LevelFixture()
    {
        CZonesManager* zm = level.GetZonesManager();
        CZone* active = zm->AddZone(std::make_unique<CZone>(1));
        active->m_activeCount = 1;
        CZone* idle = zm->AddZone(std::make_unique<CZone>(2));
        active->AddObject(&a5);
        idle->AddObject(&b5);
        idle->AddObject(&b7);
        zm->AddGlobalObject(std::make_unique<CGameObject>(9));
        zm->UpdateAddRemoveLists();  // listed, as after the level's next frame
    }
    CLevel level;
    CGameObject a5{5}, b5{5}, b7{7};
};

TEST_F(LevelFixture, LookupsSearchActiveZonesAllZonesOrZonelessObjects)
{
    EXPECT_EQ(&level, CLevel::GetLevel());
    EXPECT_EQ(&a5, level.FindObject(5));
    EXPECT_EQ(nullptr, level.FindObject(7));          // only in an inactive zone
    EXPECT_EQ(&b7, level.FindObjectInRooms(7));
    EXPECT_EQ(nullptr, level.FindObjectInRooms(9));   // zone-less objects are not searched
    ASSERT_NE(nullptr, level.GetZonesManager()->FindGlobalObject(9));
    EXPECT_EQ(9, level.GetZonesManager()->FindGlobalObject(9)->GetID());
}

TEST(Level, ObjectsOfALibraryIdInZoneAndListOrder)
{
    CLevel level;
    CZonesManager* zm = level.GetZonesManager();
    CZone* first = zm->AddZone(std::make_unique<CZone>(1));
    CZone* second = zm->AddZone(std::make_unique<CZone>(2));
    CGameObject a{1, 300}, b{2, 301}, c{3, 300}, d{4, 300};
    second->AddObject(&c);
    first->AddObject(&a);
    first->AddObject(&b);
    second->AddObject(&d);
    zm->AddGlobalObject(std::make_unique<CGameObject>(5, 300)); // zone-less: not searched
    zm->UpdateAddRemoveLists();

    struct SCase { int templateId; std::vector<CGameObject*> found; };
    const SCase cases[] = {{300, {&a, &c, &d}}, {301, {&b}}, {999, {}}};
    for (const SCase& k : cases) {
        std::vector<CGameObject*> out{&b};  // whatever the list held before goes
        zm->GetObjectsOfType(k.templateId, out);
        EXPECT_EQ(k.found, out) << k.templateId;
    }
}

TEST(Level, GetLevelIsNullOutsideALevel)
{
    {
        CLevel level;
        EXPECT_NE(nullptr, CZonesManager::Singleton);
        EXPECT_NE(nullptr, CAIController::Singleton);
    }
    EXPECT_EQ(nullptr, CLevel::GetLevel());
    EXPECT_EQ(nullptr, CZonesManager::Singleton);
    EXPECT_EQ(nullptr, CAIController::Singleton);
}

TEST(Level, LodBandsOutsideTheTableAreIgnored)
{
    CLevel level;
    level.m_lodRadius = 10.0f;
    const bool savedGLES2 = Platform::s_isOpenGLES2;
    Platform::s_isOpenGLES2 = true;
    level.SetLodsDist(0, 100.0f);
    EXPECT_FLOAT_EQ(90.0f * 90.0f, level.m_lodTable[1]);
    EXPECT_FLOAT_EQ(110.0f * 110.0f, level.m_lodTable[10]);
    level.SetLodsDist(8, 50.0f);
    EXPECT_FLOAT_EQ(40.0f * 40.0f, level.m_lodTable[9]);
    EXPECT_FLOAT_EQ(60.0f * 60.0f, level.m_lodTable[18]);

    std::vector<float> before(std::begin(level.m_lodTable), std::end(level.m_lodTable));
    for (int band : {-1, 9, 1000}) {
        level.SetLodsDist(band, 1.0f);
        EXPECT_EQ(before, std::vector<float>(std::begin(level.m_lodTable), std::end(level.m_lodTable)))
            << "band " << band;
    }
    Platform::s_isOpenGLES2 = savedGLES2;
    EXPECT_EQ(0.0f, level.m_lodTable[0]);
    EXPECT_EQ(FLT_MAX, level.m_lodTable[19]);
}

TEST(Level, FadeOpacityOverTimeAndInstantFades)
{
    struct SFadeCase { int kind; int ms; int elapsed; int opacity; };
    static const SFadeCase Cases[] = {
        {2, 1000, 0, 0},   {2, 1000, 500, 127}, {2, 1000, 1000, 255}, {2, 1000, 5000, 255},
        {1, 1000, 0, 255}, {1, 1000, 250, 191}, {1, 1000, 1000, 0},
        {2, 0, 0, 255},    {1, 0, 0, 0},        {2, -5, 0, 255},      // no length: instant
    };
    for (const SFadeCase& c : Cases) {
        CLevel level;
        level.StartFade(c.kind, c.ms, 0xFF112233u);
        level.UpdateFade(c.elapsed);
        EXPECT_EQ(c.opacity, level.GetFadeOpacity()) << "kind " << c.kind << " ms " << c.ms
                                                     << " after " << c.elapsed;
        EXPECT_EQ(0x112233u, level.m_fadeColor);
    }
}

TEST(Level, SkyBoxAndFogReset)
{
    CLevel level;
    level.m_skyBoxIds = {30, 40};
    level.SetCurrentSkybox(40);
    EXPECT_EQ(1, level.m_currentSkyBox);
    level.SetCurrentSkybox(99);
    EXPECT_EQ(1, level.m_currentSkyBox);

    level.SetFogDistance(10.0f, 20.0f);
    level.ResetFog();   // no properties: nothing to return to
    EXPECT_EQ(20.0f, level.m_fogFar);
    level.m_hasProperties = true;
    level.m_defaultFogFar = 300.0f;
    level.ResetFog();
    EXPECT_EQ(300.0f, level.m_fogFar);
}

TEST(ZonePortal, AStepCrossesOnlyBetweenTheSidesOfThePlane)
{
    // The plane x = 100; the portal's box is 1 thick across it. A point on the plane lies on
    // the negative side.
    CZone a(1), b(2);
    CZonePortal portal(5);
    portal.m_zoneA = &a;
    portal.m_zoneB = &b;
    portal.m_normal.set(1.0f, 0.0f, 0.0f);
    portal.m_distance = 100.0f;
    portal.m_box = vantry::core::aabbox3df(99.5f, -50.0f, 0.0f, 100.5f, 50.0f, 100.0f);
    // The quad: y from -50 to 50, z from 0 to 100.
    portal.m_corners[0].set(100.0f, 50.0f, 100.0f);
    portal.m_corners[1].set(100.0f, -50.0f, 100.0f);
    portal.m_corners[2].set(100.0f, -50.0f, 0.0f);
    portal.m_corners[3].set(100.0f, 50.0f, 0.0f);
    a.AddPortal(&portal);
    struct SStepCase { float fromX; float toX; float y; bool crosses; };
    static const SStepCase Cases[] = {
        {90.0f, 110.0f, 0.0f, true},   {110.0f, 90.0f, 0.0f, true},
        {100.0f, 110.0f, 0.0f, true},  // from the plane to the positive side
        {110.0f, 100.0f, 0.0f, true},  // from the positive side onto the plane
        {90.0f, 100.0f, 0.0f, false},  // onto the plane from the negative side
        {100.0f, 90.0f, 0.0f, false},  // back from the plane to where it came from
        {100.0f, 100.0f, 0.0f, false}, {90.0f, 95.0f, 0.0f, false},
        {90.0f, 110.0f, 80.0f, false}, // beside the portal
    };
    for (const SStepCase& c : Cases) {
        const vantry::core::vector3df from(c.fromX, c.y, 10.0f), to(c.toX, c.y, 10.0f);
        EXPECT_EQ(c.crosses, portal.IsCrossedBy(from, to)) << c.fromX << " -> " << c.toX << " y " << c.y;
        EXPECT_EQ(c.crosses ? &b : nullptr, a.CheckChangedZone(from, to)) << c.fromX << " -> " << c.toX;
    }
}

struct SCountingReceiver : IEventRecv
{
    void onEvent(const IEvent* e, const EventManager*) override { types.push_back(e->m_type); }
    std::vector<unsigned int> types;
};

TEST(AIController, LastEnemyGoneRaisesOneNoticeAndTeamsAreCounted)
{
    GlobalEventManager bus;
    SCountingReceiver recv;
    bus.attach(CAIController::EVENT_ALL_ENEMIES_DEAD, &recv);
    bus.UpdateEvents(0);

    CAIController ai(nullptr);
    CGameObject alien(1), old1(2), old2(3), stranger(4);
    alien.m_team = 2;
    old1.m_team = old2.m_team = 3;
    for (CGameObject* o : {&alien, &old1, &old2, &old1})
        ai.RegisterEnemy(o);
    EXPECT_EQ(3, ai.GetEnemyCount());
    EXPECT_EQ(1, ai.GetNoAliens());
    EXPECT_EQ(2, ai.GetNoOldAliens());

    ai.UnregisterEnemy(&stranger);
    ai.UnregisterEnemy(&alien);
    ai.UnregisterEnemy(&old1);
    bus.UpdateEvents(0);
    EXPECT_TRUE(recv.types.empty());
    ai.UnregisterEnemy(&old2);
    ai.UnregisterEnemy(&old2);
    bus.UpdateEvents(0);
    EXPECT_EQ(std::vector<unsigned int>{42}, recv.types);
}

}  // namespace

namespace {

// Sound ids are addresses of sound-table entries; any distinct addresses do here.
int g_soundEntries[8];
SoundId Snd(int i) { return &g_soundEntries[i]; }

CLevel::StepsSounds Steps(int terrain, int first)
{
    CLevel::StepsSounds s;
    s.m_terrain = terrain;
    s.m_walkSteps = {Snd(first)};
    s.m_runSteps = {Snd(first), Snd(first + 1)};
    s.m_rolls = {Snd(first + 1)};
    return s;
}

TEST(LevelStepSounds, QueriesFallBackToTheCurrentThenTheDefaultTerrain)
{
    CLevel level;
    level.m_stepsSounds = {Steps(0, 0), Steps(3, 4)};
    level.m_defaultTerrainIndex = 0;
    level.m_currentTerrainIndex = 0;

    struct SCase { int setTerrain; int query; SoundId walk; int runCount; };
    static const SCase cases[] = {
        {-2, 5, Snd(0), 2},   // unknown terrain: the current entry (terrain 0 after loading)
        {-2, 3, Snd(4), 2},   // a known terrain answers for itself
        {3, 5, Snd(4), 2},    // after SetCurrentTerrainType(3)
        {3, -1, Snd(4), 2},
        {9, 5, Snd(0), 2},    // an unknown type goes back to the default
    };
    for (const SCase& c : cases) {
        if (c.setTerrain != -2)
            level.SetCurrentTerrainType(c.setTerrain);
        EXPECT_EQ(c.walk, level.GetStepSound(false, 0, c.query)) << c.setTerrain << " " << c.query;
        EXPECT_EQ(c.runCount, level.GetStepsSoundsCount(true, c.query)) << c.setTerrain << " " << c.query;
        EXPECT_EQ(level.GetStepSound(true, 1, c.query), level.GetRollSound(0, c.query));
        EXPECT_EQ(1, level.GetRollSoundsCount(c.query));
        EXPECT_EQ(0, level.GetJumpSoundsCount(c.query));
        EXPECT_EQ(nullptr, level.GetJumpSound(0, c.query));
        EXPECT_EQ(nullptr, level.GetStepSound(false, 5, c.query));  // past the list
        EXPECT_EQ(nullptr, level.GetStepSound(false, -1, c.query));
    }
    EXPECT_EQ(9, level.m_currentTerrain);  // the checkpoint keeps the type id

    // Without a terrain-0 entry nothing answers until a known terrain is named.
    CLevel bare;
    bare.m_stepsSounds = {Steps(3, 4)};
    EXPECT_EQ(0, bare.GetStepsSoundsCount(false, 5));
    EXPECT_EQ(nullptr, bare.GetStepSound(false, 0, 5));
    bare.SetCurrentTerrainType(3);
    EXPECT_EQ(Snd(4), bare.GetStepSound(false, 0, 5));
}

TEST(LevelStepSounds, TheTableFollowsThePropertiesSets)
{
    CLevel level;
    level.BuildStepsSounds();  // no properties: an empty table answers 0
    EXPECT_TRUE(level.m_stepsSounds.empty());
    EXPECT_EQ(-1, level.m_currentTerrainIndex);
    EXPECT_EQ(0, level.GetLandSoundsCount(0));
}

} // namespace
