// The health component's materials over a body with real material sets: the record's hurt, death
// and paralysis materials are added to the body's nodes when it wakes; a hit shows the hurt
// material for its flash, whose end shows what the body wore before it (its paralysis material
// while paralysed); a death fades through the death material; a paralysis stops the body (in a
// match until it is lifted); each effect drives its material's parameter as its time runs; a
// reset shows the body's own.
#include "engine/collada/CColladaDatabase.h"
#include "engine/core/quaternion.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CMaterial.h"
#include "game/level/CGmObjPool.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CombatRecords.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CombatMatch.h"
#include "tests/engine/scene/MeshTestSupport.h"
#include "tests/engine/video/MaterialTestShaders.h"
#include "tests/support/CapturingLogger.h"
#include "tests/support/ObjectModelsScene.h"
#include "tests/game/multiplayer/CommsTestSupport.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpPlayer.h"
#include "tools/modelfile/lib/EffectWriter.h"
#include "tools/modelfile/lib/ModelFileWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using vantry::core::vector3df;

namespace {

// A body of one triangle wearing its own material ("body"), with a health component of the given
// record; the crate model's "matHurt" and "matCrate" serve as the effects' materials.
struct SBody
{
    CComponentHealth record;
    CGameObject object{7};
    vantry::intrusive_ptr<vantry::scene::CMesh> mesh;
    CHealthComponent* health = nullptr;

    const char* Shown() const { return mesh->getMaterial(0) ? mesh->getMaterial(0)->getName().c_str() : ""; }
};

class HealthFlash : public ov::test::CObjectModelsSceneTest
{
protected:
    HealthFlash() : CObjectModelsSceneTest("healthflash") {}

    // The body with the record `shape` fills in, its components beside the health added by
    // `more`, woken by its zone (after `beforeWaking`, once its health is initialised).
    std::unique_ptr<SBody> Body(const std::function<void(CComponentHealth&)>& shape,
                                const std::function<void(CGameObject&)>& more = {},
                                const std::function<void()>& beforeWaking = {})
    {
        using namespace vantry;
        auto b = std::make_unique<SBody>();
        b->mesh = adopt(new scene::CMesh());
        b->mesh->addMeshBuffer(test::makeTriangleBuffer(driver.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}),
                               test::makePlainMaterial("body"), nullptr);
        b->object.InitSceneNode(new scene::CMeshSceneNode(b->mesh, -1, vector3df(0, 0, 0), core::quaternion(),
                                                          vector3df(1, 1, 1)),
                                false, false, false, false);
        b->record.m_maxHealth = 100.0f;
        shape(b->record);
        b->health = new CHealthComponent(&b->object);
        b->health->SetTemplate(&b->record);
        b->object.AddComponent(b->health);
        b->health->Load(nullptr);
        if (more)
            more(b->object);
        b->health->Init();
        if (beforeWaking)
            beforeWaking();
        b->object.Enable(true);
        b->object.OnEvent(CGameObject::EVENT_ACTIVATE, nullptr);  // its zone wakes
        return b;
    }

    // Hurt flash and death fade in "matHurt", paralysis in "matCrate"; every hit hurts anew.
    std::unique_ptr<SBody> EveryEffect()
    {
        return Body([](CComponentHealth& r) {
            r.m_minHurtDuration = 0;
            r.m_paralyzeDuration = 5000;
            r.m_hurtMaterialFile = "crate.bdae";
            r.m_hurtMaterialName = "matHurt";
            r.m_deathMaterialFile = "crate.bdae";
            r.m_deathMaterialName = "matHurt";
            r.m_paralyzeMaterialFile = "crate.bdae";
            r.m_paralyzeMaterialName = "matCrate";
        });
    }

};

CDamage Hit(int type)
{
    CDamage d;
    d.m_amount = 1.0f;
    d.m_type = type;
    return d;
}

} // namespace

// A paralysed body hit again while the flash of an earlier hit still runs shows the hurt
// material for the new hit's flash, and its paralysis material once that flash is over.
TEST_F(HealthFlash, AHitOnAParalysedBodyFlashesOverItsParalysisMaterialWhileAFlashRuns)
{
    std::unique_ptr<SBody> b = EveryEffect();
    const int hurt = b->health->GetEffectMaterialSet(0), paralysis = b->health->GetEffectMaterialSet(2);
    ASSERT_GE(hurt, 1) << "no hurt material added";
    ASSERT_GE(paralysis, 1) << "no paralysis material added";
    ASSERT_NE(hurt, paralysis);

    b->object.ReceiveDamage(Hit(0), false);
    EXPECT_EQ(hurt, b->object.GetMaterialSet()) << "a hit shows the hurt material";
    b->object.ReceiveDamage(Hit(DAMAGE_PARALYSIS), false);
    ASSERT_TRUE(b->health->IsParalyzed());
    EXPECT_EQ(paralysis, b->object.GetMaterialSet()) << "the paralysis shows its material";
    // The first flash still runs: the next hit shows the hurt material all the same.
    b->object.ReceiveDamage(Hit(0), false);
    EXPECT_EQ(hurt, b->object.GetMaterialSet()) << "a hit on the paralysed body showed no flash";
    EXPECT_STREQ("matHurt", b->Shown());
    b->health->Update(200);  // past the flash's 130 ms
    EXPECT_TRUE(b->health->IsParalyzed());
    EXPECT_EQ(paralysis, b->object.GetMaterialSet()) << "the flash's end shows the paralysis again";
    EXPECT_STREQ("matCrate", b->Shown());
}

