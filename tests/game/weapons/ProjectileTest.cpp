// The weapons' effects drawn on the OpenGL ES driver (headless EGL) through the components that
// make them: a bullet's tracer in flight and a rail shot's trail fresh and then fading, both
// from pooled projectile components launched along +y; a laser beam from its scene node aimed
// at a point; and the weapon's crosshair, drawn by the weapon component from its record's
// sprite, on a target and off it. Pixel probes find each effect's colour where it lies and the
// background where it does not; a second run gives the same pixels, bit for bit.
// OV_WEAPON_PICTURES=<file.png> keeps the six pictures as one montage (docs/images/weapons-effects.png).
#include "engine/core/InitSteps.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CEmptySceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CImage.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IBuffer.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/CCustomResFactory.h"
#include "game/app/GlobalEventManager.h"
#include "engine/core/quaternion.h"
#include "game/collision/CNavMeshSceneNode.h"
#include "game/collision/CNavPathSceneNode.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/menus/SpriteManager.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/ProjectileRecords.h"
#include "game/objects/WeaponRecords.h"
#include "game/script/CGameTrophy.h"
#include "game/states/GS_EndLevel.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CGrenadeComponent.h"
#include "game/weapons/CHealthComponent.h"
#include "game/weapons/CProjectileComponent.h"
#include "game/weapons/CTargetableComponent.h"
#include "game/weapons/CWeaponComponent.h"
#include "game/weapons/CWeaponTrailNode.h"
#include "game/weapons/CombatEvents.h"
#include "game/weapons/CombatMatch.h"
#include "game/weapons/TTarget.h"
#include "platform/Rand.h"
#include "tests/game/collision/CollisionTestSupport.h"
#include "tests/game/menus/MenusTestSupport.h"
#include "tests/game/render/GLDeviceFixture.h"
#include "tests/support/RecordingDriver.h"
#include "tests/support/ScreenProjection.h"
#include "tests/support/TargetDummy.h"
#include "tools/gldemo/DemoScene.h"
#include "tools/modelfile/lib/ModelFileWriter.h"
#include "tools/spritefile/lib/SpriteFileWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using vantry::core::vector3df;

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

// The rail trail's geometry and fade, the tracer's and the laser beam's boxes, and pooled
// projectiles flown without a level: distance falloff, range, rays and explosions.
TEST(RailTrail, GeometryAt300And1000)
{
    struct SCase
    {
        float length;
        float cap;
        float middleRepeat;
    };
    const SCase cases[] = {{300.0f, 150.0f, 0.0f}, {1000.0f, 256.0f, 488.0f / 128.0f}, {512.0f, 256.0f, 0.0f}};
    for (const SCase& c : cases) {
        CBulletRailGunSceneNode rail(nullptr);
        rail.initNode(nullptr, 8, 100);
        rail.setDirection(vector3df(0, c.length, 0));
        EXPECT_FLOAT_EQ(c.length, rail.GetLength()) << c.length;
        EXPECT_FLOAT_EQ(c.cap, rail.GetCapLength()) << c.length;
        EXPECT_FLOAT_EQ(c.middleRepeat, rail.GetMiddleRepeat()) << c.length;
        const std::vector<SWeaponTrailVertex>& v = rail.GetVertices();
        EXPECT_FLOAT_EQ(c.middleRepeat, v[6].TexCoord[0]) << c.length;
        EXPECT_EQ(1.0f, v[7].TexCoord[1]) << c.length;
        // Box: min(0, d) - w to max(0, d).
        EXPECT_FLOAT_EQ(-8.0f, rail.getBoundingBox().MinEdge.Y) << c.length;
        EXPECT_FLOAT_EQ(c.length, rail.getBoundingBox().MaxEdge.Y) << c.length;
        // Positions with the node at the origin, the camera off to +x: the band lies along y.
        rail.updateAbsolutePosition(false);
        rail.UpdateGeometry(vector3df(1000, 0, 0));
        EXPECT_FLOAT_EQ(c.cap, rail.GetVertices()[2].Position[1]) << c.length;
        EXPECT_FLOAT_EQ(c.length - c.cap, rail.GetVertices()[6].Position[1]) << c.length;
        EXPECT_FLOAT_EQ(c.length, rail.GetVertices()[10].Position[1]) << c.length;
        EXPECT_FLOAT_EQ(8.0f, std::fabs(rail.GetVertices()[0].Position[2])) << c.length;
    }
}

TEST(RailTrail, FadesOutAndScrolls)
{
    CBulletRailGunSceneNode rail(nullptr);
    rail.setDirection(vector3df(0, 300, 0));
    EXPECT_TRUE(rail.FadeOut(10));
    EXPECT_EQ(5, rail.GetVertices()[0].Colour[3]);
    EXPECT_EQ(245, rail.GetVertices()[4].Colour[3]);
    int calls = 1;
    while (rail.FadeOut(10))
        ++calls;
    // 255 - 10k: 25 calls report true; the 26th finds every alpha below 10 and reports false.
    EXPECT_EQ(25, calls);
    rail.setDirection(vector3df(0, 300, 0));  // a new shot is opaque again
    EXPECT_EQ(255, rail.GetVertices()[5].Colour[3]);
    // An alpha exactly equal to the amount becomes 0 without counting as faded.
    CBulletRailGunSceneNode exact(nullptr);
    exact.setDirection(vector3df(0, 300, 0));
    EXPECT_TRUE(exact.FadeOut(255));
    exact.onAnimate(64);
    EXPECT_FLOAT_EQ(0.5f, exact.GetTextureOffset());
    EXPECT_FLOAT_EQ(2.5f, exact.GetVertices()[2].TexCoord[0]);
}

TEST(TracerAndLaser, BoxesAndTheTracerQuad)
{
    CBulletSceneNode tracer(nullptr);
    tracer.initNode(nullptr, 4, 300);
    EXPECT_FLOAT_EQ(300.0f, tracer.GetLength());
    tracer.setDirection(vector3df(0, 50, 0));
    EXPECT_FLOAT_EQ(46.0f, tracer.getBoundingBox().MinEdge.Y);
    EXPECT_FLOAT_EQ(50.0f, tracer.getBoundingBox().MaxEdge.Y);
    tracer.updateAbsolutePosition(false);
    tracer.UpdateGeometry(vector3df(0, 0, 500));
    // The quad runs from the node back along minus the direction, 2 x 4 wide, facing the camera.
    EXPECT_FLOAT_EQ(-50.0f, tracer.GetVertices()[0].Position[1]);
    EXPECT_FLOAT_EQ(0.0f, tracer.GetVertices()[2].Position[1]);
    EXPECT_FLOAT_EQ(8.0f, std::fabs(tracer.GetVertices()[2].Position[0] - tracer.GetVertices()[3].Position[0]));
    EXPECT_EQ(0x6C62766Eu, static_cast<unsigned>(tracer.getType()));

    CLaserRaySceneNode laser(nullptr, false);
    laser.UpdateBox(vector3df(10, -5, 0), 10);
    EXPECT_EQ(vector3df(-10, -15, -10), laser.getBoundingBox().MinEdge);
    EXPECT_EQ(vector3df(20, 10, 10), laser.getBoundingBox().MaxEdge);
    laser.SetWidth(30);
    EXPECT_FLOAT_EQ(15.0f, laser.GetHalfWidth());
}

