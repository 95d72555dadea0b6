// The match messages that act on the level's objects, fed to a client's handler over a level of
// the test's own: a remote shot launches a projectile of its weapon's pool (caught up by its
// lateness within the shooter's delay), a grenade is replayed from its pool, a flash-bang
// flashes only the local player's screen, a trap's object is found, pick-ups come and go, the remote laser stops at
// the level's collision, and a remote player hangs the pooled power effect under its hand.
#include "CommsTestSupport.h"

#include "engine/scene/CEmptySceneNode.h"
#include "game/app/GlobalEventManager.h"
#include "game/multiplayer/MpLevelEffects.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpMessages.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/multiplayer/RemotePlayerComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/ProjectileRecords.h"
#include "game/objects/WeaponRecords.h"
#include "game/player/CPowerUpComponent.h"
#include "game/weapons/CGrenadeComponent.h"
#include "game/weapons/CGrenadeTriggerComponent.h"
#include "game/weapons/CombatEvents.h"
#include "game/weapons/CProjectileComponent.h"
#include "game/weapons/CombatMatch.h"
#include "tools/golfile/lib/GolWriter.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

using namespace lantest;
using vantry::core::vector3df;

namespace {

// A level whose pools and objects the test fills; it records what the messages asked of it.
struct SEffectsLevel : IMpMatchLevel
{
    CGameObject* TakePoolElement(int templateId) override
    {
        poolRequests.push_back(templateId);
        const auto it = pool.find(templateId);
        return it == pool.end() ? nullptr : it->second;
    }
    CGameObject* FindObject(int instanceId) override
    {
        lookups.push_back(instanceId);
        const auto it = objects.find(instanceId);
        return it == objects.end() ? nullptr : it->second;
    }
    void FlashScreen(int ms) override { flashes.push_back(ms); }
    bool CastRay(const vector3df& from, const vector3df& to, vector3df& hit) override
    {
        rays.push_back({from, to});
        // A wall across the x axis at x = wallX.
        if (!(from.X < wallX && to.X >= wallX))
            return false;
        const float t = (wallX - from.X) / (to.X - from.X);
        hit = from + (to - from) * t;
        return true;
    }
    std::map<int, CGameObject*> pool, objects;
    std::vector<int> poolRequests, lookups, flashes;
    std::vector<std::pair<vector3df, vector3df>> rays;
    float wallX = 1.0e9f;
};

CComponentProjectile EffectsRocket()
{
    CComponentProjectile r;
    r.m_damage = 50.0f;
    r.m_speed = 1000;  // units per second
    r.m_hitRadius = 4;
    return r;
}

// A client (player 2) over that level, with the library's weapon 2001 (range 3000, projectiles
// of template 5001) and a rocket projectile in that pool; the match time is 10000.
struct SEffectsClient
{
    SEffectsClient()
    {
        auto weapon = std::make_shared<CComponentWeapon>();
        weapon->m_maxRange = 3000;
        weapon->m_fireModes.resize(1);
        weapon->m_fireModes[0].m_projectileId = 5001;
        bytes = golfile::WriteLibrary({{2001, "launcher", {}, {{58, true, weapon}}}});
        library.reset(new CGameObjectManager(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr));
        SetCombatObjectManager(library.get());
        MpLevelEffects::SetLevel(&level);

        std::unique_ptr<CCapturingComms> c(new CCapturingComms(&mp));
        comms = c.get();
        comms->StartClient_BT();
        mp.AdoptComms(std::move(c));
        mp.MP_CreatePlayers();
        mp.m_nPlayerIdx = 2;
        mp.GetLevelBox().Set(vector3df(-5000, -5000, -5000), vector3df(5000, 5000, 5000));
        mp.m_matchStartTime = clock.Ms() - 10000;

        rocketRecord = EffectsRocket();
        projectile = new CProjectileComponent(&rocket);
        projectile->SetTemplate(&rocketRecord);
        rocket.AddComponent(projectile);
        projectile->Load(nullptr);
        projectile->Init();
        level.pool[5001] = &rocket;
    }
    ~SEffectsClient()
    {
        MpLevelEffects::SetLevel(nullptr);
        SetCombatObjectManager(nullptr);
    }
    void Feed(std::vector<std::uint8_t> datagram)
    {
        ASSERT_TRUE(comms->QueuePut(datagram.data() + 13, std::uint32_t(datagram.size() - 13), 0));
        mp.MP_HandleIncomingMessages();
    }
    MpLaunchBullet Shot(int shooter, int weapon, const vector3df& start, int time)
    {
        MpLaunchBullet m;
        m.time = time;
        m.shooter = std::uint8_t(shooter);
        m.start = mp.GetLevelBox().ToShort(start);
        m.dir[0] = MpDirectionToShort(1.0f);
        m.dir[1] = MpDirectionToShort(0.0f);
        m.dir[2] = MpDirectionToShort(0.0f);
        m.weapon = std::uint16_t(weapon);
        m.parameter = 2;
        return m;
    }

