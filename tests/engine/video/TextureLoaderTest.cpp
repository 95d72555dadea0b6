// The PVR, DDS and ATC loaders and the shared texture data loading: headers to descriptions,
// the four ways of filling a texture (counted in reads), conversions, mip skipping, images,
// and files whose sizes do not add up.
#include "engine/video/IImageLoader.h"

#include "tests/support/CapturingLogger.h"
#include "tests/engine/video/TextureTestSupport.h"
#include "tools/imagefiles/TextureFileWriters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace vantry;
using namespace vantry::video;
using ov::tools::countingBytes;
using ov::tools::ImageBytes;
using vantry::test::CCapturingLogger;
using vantry::test::CCountingReadFile;
using vantry::test::CTestTexture;
using vantry::test::makeTexture;

namespace {

// A loader is passed around as its factory function, so the same helpers can drive the PVR, DDS
// and ATC loaders without knowing a concrete class.
typedef IImageLoader* (*LoaderFactory)();

// Owns one freshly made loader for the length of a test body. Passing false makes the pointer take
// over the reference that came with the factory's result; adding another one would keep the loader
// alive after the struct is gone.
struct SLoader
{
    explicit SLoader(LoaderFactory factory) : Loader(factory(), false) {}
    intrusive_ptr<IImageLoader> Loader;
};

// Returns the concrete file type and not the reading interface, because tests look at its Reads
// counter. As in SLoader, the pointer takes over the first reference.
intrusive_ptr<CCountingReadFile> makeFile(const ImageBytes& bytes, const char* name)
{
    return intrusive_ptr<CCountingReadFile>(new CCountingReadFile(bytes, name), false);
}

// Header, then a texture made from the description, then the data: the texture manager's order.
struct SLoadedTexture
{
    // Results of the two loading steps. After a refused header Data stays false and Texture stays
    // null, so a test has to assert one of the flags before it touches Texture.
    bool Header = false;
    bool Data = false;
    STextureDesc Desc;
    intrusive_ptr<CTestTexture> Texture;
    // Reads made by loadTextureData alone; those of the header step before it are subtracted.
    int DataReads = 0;
};

// Runs both steps on one file object and does not seek in between, so the data step has to cope
// with the position the header step left behind. A refused header ends the run early, as there is
// then no description to build a texture from.
SLoadedTexture loadTexture(LoaderFactory factory, const ImageBytes& bytes,
                           const char* name = "tex.bin")
{
    SLoader l(factory);
    intrusive_ptr<CCountingReadFile> file = makeFile(bytes, name);
    SLoadedTexture out;
    out.Desc.PixelFormat = EPF_A8R8G8B8;
    out.Header = l.Loader->loadTextureHeader(file.get(), out.Desc);
    if (!out.Header)
        return out;
    out.Texture = makeTexture(name, out.Desc);
    const int before = file->Reads;
    out.Data = l.Loader->loadTextureData(file.get(), out.Texture, out.Desc);
    out.DataReads = file->Reads - before;
    return out;
}

// Copies size bytes from offset on: slice(b, 12, 8) gives bytes 12 to 19. Nothing checks the
// range, so offset + size must not exceed b.size(), or the iterators run past the end.
ImageBytes slice(const ImageBytes& b, std::size_t offset, std::size_t size)
{
    return ImageBytes(b.begin() + long(offset), b.begin() + long(offset + size));
}

// Builds a PVR description with R8G8B8A8 pixels whose flags, level count, surface count and data
// size agree, so that a test can spoil one of them and know what caused the refusal. The cube map
// flag 0x1000 is set for exactly six faces. Asking for mips gives the complete chain down to 1 x
// 1.
ov::tools::SPVRFile pvrRGBA(u32 w, u32 h, bool mips, u32 faces = 1)
{
    ov::tools::SPVRFile f;
    f.Width = w;
    f.Height = h;
    f.Flags = 0x12 | (mips ? 0x100 : 0) | (faces == 6 ? 0x1000 : 0);
    u32 levels = 1;
    if (mips) {
        // Halves the longer side until it reaches 1: 8 goes to 4, 2 and 1, which makes four levels
        // with the first.
        u32 m = std::max(w, h);
        while (m > 1) {
            m >>= 1;
            ++levels;
        }
    }
    // The PVR field counts the levels below level 0, so a 4 x 4 chain of three levels is written
    // as 2.
    f.MipMapCount = levels - 1;
    f.SurfaceCount = faces;
    // Each face carries its whole chain and the faces follow one another without padding. A 2 x 2
    // cube map has 16 + 4 = 20 bytes per face and 120 in all.
    f.Data = countingBytes(faces * pixel_format::computeSizeInBytes(EPF_R8G8B8A8, w, h,
                                                                     u8(levels), false));
    return f;
}

} // namespace

// --- PVR ------------------------------------------------------------------------------------

