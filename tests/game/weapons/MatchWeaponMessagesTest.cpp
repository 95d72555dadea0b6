// What the weapons tell the other devices of a match: the local player's reload, detonation,
// throw and weapon changes queue their message with its fields in the commands packet; outside
// a match, and for another device's player, nothing is queued. The host's damage carries the
// record's type, direction and hit offset; its traps announce their activation.
#include "../multiplayer/CommsTestSupport.h"

#include "engine/scene/CEmptySceneNode.h"
#include "game/multiplayer/MpManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/LevelRecords.h"
#include "game/objects/ProjectileRecords.h"
#include "game/objects/WeaponRecords.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CGrenadeComponent.h"
#include "game/weapons/CGrenadeTriggerComponent.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "game/weapons/CombatMatch.h"
#include "tests/game/collision/CollisionTestSupport.h"
#include "tools/golfile/lib/GolWriter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using vantry::core::vector3df;
using namespace lantest;

namespace {

const int kMatchRifle = 2510;
const int kMatchGrenadePool = 38001;

// A match seen from one device: players 0 (the host) and 1 assigned, each with its object, the
// level box from -1000 to 1000 on every axis. The manager is the singleton the weapons reach.
struct SWeaponsMatch
{
    SWeaponsMatch(bool host, int connection)
    {
        std::unique_ptr<CCapturingComms> c(new CCapturingComms(&mp));
        comms = c.get();
        if (host) {
            comms->StartServer_BT();
        } else {
            comms->StartClient_BT();
            comms->Connected(0);
        }
        comms->SetConnectionType(connection);
        mp.AdoptComms(std::move(c));
        mp.MP_CreatePlayers();
        mp.m_nPlayerIdx = host ? 0 : 1;
        for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
            mp.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
        mp.MP_ModifyPlayerDetailsWithDevice("host", 0, 0, 0, 0, 0);
        mp.MP_ModifyPlayerDetailsWithDevice("client", 1, 1, 0, 0, 0);
        mp.SetPlayerObject(0, &players[0]);
        mp.SetPlayerObject(1, &players[1]);
        mp.GetLevelBox().Set(vector3df(-1000, -1000, -1000), vector3df(1000, 1000, 1000));
        mp.m_matchStartTime = clock.Ms() - 4000;
    }
    CGameObject& Local() { return players[mp.m_nPlayerIdx]; }
    CGameObject& Remote() { return players[1 - mp.m_nPlayerIdx]; }
    // The messages of a type in the commands packet, each whole (type byte first).
    std::vector<std::vector<std::uint8_t>> Commands(int type)
    {
        std::vector<std::vector<std::uint8_t>> out;
        const GenericDataPacket& p = mp.GetCommandsPacket();
        for (int at = GenericDataPacket::HEADER_SIZE; at < p.getPosition();) {
            const int t = p.getMessageBody()[at];
            const int length = int(MP_MESSAGES_LENGTHS[t]);
            if (t == type)
                out.emplace_back(p.getMessageBody() + at, p.getMessageBody() + at + length);
            at += length > 0 ? length : 1;
        }
        return out;
    }
    int CommandBytes() { return mp.GetCommandsPacket().getPosition() - GenericDataPacket::HEADER_SIZE; }