// A body without a paralysis material cannot be frozen: freezing or freeing it changes nothing,
// not the hurt flash it shows nor its time.
TEST_F(HealthFlash, FreezingABodyWithoutAParalysisMaterialDoesNothing)
{
    std::unique_ptr<SBody> b = Body([](CComponentHealth& r) {
        r.m_minHurtDuration = 1000;
        r.m_paralyzeDuration = 5000;
        r.m_hurtMaterialFile = "crate.bdae";
        r.m_hurtMaterialName = "matHurt";
    });
    const int hurt = b->health->GetEffectMaterialSet(0);
    ASSERT_GE(hurt, 1);
    ASSERT_LT(b->health->GetEffectMaterialSet(2), 0) << "no paralysis material";
    b->object.ReceiveDamage(Hit(0), false);
    ASSERT_EQ(hurt, b->object.GetMaterialSet());
    const int hurtTimer = b->health->GetHurtTimer();
    for (bool freeze : {true, false}) {
        b->health->MP_FreezePlayer(freeze);
        EXPECT_FALSE(b->health->IsParalyzed()) << freeze;
        EXPECT_EQ(hurt, b->object.GetMaterialSet()) << freeze;
        EXPECT_EQ(hurtTimer, b->health->GetHurtTimer()) << freeze;
    }
}

// A body that died, faded through its death material and was put to sleep (which forgets the
// added sets) wears its own material again when it is reset for its next life: a checkpoint's
// restart, or a pool handing it out again.
TEST_F(HealthFlash, ABodyResetAfterItsDeathFadeWearsItsOwnMaterialAgain)
{
    std::unique_ptr<SBody> b = EveryEffect();
    const int death = b->health->GetEffectMaterialSet(1);
    ASSERT_GE(death, 1) << "no death material added";
    CDamage kill = Hit(0);
    kill.m_amount = 1000.0f;
    b->object.ReceiveDamage(kill, false);
    ASSERT_TRUE(b->health->IsDead());
    EXPECT_EQ(death, b->object.GetMaterialSet()) << "the death fades through its material";
    b->health->Update(4000);  // the fade is over: the body goes
    b->object.OnEvent(CGameObject::EVENT_DEACTIVATE, nullptr);
    ASSERT_EQ(-1, b->health->GetEffectMaterialSet(1));
    b->object.ResetObject();
    EXPECT_FALSE(b->health->IsDead());
    EXPECT_EQ(0, b->object.GetMaterialSet()) << "the reset body still wears its death material";
    EXPECT_STREQ("body", b->Shown());
}

// A body that dies shows its death material while it fades for 1.5 s, and only then is it put
// away (disabled and handed back to its pool); a body without a death material is put away at its
// death.
TEST_F(HealthFlash, ADeadBodyFadesInItsDeathMaterialBeforeItIsPutAway)
{
    struct SPool : CGmObjPool
    {
        void FreeElement(CGameObject* object) override { handedBack.push_back(object); }
        std::vector<CGameObject*> handedBack;
    };
    for (bool withDeathMaterial : {true, false}) {
        SPool pool;
        std::unique_ptr<SBody> b = Body([withDeathMaterial](CComponentHealth& r) {
            r.m_maxHealth = 10.0f;
            if (withDeathMaterial) {
                r.m_deathMaterialFile = "crate.bdae";
                r.m_deathMaterialName = "matHurt";
            }
        });
        const int death = b->health->GetEffectMaterialSet(1);
        ASSERT_EQ(withDeathMaterial, death >= 1) << "the death material added";
        ASSERT_TRUE(b->object.IsEnabled());
        b->object.m_pool = &pool;
        b->object.m_inUse = true;

        CDamage blow = Hit(0);
        blow.m_amount = 20.0f;
        b->object.ReceiveDamage(blow, false);
        ASSERT_TRUE(b->health->IsCorpse()) << withDeathMaterial;
        if (!withDeathMaterial) {
            EXPECT_FALSE(b->object.IsEnabled()) << "put away at its death";
            EXPECT_EQ(std::vector<CGameObject*>{&b->object}, pool.handedBack) << "handed back at its death";
            EXPECT_TRUE(b->health->IsDeathEffectFinished());
            b->object.m_pool = nullptr;
            continue;
        }
        EXPECT_EQ(death, b->object.GetMaterialSet()) << "the body fades in its death material";
        EXPECT_STREQ("matHurt", b->Shown());
        EXPECT_FALSE(b->health->IsDeathEffectFinished());
        b->health->Update(1000);
        b->health->Update(500);  // 1500 ms: the fade's last moment
        EXPECT_TRUE(b->object.IsEnabled()) << "still fading";
        EXPECT_TRUE(pool.handedBack.empty()) << "handed back while it fades";
        EXPECT_EQ(death, b->object.GetMaterialSet());
        b->health->Update(1);
        EXPECT_FALSE(b->object.IsEnabled()) << "put away after the fade";
        EXPECT_EQ(std::vector<CGameObject*>{&b->object}, pool.handedBack) << "handed back after the fade";
        EXPECT_TRUE(b->health->IsDeathEffectFinished());
        b->object.m_pool = nullptr;
    }
}

// A body that dies while the hurt flash of the hit before still runs (automatic fire: hits less
// than 130 ms apart) fades in its death material to the end: the flash's end does not switch it
// back to its own material.
TEST_F(HealthFlash, ABodyKilledDuringAHurtFlashKeepsItsDeathMaterialThroughTheFade)
{
    std::unique_ptr<SBody> b = EveryEffect();
    const int hurt = b->health->GetEffectMaterialSet(0), death = b->health->GetEffectMaterialSet(1);
    ASSERT_GE(hurt, 1);
    ASSERT_GE(death, 1);
    ASSERT_NE(hurt, death);
    b->object.ReceiveDamage(Hit(0), false);
    ASSERT_EQ(hurt, b->object.GetMaterialSet()) << "the first hit flashes";
    b->health->Update(50);
    CDamage kill = Hit(0);
    kill.m_amount = 1000.0f;
    b->object.ReceiveDamage(kill, false);
    ASSERT_TRUE(b->health->IsCorpse());
    ASSERT_EQ(death, b->object.GetMaterialSet()) << "the death fades through its material";
    for (int t = 0; t < 1400; t += 100) {
        b->health->Update(100);
        ASSERT_TRUE(b->object.IsEnabled()) << t;
        EXPECT_EQ(death, b->object.GetMaterialSet()) << "at " << t + 100 << " ms of the fade";
    }
    b->health->Update(101);
    EXPECT_FALSE(b->object.IsEnabled()) << "put away after the fade";
}

