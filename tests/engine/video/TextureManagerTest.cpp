// The texture manager on the null driver of a real device: files to textures (content before
// name, archives, keys), unique names, mip skipping, images kept for a reload, adoption of
// image memory, placeholders, removal, the reload in slices, and the image utilities.
#include "engine/video/CTextureManager.h"

#include "engine/core/IDevice.h"
#include "engine/core/ResumeManager.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/TextureReference.h"
#include "engine/video/IImageWriter.h"
#include "engine/video/IVideoDriver.h"
#include "tests/support/CapturingLogger.h"
#include "tests/support/RecordingDriver.h"
#include "tests/engine/video/TextureTestSupport.h"
#include "tests/support/IoFixtures.h"
#include "tools/imagefiles/TextureFileWriters.h"

#include <gtest/gtest.h>

#include <string>

using namespace vantry;
using namespace vantry::video;
using ov::tools::ImageBytes;
using vantry::test::CCapturingLogger;
using vantry::test::CTestTexture;
using vantry::test::makeTexture;

namespace {

// Gives each test a null device with real file access and a recording driver of its own on top,
// whose texture manager is the object under test. The device's own driver is left out of it.
class TextureManager : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Device = createDevice(EDT_NULL, core::dimension2d<int>(64, 64), 32, false, false, false,
                              nullptr);
        ASSERT_TRUE(Device);
        // A null driver that makes every texture type and size, over the device's files.
        Driver = new test::CRecordingDriver(Device);
        for (E_VIDEO_DRIVER_FEATURE f : {EVDF_TEXTURE_NSQUARE, EVDF_TEXTURE_NPOT, EVDF_TEXTURE_3D,
                                         EVDF_TEXTURE_CUBE_MAP, EVDF_TEXTURE_RECTANGLE})
            Driver->setFeature(f, true);
        Manager = Driver->getTextureManager();
        ASSERT_TRUE(Manager);
    }
    // Runs even when an assertion in SetUp failed, hence the null checks. The driver is built on
    // the device and has to go first.
    void TearDown() override
    {
        if (Driver)
            Driver->drop();
        if (Device)
            Device->drop();
    }

    // The assertion ends this helper and not the calling test, so after a failed write the test
    // goes on and fails again when it looks for the file.
    static void writeFile(const std::string& name, const ImageBytes& bytes)
    {
        ASSERT_TRUE(ov::test::writeDiskFile(name, ov::test::Bytes(bytes.begin(), bytes.end())));
    }

    IDevice* Device = nullptr;
    test::CRecordingDriver* Driver = nullptr;
    // Borrowed from Driver and gone with it, so it is not dropped in TearDown.
    CTextureManager* Manager = nullptr;
};

// The texel at (x, y) is x, y, 7, 255, which gives an opaque RGBA file with distinct texels at
// small sizes.
ImageBytes pngBytes(u32 w, u32 h)
{
    ov::tools::SPNGFile f;
    f.Width = w;
    f.Height = h;
    f.ColourType = PNG_COLOR_TYPE_RGB_ALPHA;
    for (u32 y = 0; y < h; ++y) {
        ImageBytes row;
        for (u32 x = 0; x < w; ++x)
            row.insert(row.end(), {u8(x), u8(y), 7, 255});
        f.Rows.push_back(row);
    }
    return ov::tools::writePNG(f);
}

// Returns the complete file, header included, so offsets into the result start with the 52 header
// bytes. Size 16 with mips has 256 + 64 + 16 + 4 + 1 = 341 data bytes.
ImageBytes pvrL8(u32 size, bool mips)
{
    ov::tools::SPVRFile f;
    f.Width = f.Height = size;
    f.Flags = 0x16 | (mips ? 0x100 : 0);
    u32 levels = 1;
    // The mips test sits in the loop condition: without mips the count stays at 1 and the header
    // gets 0 levels below level 0.
    for (u32 m = size; mips && m > 1; m >>= 1)
        ++levels;
    f.MipMapCount = levels - 1;
    f.Data = ov::tools::countingBytes(
        pixel_format::computeSizeInBytes(EPF_L8, size, size, u8(levels), false));
    return ov::tools::writePVR(f);
}

// Fills the image with multiples of 3. At 4 x 4 the last of the 64 bytes is 189, so no value
// repeats and a shifted copy would show.
intrusive_ptr<CImage> rgbaImage(int w, int h)
{
    intrusive_ptr<CImage> image(new CImage(EPF_R8G8B8A8, core::dimension2d<int>(w, h)));
    for (u32 i = 0; i < image->getDataSize(); ++i)
        image->getData()[i] = u8(i * 3);
    return image;
}

// Claims names containing .raw and reports success without writing, so a test sees which writer
// was chosen and what parameter arrived.
class CTestWriter : public IImageWriter
{
public:
    bool isAWriteableFileExtension(const char* name) const override
    {
        return std::string(name).find(".raw") != std::string::npos;
    }
    bool writeImage(io::IWriteFile*, const intrusive_ptr<CImage>&, unsigned param) const override
    {
        LastParam = param;
        return true;
    }
    // Mutable because writeImage is const in the interface and still has to record its argument.
    mutable unsigned LastParam = 0;
};

} // namespace

