// A dead player's weapon left as a pick-up in a match, over a level of the test's own: the
// host takes the pick-up of the weapon's record from the level's pool, gives it a dropped id,
// lays it on the ground and announces it (type 32); a client that lacks it makes it from the
// same weapon; the first player touching it takes it (type 29), or it goes after 30 s; a
// joining client is told of every pick-up. A remote shot homes on the player it names, and on
// nothing else.
#include "CommsTestSupport.h"

#include "game/multiplayer/MpLevelEffects.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpMessages.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/multiplayer/RemotePlayerComponent.h"
#include "game/multiplayer/RemoteWeaponComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/objects/ProjectileRecords.h"
#include "game/objects/WeaponRecords.h"
#include "game/player/CPowerUpComponent.h"
#include "game/weapons/CCollisionBody.h"
#include "game/weapons/CProjectileComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "game/weapons/CombatMatch.h"
#include "tools/golfile/lib/GolWriter.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

using namespace lantest;
using vantry::core::vector3df;

namespace {

// Weapons of the library: 2001 drops the pick-up template 7001, 2002 has no pick-up, 2003's
// pick-up template (7003) holds objects that are no pick-ups. Shots of 2001 fly as template 5001.
const int DropGun = 2001, DropNone = 2002, DropBroken = 2003;

// A level with pools by template, objects by id and the ground at z = 0.
struct SDropLevel : IMpMatchLevel
{
    // Elements leave from the front in the order they were added, so the first drop of template
    // 7001 gets gunPickUps[0] and the second gunPickUps[1]. A template that was never filled gets
    // an empty list from the map and answers null, the same as a pool that has run out. The level
    // holds bare pointers; the objects belong to the test.
    CGameObject* TakePoolElement(int templateId) override
    {
        std::vector<CGameObject*>& free = pool[templateId];
        if (free.empty())
            return nullptr;
        CGameObject* o = free.front();
        free.erase(free.begin());
        return o;
    }
    // Looks only among the placed objects, so an element still in the pool can't be found by its
    // id. A pick-up that was taken or timed out stays in the list disabled and is still found.
    CGameObject* FindObject(int instanceId) override
    {
        for (CGameObject* o : placed)
            if (o->GetID() == instanceId)
                return o;
        return nullptr;
    }
    void FlashScreen(int) override {}
    bool CastRay(const vector3df& from, const vector3df& to, vector3df& hit) override
    {
        // Only a ray that starts on or above the ground and ends below it hits. The strict test on
        // the end also keeps the divisor below positive: from z = 5 to z = -5 the factor is 5 /
        // 10, the middle of the ray.
        if (!(from.Z >= 0.0f && to.Z < 0.0f))
            return false;
        hit = from + (to - from) * (from.Z / (from.Z - to.Z));
        return true;
    }
    // Returns disabled pick-ups too, which the joining test needs: it expects to be told of a
    // pick-up that is already switched off.
    std::vector<CGameObject*> PickUps() override { return placed; }
    // The zone is ignored. The list grows by one entry per call, which lets the tests count the
    // drops laid down by its size.
    void PutInZone(CGameObject* object, CZone*) override { placed.push_back(object); }