// A hit within the hurt cool-down shows the flash again: while a flash runs it only starts that
// flash's time again (the hurt material stays 130 ms from the new hit), and with none running it
// shows the hurt material anew. A body reset for a new life, whose zone slept, or that was
// frozen and thawed runs no flash any more: its next hit in the cool-down shows the hurt
// material as well.
TEST_F(HealthFlash, AHitInTheCooldownShowsTheFlashAgain)
{
    enum class EBefore { Nothing, Reset, Sleep, Freeze };
    for (EBefore before : {EBefore::Nothing, EBefore::Reset, EBefore::Sleep, EBefore::Freeze}) {
        const char* what = before == EBefore::Nothing  ? "a running flash"
                           : before == EBefore::Reset ? "a reset"
                           : before == EBefore::Sleep ? "a sleep"
                                                      : "a freeze and its thaw";
        std::unique_ptr<SBody> b = Body([](CComponentHealth& r) {
            r.m_minHurtDuration = 1000;
            r.m_hurtMaterialFile = "crate.bdae";
            r.m_hurtMaterialName = "matHurt";
            r.m_paralyzeDuration = 5000;
            r.m_paralyzeMaterialFile = "crate.bdae";
            r.m_paralyzeMaterialName = "matCrate";
        });
        ASSERT_GE(b->health->GetEffectMaterialSet(0), 1) << what;
        b->object.ReceiveDamage(Hit(0), false);
        ASSERT_EQ(b->health->GetEffectMaterialSet(0), b->object.GetMaterialSet()) << what;
        b->health->Update(100);
        if (before == EBefore::Nothing) {
            // 30 ms of the flash are left; the hit in the cool-down gives it its 130 ms again.
            b->object.ReceiveDamage(Hit(0), false);
            b->health->Update(100);
            EXPECT_EQ(b->health->GetEffectMaterialSet(0), b->object.GetMaterialSet()) << "the flash was not started again";
            b->health->Update(31);
            ASSERT_EQ(0, b->object.GetMaterialSet()) << "the flash is over";
        } else if (before == EBefore::Reset) {
            b->object.ResetObject();
            ASSERT_EQ(0, b->object.GetMaterialSet()) << what;
        } else if (before == EBefore::Freeze) {
            b->health->MP_FreezePlayer(true);
            ASSERT_EQ(b->health->GetEffectMaterialSet(2), b->object.GetMaterialSet()) << what;
            b->health->MP_FreezePlayer(false);
            ASSERT_EQ(0, b->object.GetMaterialSet()) << what;
        } else {
            b->object.OnEvent(CGameObject::EVENT_DEACTIVATE, nullptr);
            b->object.OnEvent(CGameObject::EVENT_ACTIVATE, nullptr);
            ASSERT_GE(b->health->GetEffectMaterialSet(0), 1) << what;
            b->object.SwitchMaterials(0, false);
        }
        ASSERT_GE(b->health->GetHurtTimer(), 1) << what << ": still in the cool-down";
        b->object.ReceiveDamage(Hit(0), false);
        EXPECT_EQ(b->health->GetEffectMaterialSet(0), b->object.GetMaterialSet()) << "after " << what;
        EXPECT_STREQ("matHurt", b->Shown()) << "after " << what;
    }
}

// A body reset while it fades after its death is alive and stays: the fade stops with the reset
// and no longer puts the body away.
TEST_F(HealthFlash, ABodyResetDuringItsDeathFadeIsNotPutAway)
{
    std::unique_ptr<SBody> b = EveryEffect();
    CDamage kill = Hit(0);
    kill.m_amount = 1000.0f;
    b->object.ReceiveDamage(kill, false);
    ASSERT_EQ(b->health->GetEffectMaterialSet(1), b->object.GetMaterialSet()) << "the fade runs";
    b->health->Update(500);
    b->object.ResetObject();
    b->object.Enable(true);
    b->health->Update(2000);
    EXPECT_TRUE(b->object.IsEnabled()) << "the fade of the last life put the new one away";
    EXPECT_FALSE(b->health->IsDead());
    EXPECT_EQ(0, b->object.GetMaterialSet());
}

// A zone that sleeps while a body's death fade runs ends the fade: the body wakes with its death
// effect over and is not put away by the rest of the old fade.
TEST_F(HealthFlash, ASleepDuringTheDeathFadeEndsIt)
{
    std::unique_ptr<SBody> b = EveryEffect();
    CDamage kill = Hit(0);
    kill.m_amount = 1000.0f;
    b->object.ReceiveDamage(kill, false);
    b->health->Update(500);
    ASSERT_FALSE(b->health->IsDeathEffectFinished()) << "the fade runs";
    b->object.OnEvent(CGameObject::EVENT_DEACTIVATE, nullptr);
    b->object.OnEvent(CGameObject::EVENT_ACTIVATE, nullptr);
    ASSERT_GE(b->health->GetEffectMaterialSet(1), 1) << "the death material is back";
    EXPECT_TRUE(b->health->IsDeathEffectFinished());
    b->health->Update(2000);
    EXPECT_TRUE(b->object.IsEnabled()) << "the old fade put the body away";
}