    SFakeClock clock;
    MpManager mp;
    CCapturingComms* comms = nullptr;
    CGameObject players[2] = {CGameObject(1, 15), CGameObject(2, 15)};
};

CComponentWeapon MatchRifleRecord()
{
    CComponentWeapon r;
    r.m_name = "rifle";
    r.m_clipSize = 30;
    r.m_maxAmmo = 90;
    r.m_maxRange = 5000;
    r.m_pelletCount = 1;
    r.m_damageFactor = 1.0f;
    r.m_fireModes.resize(1);
    r.m_fireModes[0].m_projectileId = -1;
    return r;
}

// A weapon object of the rifle's library id, fired by the given player object.
struct SMatchWeapon
{
    explicit SMatchWeapon(CGameObject* shooter) : record(MatchRifleRecord())
    {
        weapon = new CWeaponComponent(&object);
        weapon->SetTemplate(&record);
        object.AddComponent(weapon);
        weapon->Load(nullptr);
        weapon->Init();
        weapon->SetShooter(shooter);
    }
    // The key event of the reload animation.
    void ReloadKey()
    {
        CStatesSetComponent::SGameEvent key;
        key.code = 3;
        weapon->OnEvent(7, &key);
    }
    CComponentWeapon record;
    CGameObject object{1008, kMatchRifle};
    CWeaponComponent* weapon = nullptr;
};

// A grenade of the pool element 38001 with a scene node at (100, 200, 300).
struct SMatchGrenade
{
    SMatchGrenade()
    {
        record.m_fuseTime = 1000;
        record.m_throwSpeed = 500;
        node = new vantry::scene::CEmptySceneNode(-1);
        node->setPosition(vector3df(100, 200, 300));
        object.SetSceneNode(node);
        grenade = new CGrenadeComponent(&object);
        grenade->SetTemplate(&record);
        object.AddComponent(grenade);
        grenade->Load(nullptr);
        grenade->Init();
    }
    ~SMatchGrenade()
    {
        object.SetSceneNode(nullptr);
        node->drop();
    }
    void Throw(CGameObject* thrower)
    {
        grenade->StartRealThrow(vector3df(0, 3, 4), vector3df(0.5f, -0.25f, 2.0f), thrower, kMatchGrenadePool, -1);
    }
    CComponentGrenade record;
    CGameObject object{35, kMatchGrenadePool};
    vantry::scene::ISceneNode* node = nullptr;
    CGrenadeComponent* grenade = nullptr;
};

// A match that is not one (IsMatch false) but knows the player as the local one, and counts
// every announcement the weapons make through it.
struct SRecordingMatch : ICombatMatch
{
    bool IsMatch() const override { return false; }
    int LocalPlayerId() const override { return 0; }
    int PlayerIdOf(const CGameObject* object) const override { return object != nullptr && object == player ? 0 : -1; }
    void OnReload(int) override { ++calls; }
    void OnChangeWeapon(int) override { ++calls; }
    void OnFireStopSound() override { ++calls; }
    void OnDetonate() override { ++calls; }
    void OnShot(const vector3df&, const vector3df&, int, CGameObject*, int) override { ++calls; }
    void OnThrow(const vector3df&, const vector3df&, const vector3df&, int, int) override { ++calls; }
    void OnTrapActivated(int) override { ++calls; }
    const CGameObject* player = nullptr;
    int calls = 0;
};

struct SActionCase
{
    const char* name;
    int type;
    std::function<void(CGameObject* actor)> act;
    // Checks the one queued message (its bytes) as the local player's, on a client (player 1).
    std::function<void(const std::vector<std::uint8_t>& bytes, SWeaponsMatch& match)> check;
};

std::vector<SActionCase> WeaponActionCases()
{
    return {
        {"reload", MP_MESSAGE_RELOAD_WEAPON, [](CGameObject* actor) { SMatchWeapon(actor).ReloadKey(); },
         [](const std::vector<std::uint8_t>& bytes, SWeaponsMatch&) {
             MpReloadWeapon m;
             ASSERT_TRUE(MpDecode(bytes.data(), std::uint32_t(bytes.size()), m));
             EXPECT_EQ(1, m.player);
             EXPECT_EQ(kMatchRifle, m.value);
         }},
        {"detonate", MP_MESSAGE_DETONATE_MINE, [](CGameObject* actor) { SMatchWeapon(actor).weapon->Detonate(); },
         [](const std::vector<std::uint8_t>& bytes, SWeaponsMatch&) {
             MpDetonateMine m;
             ASSERT_TRUE(MpDecode(bytes.data(), std::uint32_t(bytes.size()), m));
             EXPECT_EQ(1, m.player);
         }},
        {"throw", MP_MESSAGE_THROW_GRENADE, [](CGameObject* actor) { SMatchGrenade().Throw(actor); },
         [](const std::vector<std::uint8_t>& bytes, SWeaponsMatch& match) {
             MpThrowGrenade m;
             ASSERT_TRUE(MpDecode(bytes.data(), std::uint32_t(bytes.size()), m));
             EXPECT_EQ(1, m.thrower);
             EXPECT_EQ(match.mp.GetMatchTime(), m.time);  // online: the match time of the throw
             const MpShortPos at = match.mp.GetLevelBox().ToShort(vector3df(100, 200, 300));
             EXPECT_EQ(at.x, m.position.x);
             EXPECT_EQ(at.y, m.position.y);
             EXPECT_EQ(at.z, m.position.z);
             EXPECT_EQ(MpDirectionToShort(0.0f), m.dir[0]);
             EXPECT_EQ(MpDirectionToShort(0.6f), m.dir[1]);
             EXPECT_EQ(MpDirectionToShort(0.8f), m.dir[2]);
             EXPECT_EQ(0.5f, m.throwVector[0]);
             EXPECT_EQ(-0.25f, m.throwVector[1]);
             EXPECT_EQ(2.0f, m.throwVector[2]);
             EXPECT_EQ(kMatchGrenadePool, m.pool);
         }},
    };
}

} // namespace

