// The host's match rules: the end of a match by time and score (a tie extends it, the end
// message goes out once), melee reach (250 hits, 250.1 misses), deaths, and the freeze round
// XP that needs six players.
#include "CommsTestSupport.h"

#include "game/multiplayer/MPPerksComponent.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/RemotePlayerComponent.h"
#include "game/objects/CGameObject.h"
#include "game/weapons/CHealthComponent.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/script/CGameTrophy.h"
#include "game/app/Application.h"
#include "game/states/GS_EndMultiplayer.h"
#include "game/states/GS_Menu.h"
#include "game/weapons/CombatMatch.h"

#include <gtest/gtest.h>

using namespace lantest;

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
    h.mp.UpdateConnectivity(20);
    EXPECT_FALSE(h.mp.MP_IsPlayerAssigned(2)) << "kicked at 10001 ms";
    EXPECT_FALSE(h.comms->IsDeviceConnected(2));
    EXPECT_TRUE(h.mp.MP_IsPlayerAssigned(1));
}

TEST(MpConnectivity, ClientCountdownStartsOnceAndIsCancelled)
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
    clock.Advance(2001);
    host.m_disconnectEvents = 40;
    mp.UpdateConnectivity(20);
    EXPECT_EQ(10, mp.m_quitCountdown);
    mp.m_quitCountdown = 7;  // counted down by the in-game display
    clock.Advance(2001);
    host.m_disconnectEvents = 40;
    mp.UpdateConnectivity(20);
    EXPECT_EQ(7, mp.m_quitCountdown) << "started once";
    clock.Advance(2001);
    mp.UpdateConnectivity(20);
    EXPECT_EQ(-1, mp.m_quitCountdown) << "good again: cancelled";
    EXPECT_FALSE(mp.m_badConnectivity);
    clock.Advance(2001);
    host.m_disconnectEvents = 40;
    mp.UpdateConnectivity(20);
    mp.m_quitCountdown = 0;
    mp.UpdateConnectivity(20);
    EXPECT_EQ(nullptr, mp.GetComms()) << "left the match";
    EXPECT_EQ(2, mp.m_connectionLostReason);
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
    EXPECT_EQ(1, h.Commands(MP_MESSAGE_CHANGE_TEAM));
    h.mp.UpdateAutoBallanceTeams();
    EXPECT_EQ(1, h.Commands(MP_MESSAGE_CHANGE_TEAM)) << "balanced now";

    SRulesHost alone(1, 1);
    alone.mp.UpdateAutoBallanceTeams();
    EXPECT_EQ(0, alone.Commands(MP_MESSAGE_CHANGE_TEAM)) << "one player: nothing moves";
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
    h.mp.MP_ServerUpdateFreezedPlayers();
    EXPECT_EQ(1, h.Commands(MP_MESSAGE_TIMER_UNFREEZE)) << "started";
    EXPECT_NE(0u, frozen.m_unfreezeTimers[0]);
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
    GS_Menu::ClearRegistry();
    // The application deletes the manager singleton it would have made; this one is the test's.
    MpManager::Singleton = nullptr;
    Application::SelfDestroy();
}