TEST_F(TextureManager, ContentDecidesBeforeTheName)
{
    // PNG content under a TGA name: the format check below passes only if the content was asked
    // first.
    writeFile("really_png.tga", pngBytes(4, 2));
    intrusive_ptr<ITexture> t = Manager->getTexture("really_png.tga", nullptr);
    ASSERT_TRUE(t);
    EXPECT_EQ(EPF_R8G8B8A8, t->getPixelFormat());
    EXPECT_EQ(4, t->getWidth());
    EXPECT_EQ(std::string("really_png.tga"), t->getName().c_str());
    const u16 id = Manager->getId("really_png.tga");
    EXPECT_EQ(id, t->getID());
    EXPECT_EQ(EPF_R8G8B8A8, Manager->getProperties(id).FileFormat);
    EXPECT_EQ(std::string("really_png.tga"), Manager->getProperties(id).FileName.c_str());

    // The same name gives the same texture; a key registers the same file a second time.
    EXPECT_EQ(t, Manager->getTexture("really_png.tga", nullptr));
    // With a key the texture is registered under the key and not under the file name, so the
    // lookup misses the first texture and a second one is loaded.
    intrusive_ptr<ITexture> keyed = Manager->getTexture("really_png.tga", "other");
    ASSERT_TRUE(keyed);
    EXPECT_NE(t, keyed);
    EXPECT_EQ(std::string("other"), keyed->getName().c_str());

    // A TGA without its footer is found by its name alone.
    ov::tools::STGAFile tga;
    writeFile("plain.tga", ov::tools::writeTGA(tga));
    EXPECT_TRUE(Manager->getTexture("plain.tga", nullptr));

    CCapturingLogger log;
    EXPECT_FALSE(Manager->getTexture("missing.png", nullptr));
    EXPECT_EQ("Could not find texture file", log.only());
    EXPECT_EQ("missing.png", log.messages()[0].Hint);

    // The file exists but no loader takes three zero bytes, which must give another message than a
    // file that is not found.
    writeFile("junk.bin", ImageBytes(3, 0));
    log.clear();
    EXPECT_FALSE(Manager->getTexture("junk.bin", nullptr));
    EXPECT_EQ("Could not load texture", log.only());
}

// The file on disk called wrapped.png is itself a zip archive, and its single entry bears the same
// name. The width of 2 can come only from the PNG inside.
TEST_F(TextureManager, ArchivedTextureIsReadFromItsEntry)
{
    const ImageBytes png = pngBytes(2, 2);
    const ov::test::Bytes zip =
        ov::test::zipWithEngineWriter({{"wrapped.png", std::string(png.begin(), png.end())}});
    ASSERT_TRUE(ov::test::writeDiskFile("wrapped.png", zip));
    intrusive_ptr<ITexture> t = Manager->getTexture("wrapped.png", nullptr);
    ASSERT_TRUE(t);
    EXPECT_EQ(2, t->getWidth());

    // Shorter than a signature: not an archive, and no loader.
    writeFile("tiny.png", ImageBytes{'P', 'K'});
    EXPECT_FALSE(Manager->getTexture("tiny.png", nullptr));
}

TEST_F(TextureManager, UniqueNames)
{
    STextureDesc desc;
    desc.PixelFormat = EPF_L8;
    desc.Width = desc.Height = 1;
    std::vector<std::string> names;
    // The local pointer ends with each round, but the manager keeps the texture registered, so the
    // name stays taken and the next call has to find another.
    for (int i = 0; i < 54; ++i) {
        intrusive_ptr<ITexture> t = Manager->addTexture("n", desc, false);
        ASSERT_TRUE(t);
        names.push_back(t->getName().c_str());
    }
    EXPECT_EQ("n", names[0]);
    EXPECT_EQ("nA", names[1]);
    EXPECT_EQ("nB", names[2]);
    EXPECT_EQ("nZ", names[26]);
    // One letter covers positions 1 to 26 and AA to AZ the positions 27 to 52. The next name is
    // nBAA, so the suffixes do not run like spreadsheet columns, where BA would follow; code that
    // relies on these names depends on this order.
    EXPECT_EQ("nAA", names[27]);
    EXPECT_EQ("nAZ", names[52]);
    EXPECT_EQ("nBAA", names[53]);

    CCapturingLogger log;
    // The last argument decides what a taken name means: true returns the registered texture with
    // a message, false looks for a free name.
    intrusive_ptr<ITexture> again = Manager->addTexture("n", desc, true);
    EXPECT_EQ(Manager->get(Manager->getId("n")), again);
    EXPECT_EQ("adding texture n: name exists already", log.only());

    // A name that leaves no room for a suffix gives the registered texture.
    const std::string longName(1015, 'x');
    intrusive_ptr<ITexture> first = Manager->addTexture(longName.c_str(), desc, false);
    ASSERT_TRUE(first);
    log.clear();
    EXPECT_EQ(first, Manager->addTexture(longName.c_str(), desc, false));
    ASSERT_EQ(1u, log.messages().size());
    EXPECT_EQ(ELL_ERROR, log.messages()[0].Level);
    // Compares the beginning of the message only, since the rest depends on how much of the 1015
    // characters it holds.
    EXPECT_EQ(0u, log.messages()[0].Text.find("adding texture xxx"));
}

