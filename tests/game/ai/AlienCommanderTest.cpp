// The alien commander and the fire trail it lays.
#include "engine/scene/CEmptySceneNode.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/SRenderPass.h"
#include "extern/AUVO/src/auvo.h"
#include "extern/AUVO/src/auvo_driver_qsa.h"
#include "game/ai/CAlienCommanderAIComponent.h"
#include "game/ai/CFireTrailAIComponent.h"
#include "game/ai/CMotionComponent.h"
#include "game/ai/CThrowMotionComponent.h"
#include "game/ai/IThrownObjectMotion.h"
#include "game/app/CMemoryStream.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/app/Platform.h"
#include "game/collision/CNavMesh.h"
#include "game/collision/CNavPath.h"
#include "game/level/CGmObjPool.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CEffectComponent.h"
#include "game/objects/CStatesSetComponent.h"
#include "game/player/CPlayerCaughtComponent.h"
#include "game/player/PlayerComponent.h"
#include "game/render/CEffectsManager.h"
#include "game/render/CFpsParticleSystemSceneNode.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/objects/CombatRecords.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "game/weapons/CombatEvents.h"
#include "platform/PcmOutput.h"
#include "tests/engine/video/MaterialTestShaders.h"
#include "tests/game/ai/AITestSupport.h"
#include "tests/game/ai/BossTestSupport.h"
#include "tests/game/ai/WalkBodySupport.h"
#include "tests/game/collision/CollisionTestSupport.h"
#include "tests/game/sound/SoundManagerFixture.h"
#include "tools/effectsfile/lib/EffectsFileWriter.h"
#include "tools/soundfile/lib/SoundTableWriter.h"
#include "tools/soundfile/lib/StoredZipWriter.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

using vantry::core::vector3df;

// The alien commander: weighted attack and pause choices (zero weights, failed options), the
// cloaked alternation, the cloak's timings (fade, reversal, break by time and by damage, the
// delay before the next cloak, a blend of 0), the action list and EvActionListEmpty, hurt in a
// hold against an ordinary hurt, the melee grab's keys, the leap's flight time and the launch
// angles that have no arc, the checkpoint byte, the material sets the cloak puts on, and the
// aggro line said when its room wakes it.
using Commander = CAlienCommanderAIComponent;

namespace {

class CTestCommander : public CAlienCommanderAIComponent
{
public:
    using CAlienCommanderAIComponent::CAlienCommanderAIComponent;
    using CAlienCommanderAIComponent::UpdateCloak;
    using CAlienCommanderAIComponent::Facing;
};

std::vector<CContainerState> CommanderStates()
{
    std::vector<CContainerState> states;
    for (const char* name : Commander::StateNames) {
        CContainerState s;
        s.m_name = name;
        s.m_loop = true;
        states.push_back(s);
    }
    return states;
}

struct SCommanderBus : IEventRecv
{
    void onEvent(const IEvent* e, const EventManager*) override
    {
        if (e->m_type == EvActionListEmpty::TYPE)
            ids.push_back(static_cast<const EvActionListEmpty*>(e)->m_id);
    }
    std::vector<int> ids;
};

// A jump point of the zone (a waypoint with the fourth flag).
CWayPointObject* AddJumpPoint(CZone& zone, int id, const vector3df& p)
{
    auto* w = new CWayPointObject(&zone);
    w->m_id = id;
    w->m_position[0] = p.X;
    w->m_position[1] = p.Y;
    w->m_position[2] = p.Z;
    w->m_pointFlags[3] = true;
    zone.AddWayPoint(w);
    return w;
}

// The commander: states set, health (1000), motion, awareness, brain; a player 1500 away.
struct SCommander
{
    SCommander()
    {
        player->m_bodyHeight = 180.0f;
        level.SetPlayer(player.get());
        object.m_bodyHeight = 200.0f;
        statesRecord.m_states = CommanderStates();
        states = new CStatesSetComponent(&object);
        states->SetTemplate(&statesRecord);
        object.AddComponent(states);
        states->Load(nullptr);
        healthRecord.m_maxHealth = 1000.0f;
        health = new CHealthComponent(&object);
        health->SetTemplate(&healthRecord);
        object.AddComponent(health);
        health->Load(nullptr);
        motion = new CMotionComponent(&object);
        object.AddComponent(motion);
        motion->Load(nullptr);
        senses.m_sightDistance = senses.m_alertSightDistance = 100000.0f;
        senses.m_sightAngle = senses.m_alertSightAngle = 360.0f;
        senses.m_hearingDistance = 100000.0f;
        senses.m_closeDistance = 200.0f;
        awareness = new CAwarenessComponent(&object);
        object.AddComponent(awareness);
        awareness->SetTemplate(&senses);
        awareness->Load(nullptr);
        commander = new CTestCommander(&object);
        object.AddComponent(commander);
        commander->SetTemplate(&record);
        record.m_invisibleFadeTime = 400;
        record.m_invisibleTime = 1000;
        record.m_revealDamagePercent = 10;   // 100 damage breaks the cloak
        record.m_healthThresholdA = 30;       // 300 damage makes it cloak
        record.m_attackChance = 50;
        record.m_throwAngle = 45;
        record.m_followTime = 500;
        bus.attach(EvActionListEmpty::TYPE, &events);
        bus.UpdateEvents(0);
    }
    void Init()
    {
        commander->Load(nullptr);
        states->Init();
        health->Init();
        motion->Init();
        awareness->Init();
        commander->Init();
    }
    int Slot0() const { return states->GetCurrentStateIdxOnSlot(0); }
    bool In(int state) const { return Slot0() == commander->GetStateIndex(state); }
    void Script(const char* key, std::initializer_list<int> arguments)
    {
        IC_Event_Script_Event e;
        e.name = key;
        for (int a : arguments) {
            SScriptEventValue v;
            v.kind = SScriptEventValue::Integer;
            v.number = a;
            e.values.push_back(v);
        }
        object.OnEvent(CGameObject::EVENT_SCRIPT, &e);
    }
    void Key(int key, int argument = 0)
    {
        const CStatesSetComponent::SGameEvent e{key, argument};
        commander->OnEvent(7, &e);
    }
    // A leap flown by 50 ms frames while the commander is in the air (100 frames at the most):
    // the frames it took and the highest it rose.
    struct SLeap
    {
        int frames = 0;
        float top = 0.0f;
    };
    SLeap FlyLeap()
    {
        SLeap leap;
        while (In(Commander::S_JUMP) && leap.frames < 100) {
            commander->Update(50);
            ++leap.frames;
            leap.top = std::max(leap.top, object.GetPosition().Z);
        }
        return leap;
    }
    // Gives the player 100 health, for the commander's blows and fire to take from.
    void GivePlayerHealth()
    {
        playerHealth.m_maxHealth = 100.0f;
        auto* hurt = new CHealthComponent(player.get());
        hurt->SetTemplate(&playerHealth);
        player->AddComponent(hurt);
        hurt->Load(nullptr);
        hurt->Init();
    }

    GlobalEventManager bus;
    SCommanderBus events;
    SCollisionWorld world;
    CLevel& level = world.level;
    CAIController ai{nullptr};
    CComponentHealth playerHealth;  // outlives the player's health component
    std::unique_ptr<CGameObject> player = MakeActor(1, 1500, 0, 0, 1);
    CComponentAlienCommanderAI record;
    CComponentStateSet statesRecord;
    CComponentAwareness senses;
    CComponentHealth healthRecord;
    CGameObject object{600};
    CStatesSetComponent* states = nullptr;
    CHealthComponent* health = nullptr;
    CMotionComponent* motion = nullptr;
    CAwarenessComponent* awareness = nullptr;
    CTestCommander* commander = nullptr;
};

} // namespace