namespace {

// A component of the body that a paralysis stops (every component may be paralysed unless it
// says otherwise).
class CParalysable : public IComponent
{
public:
    explicit CParalysable(CGameObject* owner) : IComponent(90, owner) {}
};

// The paralysis upgrades (types 5 and 7) lengthen it: 1.5 + 1.2 - 1 = 1.7 times.
float ParalysisUpgrades(int type)
{
    return type == 5 ? 1.5f : type == 7 ? 1.2f : 1.0f;
}

} // namespace

// The hurt, death and paralysis materials are built once: a body whose zone sleeps and wakes
// again wears the very materials it wore before, not ones built anew from the model file.
TEST_F(HealthFlash, ABodyThatWakesAgainWearsTheMaterialsBuiltForItOnce)
{
    std::unique_ptr<SBody> b = EveryEffect();
    std::vector<const vantry::video::CMaterial*> first;
    for (int kind = 0; kind < 3; ++kind) {
        ASSERT_GE(b->health->GetEffectMaterialSet(kind), 1) << kind;
        b->object.SwitchMaterials(b->health->GetEffectMaterialSet(kind), false);
        first.push_back(b->mesh->getMaterial(0).get());
    }
    b->object.OnEvent(CGameObject::EVENT_DEACTIVATE, nullptr);
    for (int kind = 0; kind < 3; ++kind)
        EXPECT_EQ(-1, b->health->GetEffectMaterialSet(kind)) << kind << ": forgotten while the zone sleeps";
    b->object.OnEvent(CGameObject::EVENT_ACTIVATE, nullptr);
    for (int kind = 0; kind < 3; ++kind) {
        ASSERT_GE(b->health->GetEffectMaterialSet(kind), 1) << kind;
        b->object.SwitchMaterials(b->health->GetEffectMaterialSet(kind), false);
        EXPECT_EQ(first[static_cast<std::size_t>(kind)], b->mesh->getMaterial(0).get()) << kind;
    }
}

// A paralysing hit (a thrown object's) stops the body's components and shows its paralysis
// material for the record's duration times the paralysis upgrades; it is never held back by the
// hurt cool-down, and a second one while paralysed ends the paralysis at once. When the time runs
// out the components move again and the body wears its own material.
TEST_F(HealthFlash, AParalysingHitStopsTheBodyForItsDurationAndASecondOneEndsIt)
{
    SetCombatUpgradeModifiers(&ParalysisUpgrades);
    CParalysable* legs = nullptr;
    std::unique_ptr<SBody> b = Body(
        [](CComponentHealth& r) {
            r.m_minHurtDuration = 1000;
            r.m_paralyzeDuration = 5000;
            r.m_paralyzeMaterialFile = "crate.bdae";
            r.m_paralyzeMaterialName = "matHurt";
        },
        [&legs](CGameObject& o) {
            legs = new CParalysable(&o);
            o.AddComponent(legs);
        });
    const int paralysis = b->health->GetEffectMaterialSet(2);
    ASSERT_GE(paralysis, 1) << "no paralysis material added";

    vantry::test::CCapturingLogger log;
    auto durationLines = [&log]() {
        int n = 0;
        for (const vantry::test::SLoggedMessage& m : log.messages())
            n += m.Text == "Paralyzed for 8500 miliseconds" ? 1 : 0;
        log.clear();
        return n;
    };
    b->object.ReceiveDamage(Hit(DAMAGE_PARALYSIS), false);
    ASSERT_TRUE(b->health->IsParalyzed());
    EXPECT_EQ(8500, b->health->GetParalyzeTime()) << "5000 ms x 1.7";
    EXPECT_EQ(2, durationLines()) << "the duration's line, as a paralysis starts: its check and its time";
    EXPECT_FALSE(legs->IsEnabled()) << "its components stop";
    EXPECT_TRUE(b->health->IsEnabled()) << "the health goes on";
    EXPECT_EQ(paralysis, b->object.GetMaterialSet());
    EXPECT_EQ(1000, b->health->GetHurtTimer());

    // Within the cool-down a second paralysing hit still counts: it ends the paralysis.
    b->health->Update(100);
    EXPECT_EQ(2, durationLines()) << "each update in the paralysis material: its check and its scroll";
    b->object.ReceiveDamage(Hit(DAMAGE_PARALYSIS), false);
    EXPECT_FALSE(b->health->IsParalyzed()) << "a second paralysing hit ends it";
    EXPECT_TRUE(legs->IsEnabled());
    EXPECT_EQ(0, b->object.GetMaterialSet());

    // A third starts it again, and its time running out ends it.
    b->object.ReceiveDamage(Hit(DAMAGE_PARALYSIS), false);
    ASSERT_TRUE(b->health->IsParalyzed());
    b->health->Update(8500);
    EXPECT_TRUE(b->health->IsParalyzed()) << "at its last moment";
    EXPECT_FALSE(legs->IsEnabled());
    b->health->Update(1);
    EXPECT_FALSE(b->health->IsParalyzed());
    EXPECT_TRUE(legs->IsEnabled()) << "its components move again";
    EXPECT_EQ(0, b->object.GetMaterialSet()) << "its own material again";
    EXPECT_FLOAT_EQ(97.0f, b->health->GetHealth()) << "each hit took its point";
    SetCombatUpgradeModifiers(nullptr);
}

// Flashes switched off (a cloaking commander does it) stop the running flash at once, the body
// showing its own material again, and a later hit shows none; a new life (ReInit) switches them on.
TEST_F(HealthFlash, FlashesSwitchedOffStopTheRunningFlashUntilANewLife)
{
    std::unique_ptr<SBody> b = EveryEffect();
    const int hurt = b->health->GetEffectMaterialSet(0);
    ASSERT_GE(hurt, 1);
    b->object.ReceiveDamage(Hit(0), false);
    ASSERT_EQ(hurt, b->object.GetMaterialSet());
    b->health->EnableHurtMaterial(false);
    EXPECT_EQ(0, b->object.GetMaterialSet()) << "the running flash stops";
    b->object.ReceiveDamage(Hit(0), false);
    EXPECT_EQ(0, b->object.GetMaterialSet()) << "no flash while they are off";
    b->health->ReInit();
    b->object.ReceiveDamage(Hit(0), false);
    EXPECT_EQ(hurt, b->object.GetMaterialSet()) << "a new life flashes again";
}

