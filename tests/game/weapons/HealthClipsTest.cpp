// The health component over a body that plays clips (the walking skeleton's "walk", 3000 ms, and
// "half", 1500 ms): a hit plays the hurt clip the blow names at the record's speed, holds further
// hurt reactions for the longer of the cool-down and the clip, and ends the hurt with notice 10
// and the default clip when the clip is over, with a hurt sound placed at the body; a death plays
// its clip and only at its end announces the death over, leaves a corpse and puts the body away
// (on a match host it also lets go of the local player's fire button, and a flag carrier lets
// its flag fall as the death begins);
// a blow that names no clip draws one from the game's random sequence; a new life is idle, whole
// and held by no cool-down or paralysis; the record's ignored nodes reach the object; a body
// destroyed in the middle of either clip goes cleanly.
#include "game/app/GameUtils.h"
#include "game/multiplayer/CFlagComponent.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/objects/WeaponRecords.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "game/weapons/CombatMatch.h"
#include "tools/golfile/lib/GolWriter.h"
#include "tests/game/ai/WalkBodySupport.h"
#include "tests/game/multiplayer/CommsTestSupport.h"
#include "tests/game/sound/SoundManagerFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Hears the health's notices (hurt and death lists).
class CNoticeSpy : public IComponent
{
public:
    explicit CNoticeSpy(CGameObject* owner) : IComponent(90, owner) {}
    void OnEvent(int type, const void*) override { notices.push_back(type); }
    std::vector<int> notices;
};

CContainerAnimation HurtClip(const char* name, float speed = 1.0f)
{
    CContainerAnimation c;
    c.m_name = name;
    c.m_speed = speed;
    return c;
}

CContainerAnimation__ DeathClip(const char* name, float speed = 1.0f)
{
    CContainerAnimation__ c;
    c.m_name = name;
    c.m_speed = speed;
    return c;
}

class HealthClips : public walktest::CWalkBodyTest
{
protected:
    HealthClips() : CWalkBodyTest("healthclips") {}

    // The health over the body's clips, with the record `record` and a spy on both lists.
    void Start()
    {
        health = new CHealthComponent(object.get());
        health->SetTemplate(&record);
        object->AddComponent(health);
        health->Load(nullptr);
        spy = new CNoticeSpy(object.get());
        object->AddComponent(spy);
        animation->OnObjActivate();
        animation->Init();
        health->Init();
        health->AddHurtListener(spy);
        health->AddDeadListener(spy);
        object->Enable(true);
    }

    int Clip(const char* name) const { return animation->GetAnimnationIdFromName(name); }

    CDamage Blow(float amount, int reaction = CDamage::REACTION_RANDOM) const
    {
        CDamage d;
        d.m_amount = amount;
        d.m_type = DAMAGE_SHOT;
        d.m_reactionIndex = reaction;
        return d;
    }

    CComponentHealth record;
    CHealthComponent* health = nullptr;
    CNoticeSpy* spy = nullptr;
};

struct SHurtClipCase
{
    const char* what;
    int cooldown;
    int reaction;
    const char* clip;
    float speed;     // the record's speed for "half"
    int clipLength;  // ms until the clip is over at that speed
    int hurtTimer;
};

void PrintTo(const SHurtClipCase& c, std::ostream* os)
{
    *os << c.what;
}

class HealthHurtClips : public HealthClips, public testing::WithParamInterface<SHurtClipCase>
{
};

} // namespace