TEST(ImageLoaderPVR, PixelTypesAndFlagsGiveTheTextureDescription)
{
    // Type is the low byte of the PVR flags and Flags the bits above it. For types 0x0C and 0x20
    // the bit 0x8000 alone decides between the RGB and the RGBA variant, while 0x22 and 0x24 give
    // an RGBA format without it.
    struct SCase { u32 Type; u32 Flags; E_PIXEL_FORMAT Format; };
    const SCase cases[] = {
        {0x00, 0, EPF_A4R4G4B4},
        {0x05, 0, EPF_B8G8R8A8},
        {0x0C, 0, EPF_COMPRESSED_RGB_PVRTC_2BPP},
        {0x0C, 0x8000, EPF_COMPRESSED_RGBA_PVRTC_2BPP},
        {0x19, 0x8000, EPF_COMPRESSED_RGBA_PVRTC_4BPP},
        {0x19, 0x8200, EPF_COMPRESSED_RGBA_PVRTC_4BPP}, // twiddled compressed data is fine
        {0x20, 0, EPF_COMPRESSED_RGB_S3TC_DXT1},
        {0x20, 0x8000, EPF_COMPRESSED_RGBA_S3TC_DXT1},
        {0x22, 0, EPF_COMPRESSED_RGBA_S3TC_DXT3},
        {0x24, 0, EPF_COMPRESSED_RGBA_S3TC_DXT5},
        {0x2A, 0, EPF_A2B10G10R10},
        {0x3B, 0, EPF_L16},
        {0x56, 0, EPF_RGBA16F},
    };
    for (const SCase& c : cases) {
        ov::tools::SPVRFile f;
        f.Width = f.Height = 8;
        f.Flags = c.Type | c.Flags;
        const E_PIXEL_FORMAT format = c.Format;
        // The size has to be exact even though the pixels do not matter, because the header step
        // compares the file size with the header. For DXT1 an 8 x 8 level is four blocks of 8
        // bytes, so 32.
        f.Data = ImageBytes(pixel_format::computeSizeInBytes(format, 8, 8), 0);
        SLoader l(createImageLoaderPVR);
        intrusive_ptr<CCountingReadFile> file = makeFile(ov::tools::writePVR(f), "a.pvr");
        STextureDesc desc;
        ASSERT_TRUE(l.Loader->loadTextureHeader(file.get(), desc)) << c.Type;
        EXPECT_EQ(u32(c.Format), desc.PixelFormat) << c.Type;
        EXPECT_EQ(8u, desc.Width);
        EXPECT_EQ(u32(ETT_2D), desc.Type);
        EXPECT_FALSE(desc.HasMipmaps);
    }
}

// Covers the surface count in both its meanings: six surfaces of a cube map are faces and leave
// Depth at 1, three surfaces of a volume become its depth.
TEST(ImageLoaderPVR, CubeMapsVolumesAndTheWrapper)
{
    ov::tools::SPVRFile cube = pvrRGBA(4, 4, true, 6);
    cube.Wrapped = true;
    SLoader l(createImageLoaderPVR);
    // The wrapper is recognised by content whatever the name says.
    intrusive_ptr<CCountingReadFile> file = makeFile(ov::tools::writePVR(cube), "cube.dat");
    EXPECT_TRUE(l.Loader->isALoadableFileFormat(file.get()));
    // The content check has to leave the file at its start, since the header is read next from the
    // same object.
    EXPECT_EQ(0, file->getPos());
    STextureDesc desc;
    ASSERT_TRUE(l.Loader->loadTextureHeader(file.get(), desc));
    EXPECT_EQ(u32(ETT_CUBE_MAP), desc.Type);
    EXPECT_TRUE(desc.HasMipmaps);
    EXPECT_EQ(1u, desc.Depth);

    ov::tools::SPVRFile volume;
    volume.Width = volume.Height = 2;
    volume.Flags = 0x12 | 0x4000;
    volume.SurfaceCount = 3;
    // Three slices of 2 x 2 texels with 4 bytes each, 48 bytes in all.
    volume.Data = ImageBytes(2 * 2 * 4 * 3, 0);
    file = makeFile(ov::tools::writePVR(volume), "v.pvr");
    // The description still holds the cube map's values here, so this also shows that Type and
    // Depth are overwritten and not just filled in when empty.
    ASSERT_TRUE(l.Loader->loadTextureHeader(file.get(), desc));
    EXPECT_EQ(u32(ETT_3D), desc.Type);
    EXPECT_EQ(3u, desc.Depth);

    // The extension may stand in the middle of the name, and the comparison is case-sensitive.
    EXPECT_TRUE(l.Loader->isALoadableFileExtension("a/b.pvr.old"));
    EXPECT_TRUE(l.Loader->isALoadableFileExtension("x.btex"));
    EXPECT_FALSE(l.Loader->isALoadableFileExtension("x.PVR"));
}

