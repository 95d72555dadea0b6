// The HUD drawn on the OpenGL ES driver from the files our writer makes (its model, material,
// texture and "hud3d" sprite): pixel probes find the shield gauge filled as far as its value
// (the left half of the texture white, the right half blue), the carousel's picture centred on
// its pivot and, mid-swipe, the next picture beside it, and the ammunition digits; a second
// drawing of the same state gives the same pixels.
#include "engine/collada/CColladaCameraSceneNode.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/video/CImage.h"
#include "engine/video/CMaterial.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/CCustomResFactory.h"
#include "game/app/CCustomColladaFactory.h"
#include "game/app/GameUtils.h"
#include "game/controls/CHud.h"
#include "game/controls/CHudMaterial.h"
#include "game/controls/CHudSweepControlNode.h"
#include "game/menus/SpriteManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/ObjectScenes.h"
#include "game/render/CQuadsBufferSceneNode.h"
#include "game/render/CVeskSceneManager.h"
#include "tests/game/menus/MenusTestSupport.h"
#include "tests/game/render/GLDeviceFixture.h"
#include "tests/support/ScreenProjection.h"
#include "tools/gldemo/DemoScene.h"
#include "tools/hudmodel/lib/HudModel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vantry;

struct SHudColour
{
    int r, g, b;
};
const SHudColour HudBackground{0, 0, 0};
const SHudColour HudWhite{255, 255, 255};
const SHudColour HudBlue{0, 0, 255};

class GLHudPicture : public testsupport::GLDeviceTest
{
protected:
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        ASSERT_NE(nullptr, Driver);
        savedW = g_ScreenW, savedH = g_ScreenH;
        g_ScreenW = 1024, g_ScreenH = 600;
        ASSERT_TRUE(ov::modelfile::WriteBytes(
            "hud.bdae", ov::modelfile::WriteModelFile(ov::hudmodel::HudModel())));
        ASSERT_TRUE(ov::modelfile::WriteBytes(
            HudMaterialFileName, ov::modelfile::WriteModelFile(ov::hudmodel::HudMaterialModel())));
        ASSERT_TRUE(ov::modelfile::WriteBytes(HudTextureName, ov::hudmodel::HudTexture()));
        scene = new CVeskSceneManager(Driver, nullptr, nullptr, nullptr, nullptr);
        oldScene = g_sceneManager;
        g_sceneManager = scene;
        collada::CColladaDatabase db("hud.bdae");
        root = intrusive_ptr<collada::CRootSceneNode>(db.constructScene(Driver), false);
        ASSERT_TRUE(root);
        // As the level's HUD object's model: under the scene's root, drawn only by the HUD.
        scene->getRootSceneNode()->addChild(root.get());
        camera = GetColladaCameraFromVisualScene(root->getSceneNodeFromName("MM_camera"), nullptr);
        ASSERT_NE(nullptr, camera);
        texture = CCustomResFactory::getTexture(Driver->getTextureManager(), HudTextureName);
        ASSERT_TRUE(texture);
        resources.Files["hud3d.bsprite"] = spritefile::Write(ov::hudmodel::Hud3dSprite());
        resources.Textures[HudTextureName] = texture;
        sprites.reset(new CSpriteManager(&resources));
        ASSERT_EQ(CSpriteManager::LOAD_OK,
                  sprites->LoadSprite("hud3d.bsprite", HudTextureName, false));
        sprite = sprites->GetSprite("hud3d.bsprite");
        ASSERT_NE(nullptr, sprite);
    }
    void TearDown() override
    {
        hud.reset();
        sprites.reset();
        texture.reset();
        if (root)
            root->remove();
        root.reset();
        g_sceneManager = oldScene;
        if (scene)
            scene->drop();
        g_ScreenW = savedW, g_ScreenH = savedH;
        GLDeviceTest::TearDown();
    }

    void MakeHud()
    {
        hud.reset(new CHud());
        hud->InitFromRoot(root.get(), nullptr);
        hud->m_project = [this](const core::vector3df& p, int& x, int& y) {
            return Project(p, x, y);
        };
    }

    intrusive_ptr<video::CImage> Draw(CHud* which = nullptr)
    {
        Driver->beginScene();
        Driver->setClearColor(video::SColor(0, 0, 0, 255));
        Driver->clearBuffers(3);
        (which ? which : hud.get())->Render();
        intrusive_ptr<video::CImage> picture = Driver->createScreenShot();
        Driver->endScene(true);
        // OV_HUD_PICTURES=<folder> keeps every picture drawn (for the documentation).
        if (const char* folder = std::getenv("OV_HUD_PICTURES"))
            gldemo::writePNG(picture,
                             (std::string(folder) + "/hud_" + std::to_string(drawn++) + ".png").c_str());
        return picture;
    }

    // The pixel where a point of the model lands through the HUD camera (as last drawn).
    bool Project(const core::vector3df& p, int& x, int& y) const
    {
        return testsupport::ProjectToPicture(static_cast<scene::ICameraSceneNode*>(camera), p, x, y);
    }

    // "" when the pixel under the model point has the colour (within 24 over the channels),
    // else what was found there.
    std::string Probe(const intrusive_ptr<video::CImage>& picture, const core::vector3df& at,
                      SHudColour colour) const
    {
        int x = 0, y = 0;
        if (!Project(at, x, y) || x < 0 || x >= 1024 || y < 0 || y >= 600)
            return "not on screen (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        const u8* px =
            picture->getData() + std::size_t(y) * picture->getPitch() + 3 * std::size_t(x);
        if (std::abs(px[0] - colour.r) + std::abs(px[1] - colour.g) +
                std::abs(px[2] - colour.b) <= 24)
            return "";
        return std::to_string(px[0]) + " " + std::to_string(px[1]) + " " + std::to_string(px[2]) +
               " at " + std::to_string(x) + ", " + std::to_string(y);
    }

    // A point of the shield gauge: t along its width (0 left, 1 right), at mid height.
    core::vector3df GaugeAt(float t) const
    {
        const core::vector3df centre =
            root->getSceneNodeFromName("sheald")->getAbsoluteTransformation().getTranslation();
        return centre + core::vector3df(-20.0f + 40.0f * t, 0.0f, 0.0f);
    }

    core::vector3df WeaponsAt(float x, float z) const
    {
        return root->getSceneNodeFromName("weapons")->getAbsoluteTransformation().getTranslation() +
               core::vector3df(x, 0.0f, z);
    }

    int savedW = 0, savedH = 0;
    int drawn = 0;
    CVeskSceneManager* scene = nullptr;
    scene::CSceneManager* oldScene = nullptr;
    intrusive_ptr<collada::CRootSceneNode> root;
    scene::ISceneNode* camera = nullptr;
    intrusive_ptr<video::ITexture> texture;
    menutest::CMemoryResources resources;
    std::unique_ptr<CSpriteManager> sprites;
    CSprite* sprite = nullptr;
    std::unique_ptr<CHud> hud;
};

