// The HUD's counters as the level writes them for its interfaces: over the HUD model our writer
// makes and its "hud3d" digit sprite, a number text becomes one quad per digit in the counter's
// batch, an empty text clears it, and texts or counters that name nothing change nothing.
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/core/InitSteps.h"
#include "game/app/AppGlobals.h"
#include "game/controls/CHud.h"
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

class LevelHudDigits : public ov::test::CModelFolderTest
{
protected:
    LevelHudDigits() : CModelFolderTest("level_hud_digits") {}
    void SetUp() override
    {
        vantry::init();
        CModelFolderTest::SetUp();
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
        resources.Files[CLevel::DIGITS_SPRITE] = spritefile::Write(ov::hudmodel::Hud3dSprite());
        resources.AddTexture("hud.tga", 256, 256);
        ASSERT_EQ(CSpriteManager::LOAD_OK, sprites.LoadSprite(CLevel::DIGITS_SPRITE, "hud.tga", false));
        auto hud = std::make_unique<CHud>();
        hud->InitFromRoot(root.get(), nullptr);
        raw = hud.get();
        level = std::make_unique<CLevel>();
        level->SetHud(std::move(hud));
    }
    void TearDown() override
    {
        level.reset();
        if (root)
            root->remove();
        root.reset();
        g_sceneManager = savedScene;
        if (scene)
            scene->drop();
        driver.reset();
        CModelFolderTest::TearDown();
    }
    static unsigned Quads(const CQuadsBufferSceneNode* node) { return node->getNumVertices() / 4; }

    intrusive_ptr<test::CRecordingDriver> driver;
    intrusive_ptr<collada::CRootSceneNode> root;
    CVeskSceneManager* scene = nullptr;
    scene::CSceneManager* savedScene = nullptr;
    menutest::CMemoryResources resources;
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
    level->GetInterfaces()->Host().DrawNumericText(1, "47");
    EXPECT_EQ(2u, Quads(raw->GetAmmoDigits(0)));
}

} // namespace
