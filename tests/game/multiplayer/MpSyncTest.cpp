// Keeping a match in step: the clock sync of a client (round trips, offsets, unanswered
// requests asked again and given up), render delays, the drawn position of a remote player
// from its samples (400 and 401 units, lateness 59 and 60, samples of equal time), and the
// rank queries.
#include "CommsTestSupport.h"

#include "game/multiplayer/MPPerksComponent.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/multiplayer/RemotePlayerComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/MultiplayerRecords.h"

#include <gtest/gtest.h>

using namespace lantest;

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
}

TEST(MpSync, ClockSyncTakesTheShortestRoundTripAndStartsTheClient)
{
    SSyncHost h;
    h.Feed(Message(MP_MESSAGE_FINISHEDLOADING), 1);
    ASSERT_EQ(0, h.mp.GetClockStep(1));
    // The client's clock runs 1000 ms ahead of the match clock. Answers take 10 ms, except
    // sample 7 (4 ms); the client reads its clock half-way.
    for (int step = 0; step < 71; ++step) {
        h.mp.MP_ServerSyncPlayers();
        if (step < MP_CLOCK_SAMPLES) {
            const int rtt = step == 7 ? 4 : 10;
            h.clock.Advance(std::uint32_t(rtt / 2));
            const std::int32_t clientTime = h.mp.GetMatchTime() + 1000;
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
    const auto start = h.Sent(MP_MESSAGE_STARTGAME, 1);
    ASSERT_EQ(1u, start.size());
    EXPECT_EQ(MpManager::RenderDelayFor(4), BE32(start[0], 5));
    EXPECT_EQ(MpManager::RenderDelayFor(4), h.mp.GetPlayer(1)->m_renderDelay);
}

// The host judges every hit, so a joining player's chosen perk is on its perks component from
// the end of its clock sync, not only from its first respawn: the perk 1 player is protected
// by its spawn invulnerability in its first life, the perk 6 player regenerates; a perk left
// from before goes.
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
        EXPECT_TRUE(perks->IsPerkActive(perk)) << perk;
        EXPECT_FALSE(perks->IsPerkActive(4)) << perk;
        EXPECT_EQ(perk == MPPerksComponent::PERK_SPAWN_INVULNERABILITY, perks->IsInvulnerabil()) << perk;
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
    while (h.comms->IsDeviceConnected(1) && frames * 20 < 2 * MpManager::CLOCK_SYNC_GIVE_UP_MS)
        round();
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
    struct SCase { const char* what; std::int32_t renderTime; float x; bool snap; int disconnects; };
    // Samples: t 1000 at x 0, 1100 at 400 (a jump of exactly 400), 1200 at 801 (401).
    const SCase cases[] = {
        {"between 0 and 400", 1050, 200.0f, false, 0},
        {"jump of 401 snaps", 1150, 801.0f, true, 0},
        {"newest time: lateness 0", 1200, 801.0f, true, 0},
        {"lateness 59 extrapolates", 1259, 801.0f, true, 0},
        {"lateness 60 is a disconnect event", 1260, 50.0f, false, 1},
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
    }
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
    shown.SetRotation(vantry::core::vector3df(0.0f, 0.0f, 10.0f));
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

    CComponentMPRankLevel ranks;
    ranks.m_ranks = {{"RANK_1", 11}, {"RANK_2", 12}, {"RANK_3", 13}};
    mp.LoadRankLevelData(&ranks);
    EXPECT_EQ(11, mp.GetRankLevelAnimIdxOffset(-5, 0)) << "level 0 takes the first rank";
    EXPECT_EQ(12, mp.GetRankLevelAnimIdxOffset(100, 0));
    EXPECT_EQ(13, mp.GetRankLevelAnimIdxOffset(300, 3)) << "evolved three times at the maximum";
    EXPECT_STREQ("RANK_3", mp.GetRankLevelName(0, 5));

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

TEST(MpSync, PositionsLeaveEvery67Ms)
{
    SSyncHost h;
    h.comms->AddConnected("two", 40002);
    h.mp.MP_ModifyPlayerDetailsWithDevice("two", 2, 2, 0, 0, 0);
    h.mp.m_inGame[1] = h.mp.m_inGame[2] = true;
    h.mp.GetLevelBox().Set(vantry::core::vector3df(0, 0, 0), vantry::core::vector3df(65535, 65535, 65535));
    h.mp.GetPlayer(0)->m_ownHistory.push_back({5, 6, 7, 900});
    h.mp.GetPlayer(2)->m_ownHistory.push_back({8, 9, 10, 950});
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
    ASSERT_EQ(30u, sent[0].size()) << "players 0 and 2, player 1 has no sample";
    // Received by a client, the host's sample lands in the host's record.
    SSyncHost other;
    other.mp.GetLevelBox().Set(vantry::core::vector3df(0, 0, 0), vantry::core::vector3df(65535, 65535, 65535));
    other.mp.MP_HandlePositionMessage(sent[0].data() + 15, 15);
    ASSERT_EQ(1u, other.mp.GetPlayer(2)->m_received.size());
    EXPECT_EQ(950, other.mp.GetPlayer(2)->m_received[0].time);
    EXPECT_FLOAT_EQ(9.0f, other.mp.GetPlayer(2)->m_received[0].y);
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
