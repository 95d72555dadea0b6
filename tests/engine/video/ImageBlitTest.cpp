// Rectangle fills and alpha-blended copies between images (the blitters), with the blend
// values worked out by hand from the pair-word arithmetic.
#include "engine/video/CImage.h"
#include "tests/engine/video/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace vantry;
using namespace vantry::video;
using vantry::core::position2d;
using vantry::core::rect;
using vantry::test::bytesOf;
using vantry::test::makeImage;
using vantry::test::rgba;
using vantry::test::RGBA;

namespace {

u16 word16(const intrusive_ptr<CImage>& image, u32 x, u32 y)
{
    u16 v;
    std::memcpy(&v, image->getData() + y * image->getPitch() + 2 * x, 2);
    return v;
}

void setWord16(const intrusive_ptr<CImage>& image, u32 x, u32 y, u16 v)
{
    std::memcpy(image->getData() + y * image->getPitch() + 2 * x, &v, 2);
}

} // namespace

TEST(ImageBlit, OpaqueRectanglesFillTheClippedArea)
{
    auto bgra = makeImage(EPF_B8G8R8A8, 4, 3);
    bgra->drawRectangle(rect<int>(2, 1, 9, 9), rgba(1, 2, 3, 255));
    for (u32 y = 0; y < 3; ++y)
        for (u32 x = 0; x < 4; ++x) {
            const u8* p = bgra->getData() + y * 16 + x * 4;
            const bool inside = x >= 2 && y >= 1;
            EXPECT_EQ(inside ? (std::vector<u8>{3, 2, 1, 255}) : (std::vector<u8>{0, 0, 0, 0}),
                      std::vector<u8>(p, p + 4)) << x << "," << y;
        }

    // Three pixels wide on A1R5G5B5: the odd last pixel of each row is set too.
    auto small = makeImage(EPF_A1R5G5B5, 5, 2);
    small->drawRectangle(rect<int>(1, 0, 4, 2), rgba(255, 0, 0, 255));
    for (u32 y = 0; y < 2; ++y) {
        EXPECT_EQ(0, word16(small, 0, y));
        for (u32 x = 1; x < 4; ++x)
            EXPECT_EQ(0xFC00, word16(small, x, y)) << x;
        EXPECT_EQ(0, word16(small, 4, y));
    }

    auto argb = makeImage(EPF_A8R8G8B8, 2, 2);
    argb->drawRectangle(rect<int>(0, 0, 2, 2), rgba(1, 2, 3, 255));
    EXPECT_EQ((RGBA{1, 2, 3, 255}), bytesOf(argb->getPixel(1, 1)));
}

TEST(ImageBlit, RectanglesOutsideOrOnOtherFormatsChangeNothing)
{
    auto rgb = makeImage(EPF_R8G8B8, 2, 2);
    rgb->drawRectangle(rect<int>(0, 0, 2, 2), rgba(9, 9, 9, 255));
    auto argb = makeImage(EPF_A8R8G8B8, 2, 2);
    argb->drawRectangle(rect<int>(2, 0, 5, 2), rgba(9, 9, 9, 255));
    argb->drawRectangle(rect<int>(-4, -4, 0, 0), rgba(9, 9, 9, 255));
    for (const auto& image : {rgb, argb})
        for (u32 i = 0; i < image->getDataSize(); ++i)
            EXPECT_EQ(0, image->getData()[i]);
}

TEST(ImageBlit, TranslucentRectanglesBlendWithTheAlphaAsFactor)
{
    // 32 bits: factor 128 (not 129) of 256 over black: 255 * 128 >> 8 = 127; alpha 255.
    auto rgba8 = makeImage(EPF_R8G8B8A8, 1, 1);
    rgba8->drawRectangle(rect<int>(0, 0, 1, 1), rgba(255, 0, 0, 128));
    EXPECT_EQ((RGBA{127, 0, 0, 255}), bytesOf(rgba8->getPixel(0, 0)));

    auto argb = makeImage(EPF_A8R8G8B8, 1, 1);
    argb->fill(rgba(0, 0, 200, 0));
    argb->drawRectangle(rect<int>(0, 0, 1, 1), rgba(255, 0, 0, 64));
    // red: 255 * 64 >> 8 = 63; blue: 200 + ((0 - 200) * 64 >> 8 as wrapped words) = 150.
    EXPECT_EQ((RGBA{63, 0, 150, 255}), bytesOf(argb->getPixel(0, 0)));

    // 16 bits: factor 128 >> 3 = 16 of 32; the alpha bit is cleared.
    auto small = makeImage(EPF_A1R5G5B5, 1, 1);
    setWord16(small, 0, 0, 0x8000);
    small->drawRectangle(rect<int>(0, 0, 1, 1), rgba(255, 255, 255, 128));
    EXPECT_EQ(0x3DEF, word16(small, 0, 0));
}