// A scene over the recording driver, the current one while a test runs; the nodes hang below
// its root, which holds them.
class TrailAndNavigationNodes : public ::testing::Test
{
protected:
    TrailAndNavigationNodes()
    {
        manager = new scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr);
        old = g_sceneManager;
        g_sceneManager = manager;
        sceneRoot = manager->getRootSceneNode();
    }
    ~TrailAndNavigationNodes() override
    {
        g_sceneManager = old;
        manager->drop();
    }
    // The engine is set up before the driver is made (its parameters register with it), also
    // when this suite runs alone.
    bool engineReady = (vantry::init(), true);
    intrusive_ptr<test::CRecordingDriver> driver{new test::CRecordingDriver(), false};
    scene::CSceneManager* manager = nullptr;
    scene::CSceneManager* old = nullptr;
    scene::ISceneNode* sceneRoot = nullptr;
};

// Asked through the base node, as the scene-file writer asks, each one-material node says it
// has one and gives it: a count of 0 there would leave its material out of a saved scene.
TEST_F(TrailAndNavigationNodes, EachCountsItsOneMaterialThroughTheBaseNode)
{
    scene::ISceneNode* root = sceneRoot;
    struct SCase
    {
        const char* name;
        std::function<scene::ISceneNode*()> make;
    };
    const SCase cases[] = {
        {"tracer", [root] { return new CBulletSceneNode(root); }},
        {"rail trail", [root] { return new CBulletRailGunSceneNode(root); }},
        {"laser beam", [root] { return new CLaserRaySceneNode(root, false); }},
        {"navigation path",
         [root] {
             CNavPathSceneNode* node = new CNavPathSceneNode(-1);
             root->addChild(node);
             node->drop();
             node->Init();
             return node;
         }},
        {"navigation mesh",
         [root] {
             CNavMeshSceneNode* node = new CNavMeshSceneNode(-1);
             root->addChild(node);
             node->drop();
             node->Init();
             return node;
         }},
    };
    for (const SCase& c : cases) {
        const scene::ISceneNode* base = c.make();
        EXPECT_EQ(1u, base->getMaterialCount()) << c.name;
        EXPECT_NE(nullptr, base->getMaterial(0).get()) << c.name;
    }
}

// The navigation debug nodes keep their geometry in client memory: the driver draws it from there
// and never uploads it, so refilling or recolouring it costs no upload.
TEST_F(TrailAndNavigationNodes, NavigationDebugGeometryIsDrawnFromClientMemory)
{
    scene::ISceneNode* root = sceneRoot;
    const std::vector<vector3df> points = {vector3df(0, 0, 0), vector3df(10, 0, 0), vector3df(0, 10, 0)};

    CNavMeshSceneNode* mesh = new CNavMeshSceneNode(0);
    root->addChild(mesh);
    mesh->drop();
    mesh->Init();
    mesh->SetTriangles(points, {0, 1, 2});
    mesh->SetColorEdges(video::SColor(255, 0, 0, 255));
    CNavPathSceneNode* path = new CNavPathSceneNode(-1);
    root->addChild(path);
    path->drop();
    path->Init();
    path->SetPath(points);

    mesh->render(reinterpret_cast<void*>(1)); // filled cells
    mesh->render(reinterpret_cast<void*>(2)); // wireframe
    path->render(reinterpret_cast<void*>(1));
    ASSERT_EQ(3u, driver->Draws.size());
    for (const test::CRecordingDriver::SDraw& d : driver->Draws) {
        const video::SVertexStream* p = d.Streams->getStream(video::EVA_POSITION);
        ASSERT_TRUE(p->Buffer);
        ASSERT_TRUE(d.Primitives.IndexBuffer);
        EXPECT_EQ(video::EBU_CLIENT_ONLY, p->Buffer->getUsage());
        EXPECT_EQ(video::EBU_CLIENT_ONLY, d.Primitives.IndexBuffer->getUsage());
        EXPECT_FALSE(p->Buffer->isDirty());
        EXPECT_FALSE(d.Primitives.IndexBuffer->isDirty());
    }
}

// The tracer, the rail trail and the laser beam rewrite their few vertices every frame: they
// are drawn from client memory, never uploaded, however often the shot moves.
TEST_F(TrailAndNavigationNodes, TracerRailAndLaserAreDrawnFromClientMemory)
{
    scene::ISceneNode* root = sceneRoot;
    const std::vector<scene::ISceneNode*> nodes = {new CBulletSceneNode(root), new CBulletRailGunSceneNode(root),
                                                   new CLaserRaySceneNode(root, false)};
    for (int frame = 0; frame < 2; ++frame)
        for (scene::ISceneNode* node : nodes) {
            node->setPosition(vector3df(10.0f * float(frame), 0, 0));
            node->updateAbsolutePosition(false);
            node->render(nullptr);
        }
    ASSERT_EQ(2 * nodes.size(), driver->Draws.size());
    for (const test::CRecordingDriver::SDraw& d : driver->Draws) {
        const video::SVertexStream* p = d.Streams->getStream(video::EVA_POSITION);
        ASSERT_TRUE(p->Buffer);
        ASSERT_TRUE(d.Primitives.IndexBuffer);
        EXPECT_EQ(video::EBU_CLIENT_ONLY, p->Buffer->getUsage());
        EXPECT_EQ(video::EBU_CLIENT_ONLY, d.Primitives.IndexBuffer->getUsage());
        EXPECT_FALSE(p->Buffer->isDirty()) << "a refill would be uploaded";
        EXPECT_FALSE(d.Primitives.IndexBuffer->isDirty());
    }
}

namespace {

struct SProjectile
{
    explicit SProjectile(const CComponentProjectile& r) : record(r)
    {
        bus.attach(EV_BULLET_TRAVEL, &catcher);
        bus.attach(EV_GRENADE_EXPLODE, &catcher);
        bus.UpdateEvents(0);
        projectile = new CProjectileComponent(&object);
        projectile->SetTemplate(&record);
        object.AddComponent(projectile);
        projectile->Load(nullptr);
        projectile->Init();
    }
    struct SCatcher : IEventRecv
    {
        void onEvent(const IEvent* e, const EventManager*) override
        {
            if (e->m_type == EV_BULLET_TRAVEL)
                travels.push_back(*static_cast<const EvBulletTravel*>(e));
            else
                explosions.push_back(*static_cast<const EvGrenadeExplode*>(e));
        }
        std::vector<EvBulletTravel> travels;
        std::vector<EvGrenadeExplode> explosions;
    };
    GlobalEventManager bus;
    SCatcher catcher;
    CComponentProjectile record;
    CGameObject object{30};
    CProjectileComponent* projectile = nullptr;
};

CComponentProjectile Rocket()
{
    CComponentProjectile r;
    r.m_damage = 50.0f;
    r.m_speed = 1000;  // units per second
    r.m_hitRadius = 4;
    return r;
}

} // namespace

