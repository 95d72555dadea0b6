// Software images: memory set-up and ownership, mip levels, pixel access, fill, lines,
// converted copies with clipping, and the box-filtered scaled copy.
#include "engine/io/CMemoryReadFile.h"
#include "engine/video/CImage.h"
#include "engine/video/IImageLoader.h"
#include "tests/engine/video/ImageTestSupport.h"
#include "tests/support/CapturingLogger.h"
#include "tools/imagefiles/ImageFileWriters.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace vantry;
using namespace vantry::video;
using vantry::core::dimension2d;
using vantry::core::position2d;
using vantry::core::rect;
using vantry::test::bytesOf;
using vantry::test::makeImage;
using vantry::test::rgba;
using vantry::test::RGBA;

TEST(Image, NewImagesStartUncountedWithZeroedRows)
{
    CImage* raw = new CImage(EPF_R8G8B8, dimension2d<int>(5, 3));
    EXPECT_EQ(0, raw->getReferenceCount());
    intrusive_ptr<CImage> image(raw);
    EXPECT_EQ(1, image->getReferenceCount());
    EXPECT_EQ(15u, image->getPitch());
    EXPECT_EQ(45u, image->getDataSize());
    for (u32 i = 0; i < image->getDataSize(); ++i)
        ASSERT_EQ(0, image->getData()[i]);
    EXPECT_EQ(nullptr, image->getMipLevels());
}

TEST(Image, OwnMipChainsHalveToOneByOneAndCarryTheLevelPattern)
{
    auto image = makeImage(EPF_R8G8B8A8, 4, 2, true);
    ASSERT_EQ(2u, image->getMipLevelCount());
    EXPECT_EQ(dimension2d<int>(2, 1), image->getDimension(1));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(0, image->getLevelData(1)[i]);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(15, image->getLevelData(2)[i]);
    EXPECT_EQ(nullptr, image->getMipLevels()[2]);
    EXPECT_EQ(nullptr, image->getLevelData(3));

    auto single = makeImage(EPF_R8G8B8A8, 1, 1, true);
    EXPECT_EQ(0u, single->getMipLevelCount());
    ASSERT_NE(nullptr, single->getMipLevels());
    EXPECT_EQ(nullptr, single->getMipLevels()[0]);
}

TEST(Image, LevelDimensions)
{
    auto image = makeImage(EPF_L8, 5, 1);
    EXPECT_EQ(dimension2d<int>(2, 1), image->getDimension(1));
    EXPECT_EQ(dimension2d<int>(1, 1), image->getDimension(40));
    EXPECT_EQ(dimension2d<int>(5, 1), image->getDimension(0));
}

struct SPixelFormatCase
{
    E_PIXEL_FORMAT Format;
    RGBA Written;   // colour given to setPixel
    RGBA Read;      // what getPixel answers afterwards
    std::vector<u8> Stored;
};