    std::map<int, std::vector<CGameObject*>> pool;
    std::vector<CGameObject*> placed;
};

// One device of a match of players 0 to 2 (the host is 0) over that level and library. Player
// objects stand far apart; on the host player 1 is a remote player holding weapon 2001.
struct SDropMatch
{
    // Installs this match's library and level as process-wide settings, so only one match may live
    // at a time; the tests that run through a table build and destroy one per case. The local
    // player must be 0 to 2, and its entries in remotes and hands stay null, so a test may only
    // use those of the other two.
    explicit SDropMatch(bool host, int localId)
    {
        auto gun = std::make_shared<CComponentWeapon>();
        gun->m_maxRange = 3000;
        gun->m_powerUpId = 7001;
        gun->m_fireModes.resize(1);
        gun->m_fireModes[0].m_projectileId = 5001;
        // Keeps the default pick-up id, which stands here for a weapon that leaves nothing behind.
        auto none = std::make_shared<CComponentWeapon>();
        auto broken = std::make_shared<CComponentWeapon>();
        broken->m_powerUpId = 7003;
        // The library is built on this buffer, a member declared before it, so the bytes outlive
        // the library.
        bytes = golfile::WriteLibrary({{DropGun, "gun", {}, {{58, true, gun}}},
                                       {DropNone, "fists", {}, {{58, true, none}}},
                                       {DropBroken, "broken", {}, {{58, true, broken}}}});
        library.reset(new CGameObjectManager(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr));
        SetCombatObjectManager(library.get());
        MpLevelEffects::SetLevel(&level);

        std::unique_ptr<CCapturingComms> c(new CCapturingComms(&mp));
        // Ownership moves to the manager further down; this pointer is kept so that a test can
        // still queue datagrams, and it is good only as long as the manager holds the comms.
        comms = c.get();
        if (host) {
            comms->StartServer_BT();
            comms->AddConnected("one", 40001);
        } else {
            comms->StartClient_BT();
            comms->Connected(0);
        }
        mp.AdoptComms(std::move(c));
        mp.MP_CreatePlayers();
        mp.m_nPlayerIdx = localId;
        mp.GetLevelBox().Set(vector3df(-5000, -5000, -5000), vector3df(5000, 5000, 5000));
        // First the whole table is filled with slots that have no device, then the loop below
        // gives slots 0 to 2 a name and a device. The later slots stay free and without an object,
        // which the homing test uses with player 7.
        for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
            mp.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
        for (int id = 0; id < 3; ++id) {
            mp.MP_ModifyPlayerDetailsWithDevice("p", id, id, 0, 0, 0);
            players[id].reset(new CGameObject(100 + id));
            players[id]->m_bodyRadius = 1.0f;
            // Places the players at x = 1000, 2000 and 3000, far beyond the reach of a pick-up, so
            // that nobody takes a drop until a test moves a player to it.
            players[id]->SetPosition(vector3df(1000.0f * float(id + 1), 0.0f, 0.0f));
            if (id != localId) {
                remotes[id] = new RemotePlayerComponent(players[id].get());
                players[id]->AddComponent(remotes[id]);
                RemotePlayerComponent::TWeapon weapon;
                weapon.weaponType = DropGun;
                // The weapon entry gets bare pointers to the model and the hand component; both
                // belong to this fixture.
                weapon.object = &models[id];
                hands[id].reset(new RemoteWeaponComponent(&models[id]));
                hands[id]->SetTemplate(&handRecord);
                hands[id]->Load(nullptr);
                // Starts at 40 rounds, so a taken pick-up of 20 shows as 60.
                hands[id]->SetInitialAmo(40);
                hands[id]->Init();
                weapon.component = hands[id].get();
                remotes[id]->AddWeapon(weapon);
                // The drop follows the current weapon, so adding the weapon is not enough; it must
                // also be selected.
                remotes[id]->SetCurrentWeapon(DropGun);
            }
            mp.SetPlayerObject(id, players[id].get());
        }
        gunPickUpRecord.m_weapon = DropGun;
        gunPickUpRecord.m_ammo = 20;
        gunPickUpRecord.m_radius = 2;
        // Just two pick-ups, sharing one record, so that a third death meets an empty pool.
        for (int i = 0; i < 2; ++i) {
            gunPickUps[i].reset(new CGameObject(7001));
            auto* pickUp = new CPowerUpComponent(gunPickUps[i].get());
            pickUp->SetTemplate(&gunPickUpRecord);
            pickUp->Load(nullptr);
            gunPickUps[i]->AddComponent(pickUp);
            // Disabled while in the pool, so that finding one enabled later proves the drop
            // switched it on.
            gunPickUps[i]->Enable(false);
            level.pool[7001].push_back(gunPickUps[i].get());
        }
        // This object carries no pick-up component, so the broken weapon's template leads to an
        // element that can't serve as a drop.
        level.pool[7003].push_back(&notAPickUp);
    }
    // Members are destroyed in reverse order, so the player objects go before the manager that
    // points at them; their slots are cleared first. The level and library settings are cleared
    // too, since they point into this object and would dangle for the next test.
    ~SDropMatch()
    {
        for (int id = 0; id < 3; ++id)
            mp.SetPlayerObject(id, nullptr);
        MpLevelEffects::SetLevel(nullptr);
        SetCombatObjectManager(nullptr);
    }
    // Queues the datagram without its first 13 bytes as coming from the given device and handles
    // it at once, so its effects can be checked straight after the call. On the host, device 1 is
    // the client; on a client, device 0 is the host.
    void Feed(const std::vector<std::uint8_t>& datagram, int device = 0)
    {
        // A failed assertion here leaves only this helper, so the message goes unhandled while the
        // calling test runs on.
        ASSERT_TRUE(comms->QueuePut(datagram.data() + 13, std::uint32_t(datagram.size() - 13), device));
        mp.MP_HandleIncomingMessages();
    }
    // The messages of that type in a packet, whole.
    static std::vector<std::vector<std::uint8_t>> Messages(GenericDataPacket& p, int type, int from = 0)
    {
        std::vector<std::vector<std::uint8_t>> found;
        // Without a start the walk begins behind the packet header. A test passes an earlier write
        // position to see only what was added since; it must lie on a message boundary, because
        // the walk reads a type byte there.
        for (int at = from > 0 ? from : GenericDataPacket::HEADER_SIZE; at < p.getPosition();) {
            const std::uint8_t* m = p.getMessageBody() + at;
            if (m[0] == type)
                found.emplace_back(m, m + MP_MESSAGES_LENGTHS[m[0]]);
            // Messages lie end to end with no separator, so the type's entry in the length table
            // is the only way to the next one.
            at += int(MP_MESSAGES_LENGTHS[m[0]]);
        }
        return found;
    }
    // Decodes the power-up messages gathered in the commands packet since the match was built, not
    // just the latest, so the tests index them by order of sending. A message that fails to decode
    // is still added, which keeps the count equal to the number sent.
    std::vector<MpPowerup> PowerUpCommands()
    {
        std::vector<MpPowerup> out;
        for (const auto& bytes : Messages(mp.GetCommandsPacket(), MP_MESSAGE_POWERUP)) {
            MpPowerup m;
            EXPECT_TRUE(MpDecode(bytes.data(), std::uint32_t(bytes.size()), m));
            out.push_back(m);
        }
        return out;
    }

