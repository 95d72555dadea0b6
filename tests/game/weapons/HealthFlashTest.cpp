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
#include "tests/engine/collada/ModelFolder.h"
#include "tests/engine/scene/MeshTestSupport.h"
#include "tests/engine/video/MaterialTestShaders.h"
#include "tools/objectsdemo/ObjectModels.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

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
