// What a hit on the player does that the player notices, driven the way the game hits it: a
// damage record handed to the player object, which its health component passes on as hurt and
// death events. The player has a game camera and melee hit sounds played by the real sound
// manager (a constant level, so the output says whether the blow sounded); the level shows post
// effects. Also the named "hit" event of an attacker's animation, and god mode at death.
#include "game/app/CGameSettings.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CGameCamera.h"
#include "game/level/CLevel.h"
#include "game/multiplayer/Comms.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CDamageEmitterComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/PlayerRecords.h"
#include "game/player/CPlayerBaseComponent.h"
#include "game/player/PlayerComponent.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "tests/game/weapons/RangeSupport.h"
#include "tests/game/player/ScopedSettings.h"
#include "tests/game/sound/SoundManagerFixture.h"

#include <algorithm>
#include <memory>

using namespace soundtest;
using vantry::core::vector3df;

namespace {

constexpr std::int16_t MeleeLevel = 3000;
constexpr std::int16_t LowShieldLevel = 1000;

class PlayerHit : public SoundManagerTest
{
protected:
    void SetUp() override
    {
        SoundManagerTest::SetUp();
        Start({Effect("sfx_melee_hit.wav", MeleeLevel, 480000), Effect("sfx_low_shield.wav", LowShieldLevel, 480000)});
        level.m_hasPostEffects = true;
        level.SetPlayer(&player);
        record.m_explosionImpulse = 2.0f;
        record.m_meleeHitSounds.resize(1);
        record.m_meleeHitSounds[0].m_name = "sfx_melee_hit.wav";
        health = new CHealthComponent(&player);
        player.AddComponent(health);
        health->SetMaxHealth(100.0f);
        health->SetHealth(100.0f);
        base = new CPlayerBaseComponent(&player);
        player.AddComponent(base);
        pc = new PlayerComponent(&player);
        player.AddComponent(pc);
        pc->SetRecord(&record);
        pc->m_camera = &camera;
        pc->Init();
        pc->m_state = PlayerComponent::STATE_ON_GROUND;
    }
    void TearDown() override
    {
        level.SetPlayer(nullptr);
        SoundManagerTest::TearDown();
    }
    void Hit(int type, float amount)
    {
        CDamage damage;
        damage.m_type = type;
        damage.m_amount = amount;
        player.ReceiveDamage(damage, false);
    }

    CLevel level;
    CGameCamera camera;
    CComponentPlayerComponent record;
    CGameObject player{1, 15};
    CHealthComponent* health = nullptr;
    CPlayerBaseComponent* base = nullptr;
    PlayerComponent* pc = nullptr;
};

} // namespace

TEST_F(PlayerHit, EachKindOfHitShowsAndSoundsItsOwnWay)
{
    struct SCase { const char* what; int type; bool shakes; int postEffect; int sound; };
    static const SCase Cases[] = {
        {"a shot of the shaking kind", 1, true, -1, 0},
        {"a repel blast", DAMAGE_REPEL, false, 5, 0},
        {"a light melee blow", DAMAGE_MELEE_LIGHT, false, 0, MeleeLevel},
        {"a heavy melee blow", DAMAGE_MELEE_HEAVY, false, 0, MeleeLevel},
        {"a plain shot", DAMAGE_SHOT, false, -1, 0},
    };
    for (const SCase& c : Cases) {
        health->SetHealth(100.0f);
        camera.m_nShakeTimeLeft = 0;
        level.m_postEffectId = -1;
        Hit(c.type, 10.0f);
        EXPECT_FLOAT_EQ(90.0f, health->GetHealth()) << c.what;
        EXPECT_EQ(c.shakes, camera.m_nShakeTimeLeft > 0) << c.what;
        EXPECT_EQ(c.postEffect, level.m_postEffectId) << c.what;
        EXPECT_EQ(c.sound, Level()) << c.what;
        manager->StopAllSounds();
        Level();
    }
}

TEST_F(PlayerHit, AMeleeBlowOnTheDeadSoundsAndNothingElse)
{
    health->SetHealth(0.0f);
    ASSERT_TRUE(player.IsDead());
    manager->StopAllSounds();
    Level();
    level.m_postEffectId = -1;
    CDamage blow;
    blow.m_type = DAMAGE_MELEE_HEAVY;
    blow.m_amount = 10.0f;
    pc->ReceiveDamage(blow);  // as the other player modes forward it
    EXPECT_EQ(MeleeLevel, Level());
    EXPECT_EQ(-1, level.m_postEffectId) << "no flash for the dead";
    manager->StopAllSounds();
    Level();
    blow.m_type = DAMAGE_SHOT;
    pc->ReceiveDamage(blow);
    EXPECT_EQ(0, Level());
}