TEST_F(GLHudPicture, MaterialComesFromTheModelFileWithItsThirdTechnique)
{
    MakeHud();
    ASSERT_TRUE(hud->GetMaterial());
    EXPECT_EQ(2, hud->GetMaterial()->getTechnique());
    for (int i = 0; i < 2; ++i)
        ASSERT_NE(nullptr, hud->GetAmmoDigits(i));
    EXPECT_EQ(hud->GetMaterial(), hud->GetAmmoDigits(0)->getMaterial(0));
    EXPECT_EQ(hud->GetMaterial(), hud->GetGrenadeDigits()->getMaterial(0));
    EXPECT_EQ(8u, hud->GetGrenadeDigits()->getVertexCapacity());
}

TEST_F(GLHudPicture, MaterialFileWithFewTechniquesOrNoneAtAll)
{
    // A material file whose effect has a single technique draws with that one, not with a
    // technique the renderer does not have.
    ov::modelfile::SModelDesc one = ov::hudmodel::HudMaterialModel();
    for (ov::modelfile::SProfileDesc& profile : one.effectBodies[0].profiles)
        profile.techniques.resize(1);
    ASSERT_TRUE(ov::modelfile::WriteBytes(HudMaterialFileName, ov::modelfile::WriteModelFile(one)));
    intrusive_ptr<video::CMaterial> material = CreateHudMaterial(Driver, texture);
    ASSERT_TRUE(material);
    EXPECT_EQ(0, material->getTechnique());
    // Without the file the HUD has no material but builds all the same.
    ASSERT_EQ(0, std::remove(HudMaterialFileName));
    EXPECT_FALSE(CreateHudMaterial(Driver, texture));
    EXPECT_FALSE(CreateHudMaterial(nullptr, texture));
    MakeHud();
    EXPECT_FALSE(hud->GetMaterial());
    EXPECT_NE(nullptr, hud->GetAmmoDigits(1));
    hud->SetShieldPercent(0.5f);
    Draw();
}