TEST_F(TextureManager, MipSkippingReducesSquareTexturesWithLevels)
{
    writeFile("sq16.pvr", pvrL8(16, true));
    writeFile("sq4.pvr", pvrL8(4, true));
    writeFile("flat16.pvr", pvrL8(16, false));
    // One level is left out, with 4 as the size limit. The 16 x 16 file becomes 8 x 8 with levels
    // 8, 4, 2 and 1; the 4 x 4 file would fall to 2 and stays whole. The flat file has no second
    // level to start from.
    Manager->MipSkipCount = 1;
    Manager->MipSkipMinSize = 4;
    intrusive_ptr<ITexture> big = Manager->getTexture("sq16.pvr", nullptr);
    ASSERT_TRUE(big);
    EXPECT_EQ(8, big->getWidth());
    EXPECT_EQ(4, big->getMipmapLevelCount());
    // The texture holds the file's levels from the second one on.
    const ImageBytes file = pvrL8(16, true);
    // Behind the 52 byte header and the 256 bytes of level 0, so offset 308 is the first texel of
    // the 8 x 8 level.
    EXPECT_EQ(file[52 + 256], static_cast<const u8*>(big->getData())[0]);

    EXPECT_EQ(4, Manager->getTexture("sq4.pvr", nullptr)->getWidth());
    EXPECT_EQ(16, Manager->getTexture("flat16.pvr", nullptr)->getWidth());

    // Without option 0x40 the same settings skip nothing. The key is needed, because the plain
    // name would return the reduced texture already registered.
    Manager->Options &= ~0x40u;
    EXPECT_EQ(16, Manager->getTexture("sq16.pvr", "again")->getWidth());
}

TEST_F(TextureManager, EveryTextureLoaderSkipsTheLevelsLeftOut)
{
    // 16 x 16 files with mip levels, one level skipped: each texture starts with the bytes of
    // the file's second level.
    ov::tools::SDDSFile dds;
    dds.Width = dds.Height = 16;
    dds.PixelFormatFlags = 0x20000;
    dds.Masks[0] = 0xFF;
    dds.Flags |= 0x80000;
    // One byte per texel makes level 0 of the luminance file 256 bytes, and the loader compares
    // this field with it.
    dds.PitchOrLinearSize = 256;
    dds.Caps |= 0x400000;
    // Five levels counted with level 0, from 16 down to 1; the PVR file of the same size announces
    // 4.
    dds.MipMapCount = 5;
    dds.Data = ov::tools::countingBytes(256 + 64 + 16 + 4 + 1);
    dds.Data[256] = 0x77; // counting bytes repeat every 256: mark the second level
    writeFile("skip.dds", ov::tools::writeDDS(dds));
    ov::tools::SATCFile atc;
    atc.Width = atc.Height = 16;
    // Counting starts at 1 here, and level 0 takes 128 bytes, so the second level begins with 129.
    // That already differs from the first byte of the file and needs no mark.
    atc.Data = ov::tools::countingBytes(128 + 32 + 8 + 8 + 8, 1);
    writeFile("skip.atc", ov::tools::writeATC(atc));
    ImageBytes pvr = pvrL8(16, true);
    // The same place as in the DDS data, moved by the PVR header.
    pvr[52 + 256] = 0x77;
    writeFile("skip.pvr", pvr);

    Manager->MipSkipCount = 1;
    Manager->MipSkipMinSize = 4;
    struct SCase { const char* File; u8 FirstByte; };
    const SCase cases[] = {{"skip.pvr", 0x77}, {"skip.dds", 0x77}, {"skip.atc", u8(128 + 1)}};
    for (const SCase& c : cases) {
        intrusive_ptr<ITexture> t = Manager->getTexture(c.File, nullptr);
        ASSERT_TRUE(t) << c.File;
        EXPECT_EQ(8, t->getWidth()) << c.File;
        EXPECT_EQ(c.FirstByte, static_cast<const u8*>(t->getData())[0]) << c.File;
    }
}

// Both files load, but only the 64 x 64 one leaves its decoded image in the resume data. The limit
// lies somewhere between this size and 128 x 64; the test does not pin it closer.
TEST_F(TextureManager, SmallImagesAreKeptForTheReload)
{
    writeFile("small.png", pngBytes(64, 64));
    writeFile("wide.png", pngBytes(128, 64));
    intrusive_ptr<ITexture> small = Manager->getTexture("small.png", nullptr);
    intrusive_ptr<ITexture> wide = Manager->getTexture("wide.png", nullptr);
    ASSERT_TRUE(small && wide);
    EXPECT_TRUE(CResumeManager.GetTextureResumeData(small->getResumeID())->Image);
    EXPECT_FALSE(CResumeManager.GetTextureResumeData(wide->getResumeID())->Image);
}

