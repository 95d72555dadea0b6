// A one-process match played in a level: the level hands its player to the match and takes it
// back when it goes, shows the match's messages in its event feed, finds the match's spawn
// points among its zones, runs the match's power-up respawns in its frame, and leaves the freeze
// rescues to the in-game state's step after it.
#include "game/controls/CBaseControlScheme.h"
#include "game/controls/CButtonHud.h"
#include "game/controls/CButtonHudSweep.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/level/CLevelInterfaces.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelMatchPresenter.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/ProgressionRecords.h"
#include "game/player/CPowerUpComponent.h"
#include "game/multiplayer/MPPerksComponent.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpMessageTypes.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/objects/CGameObject.h"
#include "game/app/CMemoryStream.h"
#include "game/app/GameUtils.h"
#include "game/multiplayer/RemotePlayerComponent.h"
#include "game/objects/CSpawnPointObject.h"
#include "game/objects/LevelRecords.h"
#include "game/multiplayer/MpMessages.h"
#include "game/player/PlayerComponent.h"
#include "game/weapons/CHealthComponent.h"
#include "engine/core/os.h"
#include "tools/levelfile/lib/LevelWriter.h"
#include "tests/game/multiplayer/CommsTestSupport.h"

#include "game/states/LevelHooks.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace {

using vantry::core::vector3df;

// A host with four players (teams 1, 2, 1, 2) in the given game type, the local player 0.
struct SLevelMatchHost
{
    explicit SLevelMatchHost(int gameType)
    {
        comms = lantest::StartCapturingHost(mp);
        for (int id = 0; id < 4; ++id) {
            mp.MP_ModifyPlayerDetailsWithDevice("p", id, id, 0, 0, 0);
            mp.GetPlayer(id)->m_team = 1 + id % 2;
        }
        mp.m_gameDetails.gameMode = gameType;
        mp.MP_UpdateGameDetails();
        mp.MP_ResetClientsReadyToStart();
        mp.m_matchStartTime = clock.Ms();
    }
    lantest::SFakeClock clock;
    MpManager mp;
    lantest::CCapturingComms* comms = nullptr;
};

struct SMatchLevel
{
    explicit SMatchLevel(MpManager& mp)
    {
        level->SetPlayer(&player);
        level->StartMatch(&mp);
    }
    ~SMatchLevel()
    {
        level.reset();
    }
    CGameObject player{1};
    std::unique_ptr<CLevel> level = std::make_unique<CLevel>();
};

TEST(LevelMatch, LevelHandsItsPlayerAndPresenterToTheMatchAndTakesThemBack)
{
    SLevelMatchHost host(1);
    IMpMatchPresenter* silent = &host.mp.Presenter();
    {
        SMatchLevel m(host.mp);
        EXPECT_EQ(&m.player, host.mp.GetPlayer(0)->GetObject());
        EXPECT_EQ(&host.mp, m.level->GetMatchManager());
        EXPECT_NE(nullptr, dynamic_cast<CLevelMatchPresenter*>(&host.mp.Presenter()));
        // A second start changes nothing.
        IMpMatchPresenter* installed = &host.mp.Presenter();
        m.level->StartMatch(&host.mp);
        EXPECT_EQ(installed, &host.mp.Presenter());
    }
    EXPECT_EQ(nullptr, host.mp.GetPlayer(0)->GetObject()) << "the record forgets the object before it goes";
    EXPECT_EQ(silent, &host.mp.Presenter());
}

// The local player starts the match with the perk chosen for it.
TEST(LevelMatch, TheLocalPlayerStartsWithThePerkChosenForTheMatch)
{
    SLevelMatchHost host(1);
    host.mp.m_perkChoice = 5;
    CGameObject player{1};
    auto* perks = new MPPerksComponent(&player);
    player.AddComponent(perks);
    std::unique_ptr<CLevel> level = std::make_unique<CLevel>();
    level->SetPlayer(&player);
    level->StartMatch(&host.mp);
    EXPECT_TRUE(perks->IsPerkActive(5));
    EXPECT_FALSE(perks->IsPerkActive(4));
    level.reset();
}