TEST_F(GLHudPicture, NumbersKeepTheirLowestDigits)
{
    MakeHud();
    struct SCase
    {
        int value;
        vantry::u32 quads;
    };
    // 4 places for the ammunition: "0" for nothing or less, the lowest four digits beyond.
    static const SCase Cases[] = {{0, 1}, {-5, 1}, {7, 1}, {30, 2}, {9999, 4}, {123456, 4},
                                  {2147483647, 4}};
    for (const SCase& c : Cases) {
        CHud::WriteNumber(hud->GetAmmoDigits(1), sprite, c.value);
        EXPECT_EQ(4 * c.quads, hud->GetAmmoDigits(1)->getNumVertices()) << c.value;
    }
    CHud::WriteNumber(nullptr, sprite, 5);
    CHud::WriteNumber(hud->GetAmmoDigits(1), nullptr, 5);
    EXPECT_EQ(16u, hud->GetAmmoDigits(1)->getNumVertices());
}

TEST_F(GLHudPicture, ModelTornDownBeforeTheHudLeavesNothingDangling)
{
    MakeHud();
    CHud::WriteNumber(hud->GetAmmoDigits(0), sprite, 12);
    // The level clears its scene before it deletes the HUD: the gauges, the carousel and the
    // digit batches go on living on the HUD's references until it lets them go.
    root->removeAll();
    EXPECT_EQ(nullptr, hud->GetAmmoDigits(0)->getParent());
    EXPECT_EQ(8u, hud->GetAmmoDigits(0)->getNumVertices());
    hud.reset();
}

TEST_F(GLHudPicture, ShieldGaugeShowsItsFill)
{
    MakeHud();
    Draw(); // places the camera
    struct SCase
    {
        float percent;
        float t;
        SHudColour colour;
    };
    // The gauge's quad samples the whole texture: white on its left half, blue on its right.
    static const SCase Cases[] = {
        {1.0f, 0.10f, HudWhite},      {1.0f, 0.90f, HudBlue},
        {0.5f, 0.40f, HudWhite},      {0.5f, 0.60f, HudBackground},
        {0.25f, 0.15f, HudWhite},     {0.25f, 0.35f, HudBackground},
        {0.0f, 0.10f, HudBackground},
    };
    for (const SCase& c : Cases) {
        hud->SetShieldPercent(c.percent);
        const intrusive_ptr<video::CImage> picture = Draw();
        ASSERT_TRUE(picture);
        EXPECT_EQ("", Probe(picture, GaugeAt(c.t), c.colour)) << c.percent << " at " << c.t;
    }
}

TEST_F(GLHudPicture, CarouselAndDigitsAndASecondRunDrawsTheSame)
{
    MakeHud();
    Draw();
    CHudSweepControlNode* carousel = hud->GetWeaponsSweepControlNode();
    ASSERT_NE(nullptr, carousel);
    // The digits first, the carousel still empty: 12 x 16 pixels each, scaled 0.88, from
    // (-47, 8.5) under "weapons"; two of the four places are written.
    CHud::WriteNumber(hud->GetAmmoDigits(0), sprite, 30);
    CHud::WriteNumber(hud->GetGrenadeDigits(), sprite, 123); // two quads: "23"
    EXPECT_EQ(8u, hud->GetAmmoDigits(0)->getNumVertices());
    EXPECT_EQ(8u, hud->GetGrenadeDigits()->getNumVertices());
    const intrusive_ptr<video::CImage> digits = Draw();
    ASSERT_TRUE(digits);
    EXPECT_EQ("", Probe(digits, WeaponsAt(-47.0f + 0.88f * 6.0f, 8.5f - 0.88f * 8.0f), HudWhite));
    EXPECT_EQ("", Probe(digits, WeaponsAt(-47.0f + 0.88f * 18.0f, 8.5f - 0.88f * 8.0f), HudWhite));
    EXPECT_EQ("", Probe(digits, WeaponsAt(-47.0f + 0.88f * 30.0f, 8.5f - 0.88f * 8.0f),
                        HudBackground));
    hud->GetAmmoDigits(0)->removeAllQuads();

    // At rest: one picture (frame 13, 100 x 48 pixels, so 30 x 14.4 units each side of its
    // centre) on the pivot, white where it samples the left of the texture.
    const int half = carousel->InitFrame(0, sprite, 13, 0.0f, 1.0f);
    EXPECT_EQ(30, half);
    carousel->SetFramesCount(1);
    carousel->SetTranslation(0.0f, 0.0f);
    intrusive_ptr<video::CImage> first = Draw();
    ASSERT_TRUE(first);
    EXPECT_EQ("", Probe(first, WeaponsAt(-10.0f, 0.0f), HudWhite));
    EXPECT_EQ("", Probe(first, WeaponsAt(-40.0f, 0.0f), HudBackground));
    EXPECT_EQ("", Probe(first, WeaponsAt(40.0f, 0.0f), HudBackground));

    // Mid-swipe: the next picture sits to the right with a gap of 3 units and the pair has slid
    // half a picture to the left.
    carousel->InitFrame(1, sprite, 13, float(half), 1.0f);
    carousel->SetFramesCount(2);
    carousel->SetTranslation(-0.5f, 63.0f);
    const intrusive_ptr<video::CImage> swiping = Draw();
    EXPECT_EQ("", Probe(swiping, WeaponsAt(-31.5f - 10.0f, 0.0f), HudWhite));
    EXPECT_EQ("", Probe(swiping, WeaponsAt(-31.5f + 63.0f - 10.0f, 0.0f), HudWhite));
    EXPECT_EQ("", Probe(swiping, WeaponsAt(-31.5f + 31.5f, 0.0f), HudBackground));

    // The same state drawn again gives the same pixels.
    carousel->SetFramesCount(1);
    carousel->SetTranslation(0.0f, 0.0f);
    carousel->InitFrame(0, sprite, 13, 0.0f, 1.0f);
    const intrusive_ptr<video::CImage> again = Draw();
    ASSERT_TRUE(again);
    ASSERT_EQ(first->getPitch(), again->getPitch());
    const std::size_t bytes = std::size_t(first->getPitch()) * 600;
    EXPECT_EQ(0, std::memcmp(first->getData(), again->getData(), bytes));
}