// The hurt clip the blow's reaction index names plays once, at the record's speed for it; the hurt
// reaction holds for the longer of the record's cool-down and the clip's length times that speed
// (so a fast clip holds longer than it plays, a slow one shorter); at the clip's end the hurt is
// over (notice 10), the body is idle and plays its default clip again.
TEST_P(HealthHurtClips, AHitPlaysTheNamedHurtClipAndItsEndEndsTheHurt)
{
    const SHurtClipCase& c = GetParam();
    record.m_maxHealth = 100.0f;
    record.m_minHurtDuration = c.cooldown;
    record.m_hurtAnimations = {HurtClip("walk"), HurtClip("half", c.speed)};
    Start();
    ASSERT_GE(Clip("half"), 0);
    ASSERT_EQ(Clip("walk"), animation->GetCurrentAnimationID(0)) << "the default clip plays";

    object->ReceiveDamage(Blow(10.0f, c.reaction), false);
    EXPECT_EQ(CHealthComponent::STATE_HURT, health->GetState());
    EXPECT_EQ(Clip(c.clip), animation->GetCurrentAnimationID(0));
    EXPECT_EQ(c.hurtTimer, health->GetHurtTimer());
    EXPECT_EQ(std::vector<int>{CHealthComponent::EVENT_HURT}, spy->notices) << "no end yet";

    // A hit within the hold only sends notice 11.
    object->ReceiveDamage(Blow(1.0f), false);
    EXPECT_EQ((std::vector<int>{CHealthComponent::EVENT_HURT, CHealthComponent::EVENT_HURT_COOLDOWN}), spy->notices);
    spy->notices.clear();

    animation->Update(c.clipLength - 100);
    EXPECT_TRUE(spy->notices.empty()) << "the clip still plays";
    animation->Update(200);
    EXPECT_EQ(std::vector<int>{CHealthComponent::EVENT_HURT_END}, spy->notices);
    EXPECT_TRUE(health->IsIdle());
    EXPECT_EQ(Clip("walk"), animation->GetCurrentAnimationID(0)) << "the default clip again";
    animation->Update(3100);  // the looping default clip ends no hurt
    EXPECT_EQ(std::vector<int>{CHealthComponent::EVENT_HURT_END}, spy->notices);
}

INSTANTIATE_TEST_SUITE_P(Cases, HealthHurtClips,
                         testing::Values(SHurtClipCase{"ClipOutlastsCooldown", 500, 1, "half", 1.0f, 1500, 1500},
                                         SHurtClipCase{"CooldownOutlastsClip", 2000, 1, "half", 1.0f, 1500, 2000},
                                         SHurtClipCase{"FirstClip", 500, 0, "walk", 1.0f, 3000, 3000},
                                         SHurtClipCase{"FastClip", 500, 1, "half", 2.0f, 750, 3000},
                                         SHurtClipCase{"SlowClip", 500, 1, "half", 0.5f, 3000, 750}),
                         [](const testing::TestParamInfo<SHurtClipCase>& info) { return std::string(info.param.what); });

// A hit that starts no clip (its entry names a clip the body lacks) ends its hurt at once, even
// over a hurt clip still playing (a hit that may not be held back, in the cool-down): the body
// is idle and the old clip's end announces no second end.
TEST_F(HealthClips, AHitThatStartsNoClipEndsTheHurtAtOnceOverARunningClip)
{
    record.m_maxHealth = 100.0f;
    record.m_minHurtDuration = 500;
    record.m_hurtAnimations = {HurtClip("walk"), HurtClip("half"), HurtClip("no such clip")};
    Start();
    object->ReceiveDamage(Blow(10.0f, 1), false);
    ASSERT_EQ(CHealthComponent::STATE_HURT, health->GetState());
    CDamage unheld = Blow(10.0f, 2);
    unheld.m_interrupts = 0;
    object->ReceiveDamage(unheld, false);
    EXPECT_TRUE(health->IsIdle());
    EXPECT_EQ((std::vector<int>{CHealthComponent::EVENT_HURT, CHealthComponent::EVENT_HURT, CHealthComponent::EVENT_HURT_END}),
              spy->notices);
    animation->Update(3100);  // the first clip ends
    EXPECT_EQ((std::vector<int>{CHealthComponent::EVENT_HURT, CHealthComponent::EVENT_HURT, CHealthComponent::EVENT_HURT_END}),
              spy->notices)
        << "one hurt end";
}