TEST(LevelMatch, MatchMessagesReachTheLevelsFeed)
{
    CLevel level;
    CLevelMatchPresenter presenter(level);
    struct SCase
    {
        int a, b, kind, ms;
        float scale;
        int type;
    };
    // A flag taken by player 3, a team win (a whole side), player 2 frozen by player 4.
    const SCase cases[] = {{3, 700, 1, 2000, 8.0f, 2}, {10, 10, 2, 2000, 8.0f, 2}, {4, 2, 1, 2000, 1.0f, 1}};
    for (const SCase& c : cases) {
        presenter.ShowMessageMp(c.a, c.b, c.kind, c.ms, c.scale);
        EXPECT_EQ(c.a, level.m_mpMsgPlayerA);
        EXPECT_EQ(c.b, level.m_mpMsgPlayerB);
        EXPECT_EQ(c.kind, level.m_mpMsgParam);
        EXPECT_EQ(c.type, level.m_mpMsgType);
        EXPECT_EQ(c.ms, level.m_mpMessage.time);
    }
    // A kill: player 2's melee blow killed player 5; the feed draws the kill line with the
    // melee icon.
    presenter.ShowKillMessageMp(2, 5, 2000, 0, false, 7);
    EXPECT_EQ(3, level.m_mpMsgType);
    EXPECT_EQ(7, level.m_mpMsgIcon);
    EXPECT_EQ(2000, level.m_mpMessage.time);
    const bool assigned[10] = {true, true, true, true, true, true, false, false, false, false};
    const int teams[10] = {};
    const CLevel::SMpFeedLine line = level.GetMpFeedLine(0, 0, assigned, teams);
    EXPECT_TRUE(line.kill);
    EXPECT_EQ(2, line.nameA);
    EXPECT_EQ(5, line.nameB);
    EXPECT_EQ(139, line.iconFrame);
    // No sound manager: voices and sounds are skipped, nothing plays.
    presenter.PlayVoice("vfx_mp_flag_score.wav");
    presenter.PlaySound("pickup.wav", nullptr, 0.0f);
    EXPECT_FALSE(presenter.IsSoundPlaying("pickup.wav"));
    // No spawn point of that id in the level.
    vector3df position, rotation;
    EXPECT_FALSE(presenter.GetSpawnPoint(42, 1, position, rotation));
}

TEST(LevelMatch, LevelFrameBringsBackConsumedPowerUpsOnTheHost)
{
    SLevelMatchHost host(0);
    SMatchLevel m(host.mp);
    CGameObject powerUp(700);
    powerUp.Enable(false);
    host.mp.GetMatchObjects().Register(&powerUp);
    host.mp.GetMatchObjects().AddRespawn(700, host.clock.Ms(), 2);
    m.level->Update(50);
    EXPECT_FALSE(powerUp.IsEnabled());
    host.clock.Advance(2001);
    m.level->Update(50);
    EXPECT_TRUE(powerUp.IsEnabled());
    EXPECT_EQ(0, host.mp.GetMatchObjects().GetPendingRespawns());
    host.mp.GetMatchObjects().Unregister(&powerUp);
}

TEST(LevelMatch, TheInGameStepAfterTheLevelFrameRescuesFrozenPlayersInAFreezeMatchOnly)
{
    for (int gameType : {1, 3}) {
        SLevelMatchHost host(gameType);
        SMatchLevel m(host.mp);
        MpManager* previous = MpManager::Singleton;
        MpManager::Singleton = &host.mp;
        // Player 2 (team 1) is frozen; the local player 0, its teammate, stands 100 units away.
        MpPlayer& frozen = *host.mp.GetPlayer(2);
        frozen.m_frozen = true;
        frozen.m_objectPosition = vector3df(0.0f, 0.0f, 0.0f);
        m.player.SetPosition(vector3df(100.0f, 0.0f, 0.0f));
        host.mp.GetPlayer(0)->m_objectPosition = vector3df(100.0f, 0.0f, 0.0f);
        host.mp.GetPlayer(1)->m_objectPosition = vector3df(5000.0f, 0.0f, 0.0f);
        host.mp.GetPlayer(3)->m_objectPosition = vector3df(5000.0f, 0.0f, 0.0f);
        // The in-game frame: the level's frame, then the host's match steps in their order.
        auto frame = [&] {
            m.level->Update(50);
            LevelHooks::Get().MatchStep("MP_ServerUpdateFreezedPlayers");
        };
        frame();
        host.clock.Advance(3001);
        m.level->Update(50);
        EXPECT_TRUE(frozen.m_frozen) << "the level's frame alone rescues nobody";
        frame();
        if (gameType == 3)
            EXPECT_FALSE(frozen.m_frozen) << "freed by the teammate after more than 3 s";
        else
            EXPECT_TRUE(frozen.m_frozen) << "no rescues outside a freeze match";
        MpManager::Singleton = previous;
    }
}

} // namespace