TEST_F(PlayerHit, AnAttackersHitEventKnocksThePlayerAway)
{
    player.SetPosition(vector3df(100.0f, 0.0f, 0.0f));
    struct SCase { const char* what; const char* name; std::vector<SScriptEventValue> values; bool pushed; };
    SScriptEventValue x, y, z, word;
    x.kind = SScriptEventValue::Real;
    y.number = 0;
    z.number = 0;
    word.kind = SScriptEventValue::Text;
    word.text = "left";
    const SCase Cases[] = {
        {"a hit from the left", "hit", {x, y, z}, true},
        {"another event's name", "jump", {x, y, z}, false},
        {"a hit without its point", "hit", {x, y}, false},
        {"a hit whose point is a word", "hit", {x, y, word}, false},
    };
    for (const SCase& c : Cases) {
        pc->m_impulse.set(0.0f, 0.0f, 0.0f);
        IC_Event_Script_Event event{c.name, c.values};
        player.OnEvent(CGameObject::EVENT_SCRIPT, &event);
        EXPECT_EQ(c.pushed, pc->m_impulse.X > 0.0f) << c.what;
        EXPECT_EQ(c.pushed, pc->m_impulse.Z > 0.0f) << c.what;
        // 0.75 of the record's impulse of 2, away from the point and a little up.
        EXPECT_NEAR(c.pushed ? 1.5f : 0.0f, pc->m_impulse.getLength(), 1e-4f) << c.what;
    }
}

// A hit of twice the player's health: without god mode the player dies and is a corpse; with
// it the health is refilled and the player lives on, so the in-game state, which asks the player
// whether it is dead, shows no death screen. A second such hit is taken like the first.
TEST_F(PlayerHit, GodModeTellsTheHealthThePlayerDoesNotDie)
{
    SScopedSettings scoped;
    for (bool god : {false, true}) {
        scoped.settings->m_cheats = god;
        health->ResetComponent();
        health->SetMaxHealth(100.0f);
        health->SetHealth(100.0f);
        for (int hit = 0; hit < 2; ++hit) {
            Hit(DAMAGE_SHOT, 200.0f);
            EXPECT_EQ(!god, player.IsDead()) << god << " hit " << hit;
            EXPECT_EQ(!god, health->IsCorpse()) << god << " hit " << hit;
            EXPECT_EQ(god ? 100.0f : 0.0f, std::max(0.0f, health->GetHealth())) << god << " hit " << hit;
        }
    }
}

TEST_F(PlayerHit, DeathTakesTheScopeDownExceptOnAMatchClient)
{
    // A match client hears of its player's death from its host: its own health's notice
    // leaves everything as it is.
    for (bool client : {false, true}) {
        MpManager match;
        if (client) {
            std::unique_ptr<Comms> comms(new Comms(&match));
            comms->StartClient_BT();
            match.AdoptComms(std::move(comms));
        }
        CLevel scoped;  // the level with its interfaces, aiming through the scope
        scoped.SetPlayer(&player);
        scoped.CreateInterface();
        scoped.SwitchToSniperInterface();
        ASSERT_NE(nullptr, scoped.m_sniperInterface);
        ASSERT_EQ(scoped.m_sniperInterface, scoped.m_currentInterface);
        health->ResetComponent();
        health->SetMaxHealth(100.0f);
        health->SetHealth(100.0f);
        Hit(DAMAGE_SHOT, 200.0f);
        ASSERT_TRUE(player.IsDead()) << client;
        EXPECT_EQ(client, scoped.m_currentInterface == scoped.m_sniperInterface) << client;
        scoped.SetPlayer(nullptr);
        MpManager::Singleton = nullptr;
    }
    level.SetPlayer(&player);
}

TEST_F(PlayerHit, AnyDeathOnAMatchHostSilencesTheLowShieldWarning)
{
    MpManager match;
    std::unique_ptr<Comms> comms(new Comms(&match));
    comms->StartServer_BT();
    match.AdoptComms(std::move(comms));
    base->m_lowShieldSound = manager->GetSoundIdFromName("sfx_low_shield.wav");
    ASSERT_NE(nullptr, base->m_lowShieldSound);
    Hit(DAMAGE_SHOT, 80.0f);  // under 30 %: the warning sounds
    ASSERT_EQ(LowShieldLevel, Level());
    // Another player, with the animations a body dies with, falls.
    CGameObject other{2, 15};
    auto* otherHealth = new CHealthComponent(&other);
    other.AddComponent(otherHealth);
    otherHealth->SetMaxHealth(100.0f);
    otherHealth->SetHealth(100.0f);
    other.AddComponent(new CAnimationComponent(&other));
    CDamage shot;
    shot.m_type = DAMAGE_SHOT;
    shot.m_amount = 200.0f;
    other.ReceiveDamage(shot, false);
    ASSERT_TRUE(other.IsDead());
    EXPECT_EQ(0, Level());
    MpManager::Singleton = nullptr;
}

