// The multiplayer manager over a transport that captures its datagrams: the player-details
// slots, the mode flags, the peer checks (a hostile table whose rows must leave the manager's
// state unchanged), relaying, a peer lost mid-match and a full game queue.
#include "CommsTestSupport.h"

#include "game/level/CLevelsManager.h"
#include "game/multiplayer/RemotePlayerComponent.h"
#include "game/objects/CGameObject.h"
#include "game/multiplayer/MpManager.h"
#include "game/weapons/CombatMatch.h"
#include "game/objects/ObjectRecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

using namespace lantest;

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
        ::testing::internal::CaptureStdout();
        for (int i = 0; i < rounds; ++i) {
            m.Feed(Message(MP_MESSAGE_CHANGE_WEAPON, {10}), 1);  // no player 10
            m.Feed(Message(MP_MESSAGE_DAMAGE, {2, 50}), 1);     // a host's type
            clock.Advance(1);
        }
        return ::testing::internal::GetCapturedStdout();
    };
    const std::string first = flood(500);
    EXPECT_EQ(1000, m.mp.GetDroppedMessages());
    EXPECT_EQ(2, std::count(first.begin(), first.end(), '\n')) << first.substr(0, 400);
    clock.Advance(Comms::REFUSAL_LOG_INTERVAL);
    const std::string later = flood(1);
    EXPECT_EQ(2, std::count(later.begin(), later.end(), '\n')) << later;
    EXPECT_NE(later.find("499 of this type held back"), std::string::npos) << later;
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

TEST(MpManagerSlots, NamesAreHeldTerminated)
{
    MpManager mp;
    mp.MP_AddPlayerDetails("a-name-of-thirty-characters-xx", 3, 0, 0, 0, 0);
    EXPECT_EQ(20u, std::strlen(mp.GetSlot(0).name));
    mp.AddNewConnectionMsg("another-name-much-longer-than-twenty", 1, 0);
    EXPECT_EQ(20u, std::strlen(mp.GetConnectionMsg(0).name));
}

TEST(MpManagerSlots, DefaultTeamBalancesTeamGames)
{
    struct SCase { int gameType; std::vector<int> teams; int expected; };
    const SCase cases[] = {
        {1, {1, 1, 2}, 2},  // team 1 has more
        {1, {1, 2}, 1},     // equal counts
        {2, {2, 2, 1}, 1},
        {0, {1, 1, 2}, 0},  // not a team game
    };
    for (const SCase& c : cases) {
        SManagerMatch m(true);
        m.mp.MP_ModifyPlayerDetailsWithDevice("three", 3, 3, 0, 0, 0);
        m.mp.m_gameDetails.gameMode = c.gameType;
        m.mp.MP_UpdateGameDetails();
        for (std::size_t i = 0; i < c.teams.size(); ++i)
            m.mp.GetPlayer(int(i))->m_team = c.teams[i];
        EXPECT_EQ(c.expected, m.mp.MP_GetPlayerDefaultTeam(9)) << c.gameType << " " << c.teams.size();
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

TEST(MpManagerPeers, RateLimitedShotIsForwardedAfter150Ms)
{
    SFakeClock clock;
    SManagerMatch m(true);
    m.ArmRemote(1, 2503);
    std::vector<std::uint8_t> shot = Message(MP_MESSAGE_LAUNCH_BULLET, {0, 0, 0, 0, 1});
    shot[18] = 2503 >> 8;
    shot[19] = 2503 & 0xFF;
    auto forwarded = [&] { return m.mp.GetForwardedPacket(2)->getPosition(); };
    const int start = forwarded();
    m.Feed(shot, 1);
    EXPECT_EQ(start, forwarded()) << "the first shot only opens the window";
    clock.Advance(150);
    m.Feed(shot, 1);
    EXPECT_EQ(start, forwarded()) << "150 ms: not forwarded";
    clock.Advance(1);
    m.Feed(shot, 1);
    EXPECT_EQ(start + 22, forwarded()) << "151 ms: forwarded";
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
    const int before = host.mp.GetForwardedPacket(1)->getPosition();
    host.Feed(Message(MP_MESSAGE_REQUEST_SNAPSHOT), 1);
    GenericDataPacket& forwarded = *host.mp.GetForwardedPacket(1);
    ASSERT_EQ(before + 471, forwarded.getPosition()) << "to the asking device only";
    EXPECT_EQ(before, host.mp.GetForwardedPacket(2)->getPosition());
    EXPECT_TRUE(host.mp.m_inGame[1]);

    SManagerMatch late(false);
    const std::uint8_t* snapshot = forwarded.getMessageBody() + before;
    late.Feed(std::vector<std::uint8_t>(snapshot, snapshot + 471), 0);
    EXPECT_EQ(4, late.mp.m_teamScores[0]);
    EXPECT_EQ(2, late.mp.m_teamScores[1]);
    EXPECT_EQ(3, late.mp.GetPlayer(0)->m_kills);
    EXPECT_EQ(5, late.mp.GetPlayer(2)->m_deaths);
    EXPECT_EQ(777, late.mp.GetPlayer(2)->m_xp);
    EXPECT_TRUE(late.mp.GetPlayer(2)->m_frozen);
    EXPECT_STREQ("two", late.mp.GetSlot(2).name);
    EXPECT_FALSE(late.mp.MP_IsPlayerAssigned(5)) << "reserved ids stay unassigned";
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
