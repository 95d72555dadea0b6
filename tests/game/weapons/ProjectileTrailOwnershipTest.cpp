// A pooled bullet or rail shot in a running scene: its object holds a reference of its own to
// the trail node it hangs below the scene's root, so that the scene clearing its children and
// the object going later (a level's pools go after its scene was emptied) free the node once.
#include "engine/core/InitSteps.h"
#include "engine/scene/CSceneManager.h"
#include "game/app/AppGlobals.h"
#include "game/objects/CGameObject.h"
#include "game/objects/ProjectileRecords.h"
#include "game/weapons/CProjectileComponent.h"
#include "tests/support/RecordingDriver.h"

#include <gtest/gtest.h>

#include <memory>

TEST(ProjectileTrailOwnership, TheShotsObjectAndTheSceneEachHoldTheTrailNode)
{
    vantry::init();
    vantry::intrusive_ptr<vantry::test::CRecordingDriver> driver(new vantry::test::CRecordingDriver(), false);
    vantry::scene::CSceneManager* manager = new vantry::scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr);
    vantry::scene::CSceneManager* old = g_sceneManager;
    g_sceneManager = manager;
    for (bool rail : {false, true}) {
        SCOPED_TRACE(rail ? "rail shot" : "bullet");
        CComponentProjectile record;
        record.m_bullet = !rail;
        record.m_railgun = rail;
        record.m_speed = 100;
        auto shot = std::make_unique<CGameObject>(5, 322);
        auto* projectile = new CProjectileComponent(shot.get());
        projectile->SetTemplate(&record);
        shot->AddComponent(projectile);
        projectile->Load(nullptr);
        projectile->Init();
        vantry::scene::ISceneNode* node = shot->GetSceneNode();
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(manager->getRootSceneNode(), node->getParent());
        EXPECT_EQ(2, node->getReferenceCount()) << "the scene's and the object's";
        // A second initialisation (a pooled shot handed out again) makes no second node.
        projectile->ReInit();
        EXPECT_EQ(node, shot->GetSceneNode());
        EXPECT_EQ(2, node->getReferenceCount());
        // The scene lets go of its children first: the object's node lives on, unparented.
        node->grab();  // the test's own look at it
        manager->getRootSceneNode()->removeAll();
        EXPECT_EQ(2, node->getReferenceCount());
        EXPECT_EQ(nullptr, node->getParent());
        shot.reset();
        EXPECT_EQ(1, node->getReferenceCount()) << "the object dropped its own reference once";
        node->drop();
    }
    g_sceneManager = old;
    manager->drop();
}
