// The 2D driver on a recording driver: the materials it makes, the colours, rectangles and
// lines it hands to the driver's 2D operations.
#include "tests/support/RecordingDriver.h"

#include "engine/video/C2DDriver.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"

#include <gtest/gtest.h>

using namespace vantry;
using namespace vantry::video;

namespace {

// Records what the 2D driver sends down, so the tests can check it without a graphics context. A
// test builds a C2DDriver on this recorder and calls one of its drawing methods. The overrides
// here then append one entry per rectangle or line, in call order, for the test to compare. The
// tests cover lazy material creation, corner colours, image placement and polygon outlines.
class C2DRecordingDriver : public test::CRecordingDriver
{
public:
    struct SRectangle
    {
        core::rect<int> Destination;
        core::rect<int> Source;
        SColor Colors[4];
        bool Clipped = false;
        CMaterial* Material = nullptr;
    };
    void draw2DRectangle(const core::rect<int>& destination, const core::rect<int>& source,
                         const SColor* colors, const core::rect<int>* clip) override
    {
        SRectangle r;
        r.Destination = destination;
        r.Source = source;
        // The caller passes a bare pointer that must reach at least four colours. They are copied
        // because the array need not outlive the call.
        for (int i = 0; i < 4; ++i)
            r.Colors[i] = colors[i];
        r.Clipped = clip != nullptr;
        // Taken at the moment of the call, since the current material may change later. The
        // pointer holds no reference.
        r.Material = getCurrentMaterial();
        Rectangles.push_back(r);
    }
    void draw2DLine(const core::position2d<int>& a, const core::position2d<int>& b,
                    SColor) override
    {
        Lines.push_back({a, b});
    }
    std::vector<SRectangle> Rectangles;
    std::vector<std::pair<core::position2d<int>, core::position2d<int>>> Lines;
};

TEST(GL2DDriver, GL2DMaterialsAreMadeOnFirstUse)
{
    C2DRecordingDriver driver;
    intrusive_ptr<C2DDriver> d2(new C2DDriver(&driver), false);
    EXPECT_FALSE(d2->isInitialised());
    const SColor red(255, 0, 0, 255);
    d2->draw2DRectangle(red, core::rect<int>(0, 0, 10, 10), nullptr);
    EXPECT_TRUE(d2->isInitialised());
    ASSERT_TRUE(d2->getUntexturedMaterial());
    // Holding a reference keeps this material alive, so a replacement made by init() could not
    // reuse its address and pass the comparison below.
    const intrusive_ptr<CMaterial> first = d2->getUntexturedMaterial();
    d2->init();
    EXPECT_EQ(first, d2->getUntexturedMaterial());
    ASSERT_EQ(1u, driver.Rectangles.size());
    EXPECT_EQ(first.get(), driver.Rectangles[0].Material);
}

// Corner colours c0 (x0, y0), c1 (x0, y1), c2 (x1, y0), c3 (x1, y1) reach the driver in its own
// corner order (x0, y0), (x0, y1), (x1, y1), (x1, y0).
TEST(GL2DDriver, GL2DRectangleCornerColoursAreReordered)
{
    C2DRecordingDriver driver;
    C2DDriver d2(&driver);
    // Four distinct colours make any swap visible. Blue (c2) must land in slot 3 and white (c3) in
    // slot 2.
    const SColor red(255, 0, 0, 255), green(0, 255, 0, 255), blue(0, 0, 255, 255),
        white(255, 255, 255, 255);
    d2.draw2DRectangle(core::rect<int>(1, 2, 3, 4), red, green, blue, white, nullptr);
    ASSERT_EQ(1u, driver.Rectangles.size());
    const C2DRecordingDriver::SRectangle& r = driver.Rectangles[0];
    EXPECT_EQ(red, r.Colors[0]);
    EXPECT_EQ(green, r.Colors[1]);
    EXPECT_EQ(white, r.Colors[2]);
    EXPECT_EQ(blue, r.Colors[3]);
    EXPECT_EQ(core::rect<int>(0, 0, 0, 0), r.Source);
}

TEST(GL2DDriver, GL2DImagesTakeTheSourceSizeAndSkipBadIndices)
{
    C2DRecordingDriver driver;
    C2DDriver d2(&driver);
    const SColor c(10, 20, 30, 40);
    // The source corners are reversed: from (5, 5) to (1, 2) counts as 4 wide and 3 high, so the
    // destination runs from (10, 20) to (14, 23).
    d2.draw2DImage(nullptr, core::position2d<int>(10, 20), core::rect<int>(5, 5, 1, 2), nullptr,
                   c, false);
    ASSERT_EQ(1u, driver.Rectangles.size());
    EXPECT_EQ(core::rect<int>(10, 20, 14, 23), driver.Rectangles[0].Destination);
    EXPECT_EQ(c, driver.Rectangles[0].Colors[3]);

    driver.Rectangles.clear();
    const std::vector<core::rect<int>> sources = {core::rect<int>(0, 0, 8, 8),
                                                  core::rect<int>(8, 0, 12, 8)};
    // Indices 7 and -1 lie outside the two sources. They must add no rectangle and no gap, or the
    // last image would start beyond 16.
    d2.draw2DImage(nullptr, core::position2d<int>(0, 0), sources, {1, 0, 7, -1, 1}, 2, nullptr, c,
                   false);
    ASSERT_EQ(3u, driver.Rectangles.size());
    EXPECT_EQ(0, driver.Rectangles[0].Destination.UpperLeftCorner.X);
    EXPECT_EQ(6, driver.Rectangles[1].Destination.UpperLeftCorner.X);  // 0 + 4 + 2
    EXPECT_EQ(16, driver.Rectangles[2].Destination.UpperLeftCorner.X); // 6 + 8 + 2
}

TEST(GL2DDriver, GL2DPolygonOutlines)
{
    C2DRecordingDriver driver;
    C2DDriver d2(&driver);
    d2.draw2DPolygon(core::position2d<int>(0, 0), 10, SColor(255, 255, 255, 255), 4);
    typedef core::position2d<int> P;
    // The points run (0, 10), (10, 0), (0, -10), (-10, 0). Each line goes from a new point back to
    // the previous one, and the last entry closes the outline from the fourth point to the first.
    // The order of the ends is checked too.
    const std::pair<P, P> expected[] = {{P(10, 0), P(0, 10)},
                                        {P(0, -10), P(10, 0)},
                                        {P(-10, 0), P(0, -10)},
                                        {P(-10, 0), P(0, 10)}};
    ASSERT_EQ(4u, driver.Lines.size());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(expected[i].first, driver.Lines[i].first) << i;
        EXPECT_EQ(expected[i].second, driver.Lines[i].second) << i;
    }
    driver.Lines.clear();
    // With no points, a single closing line is still drawn, and it starts at (0, 0) rather than at
    // the centre (5, 5).
    d2.draw2DPolygon(core::position2d<int>(5, 5), 10, SColor(), 0);
    ASSERT_EQ(1u, driver.Lines.size());
    EXPECT_EQ(P(0, 0), driver.Lines[0].first);
    driver.Lines.clear();
    // One point gives only the closing line, from the point to itself: centre (5, 5) plus radius
    // 10 in y is (5, 15).
    d2.draw2DPolygon(core::position2d<int>(5, 5), 10, SColor(), 1);
    ASSERT_EQ(1u, driver.Lines.size());
    EXPECT_EQ(P(5, 15), driver.Lines[0].first);
    EXPECT_EQ(P(5, 15), driver.Lines[0].second);
}

} // namespace
