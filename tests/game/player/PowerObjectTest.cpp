// The first-person power object: made from the level's library, a use that waits until the
// weapon is put away, the power's state played on the object, the throw, the melee blows and
// the end of the use driven by the state's game events, the special's held object from its
// pool and back, and the object kept across Init calls.
#include "engine/scene/CEmptySceneNode.h"
#include "game/app/Application.h"
#include "game/level/CGmObjPool.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/ComponentRecords.h"
#include "game/player/CPlayerBaseComponent.h"
#include "game/player/CPowerManager.h"
#include "game/player/PlayerComponent.h"
#include "game/weapons/CGrenadeComponent.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CProjectileComponent.h"
#include "game/weapons/CDamage.h"
#include "game/objects/ProjectileRecords.h"
#include "game/weapons/CWeaponManager.h"
#include "tools/golfile/lib/GolWriter.h"
#include "tools/sampledata/lib/MissionObjects.h"
#include "tools/sampledata/lib/SamplePowerObject.h"
#include "tools/sampledata/lib/SamplePowers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const int kArmsThrown = 720, kArmsHeld = 721, kArmsGun = 301, kArmsGrenade = 722, kArmsDart = 723;
// The grenade's throw speed (units per second).
const int kArmsGrenadeSpeed = 800;
// The arms' states: idle (type 2), the throw (the key 0 at 150 ms of a 300 ms clip) and the
// blows (key 12 at 100, 200 and 300 ms of a 400 ms clip), each back to idle.
const int kArmsThrowState = 1, kArmsMeleeState = 2;

// With `sample`, the sample set's arms stand in for the ones above.
std::vector<unsigned char> ArmsLibrary(bool sample)
{
    auto base = std::make_shared<CComponentBase>();
    base->m_id = -1;
    base->m_scale[0] = base->m_scale[1] = base->m_scale[2] = 1.0f;
    base->m_visible = true;
    auto animated = std::make_shared<CComponentAnimated>();
    auto states = std::make_shared<CComponentStateSet>();
    using sampledata::PowerArmsState;
    states->m_states = {PowerArmsState("Idle", 2, "idle", true, 0, {}), PowerArmsState("Throw", 40, "throw", false, 0, {150}),
                        PowerArmsState("Melee", 41, "melee", false, 12, {100, 200, 300})};
    auto gun = std::make_shared<CComponentWeapon>();
    gun->m_name = "gun";
    gun->m_usesSlot = true;
    gun->m_clipSize = 3;
    gun->m_maxAmmo = 30;
    auto grenade = std::make_shared<CComponentGrenade>();
    grenade->m_fuseTime = 2000;
    grenade->m_throwSpeed = kArmsGrenadeSpeed;
    gun->m_fireModes.resize(1);
    auto dart = std::make_shared<CComponentProjectile>();
    dart->m_speed = 1000;
    auto table = std::make_shared<CComponentWeaponManager>();
    table->m_slotCount = 1;
    table->m_weapons = {{kArmsGun, true, true}};
    std::vector<golfile::STemplate> templates = {
        {CPowerManager::POWER_OBJECT_TEMPLATE, "arms", {}, {{0, true, base}, {8, true, animated}, {12, true, states}}},
        {kArmsThrown, "stone", {}, {{0, true, base}}},
        {kArmsHeld, "blade", {}, {{0, true, base}}},
        {kArmsGrenade, "grenade", {}, {{0, true, base}, {28, true, grenade}}},
        {kArmsDart, "dart", {}, {{0, true, base}, {30, true, dart}}},
        {kArmsGun, "gun", {}, {{58, true, gun}}},
        {CWeaponManager::RECORD_OBJECT, "weapons", {}, {{57, true, table}}},
    };
    if (sample)
        templates[0] = sampledata::SamplePowerObjectTemplates()[0];
    return golfile::WriteLibrary(templates);
}

