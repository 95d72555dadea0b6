// Objects joining and leaving zones through the zones' queues: when the list and the collision
// zone change, the cancel rule, the order kept, an object moving during a walk, and objects
// destroyed while they wait in a queue or while a zone walks its list (run under ASan too).
#include "game/collision/CCollisionComponent.h"
#include "game/collision/CCollisionManager.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/IComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A level with two zones, each with a collision zone of its own.
struct SQueueWorld
{
    SQueueWorld()
    {
        for (int id : {1, 2}) {
            CZone* zone = level.GetZonesManager()->AddZone(std::make_unique<CZone>(id));
            level.AddZoneCollision(zone);
            zones.push_back(zone);
        }
    }
    // Entries of the object's collision component in the zone's collision zone.
    int CollisionEntries(const CZone* zone, const CGameObject& object) const
    {
        const CCollisionZone* c = level.GetCollisionManager()->GetCollisionZone(zone->m_collisionZoneIndex);
        IComponent* component = object.GetComponent(CCollisionComponent::TYPE);
        return c != nullptr ? static_cast<int>(std::count(c->m_components.begin(), c->m_components.end(), component)) : -1;
    }
    static int Listed(const CZone* zone, const CGameObject* object)
    {
        return static_cast<int>(std::count(zone->m_objects.begin(), zone->m_objects.end(), object));
    }
    CLevel level;
    std::vector<CZone*> zones;
};

// An object with a collision component (owned by the object).
std::unique_ptr<CGameObject> SolidObject(int id)
{
    auto object = std::make_unique<CGameObject>(id);
    object->AddComponent(new CCollisionComponent(object.get()));
    return object;
}

// Runs `act` on each update (and on each object event) of its object and logs them.
struct SZoneQueueProbe : IComponent
{
    SZoneQueueProbe(CGameObject* owner, std::string* log) : IComponent(82, owner), log(log) {}
    void Update(int) override
    {
        *log += "u" + std::to_string(m_owner->GetID()) + " ";
        if (onUpdate)
            std::exchange(onUpdate, nullptr)();
    }
    void OnEvent(int type, const void*) override
    {
        *log += "e" + std::to_string(type) + ":" + std::to_string(m_owner->GetID()) + " ";
        if (onEvent)
            std::exchange(onEvent, nullptr)();
    }
    std::string* log;
    std::function<void()> onUpdate;
    std::function<void()> onEvent;
};

SZoneQueueProbe* Probe(CGameObject* object, std::string* log)
{
    auto* probe = new SZoneQueueProbe(object, log);
    object->AddComponent(probe);
    object->AddListener(probe);
    return probe;
}

struct SQueueCase
{
    const char* name;
    bool listedBefore;
    const char* calls;  // 'a' AddObject, 'r' RemoveObject, in order, within one frame
    int listedAfter;
};
const SQueueCase QueueCases[] = {
    {"joins", false, "a", 1},
    {"leaves", true, "r", 0},
    {"joins and leaves", false, "ar", 0},
    {"leaves and comes back", true, "ra", 1},
    {"comes again and leaves", true, "ar", 1},
    {"joins twice and leaves once", false, "aar", 1},
    {"joins once and leaves twice", false, "arr", 0},
    {"leaves a zone it is not in", false, "r", 0},
};

TEST(ZoneMembership, ListAndCollisionChangeWhenTheQueuesApplyAndAJoinCancelsALeave)
{
    for (const SQueueCase& c : QueueCases) {
        SQueueWorld world;
        CZone* zone = world.zones[0];
        std::unique_ptr<CGameObject> object = SolidObject(7);
        if (c.listedBefore) {
            zone->AddObject(object.get());
            zone->UpdateAddRemoveLists();
        }
        const int before = c.listedBefore ? 1 : 0;
        for (const char* k = c.calls; *k != '\0'; ++k) {
            if (*k == 'a')
                zone->AddObject(object.get());
            else
                zone->RemoveObject(object.get());
        }
        // Until the zone applies its queues, readers see the list as it was.
        EXPECT_EQ(before, SQueueWorld::Listed(zone, object.get())) << c.name;
        EXPECT_EQ(c.listedBefore ? object.get() : nullptr, zone->FindObject(7)) << c.name;
        EXPECT_EQ(before, world.CollisionEntries(zone, *object)) << c.name;

        zone->Update(50);  // inactive: it applies the queues and does nothing more
        EXPECT_EQ(c.listedAfter, SQueueWorld::Listed(zone, object.get())) << c.name;
        EXPECT_EQ(c.listedAfter, world.CollisionEntries(zone, *object)) << c.name;
        EXPECT_TRUE(zone->GetObjectsToAdd().empty() && zone->GetObjectsToRemove().empty()) << c.name;
        EXPECT_TRUE(object->m_queuedInZones.empty()) << c.name;
        zone->RemoveObject(object.get());
        zone->UpdateAddRemoveLists();
        EXPECT_EQ(0, world.CollisionEntries(zone, *object)) << c.name;
    }
}

