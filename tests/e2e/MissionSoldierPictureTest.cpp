// The mission's soldier drawn as the game draws it (built by scene construction, skinned on the
// processor under its unlit vertex-colour material, on the OpenGL ES driver), seen from its
// right side in four poses of its clips: standing (idle), half way through a stride (run),
// kicked back by a shot (fire) and down on its heels (crouch). Each panel shows the red torso,
// the head and the trousers where the pose puts them. OV_MISSION_PICTURES=<folder> keeps the
// picture (mission-soldier.png).
#include "tests/support/GLTestContext.h"
#include "tools/gldemo/DemoScene.h"
#include "tools/modelfile/lib/ModelFileWriter.h"
#include "tools/sampledata/lib/MissionObjects.h"
#include "tools/skindemo/SkinDemo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

using namespace vantry;

namespace {

class MissionSoldierPicture : public testsupport::GLTest
{
};

// The panels: four across the surface, each 256 x 600 pixels at 240 pixels a unit, centred
// on the point 0.2 ahead of the figure's root and 1 over the floor (so the floor lies at row
// 540 and the rifle's muzzle, 0.7 ahead, stays inside).
constexpr int SoldierPanels = 4;
constexpr float SoldierPixelsPerUnit = 240.0f;
constexpr float SoldierViewZ = 1.0f;

// Where each pose's root stands (its root motion, y) and which clip, how far in.
struct SSoldierShot
{
    const char* clip;
    u32 ms;
    float rootY;
};
const SSoldierShot SoldierShots[SoldierPanels] = {
    {"idle", 500, 0.0f}, {"run", 150, 0.5f}, {"fire", 50, -0.06f}, {"crouch", 399, 0.0f}};

skindemo::SSkinShot SoldierShot(const SSoldierShot& s)
{
    skindemo::SSkinShot shot;
    shot.file = "soldier.bdae";
    shot.skinNode = "soldierSkin";
    shot.technique = nullptr;  // the model's own material, skinned on the processor
    shot.clip = s.clip;
    const float centre = s.rootY + 0.2f;
    shot.eye = core::vector3df(2.0f, centre, SoldierViewZ);
    shot.target = core::vector3df(0.0f, centre, SoldierViewZ);
    shot.up = core::vector3df(0.0f, 0.0f, 1.0f);
    shot.scaleX = 2.0f * SoldierPixelsPerUnit / (float(skindemo::Width) / SoldierPanels);
    shot.offsetX = 0.0f;
    shot.scaleY = 2.0f * SoldierPixelsPerUnit / float(skindemo::Height);
    shot.offsetY = 0.0f;
    return shot;
}

// The figure's colours as the flat faces show them (each block's top corners lighter).
enum ESoldierPart { SP_TORSO, SP_HEAD, SP_TROUSERS, SP_OTHER };

ESoldierPart SoldierPartAt(const video::CImage& image, int x, int y)
{
    const u8* p = image.getData() + size_t(y) * image.getPitch() + 3 * size_t(x);
    const int r = p[0], g = p[1], b = p[2];
    if (r >= 150 && g <= 100 && b <= 90 && r - g >= 90)
        return SP_TORSO;
    if (r >= 180 && g >= 140 && g <= 200 && b >= 100 && b <= 160)
        return SP_HEAD;
    if (g >= 55 && g <= 100 && g > r && g > b)
        return SP_TROUSERS;
    return SP_OTHER;
}

// The screen row of a height in a panel.
int SoldierRow(float z)
{
    return int(float(skindemo::Height) / 2.0f - (z - SoldierViewZ) * SoldierPixelsPerUnit);
}

// What a panel shows of one part between two heights: its pixels and their mean column.
struct SPartSeen
{
    int pixels = 0;
    float column = 0.0f;
};

SPartSeen SoldierPartSeen(const video::CImage& image, int panel, ESoldierPart part, float zLow, float zHigh)
{
    SPartSeen seen;
    const int w = skindemo::Width / SoldierPanels;
    double columns = 0.0;
    for (int y = std::max(0, SoldierRow(zHigh)); y <= std::min(skindemo::Height - 1, SoldierRow(zLow)); ++y)
        for (int x = panel * w; x < (panel + 1) * w; ++x)
            if (SoldierPartAt(image, x, y) == part) {
                ++seen.pixels;
                columns += x;
            }
    if (seen.pixels > 0)
        seen.column = float(columns / seen.pixels);
    return seen;
}

} // namespace

TEST_F(MissionSoldierPicture, ShowsTheFigureInTheFourPosesOfItsClips)
{
    skindemo::CSkinDemo demo("soldier_picture");
    ASSERT_TRUE(demo.isOpen());
    ASSERT_TRUE(ov::modelfile::WriteBytes("soldier.bdae", ov::modelfile::WriteModelFile(sampledata::MissionSoldierModel())));
    std::vector<std::pair<skindemo::SSkinShot, u32>> shots;
    for (const SSoldierShot& s : SoldierShots)
        shots.push_back({SoldierShot(s), s.ms});
    intrusive_ptr<video::CImage> picture = demo.strip(shots, video::SColor(40, 40, 48, 255));
    ASSERT_TRUE(picture);
    if (const char* keep = std::getenv("OV_MISSION_PICTURES")) {
        EXPECT_TRUE(gldemo::writePNG(picture, (std::string(keep) + "/mission-soldier.png").c_str()));
    }
    const video::CImage& image = *picture;
    // Standing, running and firing: the torso from the hips (0.9) to the shoulders (1.6), the
    // head over it (1.6 to 1.9), the trousers under it, and nothing of it over the head.
    for (int panel = 0; panel < 3; ++panel) {
        const std::string what = SoldierShots[panel].clip;
        EXPECT_GT(SoldierPartSeen(image, panel, SP_TORSO, 1.0f, 1.5f).pixels, 3000) << what;
        EXPECT_GT(SoldierPartSeen(image, panel, SP_HEAD, 1.65f, 1.85f).pixels, 1500) << what;
        EXPECT_GT(SoldierPartSeen(image, panel, SP_TROUSERS, 0.1f, 0.8f).pixels, 3000) << what;
        EXPECT_EQ(0, SoldierPartSeen(image, panel, SP_TORSO, 1.95f, 2.2f).pixels) << what;
    }
    // Firing, the spine leans back from the hips: the head stands off where it stood idle.
    const SPartSeen idleHead = SoldierPartSeen(image, 0, SP_HEAD, 1.6f, 1.9f);
    const SPartSeen firingHead = SoldierPartSeen(image, 2, SP_HEAD, 1.6f, 1.9f);
    EXPECT_GT(std::abs((firingHead.column - 2 * 256) - idleHead.column), 8.0f) << "the shot's kick did not reach the spine";
    // Crouched: the hips 0.6 lower, so the head (1.0 to 1.3) stands where the torso stood, no
    // torso shows over 1.1, and the folded legs fill the height under the hips.
    EXPECT_GT(SoldierPartSeen(image, 3, SP_HEAD, 1.05f, 1.25f).pixels, 1500);
    EXPECT_EQ(0, SoldierPartSeen(image, 3, SP_TORSO, 1.15f, 2.2f).pixels);
    EXPECT_EQ(0, SoldierPartSeen(image, 3, SP_HEAD, 1.4f, 2.2f).pixels);
    EXPECT_GT(SoldierPartSeen(image, 3, SP_TORSO, 0.4f, 0.9f).pixels, 3000);
    EXPECT_GT(SoldierPartSeen(image, 3, SP_TROUSERS, 0.05f, 0.25f).pixels, 1000);
}