namespace {

// Spawn points of a match level, read from the records our level writer makes: zone 1 holds
// 11 (team 1) and 12 (team 2); zone 2 holds 21 (team 1), 22 (team 2), 23 (team 0) and 24 (a
// team no list has).
struct SMatchSpawnRooms
{
    explicit SMatchSpawnRooms(CLevel& level)
    {
        const struct { int zone, id, team; } points[] = {{1, 11, 1}, {1, 12, 2}, {2, 21, 1}, {2, 22, 2}, {2, 23, 0}, {2, 24, 5}};
        for (const auto& p : points) {
            CZone* zone = level.GetRoomFromID(p.zone);
            if (zone == nullptr)
                zone = level.GetZonesManager()->AddZone(std::make_unique<CZone>(p.zone));
            std::unique_ptr<CSpawnPointObject> spawn(new CSpawnPointObject());
            CTemplateSpawnpoint record;
            record.m_id = p.id;
            record.m_teamId = p.team;
            record.m_scale[0] = record.m_scale[1] = record.m_scale[2] = 1.0f;
            const levelfile::SRecord bytes = levelfile::SpawnPoint(record);
            CMemoryStream stream(bytes.payload.data(), static_cast<unsigned int>(bytes.payload.size()), false);
            EXPECT_TRUE(spawn->Create(&stream));
            zone->AddSpawnPoint(spawn.get());
            spawns.push_back(std::move(spawn));
        }
    }
    std::vector<std::unique_ptr<CSpawnPointObject>> spawns;
};

std::vector<int> MatchSpawnsOf(MpManager& mp)
{
    std::vector<int> out;
    for (int id = 0; id < mp.GetPlayersCount(); ++id)
        out.push_back(mp.GetPlayer(id)->m_spawnPoint);
    return out;
}

} // namespace

TEST(LevelMatch, PlayersStartAtTheirSidesSpawnPoints)
{
    struct SCase
    {
        const char* what;
        int gameType;
        std::set<int> host;          // where the host's own player may start
        std::vector<int> remote;     // slots 1 to 9 in turn
    };
    // Players 0..3 are in teams 1, 2, 1, 2; slots 4..9 have no team (0).
    const SCase cases[] = {
        {"capture the flag: each side's own points", 2, {11, 21}, {12, 11, 22, 23, 23, 23, 23, 23, 23}},
        {"deathmatch: every point, round and round", 0, {11, 12, 21, 22, 23, 24}, {11, 12, 21, 22, 23, 24, 11, 12, 21}},
        {"team deathmatch: every point too", 1, {11, 12, 21, 22, 23, 24}, {11, 12, 21, 22, 23, 24, 11, 12, 21}},
    };
    for (const SCase& c : cases) {
        SLevelMatchHost host(c.gameType);
        SMatchLevel m(host.mp);
        SMatchSpawnRooms rooms(*m.level);
        std::set<int> seen;
        g_nRandomSeed = 5;
        for (int run = 0; run < 60; ++run) {
            m.level->AssignMatchSpawnPoints();
            const std::vector<int> spawns = MatchSpawnsOf(host.mp);
            seen.insert(spawns[0]);
            EXPECT_EQ(spawns[0], m.level->GetCurrentSpawnPointId()) << c.what << ": the host's player starts there";
            EXPECT_EQ(c.remote, std::vector<int>(spawns.begin() + 1, spawns.end())) << c.what;
        }
        EXPECT_EQ(c.host, seen) << c.what << ": every point of the list, the last too";
    }
}

TEST(LevelMatch, ClientStartsWhereItsHostSaysWhenTheLevelHasThatPoint)
{
    struct SCase { int sent; std::set<int> allowed; };
    const SCase cases[] = {
        {22, {22}},            // another side's point: the host decides
        {24, {24}},
        {999, {11, 21}},       // no such point here: one of its own side's
        {-1, {11, 21}},
    };
    for (const SCase& c : cases) {
        SLevelMatchHost host(2);
        std::unique_ptr<lantest::CCapturingComms> client(new lantest::CCapturingComms(&host.mp));
        client->StartClient_BT();
        host.mp.AdoptComms(std::move(client));
        SMatchLevel m(host.mp);
        SMatchSpawnRooms rooms(*m.level);
        host.mp.GetPlayer(0)->m_spawnPoint = c.sent;
        m.level->AssignMatchSpawnPoints();
        EXPECT_EQ(1u, c.allowed.count(host.mp.GetPlayer(0)->m_spawnPoint)) << c.sent;
        EXPECT_EQ(host.mp.GetPlayer(0)->m_spawnPoint, m.level->GetCurrentSpawnPointId()) << c.sent;
    }
}