TEST(Projectiles, DistanceFactor100Gives25After200Units)
{
    CComponentProjectile r = Rocket();
    r.m_falloff = 100.0f;
    SProjectile p(r);
    p.projectile->Launch(vector3df(0, 0, 0), vector3df(0, 1000, 0), DAMAGE_SHOT, nullptr, 1008, 5000.0f, vector3df(0, 0, 0), -1, 1.0f);
    ASSERT_TRUE(p.projectile->IsInFlight());
    // The launch step: the zero-length segment, delivered at once.
    ASSERT_EQ(1u, p.catcher.travels.size());
    EXPECT_EQ(vector3df(0, 0, 0), p.catcher.travels[0].m_end);
    p.projectile->Update(200);
    EXPECT_FLOAT_EQ(200.0f, p.projectile->GetPosition().Y);
    EXPECT_FLOAT_EQ(25.0f, p.projectile->GetDamage(200));
    // Steps in flight are queued for the bus's next update: the launch's own update (0 ms)
    // and the 200 ms step.
    EXPECT_EQ(1u, p.catcher.travels.size());
    p.bus.UpdateEvents(0);
    ASSERT_EQ(3u, p.catcher.travels.size());
    EXPECT_FLOAT_EQ(0.0f, p.catcher.travels[1].m_end.Y);
    EXPECT_FLOAT_EQ(25.0f, p.catcher.travels[2].m_damage);
    EXPECT_FLOAT_EQ(4.0f, p.catcher.travels[2].m_radius);
}

// A projectile thrown from a hand (a dart) leaves from where the hand is this frame, although
// the scene has not been brought up to date since the hand moved.
TEST(Projectiles, AThrowLeavesFromWhereTheHandIsThisFrame)
{
    SProjectile p(Rocket());
    vantry::scene::CEmptySceneNode arm(-1);
    auto* node = new vantry::scene::CEmptySceneNode(-1);
    arm.addChild(node);
    p.object.SetSceneNode(node);
    node->drop();  // the arm holds it
    node->setPosition(vector3df(0, 10, 0));
    arm.updateAbsolutePosition(true);
    arm.setPosition(vector3df(500, 0, 0));  // the thrower moved; nothing updated the scene since
    IC_Event_Script_Event command;
    command.name = "throw";
    for (float v : {0.0f, 1.0f, 0.0f}) {
        SScriptEventValue value;
        value.kind = SScriptEventValue::Real;
        value.real = v;
        command.values.push_back(value);
    }
    p.object.OnEvent(CGameObject::EVENT_SCRIPT, &command);
    ASSERT_TRUE(p.projectile->IsInFlight());
    ASSERT_FALSE(p.catcher.travels.empty());
    EXPECT_FLOAT_EQ(500.0f, p.catcher.travels[0].m_start.X);
    EXPECT_FLOAT_EQ(10.0f, p.catcher.travels[0].m_start.Y);
    p.object.SetSceneNode(nullptr);
    node->remove();
}

TEST(Projectiles, TheRangeEndsTheFlightOnItsSphereAndARocketExplodes)
{
    CComponentProjectile r = Rocket();
    r.m_explosionRadius = 80.0f;  // the fourth field: the explosion damage
    r.m_value5 = 300.0f;          // the fifth: its radius
    SProjectile p(r);
    p.projectile->Launch(vector3df(0, 0, 0), vector3df(0, 1000, 0), DAMAGE_SHOT, nullptr, 1008, 500.0f, vector3df(0, 0, 0), -1, 1.0f);
    p.projectile->Update(0);
    p.projectile->Update(400);
    EXPECT_TRUE(p.projectile->IsInFlight());
    p.projectile->Update(400);
    EXPECT_FALSE(p.projectile->IsInFlight());
    EXPECT_FLOAT_EQ(500.0f, p.projectile->GetPosition().Y);
    ASSERT_FALSE(p.catcher.travels.empty());
    EXPECT_FLOAT_EQ(500.0f, p.catcher.travels.back().m_end.Y);  // the last segment, at once
    ASSERT_EQ(1u, p.catcher.explosions.size());
    EXPECT_EQ(80.0f, p.catcher.explosions[0].m_damage);
    EXPECT_EQ(300.0f, p.catcher.explosions[0].m_radius);
    EXPECT_EQ(DAMAGE_EXPLOSION, p.catcher.explosions[0].m_damageType);
    EXPECT_EQ(vector3df(0, 1, 0), p.catcher.explosions[0].m_direction);
}

// A rocket's blast stands where the rocket ended its flight, although its node's absolute
// position was last computed when the scene was drawn, a step earlier.
TEST(Projectiles, ARocketsBlastStandsWhereItsFlightEndedNotWhereTheSceneLastDrewIt)
{
    CComponentProjectile r = Rocket();
    r.m_explosionRadius = 80.0f;  // the fourth field: the explosion damage
    r.m_value5 = 300.0f;
    SProjectile p(r);
    vantry::scene::CEmptySceneNode root(-1);
    auto* node = new vantry::scene::CEmptySceneNode(-1);
    root.addChild(node);
    p.object.SetSceneNode(node);
    node->drop();  // the root holds it
    p.projectile->Launch(vector3df(0, 0, 0), vector3df(0, 1000, 0), DAMAGE_SHOT, nullptr, 1008, 500.0f, vector3df(0, 0, 0), -1, 1.0f);
    for (int step : {0, 400, 400}) {
        p.projectile->Update(step);
        root.updateAbsolutePosition(true);  // the frame's drawing
    }
    EXPECT_FALSE(p.projectile->IsInFlight());
    ASSERT_EQ(1u, p.catcher.explosions.size());
    EXPECT_FLOAT_EQ(500.0f, p.catcher.explosions[0].m_centre.Y) << "the blast stayed a step behind";
    p.object.SetSceneNode(nullptr);
    node->remove();
}