// Starts each case from the same valid 8 x 8 file with four levels and spoils one thing, so the
// message can be put down to that change. Refusals must leave exactly the expected text in the
// log, or nothing for the silent ones.
TEST(ImageLoaderPVR, BadHeadersAreRefusedWithTheirMessages)
{
    struct SCase
    {
        const char* Name;
        // Changes the description before it is written, or fills the second argument with bytes
        // that are appended to the finished file. Appended bytes are not announced by the header,
        // which is how the file gets too long for it.
        void (*Spoil)(ov::tools::SPVRFile&, ImageBytes&);
        const char* Message; // "" for a silent refusal
    };
    const SCase cases[] = {
        {"chain one short",
         [](ov::tools::SPVRFile& f, ImageBytes&) { f.MipMapCount = 1; },
         "loading bad.pvr: incomplete mipmap chain not supported"},
        {"cube of five surfaces",
         [](ov::tools::SPVRFile& f, ImageBytes&) {
             f.Flags |= 0x1000;
             // Five surfaces contradict the cube map flag, which calls for six.
             f.SurfaceCount = 5;
         },
         ""},
        {"header size", [](ov::tools::SPVRFile& f, ImageBytes&) { f.HeaderSize = 44; }, ""},
        {"tag", [](ov::tools::SPVRFile& f, ImageBytes&) { f.Tag[3] = '?'; }, ""},
        {"mip-mapped without levels",
         [](ov::tools::SPVRFile& f, ImageBytes&) { f.MipMapCount = 0; }, ""},
        {"a byte too many", [](ov::tools::SPVRFile&, ImageBytes& b) { b.push_back(0); },
         "loading bad.pvr: file size mismatches header info"},
        {"unknown pixel type",
         [](ov::tools::SPVRFile& f, ImageBytes&) { f.Flags = (f.Flags & ~0xFFu) | 0x7F; },
         "loading bad.pvr: pixel format 7f02u not supported"},
        {"twiddled plain pixels",
         [](ov::tools::SPVRFile& f, ImageBytes&) { f.Flags |= 0x200; },
         "loading bad.pvr: twiddled format not supported"},
        // The data size matches the file but not the chain of the announced size.
        {"data smaller than the chain",
         [](ov::tools::SPVRFile& f, ImageBytes&) {
             // The full chain is 256 + 64 + 16 + 4 = 340 bytes. Taking 4 away drops the 1 x 1
             // level, and the written header announces the remaining 336.
             f.Data.resize(f.Data.size() - 4);
         },
         "loading bad.pvr: file size mismatches header info"},
        {"huge size",
         [](ov::tools::SPVRFile& f, ImageBytes&) {
             f.Width = f.Height = 65536;
             // 65536 halves sixteen times down to 1, so the chain counts as complete and the
             // refusal comes from the size, not from the mipmap check.
             f.MipMapCount = 16;
         },
         "loading bad.pvr: texture size 65536x65536x1 not supported"},
    };
    for (const SCase& c : cases) {
        ov::tools::SPVRFile f = pvrRGBA(8, 8, true);
        ImageBytes extra;
        c.Spoil(f, extra);
        ImageBytes bytes = ov::tools::writePVR(f);
        bytes.insert(bytes.end(), extra.begin(), extra.end());
        CCapturingLogger log;
        SLoader l(createImageLoaderPVR);
        intrusive_ptr<CCountingReadFile> file = makeFile(bytes, "bad.pvr");
        STextureDesc desc;
        EXPECT_FALSE(l.Loader->loadTextureHeader(file.get(), desc)) << c.Name;
        // With no message captured, only() compares equal to the empty string, so the silent cases
        // also prove that nothing was logged.
        EXPECT_EQ(std::string(c.Message), log.only()) << c.Name;
    }
}

TEST(TextureDataLoading, MatchingFileIsReadWithOneCall)
{
    const ov::tools::SPVRFile f = pvrRGBA(4, 4, true);
    const SLoadedTexture t = loadTexture(createImageLoaderPVR, ov::tools::writePVR(f));
    ASSERT_TRUE(t.Data);
    // Two reads for the header, one for all 84 bytes of the chain.
    EXPECT_EQ(3, t.DataReads);
    // A 4 x 4 chain is 64 + 16 + 4 = 84 bytes, laid out alike in the file and in the texture,
    // which is what allows a single read.
    EXPECT_EQ(84u, t.Texture->getSizeInBytes());
    EXPECT_EQ(f.Data, t.Texture->bytes(0, 84));
    EXPECT_EQ(0, t.Texture->getStateFlags() & 0x40); // unmapped again
    // The last of the three levels is marked as changed too, not just level 0.
    EXPECT_TRUE(t.Texture->isLevelDirty(0, 2));
}

TEST(TextureDataLoading, CubeFacesGoToTheirAlignedPlaces)
{
    // One face's chain is 20 bytes; the texture keeps its faces 128 bytes apart.
    const ov::tools::SPVRFile f = pvrRGBA(2, 2, true, 6);
    const SLoadedTexture t = loadTexture(createImageLoaderPVR, ov::tools::writePVR(f));
    ASSERT_TRUE(t.Data);
    // Two reads for the header and one per face: the gaps between the faces in the texture rule
    // out one read for everything.
    EXPECT_EQ(2 + 6, t.DataReads);
    // The last face is not padded, so the size is five strides of 128 bytes plus one bare chain of
    // 20.
    EXPECT_EQ(20u + 128u * 5u, t.Texture->getSizeInBytes());
    for (u32 face = 0; face < 6; ++face)
        EXPECT_EQ(slice(f.Data, face * 20, 20), t.Texture->bytes(face * 128, 20)) << face;
}

