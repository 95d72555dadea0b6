// The crew of an armed AI car: activating the car takes a mounted gun and a gunner from the
// level's pools, hangs the gun on the car, keeps the gunner out of the player's aim and tells
// it by the gun's id to man the gun; the crew follows the car's enabling, dies with it (its
// wreck shown), and goes back to the pools when the car is deactivated. An unarmed car takes
// nobody.
#include "game/level/CGmObjPool.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/LevelRecords.h"
#include "game/objects/MachineRecords.h"
#include "game/player/CCarAIComponent.h"
#include "game/weapons/CHealthComponent.h"
#include "tests/game/player/CarTestSupport.h"
#include "tools/golfile/lib/GolWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kCrewGunTemplate = 910;
constexpr int kCrewGunnerTemplate = 911;

// Records the script events that reach its object.
class SCrewScriptRecorder : public IComponent
{
public:
    explicit SCrewScriptRecorder(CGameObject* owner) : IComponent(99, owner) {}
    void OnEvent(int type, const void* data) override
    {
        events.push_back(type);
        IComponent::OnEvent(type, data);
    }
    void OnScriptEvent(const IC_Event_Script_Event& e) override
    {
        names.push_back(e.name);
        numbers.push_back(e.values.empty() ? -1 : e.values[0].number);
    }
    std::vector<std::string> names;
    std::vector<int> numbers;
    std::vector<int> events;
};

// The level's pools hold one gun (910) and one gunner (911, targetable, 50 health).
struct SCrewPools
{
    // With `ready` the two pools are asked for and filled at once; without, they wait for
    // whoever asks (and the level's fill).
    explicit SCrewPools(CLevel& level, bool ready = true)
    {
        auto health = std::make_shared<CComponentHealth>();
        health->m_maxHealth = 50.0f;
        auto targetable = std::make_shared<CComponentTargetable>();
        targetable->m_targetable = true;
        bytes = golfile::WriteLibrary({{kCrewGunTemplate, "crew gun", {}, {{0, true, nullptr}}},
                                       {kCrewGunnerTemplate, "gunner", {},
                                        {{0, true, nullptr}, {CHealthComponent::TYPE, true, health},
                                         {CCarAIComponent::CAR_CREW_TARGETABLE_TYPE, true, targetable}}}});
        manager = std::make_unique<CGameObjectManager>(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
        record.m_pools = {{kCrewGunTemplate, -1, 1, 0}, {kCrewGunnerTemplate, -1, 1, 0}};
        level.Create(&record, manager.get());
        if (!ready)
            return;
        level.RequestElementById(kCrewGunTemplate);
        level.RequestElementById(kCrewGunnerTemplate);
        level.InitPools(0, level.GetPoolsCount());
        // The gunner hears script events through a recorder.
        CGameObject* gunner = level.GetElementById(kCrewGunnerTemplate);
        if (gunner != nullptr) {
            recorder = new SCrewScriptRecorder(gunner);
            gunner->AddComponent(recorder);
            gunner->AddListener(recorder);
            gunner->ReqInvalidate();
        }
    }
    std::vector<unsigned char> bytes;
    std::unique_ptr<CGameObjectManager> manager;
    CComponentLevelPool record;
    SCrewScriptRecorder* recorder = nullptr;
};

// A car with its AI at (300, 200, 0), armed or not.
struct SCrewCar
{
    explicit SCrewCar(bool armed, bool poolsReady = true) : pools(world.world.level, poolsReady)
    {
        car = world.AddCar(MakeCarRecord(), 300.0f, 200.0f);
        object = world.carObjects[0].get();
        aiRecord.m_gunTemplate = kCrewGunTemplate;
        aiRecord.m_gunnerTemplate = kCrewGunnerTemplate;
        ai = new CCarAIComponent(object);
        ai->SetTemplate(&aiRecord);
        object->AddComponent(ai);
        object->AddListener(ai);
        ai->Load(nullptr);
        CComponentCarAI_Config config;
        config.m_armed = armed;
        ai->LoadConfig(&config);
        ai->Init();
    }
    SCarWorld world;
    SCrewPools pools;
    CComponentCarAI aiRecord;
    CCarPhysicsComponent* car = nullptr;
    CGameObject* object = nullptr;
    CCarAIComponent* ai = nullptr;
};

} // namespace

