// Game objects: component order and lookup, listeners, zone activation and bus relay,
// paralysis, checkpoints, transform, and the component factory's table.
#include "game/ai/CCoverPoint.h"
#include "game/app/CMemoryStream.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/level/CZonePortal.h"
#include "game/objects/CComponentFactory.h"
#include "game/objects/CGameObject.h"
#include "game/objects/ObjectRecords.h"
#include "game/player/CUpgradesManager.h"
#include "game/player/PlayerComponent.h"
#include "game/script/CLuaScriptManager.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// A component that logs what its object does to it.
struct SProbe : IComponent
{
    SProbe(CGameObject* owner, int type, std::vector<std::string>* log, bool paralysable = true)
        : IComponent(type, owner), log(log), paralysable(paralysable)
    {
    }
    void Update(int dt) override { Log("update " + std::to_string(dt)); }
    void OnEvent(int type, const void*) override { Log("event " + std::to_string(type)); }
    void OnObjActivate() override { Log("activate"); }
    void OnObjDeactivate() override { Log("deactivate"); }
    bool CanBeParalyzed() override { return paralysable; }
    void SaveSave(CMemoryStream* s) override { s->WriteInt(value); }
    void SaveLoad(CMemoryStream* s) override { value = s->ReadInt(); }
    void Log(const std::string& what) { log->push_back(std::to_string(GetType()) + " " + what); }

    std::vector<std::string>* log;
    bool paralysable;
    int value = 0;
};

// Receives bus events.
struct SBusProbe : IEventRecv
{
    void onEvent(const IEvent* event, const EventManager*) override { types.push_back(event->m_type); }
    std::vector<unsigned int> types;
};

struct SEvent : IEvent
{
    explicit SEvent(unsigned int type) : IEvent(type) {}
    int GetSize() const override { return sizeof(*this); }
};

struct GameObjects : ::testing::Test
{
    GlobalEventManager global;
    std::vector<std::string> log;
};

} // namespace

TEST_F(GameObjects, BaseComponentDefaults)
{
    CGameObject o(1);
    struct SBare : IComponent
    {
        explicit SBare(CGameObject* owner) : IComponent(owner) {}
    };
    SBare* bare = new SBare(&o);
    o.AddComponent(bare);
    EXPECT_EQ(-1, bare->GetType());
    EXPECT_TRUE(bare->CanBeParalyzed());
    EXPECT_TRUE(bare->IsEnabled());
    EXPECT_EQ(nullptr, o.GetComponent(0));
    EXPECT_EQ(bare, o.GetComponent(-1));
}

TEST_F(GameObjects, UpdateGoesInListOrderAndSkipsDisabledComponents)
{
    CGameObject o(1);
    o.AddComponent(new SProbe(&o, 5, &log));
    SProbe* second = new SProbe(&o, 5, &log);
    o.AddComponent(second);
    SProbe* off = new SProbe(&o, 9, &log);
    o.AddComponent(off);
    off->Enable(false);
    EXPECT_EQ(o.GetComponents()[0], o.GetComponent(5));  // the first of two
    o.Update(33);
    EXPECT_EQ(std::vector<std::string>({"5 update 33", "5 update 33"}), log);
    EXPECT_EQ(33, o.m_time);
    log.clear();
    o.Enable(false);
    o.Update(33);
    EXPECT_TRUE(log.empty() || log.back().find("update") == std::string::npos);
}

TEST_F(GameObjects, AtMostEightListenersOneOfEachType)
{
    CGameObject o(1);
    std::vector<SProbe*> probes;
    for (int type = 10; type < 19; ++type) {
        probes.push_back(new SProbe(&o, type, &log));
        o.AddComponent(probes.back());
        o.AddListener(probes.back());
    }
    SProbe* sameType = new SProbe(&o, 10, &log);
    o.AddComponent(sameType);
    o.AddListener(sameType);
    EXPECT_EQ(8, o.GetListenerCount());
    o.OnEvent(16, nullptr);
    EXPECT_EQ(8u, log.size());
    EXPECT_EQ("10 event 16", log.front());
    EXPECT_EQ("17 event 16", log.back());
    // Removing the second moves the last into its slot.
    o.RemoveListener(probes[1]);
    EXPECT_EQ(7, o.GetListenerCount());
    EXPECT_EQ(probes[7], o.GetListener(1));
    log.clear();
    probes[2]->Enable(false);
    o.OnEvent(19, nullptr);
    EXPECT_EQ(std::vector<std::string>({"10 event 19", "17 event 19", "13 event 19", "14 event 19",
                                        "15 event 19", "16 event 19"}),
              log);
}

