// The match's objects in a level: the match components, the messages that act on the level's
// objects, dropped weapons, shots judged on the host and health packs outside a match.
#include "CommsTestSupport.h"
#include "engine/scene/CEmptySceneNode.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CGmObjPool.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/multiplayer/CFlagComponent.h"
#include "game/multiplayer/CHomeBaseComponent.h"
#include "game/multiplayer/CMpGameModeComponent.h"
#include "game/multiplayer/CMpPowerUpComponent.h"
#include "game/multiplayer/MPPerksComponent.h"
#include "game/multiplayer/MpLevelEffects.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpMatchObjects.h"
#include "game/multiplayer/MpMessages.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/multiplayer/RemotePlayerComponent.h"
#include "game/multiplayer/RemoteWeaponComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CEffectComponent.h"
#include "game/objects/ObjectRecords.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/LevelRecords.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/objects/ProjectileRecords.h"
#include "game/objects/WeaponRecords.h"
#include "game/objects/WorldRecords.h"
#include "game/player/CPlayerBaseComponent.h"
#include "game/player/CPowerUpComponent.h"
#include "game/player/PlayerComponent.h"
#include "game/weapons/CCollisionBody.h"
#include "game/weapons/CGrenadeComponent.h"
#include "game/weapons/CGrenadeTriggerComponent.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CProjectileComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "game/weapons/CWeaponTrailNode.h"
#include "game/weapons/CombatEvents.h"
#include "game/weapons/CombatMatch.h"
#include "tests/support/CapturingLogger.h"
#include "tests/support/TargetDummy.h"
#include "tools/golfile/lib/GolWriter.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace lantest;
using vantry::core::vector3df;

// The match components over real game objects and a host manager: perks and spawn
// invulnerability, remote weapon ammunition and flashes, the player record's power-up timers,
// the remote player's moves, weapons, shots and sounds, flags (take, return, capture), power-ups
// and the game-mode table.
namespace {

CComponentMPPerks MatchPerksRecord()
{
    CComponentMPPerks r;
    r.m_perkValues[0] = 3000.0f; // perk 1: invulnerability ms
    r.m_perkValues[5] = 10.0f;   // perk 6: regeneration, % per second
    r.m_perkValues[12] = 50.0f;  // perk 13: power-ups last longer
    r.m_perkValues[15] = 100.0f; // perk 15: health packs (the record's value 16)
    return r;
}

// A host of a flag game (game type 2) with players 0 to 3 on teams 1, 2, 1, 2, each with an
// object of radius 10 far from everything and a perks component.
struct SMatchHost
{
    explicit SMatchHost(int gameType = 2)
    {
        std::unique_ptr<CCapturingComms> c(new CCapturingComms(&mp));
        c->StartServer_BT();
        mp.AdoptComms(std::move(c));
        mp.MP_CreatePlayers();
        mp.m_nPlayerIdx = 0;
        mp.SetPresenter(&presenter);
        for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
            mp.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
        mp.m_gameDetails.gameMode = gameType;
        mp.MP_UpdateGameDetails();
        mp.m_matchStartTime = clock.Ms();
        perksRecord = MatchPerksRecord();
        for (int id = 0; id < 4; ++id) {
            mp.MP_ModifyPlayerDetailsWithDevice("p", id, id, 0, 0, 0);
            players[id].reset(new CGameObject(100 + id));
            players[id]->m_bodyRadius = 10.0f;
            players[id]->SetPosition(vector3df(10000.0f + 1000.0f * float(id), 0.0f, 0.0f));
            auto* perks = new MPPerksComponent(players[id].get());
            perks->SetTemplate(&perksRecord);
            perks->Load(nullptr);
            players[id]->AddComponent(perks);
            mp.SetPlayerObject(id, players[id].get());
            mp.GetPlayer(id)->m_team = 1 + id % 2;
        }
    }
    ~SMatchHost()
    {
        for (int id = 0; id < 4; ++id)
            mp.SetPlayerObject(id, nullptr);
    }
    // A match object with one component of type C and its record.
    template <class C, class R>
    C* AddObject(std::unique_ptr<CGameObject>& object, int id, const R& record, const vector3df& at)
    {
        object.reset(new CGameObject(id));
        object->SetPosition(at);
        auto* c = new C(object.get());
        c->SetManager(&mp);
        c->SetTemplate(&record);
        c->Load(nullptr);
        object->AddComponent(c);
        c->Init();
        return c;
    }
    int Commands(int type) const
    {
        GenericDataPacket& p = const_cast<MpManager&>(mp).GetCommandsPacket();
        int n = 0;
        for (int at = GenericDataPacket::HEADER_SIZE; at < p.getPosition();) {
            const int t = p.getMessageBody()[at];
            n += t == type ? 1 : 0;
            at += int(MP_MESSAGES_LENGTHS[t]);
        }
        return n;
    }
    void MoveTo(int id, const vector3df& p) { players[id]->SetPosition(p); }
    MPPerksComponent* Perks(int id) { return mp.GetPlayer(id)->GetPerks(); }

    SFakeClock clock;
    MpManager mp;
    SRecordingPresenter presenter;
    CComponentMPPerks perksRecord;
    std::unique_ptr<CGameObject> players[4];
};

} // namespace

// --- Perks ---

TEST(MpPerks, OnlyIdsOneToFifteenAreKept)
{
    MPPerksComponent perks(nullptr);
    struct SCase
    {
        int id;
        bool valid;
    };
    const SCase cases[] = {{-1, false}, {0, false}, {1, true}, {7, true}, {15, true}, {16, false}, {100, false}};
    for (const SCase& c : cases) {
        perks.SetPerk(c.id, true);
        EXPECT_EQ(c.valid, perks.IsPerkActive(c.id)) << c.id;
        EXPECT_EQ(c.valid, MPPerksComponent::IsPerkValid(c.id)) << c.id;
    }
    EXPECT_EQ(std::uint16_t((1u << 1) | (1u << 7) | (1u << 15)), perks.GetMask()) << "ids 0 and 16 set no bit";
    perks.SetPerk(7, false);
    EXPECT_FALSE(perks.IsPerkActive(7));
    EXPECT_TRUE(perks.IsPerkActive(15));
    perks.ResetPerks();
    EXPECT_EQ(0, perks.GetMask());
}

TEST(MpPerks, SpawnInvulnerabilityLastsItsLengthOncePerSpawn)
{
    CComponentMPPerks record = MatchPerksRecord();
    MPPerksComponent perks(nullptr);
    perks.SetTemplate(&record);
    perks.Load(nullptr);
    perks.StartSpawnInvulnerabilities();
    EXPECT_FALSE(perks.IsInvulnerabil()) << "without perk 1";
    perks.SetPerk(1, true);
    EXPECT_FALSE(perks.IsInvulnerabil()) << "a perk chosen after the spawn does not protect this life";

    perks.StartSpawnInvulnerabilities();
    EXPECT_TRUE(perks.IsInvulnerabil());
    perks.Update(2999);
    EXPECT_TRUE(perks.IsInvulnerabil()) << "2999 of 3000 ms";
    perks.Update(1);
    EXPECT_FALSE(perks.IsInvulnerabil()) << "3000 ms is over";
    perks.Update(1);
    EXPECT_EQ(3001, perks.GetInvulnerabilityTime()) << "held past the length";
    for (int i = 0; i < 100; ++i)
        perks.Update(50);
    EXPECT_FALSE(perks.IsInvulnerabil());
    EXPECT_EQ(3001, perks.GetInvulnerabilityTime());
    perks.StartSpawnInvulnerabilities();
    EXPECT_TRUE(perks.IsInvulnerabil()) << "the next spawn protects again";
}

TEST(MpPerks, PowerUpFactorFollowsPerkThirteen)
{
    CComponentMPPerks record = MatchPerksRecord();
    MPPerksComponent perks(nullptr);
    EXPECT_EQ(0.0f, perks.GetPerkValue(1)) << "no record";
    perks.SetTemplate(&record);
    perks.Load(nullptr);
    EXPECT_EQ(1.0f, perks.PowerUpFactor());
    perks.SetPerk(13, true);
    EXPECT_EQ(1.5f, perks.PowerUpFactor());
    EXPECT_EQ(0.0f, perks.GetPerkValue(20));
    EXPECT_EQ(0.0f, perks.GetPerkValue(0));
}

// --- Remote weapon ---

TEST(MpRemoteWeapon, AmmunitionTable)
{
    struct SCase
    {
        int initial, clip, max;
        int magazine, reserve;
    };
    const SCase inits[] = {{50, 30, -1, 30, 20}, {12, 30, -1, 12, 0}, {-1, 30, -1, 30, -1}, {30, 30, 100, 30, 0}};
    for (const SCase& c : inits) {
        RemoteWeaponComponent w(nullptr);
        w.SetInitialAmo(c.initial);
        w.SetMaxRechargeAmo(c.clip);
        w.SetMaxAmo(c.max);
        w.Init();
        EXPECT_EQ(c.magazine, w.GetAmmo()) << c.initial;
        EXPECT_EQ(c.reserve, w.GetTotalAmmo()) << c.initial;
    }

    RemoteWeaponComponent w(nullptr);
    w.SetMaxRechargeAmo(30);
    w.SetInitialAmo(40);
    w.Init();
    w.SetAmmo(5);
    w.SetTotalAmmo(10);
    w.DoReload();
    EXPECT_EQ(15, w.GetAmmo()) << "a short reserve goes in whole";
    EXPECT_EQ(0, w.GetTotalAmmo());
    w.SetTotalAmmo(100);
    w.DoReload();
    EXPECT_EQ(30, w.GetAmmo());
    EXPECT_EQ(85, w.GetTotalAmmo());
    EXPECT_EQ(-85, w.SetTotalAmmo(0)) << "without a maximum: the change, negative too";
    w.SetTotalAmmo(-1);
    w.SetAmmo(2);
    w.DoReload();
    EXPECT_EQ(30, w.GetAmmo());
    EXPECT_EQ(-1, w.GetTotalAmmo()) << "unlimited stays unlimited";

    w.SetMaxAmo(100);
    w.SetTotalAmmo(90);
    EXPECT_EQ(10, w.SetTotalAmmo(120));
    EXPECT_EQ(100, w.GetTotalAmmo());
    EXPECT_EQ(0, w.SetTotalAmmo(130)) << "already full";
    w.ResetWeapon();
    EXPECT_EQ(0, w.GetAmmo());
    EXPECT_EQ(40, w.GetTotalAmmo());
}

TEST(MpRemoteWeapon, FlashHidesOnTheUpdateThatEndsIt)
{
    CComponentRemoteWeapon record;
    record.m_muzzleTime = 50;
    CGameObject flash(9);
    RemoteWeaponComponent w(nullptr);
    w.SetTemplate(&record);
    w.Load(nullptr);
    w.SetMuzzleObject(&flash);
    w.SetMaxRechargeAmo(10);
    w.SetInitialAmo(10);
    w.Init();
    EXPECT_FALSE(flash.IsVisible());
    w.DoFire(true, true);
    EXPECT_EQ(9, w.GetAmmo());
    EXPECT_TRUE(flash.IsVisible());
    w.Update(30);
    EXPECT_TRUE(flash.IsVisible());
    w.Update(20);
    EXPECT_FALSE(flash.IsVisible()) << "50 ms reached";
    w.DoFire(false, true);
    EXPECT_EQ(9, w.GetAmmo()) << "a flash alone spends nothing";
    w.StopMuzzleEffect();
    EXPECT_FALSE(flash.IsVisible());
    EXPECT_EQ(-1, w.GetFlashTime());
}

// --- Player record timers ---

TEST(MpPlayerTimers, PowerUpTimesRunOutAndExtraHealthDecays)
{
    SMatchHost h;
    MpPlayer& p = *h.mp.GetPlayer(1);
    p.m_doubleDamageTime = 50;
    p.m_extraJumpTime = 0;
    p.UpdateTimers(66, 0);
    EXPECT_EQ(-16, p.m_doubleDamageTime) << "ends below 0: expired";
    EXPECT_EQ(0, p.m_extraJumpTime) << "a time at 0 does not run";
    p.UpdateTimers(66, 0);
    EXPECT_EQ(-16, p.m_doubleDamageTime);

    p.m_extraHealth = 10.0f;
    p.m_lastDecayTime = 5000;
    p.UpdateTimers(0, 6000);
    EXPECT_EQ(10.0f, p.m_extraHealth) << "exactly 1000 ms is not more";
    p.UpdateTimers(0, 6001);
    EXPECT_FLOAT_EQ(7.9f, p.m_extraHealth);
    h.Perks(1)->SetPerk(13, true);
    p.m_extraHealth = 10.0f;
    p.UpdateTimers(0, 7002);
    EXPECT_FLOAT_EQ(8.6f, p.m_extraHealth) << "perk 13 at 50: 2.1 / 1.5";
    p.ResetMPPowerups();
    EXPECT_EQ(0, p.m_doubleDamageTime);
    EXPECT_EQ(0.0f, p.m_extraHealth);
}

// --- Flags and bases ---

namespace {

struct SFlagMatch : SMatchHost
{
    SFlagMatch()
    {
        flagRecord[0].m_radius = 50;
        flagRecord[0].m_team = 1;
        flagRecord[1].m_radius = 50;
        flagRecord[1].m_team = 2;
        baseRecord[0].m_radius = 50;
        baseRecord[0].m_team = 1;
        baseRecord[1].m_radius = 50;
        baseRecord[1].m_team = 2;
        flags[0] = AddObject<CFlagComponent>(flagObjects[0], 501, flagRecord[0], home[0]);
        flags[1] = AddObject<CFlagComponent>(flagObjects[1], 502, flagRecord[1], home[1]);
        AddObject<CHomeBaseComponent>(baseObjects[0], 601, baseRecord[0], vector3df(0.0f, 500.0f, 0.0f));
        AddObject<CHomeBaseComponent>(baseObjects[1], 602, baseRecord[1], vector3df(5000.0f, 500.0f, 0.0f));
    }
    ~SFlagMatch()
    {
        for (auto& o : flagObjects)
            o.reset();
    }
    // The bases update before the flags, so a flag returned in a frame counts from the next.
    void Frame()
    {
        for (auto& o : baseObjects)
            o->Update(50);
        for (auto& o : flagObjects)
            o->Update(50);
    }
    CComponentFlag flagRecord[2];
    CComponentHomeBase baseRecord[2];
    vector3df home[2] = {vector3df(0.0f, 0.0f, 0.0f), vector3df(5000.0f, 0.0f, 0.0f)};
    std::unique_ptr<CGameObject> flagObjects[2], baseObjects[2];
    CFlagComponent* flags[2] = {nullptr, nullptr};
};

} // namespace

TEST(MpMatchObjects, FlagsRegisterTheirHomesAndShowOnlyInFlagGames)
{
    SFlagMatch h;
    EXPECT_EQ(501, h.mp.GetMatchObjects().GetFlagId(1));
    EXPECT_EQ(502, h.mp.GetMatchObjects().GetFlagId(2));
    EXPECT_EQ(h.home[1], h.mp.GetMatchObjects().GetFlagHome(2));
    EXPECT_TRUE(h.flagObjects[0]->IsEnabled());
    EXPECT_EQ(h.flagObjects[1].get(), h.mp.GetMatchObjects().Find(502));

    SMatchHost ffa(0);
    CComponentFlag record;
    record.m_team = 1;
    std::unique_ptr<CGameObject> object;
    ffa.AddObject<CFlagComponent>(object, 77, record, vector3df());
    EXPECT_FALSE(object->IsEnabled()) << "no flags outside capture the flag";
}

TEST(MpMatchObjects, TakeReturnAndCapture)
{
    SFlagMatch h;
    // Player 3 (team 2) already carries a flag: touching team 1's flag takes nothing.
    h.mp.GetPlayer(3)->m_carriedFlag = 999;
    h.MoveTo(3, vector3df(30.0f, 0.0f, 0.0f));
    h.Frame();
    EXPECT_EQ(-1, h.flags[0]->GetCarrier());
    h.mp.GetPlayer(3)->m_carriedFlag = 0;
    h.MoveTo(3, vector3df(10000.0f, 0.0f, 0.0f));

    // Player 2 (team 1) stands on its own flag at home: nothing to return.
    h.MoveTo(2, vector3df(0.0f, 20.0f, 0.0f));
    h.Frame();
    EXPECT_EQ(0, h.Commands(MP_MESSAGE_FLAG));
    h.MoveTo(2, vector3df(10000.0f, 0.0f, 0.0f));

    // Player 1 (team 2) reaches team 1's flag just inside the touch distance (50 + 10).
    h.MoveTo(1, vector3df(59.9f, 0.0f, 0.0f));
    h.Frame();
    EXPECT_EQ(1, h.flags[0]->GetCarrier());
    EXPECT_EQ(501, h.mp.GetPlayer(1)->m_carriedFlag);
    EXPECT_FALSE(h.flagObjects[0]->IsEnabled()) << "a carried flag is not in the level";
    EXPECT_EQ(1, h.Commands(MP_MESSAGE_FLAG));
    ASSERT_EQ(1u, h.presenter.voices.size());
    EXPECT_EQ("vfx_mp_flag_stolen.wav", h.presenter.voices[0]) << "the local player 0 is on team 1";
    EXPECT_EQ("1/501/1", h.presenter.messages.back());

    // Team 2's flag lies away from home; player 1 brings team 1's flag to team 2's base: no
    // capture while its own flag is not home.
    h.flagObjects[1]->SetPosition(vector3df(4000.0f, 0.0f, 0.0f));
    h.MoveTo(1, vector3df(5000.0f, 520.0f, 0.0f));
    h.Frame();
    EXPECT_EQ(0, h.mp.m_teamScores[1]);
    // Player 3 (team 2) returns its flag home.
    h.MoveTo(3, vector3df(4000.0f, 30.0f, 0.0f));
    h.Frame();
    EXPECT_EQ(h.home[1], h.flagObjects[1]->GetPosition());
    EXPECT_EQ("3/502/0", h.presenter.messages.back());
    EXPECT_EQ(2, h.Commands(MP_MESSAGE_FLAG));
    EXPECT_EQ(0, h.mp.m_teamScores[1]) << "the return frame ends the flag's update, not the base's turn";
    h.Frame();
    EXPECT_EQ(1, h.mp.m_teamScores[1]) << "scored the frame after the flag is home";
    EXPECT_EQ(1, h.Commands(MP_MESSAGE_TEAM_WIN));
    EXPECT_EQ(1, h.mp.GetPlayer(1)->m_flagCaptures);
    EXPECT_EQ(0, h.mp.GetPlayer(1)->m_carriedFlag);
    EXPECT_EQ(-1, h.flags[0]->GetCarrier());
    EXPECT_TRUE(h.flagObjects[0]->IsEnabled());
    EXPECT_EQ(h.home[0], h.flagObjects[0]->GetPosition());
    h.Frame();
    EXPECT_EQ(1, h.mp.m_teamScores[1]) << "once";
}

