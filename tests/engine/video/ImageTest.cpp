// Software images: memory set-up and ownership, mip levels, pixel access, fill, lines,
// converted copies with clipping, and the box-filtered scaled copy.
#include "engine/video/CImage.h"
#include "tests/engine/video/ImageTestSupport.h"

#include <gtest/gtest.h>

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