    // Declared first, so that it exists before the manager is built and outlives it.
    SFakeClock clock;
    std::vector<unsigned char> bytes;
    std::unique_ptr<CGameObjectManager> library;
    SDropLevel level;
    MpManager mp;
    CCapturingComms* comms = nullptr;
    std::unique_ptr<CGameObject> players[3];
    RemotePlayerComponent* remotes[3] = {};
    CGameObject models[3];
    CComponentRemoteWeapon handRecord;
    std::unique_ptr<RemoteWeaponComponent> hands[3];
    // Declared before the pick-ups whose components use it as their template, so it is destroyed
    // after them.
    CComponentPowerUp gunPickUpRecord;
    std::unique_ptr<CGameObject> gunPickUps[2];
    CGameObject notAPickUp{7003};
};

} // namespace

TEST(DroppedWeapon, TheHostLaysTheDeadPlayersWeaponOnTheGroundAndAnnouncesIt)
{
    SDropMatch host(true, 0);
    // The body is 5 above the ground, so a drop left at the body's own height would fail the
    // position check.
    host.players[1]->SetPosition(vector3df(30, 40, 5));
    host.mp.ApplyDeath(1, 0);
    ASSERT_EQ(1u, host.level.placed.size());
    CGameObject* pickUp = host.level.placed[0];
    EXPECT_EQ(host.gunPickUps[0].get(), pickUp) << "the pick-up template of the weapon held";
    // The object was created with id 7001, so this shows that the host renumbered it when it
    // dropped.
    EXPECT_EQ(CPowerUpComponent::FIRST_DROPPED_ID, pickUp->GetID());
    EXPECT_EQ(vector3df(30, 40, 0), pickUp->GetPosition()) << "on the ground below the body";
    EXPECT_TRUE(pickUp->IsEnabled());
    EXPECT_EQ(1, host.mp.GetMatchObjects().GetDroppedCount());

    const std::vector<MpPowerup> sent = host.PowerUpCommands();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(CPowerUpComponent::FIRST_DROPPED_ID, sent[0].object);
    EXPECT_EQ(1, sent[0].enabled);
    EXPECT_EQ(DropGun, sent[0].weapon);
    EXPECT_EQ(20, sent[0].ammo);
    // Sent positions are shorts scaled to the level box, so the expected point goes through the
    // same conversion and can be compared exactly.
    const MpShortPos at = host.mp.GetLevelBox().ToShort(vector3df(30, 40, 0));
    EXPECT_EQ(at.x, sent[0].position.x);
    EXPECT_EQ(at.z, sent[0].position.z);

    // The next death drops the next id; without a pick-up left in the pool nothing more drops.
    host.mp.ApplyDeath(2, 0);
    ASSERT_EQ(2u, host.level.placed.size());
    EXPECT_EQ(CPowerUpComponent::FIRST_DROPPED_ID + 1, host.level.placed[1]->GetID());
    host.mp.ApplyDeath(1, 0);
    // The two earlier deaths emptied the pool of template 7001, so the third neither places an
    // object nor adds a message to the two already sent.
    EXPECT_EQ(2u, host.level.placed.size());
    EXPECT_EQ(2u, host.PowerUpCommands().size());
}