TEST(TextureDataLoading, LevelZeroOnlyCubeMapSkipsEachFaceChain)
{
    // The texture keeps level 0 of each face (the manager's choice when the source levels are
    // not kept): each face must come from its own place in the file, not from the level
    // bytes of the previous face.
    const ov::tools::SPVRFile f = pvrRGBA(2, 2, true, 6);
    SLoader l(createImageLoaderPVR);
    intrusive_ptr<CCountingReadFile> file = makeFile(ov::tools::writePVR(f), "c.pvr");
    STextureDesc desc;
    ASSERT_TRUE(l.Loader->loadTextureHeader(file.get(), desc));
    intrusive_ptr<CTestTexture> texture = makeTexture("c.pvr", desc);
    // Brings the texture into the state the next line checks: client memory for level 0 alone,
    // although its description has mipmaps.
    texture->setData(nullptr, true, true);
    ASSERT_TRUE(texture->hasOnlyClientLevel0());
    ASSERT_TRUE(l.Loader->loadTextureData(file.get(), texture, desc));
    // In this state the faces lie 16 bytes apart in memory, without the 128 byte alignment, while
    // in the file they stay 20 apart. The loader has to step over the 4 bytes of level 1 after
    // each face.
    for (u32 face = 0; face < 6; ++face)
        EXPECT_EQ(slice(f.Data, face * 20, 16), texture->bytes(face * 16, 16)) << face;
}

TEST(TextureDataLoading, SuperfluousLevelsAreSkippedWithOneWarning)
{
    const ov::tools::SPVRFile f = pvrRGBA(2, 2, true, 6);
    SLoader l(createImageLoaderPVR);
    intrusive_ptr<CCountingReadFile> file = makeFile(ov::tools::writePVR(f), "s.pvr");
    STextureDesc desc;
    ASSERT_TRUE(l.Loader->loadTextureHeader(file.get(), desc));
    // Only the texture gives up its mipmaps. The loader still gets the file's own description, and
    // the difference between the two is what it has to notice.
    STextureDesc oneLevel = desc;
    oneLevel.HasMipmaps = false;
    intrusive_ptr<CTestTexture> texture = makeTexture("s.pvr", oneLevel);
    // Capturing starts after the header step, so the single message belongs to the data step: one
    // warning for the file and not one per face.
    CCapturingLogger log;
    ASSERT_TRUE(l.Loader->loadTextureData(file.get(), texture, desc));
    EXPECT_EQ("loading s.pvr: superfluous texture data (texture file has mipmaps but texture "
              "requests none)",
              log.only());
    EXPECT_EQ(ELL_WARNING, log.messages()[0].Level);
    // A texture made without mipmaps keeps the 128 byte face alignment, unlike the level-zero-only
    // state in the test before.
    for (u32 face = 0; face < 6; ++face)
        EXPECT_EQ(slice(f.Data, face * 20, 16), texture->bytes(face * 128, 16)) << face;
}

TEST(TextureDataLoading, OtherBitsPerPixelGoThroughOneConversionPerLevel)
{
    // R8G8B8 file data into an A8R8G8B8 texture: alpha comes out opaque.
    ov::tools::SPVRFile f;
    f.Width = f.Height = 2;
    // Type 0x15 is R8G8B8 and 0x100 announces mipmaps; one level below level 0 makes two levels.
    f.Flags = 0x15 | 0x100;
    f.MipMapCount = 1;
    // Twelve bytes for the four texels of level 0, then three for the 1 x 1 level. The jump from
    // 12 to 20 makes the start of the second level visible in the result.
    f.Data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20, 21, 22};
    SLoader l(createImageLoaderPVR);
    intrusive_ptr<CCountingReadFile> file = makeFile(ov::tools::writePVR(f), "c.pvr");
    STextureDesc desc;
    ASSERT_TRUE(l.Loader->loadTextureHeader(file.get(), desc));
    ASSERT_EQ(u32(EPF_R8G8B8), desc.PixelFormat);
    // The formats must differ between the texture and the description handed to the loader: the
    // loader converts from desc.PixelFormat to the format of the texture.
    STextureDesc texDesc = desc;
    texDesc.PixelFormat = EPF_A8R8G8B8;
    intrusive_ptr<CTestTexture> texture = makeTexture("c.pvr", texDesc);
    ASSERT_TRUE(l.Loader->loadTextureData(file.get(), texture, desc));
    // In memory the texel order is alpha, red, green, blue, so 1 2 3 becomes 255 1 2 3. Five
    // texels of 4 bytes give 20 bytes over both levels.
    const std::vector<u8> expected = {255, 1, 2,  3,  255, 4,  5,  6,  255, 7,
                                      8,   9, 255, 10, 11, 12, 255, 20, 21, 22};
    EXPECT_EQ(expected, texture->bytes(0, 20));
}