TEST(AlienCommander, AttackChoiceByWeightAndCloakedAlternation)
{
    struct SCase { int throwW, fireW, repelW; bool started; int state; };
    static const SCase Cases[] = {
        {0, 0, 0, false, Commander::S_IDLE},       // nothing can be chosen
        {0, 0, 100, true, Commander::S_REPEL},     // the one weighted option
        {50, 50, 0, false, Commander::S_IDLE},     // both chosen options fail (no throwable, no mesh)
        {50, 50, 1, true, Commander::S_REPEL},     // failing options drop out: the third draw at most
    };
    for (const SCase& c : Cases) {
        SCommander s;
        s.record.m_throwWeight = c.throwW;
        s.record.m_fireWeight = c.fireW;
        s.record.m_repelWeight = c.repelW;
        s.Init();
        s.awareness->DetectTarget(s.player.get());
        g_nRandomSeed = 3;
        const bool started = s.commander->CheckNextAttack();
        EXPECT_EQ(c.started, started) << c.throwW << "/" << c.fireW << "/" << c.repelW;
        if (started) {
            EXPECT_TRUE(s.In(c.state));
            EXPECT_TRUE(s.ai.IsEnemyActive(&s.object));  // an attack takes a ticket
        }
    }
    // Cloaked, only every second decision tries an attack; while the cloak fades out, and again
    // while it fades in, every decision does.
    SCommander s;
    s.record.m_repelWeight = 100;
    s.Init();
    s.awareness->DetectTarget(s.player.get());
    auto decide = [](SCommander& c, std::initializer_list<bool> expected, const char* when) {
        for (bool e : expected) {
            c.states->SetState(c.commander->GetStateIndex(Commander::S_IDLE));
            EXPECT_EQ(e, c.commander->CheckNextAttack()) << when;
        }
    };
    s.commander->ChangeToInvisible();
    ASSERT_EQ(Commander::CLOAK_FADING_OUT, s.commander->GetCloakState());
    decide(s, {true, true, true}, "fading out");
    s.commander->UpdateCloak(400);
    ASSERT_EQ(Commander::CLOAK_ON, s.commander->GetCloakState());
    decide(s, {false, true, false, true}, "cloaked");
    s.commander->ChangeToVisible();
    ASSERT_EQ(Commander::CLOAK_FADING_IN, s.commander->GetCloakState());
    decide(s, {true, true}, "fading in");
    // A decision taken visible counts in the alternation: the first one cloaked pauses.
    {
        SCommander v;
        v.record.m_repelWeight = 100;
        v.Init();
        v.awareness->DetectTarget(v.player.get());
        EXPECT_TRUE(v.commander->CheckNextAttack());
        v.commander->ChangeToInvisible();
        v.commander->UpdateCloak(400);
        ASSERT_EQ(Commander::CLOAK_ON, v.commander->GetCloakState());
        decide(v, {false, true, false}, "cloaked after a visible decision");
    }
    // With every weight 0 the commander pauses; with no pause weight it idles.
    SCommander p;
    p.Init();
    p.awareness->DetectTarget(p.player.get());
    p.commander->CheckNext();
    EXPECT_TRUE(p.In(Commander::S_IDLE));
}

TEST(AlienCommander, CloakFadesBreaksAndWaitsBeforeTheNext)
{
    SCommander s;
    s.Init();
    // Cloaking fades out over 400 ms; the commander cannot be targeted from the start.
    s.commander->ChangeToInvisible();
    EXPECT_EQ(Commander::CLOAK_FADING_OUT, s.commander->GetCloakState());
    EXPECT_EQ(400, s.commander->GetCloakTimer());
    struct SStep { int dt; int state; };
    static const SStep Fade[] = {{100, Commander::CLOAK_FADING_OUT}, {299, Commander::CLOAK_FADING_OUT},
                                 {1, Commander::CLOAK_ON}};
    for (const SStep& step : Fade) {
        s.commander->UpdateCloak(step.dt);
        EXPECT_EQ(step.state, s.commander->GetCloakState()) << step.dt;
    }
    // It breaks once cloaked longer than 1000 ms, and may not cloak again for 1000 ms.
    s.commander->UpdateCloak(999);  // 1 ms was counted by the update that ended the fade
    EXPECT_EQ(Commander::CLOAK_ON, s.commander->GetCloakState());
    s.commander->UpdateCloak(1);
    EXPECT_EQ(Commander::CLOAK_FADING_IN, s.commander->GetCloakState());
    EXPECT_EQ(1000, s.commander->GetRecloakDelay());
    s.commander->UpdateCloak(400);
    EXPECT_EQ(Commander::CLOAK_VISIBLE, s.commander->GetCloakState());
    s.commander->ChangeToInvisible();
    EXPECT_EQ(Commander::CLOAK_VISIBLE, s.commander->GetCloakState());
    s.commander->UpdateCloak(600);  // 1000 - 400 - 600 = 0: the delay is over
    s.commander->ChangeToInvisible();
    EXPECT_EQ(Commander::CLOAK_FADING_OUT, s.commander->GetCloakState());

    // An order to uncloak halfway mirrors the fade: back in the time already spent.
    s.commander->UpdateCloak(100);
    s.commander->ChangeToVisible();
    EXPECT_EQ(Commander::CLOAK_FADING_IN, s.commander->GetCloakState());
    EXPECT_EQ(100, s.commander->GetCloakTimer());
    s.commander->ChangeToInvisible();
    EXPECT_EQ(300, s.commander->GetCloakTimer());
    s.commander->UpdateCloak(300);
    EXPECT_EQ(Commander::CLOAK_ON, s.commander->GetCloakState());
    // An order sets no delay; damage above 10 % of the health breaks the cloak and does.
    CDamage hit;
    hit.m_amount = 101.0f;
    s.object.ReceiveDamage(hit, false);
    s.commander->UpdateCloak(1);
    EXPECT_EQ(Commander::CLOAK_FADING_IN, s.commander->GetCloakState());
    EXPECT_EQ(1000, s.commander->GetRecloakDelay());

    // A blend of 0 ends at the first update.
    SCommander z;
    z.record.m_invisibleFadeTime = 0;
    z.Init();
    z.commander->ChangeToInvisible();
    z.commander->UpdateCloak(1);
    EXPECT_EQ(Commander::CLOAK_ON, z.commander->GetCloakState());
}

// A cloaked commander cannot be picked by the player's aim, but the player's shots and blasts
// still reach its body: they hurt it, and enough of that damage breaks the cloak. (Its record
// lets the player target it; only the cloak turned the aim's flag off.)
TEST(AlienCommander, ThePlayersShotsAndBlastsHurtTheCloakedCommanderAndBreakItsCloak)
{
    for (bool blast : {false, true}) {
        SCommander s;
        CComponentTargetable bodyRecord;
        bodyRecord.m_targetable = true;
        bodyRecord.m_flag2 = true;  // the player may target it
        CContainerCapsule body;
        body.m_radius = 40.0f;
        body.m_damageFactor = 1.0f;
        bodyRecord.m_bodies = {body};
        auto* target = new CTargetableComponent(&s.object);
        target->SetTemplate(&bodyRecord);
        s.object.AddComponent(target);
        target->Load(nullptr);
        s.Init();
        target->Init();
        target->OnObjActivate();
        target->Update(0);
        CZone zone(1);
        zone.RegisterActive();
        s.player->SetZone(&zone);
        s.player->m_team = 1;
        s.object.m_team = 2;

        s.commander->ChangeToInvisible();
        s.commander->UpdateCloak(400);
        ASSERT_EQ(Commander::CLOAK_ON, s.commander->GetCloakState()) << blast;
        ASSERT_FALSE(s.object.IsTargetVisible()) << "the aim may not pick it";

        const vector3df at = s.object.GetPosition();
        if (blast) {
            EvGrenadeExplode e;
            e.m_centre = at;
            e.m_damage = 150.0f;
            e.m_radius = 300.0f;
            e.m_attacker = s.player.get();
            e.m_damageType = DAMAGE_EXPLOSION;
            target->onEvent(&e, &s.bus);
        } else {
            CGameObject bullet(77);
            EvBulletTravel e;
            e.m_start = at + vector3df(0.0f, -200.0f, 0.0f);
            e.m_end = at + vector3df(0.0f, 200.0f, 0.0f);
            e.m_damage = 150.0f;
            e.m_damageType = DAMAGE_SHOT;
            e.m_attacker = s.player.get();
            e.m_weaponId = 1008;
            e.m_projectile = &bullet;
            target->onEvent(&e, &s.bus);
        }
        EXPECT_FLOAT_EQ(850.0f, s.health->GetHealth()) << (blast ? "the blast" : "the shot") << " reached the cloaked body";
        s.commander->UpdateCloak(1);
        EXPECT_EQ(Commander::CLOAK_FADING_IN, s.commander->GetCloakState()) << "150 damage breaks the cloak, " << blast;
        s.player->SetZone(nullptr);
    }
}

TEST(AlienCommander, ActionListRunsAndAnnouncesItsEnd)
{
    SCommander s;
    CZone zone(1);
    s.object.m_zone = &zone;
    CZonesManager zones;
    s.Init();
    // "cloack" and an unknown key; the list empties and the notice waits for the next decision.
    s.Script("cloack", {});
    s.Script("wave", {1, 2});
    ASSERT_EQ(2u, s.commander->GetActions().size());
    EXPECT_EQ("wave", s.commander->GetActions()[1].key);
    EXPECT_EQ((std::vector<int>{1, 2}), s.commander->GetActions()[1].arguments);
    EXPECT_TRUE(s.commander->DoEvent());
    EXPECT_TRUE(s.In(Commander::S_DECLOACK));
    EXPECT_EQ(Commander::CLOAK_FADING_OUT, s.commander->GetCloakState());
    EXPECT_TRUE(s.commander->DoEvent());
    EXPECT_TRUE(s.commander->IsActionListDone());
    s.bus.UpdateEvents(0);
    EXPECT_TRUE(s.events.ids.empty());
    EXPECT_FALSE(s.commander->DoEvent());  // the next decision point raises it, once
    EXPECT_FALSE(s.commander->DoEvent());
    s.bus.UpdateEvents(0);
    EXPECT_EQ((std::vector<int>{600}), s.events.ids);

    // A "run" to an unknown waypoint is dropped; "disable" raises the notice at once.
    s.events.ids.clear();
    s.Script("run", {999});
    s.Script("disable", {});
    EXPECT_TRUE(s.commander->DoEvent());
    EXPECT_EQ(1u, s.commander->GetActions().size());
    EXPECT_TRUE(s.commander->DoEvent());
    EXPECT_FALSE(s.object.IsEnabled());
    s.bus.UpdateEvents(0);
    EXPECT_EQ((std::vector<int>{600}), s.events.ids);
    s.object.m_zone = nullptr;
}