// Values worked out from the packing rules: 5 and 6-bit channels keep their top bits and
// are read back with their top bits repeated below.
TEST(Image, PixelsPackAndExpandPerFormat)
{
    const SPixelFormatCase Cases[] = {
        {EPF_A8, {1, 2, 3, 200}, {0, 0, 0, 200}, {200}},
        {EPF_R5G6B5, {255, 130, 8, 7}, {255, 130, 8, 255}, {0x01, 0xFC}},
        {EPF_A1R5G5B5, {255, 0, 255, 128}, {255, 0, 255, 255}, {0x1F, 0xFC}},
        {EPF_A1R5G5B5, {8, 255, 0, 127}, {8, 255, 0, 0}, {0xE0, 0x07}},
        {EPF_R8G8B8, {1, 2, 3, 4}, {1, 2, 3, 255}, {1, 2, 3}},
        {EPF_A8R8G8B8, {1, 2, 3, 4}, {1, 2, 3, 4}, {4, 1, 2, 3}},
        {EPF_B8G8R8A8, {1, 2, 3, 4}, {1, 2, 3, 4}, {3, 2, 1, 4}},
        {EPF_R8G8B8A8, {1, 2, 3, 4}, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {EPF_L8, {1, 2, 3, 4}, {0, 0, 0, 0}, {0}},  // not read, not written
    };
    for (const SPixelFormatCase& c : Cases) {
        auto image = makeImage(c.Format, 3, 2);
        const RGBA w = c.Written;
        image->setPixel(1, 1, rgba(u8(w[0]), u8(w[1]), u8(w[2]), u8(w[3])));
        const u8* p = image->getData() + image->getPitch() + image->getBytesPerPixel();
        EXPECT_EQ(c.Stored, std::vector<u8>(p, p + c.Stored.size())) << pixel_format::getName(c.Format);
        EXPECT_EQ(c.Read, bytesOf(image->getPixel(1, 1))) << pixel_format::getName(c.Format);
    }
}

TEST(Image, PixelAccessOutsideTheImage)
{
    auto image = makeImage(EPF_R8G8B8A8, 2, 2);
    image->fill(rgba(9, 9, 9, 9));
    EXPECT_EQ((RGBA{0, 0, 0, 0}), bytesOf(image->getPixel(2, 0)));
    EXPECT_EQ((RGBA{0, 0, 0, 0}), bytesOf(image->getPixel(0, 2)));
    image->setPixel(2, 0, rgba(1, 1, 1, 1));
    image->setPixel(0, 7, rgba(1, 1, 1, 1));
    for (u32 i = 0; i < image->getDataSize(); ++i)
        EXPECT_EQ(9, image->getData()[i]);

    // 5-6-5 pure green reads back full; 0x0400 is green 32 -> 130.
    auto green = makeImage(EPF_R5G6B5, 2, 1);
    const u16 words[2] = {0x07E0, 0x0400};
    std::memcpy(green->getData(), words, 4);
    EXPECT_EQ((RGBA{0, 255, 0, 255}), bytesOf(green->getPixel(0, 0)));
    EXPECT_EQ(130, bytesOf(green->getPixel(1, 0))[1]);
}

TEST(Image, FillCoversTheDataBlockInTheFormatsItKnows)
{
    auto odd = makeImage(EPF_R5G6B5, 3, 1);
    odd->fill(rgba(255, 0, 0, 255));
    for (u32 x = 0; x < 3; ++x)
        EXPECT_EQ((RGBA{255, 0, 0, 255}), bytesOf(odd->getPixel(x, 0))) << x;

    auto wide = makeImage(EPF_B8G8R8A8, 11, 3); // more than one group of eight words
    wide->fill(rgba(1, 2, 3, 4));
    for (u32 i = 0; i < wide->getDataSize(); i += 4)
        EXPECT_EQ((std::vector<u8>{3, 2, 1, 4}),
                  std::vector<u8>(wide->getData() + i, wide->getData() + i + 4));

    for (E_PIXEL_FORMAT f : {EPF_R8G8B8, EPF_A8}) {
        auto image = makeImage(f, 3, 1);
        image->fill(rgba(5, 5, 5, 5));
        for (u32 i = 0; i < image->getDataSize(); ++i)
            EXPECT_EQ(0, image->getData()[i]) << pixel_format::getName(f);
    }

    // Separate mip levels keep their pattern.
    auto levels = makeImage(EPF_A8R8G8B8, 2, 2, true);
    levels->fill(rgba(7, 7, 7, 7));
    EXPECT_EQ(0, levels->getLevelData(1)[0]);
}

TEST(Image, LinesCoverTheirLengthWithoutTheEndPoint)
{
    const SColor white = rgba(255, 255, 255, 255);
    auto image = makeImage(EPF_A8R8G8B8, 4, 4);
    image->drawLine(position2d<int>(0, 0), position2d<int>(3, 0), white);
    for (u32 x = 0; x < 3; ++x)
        EXPECT_EQ((RGBA{255, 255, 255, 255}), bytesOf(image->getPixel(x, 0))) << x;
    EXPECT_EQ((RGBA{0, 0, 0, 0}), bytesOf(image->getPixel(3, 0)));

    auto dot = makeImage(EPF_A8R8G8B8, 4, 4);
    dot->drawLine(position2d<int>(2, 2), position2d<int>(2, 2), white);
    dot->drawLine(position2d<int>(-5, 0), position2d<int>(-1, 3), white); // both left
    for (u32 i = 0; i < dot->getDataSize(); ++i)
        ASSERT_EQ(0, dot->getData()[i]);

    // Clipped at both ends onto x = 0 .. 3; the clipped end point is not drawn.
    auto clipped = makeImage(EPF_A8R8G8B8, 4, 4);
    clipped->drawLine(position2d<int>(-2, 1), position2d<int>(9, 1), white);
    EXPECT_EQ(255, bytesOf(clipped->getPixel(0, 1))[0]);
    EXPECT_EQ(255, bytesOf(clipped->getPixel(2, 1))[0]);
    EXPECT_EQ(0, bytesOf(clipped->getPixel(3, 1))[0]);

    // Steep line: y is the major axis, x steps once the error passes the major distance.
    auto steep = makeImage(EPF_A8R8G8B8, 4, 4);
    steep->drawLine(position2d<int>(0, 0), position2d<int>(1, 3), white);
    // e: 2, 4 (> 3: x steps, e = -2), 0: pixels (0, 0), (0, 1), (1, 2).
    EXPECT_EQ(255, bytesOf(steep->getPixel(0, 0))[3]);
    EXPECT_EQ(255, bytesOf(steep->getPixel(0, 1))[3]);
    EXPECT_EQ(255, bytesOf(steep->getPixel(1, 2))[3]);
    EXPECT_EQ(0, bytesOf(steep->getPixel(1, 1))[3]);
    EXPECT_EQ(0, bytesOf(steep->getPixel(1, 3))[3]);
}

TEST(Image, TranslucentLinesBlend)
{
    // A1R5G5B5: alpha 128 gives factor (128 + 1) >> 3 = 16 of 32: each 5-bit channel 31 -> 15
    // over black, and the alpha bit is cleared.
    auto small = makeImage(EPF_A1R5G5B5, 2, 1);
    const u16 black = 0x8000;
    std::memcpy(small->getData(), &black, 2);
    small->drawLine(position2d<int>(0, 0), position2d<int>(1, 0), rgba(255, 255, 255, 128));
    u16 v;
    std::memcpy(&v, small->getData(), 2);
    EXPECT_EQ(0x3DEF, v);

    // A8R8G8B8: factor 129 of 256 over black: 255 * 129 >> 8 = 128; alpha becomes 255.
    auto wide = makeImage(EPF_A8R8G8B8, 2, 1);
    wide->drawLine(position2d<int>(0, 0), position2d<int>(1, 0), rgba(255, 0, 0, 128));
    EXPECT_EQ((RGBA{128, 0, 0, 255}), bytesOf(wide->getPixel(0, 0)));

    // Formats other than those two are left alone.
    auto other = makeImage(EPF_R8G8B8A8, 2, 1);
    other->drawLine(position2d<int>(0, 0), position2d<int>(1, 0), rgba(255, 0, 0, 255));
    EXPECT_EQ((RGBA{0, 0, 0, 0}), bytesOf(other->getPixel(0, 0)));
}

namespace {

// A 4 x 2 L8 image whose pixel (x, y) is 10 * y + x + 1.
intrusive_ptr<CImage> numbered()
{
    auto image = makeImage(EPF_L8, 4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            image->getData()[y * 4 + x] = u8(10 * y + x + 1);
    return image;
}

std::vector<u8> contents(const intrusive_ptr<CImage>& image)
{
    return std::vector<u8>(image->getData(), image->getData() + image->getDataSize());
}

} // namespace

TEST(Image, CopyToClipsBothImagesAndConverts)
{
    const auto source = numbered();
    struct SCase
    {
        const char* Name;
        position2d<int> Position;
        rect<int> SourceRect;
        bool Clip;
        rect<int> ClipRect;
        std::vector<u8> Expected; // the 4 x 2 L8 target
    };
    const SCase Cases[] = {
        {"whole", {0, 0}, {0, 0, 4, 2}, false, {}, {1, 2, 3, 4, 11, 12, 13, 14}},
        {"left of the target", {-2, 0}, {0, 0, 4, 2}, false, {}, {3, 4, 0, 0, 13, 14, 0, 0}},
        {"right of the clip", {3, 0}, {0, 0, 4, 2}, true, {0, 0, 2, 2}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"inside a clip", {0, 0}, {0, 0, 4, 2}, true, {1, 1, 3, 2}, {0, 0, 0, 0, 0, 12, 13, 0}},
        // A clip rectangle larger than the target, a source rectangle beyond the source:
        // both are cut to the images.
        {"oversized clip", {2, 1}, {0, 0, 4, 2}, true, {-10, -10, 50, 50}, {0, 0, 0, 0, 0, 0, 1, 2}},
        {"source beyond its image", {0, 0}, {-1, 1, 9, 5}, false, {}, {0, 11, 12, 13, 0, 0, 0, 0}},
    };
    for (const SCase& c : Cases) {
        auto target = makeImage(EPF_L8, 4, 2);
        source->copyTo(target, c.Position, c.SourceRect, c.Clip ? &c.ClipRect : nullptr, 0);
        EXPECT_EQ(c.Expected, contents(target)) << c.Name;
    }

    // Between formats: L8 into R8G8B8A8 copies the grey value into the colour bytes and
    // fills the alpha the source lacks.
    auto colour = makeImage(EPF_R8G8B8A8, 4, 2);
    source->copyTo(colour, position2d<int>(0, 0));
    EXPECT_EQ((RGBA{12, 12, 12, 255}), bytesOf(colour->getPixel(1, 1)));

    // Into a mip level, and nothing beyond the last level.
    auto levels = makeImage(EPF_L8, 4, 4, true);
    source->copyTo(levels, position2d<int>(0, 0), 1);
    EXPECT_EQ(1, levels->getLevelData(1)[0]);
    EXPECT_EQ(12, levels->getLevelData(1)[3]); // level 1 is 2 x 2: row 1 holds 11, 12
    source->copyTo(levels, position2d<int>(0, 0), 3);

    // Compressed images copy whole, at the origin, or not at all (blocks have no pixel
    // addresses: a corner at (4, 4) of an 8 x 8 PVRTC level would land past its 32 bytes).
    auto pvrtc = makeImage(EPF_COMPRESSED_RGBA_PVRTC_4BPP, 8, 8);
    std::memset(pvrtc->getData(), 0x5A, pvrtc->getDataSize());
    u8 level[32] = {};
    intrusive_ptr<CImage> whole(new CImage(EPF_COMPRESSED_RGBA_PVRTC_4BPP, dimension2d<int>(8, 8),
                                           level, 32, 0, false, true)); // exactly 32 bytes
    pvrtc->copyTo(whole, position2d<int>(4, 4));
    std::vector<u8> copied = contents(whole);
    EXPECT_EQ(std::vector<u8>(32, 0), std::vector<u8>(copied.begin(), copied.begin() + 32));
    pvrtc->copyTo(whole, position2d<int>(0, 0));
    copied = contents(whole);
    EXPECT_EQ(std::vector<u8>(32, 0x5A), std::vector<u8>(copied.begin(), copied.begin() + 32));
}

TEST(Image, SubImagesAndConvertedCopies)
{
    const auto source = numbered();
    intrusive_ptr<CImage> part(new CImage(source, position2d<int>(1, 0), dimension2d<int>(2, 2)));
    EXPECT_EQ((std::vector<u8>{2, 3, 12, 13}), contents(part));
    // Partly outside the source: the outside stays zero.
    intrusive_ptr<CImage> edge(new CImage(source, position2d<int>(3, 1), dimension2d<int>(2, 2)));
    EXPECT_EQ((std::vector<u8>{14, 0, 0, 0}), contents(edge));

    intrusive_ptr<CImage> none(new CImage(intrusive_ptr<CImage>(), position2d<int>(0, 0),
                                          dimension2d<int>(2, 2)));
    EXPECT_EQ(EPF_UNKNOWN, none->getPixelFormat());
    EXPECT_EQ(nullptr, none->getData());

    intrusive_ptr<CImage> converted(new CImage(EPF_R8G8B8, source));
    EXPECT_EQ(dimension2d<int>(4, 2), converted->getSize());
    EXPECT_EQ((RGBA{13, 13, 13, 255}), bytesOf(converted->getPixel(2, 1)));

    // A conversion that convert refuses leaves an empty image.
    intrusive_ptr<CImage> refused(new CImage(EPF_RGBA32F, source));
    EXPECT_EQ(EPF_UNKNOWN, refused->getPixelFormat());
    EXPECT_EQ(dimension2d<int>(0, 0), refused->getSize());
    EXPECT_EQ(nullptr, refused->getData());
    EXPECT_FALSE(refused->ownsData());

    intrusive_ptr<CImage> fromNull(new CImage(EPF_R8G8B8, intrusive_ptr<CImage>()));
    EXPECT_EQ(EPF_R8G8B8, fromNull->getPixelFormat());
    EXPECT_EQ(nullptr, fromNull->getData());
}

// Under LeakSanitizer these show that every path frees what it must, and no more.
TEST(Image, OwnershipOfAdoptedAndCopiedMemory)
{
    u8* adopted = new u8[8]();
    { intrusive_ptr<CImage> image(new CImage(EPF_L8, dimension2d<int>(4, 2), adopted, true, true)); }

    u8 stack[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    {
        intrusive_ptr<CImage> view(new CImage(EPF_L8, dimension2d<int>(4, 2), stack, true, false));
        EXPECT_EQ(stack, view->getData());
        // A copy the image made itself is freed even when it does not "own" its data.
        intrusive_ptr<CImage> copy(new CImage(EPF_L8, dimension2d<int>(4, 2), stack, false, false));
        EXPECT_NE(stack, copy->getData());
        EXPECT_EQ(8, copy->getData()[7]);
    }

    // One block with levels, adopted and not owned: the table is the image's own.
    u8 block[21] = {};
    block[16] = 0xAA;
    block[20] = 0xBB;
    {
        intrusive_ptr<CImage> chain(
            new CImage(EPF_L8, dimension2d<int>(4, 4), block, 21, 2, true, false));
        ASSERT_EQ(2u, chain->getMipLevelCount());
        EXPECT_EQ(0xAA, chain->getLevelData(1)[0]);
        EXPECT_EQ(0xBB, chain->getLevelData(2)[0]);
        EXPECT_EQ(nullptr, chain->getMipLevels()[2]);
    }
}

TEST(Image, SeparateLevelTables)
{
    // Adopted and owned: base, table and levels are freed by the image.
    u8* base = new u8[16]();
    u8** table = new u8*[3];
    table[0] = new u8[4]();
    table[1] = new u8[1]();
    table[2] = nullptr;
    {
        intrusive_ptr<CImage> image(new CImage(EPF_L8, dimension2d<int>(4, 4), base,
                                               reinterpret_cast<void**>(table), true, true));
        EXPECT_EQ(2u, image->getMipLevelCount());
        EXPECT_TRUE(image->hasSeparateLevels());
    }

    // A table that ends before 1 x 1 is counted up to its null, never past it.
    u8 pixels[16] = {};
    u8 level1[4] = {};
    void* shortTable[1 + 1] = {level1, nullptr};
    intrusive_ptr<CImage> partial(
        new CImage(EPF_L8, dimension2d<int>(4, 4), pixels, shortTable, true, false));
    EXPECT_EQ(1u, partial->getMipLevelCount());

    // Copied: the given levels go into a fresh chain.
    u8 l1[4] = {1, 2, 3, 4}, l2[1] = {5};
    void* levels[3] = {l1, l2, nullptr};
    intrusive_ptr<CImage> copy(new CImage(EPF_L8, dimension2d<int>(4, 4), pixels, levels, false, true));
    ASSERT_EQ(2u, copy->getMipLevelCount());
    EXPECT_EQ(4, copy->getLevelData(1)[3]);
    EXPECT_EQ(5, copy->getLevelData(2)[0]);
    EXPECT_NE(l1, copy->getLevelData(1));
}

TEST(Image, ScaledCopyAveragesBoxes)
{
    auto image = makeImage(EPF_R8G8B8A8, 4, 4);
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 4; ++x)
            image->setPixel(x, y, rgba(u8(10 * x), u8(10 * y), u8(x + y), 255));
    u8 out[2 * 2 * 4];
    image->copyToScaling(out, 2, 2, EPF_R8G8B8A8);
    // Block (0,0): x 0,1 and y 0,1: r (0+10+0+10)/4 = 5, g 5, b (0+1+1+2)/4 = 1, a 255.
    EXPECT_EQ((std::vector<u8>{5, 5, 1, 255, 25, 5, 3, 255, 5, 25, 3, 255, 25, 25, 5, 255}),
              std::vector<u8>(out, out + 16));

    // The bias is added before the division: (4 + 4 * 10) / 4 = 11.
    auto flat = makeImage(EPF_R8G8B8A8, 4, 4);
    flat->fill(rgba(10, 10, 10, 10));
    flat->copyToScaling(out, 2, 2, EPF_R8G8B8A8, 0, 4);
    EXPECT_EQ(11, out[0]);

    // Same size, no bias: a plain conversion (here into B8G8R8A8).
    u8 same[4 * 4 * 4];
    image->copyToScaling(same, 4, 4, EPF_B8G8R8A8);
    EXPECT_EQ((std::vector<u8>{2, 10, 10, 255}), std::vector<u8>(same + 4 * 5, same + 4 * 6));
}

// Past a scale factor of about 10 000 the last output pixel's span starts on the source's
// edge and covers no source pixel: it is written as 0 instead of dividing by a zero weight.
TEST(Image, ScaledPixelsWithoutSourceWeightAreZero)
{
    auto dot = makeImage(EPF_R8G8B8A8, 1, 1);
    dot->fill(rgba(200, 200, 200, 200));
    std::vector<u8> row(20000 * 4, 0xEE);
    dot->copyToScaling(row.data(), 20000, 1, EPF_R8G8B8A8);
    EXPECT_EQ(200, row[0]);
    // With a bias the division would give +infinity (255 once saturated): still 0.
    dot->copyToScaling(row.data(), 20000, 1, EPF_R8G8B8A8, 0, 1);
    EXPECT_EQ((std::vector<u8>{0, 0, 0, 0}), std::vector<u8>(row.end() - 4, row.end()));
}

TEST(Image, ScaledCopyThroughOtherFormatsAndImages)
{
    // A 5-6-5 source is scaled through R8G8B8A8; a 5-6-5 target is converted back.
    auto source = makeImage(EPF_R5G6B5, 2, 2);
    source->fill(rgba(255, 0, 0, 255));
    auto target = makeImage(EPF_R5G6B5, 1, 1);
    source->copyToScaling(target);
    EXPECT_EQ((RGBA{255, 0, 0, 255}), bytesOf(target->getPixel(0, 0)));

    // Enlarging by a ratio that rounding pushes past the source edge stays inside it.
    auto three = makeImage(EPF_R8G8B8A8, 3, 3);
    three->fill(rgba(100, 100, 100, 100));
    auto seven = makeImage(EPF_R8G8B8A8, 7, 7);
    three->copyToScalingBoxFilter(seven);
    for (u32 y = 0; y < 7; ++y)
        for (u32 x = 0; x < 7; ++x) {
            const int r = bytesOf(seven->getPixel(x, y))[0];
            EXPECT_TRUE(r == 99 || r == 100) << x << "," << y << ": " << r;
        }

    // Same size: copyTo.
    auto copy = makeImage(EPF_R8G8B8A8, 3, 3);
    three->copyToScaling(copy);
    EXPECT_EQ((RGBA{100, 100, 100, 100}), bytesOf(copy->getPixel(2, 2)));
}

// Rectangle fills and alpha-blended copies between images (the blitters), with the blend
// values worked out by hand from the pair-word arithmetic.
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

// The BMP, TGA and PNG loaders: files written by our writers (tools/imagefiles), including
// malformed headers, and files written by an independent tool, compared pixel by pixel.
using ov::tools::ImageBytes;

namespace {

struct SLoaded
{
    intrusive_ptr<CImage> Image;
    bool Loadable = false;
};

SLoaded load(IImageLoader* (*factory)(), const ImageBytes& bytes, const char* name = "test.img")
{
    IImageLoader* loader = factory();
    ImageBytes copy = bytes;
    io::CMemoryReadFile* file = new io::CMemoryReadFile(copy.data(), long(copy.size()), name, false);
    SLoaded out;
    out.Loadable = loader->isALoadableFileFormat(file);
    file->seek(0);
    out.Image = loader->loadImage(file);
    file->drop();
    loader->drop();
    return out;
}

std::vector<u16> words16(const intrusive_ptr<CImage>& image)
{
    std::vector<u16> out(image->getDataSize() / 2);
    std::memcpy(out.data(), image->getData(), out.size() * 2);
    return out;
}

// Palette entries whose blue is 8 * i: in R5G5B5A1 index i reads (i << 1) | 1.
std::vector<u32> bluePalette(u32 n)
{
    std::vector<u32> p;
    for (u32 i = 0; i < n; ++i)
        p.push_back(8 * i);
    return p;
}

} // namespace

// --- BMP ----------------------------------------------------------------------------------

TEST(ImageLoaderBMP, TrueColourRowsAreFlippedIntoPlace)
{
    ov::tools::SBMPFile f;
    f.Width = 2;
    f.Height = 2;
    f.PixelData = ov::tools::bmpRows({{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}});
    const SLoaded r = load(createImageLoaderBMP, ov::tools::writeBMP(f));
    EXPECT_TRUE(r.Loadable);
    ASSERT_TRUE(r.Image);
    EXPECT_EQ(EPF_R8G8B8, r.Image->getPixelFormat());
    EXPECT_EQ((std::vector<u8>{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}), contents(r.Image));
}

TEST(ImageLoaderBMP, PalettedDepths)
{
    // 1 bit: black and white whatever the palette holds.
    ov::tools::SBMPFile one;
    one.Width = 3;
    one.BitsPerPixel = 1;
    one.PaletteArea = {0x123456, 0x654321};
    one.PixelData = ov::tools::bmpRows({{0xA0}});
    auto r = load(createImageLoaderBMP, ov::tools::writeBMP(one));
    ASSERT_TRUE(r.Image);
    EXPECT_EQ(EPF_R5G5B5A1, r.Image->getPixelFormat());
    EXPECT_EQ((std::vector<u16>{0xFFFF, 0x0001, 0xFFFF}), words16(r.Image));

    // 8 bits, 3 wide: file rows are 4 bytes apart; colours cut to 5 bits, opaque. Index 200
    // lies beyond the 2-entry palette and reads black.
    ov::tools::SBMPFile eight;
    eight.Width = 3;
    eight.Height = 2;
    eight.BitsPerPixel = 8;
    eight.PaletteArea = {0x00FF0000, 0x0000FF00}; // red, green (blue, green, red, x bytes)
    eight.PixelData = ov::tools::bmpRows({{0, 1, 200}, {1, 1, 0}});
    r = load(createImageLoaderBMP, ov::tools::writeBMP(eight));
    ASSERT_TRUE(r.Image);
    EXPECT_EQ((std::vector<u16>{0xF801, 0x07C1, 0x0001, 0x07C1, 0x07C1, 0xF801}), words16(r.Image));

    // 4 bits.
    ov::tools::SBMPFile four;
    four.Width = 3;
    four.BitsPerPixel = 4;
    four.PaletteArea = bluePalette(16);
    four.PixelData = ov::tools::bmpRows({{0x3F, 0x20}});
    r = load(createImageLoaderBMP, ov::tools::writeBMP(four));
    ASSERT_TRUE(r.Image);
    EXPECT_EQ((std::vector<u16>{7, 31, 5}), words16(r.Image));

    ov::tools::SBMPFile two = four;
    two.BitsPerPixel = 2;
    test::CCapturingLogger logger;
    EXPECT_FALSE(load(createImageLoaderBMP, ov::tools::writeBMP(two)).Image);
    // A depth of 65506 is refused before it sizes a row (768 x 512 of it would be 3 GB).
    ov::tools::SBMPFile deep = four;
    deep.Width = 768;
    deep.Height = 512;
    deep.BitsPerPixel = 65506;
    EXPECT_FALSE(load(createImageLoaderBMP, ov::tools::writeBMP(deep)).Image);
    EXPECT_TRUE(logger.messages().empty());
}

TEST(ImageLoaderBMP, SixteenAndThirtyTwoBitsWithAndWithoutMasks)
{
    ov::tools::SBMPFile f;
    f.Width = 2;
    f.BitsPerPixel = 16;
    f.PixelData = ov::tools::bmpRows({{0x00, 0x7C, 0x1F, 0x80}}); // red without alpha bit, blue
    auto r = load(createImageLoaderBMP, ov::tools::writeBMP(f));
    ASSERT_TRUE(r.Image);
    EXPECT_EQ(EPF_R5G5B5A1, r.Image->getPixelFormat());
    EXPECT_EQ((std::vector<u16>{0xF801, 0x003F}), words16(r.Image)); // opaque either way

    f.Compression = 3;
    f.PaletteArea = {0xF800, 0x07E0, 0x001F};
    r = load(createImageLoaderBMP, ov::tools::writeBMP(f));
    ASSERT_TRUE(r.Image);
    EXPECT_EQ(EPF_R5G6B5, r.Image->getPixelFormat());
    EXPECT_EQ((std::vector<u16>{0x7C00, 0x801F}), words16(r.Image));

    ov::tools::SBMPFile w;
    w.Width = 1;
    w.BitsPerPixel = 32;
    w.PixelData = {10, 20, 30, 0}; // b, g, r, alpha 0
    r = load(createImageLoaderBMP, ov::tools::writeBMP(w));
    ASSERT_TRUE(r.Image);
    EXPECT_EQ(EPF_B8G8R8A8, r.Image->getPixelFormat());
    EXPECT_EQ((RGBA{30, 20, 10, 0}), bytesOf(r.Image->getPixel(0, 0)));

    struct SMaskCase { std::vector<u32> Masks; int Alpha; };
    const SMaskCase Cases[] = {
        {{0xFF0000, 0xFF00, 0xFF}, 0},              // the file's alpha
        {{0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0},  // a fourth mask that agrees
        {{0xFF0000, 0xFF00, 0xFF, 0}, 255},         // a fourth mask that differs: opaque
    };
    for (const SMaskCase& c : Cases) {
        w.Compression = 3;
        w.PaletteArea = c.Masks;
        r = load(createImageLoaderBMP, ov::tools::writeBMP(w));
        ASSERT_TRUE(r.Image);
        EXPECT_EQ(EPF_B8G8R8A8, r.Image->getPixelFormat());
        EXPECT_EQ((RGBA{30, 20, 10, c.Alpha}), bytesOf(r.Image->getPixel(0, 0))) << c.Masks.size();
    }
}

TEST(ImageLoaderBMP, RunLengthEight)
{
    ov::tools::SBMPFile f;
    f.Width = 8;
    f.Height = 4;
    f.BitsPerPixel = 8;
    f.Compression = 1;
    f.PaletteArea = bluePalette(8);
    // (3, 7); end of line; move 4 on and 1 row up; (2, 5); data ends without end of bitmap.
    f.PixelData = {3, 7, 0, 0, 0, 2, 4, 1, 2, 5};
    auto r = load(createImageLoaderBMP, ov::tools::writeBMP(f));
    ASSERT_TRUE(r.Image);
    const u16 o = 1, s = 15, f5 = 11;
    EXPECT_EQ((std::vector<u16>{o, o, o, o, o, o, o, o,
                                o, o, o, o, f5, f5, o, o,
                                o, o, o, o, o, o, o, o,
                                s, s, s, o, o, o, o, o}),
              words16(r.Image));

    // A literal of 3 takes three bytes and one padding byte; then a run.
    f.Height = 1;
    f.PixelData = {0, 3, 1, 2, 3, 0xEE, 2, 4, 0, 1};
    r = load(createImageLoaderBMP, ov::tools::writeBMP(f));
    ASSERT_TRUE(r.Image);
    EXPECT_EQ((std::vector<u16>{3, 5, 7, 9, 9, 1, 1, 1}), words16(r.Image));
}

TEST(ImageLoaderBMP, RunLengthFour)
{
    ov::tools::SBMPFile f;
    f.Width = 16;
    f.BitsPerPixel = 4;
    f.Compression = 2;
    f.PaletteArea = bluePalette(16);
    // (5, 0x12): 1 2 1 2 1; literal of 3 in two bytes, no padding; literal of 5 in three
    // bytes and one padding byte; end of bitmap.
    f.PixelData = {5, 0x12, 0, 3, 0x34, 0x50, 0, 5, 0x67, 0x89, 0xA0, 0xEE, 0, 1};
    auto r = load(createImageLoaderBMP, ov::tools::writeBMP(f));
    ASSERT_TRUE(r.Image);
    std::vector<u16> expected;
    for (int i : {1, 2, 1, 2, 1, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 0})
        expected.push_back(u16((i << 1) | 1));
    EXPECT_EQ(expected, words16(r.Image));
}

TEST(ImageLoaderBMP, MalformedFilesAreRefusedOrReadSafely)
{
    struct SCase
    {
        const char* Name;
        ov::tools::SBMPFile File;
        const char* Text; // null: no image, no message; "" loads
    };
    ov::tools::SBMPFile base;
    base.Width = 4;
    base.Height = 2;
    base.PixelData = ov::tools::bmpRows({ImageBytes(12, 9), ImageBytes(12, 9)});
    auto with = [&](auto change) {
        ov::tools::SBMPFile f = base;
        change(f);
        return f;
    };
    const SCase Cases[] = {
        {"compression 4", with([](auto& f) { f.Compression = 4; }), "Compression mode not supported."},
        {"run length 8 at 4 bits",
         with([](auto& f) { f.Compression = 1; f.BitsPerPixel = 4; }), "Compression mode not supported."},
        {"run length 4 at 8 bits",
         with([](auto& f) { f.Compression = 2; f.BitsPerPixel = 8; }), "Compression mode not supported."},
        {"offset inside the header",
         with([](auto& f) { f.OverrideOffset = true; f.DataOffset = 10; }), "BMP format not supported"},
        {"offset past the end",
         with([](auto& f) { f.OverrideOffset = true; f.DataOffset = 0x7FFFFFF0; }), "BMP format not supported"},
        {"top-down height", with([](auto& f) { f.Height = -2; }), "BMP format not supported"},
        {"zero width", with([](auto& f) { f.Width = 0; }), "BMP format not supported"},
        {"huge width", with([](auto& f) { f.Width = 65535 * 16; }), "BMP format not supported"},
        {"masks without palette area",
         with([](auto& f) { f.Compression = 3; f.BitsPerPixel = 16; f.PaletteArea = {0xF800}; }),
         "BMP format not supported"},
        {"masks of no format",
         with([](auto& f) { f.Compression = 3; f.BitsPerPixel = 16; f.PaletteArea = {1, 2, 4}; }),
         "BMP format not supported"},
        {"masks of a 24-bit format in 16 bits",
         with([](auto& f) { f.Compression = 3; f.BitsPerPixel = 16; f.PaletteArea = {0xFF, 0xFF00, 0xFF0000}; }),
         "BMP format not supported"},
        {"pixel data cut short", with([](auto& f) { f.PixelData.resize(5); }), ""},
        {"data size far beyond the file",
         with([](auto& f) { f.DataSizeFromPixels = false; f.DataSize = 0xFFFFFFF0; }), ""},
    };
    for (const SCase& c : Cases) {
        test::CCapturingLogger logger;
        const auto r = load(createImageLoaderBMP, ov::tools::writeBMP(c.File), "bad.bmp");
        if (c.Text && !*c.Text) {
            EXPECT_TRUE(r.Image) << c.Name;
            continue;
        }
        EXPECT_FALSE(r.Image) << c.Name;
        ASSERT_EQ(1u, logger.messages().size()) << c.Name;
        EXPECT_EQ(c.Text, logger.messages()[0].Text) << c.Name;
    }
    // A file shorter than the header.
    const ImageBytes shortFile = {'B', 'M', 0, 0};
    EXPECT_FALSE(load(createImageLoaderBMP, shortFile).Image);
}

TEST(ImageLoaderBMP, NamesAndContent)
{
    IImageLoader* loader = createImageLoaderBMP();
    EXPECT_TRUE(loader->isALoadableFileExtension("photo.bmp.old"));
    EXPECT_TRUE(loader->isALoadableFileExtension("A.BMP"));
    EXPECT_FALSE(loader->isALoadableFileExtension("a.png"));
    EXPECT_FALSE(loader->isALoadableFileFormat(nullptr));
    loader->drop();
    EXPECT_FALSE(load(createImageLoaderBMP, {'M', 'B', 0}).Loadable);
}

// --- TGA ----------------------------------------------------------------------------------

TEST(ImageLoaderTGA, DepthsAndRowOrder)
{
    ov::tools::STGAFile f;
    f.Width = 2;
    f.Height = 2;
    f.Data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}; // B, G, R; first row is the bottom
    auto r = load(createImageLoaderTGA, ov::tools::writeTGA(f));
    ASSERT_TRUE(r.Image);
    EXPECT_FALSE(r.Loadable); // no footer: found by name only
    EXPECT_EQ(EPF_R8G8B8, r.Image->getPixelFormat());
    EXPECT_EQ((std::vector<u8>{9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}), contents(r.Image));

    f.Descriptor = 0x20; // rows from the top
    f.Footer = true;
    r = load(createImageLoaderTGA, ov::tools::writeTGA(f));
    ASSERT_TRUE(r.Image);
    EXPECT_TRUE(r.Loadable);
    EXPECT_EQ((std::vector<u8>{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}), contents(r.Image));

    ov::tools::STGAFile w;
    w.BitsPerPixel = 32;
    w.Data = {10, 20, 30, 40};
    r = load(createImageLoaderTGA, ov::tools::writeTGA(w));
    ASSERT_TRUE(r.Image);
    EXPECT_EQ(EPF_B8G8R8A8, r.Image->getPixelFormat());
    EXPECT_EQ((RGBA{30, 20, 10, 40}), bytesOf(r.Image->getPixel(0, 0)));

    ov::tools::STGAFile s;
    s.BitsPerPixel = 16;
    s.Data = {0x1F, 0x80};
    r = load(createImageLoaderTGA, ov::tools::writeTGA(s));
    ASSERT_TRUE(r.Image);
    EXPECT_EQ(EPF_A1R5G5B5, r.Image->getPixelFormat());
    EXPECT_EQ((std::vector<u16>{0x801F}), words16(r.Image));
}

TEST(ImageLoaderTGA, RunLengthPackets)
{
    ov::tools::STGAFile f;
    f.ImageType = 10;
    f.Width = 5;
    f.Descriptor = 0x20;
    // 0x82: one pixel three times; 0x01: two literal pixels.
    f.Data = {0x82, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9};
    auto r = load(createImageLoaderTGA, ov::tools::writeTGA(f));
    ASSERT_TRUE(r.Image);
    EXPECT_EQ((std::vector<u8>{3, 2, 1, 3, 2, 1, 3, 2, 1, 6, 5, 4, 9, 8, 7}), contents(r.Image));

    // A packet running past the end is cut there; a file ending early leaves zeros.
    f.Data = {0xFF, 1, 2, 3};
    r = load(createImageLoaderTGA, ov::tools::writeTGA(f));
    ASSERT_TRUE(r.Image);
    EXPECT_EQ(3, contents(r.Image)[12]);
    f.Data = {0x00, 1, 2, 3};
    r = load(createImageLoaderTGA, ov::tools::writeTGA(f));
    ASSERT_TRUE(r.Image);
    const std::vector<u8> shortData = contents(r.Image);
    EXPECT_EQ((std::vector<u8>{3, 2, 1, 0, 0, 0}), std::vector<u8>(shortData.begin(), shortData.begin() + 6));
}

TEST(ImageLoaderTGA, ColourMapsAndIdsAreSkipped)
{
    // Two 15-bit colour-map entries take 2 bytes each.
    ov::tools::STGAFile f;
    f.Id = "xyz";
    f.ColourMapType = 1;
    f.ColourMapLength = 2;
    f.ColourMapEntrySize = 15;
    f.ColourMap = {0xAA, 0xAA, 0xBB, 0xBB};
    f.Data = {1, 2, 3};
    const auto r = load(createImageLoaderTGA, ov::tools::writeTGA(f));
    ASSERT_TRUE(r.Image);
    EXPECT_EQ((std::vector<u8>{3, 2, 1}), contents(r.Image));
}

TEST(ImageLoaderTGA, Refusals)
{
    struct SCase { const char* Name; u8 Type; u8 Bits; u16 Width; const char* Text; };
    const SCase Cases[] = {
        {"colour-mapped 8 bits", 1, 8, 1, "Unsupported TGA format"},
        {"grey 16 bits", 3, 16, 1, "Unsupported TGA file type"},
        {"zero width", 2, 24, 0, "Unsupported TGA image size"},
        {"too wide", 2, 24, 4097, "Unsupported TGA image size"},
    };
    for (const SCase& c : Cases) {
        test::CCapturingLogger logger;
        ov::tools::STGAFile f;
        f.ImageType = c.Type;
        f.BitsPerPixel = c.Bits;
        f.Width = c.Width;
        EXPECT_FALSE(load(createImageLoaderTGA, ov::tools::writeTGA(f), "x.tga").Image) << c.Name;
        ASSERT_EQ(1u, logger.messages().size()) << c.Name;
        EXPECT_EQ(c.Text, logger.messages()[0].Text) << c.Name;
        EXPECT_EQ("x.tga", logger.messages()[0].Hint) << c.Name;
    }
    EXPECT_FALSE(load(createImageLoaderTGA, ImageBytes(25, 0)).Loadable);
    IImageLoader* loader = createImageLoaderTGA();
    EXPECT_TRUE(loader->isALoadableFileExtension("a.TGA"));
    EXPECT_FALSE(loader->isALoadableFileExtension("a.bmp"));
    loader->drop();
}

// --- PNG ----------------------------------------------------------------------------------

TEST(ImageLoaderPNG, ColourTypesExpandToEightBitRGBOrRGBA)
{
    ov::tools::SPNGFile rgb;
    rgb.Width = 2;
    rgb.Height = 2;
    rgb.Rows = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}};
    auto r = load(createImageLoaderPNG, ov::tools::writePNG(rgb));
    EXPECT_TRUE(r.Loadable);
    ASSERT_TRUE(r.Image);
    EXPECT_EQ(EPF_R8G8B8, r.Image->getPixelFormat());
    EXPECT_EQ((std::vector<u8>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), contents(r.Image));

    ov::tools::SPNGFile rgba;
    rgba.ColourType = PNG_COLOR_TYPE_RGB_ALPHA;
    rgba.Rows = {{1, 2, 3, 4}};
    r = load(createImageLoaderPNG, ov::tools::writePNG(rgba));
    ASSERT_TRUE(r.Image);
    EXPECT_EQ(EPF_R8G8B8A8, r.Image->getPixelFormat());
    EXPECT_EQ((std::vector<u8>{1, 2, 3, 4}), contents(r.Image));

    ov::tools::SPNGFile grey;
    grey.ColourType = PNG_COLOR_TYPE_GRAY;
    grey.BitDepth = 4;
    grey.Width = 2;
    grey.Rows = {{0xA3}};
    r = load(createImageLoaderPNG, ov::tools::writePNG(grey));
    ASSERT_TRUE(r.Image);
    EXPECT_EQ(EPF_R8G8B8, r.Image->getPixelFormat());
    EXPECT_EQ((std::vector<u8>{0xAA, 0xAA, 0xAA, 0x33, 0x33, 0x33}), contents(r.Image));

    ov::tools::SPNGFile palette;
    palette.ColourType = PNG_COLOR_TYPE_PALETTE;
    palette.Width = 2;
    palette.Palette = {255, 0, 0, 0, 0, 255};
    palette.Transparency = {128};
    palette.Rows = {{0, 1}};
    r = load(createImageLoaderPNG, ov::tools::writePNG(palette));
    ASSERT_TRUE(r.Image);
    EXPECT_EQ(EPF_R8G8B8A8, r.Image->getPixelFormat());
    EXPECT_EQ((std::vector<u8>{255, 0, 0, 128, 0, 0, 255, 255}), contents(r.Image));

    ov::tools::SPNGFile deep;
    deep.BitDepth = 16;
    deep.Rows = {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}};
    r = load(createImageLoaderPNG, ov::tools::writePNG(deep));
    ASSERT_TRUE(r.Image);
    EXPECT_EQ((std::vector<u8>{0x12, 0x56, 0x9A}), contents(r.Image));

    // An interlaced file (seven passes over the rows) gives the same pixels as a plain one.
    ov::tools::SPNGFile interlaced;
    interlaced.Interlace = PNG_INTERLACE_ADAM7;
    interlaced.Width = 9;
    interlaced.Height = 9;
    std::vector<u8> expected;
    for (u32 y = 0; y < 9; ++y) {
        ImageBytes row;
        for (u32 x = 0; x < 9 * 3; ++x)
            row.push_back(u8(y * 31 + x * 7));
        interlaced.Rows.push_back(row);
        expected.insert(expected.end(), row.begin(), row.end());
    }
    r = load(createImageLoaderPNG, ov::tools::writePNG(interlaced));
    ASSERT_TRUE(r.Image);
    EXPECT_EQ(expected, contents(r.Image));
}