TEST_F(TextureManager, TexturesFromImagesNeverKeepBorrowedMemory)
{
    // The null driver's upload keeps the client copy: the adopted pixels are copied before
    // the image can go away.
    intrusive_ptr<CImage> image = rgbaImage(4, 4);
    intrusive_ptr<ITexture> t = Manager->createTextureFromImage("img.tex", image, ETL_LINEAR);
    ASSERT_TRUE(t);
    EXPECT_NE(static_cast<void*>(image->getData()), t->getData());
    // Has to be copied before the image is released, as its memory may be gone afterwards.
    const std::vector<u8> expected(image->getData(), image->getData() + 64);
    image = nullptr;
    const u8* data = static_cast<const u8*>(t->getData());
    EXPECT_EQ(expected, std::vector<u8>(data, data + 64));

    // Another format is converted, with its message.
    intrusive_ptr<CImage> rgb(new CImage(EPF_R8G8B8, core::dimension2d<int>(2, 1)));
    rgb->getData()[0] = 9;
    CCapturingLogger log;
    Manager->Options = 0x43;
    // The texture takes over the image's R8G8B8 format, and the one message concerns the layout,
    // which cannot be chosen for a texture made from an image.
    intrusive_ptr<ITexture> converted = Manager->addTexture("conv", rgb, false, ETL_SWIZZLED);
    ASSERT_TRUE(converted);
    EXPECT_EQ(EPF_R8G8B8, converted->getPixelFormat());
    EXPECT_EQ("adding texture conv: ignoring layout override Swizzled (not supported when "
              "creating textures from images)",
              log.only());
    EXPECT_EQ(9, static_cast<const u8*>(converted->getData())[0]);
    // The resume data refers to the very image passed in, not to a copy, so later changes to that
    // image by the caller reach it too.
    EXPECT_EQ(rgb, CResumeManager.GetTextureResumeData(converted->getResumeID())->Image);
}

TEST_F(TextureManager, PlaceHolders)
{
    CCapturingLogger log;
    // Placeholders are made on the first request. The raw pointer is enough, because the manager
    // holds the texture.
    ITexture* cube = Manager->getPlaceHolder(CTextureManager::EPH_BIND_FAILED, ETT_CUBE_MAP);
    ASSERT_TRUE(cube);
    EXPECT_TRUE(log.messages().empty());
    EXPECT_EQ(std::string("vantry::texture-bind-failed-cube-map"), cube->getName().c_str());
    EXPECT_EQ(ETFT_NEAREST, cube->getMinFilter());
    EXPECT_EQ(ETFT_NEAREST, cube->getMagFilter());
    const u8* data = static_cast<const u8*>(cube->getData());
    for (u32 face = 0; face < 6; ++face) {
        // Asks the texture for the offset of each face, since faces are padded and do not follow
        // one another directly. Every face must carry the colour, or a cube map would show it on
        // some sides only.
        const u8* p = data + cube->getDataOffset(face, 0);
        EXPECT_EQ((std::vector<u8>{55, 215, 55, 255}), std::vector<u8>(p, p + 4)) << face;
    }
    EXPECT_EQ(cube, Manager->getPlaceHolder(CTextureManager::EPH_BIND_FAILED, ETT_CUBE_MAP));
    ITexture* missing = Manager->getPlaceHolder(CTextureManager::EPH_NOT_FOUND, ETT_2D);
    ASSERT_TRUE(missing);
    EXPECT_EQ(std::string("vantry::texture-not-found-2d"), missing->getName().c_str());

    // Kinds and types without a slot.
    EXPECT_FALSE(Manager->getPlaceHolder(CTextureManager::E_PLACE_HOLDER(2), ETT_2D));
    EXPECT_FALSE(Manager->getPlaceHolder(CTextureManager::EPH_NOT_FOUND, E_TEXTURE_TYPE(7)));

    // Held elsewhere: not removed and still the placeholder.
    intrusive_ptr<ITexture> held(missing);
    EXPECT_FALSE(Manager->removeTexture(missing));
    EXPECT_EQ(missing, Manager->getPlaceHolder(CTextureManager::EPH_NOT_FOUND, ETT_2D));
    held = nullptr;
    // Empties the slots but leaves the textures registered, which is why the cube map can still be
    // removed and the 2D one found again afterwards.
    Manager->clearPlaceHolders();
    EXPECT_TRUE(Manager->removeTexture(cube));
    // The forgotten one is found again under its name and not refilled.
    EXPECT_EQ(missing, Manager->getPlaceHolder(CTextureManager::EPH_NOT_FOUND, ETT_2D));
}

TEST_F(TextureManager, RenameKeepsTheIdAndRefusesTakenNames)
{
    intrusive_ptr<ITexture> a = Manager->addTexture(core::dimension2d<int>(2, 2), "a", EPF_L8, false);
    intrusive_ptr<ITexture> b = Manager->addTexture(core::dimension2d<int>(2, 2), "b", EPF_L8, false);
    const u16 id = a->getID();
    // A refused rename leaves the texture under its old name, so the next rename still starts from
    // "a".
    EXPECT_FALSE(Manager->renameTexture(a, "b"));
    EXPECT_TRUE(Manager->renameTexture(a, "c"));
    EXPECT_EQ(std::string("c"), a->getName().c_str());
    EXPECT_EQ(id, Manager->getId("c"));
    // 0xFFFF is the id for a name that is not registered.
    EXPECT_EQ(0xFFFF, Manager->getId("a"));
}