TEST(LevelMatch, ALevelWithoutSpawnPointsKeepsItsStartPoint)
{
    SLevelMatchHost host(2);
    SMatchLevel m(host.mp);
    m.level->SetCurrentSpawnPointId(5);
    m.level->AssignMatchSpawnPoints();
    EXPECT_EQ(5, m.level->GetCurrentSpawnPointId());
    for (int spawn : MatchSpawnsOf(host.mp))
        EXPECT_EQ(-1, spawn);
    // Outside a match nothing is assigned.
    CLevel alone;
    alone.SetCurrentSpawnPointId(7);
    alone.AssignMatchSpawnPoints();
    EXPECT_EQ(7, alone.GetCurrentSpawnPointId());
}

TEST(LevelMatch, RemoteSlotsTakeTheirTeamsSkinOrTheirOwn)
{
    struct SCase { int gameType; int team; int detailsSkin; int expected; };
    const SCase cases[] = {
        {1, 1, 5, 2},     // a team match: team 1 shows skin 2
        {1, 2, 5, 10},    // team 2 skin 10
        {0, 0, 5, 5},     // no team: the player's own
    };
    for (const SCase& c : cases) {
        SLevelMatchHost host(c.gameType);
        CGameObject body{20};
        auto* remote = new RemotePlayerComponent(&body);
        body.AddComponent(remote);
        host.mp.GetPlayer(1)->m_team = c.team;
        host.mp.MP_RemovePlayerDetails(1);
        host.mp.MP_ModifyPlayerDetailsWithDevice("p", 1, 1, c.team, c.detailsSkin, 0);
        SMatchLevel m(host.mp);
        host.mp.SetPlayerObject(1, &body);  // in the place of the level's own remote object
        m.level->ApplyMatchSkin(1);
        EXPECT_EQ(c.expected, remote->GetSkin()) << c.team << "/" << c.detailsSkin;
        host.mp.SetPlayerObject(1, nullptr);
    }
}

TEST(LevelMatch, InAMatchTheLevelsPlayersAreTheMatchRecordsObjects)
{
    SLevelMatchHost host(0);
    CLevel alone;
    CGameObject single{3};
    alone.SetPlayer(&single);
    EXPECT_EQ(1, alone.GetNoPlayers());
    EXPECT_EQ(&single, alone.GetPlayerWithIndex(7)) << "one player, whatever the index";

    SMatchLevel m(host.mp);
    CGameObject other{21};
    host.mp.SetPlayerObject(3, &other);
    EXPECT_EQ(MpManager::MAX_PLAYERS, m.level->GetNoPlayers());
    EXPECT_EQ(&m.player, m.level->GetPlayerWithIndex(0));
    EXPECT_EQ(&other, m.level->GetPlayerWithIndex(3));
    EXPECT_EQ(nullptr, m.level->GetPlayerWithIndex(10));
    EXPECT_EQ(nullptr, m.level->GetPlayerWithIndex(-1));
    host.mp.SetPlayerObject(3, nullptr);
}

namespace {

// The real-time clock the match's respawn wait reads (microseconds).
std::uint64_t& MatchRespawnMicros()
{
    static std::uint64_t micros = 0;
    return micros;
}
vantry::u64 MatchRespawnClock()
{
    return MatchRespawnMicros();
}

// The messages of a commands packet, each as its bytes.
std::vector<std::vector<std::uint8_t>> MatchRespawnCommands(const GenericDataPacket& p)
{
    std::vector<std::vector<std::uint8_t>> out;
    const std::uint8_t* body = p.getMessageBody();
    for (int at = GenericDataPacket::HEADER_SIZE; at < p.getPosition();) {
        const int length = int(MP_MESSAGES_LENGTHS[body[at]]);
        out.emplace_back(body + at, body + at + length);
        at += length;
    }
    return out;
}

// The respawns a commands packet announces: player id and spawn point of each.
std::vector<std::pair<int, int>> MatchRespawnsAnnounced(const GenericDataPacket& p)
{
    std::vector<std::pair<int, int>> out;
    for (const std::vector<std::uint8_t>& m : MatchRespawnCommands(p))
        if (m[0] == MP_MESSAGE_RESPAWN) {
            MpRespawn r;
            MpDecode(m.data(), int(m.size()), r);
            out.emplace_back(r.player, r.spawnPoint);
        }
    return out;
}

// A capture-the-flag level of the spawn rooms with the host's player on foot, whole, and the
// other players far from every spawn point.
struct SRespawnMatch
{
    explicit SRespawnMatch(int gameType = 2) : host(gameType), match(host.mp), rooms(*match.level)
    {
        previous = MpManager::Singleton;
        MpManager::Singleton = &host.mp;
        vantry::os::Timer::setMicroSecondClock(&MatchRespawnClock);
        MatchRespawnMicros() = 50'000'000;
        health = new CHealthComponent(&match.player);
        match.player.AddComponent(health);
        health->SetMaxHealth(100.0f);
        health->SetHealth(100.0f);
        player = new PlayerComponent(&match.player);
        match.player.AddComponent(player);
        match.player.SetPosition(vector3df(5000, 0, 0));
        for (int id = 1; id < MpManager::MAX_PLAYERS; ++id) {
            MpPlayer* p = host.mp.GetPlayer(id);
            p->m_objectPosition = vector3df(5000.0f * float(id + 1), 0, 0);
            if (p->GetObject() != nullptr)
                p->GetObject()->SetPosition(p->m_objectPosition);
        }
        match.level->AssignMatchSpawnPoints();
    }
    ~SRespawnMatch()
    {
        vantry::os::Timer::setMicroSecondClock(nullptr);
        MpManager::Singleton = previous;
    }
    // Real time on by ms, then the level's step for the dead player.
    void Wait(int ms)
    {
        MatchRespawnMicros() += std::uint64_t(ms) * 1000u;
        player->MpUpdateDeadState();
    }
    SLevelMatchHost host;
    SMatchLevel match;
    SMatchSpawnRooms rooms;
    MpManager* previous = nullptr;
    CHealthComponent* health = nullptr;
    PlayerComponent* player = nullptr;
};

} // namespace