// The grenade (5 at most) thrown from the hand; melee (reach 200, 100 hit points a second,
// cost 5, cool-down 1000 ms) holding a blade from its pool.
CComponentPowerManager ArmsPowers()
{
    CComponentPowerManager r;
    r.m_normalSlots = 1;
    r.m_specialSlots = 1;
    CContainerPowers grenade;
    grenade.m_type = CPowerManager::POWER_GRENADE;
    grenade.m_useState = kArmsThrowState;
    grenade.m_maxAmmo = 5;
    grenade.m_thrownObjectId = kArmsThrown;
    grenade.m_holdNode = "hand";
    grenade.m_weaponId = -1;
    r.m_normalPowers = {grenade};
    CContainerPowers_ melee;
    melee.m_type = CPowerManager::POWER_MELEE;
    melee.m_useState = kArmsMeleeState;
    melee.m_effectValue = 200;
    melee.m_effectFactor = 100.0f;
    melee.m_thrownObjectId = -1;
    melee.m_holdNode = "hand";
    melee.m_weaponId = kArmsHeld;
    melee.m_availableAtStart = true;
    melee.m_selectedAtStart = true;
    melee.m_healthCost = 5;
    melee.m_cooldown = 1000;
    r.m_specialPowers = {melee};
    return r;
}

// A level whose library holds the arms, a player holding its gun, and a victim of 100 hit
// points 150 units ahead in the player's zone. Frames of 50 ms.
struct SArmsRoom
{
    // With `grenade`, the grenade power throws a real grenade instead of a stone; with
    // `paralyze`, the special is the paralyze power, which throws a dart.
    explicit SArmsRoom(bool sample = false, bool grenade = false, bool paralyze = false)
        : player(1, 15), victim(2, 900)
    {
        Application::GetInstance()->m_frameStep = 50;
        bytes = ArmsLibrary(sample);
        auto manager = std::make_unique<CGameObjectManager>(false);
        manager->LoadImage(bytes.data(), static_cast<unsigned>(bytes.size()), nullptr);
        objects = manager.get();
        level.SetObjectManager(std::move(manager));
        poolRecord.m_pools = {{kArmsThrown, -1, 2, 0}, {kArmsHeld, -1, 1, 0}, {kArmsGrenade, -1, 1, 0}};
        if (grenade)
            record.m_normalPowers[0].m_thrownObjectId = kArmsGrenade;
        if (paralyze) {
            CContainerPowers_& special = record.m_specialPowers[0];
            special.m_type = CPowerManager::POWER_PARALYZE;
            special.m_useState = kArmsThrowState;
            special.m_thrownObjectId = kArmsDart;
            poolRecord.m_pools.push_back({kArmsDart, -1, 1, 0});
        }
        level.Create(&poolRecord, objects);
        level.SetPlayer(&player);
        health = new CHealthComponent(&player);
        player.AddComponent(health);
        health->SetMaxHealth(100.0f);
        health->SetHealth(100.0f);
        player.AddComponent(new CPlayerBaseComponent(&player));
        pc = new PlayerComponent(&player);
        player.AddComponent(pc);
        player.SetZone(&zone);
        powers = pc->GetPowerManager();
        powers->SetRecord(&record);
        powers->Init();
        // The blade's pool is filled for the level (the arms request only what they throw).
        level.RequestElementById(kArmsHeld);
        level.InitPools(0, level.GetPoolsCount());
        // The held objects have no model: each gets a bare node.
        for (int id : {kArmsHeld, kArmsGrenade, kArmsDart})
            if (CGmObjPool* pool = level.GetPoolForTemplateID(id))
                for (unsigned i = 0; i < pool->Capacity(); ++i)
                    if (pool->Slot(i)->GetSceneNode() == nullptr)
                        pool->Slot(i)->SetSceneNode(new vantry::scene::CEmptySceneNode(-1));
        // The arms have no model either: a node with the hand under it, and the clips.
        arms = powers->GetPowerObject();
        if (arms != nullptr) {
            auto* node = new vantry::scene::CEmptySceneNode(-1);
            hand = new vantry::scene::CEmptySceneNode(-1);
            hand->setName(sampledata::SamplePowerHandNode);
            node->addChild(hand);
            hand->drop();
            arms->SetSceneNode(node);
            std::vector<CAnimationComponent::SClip> clips = {{"idle", 0, 500}, {"throw", 500, 800}, {"melee", 800, 1200}};
            if (sample) {
                clips.clear();
                for (const auto& c : sampledata::SamplePowerArmsModel().clips)
                    clips.push_back({c.name, c.start, c.end});
            }
            if (auto* anim = dynamic_cast<CAnimationComponent*>(arms->GetComponent(CAnimationComponent::TYPE)))
                anim->SetClips(clips);
        }
        weapons = pc->GetWeaponManager();
        weapons->Show();
        auto* victimHealth = new CHealthComponent(&victim);
        victim.AddComponent(victimHealth);
        victimHealth->SetMaxHealth(100.0f);
        victimHealth->SetHealth(100.0f);
        victim.SetPosition(vantry::core::vector3df(0.0f, 150.0f, 0.0f));
        victim.SetZone(&zone);
        victim.Enable(true);
        zone.UpdateAddRemoveLists();  // the victim joins the room as the level's next frame would
        this->victimHealth = victimHealth;
    }
    ~SArmsRoom()
    {
        victim.SetZone(nullptr);
        player.SetZone(nullptr);
        level.SetPlayer(nullptr);
        Application::GetInstance()->m_frameStep = 0;
    }
    // The weapon's put-away state ends by hiding the weapon object.
    void PutWeaponAway() { weapons->SetWeaponVisible(false); }
    int Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            powers->Update(50);
        return n;
    }
    unsigned UsedOf(int templateId) const
    {
        CGmObjPool* pool = level.GetPoolForTemplateID(templateId);
        return pool != nullptr ? pool->Used() : 0;
    }
    int SlotState() const { return powers->GetPowerStates()->GetCurrentStateIdxOnSlot(0); }

    CLevel level;
    std::vector<unsigned char> bytes;
    CGameObjectManager* objects = nullptr;
    CComponentLevelPool poolRecord;
    CComponentPowerManager record = ArmsPowers();
    CZone zone{1};
    CGameObject player;
    CGameObject victim;
    CHealthComponent* health = nullptr;
    CHealthComponent* victimHealth = nullptr;
    PlayerComponent* pc = nullptr;
    CPowerManager* powers = nullptr;
    CWeaponManager* weapons = nullptr;
    CGameObject* arms = nullptr;
    vantry::scene::CEmptySceneNode* hand = nullptr;
};

} // namespace