// A rocket flown at the walls of the sample room (1000 x 800 x 300) in frames of 30 ms bursts on
// the wall it reaches: also when a frame's step ends exactly on the wall's face, or a hair beyond
// it as its end was rounded, and when it meets the wall on the diagonal its two triangles share.
TEST(Projectiles, ARocketBurstsOnTheWallWhereAStepEndsOnItsFace)
{
    struct SCase
    {
        const char* what;
        vector3df from, at;  // where it leaves and the point of the wall it flies to
    };
    const SCase cases[] = {
        {"ten steps end on the wall at x 0", vector3df(300, 400, 100), vector3df(0, 400, 100)},
        {"ten steps end on the diagonal of the wall at y 800", vector3df(500, 500, 150), vector3df(500, 800, 150)},
        {"eight steps end on the diagonal of the wall at y 800", vector3df(500, 560, 150), vector3df(500, 800, 150)},
        {"oblique, ending on the wall at x 1000", vector3df(700, 200, 50), vector3df(1000, 600, 250)},
        {"oblique, ending on the wall at y 0", vector3df(123.25f, 677.5f, 31.75f), vector3df(611, 0, 183)},
        {"downwards, ending on the floor", vector3df(250, 250, 270), vector3df(490, 430, 0)},
    };
    for (const SCase& c : cases) {
        SCollisionWorld world;
        world.Add(navfile::SampleRoom(false));
        CComponentProjectile r = Rocket();
        r.m_explosionRadius = 80.0f;
        r.m_value5 = 300.0f;
        SProjectile p(r);
        // 1000 units per second: a flight whose length is a whole number of 30 ms steps ends a
        // step exactly on the wall.
        const float length = (c.at - c.from).getLength();
        const vector3df direction = (c.at - c.from) / length;
        const vector3df from = c.at - direction * (30.0f * std::ceil(length / 30.0f));
        p.projectile->Launch(from, c.at, DAMAGE_SHOT, nullptr, 1008, 5000.0f, vector3df(0, 0, 0), -1, 1.0f);
        for (int i = 0; i < 100 && p.projectile->IsInFlight(); ++i)
            p.projectile->Update(30);
        EXPECT_FALSE(p.projectile->IsInFlight()) << c.what;
        if (p.catcher.explosions.size() != 1u) {
            ADD_FAILURE() << c.what << ": " << p.catcher.explosions.size() << " bursts";
            continue;
        }
        const vector3df centre = p.catcher.explosions[0].m_centre;
        EXPECT_NEAR(c.at.X, centre.X, 0.5f) << c.what;
        EXPECT_NEAR(c.at.Y, centre.Y, 0.5f) << c.what;
        EXPECT_NEAR(c.at.Z, centre.Z, 0.5f) << c.what;
    }
}

TEST(Projectiles, ARayResolvesAtOnceAndDealsDamagePerSecond)
{
    CComponentProjectile r = Rocket();
    r.m_ray = true;
    r.m_damage = 100.0f;
    SProjectile p(r);
    p.projectile->Launch(vector3df(0, 0, 0), vector3df(0, 800, 0), DAMAGE_SHOT, nullptr, 1008, 5000.0f, vector3df(0, 0, 0), -1, 1.0f);
    EXPECT_FALSE(p.projectile->IsInFlight());
    // The launch event and the whole ray, both at once; without a frame time both deal 0.
    ASSERT_EQ(2u, p.catcher.travels.size());
    EXPECT_EQ(0.0f, p.catcher.travels[0].m_damage);
    EXPECT_EQ(vector3df(0, 800, 0), p.catcher.travels[1].m_end);
    EXPECT_EQ(vector3df(0, 0, 0), p.catcher.travels[1].m_start);
    EXPECT_FLOAT_EQ(5.0f, p.projectile->GetDamage(50));
}

TEST(Projectiles, HitsOfTheirOwnNameEndThemUnlessTheyPierce)
{
    for (bool piercing : {false, true}) {
        CComponentProjectile r = Rocket();
        r.m_continuous = piercing;
        SProjectile p(r);
        p.projectile->Launch(vector3df(0, 0, 0), vector3df(0, 1000, 0), DAMAGE_SHOT, nullptr, 1008, 5000.0f, vector3df(0, 0, 0), -1, 1.0f);
        CGameObject other(99), target(98);
        EvBulletHit notMine;
        notMine.m_projectile = &other;
        notMine.m_target = &target;
        p.projectile->onEvent(&notMine, &p.bus);
        EXPECT_TRUE(p.projectile->IsInFlight());
        EvBulletHit mine;
        mine.m_projectile = &p.object;
        mine.m_target = &target;
        p.projectile->onEvent(&mine, &p.bus);
        EXPECT_EQ(piercing, p.projectile->IsInFlight()) << piercing;
        EXPECT_TRUE(p.projectile->HasHitSomething());
    }
}

TEST(Projectiles, AHitOnTheLaunchSegmentEndsAStoppingShotThere)
{
    // A target at the muzzle: it answers the launch's own segment with a hit at once, as a
    // body around the start point does. A stopping shot ends there and raises no segment
    // more (it would hit the same body twice); a piercing one flies on.
    struct SMuzzleTarget : IEventRecv
    {
        void onEvent(const IEvent* e, const EventManager*) override
        {
            const auto* travel = static_cast<const EvBulletTravel*>(e);
            if (++segments > 1 || GlobalEventManager::Singleton == nullptr)
                return;
            EvBulletHit hit;
            hit.m_projectile = travel->m_projectile;
            hit.m_target = &body;
            GlobalEventManager::Singleton->raiseAsync(hit);
        }
        CGameObject body{98};
        int segments = 0;
    };
    for (bool piercing : {false, true}) {
        CComponentProjectile r = Rocket();
        r.m_continuous = piercing;
        SProjectile p(r);
        SMuzzleTarget target;
        p.bus.attach(EV_BULLET_TRAVEL, &target);
        p.bus.UpdateEvents(0);
        p.projectile->Launch(vector3df(0, 0, 0), vector3df(0, 1000, 0), DAMAGE_SHOT, nullptr, 1008, 5000.0f, vector3df(0, 0, 0), -1, 1.0f);
        EXPECT_TRUE(p.projectile->HasHitSomething());
        EXPECT_EQ(piercing, p.projectile->IsInFlight()) << piercing;
        p.projectile->Update(100);
        p.bus.UpdateEvents(0);
        EXPECT_EQ(piercing ? 3 : 1, target.segments) << piercing;
    }
}

TEST(Projectiles, APeersCatchUpIsCappedByItsMeasuredLatency)
{
    struct SCase
    {
        int claimed, latency;
        float flown;
    };
    const SCase cases[] = {{5000, 100, 100.0f}, {40, 100, 40.0f}, {5000, -1, 0.0f}, {-20, 100, 0.0f}};
    for (const SCase& c : cases) {
        SProjectile p(Rocket());
        p.projectile->Launch(vector3df(0, 0, 0), vector3df(0, 1000, 0), DAMAGE_SHOT, nullptr, 1008, 20000.0f, vector3df(0, 0, 0), -1, 1.0f);
        p.projectile->SetCatchUpFromPeer(c.claimed, 0, c.latency);
        p.projectile->Update(0);
        EXPECT_FLOAT_EQ(c.flown, p.projectile->GetPosition().Y) << c.claimed << " " << c.latency;
    }
}