    SFakeClock clock;
    std::vector<unsigned char> bytes;
    std::unique_ptr<CGameObjectManager> library;
    SEffectsLevel level;
    MpManager mp;
    CCapturingComms* comms = nullptr;
    CComponentProjectile rocketRecord;
    CGameObject rocket{60};
    CProjectileComponent* projectile = nullptr;
};

} // namespace

TEST(MpLevelEffects, ARemoteShotLaunchesItsWeaponsProjectileFromThePool)
{
    SEffectsClient c;
    c.Feed(MpEncodeAlone(c.Shot(1, 2001, vector3df(100, 0, 0), 10000)));
    EXPECT_EQ(std::vector<int>{5001}, c.level.poolRequests);
    ASSERT_TRUE(c.projectile->IsInFlight());
    EXPECT_NEAR(1.0f, c.projectile->GetDirection().X, 0.01f);
    EXPECT_NEAR(100.0f, c.projectile->GetPosition().X, 2.0f);
    EXPECT_EQ(2001, c.projectile->GetWeaponId());
    EXPECT_EQ(2, c.projectile->GetDamageType()) << "the shot's parameter";

    // No projectile for the local player's own shot (it flies already), nor for a weapon the
    // library does not know.
    SEffectsClient own;
    own.Feed(MpEncodeAlone(own.Shot(2, 2001, vector3df(100, 0, 0), 10000)));
    EXPECT_TRUE(own.level.poolRequests.empty());
    SEffectsClient unknown;
    unknown.Feed(MpEncodeAlone(unknown.Shot(1, 2999, vector3df(100, 0, 0), 10000)));
    EXPECT_TRUE(unknown.level.poolRequests.empty());
    EXPECT_FLOAT_EQ(100000.0f, MpLevelEffects::ShotRange(2999));
}

TEST(MpLevelEffects, ALateRocketCatchesUpNoFurtherThanTheShootersDelay)
{
    struct SCase
    {
        std::int64_t late;  // ms between the shot and now (10000)
        int delay;          // the shooter's measured render delay
        float flown;        // units beyond the start once caught up
    };
    // The last two: a peer's shot times at the ends of the int32 range, further from now than
    // an int32 holds.
    const SCase cases[] = {{50, 200, 50.0f},   {500, 120, 120.0f},
                           {0, 200, 0.0f},     {-30, 200, 0.0f},
                           {10000LL - INT32_MIN, 120, 120.0f}, {10000LL - INT32_MAX, 200, 0.0f}};
    for (const SCase& k : cases) {
        SEffectsClient c;
        c.mp.GetPlayer(1)->m_renderDelay = k.delay;
        c.Feed(MpEncodeAlone(c.Shot(1, 2001, vector3df(0, 0, 0), std::int32_t(10000 - k.late))));
        ASSERT_TRUE(c.projectile->IsInFlight()) << k.late;
        for (int i = 0; i < 4; ++i)
            c.projectile->Update(0);
        EXPECT_NEAR(k.flown, c.projectile->GetPosition().X, 1.5f) << k.late << " ms late, delay " << k.delay;
    }
}