// The header has to come from the complete file, because a shortened one is already refused there
// for its size. The file is then swapped for one that lacks its last 10 bytes, so 74 of the 84
// data bytes remain and the failure happens in the data step.
TEST(TextureDataLoading, ShortDataIsAReadError)
{
    ov::tools::SPVRFile f = pvrRGBA(4, 4, true);
    ImageBytes bytes = ov::tools::writePVR(f);
    SLoader l(createImageLoaderPVR);
    intrusive_ptr<CCountingReadFile> file = makeFile(bytes, "short.pvr");
    STextureDesc desc;
    ASSERT_TRUE(l.Loader->loadTextureHeader(file.get(), desc));
    intrusive_ptr<CTestTexture> texture = makeTexture("short.pvr", desc);
    bytes.resize(bytes.size() - 10);
    file = makeFile(bytes, "short.pvr");
    CCapturingLogger log;
    EXPECT_FALSE(l.Loader->loadTextureData(file.get(), texture, desc));
    EXPECT_EQ("loading short.pvr: read error", log.only());
    // The texture must be unmapped on the error path as well.
    EXPECT_EQ(0, texture->getStateFlags() & 0x40);
}

TEST(TextureDataLoading, SkippedLevelsComeFromTheUnreducedChain)
{
    // 8 x 8 with two levels skipped: a 2 x 2 texture filled from the file's last two levels.
    const ov::tools::SPVRFile f = pvrRGBA(8, 8, true);
    SLoader l(createImageLoaderPVR);
    intrusive_ptr<CCountingReadFile> file = makeFile(ov::tools::writePVR(f), "m.pvr");
    STextureDesc desc;
    ASSERT_TRUE(l.Loader->loadTextureHeader(file.get(), desc));
    // The caller reduces the size itself: 8 halved twice is 2. SkipLevels then lets the loader
    // work out the unreduced size, which it needs to find the data in the file.
    desc.SkipLevels = 2;
    desc.Width = desc.Height = 2;
    intrusive_ptr<CTestTexture> texture = makeTexture("m.pvr", desc);
    ASSERT_EQ(2, texture->getMipmapLevelCount());
    ASSERT_TRUE(l.Loader->loadTextureData(file.get(), texture, desc));
    // The skipped levels take 256 and 64 bytes; the 2 x 2 and 1 x 1 levels after them are 16 + 4 =
    // 20 bytes.
    EXPECT_EQ(slice(f.Data, 256 + 64, 20), texture->bytes(0, 20));
}

TEST(ImageLoaderPVR, Images)
{
    SLoader l(createImageLoaderPVR);
    const ov::tools::SPVRFile f = pvrRGBA(4, 4, true);
    intrusive_ptr<CCountingReadFile> file = makeFile(ov::tools::writePVR(f), "i.pvr");
    intrusive_ptr<CImage> image = l.Loader->loadImage(file.get());
    ASSERT_TRUE(image);
    EXPECT_EQ(EPF_R8G8B8A8, image->getPixelFormat());
    // An image counts the levels below level 0, so the three levels of a 4 x 4 chain give 2 here,
    // while a texture's getMipmapLevelCount would give 3. Entry 0 of getMipLevels is therefore
    // level 1, which starts 64 bytes into the data.
    EXPECT_EQ(2u, image->getMipLevelCount());
    EXPECT_EQ(0, std::memcmp(f.Data.data(), image->getData(), 84));
    EXPECT_EQ(image->getData() + 64, image->getMipLevels()[0]);

    // Type 0x00 makes textures but no images.
    ov::tools::SPVRFile argb = f;
    argb.Flags = (f.Flags & ~0xFFu) | 0x00;
    CCapturingLogger log;
    file = makeFile(ov::tools::writePVR(argb), "i.pvr");
    EXPECT_FALSE(l.Loader->loadImage(file.get()));
    // A fatal assertion, because the next line reads messages()[0] and needs a message to be
    // there.
    ASSERT_EQ("PVR loader", log.only());
    EXPECT_EQ("unsupported format", log.messages()[0].Hint);

    // A data size that does not hold the chain, or more than the file has.
    for (u32 dataSize : {80u, 4000u}) {
        ov::tools::SPVRFile bad = f;
        bad.OverrideDataSize = true;
        bad.DataSize = dataSize;
        log.clear();
        file = makeFile(ov::tools::writePVR(bad), "i.pvr");
        EXPECT_FALSE(l.Loader->loadImage(file.get())) << dataSize;
        EXPECT_EQ("corrupt PVR file", log.only()) << dataSize;
    }
}

// --- DDS ------------------------------------------------------------------------------------