// Grenades: the bounce, the throw speed with the thrower's motion, the creep of a strongly braked
// grenade, the fuse, detonation, the travel events, and the kills of a mine the player threw.
TEST(Grenades, ABounceKeepsHalfTheSpeedAndLeavesFiveUnitsOffTheWall)
{
    // A wall at x = 100 facing -x, hit head-on and at 45 degrees.
    struct SCase
    {
        vector3df velocity;
        vector3df expected;
    };
    const SCase cases[] = {{vector3df(1, 0, 0), vector3df(-0.5f, 0, 0)}, {vector3df(1, 1, 0), vector3df(-0.5f, 0.5f, 0)}};
    for (const SCase& c : cases) {
        vector3df v = c.velocity;
        const vector3df from(0, 0, 0);
        vector3df to = c.velocity * 200.0f;
        const vector3df hit = c.velocity * 100.0f;
        CGrenadeComponent::ReflectOffWall(from, to, hit, vector3df(-1, 0, 0), v);
        EXPECT_FLOAT_EQ(c.expected.X, v.X);
        EXPECT_FLOAT_EQ(c.expected.Y, v.Y);
        EXPECT_NEAR(5.0f, (hit - to).getLength(), 1e-4f);
        EXPECT_LT(to.X, hit.X);
    }
}

namespace {

struct SGrenade
{
    explicit SGrenade(const CComponentGrenade& r) : record(r)
    {
        for (unsigned int t : {EV_GRENADE_TRAVEL, EV_GRENADE_EXPLODE})
            bus.attach(t, &catcher);
        bus.UpdateEvents(0);
        node = new vantry::scene::CEmptySceneNode(-1);
        object.SetSceneNode(node);
        grenade = new CGrenadeComponent(&object);
        grenade->SetTemplate(&record);
        object.AddComponent(grenade);
        grenade->Load(nullptr);
        grenade->Init();
        bus.UpdateEvents(0);
    }
    ~SGrenade()
    {
        object.SetSceneNode(nullptr);
        node->drop();
    }
    struct SCatcher : IEventRecv
    {
        void onEvent(const IEvent* e, const EventManager*) override
        {
            if (e->m_type == EV_GRENADE_TRAVEL)
                ++travels;
            else
                explosions.push_back(*static_cast<const EvGrenadeExplode*>(e));
        }
        int travels = 0;
        std::vector<EvGrenadeExplode> explosions;
    };
    GlobalEventManager bus;
    SCatcher catcher;
    CComponentGrenade record;
    CGameObject object{35, 2035};
    vantry::scene::ISceneNode* node = nullptr;
    CGrenadeComponent* grenade = nullptr;
};

CComponentGrenade HandGrenade()
{
    CComponentGrenade r;
    r.m_fuseTime = 1000;
    r.m_damage = 90.0f;
    r.m_damageRadius = 400;
    r.m_throwSpeed = 800;
    return r;
}

} // namespace

TEST(Grenades, TheThrowersMotionAddsSpeedAndTheFuseEndsInAnExplosion)
{
    SGrenade g(HandGrenade());
    CGameObject thrower(1);
    g.grenade->StartRealThrow(vector3df(0, 1, 0), vector3df(0, 1, 0), &thrower, 0, 1010);
    EXPECT_EQ(CGrenadeComponent::STATE_FLYING, g.grenade->GetState());
    EXPECT_FLOAT_EQ(1.6f, g.grenade->GetSpeed());  // twice 800 units per second
    g.grenade->Update(500);
    EXPECT_EQ(1, g.catcher.travels);
    EXPECT_FLOAT_EQ(800.0f, g.object.GetPosition().Y);
    EXPECT_TRUE(g.catcher.explosions.empty());
    g.grenade->Update(501);
    ASSERT_EQ(1u, g.catcher.explosions.size());
    const EvGrenadeExplode& e = g.catcher.explosions[0];
    EXPECT_EQ(90.0f, e.m_damage);
    EXPECT_EQ(400.0f, e.m_radius);
    EXPECT_EQ(&thrower, e.m_attacker);
    EXPECT_EQ(1010, e.m_weaponId);
    EXPECT_EQ(DAMAGE_EXPLOSION, e.m_damageType);
    EXPECT_EQ(CGrenadeComponent::STATE_IDLE, g.grenade->GetState());
}

// The mine (library object 2035) thrown by the level's player goes off among three enemies and
// kills the two within its radius: the achievements hear of two kills by one mine, once the
// targets have counted their deaths.
TEST(Grenades, AMinesBlastTellsTheAchievementsHowManyItKilled)
{
    CGameTrophy* const previousTrophy = CGameTrophy::Singleton;
    {
        CGameTrophy trophy;
        CLevel level;
        CGameObject thrower(1);
        level.SetPlayer(&thrower);
        CComponentGrenade record = HandGrenade();
        record.m_damage = 1000.0f;  // deadly however far in the radius
        SGrenade g(record);
        g.grenade->StartRealThrow(vector3df(1, 0, 0), vector3df(0, 0, 0), &thrower, 0, -1);
        // The targets hear the blast through their active zone, as in a level.
        CZone zone{4};
        zone.RegisterActive();
        testsupport::STargetDummy near(50, vector3df(800, 150, 0), 20.0f);
        testsupport::STargetDummy aside(51, vector3df(800, -250, 0), 20.0f);
        testsupport::STargetDummy far(52, vector3df(800, 1200, 0), 20.0f);
        for (testsupport::STargetDummy* d : {&near, &aside, &far}) {
            d->object.m_team = 1;
            d->object.SetZone(&zone);
        }
        for (int i = 0; i < 2; ++i) {
            zone.Update(0);
            g.bus.UpdateEvents(0);
        }
        g.grenade->Update(1001);
        ASSERT_EQ(1u, g.catcher.explosions.size());
        EXPECT_TRUE(near.object.IsDead());
        EXPECT_TRUE(aside.object.IsDead());
        EXPECT_FALSE(far.object.IsDead());
        EXPECT_EQ(2, trophy.m_nMineBestKills);
        for (testsupport::STargetDummy* d : {&near, &aside, &far})
            d->object.SetZone(nullptr);
        level.SetPlayer(nullptr);
    }
    CGameTrophy::Singleton = previousTrophy;
}