TEST(DroppedWeapon, NothingDropsWithoutAWeaponsPickUpOrOnAClient)
{
    struct SCase
    {
        const char* what;
        bool host;
        int weapon;  // the dead remote player's current weapon
    };
    const SCase cases[] = {
        {"a weapon without a pick-up template", true, DropNone},
        {"a pick-up template whose objects are no pick-ups", true, DropBroken},
        {"a weapon the library does not know", true, 2999},
        {"a client: the host drops for everybody", false, DropGun},
    };
    for (const SCase& c : cases) {
        // The local player is 0 on the host and 2 on the client, so player 1 is remote in both and
        // has a weapon list to change.
        SDropMatch m(c.host, c.host ? 0 : 2);
        RemotePlayerComponent::TWeapon other;
        other.weaponType = c.weapon;
        m.remotes[1]->AddWeapon(other);
        // Replaces the gun the fixture selected; otherwise player 1 would still drop a good
        // pick-up.
        m.remotes[1]->SetCurrentWeapon(c.weapon);
        m.mp.ApplyDeath(1, 0);
        EXPECT_TRUE(m.level.placed.empty()) << c.what;
        EXPECT_TRUE(m.PowerUpCommands().empty()) << c.what;
        EXPECT_EQ(0, m.mp.GetMatchObjects().GetDroppedCount()) << c.what;
        // Also proves that the death was processed, so the empty lists above are not simply the
        // result of a call that did nothing.
        EXPECT_EQ(1, m.mp.GetPlayer(1)->m_deaths) << c.what << ": the death itself counts";
    }
    // The non-pick-up went back where it came from.
    SDropMatch broken(true, 0);
    RemotePlayerComponent::TWeapon other;
    other.weaponType = DropBroken;
    broken.remotes[1]->AddWeapon(other);
    broken.remotes[1]->SetCurrentWeapon(DropBroken);
    broken.mp.ApplyDeath(1, 0);
    EXPECT_TRUE(broken.level.placed.empty());
}

