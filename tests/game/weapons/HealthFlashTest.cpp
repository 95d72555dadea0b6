// The health component's materials over a body with real material sets: the record's hurt, death
// and paralysis materials are added to the body's nodes when it wakes; a hit shows the hurt
// material for its flash, whose end shows what the body wore before it (its paralysis material
// while paralysed); a death fades through the death material; a reset shows the body's own.
#include "engine/core/quaternion.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/SRenderPass.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CombatRecords.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CombatMatch.h"
#include "tests/engine/collada/ModelFolder.h"
#include "tests/engine/scene/MeshTestSupport.h"
#include "tests/engine/video/MaterialTestShaders.h"
#include "tests/support/CapturingLogger.h"
#include "tools/objectsdemo/ObjectModels.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using vantry::core::vector3df;

namespace {

// The body's own material: a renderer without parameters.
vantry::intrusive_ptr<vantry::video::CMaterial> BodyMaterial()
{
    using namespace vantry;
    intrusive_ptr<video::IShader> shader(new test::CMaterialTestShader(1, "shader", nullptr, {}));
    video::SRenderPass pass;
    pass.Shader = shader;
    video::detail::material_renderer_manager::STechniqueList list;
    list.Entries[0].Name = "main";
    list.Entries[0].PassCount = 1;
    list.Entries[0].Passes = &pass;
    list.Count = 1;
    intrusive_ptr<video::CMaterialRenderer> renderer =
        video::CMaterialRenderer::allocate(nullptr, 0, "body", list, 0, nullptr, 0, 0, nullptr);
    return video::CMaterial::allocate(renderer, "body", 0);
}

// A body of one triangle wearing its own material ("body"), its health record naming the crate
// model's "matHurt" for the hurt flash and the death fade and its "matCrate" for the paralysis.
class HealthFlash : public ov::test::CModelFolderTest
{
protected:
    HealthFlash() : CModelFolderTest("healthflash") {}

    void SetUp() override
    {
        using namespace vantry;
        CModelFolderTest::SetUp();
        std::string error;
        ASSERT_TRUE(objectsdemo::WriteObjectModels(error)) << error;
        driver = test::makeNullDriver();
        scene = intrusive_ptr<scene::CSceneManager>(
            new scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr), false);
        level.SetSceneManager(scene.get());
        object.reset(new CGameObject(7));
        mesh = adopt(new scene::CMesh());
        mesh->addMeshBuffer(test::makeTriangleBuffer(driver.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}),
                            BodyMaterial(), nullptr);
        object->InitSceneNode(new scene::CMeshSceneNode(mesh, -1, vector3df(0, 0, 0), core::quaternion(),
                                                        vector3df(1, 1, 1)),
                              false, false, false, false);
        record.m_maxHealth = 100.0f;
        record.m_minHurtDuration = 0;  // every hit hurts anew
        record.m_paralyzeDuration = 5000;
        record.m_hurtMaterialFile = "crate.bdae";
        record.m_hurtMaterialName = "matHurt";
        record.m_deathMaterialFile = "crate.bdae";
        record.m_deathMaterialName = "matHurt";
        record.m_paralyzeMaterialFile = "crate.bdae";
        record.m_paralyzeMaterialName = "matCrate";
        health = new CHealthComponent(object.get());
        health->SetTemplate(&record);
        object->AddComponent(health);
        health->Load(nullptr);
        health->Init();
        object->OnEvent(CGameObject::EVENT_ACTIVATE, nullptr);  // its zone wakes
    }

    void TearDown() override
    {
        object.reset();
        mesh.reset();
        level.SetSceneManager(nullptr);
        CModelFolderTest::TearDown();
    }

    const char* Shown() const { return mesh->getMaterial(0) ? mesh->getMaterial(0)->getName().c_str() : ""; }

    vantry::intrusive_ptr<vantry::video::CNullDriver> driver;
    vantry::intrusive_ptr<vantry::scene::CSceneManager> scene;
    CLevel level;
    CComponentHealth record;
    std::unique_ptr<CGameObject> object;
    vantry::intrusive_ptr<vantry::scene::CMesh> mesh;
    CHealthComponent* health = nullptr;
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
    const int hurt = health->GetEffectMaterialSet(0), paralysis = health->GetEffectMaterialSet(2);
    ASSERT_GE(hurt, 1) << "no hurt material added";
    ASSERT_GE(paralysis, 1) << "no paralysis material added";
    ASSERT_NE(hurt, paralysis);

    object->ReceiveDamage(Hit(0), false);
    EXPECT_EQ(hurt, object->GetMaterialSet()) << "a hit shows the hurt material";
    object->ReceiveDamage(Hit(DAMAGE_PARALYSIS), false);
    ASSERT_TRUE(health->IsParalyzed());
    EXPECT_EQ(paralysis, object->GetMaterialSet()) << "the paralysis shows its material";
    // The first flash still runs: the next hit shows the hurt material all the same.
    object->ReceiveDamage(Hit(0), false);
    EXPECT_EQ(hurt, object->GetMaterialSet()) << "a hit on the paralysed body showed no flash";
    EXPECT_STREQ("matHurt", Shown());
    health->Update(200);  // past the flash's 130 ms
    EXPECT_TRUE(health->IsParalyzed());
    EXPECT_EQ(paralysis, object->GetMaterialSet()) << "the flash's end shows the paralysis again";
    EXPECT_STREQ("matCrate", Shown());
}