TEST(AlienCommander, HurtInAHoldIsAMeleeHitAndDeathLetsThePlayerGo)
{
    SCommander s;
    auto* control = new CEventRecorder(32, s.player.get());
    s.player->AddComponent(control);
    auto* caught = new CPlayerCaughtComponent(s.player.get());
    s.player->AddComponent(caught);
    caught->Enable(false);
    s.record.m_meleeDamage = 25;
    s.Init();
    s.commander->StartAttackMelee();
    EXPECT_TRUE(s.In(Commander::S_START_MELEE));
    EXPECT_TRUE(s.ai.IsMeleeEnemy(&s.object));
    s.Key(31);  // catch
    EXPECT_EQ(s.player.get(), s.commander->GetCaughtPlayer());
    EXPECT_FALSE(control->IsEnabled());
    EXPECT_TRUE(caught->IsEnabled());
    // Hurt while holding: MeleeHit, not Hit.
    s.states->SetState(s.commander->GetStateIndex(Commander::S_HOLD_MC));
    CDamage hit;
    hit.m_amount = 10.0f;
    s.commander->OnEvent(CHealthComponent::EVENT_HURT, &hit);
    EXPECT_TRUE(s.In(Commander::S_MELEE_HIT));
    // Outside a melee, throw or jump: Hit.
    s.states->SetState(s.commander->GetStateIndex(Commander::S_IDLE));
    s.commander->OnEvent(CHealthComponent::EVENT_HURT, &hit);
    EXPECT_TRUE(s.In(Commander::S_HIT));
    // Death in a melee action lets the player go.
    s.states->SetState(s.commander->GetStateIndex(Commander::S_HOLD_MC));
    hit.m_amount = 5000.0f;
    s.object.ReceiveDamage(hit, false);
    EXPECT_TRUE(s.In(Commander::S_MELEE_DEATH));
    EXPECT_EQ(nullptr, s.commander->GetCaughtPlayer());
    EXPECT_TRUE(control->IsEnabled());
    EXPECT_FALSE(caught->IsEnabled());
    EXPECT_FALSE(s.ai.IsMeleeEnemy(&s.object));
    // The checkpoint byte: a dead commander comes back hidden in Death; a short block changes
    // nothing.
    CMemoryStream save(16);
    s.commander->SaveSave(&save);
    EXPECT_EQ(1, save.m_buffer[0]);
    SCommander restored;
    restored.Init();
    CMemoryStream empty(save.m_buffer, 0, false);
    restored.commander->SaveLoad(&empty);
    EXPECT_TRUE(restored.object.IsVisible());
    CMemoryStream load(save.m_buffer, 1, false);
    restored.commander->SaveLoad(&load);
    EXPECT_FALSE(restored.object.IsVisible());
    EXPECT_TRUE(restored.In(Commander::S_DEATH));
}

// The held player's block is taken once: a press in one AttackMelee of a hold does not come back
// after the commander forgets it as AttackMelee follows again, so a later hold blow needs a new
// press before its fight-back key blocks.
TEST(AlienCommander, AHoldBlockIsTakenOnceAndForgottenWhenAttackMeleeComesAgain)
{
    SCommander s;
    s.statesRecord.m_states[Commander::S_HOLD_MC].m_nextState = "AttackMelee";
    auto* control = new CEventRecorder(32, s.player.get());
    s.player->AddComponent(control);
    auto* caught = new CPlayerCaughtComponent(s.player.get());
    s.player->AddComponent(caught);
    caught->Enable(false);
    s.Init();
    s.commander->StartAttackMelee();
    s.Key(31);  // catch
    ASSERT_EQ(s.player.get(), s.commander->GetCaughtPlayer());

    // The player presses block during the grab: it counts for this cycle.
    s.states->SetState(s.commander->GetStateIndex(Commander::S_ATTACK_MELEE));
    caught->m_blocking = true;
    s.commander->Update(50);
    EXPECT_TRUE(s.commander->HasPlayerFoughtBack());
    EXPECT_FALSE(caught->m_blocking);

    // The hold ends into AttackMelee again: the press is forgotten and stays so.
    s.states->SetState(s.commander->GetStateIndex(Commander::S_HOLD_MC));
    s.commander->OnEvent(15, nullptr);
    EXPECT_FALSE(s.commander->HasPlayerFoughtBack());
    s.states->SetState(s.commander->GetStateIndex(Commander::S_ATTACK_MELEE));
    s.commander->Update(50);
    s.commander->Update(50);
    EXPECT_FALSE(s.commander->HasPlayerFoughtBack());
    // Its fight-back key in the next HoldMC marks no block.
    s.states->SetState(s.commander->GetStateIndex(Commander::S_HOLD_MC));
    s.Key(38);
    s.commander->Update(50);
    EXPECT_FALSE(s.In(Commander::S_MELEE_BLOCKED));

    // A new press in this cycle blocks as before.
    s.states->SetState(s.commander->GetStateIndex(Commander::S_ATTACK_MELEE));
    caught->m_blocking = true;
    s.commander->Update(50);
    s.states->SetState(s.commander->GetStateIndex(Commander::S_HOLD_MC));
    s.Key(38);
    s.commander->Update(50);
    EXPECT_TRUE(s.In(Commander::S_MELEE_BLOCKED));
}

TEST(AlienCommander, LeapFlightTimeAndAnglesWithoutAnArc)
{
    struct SCase { int angle; int landFrame; };
    // 1000 units at the same height, 45 degrees: v = sqrt(10 x 9.8) = 9.899, the flight
    // 2 v sin 45 / 9.8 = 1.4286 simulated seconds, 714.3 ms at twice real time: the 15th
    // frame of 50 ms lands. 0 and 90 degrees have no arc: the leap lands at its first frame.
    static const SCase Cases[] = {{45, 15}, {30, 11}, {0, 1}, {90, 1}, {120, 1}};
    for (const SCase& c : Cases) {
        SCommander s;
        s.record.m_throwAngle = c.angle;
        std::unique_ptr<CZone> zone = StripZone();  // the mesh runs x 0..2000, y 0..100
        s.object.SetPosition(vector3df(0, 50, 0));
        s.object.m_zone = zone.get();
        s.Init();
        // A jump point off the mesh, 1000 units away at the same height.
        AddJumpPoint(*zone, 5, vector3df(0, 1050, 0));
        s.record.m_jumpDistance = 2000;
        ASSERT_TRUE(s.commander->DoJump()) << c.angle;
        EXPECT_TRUE(s.In(Commander::S_START_JUMP));
        s.commander->OnEvent(15, nullptr);  // StartJump ends: the launch
        ASSERT_TRUE(s.In(Commander::S_JUMP)) << c.angle;
        const SCommander::SLeap leap = s.FlyLeap();
        EXPECT_EQ(c.landFrame, leap.frames) << c.angle;
        EXPECT_EQ(vector3df(0, 1050, 0), s.object.GetPosition()) << c.angle;
        if (c.angle == 45) {
            EXPECT_NEAR(250.0f, leap.top, 5.0f);  // D tan(45) / 4
        }
        s.object.m_zone = nullptr;
    }
}

// A record that fixes the sideways run at one distance runs that far, 10 to 40 degrees off the
// commander's facing to either side, not nowhere.
TEST(AlienCommander, ARecordThatFixesTheSidewaysRunRunsThatFar)
{
    std::unique_ptr<CZone> zone = StripZone();  // the mesh runs x 0..2000, y 0..100
    SCommander s;
    s.record.m_lateralRunMin = s.record.m_lateralRunMax = 300;
    s.object.SetPosition(vector3df(500, 50, 0));
    s.object.m_axisY = vector3df(1, 0, 0);
    s.object.m_zone = zone.get();
    s.player->SetPosition(vector3df(1500, 50, 0));
    s.player->m_zone = zone.get();
    s.Init();
    s.awareness->DetectTarget(s.player.get());
    ASSERT_TRUE(s.commander->DoLateralRun());
    EXPECT_TRUE(s.In(Commander::S_RUN));
    // The goal off the strip is brought back onto its edge: x keeps the run's length.
    const float x = s.motion->GetPath()->GetDestination().X;
    EXPECT_GE(x, 500.0f + 300.0f * std::cos(40.0f * 3.14159265f / 180.0f) - 1.0f);
    EXPECT_LE(x, 500.0f + 300.0f * std::cos(10.0f * 3.14159265f / 180.0f) + 1.0f);
    s.object.m_zone = nullptr;
    s.player->m_zone = nullptr;
}