TEST(ImageLoaderPNG, BrokenFiles)
{
    ov::tools::SPNGFile big;
    big.Width = 64;
    big.Height = 64;
    big.Rows.assign(64, ImageBytes(64 * 3));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64 * 3; ++x)
            big.Rows[y][x] = u8(x * 7 + y * 13);
    ImageBytes file = ov::tools::writePNG(big);
    file.resize(file.size() / 2);
    {
        test::CCapturingLogger logger;
        EXPECT_FALSE(load(createImageLoaderPNG, file, "cut.png").Image);
        ASSERT_FALSE(logger.messages().empty());
        EXPECT_EQ("PNG FATAL ERROR", logger.messages().back().Text);
        EXPECT_EQ("Read Error", logger.messages().back().Hint);
    }
    {
        test::CCapturingLogger logger;
        EXPECT_FALSE(load(createImageLoaderPNG, {1, 2, 3}, "short.png").Image);
        ASSERT_EQ(1u, logger.messages().size());
        EXPECT_EQ("LOAD PNG: can't read file\n", logger.messages()[0].Text);
        EXPECT_EQ("short.png", logger.messages()[0].Hint);
    }
    {
        test::CCapturingLogger logger;
        EXPECT_FALSE(load(createImageLoaderPNG, ImageBytes(20, 'x'), "x.png").Image);
        ASSERT_EQ(1u, logger.messages().size());
        EXPECT_EQ("LOAD PNG: not really a png\n", logger.messages()[0].Text);
    }
    IImageLoader* loader = createImageLoaderPNG();
    EXPECT_TRUE(loader->isALoadableFileExtension("image.PNG"));
    EXPECT_TRUE(loader->isALoadableFileExtension("image.png"));
    EXPECT_FALSE(loader->isALoadableFileExtension("image.Png"));
    EXPECT_FALSE(loader->isALoadableFileExtension("image.png.bak"));
    EXPECT_FALSE(loader->isALoadableFileExtension("png"));
    loader->drop();
}