TEST(CarCrew, AnArmedCarTakesItsCrewFromThePoolsAndHandsItBack)
{
    SCrewCar c(true);
    ASSERT_NE(nullptr, c.pools.recorder);
    EXPECT_EQ(CCarAIComponent::CAR_CREW_TEAM, c.object->m_team);
    c.ai->OnObjActivate();
    CGameObject* gun = c.ai->GetMachineGun();
    CGameObject* gunner = c.ai->GetGunner();
    ASSERT_NE(nullptr, gun);
    ASSERT_NE(nullptr, gunner);
    EXPECT_EQ(c.object, gun->m_parentObject);
    EXPECT_EQ(c.object->GetPosition(), gunner->GetPosition());
    EXPECT_EQ(c.object->GetPosition(), gun->GetPosition());
    IComponent* targetable = gunner->GetComponent(CCarAIComponent::CAR_CREW_TARGETABLE_TYPE);
    ASSERT_NE(nullptr, targetable);
    EXPECT_FALSE(targetable->IsEnabled());
    // The gunner is told to man the gun, by the gun's id.
    ASSERT_EQ(1u, c.pools.recorder->names.size());
    EXPECT_EQ("use_machinegun_from_car", c.pools.recorder->names[0]);
    EXPECT_EQ(gun->GetID(), c.pools.recorder->numbers[0]);
    // A second activation takes nobody more.
    c.ai->OnObjActivate();
    EXPECT_EQ(gun, c.ai->GetMachineGun());
    EXPECT_EQ(1u, c.pools.recorder->names.size());

    // The crew follows the car's enabling.
    const unsigned char off = 0, on = 1;
    c.ai->OnEvent(24, &off);
    EXPECT_FALSE(gun->IsEnabled());
    EXPECT_FALSE(gunner->IsEnabled());
    c.ai->OnEvent(24, &on);
    EXPECT_TRUE(gun->IsEnabled());
    EXPECT_TRUE(gunner->IsEnabled());

    // Back to the pools: the next car could take them again.
    c.ai->OnObjDeactivate();
    EXPECT_EQ(nullptr, c.ai->GetMachineGun());
    EXPECT_EQ(nullptr, c.ai->GetGunner());
    CLevel& level = c.world.world.level;
    EXPECT_EQ(gun, level.GetElementById(kCrewGunTemplate));
    EXPECT_EQ(gunner, level.GetElementById(kCrewGunnerTemplate));
}

TEST(CarCrew, TheGunnerDiesWithItsCar)
{
    SCrewCar c(true);
    c.ai->OnObjActivate();
    CGameObject* gunner = c.ai->GetGunner();
    ASSERT_NE(nullptr, gunner);
    ASSERT_GT(gunner->GetHealth(), 0.0f);
    // The gunner's death is heard by its dead listeners (a pooled gunner without a death
    // animation goes back to its pool at once, whole again).
    auto* health = dynamic_cast<CHealthComponent*>(gunner->GetComponent(CHealthComponent::TYPE));
    ASSERT_NE(nullptr, health);
    health->AddDeadListener(c.pools.recorder);
    c.pools.recorder->events.clear();
    c.ai->OnEvent(12, nullptr);
    EXPECT_TRUE(c.ai->m_stopped);
    EXPECT_NE(c.pools.recorder->events.end(),
              std::find(c.pools.recorder->events.begin(), c.pools.recorder->events.end(), CHealthComponent::EVENT_DEAD));
}

// A gunner shot dead while its death still plays: the car it rides stops where it is.
TEST(CarCrew, ACarWhoseGunnerIsDeadStops)
{
    SCrewCar c(true);
    c.ai->OnObjActivate();
    CGameObject* gunner = c.ai->GetGunner();
    ASSERT_NE(nullptr, gunner);
    c.object->Update(50);
    EXPECT_FALSE(c.ai->m_stopped);
    gunner->SetHealth(0.0f);
    ASSERT_TRUE(gunner->IsDead());
    c.object->Update(50);
    EXPECT_TRUE(c.ai->m_stopped);
    EXPECT_TRUE(c.ai->m_arrived);
}