TEST(PowerObject, IsMadeOnceHiddenAndIdleAndKeptAcrossInit)
{
    SArmsRoom r;
    ASSERT_NE(nullptr, r.arms);
    ASSERT_NE(nullptr, r.powers->GetPowerStates());
    EXPECT_FALSE(r.arms->IsVisible());
    EXPECT_EQ(0, r.SlotState()) << "idle";
    EXPECT_TRUE(r.powers->IsIdle());
    r.powers->Init();
    EXPECT_EQ(r.arms, r.powers->GetPowerObject()) << "the same object";
    EXPECT_FALSE(r.arms->IsVisible());
    // A game event of the object reaches the manager: the throw key with no use begun
    // throws nothing and spends nothing.
    r.powers->m_ammo[0] = 2;
    const CStatesSetComponent::SGameEvent key{CPowerManager::KEY_THROW, 0};
    r.powers->OnEvent(7, &key);
    EXPECT_EQ(2, r.powers->m_ammo[0]);
    EXPECT_EQ(0u, r.UsedOf(kArmsThrown));
}

TEST(PowerObject, AThrowWaitsForTheWeaponThenHappensAtTheAnimationsKey)
{
    SArmsRoom r;
    ASSERT_NE(nullptr, r.arms);
    ASSERT_TRUE(r.weapons->IsWeaponVisible());
    r.powers->m_ammo[0] = 3;
    r.pc->UsePower(false);
    ASSERT_TRUE(r.powers->IsStartPending());
    // While the weapon shows, nothing starts.
    r.Frames(3);
    EXPECT_TRUE(r.powers->IsStartPending());
    EXPECT_FALSE(r.arms->IsVisible());
    EXPECT_EQ(0, r.SlotState());
    EXPECT_FALSE(r.powers->IsIdle()) << "the weapon manager may not change weapons meanwhile";
    r.PutWeaponAway();
    // Frame by frame: the state starts shown with nothing thrown; the key at 150 ms throws one
    // stone; the state ends after 300 ms, and the next frame hides the arms and shows the gun.
    struct SFrame { int ammo; unsigned thrown; bool armsShown; int state; bool gunShown; };
    static const SFrame frames[] = {
        {3, 0, true, kArmsThrowState, false},  // started; the clip at 50 ms
        {3, 0, true, kArmsThrowState, false},  // 100
        {2, 1, true, kArmsThrowState, false},  // 150: the key
        {2, 1, true, kArmsThrowState, false},  // 200
        {2, 1, true, kArmsThrowState, false},  // 250
        {2, 1, true, 0, false},                // 300: played out, back to idle
        {2, 1, false, 0, true},                // the use ends
    };
    for (std::size_t i = 0; i < std::size(frames); ++i) {
        const SFrame& f = frames[i];
        r.Frames(1);
        EXPECT_EQ(f.ammo, r.powers->m_ammo[0]) << "frame " << i;
        EXPECT_EQ(f.thrown, r.UsedOf(kArmsThrown)) << "frame " << i;
        EXPECT_EQ(f.armsShown, r.arms->IsVisible()) << "frame " << i;
        EXPECT_EQ(f.state, r.SlotState()) << "frame " << i;
        EXPECT_EQ(f.gunShown, r.weapons->IsWeaponVisible()) << "frame " << i;
        // Back in idle but still shown, the use is not over: no new use may begin yet.
        EXPECT_EQ(f.gunShown, r.powers->CanUsePower(false)) << "frame " << i;
    }
    EXPECT_TRUE(r.powers->IsIdle());
    // Shown, the arms stand at the player's eye.
    r.player.SetPosition(vantry::core::vector3df(10.0f, 20.0f, 0.0f));
    r.pc->UsePower(false);
    r.PutWeaponAway();
    r.Frames(1);
    ASSERT_TRUE(r.arms->IsVisible());
    EXPECT_EQ(vantry::core::vector3df(10.0f, 20.0f, r.player.GetHeight()), r.arms->GetPosition());
}