TEST_F(TextureManager, ReloadRunsInSlicesOfFive)
{
    // Starts from an empty manager, so the slices below count just the twelve textures added here.
    Manager->removeAll(false);
    std::vector<intrusive_ptr<CTestTexture>> textures;
    STextureDesc desc;
    desc.PixelFormat = EPF_L8;
    desc.Width = desc.Height = 1;
    for (int i = 0; i < 12; ++i) {
        // The names run from ta.tex to tl.tex, so order of registration and order of name are the
        // same and the slices hold the same textures either way.
        const std::string name = "t" + std::string(1, char('a' + i)) + ".tex";
        textures.push_back(makeTexture(name.c_str(), desc, Driver));
        Manager->addTexture(textures.back(), EPF_L8, nullptr);
    }
    int step = 0;
    // Step n loads the textures from 5n to 5n + 4. The call leaves step alone while textures
    // remain, so the caller has to advance it, and sets it to -1 once the end is reached. Twelve
    // textures need steps 0, 1 and 2, the last with two textures.
    Manager->loadAllTexture(step);
    EXPECT_EQ(0, step);
    EXPECT_EQ(1, textures[4]->LoadCalls);
    EXPECT_EQ(0, textures[5]->LoadCalls);
    step = 1;
    Manager->loadAllTexture(step);
    EXPECT_EQ(1, step);
    step = 2;
    Manager->loadAllTexture(step);
    EXPECT_EQ(-1, step);
    for (const intrusive_ptr<CTestTexture>& t : textures)
        EXPECT_EQ(1, t->LoadCalls);
    // A finished reload may be called again: step -1 loads nothing.
    step = -1;
    Manager->loadAllTexture(step);
    EXPECT_EQ(1, textures[0]->LoadCalls);

    // The name is given without its extension and still finds tb.tex.
    Manager->LoadTexture("tb");
    EXPECT_EQ(2, textures[1]->LoadCalls);
    EXPECT_EQ(12, Manager->unloadAllTexture());
    EXPECT_EQ(1, textures[11]->UnloadCalls);

    // Binds a single texture, so the counts show that clearing unbinds the bound one and leaves
    // its unbound neighbour alone.
    textures[3]->BindSucceeds = true;
    textures[3]->bind(false);
    Manager->clearDriverSpecificResources();
    EXPECT_EQ(1, textures[3]->UnbindCalls);
    EXPECT_EQ(0, textures[2]->UnbindCalls);

    for (const intrusive_ptr<CTestTexture>& t : textures)
        Manager->remove(t->getID(), true);
    // A step beyond the end, here with no textures left, also ends the reload instead of reading
    // past the list.
    step = 3;
    Manager->loadAllTexture(step);
    EXPECT_EQ(-1, step);
}

// --- Image utilities --------------------------------------------------------------------

TEST_F(TextureManager, ColourKeys)
{
    intrusive_ptr<ITexture> t =
        Manager->addTexture(core::dimension2d<int>(2, 1), "key32", EPF_A8R8G8B8, false);
    u8* p = static_cast<u8*>(t->map(EBMA_WRITE, ETCMF_POSITIVE_X, 0));
    const u8 texels[8] = {10, 255, 0, 255, 0, 1, 2, 3}; // a r g b: magenta, then another
    std::memcpy(p, texels, 8);
    t->unmap();
    // The colour is given as red, green, blue, alpha, so this is magenta. The alpha of the texel,
    // 10 here, plays no part in the comparison: a match is cleared to zero in all four bytes, and
    // a texel that does not match becomes opaque.
    Manager->makeColorKeyTexture(t, SColor(255, 0, 255, 0));
    const u8 expected[8] = {0, 0, 0, 0, 255, 1, 2, 3};
    EXPECT_EQ(0, std::memcmp(expected, t->getData(), 8));

    intrusive_ptr<ITexture> t16 =
        Manager->addTexture(core::dimension2d<int>(3, 1), "key16", EPF_A1R5G5B5, false);
    u16* w = static_cast<u16*>(t16->map(EBMA_WRITE, ETCMF_POSITIVE_X, 0));
    // Five bits each for red, green and blue below the alpha bit: 31 << 10 plus 31 is 0x7C1F.
    w[0] = 0x7C1F; // magenta without alpha
    w[1] = 0x0001;
    w[2] = 0x7C1F;
    t16->unmap();
    // Colours that differ in their three lowest bits count as the key.
    Manager->makeColorKeyTexture(t16, SColor(250, 3, 251, 0));
    const u16* r = static_cast<const u16*>(t16->getData());
    EXPECT_EQ(0, r[0]);
    // A texel that is not the key gets the alpha bit: 0x0001 becomes 0x8001.
    EXPECT_EQ(0x8001, r[1]);

    // The key from a texel, and positions outside the texture.
    w = static_cast<u16*>(t16->map(EBMA_WRITE, ETCMF_POSITIVE_X, 0));
    w[0] = 0x1234;
    w[1] = 0x1234;
    w[2] = 0x0042;
    t16->unmap();
    // Takes the key from the second texel, 0x1234, which clears the first two and leaves 0x0042
    // with its alpha bit set.
    Manager->makeColorKeyTexture(t16, core::position2d<int>(1, 0));
    EXPECT_EQ(0, r[0]);
    EXPECT_EQ(0x8042, r[2]);
    CCapturingLogger log;
    // The width is 3, so x = 3 is the first column outside. The call reports an error and changes
    // nothing.
    Manager->makeColorKeyTexture(t16, core::position2d<int>(3, 0));
    EXPECT_EQ(ELL_ERROR, log.messages().at(0).Level);
    EXPECT_EQ(0x8042, r[2]);

    intrusive_ptr<ITexture> other =
        Manager->addTexture(core::dimension2d<int>(1, 1), "rgba", EPF_R8G8B8A8, false);
    log.clear();
    Manager->makeColorKeyTexture(other, SColor(0, 0, 0, 0));
    EXPECT_EQ("Error: Unsupported texture color format for making color key channel.", log.only());
}