TEST_F(PlayerHit, TheHudShowsWhereAHitCameFromAndAShownEffectHoldsTheWarningBack)
{
    // Facing +y: a shot flying along -y came from the front, along +y from behind; a hit
    // without a direction flashes red.
    struct SCase { vector3df direction; int indicator; bool red; };
    static const SCase Cases[] = {
        {vector3df(0, -50, 0), 9, false},
        {vector3df(0, 50, 0), 13, false},
        {vector3df(0, 0, 0), 8, true},
    };
    for (const SCase& c : Cases) {
        health->SetHealth(100.0f);
        level.m_interfaceEffectFrame = -1;
        CDamage shot;
        shot.m_type = DAMAGE_SHOT;
        shot.m_amount = 5.0f;
        shot.m_direction = c.direction;
        player.ReceiveDamage(shot, false);
        EXPECT_EQ(c.indicator, level.m_interfaceEffectFrame) << c.indicator;
        EXPECT_EQ(c.red ? vantry::video::SColor(255, 0, 0, 255) : vantry::video::SColor(255, 255, 255, 255),
                  level.m_interfaceEffectColor)
            << c.indicator;
    }
    // Under 30 % while the level shows another post effect: no red warning over it.
    base->m_lowShieldSound = manager->GetSoundIdFromName("sfx_low_shield.wav");
    health->SetHealth(100.0f);
    level.m_postEffectId = 3;
    Hit(DAMAGE_SHOT, 80.0f);
    EXPECT_EQ(3, level.m_postEffectId);
    EXPECT_EQ(0, Level()) << "no low-shield warning";
}

TEST_F(PlayerHit, OnAMatchClientThePlayerTheHostCallsDeadGetsNoWarning)
{
    // A hit handed on by another mode of the player (as the mech does) while the health is
    // already under 30 %: the warning sounds unless the host has the player dead.
    base->m_lowShieldSound = manager->GetSoundIdFromName("sfx_low_shield.wav");
    for (bool deadOnHost : {true, false}) {
        MpManager match;
        std::unique_ptr<Comms> comms(new Comms(&match));
        comms->StartClient_BT();
        match.AdoptComms(std::move(comms));
        match.MP_CreatePlayers();
        match.m_nPlayerIdx = 0;
        ASSERT_NE(nullptr, match.GetPlayer(0));
        match.GetPlayer(0)->m_dead = deadOnHost;
        health->SetHealth(20.0f);
        manager->StopAllSounds();
        Level();
        level.m_postEffectId = -1;
        CDamage shot;
        shot.m_type = DAMAGE_SHOT;
        shot.m_amount = 5.0f;
        pc->ReceiveDamage(shot);
        EXPECT_EQ(deadOnHost ? 0 : LowShieldLevel, Level()) << deadOnHost;
        MpManager::Singleton = nullptr;
    }
}

// A fire (a damage emitter whose events carry the shaking damage kind) that a level script lights
// beside the player: its queued explosions reach the player's body through the bus, hurt it and
// shake the view; the other kind of emitter hurts without a shake, and a fire out of reach does
// neither.
TEST_F(PlayerHit, AFireLitBesideThePlayerHurtsItAndShakesTheView)
{
    GlobalEventManager bus;
    CComponentTargetable bodyRecord;
    bodyRecord.m_targetable = true;
    bodyRecord.m_bodies = {rangetest::RangeSphere(30.0f, 90.0f, 1.0f)};
    auto* body = new CTargetableComponent(&player);
    body->SetTemplate(&bodyRecord);
    player.AddComponent(body);
    body->Load(nullptr);
    body->Init();
    body->OnObjActivate();
    body->Update(0);
    player.UpdateEvents(0);  // the body's subscriptions reach the bus as a frame makes them
    bus.UpdateEvents(0);
    struct SCase { const char* what; bool shaking; float distance; bool hurt; bool shakes; };
    static const SCase Cases[] = {
        {"a fire at arm's length", true, 100.0f, true, true},
        {"a gas leak at arm's length", false, 100.0f, true, false},
        {"a fire out of reach", true, 400.0f, false, false},
    };
    for (const SCase& c : Cases) {
        health->SetHealth(100.0f);
        camera.m_nShakeTimeLeft = 0;
        CComponentDamageEmitter record;
        record.m_damagePerSecond = 100;
        record.m_radius = 300;
        record.m_duration = 1000;
        record.m_eventSign = c.shaking;
        CGameObject fire(40);
        fire.SetPosition(player.GetPosition() + vector3df(c.distance, 0, 90));
        auto* emitter = new CDamageEmitterComponent(&fire);
        emitter->SetTemplate(&record);
        fire.AddComponent(emitter);
        emitter->Load(nullptr);
        emitter->Init();
        IC_Event_Script_Event activate{"activate", {}};
        fire.OnEvent(CGameObject::EVENT_SCRIPT, &activate);
        fire.Update(50);
        bus.UpdateEvents(0);
        EXPECT_EQ(c.hurt, health->GetHealth() < 100.0f) << c.what;
        EXPECT_EQ(c.shakes, camera.m_nShakeTimeLeft > 0) << c.what;
    }
}