TEST(ImageLoaderDDS, HeadersToDescriptions)
{
    struct SCase
    {
        const char* Name;
        void (*Set)(ov::tools::SDDSFile&);
        // Expected even when the header is refused. The description starts as EPF_A8R8G8B8, so
        // that value in a refused case means the field was left alone; an unknown FourCC sets
        // EPF_UNKNOWN instead.
        u32 Format;
        const char* Message;
    };
    // Each case alters the writer's default, a 4 x 4 DXT1 file. The partial cube sets 0x7C00,
    // which is five face bits out of six.
    const SCase cases[] = {
        {"DXT1", [](ov::tools::SDDSFile&) {}, EPF_COMPRESSED_RGBA_S3TC_DXT1, ""},
        {"DXT2", [](ov::tools::SDDSFile& f) { std::memcpy(f.FourCC, "DXT2", 4); },
         EPF_COMPRESSED_RGBA_S3TC_DXT3, ""},
        {"DXT4", [](ov::tools::SDDSFile& f) { std::memcpy(f.FourCC, "DXT4", 4); },
         EPF_COMPRESSED_RGBA_S3TC_DXT5, ""},
        {"PTC4", [](ov::tools::SDDSFile& f) { std::memcpy(f.FourCC, "PTC4", 4); },
         EPF_COMPRESSED_RGBA_PVRTC_4BPP, ""},
        {"masks RGBA",
         [](ov::tools::SDDSFile& f) {
             f.PixelFormatFlags = 0x40 | 0x1;
             // Masks in the order red, green, blue, alpha. Red in the lowest byte comes first in
             // memory, hence R8G8B8A8.
             const u32 m[4] = {0xFF, 0xFF00, 0xFF0000, 0xFF000000};
             std::memcpy(f.Masks, m, sizeof(m));
         },
         EPF_R8G8B8A8, ""},
        {"luminance",
         [](ov::tools::SDDSFile& f) {
             f.PixelFormatFlags = 0x20000;
             f.Masks[0] = 0xFF;
         },
         EPF_L8, ""},
        {"unknown FourCC", [](ov::tools::SDDSFile& f) { std::memcpy(f.FourCC, "AB12", 4); },
         EPF_UNKNOWN, "loading t.dds: unknown FourCC -- AB12"},
        {"unknown masks",
         [](ov::tools::SDDSFile& f) {
             f.PixelFormatFlags = 0x40;
             f.Masks[0] = 0x7;
         },
         EPF_A8R8G8B8, "loading t.dds: unknown pixel format (0x00000007, 0x00000000, 0x00000000, "
                       "0x00000000)"},
        {"partial cube", [](ov::tools::SDDSFile& f) { f.Caps2 = 0x200 | 0x7C00; }, EPF_A8R8G8B8,
         "loading t.dds: partial cube map not supported"},
        {"short chain",
         [](ov::tools::SDDSFile& f) {
             f.Caps |= 0x400000;
             // DDS counts level 0 as well, unlike PVR: a 4 x 4 chain has three levels and two are
             // announced.
             f.MipMapCount = 2;
         },
         EPF_A8R8G8B8, "loading t.dds: only complete mipmap chains are supported; expected 3, got 2"},
        {"huge", [](ov::tools::SDDSFile& f) { f.Width = 100000; }, EPF_A8R8G8B8,
         "loading t.dds: texture size 100000x4x1 not supported"},
        {"data missing", [](ov::tools::SDDSFile& f) { f.Data.resize(4); }, EPF_A8R8G8B8,
         "loading t.dds: file size mismatches header info"},
    };
    for (const SCase& c : cases) {
        ov::tools::SDDSFile f;
        // 64 bytes are exactly a 4 x 4 RGBA level and more than the DXT1 or luminance cases need.
        // DDS headers accept such a surplus, where PVR insists on the exact size; too little data
        // is still refused.
        f.Data = ImageBytes(64, 0);
        c.Set(f);
        CCapturingLogger log;
        SLoader l(createImageLoaderDDS);
        intrusive_ptr<CCountingReadFile> file = makeFile(ov::tools::writeDDS(f), "t.dds");
        // The content check says yes for the refused files too, so it is no promise that the
        // header will load.
        EXPECT_TRUE(l.Loader->isALoadableFileFormat(file.get()));
        STextureDesc desc;
        desc.PixelFormat = EPF_A8R8G8B8;
        // An empty expected message stands for success, so there is no silent refusal in this
        // table.
        EXPECT_EQ(*c.Message == 0, l.Loader->loadTextureHeader(file.get(), desc)) << c.Name;
        EXPECT_EQ(c.Format, desc.PixelFormat) << c.Name;
        EXPECT_EQ(std::string(c.Message), log.only()) << c.Name;
    }
}