TEST_F(TextureManager, NormalMapOfAFlatHeightMap)
{
    intrusive_ptr<ITexture> t =
        Manager->addTexture(core::dimension2d<int>(4, 2), "n32", EPF_A8R8G8B8, false);
    u8* p = static_cast<u8*>(t->map(EBMA_WRITE, ETCMF_POSITIVE_X, 0));
    for (int i = 0; i < 8; ++i) {
        const u8 texel[4] = {0, 0, 90, 0}; // green is the height
        std::memcpy(p + 4 * i, texel, 4);
    }
    t->unmap();
    Manager->makeNormalMapTexture(t, 1.0f);
    const u8* d = static_cast<const u8*>(t->getData());
    // Equal heights give no slope, so red and green stay at the middle value 127. The height of 90
    // moves from green to alpha.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ((std::vector<u8>{90, 127, 127, 0}), std::vector<u8>(d + 4 * i, d + 4 * i + 4)) << i;

    intrusive_ptr<ITexture> t16 =
        Manager->addTexture(core::dimension2d<int>(2, 2), "n16", EPF_A1R5G5B5, false);
    u16* w = static_cast<u16*>(t16->map(EBMA_WRITE, ETCMF_POSITIVE_X, 0));
    w[0] = w[1] = w[2] = w[3] = 0x1234;
    t16->unmap();
    Manager->makeNormalMapTexture(t16, 2.0f);
    // The middle of five bits is 15, for red and green, and the alpha bit is set: 0xBDE0. With no
    // slope the factor of 2 has no effect.
    const u16 expected = u16(0x8000 | (15 << 10) | (15 << 5) | 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(expected, static_cast<const u16*>(t16->getData())[i]) << i;
}

TEST_F(TextureManager, NormalMapWrapsAtTheEdges)
{
    // One raised texel in the first column: the last column sees it as its right neighbour.
    intrusive_ptr<ITexture> t =
        Manager->addTexture(core::dimension2d<int>(4, 1), "wrap", EPF_A8R8G8B8, false);
    u8* p = static_cast<u8*>(t->map(EBMA_WRITE, ETCMF_POSITIVE_X, 0));
    std::memset(p, 0, 16);
    // Byte 2 is the green, and so the height, of the first texel.
    p[2] = 200;
    t->unmap();
    Manager->makeNormalMapTexture(t, 255.0f);
    const u8* d = static_cast<const u8*>(t->getData());
    // Column 3: left 0, right 200: the normal leans towards +x (red above 127); column 2 is
    // flat in x.
    EXPECT_GT(d[12 + 1], 127);
    EXPECT_EQ(127, d[8 + 1]);
    EXPECT_LT(d[4 + 1], 127);
}

TEST_F(TextureManager, ImagesFromFilesAndWriters)
{
    CCapturingLogger log;
    EXPECT_FALSE(Manager->createImageFromFile("nowhere.png"));
    EXPECT_EQ("Could not open file of image", log.only());
    EXPECT_EQ(ELL_WARNING, log.messages()[0].Level);

    writeFile("img.png", pngBytes(3, 2));
    intrusive_ptr<CImage> image = Manager->createImageFromFile("img.png");
    ASSERT_TRUE(image);
    EXPECT_EQ(3, image->getSize().Width);
    // Making an image registers no texture, so the manager stays empty.
    EXPECT_EQ(0u, Manager->size());

    // Fails for lack of a writer: nothing accepts .raw until the test writer is added.
    EXPECT_FALSE(Manager->writeImageToFile(image, "out.raw", 5));
    intrusive_ptr<CTestWriter> writer(new CTestWriter(), false);
    Manager->addExternalImageWriter(writer.get());
    // The added writer is asked for the extension first and declines .bmp.
    EXPECT_FALSE(Manager->writeImageToFile(image, "out.bmp", 5));
    EXPECT_TRUE(Manager->writeImageToFile(image, "out.raw", 5));
    EXPECT_EQ(5u, writer->LastParam);
}

// --- Texture references as text ------------------------------------------------------------

TEST_F(TextureManager, ReferencesAsText)
{
    writeFile("wall.png", pngBytes(2, 2));
    intrusive_ptr<ITexture> wall = Manager->getTexture("wall.png", "wall");
    ASSERT_TRUE(wall);
    // The text is the file name, a semicolon and the registered name. A texture without a file has
    // <null> in the first place.
    EXPECT_EQ(std::string("wall.png;wall"), io::toString(wall, Driver).c_str());
    intrusive_ptr<ITexture> made =
        Manager->addTexture(core::dimension2d<int>(1, 1), "made", EPF_L8, false);
    EXPECT_EQ(std::string("<null>;made"), io::toString(made, Driver).c_str());
    EXPECT_EQ(std::string(""), io::toString(wall, nullptr).c_str());
    EXPECT_EQ(std::string(""), io::toString(nullptr, Driver).c_str());

    // A registered name settles the lookup, so the file part may be wrong. This is also what lets
    // the <null> text of the next line find its texture.
    EXPECT_EQ(wall, io::fromString("anything;wall", Driver));
    EXPECT_EQ(made, io::fromString(io::toString(made, Driver), Driver));
    EXPECT_FALSE(io::fromString("", Driver));
    EXPECT_FALSE(io::fromString("wall.png;wall", nullptr));
    // Without ";" the whole text is both the file and the name.
    intrusive_ptr<ITexture> byFile = io::fromString("wall.png", Driver);
    ASSERT_TRUE(byFile);
    EXPECT_EQ(std::string("wall.png"), byFile->getName().c_str());
    EXPECT_NE(wall, byFile);
    // Neither the name is registered nor the file present, so the result is null.
    EXPECT_FALSE(io::fromString("gone.png;gone", Driver));
}

// --- Uploads: options and driver features ---------------------------------------------------

namespace {

// A driver whose textures upload successfully and map their client copy when bound.
class CUploadingDriver : public test::CRecordingDriver
{
public:
    explicit CUploadingDriver(IDevice* device) : CRecordingDriver(device) {}
    intrusive_ptr<ITexture> createTextureImpl(const char* name, const STextureDesc& desc) override
    {
        intrusive_ptr<CTestTexture> t = makeTexture(name, desc, this);
        t->BindSucceeds = true;
        t->MapImplGivesClientData = true;
        // Kept without a reference: an entry is valid only as long as the texture lives elsewhere,
        // normally in the manager.
        Created.push_back(t.get());
        return t;
    }
    std::vector<CTestTexture*> Created;
};

class TextureUploads : public TextureManager
{
protected:
    void SetUp() override
    {
        // The base comes first, because the second driver needs the device it creates. That driver
        // has a texture manager of its own, separate from Manager.
        TextureManager::SetUp();
        Uploading = new CUploadingDriver(Device);
        Uploading->setFeature(EVDF_TEXTURE_NSQUARE, true);
        Uploading->setFeature(EVDF_TEXTURE_NPOT, true);
        Uploads = Uploading->getTextureManager();
        writeFile("chain.pvr", pvrL8(4, true));
    }
    void TearDown() override
    {
        // Dropped before the base releases the device it was built on.
        Uploading->drop();
        TextureManager::TearDown();
    }
    CTestTexture* load(const char* key)
    {
        intrusive_ptr<ITexture> t = Uploads->getTexture("chain.pvr", key);
        // The pointer outlives the local reference because the manager keeps the texture
        // registered. The cast holds since this driver's createTextureImpl makes nothing but
        // CTestTexture.
        return t ? static_cast<CTestTexture*>(t.get()) : nullptr;
    }

    CUploadingDriver* Uploading = nullptr;
    CTextureManager* Uploads = nullptr;
};

} // namespace

TEST_F(TextureUploads, OptionsDecideLevelsAndClientCopies)
{
    struct SCase
    {
        u32 Options;
        bool KeptData;    // the client copy survives the upload
        bool LevelZero;   // the texture holds level 0 and generates the rest
    };
    // Read as bits: 0x01 keeps the client copy, 0x02 uploads at creation, and 0x40 takes the
    // levels from the file. Without 0x02 the copy stays in any case, as nothing has been uploaded
    // that could replace it.
    const SCase cases[] = {
        {0x42, false, false}, // the default keeps the file's levels
        {0x43, true, false},
        {0x03, true, true},
        {0x01, true, true}, // no upload at creation: nothing binds
    };
    int k = 0;
    for (const SCase& c : cases) {
        Uploads->Options = c.Options;
        // A new key per case, because the same name would return the texture made under the
        // previous options.
        const std::string key = "k" + std::to_string(k++);
        CTestTexture* t = load(key.c_str());
        ASSERT_TRUE(t) << c.Options;
        EXPECT_EQ(3, t->getMipmapLevelCount()) << c.Options; // the driver's mipmap option
        EXPECT_EQ(c.LevelZero, t->hasOnlyClientLevel0()) << c.Options;
        EXPECT_EQ(c.KeptData, t->getData() != nullptr) << c.Options;
        EXPECT_EQ((c.Options & 0x02) ? 1 : 0, t->BindCalls) << c.Options;
    }
}

TEST_F(TextureUploads, EarlyBindMapsThroughTheDriverAndRestoresTheCommitOption)
{
    Uploading->setFeature(E_VIDEO_DRIVER_FEATURE(13), true);
    // Set beforehand so that the last check can tell whether the option has its old value again
    // after the load.
    Uploading->setOption(EDO_FORCE_COMMIT_TEXTURES, true);
    CTestTexture* t = load(nullptr);
    ASSERT_TRUE(t);
    // Bound before its data, filled through the driver's mapping, uploaded again at the end.
    EXPECT_EQ(2, t->BindCalls);
    EXPECT_EQ(1, t->MapImplCalls);
    // The final upload was told to release the client copy, which agrees with the missing data on
    // the next line.
    EXPECT_TRUE(t->LastRelease);
    EXPECT_FALSE(t->getData());
    EXPECT_TRUE(Uploading->getOption(EDO_FORCE_COMMIT_TEXTURES));
}

TEST_F(TextureUploads, AdoptedImageMemoryIsDroppedByTheUpload)
{
    intrusive_ptr<CImage> image = rgbaImage(4, 4);
    CCapturingLogger log;
    intrusive_ptr<ITexture> t = Uploads->addTexture("adopt", image, false, ETL_LINEAR);
    ASSERT_TRUE(t);
    EXPECT_TRUE(t->isBound());
    // Without a client copy the texture no longer refers to the image's pixels, so the image may
    // go.
    EXPECT_FALSE(t->getData());
    EXPECT_TRUE(log.messages().empty());

    // A layout override with mip levels in the image is ignored with its message.
    intrusive_ptr<CImage> levels(new CImage(EPF_R8G8B8A8, core::dimension2d<int>(4, 4), true));
    log.clear();
    EXPECT_TRUE(Uploads->addTexture("levels", levels, false, ETL_LINEAR_UNIFORM_PITCH));
    // The levels are laid out anew, which is reported too.
    ASSERT_EQ(2u, log.messages().size());
    EXPECT_EQ("adding texture levels: ignoring layout override Linear Uniform Pitch (not "
              "supported when creating textures from images with mipmaps)",
              log.messages()[0].Text);
    EXPECT_EQ("adding texture levels: repacking", log.messages()[1].Text);
}

TEST_F(TextureManager, OpenFilesUsageOptionsAndReplacedPlaceHolders)
{
    // An open file is registered under its own name, or under a key.
    ImageBytes png = pngBytes(2, 2);
    intrusive_ptr<io::IReadFile> file(
        new io::CMemoryReadFile(png.data(), long(png.size()), "open.png", false), false);
    intrusive_ptr<ITexture> t = Manager->getTexture(file.get(), nullptr, false);
    ASSERT_TRUE(t);
    EXPECT_EQ(std::string("open.png"), t->getName().c_str());
    // The file has been read already; the second call succeeds by finding the registered name.
    EXPECT_EQ(t, Manager->getTexture(file.get(), nullptr, false));
    // The cast picks the overload for files, as a plain nullptr would fit a name as well.
    EXPECT_FALSE(Manager->getTexture(static_cast<io::IReadFile*>(nullptr), "k", false));

    struct SCase { u32 Options; E_BUFFER_USAGE Usage; };
    // 0x10 asks for dynamic and 0x20 for system usage; with both set, as in 0x72, system wins.
    const SCase cases[] = {{0x42, EBU_STATIC}, {0x52, EBU_DYNAMIC}, {0x62, EBU_SYSTEM},
                           {0x72, EBU_SYSTEM}};
    for (const SCase& c : cases) {
        Manager->Options = c.Options;
        // False allows a new name for each round, so every case creates a texture under its own
        // options instead of getting the first one back.
        intrusive_ptr<ITexture> u =
            Manager->addTexture(core::dimension2d<int>(1, 1), "usage", EPF_L8, false);
        ASSERT_TRUE(u);
        EXPECT_EQ(c.Usage, u->getUsage()) << c.Options;
    }

    // A placeholder set by the caller replaces the made one, which goes when nobody holds it.
    ITexture* made = Manager->getPlaceHolder(CTextureManager::EPH_NOT_FOUND, ETT_2D);
    ASSERT_TRUE(made);
    // Copied while the texture exists, since setPlaceHolder may destroy it and its name with it.
    const core::stringc madeName = made->getName();
    intrusive_ptr<ITexture> own =
        Manager->addTexture(core::dimension2d<int>(1, 1), "own", EPF_L8, false);
    // The type 255 names no slot. The texture itself is 2D, and the next line finds it in the 2D
    // slot.
    Manager->setPlaceHolder(CTextureManager::EPH_NOT_FOUND, own, E_TEXTURE_TYPE(255));
    EXPECT_EQ(own.get(), Manager->getPlaceHolder(CTextureManager::EPH_NOT_FOUND, ETT_2D));
    EXPECT_EQ(0xFFFF, Manager->getId(madeName.c_str()));
}