TEST(PowerObject, MeleeStrikesOnEveryKeyPaysOnceAndHoldsItsBladeUntilTheEnd)
{
    SArmsRoom r;
    ASSERT_NE(nullptr, r.arms);
    r.pc->UsePower(true);
    r.Frames(2);
    EXPECT_EQ(0, r.powers->GetCooldown(0)) << "no cool-down before the animation starts";
    EXPECT_EQ(0u, r.UsedOf(kArmsHeld));
    r.PutWeaponAway();
    r.Frames(1);  // started; the clip at 50 ms
    EXPECT_EQ(1000, r.powers->GetCooldown(0)) << "the cool-down starts with the animation";
    EXPECT_EQ(1u, r.UsedOf(kArmsHeld));
    EXPECT_EQ(1u, r.hand->getChildren().size()) << "the blade in the hand";
    EXPECT_FLOAT_EQ(100.0f, r.health->GetHealth()) << "the cost waits for the first blow";
    // Blows at 100, 200 and 300 ms: 5 hit points each (100 a second over a 50 ms frame).
    struct SFrame { float victim; float player; unsigned held; };
    static const SFrame frames[] = {
        {95.0f, 95.0f, 1},  // 100: the first blow pays the cost
        {95.0f, 95.0f, 1},  // 150
        {90.0f, 95.0f, 1},  // 200
        {90.0f, 95.0f, 1},  // 250
        {85.0f, 95.0f, 1},  // 300
        {85.0f, 95.0f, 1},  // 350
        {85.0f, 95.0f, 1},  // 400: played out, back to idle
        {85.0f, 95.0f, 0},  // the use ends: the blade goes back to its pool
    };
    for (std::size_t i = 0; i < std::size(frames); ++i) {
        r.Frames(1);
        EXPECT_FLOAT_EQ(frames[i].victim, r.victimHealth->GetHealth()) << "frame " << i;
        EXPECT_FLOAT_EQ(frames[i].player, r.health->GetHealth()) << "frame " << i;
        EXPECT_EQ(frames[i].held, r.UsedOf(kArmsHeld)) << "frame " << i;
    }
    EXPECT_TRUE(r.hand->getChildren().empty());
    EXPECT_FALSE(r.arms->IsVisible());
    EXPECT_TRUE(r.weapons->IsWeaponVisible());
    EXPECT_EQ(nullptr, r.powers->GetHeldObject());
    // The cool-down ran on from the start: 8 frames of 50 ms since.
    EXPECT_EQ(1000 - 8 * 50, r.powers->GetCooldown(0));
    EXPECT_FALSE(r.powers->CanUsePower(true));
}