TEST_F(GameObjects, ActivationFollowsTheZone)
{
    CZone zone(1);
    CGameObject o(1);
    o.AddComponent(new SProbe(&o, 5, &log));
    SProbe* listener = new SProbe(&o, 6, &log);
    o.AddComponent(listener);
    o.AddListener(listener);
    o.Enable(false);
    o.SetZone(&zone);
    zone.UpdateAddRemoveLists();  // listed, as after the zone's next update
    log.clear();
    // Enabled in a zone whose activity count is 0: event 24, no activation.
    o.Enable(true);
    EXPECT_EQ(std::vector<std::string>({"6 event 24"}), log);
    EXPECT_FALSE(o.IsActive());
    log.clear();
    zone.RegisterActive();  // event 21 on every object of the zone
    EXPECT_TRUE(o.IsActive());
    EXPECT_EQ(std::vector<std::string>({"5 activate", "6 activate", "6 event 21"}), log);
    log.clear();
    // Disabled in an active zone: 22 then 24.
    o.Enable(false);
    EXPECT_FALSE(o.IsActive());
    EXPECT_EQ(std::vector<std::string>({"5 deactivate", "6 deactivate", "6 event 22", "6 event 24"}), log);
    log.clear();
    // A hidden object does not activate on 21.
    o.SetVisible(false);
    zone.UnregisterActive();
    zone.RegisterActive();
    EXPECT_FALSE(o.IsActive());
}

TEST_F(GameObjects, BusSubscriptionsMoveFromGlobalToZoneAndLeaveOnSetZoneNull)
{
    CZone zone(1);
    CGameObject o(1);
    SBusProbe receiver;
    o.attach(70, &receiver);
    o.UpdateEvents(0);  // the object subscribes itself on the global bus
    global.UpdateEvents(0);
    global.raiseAsync(SEvent(70));
    EXPECT_EQ(std::vector<unsigned int>({70}), receiver.types);
    o.SetZone(&zone);  // moves to the zone's bus
    global.UpdateEvents(0);
    zone.UpdateEvents(0);
    global.raiseAsync(SEvent(70));
    zone.raiseAsync(SEvent(70));
    EXPECT_EQ(std::vector<unsigned int>({70, 70}), receiver.types);
    o.Enable(false);  // a disabled object relays nothing
    zone.raiseAsync(SEvent(70));
    EXPECT_EQ(2u, receiver.types.size());
    o.Enable(true);
    o.SetZone(nullptr);  // detached everywhere
    zone.UpdateEvents(0);
    zone.raiseAsync(SEvent(70));
    global.raiseAsync(SEvent(70));
    EXPECT_EQ(2u, receiver.types.size());
    EXPECT_EQ(nullptr, zone.FindObject(1));
}

TEST_F(GameObjects, PlayerObjectsStayOutOfZoneListsAndCheckpointOnZoneChange)
{
    CZone a(1), b(2);
    CGameObject player(1);
    auto* pc = new PlayerComponent(&player);
    player.AddComponent(pc);
    SProbe* listener = new SProbe(&player, 7, &log);
    player.AddComponent(listener);
    player.AddListener(listener);
    EXPECT_TRUE(player.IsPlayer());
    player.SetZone(&a);
    EXPECT_EQ(nullptr, a.FindObject(1));
    player.ChangeZone(&b);
    EXPECT_EQ(&b, player.GetZone());
    EXPECT_EQ(nullptr, b.FindObject(1));
    EXPECT_EQ(std::vector<std::string>({"7 event 20"}), log);
    EXPECT_EQ(1, pc->m_checkpointCount);
    EXPECT_EQ(&b, pc->m_checkpointZone);
}