TEST(ZoneMembership, ObjectsJoinInQueueOrderLeaveKeepingTheOthersOrderAndUpdateLastFirst)
{
    SQueueWorld world;
    CZone* zone = world.zones[0];
    zone->RegisterActive();
    std::string log;
    std::vector<std::unique_ptr<CGameObject>> objects;
    for (int id = 1; id <= 5; ++id) {
        objects.push_back(std::make_unique<CGameObject>(id));
        Probe(objects.back().get(), &log);
    }
    for (int i : {0, 1, 2, 3})
        objects[std::size_t(i)]->SetZone(zone);
    zone->Update(50);
    EXPECT_EQ("u4 u3 u2 u1 ", log);
    log.clear();
    objects[2]->SetZone(nullptr);
    objects[0]->SetZone(nullptr);
    objects[4]->SetZone(zone);
    zone->Update(50);
    EXPECT_EQ((std::vector<CGameObject*>{objects[1].get(), objects[3].get(), objects[4].get()}), zone->m_objects);
    EXPECT_EQ("u5 u4 u2 ", log);
}

TEST(ZoneMembership, AnObjectMovingDuringItsZonesWalkLeavesAtThatZonesNextUpdate)
{
    SQueueWorld world;
    CZone* a = world.zones[0];
    CZone* b = world.zones[1];
    a->RegisterActive();
    b->RegisterActive();
    std::string log;
    CGameObject walker(3);
    SZoneQueueProbe* probe = Probe(&walker, &log);
    walker.AddComponent(new CCollisionComponent(&walker));
    walker.SetZone(a);
    a->UpdateAddRemoveLists();
    probe->onUpdate = [&] { walker.SetZone(b); };

    world.level.GetZonesManager()->Update(50);
    // Its new zone comes after the old one and is active: updated a second time this frame.
    EXPECT_EQ("u3 u3 ", log);
    EXPECT_EQ(b, walker.GetZone());
    EXPECT_EQ(1, SQueueWorld::Listed(a, &walker)) << "the old zone lists it until its next update";
    EXPECT_EQ(1, world.CollisionEntries(a, walker));
    EXPECT_EQ(1, SQueueWorld::Listed(b, &walker));
    EXPECT_EQ(1, world.CollisionEntries(b, walker));

    log.clear();
    world.level.GetZonesManager()->Update(50);
    EXPECT_EQ("u3 ", log);
    EXPECT_EQ(0, SQueueWorld::Listed(a, &walker));
    EXPECT_EQ(0, world.CollisionEntries(a, walker));
    walker.SetZone(nullptr);
    b->UpdateAddRemoveLists();
    EXPECT_EQ(0, world.CollisionEntries(b, walker));
}

TEST(ZoneMembership, AnObjectDestroyedWhileQueuedIsForgottenAtOnce)
{
    struct SDestroyCase
    {
        const char* name;
        bool listedInA;  // joined zone A before the frame
        bool movesToB;   // then moves to B (queued to leave A and to join B)
        bool leaves;     // then leaves for no zone
    };
    static const SDestroyCase Cases[] = {
        {"queued to join", false, false, false},
        {"listed", true, false, false},
        {"queued to leave", true, false, true},
        {"moving between zones", true, true, false},
        {"queued to join one zone, then to leave it", false, true, true},
    };
    for (const SDestroyCase& c : Cases) {
        SQueueWorld world;
        CZone* a = world.zones[0];
        CZone* b = world.zones[1];
        a->RegisterActive();
        b->RegisterActive();
        std::unique_ptr<CGameObject> doomed = SolidObject(9);
        CGameObject bystander(10);
        bystander.SetZone(a);
        doomed->SetZone(a);
        if (c.listedInA)
            a->UpdateAddRemoveLists();
        if (c.movesToB)
            doomed->SetZone(b);
        if (c.leaves)
            doomed->SetZone(nullptr);
        const CGameObject* gone = doomed.get();
        doomed.reset();
        for (CZone* zone : {a, b}) {
            EXPECT_EQ(0, SQueueWorld::Listed(zone, gone)) << c.name;
            for (const std::vector<CGameObject*>* queue : {&zone->GetObjectsToAdd(), &zone->GetObjectsToRemove()})
                EXPECT_EQ(queue->end(), std::find(queue->begin(), queue->end(), gone)) << c.name;
            const CCollisionZone* collision = world.level.GetCollisionManager()->GetCollisionZone(zone->m_collisionZoneIndex);
            EXPECT_TRUE(collision->m_components.empty()) << c.name;
        }
        // The frame after: nothing of the freed object is reached, the bystander joins.
        world.level.GetZonesManager()->Update(50);
        EXPECT_EQ((std::vector<CGameObject*>{&bystander}), a->m_objects) << c.name;
        EXPECT_TRUE(b->m_objects.empty()) << c.name;
        bystander.SetZone(nullptr);
    }
}