TEST(DroppedWeapon, TheFirstLivePlayerTouchingItTakesItElseItGoesAfterThirtySeconds)
{
    SDropMatch host(true, 0);
    host.players[1]->SetPosition(vector3df(0, 0, 0));
    host.mp.ApplyDeath(1, 0);
    ASSERT_EQ(1u, host.level.placed.size());
    CGameObject* pickUp = host.level.placed[0];
    // Taken after the drop was announced, so the searches below see only messages written by the
    // pick-up updates.
    const int before = host.mp.GetCommandsPacket().getPosition();

    // Reach is the pick-up's radius 2 plus the player's 1, strictly: at 3 nothing happens, nor
    // for the dead player 1 standing on it.
    host.players[2]->SetPosition(vector3df(3, 0, 0));
    host.mp.MP_ServerUpdatePickUps(host.clock.Ms());
    EXPECT_TRUE(pickUp->IsEnabled());
    EXPECT_TRUE(SDropMatch::Messages(host.mp.GetCommandsPacket(), MP_MESSAGE_CONSUME_POWERUP, before).empty());

    // A distance of 2.5 is below the reach of 3, and the living player 2 is the only one this
    // near: player 0 stands at x = 1000 and player 1 is dead.
    host.players[2]->SetPosition(vector3df(2.5f, 0, 0));
    host.mp.MP_ServerUpdatePickUps(host.clock.Ms());
    EXPECT_FALSE(pickUp->IsEnabled());
    const auto taken = SDropMatch::Messages(host.mp.GetCommandsPacket(), MP_MESSAGE_CONSUME_POWERUP, before);
    ASSERT_EQ(1u, taken.size());
    MpConsumePowerup m;
    ASSERT_TRUE(MpDecode(taken[0].data(), std::uint32_t(taken[0].size()), m));
    EXPECT_EQ(2, m.player);
    EXPECT_EQ(CPowerUpComponent::FIRST_DROPPED_ID, m.value);
    EXPECT_EQ(0, host.mp.GetMatchObjects().GetDroppedCount()) << "taken: it no longer waits to go";
    EXPECT_EQ(60, host.hands[2]->GetTotalAmmo()) << "the remote taker's weapon got the pick-up's 20 rounds";

    // A second drop nobody takes lies 30 s, then goes and is announced as gone.
    host.players[2]->SetPosition(vector3df(900, 0, 0));
    host.mp.ApplyDeath(2, 0);
    ASSERT_EQ(2u, host.level.placed.size());
    CGameObject* second = host.level.placed[1];
    // The clock had not moved since the drop, so this step lands exactly on the limit, and the one
    // further millisecond below crosses it.
    host.clock.Advance(MpMatchObjects::DROPPED_MS);
    host.mp.MP_ServerUpdatePickUps(host.clock.Ms());
    EXPECT_TRUE(second->IsEnabled()) << "exactly 30 s: still there";
    host.clock.Advance(1);
    host.mp.MP_ServerUpdatePickUps(host.clock.Ms());
    EXPECT_FALSE(second->IsEnabled());
    const std::vector<MpPowerup> sent = host.PowerUpCommands();
    // The two drops and the removal make three. The pick-up that player 2 took adds none, because
    // taking is announced by the consume message instead.
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ(second->GetID(), sent[2].object);
    EXPECT_EQ(0, sent[2].enabled);
}