TEST(MpLevelEffects, GrenadesFlashesTrapsAndPickUpsReachTheirLevelObjects)
{
    SEffectsClient c;
    // A grenade of kind 6001 thrown by player 1, then one the local player threw itself.
    MpThrowGrenade grenade;
    grenade.thrower = 1;
    grenade.time = 9990;
    grenade.position = c.mp.GetLevelBox().ToShort(vector3df(10, 20, 30));
    grenade.pool = 6001;
    c.Feed(MpEncodeAlone(grenade));
    grenade.thrower = 2;
    c.Feed(MpEncodeAlone(grenade));
    EXPECT_EQ(std::vector<int>{6001}, c.level.poolRequests);

    // A flash-bang: only the local player's screen flashes, for the message's time.
    MpFlashGrenade flash;
    flash.player = 2;
    flash.duration = 2500;
    c.Feed(MpEncodeAlone(flash));
    flash.player = 1;
    c.Feed(MpEncodeAlone(flash));
    EXPECT_EQ(std::vector<int>{2500}, c.level.flashes);

    // A trap's activation finds its object; an unknown object is skipped.
    CGameObject trap(77);
    auto* trigger = new CGrenadeTriggerComponent(&trap);
    trap.AddComponent(trigger);
    c.level.objects[77] = &trap;
    MpActivateTrigger activate;
    activate.object = 77;
    c.Feed(MpEncodeAlone(activate));
    activate.object = 78;
    c.Feed(MpEncodeAlone(activate));
    EXPECT_EQ((std::vector<int>{77, 78}), c.level.lookups);

    // Pick-ups: the host takes one away and gives it back; an object that is no pick-up stays.
    CGameObject pickUp(90);
    pickUp.AddComponent(new CPowerUpComponent(&pickUp));
    CGameObject crate(91);
    c.level.objects[90] = &pickUp;
    c.level.objects[91] = &crate;
    MpPowerup taken;
    taken.object = 90;
    taken.enabled = 0;
    c.Feed(MpEncodeAlone(taken));
    EXPECT_FALSE(pickUp.IsEnabled());
    taken.enabled = 1;
    c.Feed(MpEncodeAlone(taken));
    EXPECT_TRUE(pickUp.IsEnabled());
    taken.object = 91;
    taken.enabled = 0;
    c.Feed(MpEncodeAlone(taken));
    EXPECT_TRUE(crate.IsEnabled());
    taken.object = 92;  // not in the level: nothing
    c.Feed(MpEncodeAlone(taken));
}

// A peer's throw replayed from its message belongs to the peer's player object: the grenade
// passes through the thrower's own body, the thrower's detonation sets its mine off, and the
// blast names the thrower, so the host judges it by that player's team and perks.
TEST(MpLevelEffects, AReplayedThrowBelongsToItsThrower)
{
    SEffectsClient c;
    GlobalEventManager bus;
    struct SHeard : IEventRecv
    {
        void onEvent(const IEvent* e, const EventManager*) override
        {
            if (e->m_type == EV_GRENADE_TRAVEL)
                travelThrowers.push_back(static_cast<const EvGrenadeTravel*>(e)->m_thrower);
            else
                explosions.push_back(*static_cast<const EvGrenadeExplode*>(e));
        }
        std::vector<const CGameObject*> travelThrowers;
        std::vector<EvGrenadeExplode> explosions;
    } heard;
    for (unsigned int t : {EV_GRENADE_TRAVEL, EV_GRENADE_EXPLODE})
        bus.attach(t, &heard);
    for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
        c.mp.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
    c.mp.MP_ModifyPlayerDetailsWithDevice("one", 1, 1, 0, 0, 0);
    CGameObject thrower(101);
    c.mp.SetPlayerObject(1, &thrower);

    CComponentGrenade mineRecord;
    mineRecord.m_fuseTime = 100000;
    mineRecord.m_damage = 80.0f;
    mineRecord.m_damageRadius = 300;
    mineRecord.m_throwSpeed = 500;
    mineRecord.m_sticky = true;
    CGameObject mine(61, 6001);
    auto* grenade = new CGrenadeComponent(&mine);
    grenade->SetTemplate(&mineRecord);
    mine.AddComponent(grenade);
    grenade->Load(nullptr);
    grenade->Init();
    bus.UpdateEvents(0);
    c.level.pool[6001] = &mine;

    MpThrowGrenade throw1;
    throw1.thrower = 1;
    throw1.time = c.mp.GetMatchTime();
    throw1.position = c.mp.GetLevelBox().ToShort(vector3df(10, 20, 30));
    throw1.dir[0] = MpDirectionToShort(1.0f);
    throw1.pool = 6001;
    c.Feed(MpEncodeAlone(throw1));
    ASSERT_EQ(CGrenadeComponent::STATE_FLYING, grenade->GetState());
    EXPECT_EQ(&thrower, grenade->GetThrower());
    grenade->Update(16);
    bus.UpdateEvents(0);
    EXPECT_EQ(std::vector<const CGameObject*>{&thrower}, heard.travelThrowers) << "its thrower's body is left out";

    // Another player's detonation leaves it; its thrower's sets it off.
    MpOnePlayer<MP_MESSAGE_DETONATE_MINE> detonate;
    detonate.player = 3;
    c.Feed(MpEncodeAlone(detonate));
    bus.UpdateEvents(0);
    EXPECT_TRUE(heard.explosions.empty());
    detonate.player = 1;
    c.Feed(MpEncodeAlone(detonate));
    bus.UpdateEvents(0);
    ASSERT_EQ(1u, heard.explosions.size());
    EXPECT_EQ(&thrower, heard.explosions[0].m_attacker);
    EXPECT_EQ(1, heard.explosions[0].m_playerIndex);
    c.mp.SetPlayerObject(1, nullptr);
}