// A death plays its clip: the body is dying, not yet a corpse, and the death is announced over
// only at the clip's end, which leaves the corpse and puts the body away (no death material). A
// new life through ReInit is alive, idle and whole.
TEST_F(HealthClips, ADeathPlaysItsClipAndOnlyItsEndLeavesTheCorpse)
{
    record.m_maxHealth = 100.0f;
    record.m_deathAnimations = {DeathClip("half")};
    Start();
    object->ReceiveDamage(Blow(500.0f), false);
    ASSERT_TRUE(health->IsDead());
    EXPECT_EQ(CHealthComponent::STATE_DYING, health->GetState());
    EXPECT_EQ(Clip("half"), animation->GetCurrentAnimationID(0));
    EXPECT_EQ(std::vector<int>{CHealthComponent::EVENT_DEAD}, spy->notices);
    EXPECT_TRUE(object->IsEnabled()) << "the body stays while the clip plays";

    animation->Update(1400);
    EXPECT_FALSE(health->IsCorpse());
    animation->Update(200);
    EXPECT_EQ((std::vector<int>{CHealthComponent::EVENT_DEAD, CHealthComponent::EVENT_DEATH_OVER}), spy->notices);
    EXPECT_TRUE(health->IsCorpse());
    EXPECT_FALSE(object->IsEnabled()) << "without a death material the body goes at once";

    health->ReInit();
    EXPECT_TRUE(health->IsIdle()) << "a new life is no corpse";
    EXPECT_FALSE(health->IsDead());
    EXPECT_FLOAT_EQ(100.0f, health->GetHealth());
}

// A killing blow that asks for no reaction (-2) plays no death clip: the death is announced over
// at once and the body stays as it was, neither dying nor a corpse, its listeners finishing the
// death themselves.
TEST_F(HealthClips, AKillingBlowWithoutAReactionPlaysNoDeathClip)
{
    record.m_maxHealth = 100.0f;
    record.m_deathAnimations = {DeathClip("half")};
    Start();
    const int before = animation->GetCurrentAnimationID(0);
    object->ReceiveDamage(Blow(500.0f, CDamage::REACTION_NONE), false);
    ASSERT_TRUE(health->IsDead());
    EXPECT_EQ((std::vector<int>{CHealthComponent::EVENT_DEAD, CHealthComponent::EVENT_DEATH_OVER}), spy->notices);
    EXPECT_EQ(CHealthComponent::STATE_IDLE, health->GetState());
    EXPECT_EQ(before, animation->GetCurrentAnimationID(0));
    EXPECT_TRUE(object->IsEnabled()) << "the listeners put the body away";
}

// A death clip plays at the record's speed for it: "half" (1500 ms) at speed 2 is over, and the
// body a corpse, after 750 ms.
TEST_F(HealthClips, ADeathClipPlaysAtItsRecordsSpeed)
{
    record.m_maxHealth = 100.0f;
    record.m_deathAnimations = {DeathClip("half", 2.0f)};
    Start();
    object->ReceiveDamage(Blow(500.0f), false);
    ASSERT_EQ(CHealthComponent::STATE_DYING, health->GetState());
    animation->Update(700);
    EXPECT_EQ(CHealthComponent::STATE_DYING, health->GetState()) << "still playing";
    animation->Update(100);
    EXPECT_TRUE(health->IsCorpse()) << "the clip at double speed is over";
    EXPECT_EQ((std::vector<int>{CHealthComponent::EVENT_DEAD, CHealthComponent::EVENT_DEATH_OVER}), spy->notices);
}