// Switching flashes off (a cloak) stops a running flash and shows what the body wore under it,
// its paralysis material while paralysed; after it no hit flashes, in the cool-down or out of it.
TEST_F(HealthFlash, FlashesSwitchedOffShowWhatTheBodyWoreAndNoHitFlashesAfter)
{
    struct SCase
    {
        const char* what;
        int cooldown;
        bool paralysed;
    };
    const SCase cases[] = {
        {"no cool-down", 0, false},
        {"a hit in the cool-down", 1000, false},
        {"paralysed", 0, true},
        {"paralysed, a hit in the cool-down", 1000, true},
    };
    for (const SCase& c : cases) {
        std::unique_ptr<SBody> b = Body([&c](CComponentHealth& r) {
            r.m_minHurtDuration = c.cooldown;
            r.m_paralyzeDuration = 5000;
            r.m_hurtMaterialFile = "crate.bdae";
            r.m_hurtMaterialName = "matHurt";
            r.m_paralyzeMaterialFile = "crate.bdae";
            r.m_paralyzeMaterialName = "matCrate";
        });
        const int hurt = b->health->GetEffectMaterialSet(0), paralysis = b->health->GetEffectMaterialSet(2);
        ASSERT_GE(hurt, 1) << c.what;
        ASSERT_GE(paralysis, 1) << c.what;
        if (c.paralysed) {
            b->object.ReceiveDamage(Hit(DAMAGE_PARALYSIS), false);
            ASSERT_TRUE(b->health->IsParalyzed()) << c.what;
        }
        const int worn = c.paralysed ? paralysis : 0;
        b->object.ReceiveDamage(Hit(0), false);
        ASSERT_EQ(hurt, b->object.GetMaterialSet()) << c.what;
        b->health->EnableHurtMaterial(false);
        EXPECT_EQ(worn, b->object.GetMaterialSet()) << c.what << ": the running flash stops";
        b->health->Update(50);
        ASSERT_EQ(c.cooldown > 0, b->health->GetHurtTimer() >= 1) << c.what;
        b->object.ReceiveDamage(Hit(0), false);
        EXPECT_EQ(worn, b->object.GetMaterialSet()) << c.what << ": a flash while they are off";
    }
}

// A paralysed body that dies is paralysed no longer: its components move again (a death handler
// of theirs runs), and the paralysis's time no longer runs.
TEST_F(HealthFlash, ADeathEndsAParalysis)
{
    CParalysable* legs = nullptr;
    std::unique_ptr<SBody> b = Body(
        [](CComponentHealth& r) {
            r.m_maxHealth = 10.0f;
            r.m_paralyzeDuration = 5000;
        },
        [&legs](CGameObject& o) {
            legs = new CParalysable(&o);
            o.AddComponent(legs);
        });
    b->object.ReceiveDamage(Hit(DAMAGE_PARALYSIS), false);
    ASSERT_TRUE(b->health->IsParalyzed());
    ASSERT_FALSE(legs->IsEnabled());
    CDamage kill = Hit(0);
    kill.m_amount = 100.0f;
    b->object.ReceiveDamage(kill, false);
    ASSERT_TRUE(b->health->IsDead());
    EXPECT_FALSE(b->health->IsParalyzed());
    EXPECT_EQ(-1, b->health->GetParalyzeTime());
    EXPECT_TRUE(legs->IsEnabled()) << "the dead body's components were left stopped";
}

// A frozen player of a freeze match (paralysed in a match) hit again within its hurt cool-down
// keeps its freeze look: the flash does not start, as it does not for a hit outside the
// cool-down, since the flash is not counted down while the freeze lasts and would stay.
TEST_F(HealthFlash, AFrozenBodyHitInItsCooldownKeepsItsFreezeLook)
{
    struct SFreezeMatch : ICombatMatch
    {
        bool IsMatch() const override { return true; }
        bool IsServer() const override { return true; }
        bool IsFreezeMatch() const override { return true; }
    } match;
    std::unique_ptr<SBody> b = Body([](CComponentHealth& r) {
        r.m_minHurtDuration = 1000;
        r.m_paralyzeDuration = 5000;
        r.m_hurtMaterialFile = "crate.bdae";
        r.m_hurtMaterialName = "matHurt";
        r.m_paralyzeMaterialFile = "crate.bdae";
        r.m_paralyzeMaterialName = "matCrate";
    });
    const int hurt = b->health->GetEffectMaterialSet(0), paralysis = b->health->GetEffectMaterialSet(2);
    ASSERT_GE(hurt, 1);
    ASSERT_GE(paralysis, 1);
    SetCombatMatch(&match);
    struct SUnset
    {
        ~SUnset() { SetCombatMatch(nullptr); }
    } unset;

    for (bool inCooldown : {false, true}) {
        b->health->MP_FreezePlayer(false);
        b->health->Update(2000);  // any earlier cool-down and flash are over
        if (inCooldown) {
            b->object.ReceiveDamage(Hit(0), false);  // starts a cool-down of 1000 ms
            b->health->Update(200);                  // its flash is over, the cool-down is not
            ASSERT_GE(b->health->GetHurtTimer(), 1);
        }
        b->health->MP_FreezePlayer(true);
        ASSERT_TRUE(b->health->IsParalyzed());
        ASSERT_EQ(paralysis, b->object.GetMaterialSet());
        b->object.ReceiveDamage(Hit(0), false);
        EXPECT_EQ(paralysis, b->object.GetMaterialSet()) << (inCooldown ? "in" : "out of") << " the cool-down";
        b->health->Update(200);
        EXPECT_EQ(paralysis, b->object.GetMaterialSet()) << (inCooldown ? "in" : "out of") << " the cool-down, later";
        EXPECT_STREQ("matCrate", b->Shown());
    }
    // The thaw ends the paralysis and gives the body its own look back.
    b->health->MP_FreezePlayer(false);
    EXPECT_FALSE(b->health->IsParalyzed());
    EXPECT_EQ(0, b->object.GetMaterialSet());
    b->health->Update(10000);
    EXPECT_FALSE(b->health->IsParalyzed()) << "nor does it start again";
}

