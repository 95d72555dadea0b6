// What the level hands its neighbours and takes from them: the AI controller's settings, the
// program-wide services, its interfaces, the level progress, the tutorial, a match played in it,
// the match's music and the achievements it offers.
#include "engine/core/os.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/scene/CCameraSceneNode.h"
#include "game/ai/CAIController.h"
#include "game/ai/CAIGroup.h"
#include "game/ai/CCoverPoint.h"
#include "game/ai/CNPCComponent.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/CGameSettings.h"
#include "game/app/CMemoryStream.h"
#include "game/app/CStrings.h"
#include "game/app/GameUtils.h"
#include "game/app/SaveFile.h"
#include "game/controls/AnalogJoystick.h"
#include "game/controls/CBaseControlScheme.h"
#include "game/controls/CButton.h"
#include "game/controls/CButtonHud.h"
#include "game/controls/CButtonHudSweep.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/CButtonSweep.h"
#include "game/controls/CHud.h"
#include "game/controls/CLevelInterfaceNormal.h"
#include "game/controls/CLevelInterfaceSniper.h"
#include "game/controls/CLevelTutorialSteps.h"
#include "game/controls/ControlSchemes.h"
#include "game/controls/ILevelMessage.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInterfaces.h"
#include "game/level/CLevelMatchPresenter.h"
#include "game/level/CLevelTutorials.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/level/ILevelInterface.h"
#include "game/level/InterfaceLayout.h"
#include "game/menus/SpriteManager.h"
#include "game/multiplayer/Comms.h"
#include "game/multiplayer/MPPerksComponent.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpMessageTypes.h"
#include "game/multiplayer/MpMessages.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/multiplayer/RemotePlayerComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CSpawnPointObject.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/LevelRecords.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/objects/ProgressionRecords.h"
#include "game/player/CPowerUpComponent.h"
#include "game/player/CUpgradesManager.h"
#include "game/player/PlayerComponent.h"
#include "game/script/CGameTrophy.h"
#include "game/script/ScriptLevelMessages.h"
#include "game/states/LevelHooks.h"
#include "game/states/vqGameState.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CombatMatch.h"
#include "tests/game/multiplayer/CommsTestSupport.h"
#include "tests/game/script/ScriptFixture.h"
#include "tests/game/sound/SoundManagerFixture.h"
#include "tests/support/SpawnRooms.h"
#include "tools/golfile/lib/GolWriter.h"
#include "tools/levelfile/lib/LevelWriter.h"
#include "tools/ova/lib/StringTableWriter.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace soundtest;

// A one-process match played in a level: the level hands its player to the match and takes it
// back when it goes, shows the match's messages in its event feed, finds the match's spawn
// points among its zones, runs the match's power-up respawns in its frame, and leaves the freeze
// rescues to the in-game state's step after it.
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

// A match's own player is made from the match's player template (1003), which carries the
// perks, and not from the single player's (15), which has none: the perk chosen before the match
// is the player's. A level outside a match makes its player from 15.
TEST(LevelMatch, AMatchsOwnPlayerComesFromTheMatchPlayerTemplateWithThePerkChosen)
{
    const std::vector<unsigned char> library = golfile::WriteLibrary(
        {{CLevel::PLAYER_TEMPLATE, "player", {}, {{0, true, nullptr}}},
         {CLevel::MATCH_PLAYER_TEMPLATE, "match player", {}, {{0, true, nullptr}, {44, true, golfile::MakeRecord(44)}}}});
    for (const bool match : {true, false}) {
        SLevelMatchHost host(1);
        host.mp.m_perkChoice = MPPerksComponent::PERK_REGENERATION;
        MpManager* previous = MpManager::Singleton;
        MpManager::Singleton = match ? &host.mp : nullptr;
        {
            CLevel level;
            level.SetObjectManager(std::make_unique<CGameObjectManager>(library.data(),
                                                                        static_cast<unsigned int>(library.size()), nullptr));
            level.CreatePlayers(10);
            ASSERT_NE(nullptr, level.GetPlayer()) << (match ? "match" : "single player");
            EXPECT_EQ(match ? 1003 : 15, level.GetPlayer()->GetTemplateID());
            if (match) {
                const MPPerksComponent* perks = host.mp.GetPlayer(0)->GetPerks();
                ASSERT_NE(nullptr, perks);
                EXPECT_TRUE(perks->IsPerkActive(MPPerksComponent::PERK_REGENERATION));
            }
        }
        MpManager::Singleton = previous;
    }
}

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