// A body that died, faded through its death material and was put to sleep (which forgets the
// added sets) wears its own material again when it is reset for its next life: a checkpoint's
// restart, or a pool handing it out again.
TEST_F(HealthFlash, ABodyResetAfterItsDeathFadeWearsItsOwnMaterialAgain)
{
    const int death = health->GetEffectMaterialSet(1);
    ASSERT_GE(death, 1) << "no death material added";
    CDamage kill = Hit(0);
    kill.m_amount = 1000.0f;
    object->ReceiveDamage(kill, false);
    ASSERT_TRUE(health->IsDead());
    EXPECT_EQ(death, object->GetMaterialSet()) << "the death fades through its material";
    health->Update(4000);  // the fade is over: the body goes
    object->OnEvent(CGameObject::EVENT_DEACTIVATE, nullptr);
    ASSERT_EQ(-1, health->GetEffectMaterialSet(1));
    object->ResetObject();
    EXPECT_FALSE(health->IsDead());
    EXPECT_EQ(0, object->GetMaterialSet()) << "the reset body still wears its death material";
    EXPECT_STREQ("body", Shown());
}

// A body that dies shows its death material while it fades for 1.5 s, and only then is it put
// away (disabled and handed back); a body without a death material is put away at its death.
TEST_F(HealthFlash, ADeadBodyFadesInItsDeathMaterialBeforeItIsPutAway)
{
    using namespace vantry;
    std::string error;
    ASSERT_TRUE(objectsdemo::WriteObjectModels(error)) << error;
    intrusive_ptr<video::CNullDriver> driver = test::makeNullDriver();
    intrusive_ptr<scene::CSceneManager> scene(new scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr),
                                              false);
    CLevel level;
    level.SetSceneManager(scene.get());
    for (bool withDeathMaterial : {true, false}) {
        CGameObject object(7);
        intrusive_ptr<scene::CMesh> mesh = adopt(new scene::CMesh());
        mesh->addMeshBuffer(test::makeTriangleBuffer(driver.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}),
                            BodyMaterial(), nullptr);
        object.InitSceneNode(new scene::CMeshSceneNode(mesh, -1, vector3df(0, 0, 0), core::quaternion(),
                                                       vector3df(1, 1, 1)),
                             false, false, false, false);
        CComponentHealth record;
        record.m_maxHealth = 10.0f;
        if (withDeathMaterial) {
            record.m_deathMaterialFile = "crate.bdae";
            record.m_deathMaterialName = "matHurt";
        }
        auto* health = new CHealthComponent(&object);
        health->SetTemplate(&record);
        object.AddComponent(health);
        health->Load(nullptr);
        health->Init();
        object.Enable(true);
        object.OnEvent(CGameObject::EVENT_ACTIVATE, nullptr);  // its zone wakes
        const int death = health->GetEffectMaterialSet(1);
        ASSERT_EQ(withDeathMaterial, death >= 1) << "the death material added";
        ASSERT_TRUE(object.IsEnabled());

        CDamage blow = Hit(0);
        blow.m_amount = 20.0f;
        object.ReceiveDamage(blow, false);
        ASSERT_TRUE(health->IsCorpse()) << withDeathMaterial;
        if (!withDeathMaterial) {
            EXPECT_FALSE(object.IsEnabled()) << "put away at its death";
            EXPECT_TRUE(health->IsDeathEffectFinished());
            continue;
        }
        EXPECT_EQ(death, object.GetMaterialSet()) << "the body fades in its death material";
        EXPECT_STREQ("matHurt", mesh->getMaterial(0)->getName().c_str());
        EXPECT_FALSE(health->IsDeathEffectFinished());
        health->Update(1000);
        health->Update(500);  // 1500 ms: the fade's last moment
        EXPECT_TRUE(object.IsEnabled()) << "still fading";
        EXPECT_EQ(death, object.GetMaterialSet());
        health->Update(1);
        EXPECT_FALSE(object.IsEnabled()) << "put away after the fade";
        EXPECT_TRUE(health->IsDeathEffectFinished());
    }
    level.SetSceneManager(nullptr);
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
    std::vector<const vantry::video::CMaterial*> first;
    for (int kind = 0; kind < 3; ++kind) {
        ASSERT_GE(health->GetEffectMaterialSet(kind), 1) << kind;
        object->SwitchMaterials(health->GetEffectMaterialSet(kind), false);
        first.push_back(mesh->getMaterial(0).get());
    }
    object->OnEvent(CGameObject::EVENT_DEACTIVATE, nullptr);
    EXPECT_EQ(-1, health->GetEffectMaterialSet(0)) << "forgotten while the zone sleeps";
    object->OnEvent(CGameObject::EVENT_ACTIVATE, nullptr);
    for (int kind = 0; kind < 3; ++kind) {
        ASSERT_GE(health->GetEffectMaterialSet(kind), 1) << kind;
        object->SwitchMaterials(health->GetEffectMaterialSet(kind), false);
        EXPECT_EQ(first[static_cast<std::size_t>(kind)], mesh->getMaterial(0).get()) << kind;
    }
}