// In a match a paralysis is the freeze of a freeze match and lasts until it is lifted: when its
// time runs out it starts again at the full duration, the body stays paralysed in its freeze
// look and its stopped components stay stopped. Both roads into it: the match's freeze and a
// paralysing hit.
TEST_F(HealthFlash, InAMatchAParalysisStartsAgainAtItsFullDurationWhenItsTimeRunsOut)
{
    struct SMatch : ICombatMatch
    {
        bool IsMatch() const override { return true; }
        bool IsServer() const override { return true; }
        bool IsFreezeMatch() const override { return true; }
    } match;
    SetCombatMatch(&match);
    struct SUnset
    {
        ~SUnset() { SetCombatMatch(nullptr); }
    } unset;

    for (bool byHit : {false, true}) {
        CParalysable* legs = nullptr;
        std::unique_ptr<SBody> b = Body(
            [](CComponentHealth& r) {
                r.m_paralyzeDuration = 5000;
                r.m_paralyzeMaterialFile = "crate.bdae";
                r.m_paralyzeMaterialName = "matCrate";
            },
            [&legs](CGameObject& o) {
                legs = new CParalysable(&o);
                o.AddComponent(legs);
            });
        const int paralysis = b->health->GetEffectMaterialSet(2);
        ASSERT_GE(paralysis, 1) << byHit;
        if (byHit)
            b->object.ReceiveDamage(Hit(DAMAGE_PARALYSIS), false);
        else
            b->health->MP_FreezePlayer(true);
        ASSERT_EQ(5000, b->health->GetParalyzeTime()) << byHit;
        for (int round = 0; round < 2; ++round) {
            b->health->Update(5000);
            ASSERT_EQ(0, b->health->GetParalyzeTime()) << byHit << " its last moment, round " << round;
            b->health->Update(1);
            EXPECT_TRUE(b->health->IsParalyzed()) << byHit << " round " << round;
            EXPECT_EQ(5000, b->health->GetParalyzeTime()) << byHit << " the full duration again, round " << round;
            EXPECT_EQ(paralysis, b->object.GetMaterialSet()) << byHit << " the freeze look stays, round " << round;
            EXPECT_STREQ("matCrate", b->Shown()) << byHit;
            EXPECT_EQ(!byHit, legs->IsEnabled()) << byHit << " the freeze stops nothing, the hit's paralysis stays";
        }
    }
}

namespace {

// "fx.bdae": three materials whose effects have the two parameters the effect materials are
// driven by, "TexFactorY" (the hurt flash's and the paralysis's scroll) and "BlendFactor" (the
// death fade), so that a test reads back what the health wrote. The null driver gives each pass
// a shader of its own named by a running count: the shaders the next passes will take are
// registered first with the two parameters ("probe.bdae" tells where the count stands).
bool WriteDrivenMaterials(vantry::video::IVideoDriver* driver)
{
    namespace mf = ov::modelfile;
    const uint32_t typeFloat = 4, semanticConstant = 0;
    // One effect per parameter: each pass's shader binds the one effect parameter it has.
    mf::SModelDesc d;
    for (const char* parameter : {"TexFactorY", "BlendFactor"}) {
        mf::SEffectDesc e;
        e.id = std::string("fx") + parameter;
        mf::SPassDesc pass;
        pass.bindings = {mf::UniformBinding(parameter, semanticConstant, 0, 0)};
        for (mf::SProfileDesc& profile : e.profiles) {
            profile.parameters = {mf::FloatParam(parameter, typeFloat, semanticConstant, {9.0f})};
            profile.techniques.push_back({"main", {pass}});
        }
        d.effectBodies.push_back(e);
    }
    const struct
    {
        const char* name;
        uint32_t effect;
    } materials[] = {{"matScroll", 0}, {"matFade", 1}, {"matFreeze", 0}};
    for (const auto& material : materials) {
        mf::SMaterialDesc m;
        m.id = m.name = material.name;
        m.effect = material.effect;
        m.effectReference = "#" + d.effectBodies[material.effect].id;
        d.materials.push_back(m);
    }
    mf::SEffectDesc probeEffect;
    probeEffect.id = "fxProbe";
    for (mf::SProfileDesc& profile : probeEffect.profiles)
        profile.techniques.push_back({"main", {mf::SPassDesc()}});
    mf::SModelDesc probe;
    probe.effectBodies.push_back(probeEffect);
    if (!mf::WriteBytes("fx.bdae", mf::WriteModelFile(d)) || !mf::WriteBytes("probe.bdae", mf::WriteModelFile(probe)))
        return false;
    vantry::collada::CColladaDatabase probeFile("probe.bdae");
    vantry::intrusive_ptr<vantry::video::CMaterialRenderer> r = probeFile.constructEffect(driver, "fxProbe", nullptr);
    if (!r || !r->getPassShader(0, 0))
        return false;
    const int next = std::atoi(r->getPassShader(0, 0)->getName().c_str()) + 1;
    for (int i = 0; i < 8; ++i)
        vantry::test::addShader(driver, std::to_string(next + i).c_str(),
                                {{"TexFactorY", vantry::video::ESPT_CONSTANT, vantry::video::ESPVT_FLOAT, 1, 0},
                                 {"BlendFactor", vantry::video::ESPT_CONSTANT, vantry::video::ESPVT_FLOAT, 1, 0}});
    return true;
}

float ShownParameter(const SBody& b, const char* name)
{
    const vantry::intrusive_ptr<vantry::video::CMaterial>& m = b.mesh->getMaterial(0);
    if (!m || !m->getMaterialRenderer())
        return -100.0f;
    const unsigned short id = m->getMaterialRenderer()->getParameterID(name, 0);
    if (id == 0xFFFF)
        return -200.0f;
    float v = -300.0f;
    m->getParameter(id, 0u, v);
    return v;
}

} // namespace