// The leap hides the commander's ignored nodes; it lands showing them again only when it is not
// cloaked: a cloaked commander keeps them hidden with the rest of its body.
TEST(AlienCommander, ALeapLandsShowingItsIgnoredNodesOnlyWhenItIsNotCloaked)
{
    for (const bool cloaked : {false, true}) {
        // The zone outlives the commander, which leaves it as it goes.
        std::unique_ptr<CZone> zone = StripZone();
        SCommander s;
        s.record.m_invisibleTime = 100000;  // the cloak outlasts the leap
        auto* root = new vantry::scene::CEmptySceneNode(1);
        auto* glow = new vantry::scene::CEmptySceneNode(2);
        glow->setName("glow");
        root->addChild(glow);
        glow->drop();
        s.object.SetSceneNode(root);
        s.object.SetIgnoredNodes({"glow"});
        s.object.SetPosition(vector3df(0, 50, 0));
        s.object.m_zone = zone.get();
        s.Init();
        AddJumpPoint(*zone, 5, vector3df(0, 1050, 0));
        s.record.m_jumpDistance = 2000;
        if (cloaked) {
            s.commander->ChangeToInvisible();
            s.commander->UpdateCloak(400);
            ASSERT_EQ(Commander::CLOAK_ON, s.commander->GetCloakState());
        }
        ASSERT_TRUE(s.commander->DoJump());
        s.commander->OnEvent(15, nullptr);  // StartJump ends: the launch
        ASSERT_TRUE(s.In(Commander::S_JUMP));
        EXPECT_FALSE(glow->isVisible());
        s.FlyLeap();
        ASSERT_TRUE(s.In(Commander::S_IDLE)) << cloaked;
        EXPECT_EQ(cloaked ? Commander::CLOAK_ON : Commander::CLOAK_VISIBLE, s.commander->GetCloakState());
        EXPECT_EQ(!cloaked, glow->isVisible()) << cloaked;
    }
}

namespace {

// A commander over the walking skeleton's clips: its StartJump state plays "walk", whose root
// (the hip) moves 0.9 units along the model's x over the clip, to the commander's side.
class CommanderOverClips : public walktest::CWalkBodyTest
{
protected:
    CommanderOverClips() : CWalkBodyTest("commanderclips") {}
    void SetUp() override
    {
        CWalkBodyTest::SetUp();
        statesRecord.m_states = CommanderStates();
        CContainerStateAnimation walk;
        walk.m_animationName = "walk";
        walk.m_speed = 1.0f;
        statesRecord.m_states[Commander::S_START_JUMP].m_animations = {walk};
        states = new CStatesSetComponent(object.get());
        states->SetTemplate(&statesRecord);
        object->AddComponent(states);
        states->Load(nullptr);
        moves.m_motionNode = "hip";
        motion = new CMotionComponent(object.get());
        motion->SetTemplate(&moves);
        object->AddComponent(motion);
        motion->Load(nullptr);
        commander = new CAlienCommanderAIComponent(object.get());
        commander->SetTemplate(&record);
        object->AddComponent(commander);
        record.m_throwAngle = 45;
        record.m_jumpDistance = 2000;
        object->SetPosition(vector3df(0, 50, 0));
        object->m_zone = zone.get();
        commander->Load(nullptr);
        animation->OnObjActivate();
        animation->Init();
        motion->OnObjActivate();
        states->Init();
        motion->Init();
        commander->Init();
    }
    void TearDown() override
    {
        object->m_zone = nullptr;
        CWalkBodyTest::TearDown();
    }

    std::unique_ptr<CZone> zone = StripZone();
    CComponentStateSet statesRecord;
    CComponentMotion moves;
    CComponentAlienCommanderAI record;
    CStatesSetComponent* states = nullptr;
    CMotionComponent* motion = nullptr;
    CAlienCommanderAIComponent* commander = nullptr;
};

} // namespace

// The leap starts where the StartJump clip has carried the commander: by the clip's whole
// motion, turned as the commander faces, sideways included.
TEST_F(CommanderOverClips, ALeapStartsWhereTheStartJumpClipCarriedTheCommander)
{
    for (const float yaw : {0.0f, 90.0f}) {
        object->SetPosition(vector3df(0, 50, 0));
        object->SetRotation(vector3df(0, 0, yaw));
        vector3df clip(0, 0, 0);
        states->GetStateAnimationMotionVector(commander->GetStateIndex(Commander::S_START_JUMP), clip, nullptr);
        ASSERT_NEAR(0.9f, clip.X, 0.05f);
        AddJumpPoint(*zone, 5 + static_cast<int>(yaw), vector3df(0, 1050, 0));
        ASSERT_TRUE(commander->DoJump()) << yaw;
        commander->OnEvent(15, nullptr);  // StartJump ends: the launch
        ASSERT_EQ(commander->GetStateIndex(Commander::S_JUMP), states->GetCurrentStateIdxOnSlot(0));
        // Facing +y the model's x is the world's +x; turned 90 degrees, the world's +y.
        const vector3df side = object->m_axisX;
        EXPECT_NEAR(clip.X * side.X, object->GetPosition().X, 1e-3f) << yaw;
        EXPECT_NEAR(50.0f + clip.X * side.Y, object->GetPosition().Y, 1e-3f) << yaw;
        states->SetState(commander->GetStateIndex(Commander::S_IDLE));
    }
}

TEST(AlienCommander, ALeapTakesTheZonesNearestFreeJumpPointAndGivesTheLastOneBack)
{
    SCommander s;
    CZonesManager zones;  // after the commander's level: the one scripts find waypoints in
    CZone* zone = zones.AddZone(StripZone());  // the mesh runs x 0..2000, y 0..100
    CWayPointObject* near = AddJumpPoint(*zone, 5, vector3df(0, 600, 0));
    CWayPointObject* far = AddJumpPoint(*zone, 6, vector3df(0, 900, 0));
    CWayPointObject* scripted = AddWayPoint(*zone, 7, vector3df(1000, 300, 0));
    // Another jumper holds the nearer point.
    std::vector<CWayPointObject*> other;
    zone->GetClosestJumpPoint(vector3df(0, 600, 0), other, nullptr, 100.0f * 100.0f);
    ASSERT_EQ(1u, other.size());
    s.object.SetPosition(vector3df(0, 50, 0));
    s.object.m_zone = zone;
    s.record.m_jumpDistance = 2000;
    s.Init();
    ASSERT_TRUE(s.commander->DoJump());
    EXPECT_EQ(far, s.commander->GetJumpPoint()) << "the taken point is left to its jumper";
    EXPECT_FALSE(s.commander->DoJump()) << "its own point is left out and the other is taken";
    // Once the other jumper lets go, the commander leaps there and gives its point back.
    zone->ResetJumpPoint(near);
    ASSERT_TRUE(s.commander->DoJump());
    EXPECT_EQ(near, s.commander->GetJumpPoint());
    other.clear();
    zone->GetClosestJumpPoint(vector3df(0, 900, 0), other, nullptr, 100.0f * 100.0f);
    EXPECT_EQ(std::vector<CWayPointObject*>{far}, other) << "the point it left is free";
    zone->ResetJumpPoint(far);
    // A scripted leap, once the commander stands again, gives its point back too.
    s.commander->StartIdle();
    s.Script("jump", {7});
    ASSERT_TRUE(s.commander->DoEvent());
    EXPECT_EQ(scripted, s.commander->GetJumpPoint());
    other.clear();
    zone->GetClosestJumpPoint(vector3df(0, 600, 0), other, nullptr, 100.0f * 100.0f);
    EXPECT_EQ(std::vector<CWayPointObject*>{near}, other) << "the point it left for the script's is free";
    s.object.m_zone = nullptr;
}

namespace {

// A thrown object that rises and is dragged in one frame each.
class CCommanderCrateMotion : public CThrowMotionComponent
{
public:
    explicit CCommanderCrateMotion(CGameObject* owner) : CThrowMotionComponent(owner) { SetElevateDist(80); }
    int GetThrowPhase() const override { return phase; }
    void StartElevate(CGameObject*) override { phase = PHASE_RISING, log += "elevate "; }
    bool IsElevated() const override { return updates > 0; }
    int GetElevateDist() const override { return CThrowMotionComponent::GetElevateDist(); }
    void StartDrag(const vector3df& p, float) override { phase = PHASE_DRAGGED, point = p, updates = 0, log += "drag "; }
    bool IsDragEnded() const override { return updates > 0; }
    void StartMotion(CGameObject* at) override { phase = PHASE_FLYING, target = at, log += "throw "; }
    void AIUpdateObject(int) override { ++updates; }
    int phase = PHASE_IDLE;
    int updates = 0;
    vector3df point{0, 0, 0};
    CGameObject* target = nullptr;
    std::string log;
};

} // namespace