TEST(TextureDataLoading, PaddedFileRowsAreRepackedAndMustFitTheData)
{
    ov::tools::SDDSFile f;
    f.Width = f.Height = 2;
    f.PixelFormatFlags = 0x40 | 0x1;
    const u32 masks[4] = {0xFF, 0xFF00, 0xFF0000, 0xFF000000};
    std::memcpy(f.Masks, masks, sizeof(masks));
    f.Flags |= 0x8;
    // Two texels take 8 bytes, so a pitch of 12 leaves 4 bytes of padding after each row. The flag
    // 0x8 makes the field a row pitch; the linear size test sets 0x80000 instead.
    f.PitchOrLinearSize = 12;
    f.Data = countingBytes(24);
    SLoadedTexture t = loadTexture(createImageLoaderDDS, ov::tools::writeDDS(f), "p.dds");
    ASSERT_TRUE(t.Data);
    std::vector<u8> expected = slice(f.Data, 0, 8);
    // Row 1 starts at 12 in the file and at 8 in the texture, which holds its rows without
    // padding.
    const ImageBytes row1 = slice(f.Data, 12, 8);
    expected.insert(expected.end(), row1.begin(), row1.end());
    EXPECT_EQ(expected, t.Texture->bytes(0, 16));

    // The natural chain (16 bytes) fits, the padded rows (24) do not: refused before any
    // row is read past the data.
    f.Data.resize(20);
    CCapturingLogger log;
    t = loadTexture(createImageLoaderDDS, ov::tools::writeDDS(f), "p.dds");
    ASSERT_TRUE(t.Header);
    EXPECT_FALSE(t.Data);
    EXPECT_EQ("loading p.dds: read error", log.only());

    // Rows narrower than the pixels are refused outright.
    f.Data.resize(24);
    f.PitchOrLinearSize = 4;
    log.clear();
    t = loadTexture(createImageLoaderDDS, ov::tools::writeDDS(f), "p.dds");
    EXPECT_FALSE(t.Data);
    EXPECT_EQ("loading p.dds: read error", log.only());
}

TEST(ImageLoaderDDS, LinearSizeMustMatchLevelZero)
{
    ov::tools::SDDSFile f;
    f.Width = f.Height = 8;
    f.Flags |= 0x80000;
    // An 8 x 8 DXT1 level is 2 x 2 blocks of 8 bytes, 32 in all.
    f.PitchOrLinearSize = 32;
    f.Data = countingBytes(32);
    SLoadedTexture t = loadTexture(createImageLoaderDDS, ov::tools::writeDDS(f), "l.dds");
    ASSERT_TRUE(t.Data);
    EXPECT_EQ(f.Data, t.Texture->bytes(0, 32));

    // The data is still complete; the wrong announced size is enough for the data step to refuse
    // it.
    f.PitchOrLinearSize = 16;
    CCapturingLogger log;
    t = loadTexture(createImageLoaderDDS, ov::tools::writeDDS(f), "l.dds");
    EXPECT_FALSE(t.Data);
    EXPECT_EQ("loading l.dds: level 0 size mismatch", log.only());
}

TEST(ImageLoaderDDS, DXTImages)
{
    ov::tools::SDDSFile f;
    f.Width = f.Height = 8;
    f.MipMapCount = 4;
    // Levels of 4 x 4, 2 x 2 and 1 x 1 each take a whole 8 byte block, so the chain does not
    // shrink below 8 bytes per level.
    f.Data = countingBytes(32 + 8 + 8 + 8);
    SLoader l(createImageLoaderDDS);
    CCapturingLogger log;
    intrusive_ptr<CCountingReadFile> file = makeFile(ov::tools::writeDDS(f), "d.dds");
    intrusive_ptr<CImage> image = l.Loader->loadImage(file.get());
    ASSERT_TRUE(image);
    EXPECT_EQ("DDS : EPF_DXT1 format", log.only());
    EXPECT_EQ(EPF_COMPRESSED_RGBA_S3TC_DXT1, image->getPixelFormat());
    EXPECT_EQ(3u, image->getMipLevelCount());
    EXPECT_EQ(0, std::memcmp(f.Data.data(), image->getData(), f.Data.size()));
    // Keeps messages below a warning out of the captures that follow, so only() sees the refusal
    // alone.
    log.setLogLevel(ELL_WARNING);

    // A truncated file is refused rather than loaded with zero pixels.
    ImageBytes cut = ov::tools::writeDDS(f);
    cut.resize(cut.size() - 1);
    file = makeFile(cut, "d.dds");
    log.clear();
    EXPECT_FALSE(l.Loader->loadImage(file.get()));
    EXPECT_EQ("loading d.dds: read error", log.only());

    struct SCase { void (*Set)(ov::tools::SDDSFile&); const char* Message; };
    // Images are more restricted than textures: the PTC4 file refused here without a message is
    // accepted as a texture by the header test. An 8 x 8 image has room for four levels, far from
    // the 40 announced.
    const SCase refusals[] = {
        {[](ov::tools::SDDSFile& x) { x.Flags = 0x1; }, ""},
        {[](ov::tools::SDDSFile& x) {
             x.Flags |= 0x800000;
             x.Depth = 2;
         },
         "UNSUPORTED DDS FORMAT TEXTURE"},
        {[](ov::tools::SDDSFile& x) { x.PixelFormatFlags = 0x40; }, "UNKNOWN DDS FORMAT TEXTURE"},
        {[](ov::tools::SDDSFile& x) { std::memcpy(x.FourCC, "PTC4", 4); }, ""},
        {[](ov::tools::SDDSFile& x) { x.MipMapCount = 40; },
         "loading d.dds: 40 mipmap levels do not fit 8x8"},
    };
    for (const SCase& c : refusals) {
        ov::tools::SDDSFile bad = f;
        c.Set(bad);
        file = makeFile(ov::tools::writeDDS(bad), "d.dds");
        log.clear();
        EXPECT_FALSE(l.Loader->loadImage(file.get())) << c.Message;
        EXPECT_EQ(std::string(c.Message), log.only());
    }
}

