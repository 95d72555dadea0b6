// The HUD's counters as the level writes them for its interfaces: over the HUD model our writer
// makes and its "hud3d" digit sprite, a number text becomes one quad per digit in the counter's
// batch, an empty text clears it, and texts or counters that name nothing change nothing. The
// shield gauges follow the player's health and, in a match, its mega shield.
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/core/InitSteps.h"
#include "game/app/AppGlobals.h"
#include "game/controls/CHud.h"
#include "game/controls/CHudShieldNode.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CombatRecords.h"
#include "game/weapons/CHealthComponent.h"
#include "tests/game/multiplayer/CommsTestSupport.h"
#include "game/controls/ILevelInterfaceHost.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelInterfaces.h"
#include "game/menus/SpriteManager.h"
#include "game/render/CQuadsBufferSceneNode.h"
#include "game/render/CVeskSceneManager.h"
#include "tests/engine/collada/ModelFolder.h"
#include "tests/game/menus/MenusTestSupport.h"
#include "tests/support/RecordingDriver.h"
#include "tools/hudmodel/lib/HudModel.h"
#include "tools/spritefile/lib/SpriteFileWriter.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace vantry;

// Builds a real CHud from a model file written for the test, hands it to a bare CLevel and checks
// what the level's calls leave in the HUD's nodes. The tests drive the level and then read the
// nodes through raw, as quad counts for digits and as percentages for gauges. Ownership of the HUD
// moves to the level, so raw is only valid while the level keeps that HUD. Setup swaps the global
// g_sceneManager for its own scene, and teardown puts the earlier one back.
class LevelHudDigits : public ov::test::CModelFolderTest
{
protected:
    LevelHudDigits() : CModelFolderTest("level_hud_digits") {}
    void SetUp() override
    {
        vantry::init();
        CModelFolderTest::SetUp();
        // The false makes the pointer adopt the reference that new created instead of adding
        // another.
        driver.reset(new test::CRecordingDriver(), false);
        ASSERT_TRUE(ov::modelfile::WriteBytes("hud.bdae", ov::modelfile::WriteModelFile(ov::hudmodel::HudModel())));
        collada::CColladaDatabase db("hud.bdae");
        root = intrusive_ptr<collada::CRootSceneNode>(db.constructScene(driver.get()), false);
        ASSERT_TRUE(root);
        // The digit batches take their room from the scene's driver.
        scene = new CVeskSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr);
        savedScene = g_sceneManager;
        g_sceneManager = scene;
        scene->getRootSceneNode()->addChild(root.get());
        // The sprite bytes and the texture go into the memory resources before LoadSprite asks for
        // them by the same names.
        resources.Files[CLevel::DIGITS_SPRITE] = spritefile::Write(ov::hudmodel::Hud3dSprite());
        resources.AddTexture("hud.tga", 256, 256);
        ASSERT_EQ(CSpriteManager::LOAD_OK, sprites.LoadSprite(CLevel::DIGITS_SPRITE, "hud.tga", false));
        auto hud = std::make_unique<CHud>();
        hud->InitFromRoot(root.get(), nullptr);
        // Taken before the move below, which leaves hud empty.
        raw = hud.get();
        level = std::make_unique<CLevel>();
        level->SetHud(std::move(hud));
    }
    void TearDown() override
    {
        // The level goes first because it owns the HUD, which was initialised from nodes under
        // root. The driver goes last because the scene was built on it.
        level.reset();
        if (root)
            root->remove();
        root.reset();
        g_sceneManager = savedScene;
        // Still null when an assertion ended SetUp before the scene was made.
        if (scene)
            scene->drop();
        driver.reset();
        CModelFolderTest::TearDown();
    }
    // A quad has four vertices, so 12 vertices count as 3 digits.
    static unsigned Quads(const CQuadsBufferSceneNode* node) { return node->getNumVertices() / 4; }

    intrusive_ptr<test::CRecordingDriver> driver;
    intrusive_ptr<collada::CRootSceneNode> root;
    CVeskSceneManager* scene = nullptr;
    scene::CSceneManager* savedScene = nullptr;
    menutest::CMemoryResources resources;
    // Declared after resources because it is constructed with its address; members are built in
    // this order and destroyed in reverse.
    CSpriteManager sprites{&resources};
    CHud* raw = nullptr;
    std::unique_ptr<CLevel> level;
};