TEST(DroppedWeapon, AClientMakesTheHostsDropFromTheSameWeaponAndRemovesItWhenTold)
{
    SDropMatch client(false, 2);
    MpPowerup drop;
    // An id the client could not reach by counting its own drops, so the check on the object's id
    // shows that the host's number was used.
    drop.object = CPowerUpComponent::FIRST_DROPPED_ID + 4;
    drop.enabled = 1;
    drop.weapon = DropGun;
    drop.ammo = 20;
    drop.position = client.mp.GetLevelBox().ToShort(vector3df(30, 40, 0));
    client.Feed(MpEncodeAlone(drop));
    ASSERT_EQ(1u, client.level.placed.size());
    CGameObject* pickUp = client.level.placed[0];
    EXPECT_EQ(client.gunPickUps[0].get(), pickUp);
    EXPECT_EQ(drop.object, pickUp->GetID());
    EXPECT_TRUE(pickUp->IsEnabled());
    // Only near, because the position lost precision when it was turned into shorts for the
    // message.
    EXPECT_NEAR(30.0f, pickUp->GetPosition().X, 0.2f);
    EXPECT_NEAR(40.0f, pickUp->GetPosition().Y, 0.2f);

    // The same message again finds the object it made: no second one.
    client.Feed(MpEncodeAlone(drop));
    EXPECT_EQ(1u, client.level.placed.size());

    // Player 1 (remote here) took it: its weapon gets the rounds and the pick-up goes.
    client.Feed(MpEncodeAlone([&] {
        MpConsumePowerup m;
        m.player = 1;
        // For this message the value carries the id of the pick-up taken, not an amount.
        m.value = drop.object;
        return m;
    }()));
    EXPECT_FALSE(pickUp->IsEnabled());
    // The client applies the gain to its own copy of player 1's weapon: 40 rounds plus the
    // pick-up's 20.
    EXPECT_EQ(60, client.hands[1]->GetTotalAmmo());

    // Messages that make nothing: a placed id the level lacks, a drop already gone, a weapon
    // without a pick-up, one the library does not know.
    struct SCase
    {
        const char* what;
        std::int32_t object;
        std::uint8_t enabled;
        std::uint16_t weapon;
    };
    const SCase cases[] = {
        {"a placed object's id", 500, 1, DropGun},
        {"a drop announced as gone", CPowerUpComponent::FIRST_DROPPED_ID + 9, 0, DropGun},
        {"a weapon without a pick-up", CPowerUpComponent::FIRST_DROPPED_ID + 10, 1, DropNone},
        {"an unknown weapon", CPowerUpComponent::FIRST_DROPPED_ID + 11, 1, 2999},
        {"a template of no pick-ups", CPowerUpComponent::FIRST_DROPPED_ID + 12, 1, DropBroken},
    };
    for (const SCase& c : cases) {
        SDropMatch m(false, 2);
        // Starts from the drop that worked above and changes only the id, the flag and the weapon,
        // so a refusal can be put down to these.
        MpPowerup other = drop;
        other.object = c.object;
        other.enabled = c.enabled;
        other.weapon = c.weapon;
        m.Feed(MpEncodeAlone(other));
        EXPECT_TRUE(m.level.placed.empty()) << c.what;
    }
}

TEST(DroppedWeapon, AJoiningClientIsToldOfEveryPickUp)
{
    SDropMatch host(true, 0);
    host.players[1]->SetPosition(vector3df(10, 0, 0));
    host.mp.ApplyDeath(1, 0);
    host.players[2]->SetPosition(vector3df(20, 0, 0));
    host.mp.ApplyDeath(2, 0);
    // Switched off by hand, so the answer has to include a pick-up that can't be taken and mark it
    // as such.
    host.level.placed[1]->Enable(false);
    // The answer goes into the packet kept for client 1, not the commands packet, so this position
    // separates it from the announcements of the drops.
    const int before = host.mp.GetForwardedPacket(1)->getPosition();
    host.Feed(MpEncodeAlone(MpRequestSnapshot()), 1);
    const auto told = SDropMatch::Messages(*host.mp.GetForwardedPacket(1), MP_MESSAGE_POWERUP, before);
    // One message for each of the two placed objects, in the order they were laid down, the
    // disabled one included.
    ASSERT_EQ(2u, told.size());
    MpPowerup first, second;
    ASSERT_TRUE(MpDecode(told[0].data(), std::uint32_t(told[0].size()), first));
    ASSERT_TRUE(MpDecode(told[1].data(), std::uint32_t(told[1].size()), second));
    EXPECT_EQ(CPowerUpComponent::FIRST_DROPPED_ID, first.object);
    EXPECT_EQ(1, first.enabled);
    EXPECT_EQ(CPowerUpComponent::FIRST_DROPPED_ID + 1, second.object);
    EXPECT_EQ(0, second.enabled);
}

