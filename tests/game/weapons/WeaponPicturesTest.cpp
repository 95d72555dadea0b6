// The weapons' effects drawn on the OpenGL ES driver (headless EGL) through the components that
// make them: a bullet's tracer in flight and a rail shot's trail fresh and then fading, both
// from pooled projectile components launched along +y; a laser beam from its scene node aimed
// at a point; and the weapon's crosshair, drawn by the weapon component from its record's
// sprite, on a target and off it. Pixel probes find each effect's colour where it lies and the
// background where it does not; a second run gives the same pixels, bit for bit.
// OV_WEAPON_PICTURES=<file.png> keeps the six pictures as one montage (docs/images/weapons-effects.png).
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CImage.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/CCustomResFactory.h"
#include "game/menus/SpriteManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/ProjectileRecords.h"
#include "game/objects/WeaponRecords.h"
#include "game/weapons/CProjectileComponent.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponTrailNode.h"
#include "game/weapons/TTarget.h"
#include "platform/Rand.h"
#include "tests/game/menus/MenusTestSupport.h"
#include "tests/game/render/GLDeviceFixture.h"
#include "tests/support/ScreenProjection.h"
#include "tools/gldemo/DemoScene.h"
#include "tools/modelfile/lib/ModelFileWriter.h"
#include "tools/spritefile/lib/SpriteFileWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vantry;

struct SPicturesRGB
{
    int r, g, b;
};

const SPicturesRGB PicturesBackground{20, 24, 40};
const SPicturesRGB PicturesTracer{255, 170, 40};
const SPicturesRGB PicturesRail{60, 200, 255};
const SPicturesRGB PicturesLaser{255, 30, 30};
const SPicturesRGB PicturesOnTarget{255, 40, 40};
const SPicturesRGB PicturesOffTarget{40, 255, 40};
const int PicturesFrameMs = 33;

// A 32-bit TGA of one colour (rows from the top).
std::vector<uint8_t> PicturesTga(int width, int height, SPicturesRGB c)
{
    std::vector<uint8_t> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(width), 0, uint8_t(height), 0, 32, 0x28};
    for (int i = 0; i < width * height; ++i)
        out.insert(out.end(), {uint8_t(c.b), uint8_t(c.g), uint8_t(c.r), 255});
    return out;
}

// The crosshair's texture: green on the left half, red on the right.
std::vector<uint8_t> CrosshairTga()
{
    const int width = 32, height = 8;
    std::vector<uint8_t> out = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, uint8_t(width), 0, uint8_t(height), 0, 32, 0x28};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const SPicturesRGB c = x < width / 2 ? PicturesOffTarget : PicturesOnTarget;
            out.insert(out.end(), {uint8_t(c.b), uint8_t(c.g), uint8_t(c.r), 255});
        }
    return out;
}

// The crosshair sprite: 19 frames of five (centre, then the arms up-left, up-right,
// down-right, down-left) from frame 4 (free aim), 9 (on a target) and 14 (out of range). Each
// is one 8 x 8 square: the centre's on the aim point, an arm's 20 pixels off along both axes.
// Frames of the target set take the texture's red half, the others its green half.
std::vector<uint8_t> CrosshairSprite()
{
    spritefile::Sprite s;
    for (int half = 0; half < 2; ++half) {
        spritefile::Module m;
        m.x = int16_t(half * 16);
        m.width = 8;
        m.height = 8;
        s.modules.push_back(m);
    }
    const int offX[5] = {0, -20, 20, 20, -20};
    const int offY[5] = {0, -20, -20, 20, 20};
    for (int i = 0; i < 19; ++i) {
        const int part = (i + 1) % 5;  // frames 4, 9 and 14 are centres
        spritefile::FrameModule fm;
        fm.target = uint16_t(i >= 9 && i < 14 ? 1 : 0);
        fm.x = int16_t(offX[part] - 4);
        fm.y = int16_t(offY[part] - 4);
        s.fmodules.push_back(fm);
        spritefile::Frame f;
        f.count = 1;
        f.first = uint16_t(i);
        s.frames.push_back(f);
    }
    return spritefile::Write(s);
}