TEST(LevelMatch, ARespawnRequestTakesAPointOfThePlayersSideAndIsAnnounced)
{
    SRespawnMatch m;
    // Player 1 is on team 2: capture the flag brings it back at team 2's points (12, 22).
    g_nRandomSeed = 3;
    for (int run = 0; run < 10; ++run) {
        m.host.mp.MP_InitCommandsMessage();
        m.host.mp.GetPlayer(1)->m_dead = true;
        m.host.mp.MP_ServerHandleRespawnRequest(1, 0);
        const int spawn = m.host.mp.GetPlayer(1)->m_spawnPoint;
        EXPECT_EQ(1u, std::set<int>({12, 22}).count(spawn)) << spawn;
        EXPECT_FALSE(m.host.mp.GetPlayer(1)->m_dead);
        EXPECT_EQ((std::vector<std::pair<int, int>>{{1, spawn}}), MatchRespawnsAnnounced(m.host.mp.GetCommandsPacket()));
    }
    // With a player of the other side standing on them, the side's points are no choice; then
    // the first spawn points of the level serve.
    m.host.mp.GetPlayer(2)->m_team = 1;
    m.host.mp.GetPlayer(2)->m_objectPosition = vector3df(0, 0, 0);  // where every point stands
    if (CGameObject* other = m.host.mp.GetPlayer(2)->GetObject())
        other->SetPosition(vector3df(0, 0, 0));
    m.host.mp.MP_ServerHandleRespawnRequest(1, 0);
    EXPECT_EQ(1u, std::set<int>({11, 12, 21, 22, 23, 24}).count(m.host.mp.GetPlayer(1)->m_spawnPoint));
}

TEST(LevelMatch, TheHostsDeadPlayerComesBackAfterItsWaitAtAPointOfItsSide)
{
    SRespawnMatch m;
    m.host.mp.MP_InitCommandsMessage();
    m.health->SetHealth(0.0f);
    ASSERT_TRUE(m.match.player.IsDead());
    // It died far from every zone the level shows; the spawn points lie in their zones (as
    // the zones' start gives them).
    for (const auto& spawn : m.rooms.spawns)
        spawn->SetZone(m.match.level->GetRoomFromID(spawn->GetID() / 10));
    m.match.level->GetZonesManager()->TeleportInZone(nullptr);
    m.match.player.m_oldPosition = vector3df(-9000.0f, 0.0f, 0.0f);
    m.Wait(0);  // found dead: the wait starts
    m.Wait(PlayerComponent::RESPAWN_WAIT_MS);
    EXPECT_TRUE(m.match.player.IsDead()) << "not before the whole wait";
    EXPECT_TRUE(MatchRespawnsAnnounced(m.host.mp.GetCommandsPacket()).empty());
    m.Wait(1);
    EXPECT_FALSE(m.match.player.IsDead());
    EXPECT_EQ(100.0f, m.health->GetHealth());
    const int spawn = m.match.level->GetCurrentSpawnPointId();
    EXPECT_EQ(1u, std::set<int>({11, 21}).count(spawn)) << "team 1's points: " << spawn;
    EXPECT_EQ(spawn, m.host.mp.GetPlayer(0)->m_spawnPoint);
    EXPECT_EQ((std::vector<std::pair<int, int>>{{0, spawn}}), MatchRespawnsAnnounced(m.host.mp.GetCommandsPacket()));
    // Placed, not moved there: its previous position is where it stands, and the level shows
    // the zone of its spawn point.
    ASSERT_NE(nullptr, m.match.player.GetZone());
    EXPECT_EQ(spawn / 10, m.match.player.GetZone()->m_id);
    EXPECT_EQ(m.match.player.GetZone(), m.match.level->GetZonesManager()->GetCurrentZone());
    EXPECT_EQ(m.match.player.GetPosition(), m.match.player.m_oldPosition);
    // Alive, it waits for nothing: no second respawn.
    m.Wait(10000);
    EXPECT_EQ(1u, MatchRespawnsAnnounced(m.host.mp.GetCommandsPacket()).size());
}