TEST(PowerObject, TheSampleSetsArmsPlayEachPowerWithinHalfASecond)
{
    // The sample model's hand node carries the name a power record gives.
    const auto model = sampledata::SamplePowerArmsModel();
    ASSERT_EQ(1u, model.nodes.size());
    ASSERT_EQ(1u, model.nodes[0].children.size());
    EXPECT_EQ(std::string(sampledata::SamplePowerHandNode), model.nodes[0].children[0].name);
    EXPECT_EQ(2u, sampledata::SamplePowerObjectTemplates().size());
    EXPECT_EQ(CPowerManager::POWER_OBJECT_TEMPLATE_MP, sampledata::SamplePowerObjectTemplates()[1].id);

    // The grenade, melee and a health pack (a match's normal power on the sample's state 3).
    struct SCase
    {
        const char* what;
        bool special;
        int ammoAfter;        // of the power used (2 before)
        float victimAfter;    // 100 before
        float playerAfter;    // 50 before
        unsigned thrown;
    };
    static const SCase cases[] = {
        {"grenade: one throw", false, 1, 100.0f, 50.0f, 1},
        {"melee: three blows, one cost", true, 2, 85.0f, 45.0f, 0},
        {"health pack: 25 points", false, 1, 100.0f, 75.0f, 0},
    };
    for (const SCase& c : cases) {
        SArmsRoom r(true);
        ASSERT_NE(nullptr, r.arms) << c.what;
        ASSERT_EQ(sampledata::SamplePowerIdleState, r.SlotState()) << c.what;
        const bool healthPack = std::string(c.what).rfind("health", 0) == 0;
        if (healthPack) {
            r.record.m_normalPowers[0].m_useState = sampledata::SamplePowerHealthPackState;
            r.record.m_normalPowers[0].m_thrownObjectId = -1;
        }
        r.powers->m_ammo[0] = 2;
        r.health->SetHealth(50.0f);
        r.PutWeaponAway();
        r.pc->UsePower(c.special);
        int frames = 0;
        r.Frames(1);
        ASSERT_TRUE(r.arms->IsVisible()) << c.what;
        while (r.arms->IsVisible() && frames < 40)
            frames += r.Frames(1);
        EXPECT_LE(frames, 10) << c.what << ": played out and hidden within half a second";
        EXPECT_EQ(c.ammoAfter, r.powers->m_ammo[0]) << c.what;
        EXPECT_FLOAT_EQ(c.victimAfter, r.victimHealth->GetHealth()) << c.what;
        EXPECT_FLOAT_EQ(c.playerAfter, r.health->GetHealth()) << c.what;
        EXPECT_EQ(c.thrown, r.UsedOf(kArmsThrown)) << c.what;
        EXPECT_TRUE(r.powers->IsIdle()) << c.what;
    }
}

TEST(PowerObject, ALevelThatStartsAgainMidUseLeavesNothingHeldOrShown)
{
    SArmsRoom r;
    ASSERT_NE(nullptr, r.arms);
    r.PutWeaponAway();
    r.pc->UsePower(true);
    r.Frames(2);
    ASSERT_TRUE(r.arms->IsVisible());
    ASSERT_EQ(1u, r.UsedOf(kArmsHeld));
    r.powers->Init();
    EXPECT_EQ(r.arms, r.powers->GetPowerObject());
    EXPECT_FALSE(r.arms->IsVisible());
    EXPECT_EQ(0, r.SlotState());
    EXPECT_EQ(0u, r.UsedOf(kArmsHeld)) << "the blade back in its pool";
    EXPECT_TRUE(r.hand->getChildren().empty());
    EXPECT_TRUE(r.powers->IsIdle());
    // The next use starts afresh.
    r.powers->m_ammo[0] = 1;
    r.pc->UsePower(false);
    r.Frames(4);
    EXPECT_EQ(0, r.powers->m_ammo[0]);
    EXPECT_EQ(1u, r.UsedOf(kArmsThrown));
}

TEST(PowerObject, TheThrowKeySendsTheGrenadeItsThrowWithTheViewTheMotionAndTheThrower)
{
    SArmsRoom r(false, true);
    ASSERT_NE(nullptr, r.arms);
    CGmObjPool* pool = r.level.GetPoolForTemplateID(kArmsGrenade);
    ASSERT_NE(nullptr, pool);
    ASSERT_EQ(1u, pool->Capacity()) << "the power asks its pool for the grenade";
    auto* grenade = dynamic_cast<CGrenadeComponent*>(pool->Slot(0)->GetComponent(CGrenadeComponent::TYPE));
    ASSERT_NE(nullptr, grenade);
    // The player walks ahead at 1.5 units a second: a fraction that the throw must carry whole
    // (the throw speed grows by the motion along the view).
    r.pc->m_controlVelocity = vantry::core::vector3df(0.0f, 1.5f, 0.0f);
    r.powers->m_ammo[0] = 2;
    r.pc->UsePower(false);
    r.PutWeaponAway();
    r.Frames(3);  // the key at 150 ms
    ASSERT_EQ(1u, r.UsedOf(kArmsGrenade));
    EXPECT_EQ(1, r.powers->m_ammo[0]);
    EXPECT_EQ(CGrenadeComponent::STATE_FLYING, grenade->GetState());
    EXPECT_EQ(&r.player, grenade->GetThrower());
    EXPECT_EQ(vantry::core::vector3df(0.0f, 1.0f, 0.0f), grenade->GetVelocity()) << "along the player's view";
    const float speed = (static_cast<float>(kArmsGrenadeSpeed) * 1.5f + static_cast<float>(kArmsGrenadeSpeed)) * 0.001f;
    EXPECT_FLOAT_EQ(speed, grenade->GetSpeed());
    EXPECT_EQ(0, grenade->GetFuseTimer());
}