TEST(MatchWeaponMessages, TheLocalPlayersActionQueuesItsMessageWithItsFields)
{
    for (const SActionCase& c : WeaponActionCases()) {
        SCOPED_TRACE(c.name);
        SWeaponsMatch match(false, Comms::CONNECTION_ONLINE);
        c.act(&match.Local());
        const auto messages = match.Commands(c.type);
        ASSERT_EQ(1u, messages.size());
        c.check(messages[0], match);
        EXPECT_EQ(int(MP_MESSAGES_LENGTHS[c.type]), match.CommandBytes()) << "nothing else is queued";
    }
}

TEST(MatchWeaponMessages, OutsideAMatchOrForAnotherDevicesPlayerNothingIsQueued)
{
    for (const SActionCase& c : WeaponActionCases()) {
        SCOPED_TRACE(c.name);
        {
            // Outside a match the player is still the one the weapons belong to: no hook is called.
            SRecordingMatch recorder;
            SetCombatMatch(&recorder);
            CGameObject player(1, 15);
            recorder.player = &player;
            c.act(&player);
            SetCombatMatch(nullptr);
            EXPECT_EQ(0, recorder.calls);
        }
        SWeaponsMatch match(false, Comms::CONNECTION_ONLINE);
        c.act(&match.Remote());
        EXPECT_EQ(0, match.CommandBytes());
        // A weapon of no player at all (no shooter, no level player) says nothing either.
        c.act(nullptr);
        EXPECT_EQ(0, match.CommandBytes());
    }
}

TEST(MatchWeaponMessages, ALocalNetworkThrowNamesTheLocalPlayerAtItsNewestSample)
{
    struct SCase
    {
        bool withSample;
        std::int32_t expectedTime;  // -1: the match time now
    };
    const SCase cases[] = {{true, 3500}, {false, -1}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.withSample);
        SWeaponsMatch match(false, Comms::CONNECTION_LOCAL);
        if (c.withSample) {
            PlayerPosition sample;
            sample.time = 3500;
            match.mp.GetPlayer(1)->m_ownHistory.push_back(sample);
        }
        SMatchGrenade().Throw(&match.Local());
        const auto messages = match.Commands(MP_MESSAGE_THROW_GRENADE);
        ASSERT_EQ(1u, messages.size());
        MpThrowGrenade m;
        ASSERT_TRUE(MpDecode(messages[0].data(), std::uint32_t(messages[0].size()), m));
        EXPECT_EQ(1, m.thrower);
        EXPECT_EQ(c.expectedTime >= 0 ? c.expectedTime : match.mp.GetMatchTime(), m.time);
    }
}