TEST(ImageBlit, TextureBlend32)
{
    for (E_PIXEL_FORMAT f : {EPF_A8R8G8B8, EPF_R8G8B8A8, EPF_B8G8R8A8}) {
        auto source = makeImage(f, 3, 1);
        source->setPixel(0, 0, rgba(10, 20, 30, 0));    // transparent
        source->setPixel(1, 0, rgba(10, 20, 30, 255));  // opaque
        source->setPixel(2, 0, rgba(255, 0, 0, 128));   // half
        auto target = makeImage(f, 3, 1);
        target->fill(rgba(50, 60, 70, 5));
        source->copyToWithAlpha(target, position2d<int>(0, 0), rect<int>(0, 0, 3, 1),
                                rgba(255, 255, 255, 255));
        const char* name = pixel_format::getName(f);
        EXPECT_EQ((RGBA{50, 60, 70, 255}), bytesOf(target->getPixel(0, 0))) << name;
        EXPECT_EQ((RGBA{10, 20, 30, 255}), bytesOf(target->getPixel(1, 0))) << name;
        // Factor 129 on the pair word (red, blue) and the middle (green), differences
        // wrapped: red 50 + (205 * 129 >> 8) = 153; blue 0x46 + the wrapped -70 * 129 >> 8
        // gives 34 (the borrow from the red half); green 60 -> 29.
        EXPECT_EQ((RGBA{153, 29, 34, 255}), bytesOf(target->getPixel(2, 0))) << name;
    }
}

TEST(ImageBlit, TextureBlendModulatedByAColour)
{
    auto source = makeImage(EPF_R8G8B8A8, 1, 1);
    source->setPixel(0, 0, rgba(200, 100, 50, 255));
    auto target = makeImage(EPF_R8G8B8A8, 1, 1);
    source->copyToWithAlpha(target, position2d<int>(0, 0), rect<int>(0, 0, 1, 1),
                            rgba(128, 255, 0, 255));
    // Modulated: (100, 99, 0, 254); factor 255 over black: red 99, green 98.
    EXPECT_EQ((RGBA{99, 98, 0, 255}), bytesOf(target->getPixel(0, 0)));

    auto small = makeImage(EPF_A1R5G5B5, 1, 1);
    setWord16(small, 0, 0, 0xFFFF);
    auto out = makeImage(EPF_A1R5G5B5, 1, 1);
    small->copyToWithAlpha(out, position2d<int>(0, 0), rect<int>(0, 0, 1, 1),
                           rgba(128, 255, 255, 255));
    // Red 31 * 16 >> 5 = 15, green and blue 31 * 31 >> 5 = 30, alpha kept.
    EXPECT_EQ(0xBFDE, word16(out, 0, 0));
}

TEST(ImageBlit, TextureBlend16PairsAndOddPixels)
{
    auto source = makeImage(EPF_A1R5G5B5, 3, 1);
    setWord16(source, 0, 0, 0x801F); // alpha set: replaces
    setWord16(source, 1, 0, 0x0000); // clear: keeps the colour, drops the alpha bit
    setWord16(source, 2, 0, 0x0300); // clear: ORs into the destination
    auto target = makeImage(EPF_A1R5G5B5, 3, 1);
    for (u32 x = 0; x < 3; ++x)
        setWord16(target, x, 0, 0xFC00);
    source->copyToWithAlpha(target, position2d<int>(0, 0), rect<int>(0, 0, 3, 1),
                            rgba(255, 255, 255, 255));
    EXPECT_EQ(0x801F, word16(target, 0, 0));
    EXPECT_EQ(0x7C00, word16(target, 1, 0));
    EXPECT_EQ(0x7F00, word16(target, 2, 0));
}

TEST(ImageBlit, BlendedCopiesClipAndRefuseMixedFormats)
{
    auto source = makeImage(EPF_R8G8B8A8, 2, 2);
    source->fill(rgba(1, 2, 3, 255));
    auto other = makeImage(EPF_B8G8R8A8, 2, 2);
    source->copyToWithAlpha(other, position2d<int>(0, 0), rect<int>(0, 0, 2, 2),
                            rgba(255, 255, 255, 255));
    for (u32 i = 0; i < other->getDataSize(); ++i)
        EXPECT_EQ(0, other->getData()[i]);

    // An oversized clip rectangle and a source rectangle reaching past the source are cut to
    // the images: only the overlap is written.
    auto target = makeImage(EPF_R8G8B8A8, 3, 3);
    const rect<int> clip(-100, -100, 100, 100);
    source->copyToWithAlpha(target, position2d<int>(2, 2), rect<int>(-1, -1, 5, 5),
                            rgba(255, 255, 255, 255), &clip);
    // The rectangle starts at (-1, -1): source (0, 0) goes to (3, 3), outside the target.
    for (u32 i = 0; i < target->getDataSize(); ++i)
        EXPECT_EQ(0, target->getData()[i]);
    source->copyToWithAlpha(target, position2d<int>(1, 1), rect<int>(-1, -1, 5, 5),
                            rgba(255, 255, 255, 255), &clip);
    EXPECT_EQ((RGBA{1, 2, 3, 255}), bytesOf(target->getPixel(2, 2)));
    EXPECT_EQ((RGBA{0, 0, 0, 0}), bytesOf(target->getPixel(1, 1)));
}