TEST(DroppedWeapon, ARemoteShotHomesOnThePlayerItNamesOnly)
{
    // The projectile of weapon 2001's shots, which turns towards its target.
    CComponentProjectile rocketRecord;
    rocketRecord.m_speed = 1000;
    rocketRecord.m_homingRate = 5.0f;
    struct SCase
    {
        const char* what;
        std::uint8_t target;
        bool homes;
    };
    const SCase cases[] = {
        {"player 1, whose body is a target", 1, true},
        {"no target", MP_PLAYER_NONE, false},
        {"player 0, a player without a targetable body", 0, false},
        {"player 7, a free slot without an object", 7, false},
    };
    for (const SCase& c : cases) {
        // With 2 as the local player, both the shooter 0 and the target 1 are remote here.
        SDropMatch client(false, 2);
        CGameObject rocket(60);
        auto* projectile = new CProjectileComponent(&rocket);
        projectile->SetTemplate(&rocketRecord);
        rocket.AddComponent(projectile);
        projectile->Load(nullptr);
        projectile->Init();
        // The library's gun names template 5001 as its shot, so the launch takes this rocket from
        // the pool.
        client.level.pool[5001].push_back(&rocket);
        // Player 1 stands off the shot's line with a body to aim at.
        CComponentTargetable targetRecord;
        targetRecord.m_targetable = true;
        targetRecord.m_bodies.resize(1);
        targetRecord.m_bodies[0].m_radius = 1.0f;
        auto* targetable = new CTargetableComponent(client.players[1].get());
        client.players[1]->AddComponent(targetable);
        targetable->SetTemplate(&targetRecord);
        targetable->Load(nullptr);
        targetable->Init();
        client.players[1]->SetPosition(vector3df(100, 100, 0));
        ASSERT_EQ(1u, targetable->GetBodies().size());
        // No level frame runs in this test, so the body is moved by hand to the place the player
        // was just given; without that the shot would have no up-to-date point to aim at.
        targetable->GetBodies()[0]->Update(client.players[1].get());

        MpLaunchBullet shot;
        shot.time = client.mp.GetMatchTime();
        shot.shooter = 0;
        shot.start = client.mp.GetLevelBox().ToShort(vector3df(0, 0, 0));
        // The shot starts at the origin along +x while the target stands at (100, 100, 0), so
        // homing shows as a growing Y in the direction, which begins at 0.
        shot.dir[0] = MpDirectionToShort(1.0f);
        shot.dir[1] = MpDirectionToShort(0.0f);
        shot.dir[2] = MpDirectionToShort(0.0f);
        shot.weapon = DropGun;
        shot.target = c.target;
        client.Feed(MpEncodeAlone(shot));
        // Holds for the cases without a usable target too: a target that can't be followed must
        // not stop the shot from being launched.
        ASSERT_TRUE(projectile->IsInFlight()) << c.what;
        // Five steps of 50 ms make 250 ms of flight, enough at this homing rate to bring Y above
        // the 0.3 asked for below.
        for (int i = 0; i < 5; ++i)
            projectile->Update(50);
        const float turned = projectile->GetDirection().Y;
        if (c.homes)
            EXPECT_GT(turned, 0.3f) << c.what << ": turns towards the target";
        else
            EXPECT_NEAR(0.0f, turned, 1e-4f) << c.what << ": flies straight on";
    }
}