TEST(LevelMatch, AClientsDeadPlayerAsksItsHostOnceAndComesBackWhereTheHostSays)
{
    SRespawnMatch m;
    lantest::CCapturingComms* client = lantest::StartCapturingClient(m.host.mp);  // slot 0: the host
    m.host.mp.m_perkChoice = 3;
    m.host.mp.MP_InitCommandsMessage();
    m.host.mp.GetPlayer(0)->m_dead = true;  // as the host's death message said
    m.Wait(0);
    m.Wait(PlayerComponent::RESPAWN_WAIT_MS + 1);
    m.Wait(5000);
    std::vector<std::vector<std::uint8_t>> sent = MatchRespawnCommands(m.host.mp.GetCommandsPacket());
    EXPECT_EQ((std::vector<std::vector<std::uint8_t>>{lantest::Message(MP_MESSAGE_REQUEST_RESPAWN, {0, 3})}), sent)
        << "asked once";
    // The host's answer (match time 100, player 0, spawn point 21): back there, whole.
    MpRespawn respawn;
    respawn.time = 100;
    respawn.player = 0;
    respawn.spawnPoint = 21;
    const std::vector<std::uint8_t> answer = MpEncodeAlone(respawn);
    ASSERT_TRUE(client->QueuePut(answer.data() + GenericDataPacket::HEADER_SIZE,
                                 std::uint32_t(answer.size()) - GenericDataPacket::HEADER_SIZE, 0));
    m.host.mp.MP_HandleIncomingMessages();
    EXPECT_FALSE(m.host.mp.GetPlayer(0)->m_dead);
    EXPECT_EQ(21, m.match.level->GetCurrentSpawnPointId());
    EXPECT_FALSE(m.match.player.IsDead());
    EXPECT_EQ(100.0f, m.health->GetHealth());
}

TEST(LevelMatch, AClientsLevelAsksForTheJoiningSnapshotAndDrawsWithItsMeasuredDelay)
{
    SLevelMatchHost host(2);
    SMatchLevel m(host.mp);
    // On the host nothing is asked.
    host.mp.MP_InitCommandsMessage();
    m.level->StartClientMatch();
    EXPECT_TRUE(MatchRespawnCommands(host.mp.GetCommandsPacket()).empty());

    lantest::StartCapturingClient(host.mp);
    host.mp.m_clientRenderDelay = 160;
    host.mp.MP_InitCommandsMessage();
    m.level->StartClientMatch();
    EXPECT_EQ((std::vector<std::vector<std::uint8_t>>{lantest::Message(MP_MESSAGE_REQUEST_SNAPSHOT)}),
              MatchRespawnCommands(host.mp.GetCommandsPacket()));
    for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
        EXPECT_EQ(host.mp.MP_IsPlayerAssigned(id) ? 160 : 0, host.mp.GetPlayer(id)->m_renderDelay) << id;
}

TEST(LevelMatch, AClientTakesTheOtherPlayersTeamsFromItsHostsSlots)
{
    struct SCase { int slotTeam; int expected; };
    const SCase cases[] = {{2, 2}, {1, 1}, {0, 0}, {7, 5}};  // 7: out of range, the record keeps its 5
    for (const SCase& c : cases) {
        SLevelMatchHost host(1);
        std::unique_ptr<lantest::CCapturingComms> client(new lantest::CCapturingComms(&host.mp));
        client->StartClient_BT();
        host.mp.AdoptComms(std::move(client));
        host.mp.m_nPlayerIdx = 1;
        host.mp.GetPlayer(0)->m_team = 5;
        host.mp.MP_GetPlayerDetailsForPlayerId(0)->team = std::uint8_t(c.slotTeam);
        SMatchLevel m(host.mp);
        EXPECT_EQ(c.expected, host.mp.GetPlayer(0)->m_team) << c.slotTeam;
    }
}