// A car shot to pieces (its health runs out): the car's AI hears its death from the health
// component, stops, hides wheels and body, and its gunner dies with it.
TEST(CarCrew, ACarShotToPiecesStopsAndTakesItsGunnerWithIt)
{
    SCrewCar c(true);
    auto* health = new CHealthComponent(c.object);
    c.object->AddComponent(health);
    health->SetMaxHealth(100.0f);
    health->SetHealth(100.0f);
    c.ai->Init();  // as the level starts the car
    c.ai->OnObjActivate();
    CGameObject* gunner = c.ai->GetGunner();
    ASSERT_NE(nullptr, gunner);
    auto* gunnerHealth = dynamic_cast<CHealthComponent*>(gunner->GetComponent(CHealthComponent::TYPE));
    ASSERT_NE(nullptr, gunnerHealth);
    gunnerHealth->AddDeadListener(c.pools.recorder);
    c.pools.recorder->events.clear();
    CDamage shot;
    shot.m_amount = 150.0f;
    shot.m_type = DAMAGE_SHOT;
    c.object->ReceiveDamage(shot, false);
    ASSERT_TRUE(c.object->IsDead());
    EXPECT_TRUE(c.ai->m_stopped);
    EXPECT_TRUE(c.ai->m_arrived);
    EXPECT_NE(c.pools.recorder->events.end(),
              std::find(c.pools.recorder->events.begin(), c.pools.recorder->events.end(), CHealthComponent::EVENT_DEAD))
        << "the gunner died with its car";
}

// The level fills at its start only the pools its objects ask for (others are built, with a
// hitch, when first taken from): an armed car asks for its crew when it loads.
TEST(CarCrew, AnArmedCarAsksThePoolsForItsCrewWhenItLoads)
{
    SCrewCar c(true, false);
    CLevel& level = c.world.world.level;
    level.InitPools(0, level.GetPoolsCount());
    for (int id : {kCrewGunTemplate, kCrewGunnerTemplate}) {
        const CGmObjPool* pool = level.GetPoolForTemplateID(id);
        ASSERT_NE(nullptr, pool) << id;
        EXPECT_EQ(1u, pool->Capacity()) << id;
    }
    c.ai->OnObjActivate();
    EXPECT_NE(nullptr, c.ai->GetMachineGun());
    EXPECT_NE(nullptr, c.ai->GetGunner());
}

TEST(CarCrew, AnUnarmedCarTakesNobody)
{
    SCrewCar c(false);
    EXPECT_NE(CCarAIComponent::CAR_CREW_TEAM, c.object->m_team);
    c.ai->OnObjActivate();
    EXPECT_EQ(nullptr, c.ai->GetMachineGun());
    EXPECT_EQ(nullptr, c.ai->GetGunner());
    EXPECT_TRUE(c.pools.recorder->names.empty());
}

TEST(CarCrew, TheCrewAnswersToItsFixedIdsWhileItRidesAndToItsPoolIdsAfter)
{
    SCrewCar c(true);
    CLevel& level = c.world.world.level;
    CZone* zone = level.GetZonesManager()->AddZone(std::make_unique<CZone>(5));
    zone->RegisterActive();  // the car activates in a zone the player keeps active
    c.object->SetZone(zone);
    // The recorder sits on the pool's one gunner: its id before the car takes it.
    const int gunnerPoolId = c.pools.recorder->GetOwner()->GetID();
    ASSERT_NE(8888888, gunnerPoolId);

    c.ai->OnObjActivate();
    CGameObject* gun = c.ai->GetMachineGun();
    CGameObject* gunner = c.ai->GetGunner();
    ASSERT_NE(nullptr, gun);
    ASSERT_EQ(c.pools.recorder->GetOwner(), gunner);
    EXPECT_EQ(7777777, gun->GetID());
    EXPECT_EQ(8888888, gunner->GetID());
    // The gunner's event names the gun by the id it rides under, and a search of the level's
    // rooms by that id (what the gunner and the scripts do) finds the gun and the gunner.
    ASSERT_EQ(1u, c.pools.recorder->numbers.size());
    EXPECT_EQ(7777777, c.pools.recorder->numbers[0]);
    EXPECT_EQ(gun, level.FindObjectInRooms(c.pools.recorder->numbers[0]));
    EXPECT_EQ(gunner, level.FindObjectInRooms(8888888));

    c.ai->OnObjDeactivate();
    EXPECT_NE(7777777, gun->GetID());
    EXPECT_EQ(gunnerPoolId, gunner->GetID());
    EXPECT_EQ(nullptr, level.FindObjectInRooms(7777777));
    EXPECT_EQ(nullptr, level.FindObjectInRooms(8888888));
    for (CGameObject* crew : {gun, gunner})
        crew->SetZone(nullptr);
    c.object->SetZone(nullptr);
    zone->UnregisterActive();
}