TEST_F(GameObjects, MovingThroughAPortalChangesZone)
{
    CZone a(1), b(2);
    CZonePortal portal(5);
    portal.m_zoneA = &a;
    portal.m_zoneB = &b;
    portal.m_normal = vantry::core::vector3df(1, 0, 0);
    portal.m_distance = 10.0f;
    portal.m_box = vantry::core::aabbox3df(9.9f, -5, 0, 10.1f, 5, 10);
    // The opening: y from -5 to 5, z from 0 to 10 in the plane x = 10.
    portal.m_corners[0] = vantry::core::vector3df(10, 5, 10);
    portal.m_corners[1] = vantry::core::vector3df(10, -5, 10);
    portal.m_corners[2] = vantry::core::vector3df(10, -5, 0);
    portal.m_corners[3] = vantry::core::vector3df(10, 5, 0);
    a.AddPortal(&portal);
    b.AddPortal(&portal);
    CGameObject o(3);
    o.SetZone(&a);
    o.SetPosition(vantry::core::vector3df(5, 0, 1));
    EXPECT_EQ(&a, o.GetZone());
    o.SetPosition(vantry::core::vector3df(15, 20, 1));  // crosses the plane beside the opening
    EXPECT_EQ(&a, o.GetZone());
    o.SetPosition(vantry::core::vector3df(5, 0, 1));
    o.SetPosition(vantry::core::vector3df(15, 0, 1));
    EXPECT_EQ(&b, o.GetZone());
    a.UpdateAddRemoveLists();  // the zones' lists change at their next update
    b.UpdateAddRemoveLists();
    ASSERT_NE(nullptr, b.FindObject(3));
    EXPECT_EQ(o.GetID(), b.FindObject(3)->GetID());
    EXPECT_EQ(nullptr, a.FindObject(3));
}

TEST_F(GameObjects, RepeatedParalysisIsReleasedWhole)
{
    CGameObject o(1);
    SProbe* a = new SProbe(&o, 5, &log);
    SProbe* b = new SProbe(&o, 6, &log);
    SProbe* immune = new SProbe(&o, 7, &log, false);
    o.AddComponent(a);
    o.AddComponent(b);
    o.AddComponent(immune);
    SBusProbe bus;
    global.attach(45, &bus);
    global.attach(46, &bus);
    global.UpdateEvents(0);
    o.ParalyzeComponents(false);
    EXPECT_FALSE(a->IsEnabled());
    EXPECT_TRUE(immune->IsEnabled());
    b->Enable(true);  // something switched one back on; a second hit paralyses it again
    o.ParalyzeComponents(false);
    o.ParalyzeComponents(true);
    EXPECT_TRUE(a->IsEnabled());
    EXPECT_TRUE(b->IsEnabled());
    EXPECT_TRUE(o.m_paralyzedTypes.empty());
    global.UpdateEvents(0);
    EXPECT_EQ(std::vector<unsigned int>({45, 45, 46}), bus.types);
}

TEST_F(GameObjects, CheckpointSkipsComponentsTheObjectLacks)
{
    CGameObject saved(1);
    SProbe* parts[3] = {new SProbe(&saved, 5, &log), new SProbe(&saved, 6, &log), new SProbe(&saved, 7, &log)};
    for (int i = 0; i < 3; ++i) {
        parts[i]->value = 100 + i;
        saved.AddComponent(parts[i]);
    }
    saved.SetPosition(vantry::core::vector3df(1, 2, 3));
    saved.Enable(false);
    CMemoryStream stream(64);
    ASSERT_TRUE(saved.SaveSave(&stream));

    CGameObject loaded(1);
    SProbe* first = new SProbe(&loaded, 5, &log);
    SProbe* third = new SProbe(&loaded, 7, &log);
    loaded.AddComponent(first);
    loaded.AddComponent(third);
    stream.m_position = 0;
    ASSERT_TRUE(loaded.SaveLoad(&stream));
    EXPECT_EQ(100, first->value);
    EXPECT_EQ(102, third->value);
    EXPECT_FALSE(loaded.IsEnabled());
    EXPECT_EQ(vantry::core::vector3df(0, 0, 0), loaded.GetPosition());  // only 37373737 keeps it

    // A dead object is never enabled by a load.
    CMemoryStream on(16);
    CGameObject alive(2);
    alive.SaveSave(&on);
    CGameObject dead(2);
    dead.SetDead(true);
    dead.Enable(false);
    on.m_position = 0;
    EXPECT_TRUE(dead.SaveLoad(&on));
    EXPECT_FALSE(dead.IsEnabled());
}