TEST_F(GLHudPicture, LibraryObjectsCarryTheHudAndItsTutorialModel)
{
    ASSERT_TRUE(ov::modelfile::WriteBytes(
        "hud_tutorial.bdae", ov::modelfile::WriteModelFile(ov::hudmodel::HudTutorialModel())));
    video::IVideoDriver* driver = Driver;
    const ObjectSceneBuilder previous =
        SetObjectSceneBuilder([driver](const char* file) -> scene::ISceneNode* {
            return collada::CColladaDatabase::constructScene(driver, file,
                                                            CCustomColladaFactory::GetInstance());
        });
    const std::vector<unsigned char> library =
        golfile::WriteLibrary(ov::hudmodel::HudLibraryTemplates());
    CGameObjectManager objects(library.data(), unsigned(library.size()), nullptr);
    EXPECT_EQ(1041, objects.GetTemplateIdFromName("hud"));
    EXPECT_EQ(1044, objects.GetTemplateIdFromName("hud_tutorial"));
    CGameObject* hudObject = objects.CreateObjectFromLibrary(1041, nullptr);
    CGameObject* tutorial = objects.CreateObjectFromLibrary(1044, nullptr);
    ASSERT_NE(nullptr, hudObject);
    ASSERT_NE(nullptr, tutorial);
    ASSERT_NE(nullptr, hudObject->GetSceneNode());
    ASSERT_NE(nullptr, tutorial->GetSceneNode());
    {
        CHud owner; // takes both objects
        owner.Init(hudObject, tutorial);
        scene::ISceneNode* model = hudObject->GetSceneNode();
        EXPECT_EQ(scene->getRootSceneNode(), model->getParent());
        EXPECT_FALSE(model->isVisible());
        EXPECT_TRUE(owner.GetMaterial());
        EXPECT_NE(nullptr, owner.GetAmmoDigits(0));
        // The tutorial model hangs under the HUD's dummy, hidden until an animation starts.
        EXPECT_EQ(model->getSceneNodeFromName("Dummy_hud"), tutorial->GetSceneNode()->getParent());
        EXPECT_FALSE(tutorial->GetSceneNode()->isVisible());
        owner.SetTutorialAnimation(1);
        EXPECT_TRUE(tutorial->GetSceneNode()->isVisible());
        owner.SetTutorialAnimation(0);
        EXPECT_FALSE(tutorial->GetSceneNode()->isVisible());
        owner.Update(50);

        // Drawn through its own camera: the gauge, filled to the middle, at the top.
        camera = GetColladaCameraFromVisualScene(model->getSceneNodeFromName("MM_camera"), nullptr);
        ASSERT_NE(nullptr, camera);
        owner.SetShieldPercent(0.5f);
        Draw(&owner);
        const intrusive_ptr<video::CImage> picture = Draw(&owner);
        const core::vector3df gauge =
            model->getSceneNodeFromName("sheald")->getAbsoluteTransformation().getTranslation();
        EXPECT_EQ("", Probe(picture, gauge + core::vector3df(-10.0f, 0.0f, 0.0f), HudWhite));
        EXPECT_EQ("", Probe(picture, gauge + core::vector3df(10.0f, 0.0f, 0.0f), HudBackground));
    }
    SetObjectSceneBuilder(previous);
}

} // namespace
