// What a weapon component takes from the engine and the sprite manager and gives back: the laser
// node it hangs below its muzzle goes with the weapon, leaving whoever else holds it a whole
// node, and its crosshair sprite is loaded over every texture its record names.
#include "game/menus/Sprite.h"
#include "game/menus/SpriteManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/ProgressionRecords.h"
#include "game/objects/ProjectileRecords.h"
#include "game/objects/WeaponRecords.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponTrailNode.h"
#include "game/weapons/CombatMatch.h"
#include "engine/scene/CEmptySceneNode.h"
#include "tests/game/menus/MenusTestSupport.h"
#include "tools/golfile/lib/GolWriter.h"
#include "tools/spritefile/lib/SpriteFileWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

const int kRayShot = 120;

CComponentWeapon LaserRifle()
{
    CComponentWeapon r;
    r.m_name = "laser rifle";
    r.m_clipSize = 30;
    r.m_maxAmmo = 200;
    r.m_maxRange = 5000;
    r.m_pelletCount = 1;
    r.m_damageFactor = 1.0f;
    r.m_fireModes.resize(1);
    r.m_fireModes[0].m_projectileId = kRayShot;  // a ray: the weapon draws its beam
    r.m_fireModes[0].m_muzzleNode = "muzzle";
    r.m_beamTexture = "beam.tga";
    r.m_placementObjectId = -1;  // nothing to place
    return r;
}

// The weapon on an object whose scene is a root with a "muzzle" node below it.
struct SArmedObject
{
    explicit SArmedObject(const CComponentWeapon& r) : record(r)
    {
        muzzle->setName("muzzle");
        root->addChild(muzzle);
        muzzle->drop();
        object = std::make_unique<CGameObject>(1008);
        object->SetSceneNode(root);
        weapon = new CWeaponComponent(object.get());
        weapon->SetTemplate(&record);
        object->AddComponent(weapon);
        weapon->Load(nullptr);
        weapon->Init();
    }
    ~SArmedObject()
    {
        Destroy();
        root->drop();
    }
    // The weapon goes with its object, as at a level's end; the scene stays.
    void Destroy()
    {
        if (object == nullptr)
            return;
        object->SetSceneNode(nullptr);
        object.reset();
        weapon = nullptr;
    }
    CComponentWeapon record;
    vantry::scene::ISceneNode* root = new vantry::scene::CEmptySceneNode(-1);
    vantry::scene::ISceneNode* muzzle = new vantry::scene::CEmptySceneNode(-1);
    std::unique_ptr<CGameObject> object;
    CWeaponComponent* weapon = nullptr;
};

} // namespace

// The beam node hangs below the muzzle while the weapon lives: the scrolling beam of a weapon
// firing rays, or the aiming beam of one that places an object. When the weapon goes, the node
// leaves the muzzle, and a caller that took two references of its own finds both still there:
// the weapon let go of exactly the one it had (the muzzle's), neither leaking the node nor
// dropping a reference it never held (which frees the node at a level's end, under whoever still
// draws or holds it).
TEST(WeaponLaser, TheBeamNodeLeavesWithTheWeaponAndOthersKeepTheirReferences)
{
    auto ray = std::make_shared<CComponentProjectile>();
    ray->m_ray = true;
    const std::vector<unsigned char> bytes = golfile::WriteLibrary({{kRayShot, "ray", {}, {{30, true, ray}}}});
    CGameObjectManager objects(bytes.data(), static_cast<unsigned int>(bytes.size()), nullptr);
    SetCombatObjectManager(&objects);
    for (const bool placing : {false, true}) {
        CComponentWeapon record = LaserRifle();
        if (placing)
            record.m_placementObjectId = 0;  // a preview the library lacks: the beam alone
        SArmedObject armed(record);
        EXPECT_EQ(!placing, armed.weapon->HasLaserFromProjectile()) << placing;
        ASSERT_EQ(1u, armed.muzzle->getChildren().size()) << placing;
        vantry::scene::ISceneNode* beam = &armed.muzzle->getChildren().front();
        ASSERT_EQ(CLaserRaySceneNode::TYPE, beam->getType()) << placing;
        beam->grab();
        beam->grab();
        EXPECT_EQ(3, beam->getReferenceCount()) << "the muzzle's and the test's two; " << placing;

        armed.Destroy();
        EXPECT_TRUE(armed.muzzle->getChildren().empty()) << placing;
        EXPECT_EQ(nullptr, beam->getParent()) << placing;
        const int left = beam->getReferenceCount();
        EXPECT_EQ(2, left) << "3 before: the weapon must give back one reference, no more, no less; " << placing;
        // Let go of whatever is left, so that a faulty count shows as a failure, not a crash.
        for (int i = 0; i < left; ++i)
            beam->drop();
    }
    SetCombatObjectManager(nullptr);
}

// A crosshair sprite over two images: its record names a texture for each. After Init the sprite
// manager's entry holds both, and a module on image 1 draws from the second texture.
TEST(WeaponCrosshair, TheSpriteIsLoadedOverEveryTextureTheRecordNames)
{
    menutest::CMemoryResources resources;
    CSpriteManager sprites(&resources);
    spritefile::Sprite file;
    file.images = 2;
    for (uint8_t image : {0, 1}) {
        spritefile::Module m;
        m.image = image;
        m.x = static_cast<int16_t>(16 * image);
        m.width = 16;
        m.height = 16;
        file.modules.push_back(m);
    }
    resources.Files["cross.bsprite"] = spritefile::Write(file);
    resources.AddTexture("cross_a.tga");
    resources.AddTexture("cross_b.tga");

    CComponentWeapon record = LaserRifle();
    record.m_fireModes[0].m_projectileId = -1;
    record.m_hudSprite = "cross.bsprite";
    record.m_hudSpriteTextures.resize(2);
    record.m_hudSpriteTextures[0].m_texture = "cross_a.tga";
    record.m_hudSpriteTextures[1].m_texture = "cross_b.tga";
    SArmedObject armed(record);

    const CSprite* crosshair = sprites.GetSprite("cross.bsprite");
    ASSERT_NE(nullptr, crosshair);
    EXPECT_EQ(2, crosshair->GetImageCount());
    EXPECT_EQ(resources.Textures["cross_a.tga"], crosshair->GetTextureOfModule(0));
    EXPECT_EQ(resources.Textures["cross_b.tga"], crosshair->GetTextureOfModule(1)) << "the second image has its texture";
}