// The feed line of a capture names the side that scored: team 1's capture is team 1's line.
TEST(MpMatchObjects, ACaptureFeedNamesTheTeamThatScored)
{
    SFlagMatch h;
    // Player 2 (team 1) takes team 2's flag and carries it to team 1's base, its own flag home.
    h.MoveTo(2, vector3df(5010.0f, 0.0f, 0.0f));
    h.Frame();
    ASSERT_EQ(2, h.flags[1]->GetCarrier());
    EXPECT_EQ("2/502/1", h.presenter.messages.back()) << "taken";
    h.MoveTo(2, vector3df(0.0f, 520.0f, 0.0f));
    h.Frame();
    ASSERT_EQ(1, h.mp.m_teamScores[0]);
    EXPECT_EQ("10/10/1", h.presenter.messages.back()) << "team 1 scored";
}

TEST(MpMatchObjects, ACarrierWhoDiesDropsTheFlagHome)
{
    SFlagMatch h;
    h.MoveTo(1, vector3df(10.0f, 0.0f, 0.0f));
    h.Frame();
    ASSERT_EQ(1, h.flags[0]->GetCarrier());
    h.mp.ApplyDeath(1, 2);
    EXPECT_EQ(0, h.mp.GetPlayer(1)->m_carriedFlag);
    EXPECT_EQ(-1, h.flags[0]->GetCarrier());
    EXPECT_TRUE(h.flagObjects[0]->IsEnabled());
    EXPECT_EQ(2, h.Commands(MP_MESSAGE_FLAG));
    h.Frame();
    EXPECT_EQ(-1, h.flags[0]->GetCarrier()) << "dead players take nothing";
}

// A player whose device quits leaves the match whole: the flag it carried goes home where the
// other side can take it again, every device hears to remove its mines, its power-ups and
// perks are gone and its body leaves the level.
TEST(MpMatchObjects, ACarrierWhoQuitsLeavesTheFlagHomeAndTakesItsMinesAndBodyAlong)
{
    SFlagMatch h;
    h.MoveTo(1, vector3df(10.0f, 0.0f, 0.0f));
    h.Frame();
    ASSERT_EQ(1, h.flags[0]->GetCarrier());
    h.MoveTo(1, vector3df(2500.0f, 0.0f, 0.0f));
    h.Perks(1)->SetPerk(2, true);
    h.mp.GetPlayer(1)->m_doubleDamageTime = 5000;
    const std::uint8_t quit[] = {MP_MESSAGE_QUIT};
    ASSERT_TRUE(h.mp.GetComms()->QueuePut(quit, 1, 1));
    h.mp.MP_HandleIncomingMessages();
    EXPECT_FALSE(h.mp.MP_IsPlayerAssigned(1));
    EXPECT_EQ(-1, h.flags[0]->GetCarrier());
    EXPECT_TRUE(h.flagObjects[0]->IsEnabled());
    EXPECT_EQ(h.home[0], h.flagObjects[0]->GetPosition());
    EXPECT_EQ(2, h.Commands(MP_MESSAGE_FLAG)) << "taken, then back home";
    EXPECT_EQ(1, h.Commands(MP_MESSAGE_REMOVE_MINES));
    EXPECT_FALSE(h.Perks(1)->IsPerkActive(2));
    EXPECT_EQ(0, h.mp.GetPlayer(1)->m_doubleDamageTime);
    EXPECT_FALSE(h.players[1]->IsEnabled());
    // Player 3, of the same side as the one who left, takes the flag from its home.
    h.MoveTo(3, vector3df(10.0f, 0.0f, 0.0f));
    h.Frame();
    EXPECT_EQ(3, h.flags[0]->GetCarrier());
}

// --- Power-ups ---

TEST(MpMatchObjects, HealthPackAtFullHealthStaysForTheNextPlayer)
{
    SMatchHost h;
    CComponentMPPowerUp record;
    record.m_kind = CMpPowerUpComponent::KIND_HEALTH_PACK;
    record.m_value2 = 40;
    record.m_amount = 30;
    record.m_respawnTime = 2;
    record.m_sound = "pickup.wav";
    std::unique_ptr<CGameObject> object;
    h.AddObject<CMpPowerUpComponent>(object, 700, record, vector3df(0.0f, 0.0f, 0.0f));
    h.MoveTo(1, vector3df(10.0f, 0.0f, 0.0f));
    h.MoveTo(2, vector3df(0.0f, 10.0f, 0.0f));
    h.mp.GetPlayer(2)->m_health = 80.0f;
    object->Update(50);
    EXPECT_EQ(100.0f, h.mp.GetPlayer(1)->m_health);
    EXPECT_EQ(100.0f, h.mp.GetPlayer(2)->m_health) << "capped at the maximum";
    EXPECT_FALSE(object->IsEnabled());
    EXPECT_EQ(1, h.Commands(MP_MESSAGE_CONSUME_POWERUP));
    EXPECT_EQ(1, h.Commands(MP_MESSAGE_MP_POWERUP));
    ASSERT_EQ(1u, h.presenter.sounds.size());
    EXPECT_EQ("pickup.wav@2500", h.presenter.sounds[0]) << "in 3D for a player other than the local one";

    // Back after more than 2 s, announced again.
    h.clock.Advance(2000);
    h.mp.MP_UpdateMpPowerUps();
    EXPECT_FALSE(object->IsEnabled());
    h.clock.Advance(1);
    h.mp.MP_UpdateMpPowerUps();
    EXPECT_TRUE(object->IsEnabled());
    EXPECT_EQ(2, h.Commands(MP_MESSAGE_MP_POWERUP));
    EXPECT_EQ(0, h.mp.GetMatchObjects().GetPendingRespawns());
}

// A client's multiplayer power-ups follow the host's: a joining client asks for their states
// and takes them from the host's answer (a power-up taken on the host and waiting for its respawn
// is hidden there too, one back again shows), and a power-up the host says a player took
// vanishes on the client at once and does for that player there what it did on the host.
TEST(MpMatchObjects, AClientsPowerUpsFollowTheHostsAnswerAndTakings)
{
    SMatchHost h;
    CComponentMPPowerUp record;
    record.m_kind = CMpPowerUpComponent::KIND_HEALTH_PACK;
    record.m_value2 = 40;
    record.m_amount = 30;
    record.m_respawnTime = 2;
    std::unique_ptr<CGameObject> onHost[2];
    for (int i = 0; i < 2; ++i)
        h.AddObject<CMpPowerUpComponent>(onHost[i], 700 + i, record, vector3df(500.0f * float(i + 1), 0.0f, 0.0f));
    onHost[1]->Enable(false);  // taken on the host, not back yet

    MpManager client;
    std::unique_ptr<CCapturingComms> c(new CCapturingComms(&client));
    CCapturingComms* clientComms = c.get();
    clientComms->StartClient_BT();
    client.AdoptComms(std::move(c));
    client.MP_CreatePlayers();
    client.m_nPlayerIdx = 1;
    for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
        client.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
    std::unique_ptr<CGameObject> onClient[2];
    for (int i = 0; i < 2; ++i) {
        onClient[i].reset(new CGameObject(700 + i));
        onClient[i]->SetPosition(vector3df(500.0f * float(i + 1), 0.0f, 0.0f));
        auto* up = new CMpPowerUpComponent(onClient[i].get());
        up->SetManager(&client);
        up->SetTemplate(&record);
        up->Load(nullptr);
        onClient[i]->AddComponent(up);
        up->Init();
    }
    onClient[0]->Enable(false);  // the client missed the first one's return

    const std::vector<std::uint8_t> request = MpEncodeAlone(MpRequestMpPowerupSnapshot());
    ASSERT_TRUE(h.mp.GetComms()->QueuePut(request.data() + 13, std::uint32_t(request.size() - 13), 1));
    h.mp.MP_HandleIncomingMessages();
    const GenericDataPacket& answer = *h.mp.GetForwardedPacket(1);
    int states = 0;
    for (int at = GenericDataPacket::HEADER_SIZE; at < answer.getPosition();) {
        const std::uint8_t* m = answer.getMessageBody() + at;
        states += m[0] == MP_MESSAGE_MP_POWERUP ? 1 : 0;
        ASSERT_TRUE(clientComms->QueuePut(m, MP_MESSAGES_LENGTHS[m[0]], 0));
        at += int(MP_MESSAGES_LENGTHS[m[0]]);
    }
    EXPECT_EQ(2, states) << "one state per power-up, in the asker's forwarded packet";
    client.MP_HandleIncomingMessages();
    EXPECT_TRUE(onClient[0]->IsEnabled()) << "back on the host";
    EXPECT_FALSE(onClient[1]->IsEnabled()) << "taken on the host";

    MpConsumePowerup taken;
    taken.player = 2;
    taken.value = 700;
    client.GetPlayer(2)->SetHealth(50.0f);
    const std::vector<std::uint8_t> took = MpEncodeAlone(taken);
    ASSERT_TRUE(clientComms->QueuePut(took.data() + 13, std::uint32_t(took.size() - 13), 0));
    client.MP_HandleIncomingMessages();
    EXPECT_FALSE(onClient[0]->IsEnabled()) << "taken by player 2";
    EXPECT_EQ(80.0f, client.GetPlayer(2)->GetHealth()) << "whom it heals here as on the host";
    EXPECT_EQ(0, client.GetDroppedMessages());
}

// The double-damage power-up a player walks over on the host makes its next melee blow hit
// twice as hard; without it the same blow does the plain damage.
TEST(MpMatchObjects, AMeleeBlowAfterTakingDoubleDamageHitsTwiceAsHard)
{
    for (const bool pickedUp : {false, true}) {
        SMatchHost h;
        CComponentMPPowerUp record;
        record.m_kind = CMpPowerUpComponent::KIND_DOUBLE_DAMAGE;
        record.m_duration = 10;
        record.m_value2 = 40;
        record.m_respawnTime = 2;
        std::unique_ptr<CGameObject> object;
        h.AddObject<CMpPowerUpComponent>(object, 700, record, vector3df(0.0f, 0.0f, 0.0f));
        h.MoveTo(1, vector3df(pickedUp ? 10.0f : 500.0f, 0.0f, 0.0f));
        object->Update(50);
        ASSERT_EQ(!pickedUp, object->IsEnabled()) << pickedUp;
        // Player 2 stands 100 ahead of player 1, who faces it.
        h.MoveTo(2, h.players[1]->GetPosition() + vector3df(0.0f, 100.0f, 0.0f));
        h.mp.GetPlayer(2)->m_health = 100.0f;
        EXPECT_TRUE(h.mp.MeleeDamageMp(50, 400, 1, h.players[1]->GetPosition(), 0)) << pickedUp;
        EXPECT_FLOAT_EQ(pickedUp ? 60.0f : 80.0f, h.mp.GetPlayer(2)->m_health) << pickedUp;
    }
}

TEST(MpMatchObjects, PowerUpKindsTable)
{
    struct SCase
    {
        int kind;
        int duration, amount;
        bool perk13;
        float health;
        int doubleDamage, extraJump;
        float healthAfter, extra;
        const char* voice;
    };
    const SCase cases[] = {
        {0, 10, 0, false, 100.0f, 10000, 0, 100.0f, 0.0f, "vfx_mp_double_damage.wav"},
        {0, 10, 0, true, 100.0f, 15000, 0, 100.0f, 0.0f, "vfx_mp_double_damage.wav"},
        {1, 4, 0, true, 100.0f, 0, 6000, 100.0f, 0.0f, "vfx_mp_extra_jump.wav"},
        {2, 0, 50, false, 80.0f, 0, 0, 100.0f, 30.0f, "vfx_mp_increased_health.wav"},
        {2, 0, 50, false, 100.0f, 0, 0, 100.0f, 50.0f, "vfx_mp_increased_health.wav"},
        {2, 0, 50, false, 20.0f, 0, 0, 70.0f, 0.0f, "vfx_mp_increased_health.wav"},
    };
    for (const SCase& c : cases) {
        SMatchHost h;
        CComponentMPPowerUp record;
        record.m_kind = c.kind;
        record.m_duration = c.duration;
        record.m_amount = c.amount;
        std::unique_ptr<CGameObject> object;
        auto* powerUp = h.AddObject<CMpPowerUpComponent>(object, 700, record, vector3df());
        h.Perks(1)->SetPerk(13, c.perk13);
        MpPlayer& p = *h.mp.GetPlayer(1);
        p.m_health = c.health;
        p.m_extraHealth = 5.0f;
        EXPECT_TRUE(powerUp->ConsumeMPPowerUp(1)) << c.kind;
        EXPECT_EQ(c.doubleDamage, p.m_doubleDamageTime) << c.kind;
        EXPECT_EQ(c.extraJump, p.m_extraJumpTime) << c.kind;
        EXPECT_EQ(c.healthAfter, p.m_health) << c.kind;
        if (c.kind == 2) {
            EXPECT_EQ(c.extra, p.m_extraHealth) << "replaces the old extra health";
        }
        ASSERT_EQ(1u, h.presenter.voices.size());
        EXPECT_EQ(c.voice, h.presenter.voices[0]);
    }
    SMatchHost h;
    CComponentMPPowerUp unknown;
    unknown.m_kind = 9;
    std::unique_ptr<CGameObject> object;
    EXPECT_TRUE(h.AddObject<CMpPowerUpComponent>(object, 700, unknown, vector3df())->ConsumeMPPowerUp(1))
        << "an unknown kind counts as consumed";
    EXPECT_FALSE(h.AddObject<CMpPowerUpComponent>(object, 701, unknown, vector3df())->ConsumeMPPowerUp(12))
        << "no such player";
}

TEST(MpMatchObjects, PowerUpWithoutRespawnTimeNeverComesBack)
{
    SMatchHost h;
    CComponentMPPowerUp record;
    record.m_kind = 0;
    record.m_value2 = 40;
    std::unique_ptr<CGameObject> object;
    h.AddObject<CMpPowerUpComponent>(object, 700, record, vector3df());
    h.MoveTo(3, vector3df(5.0f, 0.0f, 0.0f));
    object->Update(50);
    EXPECT_FALSE(object->IsEnabled());
    EXPECT_EQ(1, h.Commands(MP_MESSAGE_CONSUME_POWERUP));
    EXPECT_EQ(0, h.mp.GetMatchObjects().GetPendingRespawns());
    h.clock.Advance(1000000);
    h.mp.MP_UpdateMpPowerUps();
    EXPECT_FALSE(object->IsEnabled());
}

TEST(MpMatchObjects, GameModeTable)
{
    CComponentMPGameMode r;
    r.m_optFreeForAll = true;  // b0
    r.m_optTeam = false;       // b1
    r.m_optCaptureFlag = true; // b2
    r.m_optFreeze = false;     // b3
    r.m_flag5 = true;          // b4: never read
    r.m_freeForAll = false;    // b5
    r.m_team = true;           // b6
    r.m_captureFlag = false;   // b7
    r.m_freeze = true;         // b8
    struct SCase
    {
        bool local, flag, freeze, team, fourth, shown;
    };
    const SCase cases[] = {
        {true, false, false, false, false, true},  {true, false, false, true, false, false},
        {true, true, false, true, false, true},    {true, false, true, true, false, false},
        {false, false, false, false, false, false}, {false, false, false, true, false, true},
        {false, true, false, true, false, false},  {false, false, true, true, false, true},
        {true, true, false, true, true, false},    {false, false, true, false, true, false},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.shown, CMpGameModeComponent::IsShown(r, c.local, c.flag, c.freeze, c.team, c.fourth))
            << c.local << c.flag << c.freeze << c.team << c.fourth;

    SMatchHost h(1);
    std::unique_ptr<CGameObject> object;
    h.AddObject<CMpGameModeComponent>(object, 800, r, vector3df());
    EXPECT_FALSE(object->IsEnabled()) << "a local team game reads b1";
}

// --- Remote player ---

namespace {

// Player 1 of the match host shown as a remote player with two weapons: a single one (type
// 2001, anims 10 to 14) and a dual one (type 2002, anims 20 to 24), each hand with a flash.
struct SRemoteMatch : SMatchHost
{
    SRemoteMatch()
    {
        flashRecord.m_muzzleTime = 50;
        remote = new RemotePlayerComponent(players[1].get());
        players[1]->AddComponent(remote);
        mp.SetPlayerObject(1, players[1].get());
        for (int w = 0; w < 2; ++w) {
            RemotePlayerComponent::TWeapon weapon;
            weapon.weaponType = 2001 + w;
            weapon.object = &models[w][0];
            weapon.component = MakeHand(w, 0);
            if (w == 1) {
                weapon.second = &models[w][1];
                weapon.secondComponent = MakeHand(w, 1);
            }
            for (int a = 0; a < RemotePlayerComponent::ANIM_COUNT; ++a)
                weapon.anims[a] = 10 * (w + 1) + a;
            weapon.fireSounds = {"shot_a.wav", "shot_b.wav"};
            weapon.loopSound = "loop.wav";
            remote->AddWeapon(weapon);
        }
        remote->SetCurrentWeapon(2001);
    }
    RemoteWeaponComponent* MakeHand(int w, int hand)
    {
        hands[w][hand].reset(new RemoteWeaponComponent(&models[w][hand]));
        RemoteWeaponComponent* c = hands[w][hand].get();
        c->SetTemplate(&flashRecord);
        c->Load(nullptr);
        c->SetMuzzleObject(&flashes[w][hand]);
        c->SetMaxRechargeAmo(30);
        c->SetInitialAmo(100);
        c->Init();
        return c;
    }
    CComponentRemoteWeapon flashRecord;
    CGameObject models[2][2];
    CGameObject flashes[2][2];
    std::unique_ptr<RemoteWeaponComponent> hands[2][2];
    RemotePlayerComponent* remote = nullptr;
};

} // namespace