TEST_F(LevelHudDigits, CountersTakeTheNumbersOfTheirTexts)
{
    ASSERT_NE(nullptr, raw->GetGrenadeDigits());
    ASSERT_NE(nullptr, raw->GetAmmoDigits(0));
    ASSERT_NE(nullptr, raw->GetAmmoDigits(1));
    struct SCase { const char* what; int counter; const char* text; unsigned grenade, loaded, reserve; };
    // The rows build on each other: each gives the state of all three batches after every row
    // before it, so their order matters. Counter 0 is the grenade batch, 1 is GetAmmoDigits(0) and
    // 2 is GetAmmoDigits(1).
    const SCase cases[] = {
        {"grenades", 0, "3", 1, 0, 0},
        {"loaded rounds", 1, "30", 1, 2, 0},
        {"reserve", 2, "120", 1, 2, 3},
        {"an empty text clears", 1, "", 1, 0, 3},
        {"no digit: cleared", 0, "-", 0, 0, 3},
        {"the grenade batch keeps the lowest two", 0, "123", 2, 0, 3},
        {"a null text changes nothing", 2, nullptr, 2, 0, 3},
        {"a counter the HUD has not", 3, "9", 2, 0, 3},
        {"nor a negative one", -1, "9", 2, 0, 3},
    };
    for (const SCase& c : cases) {
        level->WriteHudDigits(c.counter, c.text);
        EXPECT_EQ(c.grenade, Quads(raw->GetGrenadeDigits())) << c.what;
        EXPECT_EQ(c.loaded, Quads(raw->GetAmmoDigits(0))) << c.what;
        EXPECT_EQ(c.reserve, Quads(raw->GetAmmoDigits(1))) << c.what;
    }
}

TEST_F(LevelHudDigits, TheInterfacesReachTheCountersThroughTheLevel)
{
    level->CreateInterface();
    ASSERT_NE(nullptr, level->GetInterfaces());
    // Counter 1 is the loaded rounds here too, so "47" leaves two quads in the first ammo batch.
    level->GetInterfaces()->Host().DrawNumericText(1, "47");
    EXPECT_EQ(2u, Quads(raw->GetAmmoDigits(0)));
}

} // namespace

TEST_F(LevelHudDigits, MatchMegaShieldFillsItsGaugeOverAFullShield)
{
    ASSERT_NE(nullptr, raw->GetShieldGauge());
    ASSERT_NE(nullptr, raw->GetMegaShieldGauge());
    CGameObject player{1};
    CComponentHealth record;
    record.m_maxHealth = 100.0f;
    auto* health = new CHealthComponent(&player);
    health->SetTemplate(&record);
    player.AddComponent(health);
    health->Load(nullptr);
    health->Init();
    level->SetPlayer(&player);

    // Outside a match only the shield gauge follows the health: 0 below 30 %, then linear.
    health->SetHealth(65.0f);
    // A value neither empty nor full, so a write to the mega gauge outside a match would show.
    raw->SetMegaShieldPercent(0.4f);
    level->UpdateShieldGauges();
    // 65 of 100 health gives (65 - 30) / (100 - 30) = 0.5.
    EXPECT_FLOAT_EQ(0.5f, raw->GetShieldGauge()->GetPercent());
    EXPECT_FLOAT_EQ(0.4f, raw->GetMegaShieldGauge()->GetPercent()) << "left alone";

    lantest::SFakeClock clock;
    MpManager mp;
    std::unique_ptr<lantest::CCapturingComms> comms(new lantest::CCapturingComms(&mp));
    // The server starts before the hand-over because comms is empty once moved.
    comms->StartServer_BT();
    mp.AdoptComms(std::move(comms));
    mp.MP_CreatePlayers();
    mp.m_nPlayerIdx = 0;
    level->StartMatch(&mp);
    struct SCase { float mega, health, shield, megaGauge; };
    // The mega gauge is full at 75, so 30 shows as 30 / 75 = 0.4.
    const SCase cases[] = {
        {30.0f, 65.0f, 1.0f, 0.4f},   // a mega shield: the shield shows full
        {75.0f, 20.0f, 1.0f, 1.0f},
        {0.0f, 65.0f, 0.5f, 0.0f},    // none: the health's shield, an empty mega gauge
        {-2.0f, 20.0f, 0.0f, 0.0f},   // decayed below 0 counts as none
    };
    for (const SCase& c : cases) {
        mp.GetPlayer(0)->m_extraHealth = c.mega;
        health->SetHealth(c.health);
        level->UpdateShieldGauges();
        EXPECT_FLOAT_EQ(c.shield, raw->GetShieldGauge()->GetPercent()) << c.mega;
        EXPECT_FLOAT_EQ(c.megaGauge, raw->GetMegaShieldGauge()->GetPercent()) << c.mega;
    }
    // The level belongs to the fixture and outlives mp and player, so both are detached before
    // they go out of scope.
    level->EndMatch();
    level->SetPlayer(nullptr);
}

TEST_F(LevelHudDigits, TheLevelShakesItsHudAndNothingWithoutOne)
{
    level->ShakeHud(250, 1.5f);
    EXPECT_EQ(250, raw->m_shakeRemaining);
    // The level owned the HUD, so raw must not be used from here on.
    level->SetHud(nullptr);
    level->ShakeHud(100, 2.0f); // no HUD: nothing to shake, nothing fails
    EXPECT_EQ(nullptr, level->GetHud());
}