// --- files written by an independent tool ---------------------------------------------------

namespace {

bool haveConvert()
{
    return std::system("convert -version >/dev/null 2>&1") == 0;
}

ImageBytes readFile(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    return ImageBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// A 5 x 3 picture of distinct colours, written as a binary PPM by us and turned into BMP, TGA
// (plain and run-length) and PNG by ImageMagick; each loads back pixel for pixel.
TEST(ImageLoaderFiles, FilesFromAnIndependentToolLoadPixelExact)
{
    if (!haveConvert())
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    const int w = 5, h = 3;
    std::vector<u8> rgb;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            rgb.push_back(u8(40 * x + 7));
            rgb.push_back(u8(90 * y + 3));
            rgb.push_back(u8(17 * (x + y) + 100));
        }
    {
        std::ofstream ppm("picture.ppm", std::ios::binary);
        ppm << "P6\n" << w << " " << h << "\n255\n";
        ppm.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
    }
    struct SCase { const char* Command; const char* File; IImageLoader* (*Factory)(); };
    const SCase Cases[] = {
        {"convert picture.ppm -type TrueColor BMP3:picture.bmp", "picture.bmp", createImageLoaderBMP},
        // This ImageMagick writes TGA rows top first and says so only when asked to.
        {"convert picture.ppm -orient TopLeft picture.tga", "picture.tga", createImageLoaderTGA},
        {"convert picture.ppm -orient TopLeft -compress RLE rle.tga", "rle.tga", createImageLoaderTGA},
        {"convert picture.ppm -define png:color-type=2 picture.png", "picture.png", createImageLoaderPNG},
    };
    for (const SCase& c : Cases) {
        ASSERT_EQ(0, std::system(c.Command)) << c.Command;
        const auto r = load(c.Factory, readFile(c.File), c.File);
        ASSERT_TRUE(r.Image) << c.File;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const RGBA got = bytesOf(r.Image->getPixel(u32(x), u32(y)));
                const u8* want = &rgb[(y * w + x) * 3];
                EXPECT_EQ((RGBA{want[0], want[1], want[2], 255}), got)
                    << c.File << " at " << x << "," << y;
            }
    }
}