TEST(MpRemotePlayer, MoveAnimationByDirection)
{
    SRemoteMatch h;
    CGameObject& o = *h.players[1];
    o.SetPosition(vector3df(0.0f, 0.0f, 0.0f));
    struct SCase
    {
        vector3df to;
        int anim;
    };
    // The object faces +Y; side A when d_y f_x - d_x f_y >= 0.
    const SCase cases[] = {
        {vector3df(0.0f, 2.0f, 0.0f), RemotePlayerComponent::ANIM_FORWARD},
        {vector3df(0.0f, -2.0f, 0.0f), RemotePlayerComponent::ANIM_BACKWARD},
        {vector3df(-2.0f, 0.0f, 0.0f), RemotePlayerComponent::ANIM_SIDE_A},
        {vector3df(2.0f, 0.0f, 0.0f), RemotePlayerComponent::ANIM_SIDE_B},
        {vector3df(2.0f, 0.2f, 0.0f), RemotePlayerComponent::ANIM_FORWARD},
        {vector3df(2.0f, 0.17f, 0.0f), RemotePlayerComponent::ANIM_SIDE_B},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.anim, h.remote->MoveAnimFor(c.to)) << c.to.X << "," << c.to.Y;
    h.remote->MoveTo(vector3df(0.0f, 2.0f, 0.0f));
    EXPECT_EQ(11, h.remote->GetCurrentAnim()) << "the current weapon's forward animation";
    EXPECT_EQ(vector3df(0.0f, 2.0f, 0.0f), o.GetPosition());
}

TEST(MpRemotePlayer, DualWeaponAlternatesFlashesAndSpendsFromTheFirstHand)
{
    SRemoteMatch h;
    h.remote->SetCurrentWeapon(2002);
    const RemotePlayerComponent::TWeapon& w = *h.remote->GetWeapon(1);
    EXPECT_TRUE(h.models[1][0].IsVisible());
    EXPECT_FALSE(h.models[0][0].IsVisible()) << "the previous weapon is hidden";
    std::vector<int> flashed;
    for (int shot = 0; shot < 4; ++shot) {
        h.remote->Fire(0, 10);
        flashed.push_back(h.flashes[1][0].IsVisible() ? 0 : 1);
        EXPECT_NE(h.flashes[1][0].IsVisible(), h.flashes[1][1].IsVisible()) << shot;
        w.component->StopMuzzleEffect();
        w.secondComponent->StopMuzzleEffect();
    }
    EXPECT_EQ((std::vector<int>{0, 1, 0, 1}), flashed);
    EXPECT_EQ(26, w.component->GetAmmo());
    EXPECT_EQ(30, w.secondComponent->GetAmmo());
}

TEST(MpRemotePlayer, FireSoundsReloadAndLookups)
{
    SRemoteMatch h;
    for (int shot = 0; shot < 5; ++shot)
        h.remote->Fire(0, 2);
    // Shots 1, 3 and 5 start a run of two: the loop once (then playing), the list in turn.
    EXPECT_EQ((std::vector<std::string>{"loop.wav@5000", "shot_a.wav@5000", "shot_b.wav@5000", "shot_a.wav@5000"}),
              h.presenter.sounds);
    EXPECT_EQ(1, h.remote->GetFireCount());
    EXPECT_EQ(25, h.remote->GetAmmo(0));

    h.remote->Reload(2001);
    EXPECT_EQ(30, h.remote->GetAmmo(0)) << "entry 0 reloads too";
    EXPECT_EQ(65, h.remote->GetTotalAmmo(0));
    EXPECT_EQ((std::vector<std::string>{"loop.wav/300"}), h.presenter.stopped);
    EXPECT_EQ(0, h.remote->GetFireCount());

    h.remote->SetCurrentWeapon(4444);
    EXPECT_EQ(2001, h.remote->GetCurrentWeaponType()) << "an unknown type keeps the current weapon";
    EXPECT_EQ(-1, h.remote->GetWeaponIndexByType(4444));
    EXPECT_EQ(-1, h.remote->GetWeaponTypeByIndex(2));
    EXPECT_EQ(nullptr, h.remote->GetWeaponComponent(-1));
    EXPECT_EQ(0, h.remote->AddToTotalAmmo(10, 4444));
    EXPECT_EQ(10, h.remote->AddToTotalAmmo(10, 2001));
    EXPECT_FALSE(h.remote->GetWeaponAvailable(1));
    h.remote->SetWeaponAvailable(2002);
    EXPECT_TRUE(h.remote->GetWeaponAvailable(1));
    h.remote->SetSkin(3);
    h.remote->SetSkin(-1);
    h.remote->SetSkin(256);
    EXPECT_EQ(3, h.remote->GetSkin()) << "skins outside the list are ignored";
}

// On the host, what a client says of its player and where the host draws that player are two
// histories: the samples go to the received one, in the client's time; the shown one holds
// only the drawn positions, one per frame in the host's match time and in time order, since
// the host rewinds hits and relays the player by it. The client's clock may run ahead of the
// host's: its samples must not reach the shown history and put it out of order.
TEST(MpRemotePlayer, TheHostKeepsAClientsSamplesApartFromWhereItDrawsThatPlayer)
{
    SRemoteMatch h;
    h.mp.GetLevelBox().Set(vector3df(-20000, -20000, -20000), vector3df(20000, 20000, 20000));
    MpPlayer& p = *h.mp.GetPlayer(1);
    std::vector<std::int32_t> frameTimes;
    for (int frame = 0; frame < 30; ++frame) {
        h.clock.Advance(33);
        if (frame % 2 == 0) {
            MpPositions m;
            m.time = h.mp.GetMatchTime() + 40;  // a client clock 40 ms ahead
            m.player = 1;
            m.position = h.mp.GetLevelBox().ToShort(vector3df(11000.0f + 10.0f * float(frame), 0.0f, 0.0f));
            const std::vector<std::uint8_t> datagram = MpEncodeAlone(m);
            h.mp.MP_HandlePositionMessage(datagram.data() + GenericDataPacket::HEADER_SIZE,
                                          std::uint32_t(datagram.size() - GenericDataPacket::HEADER_SIZE));
        }
        h.remote->Update(33);
        frameTimes.push_back(h.mp.GetMatchTime());
    }
    EXPECT_EQ(15u, p.m_received.size());
    ASSERT_EQ(30u, p.m_ownHistory.size()) << "one drawn position a frame, no sample among them";
    for (std::size_t i = 0; i < p.m_ownHistory.size(); ++i)
        EXPECT_EQ(frameTimes[i], p.m_ownHistory[i].time) << "entry " << i;
    EXPECT_EQ(h.players[1]->GetPosition(), p.m_ownHistory.back().Position()) << "the newest is where it is drawn";

    // Two frames in one ms, or a clock that starts again, leave the history in order.
    h.remote->Update(0);
    const std::int32_t newest = p.m_ownHistory.back().time;
    h.mp.m_matchStartTime += 500;
    h.remote->Update(33);
    for (std::size_t i = 1; i < p.m_ownHistory.size(); ++i)
        ASSERT_LE(p.m_ownHistory[i - 1].time, p.m_ownHistory[i].time) << "entry " << i;
    EXPECT_EQ(newest - 500, p.m_ownHistory.back().time);
}

// A player walking slowly (a third of a unit a frame) and stopping is drawn each frame where
// the shown history says it stands, which is where the host rewinds hits to: a body that only
// moved on steps of more than a unit stood up to a unit short of that place, and shots aimed
// at it were judged beside it.
TEST(MpRemotePlayer, ABodyWalkingShortStepsIsDrawnWhereItsShownHistorySaysItStands)
{
    SRemoteMatch h;
    h.mp.GetLevelBox().Set(vector3df(-100, -100, -100), vector3df(100, 100, 100));
    MpPlayer& p = *h.mp.GetPlayer(1);
    h.players[1]->SetPosition(vector3df(10.0f, 0.0f, 0.0f));
    for (int frame = 0; frame < 60; ++frame) {
        h.clock.Advance(33);
        MpPositions m;
        m.time = h.mp.GetMatchTime();
        m.player = 1;
        m.position = h.mp.GetLevelBox().ToShort(vector3df(10.0f + 0.3f * float(std::min(frame, 20)), 0.0f, 0.0f));
        const std::vector<std::uint8_t> datagram = MpEncodeAlone(m);
        h.mp.MP_HandlePositionMessage(datagram.data() + GenericDataPacket::HEADER_SIZE,
                                      std::uint32_t(datagram.size() - GenericDataPacket::HEADER_SIZE));
        h.remote->Update(33);
        ASSERT_FALSE(p.m_ownHistory.empty());
        EXPECT_LT(h.players[1]->GetPosition().getDistanceFrom(p.m_ownHistory.back().Position()), 0.01f) << "frame " << frame;
    }
    EXPECT_NEAR(16.0f, h.players[1]->GetPosition().X, 0.01f) << "it stands where it stopped";
}

TEST(MpRemotePlayer, UpdateKeepsTheShownHistoryShortAndRespawnEmptiesIt)
{
    SRemoteMatch h;
    MpPlayer& p = *h.mp.GetPlayer(1);
    for (int frame = 0; frame < 80; ++frame) {
        h.clock.Advance(50);
        h.remote->Update(50);
        ASSERT_LT(int(p.m_ownHistory.size()), RemotePlayerComponent::MAX_SHOWN_HISTORY);
    }
    EXPECT_EQ(63u, p.m_ownHistory.size());
    p.m_spawnPoint = 4;
    p.m_received.push_back({1.0f, 2.0f, 3.0f, 10});
    h.remote->Respawn();
    EXPECT_TRUE(p.m_ownHistory.empty());
    EXPECT_TRUE(p.m_received.empty());
    EXPECT_EQ(vector3df(400.0f, 0.0f, 0.0f), h.players[1]->GetPosition()) << "placed on spawn point 4";
    EXPECT_EQ(vector3df(400.0f, 0.0f, 0.0f), p.m_respawnPosition);
    p.m_spawnPoint = -1;
    h.players[1]->SetPosition(vector3df(7.0f, 0.0f, 0.0f));
    EXPECT_FALSE(h.remote->SpawnPlayer()) << "no spawn point: stays";
    EXPECT_EQ(vector3df(7.0f, 0.0f, 0.0f), h.players[1]->GetPosition());
}

TEST(MpRemotePlayer, RegenerationPerkHealsWhileAlive)
{
    SRemoteMatch h;
    MpPlayer& p = *h.mp.GetPlayer(1);
    p.m_health = 50.0f;
    h.remote->Update(1000);
    EXPECT_EQ(50.0f, p.m_health) << "without perk 6";
    h.Perks(1)->SetPerk(6, true);
    h.remote->Update(1000);
    EXPECT_FLOAT_EQ(60.0f, p.m_health) << "10 % of 100 per second";
    p.m_dead = true;
    h.remote->Update(1000);
    EXPECT_FLOAT_EQ(60.0f, p.m_health) << "the dead do not heal";
}

TEST(MpMatchObjects, JoiningSnapshotPlacesFlagsAndDressesRemotePlayers)
{
    SFlagMatch h;
    const vantry::core::vector3df lo(-10000.0f, -1000.0f, -10000.0f), hi(20000.0f, 1000.0f, 10000.0f);
    h.mp.GetLevelBox().Set(lo, hi);
    h.MoveTo(1, vector3df(10.0f, 0.0f, 0.0f));
    h.Frame();
    ASSERT_EQ(501, h.mp.GetPlayer(1)->m_carriedFlag);
    h.flagObjects[1]->SetPosition(vector3df(3000.0f, 0.0f, 0.0f));
    MpPlayersSnapshotLow snapshot = h.mp.MP_MakeSnapshotLow();
    EXPECT_EQ(501, snapshot.flagIds[0]);
    EXPECT_EQ(502, snapshot.flagIds[1]);
    snapshot.players[1].weapon = 2002;
    snapshot.players[1].slot.perk = 6;
    snapshot.players[1].slot.team = 2;
    snapshot.players[0].carriedFlag = 502;  // and the host's own player holds the other flag
    // The joining device's own entry names a perk of its slot other than the one it plays with.
    snapshot.players[2].slot.device = 2;
    snapshot.players[2].slot.playerId = 2;
    snapshot.players[2].slot.perk = 7;

    // A client (player 2) joins: its level has both flags and shows player 1 remotely.
    MpManager client;
    std::unique_ptr<CCapturingComms> c(new CCapturingComms(&client));
    CCapturingComms* comms = c.get();
    comms->StartClient_BT();
    client.AdoptComms(std::move(c));
    client.MP_CreatePlayers();
    client.m_nPlayerIdx = 2;
    client.m_gameDetails.gameMode = 2;
    client.MP_UpdateGameDetails();
    client.GetLevelBox().Set(lo, hi);
    CComponentMPPerks perks = MatchPerksRecord();
    CGameObject shown(301);
    auto* p = new MPPerksComponent(&shown);
    p->SetTemplate(&perks);
    p->Load(nullptr);
    shown.AddComponent(p);
    auto* remote = new RemotePlayerComponent(&shown);
    shown.AddComponent(remote);
    RemotePlayerComponent::TWeapon weapon;
    for (int type : {2001, 2002}) {
        weapon.weaponType = type;
        remote->AddWeapon(weapon);
    }
    client.SetPlayerObject(1, &shown);
    // This device's own player, playing with perk 3.
    CGameObject own(302);
    auto* ownPerks = new MPPerksComponent(&own);
    ownPerks->SetTemplate(&perks);
    ownPerks->Load(nullptr);
    own.AddComponent(ownPerks);
    ownPerks->SetPerk(3, true);
    client.SetPlayerObject(2, &own);
    CComponentFlag records[2];
    std::unique_ptr<CGameObject> flags[2];
    CFlagComponent* flag[2] = {nullptr, nullptr};
    for (int t = 0; t < 2; ++t) {
        records[t].m_team = t + 1;
        flags[t].reset(new CGameObject(501 + t));
        flags[t]->SetPosition(h.home[t]);
        flag[t] = new CFlagComponent(flags[t].get());
        flag[t]->SetManager(&client);
        flag[t]->SetTemplate(&records[t]);
        flag[t]->Load(nullptr);
        flags[t]->AddComponent(flag[t]);
        flag[t]->Init();
    }
    const std::vector<std::uint8_t> datagram = MpEncodeAlone(snapshot);
    ASSERT_TRUE(comms->QueuePut(datagram.data() + 13, std::uint32_t(datagram.size() - 13), 0));
    client.MP_HandleIncomingMessages();
    EXPECT_EQ(1, client.GetAppliedMessages(MP_MESSAGE_PLAYERS_SNAPSHOT_LOW));
    EXPECT_EQ(501, client.GetPlayer(1)->m_carriedFlag);
    EXPECT_EQ(1, flag[0]->GetCarrier());
    EXPECT_EQ(flags[0].get(), remote->GetCarriedFlag()) << "hung on the carrier's model";
    EXPECT_TRUE(flags[0]->IsEnabled()) << "shown on the carrier's model";
    EXPECT_FALSE(flags[1]->IsEnabled()) << "carried by a player this device draws no body for: hidden";
    EXPECT_EQ(0, flag[1]->GetCarrier());
    EXPECT_NEAR(3000.0f, flags[1]->GetPosition().X, 1.0f) << "the free flag where the host has it";
    EXPECT_EQ(2002, remote->GetCurrentWeaponType());
    EXPECT_TRUE(client.GetPlayer(1)->GetPerks()->IsPerkActive(6));
    // Dressed in its team's skin: the body, the slot and the record, which the level reads
    // when it dresses the player again.
    const int dressed = client.MP_SkinForTeam(snapshot.players[1].slot.team, snapshot.players[1].slot.skin);
    ASSERT_GT(dressed, 0) << "a team's skin, not the record's first one";
    EXPECT_EQ(dressed, remote->GetSkin());
    EXPECT_EQ(dressed, client.GetSlot(1).skin);
    EXPECT_EQ(dressed, client.GetPlayer(1)->m_skin);
    EXPECT_TRUE(ownPerks->IsPerkActive(3)) << "this device's own player keeps the perk it plays with";
    EXPECT_FALSE(ownPerks->IsPerkActive(7));
    client.SetPlayerObject(2, nullptr);
    client.SetPlayerObject(1, nullptr);
    for (auto& f : flags)
        f.reset();
}