// The hurt clip a blow names plays; a blow that names none (reaction -1) or one past the end of
// the list draws one from the game's random sequence (the hold tells which: the clip's length
// with no cool-down). A drawn entry whose clip the body lacks starts no hurt: the body stays
// idle and the hurt ends at once (notices 9 and 10). (The seeds give the same draws as for the
// death clips below: 5 the first entry, 1 the second, 0 the third.)
TEST_F(HealthClips, AHitThatNamesNoHurtClipDrawsOneFromTheRandomSequence)
{
    struct SCase
    {
        const char* what;
        int reaction;
        std::uint32_t seed;
        int hold;  // 0: the entry without a clip
    };
    const SCase cases[] = {
        {"drawn: the first", CDamage::REACTION_RANDOM, 5, 3000},
        {"drawn: the second", CDamage::REACTION_RANDOM, 1, 1500},
        {"drawn: the one without a clip", CDamage::REACTION_RANDOM, 0, 0},
        {"past the end: drawn", 7, 1, 1500},
        {"named: the seed does not matter", 0, 1, 3000},
    };
    record.m_maxHealth = 1000.0f;
    record.m_minHurtDuration = 0;
    record.m_hurtAnimations = {HurtClip("walk"), HurtClip("half"), HurtClip("no such clip")};
    Start();
    const std::uint32_t savedSeed = g_nRandomSeed;
    for (const SCase& c : cases) {
        health->ReInit();  // no hold left from the case before
        spy->notices.clear();
        g_nRandomSeed = c.seed;
        object->ReceiveDamage(Blow(1.0f, c.reaction), false);
        if (c.hold > 0) {
            EXPECT_EQ(CHealthComponent::STATE_HURT, health->GetState()) << c.what;
            EXPECT_EQ(c.hold, health->GetHurtTimer()) << c.what;
            EXPECT_EQ(std::vector<int>{CHealthComponent::EVENT_HURT}, spy->notices) << c.what;
        } else {
            EXPECT_TRUE(health->IsIdle()) << c.what;
            EXPECT_EQ((std::vector<int>{CHealthComponent::EVENT_HURT, CHealthComponent::EVENT_HURT_END}), spy->notices)
                << c.what;
        }
    }
    g_nRandomSeed = savedSeed;
}

// A new life (ReInit) is held by neither the last life's hurt cool-down nor its paralysis: the
// next hit starts a hurt reaction of its own, not the cool-down's notice.
TEST_F(HealthClips, ANewLifeIsHeldByNeitherTheLastHurtNorTheLastParalysis)
{
    record.m_maxHealth = 100.0f;
    record.m_minHurtDuration = 500;
    record.m_paralyzeDuration = 5000;
    record.m_hurtAnimations = {HurtClip("half")};
    Start();
    object->ReceiveDamage(Blow(10.0f), false);
    CDamage paralysing = Blow(1.0f);
    paralysing.m_type = DAMAGE_PARALYSIS;
    object->ReceiveDamage(paralysing, false);
    ASSERT_TRUE(health->IsParalyzed());
    ASSERT_GE(health->GetHurtTimer(), 1);

    health->ReInit();
    EXPECT_EQ(-1, health->GetHurtTimer());
    EXPECT_FALSE(health->IsParalyzed());
    EXPECT_EQ(-1, health->GetParalyzeTime());
    object->ReceiveDamage(Blow(10.0f), false);
    EXPECT_EQ(CHealthComponent::STATE_HURT, health->GetState()) << "the hit was taken as within a cool-down";
    EXPECT_EQ(1500, health->GetHurtTimer());
}

// The record's node list becomes the object's ignored nodes as the health loads: the nodes a
// cloaking body shows or hides, and the ones the effect materials leave alone.
TEST_F(HealthClips, LoadingGivesTheObjectTheRecordsIgnoredNodes)
{
    record.m_maxHealth = 100.0f;
    record.m_ignoredNodes = {"knee"};
    Start();
    ASSERT_EQ(1u, object->GetIgnoredNodes().size());
    vantry::scene::ISceneNode* knee = object->GetIgnoredNodes()[0];
    EXPECT_STREQ("knee", knee->getName());
    object->ShowIgnoredNodes(false);
    EXPECT_FALSE(knee->isVisible());
    EXPECT_TRUE(hip->isVisible());
}