// A grenade that goes off on contact does so where it touched, at the end of the step that
// reached the wall or the target, not where that step began; and two targets touched by one step
// set it off once.
// A mine thrown at the floor, a wall or the ramp of the sample room stands on what it hit: its
// up axis is the face's normal, into the room, and its axes stay a right-handed frame.
TEST(Grenades, AStickingMineStandsOnTheFaceItHit)
{
    struct SCase
    {
        const char* what;
        vector3df from, direction, normal;
    };
    const SCase cases[] = {
        {"the floor", vector3df(500, 200, 150), vector3df(0, 0, -1), vector3df(0, 0, 1)},
        {"the wall at y 0", vector3df(500, 200, 150), vector3df(0, -1, 0), vector3df(0, 1, 0)},
        {"the wall at y 800", vector3df(500, 600, 150), vector3df(0, 1, 0), vector3df(0, -1, 0)},
        {"the wall at x 0", vector3df(100, 600, 150), vector3df(-1, 0, 0), vector3df(1, 0, 0)},
        {"the wall at x 1000", vector3df(900, 200, 150), vector3df(1, 0, 0), vector3df(-1, 0, 0)},
        {"the ramp", vector3df(700, 550, 250), vector3df(0, 0, -1), vector3df(0, -1, 3)},
    };
    for (const SCase& c : cases) {
        SCollisionWorld world;
        world.Add(navfile::SampleRoom(true));
        CComponentGrenade record = HandGrenade();
        record.m_sticky = true;
        record.m_throwSpeed = 4000;
        SGrenade g(record);
        g.object.SetPosition(c.from);
        g.grenade->StartRealThrow(c.direction, vector3df(0, 0, 0), nullptr, 0, -1);
        for (int i = 0; i < 20 && g.grenade->GetState() == CGrenadeComponent::STATE_FLYING; ++i)
            g.grenade->Update(20);
        ASSERT_EQ(CGrenadeComponent::STATE_STUCK, g.grenade->GetState()) << c.what;
        vector3df n = c.normal;
        n.normalize();
        const vector3df up = g.object.m_axisZ;
        EXPECT_NEAR(n.X, up.X, 1e-4f) << c.what;
        EXPECT_NEAR(n.Y, up.Y, 1e-4f) << c.what;
        EXPECT_NEAR(n.Z, up.Z, 1e-4f) << c.what;
        EXPECT_NEAR(1.0f, g.object.m_axisX.getLength(), 1e-4f) << c.what;
        EXPECT_NEAR(0.0f, g.object.m_axisX.dotProduct(up), 1e-4f) << c.what;
        const vector3df z = g.object.m_axisX.crossProduct(g.object.m_axisY);
        EXPECT_NEAR(1.0f, z.dotProduct(up), 1e-4f) << c.what << ": right-handed";
        // The model turns with the object.
        vantry::core::quaternion drawn;
        g.object.GetQuaternionRotation(drawn);
        const vector3df drawnUp = drawn * vector3df(0, 0, 1);
        EXPECT_NEAR(1.0f, drawnUp.dotProduct(n), 1e-4f) << c.what;
    }
}

TEST(Grenades, AGrenadeGoesOffWhereItTouchedAWallOrATargetOnce)
{
    {
        SCollisionWorld world;  // a room 1000 x 800 x 300
        world.Add(navfile::SampleRoom(false));
        CComponentGrenade record = HandGrenade();
        record.m_explodeOnContact = true;
        SGrenade g(record);
        g.object.SetPosition(vector3df(800, 400, 150));
        g.grenade->StartRealThrow(vector3df(1, 0, 0), vector3df(0, 0, 0), nullptr, 0, -1);
        g.grenade->Update(500);  // 400 units towards the wall at x = 1000
        ASSERT_EQ(1u, g.catcher.explosions.size());
        EXPECT_NEAR(1000.0f, g.catcher.explosions[0].m_centre.X, 0.5f);
    }
    {
        CLevel level;
        CGameObject thrower(1);
        SGrenade g(HandGrenade());
        g.grenade->StartRealThrow(vector3df(1, 0, 0), vector3df(0, 0, 0), &thrower, 0, -1);
        CZone zone{4};
        zone.RegisterActive();
        testsupport::STargetDummy first(50, vector3df(300, 0, 0), 20.0f);
        testsupport::STargetDummy second(51, vector3df(340, 0, 0), 20.0f);
        for (testsupport::STargetDummy* d : {&first, &second})
            d->object.SetZone(&zone);
        for (int i = 0; i < 2; ++i) {
            zone.Update(0);
            g.bus.UpdateEvents(0);
        }
        g.grenade->Update(500);  // a step from 0 to 400 through both
        ASSERT_EQ(1u, g.catcher.explosions.size());
        EXPECT_GT(g.catcher.explosions[0].m_centre.X, 270.0f);
        EXPECT_LT(g.catcher.explosions[0].m_centre.X, 370.0f);
        for (testsupport::STargetDummy* d : {&first, &second})
            d->object.SetZone(nullptr);
    }
}

// A grenade held in a hand leaves from where the hand is this frame, although the scene has not
// been brought up to date since the hand moved: the power's "throw" command through the object.
TEST(Grenades, AThrowLeavesFromWhereTheHandIsThisFrame)
{
    SGrenade g(HandGrenade());
    vantry::scene::CEmptySceneNode arm(-1);
    auto* hand = new vantry::scene::CEmptySceneNode(-1);
    arm.addChild(hand);
    hand->drop();
    hand->addChild(g.node);
    g.node->setPosition(vector3df(0, 10, 0));
    arm.updateAbsolutePosition(true);
    hand->updateAbsolutePosition(true);
    g.node->updateAbsolutePosition(false);
    arm.setPosition(vector3df(500, 0, 0));  // the player moved; nothing updated the scene since
    IC_Event_Script_Event command;
    command.name = "throw";
    for (float v : {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f}) {
        SScriptEventValue value;
        value.kind = SScriptEventValue::Real;
        value.real = v;
        command.values.push_back(value);
    }
    g.object.OnEvent(CGameObject::EVENT_SCRIPT, &command);
    ASSERT_EQ(CGrenadeComponent::STATE_FLYING, g.grenade->GetState());
    EXPECT_FLOAT_EQ(500.0f, g.object.GetPosition().X);
    EXPECT_FLOAT_EQ(10.0f, g.object.GetPosition().Y);
    g.node->remove();
}

TEST(Grenades, APeersThrowFromTheEndsOfTimeStartsWhereItWasThrown)
{
    // A peer's throw time can be any int32; without a measured latency (outside a match) the
    // grenade skips nothing ahead, however far the time lies from now.
    for (const std::int32_t time : {INT32_MIN, INT32_MAX}) {
        SGrenade g(HandGrenade());
        g.grenade->StartThrowSimulate(vector3df(0, 0, 0), vector3df(0, 1, 0), vector3df(0, 0, 0), time, 1);
        EXPECT_EQ(CGrenadeComponent::STATE_FLYING, g.grenade->GetState()) << time;
        EXPECT_FLOAT_EQ(0.0f, g.object.GetPosition().Y) << time;
    }
}

TEST(Grenades, AStronglyBrakedGrenadeCreepsAtATenthOfAUnitPerMs)
{
    CComponentGrenade r = HandGrenade();
    r.m_throwLift = 100000;  // the deceleration field
    SGrenade g(r);
    g.grenade->StartRealThrow(vector3df(1, 0, 0), vector3df(0, 0, 0), nullptr, 0, -1);
    g.grenade->Update(50);
    EXPECT_FLOAT_EQ(0.1f, g.grenade->GetSpeed());
}

TEST(Grenades, DetonationOutsideAMatchSetsOffEveryValidGrenade)
{
    SGrenade g(HandGrenade());
    EvDetonate d;
    d.m_playerId = 4;
    g.grenade->onEvent(&d, &g.bus);  // even one never thrown
    EXPECT_EQ(1u, g.catcher.explosions.size());
    EXPECT_EQ(2035, g.catcher.explosions[0].m_weaponId);  // the object's library id without a weapon
}