TEST(PowerObject, TheParalyzePowersThrowLaunchesItsDartWithParalysisFromThePlayer)
{
    SArmsRoom r(false, false, true);
    ASSERT_NE(nullptr, r.arms);
    CGmObjPool* pool = r.level.GetPoolForTemplateID(kArmsDart);
    ASSERT_NE(nullptr, pool);
    auto* dart = dynamic_cast<CProjectileComponent*>(pool->Slot(0)->GetComponent(CProjectileComponent::TYPE));
    ASSERT_NE(nullptr, dart);
    r.pc->UsePower(true);
    r.PutWeaponAway();
    r.Frames(3);  // the key at 150 ms
    ASSERT_EQ(1u, r.UsedOf(kArmsDart));
    EXPECT_TRUE(dart->IsInFlight());
    EXPECT_EQ(DAMAGE_PARALYSIS, dart->GetDamageType());
    EXPECT_EQ(&r.player, dart->GetAttacker());
    const vantry::core::vector3df along = dart->GetDirection();
    EXPECT_NEAR(1.0f, along.Y, 1e-4f) << "along the player's view";
    EXPECT_NEAR(0.0f, along.X, 1e-4f);
    // It flies: towards the victim 150 units ahead.
    const float before = dart->GetPosition().Y;
    r.level.GetPoolForTemplateID(kArmsDart)->Slot(0)->Update(50);
    EXPECT_GT(dart->GetPosition().Y, before);
}

// The sample set's own power record with its arms: the melee strike's one use takes a mission
// drone's whole health from within its reach (and nothing beyond it), for its cost once.
TEST(PowerObject, TheSampleStrikeTakesADronesHealthWithinItsReachForItsCostOnce)
{
    const auto sample = std::dynamic_pointer_cast<CComponentPowerManager>(
        sampledata::SamplePowerTemplates()[0].components[0].record);
    ASSERT_NE(nullptr, sample);
    ASSERT_EQ(2u, sample->m_normalPowers.size());
    EXPECT_EQ(sampledata::SampleGrenadeTemplate, sample->m_normalPowers[0].m_thrownObjectId);
    EXPECT_EQ(sampledata::SampleMineTemplate, sample->m_normalPowers[1].m_thrownObjectId);
    struct SReachCase { float distance; float victimAfter; };
    static const SReachCase cases[] = {
        {1.0f, 0.0f},
        {static_cast<float>(sampledata::SampleMeleeReach), 0.0f},  // the reach is inclusive
        {static_cast<float>(sampledata::SampleMeleeReach) + 0.1f, sampledata::MissionDroneHealth},
    };
    for (const SReachCase& c : cases) {
        SArmsRoom r(true);
        ASSERT_NE(nullptr, r.arms);
        r.powers->SetRecord(sample.get());
        r.powers->Init();
        ASSERT_TRUE(r.powers->CanUseSpecialPower(0)) << "available from the start";
        r.victimHealth->SetHealth(sampledata::MissionDroneHealth);
        r.victim.SetPosition(vantry::core::vector3df(0.0f, c.distance, 0.0f));
        r.PutWeaponAway();
        r.pc->UsePower(true);
        for (int i = 0; i < 20 && (r.powers->IsStartPending() || !r.powers->IsIdle()); ++i)
            r.Frames(1);
        EXPECT_TRUE(r.powers->IsIdle()) << c.distance;
        EXPECT_FLOAT_EQ(c.victimAfter, r.victimHealth->GetHealth()) << c.distance;
        EXPECT_FLOAT_EQ(100.0f - static_cast<float>(sampledata::SampleMeleeHealthCost), r.health->GetHealth())
            << c.distance;
        EXPECT_GT(r.powers->GetCooldown(0), 0) << c.distance << ": the cool-down runs on";
        EXPECT_FALSE(r.powers->CanUsePower(true)) << c.distance;
    }
}