// The host's own player frozen: its HUD keeps the look control alone (weapon, gauges and sticks
// off) until a rescue frees it.
TEST(LevelMatch, TheHostsFrozenPlayerKeepsOnlyItsLookUntilFreed)
{
    SLevelMatchHost host(3);
    CBaseControlScheme::ResetSwitches();
    {
        SMatchLevel m(host.mp);
        m.level->Init();
        m.level->MP_EnableControls(true);
        ASSERT_TRUE(host.mp.MP_ServerAddFreezeMessage(0, 1, true));
        EXPECT_FALSE(m.level->m_weaponSelectorEnabled);
        EXPECT_FALSE(m.level->m_hudGaugesEnabled);
        EXPECT_TRUE(CBaseControlScheme::m_bRotateControlEnabled);
        EXPECT_FALSE(CBaseControlScheme::m_bMoveControlEnabled);
        EXPECT_FALSE(CBaseControlScheme::m_bShootControlEnabled);
        ASSERT_TRUE(host.mp.MP_ServerAddFreezeMessage(0, 1, false));
        EXPECT_TRUE(m.level->m_weaponSelectorEnabled);
        EXPECT_TRUE(m.level->m_hudGaugesEnabled);
        EXPECT_TRUE(CBaseControlScheme::m_bMoveControlEnabled);
        EXPECT_TRUE(CBaseControlScheme::m_bShootControlEnabled);
    }
    CBaseControlScheme::ResetSwitches();
}

// A freeze round lost: the host's frozen player gets its controls and health back and starts
// again at a spawn point of its side, which every device hears.
TEST(LevelMatch, TheHostsPlayerOfTheLosingSideComesBackWhenTheFreezeRoundEnds)
{
    CBaseControlScheme::ResetSwitches();
    {
        SRespawnMatch m(3);  // players 0 and 2 on team 1
        m.match.level->Init();
        m.match.level->MP_EnableControls(true);
        ASSERT_TRUE(m.host.mp.MP_ServerAddFreezeMessage(0, 1, true));
        ASSERT_TRUE(m.host.mp.MP_ServerAddFreezeMessage(2, 1, true));
        EXPECT_FALSE(CBaseControlScheme::m_bMoveControlEnabled);
        EXPECT_TRUE(m.health->IsMatchDead());
        m.host.mp.MP_InitCommandsMessage();
        EXPECT_EQ(2, m.host.mp.MP_ServerUpdateFreezedPlayers());
        EXPECT_TRUE(CBaseControlScheme::m_bMoveControlEnabled);
        EXPECT_TRUE(CBaseControlScheme::m_bShootControlEnabled);
        EXPECT_FALSE(m.health->IsMatchDead());
        const auto respawns = MatchRespawnsAnnounced(m.host.mp.GetCommandsPacket());
        ASSERT_EQ(1u, respawns.size()) << "the host's own player only: clients ask for theirs";
        EXPECT_EQ(0, respawns[0].first);
        EXPECT_TRUE(respawns[0].second == 11 || respawns[0].second == 21) << respawns[0].second;
    }
    CBaseControlScheme::ResetSwitches();
}

// A client's player frozen by its host: it keeps only its look until the host frees it, then
// gets its controls back and asks to be placed again.
TEST(LevelMatch, AClientsFrozenPlayerNeitherMovesNorShootsUntilFreed)
{
    CBaseControlScheme::ResetSwitches();
    {
        SLevelMatchHost host(3);
        SMatchLevel m(host.mp);
        m.level->Init();
        m.level->MP_EnableControls(true);
        lantest::CCapturingComms* comms = lantest::StartCapturingClient(host.mp);
        host.mp.MP_InitCommandsMessage();
        const auto feed = [&](std::uint8_t frozen) {
            const std::vector<std::uint8_t> freeze = lantest::Message(MP_MESSAGE_FREEZE, {0, 1, frozen});
            ASSERT_TRUE(comms->QueuePut(freeze.data(), std::uint32_t(freeze.size()), 0));
            host.mp.MP_HandleIncomingMessages();
        };
        feed(1);
        EXPECT_TRUE(CBaseControlScheme::m_bRotateControlEnabled);
        EXPECT_FALSE(CBaseControlScheme::m_bMoveControlEnabled);
        EXPECT_FALSE(CBaseControlScheme::m_bShootControlEnabled);
        EXPECT_TRUE(MatchRespawnCommands(host.mp.GetCommandsPacket()).empty());
        feed(0);
        EXPECT_TRUE(CBaseControlScheme::m_bMoveControlEnabled);
        EXPECT_TRUE(CBaseControlScheme::m_bShootControlEnabled);
        const auto commands = MatchRespawnCommands(host.mp.GetCommandsPacket());
        ASSERT_EQ(1u, commands.size());
        EXPECT_EQ(MP_MESSAGE_REQUEST_RESPAWN, commands[0][0]);
    }
    CBaseControlScheme::ResetSwitches();
}

