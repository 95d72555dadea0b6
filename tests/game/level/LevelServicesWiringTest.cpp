// The level's calls into the program-wide services at load, start and each frame: the
// upgrades (their objects collected at pre-initialisation step 0, the level start and the
// upgrades applied at Init), the HUD Init makes with its pause and music-box buttons and turns
// with the camera, and the restart that brings the upgrades back.
#include "engine/scene/CCameraSceneNode.h"
#include "game/controls/CButtonHud.h"
#include "game/controls/CHud.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/level/CZonesManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/ProgressionRecords.h"
#include "game/player/CUpgradesManager.h"
#include "game/weapons/CombatMatch.h"
#include "game/objects/CGameObjectManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

struct SUpgradeCalls : IUpgradeReceiver
{
    void ApplyUpgrade(unsigned char type, float) override { types.push_back(type); }
    std::vector<int> types;
};

struct LevelServicesWiring : ::testing::Test
{
    LevelServicesWiring()
    {
        upgrades.SetReceiver(&calls);
        for (int type : {0, 10}) {
            CContainerUpgrade entry;
            entry.m_type = type;
            table.m_upgrades.push_back(entry);
        }
        upgrades.SetTable(&table);
        // The table is handed to the manager directly: the level has no library to read it from.
        level.SetObjectManager(nullptr);
        zone = level.GetZonesManager()->AddZone(std::make_unique<CZone>(1));
        upgradeObject.m_templateId = CUpgradesManager::UPGRADE_OBJECT_TEMPLATE;
        zone->AddObject(&upgradeObject);
        zone->AddObject(&otherObject);
        zone->UpdateAddRemoveLists();  // listed, as at the end of the level's load
    }
    ~LevelServicesWiring() override
    {
        zone->RemoveObject(&upgradeObject);
        zone->RemoveObject(&otherObject);
    }

    CUpgradesManager upgrades;
    CComponentUpgradesManager table;
    SUpgradeCalls calls;
    CLevel level;
    CZone* zone = nullptr;
    CGameObject upgradeObject{40};
    CGameObject otherObject{41};
};

TEST_F(LevelServicesWiring, UpgradeObjectsAreCollectedAndUpgradesAppliedAtStart)
{
    ASSERT_EQ(&upgrades, CUpgradesManager::Singleton);
    EXPECT_FALSE(level.PreInit(0));
    ASSERT_EQ(1u, upgrades.GetUpgradeObjects().size());
    EXPECT_EQ(&upgradeObject, upgrades.GetUpgradeObjects()[0]);
    EXPECT_TRUE(calls.types.empty());

    // Init starts the level's upgrades again (the list made anew, not doubled) and, last,
    // applies every upgrade of the table in table order.
    level.Init();
    EXPECT_EQ(1u, upgrades.GetUpgradeObjects().size());
    EXPECT_EQ((std::vector<int>{0, 10}), calls.types);
}

TEST_F(LevelServicesWiring, InitMakesTheHudWithItsButtonsUnlessHandedOver)
{
    level.Init();
    CHud* hud = level.GetHud();
    ASSERT_NE(nullptr, hud);
    EXPECT_NE(nullptr, dynamic_cast<CButtonHud*>(level.GetPauseButton()));
    EXPECT_NE(nullptr, dynamic_cast<CButtonHud*>(level.GetMusicBoxButton()));
    // A second Init keeps the HUD it made.
    level.Init();
    EXPECT_EQ(hud, level.GetHud());

    // Buttons handed over before Init stay those.
    CLevel other;
    auto pause = std::make_unique<CButton>(0, 0, 0, 0);
    CButton* handed = pause.get();
    other.SetHudButtons(std::move(pause), nullptr);
    other.Init();
    EXPECT_EQ(handed, other.GetPauseButton());
    EXPECT_NE(nullptr, dynamic_cast<CButtonHud*>(other.GetMusicBoxButton()));
}

TEST_F(LevelServicesWiring, TheHudTurnsWithTheCameraItIsDrawnFor)
{
    // Without a HUD nothing happens.
    level.SynchronizeHUD(nullptr);
    level.Init();
    CHud expected;
    const std::pair<vantry::core::vector3df, vantry::core::vector3df> Views[] = {
        {{0, 0, 0}, {0, 300, 0}}, {{5, 0, 0}, {5, 300, 300}}, {{5, 2, 0}, {-400, 2, 0}}};
    for (const auto& view : Views) {
        vantry::scene::CCameraSceneNode camera(-1, view.first, view.second, false);
        camera.updateAbsolutePosition(false);
        level.SynchronizeHUD(&camera);
        vantry::core::vector3df direction = view.second - view.first;
        direction.normalize();
        expected.SetHudRotation(view.first, direction);
        EXPECT_EQ(expected.m_hudRotation, level.GetHud()->m_hudRotation);
        EXPECT_EQ(expected.m_swayOffset, level.GetHud()->m_swayOffset);
    }
    EXPECT_NE(0.0f, level.GetHud()->m_yawSway);
}

} // namespace

TEST_F(LevelServicesWiring, TheWeaponsAskTheRunningLevelForTheBoughtUpgradesAndTheHudsShake)
{
    // Upgrade type 10 of the table: one level of +50 % for 100 points, bought.
    CContainerLevel__ first;
    first.m_modifier = 50;
    first.m_cost = 100;
    table.m_upgrades[1].m_levels.push_back(first);
    upgrades.m_points = 100;
    ASSERT_TRUE(upgrades.BuyUpgrade(1));
    EXPECT_EQ(1.0f, CombatUpgradeModifier(10)) << "no level started: the weapons see nothing bought";

    level.Init();
    EXPECT_FLOAT_EQ(1.5f, CombatUpgradeModifier(10));
    EXPECT_EQ(1.0f, CombatUpgradeModifier(0)) << "not bought";
    EXPECT_EQ(1.0f, CombatUpgradeModifier(-1));
    ASSERT_NE(nullptr, level.GetHud());
    CombatShakeHud(250, 1.5f);
    EXPECT_EQ(250, level.GetHud()->m_shakeRemaining);
    EXPECT_TRUE(CombatIsPositionSafe(&otherObject, vantry::core::vector3df(0, 0, 0))) << "no enemy stands anywhere";

    // A level made and gone meanwhile (not the running one) leaves the answers alone; the
    // running level, when it goes, takes them back.
    { CLevel passing; }
    CLevel::InstallCombatHooks(false);
    EXPECT_EQ(1.0f, CombatUpgradeModifier(10));
    CombatShakeHud(100, 1.0f);
    EXPECT_EQ(250, level.GetHud()->m_shakeRemaining);
}