namespace {

// A match whose player ids are the objects' own ids.
class CIdMatch : public ICombatMatch
{
public:
    bool IsMatch() const override { return true; }
    int PlayerIdOf(const CGameObject* o) const override { return o != nullptr ? o->GetID() : -1; }
};

} // namespace

// When a match removes a player's mines (the player left or changed team), every sticky grenade
// that player threw vanishes without a blast; another player's mine, a grenade that does not
// stick and one thrown by nobody stay as they are.
TEST(Grenades, AMatchRemovesThePlayersMinesWithoutABlastAndLeavesTheRest)
{
    struct SCase
    {
        const char* what;
        bool sticky;
        int thrower;  // player id of the thrower, -1 for none
        bool removed;
    };
    const SCase cases[] = {
        {"the player's mine", true, 2, true},
        {"another player's mine", true, 3, false},
        {"the player's hand grenade", false, 2, false},
        {"a mine thrown by nobody", true, -1, false},
    };
    CIdMatch match;
    SetCombatMatch(&match);
    for (const SCase& c : cases) {
        CComponentGrenade record = HandGrenade();
        record.m_sticky = c.sticky;
        SGrenade g(record);
        CGameObject thrower(c.thrower >= 0 ? c.thrower : 9);
        g.grenade->StartRealThrow(vector3df(1, 0, 0), vector3df(0, 0, 0), c.thrower >= 0 ? &thrower : nullptr, 0, -1);
        if (c.sticky) {
            EvGrenadeHit stick;
            stick.m_grenade = &g.object;
            stick.m_stick = 1;
            g.grenade->onEvent(&stick, &g.bus);
            ASSERT_EQ(CGrenadeComponent::STATE_STUCK, g.grenade->GetState()) << c.what;
        }
        g.object.SetVisible(true);
        const int before = g.grenade->GetState();
        const EvRemoveMinesMp remove(2);
        g.grenade->onEvent(&remove, &g.bus);
        EXPECT_EQ(!c.removed, g.object.IsVisible()) << c.what;
        EXPECT_EQ(c.removed ? int(CGrenadeComponent::STATE_IDLE) : before, int(g.grenade->GetState())) << c.what;
        EXPECT_TRUE(g.catcher.explosions.empty()) << c.what << ": no blast";
    }
    SetCombatMatch(nullptr);
}

TEST(Grenades, AHitNamingAnotherGrenadeChangesNothing)
{
    SGrenade g(HandGrenade());
    g.grenade->StartRealThrow(vector3df(1, 0, 0), vector3df(0, 0, 0), nullptr, 0, -1);
    CGameObject other(36);
    EvGrenadeHit hit;
    hit.m_grenade = &other;
    g.grenade->onEvent(&hit, &g.bus);
    EXPECT_EQ(CGrenadeComponent::STATE_FLYING, g.grenade->GetState());
    hit.m_grenade = &g.object;
    g.grenade->onEvent(&hit, &g.bus);
    EXPECT_EQ(CGrenadeComponent::STATE_IDLE, g.grenade->GetState());
    EXPECT_EQ(1u, g.catcher.explosions.size());
}

// The player's shots as the achievements count them for the end-of-level accuracy: every
// projectile the level's player launches counts as fired, and one that ends without a hit as
// missed, whether it is resolved at once (a ray: hit-scan) or flies (a bullet, a rocket).
// Shots of anyone else are not counted. A dummy stands in a walled room in front of the player.
namespace {

constexpr int kAccuracyFrameMs = 50;
const int kAccuracyRocketId = 10011;  // the achievements count its misses apart

enum class EAccuracyKind { Ray, Laser, Bullet, Rocket };

const char* AccuracyKindName(EAccuracyKind k)
{
    switch (k) {
    case EAccuracyKind::Ray: return "ray";
    case EAccuracyKind::Laser: return "piercing ray";
    case EAccuracyKind::Bullet: return "bullet";
    case EAccuracyKind::Rocket: return "rocket";
    }
    return "?";
}

CComponentProjectile AccuracyRecord(EAccuracyKind kind)
{
    CComponentProjectile r;
    r.m_damage = 10.0f;
    r.m_hitRadius = 2;
    switch (kind) {
    case EAccuracyKind::Ray:
        r.m_ray = true;
        break;
    case EAccuracyKind::Laser:
        r.m_ray = true;
        r.m_continuous = true;  // goes through what it hits
        break;
    case EAccuracyKind::Bullet:
        r.m_bullet = true;
        r.m_speed = 20000;
        break;
    case EAccuracyKind::Rocket:
        r.m_speed = 4000;
        break;
    }
    return r;
}

// A dummy of plenty of health with one body, 400 units in front of the player.
struct SAccuracyDummy
{
    explicit SAccuracyDummy(vector3df at) : object(50)
    {
        object.SetPosition(at);
        object.m_team = 2;
        healthRecord.m_maxHealth = 100000.0f;
        health = new CHealthComponent(&object);
        health->SetTemplate(&healthRecord);
        object.AddComponent(health);
        health->Load(nullptr);
        health->Init();
        CContainerCapsule body;
        body.m_radius = 40.0f;
        body.m_position[2] = 100.0f;
        body.m_damageFactor = 1.0f;
        body.m_flag = true;
        record.m_targetable = true;
        record.m_flag2 = true;
        record.m_bodies = {body};
        target = new CTargetableComponent(&object);
        target->SetTemplate(&record);
        object.AddComponent(target);
        target->Load(nullptr);
        target->Init();
        target->OnObjActivate();
        target->Update(0);
    }
    vector3df Body() const { return object.GetPosition() + vector3df(0, 0, 100); }