// The effects move their materials as their time runs: the hurt flash scrolls "TexFactorY" from
// -0.5 to 0.5 over its 130 ms, the paralysis (a hit's or a match's freeze) the same over its
// duration, and the death fade takes "BlendFactor" from -0.2 at the death to 0.3 at its end (time
// left x -1/3000 + 0.3).
TEST_F(HealthFlash, EachEffectDrivesItsMaterialAsItsTimeRuns)
{
    ASSERT_TRUE(WriteDrivenMaterials(driver.get()));
    struct SStep
    {
        int dt;
        float value;
    };
    struct SCase
    {
        const char* what;
        int kind;  // the effect material's kind: 0 hurt flash, 1 death fade, 2 paralysis
        const char* parameter;
        std::vector<SStep> steps;  // the first at the hit
        bool freeze = false;       // started by a match's freeze instead of a hit
    };
    const SCase cases[] = {
        {"hurt flash", 0, "TexFactorY", {{0, -0.5f}, {30, -0.2692308f}, {35, 0.0f}, {65, 0.5f}}},
        {"death fade", 1, "BlendFactor", {{0, -0.2f}, {300, -0.1f}, {600, 0.1f}, {600, 0.3f}}},
        {"paralysis", 2, "TexFactorY", {{0, -0.5f}, {1000, -0.3f}, {1500, 0.0f}, {2500, 0.5f}}},
        {"freeze", 2, "TexFactorY", {{0, -0.5f}, {1000, -0.3f}, {1500, 0.0f}}, true},
    };
    for (const SCase& c : cases) {
        std::unique_ptr<SBody> b = Body([](CComponentHealth& r) {
            r.m_minHurtDuration = 0;
            r.m_paralyzeDuration = 5000;
            r.m_hurtMaterialFile = "fx.bdae";
            r.m_hurtMaterialName = "matScroll";
            r.m_deathMaterialFile = "fx.bdae";
            r.m_deathMaterialName = "matFade";
            r.m_paralyzeMaterialFile = "fx.bdae";
            r.m_paralyzeMaterialName = "matFreeze";
        });
        const int set = b->health->GetEffectMaterialSet(c.kind);
        ASSERT_GE(set, 1) << c.what;
        CDamage d = Hit(c.kind == 2 ? DAMAGE_PARALYSIS : 0);
        if (c.kind == 1)
            d.m_amount = 1000.0f;
        if (c.freeze)
            b->health->MP_FreezePlayer(true);
        else
            b->object.ReceiveDamage(d, false);
        ASSERT_EQ(set, b->object.GetMaterialSet()) << c.what;
        int at = 0;
        for (const SStep& s : c.steps) {
            if (s.dt > 0)
                b->health->Update(s.dt);
            at += s.dt;
            ASSERT_EQ(set, b->object.GetMaterialSet()) << c.what << " at " << at << " ms";
            EXPECT_NEAR(s.value, ShownParameter(*b, c.parameter), 1e-4f) << c.what << " at " << at << " ms";
        }
    }
}

// In a match a paralysis is a freeze, and a hurt flash that runs when it starts waits under it:
// its time does not run while the body is frozen, and runs on once it is free.
TEST_F(HealthFlash, InAMatchAFlashWaitsUnderTheFreeze)
{
    ASSERT_TRUE(WriteDrivenMaterials(driver.get()));
    struct SMatch : ICombatMatch
    {
        bool IsMatch() const override { return true; }
        bool IsServer() const override { return true; }
    } match;
    std::unique_ptr<SBody> b = Body([](CComponentHealth& r) {
        r.m_minHurtDuration = 0;
        r.m_paralyzeDuration = 5000;
        r.m_hurtMaterialFile = "fx.bdae";
        r.m_hurtMaterialName = "matScroll";
        r.m_paralyzeMaterialFile = "fx.bdae";
        r.m_paralyzeMaterialName = "matFreeze";
    });
    const int hurt = b->health->GetEffectMaterialSet(0), paralysis = b->health->GetEffectMaterialSet(2);
    ASSERT_GE(hurt, 1);
    ASSERT_GE(paralysis, 1);
    SetCombatMatch(&match);
    struct SUnset
    {
        ~SUnset() { SetCombatMatch(nullptr); }
    } unset;
    // The flash's parameter, read on its own set; the body then wears what it wore.
    auto flash = [&b, hurt]() {
        const int worn = b->object.GetMaterialSet();
        b->object.SwitchMaterials(hurt, false);
        const float v = ShownParameter(*b, "TexFactorY");
        b->object.SwitchMaterials(worn, false);
        return v;
    };
    b->object.ReceiveDamage(Hit(0), false);
    b->health->Update(30);
    ASSERT_NEAR(-0.2692308f, flash(), 1e-4f);
    b->object.ReceiveDamage(Hit(DAMAGE_PARALYSIS), false);
    ASSERT_TRUE(b->health->IsParalyzed());
    b->health->Update(35);
    EXPECT_EQ(paralysis, b->object.GetMaterialSet());
    EXPECT_NEAR(-0.2692308f, flash(), 1e-4f) << "the flash ran on under the freeze";
    b->object.ReceiveDamage(Hit(DAMAGE_PARALYSIS), false);  // a second one frees it
    ASSERT_FALSE(b->health->IsParalyzed());
    b->health->Update(35);
    EXPECT_NEAR(0.0f, flash(), 1e-4f) << "the flash runs on once free";
}

