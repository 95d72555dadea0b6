// The multiplayer manager: its slots and peers, its smaller duties, the match rules, keeping a
// match in step, the online patch, the weapons' message writers and the score table's view.
#include "CommsTestSupport.h"
#include "engine/core/quaternion.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/BuiltInKeys.h"
#include "game/app/CMemoryStream.h"
#include "game/app/DataScrambler.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/app/SaveFile.h"
#include "game/controls/CMatchStatisticsMp.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelsManager.h"
#include "game/multiplayer/MPPerksComponent.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpMessages.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/multiplayer/RemotePlayerComponent.h"
#include "game/multiplayer/RemoteWeaponComponent.h"
#include "game/objects/AnimatedRecord.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/IComponent.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/objects/ObjectRecords.h"
#include "game/objects/ProjectileRecords.h"
#include "game/script/CGameTrophy.h"
#include "game/states/GS_EndMultiplayer.h"
#include "game/states/GS_Menu.h"
#include "game/states/MatchFrameSteps.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CombatEvents.h"
#include "game/weapons/CombatMatch.h"
#include "online/CLobbySkin.h"
#include "online/QorvexManager.h"
#include "tests/engine/scene/MeshTestSupport.h"
#include "tests/engine/video/MaterialTestShaders.h"
#include "tests/game/collision/CollisionTestSupport.h"
#include "tests/support/CapturingLogger.h"
#include "tests/support/ObjectModelsScene.h"
#include "tools/golfile/lib/GolWriter.h"
#include "tools/sampledata/lib/SampleData.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace lantest;
using vantry::core::vector3df;

// The multiplayer manager over a transport that captures its datagrams: the player-details
// slots, the mode flags, the peer checks (a hostile table whose rows must leave the manager's
// state unchanged), relaying, a peer lost mid-match and a full game queue.
namespace {

// A manager with players 0 to 9 reserved and the given devices assigned to ids 0, 1, 2 ...
struct SManagerMatch
{
    explicit SManagerMatch(bool host)
    {
        std::unique_ptr<CCapturingComms> c(new CCapturingComms(&mp));
        comms = c.get();
        if (host) {
            comms->StartServer_BT();  // host flag: slot 0 own, slot 1 connected
            comms->AddConnected("two", 40002);
        } else {
            comms->StartClient_BT();  // slot 0: the host
            comms->Connected(0);
        }
        mp.AdoptComms(std::move(c));
        mp.MP_CreatePlayers();
        Seat(host);
    }

    // The local player and three named players on devices 0 to 2, all in the match: what a
    // reset of the match's details clears and a new match sets up again.
    void Seat(bool host)
    {
        mp.m_nPlayerIdx = host ? 0 : 1;
        const char* names[] = {"host", "one", "two"};
        for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
            mp.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
        for (int id = 0; id < 3; ++id)
            mp.MP_ModifyPlayerDetailsWithDevice(names[id], host ? id : (id == 0 ? 0 : 100 + id), id, 0, 0, 0);
        for (int device = 0; device < 3; ++device)
            mp.m_inGame[device] = true;
    }

    // What a message could change: slots, records, messages shown, packets and flags.
    std::string State()
    {
        std::ostringstream o;
        for (int i = 0; i < MpManager::MAX_PLAYERS; ++i) {
            const MpManager::SPlayerDetails& s = mp.GetSlot(i);
            o << int(s.used) << s.name << int(s.device) << int(s.playerId) << int(s.team) << int(s.skin)
              << int(s.perk) << '|';
            const MpPlayer& p = *mp.GetPlayer(i);
            o << p.m_team << p.m_kills << p.m_deaths << p.m_xp << p.m_spawnPoint << p.m_enabled << p.m_dead
              << p.m_received.size() << ';';
        }
        for (int i = 0; i < MpManager::CONNECTION_MESSAGES; ++i)
            o << mp.GetConnectionMsg(i).kind;
        o << mp.GetCommandsPacket().getPosition();
        for (int slot = 1; slot < 3; ++slot)
            o << ',' << mp.GetForwardedPacket(slot)->getPosition();
        o << mp.m_endGameReceived << mp.m_customMessage << mp.m_gameDetails.timeLimit << mp.m_clientSyncState;
        for (int slot = 0; slot < 3; ++slot)
            o << mp.GetClockStep(slot) << comms->IsDeviceConnected(slot);
        o << mp.HasOnlinePatch() << comms->sent.size();
        return o.str();
    }

    // Player `id`'s remote player, standing at the origin with one weapon of that type.
    void ArmRemote(int id, int weaponType)
    {
        auto* remote = new RemotePlayerComponent(&remoteBody);
        remote->SetPlayerId(id);
        RemotePlayerComponent::TWeapon weapon;
        weapon.weaponType = weaponType;
        remote->AddWeapon(weapon);
        remoteBody.AddComponent(remote);
        mp.SetPlayerObject(id, &remoteBody);
    }

    void Feed(const std::vector<std::uint8_t>& message, int device)
    {
        ASSERT_TRUE(comms->QueuePut(message.data(), std::uint32_t(message.size()), device));
        mp.MP_HandleIncomingMessages();
    }

    MpManager mp;
    CCapturingComms* comms = nullptr;
    CGameObject remoteBody{300};
};

struct SHostileCase
{
    const char* what;
    std::vector<std::uint8_t> message;
    int device;
};

} // namespace

// A peer that floods bad messages gets one log line per message type and interval, and each
// line after the first says how many of its type were held back; good messages are unaffected.
TEST(MpManagerPeers, AFloodOfDroppedMessagesIsLoggedOncePerTypeAndInterval)
{
    SFakeClock clock;
    SManagerMatch m(true);
    m.comms->SetLogPriority(1);
    auto flood = [&](int rounds) {
        vantry::test::CCapturingLogger logged;
        for (int i = 0; i < rounds; ++i) {
            m.Feed(Message(MP_MESSAGE_CHANGE_WEAPON, {10}), 1);  // no player 10
            m.Feed(Message(MP_MESSAGE_DAMAGE, {2, 50}), 1);     // a host's type
            clock.Advance(1);
        }
        return logged.text();
    };
    const std::string first = flood(500);
    EXPECT_EQ(1000, m.mp.GetDroppedMessages());
    EXPECT_EQ(2, std::count(first.begin(), first.end(), '\n')) << first.substr(0, 400);
    clock.Advance(Comms::REFUSAL_LOG_INTERVAL);
    const std::string later = flood(1);
    EXPECT_EQ(2, std::count(later.begin(), later.end(), '\n')) << later;
    EXPECT_NE(later.find("499 of this type held back"), std::string::npos) << later;
}

// A player who leaves (here announced by the host to a client) gives up its slot and its match
// record: the slot keeps its id, reserved, with no device, name, ping or perk; the record loses
// its render delay, respawn, carried flag and spawn point, and its body is neither frozen nor in
// the match, so a player who takes the id later starts from none of them.
TEST(MpManagerSlots, APlayerWhoLeavesGivesUpItsSlotAndRecord)
{
    SManagerMatch m(false);
    m.mp.MP_ModifyPlayerDetailsWithDevice("three", 103, 3, 2, 10, 3);
    m.mp.MP_AddPingValueToPlayer(103, 40);
    m.ArmRemote(3, 2501);
    auto* health = new CHealthComponent(&m.remoteBody);
    health->SetMaxHealth(100.0f);
    health->ResetComponent();
    m.remoteBody.AddComponent(health);
    health->SetMatchDead(true);
    health->MP_FreezePlayer(true);
    MpPlayer& p = *m.mp.GetPlayer(3);
    p.m_renderDelay = 150;
    p.m_respawnTime = 5000;
    p.m_carriedFlag = 7;
    p.m_spawnPoint = 4;
    p.m_kills = 3;
    p.SetHealth(30.0f);
    m.Feed(Message(MP_MESSAGE_PLAYER_QUIT, {3}), 0);
    const MpManager::SPlayerDetails& left = m.mp.GetSlot(3);
    EXPECT_EQ(1, left.used);
    EXPECT_EQ(255, left.device);
    EXPECT_EQ(3, left.playerId);
    EXPECT_EQ(255, left.ping);
    EXPECT_EQ(0, left.team);
    EXPECT_EQ(0, left.skin);
    EXPECT_EQ(255, left.perk);
    EXPECT_STREQ("", left.name);
    EXPECT_EQ(0, p.m_renderDelay);
    EXPECT_EQ(0u, p.m_respawnTime);
    EXPECT_EQ(0, p.m_carriedFlag);
    EXPECT_EQ(-1, p.m_spawnPoint);
    EXPECT_EQ(0, p.m_kills);
    EXPECT_FALSE(health->IsMatchDead()) << "its body is no longer frozen";
    EXPECT_EQ(100.0f, p.GetHealth()) << "and whole again, as a freed body is";
    EXPECT_FALSE(m.remoteBody.IsEnabled());
    m.mp.SetPlayerObject(3, nullptr);
}

// A leaving player drawn by no remote body (this device's own, or one not drawn yet) keeps no
// place to come back at: a remote body sets its own when it is set back, nothing else would.
TEST(MpManagerSlots, APlayerWhoLeavesWithoutARemoteBodyKeepsNoRespawnPlace)
{
    SManagerMatch m(true);
    MpPlayer& p = *m.mp.GetPlayer(2);
    ASSERT_EQ(nullptr, p.GetRemoteComponent());
    p.m_respawnPosition = vantry::core::vector3df(1.0f, 2.0f, 3.0f);
    PlayerPosition sample;
    sample.x = 500.0f;
    sample.time = 1200;
    p.m_received.push_back(sample);
    m.mp.MP_RemoveGamePlayer(2);
    EXPECT_EQ(vantry::core::vector3df(), p.m_respawnPosition);
    // Its position samples go too (a remote body drops them as it is set back; here no body
    // does): a player who takes the id later starts from samples of its own.
    EXPECT_TRUE(p.m_received.empty());
}

TEST(MpManagerSlots, RemovedIdStaysReservedAndFree)
{
    SManagerMatch m(true);
    EXPECT_TRUE(m.mp.MP_IsPlayerAssigned(2));
    EXPECT_EQ(3, m.mp.MP_GetFreeSlotForPlayer());
    m.mp.MP_RemovePlayerDetails(2);
    EXPECT_FALSE(m.mp.MP_IsPlayerAssigned(2));
    EXPECT_EQ(2, m.mp.MP_GetFreeSlotForPlayer());
    EXPECT_EQ(1, m.mp.GetSlot(2).used);
    EXPECT_EQ(255, m.mp.MP_GetPlayerIndexForDevice(2));
    EXPECT_EQ(2, m.mp.MP_GetPlayersNb());
    // A device that already holds a slot keeps it.
    m.mp.MP_ModifyPlayerDetailsWithDevice("again", 1, 2, 0, 0, 0);
    EXPECT_STREQ("one", m.mp.GetSlot(1).name);
    EXPECT_FALSE(m.mp.MP_IsPlayerAssigned(2));
}

// An id is active while a slot holds it, reserved or assigned; -1, 255 and ids past 9 name no
// player, also where a reset slot holds 255. The host's start waits for the ready flags of the
// connected devices only.
TEST(MpManagerSlots, ActiveIdsAndReadyDevices)
{
    SFakeClock clock;
    MpManager mp;
    EXPECT_TRUE(mp.MP_AreAllClientsReadyToStart()) << "no transport: no device to wait for";
    mp.MP_ResetPlayersDetails();
    for (int id = 0; id < MpManager::MAX_PLAYERS - 1; ++id)
        mp.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);  // the last slot stays reset
    EXPECT_TRUE(mp.MP_IsPlayerIdActive(0));
    EXPECT_TRUE(mp.MP_IsPlayerIdActive(8));
    for (int id : {9, -1, 255, 10})
        EXPECT_FALSE(mp.MP_IsPlayerIdActive(id)) << id;
    EXPECT_FALSE(mp.MP_AreAllPlayerIdsActive());
    mp.MP_AddPlayerDetails(nullptr, -1, 9, 0, 0, 0);
    EXPECT_TRUE(mp.MP_AreAllPlayerIdsActive());

    CCapturingComms* comms = StartCapturingHost(mp);  // slot 1 connected
    const int two = comms->AddConnected("two", 40002);
    EXPECT_FALSE(mp.MP_AreAllClientsReadyToStart());
    mp.MP_SetClientReadyToStart(1);
    EXPECT_FALSE(mp.MP_AreAllClientsReadyToStart());
    mp.MP_SetClientReadyToStart(two);
    EXPECT_TRUE(mp.MP_AreAllClientsReadyToStart()) << "the host's own slot 0 is not waited for";
    // The reset starts the clock sync afresh: no device is ready, no start is reported, and
    // the match clock has no base.
    const std::vector<std::uint8_t> loaded = Message(MP_MESSAGE_FINISHEDLOADING);
    ASSERT_TRUE(comms->QueuePut(loaded.data(), std::uint32_t(loaded.size()), 1));
    mp.MP_HandleIncomingMessages();
    ASSERT_EQ(0, mp.GetClockStep(1)) << "its clock sync began";
    mp.m_clientSyncState = 2;
    mp.m_matchStartTime = 1234;
    mp.MP_ResetClientsReadyToStart();
    EXPECT_FALSE(mp.MP_AreAllClientsReadyToStart());
    EXPECT_EQ(-1, mp.GetClockStep(1)) << "no clock sync runs";
    EXPECT_EQ(0, mp.m_clientSyncState);
    EXPECT_EQ(0u, mp.m_matchStartTime);
}

// A slot filled for a player holds every value it was given, its perk too: the slots travel to
// every device in the start of loading and the snapshots.
TEST(MpManagerSlots, AnAddedSlotHoldsEveryValueGiven)
{
    SFakeClock clock;
    MpManager mp;
    mp.MP_AddPlayerDetails("ann", 3, 4, 2, 10, 7);
    const MpManager::SPlayerDetails& s = mp.GetSlot(0);
    EXPECT_EQ((std::vector<int>{1, 3, 4, 2, 10, 7}),
              (std::vector<int>{s.used, s.device, s.playerId, s.team, s.skin, s.perk}));
    EXPECT_STREQ("ann", s.name);
    // A joining device takes a reserved slot with every value it brought (its choices travel in
    // its device details).
    mp.MP_AddPlayerDetails(nullptr, -1, 5, 0, 0, 0);
    mp.MP_ModifyPlayerDetailsWithDevice("bob", 6, 5, 1, 2, 3);
    const MpManager::SPlayerDetails& r = mp.GetSlot(1);
    EXPECT_EQ((std::vector<int>{1, 6, 5, 1, 2, 3}),
              (std::vector<int>{r.used, r.device, r.playerId, r.team, r.skin, r.perk}));
    EXPECT_STREQ("bob", r.name);
}

TEST(MpManagerSlots, NamesAreHeldTerminated)
{
    SFakeClock clock;
    MpManager mp;
    mp.MP_AddPlayerDetails("a-name-of-thirty-characters-xx", 3, 0, 0, 0, 0);
    EXPECT_EQ(20u, std::strlen(mp.GetSlot(0).name));
    mp.AddNewConnectionMsg("another-name-much-longer-than-twenty", 1, 0);
    EXPECT_EQ(20u, std::strlen(mp.GetConnectionMsg(0).name));
    // A letter of two bytes across the 20th byte goes whole or not at all.
    mp.MP_AddPlayerDetails("nineteen-letters-xy\xC3\xA9", 4, 1, 0, 0, 0);
    EXPECT_STREQ("nineteen-letters-xy", mp.GetSlot(1).name);
    mp.AddNewConnectionMsg("eighteen-letters-x\xC3\xA9t", 1, 1);
    EXPECT_STREQ("eighteen-letters-x\xC3\xA9", mp.GetConnectionMsg(1).name);
    // Each line is stamped when it is told: the match screen shows it for two seconds from then.
    EXPECT_EQ(clock.Ms(), mp.GetConnectionMsg(0).time);
    EXPECT_EQ(clock.Ms(), mp.GetConnectionMsg(1).time);
    // A line the screen has shown to its end is freed whole, and the next line told takes it.
    mp.RemoveConnectionMsg(0);
    EXPECT_EQ(-1, mp.GetConnectionMsg(0).kind);
    EXPECT_EQ(-1, mp.GetConnectionMsg(0).playerId);
    EXPECT_STREQ("", mp.GetConnectionMsg(0).name);
    mp.AddNewConnectionMsg("next", 2, 4);
    EXPECT_STREQ("next", mp.GetConnectionMsg(0).name);
    EXPECT_EQ(2, mp.GetConnectionMsg(0).kind);
    EXPECT_STREQ("eighteen-letters-x\xC3\xA9", mp.GetConnectionMsg(1).name) << "the other line stays";
}

// A reset slot holds device 255 and id 255, a reserved one device 255: neither is a player a
// lookup by device or id may find, and a device joining takes a reserved slot only. A device
// outside 0 to 31 removes nobody.
TEST(MpManagerSlots, FreeSlotsAndOutOfRangeValuesNameNobody)
{
    MpManager mp;
    mp.MP_ResetPlayersDetails();
    mp.MP_ModifyPlayerDetailsWithDevice("early", 3, 4, 0, 0, 0);
    EXPECT_EQ(255, mp.MP_GetPlayerIndexForDevice(3)) << "no slot reserved: the joining device gets none";
    EXPECT_EQ(0, mp.GetSlot(0).used);
    EXPECT_EQ(255, int(mp.GetSlot(0).device));
    EXPECT_EQ(nullptr, mp.MP_GetPlayerDetailsForPlayerId(255)) << "a reset slot's id 255";

    mp.MP_AddPlayerDetails(nullptr, -1, 4, 0, 0, 0);  // id 4 reserved, no device
    for (int device : {255, -1}) {
        EXPECT_EQ(255, mp.MP_GetPlayerIndexForDevice(device)) << device;
        EXPECT_EQ(nullptr, mp.MP_GetPlayerNameForDevice(device)) << device;
    }
    mp.MP_ModifyPlayerDetailsWithDevice("late", 3, 4, 0, 0, 0);
    EXPECT_EQ(4, mp.MP_GetPlayerIndexForDevice(3));
    EXPECT_STREQ("late", mp.MP_GetPlayerNameForDevice(3));

    SManagerMatch m(true);  // ids 0 to 2 on devices 0 to 2
    for (int device : {32, 255, -1}) {
        m.mp.MP_RemovePlayer(device);
        for (int id = 0; id < 3; ++id)
            EXPECT_TRUE(m.mp.MP_IsPlayerAssigned(id)) << "removing device " << device << " took id " << id;
    }
}

TEST(MpManagerSlots, DefaultTeamBalancesTeamGames)
{
    struct SCase { int gameType; std::vector<int> teams; int expected; int asked = 9; };
    const SCase cases[] = {
        {1, {1, 1, 2}, 2},  // team 1 has more
        {1, {1, 2}, 1},     // equal counts
        {2, {2, 2, 1}, 1},
        {0, {1, 1, 2}, 0},  // not a team game
        {1, {1, 1, 2}, 1, 0},           // the asking player is not counted
        {1, {1, 2, 0, 0, 1, 1}, 1},     // nor are players 4 and 5, who hold no device
    };
    for (const SCase& c : cases) {
        SManagerMatch m(true);
        m.mp.MP_ModifyPlayerDetailsWithDevice("three", 3, 3, 0, 0, 0);
        m.mp.m_gameDetails.gameMode = c.gameType;
        m.mp.MP_UpdateGameDetails();
        for (std::size_t i = 0; i < c.teams.size(); ++i)
            m.mp.GetPlayer(int(i))->m_team = c.teams[i];
        EXPECT_EQ(c.expected, m.mp.MP_GetPlayerDefaultTeam(c.asked)) << c.gameType << " " << c.teams.size();
    }
}

TEST(MpManagerSlots, GameTypeSetsModeFlagsAndOthersLeaveThem)
{
    struct SCase { int type; bool team, flag, freeze, fourth; };
    const SCase cases[] = {{0, 0, 0, 0, 0}, {1, 1, 0, 0, 0}, {2, 1, 1, 0, 0}, {3, 1, 0, 1, 0}, {4, 0, 0, 0, 1}};
    MpManager mp;
    for (const SCase& c : cases) {
        mp.m_gameDetails.gameMode = c.type;
        mp.MP_UpdateGameDetails();
        EXPECT_EQ(c.team, mp.m_teamGame) << c.type;
        EXPECT_EQ(c.flag, mp.m_flagGame) << c.type;
        EXPECT_EQ(c.freeze, mp.m_freezeGame) << c.type;
        EXPECT_EQ(c.fourth, mp.m_fourthGame) << c.type;
        // The weapons see game type 4's mode as the one-weapon match.
        EXPECT_EQ(c.fourth, CombatMatch().IsOneShotMatch()) << c.type;
    }
    mp.m_gameDetails.gameMode = 2;
    mp.MP_UpdateGameDetails();
    mp.m_gameDetails.gameMode = 5;
    mp.MP_UpdateGameDetails();
    EXPECT_TRUE(mp.m_teamGame && mp.m_flagGame) << "type 5 leaves the flags";
}

TEST(MpManagerPeers, HostileMessagesChangeNothing)
{
    // Device 1 is player 1 on the host; device 2 is player 2.
    const SHostileCase cases[] = {
        {"player id 10", Message(MP_MESSAGE_CHANGE_WEAPON, {10}), 1},
        {"player id 200", Message(MP_MESSAGE_HEALTH_PACK, {200}), 1},
        {"position of another player", Message(MP_MESSAGE_POSITIONS, {0, 0, 1, 0, 2}), 1},
        {"shot in another's name", Message(MP_MESSAGE_LAUNCH_BULLET, {0, 0, 0, 0, 2}), 1},
        {"respawn request for another", Message(MP_MESSAGE_REQUEST_RESPAWN, {2, 0}), 1},
        {"team change for another", Message(MP_MESSAGE_REQUEST_CHANGE_TEAM, {2}), 1},
        {"death naming another victim", Message(MP_MESSAGE_DEAD, {2, 1, 0, 1, 0, 0}), 1},
        {"death by another killer", Message(MP_MESSAGE_DEAD, {1, 2, 0, 1, 0, 0}), 1},
        {"damage (host type)", Message(MP_MESSAGE_DAMAGE, {2, 50}), 1},
        {"end of game (host type)", Message(MP_MESSAGE_END_GAME), 1},
        {"XP (host type)", Message(MP_MESSAGE_PLAYER_XP, {1, 0, 0, 1, 0}), 1},
        {"new player (host type)", Message(MP_MESSAGE_NEW_PLAYER, {5, 1, 5}), 1},
        {"custom text (host type)", Message(MP_MESSAGE_CUSTOM, {'h', 'i'}), 1},
        {"more time (host type)", Message(MP_MESSAGE_INCREASE_TIME), 1},
        {"patch from a client", Message(MP_MESSAGE_ONLINE_PATCH, {1, 7}), 1},
        {"clock index 50", Message(MP_MESSAGE_CLOCK, {50}), 1},
        {"truncated weapon change", {MP_MESSAGE_CHANGE_WEAPON, 1, 0}, 1},
        {"truncated position", {MP_MESSAGE_POSITIONS, 0, 0}, 1},
        {"type 0", {0, 0, 0}, 1},
        {"type 59", {59, 1, 0}, 1},
        {"a device with no player", Message(MP_MESSAGE_HEALTH_PACK, {255}), 5},
    };
    for (const SHostileCase& c : cases) {
        SManagerMatch m(true);
        const std::string before = m.State();
        m.Feed(c.message, c.device);
        EXPECT_EQ(before, m.State()) << c.what;
        EXPECT_EQ(1, m.mp.GetDroppedMessages()) << c.what;
    }
}

TEST(MpManagerPeers, ClientTakesMatchMessagesOnlyFromTheHost)
{
    const SHostileCase cases[] = {
        {"end of game from another device", Message(MP_MESSAGE_END_GAME), 1},
        {"custom text from another device", Message(MP_MESSAGE_CUSTOM, {'x'}), 3},
        {"player quit id 10", Message(MP_MESSAGE_PLAYER_QUIT, {10}), 0},
        {"new player id 200", Message(MP_MESSAGE_NEW_PLAYER, {200, 1, 5}), 0},
        {"clock request index 50", Message(MP_MESSAGE_REQ_CLOCK, {50}), 0},
        {"pings count 11", Message(MP_MESSAGE_PINGS, {11}), 0},
    };
    for (const SHostileCase& c : cases) {
        SManagerMatch m(false);
        const std::string before = m.State();
        m.Feed(c.message, c.device);
        EXPECT_EQ(before, m.State()) << c.what;
    }
    SManagerMatch m(false);
    m.Feed(Message(MP_MESSAGE_END_GAME), 0);
    EXPECT_TRUE(m.mp.m_endGameReceived) << "the host's message applies";
}

// The host's players' details tell a client which player it is. Addressed to another id, the
// client leaves the host first and then takes the slots the message carries (so the host's
// slot reads as the message has it, not as the leaving cleared it); addressed to it, it stays.
TEST(MpManagerPeers, PlayersDetailsForAnotherIdLeaveTheHostThenTakeTheSlots)
{
    for (const int addressee : {1, 2}) {
        SManagerMatch m(false);  // local player 1
        MpPlayersDetails details;
        details.addressee = std::uint8_t(addressee);
        const char* names[] = {"host", "one", "two"};
        for (int id = 0; id < 3; ++id) {
            MpDetailsSlot& s = details.slots[id];
            s.used = 1;
            s.device = std::uint8_t(id);  // the host's transport slots
            s.playerId = std::uint8_t(id);
            s.team = std::uint8_t(1 + id % 2);
            s.skin = 7;
            s.perk = 4;
            std::strcpy(s.name, names[id]);
        }
        const std::vector<std::uint8_t> datagram = MpEncodeAlone(details);
        m.Feed(std::vector<std::uint8_t>(datagram.begin() + Comms::HEADER_SIZE, datagram.end()), 0);
        EXPECT_EQ(addressee == 1, m.comms->IsDeviceConnected(0)) << "addressed to " << addressee;
        const MpManager::SPlayerDetails& host = m.mp.GetSlot(0);
        EXPECT_EQ(0, int(host.device)) << addressee;
        EXPECT_STREQ("host", host.name) << addressee;
        EXPECT_EQ(1, int(host.team)) << addressee;
        EXPECT_EQ(2, int(m.mp.GetSlot(1).team)) << addressee;
        EXPECT_EQ(4, int(m.mp.GetSlot(2).perk)) << addressee;
    }
}

// A refused team change (reset 0) changes nothing on a client: not the team, the slot, the
// skins, the statistics nor the frozen marks, and no connection line is posted.
TEST(MpManagerPeers, ATeamChangeWithResetZeroChangesNothing)
{
    SManagerMatch m(false);  // local player 1
    m.ArmRemote(2, 7);
    RemotePlayerComponent* remote = m.mp.GetPlayer(2)->GetRemoteComponent();
    ASSERT_NE(nullptr, remote);
    remote->SetSkin(3);
    m.mp.m_skinChoice = 5;
    for (int id : {1, 2}) {
        MpPlayer& p = *m.mp.GetPlayer(id);
        p.m_team = 1;
        p.m_kills = 4;
        p.m_deaths = 2;
        p.m_frozen = p.m_wasFrozen = true;
    }
    const std::string before = m.State();
    m.Feed(Message(MP_MESSAGE_CHANGE_TEAM, {2, 0, 2}), 0);
    m.Feed(Message(MP_MESSAGE_CHANGE_TEAM, {1, 0, 2}), 0);
    EXPECT_EQ(before, m.State());
    EXPECT_EQ(3, remote->GetSkin());
    EXPECT_EQ(5, m.mp.m_skinChoice);
    for (int id : {1, 2}) {
        EXPECT_TRUE(m.mp.GetPlayer(id)->m_frozen) << id;
        EXPECT_TRUE(m.mp.GetPlayer(id)->m_wasFrozen) << id;
    }
    EXPECT_EQ(0, m.mp.GetDroppedMessages()) << "taken, and ignored";
    m.mp.SetPlayerObject(2, nullptr);
}

TEST(MpManagerPeers, ProtocolFollowingMessagesApplyAndRelay)
{
    SFakeClock clock;
    SManagerMatch m(true);
    m.mp.m_matchStartTime = clock.Ms() - 70000;  // the sample's stamp below is in the match's past
    const int forwardedTo2 = m.mp.GetForwardedPacket(2)->getPosition();
    const int forwardedTo1 = m.mp.GetForwardedPacket(1)->getPosition();
    m.Feed(Message(MP_MESSAGE_CHANGE_WEAPON, {1, 0, 0, 0, 7}), 1);
    EXPECT_EQ(0, m.mp.GetDroppedMessages());
    EXPECT_EQ(forwardedTo2 + 6, m.mp.GetForwardedPacket(2)->getPosition()) << "relayed to the other client";
    EXPECT_EQ(forwardedTo1, m.mp.GetForwardedPacket(1)->getPosition()) << "not back to its sender";

    // A client's own death by a level script: victim = killer = itself.
    m.Feed(Message(MP_MESSAGE_DEAD, {1, 1, 0, 1, 0, 0}), 1);
    EXPECT_EQ(0, m.mp.GetDroppedMessages());
    // The position of its own player.
    m.Feed(Message(MP_MESSAGE_POSITIONS, {0, 0, 1, 0, 1}), 1);
    EXPECT_EQ(1u, m.mp.GetPlayer(1)->m_received.size());
}

// A client's health pack heals its player on the host, and the host passes it on to the other
// devices (not back to the one that used it), whose copy of that player heals the same.
TEST(MpManagerPeers, AClientsHealthPackHealsItsPlayerOnTheHostAndEveryOtherDevice)
{
    SManagerMatch host(true);
    MpPlayer& user = *host.mp.GetPlayer(1);
    user.SetHealth(user.GetMaxHealth() - 40.0f);
    const int forwardedTo2 = host.mp.GetForwardedPacket(2)->getPosition();
    const int forwardedTo1 = host.mp.GetForwardedPacket(1)->getPosition();
    host.Feed(Message(MP_MESSAGE_HEALTH_PACK, {1}), 1);
    EXPECT_EQ(0, host.mp.GetDroppedMessages());
    EXPECT_FLOAT_EQ(user.GetMaxHealth() - 15.0f, user.GetHealth());
    EXPECT_EQ(forwardedTo2 + int(MP_MESSAGES_LENGTHS[MP_MESSAGE_HEALTH_PACK]),
              host.mp.GetForwardedPacket(2)->getPosition())
        << "passed on to the other client";
    EXPECT_EQ(forwardedTo1, host.mp.GetForwardedPacket(1)->getPosition()) << "not back to its user";

    // The other client's copy of that player, hit as the host's was, heals from the host's word,
    // up to its maximum.
    SManagerMatch other(false);
    MpPlayer& copy = *other.mp.GetPlayer(2);
    copy.SetHealth(copy.GetMaxHealth() - 40.0f);
    other.Feed(Message(MP_MESSAGE_HEALTH_PACK, {2}), 0);
    EXPECT_FLOAT_EQ(copy.GetMaxHealth() - 15.0f, copy.GetHealth());
    other.Feed(Message(MP_MESSAGE_HEALTH_PACK, {2}), 0);
    EXPECT_FLOAT_EQ(copy.GetMaxHealth(), copy.GetHealth());
}

// The host relays exactly the shots, throws, weapon changes and reloads, power animations, mine
// detonations, health packs and fire sounds of a client, to every other client and not back to
// the sender; the other client messages it applies (or answers) itself.
TEST(MpManagerPeers, TheHostRelaysExactlyTheRelayedTypes)
{
    std::vector<std::uint8_t> shot = Message(MP_MESSAGE_LAUNCH_BULLET, {0, 0, 0, 0, 1});
    shot[18] = 0;
    shot[19] = 7;  // the weapon its remote player carries
    struct SCase { const char* what; std::vector<std::uint8_t> message; bool relayed; };
    const SCase cases[] = {
        {"shot", shot, true},
        {"grenade", Message(MP_MESSAGE_THROW_GRENADE, {1}), true},
        {"weapon change", Message(MP_MESSAGE_CHANGE_WEAPON, {1, 0, 0, 0, 7}), true},
        {"reload", Message(MP_MESSAGE_RELOAD_WEAPON, {1, 0, 0, 0, 7}), true},
        {"power animation", Message(MP_MESSAGE_USE_POWER_ANIM, {1, 3}), true},
        {"mine detonation", Message(MP_MESSAGE_DETONATE_MINE, {1}), true},
        {"health pack", Message(MP_MESSAGE_HEALTH_PACK, {1}), true},
        {"fire sound", Message(MP_MESSAGE_FIRE_SOUND, {1}), true},
        {"fire stop sound", Message(MP_MESSAGE_FIRE_STOP_SOUND, {1}), true},
        {"own death", Message(MP_MESSAGE_DEAD, {1, 1, 0, 0, 0, 0}), false},
        {"respawn request", Message(MP_MESSAGE_REQUEST_RESPAWN, {1, 0}), false},
        {"team change request", Message(MP_MESSAGE_REQUEST_CHANGE_TEAM, {1}), false},
        {"finished loading", Message(MP_MESSAGE_FINISHEDLOADING), false},
        {"power-up snapshot request", Message(MP_MESSAGE_REQUEST_MP_POWERUP_SNAPSHOT), false},
        {"patch request", Message(MP_MESSAGE_PATCH_REQUEST), false},
    };
    for (const SCase& c : cases) {
        SManagerMatch m(true);
        m.ArmRemote(1, 7);
        const int toOther = m.mp.GetForwardedPacket(2)->getPosition();
        const int toSender = m.mp.GetForwardedPacket(1)->getPosition();
        const int toUnconnected = m.mp.GetForwardedPacket(3)->getPosition();
        m.Feed(c.message, 1);
        EXPECT_EQ(toUnconnected, m.mp.GetForwardedPacket(3)->getPosition()) << c.what << ": no slot not connected";
        EXPECT_EQ(0, m.mp.GetDroppedMessages()) << c.what;
        EXPECT_EQ(1, m.mp.GetAppliedMessages(c.message[0])) << c.what;
        EXPECT_EQ(toOther + (c.relayed ? int(c.message.size()) : 0), m.mp.GetForwardedPacket(2)->getPosition())
            << c.what;
        if (c.relayed) {
            EXPECT_EQ(toSender, m.mp.GetForwardedPacket(1)->getPosition()) << c.what << ": not back to its sender";
            EXPECT_EQ(0, std::memcmp(c.message.data(), m.mp.GetForwardedPacket(2)->getMessageBody() + toOther,
                                     c.message.size()))
                << c.what << ": relayed as it came";
        }
        m.mp.SetPlayerObject(1, nullptr);
    }
}

// On a client the host's word about another player's weapon reaches that player's remote body:
// its fire sound starts (loop and shot) and stops, and a weapon change makes the weapon current.
// A fire sound naming this device's own player plays nothing (it hears its own weapon already).
// A reload refills the magazine of the weapon it names, not another one.
TEST(MpManagerPeers, AClientPlaysAnotherPlayersWeaponOnItsRemoteBodyOnly)
{
    SManagerMatch m(false);  // local player 1
    SRecordingPresenter presenter;
    m.mp.SetPresenter(&presenter);
    CGameObject other(301), own(302);
    RemoteWeaponComponent guns[2] = {RemoteWeaponComponent(nullptr), RemoteWeaponComponent(nullptr)};
    for (RemoteWeaponComponent& gun : guns) {
        gun.SetMaxRechargeAmo(30);
        gun.SetInitialAmo(60);
        gun.Init();
        gun.SetAmmo(5);
    }
    auto arm = [&](int id, CGameObject& body, RemoteWeaponComponent* gun7, RemoteWeaponComponent* gun8) {
        auto* remote = new RemotePlayerComponent(&body);
        body.AddComponent(remote);
        RemotePlayerComponent::TWeapon weapon;
        weapon.weaponType = 7;
        weapon.component = gun7;
        weapon.fireSounds = {"shot7.wav"};
        weapon.loopSound = "loop7.wav";
        remote->AddWeapon(weapon);
        weapon = RemotePlayerComponent::TWeapon();
        weapon.weaponType = 8;
        weapon.component = gun8;
        remote->AddWeapon(weapon);
        remote->SetCurrentWeapon(7);
        m.mp.SetPlayerObject(id, &body);
        return remote;
    };
    RemotePlayerComponent* remote = arm(2, other, &guns[0], &guns[1]);
    arm(1, own, nullptr, nullptr);  // as if this device drew its own player too

    m.Feed(Message(MP_MESSAGE_FIRE_SOUND, {1}), 0);
    EXPECT_TRUE(presenter.sounds.empty()) << "this device's own player";
    m.Feed(Message(MP_MESSAGE_FIRE_SOUND, {2}), 0);
    ASSERT_EQ(2u, presenter.sounds.size());
    EXPECT_EQ(0u, presenter.sounds[0].rfind("loop7.wav", 0)) << presenter.sounds[0];
    EXPECT_EQ(0u, presenter.sounds[1].rfind("shot7.wav", 0)) << presenter.sounds[1];
    m.Feed(Message(MP_MESSAGE_FIRE_STOP_SOUND, {2}), 0);
    ASSERT_EQ(1u, presenter.stopped.size());
    EXPECT_EQ(0u, presenter.stopped[0].rfind("loop7.wav/", 0)) << presenter.stopped[0];
    m.Feed(Message(MP_MESSAGE_FIRE_SOUND, {2}), 0);
    m.Feed(Message(MP_MESSAGE_RELOAD_WEAPON, {2, 0, 0, 0, 7}), 0);
    ASSERT_EQ(2u, presenter.stopped.size()) << "a reload stops the weapon's loop";
    EXPECT_EQ(0u, presenter.stopped[1].rfind("loop7.wav/", 0)) << presenter.stopped[1];
    EXPECT_EQ(30, guns[0].GetAmmo()) << "weapon 7 reloaded";
    EXPECT_EQ(5, guns[1].GetAmmo()) << "weapon 8 untouched";
    m.Feed(Message(MP_MESSAGE_CHANGE_WEAPON, {2, 0, 0, 0, 8}), 0);
    EXPECT_EQ(8, remote->GetCurrentWeaponType());
    EXPECT_EQ(0, m.mp.GetDroppedMessages());
    m.mp.SetPlayerObject(1, nullptr);
    m.mp.SetPlayerObject(2, nullptr);
    m.mp.SetPresenter(nullptr);
}

// Every shot of the rate-limited weapon is applied on the host (its shooter fires, so its sound
// plays); only one per 150 ms goes on to the others. A new match opens the window afresh: its
// first shot is not forwarded, however long ago the last match's forwarded shot was.
TEST(MpManagerPeers, RateLimitedShotIsForwardedAfter150Ms)
{
    SFakeClock clock;
    SManagerMatch m(true);
    SRecordingPresenter presenter;
    m.mp.SetPresenter(&presenter);
    CGameObject firstBody(401), secondBody(402);
    auto arm = [&](CGameObject& body) {
        auto* remote = new RemotePlayerComponent(&body);
        remote->SetPlayerId(1);
        RemotePlayerComponent::TWeapon weapon;
        weapon.weaponType = 2503;
        weapon.fireSounds = {"shot2503.wav"};
        remote->AddWeapon(weapon);
        remote->SetCurrentWeapon(2503);
        body.AddComponent(remote);
        m.mp.SetPlayerObject(1, &body);
    };
    arm(firstBody);
    std::vector<std::uint8_t> shot = Message(MP_MESSAGE_LAUNCH_BULLET, {0, 0, 0, 0, 1});
    shot[18] = 2503 >> 8;
    shot[19] = 2503 & 0xFF;
    auto forwarded = [&] { return m.mp.GetForwardedPacket(2)->getPosition(); };
    auto fired = [&] {
        return std::count_if(presenter.sounds.begin(), presenter.sounds.end(),
                             [](const std::string& s) { return s.rfind("shot2503.wav", 0) == 0; });
    };
    const int start = forwarded();
    m.Feed(shot, 1);
    EXPECT_EQ(start, forwarded()) << "the first shot only opens the window";
    EXPECT_EQ(1, fired()) << "but it is applied";
    clock.Advance(150);
    m.Feed(shot, 1);
    EXPECT_EQ(start, forwarded()) << "150 ms: not forwarded";
    EXPECT_EQ(2, fired()) << "150 ms: applied";
    clock.Advance(1);
    m.Feed(shot, 1);
    EXPECT_EQ(start + 22, forwarded()) << "151 ms: forwarded";
    EXPECT_EQ(3, fired());
    clock.Advance(100);
    m.Feed(shot, 1);
    EXPECT_EQ(start + 22, forwarded()) << "100 ms after the forwarded one: not forwarded";
    clock.Advance(51);
    m.Feed(shot, 1);
    EXPECT_EQ(start + 44, forwarded()) << "151 ms after the forwarded one: forwarded";
    EXPECT_EQ(5, fired());

    // The next match on the same host.
    clock.Advance(1000);
    m.mp.SetPlayerObject(1, nullptr);
    m.mp.MP_ResetGameDetails();
    m.Seat(true);
    arm(secondBody);
    const int next = forwarded();
    m.Feed(shot, 1);
    EXPECT_EQ(0, m.mp.GetDroppedMessages());
    EXPECT_EQ(next, forwarded()) << "the first shot of a new match only opens the window";
    EXPECT_EQ(6, fired()) << "but it is applied";
    clock.Advance(151);
    m.Feed(shot, 1);
    EXPECT_EQ(next + 22, forwarded()) << "151 ms later: forwarded";
    m.mp.SetPlayerObject(1, nullptr);
    m.mp.SetPresenter(nullptr);
}

// Each frame the commands, positions and forwarded packets are built again over the buffers the
// manager keeps: each inside the manager's packet memory, at the same place every frame, zeroed
// again, the position back after the header room.
TEST(MpManagerPeers, TheFramesPacketsAreBuiltAgainOverTheSameBuffers)
{
    SManagerMatch m(true);
    const auto initAll = [&] {
        m.mp.MP_InitCommandsMessage();
        m.mp.MP_InitPositionsMessage();
        m.mp.MP_InitForwardedMessages();
    };
    const auto packets = [&] {
        return std::vector<GenericDataPacket*>{&m.mp.GetCommandsPacket(), m.mp.GetPositionsPacket(),
                                               m.mp.GetForwardedPacket(2)};
    };
    initAll();
    const std::vector<std::uint8_t>& memory = m.mp.GetPacketMemory();
    ASSERT_FALSE(memory.empty());
    const std::uint8_t* const memoryStart = memory.data();
    std::vector<const std::uint8_t*> first;
    for (GenericDataPacket* p : packets()) {
        ASSERT_NE(nullptr, p);
        first.push_back(p->getMessageBody());
    }
    for (int frame = 0; frame < 2; ++frame) {
        for (GenericDataPacket* p : packets()) {
            p->addInt(-1);
            p->packMessage();
        }
        initAll();
        ASSERT_EQ(memoryStart, m.mp.GetPacketMemory().data()) << frame << ": the kept memory was moved";
        const auto now = packets();
        for (std::size_t k = 0; k < now.size(); ++k) {
            GenericDataPacket* p = now[k];
            const std::uint8_t* body = p->getMessageBody();
            EXPECT_EQ(first[k], body) << frame << ", packet " << k;
            EXPECT_TRUE(body >= memoryStart && body + GenericDataPacket::BUFFER_SIZE <= memoryStart + memory.size())
                << frame << ", packet " << k << ": not built over the kept memory";
            for (std::size_t other = 0; other < k; ++other)
                EXPECT_NE(now[other]->getMessageBody(), body) << "packets " << other << " and " << k << " share a buffer";
            EXPECT_EQ(GenericDataPacket::HEADER_SIZE, p->getPosition()) << frame;
            EXPECT_EQ(GenericDataPacket::BUFFER_SIZE, p->getMessageLen()) << frame;
            EXPECT_FALSE(p->isPacketError()) << frame;
            EXPECT_EQ(0, p->getInt()) << frame << ", packet " << k << ": the last frame's bytes are gone";
        }
    }
}

TEST(MpManagerPeers, PeerLostMidMatchLeavesTheOthers)
{
    SManagerMatch m(true);
    m.mp.GetPlayer(2)->m_kills = 4;
    m.mp.GetPlayer(1)->m_kills = 3;
    const int commands = m.mp.GetCommandsPacket().getPosition();
    m.mp.MP_RemovePlayer(2);
    EXPECT_FALSE(m.comms->IsDeviceConnected(2));
    EXPECT_FALSE(m.mp.MP_IsPlayerAssigned(2));
    EXPECT_EQ(0, m.mp.GetPlayer(2)->m_kills);
    EXPECT_EQ(3, m.mp.GetPlayer(1)->m_kills);
    EXPECT_TRUE(m.mp.MP_IsPlayerAssigned(1));
    ASSERT_EQ(commands + 4, m.mp.GetCommandsPacket().getPosition()) << "the others hear of it";
    EXPECT_EQ(MP_MESSAGE_PLAYER_QUIT, m.mp.GetCommandsPacket().getMessageBody()[commands]);
    EXPECT_EQ(2, m.mp.GetCommandsPacket().getMessageBody()[commands + 1]);
    EXPECT_EQ(MP_MESSAGE_REMOVE_MINES, m.mp.GetCommandsPacket().getMessageBody()[commands + 2]) << "and of its mines";
    EXPECT_EQ(2, m.mp.GetCommandsPacket().getMessageBody()[commands + 3]);
    // Later messages from the lost device are no player's.
    const std::string before = m.State();
    m.Feed(Message(MP_MESSAGE_HEALTH_PACK, {2}), 2);
    EXPECT_EQ(before, m.State());
}

namespace {

// A state that answers to one kind, to stand on top of the stack.
class CKindState : public vqGameState
{
public:
    explicit CKindState(int kind) : m_kind(kind) {}
    bool isKindOf(int kind) const override { return kind == m_kind; }
    void Update() override {}
    void Render() override {}
    int m_kind;
};

} // namespace

// Removing a device, by role: every device forgets the device's ready, in-game and clock-sync
// marks; a host tells the others and frees the slot, and takes the player out of the match
// unless its end-of-match screen is up (the results keep the player); a client that loses its
// host frees slot 0 and, on the local network only, takes the host's player out; a client
// losing another device takes that device's player out.
TEST(MpManagerPeers, RemovingADeviceByRoleAndScreen)
{
    SFakeClock clock;
    struct SCase
    {
        const char* what;
        bool host;
        int connection;
        bool endScreen;
        int device;
        int player;
        bool announced;
        bool slotFreed;
        bool playerRemoved;
    };
    const SCase cases[] = {
        {"host in the match", true, Comms::CONNECTION_LOCAL, false, 2, 2, true, true, true},
        {"host on its end-of-match screen", true, Comms::CONNECTION_LOCAL, true, 2, 2, true, true, false},
        {"local client losing its host", false, Comms::CONNECTION_LOCAL, false, 0, 0, false, true, true},
        {"online client losing the match server", false, Comms::CONNECTION_ONLINE, false, 0, 0, false, true, false},
        {"client losing another device", false, Comms::CONNECTION_LOCAL, false, 5, 2, false, false, true},
    };
    Application* app = Application::GetInstance();
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        SManagerMatch m(c.host);
        m.comms->SetConnectionType(c.connection);
        if (!c.host) {
            // Player 2's device as this client knows it.
            m.mp.MP_RemovePlayerDetails(2);
            m.mp.MP_ModifyPlayerDetailsWithDevice("two", 5, 2, 0, 0, 0);
        }
        if (c.host)
            m.Feed(Message(MP_MESSAGE_FINISHEDLOADING), c.device);  // its clock sync begins
        m.mp.MP_SetClientReadyToStart(c.device);
        m.mp.m_inGame[c.device] = true;
        m.mp.GetPlayer(c.player)->m_kills = 4;
        m.ArmRemote(c.player, 1);
        RemotePlayerComponent* remote = m.mp.GetPlayer(c.player)->GetRemoteComponent();
        ASSERT_NE(nullptr, remote);
        remote->SetPitch(30.0f);  // its body aimed upwards
        if (c.endScreen)
            app->PushState(new CKindState(GS_EndMultiplayer::KIND));
        const int commands = m.mp.GetCommandsPacket().getPosition();
        const int slot = c.host ? c.device : 0;
        ASSERT_TRUE(m.comms->IsDeviceKnown(slot));

        m.mp.MP_RemovePlayer(c.device);

        EXPECT_FALSE(m.mp.m_readyToStart[c.device]);
        EXPECT_FALSE(m.mp.m_inGame[c.device]);
        EXPECT_EQ(-1, m.mp.GetClockStep(c.device));
        const std::uint8_t* body = m.mp.GetCommandsPacket().getMessageBody();
        const bool announced = m.mp.GetCommandsPacket().getPosition() > commands && body[commands] == MP_MESSAGE_PLAYER_QUIT;
        EXPECT_EQ(c.announced, announced);
        if (announced) {
            EXPECT_EQ(c.player, body[commands + 1]);
        }
        EXPECT_EQ(c.slotFreed, !m.comms->IsDeviceKnown(slot));
        EXPECT_EQ(c.playerRemoved, !m.mp.MP_IsPlayerAssigned(c.player));
        EXPECT_EQ(c.playerRemoved ? 0.0f : 30.0f, remote->GetPitch()) << "a removed player's body is set back as a respawn leaves it";
        EXPECT_EQ(c.playerRemoved ? 0 : 4, m.mp.GetPlayer(c.player)->m_kills);
        app->ClearStateStack();
    }
    MpManager::Singleton = nullptr;
    Application::SelfDestroy();
}

TEST(MpManagerPeers, FullGameQueueKeepsWhatFitted)
{
    SManagerMatch m(false);
    // The largest message fits an entry whole.
    std::vector<std::uint8_t> snapshot = Message(MP_MESSAGE_PLAYERS_SNAPSHOT);
    EXPECT_TRUE(m.comms->QueuePut(snapshot.data(), std::uint32_t(snapshot.size()), 0));
    m.comms->ResetQueue();
    const std::vector<std::uint8_t> more = Message(MP_MESSAGE_INCREASE_TIME);
    int put = 0;
    for (int i = 0; i < Comms::QUEUE_ENTRIES + 10; ++i)
        put += m.comms->QueuePut(more.data(), 1, 0) ? 1 : 0;
    EXPECT_EQ(Comms::QUEUE_ENTRIES - 1, put);
    m.mp.MP_HandleIncomingMessages();
    EXPECT_EQ(3 * put, m.mp.m_gameDetails.timeLimit);
    EXPECT_TRUE(m.comms->QueueIsEmpty());
}

TEST(MpManagerPeers, JoiningSnapshotCarriesTheMatchToALateClient)
{
    SManagerMatch host(true);
    host.mp.m_teamScores[0] = 4;
    host.mp.m_teamScores[1] = 2;
    host.mp.GetPlayer(0)->m_kills = 3;
    host.mp.GetPlayer(2)->m_deaths = 5;
    host.mp.GetPlayer(2)->m_xp = 777;
    host.mp.GetPlayer(2)->m_frozen = true;
    host.mp.GetPlayer(2)->m_wasFrozen = true;
    host.mp.GetPlayer(2)->m_killStreak = 2;
    host.mp.GetPlayer(2)->m_freezeStreak = 3;
    host.mp.GetPlayer(2)->m_unfreezeStreak = 4;
    host.mp.m_inGame[1] = false;  // the asking device is marked in the game by its request
    const int before = host.mp.GetForwardedPacket(1)->getPosition();
    host.Feed(Message(MP_MESSAGE_REQUEST_SNAPSHOT), 1);
    GenericDataPacket& forwarded = *host.mp.GetForwardedPacket(1);
    ASSERT_EQ(before + 471, forwarded.getPosition()) << "to the asking device only";
    EXPECT_EQ(before, host.mp.GetForwardedPacket(2)->getPosition());
    EXPECT_TRUE(host.mp.m_inGame[1]);

    SManagerMatch late(false);
    late.mp.GetPlayer(5)->m_enabled = true;  // a player the host no longer has
    const std::uint8_t* snapshot = forwarded.getMessageBody() + before;
    late.Feed(std::vector<std::uint8_t>(snapshot, snapshot + 471), 0);
    EXPECT_EQ(4, late.mp.m_teamScores[0]);
    EXPECT_EQ(2, late.mp.m_teamScores[1]);
    EXPECT_EQ(3, late.mp.GetPlayer(0)->m_kills);
    EXPECT_EQ(5, late.mp.GetPlayer(2)->m_deaths);
    EXPECT_EQ(777, late.mp.GetPlayer(2)->m_xp);
    EXPECT_TRUE(late.mp.GetPlayer(2)->m_frozen);
    EXPECT_TRUE(late.mp.GetPlayer(2)->m_wasFrozen);
    EXPECT_EQ(2, late.mp.GetPlayer(2)->m_killStreak);
    EXPECT_EQ(3, late.mp.GetPlayer(2)->m_freezeStreak);
    EXPECT_EQ(4, late.mp.GetPlayer(2)->m_unfreezeStreak);
    EXPECT_TRUE(late.mp.m_firstBlood) << "a kill was made: no second first blood";
    EXPECT_STREQ("two", late.mp.GetSlot(2).name);
    EXPECT_FALSE(late.mp.MP_IsPlayerAssigned(5)) << "reserved ids stay unassigned";
    EXPECT_FALSE(late.mp.GetPlayer(5)->m_enabled) << "and a player of such a slot is removed";
    EXPECT_EQ(MP_MESSAGE_REQUEST_MP_POWERUP_SNAPSHOT,
              late.mp.GetCommandsPacket().getMessageBody()[GenericDataPacket::HEADER_SIZE]);
}

TEST(MpManagerPeers, SkinsOutsideTheLevelsListAreNotApplied)
{
    std::unique_ptr<CLevelsManager> levels(CLevelsManager::Singleton ? nullptr : new CLevelsManager());
    CComponentSkin_Config skins;
    skins.m_skins.resize(12);
    CLevelsManager::Singleton->LoadSkin(nullptr, nullptr, &skins);
    struct SCase { int team, skin, expected; };
    const SCase cases[] = {{0, 5, 5}, {0, 11, 11}, {0, 12, -1}, {0, 200, -1}, {1, 200, 2}, {2, 0, 10}};
    SManagerMatch m(false);
    for (const SCase& c : cases)
        EXPECT_EQ(c.expected, m.mp.MP_SkinForTeam(c.team, c.skin)) << c.team << " " << c.skin;
    // A new player announced with skin 200 and no team keeps the skin it had.
    m.mp.GetPlayer(5)->m_skin = 3;
    m.Feed(Message(MP_MESSAGE_NEW_PLAYER, {5, 1, 5, 0, 200, 0, 'x'}), 0);
    EXPECT_TRUE(m.mp.MP_IsPlayerAssigned(5));
    EXPECT_EQ(3, m.mp.GetPlayer(5)->m_skin);
    m.Feed(Message(MP_MESSAGE_NEW_PLAYER, {6, 1, 6, 0, 7, 0, 'y'}), 0);
    EXPECT_EQ(7, m.mp.GetPlayer(6)->m_skin);
    CLevelsManager::Singleton->LoadSkin(nullptr, nullptr, nullptr);
}

// A player announced to a client that has no id of its own yet (no record to copy a render delay
// from) is drawn with the delay the host sent with the start of the game.
TEST(MpManagerPeers, APlayerAnnouncedBeforeTheClientsOwnIdTakesTheStartsRenderDelay)
{
    SManagerMatch m(false);
    m.mp.m_nPlayerIdx = -1;
    m.mp.m_clientRenderDelay = 140;
    m.Feed(Message(MP_MESSAGE_NEW_PLAYER, {3, 1, 3, 0, 0, 0, 'x'}), 0);
    ASSERT_TRUE(m.mp.MP_IsPlayerAssigned(3));
    EXPECT_EQ(140, m.mp.GetPlayer(3)->m_renderDelay);
}

// A client takes the host's announcements as they come: a new player takes its slot and its
// record (team, skin by team, spawn point, the local player's render delay) with a "joined" line;
// the pings reach the slots, this client's own ping to the host the host's slot; the start of the
// game brings the sync state, the random seed and the render delay; a custom text and the end of
// the match are kept for the level; a player who left posts a "left" line under its name before
// its slot goes back to reserved.
TEST(MpManagerPeers, AClientTakesTheHostsAnnouncements)
{
    SManagerMatch m(false);  // local player 1
    auto alone = [](const std::vector<std::uint8_t>& datagram) {
        return std::vector<std::uint8_t>(datagram.begin() + Comms::HEADER_SIZE, datagram.end());
    };
    m.mp.GetPlayer(1)->m_renderDelay = 120;

    MpNewPlayer joined;
    joined.player = 3;
    joined.used = 1;
    joined.device = 3;
    joined.team = 2;
    joined.skin = 5;
    joined.perk = 4;
    std::strcpy(joined.name, "three");
    joined.spawnPoint = 7;
    m.Feed(alone(MpEncodeAlone(joined)), 0);
    const MpManager::SPlayerDetails& slot = m.mp.GetSlot(3);
    EXPECT_EQ(3, int(slot.device));
    EXPECT_EQ(3, int(slot.playerId));
    EXPECT_EQ(2, int(slot.team));
    EXPECT_EQ(10, int(slot.skin)) << "team 2's skin, stored back into the slot";
    EXPECT_EQ(4, int(slot.perk));
    EXPECT_STREQ("three", slot.name);
    const MpPlayer& three = *m.mp.GetPlayer(3);
    EXPECT_EQ(2, three.m_team);
    EXPECT_EQ(7, three.m_spawnPoint);
    EXPECT_EQ(120, three.m_renderDelay) << "the local player's";
    EXPECT_TRUE(three.m_enabled);
    EXPECT_EQ(1, m.mp.GetConnectionMsg(0).kind);
    EXPECT_EQ(3, m.mp.GetConnectionMsg(0).playerId);
    EXPECT_STREQ("three", m.mp.GetConnectionMsg(0).name);

    MpPings pings;
    pings.count = 2;
    pings.devices[0] = 3;
    pings.pings[0] = 40;
    pings.devices[1] = 0;
    pings.pings[1] = 90;  // the host's own ping to itself: this client measures its own
    m.Feed(alone(MpEncodeAlone(pings)), 0);
    EXPECT_EQ(40, int(m.mp.GetSlot(3).ping));
    EXPECT_EQ(m.comms->GetPingValue(0) & 0xFF, int(m.mp.GetSlot(0).ping));
    EXPECT_NE(90, int(m.mp.GetSlot(0).ping));

    const std::uint32_t savedSeed = g_nRandomSeed;
    MpStartGame start;
    start.seed = 0x01020304;
    start.renderDelay = 150;
    m.Feed(alone(MpEncodeAlone(start)), 0);
    EXPECT_EQ(2, m.mp.m_clientSyncState);
    EXPECT_EQ(0x01020304u, g_nRandomSeed);
    EXPECT_EQ(150, m.mp.m_clientRenderDelay);
    g_nRandomSeed = savedSeed;

    MpCustom custom;
    std::strcpy(custom.text, "server restarts soon");
    m.Feed(alone(MpEncodeAlone(custom)), 0);
    EXPECT_STREQ("server restarts soon", m.mp.m_customMessage);
    EXPECT_TRUE(m.mp.m_customShown);
    m.Feed(Message(MP_MESSAGE_END_GAME), 0);
    EXPECT_TRUE(m.mp.m_endGameReceived);

    m.Feed(Message(MP_MESSAGE_PLAYER_QUIT, {3}), 0);
    EXPECT_EQ(2, m.mp.GetConnectionMsg(1).kind);
    EXPECT_EQ(-1, m.mp.GetConnectionMsg(1).playerId);
    EXPECT_STREQ("three", m.mp.GetConnectionMsg(1).name) << "named before the slot is emptied";
    EXPECT_FALSE(m.mp.MP_IsPlayerAssigned(3));
    EXPECT_EQ(3, m.mp.MP_GetFreeSlotForPlayer()) << "reserved again";
    EXPECT_FALSE(m.mp.GetPlayer(3)->m_enabled);
    EXPECT_EQ(0, m.mp.GetDroppedMessages());
}

// A blow is judged against where its target was at the blow's time on the target's shown
// history: between two samples the place is interpolated, past the newest (or before the
// oldest) it is extrapolated for at most 200 ms, and with fewer than two samples it is where
// the target's object stands.
TEST(MpManagerPeers, AClientsMeleeBlowMeetsItsTargetWhereItsHistoryPutsItAtTheBlowsTime)
{
    struct SSample
    {
        float y;
        int dt;  // ms from the blow's time
    };
    struct SCase
    {
        const char* what;
        std::vector<SSample> history;
        bool hit;
    };
    const SCase cases[] = {
        {"600 ahead 100 ms before, at the attacker 20 ms after: 100 ahead at the blow", {{600, -100}, {0, 20}}, true},
        {"at the attacker 100 ms before, 1000 ahead 100 ms after: 500 ahead", {{0, -100}, {1000, 100}}, false},
        {"coming in at 200 per 100 ms, last seen 400 ahead: 200 ahead now", {{600, -200}, {400, -100}}, true},
        {"one sample far ahead: the object's own place decides", {{600, -100}}, true},
        {"exactly at a sample's time", {{600, -100}, {240, 0}, {0, 100}}, true},
        {"coming in at 200 per 100 ms, last seen 2000 ahead a second before: held 200 ms on, 1600 ahead",
         {{2200, -1100}, {2000, -1000}}, false},
        {"moving off at 200 per 100 ms, first seen 2000 ahead a second after: taken back 200 ms, 1600 ahead",
         {{2000, 1000}, {2200, 1100}}, false},
        {"coming in at 200 per 100 ms, last seen 400 ahead 200 ms before: just reached", {{600, -300}, {400, -200}},
         true},
    };
    for (const SCase& c : cases) {
        SManagerMatch m(true);
        MpPlayer& target = *m.mp.GetPlayer(2);
        m.mp.GetPlayer(1)->m_objectPosition = vantry::core::vector3df(0, 0, 0);
        target.m_objectPosition = vantry::core::vector3df(0, 100, 0);
        target.m_renderDelay = 0;
        const std::int32_t now = m.mp.GetMatchTime();
        for (const SSample& s : c.history) {
            PlayerPosition p;
            p.y = s.y;
            p.time = now + s.dt;
            target.m_ownHistory.push_back(p);
        }
        MpMelee blow;
        blow.time = now;
        blow.player = 1;
        blow.strength = 40;
        const std::vector<std::uint8_t> bytes = MpEncodeAlone(blow);
        m.Feed(std::vector<std::uint8_t>(bytes.begin() + GenericDataPacket::HEADER_SIZE, bytes.end()), 1);
        EXPECT_NEAR(c.hit ? 98.0f : 100.0f, target.m_health, 0.001f) << c.what;
    }
}

TEST(MpManagerPeers, AClientsMeleeBlowIsJudgedFromWhereTheHostSawItWithItsFrameClamped)
{
    // Player 1 (device 1) faces +y (forward in the Z-up world) at the origin; player 2 stands a
    // metre ahead of it.
    struct SCase
    {
        const char* what;
        float attackerY;      // where the host saw player 1
        std::uint8_t frameMs; // the blow's frame length as the client sent it
        float health;         // player 2's health after the blow
    };
    const SCase cases[] = {
        {"in reach, a frame of 40 ms: 40 x 50 / 1000", 0.0f, 40, 98.0f},
        {"in reach, a frame of 250 ms: held to 100 ms", 0.0f, 250, 95.0f},
        {"in reach, a frame of 0 ms: at least 1 ms", 0.0f, 0, 99.95f},
        {"seen far away: no blow, wherever the message says it stood", -5000.0f, 40, 100.0f},
    };
    for (const SCase& c : cases) {
        SManagerMatch m(true);
        m.mp.GetPlayer(1)->m_objectPosition = vantry::core::vector3df(0, c.attackerY, 0);
        m.mp.GetPlayer(2)->m_objectPosition = vantry::core::vector3df(0, 100, 0);
        MpMelee blow;
        blow.time = m.mp.GetMatchTime();
        blow.player = 1;
        blow.strength = c.frameMs;  // the position field claims the origin, beside player 2
        const std::vector<std::uint8_t> bytes = MpEncodeAlone(blow);
        m.Feed(std::vector<std::uint8_t>(bytes.begin() + GenericDataPacket::HEADER_SIZE, bytes.end()), 1);
        EXPECT_NEAR(c.health, m.mp.GetPlayer(2)->m_health, 0.001f) << c.what;
    }
}

// The manager's smaller duties: the module's fixed answers, the game-type bytes, Bluetooth
// discovery, the two halves of the connectivity watch, the XP perk and the announced XP, the
// statistics a team change resets, and the level box positions are quantised over.
namespace {

// A host (player 0) with players 0 to 2 on devices 0 to 2, teams 1, 2, 1, each with an
// object and a perks component whose record gives perk 10 the value `xpPerk`; XP values
// 1 to 27 are 100 each.
struct SHelpersHost
{
    explicit SHelpersHost(float xpPerk = 50.0f, int gameType = 1)
    {
        comms = StartCapturingHost(mp);
        mp.m_gameDetails.gameMode = gameType;
        mp.MP_UpdateGameDetails();
        mp.m_matchStartTime = clock.Ms();
        for (std::int32_t& v : xpRecord.m_xp)
            v = 100;
        mp.LoadXPData(&xpRecord);
        perksRecord.m_perkValues[9] = xpPerk;
        for (int id = 0; id < 3; ++id) {
            mp.MP_ModifyPlayerDetailsWithDevice("p", id, id, 0, 0, 0);
            players[id].reset(new CGameObject(100 + id));
            auto* perks = new MPPerksComponent(players[id].get());
            perks->SetTemplate(&perksRecord);
            perks->Load(nullptr);
            players[id]->AddComponent(perks);
            mp.SetPlayerObject(id, players[id].get());
            mp.GetPlayer(id)->m_team = 1 + id % 2;
        }
    }
    ~SHelpersHost()
    {
        for (int id = 0; id < 3; ++id)
            mp.SetPlayerObject(id, nullptr);
    }
    MPPerksComponent* Perks(int id) { return mp.GetPlayer(id)->GetPerks(); }
    // The messages of the commands packet, whole.
    std::vector<std::vector<std::uint8_t>> Commands()
    {
        const GenericDataPacket& p = mp.GetCommandsPacket();
        std::vector<std::vector<std::uint8_t>> out;
        for (int at = GenericDataPacket::HEADER_SIZE; at < p.getPosition();) {
            const std::uint8_t* m = p.getMessageBody() + at;
            const int length = std::min(int(MP_MESSAGES_LENGTHS[m[0]]), p.getPosition() - at);
            out.emplace_back(m, m + length);
            at += int(MP_MESSAGES_LENGTHS[m[0]]);
        }
        return out;
    }

    SFakeClock clock;
    MpManager mp;
    CCapturingComms* comms = nullptr;
    CComponentMPXPGain xpRecord;
    CComponentMPPerks perksRecord;
    std::unique_ptr<CGameObject> players[3];
};

} // namespace

// The menus reset the match's details before they set up a new one: after a played match
// nothing of it is left (local player, sync, clock, ready and in-game marks, slots, connection
// messages, connectivity, team and skin choices, end of match, game flags, team scores, the
// second loadout value, first blood, control state, custom message, forwarded-shot time, the
// last frame's kills and freezes, the positions stamp and the XP upload's last look).
TEST(MpManagerHelpers, ResettingTheGameDetailsLeavesNothingOfThePlayedMatch)
{
    SFakeClock clock;
    SManagerMatch m(true);
    MpManager& mp = m.mp;
    mp.m_defaultSkin = 6;
    mp.m_skinChoice = 2;
    mp.m_teamChoice = 1;
    mp.m_clientSyncState = 2;
    mp.m_matchStartTime = 1234;
    mp.m_readyToStart[2] = true;
    m.Feed(Message(MP_MESSAGE_FINISHEDLOADING), 2);  // device 2's clock sync begins
    ASSERT_EQ(0, mp.GetClockStep(2));
    mp.AddNewConnectionMsg("two", 1, 2);
    mp.m_badConnectivity = true;
    mp.m_endCounter = 3;
    mp.m_quitCountdown = 5;
    mp.m_teamGame = mp.m_flagGame = mp.m_freezeGame = mp.m_fourthGame = true;
    mp.m_endGameReceived = true;
    mp.m_teamScores[0] = 2;
    mp.m_teamScores[1] = 1;
    mp.m_loadout1 = 4;
    mp.m_firstBlood = true;
    mp.m_controlState = 1;
    std::strcpy(mp.m_customMessage, "hello");
    mp.m_customShown = true;
    mp.m_customTime = 900;
    mp.m_lastForwardedShot = 77;
    // The played match's last frame: player 1 had a kill and a freeze; positions went out
    // (the first call stamps); the online XP upload looked, taking the total as sent.
    mp.GetPlayer(1)->m_kills = 1;
    mp.GetPlayer(1)->m_freezes = 1;
    mp.MP_RememberFrameCounts();
    mp.MP_ServerSendPositionsMessage();
    const int connection = m.comms->GetConnectionType();
    m.comms->SetConnectionType(Comms::CONNECTION_ONLINE);
    mp.m_totalXp = 50;
    mp.UploadXp();
    ASSERT_NE(0u, mp.GetXpUploadTime());
    ASSERT_EQ(50, mp.GetLastUploadedXp());
    m.comms->SetConnectionType(connection);
    mp.MP_SendPatchRequest(7);  // the played set-up asked for the online patch
    ASSERT_TRUE(mp.m_waitingForPatch);

    mp.MP_ResetGameDetails();

    EXPECT_FALSE(mp.m_waitingForPatch) << "a patch answering the played set-up is not the new one's";

    EXPECT_EQ(-1, mp.m_nPlayerIdx);
    EXPECT_EQ(0, mp.m_clientSyncState);
    EXPECT_EQ(0u, mp.m_matchStartTime);
    for (int slot = 0; slot < Comms::MAX_DEVICES; ++slot) {
        EXPECT_FALSE(mp.m_readyToStart[slot]) << slot;
        EXPECT_FALSE(mp.m_inGame[slot]) << slot;
        EXPECT_EQ(-1, mp.GetClockStep(slot)) << slot;
    }
    for (int i = 0; i < MpManager::MAX_PLAYERS; ++i) {
        const MpManager::SPlayerDetails& s = mp.GetSlot(i);
        EXPECT_EQ(0, s.used) << i;
        EXPECT_EQ(255, s.device) << i;
        EXPECT_EQ(255, s.playerId) << i;
        EXPECT_EQ(255, s.perk) << i;
        EXPECT_STREQ("", s.name) << i;
    }
    for (int i = 0; i < MpManager::CONNECTION_MESSAGES; ++i) {
        EXPECT_EQ(-1, mp.GetConnectionMsg(i).kind) << i;
        EXPECT_EQ(-1, mp.GetConnectionMsg(i).playerId) << i;
        EXPECT_STREQ("", mp.GetConnectionMsg(i).name) << i;
    }
    EXPECT_FALSE(mp.m_badConnectivity);
    EXPECT_EQ(0, mp.m_teamChoice);
    EXPECT_EQ(-1, mp.m_endCounter);
    EXPECT_EQ(-1, mp.m_quitCountdown);
    EXPECT_EQ(6, mp.m_skinChoice) << "the default skin";
    EXPECT_FALSE(mp.m_teamGame || mp.m_flagGame || mp.m_freezeGame || mp.m_fourthGame);
    EXPECT_FALSE(mp.m_endGameReceived);
    EXPECT_EQ(0, mp.m_teamScores[0]);
    EXPECT_EQ(0, mp.m_teamScores[1]);
    EXPECT_EQ(-1, mp.m_loadout1);
    EXPECT_FALSE(mp.m_firstBlood);
    EXPECT_EQ(0, mp.m_controlState);
    EXPECT_STREQ("", mp.m_customMessage);
    EXPECT_FALSE(mp.m_customShown);
    EXPECT_EQ(0, mp.m_customTime);
    EXPECT_EQ(0u, mp.m_lastForwardedShot);
    EXPECT_EQ(0u, mp.GetXpUploadTime()) << "the next set-up's first look takes its total as sent";
    EXPECT_EQ(0, mp.GetLastUploadedXp());

    // The next match, seated again: player 1's double kill and double freeze of its first
    // frame earn their awards (counted from none, not from the played match's last frame), and
    // its first positions call only stamps, however long ago the played match's went out.
    m.Seat(true);
    mp.GetPlayer(1)->m_kills = 2;
    mp.GetPlayer(1)->m_freezes = 2;
    const int commands = mp.GetCommandsPacket().getPosition();
    mp.MP_UpdateFrameXp(true);
    EXPECT_LT(commands, mp.GetCommandsPacket().getPosition()) << "the double kill's XP message";
    const int afterKills = mp.GetCommandsPacket().getPosition();
    mp.MP_UpdateFrameXp(false);
    EXPECT_LT(afterKills, mp.GetCommandsPacket().getPosition()) << "the double freeze's XP message";
    mp.GetPlayer(0)->m_ownHistory.push_back({5, 6, 7, 900});
    clock.Advance(100);
    const std::size_t sent = m.comms->sent.size();
    mp.MP_InitPositionsMessage();
    mp.MP_ServerSendPositionsMessage();
    EXPECT_EQ(sent, m.comms->sent.size()) << "the first positions call of a match stamps";
}

// An online client reaches the match server its lobby names: a lobby that has named none yet
// (port 0) gives no server, and the caller's address and port are left as they were.
TEST(MpManagerHelpers, NoMatchServerUntilTheLobbyNamesOne)
{
    std::unique_ptr<QorvexManager> own;
    if (QorvexManager::Singleton == nullptr)
        own.reset(new QorvexManager());
    QorvexManager& online = *QorvexManager::Singleton;
    MpManager mp;
    std::string address = "kept";
    int port = 7;
    online.SetLobbySkin(nullptr);
    EXPECT_FALSE(mp.GetMatchServer(address, port)) << "no lobby";
    online.SetLobbySkin(std::unique_ptr<CLobbySkin>(new CLobbySkin()));
    EXPECT_FALSE(mp.GetMatchServer(address, port)) << "a lobby without a match server";
    EXPECT_EQ("kept", address);
    EXPECT_EQ(7, port);
    online.SetLobbySkin(nullptr);
}

TEST(MpManagerHelpers, FixedAnswersAndGameTypeBytes)
{
    EXPECT_EQ(-1, GetPlatform());
    EXPECT_TRUE(IsGameKitAvailable());
    MP_SendLobbyNames();  // nothing to send, nothing to break

    MpManager mp;
    EXPECT_EQ(1, mp.m_gameTypeMark);
    EXPECT_FALSE(mp.IsLobbyConnected());
    mp.SetLobbyConnected(true);
    EXPECT_TRUE(mp.IsLobbyConnected());
    EXPECT_EQ(1, mp.m_gameTypeRecords[4]) << "the fifth game-type byte";
    for (std::uint8_t& b : mp.m_gameTypeRecords)
        b = 7;
    mp.InitGameTypeRecords();
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(0, mp.m_gameTypeRecords[i]) << i;
    EXPECT_FALSE(mp.IsLobbyConnected());
    EXPECT_EQ(1, mp.m_gameTypeMark) << "the mark before them stays";
}

TEST(MpManagerHelpers, BluetoothDiscoveryStartsAFreshTransportThatFindsNoPeer)
{
    SFakeClock clock;
    MpManager mp;
    mp.MP_StartDiscoveryBT(true);
    ASSERT_TRUE(mp.IsMultiplayerGame());
    EXPECT_FALSE(mp.GetComms()->IsConnected());
    // A transport that was connected gives way to a fresh one.
    mp.GetComms()->Connected(0);
    ASSERT_TRUE(mp.GetComms()->IsConnected());
    mp.MP_StartDiscoveryBT(false);
    ASSERT_TRUE(mp.IsMultiplayerGame());
    EXPECT_FALSE(mp.GetComms()->IsConnected()) << "a new transport each time";
    mp.MP_EndCommunication();
    EXPECT_FALSE(mp.IsMultiplayerGame());
}

// Each Bluetooth start writes the match's game details into its new transport, as the Wi-Fi
// starts do.
TEST(MpManagerHelpers, BluetoothStartsWriteTheGameDetails)
{
    for (bool host : {true, false}) {
        SFakeClock clock;
        MpManager mp;
        mp.m_gameDetails.level = 3;
        mp.m_gameDetails.gameMode = 2;
        mp.m_gameDetails.maxPlayers = 6;
        mp.m_skinChoice = 5;
        mp.m_teamChoice = 2;
        mp.m_perkChoice = 4;
        ASSERT_TRUE(host ? mp.MP_StartServerBT() : mp.MP_StartClientBT());
        const std::uint8_t* details = mp.GetComms()->GetGameDetails();
        // Level, players (connected slots and this device), limit, skin, team, perk, game type.
        const int players = mp.GetComms()->GetConnectedDevicesNo() + 1;
        EXPECT_EQ((std::vector<int>{3, players, 6, 5, 2, 4, 2}),
                  (std::vector<int>{details[0], details[1], details[2], details[3], details[4], details[5], details[6]}))
            << host;
        mp.MP_EndCommunication();
    }
}

// A match is local when its transport says so: on the local network or over Bluetooth; online
// it is not, nor without a transport or with one that never started.
TEST(MpManagerHelpers, LocalIsTheTransportsLocalNetworkOrBluetooth)
{
    struct SCase { int type; bool local, online; };
    const SCase cases[] = {{Comms::CONNECTION_LOCAL, true, false},
                           {Comms::CONNECTION_BT, true, false},
                           {Comms::CONNECTION_ONLINE, false, true},
                           {Comms::CONNECTION_NONE, false, false}};
    for (const SCase& c : cases) {
        MpManager mp;
        EXPECT_FALSE(mp.IsLocal());
        std::unique_ptr<CCapturingComms> comms(new CCapturingComms(&mp));
        comms->SetConnectionType(c.type);
        mp.AdoptComms(std::move(comms));
        EXPECT_EQ(c.local, mp.IsLocal()) << c.type;
        EXPECT_EQ(c.online, mp.IsOnline()) << c.type;
    }
}

TEST(MpConnectivity, RatingAloneSetsStatesWithoutActing)
{
    struct SCase { int extrapolations, disconnects, fps, state; bool badSince; };
    static const SCase Cases[] = {
        {0, 0, 20, 0, false},
        {20, 0, 20, 0, false},   // as many as frames: not below the rate
        {21, 0, 20, 1, false},   // low
        {0, 21, 20, 2, true},    // bad
        {0, 20, 20, 0, false},   // as many disconnect events as frames: not bad
        {30, 30, 20, 2, true},   // bad wins over low
        {5, 5, 0, 2, true},      // no frames at all
    };
    for (const SCase& c : Cases) {
        SHelpersHost h;
        MpPlayer& p = *h.mp.GetPlayer(1);
        h.clock.Advance(2001);
        p.m_extrapolations = c.extrapolations;
        p.m_disconnectEvents = c.disconnects;
        h.mp.ComputeConnectivityState(c.fps);
        const std::string row = std::to_string(c.extrapolations) + "/" + std::to_string(c.disconnects) + " at " +
                                std::to_string(c.fps);
        EXPECT_EQ(c.state, p.m_connectivityState) << row;
        EXPECT_EQ(c.badSince, p.m_badSince != 0) << row;
        EXPECT_EQ(0, p.m_extrapolations) << row << ": a new window";
        EXPECT_EQ(0, p.m_disconnectEvents) << row;
        EXPECT_EQ(0, h.mp.GetPlayer(0)->m_connectivityState) << row << ": the local player is not rated";
    }

    // Within 2000 ms of the last check nothing is rated; the acting half alone kicks nobody
    // before 10000 ms of bad.
    SHelpersHost h;
    MpPlayer& p = *h.mp.GetPlayer(2);
    h.clock.Advance(2001);
    p.m_disconnectEvents = 40;
    h.mp.ComputeConnectivityState(20);
    ASSERT_EQ(2, p.m_connectivityState);
    h.clock.Advance(2000);
    p.m_disconnectEvents = 0;
    h.mp.ComputeConnectivityState(20);
    EXPECT_EQ(2, p.m_connectivityState) << "2000 ms is not past the window";
    EXPECT_EQ(0, p.m_disconnectEvents) << "counts wait for the next window";
    h.clock.Advance(8001);
    p.m_disconnectEvents = 40;
    h.mp.ComputeConnectivityState(20);  // still bad: a window checked just now
    h.mp.HandleConnectivityState();
    EXPECT_FALSE(h.mp.MP_IsPlayerAssigned(2)) << "bad for more than 10000 ms: kicked";
    EXPECT_TRUE(h.mp.MP_IsPlayerAssigned(1));
    EXPECT_EQ(0, p.m_connectivityState);
    EXPECT_EQ(0u, p.m_badSince);

    // A device that takes id 2 next is rated on its own first window, not on what is left of
    // the kicked player's.
    h.mp.MP_ModifyPlayerDetailsWithDevice("new", 2, 2, 0, 0, 0);
    h.clock.Advance(100);
    p.m_disconnectEvents = 40;
    h.mp.ComputeConnectivityState(20);
    EXPECT_EQ(2, p.m_connectivityState) << "rated at once";
}

// A good window between two bad ones ends the bad spell: the host's 10000 ms before a kick
// count again from the next bad window, and a player who lagged twice is not kicked for both.
TEST(MpConnectivity, AGoodWindowEndsABadSpell)
{
    SHelpersHost h;
    MpPlayer& p = *h.mp.GetPlayer(2);
    for (int disconnects : {40, 0, 40}) {
        h.clock.Advance(2001);
        p.m_disconnectEvents = disconnects;
        h.mp.ComputeConnectivityState(20);
        EXPECT_EQ(disconnects != 0, p.m_badSince != 0) << disconnects;
        EXPECT_EQ(disconnects != 0, p.m_badSince == h.clock.Ms()) << disconnects;
    }
    h.clock.Advance(8000);  // 10001 ms after the first bad window, 8000 after the second
    h.mp.HandleConnectivityState();
    EXPECT_TRUE(h.mp.MP_IsPlayerAssigned(2));
}

TEST(MpProgression, XpPerkRaisesEveryAwardByItsPercent)
{
    struct SCase { float value; bool active; int award, expected; };
    static const SCase Cases[] = {
        {50.0f, true, 100, 150},
        {50.0f, false, 100, 100},
        {25.0f, true, 100, 125},
        {0.0f, true, 100, 100},
        {10.0f, true, 15, 16},   // 16.5: the integer part
    };
    for (const SCase& c : Cases) {
        SHelpersHost h(c.value);
        h.Perks(1)->SetPerk(10, c.active);
        EXPECT_EQ(c.active ? 1.0f + c.value / 100.0f : 1.0f, h.mp.ComputeIncreasedFactorXP(1)) << c.value;
        EXPECT_EQ(c.expected, h.mp.AwardXp(1, c.award)) << c.value << (c.active ? " on" : " off");
        EXPECT_EQ(c.expected, h.mp.GetPlayer(1)->m_xp) << c.value;
    }

    SHelpersHost h;
    h.Perks(2)->SetPerk(13, true);  // another perk does not count
    EXPECT_EQ(1.0f, h.mp.ComputeIncreasedFactorXP(2));
    h.mp.SetPlayerObject(2, nullptr);
    EXPECT_EQ(1.0f, h.mp.ComputeIncreasedFactorXP(2)) << "no object";
    EXPECT_EQ(1.0f, h.mp.ComputeIncreasedFactorXP(3)) << "no perks component";
    EXPECT_EQ(1.0f, h.mp.ComputeIncreasedFactorXP(-1));
    EXPECT_EQ(1.0f, h.mp.ComputeIncreasedFactorXP(10));
}

TEST(MpProgression, MultiKillXpIsAnnouncedWithThePerkAndAppliedByTheClient)
{
    SHelpersHost h;
    h.Perks(1)->SetPerk(10, true);
    h.mp.UpdatePlayerXpMultiKill(3, 1);
    EXPECT_EQ(150, h.mp.GetPlayer(1)->m_xp);
    const std::vector<std::vector<std::uint8_t>> sent = h.Commands();
    ASSERT_EQ(1u, sent.size());
    // Type, player, the shown amount big-endian, the kind (3 kills: kind 1).
    const std::vector<std::uint8_t> expected = {MP_MESSAGE_PLAYER_XP, 1, 0, 0, 0, 150, 1};
    EXPECT_EQ(expected, sent[0]);

    // The client adds the announced amount: the award of its XP table raised by the perk.
    SFakeClock clock;
    MpManager client;
    client.LoadXPData(&h.xpRecord);
    client.LoadPerksData(&h.perksRecord);
    std::unique_ptr<CCapturingComms> c(new CCapturingComms(&client));
    c->StartClient_BT();
    c->Connected(0);
    CCapturingComms* clientComms = c.get();
    client.AdoptComms(std::move(c));
    client.MP_CreatePlayers();
    client.m_nPlayerIdx = 2;
    client.GetPlayer(1)->m_xp = 10;
    ASSERT_TRUE(clientComms->QueuePut(sent[0].data(), std::uint32_t(sent[0].size()), 0));
    client.MP_HandleIncomingMessages();
    EXPECT_EQ(160, client.GetPlayer(1)->m_xp);
}

// A dead player's respawn request, after its wait, brings it back with the perk it asks for
// when the perks table lists it; any other perk gives way to the one it joined with (none here).
TEST(MpProgression, ARespawnRequestsPerkIsOneThePerksTableLists)
{
    struct SCase { int perk; bool active; };
    const SCase cases[] = {{5, true}, {7, false}};
    for (const SCase& c : cases) {
        SHelpersHost h;
        CComponentMPUnlockTablePerks table;
        table.m_entries.resize(2);
        table.m_entries[0].m_id = 3;
        table.m_entries[1].m_id = 5;
        h.mp.LoadUnlockTableData(&table, 4);
        h.mp.ApplyDeath(1, 2);
        h.clock.Advance(MpManager::RESPAWN_REQUEST_WAIT_MS);
        h.mp.MP_ServerHandleRespawnRequest(1, c.perk);
        EXPECT_FALSE(h.mp.GetPlayer(1)->m_dead) << c.perk;
        EXPECT_EQ(c.active, h.Perks(1)->IsPerkActive(c.perk)) << c.perk;
    }
}

TEST(MpProgression, AnnouncedXpThatDoesNotFitIsRefused)
{
    SHelpersHost h;
    EXPECT_TRUE(h.mp.MP_ServerAddPlayerXpMessage(2, 75, 2));
    ASSERT_EQ(1u, h.Commands().size());
    const std::vector<std::uint8_t> expected = {MP_MESSAGE_PLAYER_XP, 2, 0, 0, 0, 75, 2};
    EXPECT_EQ(expected, h.Commands()[0]);
    int written = 1;
    while (h.mp.MP_ServerAddPlayerXpMessage(2, 75, 2))
        ++written;
    EXPECT_GT(written, 100);
    EXPECT_TRUE(h.mp.GetCommandsPacket().isPacketError());
    // Every announcement that fitted is whole; the cut one after them is dropped by receivers.
    const std::vector<std::vector<std::uint8_t>> all = h.Commands();
    ASSERT_GE(all.size(), std::size_t(written));
    for (int i = 0; i < written; ++i)
        ASSERT_EQ(expected, all[std::size_t(i)]) << i;
}

TEST(MpPlayerRecord, StatisticsResetKeepsXpAndFrozenThisRound)
{
    MpPlayer p(3);
    p.m_kills = 4;
    p.m_deaths = 2;
    p.m_killStreak = p.m_freezeStreak = p.m_unfreezeStreak = 3;
    p.m_flagCaptures = p.m_freezes = p.m_unfreezes = 5;
    p.m_unfreezeTimers[7] = 1234;
    p.m_xp = 900;
    p.m_wasFrozen = true;
    p.m_team = 2;
    p.ResetStatistics();
    EXPECT_EQ(0, p.m_kills);
    EXPECT_EQ(0, p.m_deaths);
    EXPECT_EQ(0, p.m_killStreak + p.m_freezeStreak + p.m_unfreezeStreak);
    EXPECT_EQ(0, p.m_flagCaptures + p.m_freezes + p.m_unfreezes);
    EXPECT_EQ(0u, p.m_unfreezeTimers[7]);
    EXPECT_EQ(900, p.m_xp) << "the match XP stays";
    EXPECT_TRUE(p.m_wasFrozen) << "the frozen-this-round mark stays";
    EXPECT_EQ(2, p.m_team);

    p.ResetStats();  // a removed player loses the XP as well
    EXPECT_EQ(0, p.m_xp);
    EXPECT_FALSE(p.m_wasFrozen);
}

TEST(MpRules, ATeamChangeKeepsTheXpEarnedSoFar)
{
    SHelpersHost h(50.0f, 1);  // teams 1, 2, 1
    h.mp.GetPlayer(0)->m_team = 1;
    h.mp.GetPlayer(1)->m_team = 1;
    h.mp.GetPlayer(2)->m_team = 1;
    h.mp.GetPlayer(0)->m_xp = 300;
    h.mp.GetPlayer(0)->m_kills = 2;
    h.mp.UpdateAutoBallanceTeams();
    ASSERT_EQ(2, h.mp.GetPlayer(0)->m_team) << "the lowest id moved over";
    EXPECT_EQ(0, h.mp.GetPlayer(0)->m_kills);
    EXPECT_EQ(300, h.mp.GetPlayer(0)->m_xp);
}

TEST(MpSync, LevelBoxIsTheCollisionWorldsGrownFromTheUnitBox)
{
    SFakeClock clock;
    MpManager mp;
    mp.MP_InitPositionBoundings(nullptr);
    EXPECT_EQ(-1.0f, mp.GetLevelBox().min[0]);
    EXPECT_EQ(1.0f, mp.GetLevelBox().max[2]);

    SCollisionWorld empty;
    mp.MP_InitPositionBoundings(&empty.World());
    EXPECT_EQ(-1.0f, mp.GetLevelBox().min[1]) << "a world without triangles leaves the unit box";
    EXPECT_EQ(1.0f, mp.GetLevelBox().max[1]);

    // A 100 x 100 floor at height 0: its octree cube is (0, 0, 0)-(100, 100, 100).
    SCollisionWorld w;
    navfile::SCollisionRecord floor;
    const vector3df up(0, 0, 1);
    floor.AddQuad(vector3df(0, 0, 0), vector3df(100, 0, 0), vector3df(100, 100, 0), vector3df(0, 100, 0), up, 0);
    w.Add(floor, 1);
    mp.MP_InitPositionBoundings(&w.World());
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(-1.0f, mp.GetLevelBox().min[axis]) << axis << ": the unit box's corner is kept";
        EXPECT_EQ(100.0f, mp.GetLevelBox().max[axis]) << axis;
    }
    // Positions inside travel within one step of 101 / 65535.
    const vector3df at(37.25f, 99.5f, -0.75f);
    const MpShortPos s = mp.GetLevelBox().ToShort(at);
    const vector3df back = mp.GetLevelBox().MP_GetLevelFromShortPos(s.x, s.y, s.z);
    EXPECT_NEAR(at.X, back.X, 101.0f / 65535.0f);
    EXPECT_NEAR(at.Y, back.Y, 101.0f / 65535.0f);
    EXPECT_NEAR(at.Z, back.Z, 101.0f / 65535.0f);
    EXPECT_EQ(0, mp.GetLevelBox().ToShort(vector3df(-1, -1, -1)).x);
    EXPECT_EQ(65535, mp.GetLevelBox().ToShort(vector3df(100, 100, 100)).z);
}

// The host's match rules: the end of a match by time and score (a tie extends it, the end
// message goes out once), melee reach (250 hits, 250.1 misses), deaths, and the freeze round
// XP that needs six players.
namespace {

// Count of messages of a type in the manager's commands packet.
int CommandsOfType(MpManager& mp, int type)
{
    const GenericDataPacket& p = mp.GetCommandsPacket();
    int n = 0;
    for (int at = GenericDataPacket::HEADER_SIZE; at < p.getPosition();) {
        const int t = p.getMessageBody()[at];
        n += t == type ? 1 : 0;
        at += int(MP_MESSAGES_LENGTHS[t]);
    }
    return n;
}

struct SRulesHost
{
    explicit SRulesHost(int players, int gameType = 1)
    {
        comms = StartCapturingHost(mp);
        mp.SetPresenter(&presenter);
        for (int id = 0; id < players; ++id) {
            mp.MP_ModifyPlayerDetailsWithDevice("p", id, id, 0, 0, 0);
            mp.GetPlayer(id)->m_team = 1 + id % 2;
        }
        mp.m_gameDetails.gameMode = gameType;
        mp.MP_UpdateGameDetails();
        mp.MP_ResetClientsReadyToStart();
        mp.m_matchStartTime = clock.Ms();
    }
    int Commands(int type) { return CommandsOfType(mp, type); }
    SFakeClock clock;
    SRecordingPresenter presenter;
    MpManager mp;
    CCapturingComms* comms = nullptr;
};

// A client of a match of that game type, local player 1, players 0 to 2 assigned on teams
// 1, 2, 1.
struct SRulesClient
{
    explicit SRulesClient(int gameType)
    {
        std::unique_ptr<CCapturingComms> c(new CCapturingComms(&mp));
        c->StartClient_BT();
        c->Connected(0);
        comms = c.get();
        mp.AdoptComms(std::move(c));
        mp.SetPresenter(&presenter);
        mp.MP_CreatePlayers();
        mp.m_nPlayerIdx = 1;
        for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
            mp.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
        for (int id = 0; id < 3; ++id) {
            mp.MP_ModifyPlayerDetailsWithDevice("p", id, id, 0, 0, 0);
            mp.GetPlayer(id)->m_team = 1 + id % 2;
        }
        mp.m_gameDetails.gameMode = gameType;
        mp.MP_UpdateGameDetails();
        mp.MP_InitCommandsMessage();
    }
    int Commands(int type) { return CommandsOfType(mp, type); }
    // The host's message, applied as it arrives.
    void Feed(const std::vector<std::uint8_t>& message)
    {
        ASSERT_TRUE(comms->QueuePut(message.data(), std::uint32_t(message.size()), 0));
        mp.MP_HandleIncomingMessages();
    }
    SFakeClock clock;
    SRecordingPresenter presenter;
    MpManager mp;
    CCapturingComms* comms = nullptr;
};

} // namespace

TEST(MpRules, NoLimitsNeverEnd)
{
    SRulesHost h(2, 0);
    h.mp.GetPlayer(1)->m_kills = 1000;
    h.clock.Advance(100u * 60000u);
    EXPECT_FALSE(h.mp.MP_CheckEndGame());
}

TEST(MpRules, TiedTeamsAtTimeOutExtendThenEndOnce)
{
    SRulesHost h(4, 1);
    h.mp.m_gameDetails.timeLimit = 5;
    h.mp.m_teamScores[0] = 3;
    h.mp.m_teamScores[1] = 3;
    h.clock.Advance(5u * 60000u);
    EXPECT_FALSE(h.mp.MP_CheckEndGame()) << "exactly at the limit is not past it";
    EXPECT_EQ(5, h.mp.m_gameDetails.timeLimit) << "so it is not extended either";
    EXPECT_EQ(0, h.Commands(MP_MESSAGE_INCREASE_TIME));
    h.clock.Advance(1);
    EXPECT_FALSE(h.mp.MP_CheckEndGame()) << "3:3 extends";
    EXPECT_EQ(8, h.mp.m_gameDetails.timeLimit);
    EXPECT_EQ(1, h.Commands(MP_MESSAGE_INCREASE_TIME));
    h.clock.Advance(3u * 60000u + 1);
    h.mp.m_teamScores[0] = 4;
    EXPECT_TRUE(h.mp.MP_CheckEndGame()) << "4:3 ends";
    EXPECT_TRUE(h.mp.MP_CheckEndGame());
    EXPECT_TRUE(h.mp.MP_CheckEndGame());
    EXPECT_EQ(1, h.Commands(MP_MESSAGE_END_GAME)) << "the end goes out once";
}

TEST(MpRules, FreeForAllEndsAtTheScoreLimit)
{
    SRulesHost h(3, 0);
    h.mp.m_gameDetails.fragLimit = 10;
    h.mp.GetPlayer(2)->m_kills = 9;
    EXPECT_FALSE(h.mp.MP_CheckEndGame());
    h.mp.ApplyDeath(1, 2);
    EXPECT_EQ(10, h.mp.GetPlayer(2)->m_kills);
    EXPECT_EQ(1, h.mp.GetPlayer(1)->m_deaths);
    EXPECT_TRUE(h.mp.MP_CheckEndGame());

    // A team game ends when either team's score reaches the limit.
    for (int team : {0, 1}) {
        SRulesHost t(4, 1);
        t.mp.m_gameDetails.fragLimit = 5;
        t.mp.m_teamScores[team] = 4;
        EXPECT_FALSE(t.mp.MP_CheckEndGame()) << team;
        t.mp.m_teamScores[team] = 5;
        EXPECT_TRUE(t.mp.MP_CheckEndGame()) << team;
    }
}

// A death: the victim's kill streak ends; its killer's team scores in a team game without flags
// or freeze only; the host's announcement removes the victim's mines.
TEST(MpRules, ADeathEndsTheStreakScoresByModeAndTakesTheMines)
{
    struct SCase { int gameType; int teamScore; };
    const SCase cases[] = {{1, 1}, {2, 0}, {3, 0}};
    for (const SCase& c : cases) {
        SRulesHost h(3, c.gameType);  // 0 and 2 on team 1, 1 on team 2
        h.mp.GetPlayer(1)->m_killStreak = 3;
        h.mp.ApplyDeath(1, 0);
        EXPECT_EQ(0, h.mp.GetPlayer(1)->m_killStreak) << c.gameType;
        EXPECT_EQ(c.teamScore, h.mp.m_teamScores[0]) << c.gameType;
        struct SHeard : IEventRecv
        {
            void onEvent(const IEvent* event, const EventManager*) override
            {
                removed.push_back(static_cast<const EvRemoveMinesMp*>(event)->m_playerId);
            }
            std::vector<int> removed;
        } heard;
        GlobalEventManager bus;
        bus.attach(EvRemoveMinesMp::TYPE, &heard);
        bus.UpdateEvents(0);
        h.mp.MP_ServerAddDeadMessage(1, 0, 0, false, 0);
        EXPECT_EQ(1, h.Commands(MP_MESSAGE_REMOVE_MINES)) << c.gameType;
        EXPECT_EQ(std::vector<int>{1}, heard.removed) << c.gameType << ": the mines on the host go at once";
        bus.detach(EvRemoveMinesMp::TYPE, &heard);
        bus.UpdateEvents(0);
    }
}

TEST(MpRules, MeleeReachesExactly250)
{
    struct SCase { float distance; bool hit; };
    const SCase cases[] = {{250.0f, true}, {250.1f, false}, {10.0f, true}};
    for (const SCase& c : cases) {
        SRulesHost h(2, 0);
        MpPlayer& a = *h.mp.GetPlayer(0);
        MpPlayer& t = *h.mp.GetPlayer(1);
        a.m_objectPosition = vantry::core::vector3df(0, 0, 0);
        a.m_facing = vantry::core::vector3df(0, 1, 0);  // the world is Z-up: forward is +Y
        t.m_objectPosition = vantry::core::vector3df(0, c.distance, 0);
        t.m_health = 100.0f;
        EXPECT_EQ(c.hit, h.mp.MeleeDamageMp(50, 1000, 0, a.m_objectPosition, 0)) << c.distance;
        EXPECT_FLOAT_EQ(c.hit ? 50.0f : 100.0f, t.m_health) << c.distance;
        EXPECT_EQ(c.hit ? 1 : 0, h.Commands(MP_MESSAGE_DAMAGE)) << c.distance;
    }
}

// In a freeze game a blow stops at the first player it freezes: another enemy within its reach
// (after it in id order) keeps its health, and only one freeze and one hurt go out.
TEST(MpRules, AMeleeBlowThatFreezesEndsThere)
{
    SRulesHost h(4, 3);  // freeze game: 0 and 2 on team 1, 1 and 3 on team 2
    MpPlayer& a = *h.mp.GetPlayer(0);
    a.m_objectPosition = vantry::core::vector3df(0, 0, 0);
    a.m_facing = vantry::core::vector3df(0, 1, 0);
    MpPlayer& first = *h.mp.GetPlayer(1);
    MpPlayer& second = *h.mp.GetPlayer(3);
    first.m_objectPosition = vantry::core::vector3df(0, 100, 0);
    second.m_objectPosition = vantry::core::vector3df(0, 150, 0);
    first.m_health = second.m_health = 10.0f;
    EXPECT_TRUE(h.mp.MeleeDamageMp(50, 1000, 0, a.m_objectPosition, 0));
    EXPECT_TRUE(first.m_frozen);
    EXPECT_FALSE(second.m_frozen);
    EXPECT_FLOAT_EQ(10.0f, second.m_health) << "the blow ended with the first freeze";
    EXPECT_EQ(1, h.Commands(MP_MESSAGE_FREEZE));
    EXPECT_EQ(1, h.Commands(MP_MESSAGE_DAMAGE));
    EXPECT_EQ(1, a.m_freezes);
}

// The double-damage power-up doubles a blow while its time runs, as it doubles every shot; the
// time the power-up leaves below 0 when it runs out doubles nothing.
TEST(MpRules, MeleeOfAnAttackerWithDoubleDamageHitsTwiceAsHard)
{
    struct SCase { std::int32_t doubleDamageTime; float health; };
    const SCase cases[] = {{0, 80.0f}, {5000, 60.0f}, {1, 60.0f}, {-16, 80.0f}};
    for (const SCase& c : cases) {
        SRulesHost h(2, 0);
        MpPlayer& a = *h.mp.GetPlayer(0);
        MpPlayer& t = *h.mp.GetPlayer(1);
        a.m_facing = vantry::core::vector3df(0, 1, 0);
        a.m_doubleDamageTime = c.doubleDamageTime;  // as the power-up's consumption leaves it
        t.m_objectPosition = vantry::core::vector3df(0, 100, 0);
        t.m_health = 100.0f;
        EXPECT_TRUE(h.mp.MeleeDamageMp(50, 400, 0, a.m_objectPosition, 0)) << c.doubleDamageTime;
        EXPECT_FLOAT_EQ(c.health, t.m_health) << c.doubleDamageTime;
    }
}

// The host's respawn announcement resets the player's power-ups and stamps the match time.
TEST(MpRules, ARespawnAnnouncementTakesThePowerUpsAndStampsTheTime)
{
    SRulesHost h(2, 0);
    h.clock.Advance(4321);
    h.mp.GetPlayer(1)->m_doubleDamageTime = 500;
    ASSERT_TRUE(h.mp.MP_ServerAddRespawnMessageFor(1, 3));
    EXPECT_EQ(0, h.mp.GetPlayer(1)->m_doubleDamageTime);
    const GenericDataPacket& p = h.mp.GetCommandsPacket();
    const std::uint8_t* m = p.getMessageBody() + GenericDataPacket::HEADER_SIZE;
    ASSERT_EQ(MP_MESSAGE_RESPAWN, int(m[0]));
    EXPECT_EQ(4321, (m[1] << 24) | (m[2] << 16) | (m[3] << 8) | m[4]);
    EXPECT_EQ(1, int(m[5]));
    EXPECT_EQ(3, (m[6] << 24) | (m[7] << 16) | (m[8] << 8) | m[9]);
}

// With friendly fire on a blow hurts a team mate, except in a freeze game.
TEST(MpRules, FriendlyFireBlowsHurtTeamMatesOutsideFreezeGames)
{
    for (int gameType : {1, 3}) {
        SRulesHost h(3, gameType);  // 0 and 2 on team 1, 1 on team 2
        h.mp.m_gameDetails.friendlyFire = true;
        MpPlayer& a = *h.mp.GetPlayer(0);
        a.m_facing = vantry::core::vector3df(0, 1, 0);
        h.mp.GetPlayer(2)->m_objectPosition = vantry::core::vector3df(0, 50, 0);
        h.mp.GetPlayer(2)->m_health = 100.0f;
        h.mp.GetPlayer(1)->m_objectPosition = vantry::core::vector3df(0, 5000, 0);  // out of reach
        EXPECT_EQ(gameType == 1, h.mp.MeleeDamageMp(50, 1000, 0, a.m_objectPosition, 0)) << gameType;
        EXPECT_FLOAT_EQ(gameType == 1 ? 50.0f : 100.0f, h.mp.GetPlayer(2)->m_health) << gameType;
    }
}

TEST(MpRules, MeleeBehindOrOnOwnTeamMissesAndAKillIsAnnounced)
{
    SRulesHost h(3, 1);  // team game: 0 and 2 on team 1, 1 on team 2
    MpPlayer& a = *h.mp.GetPlayer(0);
    a.m_facing = vantry::core::vector3df(0, 1, 0);
    h.mp.GetPlayer(2)->m_objectPosition = vantry::core::vector3df(0, 50, 0);  // team mate
    h.mp.GetPlayer(1)->m_objectPosition = vantry::core::vector3df(0, -50, 0);  // behind
    EXPECT_FALSE(h.mp.MeleeDamageMp(50, 1000, 0, a.m_objectPosition, 0));
    h.mp.GetPlayer(1)->m_objectPosition = vantry::core::vector3df(0, 0, 50);  // overhead: no horizontal direction
    EXPECT_FALSE(h.mp.MeleeDamageMp(50, 1000, 0, a.m_objectPosition, 0));
    h.mp.GetPlayer(1)->m_objectPosition = vantry::core::vector3df(0, 50, 0);
    h.mp.GetPlayer(1)->m_health = 10.0f;
    EXPECT_TRUE(h.mp.MeleeDamageMp(50, 1000, 0, a.m_objectPosition, 0));
    EXPECT_EQ(1, h.Commands(MP_MESSAGE_DEAD));
    const GenericDataPacket& commands = h.mp.GetCommandsPacket();
    for (int at = GenericDataPacket::HEADER_SIZE; at < commands.getPosition();) {
        const std::uint8_t* m = commands.getMessageBody() + at;
        if (m[0] == MP_MESSAGE_DEAD) {
            EXPECT_EQ(7, int(m[6])) << "a blow's kill names cause 7";
        }
        at += int(MP_MESSAGES_LENGTHS[m[0]]);
    }
    EXPECT_EQ(1, a.m_kills);
    EXPECT_EQ(1, h.mp.m_teamScores[0]);
}

namespace {

// Players 0 (the host) and 1 of a free-for-all with bodies: each object has health 100 and a
// perks component; player 1's device is connected on slot 1.
struct SBodiesHost : SRulesHost
{
    explicit SBodiesHost(int gameType = 0) : SRulesHost(2, gameType)
    {
        comms->AddConnected("one", 40001);
        perksRecord.m_perkValues[2] = 20.0f;   // value 3: strength +20 %
        perksRecord.m_perkValues[18] = 100.0f; // value 19: melee +100 %
        for (int id = 0; id < 2; ++id) {
            bodies[id].reset(new CGameObject(100 + id));
            auto* health = new CHealthComponent(bodies[id].get());
            health->SetMaxHealth(100.0f);
            health->ResetComponent();
            bodies[id]->AddComponent(health);
            auto* perks = new MPPerksComponent(bodies[id].get());
            perks->SetTemplate(&perksRecord);
            perks->Load(nullptr);
            bodies[id]->AddComponent(perks);
            mp.SetPlayerObject(id, bodies[id].get());
        }
    }
    ~SBodiesHost()
    {
        for (int id = 0; id < 2; ++id)
            mp.SetPlayerObject(id, nullptr);
    }
    // Player 1's device reports a blow of the given frame length.
    void Melee(int strength)
    {
        std::vector<std::uint8_t> m = Message(MP_MESSAGE_MELEE, {0, 0, 0, 0, 1});
        m.back() = std::uint8_t(strength);
        ASSERT_TRUE(comms->QueuePut(m.data(), std::uint32_t(m.size()), 1));
        mp.MP_HandleIncomingMessages();
    }
    // The strength field of the last damage message.
    int LastDamageStrength()
    {
        const GenericDataPacket& p = mp.GetCommandsPacket();
        int strength = -1;
        for (int at = GenericDataPacket::HEADER_SIZE; at < p.getPosition();) {
            const std::uint8_t* m = p.getMessageBody() + at;
            if (m[0] == MP_MESSAGE_DAMAGE)
                strength = m[3];
            at += int(MP_MESSAGES_LENGTHS[m[0]]);
        }
        return strength;
    }
    CComponentMPPerks perksRecord;
    std::unique_ptr<CGameObject> bodies[2];
};

} // namespace

// A client's blow, judged by the host from the bodies as they stand: the attacker's body faces
// along its forward axis turned by its yaw in the horizontal plane, the host's own body is
// where it stands, the damage goes to the victim's object, and the perks strengthen it.
TEST(MpRules, MeleeFromAClientStrikesWhereItsBodyFaces)
{
    struct SBlowCase { float yaw; vantry::core::vector3df victimAt; bool hit; const char* what; };
    static const SBlowCase Cases[] = {
        {0.0f, {0.0f, 100.0f, 0.0f}, true, "unturned: forward is +Y"},
        {0.0f, {0.0f, -100.0f, 0.0f}, false, "behind"},
        {0.0f, {0.0f, 0.1f, 240.0f}, true, "above, just in front: the height is no facing"},
        {90.0f, {-100.0f, 0.0f, 0.0f}, true, "turned a quarter: forward is -X"},
        {90.0f, {0.0f, 100.0f, 0.0f}, false, "turned away from +Y"},
        {180.0f, {0.0f, -100.0f, 0.0f}, true, "turned round"},
    };
    for (const SBlowCase& c : Cases) {
        SBodiesHost h;
        h.bodies[1]->SetPosition(vantry::core::vector3df(1000.0f, 1000.0f, 0.0f));
        h.bodies[1]->SetRotation(vantry::core::vector3df(0.0f, 0.0f, c.yaw));
        h.bodies[0]->SetPosition(vantry::core::vector3df(1000.0f, 1000.0f, 0.0f) + c.victimAt);
        h.Melee(100);  // 100 x 50 x 0.001 = 5 points
        EXPECT_FLOAT_EQ(c.hit ? 95.0f : 100.0f, h.bodies[0]->GetHealth()) << c.what;
        EXPECT_EQ(c.hit ? 1 : 0, h.Commands(MP_MESSAGE_DAMAGE)) << c.what;
    }

    // Perk 3 gives x 1.2, perk 15 x 2 more; the strength field carries x 5 of it.
    struct SPerkCase { int perk3, perk15, strength; };
    static const SPerkCase Perks[] = {{0, 0, 5}, {1, 0, 6}, {0, 1, 10}, {1, 1, 12}};
    for (const SPerkCase& c : Perks) {
        SBodiesHost h;
        h.bodies[0]->SetPosition(vantry::core::vector3df(0.0f, 50.0f, 0.0f));
        auto* perks = dynamic_cast<MPPerksComponent*>(h.bodies[1]->GetComponent(MPPerksComponent::TYPE));
        perks->SetPerk(3, c.perk3 != 0);
        perks->SetPerk(15, c.perk15 != 0);
        h.Melee(100);
        EXPECT_EQ(c.strength, h.LastDamageStrength()) << c.perk3 << c.perk15;
    }

    // The blow that empties the host's health kills it, announced as a melee kill (cause 7).
    SBodiesHost h;
    h.bodies[0]->SetPosition(vantry::core::vector3df(0.0f, 50.0f, 0.0f));
    h.bodies[0]->SetHealth(4.0f);
    h.Melee(100);
    EXPECT_TRUE(h.bodies[0]->IsDead());
    ASSERT_EQ(1, h.Commands(MP_MESSAGE_DEAD));
    EXPECT_EQ(1, h.mp.GetPlayer(1)->m_kills);
    EXPECT_EQ(1, h.mp.GetPlayer(0)->m_deaths);
    h.Melee(100);
    EXPECT_EQ(1, h.Commands(MP_MESSAGE_DEAD)) << "the dead are not struck again";
}

// A device that hears of another player's health pack heals that player's body as the healer's
// own device did: 25 points, raised by the percent of perk 15 (the record's value 16, not value
// 15) when that player has the perk, and never above the maximum. The host hears it from the
// healer's device; a client hears it relayed by the host.
TEST(MpRules, AHealthPackHeardFromAnotherDeviceCountsThatPlayersPerk)
{
    struct SCase { bool host; bool perk; float before, after; };
    static const SCase Cases[] = {
        {true, false, 50.0f, 75.0f},
        {true, true, 50.0f, 85.0f},  // 25 x 1.4
        {true, true, 90.0f, 100.0f},
        {false, false, 50.0f, 75.0f},
        {false, true, 50.0f, 85.0f},
        {false, true, 90.0f, 100.0f},
    };
    for (const SCase& c : Cases) {
        CComponentMPPerks values;
        values.m_perkValues[MPPerksComponent::PERK_HEALTH_PACK_VALUE - 1] = 40.0f;
        values.m_perkValues[15 - 1] = 5.0f;  // perk 14's, not the health pack's
        CGameObject body(102);
        auto* health = new CHealthComponent(&body);
        health->SetMaxHealth(100.0f);
        health->ResetComponent();
        body.AddComponent(health);
        auto* perks = new MPPerksComponent(&body);
        perks->SetTemplate(&values);
        perks->Load(nullptr);
        body.AddComponent(perks);
        perks->SetPerk(MPPerksComponent::PERK_HEALTH_PACK, c.perk);
        health->SetHealth(c.before);
        const char* where = c.host ? "host" : "client";
        if (c.host) {
            SBodiesHost h;
            h.mp.SetPlayerObject(1, &body);
            const std::vector<std::uint8_t> m = Message(MP_MESSAGE_HEALTH_PACK, {1});
            ASSERT_TRUE(h.comms->QueuePut(m.data(), std::uint32_t(m.size()), 1));
            h.mp.MP_HandleIncomingMessages();
            EXPECT_EQ(0, h.mp.GetDroppedMessages()) << where;
            h.mp.SetPlayerObject(1, nullptr);
        } else {
            SRulesClient cl(0);
            cl.mp.SetPlayerObject(2, &body);
            cl.Feed(Message(MP_MESSAGE_HEALTH_PACK, {2}));
            EXPECT_EQ(0, cl.mp.GetDroppedMessages()) << where;
            cl.mp.SetPlayerObject(2, nullptr);
        }
        EXPECT_FLOAT_EQ(c.after, health->GetHealth()) << where << (c.perk ? " with" : " without") << " the perk from "
                                                      << c.before;
    }
}

// A frozen player neither moves nor fights: the host takes no blow reported for it, until it
// is freed.
TEST(MpRules, AFrozenAttackerStrikesNobody)
{
    SBodiesHost h(3);
    h.bodies[0]->SetPosition(vantry::core::vector3df(0.0f, 50.0f, 0.0f));
    ASSERT_TRUE(h.mp.MP_ServerAddFreezeMessage(1, 0, true));
    h.Melee(100);
    EXPECT_FLOAT_EQ(100.0f, h.bodies[0]->GetHealth());
    EXPECT_EQ(0, h.Commands(MP_MESSAGE_DAMAGE));
    ASSERT_TRUE(h.mp.MP_ServerAddFreezeMessage(1, 0, false));
    h.Melee(100);
    EXPECT_FLOAT_EQ(95.0f, h.bodies[0]->GetHealth()) << "freed, it strikes again";
    EXPECT_EQ(1, h.Commands(MP_MESSAGE_DAMAGE));
}

// A damage message carries whole points. A blow of a frame under 20 ms is less than one: what
// the host took and the messages did not carry goes with the next blow, so the victim's own
// device, which takes the messages' points, ends where the host's judgement left it.
TEST(MpRules, ShortFrameBlowsReachTheVictimsDeviceWhole)
{
    struct SFrameCase { int frameMs, blows; float hostHealth; int carried; };
    static const SFrameCase Cases[] = {
        {19, 10, 90.5f, 9},   // 0.95 a blow
        {10, 10, 95.0f, 5},   // 0.5 a blow
        {50, 4, 90.0f, 10},   // 2.5 a blow
        {100, 3, 85.0f, 15},  // whole points
    };
    for (const SFrameCase& c : Cases) {
        SBodiesHost h;
        h.bodies[0]->SetPosition(vantry::core::vector3df(0.0f, 50.0f, 0.0f));
        for (int i = 0; i < c.blows; ++i)
            h.Melee(c.frameMs);
        EXPECT_NEAR(c.hostHealth, h.bodies[0]->GetHealth(), 1e-4f) << c.frameMs;
        int carried = 0;
        const GenericDataPacket& p = h.mp.GetCommandsPacket();
        for (int at = GenericDataPacket::HEADER_SIZE; at < p.getPosition();) {
            const std::uint8_t* m = p.getMessageBody() + at;
            if (m[0] == MP_MESSAGE_DAMAGE)
                carried += m[2];
            at += int(MP_MESSAGES_LENGTHS[m[0]]);
        }
        EXPECT_EQ(c.carried, carried) << c.frameMs << " ms frames";
        EXPECT_EQ(c.blows, h.Commands(MP_MESSAGE_DAMAGE)) << "every blow is announced";
    }
}

TEST(MpRules, FreezeRoundXpNeedsSixPlayers)
{
    for (int players : {5, 6}) {
        SRulesHost h(players, 3);
        CComponentMPXPGain xp;
        xp.m_xp[23] = 100;  // value 24: round won
        xp.m_xp[26] = 7;    // value 27: won without being frozen
        h.mp.LoadXPData(&xp);
        for (int id = 0; id < players; ++id)
            if (h.mp.GetPlayer(id)->m_team == 2)
                h.mp.GetPlayer(id)->m_frozen = true;
        h.mp.GetPlayer(2)->m_wasFrozen = true;
        EXPECT_EQ(1, h.mp.MP_ServerUpdateFreezeRound()) << players;
        const int expected = players >= 6 ? 107 : 0;
        EXPECT_EQ(expected, h.mp.GetPlayer(0)->m_xp) << players;
        EXPECT_EQ(players >= 6 ? 100 : 0, h.mp.GetPlayer(2)->m_xp) << players;
        EXPECT_EQ(0, h.mp.GetPlayer(1)->m_xp) << players;
        EXPECT_FALSE(h.mp.GetPlayer(1)->m_frozen);
        EXPECT_EQ(1, h.mp.m_teamScores[0]);
        EXPECT_EQ(1, h.Commands(MP_MESSAGE_UNFREEZE_ALL));
    }
}

// The end of a freeze round on the host: the winners' XP messages (and the unstoppable voice
// for a winner never frozen), everybody freed with full health, the round on the feed.
TEST(MpRules, AFreezeRoundWonFreesEveryoneAndShowsTheRoundAndItsXp)
{
    SRulesHost h(6, 3);  // 0, 2, 4 on team 1; 1, 3, 5 on team 2
    CComponentMPXPGain xp;
    xp.m_xp[23] = 100;
    xp.m_xp[26] = 7;
    h.mp.LoadXPData(&xp);
    CGameObject body(101);
    auto* health = new CHealthComponent(&body);
    health->SetMaxHealth(100.0f);
    health->ResetComponent();
    body.AddComponent(health);
    h.mp.SetPlayerObject(1, &body);
    for (int id : {1, 3, 5})
        ASSERT_TRUE(h.mp.MP_ServerAddFreezeMessage(id, 0, true));
    EXPECT_TRUE(health->IsMatchDead()) << "frozen by its health too";
    EXPECT_EQ((std::vector<std::string>{"711/0", "713/0", "714/0"}), h.presenter.xp) << "a freeze streak of three";
    EXPECT_EQ((std::vector<std::string>{"vfx_mp_double_freeze.wav", "vfx_mp_triple_freeze.wav"}), h.presenter.voices);
    h.presenter.messages.clear();
    h.presenter.voices.clear();
    h.presenter.xp.clear();
    EXPECT_EQ(1, h.mp.MP_ServerUpdateFreezedPlayers());
    EXPECT_EQ((std::vector<std::string>{"723/100", "722/7"}), h.presenter.xp);
    EXPECT_EQ((std::vector<std::string>{"vfx_mp_unstoppable.wav"}), h.presenter.voices);
    EXPECT_EQ((std::vector<std::string>{"10/10/1"}), h.presenter.messages) << "the round won by team 1";
    EXPECT_FALSE(health->IsMatchDead());
    EXPECT_FLOAT_EQ(100.0f, body.GetHealth());
    EXPECT_FALSE(h.mp.GetPlayer(1)->m_frozen);
    h.mp.SetPlayerObject(1, nullptr);

    // A side with no player loses no round: with everyone on team 2 and none frozen, nobody
    // has won.
    SRulesHost one(2, 3);
    one.mp.GetPlayer(0)->m_team = 2;
    EXPECT_EQ(0, one.mp.MP_ServerUpdateFreezedPlayers());
    EXPECT_EQ(0, one.mp.m_teamScores[0] + one.mp.m_teamScores[1]);

    // A player frozen by itself (a level script's damage) counts no freeze for itself.
    ASSERT_TRUE(one.mp.MP_ServerAddFreezeMessage(1, 1, true));
    EXPECT_TRUE(one.mp.GetPlayer(1)->m_frozen);
    EXPECT_EQ(0, one.mp.GetPlayer(1)->m_freezes);
    EXPECT_EQ(0, one.mp.GetPlayer(1)->m_freezeStreak);
}

// The local player's awards show their XP messages, and its streaks are called out once the
// match's first blood was; the host's multi-kill award reaches the client's HUD by its message.
TEST(MpRules, AwardsShowTheirXpMessagesAndStreakVoices)
{
    SRulesClient c(0);  // local player 1
    CComponentMPXPGain xp;
    for (int n = 0; n < 27; ++n)
        xp.m_xp[n] = n + 1;  // value n is n
    c.mp.LoadXPData(&xp);
    for (int kill = 0; kill < 6; ++kill)
        c.Feed(Message(MP_MESSAGE_DEAD, {std::uint8_t(kill % 2 == 0 ? 0 : 2), 1, 0, 0, 0, 0}));
    EXPECT_EQ((std::vector<std::string>{"699/1", "701/4", "702/5", "703/6", "704/7", "704/7"}), c.presenter.xp);
    EXPECT_EQ((std::vector<std::string>{"vfx_mp_first_blood.wav", "vfx_mp_double_kill.wav", "vfx_mp_triple_kill.wav",
                                        "vfx_mp_multi_kill.wav", "vfx_mp_godlike.wav"}),
              c.presenter.voices)
        << "the first kill is first blood; the sixth has no voice of its own";

    c.presenter.xp.clear();
    c.presenter.voices.clear();
    // The second multi-kill award is value 8 of the table.
    c.Feed(Message(MP_MESSAGE_PLAYER_XP, {1, 0, 0, 0, 8, 1}));
    c.Feed(Message(MP_MESSAGE_PLAYER_XP, {2, 0, 0, 0, 8, 1}));
    EXPECT_EQ((std::vector<std::string>{"706/8"}), c.presenter.xp) << "the local player's only";
    EXPECT_EQ((std::vector<std::string>{"vfx_mp_monsterkill.wav"}), c.presenter.voices);
    EXPECT_EQ(8, c.mp.GetPlayer(2)->m_xp);
    c.Feed(Message(MP_MESSAGE_PLAYER_XP, {2, 0x7F, 0xFF, 0xFF, 0xFF, 0}));
    EXPECT_EQ(8 + 7, c.mp.GetPlayer(2)->m_xp) << "a host's amount is held to what the award gives";
}

// The host's multi-kill or multi-freeze award reaches the client's own player with the line and
// voice of its game: a freeze game's is a multi-freeze.
TEST(MpRules, AHostsMultiAwardShowsAsItsGamesKind)
{
    struct SCase { int gameType; std::uint8_t amount; const char* shown; const char* voice; };
    const SCase cases[] = {{0, 8, "706/8", "vfx_mp_monsterkill.wav"},
                           {3, 19, "717/19", "vfx_mp_combo_freeze.wav"}};
    for (const SCase& k : cases) {
        SRulesClient c(k.gameType);  // local player 1
        CComponentMPXPGain xp;
        for (int n = 0; n < 27; ++n)
            xp.m_xp[n] = n + 1;  // value n is n
        c.mp.LoadXPData(&xp);
        // The kill (a freeze in a freeze game) of player 2 the award follows.
        c.Feed(k.gameType == 3 ? Message(MP_MESSAGE_FREEZE, {2, 1, 1}) : Message(MP_MESSAGE_DEAD, {2, 1, 0, 1, 0, 0}));
        c.presenter.xp.clear();
        c.presenter.voices.clear();
        c.Feed(Message(MP_MESSAGE_PLAYER_XP, {1, 0, 0, 0, k.amount, 1}));
        EXPECT_EQ((std::vector<std::string>{k.shown}), c.presenter.xp) << "game type " << k.gameType;
        EXPECT_EQ((std::vector<std::string>{k.voice}), c.presenter.voices) << "game type " << k.gameType;
    }
}

// A client's own player frozen and freed by the host's messages, and at the end of a round it
// lost: freed, it asks the host to place it again.
TEST(MpRules, AClientsFreedPlayerAsksForItsRespawn)
{
    SRulesClient c(3);  // local player 1 on team 2
    c.Feed(Message(MP_MESSAGE_FREEZE, {1, 0, 1}));
    EXPECT_TRUE(c.mp.GetPlayer(1)->m_frozen);
    EXPECT_EQ(0, c.Commands(MP_MESSAGE_REQUEST_RESPAWN));
    c.Feed(Message(MP_MESSAGE_FREEZE, {1, 2, 0}));
    EXPECT_FALSE(c.mp.GetPlayer(1)->m_frozen);
    EXPECT_EQ(1, c.Commands(MP_MESSAGE_REQUEST_RESPAWN)) << "freed by a teammate";
    EXPECT_EQ("2/1/0", c.presenter.messages.back()) << "the feed says freed, not frozen";

    c.Feed(Message(MP_MESSAGE_FREEZE, {1, 0, 1}));
    c.Feed(Message(MP_MESSAGE_UNFREEZE_ALL, {1}));
    EXPECT_FALSE(c.mp.GetPlayer(1)->m_frozen);
    EXPECT_EQ(2, c.Commands(MP_MESSAGE_REQUEST_RESPAWN)) << "its team lost the round";
    EXPECT_EQ("10/10/1", c.presenter.messages.back());
    EXPECT_EQ(1, c.mp.m_teamScores[0]);
    c.Feed(Message(MP_MESSAGE_UNFREEZE_ALL, {2}));
    EXPECT_EQ(2, c.Commands(MP_MESSAGE_REQUEST_RESPAWN)) << "a winner never frozen stays where it is";

    // A winner that is neither team ends no round: the frozen stay frozen, nobody scores, the
    // feed shows nothing and nobody asks to be placed again.
    c.Feed(Message(MP_MESSAGE_FREEZE, {1, 0, 1}));
    const std::size_t lines = c.presenter.messages.size();
    for (std::uint8_t team : {std::uint8_t(0), std::uint8_t(3), std::uint8_t(255)}) {
        c.Feed(Message(MP_MESSAGE_UNFREEZE_ALL, {team}));
        EXPECT_TRUE(c.mp.GetPlayer(1)->m_frozen) << int(team);
        EXPECT_EQ(1, c.mp.m_teamScores[0]) << int(team);
        EXPECT_EQ(1, c.mp.m_teamScores[1]) << int(team);
        EXPECT_EQ(lines, c.presenter.messages.size()) << int(team);
        EXPECT_EQ(2, c.Commands(MP_MESSAGE_REQUEST_RESPAWN)) << int(team);
    }
}

// A client follows the host's rescue timers (started at the match time the host sends, on this
// device's match clock; a break clears the timer) and the 3 minutes a tie adds.
TEST(MpRules, AClientFollowsTheHostsRescueTimersAndExtraTime)
{
    SRulesClient c(3);
    c.mp.m_matchStartTime = 5000;
    c.mp.m_gameDetails.timeLimit = 5;
    c.Feed(Message(MP_MESSAGE_TIMER_UNFREEZE, {2, 0, 0x00, 0x00, 0x0B, 0xB8, 1}));  // since match time 3000
    EXPECT_EQ(8000u, c.mp.GetPlayer(2)->m_unfreezeTimers[0]);
    EXPECT_EQ(0u, c.mp.GetPlayer(2)->m_unfreezeTimers[1]) << "only the named rescuer's timer";
    c.Feed(Message(MP_MESSAGE_TIMER_UNFREEZE, {2, 0, 0x00, 0x00, 0x0F, 0xA0, 0}));  // broken off
    EXPECT_EQ(0u, c.mp.GetPlayer(2)->m_unfreezeTimers[0]);
    c.Feed(Message(MP_MESSAGE_INCREASE_TIME));
    EXPECT_EQ(8, c.mp.m_gameDetails.timeLimit);
    // The round's end frees everybody: the rescues under way end with it, of either side.
    c.Feed(Message(MP_MESSAGE_FREEZE, {2, 1, 1}));
    c.Feed(Message(MP_MESSAGE_TIMER_UNFREEZE, {2, 0, 0x00, 0x00, 0x0B, 0xB8, 1}));
    c.Feed(Message(MP_MESSAGE_TIMER_UNFREEZE, {1, 2, 0x00, 0x00, 0x0B, 0xB8, 1}));
    ASSERT_NE(0u, c.mp.GetPlayer(2)->m_unfreezeTimers[0]);
    ASSERT_NE(0u, c.mp.GetPlayer(1)->m_unfreezeTimers[2]);
    c.Feed(Message(MP_MESSAGE_UNFREEZE_ALL, {2}));
    EXPECT_EQ(0u, c.mp.GetPlayer(2)->m_unfreezeTimers[0]);
    EXPECT_EQ(0u, c.mp.GetPlayer(1)->m_unfreezeTimers[2]);
}

// A death takes the victim's power-ups (double damage, extra jump, extra health), however it is
// heard of: a client hearing the host's death message, a client reporting its own player's death
// by a level script, the host announcing a kill. Nobody else's are touched.
TEST(MpRules, ADeathTakesTheVictimsPowerUps)
{
    const auto arm = [](MpManager& mp) {
        for (int id : {1, 2}) {
            MpPlayer& p = *mp.GetPlayer(id);
            p.m_doubleDamageTime = 5000;
            p.m_extraJumpTime = 4000;
            p.m_extraHealth = 30.0f;
        }
    };
    const auto check = [](MpManager& mp, const char* how) {
        const MpPlayer& victim = *mp.GetPlayer(1);
        EXPECT_EQ(0, victim.m_doubleDamageTime) << how;
        EXPECT_EQ(0, victim.m_extraJumpTime) << how;
        EXPECT_FLOAT_EQ(0.0f, victim.m_extraHealth) << how;
        EXPECT_EQ(5000, mp.GetPlayer(2)->m_doubleDamageTime) << how;
        EXPECT_FLOAT_EQ(30.0f, mp.GetPlayer(2)->m_extraHealth) << how;
    };
    {
        SRulesClient c(0);  // local player 1
        arm(c.mp);
        c.Feed(Message(MP_MESSAGE_DEAD, {1, 0, 0, 0, 0, 0}));
        check(c.mp, "a client hears of its player's death");
    }
    {
        SRulesClient c(0);
        arm(c.mp);
        c.mp.MP_ServerAddDeadMessage(1, 1, 0, false, 0);
        check(c.mp, "a client reports its player's death by a level script");
    }
    {
        SRulesHost h(3, 0);
        arm(h.mp);
        CombatMatch().OnKill(1, 0, 0, false, 0);
        check(h.mp, "the host announces a kill");
    }
}

// A client's feed of a flag game says what the host's said: a flag taken, a flag returned by
// its side (player 10 + id), and the capture of the side that scored; its player hears a return
// only when the returner is on its own side.
TEST(MpRules, AClientsFlagFeedSaysTakenReturnedAndWhichTeamScored)
{
    SRulesClient c(2);  // players 0 and 2 on team 1, the local player 1 on team 2
    CComponentMPXPGain xp;
    xp.m_xp[9] = 30;   // value 10: flag taken
    xp.m_xp[10] = 40;  // value 11: flag returned
    xp.m_xp[11] = 50;  // value 12: flag captured
    c.mp.LoadXPData(&xp);
    struct SCase
    {
        const char* what;
        std::vector<std::uint8_t> message;
        const char* line;  // player/object/value as the level's feed reads them
        const char* voice;  // what the local player (team 2) hears, "" for nothing
    };
    const SCase cases[] = {
        {"player 2 takes flag 501", Message(MP_MESSAGE_FLAG, {0x01, 0xF5, 2, 1}), "2/501/1", "vfx_mp_flag_stolen.wav"},
        {"player 0 returns flag 502", Message(MP_MESSAGE_FLAG, {0x01, 0xF6, 10, 0}), "0/502/0", ""},
        {"player 1 of the local side returns flag 501", Message(MP_MESSAGE_FLAG, {0x01, 0xF5, 11, 0}), "1/501/0",
         "vfx_mp_flag_returned.wav"},
        {"team 1 scores by player 2", Message(MP_MESSAGE_TEAM_WIN, {1, 2}), "10/10/1", ""},
        {"team 2 scores by player 1", Message(MP_MESSAGE_TEAM_WIN, {2, 1}), "10/10/2", "vfx_mp_flag_score.wav"},
    };
    for (const SCase& k : cases) {
        c.presenter.messages.clear();
        c.presenter.voices.clear();
        c.Feed(k.message);
        ASSERT_FALSE(c.presenter.messages.empty()) << k.what;
        EXPECT_EQ(k.line, c.presenter.messages.back()) << k.what;
        EXPECT_EQ(k.voice, c.presenter.voices.empty() ? std::string() : c.presenter.voices.back()) << k.what;
    }
    EXPECT_EQ(1, c.mp.m_teamScores[0]);
    EXPECT_EQ(1, c.mp.m_teamScores[1]);
    EXPECT_EQ(30 + 50, c.mp.GetPlayer(2)->m_xp) << "took a flag and captured";
    EXPECT_EQ(40, c.mp.GetPlayer(0)->m_xp) << "returned one";
    EXPECT_EQ(40 + 50, c.mp.GetPlayer(1)->m_xp) << "returned one and captured";
}

TEST(MpRules, ClientDeathIsAppliedAndAnnouncedByTheHost)
{
    SRulesHost h(3, 0);
    ASSERT_TRUE(h.comms->QueuePut(Message(MP_MESSAGE_DEAD, {1, 1, 0, 0, 0, 0}).data(), 7, 1));
    h.mp.MP_HandleIncomingMessages();
    EXPECT_EQ(1, h.mp.GetPlayer(1)->m_deaths);
    EXPECT_EQ(0, h.mp.GetPlayer(1)->m_kills) << "no kill for dying alone";
    EXPECT_EQ(1, h.Commands(MP_MESSAGE_DEAD));
}

// Every device shows a death's kill line as the host announced it; the match's first kill of
// another is called out once, and the local player hears its own headshots after it. Freeze
// games show no kill line: their deaths are freezes.
TEST(MpRules, DeathsShowTheKillLineAndCallOutFirstBloodAndHeadshots)
{
    struct SDeathCase { std::uint8_t victim, killer, headshot, cause; const char* line; const char* voice; };
    static const SDeathCase Cases[] = {
        {1, 1, 1, 0, "1/1/2000/2001/h/0", ""},                           // its own, a headshot, before any kill
        {2, 2, 0, 0, "2/2/2000/2001/-/0", ""},                           // alone: no first blood
        {0, 2, 1, 0, "2/0/2000/2001/h/0", "vfx_mp_first_blood.wav"},     // the first kill of another
        {2, 1, 0, 7, "1/2/2000/2001/-/7", ""},                           // a melee kill
        {0, 2, 1, 0, "2/0/2000/2001/h/0", ""},                           // another's headshot
        {2, 1, 1, 0, "1/2/2000/2001/h/0", "vfx_mp_headshot.wav"},        // the local player's headshot
    };
    SRulesClient c(0);
    for (const SDeathCase& d : Cases) {
        c.presenter.kills.clear();
        c.presenter.voices.clear();
        c.Feed(Message(MP_MESSAGE_DEAD, {d.victim, d.killer, 0x07, 0xD1, d.headshot, d.cause}));
        ASSERT_EQ(1u, c.presenter.kills.size()) << d.line;
        EXPECT_EQ(d.line, c.presenter.kills[0]);
        EXPECT_EQ(std::string(d.voice), c.presenter.voices.empty() ? "" : c.presenter.voices.back()) << d.line;
    }

    SRulesClient freeze(3);
    freeze.Feed(Message(MP_MESSAGE_DEAD, {0, 2, 0x07, 0xD1, 0, 0}));
    EXPECT_TRUE(freeze.presenter.kills.empty());
    EXPECT_EQ(1, freeze.mp.GetPlayer(2)->m_kills);
}

// A kill of another that the host marks a headshot counts for the killer on every device: on
// a client from the death message, on the host from the weapons' critical kill. The local
// player's count goes up with the match's figures at its end.
TEST(MpRules, HeadshotKillsAreCountedAndUploaded)
{
    struct SDeathCase { std::uint8_t victim, killer, headshot; };
    static const SDeathCase Deaths[] = {
        {0, 1, 1},  // the local player's headshot
        {2, 1, 0},  // its body shot
        {1, 1, 1},  // its own death: no kill, no headshot
        {1, 0, 1},  // another's headshot
    };
    {
        SRulesClient c(0);
        for (const SDeathCase& d : Deaths)
            c.Feed(Message(MP_MESSAGE_DEAD, {d.victim, d.killer, 0x07, 0xD1, d.headshot, 0}));
        EXPECT_EQ(1, c.mp.GetPlayer(1)->m_headshots);
        EXPECT_EQ(1, c.mp.GetPlayer(0)->m_headshots);
        EXPECT_EQ(1, GS_EndMultiplayer::MakeUpload(c.mp, false).headshots);
        c.mp.GetPlayer(1)->ResetStatistics();
        EXPECT_EQ(0, c.mp.GetPlayer(1)->m_headshots) << "a new match or team counts afresh";
    }
    SRulesHost h(3, 0);
    CombatMatch().OnKill(2, 0, 2001, true, 0);
    CombatMatch().OnKill(1, 0, 2001, false, 0);
    EXPECT_EQ(1, h.mp.GetPlayer(0)->m_headshots);
    EXPECT_EQ(2, h.mp.GetPlayer(0)->m_kills);
    EXPECT_EQ(1, GS_EndMultiplayer::MakeUpload(h.mp, true).headshots);
}

// A client's own death reaches the host, which announces it again and shows its kill line once;
// in a freeze game the host freezes the player instead, health and all.
TEST(MpRules, AClientsReportedDeathIsShownAndFreezesItInAFreezeGame)
{
    SRulesHost h(3, 0);
    const std::vector<std::uint8_t> dead = Message(MP_MESSAGE_DEAD, {1, 1, 0, 0, 0, 0});
    ASSERT_TRUE(h.comms->QueuePut(dead.data(), std::uint32_t(dead.size()), 1));
    h.mp.MP_HandleIncomingMessages();
    ASSERT_EQ(1u, h.presenter.kills.size()) << "one death, one kill line";
    EXPECT_EQ("1/1/2000/0/-/0", h.presenter.kills[0]);
    EXPECT_EQ(1, h.Commands(MP_MESSAGE_DEAD));
    EXPECT_EQ(0, h.Commands(MP_MESSAGE_FREEZE));

    SRulesHost f(3, 3);
    CGameObject body(101);
    auto* health = new CHealthComponent(&body);
    health->SetMaxHealth(100.0f);
    health->ResetComponent();
    body.AddComponent(health);
    f.mp.SetPlayerObject(1, &body);
    ASSERT_TRUE(f.comms->QueuePut(dead.data(), std::uint32_t(dead.size()), 1));
    f.mp.MP_HandleIncomingMessages();
    EXPECT_EQ(1u, f.presenter.kills.size()) << "only the announcement's: a freeze game shows none of its own";
    EXPECT_EQ(1, f.Commands(MP_MESSAGE_FREEZE));
    EXPECT_TRUE(f.mp.GetPlayer(1)->m_frozen);
    EXPECT_TRUE(health->IsMatchDead()) << "its health is frozen too";
    // Reported again while frozen: announced again, but not frozen a second time (no second
    // freeze line on every feed).
    ASSERT_TRUE(f.comms->QueuePut(dead.data(), std::uint32_t(dead.size()), 1));
    f.mp.MP_HandleIncomingMessages();
    EXPECT_EQ(2, f.Commands(MP_MESSAGE_DEAD));
    EXPECT_EQ(1, f.Commands(MP_MESSAGE_FREEZE)) << "a frozen player is not frozen again";
    f.mp.SetPlayerObject(1, nullptr);
}

TEST(MpConnectivity, HostKicksAfterMoreThan10000Ms)
{
    SRulesHost h(3, 0);
    MpPlayer& p = *h.mp.GetPlayer(2);
    h.clock.Advance(2001);
    p.m_disconnectEvents = 40;  // more than the frame rate: bad
    h.mp.UpdateConnectivity(20);
    EXPECT_EQ(2, p.m_connectivityState);
    const std::uint32_t badSince = p.m_badSince;
    ASSERT_NE(0u, badSince);
    // It stays bad: every window counts more disconnect events than frames.
    h.clock.Micro() = vantry::u64(badSince + 10000u) * 1000u;
    p.m_disconnectEvents = 40;
    h.mp.UpdateConnectivity(20);
    EXPECT_EQ(badSince, p.m_badSince);
    EXPECT_TRUE(h.mp.MP_IsPlayerAssigned(2)) << "not at 10000 ms";
    h.clock.Advance(1);
    h.comms->SetLogPriority(1);
    // The host's own record, were it marked bad as long, is never kicked.
    h.mp.GetPlayer(0)->m_badSince = badSince;
    vantry::test::CCapturingLogger logged;
    h.mp.UpdateConnectivity(20);
    EXPECT_TRUE(h.mp.MP_IsPlayerAssigned(0)) << "the host kicks no one of its own";
    EXPECT_FALSE(h.mp.MP_IsPlayerAssigned(2)) << "kicked at 10001 ms";
    EXPECT_FALSE(h.comms->IsDeviceConnected(2));
    EXPECT_TRUE(h.mp.MP_IsPlayerAssigned(1));
    // The level's connect-status display says that the player left, and the log why.
    int left = 0;
    for (int i = 0; i < MpManager::CONNECTION_MESSAGES; ++i) {
        const MpManager::SConnectionMessage& msg = h.mp.GetConnectionMsg(i);
        if (msg.kind == -1)
            continue;
        ++left;
        EXPECT_EQ(2, msg.kind);
        EXPECT_EQ(-1, msg.playerId);
        EXPECT_STREQ("p", msg.name);
    }
    EXPECT_EQ(1, left);
    EXPECT_NE(std::string::npos, logged.text().find("Server KICK player: 2\n")) << logged.text();
}

// A client warns of a host whose link is low, counts down once on a bad one, and stops when
// it is good again; at the end of the countdown it leaves the match.
// The host kicks a player by its id: its device and the name the connect-status display
// shows come from the slot that holds that id, also where the slots are not in id order.
TEST(MpConnectivity, AKickedPlayerIsNamedAndDroppedFromTheSlotOfItsId)
{
    SFakeClock clock;
    MpManager mp;
    CCapturingComms* comms = StartCapturingHost(mp);
    comms->AddConnected("one", 40001);
    comms->AddConnected("two", 40002);
    mp.MP_ModifyPlayerDetailsWithDevice("host", 0, 0, 0, 0, 0);
    mp.MP_ModifyPlayerDetailsWithDevice("two", 2, 2, 0, 0, 0);  // slot 1 holds player 2
    mp.MP_ModifyPlayerDetailsWithDevice("one", 1, 1, 0, 0, 0);  // slot 2 holds player 1
    ASSERT_EQ(2, mp.GetSlot(1).playerId);
    MpPlayer& two = *mp.GetPlayer(2);
    two.m_disconnectEvents = 40;  // more than the frame rate: bad
    two.m_badSince = clock.Ms();
    clock.Advance(10001);
    mp.UpdateConnectivity(20);
    EXPECT_FALSE(mp.MP_IsPlayerAssigned(2));
    EXPECT_FALSE(comms->IsDeviceConnected(2));
    EXPECT_TRUE(mp.MP_IsPlayerAssigned(1));
    EXPECT_TRUE(comms->IsDeviceConnected(1));
    int left = 0;
    for (int i = 0; i < MpManager::CONNECTION_MESSAGES; ++i)
        if (mp.GetConnectionMsg(i).kind == 2) {
            ++left;
            EXPECT_STREQ("two", mp.GetConnectionMsg(i).name);
        }
    EXPECT_EQ(1, left);
}

TEST(MpConnectivity, ClientWarnsOfALowHostCountsDownOnceAndIsCancelled)
{
    SFakeClock clock;
    MpManager mp;
    std::unique_ptr<CCapturingComms> c(new CCapturingComms(&mp));
    c->StartClient_BT();
    c->Connected(0);
    mp.AdoptComms(std::move(c));
    mp.MP_CreatePlayers();
    mp.m_nPlayerIdx = 1;
    for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
        mp.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
    mp.MP_ModifyPlayerDetailsWithDevice("host", 0, 0, 0, 0, 0);
    mp.MP_ModifyPlayerDetailsWithDevice("me", 1, 1, 0, 0, 0);
    MpPlayer& host = *mp.GetPlayer(0);
    {
        mp.GetComms()->SetLogPriority(1);
        vantry::test::CCapturingLogger logged;
        clock.Advance(2001);
        host.m_extrapolations = 40;  // more than the frame rate: low
        mp.UpdateConnectivity(20);
        EXPECT_EQ(1, host.m_connectivityState);
        EXPECT_TRUE(mp.m_lowConnectivity);
        EXPECT_FALSE(mp.m_badConnectivity);
        EXPECT_EQ(-1, mp.m_quitCountdown) << "low alone counts nothing down";
        EXPECT_EQ("Low connectivity detected!! with: 0", logged.only());
    }
    clock.Advance(2001);
    host.m_disconnectEvents = 40;
    mp.UpdateConnectivity(20);
    EXPECT_EQ(10, mp.m_quitCountdown);
    EXPECT_EQ(clock.Ms(), mp.m_quitCountdownStart) << "the display counts its seconds from now";
    mp.m_quitCountdown = 7;  // counted down by the in-game display
    clock.Advance(2001);
    host.m_disconnectEvents = 40;
    mp.UpdateConnectivity(20);
    EXPECT_EQ(7, mp.m_quitCountdown) << "started once";
    clock.Advance(2001);
    mp.UpdateConnectivity(20);
    EXPECT_EQ(-1, mp.m_quitCountdown) << "good again: cancelled";
    EXPECT_FALSE(mp.m_badConnectivity);
    EXPECT_FALSE(mp.m_lowConnectivity);
    clock.Advance(2001);
    host.m_disconnectEvents = 40;
    mp.UpdateConnectivity(20);
    mp.m_quitCountdown = 0;
    mp.UpdateConnectivity(20);
    EXPECT_EQ(nullptr, mp.GetComms()) << "left the match";
    EXPECT_EQ(2, mp.m_connectionLostReason);
    EXPECT_FALSE(mp.m_badConnectivity) << "the warning went with the match";
    EXPECT_EQ(-1, mp.m_quitCountdown);
}

// A client leaves a match on its host's bad rating only: the state it reads is the host's own
// player's (its details name the host's device, 0). On a match server with no player of its
// own, the first other player is another client, rated by the host and relayed; its lag must
// not make this player leave (it would leave for another device's sake, and the host drops a
// lagging client itself).
TEST(MpConnectivity, AClientCountsDownOnTheHostsOwnPlayerOnly)
{
    const struct
    {
        const char* what;
        bool hostPlays;     // the host has a player of its own, id 0 on device 0
        bool countsDown;
    } cases[] = {
        {"a host that plays", true, true},
        {"a match server with no player: the other client lags", false, false},
    };
    for (const auto& c : cases) {
        SFakeClock clock;
        MpManager mp;
        std::unique_ptr<CCapturingComms> comms(new CCapturingComms(&mp));
        comms->StartClient_BT();
        comms->Connected(0);
        mp.AdoptComms(std::move(comms));
        mp.MP_CreatePlayers();
        mp.m_nPlayerIdx = 1;
        for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
            mp.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
        // Player 0: the host's own, or another client (device 2 on the match server).
        mp.MP_ModifyPlayerDetailsWithDevice(c.hostPlays ? "host" : "other", c.hostPlays ? 0 : 2, 0, 0, 0, 0);
        mp.MP_ModifyPlayerDetailsWithDevice("me", 1, 1, 0, 0, 0);
        MpPlayer& first = *mp.GetPlayer(0);
        clock.Advance(2001);
        first.m_disconnectEvents = 40;  // more than the frame rate: bad
        mp.UpdateConnectivity(20);
        EXPECT_EQ(2, first.m_connectivityState) << c.what << ": rated either way";
        EXPECT_EQ(c.countsDown ? 10 : -1, mp.m_quitCountdown) << c.what;
        EXPECT_EQ(c.countsDown, mp.m_badConnectivity) << c.what;
        // The host's rating of that player, relayed in the positions, is read the same way.
        first.m_connectivityState = 2;
        mp.m_quitCountdown = c.countsDown ? 0 : -1;
        mp.UpdateConnectivity(20);
        EXPECT_EQ(c.countsDown, mp.GetComms() == nullptr) << c.what << ": left the match";
        EXPECT_EQ(c.countsDown ? 2 : 0, mp.m_connectionLostReason) << c.what;
        // The frames that follow a leaving raise no second screen over the one it showed.
        if (c.countsDown) {
            clock.Advance(2001);
            mp.UpdateConnectivity(20);
            EXPECT_EQ(2, mp.m_connectionLostReason) << c.what;
        }
    }
}

TEST(MpRules, BalanceMovesTheLowestIdOfTheFullTeam)
{
    SRulesHost h(3, 1);
    for (int id = 0; id < 3; ++id)
        h.mp.GetPlayer(id)->m_team = 1;
    h.mp.GetPlayer(1)->m_kills = 4;
    h.mp.UpdateAutoBallanceTeams();
    EXPECT_EQ(2, h.mp.GetPlayer(0)->m_team) << "lowest id";
    EXPECT_EQ(1, h.mp.GetPlayer(1)->m_team);
    EXPECT_EQ(10, h.mp.GetSlot(0).skin);
    EXPECT_EQ(2, h.mp.GetSlot(0).team);
    EXPECT_EQ(1, h.Commands(MP_MESSAGE_CHANGE_TEAM));
    const GenericDataPacket& commands = h.mp.GetCommandsPacket();
    const std::uint8_t* change = commands.getMessageBody() + GenericDataPacket::HEADER_SIZE;
    ASSERT_EQ(MP_MESSAGE_CHANGE_TEAM, int(change[0]));
    EXPECT_EQ((std::vector<int>{0, 1, 2}), (std::vector<int>{change[1], change[2], change[3]}))
        << "player 0, reset 1 (its counts start again), team 2";
    // The host's own screen posts the move as a connection line (kind 1) naming the player.
    EXPECT_EQ(1, h.mp.GetConnectionMsg(0).kind);
    EXPECT_EQ(0, h.mp.GetConnectionMsg(0).playerId);
    EXPECT_STREQ("p", h.mp.GetConnectionMsg(0).name);
    h.mp.UpdateAutoBallanceTeams();
    EXPECT_EQ(1, h.Commands(MP_MESSAGE_CHANGE_TEAM)) << "balanced now";
    EXPECT_EQ(-1, h.mp.GetConnectionMsg(1).kind) << "no line without a move";

    SRulesHost alone(1, 1);
    alone.mp.UpdateAutoBallanceTeams();
    EXPECT_EQ(0, alone.Commands(MP_MESSAGE_CHANGE_TEAM)) << "one player: nothing moves";

    // A player of no team counts for team 2, but only a player of team 2 is moved to team 1.
    SRulesHost none(3, 1);
    none.mp.GetPlayer(0)->m_team = 0;
    none.mp.GetPlayer(1)->m_team = 2;
    none.mp.GetPlayer(2)->m_team = 0;
    none.mp.UpdateAutoBallanceTeams();
    EXPECT_EQ(0, none.mp.GetPlayer(0)->m_team);
    EXPECT_EQ(1, none.mp.GetPlayer(1)->m_team) << "the first player of team 2";
    SRulesHost unteamed(2, 1);
    unteamed.mp.GetPlayer(0)->m_team = 1;
    unteamed.mp.GetPlayer(1)->m_team = 0;
    unteamed.mp.UpdateAutoBallanceTeams();
    EXPECT_EQ(0, unteamed.Commands(MP_MESSAGE_CHANGE_TEAM)) << "team 1 and one counted for team 2: balanced";
}

// A player moved to the other side shows that side's skin: on the host that moved it and on
// every client the change reaches, its body takes the skin (2 for team 1, 10 for team 2); this
// device's own player keeps it as its skin choice.
TEST(MpRules, APlayerMovedToTheOtherSideShowsItsSkinEverywhere)
{
    SRulesHost h(3, 1);  // 0 and 2 on team 1, 1 on team 2
    for (int id = 0; id < 3; ++id)
        h.mp.GetPlayer(id)->m_team = 1;
    CGameObject hostsView(100);
    auto* moved = new RemotePlayerComponent(&hostsView);
    hostsView.AddComponent(moved);
    h.mp.SetPlayerObject(1, &hostsView);
    ASSERT_TRUE(h.comms->QueuePut(Message(MP_MESSAGE_REQUEST_CHANGE_TEAM, {1}).data(), 2, 1));
    h.mp.MP_HandleIncomingMessages();
    EXPECT_EQ(2, h.mp.GetPlayer(1)->m_team);
    EXPECT_EQ(10, moved->GetSkin()) << "the host's view of the moved body";
    h.mp.SetPlayerObject(1, nullptr);

    SRulesClient c(1);  // local player 1
    CGameObject clientsView(102);
    auto* other = new RemotePlayerComponent(&clientsView);
    clientsView.AddComponent(other);
    c.mp.SetPlayerObject(2, &clientsView);
    c.Feed(Message(MP_MESSAGE_CHANGE_TEAM, {2, 1, 2}));
    EXPECT_EQ(10, other->GetSkin()) << "a client's view of another player moved to team 2";
    EXPECT_EQ(10, int(c.mp.GetSlot(2).skin)) << "and its slot, which a joining device is sent, says so";
    EXPECT_EQ(1, c.mp.GetConnectionMsg(0).kind) << "the move is posted as a connection line";
    EXPECT_EQ(2, c.mp.GetConnectionMsg(0).playerId);
    c.Feed(Message(MP_MESSAGE_CHANGE_TEAM, {1, 1, 1}));
    EXPECT_EQ(2, c.mp.m_skinChoice) << "this device's own player moved to team 1";
    c.mp.SetPlayerObject(2, nullptr);
}

TEST(MpRules, TeamChangeRequestOfTheOnlyMemberIsRefused)
{
    SRulesHost h(3, 1);  // 0 and 2 on team 1, 1 on team 2
    ASSERT_TRUE(h.comms->QueuePut(Message(MP_MESSAGE_REQUEST_CHANGE_TEAM, {1}).data(), 2, 1));
    h.mp.MP_HandleIncomingMessages();
    EXPECT_EQ(2, h.mp.GetPlayer(1)->m_team);
    ASSERT_EQ(1, h.Commands(MP_MESSAGE_CHANGE_TEAM));
    const std::uint8_t* m = h.mp.GetCommandsPacket().getMessageBody() + GenericDataPacket::HEADER_SIZE;
    EXPECT_EQ(0, m[2]) << "reset 0: receivers ignore it";

    h.comms->AddConnected("two", 40002);
    CGameObject body(102);
    auto* health = new CHealthComponent(&body);
    health->SetMaxHealth(100.0f);
    health->ResetComponent();
    body.AddComponent(health);
    h.mp.SetPlayerObject(2, &body);
    ASSERT_TRUE(h.comms->QueuePut(Message(MP_MESSAGE_REQUEST_CHANGE_TEAM, {2}).data(), 2, 2));
    h.mp.MP_HandleIncomingMessages();
    EXPECT_EQ(2, h.mp.GetPlayer(2)->m_team) << "team 1 keeps player 0";
    EXPECT_TRUE(h.mp.GetPlayer(2)->m_dead) << "died by its own hand";
    EXPECT_TRUE(body.IsDead()) << "its body took the 1000 points";
    h.mp.SetPlayerObject(2, nullptr);
    EXPECT_EQ(0, h.mp.GetPlayer(2)->m_deaths) << "then its statistics were reset";
    EXPECT_EQ(1, h.Commands(MP_MESSAGE_DEAD));
}

TEST(MpRules, TeammateRescuesAFrozenPlayerAfterThreeSecondsNearby)
{
    SRulesHost h(4, 3);
    // Players 0 and 2 are team 1, 1 and 3 team 2; player 2 is frozen.
    MpPlayer& frozen = *h.mp.GetPlayer(2);
    frozen.m_frozen = true;
    frozen.m_objectPosition = vantry::core::vector3df(0.0f, 0.0f, 0.0f);
    h.mp.GetPlayer(0)->m_objectPosition = vantry::core::vector3df(400.0f, 0.0f, 0.0f);
    h.mp.GetPlayer(1)->m_objectPosition = vantry::core::vector3df(10.0f, 0.0f, 0.0f);
    h.mp.GetPlayer(3)->m_objectPosition = vantry::core::vector3df(5000.0f, 0.0f, 0.0f);
    EXPECT_EQ(0, h.mp.MP_ServerUpdateFreezedPlayers());
    EXPECT_EQ(0, h.Commands(MP_MESSAGE_TIMER_UNFREEZE)) << "400 units is not within reach; an enemy nearby frees nobody";

    h.mp.GetPlayer(0)->m_objectPosition = vantry::core::vector3df(399.9f, 0.0f, 0.0f);
    h.clock.Advance(250);
    h.mp.MP_ServerUpdateFreezedPlayers();
    EXPECT_EQ(1, h.Commands(MP_MESSAGE_TIMER_UNFREEZE)) << "started";
    EXPECT_NE(0u, frozen.m_unfreezeTimers[0]);
    {
        const GenericDataPacket& p = h.mp.GetCommandsPacket();
        const std::uint8_t* m = p.getMessageBody() + p.getPosition() - MP_MESSAGES_LENGTHS[MP_MESSAGE_TIMER_UNFREEZE];
        ASSERT_EQ(MP_MESSAGE_TIMER_UNFREEZE, int(m[0]));
        EXPECT_EQ(250, (m[3] << 24) | (m[4] << 16) | (m[5] << 8) | m[6]) << "the start on the match clock";
    }
    h.clock.Advance(2000);
    h.mp.MP_ServerUpdateFreezedPlayers();
    EXPECT_EQ(1, h.Commands(MP_MESSAGE_TIMER_UNFREEZE)) << "a running timer is not announced again";

    h.mp.GetPlayer(0)->m_objectPosition = vantry::core::vector3df(900.0f, 0.0f, 0.0f);
    h.mp.MP_ServerUpdateFreezedPlayers();
    EXPECT_EQ(2, h.Commands(MP_MESSAGE_TIMER_UNFREEZE)) << "broken off";
    EXPECT_EQ(0u, frozen.m_unfreezeTimers[0]);

    h.mp.GetPlayer(0)->m_objectPosition = vantry::core::vector3df(100.0f, 0.0f, 0.0f);
    h.mp.MP_ServerUpdateFreezedPlayers();
    h.clock.Advance(3000);
    h.mp.MP_ServerUpdateFreezedPlayers();
    EXPECT_TRUE(frozen.m_frozen) << "3000 ms is not more than 3000";
    h.clock.Advance(1);
    h.mp.MP_ServerUpdateFreezedPlayers();
    EXPECT_FALSE(frozen.m_frozen);
    EXPECT_EQ(1, h.Commands(MP_MESSAGE_FREEZE));
    EXPECT_EQ(1, h.mp.GetPlayer(0)->m_unfreezes);
    EXPECT_EQ(0u, frozen.m_unfreezeTimers[0]);
    EXPECT_EQ(0, h.mp.m_teamScores[1]) << "team 1 never was all frozen";

    // Two team mates beside a frozen player for long enough: the first frees it, the scan of
    // that player ends there, and only one freeing goes out.
    SRulesHost two(6, 3);  // 0, 2, 4 on team 1
    two.mp.GetPlayer(2)->m_frozen = true;
    for (int id = 0; id < 6; ++id)
        two.mp.GetPlayer(id)->m_objectPosition = vantry::core::vector3df(id % 2 == 0 ? 10.0f : 5000.0f, 0.0f, 0.0f);
    two.mp.MP_ServerUpdateFreezedPlayers();
    two.clock.Advance(3001);
    two.mp.MP_ServerUpdateFreezedPlayers();
    EXPECT_FALSE(two.mp.GetPlayer(2)->m_frozen);
    EXPECT_EQ(1, two.Commands(MP_MESSAGE_FREEZE));
    EXPECT_EQ(2, two.Commands(MP_MESSAGE_TIMER_UNFREEZE)) << "two timers started, none for a freed player";
    EXPECT_EQ(1, two.mp.GetPlayer(0)->m_unfreezes);
    EXPECT_EQ(0, two.mp.GetPlayer(4)->m_unfreezes);

    // Outside a freeze game nobody is rescued.
    SRulesHost team(4, 1);
    team.mp.GetPlayer(2)->m_frozen = true;
    team.mp.GetPlayer(0)->m_objectPosition = team.mp.GetPlayer(2)->m_objectPosition;
    EXPECT_EQ(0, team.mp.MP_ServerUpdateFreezedPlayers());
    EXPECT_EQ(0, team.Commands(MP_MESSAGE_TIMER_UNFREEZE));
}

// A rescue lasts while its rescuer can rescue. A rescuer frozen beside the player, gone from
// the match or moved to the other side breaks it off as one that walks away does: the frozen
// player's device is told and stops counting it down, and a rescuer back in the game where it
// stood starts its 3000 ms again instead of freeing the player at once.
TEST(MpRules, ARescueEndsWhenItsRescuerIsFrozenLeavesOrChangesSide)
{
    struct SCase
    {
        const char* what;
        void (*end)(MpManager&);
        void (*resume)(MpManager&);
    };
    static const SCase Cases[] = {
        {"frozen", [](MpManager& mp) { mp.GetPlayer(4)->m_frozen = true; },
         [](MpManager& mp) { mp.GetPlayer(4)->m_frozen = false; }},
        {"left the match", [](MpManager& mp) { mp.MP_RemoveGamePlayer(4); },
         [](MpManager& mp) {
             mp.MP_ModifyPlayerDetailsWithDevice("again", 4, 4, 1, 0, 0);
             mp.GetPlayer(4)->m_team = 1;
         }},
        {"moved to the other side", [](MpManager& mp) { mp.GetPlayer(4)->m_team = 2; },
         [](MpManager& mp) { mp.GetPlayer(4)->m_team = 1; }},
    };
    // The started byte of the newest rescue-timer message in the commands packet.
    const auto lastStarted = [](MpManager& mp) {
        const GenericDataPacket& p = mp.GetCommandsPacket();
        int started = -1;
        for (int at = GenericDataPacket::HEADER_SIZE; at < p.getPosition();) {
            const std::uint8_t* m = p.getMessageBody() + at;
            if (m[0] == MP_MESSAGE_TIMER_UNFREEZE)
                started = m[7];
            at += int(MP_MESSAGES_LENGTHS[m[0]]);
        }
        return started;
    };
    for (const SCase& c : Cases) {
        SRulesHost h(6, 3);  // 0, 2, 4 on team 1; player 2 frozen, player 4 beside it
        MpPlayer& frozen = *h.mp.GetPlayer(2);
        frozen.m_frozen = true;
        h.mp.GetPlayer(0)->m_objectPosition = vantry::core::vector3df(5000.0f, 0.0f, 0.0f);
        h.mp.GetPlayer(4)->m_objectPosition = vantry::core::vector3df(100.0f, 0.0f, 0.0f);
        h.mp.MP_ServerUpdateFreezedPlayers();
        ASSERT_EQ(1, h.Commands(MP_MESSAGE_TIMER_UNFREEZE)) << c.what;
        ASSERT_NE(0u, frozen.m_unfreezeTimers[4]) << c.what;

        h.clock.Advance(1000);
        c.end(h.mp);
        h.mp.MP_ServerUpdateFreezedPlayers();
        EXPECT_EQ(2, h.Commands(MP_MESSAGE_TIMER_UNFREEZE)) << c.what << ": the break is announced";
        EXPECT_EQ(0, lastStarted(h.mp)) << c.what;
        EXPECT_EQ(0u, frozen.m_unfreezeTimers[4]) << c.what;

        h.clock.Advance(2001);
        c.resume(h.mp);
        h.mp.GetPlayer(4)->m_objectPosition = vantry::core::vector3df(100.0f, 0.0f, 0.0f);
        h.mp.MP_ServerUpdateFreezedPlayers();
        EXPECT_TRUE(frozen.m_frozen) << c.what << ": back beside it, the rescue starts again";
        EXPECT_EQ(1, lastStarted(h.mp)) << c.what;
        h.clock.Advance(3001);
        h.mp.MP_ServerUpdateFreezedPlayers();
        EXPECT_FALSE(frozen.m_frozen) << c.what << ": freed 3000 ms later";
    }
}

// In a freeze game a frozen player moved to the other side stays frozen there, in its record
// as in its body, with its mark of having been frozen this round: the host's balance moves it
// without freeing it, its new side left all frozen loses the round, and the round's end frees
// it. A client hearing of the move keeps the marks too, so its own player, moved while frozen
// to the side that then wins, still asks the host to place it again.
TEST(MpRules, AFrozenPlayerMovedToTheOtherSideStaysFrozenUntilTheRoundEnds)
{
    SRulesHost h(3, 3);
    for (int id = 0; id < 3; ++id)
        h.mp.GetPlayer(id)->m_team = 1;
    CGameObject body(100);
    auto* health = new CHealthComponent(&body);
    health->SetMaxHealth(100.0f);
    health->ResetComponent();
    body.AddComponent(health);
    h.mp.SetPlayerObject(0, &body);
    ASSERT_TRUE(h.mp.MP_ServerAddFreezeMessage(0, 1, true));
    h.mp.UpdateAutoBallanceTeams();
    const MpPlayer& moved = *h.mp.GetPlayer(0);
    ASSERT_EQ(2, moved.m_team) << "team 2 was empty: the lowest id moved over";
    EXPECT_TRUE(moved.m_frozen) << "moved, it is still frozen";
    EXPECT_TRUE(moved.m_wasFrozen);
    EXPECT_TRUE(health->IsMatchDead()) << "and its body with it";
    EXPECT_EQ(1, h.Commands(MP_MESSAGE_FREEZE)) << "no unfreeze went out";
    EXPECT_EQ(1, h.mp.MP_ServerUpdateFreezedPlayers()) << "its new side is all frozen: team 1 wins the round";
    EXPECT_EQ(1, h.Commands(MP_MESSAGE_UNFREEZE_ALL));
    EXPECT_EQ(1, h.mp.m_teamScores[0]);
    EXPECT_FALSE(moved.m_frozen);
    EXPECT_FALSE(health->IsMatchDead());
    h.mp.SetPlayerObject(0, nullptr);

    SRulesClient c(3);  // local player 1 on team 2, players 0 and 2 on team 1
    c.Feed(Message(MP_MESSAGE_FREEZE, {1, 0, 1}));
    c.Feed(Message(MP_MESSAGE_FREEZE, {2, 1, 1}));
    c.Feed(Message(MP_MESSAGE_CHANGE_TEAM, {1, 1, 1}));
    c.Feed(Message(MP_MESSAGE_CHANGE_TEAM, {2, 1, 2}));
    for (int id : {1, 2}) {
        EXPECT_TRUE(c.mp.GetPlayer(id)->m_frozen) << id;
        EXPECT_TRUE(c.mp.GetPlayer(id)->m_wasFrozen) << id;
    }
    EXPECT_EQ(1, c.mp.GetPlayer(1)->m_team);
    EXPECT_EQ(0, c.Commands(MP_MESSAGE_REQUEST_RESPAWN));
    c.Feed(Message(MP_MESSAGE_UNFREEZE_ALL, {1}));
    EXPECT_EQ(1, c.Commands(MP_MESSAGE_REQUEST_RESPAWN)) << "a winner still frozen starts again from a spawn point";
    EXPECT_FALSE(c.mp.GetPlayer(1)->m_frozen);
    EXPECT_FALSE(c.mp.GetPlayer(2)->m_frozen);
}

TEST(MpRules, LocalKillTimesFeedTheKillSeriesAchievementsOnlineInTheFourthMode)
{
    CGameTrophy trophy;
    SRulesHost local(2, 4);
    for (int k = 0; k < 5; ++k)
        local.mp.ApplyDeath(1, 0);
    EXPECT_TRUE(local.mp.GetKillTimes().empty()) << "a local match notes nothing";

    SRulesHost h(2, 4);
    h.comms->SetConnectionType(Comms::CONNECTION_ONLINE);
    h.mp.ApplyDeath(0, 1);
    EXPECT_TRUE(h.mp.GetKillTimes().empty()) << "only the local player's kills";
    for (int k = 0; k < 4; ++k) {
        h.mp.ApplyDeath(1, 0);
        h.clock.Advance(2500);
    }
    EXPECT_EQ(0, trophy.m_achievements[46].done) << "four kills";
    h.mp.ApplyDeath(1, 0);
    EXPECT_EQ(1, trophy.m_achievements[46].done) << "five within 10 s";
    for (int k = 0; k < 8; ++k) {
        h.clock.Advance(100000);
        h.mp.ApplyDeath(1, 0);
    }
    EXPECT_EQ(10u, h.mp.GetKillTimes().size()) << "the newest ten";
    EXPECT_EQ(0, trophy.m_achievements[47].done);
    h.mp.MP_ResetGameDetails();
    EXPECT_TRUE(h.mp.GetKillTimes().empty()) << "a new game starts a new list";

    // Ten kills a second apart: the ten-kill series as well.
    SRulesHost fast(2, 4);
    fast.comms->SetConnectionType(Comms::CONNECTION_ONLINE);
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(0, trophy.m_achievements[47].done) << k << " kills";
        fast.mp.ApplyDeath(1, 0);
        fast.clock.Advance(1000);
    }
    EXPECT_EQ(1, trophy.m_achievements[47].done) << "ten within 10 s";
}

namespace {

class CMpLostState : public vqGameState
{
public:
    explicit CMpLostState(int reason) : m_reason(reason) {}
    void Update() override {}
    void Render() override {}
    int m_reason;
};

} // namespace

TEST(MpConnectivity, ALostConnectionPushesTheLostScreenWithItsReason)
{
    SFakeClock clock;
    MpManager mp;
    EXPECT_FALSE(mp.MP_PushConnectionLost(2)) << "no application";
    EXPECT_EQ(2, mp.m_connectionLostReason);

    Application* app = Application::GetInstance();
    EXPECT_FALSE(mp.MP_PushConnectionLost(6)) << "no lost-connection screen registered";
    EXPECT_EQ(0, app->GetStateCount());
    GS_NewBaseMenu::RegisterConnectionLostState([](int reason) { return new CMpLostState(reason); });
    // A Bluetooth client whose host is gone: reason 6 at the next check.
    std::unique_ptr<CCapturingComms> c(new CCapturingComms(&mp));
    c->StartClient_BT();
    c->RemoveDevice(0);
    mp.AdoptComms(std::move(c));
    mp.MP_CreatePlayers();
    mp.m_nPlayerIdx = 1;
    mp.UpdateConnectivity(20);
    ASSERT_EQ(1, app->GetStateCount());
    EXPECT_EQ(6, static_cast<CMpLostState*>(app->CurrentState())->m_reason);
    EXPECT_EQ(6, mp.m_connectionLostReason);
    // A Bluetooth host whose one peer is gone is told as well: the Bluetooth check is the
    // host's one road to that screen (the not-connected check after it is a client's).
    app->PopState();
    std::unique_ptr<CCapturingComms> h(new CCapturingComms(&mp));
    h->StartServer_BT();
    h->RemoveDevice(1);
    mp.AdoptComms(std::move(h));
    mp.m_nPlayerIdx = 0;
    mp.m_connectionLostReason = 0;
    mp.UpdateConnectivity(20);
    ASSERT_EQ(1, app->GetStateCount());
    EXPECT_EQ(6, mp.m_connectionLostReason);
    GS_Menu::ClearRegistry();
    // The application deletes the manager singleton it would have made; this one is the test's.
    MpManager::Singleton = nullptr;
    Application::SelfDestroy();
}

// An online client whose account logs in elsewhere while its level loads: the loading state's
// match step tells it there, once, with the lobby's reason, the lobby session no longer counts
// as connected, and the match does not start (the host is not even told the level is loaded).
// A sound lobby, or a local match, starts as before.
TEST(MpConnectivity, ALobbyLossWhileLoadingIsToldBeforeTheMatchStarts)
{
    SFakeClock clock;
    if (QorvexManager::Singleton == nullptr)
        new QorvexManager();  // the application deletes it
    QorvexManager& online = *QorvexManager::Singleton;
    online.SetLobbySkin(std::unique_ptr<CLobbySkin>(new CLobbySkin()));
    Application* app = Application::GetInstance();
    GS_NewBaseMenu::RegisterConnectionLostState([](int reason) { return new CMpLostState(reason); });
    struct SCase
    {
        const char* what;
        bool online;
        int lobbyError;
        bool told;
    };
    const SCase cases[] = {
        {"online, the account taken over", true, CLobbySkin::ERROR_SAME_ACCOUNT, true},
        {"online, the lobby is fine", true, CLobbySkin::ERROR_NONE, false},
        {"local match", false, CLobbySkin::ERROR_SAME_ACCOUNT, false},
    };
    for (const SCase& c : cases) {
        MpManager mp;
        CCapturingComms* comms = StartCapturingClient(mp);
        comms->SetConnectionType(c.online ? Comms::CONNECTION_ONLINE : Comms::CONNECTION_LOCAL);
        mp.MP_CreatePlayers();
        mp.m_nPlayerIdx = 1;
        mp.SetLobbyConnected(true);  // as the login left it
        online.GetLobbySkin()->m_errorCode = c.lobbyError;
        for (int frame = 0; frame < 3; ++frame)
            EXPECT_FALSE(MatchFrameSteps::Run("MP_ClientSync")) << c.what << ": the match waits";
        ASSERT_EQ(c.told ? 1 : 0, app->GetStateCount()) << c.what << ": told once";
        EXPECT_EQ(!c.told, mp.IsLobbyConnected()) << c.what;
        if (c.told) {
            EXPECT_EQ(5, static_cast<CMpLostState*>(app->CurrentState())->m_reason) << c.what;
        }
        int finished = 0;
        for (const auto& sent : comms->sent)
            finished += sent.bytes.size() > 13 && sent.bytes[13] == MP_MESSAGE_FINISHEDLOADING ? 1 : 0;
        EXPECT_EQ(c.told ? 0 : 1, finished) << c.what;
        app->ClearStateStack();
    }
    online.GetLobbySkin()->m_errorCode = CLobbySkin::ERROR_NONE;
    GS_Menu::ClearRegistry();
    MpManager::Singleton = nullptr;
    Application::SelfDestroy();
}

// Keeping a match in step: the clock sync of a client (round trips, offsets, unanswered
// requests asked again and given up), render delays, the drawn position of a remote player
// from its samples (400 and 401 units, lateness 59 and 60, samples of equal time), and the
// rank queries.
namespace {

struct SSyncHost
{
    // Player 1 (device 1) chose the perk `perkOne`.
    explicit SSyncHost(int perkOne = 0)
    {
        comms = lantest::StartCapturingHost(mp);
        mp.MP_ModifyPlayerDetailsWithDevice("host", 0, 0, 0, 0, 0);
        mp.MP_ModifyPlayerDetailsWithDevice("one", 1, 1, 0, 0, perkOne);
    }
    void Feed(const std::vector<std::uint8_t>& message, int device)
    {
        ASSERT_TRUE(comms->QueuePut(message.data(), std::uint32_t(message.size()), device));
        mp.MP_HandleIncomingMessages();
    }
    // Messages of a type the host sent to a device (the message bytes after the header).
    std::vector<std::vector<std::uint8_t>> Sent(int type, int device)
    {
        std::vector<std::vector<std::uint8_t>> out;
        for (const auto& s : comms->sent)
            if (s.device == device && s.bytes.size() > 13 && s.bytes[13] == type)
                out.emplace_back(s.bytes.begin() + 13, s.bytes.end());
        return out;
    }
    SFakeClock clock;
    MpManager mp;
    CCapturingComms* comms = nullptr;
};

std::vector<std::uint8_t> ClockAnswer(int index, std::int32_t time)
{
    return Message(MP_MESSAGE_CLOCK, {std::uint8_t(index), std::uint8_t(std::uint32_t(time) >> 24),
                                      std::uint8_t(std::uint32_t(time) >> 16), std::uint8_t(std::uint32_t(time) >> 8),
                                      std::uint8_t(time)});
}

std::int32_t BE32(const std::vector<std::uint8_t>& d, int at)
{
    return std::int32_t((std::uint32_t(d[at]) << 24) | (std::uint32_t(d[at + 1]) << 16) |
                        (std::uint32_t(d[at + 2]) << 8) | d[at + 3]);
}

} // namespace

TEST(MpSync, RenderDelayFromRoundTrip)
{
    const int cases[][2] = {{0, 125}, {100, 175}, {370, 310}, {371, 310}, {5000, 310}};
    for (const auto& c : cases)
        EXPECT_EQ(c[1], MpManager::RenderDelayFor(c[0])) << c[0];
    // On a client the delay measured towards the host is its own player's, whatever the slot.
    SManagerMatch client(false);  // local player 1
    client.mp.MP_SetRenderDelay(0, 100);
    EXPECT_EQ(175, client.mp.GetPlayer(1)->m_renderDelay);
    EXPECT_NE(175, client.mp.GetPlayer(0)->m_renderDelay);
}

// Each clock request names its sample, 0 to 49 in turn, and the new player's announcement carries
// its whole slot as the host holds it: id, used, device, team, skin, perk and name.
TEST(MpSync, ClockRequestsNameTheirSampleAndTheAnnouncementCarriesTheWholeSlot)
{
    SSyncHost h(4);
    MpManager::SPlayerDetails* slot = h.mp.MP_GetPlayerDetailsForPlayerId(1);
    ASSERT_NE(nullptr, slot);
    slot->team = 2;
    slot->skin = 10;
    h.clock.Advance(777);
    h.mp.m_matchStartTime = 0;
    h.Feed(Message(MP_MESSAGE_FINISHEDLOADING), 1);
    for (int step = 0; step < 71; ++step) {
        h.mp.MP_ServerSyncPlayers();
        if (step < MP_CLOCK_SAMPLES) {
            h.clock.Advance(5);
            h.Feed(ClockAnswer(step, h.mp.GetMatchTime()), 1);
        }
        h.clock.Advance(20);
    }
    const auto requests = h.Sent(MP_MESSAGE_REQ_CLOCK, 1);
    ASSERT_EQ(std::size_t(MP_CLOCK_SAMPLES), requests.size());
    for (int i = 0; i < MP_CLOCK_SAMPLES; ++i)
        EXPECT_EQ(i, requests[std::size_t(i)][1]) << "request " << i;
    const auto announced = h.Sent(MP_MESSAGE_NEW_PLAYER, 1);
    ASSERT_EQ(1u, announced.size());
    std::vector<std::uint8_t> expected = {MP_MESSAGE_NEW_PLAYER, 1, 1, 1, 2, 10, 4, 'o', 'n', 'e'};
    expected.resize(27, 0);
    EXPECT_EQ(expected, std::vector<std::uint8_t>(announced[0].begin(), announced[0].begin() + 27));
}

TEST(MpSync, ClockSyncTakesTheShortestRoundTripAndStartsTheClient)
{
    SSyncHost h;
    h.comms->SetLogPriority(1);
    vantry::test::CCapturingLogger logged;
    const std::uint32_t savedSeed = g_nRandomSeed;
    g_nRandomSeed = 0x0A0B0C0D;
    h.clock.Advance(777);
    h.mp.m_matchStartTime = 0;
    CGameObject body(101);  // drawn without a remote component: the host shows it itself
    body.Enable(false);
    h.mp.SetPlayerObject(1, &body);
    h.mp.GetPlayer(1)->m_spawnPoint = 12;
    h.Feed(Message(MP_MESSAGE_FINISHEDLOADING), 1);
    ASSERT_EQ(0, h.mp.GetClockStep(1));
    const std::uint32_t syncStart = h.clock.Ms();
    EXPECT_EQ(0u, h.mp.m_lastNewPlayerTime);
    // The client's clock runs 1000 ms ahead of the match clock. Answers take 10 ms, except
    // samples 7 and 9 (4 ms), the first of which is taken; the client reads its clock half-way
    // (for sample 9 it reads 1000 ms more).
    for (int step = 0; step < 71; ++step) {
        h.mp.MP_ServerSyncPlayers();
        if (step == 0) {
            EXPECT_EQ(syncStart, h.mp.m_matchStartTime) << "the match clock starts at the first sync step";
        }
        if (step < MP_CLOCK_SAMPLES) {
            const int rtt = step == 7 || step == 9 ? 4 : 10;
            h.clock.Advance(std::uint32_t(rtt / 2));
            const std::int32_t clientTime = h.mp.GetMatchTime() + (step == 9 ? 2000 : 1000);
            h.clock.Advance(std::uint32_t(rtt / 2));
            h.Feed(ClockAnswer(step, clientTime), 1);
        }
        h.clock.Advance(20);
    }
    EXPECT_EQ(50u, h.Sent(MP_MESSAGE_REQ_CLOCK, 1).size());
    EXPECT_EQ(4, h.mp.GetClockSample(1, 7));
    EXPECT_EQ(-1000, h.mp.GetClockOffset(1, 7));
    EXPECT_EQ(-1, h.mp.GetClockStep(1));
    EXPECT_TRUE(h.mp.m_readyToStart[1]);
    const auto timeSync = h.Sent(MP_MESSAGE_TIMESYNC, 1);
    ASSERT_EQ(1u, timeSync.size());
    EXPECT_EQ(-1000, BE32(timeSync[0], 5)) << "the offset of the chosen sample";
    EXPECT_EQ(4, h.comms->GetRtt(1)) << "the transport's round trip starts from the minimum";
    const auto start = h.Sent(MP_MESSAGE_STARTGAME, 1);
    ASSERT_EQ(1u, start.size());
    EXPECT_EQ(0x0A0B0C0D, BE32(start[0], 1)) << "the match's random seed";
    g_nRandomSeed = savedSeed;
    EXPECT_EQ(MpManager::RenderDelayFor(4), BE32(start[0], 5));
    struct SLine { std::string text; vantry::ELOG_LEVEL level; };
    const SLine lines[] = {
        {"Render delay for player 1 is " + std::to_string(MpManager::RenderDelayFor(4)), vantry::ELL_INFORMATION},
        {"MpManager: Client 1 ready to start. Rtt 4", vantry::ELL_INFORMATION},
        {"MP_ServerSendStartGame to client 1", vantry::ELL_WARNING},
    };
    for (const SLine& line : lines) {
        const auto& all = logged.messages();
        const auto found = std::find_if(all.begin(), all.end(),
                                        [&](const vantry::test::SLoggedMessage& m) { return m.Text == line.text; });
        ASSERT_NE(all.end(), found) << line.text;
        EXPECT_EQ(line.level, found->Level) << line.text;
    }
    EXPECT_EQ(MpManager::RenderDelayFor(4), h.mp.GetPlayer(1)->m_renderDelay);
    // The announcement of the new player is timed.
    EXPECT_GT(h.mp.m_lastNewPlayerTime, syncStart);
    EXPECT_LE(h.mp.m_lastNewPlayerTime, h.clock.Ms());
    const auto announced = h.Sent(MP_MESSAGE_NEW_PLAYER, 1);
    ASSERT_EQ(1u, announced.size());
    EXPECT_EQ(12, BE32(announced[0], 27)) << "with its spawn point";
    EXPECT_TRUE(h.mp.GetPlayer(1)->m_enabled);
    EXPECT_TRUE(body.IsEnabled());
    EXPECT_EQ(1, h.mp.GetConnectionMsg(0).kind) << "the host's feed names the player who joined";
    EXPECT_EQ(1, h.mp.GetConnectionMsg(0).playerId);
    EXPECT_STREQ("one", h.mp.GetConnectionMsg(0).name);
    h.mp.SetPlayerObject(1, nullptr);
}

// The host judges every hit, so a joining player's chosen perk is on its perks component from
// the end of its clock sync, not only from its first respawn: the perk 1 player is protected
// by its spawn invulnerability in its first life, the perk 6 player regenerates; a perk left
// from before goes; the new player's announcement tells the other devices that perk.
TEST(MpSync, TheJoiningPlayersChosenPerkCountsOnTheHostFromItsFirstLife)
{
    for (const int perk : {MPPerksComponent::PERK_SPAWN_INVULNERABILITY, MPPerksComponent::PERK_REGENERATION}) {
        SSyncHost h(perk);
        CComponentMPPerks values;
        values.m_perkValues[MPPerksComponent::PERK_SPAWN_INVULNERABILITY - 1] = 3000.0f;
        CGameObject body(101);
        auto* perks = new MPPerksComponent(&body);
        perks->SetTemplate(&values);
        perks->Load(nullptr);
        body.AddComponent(perks);
        body.AddComponent(new RemotePlayerComponent(&body));
        h.mp.SetPlayerObject(1, &body);
        perks->SetPerk(4, true);
        perks->Update(5000);  // a spawn long ago: any invulnerability is spent
        PlayerPosition old;
        old.time = 3;
        h.mp.GetPlayer(1)->m_received.push_back(old);

        h.Feed(Message(MP_MESSAGE_FINISHEDLOADING), 1);
        for (int step = 0; step < 71; ++step) {
            h.mp.MP_ServerSyncPlayers();
            if (step < MP_CLOCK_SAMPLES) {
                h.clock.Advance(5);
                h.Feed(ClockAnswer(step, h.mp.GetMatchTime()), 1);
            }
            h.clock.Advance(20);
        }
        ASSERT_EQ(1u, h.Sent(MP_MESSAGE_STARTGAME, 1).size()) << perk;
        const auto announced = h.Sent(MP_MESSAGE_NEW_PLAYER, 1);
        ASSERT_EQ(1u, announced.size()) << perk;
        EXPECT_EQ(perk, int(announced[0][6])) << "the other devices hear of the same perk";
        EXPECT_TRUE(perks->IsPerkActive(perk)) << perk;
        EXPECT_FALSE(perks->IsPerkActive(4)) << perk;
        EXPECT_EQ(perk == MPPerksComponent::PERK_SPAWN_INVULNERABILITY, perks->IsInvulnerabil()) << perk;
        EXPECT_TRUE(h.mp.GetPlayer(1)->m_received.empty()) << perk << ": its body respawned";
        h.mp.SetPlayerObject(1, nullptr);
    }
}

// A round of 50 requests without an answer (a round trip of 0 is none) is asked again: the
// device keeps its slot and its player while it may only be busy. Once the sync has run for
// CLOCK_SYNC_GIVE_UP_MS without an answer the device is told to leave and removed.
TEST(MpSync, UnansweredClockRequestsAreAskedAgainUntilTheDeviceIsGivenUp)
{
    SSyncHost h;
    h.Feed(Message(MP_MESSAGE_FINISHEDLOADING), 1);
    int frames = 0;
    auto round = [&] {
        for (int step = 0; step < 71; ++step, ++frames) {
            h.mp.MP_ServerSyncPlayers();
            if (step < MP_CLOCK_SAMPLES)
                h.Feed(ClockAnswer(step, 0), 1);  // answered in the same millisecond: round trip 0
            h.clock.Advance(20);
        }
    };
    round();
    EXPECT_TRUE(h.comms->IsDeviceConnected(1)) << "kept after the first round";
    EXPECT_TRUE(h.mp.MP_IsPlayerAssigned(1));
    EXPECT_EQ(0, h.mp.GetClockStep(1)) << "asked again";
    h.comms->SetLogPriority(1);
    vantry::test::CCapturingLogger logged;
    while (h.comms->IsDeviceConnected(1) && frames * 20 < 2 * MpManager::CLOCK_SYNC_GIVE_UP_MS)
        round();
    const auto& all = logged.messages();
    const auto failed = std::find_if(all.begin(), all.end(), [](const vantry::test::SLoggedMessage& m) {
        return m.Text == "Fail syncing player 1";
    });
    ASSERT_NE(all.end(), failed);
    EXPECT_EQ(vantry::ELL_WARNING, failed->Level);
    EXPECT_FALSE(h.comms->IsDeviceConnected(1));
    EXPECT_GE(frames * 20, MpManager::CLOCK_SYNC_GIVE_UP_MS) << "not before the give-up time";
    EXPECT_FALSE(h.mp.MP_IsPlayerAssigned(1));
    EXPECT_TRUE(h.Sent(MP_MESSAGE_STARTGAME, 1).empty());
    EXPECT_EQ(1u, h.Sent(MP_MESSAGE_QUIT, 1).size()) << "the device is told it is out";
}

TEST(MpSync, AnswerToAnIndexNotAskedIsIgnored)
{
    SSyncHost h;
    h.Feed(Message(MP_MESSAGE_FINISHEDLOADING), 1);
    h.mp.MP_ServerSyncPlayers();  // asks index 0
    h.clock.Advance(30);
    h.Feed(ClockAnswer(5, 0), 1);
    EXPECT_EQ(0, h.mp.GetClockSample(1, 5));
    h.Feed(ClockAnswer(0, 0), 1);
    h.Feed(ClockAnswer(0, 0), 1);  // a second answer must not add the match time again
    EXPECT_EQ(30, h.mp.GetClockSample(1, 0));
}

TEST(MpSync, SamplesOfEqualTimeAreDropped)
{
    MpPlayer p(1);
    for (int t : {100, 300, 200})
        EXPECT_TRUE(p.AddReceivedPosition({float(t), 0, 0, t})) << t;
    for (int t : {100, 200, 300})
        EXPECT_FALSE(p.AddReceivedPosition({0, 0, 0, t})) << t;
    ASSERT_EQ(3u, p.m_received.size());
    EXPECT_EQ(200, p.m_received[1].time);
    EXPECT_EQ(200.0f, p.m_received[1].x);
    EXPECT_TRUE(p.AddReceivedPosition({0, 0, 0, 50}));
    EXPECT_EQ(50, p.m_received.front().time);
}

TEST(MpSync, ReceivedSamplesKeepTheNewest63)
{
    MpPlayer p(1);
    for (int t = 1; t <= 70; ++t)
        p.AddReceivedPosition({0, 0, 0, t});
    ASSERT_EQ(63u, p.m_received.size());
    EXPECT_EQ(8, p.m_received.front().time);
}

namespace {

// Player 1 of a match, drawn at x 50, with no render delay, whose device draws it at
// `renderTime` of the match; the samples are the test's.
struct SDrawnPlayer
{
    explicit SDrawnPlayer(std::int32_t renderTime)
    {
        mp.MP_CreatePlayers();
        Player().m_renderDelay = 0;
        Player().m_objectPosition = vantry::core::vector3df(50.0f, 0, 0);
        mp.m_matchStartTime = clock.Ms() - std::uint32_t(renderTime);
    }
    MpPlayer& Player() { return *mp.GetPlayer(1); }
    vantry::core::vector3df Drawn(bool& snap) { return mp.GetNextRenderPosition(1, snap); }

    SFakeClock clock;
    MpManager mp;
};

} // namespace

TEST(MpSync, DrawnPositionInterpolatesSnapsAndCountsLateness)
{
    struct SCase
    {
        const char* what;
        std::int32_t renderTime;
        float x;
        bool snap;
        int disconnects;
        int extrapolations;
        int lagged;  // render requests counted in the lag statistics
    };
    // Samples: t 1000 at x 0, 1100 at 400 (a jump of exactly 400), 1200 at 801 (401).
    const SCase cases[] = {
        {"between 0 and 400", 1050, 200.0f, false, 0, 0, 1},
        {"jump of 401 snaps", 1150, 801.0f, true, 0, 0, 1},
        {"newest time: lateness 0", 1200, 801.0f, true, 0, 1, 1},
        {"lateness 59 extrapolates", 1259, 801.0f, true, 0, 1, 1},
        {"lateness 60 is a disconnect event", 1260, 50.0f, false, 1, 0, 1},
        {"render time 0: where it stands, uncounted", 0, 50.0f, false, 0, 0, 0},
        {"a quarter of the way", 1025, 100.0f, false, 0, 0, 1},
        {"before the oldest sample: where it stands", 900, 50.0f, false, 0, 0, 1},
    };
    for (const SCase& c : cases) {
        SDrawnPlayer d(c.renderTime);
        d.Player().AddReceivedPosition({0, 0, 0, 1000});
        d.Player().AddReceivedPosition({400, 0, 0, 1100});
        d.Player().AddReceivedPosition({801, 0, 0, 1200});
        bool snap = false;
        const vantry::core::vector3df v = d.Drawn(snap);
        EXPECT_FLOAT_EQ(c.x, v.X) << c.what;
        EXPECT_EQ(c.snap, snap) << c.what;
        EXPECT_EQ(c.disconnects, d.Player().m_disconnectEvents) << c.what;
        EXPECT_EQ(c.extrapolations, d.Player().m_extrapolations) << c.what;
        EXPECT_EQ(c.lagged, d.mp.m_renderLagCount) << c.what;
        EXPECT_EQ(c.lagged != 0 ? 1200 - c.renderTime : 0, d.mp.m_renderLagSum) << c.what << ": newest minus render time";
    }
}

// The extrapolation step: the last two samples' movement scaled to the time since this
// device's newest own sample; zero without an own sample of a time, or across a jump of more
// than 400 units.
TEST(MpSync, VelocityExtrapolatesTheLastStepUnlessItJumped)
{
    struct SCase { const char* what; float secondX; std::int32_t ownTime; float x; };
    const SCase cases[] = {
        {"100 units in 100 ms, 50 ms on", 100.0f, 1150, 50.0f},
        {"no own sample of a time", 100.0f, 0, 0.0f},
        {"a step of exactly 400 is still a step", 400.0f, 1150, 200.0f},
        {"a jump of 401", 401.0f, 1150, 0.0f},
    };
    for (const SCase& c : cases) {
        SDrawnPlayer d(1200);
        d.Player().AddReceivedPosition({0, 0, 0, 1000});
        d.Player().AddReceivedPosition({c.secondX, 0, 0, 1100});
        d.Player().m_ownHistory.push_back({0, 0, 0, c.ownTime});
        EXPECT_FLOAT_EQ(c.x, d.mp.MP_GetVelocity(1).X) << c.what;
    }
}

TEST(MpSync, DrawnPositionHoldsARespawnedPlayerAtItsSpawnUntilItsSamplesCatchUp)
{
    // Samples: t 1000 at x 0, 1100 at 400, 1200 at 801; the player respawned at x 7.
    struct SCase
    {
        const char* what;
        std::int32_t renderTime;
        std::uint32_t respawnTime;
        float x;
        bool snap;
        bool spawnKept;
        const char* line;  // the respawn line logged, or "" for none
    };
    // A render time before the respawn and a sample older than it are told apart by their
    // lines: the position is the spawn either way.
    const char* const Before = "GetNextRender Respawn detected - renderTime";
    const char* const Scrambled = "GetNextRender Respawn detected messages SCRAMBLED";
    const SCase cases[] = {
        {"drawn before the respawn: at the spawn", 1050, 1080, 7.0f, true, true, Before},
        {"a respawn time past every int32 time still counts as later", 1050, 0x80000000u, 7.0f, true, true, Before},
        {"the sample drawn from is older than the respawn: at the spawn", 1050, 1040, 7.0f, true, true, Scrambled},
        {"samples from the respawn on: interpolated, the spawn cleared", 1050, 1000, 200.0f, false, false, ""},
        {"drawn at the respawn time itself: from the samples", 1000, 1000, 0.0f, false, false, ""},
        {"no respawn: interpolated", 1050, 0, 200.0f, false, false, ""},
    };
    for (const SCase& c : cases) {
        vantry::test::CCapturingLogger logged;
        SDrawnPlayer d(c.renderTime);
        d.Player().AddReceivedPosition({0, 0, 0, 1000});
        d.Player().AddReceivedPosition({400, 0, 0, 1100});
        d.Player().AddReceivedPosition({801, 0, 0, 1200});
        d.Player().m_respawnTime = c.respawnTime;
        d.Player().m_respawnPosition = vantry::core::vector3df(7.0f, 0, 0);
        bool snap = !c.snap;
        const vantry::core::vector3df v = d.Drawn(snap);
        EXPECT_FLOAT_EQ(c.x, v.X) << c.what;
        EXPECT_EQ(c.snap, snap) << c.what;
        EXPECT_EQ(c.spawnKept ? 7.0f : 0.0f, d.Player().m_respawnPosition.X) << c.what;
        for (const char* line : {Before, Scrambled})
            EXPECT_EQ(line == c.line, logged.text().find(line) != std::string::npos) << c.what << ": " << line;
    }
}

// The drawn position starts from where the player's object stands now, not from where its
// component last drew it: an object placed elsewhere since (a respawn, a push) is held there
// while too few samples came, and an interpolated place far from it snaps.
TEST(MpSync, DrawnPositionStartsFromWhereTheObjectStandsNow)
{
    CGameObject body(301);
    body.SetPosition(vantry::core::vector3df(900.0f, 0, 0));  // the record's copy says 50
    SDrawnPlayer d(1050);
    d.mp.SetPlayerObject(1, &body);
    d.Player().AddReceivedPosition({0, 0, 0, 1000});
    d.Player().AddReceivedPosition({400, 0, 0, 1100});
    bool snap = true;
    EXPECT_FLOAT_EQ(900.0f, d.Drawn(snap).X) << "two samples: held where it stands";
    EXPECT_FALSE(snap);
    d.Player().AddReceivedPosition({801, 0, 0, 1200});
    const vantry::core::vector3df v = d.Drawn(snap);
    EXPECT_FLOAT_EQ(200.0f, v.X);
    EXPECT_TRUE(snap) << "200 lies 700 from where the object stands";
    body.SetPosition(vantry::core::vector3df(601.0f, 0, 0));
    d.Drawn(snap);
    EXPECT_TRUE(snap) << "401 away";
    body.SetPosition(vantry::core::vector3df(600.0f, 0, 0));
    d.Drawn(snap);
    EXPECT_FALSE(snap) << "400 away";
    d.mp.SetPlayerObject(1, nullptr);
}

TEST(MpSync, SampleTimesAtTheEndsOfTheRangeAreMeasuredWithoutWrapping)
{
    // A peer's sample times can be any int32: the spans between them, and the render time's
    // distance from them, are wider than an int32 holds.
    struct SCase
    {
        const char* what;
        std::int32_t times[3];  // of samples at x 0, 0 and 100
        std::int32_t shownTime; // of the newest position this device drew (0: none)
        float x;
        int disconnects;
    };
    const SCase cases[] = {
        {"the render time half-way across the range", {-2000000000, -1999999999, 2000000000}, 0, 50.0f, 0},
        {"every sample from the range's start: far too late", {INT32_MIN, INT32_MIN + 1, INT32_MIN + 2}, 0, 50.0f, 1},
        {"extrapolated at the speed of the last two samples", {INT32_MIN, INT32_MIN + 1, 990}, INT32_MIN + 1, 150.0f, 0},
    };
    for (const SCase& c : cases) {
        SDrawnPlayer d(1000);
        d.Player().AddReceivedPosition({0, 0, 0, c.times[0]});
        d.Player().AddReceivedPosition({0, 0, 0, c.times[1]});
        d.Player().AddReceivedPosition({100, 0, 0, c.times[2]});
        if (c.shownTime != 0)
            d.Player().m_ownHistory.push_back({0, 0, 0, c.shownTime});
        bool snap = true;
        const vantry::core::vector3df v = d.Drawn(snap);
        EXPECT_NEAR(c.x, v.X, 0.01f) << c.what;
        EXPECT_FALSE(snap) << c.what;
        EXPECT_EQ(c.disconnects, d.Player().m_disconnectEvents) << c.what;
    }
}

TEST(MpSync, PositionMessagesFillTheSamplesOnTheHost)
{
    SSyncHost h;
    h.mp.GetLevelBox().Set(vantry::core::vector3df(0, 0, 0), vantry::core::vector3df(65535, 65535, 65535));
    h.Feed(Message(MP_MESSAGE_POSITIONS, {0, 0, 1, 0, 1, 0, 10, 0, 20, 0, 30}), 1);
    h.Feed(Message(MP_MESSAGE_POSITIONS, {0, 0, 1, 0, 1, 0, 11, 0, 21, 0, 31}), 1);  // same time
    const MpPlayer& p = *h.mp.GetPlayer(1);
    ASSERT_EQ(1u, p.m_received.size());
    EXPECT_EQ(256, p.m_received[0].time);
    EXPECT_FLOAT_EQ(10.0f, p.m_received[0].x);
    EXPECT_FLOAT_EQ(30.0f, p.m_received[0].z);
}

// A player's look travels with its positions: the sender's yaw and aim pitch are its object's
// rotation, and the receiver turns the player's body to the yaw and bends it to the pitch.
TEST(MpSync, PositionsCarryTheLookThatTurnsTheRemoteBody)
{
    SSyncHost h;
    h.comms->AddConnected("two", 40002);
    h.mp.m_inGame[1] = true;
    h.mp.GetLevelBox().Set(vantry::core::vector3df(0, 0, 0), vantry::core::vector3df(65535, 65535, 65535));
    h.mp.m_matchStartTime = h.clock.Ms() - 5000;
    CGameObject body(100);
    body.SetRotation(vantry::core::vector3df(340.0f, 0.0f, 200.0f));  // looking 20 degrees down
    h.mp.SetPlayerObject(0, &body);
    h.mp.MP_ServerSendPositionsMessage();
    h.clock.Advance(67);
    h.mp.MP_InitPositionsMessage();
    h.mp.MP_ServerSendPositionsMessage();
    const auto sent = h.Sent(MP_MESSAGE_POSITIONS, 1);
    ASSERT_EQ(1u, sent.size());
    ASSERT_EQ(15u, sent[0].size());
    EXPECT_EQ(MpYawToByte(200.0f), sent[0][12]) << "yaw";
    EXPECT_EQ(std::uint8_t(std::int8_t(-20)), sent[0][13]) << "pitch";

    // Player 1's body on the host, turned by what its device sends.
    CGameObject shown(101);
    shown.SetRotation(vantry::core::vector3df(4.0f, 6.0f, 10.0f));
    auto* remote = new RemotePlayerComponent(&shown);
    shown.AddComponent(remote);
    h.mp.SetPlayerObject(1, &shown);
    struct SLookCase { std::uint8_t yaw, pitch; float expectYaw, expectPitch; };
    static const SLookCase Cases[] = {
        {64, 30, 64 * 1.411764705882353f, 30.0f},
        {191, 0xE2, 191 * 1.411764705882353f, -30.0f},
        {0, 0, 0.0f, 0.0f},
    };
    std::uint8_t time = 1;
    for (const SLookCase& c : Cases) {
        h.Feed(Message(MP_MESSAGE_POSITIONS, {0, 0, 1, time++, 1, 0, 10, 0, 20, 0, 30, c.yaw, c.pitch}), 1);
        EXPECT_NEAR(c.expectYaw, shown.GetRotation().Z, 0.01f) << int(c.yaw);
        EXPECT_FLOAT_EQ(4.0f, shown.GetRotation().X) << "only the yaw turns";
        EXPECT_FLOAT_EQ(6.0f, shown.GetRotation().Y);
        EXPECT_FLOAT_EQ(c.expectPitch, remote->GetPitch()) << int(c.pitch);
    }
    h.mp.SetPlayerObject(0, nullptr);
    h.mp.SetPlayerObject(1, nullptr);
}

TEST(MpProgression, LevelAndRankQueries)
{
    MpManager mp;
    EXPECT_EQ(0, mp.GetLevel(500, 0)) << "no table";
    EXPECT_EQ(0, mp.GetMaxXP());
    EXPECT_EQ(0, mp.GetRankLevelAnimIdxOffset(500, 0));
    CComponentMPLevelXPTable table;
    table.m_levelXp = {0, 100, 300};
    mp.LoadLevelXPData(&table);
    const int levels[][3] = {{99, 0, 1}, {100, 0, 2}, {300, 0, 3}, {0, 4, 3}, {-5, 0, 0}};
    for (const auto& c : levels)
        EXPECT_EQ(c[2], mp.GetLevel(c[0], c[1])) << c[0] << " " << c[1];
    EXPECT_EQ(0, mp.GetXPForNextLevel(300));
    EXPECT_EQ(100, mp.GetXPForNextLevel(99));
    int lo = -1, hi = -1;
    mp.GetXPRangeForLevel(1, lo, hi);
    EXPECT_EQ(0, lo);
    EXPECT_EQ(100, hi);
    mp.GetXPRangeForLevel(2, lo, hi);
    EXPECT_EQ(100, lo);
    EXPECT_EQ(300, hi);
    mp.GetXPRangeForLevel(3, lo, hi);
    EXPECT_EQ(300, lo);
    EXPECT_EQ(300, hi) << "past the table: its last threshold";
    CComponentMPLevelXPTable high;
    high.m_levelXp = {50, 100, 300};
    mp.LoadLevelXPData(&high);
    mp.GetXPRangeForLevel(1, lo, hi);
    EXPECT_EQ(0, lo) << "level 1 starts at 0 whatever the first threshold";
    mp.LoadLevelXPData(&table);

    CComponentMPRankLevel ranks;
    ranks.m_ranks = {{"RANK_1", 11}, {"RANK_2", 12}, {"RANK_3", 13}};
    mp.LoadRankLevelData(&ranks);
    EXPECT_EQ(11, mp.GetRankLevelAnimIdxOffset(-5, 0)) << "level 0 takes the first rank";
    EXPECT_EQ(12, mp.GetRankLevelAnimIdxOffset(100, 0));
    EXPECT_EQ(13, mp.GetRankLevelAnimIdxOffset(300, 3)) << "evolved three times at the maximum";
    EXPECT_STREQ("RANK_3", mp.GetRankLevelName(0, 5));

    // With a rank past the last level the top entry is told from the level's own.
    CComponentMPRankLevel more;
    more.m_ranks = {{"RANK_1", 11}, {"RANK_2", 12}, {"RANK_3", 13}, {"RANK_4", 14}};
    mp.LoadRankLevelData(&more);
    const int topRanks[][3] = {{300, 3, 14}, {299, 3, 12}, {300, 2, 13}, {0, 4, 14}};
    for (const auto& c : topRanks)
        EXPECT_EQ(c[2], mp.GetRankLevelAnimIdxOffset(c[0], c[1])) << c[0] << " xp, evolved " << c[1];
    mp.LoadRankLevelData(&ranks);

    CComponentMPLevelXPTable empty;
    mp.LoadLevelXPData(&empty);
    EXPECT_EQ(0, mp.GetLevel(100, 0));
    EXPECT_EQ(0, mp.GetXPForNextLevel(100));
    mp.GetXPRangeForLevel(2, lo, hi);
    EXPECT_EQ(0, lo + hi);
    EXPECT_EQ(11, mp.GetRankLevelAnimIdxOffset(100, 0));
}

TEST(MpProgression, StreakAwardsUseTheirValues)
{
    MpManager mp;
    mp.MP_CreatePlayers();
    CComponentMPXPGain xp;
    for (int n = 1; n <= 27; ++n)
        xp.m_xp[n - 1] = n * 100;  // value n is n x 100
    mp.LoadXPData(&xp);
    struct SCase { int streak; int kills, freezes, unfreezes; };
    const SCase cases[] = {
        {1, 100, 1300, 2000}, {2, 400, 2800, 4100}, {3, 500, 2900, 4200},
        {4, 600, 3000, 4300}, {6, 700, 3000, 4300},
    };
    for (const SCase& c : cases) {
        MpPlayer& p = *mp.GetPlayer(1);
        p.m_xp = 0;
        p.m_killStreak = c.streak;
        mp.UpdatePlayerXpKills(1);
        EXPECT_EQ(c.kills, p.m_xp) << "kill streak " << c.streak;
        p.m_xp = 0;
        p.m_freezeStreak = c.streak;
        mp.UpdatePlayerXpFreeze(1);
        EXPECT_EQ(c.freezes, p.m_xp) << "freeze streak " << c.streak;
        p.m_xp = 0;
        p.m_unfreezeStreak = c.streak;
        mp.UpdatePlayerXpUnfreeze(1);
        EXPECT_EQ(c.unfreezes, p.m_xp) << "unfreeze streak " << c.streak;
    }
    MpPlayer& p = *mp.GetPlayer(2);
    for (int kind = 0; kind <= 4; ++kind)
        mp.UpdatePlayerXpCTF(kind, 2);
    EXPECT_EQ(1000 + 1100 + 1200, p.m_xp) << "kinds 1 to 3 only";
}

// A multi-kill needs two kills in one frame; its voice is called out only once the match's
// first blood was; it is announced to everybody with its kind.
TEST(MpProgression, MultiKillsNeedTwoKillsAndTheirVoiceTheFirstBlood)
{
    SRulesHost h(2, 0);  // the local player is 0
    CComponentMPXPGain xp;
    xp.m_xp[6] = 70;  // value 7: a double kill
    h.mp.LoadXPData(&xp);
    h.mp.UpdatePlayerXpMultiKill(1, 0);
    EXPECT_EQ(0, h.mp.GetPlayer(0)->m_xp);
    EXPECT_EQ(0, h.Commands(MP_MESSAGE_PLAYER_XP));
    h.mp.UpdatePlayerXpMultiKill(2, 0);
    EXPECT_EQ(70, h.mp.GetPlayer(0)->m_xp);
    EXPECT_EQ(1, h.Commands(MP_MESSAGE_PLAYER_XP));
    EXPECT_TRUE(h.presenter.voices.empty()) << "no first blood yet";
    h.mp.m_firstBlood = true;
    h.mp.UpdatePlayerXpMultiKill(2, 0);
    EXPECT_EQ((std::vector<std::string>{"vfx_mp_rampage.wav"}), h.presenter.voices);

    // Two, three, four kills at once are kinds 0 to 2; any more stay the third kind.
    xp.m_xp[7] = 80;
    xp.m_xp[8] = 90;
    xp.m_xp[9] = 1000;  // value 10: the flag taken, never a multi-kill's
    h.mp.LoadXPData(&xp);
    struct SCase { int count; const char* shown; const char* voice; };
    const SCase cases[] = {{2, "705/70", "vfx_mp_rampage.wav"},   {3, "706/80", "vfx_mp_monsterkill.wav"},
                           {4, "707/90", "vfx_mp_ultrakill.wav"}, {5, "707/90", "vfx_mp_ultrakill.wav"},
                           {9, "707/90", "vfx_mp_ultrakill.wav"}};
    for (const SCase& c : cases) {
        h.presenter.xp.clear();
        h.presenter.voices.clear();
        h.mp.UpdatePlayerXpMultiKill(c.count, 0);
        EXPECT_EQ((std::vector<std::string>{c.shown}), h.presenter.xp) << c.count << " kills";
        EXPECT_EQ((std::vector<std::string>{c.voice}), h.presenter.voices) << c.count << " kills";
    }
}

// The local player's streak voices: a kill streak's only after the first blood; the fourth
// freeze and the third and fourth unfreeze of a streak, not the fifth; a multi-freeze of three
// is the second kind; the flag awards show their strings.
TEST(MpProgression, StreakVoicesAndFlagStrings)
{
    SRulesHost h(2, 3);  // the local player is 0
    CComponentMPXPGain xp;
    for (int n = 0; n < 27; ++n)
        xp.m_xp[n] = n + 1;  // value n is n
    h.mp.LoadXPData(&xp);
    MpPlayer& p = *h.mp.GetPlayer(0);
    p.m_killStreak = 2;
    h.mp.UpdatePlayerXpKills(0);
    EXPECT_TRUE(h.presenter.voices.empty()) << "a double kill before the first blood";
    struct SCase { int streak; const char* freeze; const char* unfreeze; };
    const SCase cases[] = {{2, "vfx_mp_double_freeze.wav", ""},
                           {3, "vfx_mp_triple_freeze.wav", "vfx_mp_team_player.wav"},
                           {4, "vfx_mp_freeze_machine.wav", "vfx_mp_team_player.wav"},
                           {5, "", ""}};
    for (const SCase& c : cases) {
        h.presenter.voices.clear();
        p.m_freezeStreak = c.streak;
        h.mp.UpdatePlayerXpFreeze(0);
        EXPECT_EQ(c.freeze, h.presenter.voices.empty() ? std::string() : h.presenter.voices.back()) << c.streak;
        h.presenter.voices.clear();
        p.m_unfreezeStreak = c.streak;
        h.mp.UpdatePlayerXpUnfreeze(0);
        EXPECT_EQ(c.unfreeze, h.presenter.voices.empty() ? std::string() : h.presenter.voices.back()) << c.streak;
    }
    h.presenter.xp.clear();
    h.presenter.voices.clear();
    h.mp.UpdatePlayerXpMultiFreeze(3, 0);
    EXPECT_EQ((std::vector<std::string>{"717/19"}), h.presenter.xp) << "three at once: value 19";
    EXPECT_EQ((std::vector<std::string>{"vfx_mp_combo_freeze.wav"}), h.presenter.voices);
    h.presenter.xp.clear();
    for (int kind = 1; kind <= 3; ++kind)
        h.mp.UpdatePlayerXpCTF(kind, 0);
    EXPECT_EQ((std::vector<std::string>{"708/10", "709/11", "710/12"}), h.presenter.xp);
}

TEST(MpProgression, UnlocksAndPerkValues)
{
    MpManager mp;
    CComponentMPUnlockTablePerks perks;
    perks.m_slotLevel = 4;
    perks.m_entries.resize(2);
    perks.m_entries[0].m_unlockLevel = 3;
    perks.m_entries[1].m_unlockLevel = 2;
    perks.m_entries[1].m_requirement = 1;  // evolve count
    mp.LoadUnlockTableData(&perks, 4);
    mp.m_rankLevel = 3;
    EXPECT_TRUE(mp.IsSelectionUnlock(4, 0));
    EXPECT_FALSE(mp.IsSelectionUnlock(4, 1)) << "needs one evolve";
    mp.m_evolveCount = 1;
    EXPECT_TRUE(mp.IsSelectionUnlock(4, 1));
    EXPECT_FALSE(mp.IsSelectionUnlock(4, 2)) << "no such entry";
    EXPECT_FALSE(mp.IsSelectionUnlock(6, 0)) << "no such table";
    EXPECT_FALSE(mp.IsSelectionUnlock(0, 0)) << "weapon table not loaded";
    EXPECT_FALSE(mp.IsSlotUnlock(4, 3));
    EXPECT_TRUE(mp.IsSlotUnlock(4, 4));
    EXPECT_EQ(2, mp.GetLevelUnlock(4, 1));

    CComponentMPPerks values;
    for (int n = 1; n <= 19; ++n)
        values.m_perkValues[n - 1] = float(n) * 10.5f;
    values.m_perkValues[0] = 3000.0f;
    mp.LoadPerksData(&values);
    const int cases[][2] = {{1, 3}, {2, 21}, {13, 136}, {14, 157}, {15, 168}, {0, 0}, {16, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c[1], mp.GetPerkValue(c[0])) << c[0];
}

TEST(MpProgression, EntriesOpenAtTheirUnlockLevel)
{
    MpManager mp;
    CComponentMPUnlockTableWeapons weapons;
    weapons.m_entries.resize(2);
    weapons.m_entries[0].m_unlockLevel = 1;
    weapons.m_entries[1].m_unlockLevel = 5;
    mp.LoadUnlockTableData(&weapons, 2);
    CComponentMPUnlockTableItems items;
    items.m_entries.resize(1);
    items.m_entries[0].m_unlockLevel = 3;
    mp.LoadUnlockTableData(&items, 5);
    CComponentMPUnlockTablePerks perks;
    perks.m_entries.resize(1);
    perks.m_entries[0].m_unlockLevel = 2;
    perks.m_entries[0].m_requirement = 2;  // evolve count
    mp.LoadUnlockTableData(&perks, 4);

    struct SCase { const char* what; bool open; bool answer; };
    const SCase cases[] = {
        {"weapon below its level", false, mp.IsWeaponUnlock(1, 2, 4)},
        {"weapon at its level", true, mp.IsWeaponUnlock(1, 2, 5)},
        {"weapon above its level", true, mp.IsWeaponUnlock(0, 2, 9)},
        {"weapon of a table not loaded", false, mp.IsWeaponUnlock(0, 1, 9)},
        {"weapon table out of range", false, mp.IsWeaponUnlock(0, 4, 9)},
        {"weapon entry out of range", false, mp.IsWeaponUnlock(2, 2, 9)},
        {"item below its level", false, mp.IsItemUnlock(0, 2)},
        {"item at its level", true, mp.IsItemUnlock(0, 3)},
        {"item entry out of range", false, mp.IsItemUnlock(-1, 9)},
        {"perk at its level without the evolves", false, mp.IsPerkUnlock(0, 2)},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.open, c.answer) << c.what;
    mp.m_evolveCount = 2;
    EXPECT_TRUE(mp.IsPerkUnlock(0, 2)) << "perk at its level with the evolves";
    EXPECT_FALSE(mp.IsPerkUnlock(0, 1)) << "perk below its level with the evolves";

    // The loadout screens ask by table kind at the stored rank level.
    EXPECT_EQ(3, mp.GetLevelUnlock(5, 0)) << "an item's level";
    EXPECT_EQ(5, mp.GetLevelUnlock(2, 1)) << "a weapon's level";
    mp.m_rankLevel = 2;
    EXPECT_FALSE(mp.IsSelectionUnlock(5, 0));
    EXPECT_TRUE(mp.IsSelectionUnlock(2, 0));
    mp.m_rankLevel = 3;
    EXPECT_TRUE(mp.IsSelectionUnlock(5, 0)) << "an item at its level";
}

TEST(MpSync, PositionsLeaveEvery67Ms)
{
    SSyncHost h;
    h.comms->AddConnected("two", 40002);
    h.mp.MP_ModifyPlayerDetailsWithDevice("two", 2, 2, 0, 0, 0);
    h.mp.m_inGame[1] = h.mp.m_inGame[2] = true;
    h.mp.GetLevelBox().Set(vantry::core::vector3df(0, 0, 0), vantry::core::vector3df(65535, 65535, 65535));
    h.mp.GetPlayer(0)->m_ownHistory.push_back({5, 6, 7, 900});
    h.mp.GetPlayer(2)->m_ownHistory.push_back({8, 9, 10, 950});
    h.mp.GetPlayer(2)->m_connectivityState = 1;  // as the host rates it
    h.mp.GetPlayer(3)->m_ownHistory.push_back({1, 1, 1, 960});  // a player not assigned
    h.comms->AddConnected("three", 40003);  // connected, not yet in the game
    auto positions = [&] { return h.Sent(MP_MESSAGE_POSITIONS, 1).size() + h.Sent(MP_MESSAGE_POSITIONS, 2).size(); };
    h.mp.MP_ServerSendPositionsMessage();
    EXPECT_EQ(0u, positions()) << "the first call stamps";
    h.clock.Advance(66);
    h.mp.MP_InitPositionsMessage();
    h.mp.MP_ServerSendPositionsMessage();
    EXPECT_EQ(0u, positions());
    h.clock.Advance(1);
    h.mp.MP_InitPositionsMessage();
    h.mp.MP_ServerSendPositionsMessage();
    const auto sent = h.Sent(MP_MESSAGE_POSITIONS, 2);
    ASSERT_EQ(1u, sent.size());
    ASSERT_EQ(30u, sent[0].size()) << "players 0 and 2, player 1 has no sample, player 3 is not assigned";
    EXPECT_EQ(0, int(h.comms->sent.back().bytes[0])) << "unreliable";
    EXPECT_TRUE(h.Sent(MP_MESSAGE_POSITIONS, 3).empty()) << "only to devices in the game";
    EXPECT_EQ(0, int(sent[0][14])) << "player 0's rating";
    EXPECT_EQ(1, int(sent[0][29])) << "player 2's rating";
    // Received by a client, the host's sample lands in the host's record.
    SSyncHost other;
    other.mp.GetLevelBox().Set(vantry::core::vector3df(0, 0, 0), vantry::core::vector3df(65535, 65535, 65535));
    other.mp.MP_HandlePositionMessage(sent[0].data() + 15, 15);
    ASSERT_EQ(1u, other.mp.GetPlayer(2)->m_received.size());
    EXPECT_EQ(950, other.mp.GetPlayer(2)->m_received[0].time);
    EXPECT_FLOAT_EQ(9.0f, other.mp.GetPlayer(2)->m_received[0].y);
    // With no sample to send no datagram leaves.
    for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
        h.mp.GetPlayer(id)->m_ownHistory.clear();
    const std::size_t datagrams = h.comms->sent.size();
    h.clock.Advance(67);
    h.mp.MP_InitPositionsMessage();
    h.mp.MP_ServerSendPositionsMessage();
    EXPECT_EQ(datagrams, h.comms->sent.size());
}

// A client sends its own player's newest sample alone, unreliably, to the host, rated with
// connectivity 0; an aim past the signed byte's range is held at its end; a sample not newer
// than the newest one kept is not added again.
TEST(MpSync, AClientSendsItsOwnNewestSampleAlone)
{
    SFakeClock clock;
    SManagerMatch m(false);  // local player 1
    m.mp.GetLevelBox().Set(vantry::core::vector3df(0, 0, 0), vantry::core::vector3df(65535, 65535, 65535));
    m.mp.m_matchStartTime = clock.Ms() - 5000;
    CGameObject body(100);
    body.SetPosition(vantry::core::vector3df(40, 50, 60));
    body.SetRotation(vantry::core::vector3df(200.0f, 0.0f, 0.0f));  // 160 degrees past level: held at -128
    m.mp.SetPlayerObject(1, &body);
    m.mp.GetPlayer(1)->m_connectivityState = 2;
    m.mp.MP_ClientSendPositionsMessage();  // stamps only
    clock.Advance(67);
    m.comms->sent.clear();
    m.mp.MP_ClientSendPositionsMessage();
    ASSERT_EQ(1u, m.comms->sent.size());
    const std::vector<std::uint8_t>& d = m.comms->sent[0].bytes;
    EXPECT_EQ(0, m.comms->sent[0].device);
    EXPECT_EQ(0, int(d[0])) << "unreliable";
    ASSERT_EQ(std::size_t(Comms::HEADER_SIZE + 15), d.size()) << "one message alone";
    EXPECT_EQ(MP_MESSAGE_POSITIONS, int(d[Comms::HEADER_SIZE]));
    EXPECT_EQ(0x80, int(d[Comms::HEADER_SIZE + 13])) << "pitch held at -128";
    EXPECT_EQ(0, int(d[Comms::HEADER_SIZE + 14])) << "connectivity 0";

    const std::int32_t ahead = m.mp.GetMatchTime() + 1000;
    m.mp.GetPlayer(1)->m_ownHistory.push_back({1, 2, 3, ahead});
    const std::size_t kept = m.mp.GetPlayer(1)->m_ownHistory.size();
    clock.Advance(67);
    m.mp.MP_ClientSendPositionsMessage();
    EXPECT_EQ(kept, m.mp.GetPlayer(1)->m_ownHistory.size()) << "not newer: not added";
    EXPECT_EQ(ahead, m.mp.GetPlayer(1)->m_ownHistory.back().time) << "and the newest stays";
    m.mp.SetPlayerObject(1, nullptr);
}

TEST(MpSync, TheLocalPlayersObjectIsSampledWhenPositionsLeave)
{
    SSyncHost h;
    h.comms->AddConnected("two", 40002);
    h.mp.m_inGame[1] = true;
    h.mp.GetLevelBox().Set(vantry::core::vector3df(0, 0, 0), vantry::core::vector3df(65535, 65535, 65535));
    h.mp.m_matchStartTime = h.clock.Ms() - 5000;
    CGameObject body(100);
    body.SetPosition(vantry::core::vector3df(40, 50, 60));
    h.mp.SetPlayerObject(0, &body);
    h.mp.MP_ServerSendPositionsMessage();  // stamps only: no sample yet
    EXPECT_TRUE(h.mp.GetPlayer(0)->m_ownHistory.empty());
    h.clock.Advance(67);
    h.mp.MP_InitPositionsMessage();
    h.mp.MP_ServerSendPositionsMessage();
    ASSERT_EQ(1u, h.mp.GetPlayer(0)->m_ownHistory.size());
    EXPECT_EQ(5067, h.mp.GetPlayer(0)->m_ownHistory.back().time);
    EXPECT_FLOAT_EQ(50.0f, h.mp.GetPlayer(0)->m_ownHistory.back().y);
    const auto sent = h.Sent(MP_MESSAGE_POSITIONS, 1);
    ASSERT_EQ(1u, sent.size()) << "the host's own sample went out";
    // Many sends later the history holds the newest 63 samples.
    for (int i = 0; i < 80; ++i) {
        h.clock.Advance(67);
        h.mp.MP_InitPositionsMessage();
        h.mp.MP_ServerSendPositionsMessage();
    }
    EXPECT_EQ(std::size_t(MpPlayer::MAX_RECEIVED), h.mp.GetPlayer(0)->m_ownHistory.size());
    // Without an object nothing is sampled.
    h.mp.SetPlayerObject(0, nullptr);
    const std::size_t before = h.mp.GetPlayer(0)->m_ownHistory.size();
    h.clock.Advance(67);
    h.mp.MP_ServerSendPositionsMessage();
    EXPECT_EQ(before, h.mp.GetPlayer(0)->m_ownHistory.size());
    EXPECT_EQ(h.mp.GetPlayer(0)->m_ownHistory.back().time + 67, h.mp.GetMatchTime());
}

// The online patch: written by the manager to the save folder, then read by the game-objects
// library's loader, which must apply it; read back by the manager; and taken from the network
// only from the host of an online match while the client waits for it.
namespace {

struct SPatchFolder
{
    SPatchFolder()
    {
        char templ[] = "/tmp/mp_patch_XXXXXX";
        folder = mkdtemp(templ);
        saved = strSavePath;
        strSavePath = folder + "/";
    }
    ~SPatchFolder()
    {
        unlink((folder + "/data.dat").c_str());
        rmdir(folder.c_str());
        strSavePath = saved;
    }
    std::string folder;
    std::string saved;
};

// A library of one template (id 20) holding an XP-gain record whose first value is 0x11223344,
// where that value lies from the start of the template's entry, and in which byte order.
std::vector<unsigned char> XpLibrary(int& valueOffset, bool& bigEndian)
{
    std::shared_ptr<CComponentMPXPGain> record(new CComponentMPXPGain());
    record->m_xp[0] = 0x11223344;
    golfile::STemplate t;
    t.id = 20;
    t.name = "xp";
    t.components.push_back({93, true, record});
    golfile::SLibraryLayout layout;
    const std::vector<unsigned char> library = golfile::WriteLibrary({t}, &layout);
    valueOffset = -1;
    for (std::size_t i = layout.offsets[0]; i + 4 <= library.size(); ++i) {
        const bool little = library[i] == 0x44 && library[i + 1] == 0x33 && library[i + 2] == 0x22 && library[i + 3] == 0x11;
        const bool big = library[i] == 0x11 && library[i + 1] == 0x22 && library[i + 2] == 0x33 && library[i + 3] == 0x44;
        if (little || big) {
            valueOffset = int(i - layout.offsets[0]);
            bigEndian = big;
        }
    }
    return library;
}

// The plain 1024-byte patch buffer as it travels: one write of 4 bytes, the check value over
// all 1024 bytes in front.
void PlainPatch(std::uint8_t* out, int offset, const std::vector<unsigned char>& bytes)
{
    std::vector<unsigned char> plain = golfile::WritePatch({{20, {{std::uint16_t(offset), bytes, false}}}}, {}, false);
    std::memset(out, 0, MpManager::PATCH_SIZE);
    std::copy(plain.begin(), plain.end(), out);
    out[0] = out[1] = out[2] = out[3] = 0;
    const unsigned int crc = CMemoryStream::ComputeCRC(out, MpManager::PATCH_SIZE);
    CMemoryStream head(4);
    head.WriteInt(int(crc));
    std::memcpy(out, head.m_buffer, 4);
}

} // namespace

TEST(MpPatch, WrittenPatchIsAppliedByTheLibraryLoader)
{
    SPatchFolder folder;
    int offset = -1;
    bool bigEndian = false;
    const std::vector<unsigned char> library = XpLibrary(offset, bigEndian);
    ASSERT_GE(offset, 0);
    MpManager mp;
    PlainPatch(mp.GetOnlinePatch(), offset,
               bigEndian ? std::vector<unsigned char>{0x55, 0x66, 0x77, 0x88} : std::vector<unsigned char>{0x88, 0x77, 0x66, 0x55});
    ASSERT_TRUE(mp.MP_WritePatchToFile());

    std::vector<unsigned char> stored;
    ASSERT_TRUE(ReadSaveFile(SavePathOf("data.dat"), stored));
    ASSERT_EQ(std::size_t(MpManager::PATCH_SIZE), stored.size());
    EXPECT_NE(0, std::memcmp(stored.data(), mp.GetOnlinePatch(), 16)) << "stored scrambled";
    CGameObjectManager loaded(library.data(), unsigned(library.size()), &stored);
    EXPECT_EQ(CGameObjectManager::PATCH_APPLIED, loaded.GetPatchResult());
    const auto* xp = dynamic_cast<const CComponentMPXPGain*>(loaded.GetComponentTemplateFromObject(20, 93));
    ASSERT_NE(nullptr, xp);
    EXPECT_EQ(0x55667788, xp->m_xp[0]);

    // Read back by the manager as it was before writing.
    MpManager other;
    other.MP_ReadOnlinePatch();
    EXPECT_TRUE(other.HasOnlinePatch());
    EXPECT_EQ(0, std::memcmp(other.GetOnlinePatch(), mp.GetOnlinePatch(), MpManager::PATCH_SIZE));
}

TEST(MpPatch, ShortFileIsCopiedButNotPresent)
{
    SPatchFolder folder;
    MpManager mp;
    const std::vector<unsigned char> whole(MpManager::PATCH_SIZE, 0x3C);  // a patch read before
    ASSERT_TRUE(WriteSaveFile(SavePathOf("data.dat"), whole.data(), whole.size()));
    mp.MP_ReadOnlinePatch();
    ASSERT_TRUE(mp.HasOnlinePatch());
    const std::vector<unsigned char> bytes(1000, 0x5A);
    ASSERT_TRUE(WriteSaveFile(SavePathOf("data.dat"), bytes.data(), bytes.size()));
    mp.MP_ReadOnlinePatch();
    EXPECT_FALSE(mp.HasOnlinePatch());
    for (int i = 1000; i < MpManager::PATCH_SIZE; ++i)
        ASSERT_EQ(0, mp.GetOnlinePatch()[i]) << i << ": nothing of the patch before stays after the short one";
    std::vector<unsigned char> plain(bytes);
    DECODE_XOR32(reinterpret_cast<char*>(plain.data()), 1000u, reinterpret_cast<char*>(plain.data()),
                 BuiltInKeys::PatchDataSeed);
    EXPECT_EQ(0, std::memcmp(plain.data(), mp.GetOnlinePatch(), 1000));
}

// A client's patch request goes to its host reliably, with the checksum of its library data,
// and is traced.
TEST(MpPatch, RequestGoesReliablyToTheHostWithTheChecksum)
{
    MpManager mp;
    std::unique_ptr<CCapturingComms> c(new CCapturingComms(&mp));
    CCapturingComms* comms = c.get();
    comms->StartClient_BT();
    comms->Connected(0);
    comms->SetLogPriority(1);
    mp.AdoptComms(std::move(c));
    vantry::test::CCapturingLogger logged;
    mp.MP_SendPatchRequest(0x01020304);
    ASSERT_EQ(1u, comms->sent.size());
    EXPECT_EQ(0, comms->sent[0].device);
    const std::vector<std::uint8_t>& d = comms->sent[0].bytes;
    EXPECT_EQ(1, int(d[0])) << "reliable";
    ASSERT_EQ(std::size_t(Comms::HEADER_SIZE + MP_MESSAGES_LENGTHS[MP_MESSAGE_PATCH_REQUEST]), d.size());
    EXPECT_EQ(MP_MESSAGE_PATCH_REQUEST, int(d[Comms::HEADER_SIZE]));
    EXPECT_EQ(0x01020304, BE32(d, Comms::HEADER_SIZE + 5));
    ASSERT_EQ(1u, logged.messages().size());
    EXPECT_EQ("Client sent patch request!", logged.messages()[0].Text);
    EXPECT_EQ(vantry::ELL_INFORMATION, logged.messages()[0].Level);
}

// The host's answer is traced whether or not the transport took it; a refusal adds its error
// line first.
TEST(MpPatch, AnswerIsTracedAlsoWhenRefused)
{
    MpManager mp;
    std::unique_ptr<CCapturingComms> c(new CCapturingComms(&mp));
    CCapturingComms* comms = c.get();
    comms->StartServer_BT();
    comms->SetLogPriority(1);
    mp.AdoptComms(std::move(c));
    struct SCase
    {
        int device;
        bool refused;
    } cases[] = {{1, false}, {5, true}};
    for (const SCase& k : cases) {
        vantry::test::CCapturingLogger logged;
        mp.MP_SendOnlinePatch(k.device);
        const std::string text = logged.text();
        const std::size_t failed = text.find("MP_SendOnlinePatch: onlinePatch message failed");
        const std::size_t sent = text.find("Server sent patch!");
        EXPECT_EQ(k.refused, failed != std::string::npos) << k.device << "\n" << text;
        EXPECT_NE(std::string::npos, sent) << k.device << "\n" << text;
        if (k.refused) {
            EXPECT_LT(failed, sent) << text;
        }
    }
}

TEST(MpPatch, TakenOnlyFromTheOnlineHostWhileWaiting)
{
    SPatchFolder folder;
    MpManager mp;
    std::unique_ptr<CCapturingComms> c(new CCapturingComms(&mp));
    CCapturingComms* comms = c.get();
    comms->StartClient_BT();
    comms->Connected(0);
    mp.AdoptComms(std::move(c));
    std::vector<std::uint8_t> message = Message(MP_MESSAGE_ONLINE_PATCH, {1, 0xAB});

    comms->SetConnectionType(Comms::CONNECTION_ONLINE);
    EXPECT_FALSE(mp.MP_ReceiveOnlinePatch(message.data(), std::uint32_t(message.size()), 0)) << "not asked for";
    mp.MP_SendPatchRequest(1234);
    comms->SetConnectionType(Comms::CONNECTION_LOCAL);
    EXPECT_FALSE(mp.MP_ReceiveOnlinePatch(message.data(), std::uint32_t(message.size()), 0)) << "local match";
    comms->SetConnectionType(Comms::CONNECTION_ONLINE);
    EXPECT_FALSE(mp.MP_ReceiveOnlinePatch(message.data(), std::uint32_t(message.size()), 1)) << "not the host";
    EXPECT_FALSE(mp.MP_ReceiveOnlinePatch(message.data(), 100, 0)) << "truncated";
    EXPECT_FALSE(ExistsSaveFile(SavePathOf("data.dat")));
    EXPECT_TRUE(mp.MP_ReceiveOnlinePatch(message.data(), std::uint32_t(message.size()), 0));
    EXPECT_EQ(0xAB, mp.GetOnlinePatch()[0]);
    EXPECT_TRUE(ExistsSaveFile(SavePathOf("data.dat")));
    EXPECT_FALSE(mp.MP_ReceiveOnlinePatch(message.data(), std::uint32_t(message.size()), 0)) << "once";
}

TEST(MpPatch, HostAnswersRequestsOnlyOnline)
{
    for (bool online : {false, true}) {
        MpManager mp;
        std::unique_ptr<CCapturingComms> c(new CCapturingComms(&mp));
        CCapturingComms* comms = c.get();
        comms->StartServer_BT();
        comms->SetConnectionType(online ? Comms::CONNECTION_ONLINE : Comms::CONNECTION_LOCAL);
        mp.AdoptComms(std::move(c));
        mp.MP_CreatePlayers();
        for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
            mp.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
        mp.MP_ModifyPlayerDetailsWithDevice("one", 1, 1, 0, 0, 0);
        std::vector<std::uint8_t> request = Message(MP_MESSAGE_PATCH_REQUEST, {0, 0, 0, 1, 0, 0, 0, 2});
        ASSERT_TRUE(comms->QueuePut(request.data(), std::uint32_t(request.size()), 1));
        mp.MP_HandleIncomingMessages();
        int answers = 0;
        for (const auto& s : comms->sent)
            if (s.device == 1 && s.bytes.size() > 13 && s.bytes[13] == MP_MESSAGE_ONLINE_PATCH) {
                ++answers;
                EXPECT_EQ(1, int(s.bytes[0])) << "reliable";
            }
        EXPECT_EQ(online ? 1 : 0, answers) << online;
    }
}

// The host answers with its patch buffer and its patch-present flag as they stand: a buffer it
// never filled goes out as 1024 zero bytes with flag 0 (which a client refuses), one read from
// its stored patch with flag 1.
TEST(MpPatch, TheAnswerCarriesTheHostsBufferAndItsFlag)
{
    SPatchFolder folder;
    for (bool filled : {false, true}) {
        MpManager mp;
        std::vector<unsigned char> plain(MpManager::PATCH_SIZE);
        if (filled) {
            for (int i = 0; i < MpManager::PATCH_SIZE; ++i)
                mp.GetOnlinePatch()[i] = std::uint8_t(i * 7 + 1);
            ASSERT_TRUE(mp.MP_WritePatchToFile());
            std::memcpy(plain.data(), mp.GetOnlinePatch(), plain.size());
            std::memset(mp.GetOnlinePatch(), 0, MpManager::PATCH_SIZE);
            mp.MP_ReadOnlinePatch();
            ASSERT_TRUE(mp.HasOnlinePatch());
        }
        std::unique_ptr<CCapturingComms> c(new CCapturingComms(&mp));
        CCapturingComms* comms = c.get();
        comms->StartServer_BT();
        comms->SetConnectionType(Comms::CONNECTION_ONLINE);
        mp.AdoptComms(std::move(c));
        mp.MP_SendOnlinePatch(1);
        ASSERT_EQ(1u, comms->sent.size()) << filled;
        const std::vector<std::uint8_t>& bytes = comms->sent[0].bytes;
        ASSERT_EQ(std::size_t(13 + 2 + MpManager::PATCH_SIZE), bytes.size()) << filled;
        EXPECT_EQ(MP_MESSAGE_ONLINE_PATCH, int(bytes[13])) << filled;
        EXPECT_EQ(filled ? 1 : 0, int(bytes[14])) << "the patch-present flag";
        EXPECT_EQ(0, std::memcmp(plain.data(), bytes.data() + 15, plain.size())) << filled;
    }
}

// The manager's writers of the weapons' messages: each appends one whole message of its type to
// the commands packet (device -1) or, in the host's forwarding form, to the forwarded packet of
// every connected slot but the one given; outside a match, for a player id outside 0 to 9 and
// (for the host's messages) on a client nothing is written.
namespace {

// A host with clients in slots 1 and 2 (players 1 and 2), or a client (player 1) of a host.
struct SSendersMatch
{
    explicit SSendersMatch(bool host)
    {
        std::unique_ptr<CCapturingComms> c(new CCapturingComms(&mp));
        comms = c.get();
        if (host) {
            comms->StartServer_BT();
            comms->AddConnected("c1", 5001);
            comms->AddConnected("c2", 5002);
        } else {
            comms->StartClient_BT();
            comms->Connected(0);
        }
        mp.AdoptComms(std::move(c));
        mp.MP_CreatePlayers();
        mp.MP_InitForwardedMessages();
        mp.m_nPlayerIdx = host ? 0 : 1;
        for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
            mp.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
        for (int id = 0; id < 3; ++id) {
            mp.MP_ModifyPlayerDetailsWithDevice("p", id, id, 0, 0, 0);
            mp.SetPlayerObject(id, &players[id]);
        }
    }
    static int Written(const GenericDataPacket* p)
    {
        return p != nullptr ? p->getPosition() - GenericDataPacket::HEADER_SIZE : -1;
    }
    const std::uint8_t* Command(int i = 0)
    {
        return mp.GetCommandsPacket().getMessageBody() + GenericDataPacket::HEADER_SIZE + i;
    }

    SFakeClock clock;
    MpManager mp;
    CCapturingComms* comms = nullptr;
    CGameObject players[3] = {CGameObject(1, 15), CGameObject(2, 15), CGameObject(3, 15)};
};

struct SSenderCase
{
    const char* name;
    int type;
    std::function<bool(MpManager& mp, int player, int device)> send;
    std::vector<std::uint8_t> fields;  // after the type byte, for player 2
};

std::vector<SSenderCase> SenderCases()
{
    return {
        {"reload", MP_MESSAGE_RELOAD_WEAPON,
         [](MpManager& mp, int player, int device) { return mp.MP_AddReloadWeaponMessage(player, 2510, device); },
         {2, 0x00, 0x00, 0x09, 0xCE}},
        {"change", MP_MESSAGE_CHANGE_WEAPON,
         [](MpManager& mp, int player, int device) { return mp.MP_AddChangeWeaponMessage(player, -1, device); },
         {2, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"fire stop sound", MP_MESSAGE_FIRE_STOP_SOUND,
         [](MpManager& mp, int player, int device) { return mp.MP_AddPlayFireStopSoundMessage(player, device); }, {2}},
        {"detonate", MP_MESSAGE_DETONATE_MINE,
         [](MpManager& mp, int player, int device) { return mp.MP_AddDetonateMineMessage(player, device); }, {2}},
    };
}

} // namespace

TEST(WeaponSenders, EachWriterQueuesOneWholeMessageInTheCommandsPacket)
{
    for (const SSenderCase& c : SenderCases()) {
        SCOPED_TRACE(c.name);
        SSendersMatch match(false);
        ASSERT_TRUE(c.send(match.mp, 2, -1));
        const std::uint32_t length = MP_MESSAGES_LENGTHS[c.type];
        ASSERT_EQ(int(length), SSendersMatch::Written(&match.mp.GetCommandsPacket()));
        std::vector<std::uint8_t> expected(length, 0);
        expected[0] = std::uint8_t(c.type);
        std::copy(c.fields.begin(), c.fields.end(), expected.begin() + 1);
        EXPECT_EQ(expected, std::vector<std::uint8_t>(match.Command(), match.Command() + length));
        EXPECT_TRUE(MpCheckMessage(match.Command(), length));
    }
}

TEST(WeaponSenders, TheForwardingFormSkipsTheSenderAndBadIdsOrNoMatchWriteNothing)
{
    for (const SSenderCase& c : SenderCases()) {
        SCOPED_TRACE(c.name);
        SSendersMatch host(true);
        ASSERT_TRUE(c.send(host.mp, 1, 1));
        EXPECT_EQ(0, SSendersMatch::Written(&host.mp.GetCommandsPacket()));
        EXPECT_EQ(0, SSendersMatch::Written(host.mp.GetForwardedPacket(1)));
        EXPECT_EQ(int(MP_MESSAGES_LENGTHS[c.type]), SSendersMatch::Written(host.mp.GetForwardedPacket(2)));

        for (int bad : {-1, 10, 255}) {
            EXPECT_FALSE(c.send(host.mp, bad, -1)) << bad;
            EXPECT_EQ(0, SSendersMatch::Written(&host.mp.GetCommandsPacket())) << bad;
        }
        SFakeClock clock;
        MpManager alone;
        EXPECT_FALSE(c.send(alone, 1, -1));
    }
}

TEST(WeaponSenders, TheHostsMessagesAreNotWrittenOnAClientNorForAnObjectOfNoPlayer)
{
    CDamage damage;
    damage.m_amount = 20.0f;
    damage.m_type = DAMAGE_SHOT;
    CGameObject stranger(50, 15);
    SSendersMatch client(false);
    EXPECT_FALSE(client.mp.MP_ServerAddDamageMessage(&client.players[0], damage, vector3df()));
    EXPECT_FALSE(client.mp.MP_ServerAddActivatTrigger(77));
    EXPECT_EQ(0, SSendersMatch::Written(&client.mp.GetCommandsPacket()));

    SSendersMatch host(true);
    EXPECT_FALSE(host.mp.MP_ServerAddDamageMessage(&stranger, damage, vector3df()));
    EXPECT_FALSE(host.mp.MP_ServerAddDamageMessage(nullptr, damage, vector3df()));
    EXPECT_EQ(0, SSendersMatch::Written(&host.mp.GetCommandsPacket()));
    EXPECT_TRUE(host.mp.MP_ServerAddDamageMessage(&host.players[2], damage, vector3df()));
    EXPECT_TRUE(host.mp.MP_ServerAddActivatTrigger(77));
    EXPECT_EQ(int(MP_MESSAGES_LENGTHS[MP_MESSAGE_DAMAGE] + MP_MESSAGES_LENGTHS[MP_MESSAGE_ACTIVATE_TRIGGER]),
              SSendersMatch::Written(&host.mp.GetCommandsPacket()));
    EXPECT_EQ(2, host.Command()[1]);
    EXPECT_EQ(DAMAGE_SHOT, host.Command()[3]);
}

TEST(WeaponSenders, AShotAtAPlayerOutsideTheIdsNamesNone)
{
    // A receiver drops a whole launch whose target is neither a player id nor 255.
    SSendersMatch client(false);
    ASSERT_TRUE(client.mp.MP_AddLaunchBulletMessage(vector3df(), vector3df(0, 1, 0), 2510, 2, &client.players[1], 310,
                                                    40, vector3df(), -1, -1));
    MpLaunchBullet m;
    ASSERT_TRUE(MpDecode(client.Command(), MP_MESSAGES_LENGTHS[MP_MESSAGE_LAUNCH_BULLET], m));
    EXPECT_EQ(MP_PLAYER_NONE, m.target);
}

// A shot at a player names that player. A flash of no time is not written: on the flashed
// device it could only end a flash already running there.
TEST(WeaponSenders, AShotNamesItsTargetAndAFlashOfNoTimeIsNotWritten)
{
    SSendersMatch client(false);
    ASSERT_TRUE(client.mp.MP_AddLaunchBulletMessage(vector3df(), vector3df(0, 1, 0), 2510, 2, &client.players[1], 310,
                                                    2, vector3df(), -1, -1));
    MpLaunchBullet m;
    ASSERT_TRUE(MpDecode(client.Command(), MP_MESSAGES_LENGTHS[MP_MESSAGE_LAUNCH_BULLET], m));
    EXPECT_EQ(2, m.target);

    SSendersMatch host(true);
    for (int ms : {0, -40})
        EXPECT_FALSE(host.mp.MP_ServerAddFlashGrenadeMessage(2, ms)) << ms;
    EXPECT_EQ(0, SSendersMatch::Written(&host.mp.GetCommandsPacket()));
    EXPECT_TRUE(host.mp.MP_ServerAddFlashGrenadeMessage(2, 1));
    EXPECT_EQ(int(MP_MESSAGES_LENGTHS[MP_MESSAGE_FLASH_GRENADE]), SSendersMatch::Written(&host.mp.GetCommandsPacket()));
}

// The fields of the host's flag, capture and joining-snapshot messages and of a client's respawn
// request, each set to a value of its own: where a flag lies, who scored, each slot's team, and
// the perk the client chose for its next life.
TEST(MatchSenders, FlagCaptureSnapshotAndRespawnRequestCarryTheirFields)
{
    const vector3df lo(-5000, -5000, -5000), hi(5000, 5000, 5000);
    SSendersMatch host(true);
    host.mp.GetLevelBox().Set(lo, hi);
    const vector3df where(120, -30, 2500);
    host.mp.MP_ServerAddFlagMessage(901, 2, false, where);
    MpFlag flag;
    ASSERT_TRUE(MpDecode(host.Command(), MP_MESSAGES_LENGTHS[MP_MESSAGE_FLAG], flag));
    const MpShortPos expected = host.mp.GetLevelBox().ToShort(where);
    EXPECT_EQ((std::vector<int>{901, 2, 0, expected.x, expected.y, expected.z}),
              (std::vector<int>{flag.flag, flag.player, flag.taken, flag.position.x, flag.position.y, flag.position.z}));

    host.mp.MP_ServerAddTeamWinMessage(2, 1);
    MpTeamWin win;
    ASSERT_TRUE(MpDecode(host.Command(int(MP_MESSAGES_LENGTHS[MP_MESSAGE_FLAG])),
                         MP_MESSAGES_LENGTHS[MP_MESSAGE_TEAM_WIN], win));
    EXPECT_EQ(2, win.team);
    EXPECT_EQ(1, win.player) << "the scoring player";

    MpManager::SPlayerDetails* slot = host.mp.MP_GetPlayerDetailsForPlayerId(1);
    ASSERT_NE(nullptr, slot);
    slot->team = 2;
    const MpPlayersSnapshotLow snapshot = host.mp.MP_MakeSnapshotLow();
    EXPECT_EQ(2, snapshot.players[1].slot.team);
    EXPECT_EQ(0, snapshot.players[2].slot.team);
    EXPECT_EQ(0, snapshot.players[1].weapon) << "an object without a player component tells no weapon";

    SSendersMatch client(false);
    client.mp.m_perkChoice = 7;
    ASSERT_TRUE(client.mp.MP_ClientAddRequestRespawnMessage());
    MpRequestRespawn request;
    ASSERT_TRUE(MpDecode(client.Command(), MP_MESSAGES_LENGTHS[MP_MESSAGE_REQUEST_RESPAWN], request));
    EXPECT_EQ(1, request.player);
    EXPECT_EQ(7, request.perk);
}

// A client's melee blow names the time and place of the newest sample its positions sent, and
// the host judges it against where the targets stood then. Player 2 runs past: 100 units ahead
// of the attacker when the sample left, 1000 ahead when the blow is struck 50 ms later; the
// blow lands. Before its first sample a client sends no blow.
TEST(PowerSenders, AClientsBlowTakesItsNewestSentSampleAndTheHostRewindsToIt)
{
    const vector3df lo(-5000, -5000, -5000), hi(5000, 5000, 5000);
    SSendersMatch client(false);
    SManagerMatch host(true);
    client.mp.GetLevelBox().Set(lo, hi);
    host.mp.GetLevelBox().Set(lo, hi);
    client.mp.m_matchStartTime = client.clock.Ms() - 5000;
    host.mp.m_matchStartTime = client.mp.m_matchStartTime;
    CGameObject& attacker = client.players[1];
    attacker.SetPosition(vector3df(0, 0, 0));

    client.mp.MP_ClientSendPositionsMessage();  // the first call only stamps the time
    EXPECT_FALSE(client.mp.MP_ClientAddMeleeMessage(1, 40, attacker.GetPosition())) << "no sample sent yet";
    EXPECT_EQ(0, SSendersMatch::Written(&client.mp.GetCommandsPacket()));

    client.clock.Advance(67);
    client.mp.MP_ClientSendPositionsMessage();
    const std::int32_t sampleTime = client.mp.GetMatchTime();
    client.clock.Advance(50);
    attacker.SetPosition(vector3df(0, 40, 0));
    ASSERT_TRUE(client.mp.MP_ClientAddMeleeMessage(1, 40, attacker.GetPosition()));
    MpMelee blow;
    ASSERT_TRUE(MpDecode(client.Command(), MP_MESSAGES_LENGTHS[MP_MESSAGE_MELEE], blow));
    EXPECT_EQ(sampleTime, blow.time);
    const MpShortPos sampled = client.mp.GetLevelBox().ToShort(vector3df(0, 0, 0));
    EXPECT_EQ(sampled.y, blow.position.y) << "where the sample stood, not where the body is now";
    EXPECT_EQ(40, blow.strength);

    // The host saw player 1 at the origin facing +y; player 2's shown history runs from 100 to
    // 1000 units ahead between the sample's time and now.
    host.mp.GetPlayer(1)->m_objectPosition = vector3df(0, 0, 0);
    MpPlayer& target = *host.mp.GetPlayer(2);
    target.m_objectPosition = vector3df(0, 1000, 0);
    target.m_renderDelay = 0;
    target.m_ownHistory.push_back({0, 100, 0, sampleTime - 10});
    target.m_ownHistory.push_back({0, 100, 0, sampleTime});
    target.m_ownHistory.push_back({0, 1000, 0, host.mp.GetMatchTime()});
    const std::uint8_t* bytes = client.Command();
    host.Feed(std::vector<std::uint8_t>(bytes, bytes + MP_MESSAGES_LENGTHS[MP_MESSAGE_MELEE]), 1);
    EXPECT_NEAR(98.0f, target.m_health, 0.001f) << "struck where it stood at the sample's time";
}

// The score table's view of the multiplayer manager: which slots show, the tallies of each
// kind of game, names from the player-details entries (kept whole up to their 20 bytes), team
// scores, limits and the XP still needed for the next rank; and the sample data's texts of the
// table's labels.
namespace {

// Players 0, 2 and 5 in the match (devices 0, 1, 2); player 7 reserved without a device.
struct SStatsMatch
{
    SStatsMatch()
    {
        mp.MP_CreatePlayers();
        mp.MP_AddPlayerDetails("host", 0, 0, 1, 0, 0);
        mp.MP_AddPlayerDetails("twenty-characters-xx", 1, 2, 2, 0, 0);
        mp.MP_AddPlayerDetails("five", 2, 5, 1, 0, 0);
        mp.MP_AddPlayerDetails("gone", MpManager::NO_DEVICE, 7, 2, 0, 0);
        const int teams[] = {1, 2, 1};
        const int ids[] = {0, 2, 5};
        for (int i = 0; i < 3; ++i) {
            MpPlayer* p = mp.GetPlayer(ids[i]);
            p->m_team = teams[i];
            p->m_kills = 10 + i;
            p->m_deaths = 20 + i;
            p->m_freezes = 30 + i;
            p->m_xp = 40 + i;
        }
        mp.m_nPlayerIdx = 2;
    }
    MpManager mp;
    CMatchStatisticsMp view{mp};
};

} // namespace

TEST(MatchStatisticsView, SlotsTalliesAndNamesFollowTheMatch)
{
    SStatsMatch m;
    EXPECT_EQ(MpManager::MAX_PLAYERS, m.view.GetPlayerSlots());
    for (int slot = -1; slot <= MpManager::MAX_PLAYERS; ++slot)
        EXPECT_EQ(slot == 0 || slot == 2 || slot == 5, m.view.IsPlayerAssigned(slot)) << slot;

    struct SSlotCase
    {
        int slot;
        int kills, deaths, freezes, points;
        const char* name;
    };
    const SSlotCase cases[] = {
        {0, 10, 20, 30, 40, "host"},
        {2, 11, 21, 31, 41, "twenty-characters-xx"},
        {5, 12, 22, 32, 42, "five"},
        {7, 0, 0, 0, 0, "gone"},  // reserved: a record of zeros
        {-1, 0, 0, 0, 0, ""},      // outside the match
        {10, 0, 0, 0, 0, ""},
    };
    for (const SSlotCase& c : cases) {
        EXPECT_EQ(c.kills, m.view.GetScoreLimitTally(c.slot)) << c.slot;
        EXPECT_EQ(c.deaths, m.view.GetSecondTally(c.slot)) << c.slot;
        EXPECT_EQ(c.freezes, m.view.GetModeTally(c.slot)) << c.slot;
        EXPECT_EQ(c.points, m.view.GetPoints(c.slot)) << c.slot;
        EXPECT_EQ(c.name, m.view.GetPlayerName(c.slot)) << c.slot;
    }
    EXPECT_EQ(2, m.view.GetLocalSlot());
}

TEST(MatchStatisticsView, TeamsAndModeFollowTheGameFlags)
{
    SStatsMatch m;
    // A free-for-all: one side for everyone, kills against the limit.
    EXPECT_FALSE(m.view.IsTeamMode());
    EXPECT_FALSE(m.view.ModeUsesModeTally());
    for (int slot : {0, 2, 5, -1})
        EXPECT_EQ(1, m.view.GetTeam(slot)) << slot;

    m.mp.m_teamGame = true;
    m.mp.m_freezeGame = true;
    m.mp.m_teamScores[0] = 7;
    m.mp.m_teamScores[1] = 9;
    EXPECT_TRUE(m.view.IsTeamMode());
    EXPECT_TRUE(m.view.ModeUsesModeTally());
    EXPECT_EQ(1, m.view.GetTeam(0));
    EXPECT_EQ(2, m.view.GetTeam(2));
    const int scores[][2] = {{1, 7}, {2, 9}, {0, 0}, {3, 0}, {-1, 0}};
    for (const auto& s : scores)
        EXPECT_EQ(s[1], m.view.GetTeamScore(s[0])) << s[0];
}

TEST(MatchStatisticsView, LimitsClockAndNextRank)
{
    SStatsMatch m;
    m.mp.m_gameDetails.timeLimit = 15;
    m.mp.m_gameDetails.fragLimit = 30;
    m.mp.m_matchStartTime = 12345;
    EXPECT_EQ(15, m.view.GetTimeLimit());
    EXPECT_EQ(30, m.view.GetScoreLimit());
    EXPECT_EQ(12345, m.view.GetMatchStartTime());
    EXPECT_EQ(0, m.view.GetXPForNextRank());  // no level table

    CComponentMPLevelXPTable table;
    table.m_levelXp = {100, 300, 600};
    m.mp.LoadLevelXPData(&table);
    // Total 250 plus the local player's 41 match points: level 1, the next at 300.
    m.mp.m_totalXp = 250;
    EXPECT_EQ(300, m.view.GetXPForNextRank());
    // Its points carry it over 300: the next at 600.
    m.mp.GetPlayer(2)->m_xp = 60;
    EXPECT_EQ(600, m.view.GetXPForNextRank());
}

// The labels the score table reads by id have texts in the sample data set: the in-game
// menu's tab over it in a match (820), the match clock's line (302, or 303 without a time
// limit) and the column titles (439 the rank, 160 the player, 433 the kills, 438 the deaths,
// 161 the points). Without them the table showed bare numbers.
TEST(MatchStatisticsView, TheTablesLabelsHaveSampleTexts)
{
    for (const int id : {820, 302, 303, 439, 160, 433, 438, 161}) {
        const sampledata::SScreenText* found = nullptr;
        for (const sampledata::SScreenText& t : sampledata::ScreenTexts())
            if (t.id == id)
                found = &t;
        ASSERT_NE(nullptr, found) << "no text for id " << id;
        EXPECT_FALSE(std::string(found->text).empty()) << id;
    }
}

// What a client does with the host's announcements beyond their records: an announced player
// (type 19) takes its whole slot, its body is shown in its team's skin and respawned, and its perks
// component holds the slot's perk alone; an announcement of the client's own id changes nothing; a
// respawn (type 25) brings a player back alive without its power-ups; the host's clock request
// (type 7) is answered at once, unreliably, with its index and this client's real time; the time
// sync (type 6) sets the round trip to the host.
TEST(MpManagerPeers, AClientShowsArmsAndRespawnsTheHostsPlayers)
{
    CComponentMPPerks perksRecord;
    CGameObject plainBody(400);  // a player drawn without a remote component
    SManagerMatch m(false);  // local player 1
    auto alone = [](const std::vector<std::uint8_t>& datagram) {
        return std::vector<std::uint8_t>(datagram.begin() + Comms::HEADER_SIZE, datagram.end());
    };
    m.ArmRemote(3, 10);
    auto* perks = new MPPerksComponent(&m.remoteBody);
    perks->SetTemplate(&perksRecord);
    perks->Load(nullptr);
    m.remoteBody.AddComponent(perks);
    perks->SetPerk(2, true);  // held from an earlier life
    m.remoteBody.Enable(false);
    plainBody.Enable(false);
    m.mp.SetPlayerObject(4, &plainBody);
    MpPlayer& three = *m.mp.GetPlayer(3);
    PlayerPosition old;
    old.time = 5;
    three.m_received.push_back(old);

    MpNewPlayer joined;
    joined.player = 3;
    joined.used = 1;
    joined.device = 3;
    joined.skin = 1;
    joined.team = 2;
    joined.perk = 4;
    std::strcpy(joined.name, "three");
    joined.spawnPoint = 7;
    m.Feed(alone(MpEncodeAlone(joined)), 0);
    EXPECT_EQ(1, int(m.mp.GetSlot(3).used));
    EXPECT_TRUE(m.remoteBody.IsEnabled());
    const auto* drawn = dynamic_cast<const RemotePlayerComponent*>(m.remoteBody.GetComponent(RemotePlayerComponent::TYPE));
    ASSERT_NE(nullptr, drawn);
    EXPECT_EQ(10, drawn->GetSkin()) << "its body wears team 2's skin";
    EXPECT_TRUE(three.m_received.empty()) << "respawned: the samples of before are gone";
    EXPECT_TRUE(perks->IsPerkActive(4)) << "the slot's perk";
    EXPECT_FALSE(perks->IsPerkActive(2)) << "and no other";
    joined.player = 4;
    m.Feed(alone(MpEncodeAlone(joined)), 0);
    EXPECT_TRUE(plainBody.IsEnabled()) << "a body without a remote component is shown too";

    const std::string before = m.State();
    joined.player = 1;
    joined.team = 2;
    std::strcpy(joined.name, "not me");
    m.Feed(alone(MpEncodeAlone(joined)), 0);
    EXPECT_EQ(before, m.State()) << "the client's own id is its own business";

    MpPlayer& two = *m.mp.GetPlayer(2);
    two.m_dead = true;
    two.m_doubleDamageTime = 500;
    MpRespawn respawn;
    respawn.time = 1234;
    respawn.player = 2;
    respawn.spawnPoint = 9;
    m.Feed(alone(MpEncodeAlone(respawn)), 0);
    EXPECT_FALSE(two.m_dead);
    EXPECT_EQ(1234u, two.m_respawnTime);
    EXPECT_EQ(0, two.m_doubleDamageTime) << "power-ups reset";

    m.comms->sent.clear();
    MpReqClock request;
    request.index = 17;
    {
        SFakeClock clock;
        m.Feed(alone(MpEncodeAlone(request)), 0);
        ASSERT_EQ(1u, m.comms->sent.size());
        const std::vector<std::uint8_t>& answer = m.comms->sent[0].bytes;
        EXPECT_EQ(0, m.comms->sent[0].device);
        EXPECT_EQ(0, int(answer[0])) << "unreliable";
        ASSERT_GT(answer.size(), std::size_t(Comms::HEADER_SIZE + 1));
        EXPECT_EQ(MP_MESSAGE_CLOCK, int(answer[Comms::HEADER_SIZE]));
        EXPECT_EQ(17, int(answer[Comms::HEADER_SIZE + 1])) << "the request's index";
        MpClock told;
        ASSERT_TRUE(MpDecode(answer.data() + Comms::HEADER_SIZE, std::uint32_t(answer.size() - Comms::HEADER_SIZE), told));
        EXPECT_EQ(std::int32_t(clock.Ms()), told.time) << "this client's real time as it answers";
    }

    MpTimeSync sync;
    sync.rtt = 84;
    sync.offset = -5000;
    m.Feed(alone(MpEncodeAlone(sync)), 0);
    EXPECT_EQ(84, m.comms->GetRtt(0));
    EXPECT_EQ(5000u, m.mp.m_matchStartTime);
    m.mp.SetPlayerObject(3, nullptr);
    m.mp.SetPlayerObject(4, nullptr);
}

// The host's business reaches a client only from a modified host: a respawn request, a team
// change request, a snapshot request, a power-up snapshot request and a patch request heard on
// a client change nothing there and send nothing.
TEST(MpManagerPeers, HostRequestsHeardOnAClientChangeNothing)
{
    SManagerMatch m(false);  // local player 1
    m.mp.GetPlayer(2)->m_dead = true;
    m.mp.m_inGame[0] = false;
    const std::vector<std::vector<std::uint8_t>> requests = {
        Message(MP_MESSAGE_REQUEST_RESPAWN, {2, 3}), Message(MP_MESSAGE_REQUEST_CHANGE_TEAM, {2}),
        Message(MP_MESSAGE_REQUEST_SNAPSHOT), Message(MP_MESSAGE_REQUEST_MP_POWERUP_SNAPSHOT),
        Message(MP_MESSAGE_PATCH_REQUEST)};
    m.mp.m_gameDetails.gameMode = 1;
    m.mp.MP_UpdateGameDetails();
    m.comms->SetConnectionType(Comms::CONNECTION_ONLINE);  // where a host answers a patch request
    for (const std::vector<std::uint8_t>& request : requests) {
        SCOPED_TRACE(int(request[0]));
        const std::string before = m.State();
        m.Feed(request, 0);
        EXPECT_EQ(before, m.State());
        EXPECT_TRUE(m.mp.GetPlayer(2)->m_dead);
        EXPECT_FALSE(m.mp.m_inGame[0]);
    }
}

// The players' snapshot (type 31): every record takes its kills and deaths, and another
// player's remote body takes the ammunition of each weapon it has and the current weapon; the
// local player's entries are read and left.
TEST(MpManagerPeers, PlayersSnapshotSetsCountsAmmunitionAndCurrentWeapons)
{
    CGameObject weaponObject(310);
    SManagerMatch m(false);  // local player 1
    auto alone = [](const std::vector<std::uint8_t>& datagram) {
        return std::vector<std::uint8_t>(datagram.begin() + Comms::HEADER_SIZE, datagram.end());
    };
    auto* weapon = new RemoteWeaponComponent(&weaponObject);
    weaponObject.AddComponent(weapon);
    auto* remote = new RemotePlayerComponent(&m.remoteBody);
    remote->SetPlayerId(2);
    for (int type : {10, 11}) {
        RemotePlayerComponent::TWeapon w;
        w.weaponType = type;
        if (type == 11)
            w.component = weapon;
        remote->AddWeapon(w);
    }
    m.remoteBody.AddComponent(remote);
    m.mp.SetPlayerObject(2, &m.remoteBody);
    remote->SetCurrentWeapon(10);

    MpPlayersSnapshot snapshot;
    snapshot.players[0].kills = 4;
    snapshot.players[2].kills = 1;
    snapshot.players[2].deaths = 6;
    snapshot.players[2].weapons[0] = {1, 11, 7, 70};
    snapshot.players[2].currentWeapon = 11;
    snapshot.players[1].kills = 9;
    snapshot.players[1].currentWeapon = 11;
    m.Feed(alone(MpEncodeAlone(snapshot)), 0);
    EXPECT_EQ(4, m.mp.GetPlayer(0)->m_kills);
    EXPECT_EQ(1, m.mp.GetPlayer(2)->m_kills);
    EXPECT_EQ(6, m.mp.GetPlayer(2)->m_deaths);
    EXPECT_EQ(9, m.mp.GetPlayer(1)->m_kills) << "the local player's counts too";
    EXPECT_EQ(11, remote->GetCurrentWeaponType());
    EXPECT_EQ(7, weapon->GetAmmo());
    EXPECT_EQ(70, weapon->GetTotalAmmo());
    m.mp.SetPlayerObject(2, nullptr);
}

// The handler's trace lines, each at its level (1 information, 2 warning, 3 error): the
// addressee of the players' details and a wrong one, the end of a client's loading on either
// side, the start of the game, a device's quit (which also names the leaving player).
TEST(MpManagerPeers, HandledMessagesTraceTheirLinesAtTheirLevels)
{
    auto alone = [](const std::vector<std::uint8_t>& datagram) {
        return std::vector<std::uint8_t>(datagram.begin() + Comms::HEADER_SIZE, datagram.end());
    };
    struct SLine { const char* text; vantry::ELOG_LEVEL level; };
    auto expectLines = [](const vantry::test::CCapturingLogger& logged, std::initializer_list<SLine> lines) {
        for (const SLine& line : lines) {
            const auto& all = logged.messages();
            const auto found = std::find_if(all.begin(), all.end(),
                                            [&](const vantry::test::SLoggedMessage& m) { return m.Text == line.text; });
            ASSERT_NE(all.end(), found) << line.text << "\nlogged:\n" << logged.text();
            EXPECT_EQ(line.level, found->Level) << line.text;
        }
    };
    {
        SManagerMatch client(false);  // local player 1
        client.comms->SetLogPriority(1);
        vantry::test::CCapturingLogger logged;
        MpPlayersDetails details;
        details.addressee = 1;
        client.Feed(alone(MpEncodeAlone(details)), 0);
        expectLines(logged, {{"MpManager: HandleincomingMessages I am player 1", vantry::ELL_INFORMATION}});
        logged.clear();
        client.Feed(Message(MP_MESSAGE_FINISHEDLOADING), 0);
        expectLines(logged, {{"MP_HandleIncomingMessages client received MP_MESSAGE_FINISHEDLOADING", vantry::ELL_WARNING}});
        client.Feed(alone(MpEncodeAlone(MpStartGame())), 0);
        expectLines(logged, {{"Received MP_MESSAGE_STARTGAME!", vantry::ELL_INFORMATION}});
        logged.clear();
        client.mp.GetPlayer(1)->m_renderDelay = 140;
        MpNewPlayer joined;
        joined.player = 3;
        joined.used = 1;
        joined.device = 3;
        client.Feed(alone(MpEncodeAlone(joined)), 0);
        expectLines(logged, {{"Render delay for player 3 is 140", vantry::ELL_INFORMATION}});
        logged.clear();
        details.addressee = 2;
        client.Feed(alone(MpEncodeAlone(details)), 0);
        expectLines(logged, {{"MpManager: HandleincomingMessages I am player 2", vantry::ELL_INFORMATION},
                             {"MpManager: HandleincomingMessages PLAYER IDX WRONG!! m_nPlayerIdx 1, _playerId 2",
                              vantry::ELL_ERROR}});
    }
    SManagerMatch host(true);
    host.comms->SetLogPriority(1);
    vantry::test::CCapturingLogger logged;
    host.Feed(Message(MP_MESSAGE_FINISHEDLOADING), 1);
    expectLines(logged, {{"MP_HandleIncomingMessages client 1 finished loading", vantry::ELL_INFORMATION}});
    host.Feed(Message(MP_MESSAGE_QUIT), 2);
    expectLines(logged, {{"MpManager: Received MP_MESSAGE_QUIT", vantry::ELL_INFORMATION}});
    EXPECT_EQ(2, host.mp.GetConnectionMsg(0).kind) << "the quit names the leaving player";
    EXPECT_EQ(-1, host.mp.GetConnectionMsg(0).playerId);
    EXPECT_STREQ("two", host.mp.GetConnectionMsg(0).name);
}

// A team change with reset 1 (type 40) moves the player on every device: its slot and record
// take the new team, its counters start again, and the change is named in the connection feed.
TEST(MpManagerPeers, ATeamChangeWithResetOneMovesThePlayerAndStartsItsCountsAgain)
{
    SManagerMatch m(false);  // local player 1
    MpPlayer& two = *m.mp.GetPlayer(2);
    two.m_team = 1;
    two.m_kills = 4;
    two.m_deaths = 2;
    two.m_xp = 300;
    m.Feed(Message(MP_MESSAGE_CHANGE_TEAM, {2, 1, 2}), 0);
    EXPECT_EQ(2, int(m.mp.GetSlot(2).team));
    EXPECT_EQ(2, two.m_team);
    EXPECT_EQ(0, two.m_kills);
    EXPECT_EQ(0, two.m_deaths);
    EXPECT_EQ(300, two.m_xp) << "the match's XP stays";
    EXPECT_EQ(1, m.mp.GetConnectionMsg(0).kind);
    EXPECT_EQ(2, m.mp.GetConnectionMsg(0).playerId);
}

// A client's positions (type 20): its own samples relayed back by the host are counted as
// echoes and dropped; another player's sample is kept with the connectivity the host rated it.
// Without a connected host a finished client may start at once.
TEST(MpSync, AClientCountsItsOwnEchoesAndKeepsTheHostsRatingOfOthers)
{
    SManagerMatch m(false);  // local player 1
    m.mp.GetLevelBox().Set(vantry::core::vector3df(0, 0, 0), vantry::core::vector3df(65535, 65535, 65535));
    m.Feed(Message(MP_MESSAGE_POSITIONS, {0, 0, 1, 0, 1, 0, 10, 0, 20, 0, 30, 0, 0, 2}), 0);
    EXPECT_EQ(1, m.mp.m_ownEchoes);
    EXPECT_TRUE(m.mp.GetPlayer(1)->m_received.empty()) << "an echo is no sample";
    m.Feed(Message(MP_MESSAGE_POSITIONS, {0, 0, 1, 0, 2, 0, 10, 0, 20, 0, 30, 0, 0, 2}), 0);
    EXPECT_EQ(1, m.mp.m_ownEchoes);
    EXPECT_EQ(1u, m.mp.GetPlayer(2)->m_received.size());
    EXPECT_EQ(2, m.mp.GetPlayer(2)->m_connectivityState);

    m.comms->RemoveDevice(0);
    EXPECT_TRUE(m.mp.MP_ClientSync()) << "no host to wait for";
}

// The commands packet: the host sends it reliably to every device in the game and to none
// other; a client sends it reliably to its host.
TEST(MpSync, CommandsGoReliablyToTheDevicesInTheGame)
{
    SManagerMatch host(true);
    host.comms->AddConnected("three", 40003);  // connected, not in the game
    host.mp.MP_AddCommand(MpEndGame());
    host.comms->sent.clear();
    host.mp.MP_SendCommandsMessage();
    std::vector<int> to;
    for (const CCapturingComms::SSent& s : host.comms->sent) {
        to.push_back(s.device);
        EXPECT_EQ(1, int(s.bytes[0])) << "reliable, to " << s.device;
    }
    EXPECT_EQ((std::vector<int>{1, 2}), to);

    SManagerMatch client(false);
    client.mp.MP_AddCommand(MpRequestSnapshot());
    client.comms->sent.clear();
    client.mp.MP_SendCommandsMessage();
    ASSERT_EQ(1u, client.comms->sent.size());
    EXPECT_EQ(0, client.comms->sent[0].device);
    EXPECT_EQ(1, int(client.comms->sent[0].bytes[0])) << "reliable";
}

// The forwarded packets leave reliably, each to its own slot, only to a device in the game.
TEST(MpSync, ForwardedPacketsGoReliablyToTheirDevicesInTheGame)
{
    SManagerMatch host(true);
    host.mp.m_inGame[2] = false;
    host.mp.MP_AddToForwarded(MpEndGame(), 2);
    host.mp.MP_AddToForwarded(MpEndGame(), 1);
    host.comms->sent.clear();
    host.mp.MP_ServerSendForwardedMessages();
    ASSERT_EQ(1u, host.comms->sent.size()) << "device 2 is not in the game yet";
    EXPECT_EQ(1, host.comms->sent[0].device);
    EXPECT_EQ(1, int(host.comms->sent[0].bytes[0])) << "reliable";
}

// The end-of-match awards: the winning team's XP only to that team's players, the finishing XP
// to every assigned player and no other; voices of a streak only for this device's player.
TEST(MpProgression, EndOfMatchAwardsReachTheirPlayersOnly)
{
    SRulesHost h(3, 1);  // 0 and 2 on team 1, 1 on team 2; the local player is 0
    CComponentMPXPGain xp;
    xp.m_xp[24] = 25;  // value 25: the team won
    xp.m_xp[25] = 26;  // value 26: the match finished
    h.mp.LoadXPData(&xp);
    h.mp.UpdatePlayerXpTeamWins(1);
    EXPECT_EQ(25, h.mp.GetPlayer(0)->m_xp);
    EXPECT_EQ(0, h.mp.GetPlayer(1)->m_xp);
    EXPECT_EQ(25, h.mp.GetPlayer(2)->m_xp);
    h.mp.UpdatePlayerXpFinishGame();
    EXPECT_EQ(25 + 26, h.mp.GetPlayer(0)->m_xp);
    EXPECT_EQ(26, h.mp.GetPlayer(1)->m_xp);
    EXPECT_EQ(0, h.mp.GetPlayer(5)->m_xp) << "not assigned";

    h.mp.GetPlayer(1)->m_freezeStreak = 2;
    h.mp.UpdatePlayerXpFreeze(1);
    EXPECT_TRUE(h.presenter.voices.empty()) << "another device's player's streak";
}

// The match XP goes to the leaderboard from online matches only: a local match's frames leave
// the upload untouched.
TEST(MpProgression, XpIsUploadedFromOnlineMatchesOnly)
{
    SRulesHost h(2, 0);
    h.comms->SetConnectionType(Comms::CONNECTION_LOCAL);
    h.clock.Advance(100);
    h.mp.UploadXp();
    h.clock.Advance(100);
    h.mp.UploadXp();
    EXPECT_EQ(0u, h.mp.GetXpUploadTime());
    h.comms->SetConnectionType(Comms::CONNECTION_ONLINE);
    h.mp.UploadXp();
    EXPECT_EQ(h.clock.Ms(), h.mp.GetXpUploadTime()) << "online: the first call stamps";
}

namespace {

// The messages of a type in the manager's commands packet, each as the bytes a peer receives.
std::vector<std::vector<std::uint8_t>> CommandsMessages(MpManager& mp, int type)
{
    const GenericDataPacket& p = mp.GetCommandsPacket();
    std::vector<std::vector<std::uint8_t>> found;
    for (int at = GenericDataPacket::HEADER_SIZE; at < p.getPosition();) {
        const std::uint8_t* m = p.getMessageBody() + at;
        const int length = int(MP_MESSAGES_LENGTHS[m[0]]);
        if (m[0] == type)
            found.emplace_back(m, m + length);
        at += length;
    }
    return found;
}

} // namespace

// The host's announcement of a kill carries the killer's weapon and whether it was a headshot:
// a client shows them in its kill line and counts the headshot for the killer.
TEST(MpRules, AnAnnouncedKillCarriesItsWeaponAndHeadshotToTheClients)
{
    struct SCase { int weapon; bool headshot; const char* line; int headshots; };
    static const SCase Cases[] = {
        {2001, true, "0/2/2000/2001/h/0", 1},
        {2002, false, "0/2/2000/2002/-/0", 0},
    };
    for (const SCase& k : Cases) {
        std::vector<std::vector<std::uint8_t>> sent;
        {
            SRulesHost h(3, 0);
            CombatMatch().OnKill(2, 0, k.weapon, k.headshot, 0);
            sent = CommandsMessages(h.mp, MP_MESSAGE_DEAD);
        }
        ASSERT_EQ(1u, sent.size()) << k.line;
        SRulesClient c(0);
        c.Feed(sent[0]);
        ASSERT_EQ(1u, c.presenter.kills.size()) << k.line;
        EXPECT_EQ(k.line, c.presenter.kills[0]);
        EXPECT_EQ(k.headshots, c.mp.GetPlayer(0)->m_headshots) << k.line;
    }
}

// A freeze or a rescue heard from the host: the frozen player's own streaks end; its rescuer's
// rescue streak grows and earns the rescue XP of that streak; the freed player is whole again.
TEST(MpRules, ARescueHeardFromTheHostPaysTheRescuerAndHealsTheFreedPlayer)
{
    SRulesClient c(3);  // local player 1 on team 2; players 0 and 2 on team 1
    CComponentMPXPGain xp;
    xp.m_xp[19] = 11;   // value 20: a rescue
    xp.m_xp[20] = 100;  // value 21: the second in a row
    c.mp.LoadXPData(&xp);
    MpPlayer& frozen = *c.mp.GetPlayer(2);
    frozen.m_freezeStreak = 2;
    frozen.m_unfreezeStreak = 2;
    frozen.m_maxHealth = 100.0f;
    const int xpBefore = c.mp.GetPlayer(0)->m_xp;

    c.Feed(Message(MP_MESSAGE_FREEZE, {2, 1, 1}));
    EXPECT_EQ(0, frozen.m_freezeStreak) << "a frozen player's freeze streak ends";
    EXPECT_EQ(0, frozen.m_unfreezeStreak) << "and its rescue streak";
    frozen.SetHealth(0.0f);
    c.Feed(Message(MP_MESSAGE_FREEZE, {2, 0, 0}));
    EXPECT_FALSE(frozen.m_frozen);
    EXPECT_FLOAT_EQ(100.0f, frozen.GetHealth()) << "freed, it is whole again";
    EXPECT_EQ(1, c.mp.GetPlayer(0)->m_unfreezeStreak);
    EXPECT_EQ(xpBefore + 11, c.mp.GetPlayer(0)->m_xp) << "the rescue's XP";

    c.Feed(Message(MP_MESSAGE_FREEZE, {2, 1, 1}));
    frozen.SetHealth(0.0f);
    c.Feed(Message(MP_MESSAGE_FREEZE, {2, 0, 0}));
    EXPECT_FLOAT_EQ(100.0f, frozen.GetHealth());
    EXPECT_EQ(2, c.mp.GetPlayer(0)->m_unfreezeStreak);
    EXPECT_EQ(xpBefore + 11 + 11 + 100, c.mp.GetPlayer(0)->m_xp) << "the second rescue in a row pays more";
}

// The host's rescue scan looks at frozen players of the match only: a team mate standing beside
// a player that is not frozen, or beside the frozen record of an id nobody holds, rescues
// nobody, however long it stays.
TEST(MpRules, OnlyAFrozenPlayerOfTheMatchIsRescued)
{
    struct SCase { const char* what; int player; };
    static const SCase Cases[] = {
        {"a player that is not frozen", 2},
        {"the frozen record of an unassigned id", 6},
    };
    for (const SCase& k : Cases) {
        SRulesHost h(4, 3);  // 0 and 2 on team 1, 1 and 3 on team 2, all at the origin
        MpPlayer& p = *h.mp.GetPlayer(k.player);
        p.m_team = 1;
        if (k.player == 6)
            p.m_frozen = true;
        for (int id = 0; id < 4; ++id)
            h.mp.GetPlayer(id)->m_objectPosition = vantry::core::vector3df(id % 2 == 0 ? 10.0f : 5000.0f, 0.0f, 0.0f);
        p.m_objectPosition = vantry::core::vector3df(10.0f, 0.0f, 0.0f);
        h.mp.MP_ServerUpdateFreezedPlayers();
        h.clock.Advance(3001);
        h.mp.MP_ServerUpdateFreezedPlayers();
        EXPECT_EQ(0, h.Commands(MP_MESSAGE_TIMER_UNFREEZE)) << k.what;
        EXPECT_EQ(0, h.Commands(MP_MESSAGE_FREEZE)) << k.what;
        EXPECT_EQ(0, h.mp.GetPlayer(0)->m_unfreezes) << k.what;
    }
}

// The bonus for winning a round never frozen counts that round only on the host as well: a
// player frozen and freed in one round earns it in the next it wins unfrozen.
TEST(MpRules, TheHostsNeverFrozenBonusCountsEachRoundAfresh)
{
    SRulesHost h(6, 3);  // 0, 2, 4 on team 1; 1, 3, 5 on team 2
    CComponentMPXPGain xp;
    xp.m_xp[23] = 100;   // value 24: a round won
    xp.m_xp[26] = 1000;  // value 27: won never frozen
    h.mp.LoadXPData(&xp);
    for (int id = 0; id < 6; ++id)
        h.mp.GetPlayer(id)->m_objectPosition = vantry::core::vector3df(5000.0f * id, 0.0f, 0.0f);
    const auto freezeTeam2 = [&h] {
        for (int id : {1, 3, 5})
            ASSERT_TRUE(h.mp.MP_ServerAddFreezeMessage(id, 0, true));
    };
    ASSERT_TRUE(h.mp.MP_ServerAddFreezeMessage(0, 1, true));
    ASSERT_TRUE(h.mp.MP_ServerAddFreezeMessage(0, 2, false));
    freezeTeam2();
    const int before = h.mp.GetPlayer(0)->m_xp;
    ASSERT_EQ(1, h.mp.MP_ServerUpdateFreezedPlayers());
    EXPECT_EQ(before + 100, h.mp.GetPlayer(0)->m_xp) << "frozen this round: no bonus";

    freezeTeam2();
    const int next = h.mp.GetPlayer(0)->m_xp;
    ASSERT_EQ(1, h.mp.MP_ServerUpdateFreezedPlayers());
    EXPECT_EQ(next + 100 + 1000, h.mp.GetPlayer(0)->m_xp) << "never frozen in this one";
}

// The kill-series achievements count in online matches of the fourth mode only, and a series
// lasts 10000 ms at most.
TEST(MpRules, KillSeriesCountOnlyInTheFourthModeAndWithinTheirWindow)
{
    CGameTrophy trophy;
    for (int gameType : {0, 1, 2, 3}) {
        SRulesHost h(2, gameType);
        h.comms->SetConnectionType(Comms::CONNECTION_ONLINE);
        for (int k = 0; k < 5; ++k)
            h.mp.ApplyDeath(1, 0);
        EXPECT_TRUE(h.mp.GetKillTimes().empty()) << gameType;
        EXPECT_EQ(0, trophy.m_achievements[46].done) << gameType;
    }
    SRulesHost h(2, 4);
    h.comms->SetConnectionType(Comms::CONNECTION_ONLINE);
    for (int k = 0; k < 4; ++k) {
        h.mp.ApplyDeath(1, 0);
        h.clock.Advance(k < 3 ? 2500 : 2501);
    }
    h.mp.ApplyDeath(1, 0);
    EXPECT_EQ(0, trophy.m_achievements[46].done) << "five kills over 10001 ms";
}

// Player 2's remote body: clips 0 to 7; its record names clip 5 for its death and clips 1, 2
// and 3 for its powers.
struct SRemoteBody
{
    explicit SRemoteBody(MpManager& mp)
    {
        animation = new CAnimationComponent(&body);
        body.AddComponent(animation);
        animation->Load(animationRecord);
        std::vector<CAnimationComponent::SClip> clips;
        for (int id = 0; id < 8; ++id)
            clips.push_back({"clip" + std::to_string(id), id * 1000, id * 1000 + 500});
        animation->SetClips(clips);
        animation->Init();
        remoteRecord.m_actionAnims = {"clip5", "clip1", "clip2", "clip3"};
        remote = new RemotePlayerComponent(&body);
        remote->SetTemplate(&remoteRecord);
        remote->Load(nullptr);
        body.AddComponent(remote);
        remote->Init();
        remote->SetPlayerId(2);
        mp.SetPlayerObject(2, &body);
    }
    CComponentAnimated animationRecord;
    CComponentRemotePlayer remoteRecord;
    CGameObject body{302};
    CAnimationComponent* animation = nullptr;
    RemotePlayerComponent* remote = nullptr;
};

// Another player killed falls on every device: its remote body plays its death clip, whether
// the host saw the kill itself or a client hears the host's announcement.
TEST(MpRules, AKilledRemotePlayerPlaysItsDeathClipEverywhere)
{
    {
        SRulesHost h(3, 0);
        SRemoteBody b(h.mp);
        ASSERT_NE(5, b.remote->GetCurrentAnim());
        CombatMatch().OnKill(2, 0, 2001, false, 0);
        EXPECT_EQ(5, b.remote->GetCurrentAnim()) << "the host's kill";
        h.mp.SetPlayerObject(2, nullptr);
    }
    {
        SRulesClient c(0);
        SRemoteBody b(c.mp);
        ASSERT_NE(5, b.remote->GetCurrentAnim());
        c.Feed(Message(MP_MESSAGE_DEAD, {2, 0, 0x07, 0xD1, 0, 0}));
        EXPECT_EQ(5, b.remote->GetCurrentAnim()) << "the host's announcement";
        c.mp.SetPlayerObject(2, nullptr);
    }
}

// A power used by another player shows on its remote body: each kind plays the clip its record
// names for it. The device's own player plays its powers itself.
TEST(MpRules, AnotherPlayersPowerPlaysItsClipOnItsRemoteBody)
{
    struct SCase { int kind; int clip; };
    static const SCase Cases[] = {{1, 3}, {5, 3}, {7, 2}, {2, 1}};
    for (const SCase& k : Cases) {
        SRulesClient c(0);
        SRemoteBody b(c.mp);
        ASSERT_NE(k.clip, b.remote->GetCurrentAnim());
        c.Feed(Message(MP_MESSAGE_USE_POWER_ANIM, {2, std::uint8_t(k.kind)}));
        EXPECT_EQ(k.clip, b.remote->GetCurrentAnim()) << "kind " << k.kind;
        c.mp.SetPlayerObject(2, nullptr);
    }
    SRulesClient own(0);
    own.mp.m_nPlayerIdx = 2;
    SRemoteBody b(own.mp);
    own.Feed(Message(MP_MESSAGE_USE_POWER_ANIM, {2, 1}));
    EXPECT_NE(3, b.remote->GetCurrentAnim()) << "this device's own player";
    own.mp.SetPlayerObject(2, nullptr);
}

// A client's blow meets its target where the attacker's device drew it: that target's render
// delay before the blow's time. Drawn 100 ms late, a target that was beside the attacker then
// and has moved 1000 away since is struck; one that was 1000 away then is missed, though it
// stands beside the attacker at the blow's time.
TEST(MpManagerPeers, AClientsMeleeBlowMeetsItsTargetWhereItsDeviceDrewItARenderDelayEarlier)
{
    struct SCase { const char* what; float thenY, nowY; bool hit; };
    static const SCase Cases[] = {
        {"beside it 100 ms before the blow, far at the blow", 0.0f, 1000.0f, true},
        {"far 100 ms before the blow, beside it at the blow", 1000.0f, 0.0f, false},
    };
    for (const SCase& c : Cases) {
        SManagerMatch m(true);
        MpPlayer& target = *m.mp.GetPlayer(2);
        m.mp.GetPlayer(1)->m_objectPosition = vantry::core::vector3df(0, 0, 0);
        target.m_objectPosition = vantry::core::vector3df(0, 100, 0);
        target.m_renderDelay = 100;
        const std::int32_t now = m.mp.GetMatchTime();
        for (const std::pair<float, int>& s : {std::make_pair(c.thenY + 100.0f, -100), std::make_pair(c.nowY + 100.0f, 0)}) {
            PlayerPosition p;
            p.y = s.first;
            p.time = now + s.second;
            target.m_ownHistory.push_back(p);
        }
        MpMelee blow;
        blow.time = now;
        blow.player = 1;
        blow.strength = 40;
        const std::vector<std::uint8_t> bytes = MpEncodeAlone(blow);
        m.Feed(std::vector<std::uint8_t>(bytes.begin() + GenericDataPacket::HEADER_SIZE, bytes.end()), 1);
        EXPECT_NEAR(c.hit ? 98.0f : 100.0f, target.m_health, 0.001f) << c.what;
    }
}

// A client that loses its host while it waits for the match (the host's slot is known from the
// start of loading, the player records are not made yet) frees the host's slot and touches no
// record; from then on it is no longer connected, and the connectivity check tells it so with
// the lost-connection screen's reason 6.
TEST(MpConnectivity, AClientWhoseHostIsGoneIsToldItIsNoLongerConnected)
{
    SFakeClock clock;
    MpManager mp;
    CCapturingComms* comms = StartCapturingClient(mp);
    comms->SetConnectionType(Comms::CONNECTION_LOCAL);
    mp.MP_AddPlayerDetails("host", 0, 0, 1, 0, 0);
    mp.MP_AddPlayerDetails("me", 1, 1, 2, 0, 0);
    mp.m_nPlayerIdx = 1;
    mp.UpdateConnectivity(20);
    EXPECT_EQ(0, mp.m_connectionLostReason) << "connected";
    mp.MP_RemovePlayer(0);
    EXPECT_FALSE(comms->IsDeviceConnected(0));
    mp.UpdateConnectivity(20);
    EXPECT_EQ(6, mp.m_connectionLostReason);
}

// Every loadout table's slot opens at the table's own slot level and stays closed below it:
// the four weapon tables, the perks and the items.
TEST(MpProgression, EachTablesSlotOpensAtItsSlotLevel)
{
    MpManager mp;
    CComponentMPUnlockTableWeapons weapons;
    weapons.m_slotLevel = 3;
    for (int kind = 0; kind < 4; ++kind)
        mp.LoadUnlockTableData(&weapons, kind);
    CComponentMPUnlockTablePerks perks;
    perks.m_slotLevel = 3;
    mp.LoadUnlockTableData(&perks, 4);
    CComponentMPUnlockTableItems items;
    items.m_slotLevel = 3;
    mp.LoadUnlockTableData(&items, 5);
    for (int kind = 0; kind <= 5; ++kind) {
        EXPECT_FALSE(mp.IsSlotUnlock(kind, 0)) << "table " << kind;
        EXPECT_FALSE(mp.IsSlotUnlock(kind, 2)) << "table " << kind;
        EXPECT_TRUE(mp.IsSlotUnlock(kind, 3)) << "table " << kind;
        EXPECT_TRUE(mp.IsSlotUnlock(kind, 7)) << "table " << kind;
    }
}

// A level table longer than the rank table: the levels past the last rank show that rank (its
// name and icon), and a level outside the level table gets the last threshold as its range's top.
TEST(MpProgression, LevelsPastTheRankTableShowItsLastRank)
{
    MpManager mp;
    CComponentMPLevelXPTable table;
    table.m_levelXp = {0, 100, 300, 600, 1000};
    mp.LoadLevelXPData(&table);
    CComponentMPRankLevel ranks;
    ranks.m_ranks = {{"RANK_1", 11}, {"RANK_2", 12}, {"RANK_3", 13}};
    mp.LoadRankLevelData(&ranks);
    struct SCase { int xp; int icon; const char* name; };
    const SCase cases[] = {{100, 12, "RANK_2"}, {300, 13, "RANK_3"}, {600, 13, "RANK_3"}, {1000, 13, "RANK_3"}};
    for (const SCase& c : cases) {
        EXPECT_EQ(c.icon, mp.GetRankLevelAnimIdxOffset(c.xp, 0)) << c.xp << " xp";
        EXPECT_STREQ(c.name, mp.GetRankLevelName(c.xp, 0)) << c.xp << " xp";
    }
    for (int level : {-1, 5, 9}) {
        int lo = -1, hi = -1;
        mp.GetXPRangeForLevel(level, lo, hi);
        EXPECT_EQ(1000, hi) << "level " << level;
    }
}

// --- A player who leaves, the connectivity lines and the lookups of a left player ---

namespace {

// A match body whose health wears a paralysis material: a frozen player shows it, and only an
// unfreeze ends it (a reset of the health brings back the body's own material, but leaves it
// paralysed, so its next flash ends in the frozen look again).
class MpLeavingBody : public ov::test::CObjectModelsSceneTest
{
protected:
    MpLeavingBody() : CObjectModelsSceneTest("mpleavingbody") {}

    // Player `id`'s remote body, awake, with health 100 and the crate model's "matCrate" as its
    // paralysis material.
    void Seat(MpManager& mp, int id)
    {
        using namespace vantry;
        body.reset(new CGameObject(302));
        mesh = adopt(new scene::CMesh());
        mesh->addMeshBuffer(vantry::test::makeTriangleBuffer(driver.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}),
                            vantry::test::makePlainMaterial("body"), nullptr);
        body->InitSceneNode(new scene::CMeshSceneNode(mesh, -1, vector3df(0, 0, 0), core::quaternion(),
                                                     vector3df(1, 1, 1)),
                           false, false, false, false);
        record.m_maxHealth = 100.0f;
        record.m_paralyzeDuration = 5000;
        record.m_paralyzeMaterialFile = "crate.bdae";
        record.m_paralyzeMaterialName = "matCrate";
        health = new CHealthComponent(body.get());
        health->SetTemplate(&record);
        body->AddComponent(health);
        health->Load(nullptr);
        health->Init();
        auto* remote = new RemotePlayerComponent(body.get());
        remote->SetPlayerId(id);
        body->AddComponent(remote);
        body->Enable(true);
        body->OnEvent(CGameObject::EVENT_ACTIVATE, nullptr);
        mp.SetPlayerObject(id, body.get());
    }

    vantry::intrusive_ptr<vantry::scene::CMesh> mesh;
    CComponentHealth record;
    std::unique_ptr<CGameObject> body;
    CHealthComponent* health = nullptr;
};

// A client of a local-network match: its host's player 0 on device 0, this device's player 1;
// the transport's lines from level 1 on reach the engine's log.
struct SLoggingClient
{
    SLoggingClient()
    {
        comms = StartCapturingClient(mp);
        comms->SetConnectionType(Comms::CONNECTION_LOCAL);
        comms->SetLogPriority(1);
        mp.MP_CreatePlayers();
        mp.m_nPlayerIdx = 1;
        for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
            mp.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
        mp.MP_ModifyPlayerDetailsWithDevice("host", 0, 0, 0, 0, 0);
        mp.MP_ModifyPlayerDetailsWithDevice("me", 1, 1, 0, 0, 0);
    }
    // A window of the host's samples that ran later than the frame rate allows.
    void HostLagsBadly()
    {
        clock.Advance(2001);
        mp.GetPlayer(0)->m_disconnectEvents = 40;
        mp.UpdateConnectivity(20);
    }
    SFakeClock clock;
    MpManager mp;
    CCapturingComms* comms = nullptr;
};

// The transport's own lines as it is deleted, which every end of a match writes.
bool IsTransportTeardown(const vantry::test::SLoggedMessage& m)
{
    return m.Text.rfind("Comms: Destructor", 0) == 0 || m.Text.rfind("Comms: Cleanup(", 0) == 0;
}

// What the match wrote to the log, without the transport's teardown.
std::vector<vantry::test::SLoggedMessage> MatchLines(const vantry::test::CCapturingLogger& logged)
{
    std::vector<vantry::test::SLoggedMessage> lines;
    for (const vantry::test::SLoggedMessage& m : logged.messages())
        if (!IsTransportTeardown(m))
            lines.push_back(m);
    return lines;
}

std::vector<std::string> LinesOf(const vantry::test::CCapturingLogger& logged)
{
    std::vector<std::string> lines;
    for (const vantry::test::SLoggedMessage& m : MatchLines(logged))
        lines.push_back(m.Text);
    return lines;
}

} // namespace

// A frozen player who leaves the match takes its frozen look with it, whichever road it leaves
// by: its body is freed as well as respawned, so the player who takes its id later does not
// appear frozen.
TEST_F(MpLeavingBody, AFrozenPlayerWhoLeavesIsNoLongerFrozen)
{
    struct SCase { const char* what; bool host; };
    const SCase cases[] = {
        {"the host, the player's device quits", true},
        {"a client, the host announces the player's leave", false},
    };
    for (const SCase& c : cases) {
        std::unique_ptr<SRulesHost> host;
        std::unique_ptr<SRulesClient> client;
        MpManager* mp = nullptr;
        if (c.host) {
            host.reset(new SRulesHost(3, 3));  // a freeze game
            mp = &host->mp;
        } else {
            client.reset(new SRulesClient(3));
            mp = &client->mp;
        }
        const int id = 2;
        Seat(*mp, id);
        ASSERT_GE(health->GetEffectMaterialSet(2), 1) << c.what << ": no paralysis material added";
        if (c.host) {
            // The player's device reports its death: in a freeze game the host freezes it.
            const std::vector<std::uint8_t> dead = Message(MP_MESSAGE_DEAD, {std::uint8_t(id), std::uint8_t(id), 0, 0, 0, 0});
            ASSERT_TRUE(host->comms->QueuePut(dead.data(), std::uint32_t(dead.size()), id));
            host->mp.MP_HandleIncomingMessages();
        } else {
            client->Feed(Message(MP_MESSAGE_FREEZE, {std::uint8_t(id), 0, 1}));
        }
        ASSERT_TRUE(mp->GetPlayer(id)->m_frozen) << c.what;
        ASSERT_TRUE(health->IsParalyzed()) << c.what;
        ASSERT_EQ(health->GetEffectMaterialSet(2), body->GetMaterialSet()) << c.what << ": the frozen look";

        if (c.host) {
            const std::vector<std::uint8_t> quit = Message(MP_MESSAGE_QUIT);
            ASSERT_TRUE(host->comms->QueuePut(quit.data(), std::uint32_t(quit.size()), id));
            host->mp.MP_HandleIncomingMessages();
        } else {
            client->Feed(Message(MP_MESSAGE_PLAYER_QUIT, {std::uint8_t(id)}));
        }
        ASSERT_FALSE(mp->MP_IsPlayerAssigned(id)) << c.what << ": left";
        EXPECT_FALSE(health->IsParalyzed()) << c.what << ": the body is still frozen";
        EXPECT_EQ(0, body->GetMaterialSet()) << c.what << ": its own material";
        EXPECT_FALSE(health->IsMatchDead()) << c.what;
        mp->SetPlayerObject(id, nullptr);
    }
}

// What a client's log says of its link to the host, line by line: a bad host is noted once
// when the countdown starts, the countdown's end says why the match ends, and so does a
// transport that lost its host.
TEST(MpConnectivity, AClientLogsWhyItsLinkEndsTheMatch)
{
    struct SCase
    {
        const char* what;
        std::function<void(SLoggingClient&)> play;
        std::vector<std::string> lines;
        int reason;
    };
    const SCase cases[] = {
        {"the host lags badly twice: the countdown starts once",
         [](SLoggingClient& c) {
             c.HostLagsBadly();
             c.HostLagsBadly();
         },
         {"Bad connectivity detected!! with: 0"}, 0},
        {"the countdown ends",
         [](SLoggingClient& c) {
             c.HostLagsBadly();
             c.mp.m_quitCountdown = 0;  // counted down by the in-game display
             c.mp.UpdateConnectivity(20);
         },
         {"Bad connectivity detected!! with: 0", "Client: quit game because of bad connectivity"}, 2},
        {"the host's device is gone",
         [](SLoggingClient& c) {
             c.comms->RemoveDevice(0);
             c.mp.UpdateConnectivity(20);
         },
         {"Client: quit game because i am not longer connected!"}, 6},
    };
    for (const SCase& c : cases) {
        SLoggingClient client;
        vantry::test::CCapturingLogger logged;
        c.play(client);
        EXPECT_EQ(c.lines, LinesOf(logged)) << c.what << ":\n" << logged.text();
        for (const vantry::test::SLoggedMessage& m : MatchLines(logged))
            EXPECT_EQ(vantry::ELL_INFORMATION, m.Level) << c.what << ": " << m.Text;
        EXPECT_EQ(c.reason, client.mp.m_connectionLostReason) << c.what;
    }
}

// A quit the transport refuses (its socket cannot be written) is logged as a warning when the
// match ends; the match ends all the same.
TEST(MpConnectivity, ARefusedQuitIsLoggedAndTheMatchEndsAllTheSame)
{
    for (bool refused : {false, true}) {
        SRulesHost h(2);
        h.comms->AddConnected("one", 40001);
        h.comms->SetLogPriority(1);
        h.comms->result = refused ? -2 : 1;
        vantry::test::CCapturingLogger logged;
        h.mp.MP_EndCommunication();
        EXPECT_EQ(nullptr, h.mp.GetComms()) << refused;
        const std::vector<vantry::test::SLoggedMessage> lines = MatchLines(logged);
        if (refused) {
            ASSERT_EQ(1u, lines.size()) << logged.text();
            EXPECT_EQ("Comms: Send Quit message failed", lines[0].Text);
            EXPECT_EQ(vantry::ELL_WARNING, lines[0].Level);
        } else {
            EXPECT_TRUE(lines.empty()) << logged.text();
        }
    }
}

// Only the other players' links are rated. The host's own record is sent to the clients with
// every position, and a client leaves on its host's rating: rated from counts of its own it
// could make every client leave. Were counts ever left in the local record, they are not a
// rating, on the host or on a client.
TEST(MpConnectivity, NoDeviceRatesItsOwnPlayer)
{
    for (bool host : {true, false}) {
        const char* role = host ? "host" : "client";
        SFakeClock clock;
        MpManager mp;
        CCapturingComms* comms = host ? StartCapturingHost(mp) : StartCapturingClient(mp);
        if (!host) {
            mp.MP_CreatePlayers();
            for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
                mp.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
        }
        comms->AddConnected("one", 40001);
        mp.MP_ModifyPlayerDetailsWithDevice("host", 0, 0, 0, 0, 0);
        mp.MP_ModifyPlayerDetailsWithDevice("one", 1, 1, 0, 0, 0);
        mp.m_nPlayerIdx = host ? 0 : 1;
        MpPlayer& own = *mp.GetPlayer(mp.m_nPlayerIdx);
        MpPlayer& other = *mp.GetPlayer(host ? 1 : 0);
        clock.Advance(2001);
        for (MpPlayer* p : {&own, &other})
            p->m_disconnectEvents = p->m_extrapolations = 40;
        mp.UpdateConnectivity(20);
        EXPECT_EQ(2, other.m_connectivityState) << role << ": the other player is rated";
        EXPECT_EQ(0, own.m_connectivityState) << role;
        EXPECT_EQ(0u, own.m_badSince) << role;
        EXPECT_EQ(0u, own.m_connectivityCheckTime) << role << ": never checked";
        EXPECT_EQ(40, own.m_disconnectEvents) << role << ": no window of its own";
        if (!host) {
            EXPECT_EQ(10, mp.m_quitCountdown) << "the client counts down on its host only";
        }
    }
}

// The device of a player who left, or of an id no device has taken yet, is none (-1), and
// asking for it is no fault; an id that no slot holds is one, and says so in the log.
TEST(MpManagerSlots, ALeftPlayerHasNoDeviceAndAnUnheldIdIsAFault)
{
    SRulesHost h(3);
    h.comms->AddConnected("one", 40001);
    h.comms->AddConnected("two", 40002);
    h.comms->SetLogPriority(1);
    // Player 2's device quits the match: its id is reserved again.
    const std::vector<std::uint8_t> quit = Message(MP_MESSAGE_QUIT);
    ASSERT_TRUE(h.comms->QueuePut(quit.data(), std::uint32_t(quit.size()), 2));
    h.mp.MP_HandleIncomingMessages();
    ASSERT_FALSE(h.mp.MP_IsPlayerAssigned(2));
    struct SCase { int id; int device; bool logged; };
    const SCase cases[] = {
        {1, 1, false},   // in the match
        {2, -1, false},  // left: reserved
        {7, -1, false},  // never taken: reserved
        {10, -1, true},  // past the ids: no slot
        {255, -1, true}, // the mark of no player: no slot
        {-1, -1, true},
        {256, -1, true}, // not id 0 cut to a byte
    };
    for (const SCase& c : cases) {
        vantry::test::CCapturingLogger logged;
        EXPECT_EQ(c.device, h.mp.MP_GetDeviceIndexForPlayer(c.id)) << c.id;
        if (c.logged) {
            ASSERT_EQ(1u, logged.messages().size()) << c.id << ":\n" << logged.text();
            EXPECT_EQ("MpManager: MP_GetDeviceIndexForPlayer no device for playerId " + std::to_string(c.id) + "!",
                      logged.messages()[0].Text);
            EXPECT_EQ(vantry::ELL_ERROR, logged.messages()[0].Level);
        } else {
            EXPECT_EQ("", logged.text()) << c.id;
        }
    }
}

// --- What a host's damage message gives the body it strikes ---

namespace {

// Hears what the body's health tells its hurt listeners (the local player's own components
// read the blow's direction from it for the hit indicator).
class CHurtHeard : public IComponent
{
public:
    explicit CHurtHeard(CGameObject* owner) : IComponent(90, owner) {}
    void OnEvent(int type, const void* data) override
    {
        if (type == CHealthComponent::EVENT_HURT && data != nullptr)
            blows.push_back(*static_cast<const CDamage*>(data));
    }
    std::vector<CDamage> blows;
};

} // namespace

// The host's damage message carries the blow's type and its direction in the ground plane: the
// struck body takes the blow with both, so a paralysing blow paralyses the player on every device
// (its frozen-looking paralysis material shows) and the player struck hears where it came from.
TEST_F(MpLeavingBody, TheHostsDamageStrikesWithItsTypeAndDirection)
{
    struct SCase
    {
        const char* what;
        int type;
        float dirX, dirY;
        bool paralysed;
    };
    const SCase cases[] = {
        {"a hit from the side and behind", 2, 0.6f, -0.8f, false},
        {"a paralysing blow from ahead", DAMAGE_PARALYSIS, 0.0f, 1.0f, true},
    };
    for (const SCase& c : cases) {
        SRulesClient client(0);
        const int id = 2;
        Seat(client.mp, id);
        auto* heard = new CHurtHeard(body.get());
        body->AddComponent(heard);
        health->AddHurtListener(heard);
        ASSERT_FALSE(health->IsParalyzed()) << c.what;
        ASSERT_EQ(0, body->GetMaterialSet()) << c.what;

        MpDamage damage;
        damage.victim = std::uint8_t(id);
        damage.damage = 10;
        damage.strength = std::uint8_t(c.type);
        damage.dirX = MpDirectionToShort(c.dirX);
        damage.dirY = MpDirectionToShort(c.dirY);
        const std::vector<std::uint8_t> datagram = MpEncodeAlone(damage);
        client.Feed(std::vector<std::uint8_t>(datagram.begin() + 13, datagram.end()));

        EXPECT_EQ(90.0f, health->GetHealth()) << c.what;
        ASSERT_EQ(1u, heard->blows.size()) << c.what;
        EXPECT_EQ(c.type, heard->blows[0].m_type) << c.what;
        EXPECT_NEAR(c.dirX, heard->blows[0].m_direction.X, 1e-3f) << c.what;
        EXPECT_NEAR(c.dirY, heard->blows[0].m_direction.Y, 1e-3f) << c.what;
        EXPECT_EQ(0.0f, heard->blows[0].m_direction.Z) << c.what;
        EXPECT_EQ(c.paralysed, health->IsParalyzed()) << c.what;
        EXPECT_EQ(c.paralysed ? health->GetEffectMaterialSet(2) : 0, body->GetMaterialSet()) << c.what << ": the look";
        client.mp.SetPlayerObject(id, nullptr);
    }
}

// A client hides a remote body until its samples reach past the time it is drawn at; a player
// frozen meanwhile (a client joining a freeze game learns of the freeze before the body's first
// samples) shows frozen the moment its body is shown. The host shows its bodies otherwise and
// leaves a hidden one hidden in this step.
TEST_F(MpLeavingBody, AHiddenFrozenPlayerShownOnAClientShowsFrozen)
{
    for (const bool host : {false, true}) {
        const char* what = host ? "the host" : "a client";
        std::unique_ptr<SRulesHost> h;
        std::unique_ptr<SRulesClient> cl;
        MpManager* mp = nullptr;
        SFakeClock* clock = nullptr;
        if (host) {
            h.reset(new SRulesHost(3, 3));
            mp = &h->mp;
            clock = &h->clock;
        } else {
            cl.reset(new SRulesClient(3));
            mp = &cl->mp;
            clock = &cl->clock;
        }
        mp->m_matchStartTime = clock->Ms() - 10000;
        const int id = 2;
        Seat(*mp, id);
        body->Enable(false);
        if (!host) {
            cl->Feed(Message(MP_MESSAGE_FREEZE, {std::uint8_t(id), 0, 1}));
            ASSERT_TRUE(mp->GetPlayer(id)->m_frozen) << what;
        }
        MpPlayer& p = *mp->GetPlayer(id);
        p.m_renderDelay = 100;
        const std::int32_t drawnAt = mp->GetMatchTime() - p.m_renderDelay;
        for (int i = 0; i < 6; ++i) {
            PlayerPosition sample;
            sample.time = drawnAt + 1 - 50 * (5 - i);
            p.m_received.push_back(sample);
        }
        const int shown = mp->UpdateClientEnablePlayers();
        if (host) {
            EXPECT_EQ(0, shown) << what;
            EXPECT_FALSE(body->IsEnabled()) << what << ": shown by the clients' step";
        } else {
            EXPECT_EQ(1, shown) << what;
            EXPECT_TRUE(body->IsEnabled()) << what;
            EXPECT_TRUE(health->IsParalyzed()) << what << ": shown unfrozen";
            EXPECT_EQ(health->GetEffectMaterialSet(2), body->GetMaterialSet()) << what << ": the frozen look";
        }
        mp->SetPlayerObject(id, nullptr);
    }
}

// --- A client's refused position message ---

// A client's positions go to the host alone, unreliably; a send the transport refuses leaves a
// line in the log (the host then draws this player from older samples), an accepted one none.
TEST(MpSync, AClientLogsAPositionsMessageTheTransportRefused)
{
    for (const bool refused : {false, true}) {
        SFakeClock clock;
        SManagerMatch m(false);  // local player 1
        m.comms->SetLogPriority(1);
        m.mp.GetLevelBox().Set(vantry::core::vector3df(0, 0, 0), vantry::core::vector3df(65535, 65535, 65535));
        m.mp.m_matchStartTime = clock.Ms() - 5000;
        CGameObject body(100);
        body.SetPosition(vantry::core::vector3df(40, 50, 60));
        m.mp.SetPlayerObject(1, &body);
        m.mp.MP_ClientSendPositionsMessage();  // stamps only
        clock.Advance(67);
        m.comms->result = refused ? -1 : 1;
        vantry::test::CCapturingLogger logged;
        m.mp.MP_ClientSendPositionsMessage();
        const std::string text = logged.text();
        EXPECT_EQ(refused, text.find("MP_ClientSendPositionsMessage: sendPosRot message failed") != std::string::npos)
            << (refused ? "refused" : "accepted") << "\n" << text;
        m.mp.SetPlayerObject(1, nullptr);
    }
}

// --- The host's log of packets that overflowed or were refused ---

// The host's commands and forwarded packets say in the log when they overflowed (messages were
// left out) and when the transport refused them, so a match whose players disagree can be
// traced to the packet that lost its messages; a packet that fitted and was taken leaves no
// such line.
TEST(MpSync, TheHostLogsPacketsThatOverflowedOrWereRefused)
{
    struct SCase
    {
        const char* what;
        bool forwarded;
        int messages;  // of one byte each; the packet holds 2048 with its header
        bool refused;
        const char* line;
        bool logged;
    };
    const SCase cases[] = {
        {"commands refused", false, 1, true, "MP_SendCommandsMessage: m_playerCommands message failed", true},
        {"commands taken", false, 1, false, "MP_SendCommandsMessage: m_playerCommands message failed", false},
        {"commands that fitted", false, 2000, false, "MP_SendCommandsMessage: m_playerCommands memory overflow", false},
        {"commands overflowed", false, 3000, false, "MP_SendCommandsMessage: m_playerCommands memory overflow", true},
        {"forwarded refused", true, 1, true, "MP_ServerSendForwardedMessages: m_forwardedMessages 1 message failed", true},
        {"forwarded taken", true, 1, false, "MP_ServerSendForwardedMessages: m_forwardedMessages 1 message failed", false},
        {"forwarded that fitted", true, 2000, false, "MP_ServerSendForwardedMessages: m_forwardedMessages 1 memory overflow", false},
        {"forwarded overflowed", true, 3000, false, "MP_ServerSendForwardedMessages: m_forwardedMessages 1 memory overflow", true},
    };
    for (const SCase& c : cases) {
        SManagerMatch host(true);
        host.comms->SetLogPriority(1);
        host.mp.m_inGame[0] = false;  // the host's own slot: never sent to
        for (int i = 0; i < c.messages; ++i) {
            if (c.forwarded)
                host.mp.MP_AddToForwarded(MpEndGame(), 1);
            else
                host.mp.MP_AddCommand(MpEndGame());
        }
        host.comms->result = c.refused ? -1 : 1;
        vantry::test::CCapturingLogger logged;
        if (c.forwarded)
            host.mp.MP_ServerSendForwardedMessages();
        else
            host.mp.MP_SendCommandsMessage();
        const std::string text = logged.text();
        EXPECT_EQ(c.logged, text.find(c.line) != std::string::npos) << c.what << "\n" << text;
    }
}

// A freeze round won on the host reaches its clients as the host's commands: the winning team
// travels with the round's end, so each client frees its frozen players and scores the round
// for the team that won it, whichever of the two it is.
TEST(MpRules, AClientHearsWhichTeamWonTheFreezeRound)
{
    for (int winner : {1, 2}) {
        SRulesHost h(3, 3);  // players 0 and 2 on team 1, 1 on team 2
        SRulesClient c(3);   // the same teams; its local player is 1
        const int loser = 3 - winner;
        for (int id = 0; id < 3; ++id) {
            if (h.mp.GetPlayer(id)->m_team != loser)
                continue;
            ASSERT_TRUE(h.mp.MP_ServerAddFreezeMessage(id, id, true)) << winner;
            c.mp.GetPlayer(id)->m_frozen = true;  // as the client heard it
        }
        ASSERT_EQ(winner, h.mp.MP_ServerUpdateFreezedPlayers()) << winner;
        const GenericDataPacket& p = h.mp.GetCommandsPacket();
        for (int at = GenericDataPacket::HEADER_SIZE; at < p.getPosition();) {
            const std::uint8_t* m = p.getMessageBody() + at;
            if (m[0] == MP_MESSAGE_UNFREEZE_ALL) {
                ASSERT_TRUE(c.comms->QueuePut(m, MP_MESSAGES_LENGTHS[m[0]], 0));
            }
            at += int(MP_MESSAGES_LENGTHS[m[0]]);
        }
        c.mp.MP_HandleIncomingMessages();
        EXPECT_EQ(1, c.mp.m_teamScores[winner - 1]) << "team " << winner << " scores the round";
        EXPECT_EQ(0, c.mp.m_teamScores[loser - 1]) << winner;
        for (int id = 0; id < 3; ++id)
            EXPECT_FALSE(c.mp.GetPlayer(id)->m_frozen) << "team " << winner << " won; player " << id;
    }
}

// A rescue broken off is announced with the match time it began, as its start was.
TEST(MpRules, ABrokenOffRescueCarriesTheTimeItBegan)
{
    SRulesHost h(4, 3);  // players 0 and 2 on team 1; player 2 frozen, 0 its rescuer
    h.mp.GetPlayer(2)->m_frozen = true;
    h.mp.GetPlayer(1)->m_objectPosition = vantry::core::vector3df(5000.0f, 0.0f, 0.0f);
    h.mp.GetPlayer(3)->m_objectPosition = vantry::core::vector3df(5000.0f, 0.0f, 0.0f);
    h.mp.GetPlayer(0)->m_objectPosition = vantry::core::vector3df(10.0f, 0.0f, 0.0f);
    h.clock.Advance(250);
    h.mp.MP_ServerUpdateFreezedPlayers();
    h.clock.Advance(2000);
    h.mp.GetPlayer(0)->m_objectPosition = vantry::core::vector3df(900.0f, 0.0f, 0.0f);
    h.mp.MP_ServerUpdateFreezedPlayers();
    ASSERT_EQ(2, h.Commands(MP_MESSAGE_TIMER_UNFREEZE));
    const GenericDataPacket& p = h.mp.GetCommandsPacket();
    const std::uint8_t* m = p.getMessageBody() + p.getPosition() - MP_MESSAGES_LENGTHS[MP_MESSAGE_TIMER_UNFREEZE];
    ASSERT_EQ(MP_MESSAGE_TIMER_UNFREEZE, int(m[0]));
    EXPECT_EQ(2, m[1]);
    EXPECT_EQ(0, m[2]);
    EXPECT_EQ(250, (m[3] << 24) | (m[4] << 16) | (m[5] << 8) | m[6]) << "the match time the rescue began";
    EXPECT_EQ(0, m[7]) << "broken off";
}

// The host passes a client's message on only to the devices connected now: a slot with no
// device gathers nothing, so a device that takes the slot later is not sent what was said
// before it came, and the slot's packet does not fill up with what nobody reads.
TEST(MpManagerPeers, RelayedMessagesGoOnlyToConnectedDevices)
{
    SFakeClock clock;
    SManagerMatch m(true);  // devices 1 and 2 connected
    ASSERT_FALSE(m.comms->IsDeviceConnected(3));
    const int toConnected = m.mp.GetForwardedPacket(2)->getPosition();
    const int toEmptySlot = m.mp.GetForwardedPacket(3)->getPosition();
    m.Feed(Message(MP_MESSAGE_CHANGE_WEAPON, {1, 0, 0, 0, 7}), 1);
    EXPECT_EQ(0, m.mp.GetDroppedMessages());
    EXPECT_EQ(toConnected + 6, m.mp.GetForwardedPacket(2)->getPosition()) << "relayed to the connected client";
    EXPECT_EQ(toEmptySlot, m.mp.GetForwardedPacket(3)->getPosition()) << "nothing gathered for a slot with no device";

    // The same for a message the host writes to every device but one.
    ASSERT_TRUE(m.mp.MP_AddChangeWeaponMessage(1, 7, 1));
    EXPECT_EQ(toConnected + 12, m.mp.GetForwardedPacket(2)->getPosition());
    EXPECT_EQ(toEmptySlot, m.mp.GetForwardedPacket(3)->getPosition()) << "written for every device but one";
}

// The patch request carries the real time of the device that sent it, beside the checksum.
TEST(MpPatch, RequestCarriesTheSendersRealTime)
{
    for (std::uint32_t advance : {0u, 123456u}) {
        SFakeClock clock;
        clock.Advance(advance);
        MpManager mp;
        std::unique_ptr<CCapturingComms> c(new CCapturingComms(&mp));
        CCapturingComms* comms = c.get();
        comms->StartClient_BT();
        comms->Connected(0);
        mp.AdoptComms(std::move(c));
        mp.MP_SendPatchRequest(7);
        ASSERT_EQ(1u, comms->sent.size()) << advance;
        EXPECT_EQ(std::int32_t(vantry::os::Timer::getRealTime()), BE32(comms->sent[0].bytes, Comms::HEADER_SIZE + 1))
            << advance;
    }
}

// A patch file longer than the patch gives its first 1024 bytes and counts as a whole patch,
// however long it is.
TEST(MpPatch, ALongerFileGivesItsFirstBytesAsAWholePatch)
{
    SPatchFolder folder;
    MpManager mp;
    for (int i = 0; i < MpManager::PATCH_SIZE; ++i)
        mp.GetOnlinePatch()[i] = std::uint8_t(i * 5 + 3);
    ASSERT_TRUE(mp.MP_WritePatchToFile());
    std::vector<unsigned char> plain(mp.GetOnlinePatch(), mp.GetOnlinePatch() + MpManager::PATCH_SIZE);
    std::vector<unsigned char> stored;
    ASSERT_TRUE(ReadSaveFile(SavePathOf("data.dat"), stored));
    for (std::size_t length : {std::size_t(MpManager::PATCH_SIZE) + 1, std::size_t(1u << 20) + 1}) {
        std::vector<unsigned char> longer(stored);
        longer.resize(length, 0xEE);
        ASSERT_TRUE(WriteSaveFile(SavePathOf("data.dat"), longer.data(), longer.size()));
        MpManager other;
        other.MP_ReadOnlinePatch();
        EXPECT_TRUE(other.HasOnlinePatch()) << length;
        EXPECT_EQ(0, std::memcmp(plain.data(), other.GetOnlinePatch(), plain.size())) << length;
    }
}

// A patch request the transport refuses is logged at the error level before the request's own
// trace line.
TEST(MpPatch, ARefusedRequestIsLoggedBeforeItsTrace)
{
    for (bool refused : {false, true}) {
        MpManager mp;
        std::unique_ptr<CCapturingComms> c(new CCapturingComms(&mp));
        CCapturingComms* comms = c.get();
        comms->StartClient_BT();
        comms->Connected(0);
        comms->result = refused ? -2 : 1;  // -2: the socket failed, which a send to all passes on
        comms->SetLogPriority(1);
        mp.AdoptComms(std::move(c));
        vantry::test::CCapturingLogger logged;
        mp.MP_SendPatchRequest(7);
        const std::string text = logged.text();
        const std::size_t failed = text.find("MP_SendPatchRequest: requestPatch message failed");
        const std::size_t sent = text.find("Client sent patch request!");
        EXPECT_EQ(refused, failed != std::string::npos) << refused << "\n" << text;
        EXPECT_NE(std::string::npos, sent) << text;
        if (refused) {
            EXPECT_LT(failed, sent) << text;
        }
    }
}

// Once the host quit, the commands it had gathered and any it writes afterwards (a device the
// quit's sending dropped is announced as gone) are sent to nobody.
TEST(MpManagerPeers, AfterTheHostQuitsNoCommandsGoOut)
{
    SManagerMatch host(true);
    ASSERT_TRUE(host.mp.MP_AddCommand(MpEndGame()));
    host.mp.MP_QuitMultiplayerGame();
    host.mp.MP_RemovePlayer(2);
    host.comms->sent.clear();
    host.mp.MP_SendCommandsMessage();
    EXPECT_TRUE(host.comms->sent.empty());
}

// A client's reception and delay lights rate the match being played. A match is played and
// rated (both lights green), ends with samples and echoes not yet rated, the menus reset the
// game details for the next match, and the next match starts: its first frames show no rating
// yet rather than the last match's green, and its first delay rating is made of its own 41
// drawn positions alone, none left over from the match before.
TEST(MpManagerHelpers, AClientsNextMatchRatesItsConnectionAfresh)
{
    SFakeClock clock;
    SManagerMatch m(false);  // local player 1; player 2 drawn from the host's samples
    m.mp.GetLevelBox().Set(vantry::core::vector3df(0, 0, 0), vantry::core::vector3df(65535, 65535, 65535));
    auto alone = [](const std::vector<std::uint8_t>& datagram) {
        return std::vector<std::uint8_t>(datagram.begin() + Comms::HEADER_SIZE, datagram.end());
    };
    // The host's positions message about a player, sent `lead` ms ahead of this device's match time.
    auto positions = [&](int player, std::int32_t lead) {
        MpPositions p;
        p.time = m.mp.GetMatchTime() + lead;
        p.player = std::uint8_t(player);
        p.position.x = 10;
        p.position.y = 20;
        p.position.z = 30;
        return alone(MpEncodeAlone(p));
    };
    std::unique_ptr<CLevel> level;
    // One 50 ms frame: the host's sample of player 2 arrives (and, when asked, the echo of this
    // client's own sample), player 2 is drawn, and the overlay rates the connection.
    auto frame = [&](std::int32_t lead, bool echo) {
        clock.Advance(50);
        m.Feed(positions(2, lead), 0);
        if (echo)
            m.Feed(positions(1, 0), 0);
        bool snap = false;
        m.mp.GetNextRenderPosition(2, snap);
        level->RenderLossLagStatus();
    };
    auto startMatch = [&] {
        level = std::make_unique<CLevel>();
        level->StartMatch(&m.mp);
        m.mp.m_matchStartTime = clock.Ms() - 10000;
        level->StartClientMatch();
    };

    // The played match: every echo back, positions a send period (66 ms) ahead of the drawing.
    startMatch();
    for (int f = 0; f < 45; ++f)
        frame(66, true);
    ASSERT_GE(m.mp.m_receptionPercent, 100) << "the played match was rated green";
    ASSERT_EQ(100, m.mp.m_delayPercent);
    for (int f = 0; f < 20; ++f)  // its last frames: samples and echoes not rated yet
        frame(66, true);
    ASSERT_GT(m.mp.m_renderLagCount, 0);

    // The match ends; the host's start of the next match reaches the menus, which reset the
    // details before the players are made and seated again; the next level starts its match.
    level->EndMatch();
    level.reset();
    m.mp.MP_ResetGameDetails();
    clock.Advance(3000);
    m.mp.MP_CreatePlayers();
    m.Seat(false);
    startMatch();

    // The next match: two echoes of seven back, positions half a send period ahead.
    frame(33, false);
    EXPECT_EQ(0, m.mp.m_receptionPercent) << "no rating yet, not the played match's";
    EXPECT_EQ(0, m.mp.m_delayPercent) << "no rating yet, not the played match's";
    int frames = 1;
    while (m.mp.m_delayPercent == 0 && frames < 100) {
        frame(33, frames % 5 == 0);  // two echoes in every period of ten frames
        ++frames;
        if (m.mp.m_delayPercent == 0) {
            EXPECT_LE(m.mp.m_receptionPercent, 28) << "frame " << frames << ": only this match's echoes";
        }
    }
    // The first two frames hold too few samples to draw from; the next 41 are rated.
    EXPECT_EQ(43, frames) << "rated after this match's own 41 drawn positions";
    EXPECT_EQ(50, m.mp.m_delayPercent) << "this match's lead alone";
    EXPECT_EQ(28, m.mp.m_receptionPercent) << "two of the seven expected echoes in its periods";
    level->EndMatch();
}

// The two one-off messages of a join go reliably: the start of the game, the only carrier of
// the client's seed and render delay, and the client's end of loading, which it sends once
// and without which the host never starts its clock sync. Lost, either hangs the join.
TEST(MpSync, TheStartOfTheGameAndTheEndOfLoadingGoReliably)
{
    SSyncHost h;
    h.clock.Advance(777);
    h.mp.m_matchStartTime = 0;
    h.Feed(Message(MP_MESSAGE_FINISHEDLOADING), 1);
    for (int step = 0; step < 71; ++step) {
        h.mp.MP_ServerSyncPlayers();
        if (step < MP_CLOCK_SAMPLES) {
            h.clock.Advance(5);
            h.Feed(ClockAnswer(step, h.mp.GetMatchTime()), 1);
        }
        h.clock.Advance(20);
    }
    int starts = 0;
    for (const auto& s : h.comms->sent)
        if (s.device == 1 && s.bytes.size() > 13 && s.bytes[13] == MP_MESSAGE_STARTGAME) {
            ++starts;
            EXPECT_EQ(1, s.bytes[0]) << "the start of the game goes reliably";
        }
    EXPECT_EQ(1, starts);

    SManagerMatch client(false);
    EXPECT_FALSE(client.mp.MP_ClientSync()) << "waits for the host";
    int finished = 0;
    for (const auto& s : client.comms->sent)
        if (s.bytes.size() > 13 && s.bytes[13] == MP_MESSAGE_FINISHEDLOADING) {
            ++finished;
            EXPECT_EQ(0, s.device) << "to the host";
            EXPECT_EQ(1, s.bytes[0]) << "the end of loading goes reliably";
        }
    EXPECT_EQ(1, finished);
}

// A flag object the host cannot find goes in the joining snapshot at its home, where a joining
// device that has it places it, not at the level box's corner that zeros would read back as.
TEST(MpManagerPeers, JoiningSnapshotSendsAMissingFlagAtItsHome)
{
    SManagerMatch host(true);
    host.mp.GetLevelBox().Set(vantry::core::vector3df(-5000, -5000, -5000), vantry::core::vector3df(5000, 5000, 5000));
    const vantry::core::vector3df homes[2] = {vantry::core::vector3df(-1200, 40, 300),
                                              vantry::core::vector3df(2500, -60, -800)};
    host.mp.GetMatchObjects().SetFlagHome(1, homes[0], 501);
    host.mp.GetMatchObjects().SetFlagHome(2, homes[1], 502);
    ASSERT_EQ(nullptr, host.mp.GetMatchObjects().Find(501));
    const MpPlayersSnapshotLow snapshot = host.mp.MP_MakeSnapshotLow();
    for (int t = 0; t < 2; ++t) {
        SCOPED_TRACE(t);
        EXPECT_EQ(501 + t, snapshot.flagIds[t]);
        const MpShortPos at = host.mp.GetLevelBox().ToShort(homes[t]);
        EXPECT_EQ((std::vector<int>{at.x, at.y, at.z}),
                  (std::vector<int>{snapshot.flagPositions[t].x, snapshot.flagPositions[t].y,
                                    snapshot.flagPositions[t].z}));
    }
}
