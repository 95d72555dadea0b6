// The manager's smaller duties: the module's fixed answers, the game-type bytes, Bluetooth
// discovery, the two halves of the connectivity watch, the XP perk and the announced XP, the
// statistics a team change resets, and the level box positions are quantised over.
#include "CommsTestSupport.h"

#include "game/multiplayer/MPPerksComponent.h"
#include "game/multiplayer/MpManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/MultiplayerRecords.h"
#include "tests/game/collision/CollisionTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace lantest;
using vantry::core::vector3df;

namespace {

// A host (player 0) with players 0 to 2 on devices 0 to 2, teams 1, 2, 1, each with an
// object and a perks component whose record gives perk 10 the value `xpPerk`; XP values
// 1 to 27 are 100 each.
struct SHelpersHost
{
    // Sets up in the order the parts need each other: the communication and the game details, then
    // the XP table, then for each player the details entry, the object with its perks, and the
    // team.
    explicit SHelpersHost(float xpPerk = 50.0f, int gameType = 1)
    {
        comms = StartCapturingHost(mp);
        mp.m_gameDetails.gameMode = gameType;
        mp.MP_UpdateGameDetails();
        mp.m_matchStartTime = clock.Ms();
        for (std::int32_t& v : xpRecord.m_xp)
            v = 100;
        mp.LoadXPData(&xpRecord);
        // Values are stored from index 0 and perks are numbered from 1, so perk 10 reads entry 9.
        perksRecord.m_perkValues[9] = xpPerk;
        for (int id = 0; id < 3; ++id) {
            mp.MP_ModifyPlayerDetailsWithDevice("p", id, id, 0, 0, 0);
            players[id].reset(new CGameObject(100 + id));
            auto* perks = new MPPerksComponent(players[id].get());
            // The template is set before Load, so that the component has its record when it loads.
            perks->SetTemplate(&perksRecord);
            perks->Load(nullptr);
            players[id]->AddComponent(perks);
            mp.SetPlayerObject(id, players[id].get());
            mp.GetPlayer(id)->m_team = 1 + id % 2;
        }
    }
    // Members are destroyed in reverse order, so the objects go before the manager does. Clearing
    // its pointers first keeps it from holding destroyed objects while it shuts down.
    ~SHelpersHost()
    {
        for (int id = 0; id < 3; ++id)
            mp.SetPlayerObject(id, nullptr);
    }
    MPPerksComponent* Perks(int id) { return mp.GetPlayer(id)->GetPerks(); }
    // The messages of the commands packet, whole.
    std::vector<std::vector<std::uint8_t>> Commands()
    {
        // Walks the packet from behind its header, taking each message's length from its type
        // byte. This relies on every type in the packet having a length above 0, or the walk would
        // not advance.
        const GenericDataPacket& p = mp.GetCommandsPacket();
        std::vector<std::vector<std::uint8_t>> out;
        for (int at = GenericDataPacket::HEADER_SIZE; at < p.getPosition();) {
            const std::uint8_t* m = p.getMessageBody() + at;
            // A message cut off at the packet's end is returned shortened, so nothing past the
            // written bytes is read. The step below still uses the full length and so ends the
            // loop.
            const int length = std::min(int(MP_MESSAGES_LENGTHS[m[0]]), p.getPosition() - at);
            out.emplace_back(m, m + length);
            at += int(MP_MESSAGES_LENGTHS[m[0]]);
        }
        return out;
    }

    // The order of these members matters: the clock is made before the manager and outlives it,
    // and the two records outlive the objects whose components were set up from them.
    SFakeClock clock;
    MpManager mp;
    CCapturingComms* comms = nullptr;
    CComponentMPXPGain xpRecord;
    CComponentMPPerks perksRecord;
    std::unique_ptr<CGameObject> players[3];
};

} // namespace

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
    // Filled with a value other than zero, so that the reset below has something to clear in every
    // byte.
    for (std::uint8_t& b : mp.m_gameTypeRecords)
        b = 7;
    mp.InitGameTypeRecords();
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(0, mp.m_gameTypeRecords[i]) << i;
    // The connected state is lost along with the records, as they are cleared together.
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