TEST(ZoneMembership, ObjectsDestroyedDuringAWalkAreSkippedAndNoOtherIsRepeated)
{
    SQueueWorld world;
    CZone* zone = world.zones[0];
    std::string log;
    std::vector<std::unique_ptr<CGameObject>> objects;
    std::vector<SZoneQueueProbe*> probes;
    for (int id = 1; id <= 5; ++id) {
        objects.push_back(std::make_unique<CGameObject>(id));
        probes.push_back(Probe(objects.back().get(), &log));
        objects.back()->SetZone(zone);
    }
    zone->UpdateAddRemoveLists();
    // Object 4 destroys 2, which the walk (5 4 3 2 1) has not reached; object 3 destroys 5,
    // which it has passed.
    probes[3]->onUpdate = [&] { objects[1].reset(); };
    probes[2]->onUpdate = [&] { objects[4].reset(); };
    zone->RegisterActive();  // event 21 to each, first to last
    zone->Update(50);
    EXPECT_EQ("e21:1 e21:2 e21:3 e21:4 e21:5 u5 u4 u3 u1 ", log);

    log.clear();
    zone->UnregisterActive();
    EXPECT_EQ("e22:1 e22:3 e22:4 ", log);
    std::vector<std::unique_ptr<CGameObject>> more;
    for (int id = 6; id <= 9; ++id) {
        more.push_back(std::make_unique<CGameObject>(id));
        probes.push_back(Probe(more.back().get(), &log));
        more.back()->SetZone(zone);
    }
    zone->Update(50);  // inactive: the newcomers are listed, nobody is told anything
    EXPECT_EQ("e22:1 e22:3 e22:4 ", log);
    log.clear();
    // The activation walk goes first to last: object 7 destroys 1 (passed) and 8 (ahead).
    probes[6]->onEvent = [&] { objects[0].reset(); more[2].reset(); };
    zone->RegisterActive();
    EXPECT_EQ("e21:1 e21:3 e21:4 e21:6 e21:7 e21:9 ", log);
    std::vector<int> ids;
    for (const CGameObject* o : zone->m_objects)
        ids.push_back(o->GetID());
    EXPECT_EQ((std::vector<int>{3, 4, 6, 7, 9}), ids);
    for (auto* list : {&objects, &more})
        for (std::unique_ptr<CGameObject>& o : *list)
            if (o)
                o->SetZone(nullptr);
    zone->UpdateAddRemoveLists();
    EXPECT_TRUE(zone->m_objects.empty());
}

TEST(ZoneMembership, AZoneThatGoesFirstLeavesNoTraceInItsQueuedObjects)
{
    auto object = std::make_unique<CGameObject>(4);
    {
        CZone zone(1);
        object->SetZone(&zone);
        ASSERT_EQ((std::vector<CZone*>{&zone}), object->m_queuedInZones);
        object->SetZone(nullptr);
    }
    EXPECT_TRUE(object->m_queuedInZones.empty());
    object.reset();  // must not reach the freed zone (ASan)
}

} // namespace

// An object that moves itself into another zone as it initialises (re-homed by its Init).
struct SRehomeOnInit : IComponent
{
    SRehomeOnInit(CGameObject* owner, CZone* to) : IComponent(82, owner), to(to) {}
    void Init() override { m_owner->SetZone(to); }
    CZone* to;
};

TEST(ZoneMembership, AnObjectReHomedAsTheZonesInitialiseIsListedInItsNewZoneWhenTheyAreDone)
{
    // The second zone's object moves into the first zone, whose own initialisation has already
    // applied its queues: the level's initialisation step lists it there all the same.
    SQueueWorld w;
    auto object = SolidObject(7);
    object->AddComponent(new SRehomeOnInit(object.get(), w.zones[0]));
    object->SetZone(w.zones[1]);
    w.zones[1]->UpdateAddRemoveLists();
    ASSERT_EQ(1, SQueueWorld::Listed(w.zones[1], object.get()));
    w.level.PreInit(18);
    EXPECT_EQ(w.zones[0], object->GetZone());
    EXPECT_EQ(1, SQueueWorld::Listed(w.zones[0], object.get()));
    EXPECT_EQ(0, SQueueWorld::Listed(w.zones[1], object.get()));
    EXPECT_TRUE(w.zones[0]->GetObjectsToAdd().empty());
}