TEST(AlienCommander, ThrowLiftsWithATentacleAndAlwaysAimsAtThePlayer)
{
    SCommander s;
    SBossPools pools(s.level);
    CZone zone(1);
    zone.RegisterActive();
    s.object.m_zone = &zone;
    s.record.m_throwWeight = 100;
    s.record.m_throwMinDistance = 500;
    s.record.m_holdDistance = 120;
    s.record.m_throwSearchRadius = 5000;
    s.record.m_throwObjectMinDistance = 1;
    s.Init();
    // The tracked target is another object; the throw still goes to the player.
    auto decoy = MakeActor(2, 1400, 0, 0, 1);
    s.awareness->SetTrackedTarget(decoy.get());
    s.awareness->DetectTarget(decoy.get());
    CGameObject crate(77);
    crate.m_zone = &zone;
    crate.SetPosition(vector3df(0, 300, 0));
    auto* motion = new CCommanderCrateMotion(&crate);
    crate.AddComponent(motion);
    s.ai.AddThrowableObject(&crate);

    ASSERT_TRUE(s.commander->CheckNextAttack());
    EXPECT_TRUE(s.In(Commander::S_THROW_START));
    EXPECT_EQ(&crate, s.commander->GetHeldObject());
    EXPECT_FALSE(s.ai.IsThrowableRegistered(&crate));
    s.Key(32);  // the tentacle
    EXPECT_EQ(1u, s.level.GetPoolForTemplateID(20)->Used());
    s.states->SetState(s.commander->GetStateIndex(Commander::S_THROW_MOVE_OBJ));
    for (int i = 0; i < 6 && motion->phase != IThrownObjectMotion::PHASE_FLYING; ++i)
        s.commander->Update(50);
    EXPECT_EQ("elevate drag throw ", motion->log);
    EXPECT_EQ(s.player.get(), motion->target);
    EXPECT_TRUE(s.In(Commander::S_THROW_OBJ));
    EXPECT_EQ(0u, s.level.GetPoolForTemplateID(20)->Used());
    EXPECT_EQ(80.0f, motion->point.Z);
    s.object.m_zone = nullptr;
}

// Killed after it chose a crate but before the crate started to rise: the crate goes back to
// the throwables, for another thrower to find.
TEST(AlienCommander, ADeathBeforeTheLiftGivesTheChosenObjectBack)
{
    SCommander s;
    SBossPools pools(s.level);
    CZone zone(1);
    zone.RegisterActive();
    s.object.m_zone = &zone;
    s.record.m_throwWeight = 100;
    s.record.m_throwMinDistance = 500;
    s.record.m_holdDistance = 120;
    s.record.m_throwSearchRadius = 5000;
    s.record.m_throwObjectMinDistance = 1;
    s.Init();
    s.awareness->DetectTarget(s.player.get());
    CGameObject crate(77);
    crate.m_zone = &zone;
    crate.SetPosition(vector3df(0, 300, 0));
    crate.AddComponent(new CCommanderCrateMotion(&crate));
    s.ai.AddThrowableObject(&crate);
    ASSERT_TRUE(s.commander->CheckNextAttack());
    s.Key(32);  // the tentacle reaches out; the crate still lies
    ASSERT_FALSE(s.ai.IsThrowableRegistered(&crate));
    CDamage kill;
    kill.m_amount = 5000.0f;
    s.object.ReceiveDamage(kill, false);
    ASSERT_TRUE(s.object.IsDead());
    EXPECT_EQ(nullptr, s.commander->GetHeldObject());
    EXPECT_TRUE(s.ai.IsThrowableRegistered(&crate));
    EXPECT_EQ(0u, s.level.GetPoolForTemplateID(20)->Used());
    s.object.m_zone = nullptr;
}

// The tentacle's looping sound over the real sound engine: it goes with the tentacle, whatever
// removes it. A commander killed while it lifts a crate falls silent, and a tentacle started
// again ends the loop of the one it replaces.
namespace {

class CommanderTentacleSound : public soundtest::SoundManagerTest
{
protected:
    // The emitters still playing once every fade of a stop has run out.
    int PlayingAfterFades()
    {
        Run(20);  // 20 fragments: over 400 ms
        auvo::EmitterHandle all[16];
        const int n = engine->GetAllEmitters(all, 16);
        int playing = 0;
        for (int i = 0; i < n; ++i)
            playing += engine->IsPlaying(all[i]) ? 1 : 0;
        return playing;
    }
};

} // namespace

TEST_F(CommanderTentacleSound, TheLoopEndsWithTheTentacleWhateverRemovesIt)
{
    Start({soundtest::Effect("tentacle.wav", 1000)});
    for (const bool dies : {true, false}) {
        SCommander s;
        SBossPools pools(s.level);
        CZone zone(1);
        zone.RegisterActive();
        s.object.m_zone = &zone;
        s.record.m_throwWeight = 100;
        s.record.m_throwMinDistance = 500;
        s.record.m_holdDistance = 120;
        s.record.m_throwSearchRadius = 5000;
        s.record.m_throwObjectMinDistance = 1;
        s.record.m_grabSound = "tentacle.wav";
        s.Init();
        s.awareness->DetectTarget(s.player.get());
        CGameObject crate(77);
        crate.m_zone = &zone;
        crate.SetPosition(vector3df(0, 300, 0));
        crate.AddComponent(new CCommanderCrateMotion(&crate));
        s.ai.AddThrowableObject(&crate);
        ASSERT_TRUE(s.commander->CheckNextAttack());
        s.Key(32);  // the tentacle, and its loop
        EXPECT_EQ(1, PlayingAfterFades()) << dies;
        if (dies) {
            // Killed while the crate rises: the tentacle goes, and its loop with it.
            s.states->SetState(s.commander->GetStateIndex(Commander::S_THROW_MOVE_OBJ));
            CDamage kill;
            kill.m_amount = 5000.0f;
            s.object.ReceiveDamage(kill, false);
            ASSERT_TRUE(s.object.IsDead());
            s.commander->Update(50);
            EXPECT_EQ(0, PlayingAfterFades());
        } else {
            // A second start replaces the tentacle: one loop plays, not two.
            s.Key(32);
            EXPECT_EQ(1, PlayingAfterFades());
        }
        s.object.m_zone = nullptr;
    }
}

TEST(AlienCommander, ARunThatCannotStartStaysFirstInTheList)
{
    SCommander s;
    CZonesManager zones;
    CZone* zone = zones.AddZone(std::make_unique<CZone>(1));
    zone->RegisterActive();
    AddWayPoint(*zone, 5, vector3df(1500, 50, 0));
    s.object.m_zone = zone;
    s.object.SetPosition(vector3df(100, 50, 0));
    s.Init();
    s.Script("run", {5});
    s.Script("decloack", {});
    // No navigation mesh yet: the run cannot start and waits, at every decision point.
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(s.commander->DoEvent());
        ASSERT_EQ(2u, s.commander->GetActions().size());
        EXPECT_EQ("run", s.commander->GetActions()[0].key);
    }
    std::unique_ptr<CNavMesh> mesh = StripNavMesh();
    ASSERT_TRUE(mesh != nullptr);
    zone->SetNavMesh(std::move(mesh));
    EXPECT_TRUE(s.commander->DoEvent());
    EXPECT_TRUE(s.In(Commander::S_RUN));
    EXPECT_NE(CMotionComponent::MODE_NONE, s.motion->GetMode());
    EXPECT_EQ(1u, s.commander->GetActions().size());
    s.object.m_zone = nullptr;
}