// Each count is compared with the frame rate over a window of more than 2000 ms: above the rate
// the extrapolations give state 1 and the disconnects state 2. Rating only sets the state, and
// kicking is left to HandleConnectivityState.
TEST(MpConnectivity, RatingAloneSetsStatesWithoutActing)
{
    struct SCase { int extrapolations, disconnects, fps, state; bool badSince; };
    static const SCase Cases[] = {
        {0, 0, 20, 0, false},
        {20, 0, 20, 0, false},   // as many as frames: not below the rate
        {21, 0, 20, 1, false},   // low
        {0, 21, 20, 2, true},    // bad
        {30, 30, 20, 2, true},   // bad wins over low
        {5, 5, 0, 2, true},      // no frames at all
    };
    for (const SCase& c : Cases) {
        // A fresh host for each row, so that no state or time of the last check carries over.
        SHelpersHost h;
        MpPlayer& p = *h.mp.GetPlayer(1);
        // One millisecond past the window, the earliest moment at which a rating takes place.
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
    // Timeline in ms from the start: rated bad at 2001, asked again too early at 4001, acted on at
    // 12002, when the player has been bad for 10001.
    MpPlayer& p = *h.mp.GetPlayer(2);
    h.clock.Advance(2001);
    p.m_disconnectEvents = 40;
    h.mp.ComputeConnectivityState(20);
    ASSERT_EQ(2, p.m_connectivityState);
    h.clock.Advance(2000);
    // Without disconnects a new rating would clear the bad state, so a state still at 2 shows that
    // none took place.
    p.m_disconnectEvents = 0;
    h.mp.ComputeConnectivityState(20);
    EXPECT_EQ(2, p.m_connectivityState) << "2000 ms is not past the window";
    EXPECT_EQ(0, p.m_disconnectEvents) << "counts wait for the next window";
    h.clock.Advance(8001);
    // Called without a new rating, so it acts on the state and the time stored at 2001.
    h.mp.HandleConnectivityState();
    EXPECT_FALSE(h.mp.MP_IsPlayerAssigned(2)) << "bad for more than 10000 ms: kicked";
    // Player 1 was rated in the same window without any counts, so it is not touched.
    EXPECT_TRUE(h.mp.MP_IsPlayerAssigned(1));
}

// The factor is 1 + value / 100 and the product is cut to a whole number. The raised amount is
// both returned and added to the player's XP.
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
    // Each case without a perk to read gives the neutral factor 1, so a caller can multiply
    // without checking first. That includes -1 and 10, the ids just outside 0 to 9.
    h.mp.SetPlayerObject(2, nullptr);
    EXPECT_EQ(1.0f, h.mp.ComputeIncreasedFactorXP(2)) << "no object";
    EXPECT_EQ(1.0f, h.mp.ComputeIncreasedFactorXP(3)) << "no perks component";
    EXPECT_EQ(1.0f, h.mp.ComputeIncreasedFactorXP(-1));
    EXPECT_EQ(1.0f, h.mp.ComputeIncreasedFactorXP(10));
}

// The host raises the award before sending it: 100 from the table and 50 percent more make 150, in
// its own record and in the message alike.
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
    // The plain pointer is taken before ownership moves to the manager, because the test still has
    // to queue a message on it.
    CCapturingComms* clientComms = c.get();
    client.AdoptComms(std::move(c));
    client.MP_CreatePlayers();
    // The client plays as 2, so the XP arrives for another player than its own.
    client.m_nPlayerIdx = 2;
    client.GetPlayer(1)->m_xp = 10;
    ASSERT_TRUE(clientComms->QueuePut(sent[0].data(), std::uint32_t(sent[0].size()), 0));
    client.MP_HandleIncomingMessages();
    // 10 + 150. The perk is already in the announced amount, and raising it again would give 235.
    EXPECT_EQ(160, client.GetPlayer(1)->m_xp);
}

// Fills the commands packet until a message no longer fits. The return value tells the caller, and
// the packet keeps its error mark.
TEST(MpProgression, AnnouncedXpThatDoesNotFitIsRefused)
{
    SHelpersHost h;
    EXPECT_TRUE(h.mp.MP_ServerAddPlayerXpMessage(2, 75, 2));
    ASSERT_EQ(1u, h.Commands().size());
    const std::vector<std::uint8_t> expected = {MP_MESSAGE_PLAYER_XP, 2, 0, 0, 0, 75, 2};
    EXPECT_EQ(expected, h.Commands()[0]);
    // Starts at 1 for the message already sent above. The loop ends only because a full packet
    // makes the call return false.
    int written = 1;
    while (h.mp.MP_ServerAddPlayerXpMessage(2, 75, 2))
        ++written;
    // At 7 bytes each, more than 100 messages means at least 707 bytes of room.
    EXPECT_GT(written, 100);
    EXPECT_TRUE(h.mp.GetCommandsPacket().isPacketError());
    // Every announcement that fitted is whole; the cut one after them is dropped by receivers.
    const std::vector<std::vector<std::uint8_t>> all = h.Commands();
    // Not an equality: Commands may also return the cut message at the end.
    ASSERT_GE(all.size(), std::size_t(written));
    for (int i = 0; i < written; ++i)
        ASSERT_EQ(expected, all[std::size_t(i)]) << i;
}

// Sets apart two resets with similar names: ResetStatistics clears the counts but leaves XP, the
// frozen mark and the team, while ResetStats clears the XP and the mark too.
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
    // The counts are summed to check three at once, which is enough as none of them is set below
    // zero here.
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
    // Replaces the teams of the setup with three players against none, so that the balancing has
    // to move one: 3 to 0 becomes 2 to 1.
    h.mp.GetPlayer(0)->m_team = 1;
    h.mp.GetPlayer(1)->m_team = 1;
    h.mp.GetPlayer(2)->m_team = 1;
    h.mp.GetPlayer(0)->m_xp = 300;
    h.mp.GetPlayer(0)->m_kills = 2;
    h.mp.UpdateAutoBallanceTeams();
    ASSERT_EQ(2, h.mp.GetPlayer(0)->m_team) << "the lowest id moved over";
    // The kills show that the move went through the statistics reset, and the XP below that it was
    // the one that keeps it.
    EXPECT_EQ(0, h.mp.GetPlayer(0)->m_kills);
    EXPECT_EQ(300, h.mp.GetPlayer(0)->m_xp);
}

TEST(MpSync, LevelBoxIsTheCollisionWorldsGrownFromTheUnitBox)
{
    SFakeClock clock;
    MpManager mp;
    // Without a world the box still gets an extent, -1 to 1 on each axis, so positions can be
    // scaled.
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
    // The result encloses both boxes: the minimum comes from the unit box, the maximum from the
    // floor's cube, an extent of 101 on each axis.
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
    // The box's corners reach both ends of the 16-bit range.
    EXPECT_EQ(0, mp.GetLevelBox().ToShort(vector3df(-1, -1, -1)).x);
    EXPECT_EQ(65535, mp.GetLevelBox().ToShort(vector3df(100, 100, 100)).z);
}