// The effect materials go on every node of the body but those the record names (the parts a
// cloaking body shows and hides on their own): a hit's flash and a death's fade leave them in
// their own material.
TEST_F(HealthFlash, TheEffectMaterialsLeaveTheRecordsIgnoredNodesAlone)
{
    using namespace vantry;
    intrusive_ptr<scene::CMesh> visor = adopt(new scene::CMesh());
    visor->addMeshBuffer(test::makeTriangleBuffer(driver.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}),
                         test::makePlainMaterial("visor"), nullptr);
    std::unique_ptr<SBody> b = Body(
        [](CComponentHealth& r) {
            r.m_minHurtDuration = 0;
            r.m_hurtMaterialFile = "crate.bdae";
            r.m_hurtMaterialName = "matHurt";
            r.m_deathMaterialFile = "crate.bdae";
            r.m_deathMaterialName = "matHurt";
            r.m_ignoredNodes = {"visor"};
        },
        [&visor](CGameObject& o) {
            auto* node = new scene::CMeshSceneNode(visor, -1, vector3df(0, 0, 0), core::quaternion(), vector3df(1, 1, 1));
            node->setName("visor");
            o.GetSceneNode()->addChild(node);
            node->drop();
        });
    ASSERT_GE(b->health->GetEffectMaterialSet(0), 1);
    b->object.ReceiveDamage(Hit(0), false);
    ASSERT_STREQ("matHurt", b->Shown()) << "the body flashes";
    EXPECT_STREQ("visor", visor->getMaterial(0)->getName().c_str()) << "the ignored node flashed";
    CDamage kill = Hit(0);
    kill.m_amount = 1000.0f;
    b->object.ReceiveDamage(kill, false);
    ASSERT_EQ(b->health->GetEffectMaterialSet(1), b->object.GetMaterialSet()) << "the body fades";
    EXPECT_STREQ("visor", visor->getMaterial(0)->getName().c_str()) << "the ignored node fades";
}

// The effect materials are built for the level's driver as the health is initialised, and one
// that could not be built then (no driver yet) is built when the body wakes: a body wears them
// if either moment had a driver.
TEST_F(HealthFlash, TheEffectMaterialsAreBuiltAtInitOrElseWhenTheBodyWakes)
{
    struct SCase
    {
        bool driverAtInit;
        bool driverAtWaking;
        bool built;
    };
    const SCase cases[] = {{true, true, true}, {true, false, true}, {false, true, true}, {false, false, false}};
    for (const SCase& c : cases) {
        level.SetSceneManager(c.driverAtInit ? scene.get() : nullptr);
        std::unique_ptr<SBody> b = Body(
            [](CComponentHealth& r) {
                r.m_hurtMaterialFile = "crate.bdae";
                r.m_hurtMaterialName = "matHurt";
                r.m_paralyzeMaterialFile = "crate.bdae";
                r.m_paralyzeMaterialName = "matCrate";
            },
            {}, [this, &c]() { level.SetSceneManager(c.driverAtWaking ? scene.get() : nullptr); });
        level.SetSceneManager(scene.get());
        EXPECT_EQ(c.built, b->health->GetEffectMaterialSet(0) >= 1) << c.driverAtInit << c.driverAtWaking;
        EXPECT_EQ(c.built, b->health->GetEffectMaterialSet(2) >= 1) << c.driverAtInit << c.driverAtWaking;
    }
}

// A player frozen before a client drew it (a late joiner's first look at a freeze game) is shown
// frozen when its body appears: the client's showing of a remote player puts the frozen look on
// again, which enabling the body alone would not.
TEST_F(HealthFlash, AFrozenPlayerShownLateOnAClientShowsFrozen)
{
    std::unique_ptr<SBody> b = EveryEffect();
    const int paralysis = b->health->GetEffectMaterialSet(2);
    ASSERT_GE(paralysis, 1);
    MpManager client;
    lantest::StartCapturingClient(client);
    client.MP_CreatePlayers();
    client.m_nPlayerIdx = 1;
    for (int id = 0; id < MpManager::MAX_PLAYERS; ++id)
        client.MP_AddPlayerDetails(nullptr, -1, id, 0, 0, 0);
    client.MP_ModifyPlayerDetailsWithDevice("host", 0, 0, 0, 0, 0);
    client.MP_ModifyPlayerDetailsWithDevice("me", 255, 1, 0, 0, 0);
    client.m_matchStartTime = vantry::os::Timer::getRealTime() - 10000;
    b->object.Enable(false);
    client.SetPlayerObject(0, &b->object);
    MpPlayer& host = *client.GetPlayer(0);
    host.m_frozen = true;
    host.m_renderDelay = 100;
    const std::int32_t drawnAt = client.GetMatchTime() - host.m_renderDelay;
    for (int i = 0; i < 6; ++i) {
        PlayerPosition sample;
        sample.time = drawnAt + 1000 - 50 * (5 - i);
        host.m_received.push_back(sample);
    }
    ASSERT_FALSE(b->health->IsParalyzed());
    EXPECT_EQ(1, client.UpdateClientEnablePlayers());
    EXPECT_TRUE(b->object.IsEnabled());
    EXPECT_TRUE(b->health->IsParalyzed()) << "shown unfrozen";
    client.SetPlayerObject(0, nullptr);
}