TEST(MpLevelEffects, TheRemoteLaserStopsAtTheLevelsCollision)
{
    SEffectsLevel level;
    MpLevelEffects::SetLevel(&level);
    level.wallX = 50.0f;
    const vector3df end = MpLevelEffects::LaserEnd(vector3df(0, 0, 0), vector3df(200, 0, 0));
    EXPECT_FLOAT_EQ(50.0f, end.X);
    level.wallX = 500.0f;
    EXPECT_EQ(vector3df(200, 0, 0), MpLevelEffects::LaserEnd(vector3df(0, 0, 0), vector3df(200, 0, 0)));
    ASSERT_EQ(2u, level.rays.size());
    MpLevelEffects::SetLevel(nullptr);
    // Without a level the target stands.
    EXPECT_EQ(vector3df(200, 0, 0), MpLevelEffects::LaserEnd(vector3df(0, 0, 0), vector3df(200, 0, 0)));
}

TEST(MpLevelEffects, ARemotePlayerHangsOnePooledPowerEffectUnderItsHand)
{
    SEffectsLevel level;
    MpLevelEffects::SetLevel(&level);
    CGameObject effect(2592);
    vantry::scene::CEmptySceneNode* effectNode = new vantry::scene::CEmptySceneNode(1);
    effect.SetSceneNode(effectNode);
    level.pool[RemotePlayerComponent::POWER_EFFECT_TEMPLATE] = &effect;

    CGameObject shown(301);
    vantry::scene::CEmptySceneNode* model = new vantry::scene::CEmptySceneNode(1);
    vantry::scene::CEmptySceneNode* hand = new vantry::scene::CEmptySceneNode(1);
    hand->setName(RemotePlayerComponent::POWER_EFFECT_NODE);
    model->addChild(hand);
    hand->drop();
    shown.SetSceneNode(model);
    auto* remote = new RemotePlayerComponent(&shown);
    shown.AddComponent(remote);
    remote->Init();
    remote->Respawn();  // runs Init again: the effect it has stays
    EXPECT_EQ(std::vector<int>{RemotePlayerComponent::POWER_EFFECT_TEMPLATE}, level.poolRequests);
    EXPECT_EQ(&effect, remote->GetPowerEffect());
    ASSERT_EQ(effectNode, remote->GetPowerEffectNode());
    EXPECT_EQ(hand, effectNode->getParent());
    EXPECT_FALSE(effectNode->isVisible()) << "hidden until the power that shows it plays";

    // A model without the hand takes nothing from the pool.
    CGameObject bare(302);
    vantry::scene::CEmptySceneNode* bareModel = new vantry::scene::CEmptySceneNode(1);
    bare.SetSceneNode(bareModel);
    auto* bareRemote = new RemotePlayerComponent(&bare);
    bare.AddComponent(bareRemote);
    bareRemote->Init();
    EXPECT_EQ(nullptr, bareRemote->GetPowerEffect());
    EXPECT_EQ(1u, level.poolRequests.size());

    MpLevelEffects::SetLevel(nullptr);
    shown.SetSceneNode(nullptr);
    model->drop();
    bare.SetSceneNode(nullptr);
    bareModel->drop();
    effect.SetSceneNode(nullptr);
    effectNode->drop();
}