struct SPicturesRun
{
    std::vector<intrusive_ptr<video::CImage>> pictures;  // tracer, rail, rail fading, laser, on, off
    std::string failed;
};

class GLWeaponPictures : public testsupport::GLDeviceTest
{
protected:
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        ASSERT_NE(nullptr, Driver);
        savedW = g_ScreenW, savedH = g_ScreenH;
        g_ScreenW = 1024, g_ScreenH = 600;
        savedDevice = g_device;
        g_device = Device;  // the sprites draw through its 2D driver
        ASSERT_TRUE(ov::modelfile::WriteBytes("tracer.tga", PicturesTga(16, 16, PicturesTracer)));
        ASSERT_TRUE(ov::modelfile::WriteBytes("rail.tga", PicturesTga(16, 16, PicturesRail)));
        ASSERT_TRUE(ov::modelfile::WriteBytes("laser.tga", PicturesTga(16, 16, PicturesLaser)));
        ASSERT_TRUE(ov::modelfile::WriteBytes("crosshair.tga", CrosshairTga()));
    }
    void TearDown() override
    {
        g_ScreenW = savedW, g_ScreenH = savedH;
        g_device = savedDevice;
        GLDeviceTest::TearDown();
    }

    // Expects colour c (within 24 summed over the channels) at pixel (x, y).
    void Probe(SPicturesRun& run, const intrusive_ptr<video::CImage>& p, const char* what, int x, int y,
               SPicturesRGB c, int tolerance = 24)
    {
        std::string found = "off the picture";
        bool ok = p && x >= 0 && x < 1024 && y >= 0 && y < 600;
        if (ok) {
            const u8* px = p->getData() + std::size_t(y) * p->getPitch() + 3 * std::size_t(x);
            ok = std::abs(int(px[0]) - c.r) + std::abs(int(px[1]) - c.g) + std::abs(int(px[2]) - c.b) <= tolerance;
            found = std::to_string(px[0]) + " " + std::to_string(px[1]) + " " + std::to_string(px[2]) + " at " +
                    std::to_string(x) + ", " + std::to_string(y);
        }
        if (!ok)
            run.failed += std::string(run.failed.empty() ? "" : "; ") + what + " (" + found + ")";
    }
    void ProbeWorld(SPicturesRun& run, const intrusive_ptr<video::CImage>& p, const char* what,
                    const core::vector3df& at, SPicturesRGB c, int tolerance = 24)
    {
        int x = -1, y = -1;
        if (!Project(at, x, y))
            x = y = -1;
        Probe(run, p, what, x, y, c, tolerance);
    }

    bool Project(const core::vector3df& p, int& x, int& y) const
    {
        return testsupport::ProjectToPicture(camera, p, x, y);
    }

    // Only the camera stays, the active one again.
    void ClearScene()
    {
        manager->getRootSceneNode()->removeAll();
        manager->getRootSceneNode()->addChild(camera);
        manager->setActiveCamera(camera);
    }

    intrusive_ptr<video::CImage> Draw3D()
    {
        manager->getRootSceneNode()->onAnimate(0);
        Driver->beginScene();
        Driver->setClearColor(video::SColor(u8(PicturesBackground.r), u8(PicturesBackground.g), u8(PicturesBackground.b), 255));
        Driver->clearBuffers(3);
        manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
        intrusive_ptr<video::CImage> picture = Driver->createScreenShot();
        Driver->endScene(true);
        return picture;
    }

    // A pooled shot of the record, launched from the origin at (0, 1000, 0).
    struct SPicturesShot
    {
        SPicturesShot(const CComponentProjectile& r, int id) : record(r), object(id, 322)
        {
            projectile = new CProjectileComponent(&object);
            projectile->SetTemplate(&record);
            object.AddComponent(projectile);
            projectile->Load(nullptr);
            projectile->Init();
            projectile->Launch(core::vector3df(0, 0, 0), core::vector3df(0, 1000, 0), DAMAGE_SHOT, nullptr, 1008, 5000.0f,
                               core::vector3df(0, 0, 0), 0, 1.0f);
        }
        CComponentProjectile record;
        CGameObject object;
        CProjectileComponent* projectile = nullptr;
    };

    SPicturesRun Run()
    {
        SPicturesRun run;
        platform::SRand(1);
        manager = new scene::CSceneManager(Driver, intrusive_ptr<io::IFileSystem>(Device->getFileSystem()), nullptr,
                                           nullptr, nullptr);
        scene::CSceneManager* oldScene = g_sceneManager;
        g_sceneManager = manager;
        // The camera off to the side of the line of fire, a little above it, looking across it.
        camera = new scene::CCameraSceneNode(-1, core::vector3df(600, 550, 60), core::vector3df(0, 550, 0), false);
        camera->setUpVector(core::vector3df(0, 0, 1));
        camera->setAspectRatio(1024.0f / 600.0f);
        manager->getRootSceneNode()->addChild(camera);  // the test keeps its own reference too
        manager->setActiveCamera(camera);
        manager->getRootSceneNode()->onAnimate(0);
        const SPicturesRGB bg = PicturesBackground;
        {
            // A bullet with a tracer 150 long, 2 x 8 wide, at 2000 units a second.
            CComponentProjectile r;
            r.m_bullet = true;
            r.m_speed = 2000;
            r.m_length = 150;
            r.m_width = 8;
            r.m_texture = "tracer.tga";
            SPicturesShot shot(r, 31);
            for (int f = 0; f < 8; ++f)
                shot.projectile->Update(PicturesFrameMs);
            EXPECT_TRUE(shot.projectile->IsInFlight());
            const core::vector3df head = shot.object.GetPosition();
            EXPECT_GT(head.Y, 400.0f);
            EXPECT_LT(head.Y, 800.0f);
            run.pictures.push_back(Draw3D());
            const auto& p = run.pictures.back();
            ProbeWorld(run, p, "the tracer's middle", head - core::vector3df(0, 75, 0), PicturesTracer);
            ProbeWorld(run, p, "the tracer near its head", head - core::vector3df(0, 10, 0), PicturesTracer);
            ProbeWorld(run, p, "ahead of the tracer", head + core::vector3df(0, 60, 0), bg);
            ProbeWorld(run, p, "the path behind the tracer", head - core::vector3df(0, 250, 0), bg);
            ProbeWorld(run, p, "beside the tracer", head - core::vector3df(0, 75, 40), bg);
        }
        ClearScene();
        {
            // A rail shot: 12 wide, shown 100 ms, then fading by one alpha step a millisecond.
            CComponentProjectile r;
            r.m_railgun = true;
            r.m_speed = 0;
            r.m_width = 6;
            r.m_length = 100;
            r.m_railTime = 100;
            r.m_railFadeRate = 1.0f;
            r.m_texture = "rail.tga";
            SPicturesShot shot(r, 32);
            shot.projectile->Update(PicturesFrameMs);
            const auto* rail = dynamic_cast<const CBulletRailGunSceneNode*>(shot.object.GetSceneNode());
            EXPECT_NE(nullptr, rail);
            run.pictures.push_back(Draw3D());
            {
                const auto& p = run.pictures.back();
                ProbeWorld(run, p, "the fresh rail's middle", core::vector3df(0, 500, 0), PicturesRail);
                ProbeWorld(run, p, "the fresh rail before its tail", core::vector3df(0, 700, 0), PicturesRail);
                // The caps fade towards the ends: the last few units nearly show the background.
                ProbeWorld(run, p, "the rail's nearly clear end", core::vector3df(0, 995, 0), bg, 40);
                ProbeWorld(run, p, "beyond the rail's end", core::vector3df(0, 1100, 0), bg);
                ProbeWorld(run, p, "above the rail", core::vector3df(0, 500, 30), bg);
            }
            // Past its time: four frames of fading take 4 x 33 off every alpha.
            for (int f = 0; f < 6; ++f)
                shot.projectile->Update(PicturesFrameMs);
            EXPECT_TRUE(shot.projectile->IsInFlight());
            const int alpha = rail != nullptr ? rail->GetVertices()[4].Colour[3] : -1;
            EXPECT_LT(alpha, 255);
            EXPECT_GT(alpha, 100);
            run.pictures.push_back(Draw3D());
            {
                const auto& p = run.pictures.back();
                const auto blend = [&](int c, int b) { return b + (c - b) * alpha / 255; };
                const SPicturesRGB faded{blend(PicturesRail.r, bg.r), blend(PicturesRail.g, bg.g), blend(PicturesRail.b, bg.b)};
                ProbeWorld(run, p, "the fading rail's middle", core::vector3df(0, 500, 0), faded, 12);
                ProbeWorld(run, p, "above the fading rail", core::vector3df(0, 500, 30), bg);
            }
            // Faded out: the shot ends and its trail is hidden.
            for (int f = 0; f < 40 && shot.projectile->IsInFlight(); ++f)
                shot.projectile->Update(PicturesFrameMs);
            EXPECT_FALSE(shot.projectile->IsInFlight());
            const intrusive_ptr<video::CImage> after = Draw3D();
            ProbeWorld(run, after, "where the rail was, once it ended", core::vector3df(0, 500, 0), bg);
        }
        ClearScene();
        {
            // A laser beam 30 wide from the origin to (0, 1000, 0); its end wanders a few units.
            auto* laser = new CLaserRaySceneNode(manager->getRootSceneNode(), false);
            laser->SetTexture(WeaponTexture("laser.tga"));
            laser->SetWidth(30);
            const core::vector3df end(0, 1000, 0);
            laser->SetTarget(&end);
            laser->UpdateBox(end, 60);
            run.pictures.push_back(Draw3D());
            const auto& p = run.pictures.back();
            // Added to the background: the red channel saturates.
            const SPicturesRGB lit{255, std::min(255, bg.g + PicturesLaser.g), std::min(255, bg.b + PicturesLaser.b)};
            ProbeWorld(run, p, "the beam near its start", core::vector3df(0, 150, 0), lit);
            ProbeWorld(run, p, "the beam's middle", core::vector3df(0, 500, 0), lit);
            ProbeWorld(run, p, "beyond the beam's end", core::vector3df(0, 1100, 0), bg);
            ProbeWorld(run, p, "above the beam", core::vector3df(0, 500, 40), bg);
            laser->SetTarget(nullptr);
        }
        manager->getRootSceneNode()->removeAll();
        {
            // The weapon's crosshair from its record's sprite, at the screen's centre (no level
            // projects the aim point), on a target and then on nothing.
            menutest::CMemoryResources resources;
            resources.Files["crosshair.bsprite"] = CrosshairSprite();
            resources.Textures["crosshair.tga"] = CCustomResFactory::getTexture(Driver->getTextureManager(), "crosshair.tga");
            EXPECT_TRUE(resources.Textures["crosshair.tga"]);
            CSpriteManager sprites(&resources);
            CComponentWeapon r;
            r.m_name = "rifle";
            r.m_clipSize = 30;
            r.m_maxAmmo = 200;
            r.m_maxRange = 5000;
            r.m_pelletCount = 1;
            r.m_damageFactor = 1.0f;
            r.m_fireModes.resize(1);
            r.m_fireModes[0].m_projectileId = -1;
            r.m_hudSprite = "crosshair.bsprite";
            r.m_hudSpriteTextures.resize(1);
            r.m_hudSpriteTextures[0].m_texture = "crosshair.tga";
            CGameObject holder(1008);
            auto* weapon = new CWeaponComponent(&holder);
            weapon->SetTemplate(&r);
            holder.AddComponent(weapon);
            EXPECT_TRUE(weapon->Load(nullptr));
            weapon->Init();
            CGameObject dummy(33);
            for (bool on : {true, false}) {
                TTarget target;
                target.m_target = on ? &dummy : nullptr;
                Driver->beginScene();
                Driver->setClearColor(video::SColor(u8(bg.r), u8(bg.g), u8(bg.b), 255));
                Driver->clearBuffers(3);
                Driver->beginScene2D();
                weapon->DrawTargetCrossHair(target, false, 0.0f, core::vector3df(0, 500, 0), 255);
                Driver->endScene2D();
                run.pictures.push_back(Driver->createScreenShot());
                Driver->endScene(true);
                const auto& p = run.pictures.back();
                const SPicturesRGB c = on ? PicturesOnTarget : PicturesOffTarget;
                EXPECT_EQ(on ? 9 : 4, weapon->GetLastCrosshair().frames[0]);
                Probe(run, p, on ? "the centre on a target" : "the centre off target", 512, 300, c);
                Probe(run, p, "the upper left arm", 512 - 20, 300 - 20, c);
                Probe(run, p, "the lower right arm", 512 + 20, 300 + 20, c);
                Probe(run, p, "between the centre and an arm", 512 - 10, 300 - 10, bg);
                Probe(run, p, "away from the crosshair", 200, 300, bg);
            }
        }
        g_sceneManager = oldScene;
        camera->drop();
        manager->drop();
        manager = nullptr;
        camera = nullptr;
        return run;
    }

    // The six pictures at half size, three to a row.
    static void WriteMontage(const SPicturesRun& run, const char* file)
    {
        const int w = 512, h = 300;
        intrusive_ptr<video::CImage> montage(new video::CImage(video::EPF_R8G8B8, core::dimension2d<int>(3 * w, 2 * h)), false);
        for (std::size_t k = 0; k < run.pictures.size() && k < 6; ++k) {
            const auto& p = run.pictures[k];
            const int ox = int(k % 3) * w, oy = int(k / 3) * h;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    u8* out = static_cast<u8*>(montage->getData()) + std::size_t(oy + y) * montage->getPitch() + 3 * std::size_t(ox + x);
                    for (int c = 0; c < 3; ++c) {
                        int sum = 0;
                        for (int j = 0; j < 2; ++j)
                            for (int i = 0; i < 2; ++i)
                                sum += p->getData()[std::size_t(2 * y + j) * p->getPitch() + 3 * std::size_t(2 * x + i) + c];
                        out[c] = u8(sum / 4);
                    }
                }
        }
        gldemo::writePNG(montage, file);
    }

    scene::CSceneManager* manager = nullptr;
    scene::CCameraSceneNode* camera = nullptr;
    int savedW = 0, savedH = 0;
    IDevice* savedDevice = nullptr;
};

} // namespace

TEST_F(GLWeaponPictures, GLTracerRailLaserAndCrosshairDrawWhereTheyLie)
{
    const SPicturesRun first = Run();
    ASSERT_EQ(6u, first.pictures.size());
    for (const auto& p : first.pictures)
        ASSERT_TRUE(p);
    EXPECT_EQ("", first.failed);
    if (const char* file = std::getenv("OV_WEAPON_PICTURES"))
        WriteMontage(first, file);

    // A second run: the same pixels in every picture.
    const SPicturesRun second = Run();
    ASSERT_EQ(6u, second.pictures.size());
    for (std::size_t k = 0; k < 6; ++k) {
        ASSERT_TRUE(second.pictures[k]);
        const std::size_t bytes = std::size_t(first.pictures[k]->getPitch()) * 600;
        EXPECT_EQ(0, std::memcmp(first.pictures[k]->getData(), second.pictures[k]->getData(), bytes)) << "picture " << k;
    }
}