// A client that finishes loading after the host changed its weapon asks for the joining
// snapshot, and draws the host holding the weapon it holds: the host's own player keeps its
// weapon in its weapon manager, not in a remote-player component.
TEST(MpMatchObjects, TheJoiningSnapshotShowsTheWeaponTheHostsPlayerHolds)
{
    auto weaponRecord = [] {
        auto r = std::make_shared<CComponentWeapon>();
        r->m_usesSlot = true;
        r->m_canBeChanged = true;
        r->m_clipSize = 10;
        r->m_maxAmmo = 50;
        r->m_pelletCount = 1;
        r->m_fireModes.resize(1);
        r->m_fireModes[0].m_projectileId = -1;
        return r;
    };
    auto arsenal = std::make_shared<CComponentWeaponManager>();
    arsenal->m_aimAssistLevels.resize(3);
    arsenal->m_slotCount = 2;
    arsenal->m_weapons = {{2001, true, true}, {2002, true, false}};
    const std::vector<unsigned char> bytes = golfile::WriteLibrary({
        {2001, "gun", {}, {{58, true, weaponRecord()}}},
        {2002, "rifle", {}, {{58, true, weaponRecord()}}},
        {CWeaponManager::RECORD_OBJECT, "weapons", {}, {{57, true, arsenal}}},
        {CWeaponManager::RECORD_OBJECT_MP, "match weapons", {}, {{57, true, arsenal}}},
    });
    CGameObjectManager library(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    SetCombatObjectManager(&library);
    {
        SMatchHost h;
        // The host's own player, armed from the library; it changed to its second weapon.
        CGameObject& own = *h.players[0];
        own.AddComponent(new CPlayerBaseComponent(&own));
        auto* pc = new PlayerComponent(&own);
        own.AddComponent(pc);
        CWeaponManager* weapons = pc->GetWeaponManager();
        ASSERT_EQ(2001, weapons->GetCurrentWeaponType());
        weapons->ForceChangeWeapon(weapons->GetWeaponIndexById(2002));
        ASSERT_EQ(2002, weapons->GetCurrentWeaponType());

        // The client (player 1, device 1) draws the host with both weapons, the first in hand.
        MpManager client;
        std::unique_ptr<CCapturingComms> c(new CCapturingComms(&client));
        CCapturingComms* clientComms = c.get();
        clientComms->StartClient_BT();
        client.AdoptComms(std::move(c));
        client.MP_CreatePlayers();
        client.m_nPlayerIdx = 1;
        for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
            client.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
        CGameObject host(300);
        auto* remote = new RemotePlayerComponent(&host);
        host.AddComponent(remote);
        RemotePlayerComponent::TWeapon weapon;
        for (int type : {2001, 2002}) {
            weapon.weaponType = type;
            remote->AddWeapon(weapon);
        }
        remote->SetCurrentWeapon(2001);
        client.SetPlayerObject(0, &host);

        // Its request reaches the host, and the host's answer reaches it.
        const std::vector<std::uint8_t> request = MpEncodeAlone(MpRequestSnapshot());
        ASSERT_TRUE(h.mp.GetComms()->QueuePut(request.data() + 13, std::uint32_t(request.size() - 13), 1));
        h.mp.MP_HandleIncomingMessages();
        const GenericDataPacket& answer = *h.mp.GetForwardedPacket(1);
        int snapshots = 0;
        for (int at = GenericDataPacket::HEADER_SIZE; at < answer.getPosition();) {
            const std::uint8_t* m = answer.getMessageBody() + at;
            snapshots += m[0] == MP_MESSAGE_PLAYERS_SNAPSHOT_LOW ? 1 : 0;
            ASSERT_TRUE(clientComms->QueuePut(m, MP_MESSAGES_LENGTHS[m[0]], 0));
            at += int(MP_MESSAGES_LENGTHS[m[0]]);
        }
        ASSERT_EQ(1, snapshots);
        client.MP_HandleIncomingMessages();
        EXPECT_EQ(1, client.GetAppliedMessages(MP_MESSAGE_PLAYERS_SNAPSHOT_LOW));
        EXPECT_EQ(2002, remote->GetCurrentWeaponType()) << "the host's player holds its second weapon";
        client.SetPlayerObject(0, nullptr);
    }
    SetCombatObjectManager(nullptr);
}

TEST(MpRemotePlayer, PitchBendsTheUpperBodyByShares)
{
    SRemoteMatch h;
    vantry::scene::CEmptySceneNode* model = new vantry::scene::CEmptySceneNode(1);
    auto addBone = [](vantry::scene::ISceneNode* parent, const char* name) {
        vantry::scene::CEmptySceneNode* bone = new vantry::scene::CEmptySceneNode(1);
        bone->setName(name);
        parent->addChild(bone);
        bone->drop();
        return bone;
    };
    vantry::scene::ISceneNode* spine = addBone(addBone(model, "Bip01"), "Bip01_Spine");
    vantry::scene::ISceneNode* spine1 = addBone(spine, "Bip01_Spine1");
    vantry::scene::ISceneNode* neck = addBone(spine1, "Bip01_Neck");
    vantry::scene::ISceneNode* left = addBone(neck, "Bip01_L_Clavicle");
    vantry::scene::ISceneNode* right = addBone(neck, "Bip01_R_Clavicle");
    h.players[1]->SetSceneNode(model);
    h.remote->SetPitch(30.0f);
    h.remote->BendUpperBody();
    struct SCase
    {
        vantry::scene::ISceneNode* bone;
        float degrees;
    };
    const SCase cases[] = {{spine, 348.0f}, {spine1, 354.0f}, {neck, 354.0f}, {left, 354.0f}, {right, 354.0f}};
    for (const SCase& c : cases) {
        vector3df euler;
        c.bone->getRotation().toEulerDegree(euler);
        EXPECT_NEAR(c.degrees, euler.X, 0.01f) << c.bone->getName();
        EXPECT_NEAR(0.0f, std::fmod(euler.Y + 0.005f, 360.0f), 0.01f) << c.bone->getName();
    }
    h.players[1]->SetSceneNode(nullptr);
    model->drop();
}

TEST(MpRemotePlayer, LaserTargetAimsTheShotOfTheSameBatchOnly)
{
    // A client (player 2) shows player 1 with a laser weapon under a model with a muzzle node.
    MpManager client;
    std::unique_ptr<CCapturingComms> c(new CCapturingComms(&client));
    CCapturingComms* comms = c.get();
    comms->StartClient_BT();
    client.AdoptComms(std::move(c));
    client.MP_CreatePlayers();
    client.m_nPlayerIdx = 2;
    const vector3df lo(-1000.0f, -1000.0f, -1000.0f), hi(1000.0f, 1000.0f, 1000.0f);
    client.GetLevelBox().Set(lo, hi);
    client.GetPlayer(0)->m_objectPosition = vector3df(100.0f, 50.0f, 0.0f);
    CComponentRemoteWeapon laserRecord;
    laserRecord.m_muzzleNode = "muzzle";
    RemoteWeaponComponent laser(nullptr);
    laser.SetTemplate(&laserRecord);
    laser.Load(nullptr);
    CGameObject shown(301);
    vantry::scene::CEmptySceneNode* model = new vantry::scene::CEmptySceneNode(1);
    vantry::scene::CEmptySceneNode* muzzle = new vantry::scene::CEmptySceneNode(1);
    muzzle->setName("muzzle");
    model->addChild(muzzle);
    muzzle->drop();
    shown.SetSceneNode(model);
    auto* remote = new RemotePlayerComponent(&shown);
    shown.AddComponent(remote);
    RemotePlayerComponent::TWeapon weapon;
    weapon.weaponType = RemotePlayerComponent::LASER_WEAPON;
    weapon.component = &laser;
    remote->AddWeapon(weapon);
    remote->SetCurrentWeapon(RemotePlayerComponent::LASER_WEAPON);
    client.SetPlayerObject(1, &shown);
    remote->Update(50);
    ASSERT_NE(nullptr, remote->GetLaserRay()) << "made once a laser weapon and a model exist";
    EXPECT_FALSE(remote->GetLaserRay()->isVisible());

    MpLaserTarget target;
    target.shooter = 1;
    target.target = 0;
    MpLaunchBullet shot;
    shot.shooter = 1;
    shot.weapon = RemotePlayerComponent::LASER_WEAPON;
    shot.start = client.GetLevelBox().ToShort(vector3df(0.0f, 0.0f, 0.0f));
    shot.dir[0] = MpDirectionToShort(1.0f);
    shot.dir[1] = MpDirectionToShort(0.0f);
    shot.dir[2] = MpDirectionToShort(0.0f);
    auto feed = [&](const std::vector<std::vector<std::uint8_t>>& batch) {
        for (const auto& datagram : batch)
            ASSERT_TRUE(comms->QueuePut(datagram.data() + 13, std::uint32_t(datagram.size() - 13), 0));
        client.MP_HandleIncomingMessages();
    };
    feed({MpEncodeAlone(target), MpEncodeAlone(shot)});
    EXPECT_EQ(vector3df(100.0f, 50.0f, 0.0f), remote->GetLaserTarget()) << "aimed at the announced target";
    EXPECT_TRUE(remote->GetLaserRay()->isVisible());
    remote->Update(50);
    EXPECT_TRUE(remote->GetLaserRay()->isVisible()) << "one frame more";
    remote->Update(50);
    EXPECT_FALSE(remote->GetLaserRay()->isVisible());

    feed({MpEncodeAlone(shot)});
    EXPECT_NEAR(100000.0f, remote->GetLaserTarget().X, 1000.0f) << "the next batch: along the shot";

    // This device's own player aims its own laser: a target naming it as the shooter is not
    // taken, even where the device draws that player with a remote body.
    CGameObject own(302);
    auto* ownRemote = new RemotePlayerComponent(&own);
    own.AddComponent(ownRemote);
    client.SetPlayerObject(2, &own);
    MpLaserTarget mine;
    mine.shooter = 2;
    mine.target = 0;
    feed({MpEncodeAlone(mine)});
    EXPECT_EQ(vector3df(0.0f, 0.0f, 0.0f), ownRemote->GetLaserTarget());
    EXPECT_EQ(0, client.GetDroppedMessages());
    client.SetPlayerObject(2, nullptr);
    client.SetPlayerObject(1, nullptr);
    shown.SetSceneNode(nullptr);
    model->drop();
}

// A received shot fires the shooter's shown weapon; its fire sound plays once per shot of the
// shooter, as on the shooter's own device. A shot of several projectiles arrives as one message
// per projectile: a five-pellet weapon sounds once per five messages, a single-projectile
// weapon (or one the library does not know) on every message.
TEST(MpRemotePlayer, ReceivedShotsSoundOncePerShotOfTheShooter)
{
    const int Shotgun = 2011, Rifle = 2012, Unknown = 2013;
    auto shotgun = std::make_shared<CComponentWeapon>();
    shotgun->m_pelletCount = 5;
    auto rifle = std::make_shared<CComponentWeapon>();
    rifle->m_pelletCount = 1;
    const std::vector<unsigned char> bytes = golfile::WriteLibrary(
        {{Shotgun, "shotgun", {}, {{58, true, shotgun}}}, {Rifle, "rifle", {}, {{58, true, rifle}}}});
    CGameObjectManager library(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    SetCombatObjectManager(&library);
    struct SCase
    {
        int weapon;
        int messages;
        int sounds;
    };
    const SCase cases[] = {
        {Shotgun, 5, 1}, {Shotgun, 6, 2}, {Shotgun, 10, 2}, {Rifle, 3, 3}, {Unknown, 3, 3},
    };
    for (const SCase& c : cases) {
        const std::string row = std::to_string(c.weapon) + " x" + std::to_string(c.messages);
        MpManager client;
        CCapturingComms* comms = StartCapturingClient(client);
        client.MP_CreatePlayers();
        client.m_nPlayerIdx = 2;
        SRecordingPresenter presenter;
        client.SetPresenter(&presenter);
        CComponentRemoteWeapon handRecord;
        RemoteWeaponComponent hand(nullptr);
        hand.SetTemplate(&handRecord);
        hand.Load(nullptr);
        CGameObject shown(301);
        auto* remote = new RemotePlayerComponent(&shown);
        shown.AddComponent(remote);
        RemotePlayerComponent::TWeapon weapon;
        weapon.weaponType = c.weapon;
        weapon.component = &hand;
        weapon.fireSounds = {"shot.wav"};
        remote->AddWeapon(weapon);
        remote->SetCurrentWeapon(c.weapon);
        client.SetPlayerObject(1, &shown);

        MpLaunchBullet shot;
        shot.shooter = 1;
        shot.weapon = std::uint16_t(c.weapon);
        shot.dir[0] = MpDirectionToShort(1.0f);
        shot.dir[1] = MpDirectionToShort(0.0f);
        shot.dir[2] = MpDirectionToShort(0.0f);
        const std::vector<std::uint8_t> datagram = MpEncodeAlone(shot);
        for (int i = 0; i < c.messages; ++i)
            ASSERT_TRUE(comms->QueuePut(datagram.data() + 13, std::uint32_t(datagram.size() - 13), 0)) << row;
        client.MP_HandleIncomingMessages();
        ASSERT_EQ(c.messages, client.GetAppliedMessages(MP_MESSAGE_LAUNCH_BULLET)) << row;
        const int sounds = int(std::count_if(presenter.sounds.begin(), presenter.sounds.end(),
                                             [](const std::string& s) { return s.rfind("shot.wav", 0) == 0; }));
        EXPECT_EQ(c.sounds, sounds) << row;
        client.SetPlayerObject(1, nullptr);
    }
    SetCombatObjectManager(nullptr);
}

namespace {

struct SMinesHeard : IEventRecv
{
    void onEvent(const IEvent* event, const EventManager*) override
    {
        if (event->m_type == EvDetonate::TYPE)
            detonated.push_back(static_cast<const EvDetonate*>(event)->m_playerId);
        else
            removed.push_back(static_cast<const EvRemoveMinesMp*>(event)->m_playerId);
    }
    std::vector<int> detonated, removed;
};

} // namespace

TEST(MpMessages, DamageSparesTheInvulnerableAndMinesHearTheirPlayer)
{
    SMatchHost h;
    MpManager client;
    std::unique_ptr<CCapturingComms> c(new CCapturingComms(&client));
    CCapturingComms* comms = c.get();
    comms->StartClient_BT();
    client.AdoptComms(std::move(c));
    client.MP_CreatePlayers();
    client.m_nPlayerIdx = 2;
    CGameObject body(301);
    auto* health = new CHealthComponent(&body);
    health->SetMaxHealth(100.0f);
    health->ResetComponent();
    body.AddComponent(health);
    auto* perks = new MPPerksComponent(&body);
    perks->SetTemplate(&h.perksRecord);
    perks->Load(nullptr);
    body.AddComponent(perks);
    client.SetPlayerObject(1, &body);
    GlobalEventManager bus;
    SMinesHeard heard;
    bus.attach(EvDetonate::TYPE, &heard);
    bus.attach(EvRemoveMinesMp::TYPE, &heard);
    bus.UpdateEvents(0);

    auto feed = [&](const std::vector<std::uint8_t>& datagram) {
        ASSERT_TRUE(comms->QueuePut(datagram.data() + 13, std::uint32_t(datagram.size() - 13), 0));
        client.MP_HandleIncomingMessages();
    };
    MpDamage damage;
    damage.victim = 1;
    damage.damage = 30;
    perks->SetPerk(1, true);
    perks->StartSpawnInvulnerabilities();
    feed(MpEncodeAlone(damage));
    EXPECT_EQ(100.0f, body.GetHealth()) << "protected after its spawn";
    perks->Update(4000);
    feed(MpEncodeAlone(damage));
    EXPECT_EQ(70.0f, body.GetHealth());
    health->SetInvulnerable(true);
    feed(MpEncodeAlone(damage));
    EXPECT_EQ(70.0f, body.GetHealth());
    // A frozen player: another device's takes the host's damage; this device's own takes none
    // while frozen, and takes it again once freed.
    health->SetInvulnerable(false);
    client.GetPlayer(1)->m_frozen = true;
    feed(MpEncodeAlone(damage));
    EXPECT_EQ(40.0f, body.GetHealth()) << "another device's frozen player";
    client.m_nPlayerIdx = 1;
    feed(MpEncodeAlone(damage));
    EXPECT_EQ(40.0f, body.GetHealth()) << "this device's own frozen player";
    client.GetPlayer(1)->m_frozen = false;
    feed(MpEncodeAlone(damage));
    EXPECT_EQ(10.0f, body.GetHealth()) << "freed";
    client.m_nPlayerIdx = 2;

    MpOnePlayer<MP_MESSAGE_DETONATE_MINE> detonate;
    detonate.player = 1;
    feed(MpEncodeAlone(detonate));
    MpRemoveMines remove;
    remove.player = 3;
    feed(MpEncodeAlone(remove));
    EXPECT_EQ(std::vector<int>{1}, heard.detonated);
    EXPECT_EQ(std::vector<int>{3}, heard.removed);
    bus.detach(EvDetonate::TYPE, &heard);
    bus.detach(EvRemoveMinesMp::TYPE, &heard);
    bus.UpdateEvents(0);
    client.SetPlayerObject(1, nullptr);
}

namespace {

// A player's body of 100 health whose targetable component (on `record`, which the caller
// keeps) shows "sparks" where a hit strikes.
struct SSparkingTarget
{
    CHealthComponent* health;
    CTargetableComponent* target;
};

SSparkingTarget AddSparkingTarget(CGameObject& body, CComponentTargetable& record)
{
    auto* health = new CHealthComponent(&body);
    health->SetMaxHealth(100.0f);
    health->ResetComponent();
    body.AddComponent(health);
    record.m_targetable = true;
    record.m_damageEffect = "sparks";
    auto* target = new CTargetableComponent(&body);
    target->SetTemplate(&record);
    body.AddComponent(target);
    target->Load(nullptr);
    target->Init();
    return {health, target};
}

} // namespace

// A shot that strikes a player under its spawn protection takes nothing from it, but it shows
// where it struck on the receiving device as it does on the host that judged it: the damage
// message of a hit (type 2) starts the victim's hit effect whatever protects its health.
TEST(MpMessages, AHitOnASpawnProtectedPlayerShowsWhereItStruckAndTakesNothing)
{
    // The level's one pool: the "sparks" hit effect.
    const int Sparks = 9301;
    auto sparks = std::make_shared<CComponentBuiltinEffect>();
    sparks->m_effectName = "sparks";
    const std::vector<unsigned char> bytes =
        golfile::WriteLibrary({{Sparks, "sparks", {}, {{0, true, nullptr}, {CEffectComponent::TYPE, true, sparks}}}});
    CGameObjectManager library(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    CComponentLevelPool pools;
    pools.m_pools = {{Sparks, -1, 1, 0}};
    CLevel level;
    level.Create(&pools, &library);

    SMatchHost h;
    MpManager client;
    std::unique_ptr<CCapturingComms> c(new CCapturingComms(&client));
    CCapturingComms* comms = c.get();
    comms->StartClient_BT();
    client.AdoptComms(std::move(c));
    client.MP_CreatePlayers();
    client.m_nPlayerIdx = 2;
    CGameObject body(301);
    CComponentTargetable record;
    CTargetableComponent* target = AddSparkingTarget(body, record).target;
    auto* perks = new MPPerksComponent(&body);
    perks->SetTemplate(&h.perksRecord);
    perks->Load(nullptr);
    body.AddComponent(perks);
    client.SetPlayerObject(1, &body);
    perks->SetPerk(1, true);
    perks->StartSpawnInvulnerabilities();
    ASSERT_TRUE(perks->IsInvulnerabil());
    ASSERT_EQ(-1, target->GetHitEffectCooldown());

    MpDamage damage;
    damage.victim = 1;
    damage.damage = 30;
    damage.strength = 2;
    const std::vector<std::uint8_t> datagram = MpEncodeAlone(damage);
    ASSERT_TRUE(comms->QueuePut(datagram.data() + 13, std::uint32_t(datagram.size() - 13), 0));
    client.MP_HandleIncomingMessages();
    EXPECT_EQ(100.0f, body.GetHealth()) << "the protection keeps its health";
    EXPECT_EQ(CTargetableComponent::HIT_EFFECT_COOLDOWN, target->GetHitEffectCooldown()) << "the hit shows";
    client.SetPlayerObject(1, nullptr);
}

TEST(MpRemotePlayer, LoadBuildsTheWeaponsFromTheLibrary)
{
    // Weapon 2001 (clip 30, reserve cap 200, 50 at start, two shot sounds) shown by remote
    // weapon 3001 with a flash (4001); a second hand (3002) for the dual weapon 2002.
    auto weapon = std::make_shared<CComponentWeapon>();
    weapon->m_clipSize = 30;
    weapon->m_maxAmmo = 200;
    weapon->m_fireModes.resize(1);
    weapon->m_fireModes[0].m_initialAmmo = 50;
    weapon->m_fireModes[0].m_shotSounds.resize(2);
    weapon->m_fireModes[0].m_shotSounds[0].m_name = "s1.wav";
    weapon->m_fireModes[0].m_shotSounds[1].m_name = "s2.wav";
    weapon->m_fireModes[0].m_fireLoopSound = "loop.wav";
    auto flash = std::make_shared<CComponentRemoteWeapon>();
    flash->m_muzzleObjectId = 4001;
    flash->m_muzzleTime = 40;
    auto remoteRecord = std::make_shared<CComponentRemotePlayer>();
    remoteRecord->m_weapons.resize(2);
    remoteRecord->m_weapons[0].m_weaponType = 2001;
    remoteRecord->m_weapons[0].m_remoteWeaponId = 3001;
    remoteRecord->m_weapons[0].m_available = true;
    remoteRecord->m_weapons[1].m_weaponType = 2002;
    remoteRecord->m_weapons[1].m_remoteWeaponId = 3001;
    remoteRecord->m_weapons[1].m_secondWeaponId = 3002;
    remoteRecord->m_weapons[1].m_secondAttachNode = "left";
    const std::vector<unsigned char> bytes = golfile::WriteLibrary({
        {2001, "gun", {}, {{58, true, weapon}}},
        {2002, "dual", {}, {{58, true, weapon}}},
        {3001, "shown gun", {}, {{33, true, flash}}},
        {3002, "left gun", {}, {{33, true, flash}}},
        {4001, "flash", {}, {}},
        {1002, "remote player", {}, {{34, true, remoteRecord}}},
    });
    CGameObjectManager library(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    SetCombatObjectManager(&library);
    std::unique_ptr<CGameObject> shownObject(library.CreateObjectFromLibrary(1002, nullptr));
    CGameObject* shown = shownObject.get();
    ASSERT_NE(nullptr, shown);
    auto* remote = dynamic_cast<RemotePlayerComponent*>(shown->GetComponent(RemotePlayerComponent::TYPE));
    ASSERT_NE(nullptr, remote);
    ASSERT_EQ(2, remote->GetWeaponCount());
    EXPECT_EQ(2001, remote->GetWeaponTypeByIndex(0));
    EXPECT_TRUE(remote->GetWeaponAvailable(0));
    EXPECT_FALSE(remote->GetWeaponAvailable(1));
    const RemotePlayerComponent::TWeapon& gun = *remote->GetWeapon(0);
    ASSERT_NE(nullptr, gun.component);
    EXPECT_EQ(30, gun.component->GetAmmo());
    EXPECT_EQ(20, gun.component->GetTotalAmmo());
    EXPECT_EQ(200, gun.component->GetMaxAmo());
    EXPECT_NE(nullptr, gun.component->GetMuzzleObject());
    EXPECT_EQ((std::vector<std::string>{"s1.wav", "s2.wav"}), gun.fireSounds);
    EXPECT_EQ("loop.wav", gun.loopSound);
    EXPECT_FALSE(gun.object->IsVisible()) << "hidden until chosen";
    EXPECT_EQ(nullptr, gun.second);
    const RemotePlayerComponent::TWeapon& dual = *remote->GetWeapon(1);
    ASSERT_NE(nullptr, dual.secondComponent);
    EXPECT_FALSE(dual.second->IsVisible());
    remote->SetCurrentWeapon(2002);
    EXPECT_TRUE(dual.object->IsVisible());
    EXPECT_TRUE(dual.second->IsVisible());
    SetCombatObjectManager(nullptr);
}

namespace {

// A level of two zones side by side: below x = 50 zone 1, from there on zone 2.
struct STwoZoneLevel : IMpMatchLevel
{
    CGameObject* TakePoolElement(int) override { return nullptr; }
    CGameObject* FindObject(int) override { return nullptr; }
    void FlashScreen(int) override {}
    bool CastRay(const vector3df&, const vector3df&, vector3df&) override { return false; }
    void PutInZone(CGameObject* object, CZone* zone) override { object->ChangeZone(zone); }
    CZone* ZoneAt(const vector3df& p) override { return p.X < 50.0f ? &nearZone : &farZone; }
    CZone nearZone{1}, farZone{2};
};

} // namespace

// A remote player that died on the host comes back whole: alive at full health (else no shot
// hits it again and no second kill follows), holding a weapon (else it never moves with its
// positions: a weapon change its device sent before this one joined is never heard again), in
// the zone of its spawn point and then of each place it moves to, which it keeps awake (a zone
// updates, draws and hit-tests its objects only while active).
// A player leaving the match sets its body back as a respawn does, but with no spawn point
// named the body stays where it is and nothing is logged (a client's log had a "no spawn
// point" line for every player removed).
TEST(MpRemotePlayer, ABodySetBackWithoutASpawnPointStaysWhereItIsUntold)
{
    SMatchHost h;
    STwoZoneLevel level;
    MpLevelEffects::SetLevel(&level);
    CGameObject body(310);
    auto* remote = new RemotePlayerComponent(&body);
    body.AddComponent(remote);
    h.mp.SetPlayerObject(1, &body);
    MpPlayer& p = *h.mp.GetPlayer(1);
    p.m_spawnPoint = 1;
    remote->Respawn();
    ASSERT_EQ(vector3df(100.0f, 0.0f, 0.0f), body.GetPosition());
    body.SetPosition(vector3df(30.0f, 0.0f, 0.0f));

    vantry::test::CCapturingLogger logged;
    h.mp.MP_RemoveGamePlayer(1);
    const std::string removed = logged.text();
    EXPECT_EQ(-1, p.m_spawnPoint);
    EXPECT_EQ(vector3df(30.0f, 0.0f, 0.0f), body.GetPosition()) << "no spawn point named: it stays";
    EXPECT_EQ(std::string::npos, removed.find("SPANW")) << removed;
    EXPECT_EQ(std::string::npos, removed.find("spawn point")) << removed;

    body.KeepCrtZoneActive(false);
    body.SetZone(nullptr);
    h.mp.SetPlayerObject(1, nullptr);
    MpLevelEffects::SetLevel(nullptr);
}

TEST(MpRemotePlayer, ARespawnComesBackWholeArmedAndInItsZone)
{
    SMatchHost h;
    STwoZoneLevel level;
    MpLevelEffects::SetLevel(&level);
    CGameObject body(310);
    auto* health = new CHealthComponent(&body);
    health->SetMaxHealth(100.0f);
    health->ResetComponent();
    body.AddComponent(health);
    auto* remote = new RemotePlayerComponent(&body);
    body.AddComponent(remote);
    h.mp.SetPlayerObject(1, &body);
    for (int type : {2001, 2002}) {
        RemotePlayerComponent::TWeapon weapon;
        weapon.weaponType = type;
        weapon.available = type == 2002;
        remote->AddWeapon(weapon);
    }
    MpPlayer& p = *h.mp.GetPlayer(1);
    p.m_spawnPoint = 1;  // at (100, 0, 0): the far zone
    health->SetHealth(-8.0f);
    ASSERT_TRUE(body.IsDead());

    remote->Respawn();
    EXPECT_FALSE(body.IsDead());
    EXPECT_EQ(100.0f, body.GetHealth());
    EXPECT_EQ(2002, remote->GetCurrentWeaponType()) << "the first available entry";
    EXPECT_EQ(&level.farZone, body.GetZone());
    EXPECT_TRUE(level.farZone.IsActive());
    EXPECT_FALSE(level.nearZone.IsActive());
    EXPECT_EQ(vector3df(100.0f, 0.0f, 0.0f), p.m_objectPosition) << "shown on the spawn point until positions come";

    remote->MoveTo(vector3df(20.0f, 0.0f, 0.0f));
    EXPECT_EQ(&level.nearZone, body.GetZone());
    EXPECT_TRUE(level.nearZone.IsActive());
    EXPECT_FALSE(level.farZone.IsActive()) << "the zone it left sleeps again";

    remote->SetCurrentWeapon(2001);
    remote->Respawn();
    EXPECT_EQ(2001, remote->GetCurrentWeaponType()) << "the weapon its device named is kept";

    body.KeepCrtZoneActive(false);
    body.SetZone(nullptr);
    h.mp.SetPlayerObject(1, nullptr);
    MpLevelEffects::SetLevel(nullptr);
}

// The match messages that act on the level's objects, fed to a client's handler over a level of
// the test's own: a remote shot launches a projectile of its weapon's pool (caught up by its
// lateness within the shooter's delay), a grenade is replayed from its pool, a flash-bang
// flashes only the local player's screen, a trap's object is found, pick-ups come and go, the remote laser stops at
// the level's collision, and a remote player hangs the pooled power effect under its hand.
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
        // Launchers of the same rockets whose records give a short range and none.
        auto shortRange = std::make_shared<CComponentWeapon>(*weapon);
        shortRange->m_maxRange = 40;
        auto noRange = std::make_shared<CComponentWeapon>(*weapon);
        noRange->m_maxRange = 0;
        bytes = golfile::WriteLibrary({{2001, "launcher", {}, {{58, true, weapon}}},
                                       {2002, "short launcher", {}, {{58, true, shortRange}}},
                                       {2003, "launcher of no range", {}, {{58, true, noRange}}}});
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

// A remote shot flies the range its weapon's record gives, as it does on its shooter's device
// (which launches it with the record's range): a record of no range ends the shot where it starts.
TEST(MpLevelEffects, ARemoteShotFliesTheRangeOfItsWeaponsRecord)
{
    struct SCase
    {
        int weapon;
        float end;  // where the rocket's flight ends, beyond its start
    };
    const SCase cases[] = {{2001, 100.0f}, {2002, 40.0f}, {2003, 0.0f}};
    for (const SCase& k : cases) {
        SEffectsClient c;
        c.Feed(MpEncodeAlone(c.Shot(1, k.weapon, vector3df(0, 0, 0), 10000)));
        ASSERT_TRUE(c.projectile->IsInFlight()) << k.weapon;
        for (int i = 0; i < 4; ++i)
            c.projectile->Update(25);
        EXPECT_NEAR(k.end, c.projectile->GetPosition().X, 1.5f) << k.weapon;
        EXPECT_FLOAT_EQ(k.end == 100.0f ? 3000.0f : k.end, MpLevelEffects::ShotRange(k.weapon)) << k.weapon;
    }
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

// A bullet, a ray or a rail is not advanced by a remote shot's lateness: only a flying projectile
// (a rocket) catches up with the time its shot took to arrive.
TEST(MpLevelEffects, OnlyAFlyingProjectileCatchesUpALateShot)
{
    struct SCase
    {
        const char* kind;
        bool CComponentProjectile::*flag;
    };
    const SCase cases[] = {{"bullet", &CComponentProjectile::m_bullet},
                           {"ray", &CComponentProjectile::m_ray},
                           {"rail", &CComponentProjectile::m_railgun}};
    // Where the projectile is and how much of its flight is left after a few updates of no
    // time, for a shot of that lateness.
    auto flight = [](bool CComponentProjectile::*flag, int late) {
        SEffectsClient c;
        c.rocketRecord.*flag = true;
        c.mp.GetPlayer(1)->m_renderDelay = 200;
        c.Feed(MpEncodeAlone(c.Shot(1, 2001, vector3df(0, 0, 0), 10000 - late)));
        for (int i = 0; i < 4; ++i)
            c.projectile->Update(0);
        std::ostringstream o;
        o << int(c.projectile->GetPosition().X) << ' ' << c.projectile->GetLifeLeft() << ' '
          << c.projectile->GetRailTimeLeft();
        return o.str();
    };
    for (const SCase& k : cases)
        EXPECT_EQ(flight(k.flag, 0), flight(k.flag, 50)) << k.kind << ": 50 ms late flies as one on time";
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

// A shot's or a throw's pool element that is no projectile or grenade launches nothing and goes
// back to its pool rather than staying taken for the rest of the match.
TEST(MpLevelEffects, APoolElementThatIsNoProjectileOrGrenadeGoesBackToItsPool)
{
    struct SPool : CGmObjPool
    {
        void FreeElement(CGameObject* object) override { returned.push_back(object); }
        std::vector<CGameObject*> returned;
    };
    SEffectsClient c;
    SPool pool;
    CGameObject notAProjectile(61), notAGrenade(62);
    for (CGameObject* object : {&notAProjectile, &notAGrenade}) {
        object->m_pool = &pool;
        object->m_inUse = true;
    }
    c.level.pool[5001] = &notAProjectile;
    c.level.pool[6001] = &notAGrenade;
    c.Feed(MpEncodeAlone(c.Shot(1, 2001, vector3df(100, 0, 0), 10000)));
    MpThrowGrenade grenade;
    grenade.thrower = 1;
    grenade.time = 9990;
    grenade.pool = 6001;
    c.Feed(MpEncodeAlone(grenade));
    EXPECT_EQ((std::vector<int>{5001, 6001}), c.level.poolRequests);
    EXPECT_EQ((std::vector<CGameObject*>{&notAProjectile, &notAGrenade}), pool.returned);
    EXPECT_FALSE(c.projectile->IsInFlight()) << "the pool's rocket was not taken";
}

// A weapon a dead player dropped that the host shows gone (taken, or expired) never comes back:
// its object goes back to its pool. A pick-up placed by the level is only hidden, for the host
// to show again.
TEST(MpLevelEffects, ADroppedPickUpShownGoneGoesBackToItsPool)
{
    struct SPool : CGmObjPool
    {
        void FreeElement(CGameObject* object) override { returned.push_back(object); }
        std::vector<CGameObject*> returned;
    };
    SEffectsClient c;
    SPool pool;
    const int Dropped = CPowerUpComponent::FIRST_DROPPED_ID + 1;
    CGameObject dropped(Dropped), placed(90);
    for (CGameObject* object : {&dropped, &placed}) {
        object->AddComponent(new CPowerUpComponent(object));
        object->m_pool = &pool;
        object->m_inUse = true;
        c.level.objects[object->GetID()] = object;
    }
    for (CGameObject* object : {&placed, &dropped}) {
        MpPowerup gone;
        gone.object = object->GetID();
        gone.enabled = 0;
        c.Feed(MpEncodeAlone(gone));
        EXPECT_FALSE(object->IsEnabled()) << object->GetID();
    }
    EXPECT_EQ(std::vector<CGameObject*>{&dropped}, pool.returned);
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

// A replayed throw flies as the thrower's own did: the throw vector the message carries adds its
// push along the direction (the record's throw speed for each unit), and a throw that arrives late
// is flown on by its lateness, held to the thrower's measured delay.
TEST(MpLevelEffects, AReplayedThrowTakesItsThrowVectorAndCatchesUpItsLateness)
{
    struct SCase
    {
        float push;  // throw vector along the direction
        int late;    // ms between the throw and now
        float speed; // units per ms once thrown
        float x;     // where it is along the direction once thrown (from 10)
    };
    // Throw speed 500: 0.5 units per ms, and 0.5 more per unit of push; the delay is 200 ms.
    const SCase cases[] = {{0.0f, 0, 0.5f, 10.0f}, {2.0f, 0, 1.5f, 10.0f}, {0.0f, 50, 0.5f, 35.0f},
                           {0.0f, 500, 0.5f, 110.0f}};
    for (const SCase& k : cases) {
        SEffectsClient c;
        for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
            c.mp.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
        c.mp.MP_ModifyPlayerDetailsWithDevice("one", 1, 1, 0, 0, 0);
        c.mp.GetPlayer(1)->m_renderDelay = 200;
        CGameObject thrower(101);
        c.mp.SetPlayerObject(1, &thrower);
        CComponentGrenade record;
        record.m_fuseTime = 100000;
        record.m_throwSpeed = 500;
        CGameObject thrown(61, 6001);
        auto* grenade = new CGrenadeComponent(&thrown);
        grenade->SetTemplate(&record);
        thrown.AddComponent(grenade);
        grenade->Load(nullptr);
        grenade->Init();
        c.level.pool[6001] = &thrown;

        MpThrowGrenade m;
        m.thrower = 1;
        m.time = c.mp.GetMatchTime() - k.late;
        m.position = c.mp.GetLevelBox().ToShort(vector3df(10, 20, 30));
        m.dir[0] = MpDirectionToShort(1.0f);
        m.dir[1] = MpDirectionToShort(0.0f);
        m.dir[2] = MpDirectionToShort(0.0f);
        m.throwVector[0] = k.push;
        m.pool = 6001;
        c.Feed(MpEncodeAlone(m));
        ASSERT_EQ(CGrenadeComponent::STATE_FLYING, grenade->GetState()) << k.push << ' ' << k.late;
        EXPECT_FLOAT_EQ(k.speed, grenade->GetSpeed()) << "push " << k.push;
        EXPECT_NEAR(k.x, thrown.GetPosition().X, 2.0f) << k.late << " ms late";
        c.mp.SetPlayerObject(1, nullptr);
    }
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

// A dead player's weapon left as a pick-up in a match, over a level of the test's own: the
// host takes the pick-up of the weapon's record from the level's pool, gives it a dropped id,
// lays it on the ground and announces it (type 32); a client that lacks it makes it from the
// same weapon; the first player touching it takes it (type 29), or it goes after 30 s; a
// joining client is told of every pick-up. A remote shot homes on the player it names, and on
// nothing else.
namespace {

// Weapons of the library: 2001 drops the pick-up template 7001, 2002 has no pick-up, 2003's
// pick-up template (7003) holds objects that are no pick-ups. Shots of 2001 fly as template 5001.
const int DropGun = 2001, DropNone = 2002, DropBroken = 2003;

// A level with pools by template, objects by id and the ground at z = 0.
struct SDropLevel : IMpMatchLevel
{
    CGameObject* TakePoolElement(int templateId) override
    {
        std::vector<CGameObject*>& free = pool[templateId];
        if (free.empty())
            return nullptr;
        CGameObject* o = free.front();
        free.erase(free.begin());
        return o;
    }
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
        if (!(from.Z >= 0.0f && to.Z < 0.0f))
            return false;
        hit = from + (to - from) * (from.Z / (from.Z - to.Z));
        return true;
    }
    std::vector<CGameObject*> PickUps() override { return placed; }
    void PutInZone(CGameObject* object, CZone* zone) override
    {
        placed.push_back(object);
        zones.push_back(zone);
    }

    std::map<int, std::vector<CGameObject*>> pool;
    std::vector<CGameObject*> placed;
    std::vector<CZone*> zones;  // the zone each placed object was put in
};

// One device of a match of players 0 to 2 (the host is 0) over that level and library. Player
// objects stand far apart; on the host player 1 is a remote player holding weapon 2001.
struct SDropMatch
{
    explicit SDropMatch(bool host, int localId)
    {
        auto gun = std::make_shared<CComponentWeapon>();
        gun->m_maxRange = 3000;
        gun->m_powerUpId = 7001;
        gun->m_fireModes.resize(1);
        gun->m_fireModes[0].m_projectileId = 5001;
        auto none = std::make_shared<CComponentWeapon>();
        auto broken = std::make_shared<CComponentWeapon>();
        broken->m_powerUpId = 7003;
        bytes = golfile::WriteLibrary({{DropGun, "gun", {}, {{58, true, gun}}},
                                       {DropNone, "fists", {}, {{58, true, none}}},
                                       {DropBroken, "broken", {}, {{58, true, broken}}}});
        library.reset(new CGameObjectManager(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr));
        SetCombatObjectManager(library.get());
        MpLevelEffects::SetLevel(&level);

        std::unique_ptr<CCapturingComms> c(new CCapturingComms(&mp));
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
        for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
            mp.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
        for (int id = 0; id < 3; ++id) {
            mp.MP_ModifyPlayerDetailsWithDevice("p", id, id, 0, 0, 0);
            players[id].reset(new CGameObject(100 + id));
            players[id]->m_bodyRadius = 1.0f;
            players[id]->SetPosition(vector3df(1000.0f * float(id + 1), 0.0f, 0.0f));
            if (id != localId) {
                remotes[id] = new RemotePlayerComponent(players[id].get());
                players[id]->AddComponent(remotes[id]);
                RemotePlayerComponent::TWeapon weapon;
                weapon.weaponType = DropGun;
                weapon.object = &models[id];
                hands[id].reset(new RemoteWeaponComponent(&models[id]));
                hands[id]->SetTemplate(&handRecord);
                hands[id]->Load(nullptr);
                hands[id]->SetInitialAmo(40);
                hands[id]->Init();
                weapon.component = hands[id].get();
                remotes[id]->AddWeapon(weapon);
                remotes[id]->SetCurrentWeapon(DropGun);
            }
            mp.SetPlayerObject(id, players[id].get());
        }
        gunPickUpRecord.m_weapon = DropGun;
        gunPickUpRecord.m_ammo = 20;
        gunPickUpRecord.m_radius = 2;
        for (int i = 0; i < 2; ++i) {
            gunPickUps[i].reset(new CGameObject(7001));
            auto* pickUp = new CPowerUpComponent(gunPickUps[i].get());
            pickUp->SetTemplate(&gunPickUpRecord);
            pickUp->Load(nullptr);
            gunPickUps[i]->AddComponent(pickUp);
            gunPickUps[i]->Enable(false);
            level.pool[7001].push_back(gunPickUps[i].get());
        }
        level.pool[7003].push_back(&notAPickUp);
    }
    ~SDropMatch()
    {
        for (int id = 0; id < 3; ++id)
            mp.SetPlayerObject(id, nullptr);
        MpLevelEffects::SetLevel(nullptr);
        SetCombatObjectManager(nullptr);
    }
    void Feed(const std::vector<std::uint8_t>& datagram, int device = 0)
    {
        ASSERT_TRUE(comms->QueuePut(datagram.data() + 13, std::uint32_t(datagram.size() - 13), device));
        mp.MP_HandleIncomingMessages();
    }
    // The messages of that type in a packet, whole.
    static std::vector<std::vector<std::uint8_t>> Messages(GenericDataPacket& p, int type, int from = 0)
    {
        std::vector<std::vector<std::uint8_t>> found;
        for (int at = from > 0 ? from : GenericDataPacket::HEADER_SIZE; at < p.getPosition();) {
            const std::uint8_t* m = p.getMessageBody() + at;
            if (m[0] == type)
                found.emplace_back(m, m + MP_MESSAGES_LENGTHS[m[0]]);
            at += int(MP_MESSAGES_LENGTHS[m[0]]);
        }
        return found;
    }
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
    CComponentPowerUp gunPickUpRecord;
    std::unique_ptr<CGameObject> gunPickUps[2];
    CGameObject notAPickUp{7003};
};

} // namespace

TEST(DroppedWeapon, TheHostLaysTheDeadPlayersWeaponOnTheGroundAndAnnouncesIt)
{
    SDropMatch host(true, 0);
    host.players[1]->SetPosition(vector3df(30, 40, 5));
    host.mp.ApplyDeath(1, 0);
    ASSERT_EQ(1u, host.level.placed.size());
    CGameObject* pickUp = host.level.placed[0];
    EXPECT_EQ(host.gunPickUps[0].get(), pickUp) << "the pick-up template of the weapon held";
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
    const MpShortPos at = host.mp.GetLevelBox().ToShort(vector3df(30, 40, 0));
    EXPECT_EQ(at.x, sent[0].position.x);
    EXPECT_EQ(at.z, sent[0].position.z);

    // The next death drops the next id; without a pick-up left in the pool nothing more drops.
    host.mp.ApplyDeath(2, 0);
    ASSERT_EQ(2u, host.level.placed.size());
    EXPECT_EQ(CPowerUpComponent::FIRST_DROPPED_ID + 1, host.level.placed[1]->GetID());
    host.mp.ApplyDeath(1, 0);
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
        SDropMatch m(c.host, c.host ? 0 : 2);
        RemotePlayerComponent::TWeapon other;
        other.weaponType = c.weapon;
        m.remotes[1]->AddWeapon(other);
        m.remotes[1]->SetCurrentWeapon(c.weapon);
        m.mp.ApplyDeath(1, 0);
        EXPECT_TRUE(m.level.placed.empty()) << c.what;
        EXPECT_TRUE(m.PowerUpCommands().empty()) << c.what;
        EXPECT_EQ(0, m.mp.GetMatchObjects().GetDroppedCount()) << c.what;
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
    const int before = host.mp.GetCommandsPacket().getPosition();

    // Reach is the pick-up's radius 2 plus the player's 1, strictly: at 3 nothing happens, nor
    // for the dead player 1 standing on it.
    host.players[2]->SetPosition(vector3df(3, 0, 0));
    host.mp.MP_ServerUpdatePickUps(host.clock.Ms());
    EXPECT_TRUE(pickUp->IsEnabled());
    EXPECT_TRUE(SDropMatch::Messages(host.mp.GetCommandsPacket(), MP_MESSAGE_CONSUME_POWERUP, before).empty());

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
    host.clock.Advance(MpMatchObjects::DROPPED_MS);
    host.mp.MP_ServerUpdatePickUps(host.clock.Ms());
    EXPECT_TRUE(second->IsEnabled()) << "exactly 30 s: still there";
    host.clock.Advance(1);
    host.mp.MP_ServerUpdatePickUps(host.clock.Ms());
    EXPECT_FALSE(second->IsEnabled());
    const std::vector<MpPowerup> sent = host.PowerUpCommands();
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ(second->GetID(), sent[2].object);
    EXPECT_EQ(0, sent[2].enabled);
}

TEST(DroppedWeapon, AClientMakesTheHostsDropFromTheSameWeaponAndRemovesItWhenTold)
{
    SDropMatch client(false, 2);
    MpPowerup drop;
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
    EXPECT_NEAR(30.0f, pickUp->GetPosition().X, 0.2f);
    EXPECT_NEAR(40.0f, pickUp->GetPosition().Y, 0.2f);

    // The same message again finds the object it made: no second one.
    client.Feed(MpEncodeAlone(drop));
    EXPECT_EQ(1u, client.level.placed.size());

    // Player 1 (remote here) took it: its weapon gets the rounds and the pick-up goes.
    client.Feed(MpEncodeAlone([&] {
        MpConsumePowerup m;
        m.player = 1;
        m.value = drop.object;
        return m;
    }()));
    EXPECT_FALSE(pickUp->IsEnabled());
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
    host.level.placed[1]->Enable(false);
    const int before = host.mp.GetForwardedPacket(1)->getPosition();
    host.Feed(MpEncodeAlone(MpRequestSnapshot()), 1);
    const auto told = SDropMatch::Messages(*host.mp.GetForwardedPacket(1), MP_MESSAGE_POWERUP, before);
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
        SDropMatch client(false, 2);
        CGameObject rocket(60);
        auto* projectile = new CProjectileComponent(&rocket);
        projectile->SetTemplate(&rocketRecord);
        rocket.AddComponent(projectile);
        projectile->Load(nullptr);
        projectile->Init();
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
        targetable->GetBodies()[0]->Update(client.players[1].get());

        MpLaunchBullet shot;
        shot.time = client.mp.GetMatchTime();
        shot.shooter = 0;
        shot.start = client.mp.GetLevelBox().ToShort(vector3df(0, 0, 0));
        shot.dir[0] = MpDirectionToShort(1.0f);
        shot.dir[1] = MpDirectionToShort(0.0f);
        shot.dir[2] = MpDirectionToShort(0.0f);
        shot.weapon = DropGun;
        shot.target = c.target;
        client.Feed(MpEncodeAlone(shot));
        ASSERT_TRUE(projectile->IsInFlight()) << c.what;
        for (int i = 0; i < 5; ++i)
            projectile->Update(50);
        const float turned = projectile->GetDirection().Y;
        if (c.homes)
            EXPECT_GT(turned, 0.3f) << c.what << ": turns towards the target";
        else
            EXPECT_NEAR(0.0f, turned, 1e-4f) << c.what << ": flies straight on";
    }
}

// A client's shot judged on its host, from the message on: the host launches the bullet of the
// shooter's weapon from its pool, flies it frame by frame through the room the players stand in,
// rewinds the player it crosses to the bullet's time and takes its health. The client stamps its
// shot by its own synced clock, which may run a few ms behind or ahead of the host's (a sync is
// only as exact as the round trips it was measured over): a player who stands still is hit
// whatever the stamp says.
namespace {

const int ShotGun = 2001;     // its shots fly as template 5001
const int ShotFrameMs = 33;

// The level's side of the shot: the bullet's pool, no walls.
struct SShotLevel : IMpMatchLevel
{
    CGameObject* TakePoolElement(int templateId) override { return templateId == 5001 ? bullet : nullptr; }
    CGameObject* FindObject(int) override { return nullptr; }
    void FlashScreen(int) override {}
    bool CastRay(const vector3df&, const vector3df&, vector3df&) override { return false; }
    CZone* ZoneAt(const vector3df&) override { return room; }
    void PutInZone(CGameObject* object, CZone* zone) override { object->SetZone(zone); }
    CGameObject* bullet = nullptr;
    CZone* room = nullptr;  // the room every place lies in; none by default
};

// The host of a free-for-all with players 0 to 2; player 1 (device 1) shoots from the origin
// along +x at player 2, who stands still 200 units away with 100 points of health and a body of
// radius 10 around its middle. Both are in one active room; the host's player is far off. The
// match time is 10000, the shooter's measured delay 100 ms, and player 2's shown history holds
// where it stood over the last second. Player 1's remote player carries the pistol.
struct SShotHost
{
    SShotHost()
    {
        auto gun = std::make_shared<CComponentWeapon>();
        gun->m_maxRange = 3000;
        gun->m_fireModes.resize(1);
        gun->m_fireModes[0].m_projectileId = 5001;
        bytes = golfile::WriteLibrary({{ShotGun, "pistol", {}, {{58, true, gun}}}});
        library.reset(new CGameObjectManager(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr));
        SetCombatObjectManager(library.get());
        MpLevelEffects::SetLevel(&level);

        std::unique_ptr<CCapturingComms> c(new CCapturingComms(&mp));
        comms = c.get();
        comms->StartServer_BT();
        comms->AddConnected("one", 40001);
        comms->AddConnected("two", 40002);
        mp.AdoptComms(std::move(c));
        mp.MP_CreatePlayers();
        mp.m_nPlayerIdx = 0;
        for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
            mp.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
        const char* names[] = {"host", "one", "two"};
        for (int id = 0; id < 3; ++id) {
            mp.MP_ModifyPlayerDetailsWithDevice(names[id], id, id, 0, 0, 0);
            mp.m_inGame[id] = true;
            mp.SetPlayerObject(id, &players[id]);
        }
        mp.GetLevelBox().Set(vector3df(-5000, -5000, -5000), vector3df(5000, 5000, 5000));
        mp.m_matchStartTime = clock.Ms() - 10000;
        mp.GetPlayer(1)->m_renderDelay = 100;

        bulletRecord.m_bullet = true;
        bulletRecord.m_damage = 12.0f;
        bulletRecord.m_speed = 1500;  // 50 units a frame: four frames to player 2
        projectile = new CProjectileComponent(&bullet);
        projectile->SetTemplate(&bulletRecord);
        bullet.AddComponent(projectile);
        projectile->Load(nullptr);
        projectile->Init();
        level.bullet = &bullet;

        players[0].SetPosition(vector3df(0, 2000, 0));
        shooter = new RemotePlayerComponent(&players[1]);
        shooter->SetPlayerId(1);
        RemotePlayerComponent::TWeapon pistol;
        pistol.weaponType = ShotGun;
        pistol.available = true;
        shooter->AddWeapon(pistol);
        players[1].AddComponent(shooter);
        MakeTarget();
        zone.RegisterActive();
        players[1].SetZone(&zone);
        players[2].SetZone(&zone);
        MpPlayer& two = *mp.GetPlayer(2);
        for (int t = 9000; t <= 10000; t += ShotFrameMs) {
            PlayerPosition p;
            p.x = 200.0f;
            p.time = t;
            two.m_ownHistory.push_back(p);
        }
        Frames(1);
    }
    ~SShotHost()
    {
        players[1].SetZone(nullptr);
        players[2].SetZone(nullptr);
        MpLevelEffects::SetLevel(nullptr);
        SetCombatObjectManager(nullptr);
    }
    void MakeTarget()
    {
        CGameObject& two = players[2];
        two.SetPosition(vector3df(200, 0, 0));
        health = testsupport::MakeTarget(two, healthRecord, targetRecord, 10.0f, 100.0f, 10.0f).health;
    }
    // Player 1's shot as its device sends it, stamped `time` by its clock.
    void Shoot(std::int32_t time, const vector3df& start = vector3df(0, 0, 10), int weapon = ShotGun)
    {
        MpLaunchBullet m;
        m.time = time;
        m.shooter = 1;
        m.start = mp.GetLevelBox().ToShort(start);
        m.dir[0] = MpDirectionToShort(1.0f);
        m.dir[1] = MpDirectionToShort(0.0f);
        m.dir[2] = MpDirectionToShort(0.0f);
        m.weapon = std::uint16_t(weapon);
        m.parameter = DAMAGE_SHOT;
        const std::vector<std::uint8_t> datagram = MpEncodeAlone(m);
        ASSERT_TRUE(comms->QueuePut(datagram.data() + GenericDataPacket::HEADER_SIZE,
                                    std::uint32_t(datagram.size() - GenericDataPacket::HEADER_SIZE), 1));
        mp.MP_HandleIncomingMessages();
    }
    // The host's frames: the clock runs on, the pool's bullet flies, the room passes the
    // program-wide events to the players in it.
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            clock.Advance(ShotFrameMs);
            if (projectile->IsInFlight())
                projectile->Update(ShotFrameMs);
            zone.Update(ShotFrameMs);
            bus.UpdateEvents(ShotFrameMs);
        }
    }

    SFakeClock clock;
    GlobalEventManager bus;
    std::vector<unsigned char> bytes;
    std::unique_ptr<CGameObjectManager> library;
    SShotLevel level;
    MpManager mp;
    CCapturingComms* comms = nullptr;
    CZone zone{1};
    CGameObject players[3] = {CGameObject(100), CGameObject(101), CGameObject(102)};
    CComponentHealth healthRecord;
    CComponentTargetable targetRecord;
    CHealthComponent* health = nullptr;
    CComponentProjectile bulletRecord;
    CGameObject bullet{60};
    CProjectileComponent* projectile = nullptr;
    RemotePlayerComponent* shooter = nullptr;
};

} // namespace

TEST(HostShotJudgement, AStillPlayerIsHitWhateverTheShootersClockSays)
{
    struct SCase
    {
        const char* what;
        int stamp;  // ms from the host's match time when the message arrives
    };
    const SCase cases[] = {
        {"a shot from a frame ago", -ShotFrameMs},
        {"a shot of this very ms", 0},
        {"a clock 20 ms ahead of the host's", 20},
        {"a clock 60 ms ahead, as a slow frame during the sync leaves it", 60},
        {"a stamp far in the host's future: judged as now", 100000},
        {"a stamp far in the past: rewound no further than the delay's slack", -100000},
    };
    for (const SCase& c : cases) {
        SShotHost host;
        host.Shoot(host.mp.GetMatchTime() + c.stamp);
        ASSERT_TRUE(host.projectile->IsInFlight()) << c.what;
        host.Frames(8);
        EXPECT_FLOAT_EQ(88.0f, host.health->GetHealth()) << c.what;
    }
}

// The shot's start and weapon are the client's claim: the host replays a shot only from near
// where it last knew the shooter to be (its newest position sample, else where its object
// stands) and only of a weapon the shooter carries. A refused shot launches nothing, relays
// nothing and takes no health.
TEST(HostShotJudgement, AShotFromWhereTheShooterIsNotIsRefused)
{
    struct SCase
    {
        const char* what;
        bool sampled;      // player 1 last said it stands at (2000, 0, 0)
        vector3df start;
        int weapon;
        bool accepted;
    };
    const SCase cases[] = {
        {"from the shooter's object", false, vector3df(0, 0, 10), ShotGun, true},
        {"just inside the reach", false, vector3df(0, 0, REMOTE_LAUNCH_REACH - 1.0f), ShotGun, true},
        {"just past the reach", false, vector3df(0, 0, REMOTE_LAUNCH_REACH + 2.0f), ShotGun, false},
        {"beside the target, far from the shooter", false, vector3df(190, 0, 1000), ShotGun, false},
        {"a weapon the shooter does not carry", false, vector3df(0, 0, 10), ShotGun + 1, false},
        {"from its newest sample, away from its drawn object", true, vector3df(1900, 0, 10), ShotGun, true},
        {"from its drawn object, away from its newest sample", true, vector3df(0, 0, 10), ShotGun, false},
    };
    for (const SCase& c : cases) {
        SShotHost host;
        if (c.sampled) {
            PlayerPosition said;
            said.x = 2000.0f;
            said.time = host.mp.GetMatchTime();
            host.mp.GetPlayer(1)->AddReceivedPosition(said);
        }
        const int forwarded = host.mp.GetForwardedPacket(2)->getPosition();
        host.Shoot(host.mp.GetMatchTime(), c.start, c.weapon);
        EXPECT_EQ(c.accepted, host.projectile->IsInFlight()) << c.what;
        EXPECT_EQ(c.accepted, host.mp.GetForwardedPacket(2)->getPosition() > forwarded) << c.what;
        EXPECT_EQ(c.accepted ? 0 : 1, int(host.mp.GetDroppedMessages())) << c.what;
    }
    // A refused shot takes nothing from the player on its line.
    SShotHost host;
    host.Shoot(host.mp.GetMatchTime(), vector3df(-400, 0, 10));
    host.Frames(8);
    EXPECT_FLOAT_EQ(100.0f, host.health->GetHealth());
}

// The host judges every player, whatever its own player sees: a remote player that walks into
// a room nobody on the host looks at keeps that room awake, so the room goes on updating it and
// its shots still count.
TEST(HostShotJudgement, AShooterInARoomTheHostsPlayerDoesNotSeeIsJudged)
{
    SShotHost host;
    CZone unseen(2);
    host.level.room = &unseen;
    host.shooter->MoveTo(vector3df(0, 0, 0));
    EXPECT_EQ(&unseen, host.players[1].GetZone());
    EXPECT_TRUE(unseen.IsActive());
    host.Shoot(host.mp.GetMatchTime());
    host.Frames(8);
    EXPECT_FLOAT_EQ(88.0f, host.health->GetHealth());
    host.players[1].KeepCrtZoneActive(false);
    host.players[1].SetZone(nullptr);
}

// A health pack placed in a single-player level (no match running): the level's player who
// touches it is healed up to its maximum and the pack goes; a player at full health, out of
// reach or dead leaves it; the other kinds of power-up wait for a match.
namespace {

struct SHealthPackLevel
{
    SHealthPackLevel(int kind, float health, const vector3df& at) : player(1, 15), pack(700, 312)
    {
        player.m_bodyRadius = 0.4f;
        player.SetPosition(at);
        playerHealth = new CHealthComponent(&player);
        player.AddComponent(playerHealth);
        playerHealth->SetMaxHealth(100.0f);
        playerHealth->SetHealth(health);
        level.SetPlayer(&player);
        record.m_kind = kind;
        record.m_value2 = 1;  // the pack's radius
        record.m_amount = 40;
        component = new CMpPowerUpComponent(&pack);
        component->SetTemplate(&record);
        pack.AddComponent(component);
        component->Load(nullptr);
        component->Init();
        pack.SetPosition(vector3df(10, 0, 0));
    }
    ~SHealthPackLevel() { level.SetPlayer(nullptr); }

    CLevel level;
    CGameObject player;
    CGameObject pack;
    CHealthComponent* playerHealth = nullptr;
    CComponentMPPowerUp record;
    CMpPowerUpComponent* component = nullptr;
};

} // namespace

TEST(HealthPackOutsideMatch, HealsTheLevelsPlayerWhoTouchesItUpToItsMaximum)
{
    struct SCase
    {
        const char* what;
        int kind;
        float health;
        vector3df at;
        float healthAfter;
        bool taken;
    };
    const SCase cases[] = {
        {"hurt, touching", CMpPowerUpComponent::KIND_HEALTH_PACK, 30.0f, {10.5f, 0, 0}, 70.0f, true},
        {"nearly whole: held to the maximum", CMpPowerUpComponent::KIND_HEALTH_PACK, 90.0f, {10, 1, 0}, 100.0f, true},
        {"whole: left for later", CMpPowerUpComponent::KIND_HEALTH_PACK, 100.0f, {10, 0, 0}, 100.0f, false},
        {"out of reach (radius 1 + 0.4)", CMpPowerUpComponent::KIND_HEALTH_PACK, 30.0f, {11.5f, 0, 0}, 30.0f, false},
        {"double damage needs a match", CMpPowerUpComponent::KIND_DOUBLE_DAMAGE, 30.0f, {10, 0, 0}, 30.0f, false},
        {"increased health needs a match", CMpPowerUpComponent::KIND_INCREASED_HEALTH, 30.0f, {10, 0, 0}, 30.0f, false},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        SHealthPackLevel l(c.kind, c.health, c.at);
        l.pack.Update(50);
        EXPECT_EQ(c.healthAfter, l.player.GetHealth());
        EXPECT_EQ(!c.taken, l.pack.IsEnabled());
        // Taken once: hurt again, the player gets nothing more from it.
        if (c.taken) {
            l.playerHealth->SetHealth(10.0f);
            l.pack.Update(50);
            EXPECT_EQ(10.0f, l.player.GetHealth());
        }
    }
}

TEST(HealthPackOutsideMatch, ADeadPlayerIsNotHealed)
{
    SHealthPackLevel l(CMpPowerUpComponent::KIND_HEALTH_PACK, 30.0f, {10, 0, 0});
    l.player.SetDead(true);
    l.playerHealth->SetHealth(0.0f);
    l.pack.Update(50);
    EXPECT_TRUE(l.pack.IsEnabled());
    EXPECT_TRUE(l.player.IsDead());
}

// A client follows the host's flag messages on its own flag objects: a flag its own player
// takes leaves the level, one another player takes hangs on that player's model; dropped, it
// comes back into the level where the host says it lies, off the carrier's model. A return is
// credited only to a player of the match.
TEST(MpMatchObjects, AClientsFlagsLeaveAndComeBackWhereTheHostSays)
{
    MpManager client;
    std::unique_ptr<CCapturingComms> c(new CCapturingComms(&client));
    CCapturingComms* comms = c.get();
    comms->StartClient_BT();
    client.AdoptComms(std::move(c));
    SRecordingPresenter presenter;
    client.SetPresenter(&presenter);
    client.MP_CreatePlayers();
    client.m_nPlayerIdx = 2;
    for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
        client.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
    for (int id = 0; id < 3; ++id) {
        client.MP_ModifyPlayerDetailsWithDevice("p", id, id, 0, 0, 0);
        client.GetPlayer(id)->m_team = 1 + id % 2;
    }
    client.m_gameDetails.gameMode = 2;
    client.MP_UpdateGameDetails();
    client.MP_InitCommandsMessage();
    const vector3df lo(-10000.0f, -1000.0f, -10000.0f), hi(20000.0f, 1000.0f, 10000.0f);
    client.GetLevelBox().Set(lo, hi);
    CGameObject shown(301);
    auto* remote = new RemotePlayerComponent(&shown);
    shown.AddComponent(remote);
    client.SetPlayerObject(0, &shown);
    CComponentFlag record;
    record.m_team = 2;  // taken by team 1: players 0 and the local 2
    std::unique_ptr<CGameObject> object(new CGameObject(501));
    object->SetPosition(vector3df(0.0f, 0.0f, 0.0f));
    auto* flag = new CFlagComponent(object.get());
    flag->SetManager(&client);
    flag->SetTemplate(&record);
    flag->Load(nullptr);
    object->AddComponent(flag);
    flag->Init();
    ASSERT_TRUE(object->IsEnabled());
    const auto feed = [&](int player, bool taken, const vector3df& at) {
        MpFlag m;
        m.flag = 501;
        m.player = std::uint8_t(player);
        m.taken = taken ? 1 : 0;
        m.position = client.GetLevelBox().ToShort(at);
        const std::vector<std::uint8_t> datagram = MpEncodeAlone(m);
        ASSERT_TRUE(comms->QueuePut(datagram.data() + GenericDataPacket::HEADER_SIZE,
                                    std::uint32_t(datagram.size() - GenericDataPacket::HEADER_SIZE), 0));
        client.MP_HandleIncomingMessages();
    };

    feed(2, true, vector3df());
    EXPECT_FALSE(object->IsEnabled()) << "carried by this device's player, it is not in the level";
    EXPECT_EQ(2, flag->GetCarrier());
    EXPECT_EQ(501, client.GetPlayer(2)->m_carriedFlag);
    // Carried, it turned with its carrier; dropped, it is reset and stands upright again.
    object->m_axisX = vector3df(0.0f, 1.0f, 0.0f);
    object->m_axisY = vector3df(-1.0f, 0.0f, 0.0f);
    feed(2, false, vector3df(3000.0f, 0.0f, 2000.0f));
    EXPECT_TRUE(object->IsEnabled()) << "dropped, it is in the level again";
    EXPECT_TRUE(object->m_axisX.equals(vector3df(1.0f, 0.0f, 0.0f), 1e-6f)) << "reset as the level placed it";
    EXPECT_TRUE(object->m_axisY.equals(vector3df(0.0f, 1.0f, 0.0f), 1e-6f));
    EXPECT_NEAR(3000.0f, object->GetPosition().X, 1.0f) << "where the host has it";
    EXPECT_NEAR(2000.0f, object->GetPosition().Z, 1.0f);
    EXPECT_EQ(-1, flag->GetCarrier());
    EXPECT_EQ(0, client.GetPlayer(2)->m_carriedFlag);

    feed(0, true, vector3df());
    EXPECT_EQ(0, flag->GetCarrier());
    EXPECT_EQ(object.get(), remote->GetCarriedFlag()) << "on the carrier's model";
    feed(0, false, vector3df(1000.0f, 0.0f, 0.0f));
    EXPECT_TRUE(object->IsEnabled());
    EXPECT_NEAR(1000.0f, object->GetPosition().X, 1.0f);
    EXPECT_EQ(nullptr, remote->GetCarriedFlag()) << "off the model";
    EXPECT_EQ(0, client.GetPlayer(0)->m_carriedFlag);

    // Returned home by a player that has left the match (id 6): the flag goes home, but nobody
    // is named in the feed or paid for it.
    feed(0, true, vector3df());
    const std::size_t lines = presenter.messages.size();
    feed(10 + 6, false, vector3df(0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(object->IsEnabled());
    EXPECT_NEAR(0.0f, object->GetPosition().X, 1.0f);
    EXPECT_EQ(lines, presenter.messages.size());
    // Returned by player 1 of the match: its line.
    feed(0, true, vector3df());
    feed(10 + 1, false, vector3df(0.0f, 0.0f, 0.0f));
    EXPECT_EQ("1/501/0", presenter.messages.back());

    // Drawn: carried, the flag hangs under the carrier model's "Bip01" bone; dropped, it is
    // back under the scene's root.
    auto* root = new vantry::scene::CEmptySceneNode(-1);
    auto* model = new vantry::scene::CEmptySceneNode(-1);
    root->addChild(model);
    model->drop();
    auto* bone = new vantry::scene::CEmptySceneNode(-1);
    bone->setName("Bip01");
    model->addChild(bone);
    bone->drop();
    auto* flagNode = new vantry::scene::CEmptySceneNode(-1);
    root->addChild(flagNode);
    flagNode->drop();
    shown.SetSceneNode(model);
    object->SetSceneNode(flagNode);
    feed(0, true, vector3df());
    EXPECT_EQ(bone, flagNode->getParent()) << "on the carrier's model";
    feed(0, false, vector3df(1000.0f, 0.0f, 0.0f));
    EXPECT_EQ(root, flagNode->getParent()) << "back in the scene";
    object->SetSceneNode(nullptr);
    shown.SetSceneNode(nullptr);
    root->drop();

    client.SetPlayerObject(0, nullptr);
    object.reset();
}

// A pick-up taken from its pool for a drop starts afresh: what its last life left on it (the
// components' clock, the position it came from) is gone, and it lies in the zone the body died
// in, where the zone's players can find it.
TEST(DroppedWeapon, ADropIsAFreshPickUpInTheZoneTheBodyDiedIn)
{
    SDropMatch host(true, 0);
    CZone zone(4);
    host.players[1]->m_zone = &zone;
    host.players[1]->SetPosition(vector3df(30, 40, 5));
    CGameObject* pickUp = host.gunPickUps[0].get();
    pickUp->SetPosition(vector3df(900, 900, 900));
    pickUp->SetPosition(vector3df(800, 800, 800));
    pickUp->m_time = 500;
    host.mp.ApplyDeath(1, 0);
    host.players[1]->m_zone = nullptr;
    ASSERT_EQ(1u, host.level.placed.size());
    ASSERT_EQ(pickUp, host.level.placed[0]);
    EXPECT_EQ(&zone, host.level.zones[0]);
    EXPECT_EQ(0, pickUp->m_time) << "the last life's clock";
    EXPECT_EQ(pickUp->GetPosition(), pickUp->m_oldPosition) << "no step from where it lay before";
}

// Dropped pick-ups leave oldest first: one dropped at 0 is gone after 30 seconds while one
// dropped later stays until its own time is up.
TEST(DroppedWeapon, TheOldestDropExpiresFirst)
{
    MpMatchObjects objects;
    objects.AddDropped(100000, 0);
    objects.AddDropped(100001, 20000);
    EXPECT_EQ(std::vector<int>{}, objects.TakeExpiredDrops(MpMatchObjects::DROPPED_MS));
    EXPECT_EQ(std::vector<int>{100000}, objects.TakeExpiredDrops(MpMatchObjects::DROPPED_MS + 1));
    EXPECT_EQ(std::vector<int>{}, objects.TakeExpiredDrops(MpMatchObjects::DROPPED_MS + 1));
    EXPECT_EQ(std::vector<int>{100001}, objects.TakeExpiredDrops(20000 + MpMatchObjects::DROPPED_MS + 1));
}

// Whoever dies on the host, its own player or another device's, leaves the weapon it held: the
// host's player's from its weapon manager, a remote player's from what its device last sent.
TEST(DroppedWeapon, TheHostsOwnPlayerAndARemotePlayerEachLeaveTheWeaponTheyHeld)
{
    for (const int victim : {0, 1}) {
        SCOPED_TRACE(victim == 0 ? "the host's own player" : "a remote player");
        SDropMatch host(true, 0);
        CWeaponManager weapons(host.players[0].get());
        CComponentWeapon slot;
        slot.m_usesSlot = true;
        weapons.RegisterWeaponSlot(DropGun, &slot);
        weapons.AddWeapon(DropGun, true, true);
        weapons.ForceChangeWeapon(weapons.GetWeaponIndexById(DropGun));
        ASSERT_EQ(DropGun, weapons.GetCurrentWeaponType());
        host.players[victim]->SetPosition(vector3df(30, 40, 5));
        host.mp.ApplyDeath(victim, victim == 0 ? 1 : 0);
        ASSERT_EQ(1u, host.level.placed.size());
        EXPECT_EQ(host.gunPickUps[0].get(), host.level.placed[0]);
        EXPECT_EQ(vector3df(30, 40, 0), host.level.placed[0]->GetPosition());
        EXPECT_EQ(1u, host.PowerUpCommands().size());
    }
}

// An object of a weapon's pick-up pool that is no pick-up is not dropped, and it does not stay
// taken from its pool for the rest of the match: it goes back at once, whether the host drops for
// a death or a client makes the host's drop.
TEST(DroppedWeapon, AnObjectThatIsNoPickUpGoesBackToItsPool)
{
    struct SCountingPool : CGmObjPool
    {
        void FreeElement(CGameObject* object) override
        {
            ++returned;
            object->m_inUse = false;
        }
        int returned = 0;
    };
    for (const bool host : {true, false}) {
        SCOPED_TRACE(host ? "the host's drop" : "a client's copy");
        SDropMatch m(host, host ? 0 : 2);
        SCountingPool pool;
        m.notAPickUp.m_pool = &pool;
        m.notAPickUp.m_inUse = true;
        if (host) {
            RemotePlayerComponent::TWeapon other;
            other.weaponType = DropBroken;
            m.remotes[1]->AddWeapon(other);
            m.remotes[1]->SetCurrentWeapon(DropBroken);
            m.mp.ApplyDeath(1, 0);
        } else {
            MpPowerup drop;
            drop.object = CPowerUpComponent::FIRST_DROPPED_ID;
            drop.enabled = 1;
            drop.weapon = DropBroken;
            MpLevelEffects::ApplyPickUp(m.mp, drop);
        }
        EXPECT_TRUE(m.level.placed.empty());
        EXPECT_EQ(1, pool.returned);
        m.notAPickUp.m_pool = nullptr;
    }
}

// A dropped weapon's pick-up lies as its record sets it up (here turned a quarter about the
// vertical), not as the reset of its last life left it, straight along the world's axes.
TEST(DroppedWeapon, ADropIsSetUpFromItsRecord)
{
    CComponentBase record;  // outlives the match, whose pick-up holds it
    record.m_id = 7001;
    record.m_rotation[2] = 90.0f;
    record.m_scale[0] = record.m_scale[1] = record.m_scale[2] = 1.0f;
    record.m_visible = true;
    SDropMatch host(true, 0);
    CGameObject* pickUp = host.gunPickUps[0].get();
    pickUp->InitComponentBase(&record, false);
    const vector3df turnedX = pickUp->m_axisX;
    ASSERT_GT((turnedX - vector3df(1, 0, 0)).getLength(), 0.5f);
    host.players[1]->SetPosition(vector3df(30, 40, 5));
    host.mp.ApplyDeath(1, 0);
    ASSERT_EQ(1u, host.level.placed.size());
    ASSERT_EQ(pickUp, host.level.placed[0]);
    EXPECT_NEAR(0.0f, (pickUp->m_axisX - turnedX).getLength(), 1e-4f);
    EXPECT_EQ(CPowerUpComponent::FIRST_DROPPED_ID, pickUp->GetID()) << "the dropped id, not the record's";
}

// A client's player killed by a level script reports its own death; the host drops its weapon
// as for any death, except in a freeze game, where the player is frozen and keeps its weapon,
// as a player frozen by a shot or a blow keeps it.
TEST(DroppedWeapon, AClientsScriptedDeathDropsItsWeaponOutsideFreezeGamesOnly)
{
    struct SCase
    {
        const char* what;
        int gameType;
        bool drops;
    };
    const SCase cases[] = {
        {"free for all", 0, true},
        {"team game", 1, true},
        {"freeze game", 3, false},
    };
    for (const SCase& c : cases) {
        SDropMatch host(true, 0);
        host.mp.m_gameDetails.gameMode = c.gameType;
        host.mp.MP_UpdateGameDetails();
        host.players[1]->SetPosition(vector3df(30, 40, 5));
        // Player 1 (device 1) reports its death by a script: victim and killer itself.
        host.Feed(Datagram(true, 1, 0, 0, {MP_MESSAGE_DEAD, 1, 1, 0, 0, 0, 0}), 1);
        EXPECT_EQ(1, host.mp.GetPlayer(1)->m_deaths) << c.what << ": the death is heard";
        EXPECT_EQ(c.gameType == 3, host.mp.GetPlayer(1)->m_frozen) << c.what;
        EXPECT_EQ(c.drops ? 1u : 0u, host.level.placed.size()) << c.what;
        EXPECT_EQ(c.drops ? 1u : 0u, host.PowerUpCommands().size()) << c.what;
        EXPECT_EQ(c.drops ? 1 : 0, host.mp.GetMatchObjects().GetDroppedCount()) << c.what;
    }
}

// A respawn the host announces starts the player's new life for the host's checks of its
// claims: a weapon it picked up in the life before is no longer one it may shoot with, and its
// first far sample (from its spawn point) is taken. A client places nobody.
TEST(DroppedWeapon, TheHostsRespawnForgetsThePickedUpWeaponsAndOpensTheSpawnJump)
{
    CComponentMPUnlockTableWeapons loadouts;
    loadouts.m_entries.resize(1);
    loadouts.m_entries[0].m_id = DropNone;  // what the loadout gives; the gun only a pick-up does
    SDropMatch host(true, 0);
    host.mp.LoadUnlockTableData(&loadouts, 0);
    MpPlayer& p = *host.mp.GetPlayer(1);
    ASSERT_FALSE(host.mp.MP_CanHoldWeapon(p, DropGun));
    host.mp.ApplyPickUpTaken(1, host.gunPickUps[0].get());
    ASSERT_TRUE(host.mp.MP_CanHoldWeapon(p, DropGun)) << "picked up";
    ASSERT_FALSE(host.mp.MP_IsRespawnJumpOpen(p));
    p.m_dead = true;
    host.Feed(Datagram(true, 1, 0, 0, {MP_MESSAGE_REQUEST_RESPAWN, 1, 0}), 1);
    ASSERT_FALSE(p.m_dead) << "respawned";
    EXPECT_FALSE(host.mp.MP_CanHoldWeapon(p, DropGun)) << "the pick-up belonged to the life before";
    EXPECT_TRUE(host.mp.MP_CanHoldWeapon(p, DropNone));
    EXPECT_TRUE(host.mp.MP_IsRespawnJumpOpen(p));

    // Only the host places players: a client's announcement writes nothing and touches no record.
    SDropMatch client(false, 2);
    client.mp.GetPlayer(1)->m_doubleDamageTime = 500;
    EXPECT_FALSE(client.mp.MP_ServerAddRespawnMessageFor(1, 3));
    EXPECT_TRUE(SDropMatch::Messages(client.mp.GetCommandsPacket(), MP_MESSAGE_RESPAWN).empty());
    EXPECT_EQ(500, client.mp.GetPlayer(1)->m_doubleDamageTime);
}

// A game object's match record: the local player's through its player component, a remote
// player's through its remote-player component's id, none for any other object.
TEST(MpPlayerRecord, AnObjectsRecordComesThroughItsPlayerComponents)
{
    SFakeClock clock;
    MpManager mp;
    mp.MP_CreatePlayers();
    mp.m_nPlayerIdx = 3;
    CGameObject own(1);
    own.AddComponent(new CPlayerBaseComponent(&own));
    own.AddComponent(new PlayerComponent(&own));
    CGameObject body(2);
    body.AddComponent(new RemotePlayerComponent(&body));
    mp.SetPlayerObject(5, &body);
    CGameObject prop(3);
    EXPECT_EQ(mp.GetPlayer(3), mp.GetMpPlayer(&own));
    EXPECT_EQ(mp.GetPlayer(5), mp.GetMpPlayer(&body));
    EXPECT_EQ(nullptr, mp.GetMpPlayer(&prop));
    EXPECT_EQ(nullptr, mp.GetMpPlayer(nullptr));
    mp.SetPlayerObject(5, nullptr);
}

// --- Where a host's hit shows on a receiving device ---

// The host's damage message of a hit (type 2) starts the victim's hit effect at the victim's
// position plus the message's offset, whose x and y are signed bytes and z an unsigned one. The
// local player is hit where its own device judged the hit and shows no effect for the host's
// message, nor does a blow of any other type; a player whose health is invulnerable takes the
// message as unsent.
TEST(MpMessages, AHostsHitShowsItsEffectAtItsOffsetOnOtherPlayersOnly)
{
    struct SCase
    {
        const char* what;
        int local;       // this device's player; the victim is player 1
        int type;        // the message's damage type
        bool invulnerable;
        bool shown;
    };
    const SCase cases[] = {
        {"another device's player hit", 2, 2, false, true},
        {"this device's own player", 1, 2, false, false},
        {"a blow of another type", 2, 3, false, false},
        {"an invulnerable player: the message is ignored", 2, 2, true, false},
    };
    const int Sparks = 9301;
    auto sparks = std::make_shared<CComponentBuiltinEffect>();
    sparks->m_effectName = "sparks";
    const std::vector<unsigned char> bytes =
        golfile::WriteLibrary({{Sparks, "sparks", {}, {{0, true, nullptr}, {CEffectComponent::TYPE, true, sparks}}}});
    for (const SCase& c : cases) {
        CGameObjectManager library(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
        CComponentLevelPool pools;
        pools.m_pools = {{Sparks, -1, 1, 0}};
        CLevel level;
        level.Create(&pools, &library);
        SMatchHost h;
        MpManager client;
        std::unique_ptr<CCapturingComms> comms(new CCapturingComms(&client));
        CCapturingComms* link = comms.get();
        link->StartClient_BT();
        client.AdoptComms(std::move(comms));
        client.MP_CreatePlayers();
        client.m_nPlayerIdx = c.local;
        CGameObject body(301);
        body.SetPosition(vector3df(100.0f, 200.0f, 300.0f));
        CComponentTargetable record;
        CHealthComponent* health = AddSparkingTarget(body, record).health;
        client.SetPlayerObject(1, &body);
        health->SetInvulnerable(c.invulnerable);

        MpDamage damage;
        damage.victim = 1;
        damage.damage = 10;
        damage.strength = std::uint8_t(c.type);
        damage.offX = 0xFD;  // -3
        damage.offY = 0xFE;  // -2
        damage.offZ = 200;   // read unsigned
        const std::vector<std::uint8_t> datagram = MpEncodeAlone(damage);
        ASSERT_TRUE(link->QueuePut(datagram.data() + 13, std::uint32_t(datagram.size() - 13), 0));
        client.MP_HandleIncomingMessages();
        EXPECT_EQ(c.invulnerable ? 100.0f : 90.0f, body.GetHealth()) << c.what;
        CGmObjPool* shown = level.GetPoolForTemplateID(Sparks);
        ASSERT_NE(nullptr, shown) << c.what;
        ASSERT_EQ(c.shown ? 1u : 0u, shown->Used()) << c.what;
        if (c.shown) {
            EXPECT_TRUE(shown->Slot(0)->GetPosition().equals(vector3df(97.0f, 198.0f, 500.0f), 1e-3f))
                << c.what << ": shown at " << shown->Slot(0)->GetPosition().X << ", "
                << shown->Slot(0)->GetPosition().Y << ", " << shown->Slot(0)->GetPosition().Z;
        }
        client.SetPlayerObject(1, nullptr);
    }
}

// The host's word that a grenade trap fired shows the trap spent on a client: its armed marker
// hides until the trap re-arms, so no player there shoots at a trap that cannot fire.
TEST(MpLevelEffects, ATrapTheHostFiredShowsSpentOnAClient)
{
    SEffectsClient c;
    CComponentGrenadeTrigger record;
    record.m_rearmSeconds = 5;
    record.m_readyNode = "ready";
    vantry::scene::CEmptySceneNode* model = new vantry::scene::CEmptySceneNode(1);
    vantry::scene::CEmptySceneNode* marker = new vantry::scene::CEmptySceneNode(1);
    marker->setName("ready");
    model->addChild(marker);
    marker->drop();
    CGameObject trap(77);
    trap.SetSceneNode(model);
    auto* trigger = new CGrenadeTriggerComponent(&trap);
    trigger->SetTemplate(&record);
    trap.AddComponent(trigger);
    trigger->Load(nullptr);
    trigger->Init();
    c.level.objects[77] = &trap;
    ASSERT_TRUE(marker->isVisible());

    MpActivateTrigger activate;
    activate.object = 77;
    c.Feed(MpEncodeAlone(activate));
    EXPECT_FALSE(marker->isVisible()) << "the trap still shows armed";
    trap.SetSceneNode(nullptr);
    model->drop();
}

// A remote laser shot draws its ray to where the shot reaches: its weapon's range when its pool
// gives a projectile to launch, and far along the shot when the pool's element is no projectile
// (nothing is launched, but the shooter's ray still shows the shot, not one cut short).
TEST(MpLevelEffects, ARemoteLaserRayReachesItsRangeOrFarWhenNoProjectileFlies)
{
    struct SCase
    {
        const char* what;
        bool projectile;
        float reach;
    };
    const SCase cases[] = {
        {"a projectile launched: the weapon's range", true, 3000.0f},
        {"no projectile in the pool: far along the shot", false, 100000.0f},
    };
    for (const SCase& c : cases) {
        SEffectsClient fx;
        auto laser = std::make_shared<CComponentWeapon>();
        laser->m_maxRange = 3000;
        laser->m_fireModes.resize(1);
        laser->m_fireModes[0].m_projectileId = 5002;
        const std::vector<unsigned char> bytes =
            golfile::WriteLibrary({{RemotePlayerComponent::LASER_WEAPON, "laser", {}, {{58, true, laser}}}});
        CGameObjectManager library(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
        SetCombatObjectManager(&library);
        CGameObject notAProjectile(400);
        fx.level.pool[5002] = c.projectile ? &fx.rocket : &notAProjectile;
        CGameObject shooter(301);
        auto* remote = new RemotePlayerComponent(&shooter);
        shooter.AddComponent(remote);
        fx.mp.SetPlayerObject(1, &shooter);

        fx.Feed(MpEncodeAlone(fx.Shot(1, RemotePlayerComponent::LASER_WEAPON, vector3df(0, 0, 0), 10000)));
        EXPECT_NEAR(c.reach, remote->GetLaserTarget().X, 1.0f) << c.what;
        fx.mp.SetPlayerObject(1, nullptr);
        SetCombatObjectManager(nullptr);
    }
}

// The joining snapshot carries the weapon each player holds, cut to its field: a player holding
// none travels as 0xFFFF, no weapon's type, and a joining device leaves the weapon it draws for
// that player as it is, where weapon 0 would arm it with the first weapon of its list.
TEST(MpMatchObjects, APlayerHoldingNoWeaponJoinsAsHoldingNone)
{
    SMatchHost h(0);
    RemotePlayerComponent::TWeapon weapon;
    auto* armed = new RemotePlayerComponent(h.players[1].get());
    h.players[1]->AddComponent(armed);
    for (int type : {2001, 2002}) {
        weapon.weaponType = type;
        armed->AddWeapon(weapon);
    }
    armed->SetCurrentWeapon(2002);
    h.players[2]->AddComponent(new RemotePlayerComponent(h.players[2].get()));  // holds none
    const MpPlayersSnapshotLow snapshot = h.mp.MP_MakeSnapshotLow();
    EXPECT_EQ(2002, snapshot.players[1].weapon);
    EXPECT_EQ(0xFFFF, snapshot.players[2].weapon) << "none";

    // A client (player 3) draws player 2 with weapon 2001 of its list {0, 2001}.
    MpManager client;
    std::unique_ptr<CCapturingComms> c(new CCapturingComms(&client));
    CCapturingComms* comms = c.get();
    comms->StartClient_BT();
    client.AdoptComms(std::move(c));
    client.MP_CreatePlayers();
    client.m_nPlayerIdx = 3;
    CGameObject shown(302);
    auto* remote = new RemotePlayerComponent(&shown);
    shown.AddComponent(remote);
    for (int type : {0, 2001}) {
        weapon.weaponType = type;
        remote->AddWeapon(weapon);
    }
    remote->SetCurrentWeapon(2001);
    client.SetPlayerObject(2, &shown);
    const std::vector<std::uint8_t> datagram = MpEncodeAlone(snapshot);
    ASSERT_TRUE(comms->QueuePut(datagram.data() + 13, std::uint32_t(datagram.size() - 13), 0));
    client.MP_HandleIncomingMessages();
    ASSERT_EQ(1, client.GetAppliedMessages(MP_MESSAGE_PLAYERS_SNAPSHOT_LOW));
    EXPECT_EQ(2001, remote->GetCurrentWeaponType()) << "left as drawn";
    client.SetPlayerObject(2, nullptr);
}

// The host's announcement of a dropped weapon carries its pick-up record's ammo and power. The
// ammo is held to its byte (300 rounds would read as 44 if cut, 256 as none); a power of none
// (-1) reads as 0xFFFF, no power's number.
TEST(DroppedWeapon, TheAnnouncementCarriesThePickUpsAmmoAndPower)
{
    struct SCase
    {
        int ammo, power;
        int sentAmmo, sentPower;
    };
    const SCase cases[] = {
        {20, 5, 20, 5},
        {300, 0x1234, 255, 0x1234},
        {256, -1, 255, 0xFFFF},
        {-3, 0, 0, 0},
    };
    for (const SCase& c : cases) {
        SDropMatch host(true, 0);
        host.gunPickUpRecord.m_ammo = c.ammo;
        host.gunPickUpRecord.m_power = c.power;
        host.mp.ApplyDeath(1, 0);
        const std::vector<MpPowerup> sent = host.PowerUpCommands();
        ASSERT_EQ(1u, sent.size()) << c.ammo;
        EXPECT_EQ(DropGun, sent[0].weapon) << c.ammo;
        EXPECT_EQ(c.sentAmmo, sent[0].ammo) << c.ammo;
        EXPECT_EQ(c.sentPower, sent[0].power) << c.power;
    }
}

// A client may read two of the host's packets in one frame: the showing of a dropped weapon
// and the next word on it (the player who takes it at once, its going after 30 s, or a second
// showing of it). The second reaches the pick-up the first made: it goes when the host says it
// went, and a second showing makes no second copy. The client's level finds objects by its
// zone's list, as the running level does.
TEST(DroppedWeapon, AWordOnADropReadInTheFrameOfItsShowingReachesIt)
{
    struct SZoneLevel : SDropLevel
    {
        CGameObject* FindObject(int instanceId) override { return zone.FindObject(instanceId); }
        std::vector<CGameObject*> PickUps() override { return zone.m_objects; }
        void PutInZone(CGameObject* object, CZone*) override { object->ChangeZone(&zone); }
        CZone zone{1};
    };
    enum class ESecond { TAKEN, GONE, SHOWN_AGAIN };
    struct SCase
    {
        const char* what;
        ESecond second;
        bool shownAfter;
    };
    const SCase cases[] = {
        {"the host's player takes it", ESecond::TAKEN, false},
        {"nobody took it for 30 s", ESecond::GONE, false},
        {"shown again", ESecond::SHOWN_AGAIN, true},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        SDropMatch host(true, 0);
        host.players[1]->SetPosition(vector3df(0, 0, 0));
        host.mp.ApplyDeath(1, 0);
        const auto shown = SDropMatch::Messages(host.mp.GetCommandsPacket(), MP_MESSAGE_POWERUP);
        ASSERT_EQ(1u, shown.size());
        const int before = host.mp.GetCommandsPacket().getPosition();
        std::vector<std::uint8_t> second = shown[0];
        if (c.second == ESecond::TAKEN) {
            host.players[0]->SetPosition(vector3df(1, 0, 0));
            host.mp.MP_ServerUpdatePickUps(host.clock.Ms());
            const auto taken = SDropMatch::Messages(host.mp.GetCommandsPacket(), MP_MESSAGE_CONSUME_POWERUP, before);
            ASSERT_EQ(1u, taken.size());
            second = taken[0];
        } else if (c.second == ESecond::GONE) {
            host.clock.Advance(MpMatchObjects::DROPPED_MS + 1);
            host.mp.MP_ServerUpdatePickUps(host.clock.Ms());
            const auto gone = SDropMatch::Messages(host.mp.GetCommandsPacket(), MP_MESSAGE_POWERUP, before);
            ASSERT_EQ(1u, gone.size());
            second = gone[0];
        }

        SDropMatch client(false, 2);
        SZoneLevel level;
        level.pool = client.level.pool;
        MpLevelEffects::SetLevel(&level);
        ASSERT_TRUE(client.comms->QueuePut(shown[0].data(), std::uint32_t(shown[0].size()), 0));
        ASSERT_TRUE(client.comms->QueuePut(second.data(), std::uint32_t(second.size()), 0));
        client.mp.MP_HandleIncomingMessages();
        ASSERT_TRUE(client.gunPickUps[0]->GetZone() == &level.zone) << "the showing made a pick-up";
        EXPECT_EQ(c.shownAfter, client.gunPickUps[0]->IsEnabled());
        EXPECT_FALSE(client.gunPickUps[1]->IsEnabled()) << "no second copy";
        // The zone lets go of the pool's objects before they go.
        for (auto& pickUp : client.gunPickUps)
            pickUp->ChangeZone(nullptr);
        level.zone.UpdateAddRemoveLists();
    }
}

// A flag returned home travels with the returner as 10 + id, which is how every client tells a
// return (its feed line, its XP, its voice) from a flag dropped at home by that player.
TEST(MpMatchObjects, AReturnedFlagTravelsWithItsReturnerAsTenPlusId)
{
    SFlagMatch h;
    h.flagObjects[1]->SetPosition(vector3df(4000.0f, 0.0f, 0.0f));
    h.MoveTo(3, vector3df(4000.0f, 30.0f, 0.0f));  // player 3, team 2, reaches its own flag
    h.Frame();
    ASSERT_EQ(h.home[1], h.flagObjects[1]->GetPosition());
    GenericDataPacket& p = h.mp.GetCommandsPacket();
    std::vector<std::uint8_t> flag;
    for (int at = GenericDataPacket::HEADER_SIZE; at < p.getPosition();) {
        const int t = p.getMessageBody()[at];
        if (t == MP_MESSAGE_FLAG)
            flag.assign(p.getMessageBody() + at, p.getMessageBody() + at + MP_MESSAGES_LENGTHS[t]);
        at += int(MP_MESSAGES_LENGTHS[t]);
    }
    ASSERT_GE(flag.size(), 5u);
    EXPECT_EQ(502, flag[1] * 256 + flag[2]);
    EXPECT_EQ(13, flag[3]) << "the returner, player 3, as 10 + id";
    EXPECT_EQ(0, flag[4]) << "not taken";
}