    CGameObject object;
    CComponentHealth healthRecord;
    CComponentTargetable record;
    CHealthComponent* health = nullptr;
    CTargetableComponent* target = nullptr;
};

// One launched shot: a projectile object of its own (as a pool holds it), taken apart after the
// shot ended.
struct SAccuracyShot
{
    SAccuracyShot(EAccuracyKind kind, int libraryId) : record(AccuracyRecord(kind)), object(900, libraryId)
    {
        projectile = new CProjectileComponent(&object);
        projectile->SetTemplate(&record);
        object.AddComponent(projectile);
        projectile->Load(nullptr);
        projectile->Init();
    }
    CComponentProjectile record;
    CGameObject object;
    CProjectileComponent* projectile = nullptr;
};

// The room, its bus, the player at (500, 200) in an active zone, the dummy at (500, 600) and
// achievements of the test's own.
struct SAccuracyRange
{
    SAccuracyRange() : player(1, 15)
    {
        Application::GetInstance()->m_frameStep = kAccuracyFrameMs;
        previousTrophy = CGameTrophy::Singleton;
        trophy = std::make_unique<CGameTrophy>();
        world.Add(navfile::SampleRoom(false));
        world.level.SetPlayer(&player);
        zone.RegisterActive();
        player.SetZone(&zone);
        player.m_team = 1;
        player.SetPosition(vector3df(500, 200, 0));
        dummy = std::make_unique<SAccuracyDummy>(vector3df(500, 600, 0));
        Buses(0);
    }
    ~SAccuracyRange()
    {
        trophy.reset();
        CGameTrophy::Singleton = previousTrophy;
        dummy.reset();
        player.SetZone(nullptr);
        world.level.SetPlayer(nullptr);
        Application::GetInstance()->m_frameStep = 0;
    }
    void Buses(int dt)
    {
        if (dummy)
            dummy->object.UpdateEvents(dt);
        bus.UpdateEvents(dt);
    }
    vector3df Eye() const { return player.GetPosition() + vector3df(0, 0, 100); }
    // Fires one shot of the kind at `aim` from the player's eye (or another attacker) and
    // flies it frame by frame until it ends (at most two seconds).
    void Fire(EAccuracyKind kind, const vector3df& aim, CGameObject* attacker, int libraryId = 910)
    {
        SAccuracyShot shot(kind, libraryId);
        Buses(0);  // the projectile listens for hits from the bus's next update on, as a pooled one does
        shot.projectile->Launch(Eye(), aim, DAMAGE_SHOT, attacker, 301, 5000.0f, vector3df(0, 0, 0), -1, 1.0f);
        for (int i = 0; i < 40 && shot.projectile->IsInFlight(); ++i) {
            Buses(kAccuracyFrameMs);
            if (shot.projectile->IsInFlight())
                shot.projectile->Update(kAccuracyFrameMs);
        }
        Buses(kAccuracyFrameMs);
        EXPECT_FALSE(shot.projectile->IsInFlight()) << AccuracyKindName(kind);
    }
    // A point of the room's side wall, well away from the dummy.
    static vector3df Wall() { return vector3df(0, 300, 100); }

    GlobalEventManager bus;
    std::unique_ptr<CGameTrophy> trophy;
    CGameTrophy* previousTrophy = nullptr;
    SCollisionWorld world;
    CZone zone{1};
    CGameObject player;
    std::unique_ptr<SAccuracyDummy> dummy;
};

// The application a test makes goes with it; one made before stays.
struct SAccuracyApplication
{
    SAccuracyApplication() : owns(!Application::HasInstance()) {}
    ~SAccuracyApplication()
    {
        if (owns)
            Application::SelfDestroy();
    }
    bool owns;
};

} // namespace

TEST(ShotAccuracy, EachPlayerShotCountsAsFiredAndAsMissedWhenItHitsNothing)
{
    SAccuracyApplication app;
    struct SCase
    {
        EAccuracyKind kind;
        bool atDummy;
        int missed;
    };
    const SCase cases[] = {
        {EAccuracyKind::Ray, true, 0},    {EAccuracyKind::Ray, false, 1},
        {EAccuracyKind::Laser, true, 0},  {EAccuracyKind::Laser, false, 1},
        {EAccuracyKind::Bullet, true, 0}, {EAccuracyKind::Bullet, false, 1},
        {EAccuracyKind::Rocket, true, 0}, {EAccuracyKind::Rocket, false, 1},
    };
    for (const SCase& c : cases) {
        const std::string row = std::string(AccuracyKindName(c.kind)) + (c.atDummy ? " at the dummy" : " at the wall");
        SAccuracyRange range;
        const float before = range.dummy->health->GetHealth();
        range.Fire(c.kind, c.atDummy ? range.dummy->Body() : SAccuracyRange::Wall(), &range.player);
        EXPECT_EQ(1, range.trophy->m_nShotsFired) << row;
        EXPECT_EQ(c.missed, range.trophy->m_nShotsMissed) << row;
        // The dummy took damage exactly when the shot counted as a hit.
        EXPECT_EQ(c.atDummy, range.dummy->health->GetHealth() < before) << row;
        EXPECT_EQ(0, range.trophy->m_counters[CGameTrophy::ROCKET_MISSES]) << row;
    }
}

TEST(ShotAccuracy, OthersShotsAreNotCountedAndMissedRocketsAreCountedApart)
{
    SAccuracyApplication app;
    SAccuracyRange range;
    CGameObject enemy(60, 16);
    for (const EAccuracyKind kind : {EAccuracyKind::Ray, EAccuracyKind::Bullet})
        range.Fire(kind, SAccuracyRange::Wall(), &enemy);
    range.Fire(EAccuracyKind::Ray, SAccuracyRange::Wall(), nullptr);
    EXPECT_EQ(0, range.trophy->m_nShotsFired);
    EXPECT_EQ(0, range.trophy->m_nShotsMissed);
    range.Fire(EAccuracyKind::Rocket, SAccuracyRange::Wall(), &range.player, kAccuracyRocketId);
    range.Fire(EAccuracyKind::Rocket, range.dummy->Body(), &range.player, kAccuracyRocketId);
    EXPECT_EQ(2, range.trophy->m_nShotsFired);
    EXPECT_EQ(1, range.trophy->m_nShotsMissed);
    EXPECT_EQ(1, range.trophy->m_counters[CGameTrophy::ROCKET_MISSES]);
}

TEST(ShotAccuracy, TheEndOfLevelFigureOfHitScanFlyingAndMixedFire)
{
    SAccuracyApplication app;
    struct SCase
    {
        const char* what;
        std::vector<std::pair<EAccuracyKind, bool>> shots;  // kind, at the dummy
        int percent;
    };
    const SCase cases[] = {
        {"hit-scan only, 3 of 4", {{EAccuracyKind::Ray, true}, {EAccuracyKind::Ray, true}, {EAccuracyKind::Ray, false}, {EAccuracyKind::Ray, true}}, 75},
        {"hit-scan, all missed", {{EAccuracyKind::Ray, false}, {EAccuracyKind::Laser, false}}, 0},
        {"projectiles, 1 of 2", {{EAccuracyKind::Bullet, true}, {EAccuracyKind::Rocket, false}}, 50},
        {"mixed, 2 of 3", {{EAccuracyKind::Ray, true}, {EAccuracyKind::Bullet, false}, {EAccuracyKind::Rocket, true}}, 66},
        {"mixed, all hit", {{EAccuracyKind::Laser, true}, {EAccuracyKind::Bullet, true}}, 100},
        {"no shot", {}, 0},
    };
    for (const SCase& c : cases) {
        SAccuracyRange range;
        for (const auto& shot : c.shots)
            range.Fire(shot.first, shot.second ? range.dummy->Body() : SAccuracyRange::Wall(), &range.player);
        EXPECT_EQ(int(c.shots.size()), range.trophy->m_nShotsFired) << c.what;
        EXPECT_EQ(c.percent, GS_EndLevel::AccuracyPercent(range.trophy->m_nShotsFired, range.trophy->m_nShotsMissed)) << c.what;
    }
}

// A pooled bullet or rail shot in a running scene: its object holds a reference of its own to
// the trail node it hangs below the scene's root, so that the scene clearing its children and
// the object going later (a level's pools go after its scene was emptied) free the node once.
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