// A paralysing hit (a thrown object's) stops the body's components and shows its paralysis
// material for the record's duration times the paralysis upgrades; it is never held back by the
// hurt cool-down, and a second one while paralysed ends the paralysis at once. When the time runs
// out the components move again and the body wears its own material.
TEST_F(HealthFlash, AParalysingHitStopsTheBodyForItsDurationAndASecondOneEndsIt)
{
    using namespace vantry;
    std::string error;
    ASSERT_TRUE(objectsdemo::WriteObjectModels(error)) << error;
    intrusive_ptr<video::CNullDriver> driver = test::makeNullDriver();
    intrusive_ptr<scene::CSceneManager> scene(new scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr),
                                              false);
    CLevel level;
    level.SetSceneManager(scene.get());
    SetCombatUpgradeModifiers(&ParalysisUpgrades);
    {
        CGameObject object(7);
        intrusive_ptr<scene::CMesh> mesh = adopt(new scene::CMesh());
        mesh->addMeshBuffer(test::makeTriangleBuffer(driver.get(), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}),
                            BodyMaterial(), nullptr);
        object.InitSceneNode(new scene::CMeshSceneNode(mesh, -1, vector3df(0, 0, 0), core::quaternion(),
                                                       vector3df(1, 1, 1)),
                             false, false, false, false);
        CComponentHealth record;
        record.m_maxHealth = 100.0f;
        record.m_minHurtDuration = 1000;
        record.m_paralyzeDuration = 5000;
        record.m_paralyzeMaterialFile = "crate.bdae";
        record.m_paralyzeMaterialName = "matHurt";
        auto* health = new CHealthComponent(&object);
        health->SetTemplate(&record);
        object.AddComponent(health);
        health->Load(nullptr);
        auto* legs = new CParalysable(&object);
        object.AddComponent(legs);
        health->Init();
        object.OnEvent(CGameObject::EVENT_ACTIVATE, nullptr);
        const int paralysis = health->GetEffectMaterialSet(2);
        ASSERT_GE(paralysis, 1) << "no paralysis material added";

        vantry::test::CCapturingLogger log;
        auto durationLines = [&log]() {
            int n = 0;
            for (const vantry::test::SLoggedMessage& m : log.messages())
                n += m.Text == "Paralyzed for 8500 miliseconds" ? 1 : 0;
            log.clear();
            return n;
        };
        object.ReceiveDamage(Hit(DAMAGE_PARALYSIS), false);
        ASSERT_TRUE(health->IsParalyzed());
        EXPECT_EQ(8500, health->GetParalyzeTime()) << "5000 ms x 1.7";
        EXPECT_EQ(2, durationLines()) << "the duration's line, as a paralysis starts: its check and its time";
        EXPECT_FALSE(legs->IsEnabled()) << "its components stop";
        EXPECT_TRUE(health->IsEnabled()) << "the health goes on";
        EXPECT_EQ(paralysis, object.GetMaterialSet());
        EXPECT_EQ(1000, health->GetHurtTimer());

        // Within the cool-down a second paralysing hit still counts: it ends the paralysis.
        health->Update(100);
        EXPECT_EQ(2, durationLines()) << "each update in the paralysis material: its check and its scroll";
        object.ReceiveDamage(Hit(DAMAGE_PARALYSIS), false);
        EXPECT_FALSE(health->IsParalyzed()) << "a second paralysing hit ends it";
        EXPECT_TRUE(legs->IsEnabled());
        EXPECT_EQ(0, object.GetMaterialSet());

        // A third starts it again, and its time running out ends it.
        object.ReceiveDamage(Hit(DAMAGE_PARALYSIS), false);
        ASSERT_TRUE(health->IsParalyzed());
        health->Update(8500);
        EXPECT_TRUE(health->IsParalyzed()) << "at its last moment";
        EXPECT_FALSE(legs->IsEnabled());
        health->Update(1);
        EXPECT_FALSE(health->IsParalyzed());
        EXPECT_TRUE(legs->IsEnabled()) << "its components move again";
        EXPECT_EQ(0, object.GetMaterialSet()) << "its own material again";
        EXPECT_FLOAT_EQ(97.0f, health->GetHealth()) << "each hit took its point";
    }
    SetCombatUpgradeModifiers(nullptr);
    level.SetSceneManager(nullptr);
}