// A client's player frozen by its host: its on-foot HUD greys out the weapon carousel and the
// normal-power button, so that the pad key that taps that button throws nothing; freed, both
// come back and the same key throws.
TEST(LevelMatch, AFrozenPlayersHudClosesItsWeaponAndPowerButtonsUntilFreed)
{
    CBaseControlScheme::ResetSwitches();
    {
        SLevelMatchHost host(3);
        SMatchLevel m(host.mp);
        m.level->Init();
        m.level->MP_EnableControls(true);
        CLevelInterfaceNormal* foot = m.level->GetInterfaces()->Normal();
        // No HUD model here: the grenade button takes the place the HUD's node would give it.
        foot->GetGrenadeButton()->Init(nullptr, 0, vantry::core::rect<short>(880, 120, 960, 200));
        lantest::CCapturingComms* comms = lantest::StartCapturingClient(host.mp);
        host.mp.MP_InitCommandsMessage();
        struct SCase { std::uint8_t frozen; bool open; };
        static const SCase Cases[] = {{1, false}, {0, true}, {1, false}};
        for (const SCase& c : Cases) {
            const std::vector<std::uint8_t> freeze = lantest::Message(MP_MESSAGE_FREEZE, {0, 1, c.frozen});
            ASSERT_TRUE(comms->QueuePut(freeze.data(), std::uint32_t(freeze.size()), 0));
            host.mp.MP_HandleIncomingMessages();
            EXPECT_EQ(c.open, foot->GetWeaponSelector()->IsEnabled()) << int(c.frozen);
            EXPECT_EQ(c.open, foot->GetGrenadeButton()->IsEnabled()) << int(c.frozen);
            EXPECT_FALSE(foot->GetPowerButton()->IsEnabled()) << "the grenade is the current power";
            foot->m_grenadeThrown = false;
            foot->PressNormalPowerButton();
            m.level->Update(50);
            EXPECT_EQ(c.open, foot->m_grenadeThrown) << int(c.frozen);
        }
    }
    CBaseControlScheme::ResetSwitches();
}

// A client whose host counts its player out of the match (the player-quit message naming it)
// takes that player's body out of its level, as it does for any other player who leaves.
TEST(LevelMatch, AClientsOwnPlayerCountedOutByItsHostLeavesTheLevel)
{
    SLevelMatchHost host(0);
    SMatchLevel m(host.mp);
    m.level->Init();
    lantest::CCapturingComms* comms = lantest::StartCapturingClient(host.mp);
    host.mp.MP_InitCommandsMessage();
    ASSERT_TRUE(m.player.IsEnabled());
    const std::vector<std::uint8_t> quit = lantest::Message(MP_MESSAGE_PLAYER_QUIT, {0});
    ASSERT_TRUE(comms->QueuePut(quit.data(), std::uint32_t(quit.size()), 0));
    host.mp.MP_HandleIncomingMessages();
    EXPECT_FALSE(host.mp.MP_IsPlayerAssigned(0));
    EXPECT_FALSE(m.player.IsEnabled());
}

// A placed pick-up the host saw taken comes back after its regeneration time, by the level's
// frame, and every device hears of it.
TEST(LevelMatch, APlacedPickUpTheHostSawTakenComesBackAnnounced)
{
    SLevelMatchHost host(0);
    SMatchLevel m(host.mp);
    CZone* zone = m.level->GetZonesManager()->AddZone(std::make_unique<CZone>(1));
    CComponentPowerUp record;
    record.m_weapon = -1;
    record.m_power = 1;
    record.m_regenerateTime = 2;
    CGameObject pickUp(600);
    auto* component = new CPowerUpComponent(&pickUp);
    pickUp.AddComponent(component);
    component->SetTemplate(&record);
    component->Load(nullptr);
    zone->AddObject(&pickUp);
    zone->UpdateAddRemoveLists();
    pickUp.Enable(false);
    m.level->m_powerUpsToRespawn = {{600, host.clock.Ms()}};
    host.mp.MP_InitCommandsMessage();
    m.level->Update(50);
    EXPECT_FALSE(pickUp.IsEnabled());
    host.clock.Advance(2001);
    m.level->Update(50);
    EXPECT_TRUE(pickUp.IsEnabled());
    EXPECT_TRUE(m.level->m_powerUpsToRespawn.empty());
    int announced = 0;
    for (const std::vector<std::uint8_t>& message : MatchRespawnCommands(host.mp.GetCommandsPacket()))
        announced += message[0] == MP_MESSAGE_POWERUP ? 1 : 0;
    EXPECT_EQ(1, announced);
    zone->RemoveObject(&pickUp);
    zone->UpdateAddRemoveLists();
}