// A client's feed draws what the host's messages tell as the host draws them: a flag taken or
// returned and a capture as large lines, a freeze round's end as a small one.
TEST(LevelMatch, AClientsFeedDrawsFlagAndCaptureLinesLargeAndRoundLinesSmall)
{
    struct SCase { int gameType; std::vector<std::uint8_t> message; int type; };
    const SCase cases[] = {
        {2, lantest::Message(MP_MESSAGE_FLAG, {0x01, 0xF5, 2, 1}), 2},   // flag 501 taken by player 2
        {2, lantest::Message(MP_MESSAGE_FLAG, {0x01, 0xF6, 10, 0}), 2},  // flag 502 returned by player 0
        {2, lantest::Message(MP_MESSAGE_TEAM_WIN, {2, 1}), 2},           // team 2 scored
        {3, lantest::Message(MP_MESSAGE_UNFREEZE_ALL, {1}), 1},          // team 1 won the round
    };
    for (const SCase& c : cases) {
        CLevel level;
        CLevelMatchPresenter presenter(level);
        MpManager client;
        lantest::CCapturingComms* comms = lantest::StartCapturingClient(client);
        client.SetPresenter(&presenter);
        client.MP_CreatePlayers();
        client.m_nPlayerIdx = 1;
        for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
            client.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
        for (int id = 0; id < 3; ++id) {
            client.MP_ModifyPlayerDetailsWithDevice("p", id, id, 0, 0, 0);
            client.GetPlayer(id)->m_team = 1 + id % 2;
        }
        client.m_gameDetails.gameMode = c.gameType;
        client.MP_UpdateGameDetails();
        client.MP_InitCommandsMessage();
        ASSERT_TRUE(comms->QueuePut(c.message.data(), std::uint32_t(c.message.size()), 0));
        client.MP_HandleIncomingMessages();
        EXPECT_EQ(c.type, level.m_mpMsgType) << int(c.message[0]);
        MpManager::Singleton = nullptr;
    }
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
struct SMatchSpawnRooms : test::SSpawnRooms
{
    explicit SMatchSpawnRooms(CLevel& level)
        : SSpawnRooms(level, {{1, 11, 1}, {1, 12, 2}, {2, 21, 1}, {2, 22, 2}, {2, 23, 0}, {2, 24, 5}})
    {
    }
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
        // One shared list: the host starts on any point but its last, the others go round.
        {"deathmatch: every point, round and round", 0, {11, 12, 21, 22, 23}, {11, 12, 21, 22, 23, 24, 11, 12, 21}},
        {"team deathmatch: every point too", 1, {11, 12, 21, 22, 23}, {11, 12, 21, 22, 23, 24, 11, 12, 21}},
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
        EXPECT_EQ(c.host, seen) << c.what << ": the points the host's player may start on";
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

// The in-game state on top of the application's stack, as while a level is played.
class SLevelInGameState : public vqGameState
{
public:
    bool isKindOf(int kind) const override { return kind == 2; }
    void Update() override {}
    void Render() override {}
};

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

// The host's own player freed by a team mate's rescue starts again at a spawn point of its side
// that the level picks, not where it stood frozen nor at the point of its last life, and every
// device hears where.
TEST(LevelMatch, TheHostsPlayerFreedByARescueStartsAgainAtAPointOfItsSide)
{
    CBaseControlScheme::ResetSwitches();
    {
        SRespawnMatch m(3);  // players 0 and 2 on team 1
        m.match.level->Init();
        m.match.level->MP_EnableControls(true);
        ASSERT_TRUE(m.host.mp.MP_ServerAddFreezeMessage(0, 1, true));
        m.host.mp.GetPlayer(0)->m_spawnPoint = 12;  // its last life's point, of the other side
        m.match.player.SetPosition(vector3df(5000, 0, 0));
        m.host.mp.MP_InitCommandsMessage();
        ASSERT_TRUE(m.host.mp.MP_ServerAddFreezeMessage(0, 2, false));
        const int spawn = m.host.mp.GetPlayer(0)->m_spawnPoint;
        EXPECT_EQ(1u, std::set<int>({11, 21}).count(spawn)) << "team 1's points: " << spawn;
        EXPECT_EQ(spawn, m.match.level->GetCurrentSpawnPointId()) << "placed there";
        EXPECT_GT(1000.0f, m.match.player.GetPosition().X) << "not where it stood frozen";
        EXPECT_EQ((std::vector<std::pair<int, int>>{{0, spawn}}), MatchRespawnsAnnounced(m.host.mp.GetCommandsPacket()));
    }
    CBaseControlScheme::ResetSwitches();
}

// A client's player frozen by its host: it keeps only its look until the host frees it, then
// asks to be placed again, still only looking round; its moving and shooting come back with the
// host's respawn, at the spawn point, not where it stood frozen.
TEST(LevelMatch, AClientsFrozenPlayerNeitherMovesNorShootsUntilPlacedAgain)
{
    CBaseControlScheme::ResetSwitches();
    {
        SRespawnMatch m(3);
        m.match.level->Init();
        m.match.level->MP_EnableControls(true);
        lantest::CCapturingComms* comms = lantest::StartCapturingClient(m.host.mp);
        m.host.mp.MP_InitCommandsMessage();
        const auto feed = [&](const std::vector<std::uint8_t>& message) {
            ASSERT_TRUE(comms->QueuePut(message.data(), std::uint32_t(message.size()), 0));
            m.host.mp.MP_HandleIncomingMessages();
        };
        feed(lantest::Message(MP_MESSAGE_FREEZE, {0, 1, 1}));
        EXPECT_TRUE(CBaseControlScheme::m_bRotateControlEnabled);
        EXPECT_FALSE(CBaseControlScheme::m_bMoveControlEnabled);
        EXPECT_FALSE(CBaseControlScheme::m_bShootControlEnabled);
        EXPECT_TRUE(MatchRespawnCommands(m.host.mp.GetCommandsPacket()).empty());
        feed(lantest::Message(MP_MESSAGE_FREEZE, {0, 1, 0}));
        EXPECT_TRUE(CBaseControlScheme::m_bRotateControlEnabled);
        EXPECT_FALSE(CBaseControlScheme::m_bMoveControlEnabled) << "not before the host places it";
        EXPECT_FALSE(CBaseControlScheme::m_bShootControlEnabled);
        EXPECT_FALSE(m.match.level->m_weaponSelectorEnabled);
        const auto commands = MatchRespawnCommands(m.host.mp.GetCommandsPacket());
        ASSERT_EQ(1u, commands.size());
        EXPECT_EQ(MP_MESSAGE_REQUEST_RESPAWN, commands[0][0]);
        // The host's answer (player 0, spawn point 21): placed there, with its controls.
        MpRespawn respawn;
        respawn.time = 100;
        respawn.player = 0;
        respawn.spawnPoint = 21;
        const std::vector<std::uint8_t> answer = MpEncodeAlone(respawn);
        feed(std::vector<std::uint8_t>(answer.begin() + GenericDataPacket::HEADER_SIZE, answer.end()));
        EXPECT_EQ(21, m.match.level->GetCurrentSpawnPointId());
        EXPECT_TRUE(CBaseControlScheme::m_bMoveControlEnabled);
        EXPECT_TRUE(CBaseControlScheme::m_bShootControlEnabled);
        EXPECT_TRUE(m.match.level->m_weaponSelectorEnabled);
        EXPECT_TRUE(m.match.level->m_hudGaugesEnabled);
    }
    CBaseControlScheme::ResetSwitches();
}

// A client's player frozen by its host: its on-foot HUD greys out the weapon carousel and the
// normal-power button, so that the pad key that taps that button throws nothing; freed, they stay
// closed until the host places the player again, then both come back and the same key throws.
TEST(LevelMatch, AFrozenPlayersHudClosesItsWeaponAndPowerButtonsUntilPlacedAgain)
{
    CBaseControlScheme::ResetSwitches();
    const bool hadApp = Application::HasInstance();
    Application* app = Application::GetInstance();
    ASSERT_TRUE(app->PushState(new SLevelInGameState()));  // a respawn in the running game
    {
        SRespawnMatch m(3);
        m.match.level->Init();
        m.match.level->MP_EnableControls(true);
        CLevelInterfaceNormal* foot = m.match.level->GetInterfaces()->Normal();
        // No HUD model here: the grenade button takes the place the HUD's node would give it.
        foot->GetGrenadeButton()->Init(nullptr, 0, vantry::core::rect<short>(880, 120, 960, 200));
        lantest::CCapturingComms* comms = lantest::StartCapturingClient(m.host.mp);
        m.host.mp.MP_InitCommandsMessage();
        MpRespawn respawn;
        respawn.player = 0;
        respawn.spawnPoint = 21;
        const std::vector<std::uint8_t> answer = MpEncodeAlone(respawn);
        struct SCase { const char* what; std::vector<std::uint8_t> message; bool open; };
        const SCase cases[] = {
            {"frozen", lantest::Message(MP_MESSAGE_FREEZE, {0, 1, 1}), false},
            {"freed", lantest::Message(MP_MESSAGE_FREEZE, {0, 1, 0}), false},
            {"placed again", std::vector<std::uint8_t>(answer.begin() + GenericDataPacket::HEADER_SIZE, answer.end()), true},
            {"frozen again", lantest::Message(MP_MESSAGE_FREEZE, {0, 1, 1}), false},
        };
        for (const SCase& c : cases) {
            ASSERT_TRUE(comms->QueuePut(c.message.data(), std::uint32_t(c.message.size()), 0));
            m.host.mp.MP_HandleIncomingMessages();
            EXPECT_EQ(c.open, foot->GetWeaponSelector()->IsEnabled()) << c.what;
            EXPECT_EQ(c.open, foot->GetGrenadeButton()->IsEnabled()) << c.what;
            EXPECT_FALSE(foot->GetPowerButton()->IsEnabled()) << "the grenade is the current power";
            foot->m_grenadeThrown = false;
            foot->PressNormalPowerButton();
            m.match.level->Update(50);
            EXPECT_EQ(c.open, foot->m_grenadeThrown) << c.what;
        }
    }
    app->PopState();
    if (!hadApp)
        Application::SelfDestroy();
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

// What the level hands its neighbours: the AI controller's settings from the object library,
// the message display the script functions reach, and the controller's reset and frame.
namespace {

// A library with template 63 holding an AI-controller record of the given share (none when
// percent is negative) and a plain template 500.
std::unique_ptr<CGameObjectManager> WiringLibrary(int percent)
{
    std::vector<golfile::STemplate> templates;
    if (percent >= 0) {
        auto record = std::make_shared<CComponentAIController>();
        record->m_activePercent = percent;
        templates.push_back({63, "ai_settings", {}, {{19, true, record}}});
    }
    templates.push_back({500, "crate", {}, {{0, true, nullptr}}});
    const std::vector<unsigned char> bytes = golfile::WriteLibrary(templates);
    return std::make_unique<CGameObjectManager>(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
}

struct WiringEnemies
{
    WiringEnemies()
    {
        for (int i = 0; i < 4; ++i)
            objects.push_back(std::make_unique<CGameObject>(100 + i));
    }
    void RegisterAll(CAIController* ai)
    {
        for (const auto& o : objects)
            ai->RegisterEnemy(o.get());
    }
    std::vector<std::unique_ptr<CGameObject>> objects;
};

TEST(LevelAISettings, TicketsComeFromTheLibraryRecordOnceTheObjectManagerIsSet)
{
    struct SCase { const char* what; int percent; bool setManager; int tickets; };
    const SCase cases[] = {
        {"50% of 4 enemies", 50, true, 2},
        {"75% of 4 enemies", 75, true, 3},
        {"no object manager yet: the one ticket", 50, false, 1},
        {"no template 63 in the library: the one ticket", -1, true, 1},
    };
    for (const SCase& c : cases) {
        CLevel level;
        if (c.setManager)
            level.SetObjectManager(WiringLibrary(c.percent));
        WiringEnemies enemies;
        enemies.RegisterAll(level.GetAIController());
        EXPECT_EQ(c.tickets, level.GetAIController()->GetTicketCount()) << c.what;
    }
}

TEST(LevelAISettings, ANewLibraryReplacesTheRecordAndRecomputesTheTickets)
{
    CLevel level;
    WiringEnemies enemies;
    enemies.RegisterAll(level.GetAIController());
    EXPECT_EQ(1, level.GetAIController()->GetTicketCount());
    level.SetObjectManager(WiringLibrary(50));  // enemies already registered count at once
    EXPECT_EQ(2, level.GetAIController()->GetTicketCount());
    EXPECT_NE(nullptr, level.GetAIController()->GetRecord());
    // The old library's record must not outlive it.
    level.SetObjectManager(WiringLibrary(-1));
    EXPECT_EQ(nullptr, level.GetAIController()->GetRecord());
    EXPECT_EQ(1, level.GetAIController()->GetTicketCount());
    level.SetObjectManager(nullptr);
    EXPECT_EQ(nullptr, level.GetAIController()->GetRecord());
}

TEST(LevelAISettings, PreInitStep16ResetsTheControllerAndTheFrameUpdatesItsSquads)
{
    CLevel level;
    WiringEnemies enemies;
    CAIController* ai = level.GetAIController();
    enemies.RegisterAll(ai);
    ai->SetSingleMeleeRule(false);
    for (int step = 0; step < 16; ++step)
        level.PreInit(step);
    EXPECT_EQ(4, ai->GetEnemyCount());  // nothing before step 16 empties the registry
    level.PreInit(16);
    EXPECT_EQ(0, ai->GetEnemyCount());
    EXPECT_TRUE(ai->GetSingleMeleeRule());

    // A squad whose kill objective has no living target drops it at the controller's update.
    CAIGroup* squad = ai->CreateGroup(7, false, false);
    squad->Activate(enemies.objects[0].get());
    squad->SetObjective_KillTarget(nullptr);
    ASSERT_TRUE(squad->HasObjective());

    CNPCComponent::ResetGlobalRollTimers();
    level.Update(30);
    EXPECT_FALSE(squad->HasObjective());
    level.Update(20);
    EXPECT_EQ(-51, CNPCComponent::GetGlobalRollTimer());
    CNPCComponent::ResetGlobalRollTimers();
}

// ---- Messages from the scripts ----

struct SWiringBox : ILevelMessageBox
{
    void Update(int) override {}
    bool Init(const std::vector<int>& ids, const std::vector<int>& k, int p) override
    {
        stringIds = ids;
        keys = k;
        param = p;
        return true;
    }
    std::vector<int> stringIds;
    std::vector<int> keys;
    int param = 0;
};

struct SWiringQueue : ILevelMessageQueue
{
    struct SEntry { int id, time, width; std::string font; };
    void Update(int) override {}
    bool AddMessage(int id, int time, int width, const char* font) override
    {
        added.push_back({id, time, width, font != nullptr ? font : ""});
        return true;
    }
    std::vector<SEntry> added;
};

std::unique_ptr<CStrings> WiringStrings(const std::vector<ov::tools::SStringTableEntry>& entries)
{
    ov::tools::SStringTableFiles files;
    EXPECT_TRUE(ov::tools::writeStringTable(entries, files));
    std::unique_ptr<CStrings> table(new CStrings());
    auto open = [](std::vector<unsigned char>& b, const char* name) {
        return vantry::intrusive_ptr<vantry::io::IReadFile>(
            vantry::io::createMemoryReadFile(b.data(), long(b.size()), name, false), false);
    };
    auto texts = open(files.texts, "texts");
    auto offsets = open(files.offsets, "offsets");
    auto names = open(files.names, "names");
    EXPECT_EQ(0, table->Load(texts.get(), offsets.get(), names.get()));
    return table;
}

// A level with a message box and queue, and a level string table STR_A (0), STR_B (1),
// STR_C (2), STR_SPEAKER (3) on a 1024 x 600 screen.
struct LevelScriptMessages : ::testing::Test
{
    void SetUp() override
    {
        m_hadApp = Application::HasInstance();
        m_app = Application::GetInstance();
        m_savedMain = m_app->m_mainStrings;
        m_savedLevel = m_app->m_levelStrings;
        m_savedCurrent = m_app->m_currentStrings;
        m_strings = WiringStrings({{"STR_A", "a"}, {"STR_B", "b"}, {"STR_C", "c"}, {"STR_SPEAKER", "s"}});
        m_app->m_levelStrings = m_strings.get();
        m_savedW = g_ScreenW;
        m_savedH = g_ScreenH;
        g_ScreenW = 1024;
        g_ScreenH = 600;
        level = std::make_unique<CLevel>();
        level->m_levelMessage = &box;
        level->m_levelMessageQueue = &queue;
    }
    void TearDown() override
    {
        level.reset();
        g_ScreenW = m_savedW;
        g_ScreenH = m_savedH;
        m_app->m_mainStrings = m_savedMain;
        m_app->m_levelStrings = m_savedLevel;
        m_app->m_currentStrings = m_savedCurrent;
        if (!m_hadApp)
            Application::SelfDestroy();
    }
    ILevelMessages* Messages() const { return GetLevelMessages(); }

    std::unique_ptr<CLevel> level;
    SWiringBox box;
    SWiringQueue queue;
    Application* m_app = nullptr;
    bool m_hadApp = false;
    std::unique_ptr<CStrings> m_strings;
    CStrings* m_savedMain = nullptr;
    CStrings* m_savedLevel = nullptr;
    CStrings* m_savedCurrent = nullptr;
    int m_savedW = 0;
    int m_savedH = 0;
};

TEST_F(LevelScriptMessages, TheLevelRegistersItsDisplayOnlyWhileItExists)
{
    ASSERT_NE(nullptr, Messages());
    {
        // A newer level takes over; the older one going does not take the newer one's away.
        CLevel newer;
        ILevelMessages* newerDisplay = Messages();
        EXPECT_NE(nullptr, newerDisplay);
        level.reset();
        EXPECT_EQ(newerDisplay, Messages());
    }
    EXPECT_EQ(nullptr, Messages());
}

TEST_F(LevelScriptMessages, PagedMessageNamesKeysSpeakerAndParameter)
{
    Messages()->ShowMessage({"STR_B", "STR_NONE", "STR_A"}, {4, 4, 6}, "STR_SPEAKER", 9);
    EXPECT_EQ((std::vector<int>{1, -1, 0}), box.stringIds);
    EXPECT_EQ((std::vector<int>{4, 4, 6}), box.keys);
    EXPECT_EQ(9, box.param);
    EXPECT_EQ(3, level->m_speakerStringId);
    EXPECT_EQ(2u, level->m_messageLog.size());
}

TEST_F(LevelScriptMessages, QueuedMessagesTakeNamesTimesWidthAndFontInOrder)
{
    const std::string names[4] = {"STR_C", "STR_NONE", "STR_A", "STR_SPEAKER"};
    const int values[4] = {1000, 2000, 3000, 220};
    Messages()->ShowMessage2(names, values, "menu_font_sm.bsprite");
    ASSERT_EQ(2u, queue.added.size());  // the unknown second name is left out
    EXPECT_EQ(2, queue.added[0].id);
    EXPECT_EQ(1000, queue.added[0].time);
    EXPECT_EQ(0, queue.added[1].id);
    EXPECT_EQ(3000, queue.added[1].time);
    for (const SWiringQueue::SEntry& e : queue.added) {
        EXPECT_EQ(220, e.width);
        EXPECT_EQ("menu_font_sm.bsprite", e.font);
    }
    EXPECT_EQ(3, level->m_speakerStringId);
}

TEST_F(LevelScriptMessages, TimedTextTakesDurationPlaceAlignmentAndFade)
{
    const int values[4] = {1500, 240, 160, 300};
    Messages()->ShowMessageEx("STR_A", values, "font_small.bsprite", true, "A_BOTTOM", "A_HCENTER", 2000, 8.0f, true);
    EXPECT_EQ(1500, level->m_timedText.time);
    EXPECT_EQ(512, level->m_timedTextX);  // 480 x 320 layout scaled to 1024 x 600
    EXPECT_EQ(300, level->m_timedTextY);
    EXPECT_EQ(32 | 1, level->m_timedTextAnchor);
    EXPECT_TRUE(level->m_timedTextTypewriter);
    EXPECT_EQ(2000, level->m_timedText.fadeOutAt);
    EXPECT_EQ(8.0f, level->m_timedText.fadeMs);
}

TEST_F(LevelScriptMessages, StatusLineSetKeptAndRemoved)
{
    Messages()->ShowStatusMessage("STR_C");
    EXPECT_EQ(2, level->m_statusStringId);
    Messages()->ShowStatusMessage("STR_NONE");
    EXPECT_EQ(2, level->m_statusStringId);
    Messages()->ShowStatusMessage("");
    EXPECT_EQ(-1, level->m_statusStringId);
}

} // namespace

// The zones' cover points, which the NPCs choose among: made at Init2 from the objects'
// covers, facing along their headings, low or vaultable as the objects' covers say, and kept (the same points, freed) across a second Init2.
TEST(LevelZoneCovers, ObjectCoversBecomeTheZonesCoverPoints)
{
    CLevel level;
    CZone* zone = level.GetZonesManager()->AddZone(std::make_unique<CZone>(1));
    CGameObject wall(7);
    CGameObject::SCover front;
    front.position = vantry::core::vector3df(10.0f, 20.0f, 0.0f);
    front.heading = 90.0f;
    CGameObject::SCover back;
    back.position = vantry::core::vector3df(-5.0f, 0.0f, 0.0f);
    back.heading = 0.0f;
    back.enabled = false;
    back.low = true;
    back.vault = true;
    wall.m_covers = {front, back};
    CGameObject bare(8);
    wall.SetZone(zone);
    bare.SetZone(zone);
    zone->UpdateAddRemoveLists();  // as the zones' Init1 does before Init2
    zone->Init2();

    std::vector<CCoverPoint*> covers = zone->GetCoverObjects();
    ASSERT_EQ(2u, covers.size());
    EXPECT_EQ(&wall, covers[0]->m_owner);
    EXPECT_EQ(front.position, covers[0]->m_position);
    EXPECT_NEAR(-1.0f, covers[0]->m_direction.X, 1e-6f);
    EXPECT_NEAR(0.0f, covers[0]->m_direction.Y, 1e-6f);
    EXPECT_TRUE(covers[0]->m_enabled);
    EXPECT_FALSE(covers[1]->m_enabled);
    EXPECT_NEAR(1.0f, covers[1]->m_direction.Y, 1e-6f);
    // A low cover (a crate a soldier crouches behind) and one to vault over keep their kinds.
    EXPECT_EQ(0, covers[0]->m_flags);
    EXPECT_EQ(CCoverPoint::FLAG_LOW | CCoverPoint::FLAG_VAULT, covers[1]->m_flags);

    // A reservation is freed by the zone's reset; a second Init2 places the same points again.
    covers[0]->m_reserver = &bare;
    zone->Reset();
    EXPECT_EQ(nullptr, covers[0]->m_reserver);
    covers[1]->m_reserver = &bare;
    zone->Init2();
    EXPECT_EQ(covers, zone->GetCoverObjects());
    EXPECT_EQ(nullptr, covers[1]->m_reserver);
    wall.SetZone(nullptr);
    bare.SetZone(nullptr);
}

// The level's calls into the program-wide services at load, start and each frame: the
// upgrades (their objects collected at pre-initialisation step 0, the level start and the
// upgrades applied at Init), the HUD Init makes with its pause and music-box buttons and turns
// with the camera, and the restart that brings the upgrades back.
namespace {

struct SUpgradeCalls : IUpgradeReceiver
{
    void ApplyUpgrade(unsigned char type, float) override { types.push_back(type); }
    std::vector<int> types;
};

struct LevelServicesWiring : ::testing::Test
{
    LevelServicesWiring()
    {
        upgrades.SetReceiver(&calls);
        for (int type : {0, 10}) {
            CContainerUpgrade entry;
            entry.m_type = type;
            table.m_upgrades.push_back(entry);
        }
        upgrades.SetTable(&table);
        // The table is handed to the manager directly: the level has no library to read it from.
        level.SetObjectManager(nullptr);
        zone = level.GetZonesManager()->AddZone(std::make_unique<CZone>(1));
        upgradeObject.m_templateId = CUpgradesManager::UPGRADE_OBJECT_TEMPLATE;
        zone->AddObject(&upgradeObject);
        zone->AddObject(&otherObject);
        zone->UpdateAddRemoveLists();  // listed, as at the end of the level's load
    }
    ~LevelServicesWiring() override
    {
        zone->RemoveObject(&upgradeObject);
        zone->RemoveObject(&otherObject);
    }

    CUpgradesManager upgrades;
    CComponentUpgradesManager table;
    SUpgradeCalls calls;
    CLevel level;
    CZone* zone = nullptr;
    CGameObject upgradeObject{40};
    CGameObject otherObject{41};
};

TEST_F(LevelServicesWiring, UpgradeObjectsAreCollectedAndUpgradesAppliedAtStart)
{
    ASSERT_EQ(&upgrades, CUpgradesManager::Singleton);
    EXPECT_FALSE(level.PreInit(0));
    ASSERT_EQ(1u, upgrades.GetUpgradeObjects().size());
    EXPECT_EQ(&upgradeObject, upgrades.GetUpgradeObjects()[0]);
    EXPECT_TRUE(calls.types.empty());

    // Init starts the level's upgrades again (the list made anew, not doubled) and, last,
    // applies every upgrade of the table in table order.
    level.Init();
    EXPECT_EQ(1u, upgrades.GetUpgradeObjects().size());
    EXPECT_EQ((std::vector<int>{0, 10}), calls.types);
}

TEST_F(LevelServicesWiring, InitMakesTheHudWithItsButtonsUnlessHandedOver)
{
    level.Init();
    CHud* hud = level.GetHud();
    ASSERT_NE(nullptr, hud);
    EXPECT_NE(nullptr, dynamic_cast<CButtonHud*>(level.GetPauseButton()));
    EXPECT_NE(nullptr, dynamic_cast<CButtonHud*>(level.GetMusicBoxButton()));
    // A second Init keeps the HUD it made.
    level.Init();
    EXPECT_EQ(hud, level.GetHud());

    // Buttons handed over before Init stay those.
    CLevel other;
    auto pause = std::make_unique<CButton>(0, 0, 0, 0);
    CButton* handed = pause.get();
    other.SetHudButtons(std::move(pause), nullptr);
    other.Init();
    EXPECT_EQ(handed, other.GetPauseButton());
    EXPECT_NE(nullptr, dynamic_cast<CButtonHud*>(other.GetMusicBoxButton()));
}

TEST_F(LevelServicesWiring, TheHudTurnsWithTheCameraItIsDrawnFor)
{
    // Without a HUD nothing happens.
    level.SynchronizeHUD(nullptr);
    level.Init();
    CHud expected;
    const std::pair<vantry::core::vector3df, vantry::core::vector3df> Views[] = {
        {{0, 0, 0}, {0, 300, 0}}, {{5, 0, 0}, {5, 300, 300}}, {{5, 2, 0}, {-400, 2, 0}}};
    for (const auto& view : Views) {
        vantry::scene::CCameraSceneNode camera(-1, view.first, view.second, false);
        camera.updateAbsolutePosition(false);
        level.SynchronizeHUD(&camera);
        vantry::core::vector3df direction = view.second - view.first;
        direction.normalize();
        expected.SetHudRotation(view.first, direction);
        EXPECT_EQ(expected.m_hudRotation, level.GetHud()->m_hudRotation);
        EXPECT_EQ(expected.m_swayOffset, level.GetHud()->m_swayOffset);
    }
    EXPECT_NE(0.0f, level.GetHud()->m_yawSway);
}

} // namespace

TEST_F(LevelServicesWiring, TheWeaponsAskTheRunningLevelForTheBoughtUpgradesAndTheHudsShake)
{
    // Upgrade type 10 of the table: one level of +50 % for 100 points, bought.
    CContainerLevel__ first;
    first.m_modifier = 50;
    first.m_cost = 100;
    table.m_upgrades[1].m_levels.push_back(first);
    upgrades.m_points = 100;
    ASSERT_TRUE(upgrades.BuyUpgrade(1));
    EXPECT_EQ(1.0f, CombatUpgradeModifier(10)) << "no level started: the weapons see nothing bought";

    level.Init();
    EXPECT_FLOAT_EQ(1.5f, CombatUpgradeModifier(10));
    EXPECT_EQ(1.0f, CombatUpgradeModifier(0)) << "not bought";
    EXPECT_EQ(1.0f, CombatUpgradeModifier(-1));
    ASSERT_NE(nullptr, level.GetHud());
    CombatShakeHud(250, 1.5f);
    EXPECT_EQ(250, level.GetHud()->m_shakeRemaining);
    EXPECT_TRUE(CombatIsPositionSafe(&otherObject, vantry::core::vector3df(0, 0, 0))) << "no enemy stands anywhere";

    // A level made and gone meanwhile (not the running one) leaves the answers alone; the
    // running level, when it goes, takes them back.
    { CLevel passing; }
    CLevel::InstallCombatHooks(false);
    EXPECT_EQ(1.0f, CombatUpgradeModifier(10));
    CombatShakeHud(100, 1.0f);
    EXPECT_EQ(250, level.GetHud()->m_shakeRemaining);
}

// The level's own interfaces: Init builds them with the on-foot one current and live, the
// frame updates the current one, and aiming switches to the sniper interface and back with
// the controls following the switch.
namespace {

struct LevelInterfaceWiring : ::testing::Test
{
    LevelInterfaceWiring() { level.Init(); }

    CLevel level;
};

// A countdown is the level's own: one that runs as a level ends neither shows nor counts in the
// level built after it, which starts with none until its script starts one.
TEST(LevelCountdown, ACountdownRunningAsALevelEndsIsNotTheNextLevels)
{
    {
        CLevel first;
        first.Init();
        EXPECT_GT(0.0f, ILevelInterface::m_iTimer) << "a new level starts with a countdown running";
        first.StartTimer(30);
        first.Update(500);
        EXPECT_FLOAT_EQ(29.5f, ILevelInterface::m_iTimer);
    }
    CLevel next;
    next.Init();
    EXPECT_FLOAT_EQ(-1.0f, ILevelInterface::m_iTimer) << "the level before's countdown runs on";
    next.Update(1000);
    EXPECT_FLOAT_EQ(-1.0f, ILevelInterface::m_iTimer);
    next.StartTimer(5);
    next.Update(1000);
    EXPECT_FLOAT_EQ(4.0f, ILevelInterface::m_iTimer);
}

TEST_F(LevelInterfaceWiring, InitMakesTheOnFootInterfaceCurrentWithItsControlsOn)
{
    CLevelInterfaces* ui = level.GetInterfaces();
    ASSERT_NE(nullptr, ui);
    ASSERT_NE(nullptr, ui->Normal());
    ASSERT_NE(nullptr, ui->Sniper());
    for (CLevelInterfaceCommon* other : {ui->MachineGun(), ui->Mech(), ui->Bike()})
        EXPECT_NE(nullptr, other);
    EXPECT_EQ(static_cast<ILevelInterface*>(ui->Normal()), level.m_currentInterface);
    EXPECT_EQ(static_cast<ILevelInterface*>(ui->Normal()), level.m_normalInterface);
    EXPECT_EQ(static_cast<ILevelInterface*>(ui->Sniper()), level.m_sniperInterface);
    EXPECT_TRUE(ui->Host().IsCurrentInterface(ui->Normal()));
    EXPECT_FALSE(ui->Host().IsCurrentInterface(ui->Sniper()));

    // The interfaces borrow the level's schemes, all eight built.
    for (int order = 0; order < 8; ++order)
        EXPECT_NE(nullptr, ui->Scheme(order)) << order;
    EXPECT_EQ(nullptr, ui->Scheme(8));
    EXPECT_EQ(nullptr, ui->Scheme(-1));
    CBaseControlScheme* scheme = ui->Normal()->GetControlScheme();
    ASSERT_NE(nullptr, scheme);
    bool borrowed = false;
    for (int order = 0; order < 8; ++order)
        borrowed = borrowed || ui->Scheme(order) == scheme;
    EXPECT_TRUE(borrowed);
    EXPECT_TRUE(CBaseControlScheme::m_bMoveControlEnabled);
    EXPECT_TRUE(CBaseControlScheme::m_bRotateControlEnabled);
    EXPECT_TRUE(CBaseControlScheme::m_bShootControlEnabled);
    EXPECT_TRUE(CBaseControlScheme::m_bJumpControlEnabled);
    // Without a player there is no weapon with a second fire.
    EXPECT_FALSE(CBaseControlScheme::m_bShootSecondControlEnabled);

    EXPECT_TRUE(ui->Normal()->GetWeaponSelector()->IsEnabled());
    EXPECT_FALSE(ui->Sniper()->GetThirdButton()->IsEnabled());
}

TEST_F(LevelInterfaceWiring, TheFrameUpdatesTheCurrentInterface)
{
    level.StartTimer(5);
    level.Update(500);
    EXPECT_FLOAT_EQ(4.5f, ILevelInterface::m_iTimer);
    level.SwitchToSniperInterface();
    level.Update(1000);
    EXPECT_FLOAT_EQ(3.5f, ILevelInterface::m_iTimer);
}

TEST_F(LevelInterfaceWiring, AimingSwitchesToTheSniperInterfaceAndBack)
{
    CLevelInterfaces* ui = level.GetInterfaces();
    ASSERT_NE(nullptr, ui);
    for (int round = 0; round < 2; ++round) {
        level.WeaponAim();
        EXPECT_EQ(static_cast<ILevelInterface*>(ui->Sniper()), level.m_currentInterface) << round;
        EXPECT_TRUE(ui->Host().IsCurrentInterface(ui->Sniper()));
        EXPECT_TRUE(ui->Sniper()->GetThirdButton()->IsEnabled());
        EXPECT_FALSE(ui->Normal()->GetWeaponSelector()->IsEnabled());

        // A second aim keeps the sniper interface as it is.
        level.SwitchToSniperInterface();
        EXPECT_EQ(static_cast<ILevelInterface*>(ui->Sniper()), level.m_currentInterface);

        level.WeaponUnAim();
        EXPECT_EQ(static_cast<ILevelInterface*>(ui->Normal()), level.m_currentInterface) << round;
        EXPECT_FALSE(ui->Sniper()->GetThirdButton()->IsEnabled());
        EXPECT_TRUE(ui->Normal()->GetWeaponSelector()->IsEnabled());
    }
}

// The letterbox of a cinematic ends an aim at the next frame, back on the on-foot interface
// (whose controls stay off while the cinematic runs); without bars the aim goes on.
TEST_F(LevelInterfaceWiring, ACinematicsBarsEndTheAimAtTheNextFrame)
{
    CLevelInterfaces* ui = level.GetInterfaces();
    ASSERT_NE(nullptr, ui);
    level.WeaponAim();
    level.Update(50);
    ASSERT_EQ(static_cast<ILevelInterface*>(ui->Sniper()), level.m_currentInterface);
    level.StartCinematic(vantry::core::vector3df(0, 0, 0), true);
    EXPECT_EQ(static_cast<ILevelInterface*>(ui->Sniper()), level.m_currentInterface) << "until the frame";
    level.Update(50);
    EXPECT_EQ(static_cast<ILevelInterface*>(ui->Normal()), level.m_currentInterface);
    level.EndCinematic();
    for (int frame = 0; frame < 40 && level.m_cinematicActive; ++frame)
        level.Update(50);
    ASSERT_FALSE(level.m_cinematicActive);
    level.WeaponAim();
    level.Update(50);
    EXPECT_EQ(static_cast<ILevelInterface*>(ui->Sniper()), level.m_currentInterface) << "the bars have gone";
}

// The music box's button follows too, but only where the platform has playlists: here it stays
// off while the other controls come back.
TEST_F(LevelInterfaceWiring, TheControlsFollowTheLevelsSwitch)
{
    CLevelInterfaces* ui = level.GetInterfaces();
    ASSERT_NE(nullptr, ui);
    ASSERT_NE(nullptr, level.GetMusicBoxButton());
    level.EnableControls(false);
    EXPECT_FALSE(ui->Normal()->GetWeaponSelector()->IsEnabled());
    EXPECT_FALSE(level.GetMusicBoxButton()->IsEnabled());
    level.EnableControls(true);
    EXPECT_TRUE(ui->Normal()->GetWeaponSelector()->IsEnabled());
    EXPECT_FALSE(level.GetMusicBoxButton()->IsEnabled()) << "no playlists on this platform";
}

// In a match the level tells its on-foot HUD so, and which power the loadout brought: a change
// of the normal power then shows that power's own button (the health pack's for the fourth)
// instead of the mission's grenade-or-mines pair.
TEST_F(LevelInterfaceWiring, InAMatchTheHudShowsTheButtonOfTheCurrentPower)
{
    CLevelInterfaces* ui = level.GetInterfaces();
    ASSERT_NE(nullptr, ui);
    MpManager mp;
    EXPECT_FALSE(ui->Host().IsMultiplayerGame());
    std::unique_ptr<Comms> comms(new Comms(&mp));
    comms->StartClient_BT();
    mp.AdoptComms(std::move(comms));
    mp.m_loadoutPower = 6;
    EXPECT_TRUE(ui->Host().IsMultiplayerGame());
    EXPECT_EQ(6, ui->Host().GetMatchLoadoutPowerType());
    level.NotifyNormalPowerChanged(3);
    CLevelInterfaceNormal* onFoot = ui->Normal();
    EXPECT_TRUE(onFoot->GetHealthPackButton()->IsEnabled());
    EXPECT_FALSE(onFoot->GetGrenadeButton()->IsEnabled());
    EXPECT_FALSE(onFoot->GetMinesButton()->IsEnabled());
}

TEST(LevelInterfaceHandOver, InterfacesHandedOverBeforeInitAreKept)
{
    ILevelInterface normal, sniper;
    CLevel level;
    level.SetInterfaces(&normal, &sniper);
    level.Init();
    EXPECT_EQ(nullptr, level.GetInterfaces());
    EXPECT_EQ(&normal, level.m_normalInterface);

    // Built once: a second call keeps the first set.
    CLevel built;
    built.Init();
    CLevelInterfaces* first = built.GetInterfaces();
    ASSERT_NE(nullptr, first);
    built.CreateInterface();
    EXPECT_EQ(first, built.GetInterfaces());
}

} // namespace

// The level as the application's level progress: registered while it exists, its control
// layout read from and written to "interface.dat" through the live controls when its
// interfaces are built, the handedness applied, and its checkpoint share reached through the
// application's checkpoint save.
namespace {

using ProgressBytes = std::vector<std::uint8_t>;

struct LevelProgressWiring : ::testing::Test
{
    void SetUp() override
    {
        char templ[] = "/tmp/ovlevelprogress-XXXXXX";
        folder = mkdtemp(templ);
        savedPath = strSavePath;
        strSavePath = folder + "/";
        hadApp = Application::HasInstance();
        app = Application::GetInstance();
        savedW = g_ScreenW;
        savedH = g_ScreenH;
        g_ScreenW = 1024;
        g_ScreenH = 600;
        CBaseControlScheme::ResetSwitches();
        if (CGameSettings::Singleton == nullptr)
            ownSettings = std::make_unique<CGameSettings>();
        settings = CGameSettings::Singleton;
        savedLeftHanded = settings->m_leftHanded;
        settings->m_leftHanded = false;
    }
    void TearDown() override
    {
        settings->m_leftHanded = savedLeftHanded;
        ownSettings.reset();
        g_ScreenW = savedW;
        g_ScreenH = savedH;
        strSavePath = savedPath;
        if (!hadApp)
            Application::SelfDestroy();
        EXPECT_EQ(0, std::system(("rm -rf '" + folder + "'").c_str()));
    }
    ProgressBytes ReadSave(const char* name) const
    {
        ProgressBytes bytes;
        ReadSaveFile(SavePathOf(name), bytes);
        return bytes;
    }
    void WriteSave(const char* name, const ProgressBytes& bytes) const
    {
        ASSERT_TRUE(WriteSaveFile(SavePathOf(name), bytes.data(), bytes.size()));
    }
    static short CarouselX(const CLevel& level)
    {
        return level.GetInterfaces()->Normal()->GetSpecialPowerSelector()->m_pos.X;
    }

    std::string folder;
    std::string savedPath;
    Application* app = nullptr;
    bool hadApp = false;
    int savedW = 0;
    int savedH = 0;
    std::unique_ptr<CGameSettings> ownSettings;
    CGameSettings* settings = nullptr;
    bool savedLeftHanded = false;
};

TEST_F(LevelProgressWiring, TheNewestLevelIsRegisteredWhileItExists)
{
    auto first = std::make_unique<CLevel>();
    EXPECT_EQ(static_cast<ILevelProgress*>(first.get()), app->GetLevelProgress());
    auto second = std::make_unique<CLevel>();
    EXPECT_EQ(static_cast<ILevelProgress*>(second.get()), app->GetLevelProgress());
    // The older level going does not take the newer one's place away.
    first.reset();
    EXPECT_EQ(static_cast<ILevelProgress*>(second.get()), app->GetLevelProgress());
    second.reset();
    EXPECT_EQ(nullptr, app->GetLevelProgress());
    // Saves without a level keep their headers only and do not reach a deleted level.
    EXPECT_TRUE(app->SaveCheckPoint());
    EXPECT_FALSE(app->SaveInterfaceData());
}

TEST_F(LevelProgressWiring, TheLayoutRoundTripsThroughTheLiveControls)
{
    ProgressBytes saved;
    {
        CLevel level;
        level.Init();
        ASSERT_NE(nullptr, level.GetInterfaces());
        // The built-in places, written by the controls themselves: the whole file.
        ASSERT_TRUE(app->SaveInterfaceData());
        saved = ReadSave("interface.dat");
        ASSERT_EQ(SInterfaceLayout::BYTES, saved.size());
        EXPECT_EQ(ProgressBytes({19, 0, 0, 0}), ProgressBytes(saved.begin(), saved.begin() + 4));
    }
    // Moved controls: the special-power carousel (offset 12) and ControlScheme2's fire button
    // (offset 45, after its left-handed byte at 44).
    struct SMove { std::size_t offset; short x; short y; };
    static const SMove Moves[] = {{12, 300, 200}, {45, 111, 222}};
    for (const SMove& m : Moves) {
        saved[m.offset] = std::uint8_t(m.x);
        saved[m.offset + 1] = std::uint8_t(m.x >> 8);
        saved[m.offset + 2] = std::uint8_t(m.y);
        saved[m.offset + 3] = std::uint8_t(m.y >> 8);
    }
    WriteSave("interface.dat", saved);

    CLevel level;
    level.Init();
    EXPECT_EQ(300, CarouselX(level));
    EXPECT_EQ(200, level.GetInterfaces()->Normal()->GetSpecialPowerSelector()->m_pos.Y);
    // What the controls now hold is written back byte for byte.
    ASSERT_TRUE(app->SaveInterfaceData());
    EXPECT_EQ(saved, ReadSave("interface.dat"));
}

TEST_F(LevelProgressWiring, ARefusedLayoutIsDeletedAndTheControlsKeepTheirPlaces)
{
    short builtIn = 0;
    ProgressBytes good;
    {
        CLevel level;
        level.Init();
        builtIn = CarouselX(level);
        ASSERT_TRUE(level.SaveInterface(good));
    }
    good[12] = 44;  // the carousel moved in every refused file below
    ProgressBytes version18 = good;
    version18[0] = 18;
    const std::vector<ProgressBytes> refused = {version18, ProgressBytes(good.begin(), good.begin() + 139),
                                                ProgressBytes(good.begin(), good.begin() + 13), ProgressBytes{}};
    for (const ProgressBytes& file : refused) {
        WriteSave("interface.dat", file);
        CLevel level;
        level.Init();
        EXPECT_EQ(builtIn, CarouselX(level)) << file.size();
        EXPECT_FALSE(ExistsSaveFile(SavePathOf("interface.dat"))) << file.size();
    }
}

TEST_F(LevelProgressWiring, TheHandednessMirrorsTheCarouselOnceAcrossLevels)
{
    short rightHanded = 0;
    {
        CLevel level;
        level.Init();
        rightHanded = CarouselX(level);
    }
    settings->m_leftHanded = true;
    {
        // No layout file: the settings alone mirror it.
        CLevel level;
        level.Init();
        EXPECT_EQ(short(1024 - rightHanded), CarouselX(level));
        for (int order = 0; order < 8; ++order)
            EXPECT_TRUE(level.GetInterfaces()->Scheme(order)->IsLeftHanded()) << order;
        // A second update with the same flag moves nothing.
        app->UpdateLeftHanded();
        EXPECT_EQ(short(1024 - rightHanded), CarouselX(level));
        ASSERT_TRUE(app->SaveInterfaceData());
    }
    {
        // The saved place is already mirrored: the next level keeps it where it was saved.
        CLevel level;
        level.Init();
        EXPECT_EQ(short(1024 - rightHanded), CarouselX(level));
        // Back to right-handed while the level runs.
        settings->m_leftHanded = false;
        app->UpdateLeftHanded();
        EXPECT_EQ(rightHanded, CarouselX(level));
        EXPECT_FALSE(level.GetInterfaces()->Scheme(2)->IsLeftHanded());
    }
}

TEST_F(LevelProgressWiring, ALeftHandedLayoutLoadedFromTheFileIsMirroredWhole)
{
    settings->m_leftHanded = true;
    {
        // The first level mirrors from the settings and saves its layout.
        CLevel level;
        level.Init();
        ASSERT_TRUE(app->SaveInterfaceData());
    }
    // Every later level loads the layout already mirrored. What the file does not hold, the
    // jump sprites of the mirroring layouts (2, 4, 7, 8: orders 2, 4, 6, 7) and the halves of
    // layout 7 (order 6), must come out left-handed as well.
    for (int run = 0; run < 2; ++run) {
        CLevel level;
        level.Init();
        ASSERT_TRUE(ExistsSaveFile(SavePathOf("interface.dat")));
        CLevelInterfaces* interfaces = level.GetInterfaces();
        for (int order : {2, 4, 6, 7}) {
            auto* jump = dynamic_cast<CButtonSpr*>(interfaces->Scheme(order)->GetJumpControl());
            ASSERT_NE(nullptr, jump) << order;
            EXPECT_TRUE(jump->m_flip) << "layout order " << order << ", level " << run;
            EXPECT_EQ(short(96), jump->m_pos.X) << "layout order " << order << ", level " << run;
        }
        auto* seven = dynamic_cast<ControlScheme7*>(interfaces->Scheme(6));
        ASSERT_NE(nullptr, seven);
        EXPECT_EQ(vantry::core::rect<short>(512, 0, 1024, 600), seven->m_moveStick->m_rect)
            << "the floating move stick on the right half, level " << run;
        EXPECT_EQ(vantry::core::rect<short>(0, 0, 512, 600), seven->m_dragLook->m_rect)
            << "drag to look on the left half, level " << run;
        ASSERT_TRUE(app->SaveInterfaceData());
    }
    // Right-handed again while a level with the loaded layout runs: everything goes back.
    CLevel level;
    level.Init();
    settings->m_leftHanded = false;
    app->UpdateLeftHanded();
    auto* seven = dynamic_cast<ControlScheme7*>(level.GetInterfaces()->Scheme(6));
    ASSERT_NE(nullptr, seven);
    EXPECT_FALSE(seven->m_jump->m_flip);
    EXPECT_EQ(short(1024 - 96), seven->m_jump->m_pos.X);
    EXPECT_EQ(vantry::core::rect<short>(0, 0, 512, 600), seven->m_moveStick->m_rect);
    EXPECT_EQ(vantry::core::rect<short>(512, 0, 1024, 600), seven->m_dragLook->m_rect);
}

TEST_F(LevelProgressWiring, TheCheckpointAndEquipmentReachTheLevel)
{
    CLevel level;
    level.m_elapsedTime = 4321;
    level.m_musicName = "m_level1.wav";
    ASSERT_TRUE(app->SaveCheckPoint());
    level.m_elapsedTime = 0;
    level.m_musicName.clear();
    ASSERT_TRUE(app->LoadCheckPoint());
    EXPECT_EQ(4321, level.m_elapsedTime);
    EXPECT_EQ("m_level1.wav", level.m_musicName);

    // Without properties or a player: nothing carried over, nothing to write or read.
    EXPECT_FALSE(level.CarriesEquipmentOver());
    CMemoryStream stream(16);
    EXPECT_TRUE(level.SaveEquipment(&stream));
    EXPECT_EQ(0, stream.m_size);
    EXPECT_TRUE(level.LoadEquipment(&stream));
}

} // namespace

// The level's tutorial steps: each start makes a new step of its kind and makes it current,
// the tutorial's start and end close and open the gates and controls, a step that ends (here
// by the skip button) leaves no current step, and the steps' questions reach the level.
namespace {

struct LevelTutorialWiring : ::testing::Test
{
    LevelTutorialWiring()
    {
        CBaseControlScheme::ResetSwitches();
        level.Init();
    }
    ~LevelTutorialWiring() override { CBaseControlScheme::ResetSwitches(); }

    CLevel level;
};

TEST_F(LevelTutorialWiring, EachStartMakesANewCurrentStepOfItsKind)
{
    struct SKind { void (CLevel::*start)(); int kind; };
    static const SKind Kinds[] = {
        {&CLevel::StartRotateTutorial, ILevelTutorialStep::ROTATE},
        {&CLevel::StartMoveTutorial, ILevelTutorialStep::MOVE},
        {&CLevel::StartShootTutorial, ILevelTutorialStep::SHOOT},
        {&CLevel::StartReloadTutorial, ILevelTutorialStep::RELOAD},
        {&CLevel::StartParalyzeTutorial, ILevelTutorialStep::PARALYZE},
        {&CLevel::StartShieldTutorial, ILevelTutorialStep::SHIELD},
        {&CLevel::StartChangeWeaponTutorial, ILevelTutorialStep::CHANGE_WEAPON},
        {&CLevel::StartJumpTutorial, ILevelTutorialStep::JUMP},
        {&CLevel::StartGrenadeTutorial, ILevelTutorialStep::GRENADE},
    };
    for (const SKind& k : Kinds) {
        (level.*k.start)();
        ASSERT_NE(nullptr, level.m_currentTutorial) << k.kind;
        EXPECT_EQ(k.kind, level.m_currentTutorial->GetTutorialKind());
        CLevelTutorialRun* first = level.GetTutorials()->Get(k.kind);
        EXPECT_EQ(static_cast<ILevelTutorialStep*>(first), level.m_currentTutorial);
        (level.*k.start)();
        EXPECT_NE(first->Step(), level.GetTutorials()->Get(k.kind)->Step()) << "a new step each start";
    }
    EXPECT_NE(nullptr, dynamic_cast<CLevelTutorialMove*>(level.GetTutorials()->Get(ILevelTutorialStep::MOVE)->Step()));
    EXPECT_NE(nullptr, dynamic_cast<CLevelTutorialChangeWeapon*>(
                           level.GetTutorials()->Get(ILevelTutorialStep::CHANGE_WEAPON)->Step()));

    // The unused slots and unknown kinds start nothing and keep the current step.
    ILevelTutorialStep* current = level.m_currentTutorial;
    for (int kind : {int(ILevelTutorialStep::UNUSED_2), int(ILevelTutorialStep::UNUSED_10), -1, 11})
        EXPECT_EQ(nullptr, level.StartTutorialStep(kind)) << kind;
    EXPECT_EQ(current, level.m_currentTutorial);

    level.StopTutorial();
    EXPECT_EQ(nullptr, level.m_currentTutorial);
}

TEST_F(LevelTutorialWiring, StartAndEndCloseAndOpenTheGatesAndControls)
{
    level.StartTutorial();
    EXPECT_FALSE(level.m_weaponSelectorEnabled);
    EXPECT_FALSE(level.m_specialPowersEnabled);
    EXPECT_FALSE(level.m_hudGaugesEnabled);
    EXPECT_FALSE(level.m_normalPowerEnabled);
    EXPECT_TRUE(level.m_controlsEnabled);  // EnableControls(true) ends the start
    EXPECT_FALSE(CBaseControlScheme::m_bRotateControlEnabled);
    EXPECT_FALSE(CBaseControlScheme::m_bMoveControlEnabled);
    EXPECT_FALSE(CBaseControlScheme::m_bShootControlEnabled);
    EXPECT_FALSE(CBaseControlScheme::m_bJumpControlEnabled);

    level.StartMoveTutorial();
    level.EndTutorial();
    EXPECT_EQ(nullptr, level.m_currentTutorial);
    EXPECT_TRUE(level.m_weaponSelectorEnabled);
    EXPECT_TRUE(level.m_specialPowersEnabled);
    EXPECT_TRUE(level.m_hudGaugesEnabled);
    EXPECT_TRUE(level.m_normalPowerEnabled);
    EXPECT_TRUE(CBaseControlScheme::m_bMoveControlEnabled);
    EXPECT_TRUE(CBaseControlScheme::m_bShootControlEnabled);
    EXPECT_TRUE(CBaseControlScheme::m_bJumpControlEnabled);
    EXPECT_FALSE(CBaseControlScheme::m_bRotateControlEnabled) << "the end leaves rotation alone";
}

TEST_F(LevelTutorialWiring, ASkippedStepEndsOnceAndLeavesNoCurrentStep)
{
    level.StartRotateTutorial();
    ILevelTutorial* step = level.GetTutorials()->Get(ILevelTutorialStep::ROTATE)->Step();
    // The frame offers the skip button for a step that may be skipped.
    level.Update(10);
    ASSERT_TRUE(level.GetSkipTutorialButton()->IsEnabled());
    EXPECT_TRUE(level.SkipTutorial());
    EXPECT_EQ(nullptr, level.m_currentTutorial);
    EXPECT_EQ(1, step->GetEndEventsRaised());
    EXPECT_TRUE(level.m_hudGaugesEnabled);  // the rotate step opens the HUD when skipped
    // The next frame takes the button away again.
    level.Update(10);
    EXPECT_FALSE(level.GetSkipTutorialButton()->IsEnabled());
}

// The rotate step opens its dialog only once the HUD gate is open and the level's HUD delay,
// which the frame counts down only while that gate is open, has run out.
TEST_F(LevelTutorialWiring, TheRotateStepWaitsForTheOpenHudAndItsDelay)
{
    level.StartTutorial();
    level.m_gaugeCountdown = 120;
    level.StartRotateTutorial();
    ILevelTutorial* step = level.GetTutorials()->Get(ILevelTutorialStep::ROTATE)->Step();
    for (int frame = 0; frame < 4; ++frame)
        level.Update(50);
    EXPECT_FALSE(step->IsDialogActive()) << "the HUD gate is closed";
    EXPECT_EQ(120, level.m_gaugeCountdown);
    level.m_hudGaugesEnabled = true;
    for (int frame = 0; frame < 2; ++frame) {
        level.Update(50);
        EXPECT_FALSE(step->IsDialogActive()) << frame;
    }
    level.Update(50);
    EXPECT_TRUE(step->IsDialogActive());
    level.StopTutorial();
}

TEST_F(LevelTutorialWiring, TheStepsQuestionsReachTheLevel)
{
    level.StartMoveTutorial();
    ILevelTutorialHost& host = level.GetTutorials()->Host();
    EXPECT_EQ(level.GetInterfaces()->Normal(), host.GetOnFootInterface());
    EXPECT_EQ(level.GetInterfaces()->Normal()->GetControlScheme(), host.GetCurrentScheme());

    struct SGate { ILevelTutorialHost::EGate gate; bool CLevel::*flag; };
    static const SGate Gates[] = {
        {ILevelTutorialHost::GATE_WEAPON_BUTTONS, &CLevel::m_weaponSelectorEnabled},
        {ILevelTutorialHost::GATE_SPECIAL_POWER, &CLevel::m_specialPowersEnabled},
        {ILevelTutorialHost::GATE_HUD, &CLevel::m_hudGaugesEnabled},
        {ILevelTutorialHost::GATE_NORMAL_POWER, &CLevel::m_normalPowerEnabled},
    };
    for (const SGate& g : Gates) {
        level.*g.flag = false;
        EXPECT_FALSE(host.IsGateOpen(g.gate)) << g.gate;
        host.OpenGate(g.gate);
        EXPECT_TRUE(level.*g.flag) << g.gate;
    }

    // The bars without cinematic mode: at once, and over time.
    host.SetCinematicBars(true, 0);
    EXPECT_EQ(CLevel::CINEMATIC_TARGET, level.m_cinematicTime);
    EXPECT_TRUE(level.m_controlsEnabled);
    host.SetCinematicBars(false, 500);
    level.UpdateCinematicTimer(500);
    EXPECT_EQ(CLevel::CINEMATIC_TARGET - 500, level.m_cinematicTime);

    // Without an object library there is no tutorial record.
    int value = 7;
    EXPECT_FALSE(host.GetTutorialField(1, value));
    EXPECT_EQ(7, value);
    host.StopTutorial();
    EXPECT_EQ(nullptr, level.m_currentTutorial);
}

} // namespace

// A match's controls close and open the gates (not the special powers) and the scheme's
// controls together; a key pad sends the special-power carousel and its button off the screen
// and back, with the scheme's controls.
TEST_F(LevelTutorialWiring, AMatchsControlsAndAKeyPadMoveGatesControlsAndTheCarousel)
{
    level.MP_EnableControls(false);
    EXPECT_FALSE(level.m_weaponSelectorEnabled);
    EXPECT_FALSE(level.m_hudGaugesEnabled);
    EXPECT_FALSE(level.m_normalPowerEnabled);
    EXPECT_TRUE(level.m_specialPowersEnabled) << "left alone";
    EXPECT_TRUE(level.m_controlsEnabled);
    EXPECT_FALSE(CBaseControlScheme::m_bRotateControlEnabled);
    EXPECT_FALSE(CBaseControlScheme::m_bMoveControlEnabled);
    EXPECT_FALSE(CBaseControlScheme::m_bShootControlEnabled);
    EXPECT_FALSE(CBaseControlScheme::m_bJumpControlEnabled);
    level.MP_EnableControls(true);
    EXPECT_TRUE(level.m_weaponSelectorEnabled && level.m_hudGaugesEnabled && level.m_normalPowerEnabled);
    EXPECT_TRUE(CBaseControlScheme::m_bRotateControlEnabled && CBaseControlScheme::m_bMoveControlEnabled &&
                CBaseControlScheme::m_bShootControlEnabled && CBaseControlScheme::m_bJumpControlEnabled);

    CLevelInterfaceNormal* normal = level.GetInterfaces()->Normal();
    ASSERT_NE(nullptr, normal);
    ASSERT_NE(nullptr, normal->GetSpecialPowerSelector());
    ASSERT_NE(nullptr, normal->GetPowerButton());
    level.HudKeyInterface(false);
    EXPECT_EQ(g_ScreenH + CLevel::KEY_PAD_CAROUSEL_OFFSET, normal->GetSpecialPowerSelector()->m_pos.Y);
    EXPECT_EQ(g_ScreenH + CLevel::KEY_PAD_CAROUSEL_OFFSET, normal->GetPowerButton()->m_pos.Y);
    EXPECT_FALSE(CBaseControlScheme::m_bMoveControlEnabled);
    EXPECT_FALSE(CBaseControlScheme::m_bRotateControlEnabled);
    level.HudKeyInterface(true);
    EXPECT_EQ(g_ScreenH - CLevel::KEY_PAD_CAROUSEL_OFFSET, normal->GetSpecialPowerSelector()->m_pos.Y);
    EXPECT_EQ(g_ScreenH - CLevel::KEY_PAD_CAROUSEL_OFFSET, normal->GetPowerButton()->m_pos.Y);
    EXPECT_TRUE(CBaseControlScheme::m_bMoveControlEnabled && CBaseControlScheme::m_bRotateControlEnabled);
}

// The customisation page (through the level's hooks, as the page calls them) works on what the
// player sees: customise mode reaches the skip-cinematic button and the current interface's
// layout, not the layouts of the other modes; the reset puts the skip buttons back at the right
// edge (y 77 and H / 4 + 32) and only the current layout at its defaults. Going into the key
// layout (8) takes the carousel off the screen, leaving it brings it back.
TEST_F(LevelTutorialWiring, CustomisingWorksOnTheCurrentInterfaceAndTheSkipButtons)
{
    CLevelInterfaces* interfaces = level.GetInterfaces();
    ASSERT_NE(nullptr, interfaces);
    CLevelInterfaceNormal* normal = interfaces->Normal();
    ASSERT_NE(nullptr, normal);
    ASSERT_EQ(static_cast<ILevelInterface*>(normal), level.m_currentInterface);
    CButton* skipCinematic = level.GetSkipCinematicButton();
    CButton* skipTutorial = level.GetSkipTutorialButton();
    ASSERT_NE(nullptr, skipCinematic);
    ASSERT_NE(nullptr, skipTutorial);
    LevelHooks& hooks = LevelHooks::Get();
    hooks.ApplyControlScheme(level, 4, true);
    CBaseControlScheme* onFoot = normal->GetControlScheme();
    CButton* sniperExit = interfaces->Sniper()->GetExitButton();
    ASSERT_NE(nullptr, onFoot);
    ASSERT_NE(nullptr, onFoot->GetMoveControl());
    ASSERT_NE(nullptr, sniperExit);

    hooks.EnableCustomizeMode(level, true);
    EXPECT_TRUE(skipCinematic->IsCustomizeMode());
    EXPECT_TRUE(onFoot->GetMoveControl()->IsCustomizeMode());
    EXPECT_TRUE(normal->GetSpecialPowerSelector()->IsCustomizeMode());
    EXPECT_FALSE(sniperExit->IsCustomizeMode()) << "the sniper's controls are not shown";

    const short walkX = onFoot->GetMoveControl()->m_pos.X;
    const short exitX = sniperExit->m_pos.X, exitY = sniperExit->m_pos.Y;
    onFoot->GetMoveControl()->SetPosX(short(walkX + 40));
    sniperExit->SetPosX(short(exitX + 40));
    skipCinematic->SetPosY(300);
    skipTutorial->SetPosX(100);
    hooks.ResetCustomization(level);
    EXPECT_EQ(g_ScreenW - 69, skipCinematic->m_pos.X);
    EXPECT_EQ(77, skipCinematic->m_pos.Y);
    EXPECT_EQ(g_ScreenW - 69, skipTutorial->m_pos.X);
    EXPECT_EQ(g_ScreenH / 4 + 32, skipTutorial->m_pos.Y);
    EXPECT_EQ(walkX, onFoot->GetMoveControl()->m_pos.X);
    EXPECT_EQ(exitX + 40, sniperExit->m_pos.X) << "the sniper's layout is left as the player put it";
    EXPECT_EQ(exitY, sniperExit->m_pos.Y);
    hooks.EnableCustomizeMode(level, false);
    EXPECT_FALSE(skipCinematic->IsCustomizeMode());
    EXPECT_FALSE(onFoot->GetMoveControl()->IsCustomizeMode());

    CButton* carousel = normal->GetSpecialPowerSelector();
    ASSERT_NE(nullptr, carousel);
    const int before = normal->GetControlSchemeIndexField();
    ASSERT_NE(8, before);
    hooks.ApplyControlScheme(level, 8, true);
    EXPECT_EQ(g_ScreenH + CLevel::KEY_PAD_CAROUSEL_OFFSET, carousel->m_pos.Y);
    hooks.ApplyControlScheme(level, 8, true);
    EXPECT_EQ(g_ScreenH + CLevel::KEY_PAD_CAROUSEL_OFFSET, carousel->m_pos.Y);
    hooks.ApplyControlScheme(level, before, true);
    EXPECT_EQ(g_ScreenH - CLevel::KEY_PAD_CAROUSEL_OFFSET, carousel->m_pos.Y);
    if (CGameSettings::Singleton)
        CGameSettings::Singleton->m_controlScheme = 4;
}

// A match's music, played through the real sound engine: the level's load plays none under the
// loading screen; the level's last set-up starts the match's track, looping.
namespace {

// The match's music list (library object 2594): one track.
std::unique_ptr<CGameObjectManager> MatchMusicLibrary(const char* track)
{
    auto list = std::make_shared<CComponentMPMusics>();
    CContainerMusic music;
    music.m_name = track;
    list->m_musics.push_back(music);
    const std::vector<golfile::STemplate> templates = {
        {CLevel::MATCH_MUSIC_TEMPLATE, "match_musics", {}, {{CLevel::MATCH_MUSIC_RECORD, true, list}}}};
    const std::vector<unsigned char> bytes = golfile::WriteLibrary(templates);
    return std::make_unique<CGameObjectManager>(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
}

class LevelMatchMusic : public SoundManagerTest
{
};

} // namespace

TEST_F(LevelMatchMusic, TheMatchMusicStartsWithTheLevelNotUnderItsLoadingScreen)
{
    Start({Music("m_match.wav", 3000, 480000)});
    MpManager mp;
    lantest::StartCapturingHost(mp);
    CGameObject player{1};
    {
        CLevel level;
        level.SetObjectManager(MatchMusicLibrary("m_match.wav"));
        level.SetPlayer(&player);
        level.StartMatch(&mp);
        for (int step = 0; step <= CLevel::PREINIT_STEPS; ++step)
            level.PreInit(step);
        EXPECT_FALSE(manager->IsPlaying("m_match.wav")) << "the music plays under the loading screen";
        level.Init();
        EXPECT_TRUE(manager->IsPlaying("m_match.wav"));
        EXPECT_EQ(3000, Level());
    }
}

TEST_F(LevelMatchMusic, ACheckpointStartsAgainOnlyTheMusicThatStillPlays)
{
    Start({Music("m_calm.wav", 1000, 480000), Music("m_sting.wav", 2000, 480000)});
    manager->Play(manager->GetSoundIdFromName("m_calm.wav"), true, 0, 1, false);
    struct SMusicCase { const char* what; const char* music; std::vector<unsigned char> saved; };
    const SMusicCase cases[] = {
        {"a music that plays", "m_calm.wav", {'m', '_', 'c', 'a', 'l', 'm', '.', 'w', 'a', 'v', 0, 1}},
        {"a music that has run out", "m_sting.wav", {0, 1}},
        {"no music", "", {0, 1}},
    };
    for (const SMusicCase& c : cases) {
        CLevel level;
        level.m_musicName = c.music;  // as the script's StartMusic left it
        level.m_musicFlag = true;
        CMemoryStream stream(64);
        ASSERT_TRUE(level.Save(&stream));
        // After the time, the fog (colour and distances), terrain, sky box and objective.
        const std::size_t at = 4 + 4 + 8 + 4 + 4 + 4;
        ASSERT_GE(stream.m_size, at + c.saved.size());
        EXPECT_EQ(c.saved, std::vector<unsigned char>(stream.m_buffer + at, stream.m_buffer + at + c.saved.size())) << c.what;
    }
}

// A level offers the achievements its properties record names: reading the record disables the
// level achievements (rows 0 to 19) and enables those whose string names it lists; unknown
// names and the game's and matches' rows are left as they are.
TEST(LevelAchievements, ThePropertiesNameTheRowsTheLevelOffers)
{
    std::vector<ov::tools::SStringTableEntry> table;
    for (int id = 0; id <= 600; ++id)
        table.push_back({"STR_" + std::to_string(id), "-"});
    table[583].name = "STR_ACHIEV_MECH_SLAYER";
    table[594].name = "STR_ACHIEV_EPIC_WIN_TEXT";  // a row found by its text works too
    SApplicationWithStrings app(table);
    ASSERT_NE(nullptr, CGameTrophy::Singleton) << "the application makes the achievements";
    CGameTrophy& trophy = *CGameTrophy::Singleton;
    trophy.LevelAchievementsSetEnabled(true);
    trophy.m_achievements[30].enabled = 1;

    CComponentLevelProperties properties;
    for (const char* name : {"STR_ACHIEV_MECH_SLAYER", "STR_ACHIEV_EPIC_WIN_TEXT", "STR_NO_SUCH_TEXT", ""}) {
        CContainerAchievement a;
        a.m_name = name;
        properties.m_achievements.push_back(a);
    }
    levelfile::SLevel file;
    file.Add(levelfile::Properties(properties));
    const levelfile::Bytes bytes = levelfile::WriteLevel(file);
    CLevel level;
    level.LoadRawLvlFromMemory(bytes.data(), static_cast<unsigned int>(bytes.size()), "offer.lvc");
    while (level.LoadStep()) {
    }
    for (int row = 0; row < 20; ++row)
        EXPECT_EQ(row == 0 || row == 3 ? 1 : 0, trophy.m_achievements[row].enabled) << "row " << row;
    EXPECT_EQ(1, trophy.m_achievements[30].enabled) << "a match row is not the level's";
}