TEST(AlienCommander, CloakPutsOnTheBlendThenTheDistortionAndGivesTheBodyBack)
{
    SCommander s;
    s.Init();
    // Without its effect model the cloak leaves the body's materials alone.
    EXPECT_EQ(-1, s.commander->GetCloakMaterialSet());
    s.commander->ChangeToInvisible();
    EXPECT_EQ(0, s.object.GetMaterialSet());
    s.commander->UpdateCloak(400);
    EXPECT_EQ(Commander::CLOAK_ON, s.commander->GetCloakState());
    EXPECT_EQ(0, s.object.GetMaterialSet());

    SCommander c;
    c.Init();
    const int cloak = c.object.AddMaterialToAllNodes(vantry::test::makePlainMaterial("cloak").get(), {});
    const int blend = c.object.AddMaterialToAllNodes(vantry::test::makePlainMaterial("blend").get(), {});
    ASSERT_GT(cloak, 0);
    ASSERT_GT(blend, 0);
    c.commander->UseCloakMaterialSets(cloak, blend);
    c.commander->ChangeToInvisible();
    EXPECT_EQ(blend, c.object.GetMaterialSet());
    c.commander->UpdateCloak(100);  // a quarter of the fade is over
    EXPECT_EQ(blend, c.object.GetMaterialSet());
    const float expected = Platform::s_isOpenGLES2 ? 0.6f * 0.75f - 0.3f : 0.3f + 0.7f * 0.75f;
    EXPECT_FLOAT_EQ(expected, c.commander->GetLastBlendValue());
    c.commander->UpdateCloak(300);
    EXPECT_EQ(Commander::CLOAK_ON, c.commander->GetCloakState());
    EXPECT_EQ(cloak, c.object.GetMaterialSet());
    c.commander->ChangeToVisible();
    EXPECT_EQ(blend, c.object.GetMaterialSet());
    c.commander->UpdateCloak(400);
    EXPECT_EQ(Commander::CLOAK_VISIBLE, c.commander->GetCloakState());
    EXPECT_EQ(0, c.object.GetMaterialSet());

    // The fade's values at both ends and halfway, with both renderers; a blend time of 0.
    const struct
    {
        bool cloaking;
        int timer;
        bool gles2;
        float value;
    } values[] = {
        {true, 400, true, 0.3f},   {true, 200, true, 0.0f},   {true, 0, true, -0.3f},
        {false, 400, true, -0.3f}, {false, 0, true, 0.3f},    {true, 400, false, 1.0f},
        {true, 0, false, 0.3f},    {false, 400, false, 0.3f}, {false, 0, false, 1.0f},
    };
    for (const auto& v : values)
        EXPECT_NEAR(v.value, Commander::CloakBlendValue(v.cloaking, v.timer, 400, v.gles2), 1e-6f)
            << v.cloaking << " " << v.timer << " " << v.gles2;
    EXPECT_NEAR(-0.3f, Commander::CloakBlendValue(true, 5, 0, true), 1e-6f);
}

// The commander's footsteps, rolls, landings and jumps come from the level's sound lists: two
// running steps alternate, never the same one twice in a row.
TEST(AlienCommander, FootstepKeysPlayTheLevelsStepsWithoutRepeatingOne)
{
    SCommander c;
    c.Init();
    c.Key(34, 1);
    EXPECT_EQ(-1, c.commander->GetLastStepSound());  // no lists: nothing picked
    int tokens[2] = {};
    CLevel::StepsSounds sounds;
    sounds.m_runSteps = {&tokens[0], &tokens[1]};
    c.level.m_stepsSounds = {sounds};
    int last = -1;
    for (int i = 0; i < 6; ++i) {
        c.Key(34, 1);
        ASSERT_NE(last, c.commander->GetLastStepSound()) << "step " << i;
        last = c.commander->GetLastStepSound();
        ASSERT_TRUE(last == 0 || last == 1);
    }
}

// The real sound manager over the stepped sound engine, its archive holding one short line
// (written into the program's scratch folder).
struct SCommanderSound
{
    explicit SCommanderSound(const char* line)
    {
        platform::PcmSetMode(platform::PcmMode::Stepped);
        platform::PcmResetStandIn();
        auvo::SetEngineTimeSource(&soundtest::TestClock);
        Platform::s_isOpenGLES2 = true;
        const soundtest::SSoundFile file = soundtest::Voice(line, 1000, 4096);
        const std::vector<ov::test::ZipEntrySpec> entries = {
            {"sounds/" + file.row.name, file.bytes, 0, 0, ov::test::Bytes()},
            {"soundsInfo.dat", ov::test::WriteSoundTable({file.row}), 0, 0, ov::test::Bytes()}};
        EXPECT_TRUE(soundtest::WriteFile("sounds_hi.ovza", ov::test::WriteStoredZip(entries)));
        manager.reset(new AuvoSoundManager());
        manager->Init();
        engine = auvo::AuvoEngine::GetAuvoEngine();
        driver = static_cast<auvo::DriverQSA*>(auvo::AuvoEngine::m_internal->GetDriver());
        id = manager->GetSoundIdFromName(line);
    }
    ~SCommanderSound()
    {
        manager.reset();
        auvo::SetEngineTimeSource(nullptr);
        platform::PcmResetStandIn();
        Platform::s_isOpenGLES2 = false;
    }
    // Runs the engine (a fragment of output at a time, 40 at the most) until the line is over.
    bool LineEnds()
    {
        for (int i = 0; i < 40 && manager->IsPlaying(id); ++i) {
            soundtest::Now() += 1024.0 / 48000.0;
            auvo::AuvoEngine::UpdateThreaded(engine, nullptr);
            driver->DoCallback();
        }
        return !manager->IsPlaying(id);
    }
    std::unique_ptr<AuvoSoundManager> manager;
    auvo::AuvoEngine* engine = nullptr;
    auvo::DriverQSA* driver = nullptr;
    SoundId id = nullptr;
};

// The commander's aggro line goes with its waking. Its room wakes when the player comes: the
// line. It walks on into a room nobody sees, still awake, and that room wakes as the player
// follows, telling it once more: no second line. Put to sleep with its room and woken again:
// the line anew.
TEST(AlienCommander, ItsAggroLineGoesWithItsWakeningNotWithAWakeRepeated)
{
    SCommanderSound sound("ac_aggro.wav");
    ASSERT_NE(nullptr, sound.id);
    SCommander s;
    s.player->AddComponent(new CEventRecorder(32, s.player.get()));  // the player's own control
    ASSERT_TRUE(s.player->IsPlayer());
    CContainerSound__ line;
    line.m_name = "ac_aggro.wav";
    s.record.m_aggroSounds = {line};
    s.Init();
    CZone room(1), next(2);
    s.object.SetZone(&room);
    room.RegisterActive();  // the player sees the room
    room.Update(33);
    ASSERT_TRUE(s.ai.IsEnemyRegistered(&s.object));
    EXPECT_TRUE(sound.manager->IsPlaying(sound.id)) << "its room woke";
    ASSERT_TRUE(sound.LineEnds());

    s.object.ChangeZone(&next);  // into a room nobody sees
    room.Update(33);
    next.RegisterActive();       // the player follows
    next.Update(33);
    ASSERT_TRUE(s.ai.IsEnemyRegistered(&s.object));
    EXPECT_FALSE(sound.manager->IsPlaying(sound.id)) << "awake already: the wake repeated says nothing";

    next.UnregisterActive();  // the player leaves: the room and the commander sleep
    next.Update(33);
    ASSERT_FALSE(s.ai.IsEnemyRegistered(&s.object));
    next.RegisterActive();
    next.Update(33);
    EXPECT_TRUE(s.ai.IsEnemyRegistered(&s.object));
    EXPECT_TRUE(sound.manager->IsPlaying(sound.id)) << "woken again after a sleep";

    s.object.SetZone(nullptr);  // the zones would delete what they still list
    room.UpdateAddRemoveLists();
    next.UpdateAddRemoveLists();
}