// The death clip a blow names plays; a blow that names none (reaction -1) or one past the end
// of the list draws one from the game's random sequence. A drawn entry whose clip the body lacks
// announces the death over at once, leaving the state to the listeners. (The seeds are chosen
// for the draw they give: 5 the first entry, 1 the second, 0 the third.)
TEST_F(HealthClips, ADeathThatNamesNoClipDrawsOneFromTheRandomSequence)
{
    struct SCase
    {
        const char* what;
        int reaction;
        std::uint32_t seed;
        const char* clip;  // null: the entry without a clip
    };
    const SCase cases[] = {
        {"drawn: the first", CDamage::REACTION_RANDOM, 5, "walk"},
        {"drawn: the second", CDamage::REACTION_RANDOM, 1, "half"},
        {"drawn: the one without a clip", CDamage::REACTION_RANDOM, 0, nullptr},
        {"past the end: drawn", 7, 1, "half"},
        {"named: the seed does not matter", 0, 1, "walk"},
    };
    const std::uint32_t savedSeed = g_nRandomSeed;
    for (const SCase& c : cases) {
        record = CComponentHealth();
        record.m_maxHealth = 100.0f;
        record.m_deathAnimations = {DeathClip("walk"), DeathClip("half"), DeathClip("no such clip")};
        if (health == nullptr)
            Start();
        health->ReInit();
        spy->notices.clear();
        g_nRandomSeed = c.seed;
        object->ReceiveDamage(Blow(500.0f, c.reaction), false);
        ASSERT_TRUE(health->IsDead()) << c.what;
        if (c.clip != nullptr) {
            EXPECT_EQ(CHealthComponent::STATE_DYING, health->GetState()) << c.what;
            EXPECT_EQ(Clip(c.clip), animation->GetCurrentAnimationID(0)) << c.what;
            EXPECT_EQ(std::vector<int>{CHealthComponent::EVENT_DEAD}, spy->notices) << c.what;
        } else {
            EXPECT_NE(CHealthComponent::STATE_DYING, health->GetState()) << c.what;
            EXPECT_EQ((std::vector<int>{CHealthComponent::EVENT_DEAD, CHealthComponent::EVENT_DEATH_OVER}), spy->notices)
                << c.what;
        }
    }
    g_nRandomSeed = savedSeed;
}

// A body destroyed while its health waits for the end of a hurt or death clip (a level that
// ends in the middle of a fight) goes without touching its animation component, which the
// object deleted before the health: the health looks it up in the object's list, which no
// longer holds it.
TEST_F(HealthClips, ABodyDestroyedWhileItsHurtClipPlaysGoesCleanly)
{
    record.m_maxHealth = 100.0f;
    record.m_hurtAnimations = {HurtClip("half")};
    Start();
    object->ReceiveDamage(Blow(10.0f), false);
    ASSERT_EQ(CHealthComponent::STATE_HURT, health->GetState());
    object.reset();
    SUCCEED();
}

TEST_F(HealthClips, ABodyDestroyedWhileItsDeathClipPlaysGoesCleanly)
{
    record.m_maxHealth = 100.0f;
    record.m_deathAnimations = {DeathClip("half")};
    Start();
    object->ReceiveDamage(Blow(500.0f), false);
    ASSERT_EQ(CHealthComponent::STATE_DYING, health->GetState());
    object.reset();
    SUCCEED();
}