// --- ATC ------------------------------------------------------------------------------------

TEST(ImageLoaderATC, ContentHeaderDataAndImages)
{
    SLoader l(createImageLoaderATC);
    ov::tools::SATCFile f;
    f.Width = 64;
    f.Height = 32;
    f.Tag = 0x8C93;
    // Seven levels, because the longer side of 64 takes six halvings to reach 1. In this 64 x 32
    // chain the shorter side reaches 1 a level earlier.
    const u32 chain =
        pixel_format::computeSizeInBytes(EPF_COMPRESSED_ATC_RGBA, 64, 32, u8(7), false);
    f.Data = countingBytes(chain);
    const ImageBytes bytes = ov::tools::writeATC(f);
    intrusive_ptr<CCountingReadFile> file = makeFile(bytes, "a.atc");
    EXPECT_TRUE(l.Loader->isALoadableFileFormat(file.get()));

    // Too short to identify: the check must refuse on the size alone, which the zero read count
    // confirms.
    const ImageBytes seven(bytes.begin(), bytes.begin() + 7);
    intrusive_ptr<CCountingReadFile> tiny = makeFile(seven, "a.atc");
    EXPECT_FALSE(l.Loader->isALoadableFileFormat(tiny.get()));
    EXPECT_EQ(0, tiny->Reads);

    SLoadedTexture t = loadTexture(createImageLoaderATC, bytes, "a.atc");
    ASSERT_TRUE(t.Data);
    EXPECT_EQ(u32(EPF_COMPRESSED_ATC_RGBA), t.Desc.PixelFormat);
    EXPECT_TRUE(t.Desc.HasMipmaps);
    EXPECT_EQ(7, t.Texture->getMipmapLevelCount());
    EXPECT_EQ(f.Data, t.Texture->bytes(0, chain));

    file = makeFile(bytes, "a.atc");
    intrusive_ptr<CImage> image = l.Loader->loadImage(file.get());
    ASSERT_TRUE(image);
    // Six levels below level 0, against the seven the texture reports for the same file.
    EXPECT_EQ(6u, image->getMipLevelCount());
    EXPECT_EQ(EPF_COMPRESSED_ATC_RGBA, image->getPixelFormat());
}

TEST(ImageLoaderATC, BadFiles)
{
    struct SCase { void (*Set)(ov::tools::SATCFile&); const char* Message; };
    const SCase cases[] = {
        {[](ov::tools::SATCFile& f) { f.Tag = 0x8C94; }, "Unsupported ATC format"},
        // More data announced than the file holds: refused before it sizes a buffer.
        {[](ov::tools::SATCFile& f) {
             f.OverrideDataSize = true;
             // Close to the top of the 32 bit range: adding 16 or more to it wraps around to a
             // small number, so a bounds check that sums sizes in 32 bits would let it through.
             f.DataSize = 0xFFFFFFF0u;
         },
         "corrupt ATC file"},
        // Less data than the chain of the announced size.
        {[](ov::tools::SATCFile& f) { f.Data.resize(f.Data.size() - 8); }, "corrupt ATC file"},
        {[](ov::tools::SATCFile& f) { f.Width = 0; }, "loading b.atc: texture size 0x4x1 not supported"},
    };
    for (const SCase& c : cases) {
        ov::tools::SATCFile f;
        // Three levels of one 8 byte block each, 24 bytes. Removing 8 of them in the third case
        // takes away one level's worth of data.
        f.Data = ImageBytes(pixel_format::computeSizeInBytes(EPF_COMPRESSED_ATC_RGB, 4, 4, u8(3),
                                                             false),
                            0);
        c.Set(f);
        // First pass for the texture header, second for the image: both entry points must refuse
        // the file with the same message. Loader, file and log are made anew so that nothing
        // carries over from the first pass.
        for (int image = 0; image < 2; ++image) {
            SLoader l(createImageLoaderATC);
            intrusive_ptr<CCountingReadFile> file = makeFile(ov::tools::writeATC(f), "b.atc");
            CCapturingLogger log;
            STextureDesc desc;
            if (image)
                EXPECT_FALSE(l.Loader->loadImage(file.get())) << c.Message;
            else
                EXPECT_FALSE(l.Loader->loadTextureHeader(file.get(), desc)) << c.Message;
            EXPECT_EQ(std::string(c.Message), log.only());
        }
    }
}