// The fire trail's road from the commander's key to the player: the head taken from the pool
// is alerted about the target and runs to it by its own awareness, lays fire parts from the
// pool it asked for, strikes the player and goes back to its pool; the commander then forgets
// it and may choose an attack again.
TEST(AlienCommander, AFireTrailItSpawnsRunsToThePlayerAndIsForgottenOnceBack)
{
    constexpr int Head = 440;
    constexpr int Part = CFireTrailAIComponent::FIRE_PART_TEMPLATE;
    // The room outlives the commander's world: the level's pooled trail parts leave it as the
    // world goes.
    CZone zone(1);
    SCommander s;
    zone.SetNavMesh(StripNavMesh());
    zone.RegisterActive();
    s.object.m_zone = &zone;
    s.object.SetPosition(vector3df(100, 50, 0));
    s.player->m_zone = &zone;
    s.player->SetPosition(vector3df(1500, 50, 0));
    s.GivePlayerHealth();

    auto senses = std::make_shared<CComponentAwareness>();
    auto trail = std::make_shared<CComponentFireTrailAI>();
    trail->m_damage = 30.0f;
    trail->m_speed = 2000;
    trail->m_partCount = 4;
    const std::vector<unsigned char> bytes = golfile::WriteLibrary(
        {{Head, "trail head", {}, {{0, true, nullptr}, {CAwarenessComponent::TYPE, true, senses}, {CFireTrailAIComponent::TYPE, true, trail}}},
         {Part, "fire part", {}, {{0, true, nullptr}}}});
    CGameObjectManager manager(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    CComponentLevelPool pools;
    pools.m_pools = {{Head, -1, 1, 0}, {Part, -1, 8, 0}};
    s.level.Create(&pools, &manager);
    s.record.m_fireObjectTemplate = Head;
    s.record.m_maxFireObjects = 2;
    s.record.m_fireWeight = 100;
    s.Init();  // the commander asks for the head, whose load asks for a fire part
    s.level.InitPools(0, s.level.GetPoolsCount());
    ASSERT_EQ(8u, s.level.GetPoolForTemplateID(Part)->Capacity());
    s.awareness->DetectTarget(s.player.get());
    ASSERT_TRUE(s.commander->CheckNextAttack());
    ASSERT_TRUE(s.In(Commander::S_START_FIRE_TRAIL));
    s.Key(29);
    CGameObject* head = s.commander->GetFireTrail();
    ASSERT_NE(nullptr, head);
    // The head starts at the hand (without a hand node, the commander's place) through its own
    // copy of its base record: the library's record of its template, which every head of every
    // pool shares, keeps its place.
    ASSERT_NE(nullptr, head->m_baseRecord);
    EXPECT_FLOAT_EQ(100.0f, head->m_baseRecord->m_position[0]);
    const auto* sharedHead = dynamic_cast<const CComponentBase*>(manager.GetObjects().at(Head).at(0).m_templateRecord);
    ASSERT_NE(nullptr, sharedHead);
    EXPECT_FLOAT_EQ(0.0f, sharedHead->m_position[0]);
    auto* run = static_cast<CFireTrailAIComponent*>(head->GetComponent(CFireTrailAIComponent::TYPE));
    ASSERT_EQ(CFireTrailAIComponent::STATE_TRAVELLING, run->GetState());
    EXPECT_EQ(s.player.get(), run->GetTarget());
    EXPECT_FALSE(s.commander->CheckNextAttack()) << "no attack while the trail lives";

    unsigned partsSeen = 0;
    for (int frame = 0; frame < 40 && head->m_inUse; ++frame) {
        // The level's frame order: the room runs the trail that joined it, the pools the rest.
        zone.Update(50);
        s.level.UpdatePools(50);
        partsSeen = std::max(partsSeen, s.level.GetPoolForTemplateID(Part)->Used());
    }
    EXPECT_FALSE(head->m_inUse);
    EXPECT_GE(partsSeen, 1u);
    EXPECT_FLOAT_EQ(70.0f, s.player->GetHealth());
    s.commander->Update(50);
    EXPECT_EQ(nullptr, s.commander->GetFireTrail());
    s.object.m_zone = nullptr;
    s.player->m_zone = nullptr;
}

// The object the commander picks up at its key starts in its hand through its own copy of its
// base record: the library's record of the template, shared by every such object, keeps its place.
TEST(AlienCommander, TheObjectItPicksUpStartsAtItsHandWithoutMovingItsTemplate)
{
    constexpr int Carried = Commander::CARRIED_TEMPLATE;
    SCommander s;
    s.object.SetPosition(vector3df(100, 50, 0));
    const std::vector<unsigned char> bytes = golfile::WriteLibrary({{Carried, "crate", {}, {{0, true, nullptr}}}});
    CGameObjectManager manager(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    CComponentLevelPool pools;
    pools.m_pools = {{Carried, -1, 1, 0}};
    s.level.Create(&pools, &manager);
    s.Init();
    s.level.InitPools(0, s.level.GetPoolsCount());
    s.Key(35);
    ASSERT_EQ(1u, s.level.GetPoolForTemplateID(Carried)->Used());
    const auto* shared = dynamic_cast<const CComponentBase*>(manager.GetObjects().at(Carried).at(0).m_templateRecord);
    ASSERT_NE(nullptr, shared);
    EXPECT_FLOAT_EQ(0.0f, shared->m_position[0]);
    EXPECT_FLOAT_EQ(0.0f, shared->m_position[1]);
}

// A commander under 160 units high stands in a level in metres: its leap of 10 units at 45
// degrees flies as the one of 1000 centimetres does (the same 15 frames, its top a quarter of
// the way up), and its blow reaches a metre from the hand instead of a hundred.
TEST(AlienCommander, InALevelInMetresItsLeapAndBlowAreMetres)
{
    {
        SCommander s;
        s.object.m_bodyHeight = 2.0f;
        s.record.m_throwAngle = 45;
        std::unique_ptr<CZone> zone = StripZone();  // the mesh runs x 0..2000, y 0..100
        s.object.SetPosition(vector3df(5, 50, 0));
        s.object.m_zone = zone.get();
        s.Init();
        AddJumpPoint(*zone, 5, vector3df(-5, 50, 0));  // off the mesh, 10 away
        s.record.m_jumpDistance = 20;
        ASSERT_TRUE(s.commander->DoJump());
        s.commander->OnEvent(15, nullptr);
        ASSERT_TRUE(s.In(Commander::S_JUMP));
        const SCommander::SLeap leap = s.FlyLeap();
        EXPECT_EQ(15, leap.frames);
        EXPECT_NEAR(2.5f, leap.top, 0.05f);
        EXPECT_EQ(vector3df(-5, 50, 0), s.object.GetPosition());
        s.object.m_zone = nullptr;
    }
    struct SCase { float bodyHeight; float targetX; bool hit; };
    static const SCase Blows[] = {
        {2.0f, 1.2f, true},     // metres: within the metre of the hand and the body's 0.3
        {2.0f, 1.5f, false},
        {200.0f, 120.0f, true}, // centimetres: within the hundred and the body's 30
        {200.0f, 150.0f, false},
    };
    for (const SCase& c : Blows) {
        SCommander s;
        s.object.m_bodyHeight = c.bodyHeight;
        s.player->m_bodyHeight = 0.9f * c.bodyHeight;
        s.player->m_bodyRadius = 0.15f * c.bodyHeight;
        s.player->SetPosition(vector3df(c.targetX, 0, 0));
        s.GivePlayerHealth();
        s.record.m_eventDamage = 10;
        s.Init();
        s.Key(12);
        EXPECT_FLOAT_EQ(c.hit ? 90.0f : 100.0f, s.player->GetHealth()) << c.bodyHeight << " " << c.targetX;
    }
}

// The push of a commander that stands in a level in metres moves the player a quarter of a
// metre along the commander's facing, and the commander steps back as far, instead of 25.
TEST(AlienCommander, InALevelInMetresItsPushIsAQuarterOfAMetre)
{
    SCommander s;
    s.object.m_bodyHeight = 2.0f;
    s.player->m_bodyHeight = 1.8f;
    s.player->m_bodyRadius = 0.3f;
    s.player->SetPosition(vector3df(0, 1, 0));
    auto* onFoot = new PlayerComponent(s.player.get());
    s.player->AddComponent(onFoot);
    onFoot->SetState(PlayerComponent::STATE_ON_GROUND);
    s.Init();
    ASSERT_EQ(vector3df(0, 1, 0), s.commander->Facing());
    s.Key(14);
    EXPECT_NEAR(1.25f, s.player->GetPosition().Y, 0.01f);
    EXPECT_NEAR(-0.25f, s.object.GetPosition().Y, 0.01f);
}

// The hand effect of key 33 comes from a pool of one: an effect whose systems have run out goes
// back to the pool, and the next key 33 takes the same element again. Each use shows its
// systems and starts them from the beginning, or the second glow would be an ended one, sent
// straight back to the pool unseen.
TEST(AlienCommander, EveryHandEffectShowsAndStartsAfresh)
{
    constexpr int Hand = Commander::HAND_EFFECT_TEMPLATE;
    effectsfile::SSystem glow;
    glow.sysMinLifeTime = glow.sysMaxLifeTime = 300;
    glow.emitter.minParticlesPerSecond = glow.emitter.maxParticlesPerSecond = 0;
    const effectsfile::Bytes effectBytes = effectsfile::WriteEffectsFile({{"hand_glow", {glow}}});
    CEffectsManager effects;
    ASSERT_EQ(0, effects.Deserialize(effectBytes.data(), effectBytes.size()));

    SCommander s;
    auto look = std::make_shared<CComponentBuiltinEffect>();
    look->m_effectName = "hand_glow";
    look->m_autoStart = false;  // started by whoever shows it
    const std::vector<unsigned char> bytes =
        golfile::WriteLibrary({{Hand, "hand effect", {}, {{0, true, nullptr}, {CEffectComponent::TYPE, true, look}}}});
    CGameObjectManager manager(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    CComponentLevelPool pools;
    pools.m_pools = {{Hand, -1, 1, 0}};
    s.level.Create(&pools, &manager);
    s.Init();
    s.level.InitPools(0, s.level.GetPoolsCount());
    ASSERT_EQ(1u, s.level.GetPoolForTemplateID(Hand)->Capacity());

    CGameObject* first = nullptr;
    for (int use = 0; use < 2; ++use) {
        s.Key(33);
        CGameObject* hand = s.commander->GetHandEffect();
        ASSERT_NE(nullptr, hand) << "use " << use;
        if (use == 0)
            first = hand;
        EXPECT_EQ(first, hand) << "the pool of one hands out its element again";
        auto* fx = static_cast<CEffectComponent*>(hand->GetComponent(CEffectComponent::TYPE));
        ASSERT_NE(nullptr, fx);
        ASSERT_EQ(1u, fx->GetSystems().size());
        EXPECT_TRUE(fx->GetSystems()[0]->isVisible()) << "use " << use;
        EXPECT_TRUE(fx->IsAlive()) << "use " << use;
        s.level.UpdatePools(50);
        EXPECT_TRUE(hand->m_inUse) << "a glow that runs stays out of the pool, use " << use;
        // The glow runs out and goes back to its pool.
        for (CFpsParticleSystemSceneNode* system : fx->GetSystems()) {
            system->onAnimate(1);
            system->onAnimate(401);
        }
        s.level.UpdatePools(50);
        EXPECT_FALSE(hand->m_inUse) << "use " << use;
    }
}

// The fire trail: a head that runs along its curve to the target leaving parts at even
// spacing, strikes once and goes back to its pool; the trails that cannot start, the spacing
// of 0 and of no parts, and a head that was never started.
namespace {

// A zone over a strip x 0..2000, y 0..100, a head at x 100 and a target (health 100) that the
// test places.
struct STrailArena
{
    explicit STrailArena(int partCount, int speed = 1000)
    {
        std::unique_ptr<CNavMesh> mesh = StripNavMesh();
        zone.SetNavMesh(std::move(mesh));
        head.m_zone = &zone;
        head.SetPosition(vector3df(100, 50, 0));
        target.m_zone = &zone;
        health = new CHealthComponent(&target);
        health->SetMaxHealth(100.0f);
        health->ResetComponent();
        target.AddComponent(health);
        record.m_damage = 35.0f;
        record.m_speed = speed;
        record.m_partCount = partCount;
        trail = new CFireTrailAIComponent(&head);
        trail->SetTemplate(&record);
        head.AddComponent(trail);
        trail->Load(nullptr);
        trail->Init();
    }
    // Updates of `ms` until the trail has ended or `frames` ran; the number of updates.
    int Run(int ms, int frames)
    {
        int n = 0;
        while (n < frames && trail->GetState() != CFireTrailAIComponent::STATE_FINISHED) {
            trail->Update(ms);
            ++n;
        }
        return n;
    }
    SCollisionWorld world;
    CZone zone{1};
    CGameObject head{50};
    CGameObject target{51};
    CHealthComponent* health = nullptr;
    CComponentFireTrailAI record;
    CFireTrailAIComponent* trail = nullptr;
};

} // namespace

TEST(FireTrail, RunsToItsTargetLeavingPartsThenStrikesOnce)
{
    STrailArena a(4);
    a.target.SetPosition(vector3df(1100, 50, 0));
    a.trail->SetTarget(&a.target);
    ASSERT_EQ(CFireTrailAIComponent::STATE_TRAVELLING, a.trail->GetState());
    EXPECT_FLOAT_EQ(250.0f, a.trail->GetPartSpacing());
    EXPECT_FLOAT_EQ(1.0f, a.trail->GetSpeed());
    EXPECT_EQ(vector3df(1, 0, 0), a.trail->GetDirection());

    // 100 units per update: the head only moves forward, within the strip.
    float lastX = a.head.GetPosition().X;
    int updates = 0;
    while (a.trail->GetState() == CFireTrailAIComponent::STATE_TRAVELLING && updates < 100) {
        a.trail->Update(100);
        ++updates;
        EXPECT_GE(a.head.GetPosition().X, lastX);
        EXPECT_LE(a.head.GetPosition().X - lastX, 100.5f);
        lastX = a.head.GetPosition().X;
    }
    ASSERT_EQ(CFireTrailAIComponent::STATE_STRIKING, a.trail->GetState());
    EXPECT_NEAR(1000.0f, lastX, 150.0f);
    // Three parts on the way (one per 250 units of the ~1000 run) and the last one above.
    EXPECT_GE(a.trail->GetPartsPlaced(), 4);
    EXPECT_LE(a.trail->GetPartsPlaced(), 5);
    EXPECT_FLOAT_EQ(100.0f, a.health->GetHealth());  // the strike comes on the next update
    a.trail->Update(100);
    EXPECT_EQ(CFireTrailAIComponent::STATE_FINISHED, a.trail->GetState());
    EXPECT_FLOAT_EQ(65.0f, a.health->GetHealth());
    a.trail->Update(100);
    EXPECT_FLOAT_EQ(65.0f, a.health->GetHealth());
}

// A road shorter than the curve's spacing of samples (a level in metres: 20 or 40 units at 6 a
// second) is run all the way, laying its parts, before the strike: not struck from the start.
TEST(FireTrail, AShortRoadIsRunToItsEndBeforeTheStrike)
{
    for (const float distance : {20.0f, 40.0f}) {
        SCOPED_TRACE(distance);
        STrailArena a(6, 6);
        a.target.SetPosition(vector3df(100.0f + distance, 50, 0));
        a.trail->SetTarget(&a.target);
        int updates = 0;
        while (a.trail->GetState() == CFireTrailAIComponent::STATE_TRAVELLING && updates < 2000) {
            a.trail->Update(33);
            ++updates;
        }
        ASSERT_EQ(CFireTrailAIComponent::STATE_STRIKING, a.trail->GetState());
        EXPECT_NEAR(100.0f + distance, a.head.GetPosition().X, 0.5f);
        EXPECT_GE(updates, static_cast<int>(distance / 6.0f * 1000.0f / 33.0f) - 2);
        EXPECT_GE(a.trail->GetPartsPlaced(), 6);
        a.trail->Update(33);
        EXPECT_FLOAT_EQ(65.0f, a.health->GetHealth());
    }
}

// The last part burns a metre over the head's end against a target that stands in a level in
// metres (a body under 160 units high), not a hundred metres; a hundred units against a target
// in centimetres or without a body.
TEST(FireTrail, TheLastPartBurnsAMetreUpInALevelInMetres)
{
    struct SCase
    {
        float bodyHeight;
        float lastPartHeight;
    };
    for (const SCase& c : {SCase{1.8f, 1.0f}, SCase{180.0f, 100.0f}, SCase{0.0f, 100.0f}}) {
        SCOPED_TRACE(c.bodyHeight);
        STrailArena a(4);
        a.target.m_bodyHeight = c.bodyHeight;
        a.target.SetPosition(vector3df(1100, 50, 0));
        a.trail->SetTarget(&a.target);
        a.Run(100, 200);
        ASSERT_EQ(CFireTrailAIComponent::STATE_FINISHED, a.trail->GetState());
        const vector3df last = a.trail->GetLastPartPosition();
        EXPECT_NEAR(c.lastPartHeight, last.Z - a.head.GetPosition().Z, 0.001f);
    }
}

TEST(FireTrail, SpacingsThatNeverRunOutStillEndTheTrail)
{
    struct SCase
    {
        const char* what;
        int partCount;
        float targetX;
        int maxParts;  // placed over the whole trail
        int speed = 1000;
    };
    const SCase cases[] = {
        {"no parts: only the last one", 0, 1100.0f, 1},
        {"a negative count: only the last one", -3, 1100.0f, 1},
        {"the target at the head: spacing 0", 4, 100.0f, 1000},
        // A spacing of 5e-7 units against a step of the whole 1000: taking the spacing from
        // the distance run leaves it as it was, so only a bound on the parts of a step ends it.
        {"a spacing the step's distance absorbs", 2000000000, 1100.0f, 1000, 2147483647},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        STrailArena a(c.partCount, c.speed);
        a.target.SetPosition(vector3df(c.targetX, 50, 0));
        a.trail->SetTarget(&a.target);
        const int updates = a.Run(100, 200);
        EXPECT_LT(updates, 200);
        EXPECT_EQ(CFireTrailAIComponent::STATE_FINISHED, a.trail->GetState());
        EXPECT_GE(a.trail->GetPartsPlaced(), 1);
        EXPECT_LE(a.trail->GetPartsPlaced(), c.maxParts);
    }
}

TEST(FireTrail, NothingMovesUntilATrailStartsOrWithoutTime)
{
    STrailArena a(4);
    EXPECT_EQ(CFireTrailAIComponent::STATE_IDLE, a.trail->GetState());
    // Placed but never started: it stays put instead of heading for the origin.
    a.trail->Update(100);
    EXPECT_EQ(vector3df(100, 50, 0), a.head.GetPosition());
    a.target.SetPosition(vector3df(1100, 50, 0));
    a.trail->SetTarget(&a.target);
    for (int ms : {0, -50}) {
        a.trail->Update(ms);
        EXPECT_EQ(vector3df(100, 50, 0), a.head.GetPosition()) << ms;
        EXPECT_EQ(0, a.trail->GetPartsPlaced()) << ms;
    }
    // A target off every mesh: no path, the trail ends at once without a strike.
    STrailArena b(4);
    b.target.m_zone = nullptr;
    b.target.SetPosition(vector3df(5000, 5000, 0));
    b.trail->SetTarget(&b.target);
    EXPECT_EQ(CFireTrailAIComponent::STATE_FINISHED, b.trail->GetState());
    b.trail->Update(100);
    EXPECT_FLOAT_EQ(100.0f, b.health->GetHealth());
}