TEST(MatchWeaponMessages, TheHostsDamageCarriesTheRecordsTypeDirectionAndHitOffset)
{
    struct SCase
    {
        const char* name;
        float amount;
        int type;
        vector3df direction;
        vector3df offset;
        std::uint8_t damage, offX, offY, offZ;
    };
    const SCase cases[] = {
        {"shot", 40.7f, DAMAGE_SHOT, vector3df(0, 30, 40), vector3df(-12.9f, 5.2f, 150.0f), 40, 0xF4, 5, 150},
        {"explosion over 255", 300.0f, DAMAGE_EXPLOSION, vector3df(3, 0, 4), vector3df(0, 0, 0), 255, 0, 0, 0},
        {"no amount", -5.0f, DAMAGE_GENERIC, vector3df(0, 0, 0), vector3df(1, -1, 0), 0, 1, 0xFF, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SWeaponsMatch match(true, Comms::CONNECTION_LOCAL);
        CDamage damage;
        damage.m_amount = c.amount;
        damage.m_type = c.type;
        damage.m_direction = c.direction;
        // The hit rules announce through the match the weapons use.
        CombatMatch().OnDamage(&match.Remote(), damage, c.offset);
        const auto messages = match.Commands(MP_MESSAGE_DAMAGE);
        ASSERT_EQ(1u, messages.size());
        MpDamage m;
        ASSERT_TRUE(MpDecode(messages[0].data(), std::uint32_t(messages[0].size()), m));
        EXPECT_EQ(1, m.victim);
        EXPECT_EQ(c.damage, m.damage);
        EXPECT_EQ(c.type, m.strength);
        vector3df unit = c.direction;
        if (unit.getLengthSQ() > 0.0f)
            unit.normalize();
        EXPECT_EQ(MpDirectionToShort(unit.X), m.dirX);
        EXPECT_EQ(MpDirectionToShort(unit.Y), m.dirY);
        EXPECT_EQ(c.offX, m.offX);
        EXPECT_EQ(c.offY, m.offY);
        EXPECT_EQ(c.offZ, m.offZ);
    }
}

TEST(MatchWeaponMessages, DamageAndTrapsAreTheHostsToAnnounce)
{
    CComponentGrenadeTrigger record;
    record.m_rearmSeconds = 5;
    for (bool host : {true, false}) {
        SCOPED_TRACE(host ? "host" : "client");
        SWeaponsMatch match(host, Comms::CONNECTION_LOCAL);
        CGameObject trap(0x12345);
        auto* trigger = new CGrenadeTriggerComponent(&trap);
        trigger->SetTemplate(&record);
        trap.AddComponent(trigger);
        trigger->Load(nullptr);
        trigger->LaunchGrenades(&match.Remote());
        CDamage damage;
        damage.m_amount = 10.0f;
        CombatMatch().OnDamage(&match.Remote(), damage, vector3df(0, 0, 0));
        const auto triggers = match.Commands(MP_MESSAGE_ACTIVATE_TRIGGER);
        ASSERT_EQ(host ? 1u : 0u, triggers.size());
        EXPECT_EQ(host ? 1u : 0u, match.Commands(MP_MESSAGE_DAMAGE).size());
        if (host) {
            MpActivateTrigger m;
            ASSERT_TRUE(MpDecode(triggers[0].data(), std::uint32_t(triggers[0].size()), m));
            EXPECT_EQ(0x2345, m.object);  // the low 16 bits of the instance id
        }
    }
    // Outside a match a trap goes off without a word.
    SRecordingMatch recorder;
    SetCombatMatch(&recorder);
    CGameObject trap(7);
    auto* trigger = new CGrenadeTriggerComponent(&trap);
    trigger->SetTemplate(&record);
    trap.AddComponent(trigger);
    trigger->Load(nullptr);
    trigger->LaunchGrenades(nullptr);
    SetCombatMatch(nullptr);
    EXPECT_EQ(0, recorder.calls);
}

// A laser hit on the host names the shooter and its target for the clients, which end the
// shooter's ray there; a client sends none of its own.
TEST(MatchWeaponMessages, TheHostTellsWhereALaserShotEnded)
{
    for (bool host : {true, false}) {
        SCOPED_TRACE(host ? "host" : "client");
        SWeaponsMatch match(host, Comms::CONNECTION_LOCAL);
        CombatMatch().OnLaserTarget(1, 0);
        CombatMatch().OnLaserTarget(1, 12);  // no such player
        const auto sent = match.Commands(MP_MESSAGE_LASER_TARGET);
        ASSERT_EQ(host ? 1u : 0u, sent.size());
        if (host) {
            EXPECT_EQ((std::vector<std::uint8_t>{MP_MESSAGE_LASER_TARGET, 1, 0}), sent[0]);
        }
    }
}

TEST(MatchWeaponMessages, TheHostThrowsATrapsGrenadeForARemotePlayer)
{
    // A trap's grenades are thrown by the host with the remote player as thrower; online the
    // message names that player.
    SWeaponsMatch match(true, Comms::CONNECTION_ONLINE);
    SMatchGrenade().Throw(&match.Remote());
    const auto messages = match.Commands(MP_MESSAGE_THROW_GRENADE);
    ASSERT_EQ(1u, messages.size());
    MpThrowGrenade m;
    ASSERT_TRUE(MpDecode(messages[0].data(), std::uint32_t(messages[0].size()), m));
    EXPECT_EQ(1, m.thrower);
}

TEST(MatchWeaponMessages, ShotsAreAnnouncedFromTheShootersNewestSample)
{
    // The weapons announce a launch through the match; the message holds the shooter, the start
    // over the level box, the unit direction to the target, the weapon and the shot's damage type.
    SWeaponsMatch match(false, Comms::CONNECTION_LOCAL);
    PlayerPosition sample;
    sample.time = 3210;
    match.mp.GetPlayer(1)->m_ownHistory.push_back(sample);
    CombatMatch().OnShot(vector3df(10, 20, 30), vector3df(10, 20, 530), kMatchRifle, &match.Local(), 310);
    // Another device's player or no player: no message.
    EXPECT_FALSE(match.mp.MP_AddLaunchBulletMessage(vector3df(), vector3df(0, 1, 0), kMatchRifle, 2, nullptr, 310,
                                                    255, vector3df(), -1, -1));
    const auto messages = match.Commands(MP_MESSAGE_LAUNCH_BULLET);
    ASSERT_EQ(1u, messages.size());
    MpLaunchBullet m;
    ASSERT_TRUE(MpDecode(messages[0].data(), std::uint32_t(messages[0].size()), m));
    EXPECT_EQ(3210, m.time);
    EXPECT_EQ(1, m.shooter);
    const MpShortPos at = match.mp.GetLevelBox().ToShort(vector3df(10, 20, 30));
    EXPECT_EQ(at.x, m.start.x);
    EXPECT_EQ(at.z, m.start.z);
    EXPECT_EQ(MpDirectionToShort(0.0f), m.dir[0]);
    EXPECT_EQ(MpDirectionToShort(1.0f), m.dir[2]);
    EXPECT_EQ(kMatchRifle, m.weapon);
    EXPECT_EQ(DAMAGE_SHOT, m.parameter);
    EXPECT_EQ(MP_PLAYER_NONE, m.target);
    // The host's relay keeps the time it was given.
    SWeaponsMatch host(true, Comms::CONNECTION_LOCAL);
    host.comms->AddConnected("c1", 5001);
    host.mp.MP_InitForwardedMessages();
    EXPECT_TRUE(host.mp.MP_AddLaunchBulletMessage(vector3df(), vector3df(0, 1, 0), kMatchRifle, 2, &host.Remote(), 310,
                                                  255, vector3df(), 777, 9));
    EXPECT_EQ(0, host.CommandBytes());
}

namespace {

const int kArsenalA = 2510, kArsenalB = 2511;

std::shared_ptr<CComponentWeapon> MatchArsenalWeapon(const char* name)
{
    auto r = std::make_shared<CComponentWeapon>(MatchRifleRecord());
    r->m_name = name;
    r->m_usesSlot = true;
    r->m_canBeChanged = true;
    return r;
}

std::vector<unsigned char> MatchArsenalLibrary()
{
    auto manager = std::make_shared<CComponentWeaponManager>();
    manager->m_aimAssistLevels.resize(3);
    manager->m_slotCount = 2;
    manager->m_weapons = {{kArsenalA, true, true}, {kArsenalB, true, false}};
    return golfile::WriteLibrary({
        {kArsenalA, "a", {}, {{58, true, MatchArsenalWeapon("a")}}},
        {kArsenalB, "b", {}, {{58, true, MatchArsenalWeapon("b")}}},
        {CWeaponManager::RECORD_OBJECT, "weapons", {}, {{57, true, manager}}},
        {CWeaponManager::RECORD_OBJECT_MP, "mp weapons", {}, {{57, true, manager}}},
    });
}

} // namespace

TEST(MatchWeaponMessages, TheLocalPlayersWeaponChangesAreAnnounced)
{
    const std::vector<unsigned char> bytes = MatchArsenalLibrary();
    CGameObjectManager objects(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    SetCombatObjectManager(&objects);
    struct SCase
    {
        const char* name;
        bool remote;
        std::vector<std::int32_t> expected;  // weapons announced: at the reset, after the change
    };
    const SCase cases[] = {{"local", false, {kArsenalA, kArsenalB}}, {"remote", true, {}}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SWeaponsMatch match(false, Comms::CONNECTION_LOCAL);
        {
            CWeaponManager manager(c.remote ? &match.Remote() : &match.Local());
            manager.Init();
            manager.SetNextWeapon(false);
            manager.UpdateWeaponChange(50);
            EXPECT_TRUE(manager.CanChangeWeapon());  // weapons without states are put away at once
        }
        std::vector<std::int32_t> announced;
        for (const auto& bytesOf : match.Commands(MP_MESSAGE_CHANGE_WEAPON)) {
            MpChangeWeapon m;
            ASSERT_TRUE(MpDecode(bytesOf.data(), std::uint32_t(bytesOf.size()), m));
            EXPECT_EQ(1, m.player);
            announced.push_back(m.value);
        }
        EXPECT_EQ(c.expected, announced);
    }
    SetCombatObjectManager(nullptr);
}

namespace {

const int kMatchBullet = 310;

// A level whose pool holds bullets of library id 310, and a rifle of two bullets a round fired
// from (0, 0, 100) straight ahead (no aim point: 10000 units along +y).
struct SMatchShotRange
{
    SMatchShotRange()
        : bytes(golfile::WriteLibrary({{kMatchBullet, "bullet", {}, {{30, true, MatchBulletRecord()}}}})),
          objects(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr)
    {
        poolRecord.m_pools = {{kMatchBullet, -1, 4, 0}};
        world.level.Create(&poolRecord, &objects);
        world.level.RequestElementById(kMatchBullet);
        world.level.InitPools(0, world.level.GetPoolsCount());
    }
    ~SMatchShotRange() { world.level.ResetPools(); }
    static std::shared_ptr<CComponentProjectile> MatchBulletRecord()
    {
        auto r = std::make_shared<CComponentProjectile>();
        r->m_damage = 10.0f;
        r->m_speed = 20000;
        r->m_bullet = true;
        return r;
    }
    void Fire(CGameObject* shooter)
    {
        SMatchWeapon w(shooter);
        w.record.m_pelletCount = 2;
        w.record.m_fireModes[0].m_projectileId = kMatchBullet;
        w.object.SetPosition(vector3df(0, 0, 100));
        w.weapon->DoFire(false);
    }
    std::vector<unsigned char> bytes;
    CGameObjectManager objects;
    SCollisionWorld world;
    CComponentLevelPool poolRecord;
};

} // namespace

TEST(MatchWeaponMessages, EachProjectileOfTheLocalPlayersShotIsAnnounced)
{
    struct SCase
    {
        const char* name;
        bool remote;
        std::size_t messages;
    };
    const SCase cases[] = {{"local player", false, 2}, {"another device's player", true, 0}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        SMatchShotRange range;
        SWeaponsMatch match(false, Comms::CONNECTION_LOCAL);
        range.Fire(c.remote ? &match.Remote() : &match.Local());
        const auto messages = match.Commands(MP_MESSAGE_LAUNCH_BULLET);
        ASSERT_EQ(c.messages, messages.size());
        for (const auto& bytesOf : messages) {
            MpLaunchBullet m;
            ASSERT_TRUE(MpDecode(bytesOf.data(), std::uint32_t(bytesOf.size()), m));
            EXPECT_EQ(1, m.shooter);
            EXPECT_EQ(kMatchRifle, m.weapon);
            EXPECT_EQ(DAMAGE_SHOT, m.parameter);
            EXPECT_EQ(match.mp.GetLevelBox().ToShort(vector3df(0, 0, 100)).z, m.start.z);
            EXPECT_EQ(MpDirectionToShort(1.0f), m.dir[1]);
        }
    }
    // Outside a match the shot flies and nothing is announced.
    SMatchShotRange range;
    SRecordingMatch recorder;
    CGameObject player(1, 15);
    recorder.player = &player;
    SetCombatMatch(&recorder);
    range.Fire(&player);
    SetCombatMatch(nullptr);
    EXPECT_EQ(0, recorder.calls);
}