TEST_F(GameObjects, TheOneSavedPositionAndTruncatedCheckpoints)
{
    CGameObject o(CGameObject::SAVED_POSITION_ID);
    o.SetPosition(vantry::core::vector3df(4, 5, 6));
    o.AddComponent(new SProbe(&o, 5, &log));
    CMemoryStream stream(64);
    o.SaveSave(&stream);
    CGameObject back(CGameObject::SAVED_POSITION_ID);
    SProbe* p = new SProbe(&back, 5, &log);
    back.AddComponent(p);
    stream.m_position = 0;
    EXPECT_TRUE(back.SaveLoad(&stream));
    EXPECT_EQ(vantry::core::vector3df(4, 5, 6), back.GetPosition());
    EXPECT_EQ(back.GetPosition(), back.m_oldPosition);
    // Every shorter prefix fails cleanly.
    for (int n = 0; n < stream.m_size; ++n) {
        CMemoryStream cut(stream.m_buffer, static_cast<unsigned int>(n), false);
        EXPECT_FALSE(back.SaveLoad(&cut)) << n;
    }
}

TEST(ObjectTransform, EulerAnglesAndQuaternionsAgree)
{
    struct SCase
    {
        vantry::core::vector3df degrees;
        vantry::core::vector3df back;  // angles in (-180, 180]
    };
    const SCase cases[] = {
        {{0, 0, 0}, {0, 0, 0}},      {{0, 0, 90}, {0, 0, 90}},      {{0, 0, 180}, {0, 0, 180}},
        {{0, 0, 270}, {0, 0, -90}},  {{30, 0, 0}, {30, 0, 0}},      {{0, 45, 0}, {0, 45, 0}},
        {{10, 20, 30}, {10, 20, 30}}, {{-30, 0, 200}, {-30, 0, -160}},
    };
    for (const SCase& c : cases) {
        CGameObject o(1);
        o.SetRotation(c.degrees);
        vantry::core::quaternion q;
        o.GetQuaternionRotation(q);
        // The axes are the images of the unit vectors under the rotation.
        const vantry::core::vector3df x = q * vantry::core::vector3df(1, 0, 0);
        EXPECT_NEAR(x.X, o.m_axisX.X, 1e-5f);
        EXPECT_NEAR(x.Y, o.m_axisX.Y, 1e-5f);
        EXPECT_NEAR(x.Z, o.m_axisX.Z, 1e-5f);
        CGameObject p(2);
        p.SetRotationQauternion(q);
        EXPECT_NEAR(c.back.X, p.GetRotation().X, 1e-3f) << c.degrees.Z;
        EXPECT_NEAR(c.back.Y, p.GetRotation().Y, 1e-3f) << c.degrees.Z;
        EXPECT_NEAR(c.back.Z, p.GetRotation().Z, 1e-3f) << c.degrees.Z;
        EXPECT_NEAR(o.m_axisY.X, p.m_axisY.X, 1e-5f);
        EXPECT_NEAR(o.m_axisY.Y, p.m_axisY.Y, 1e-5f);
    }
}

TEST(ObjectTransform, YawTurnsOnlyZAndOrientationGivesPositiveAngles)
{
    CGameObject o(1);
    o.SetRotation(vantry::core::vector3df(10, 20, 30));
    o.RotateYaw(90);
    EXPECT_EQ(vantry::core::vector3df(10, 20, 120), o.GetRotation());
    // A forward of -x with z up: yaw of 90 degrees one way or the other, in [0, 360).
    CGameObject p(2);
    p.SetOrientation(vantry::core::vector3df(-2, 0, 0), vantry::core::vector3df(0, 0, 1));
    EXPECT_NEAR(1.0f, p.m_axisY.getLength(), 1e-6f);
    for (float a : {p.GetRotation().X, p.GetRotation().Y, p.GetRotation().Z}) {
        EXPECT_GE(a, 0.0f);
        EXPECT_LT(a, 360.0f);
    }
    EXPECT_NEAR(90.0f, p.GetRotation().Z, 1e-3f);
    // A zero direction keeps the forward axis.
    p.SetOrientation(vantry::core::vector3df(0, 0, 0), vantry::core::vector3df(0, 0, 1));
    EXPECT_NEAR(-1.0f, p.m_axisY.X, 1e-6f);
}