// A hit that plays its hurt clip also plays one of the record's hurt sounds at the body, once,
// placed in the world (not relative to the listener) with the game's hurt-sound distances.
TEST_F(HealthClips, AHurtClipComesWithAHurtSound)
{
    platform::PcmSetMode(platform::PcmMode::Stepped);
    platform::PcmResetStandIn();
    auvo::SetEngineTimeSource(&soundtest::TestClock);
    Platform::s_isOpenGLES2 = true;
    const soundtest::SSoundFile ouch = soundtest::Voice("ouch.wav", 1000, 48000);
    const std::vector<ov::test::ZipEntrySpec> entries = {
        {"sounds/" + ouch.row.name, ouch.bytes, 0, 0, ov::test::Bytes()},
        {"soundsInfo.dat", ov::test::WriteSoundTable({ouch.row}), 0, 0, ov::test::Bytes()}};
    ASSERT_TRUE(soundtest::WriteFile("sounds_hi.ovza", ov::test::WriteStoredZip(entries)));
    {
        std::unique_ptr<AuvoSoundManager> sounds(new AuvoSoundManager());
        sounds->Init();
        auvo::AuvoEngine* engine = auvo::AuvoEngine::GetAuvoEngine();
        auto* driver = static_cast<auvo::DriverQSA*>(auvo::AuvoEngine::m_internal->GetDriver());
        record.m_maxHealth = 100.0f;
        record.m_hurtAnimations = {HurtClip("half")};
        CContainerSounds hurt;
        hurt.m_name = "ouch.wav";
        record.m_hurtSounds = {hurt};
        Start();
        object->SetPosition(vantry::core::vector3df(10.0f, 20.0f, 30.0f));
        object->ReceiveDamage(Blow(10.0f), false);
        ASSERT_EQ(CHealthComponent::STATE_HURT, health->GetState());
        // Played once at the body, heard from 1 unit, not past 5000, with a rolloff of 1.
        auvo::EmitterHandle played[8];
        ASSERT_EQ(1, engine->GetAllEmitters(played, 8));
        auvo::Auvo3DEmitterParameters p;
        engine->Get3DEmitterParameters(played[0], p);
        EXPECT_EQ(0, p.relativeToListener);
        EXPECT_EQ(1.0f, p.referenceDistance);
        EXPECT_EQ(5000.0f, p.maximumDistance);
        EXPECT_EQ(1.0f, p.rolloffFactor);
        float x = 0.0f, y = 0.0f, z = 0.0f;
        engine->Get3DEmitterPosition(played[0], x, y, z);
        EXPECT_EQ(10.0f, x);
        EXPECT_EQ(20.0f, y);
        EXPECT_EQ(30.0f, z);
        for (int i = 0; i < 2; ++i) {
            soundtest::Now() += 1024.0 / 48000.0;
            auvo::AuvoEngine::UpdateThreaded(engine, nullptr);
            driver->DoCallback();
        }
        EXPECT_TRUE(sounds->IsPlaying("ouch.wav"));
        // Played once: it ends with its second of sound.
        bool ended = false;
        for (int i = 0; i < 200 && !ended; ++i) {
            soundtest::Now() += 1024.0 / 48000.0;
            auvo::AuvoEngine::UpdateThreaded(engine, nullptr);
            driver->DoCallback();
            ended = !sounds->IsPlaying("ouch.wav");
        }
        EXPECT_TRUE(ended) << "the hurt sound loops";

        // A name the sound table does not know is left out of the draw: with it first or last in
        // the list, drawn the same way, each hurt starts the known sound (one emitter more).
        CContainerSounds unknown;
        unknown.m_name = "nowhere.wav";
        const std::vector<std::vector<CContainerSounds>> lists = {{unknown, hurt}, {hurt, unknown}};
        for (const std::vector<CContainerSounds>& list : lists) {
            record.m_hurtSounds = list;
            health->ReInit();  // looks the names up again; the new life's hurt is not held back
            auvo::EmitterHandle before[8];
            const int emitters = engine->GetAllEmitters(before, 8);
            g_nRandomSeed = 1;  // the same draws for both lists
            object->ReceiveDamage(Blow(1.0f), false);
            ASSERT_EQ(CHealthComponent::STATE_HURT, health->GetState()) << list.front().m_name;
            auvo::EmitterHandle after[8];
            EXPECT_EQ(emitters + 1, engine->GetAllEmitters(after, 8)) << "first in the list: " << list.front().m_name;
        }
        object.reset();  // the body goes before the sound manager
    }
    auvo::SetEngineTimeSource(nullptr);
    platform::PcmResetStandIn();
    Platform::s_isOpenGLES2 = false;
}

namespace {

// A match seen from the host or from a client; nothing else about it matters here.
class CClipsMatch : public ICombatMatch
{
public:
    explicit CClipsMatch(bool host) : m_host(host) {}
    bool IsMatch() const override { return true; }
    bool IsServer() const override { return m_host; }

private:
    bool m_host;
};

} // namespace

