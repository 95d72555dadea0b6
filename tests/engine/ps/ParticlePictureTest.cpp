// The particle picture (the one the ovparticles tool writes), from the written model file built
// by the model factory in a device, with the file's own materials: the fountain's white quads,
// the blue cubes and the yellow-to-red sparks each found in their own region, nothing below the
// deflector floor, background above and beside them; the sparks show several atlas frames.
#include "tests/support/GLDeviceTest.h"
#include "tools/gldemo/DemoScene.h"
#include "tools/particledemo/ParticleDemo.h"

#include <functional>
#include <set>

using namespace vantry;

namespace {

class ParticlePictureTest : public testsupport::GLDeviceTest
{
protected:
    ParticlePictureTest() : GLDeviceTest("particledemo") {}
    bool prepare(const std::string& folder, std::string& error) override
    {
        return particledemo::prepareData(folder, error);
    }
};

// Pixels of the window around a world point that pass a colour test.
int countAround(const particledemo::CParticleDemo& demo, const video::CImage& picture,
                const core::vector3df& at, int half,
                const std::function<bool(const u8*)>& test)
{
    int cx = 0, cy = 0;
    if (!demo.project(at, cx, cy))
        return -1;
    int n = 0;
    for (int y = std::max(0, cy - half); y < std::min(600, cy + half); ++y)
        for (int x = std::max(0, cx - half); x < std::min(1024, cx + half); ++x)
            n += test(picture.getData() + y * picture.getPitch() + 3 * x) ? 1 : 0;
    return n;
}

bool white(const u8* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; }
bool blue(const u8* p) { return p[2] > 200 && p[0] < 100; }
bool fiery(const u8* p) { return p[0] > 200 && p[2] < 100; }
bool background(const u8* p) { return p[0] == 24 && p[1] == 24 && p[2] == 32; }

TEST_F(ParticlePictureTest, GLEachSystemDrawsInItsRegionAndNothingFallsThroughTheFloor)
{
    particledemo::CParticleDemo demo(Device);
    ASSERT_TRUE(demo.draw());
    // The sparks drew several frames of the atlas (their texture rectangles differ).
    collada::IParticleSystemSceneNode* sparks = demo.particles("sparks");
    auto* newer = dynamic_cast<collada::CVantryNewParticleSystemSceneNode*>(sparks);
    ASSERT_TRUE(newer);
    std::set<f32> lefts;
    for (const ps::VNPSParticle& q : newer->getSystem()->getParticles())
        lefts.insert(q.TexRect[0] + 2 * q.TexRect[1]);
    EXPECT_GT(lefts.size(), 4u);
    intrusive_ptr<video::CImage> picture = demo.screenshot();
    ASSERT_TRUE(picture);
    ASSERT_EQ(1024, picture->getSize().Width);
    const video::CImage& p = *picture;
    EXPECT_GT(countAround(demo, p, core::vector3df(-3, 1.2f, 0), 60, white), 200) << "fountain";
    EXPECT_EQ(0, countAround(demo, p, core::vector3df(-3, 1.2f, 0), 60, fiery)) << "fountain";
    EXPECT_GT(countAround(demo, p, core::vector3df(0, 1.2f, 0), 40, blue), 200) << "cubes";
    EXPECT_GT(countAround(demo, p, core::vector3df(3, 1.2f, 0), 50, fiery), 200) << "sparks";
    EXPECT_EQ(0, countAround(demo, p, core::vector3df(3, 1.2f, 0), 50, blue)) << "sparks";
    // Below the deflector floor (y = 0) and high above everything: background only.
    for (f32 x : {-4.0f, -3.0f, -1.5f, 0.0f, 1.5f})
        EXPECT_EQ(0, countAround(demo, p, core::vector3df(x, -1.5f, 0), 30,
                                 [](const u8* q) { return !background(q); }))
            << "below the floor at x " << x;
    EXPECT_EQ(0, countAround(demo, p, core::vector3df(0, 7, 0), 80,
                             [](const u8* q) { return !background(q); }))
        << "above";
    EXPECT_TRUE(gldemo::writePNG(picture, "../particles.png"));
}

} // namespace