TEST(ComponentFactory, TableOfTypeIds)
{
    const int withClass[] = {5,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 23, 25, 26,
                             27, 28, 29, 30, 31, 32, 33, 34, 36, 37, 38, 39, 40, 41, 42, 44, 45,
                             46, 50, 51, 52, 53, 54, 55, 56, 58, 59, 61, 62, 64, 65, 69, 70, 73,
                             74, 75, 76, 77, 78, 79, 80, 81, 91, 94, 95, 96, 97, 105, 106, 107, 112};
    ASSERT_EQ(68u, sizeof(withClass) / sizeof(withClass[0]));
    // The factory hands out its whole table, in order, for the records of the classes a run met.
    EXPECT_EQ(std::vector<int>(std::begin(withClass), std::end(withClass)), CComponentFactory::GetComponentTypes());
    std::vector<bool> listed(119, false);
    for (int t : withClass)
        listed[static_cast<std::size_t>(t)] = true;
    int dummy = 0;
    for (int type = -1; type <= 118; ++type) {
        CGameObject owner(1);
        const bool hasClass = type >= 0 && listed[static_cast<std::size_t>(type)];
        EXPECT_EQ(hasClass, CComponentFactory::GetComponentClassName(type) != nullptr) << type;
        IComponent* c = CComponentFactory::CreateComponent(type, &owner, &dummy);
        if (!hasClass) {
            EXPECT_EQ(nullptr, c) << type;
            continue;
        }
        ASSERT_NE(nullptr, c) << type;
        EXPECT_EQ(type, c->GetType());
        EXPECT_EQ(&dummy, c->GetTemplate());
        EXPECT_EQ(&owner, c->GetOwner());
        owner.AddComponent(c);
        EXPECT_EQ(type == 32, owner.IsPlayer());
    }
    CGameObject owner(1);
    IComponent* c = CComponentFactory::CreateComponent(12, &owner, nullptr);
    EXPECT_EQ(nullptr, c->GetTemplate());
    delete c;
}

TEST(UpgradePoints, TheTotalStaysWithinZeroAndTheIntRange)
{
    struct SCase
    {
        int start;
        int given;
        int total;
    };
    const SCase cases[] = {
        {300, 80, 380},
        {300, -500, 0},               // taken away down to 0, not below
        {300, -300, 0},
        {INT_MAX - 10, 1000, INT_MAX},
        {INT_MAX, INT_MAX, INT_MAX},
        {0, INT_MIN, 0},
    };
    for (const SCase& c : cases) {
        CUpgradesManager upgrades;
        upgrades.m_points = c.start;
        upgrades.GiveUpgradePoints(c.given);
        EXPECT_EQ(c.total, upgrades.GetUpgradePoints()) << c.start << " + " << c.given;
    }
}

// The soldiers choose cover among the points the zone made from its objects' cover records when
// it initialised them. A script that switches the object off (a barricade taken away) takes its
// cover away with it, and switching it on again gives the cover back.
TEST(ObjectCovers, TheZonesCoverPointsFollowTheObjectSwitchedOnAndOff)
{
    CLevel level;
    CZone* zone = level.GetZonesManager()->AddZone(std::make_unique<CZone>(1));
    CComponentBuiltinCover record;
    record.m_coverPoints.resize(2);
    record.m_coverPoints[1].m_position[0] = 40.0f;
    CGameObject wall(7);
    CGameObject other(8);
    wall.InitComponentCover(&record);
    other.InitComponentCover(&record);
    wall.SetZone(zone);
    other.SetZone(zone);
    level.GetZonesManager()->UpdateAddRemoveLists();  // listed, as at the end of the level's load
    level.GetZonesManager()->Init();

    const std::vector<CCoverPoint*> covers = zone->GetCoverObjects();
    ASSERT_EQ(4u, covers.size());
    auto enabledOf = [&](const CGameObject& owner) {
        std::vector<bool> enabled;
        for (const CCoverPoint* c : covers) {
            if (c->m_owner == &owner)
                enabled.push_back(c->m_enabled);
        }
        return enabled;
    };
    EXPECT_EQ(std::vector<bool>({true, true}), enabledOf(wall));

    CLuaScriptManager& scripts = *CLuaScriptManager::Singleton;
    const std::string off = "Disable(7)";
    ASSERT_EQ(0, scripts.LoadFromBuffer(off.data(), int(off.size()), "level", true));
    EXPECT_FALSE(wall.IsEnabled());
    EXPECT_EQ(std::vector<bool>({false, false}), enabledOf(wall)) << "no cover behind a switched-off object";
    EXPECT_EQ(std::vector<bool>({true, true}), enabledOf(other)) << "another object keeps its cover";

    const std::string on = "Enable(7)";
    ASSERT_EQ(0, scripts.LoadFromBuffer(on.data(), int(on.size()), "level", true));
    EXPECT_EQ(std::vector<bool>({true, true}), enabledOf(wall));

    wall.SetZone(nullptr);
    other.SetZone(nullptr);
}