// On the match host every death that plays out over a body's clips lets go of this device's
// player's fire button, whoever dies: its held trigger stops there. A client leaves the button
// alone (the host decides the deaths), and so does a death outside a match.
TEST_F(HealthClips, ADeathOnTheMatchHostLetsGoOfTheLocalPlayersFireButton)
{
    // The local player's weapon manager with one gun whose trigger is held.
    auto gun = std::make_shared<CComponentWeapon>();
    gun->m_name = "gun";
    gun->m_usesSlot = true;
    gun->m_canBeChanged = true;
    gun->m_clipSize = 10;
    gun->m_maxAmmo = 100;
    gun->m_maxRange = 5000;
    gun->m_pelletCount = 1;
    gun->m_fireModes.resize(1);
    gun->m_fireModes[0].m_projectileId = -1;
    auto table = std::make_shared<CComponentWeaponManager>();
    table->m_aimAssistLevels.resize(3);
    table->m_slotCount = 1;
    table->m_weapons = {{601, true, true}};
    const std::vector<unsigned char> bytes =
        golfile::WriteLibrary({{601, "gun", {}, {{58, true, gun}}}, {CWeaponManager::RECORD_OBJECT, "weapons", {}, {{57, true, table}}}});
    CGameObjectManager library(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    SetCombatObjectManager(&library);
    CGameObject player{1};
    {
        CWeaponManager weapons(&player);
        weapons.Init();
        ASSERT_EQ(&weapons, CWeaponManager::GetInstance());

        record.m_maxHealth = 100.0f;
        record.m_deathAnimations = {DeathClip("half")};
        Start();
        struct SCase
        {
            const char* what;
            bool match;
            bool host;
            bool heldAfter;
        };
        for (const SCase& c : {SCase{"outside a match", false, false, true}, SCase{"match client", true, false, true},
                               SCase{"match host", true, true, false}}) {
            CClipsMatch match(c.host);
            SetCombatMatch(c.match ? &match : nullptr);
            health->ReInit();
            weapons.FireButtonPress(50, 0);
            ASSERT_TRUE(weapons.IsFireButtonHeld()) << c.what;
            object->ReceiveDamage(Blow(500.0f), false);
            EXPECT_TRUE(health->IsDead()) << c.what;
            EXPECT_EQ(CHealthComponent::STATE_DYING, health->GetState()) << c.what;
            EXPECT_EQ(c.heldAfter, weapons.IsFireButtonHeld()) << c.what;
            weapons.FireButtonRelease(0);
            animation->Update(1600);  // the clip ends; the body goes
            SetCombatMatch(nullptr);
        }
    }
    SetCombatObjectManager(nullptr);
}

// On the host of a capture-the-flag match a carrier whose death plays out over a clip lets the
// flag fall as the death begins: the flag is free while the body still plays its death, and the
// clip's end (the corpse's own drop) finds nothing more to drop.
TEST_F(HealthClips, AFlagCarrierDyingOverItsClipDropsTheFlagAsTheDeathBegins)
{
    MpManager mp;
    std::unique_ptr<lantest::CCapturingComms> comms(new lantest::CCapturingComms(&mp));
    comms->StartServer_BT();
    mp.AdoptComms(std::move(comms));
    mp.MP_CreatePlayers();
    mp.m_nPlayerIdx = 0;
    for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
        mp.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
    mp.m_gameDetails.gameMode = 2;  // capture the flag
    mp.MP_UpdateGameDetails();
    for (int id = 0; id < 2; ++id)
        mp.MP_ModifyPlayerDetailsWithDevice("p", id, id, 0, 0, 0);
    CComponentFlag flagRecord;
    flagRecord.m_team = 1;
    flagRecord.m_radius = 50;
    CGameObject flagObject{501};
    flagObject.SetPosition(vantry::core::vector3df(100, 100, 0));
    auto* flag = new CFlagComponent(&flagObject);
    flag->SetManager(&mp);
    flag->SetTemplate(&flagRecord);
    flag->Load(nullptr);
    flagObject.AddComponent(flag);
    flag->Init();

    record.m_maxHealth = 100.0f;
    record.m_deathAnimations = {DeathClip("half")};
    Start();
    mp.SetPlayerObject(1, object.get());
    mp.GetPlayer(1)->m_team = 2;
    flag->PickFlag(1);
    mp.GetPlayer(1)->m_carriedFlag = 501;

    object->ReceiveDamage(Blow(500.0f), false);
    ASSERT_EQ(CHealthComponent::STATE_DYING, health->GetState());
    EXPECT_EQ(-1, flag->GetCarrier()) << "the flag is still carried while the body dies";
    EXPECT_EQ(0, mp.GetPlayer(1)->m_carriedFlag);
    EXPECT_TRUE(flagObject.IsEnabled());
    animation->Update(1600);  // the clip ends: the corpse
    EXPECT_TRUE(health->IsCorpse());
    EXPECT_EQ(-1, flag->GetCarrier());
    mp.SetPlayerObject(1, nullptr);
}
