// The texture object: levels and sampling defaults, the layout of the client copy, mapping
// rules, dirty marking, binding with the forced commit, copies and attribute round trips.
#include "engine/core/IDevice.h"
#include "engine/core/InitSteps.h"
#include "engine/core/ResumeManager.h"
#include "engine/io/CAttributes.h"
#include "engine/io/CFileSystem.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/TextureReference.h"
#include "engine/video/C2DDriver.h"
#include "engine/video/CGLSLShaderManager.h"
#include "engine/video/CImage.h"
#include "engine/video/CMaterial.h"
#include "engine/video/COpenGLES2Driver.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IImageLoader.h"
#include "engine/video/IImageWriter.h"
#include "engine/video/ITexture.h"
#include "engine/video/IVideoDriver.h"
#include "tests/engine/video/TextureTestSupport.h"
#include "tests/support/CapturingLogger.h"
#include "tests/support/GLCallRecorder.h"
#include "tests/support/GLTestContext.h"
#include "tests/support/IoFixtures.h"
#include "tests/support/RecordingDriver.h"
#include "tools/archive/ZipBuilder.h"
#include "tools/imagefiles/ImageFileWriters.h"
#include "tools/imagefiles/TextureFileWriters.h"

#include <gtest/gtest.h>

#include <GLES2/gl2.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace vantry;
using namespace vantry::video;
using vantry::test::CTestTexture;
using vantry::test::makeTexture;

namespace {

STextureDesc makeDesc(E_PIXEL_FORMAT format, u32 w, u32 h, bool mips,
                      E_TEXTURE_TYPE type = ETT_2D)
{
    STextureDesc d;
    d.Type = type;
    d.PixelFormat = format;
    d.Width = w;
    d.Height = h;
    d.HasMipmaps = mips;
    return d;
}

class CTestDriver : public test::CRecordingDriver
{
public:
    CTestDriver() : CRecordingDriver(nullptr, true) {}
    using IVideoDriver::setStateFlag;
};

// The driver needs the engine's init steps (shared strings, process buffers).
class TextureWithDriver : public ::testing::Test
{
protected:
    void SetUp() override { vantry::init(); }
    void TearDown() override { vantry::exit(); }
};

} // namespace

TEST(Texture, LevelsAndSamplingDefaults)
{
    struct SCase { u32 W, H; bool Mips; u8 Levels; f32 MaxLOD; E_TEXTURE_FILTER_TYPE Min; };
    const SCase cases[] = {
        {256, 256, true, 9, 8.0f, ETFT_LINEAR_MIPMAP_NEAREST},
        {256, 256, false, 1, 0.0f, ETFT_LINEAR},
        {64, 8, true, 7, 6.0f, ETFT_LINEAR_MIPMAP_NEAREST},
        {1, 1, true, 1, 0.0f, ETFT_LINEAR_MIPMAP_NEAREST},
    };
    for (const SCase& c : cases) {
        intrusive_ptr<CTestTexture> t = makeTexture("a.tex", makeDesc(EPF_R8G8B8A8, c.W, c.H, c.Mips));
        EXPECT_EQ(c.Levels, t->getMipmapLevelCount()) << c.W << "x" << c.H;
        EXPECT_EQ(c.MaxLOD, t->getMaxLOD());
        EXPECT_EQ(c.Min, t->getMinFilter());
        EXPECT_EQ(ETFT_LINEAR, t->getMagFilter());
        EXPECT_EQ(1.0f, t->getAnisotropy());
        EXPECT_EQ(0x1FFD, t->getDirtyFlags());
        EXPECT_EQ(0xFFFF, t->getID());
    }
}

TEST(Texture, ResumeEntriesLiveAsLongAsTheTexture)
{
    intrusive_ptr<CTestTexture> a = makeTexture("a.tex", makeDesc(EPF_L8, 4, 4, false));
    intrusive_ptr<CTestTexture> b = makeTexture("b.tex", makeDesc(EPF_L8, 4, 4, false));
    EXPECT_EQ(a->getResumeID() + 1, b->getResumeID());
    const int id = b->getResumeID();
    EXPECT_TRUE(CResumeManager.GetTextureResumeData(id));
    b = nullptr;
    EXPECT_FALSE(CResumeManager.GetTextureResumeData(id));
}

TEST(Texture, ClientLayoutOfCubeMaps)
{
    // One face's chain is 100 bytes (5 x 5 x 4): faces are 128 bytes apart.
    intrusive_ptr<CTestTexture> t =
        makeTexture("c.tex", makeDesc(EPF_R8G8B8A8, 5, 5, false, ETT_CUBE_MAP));
    EXPECT_EQ(740u, t->getSizeInBytes());
    u8* base = static_cast<u8*>(t->map(EBMA_WRITE, ETCMF_NEGATIVE_Z, 0));
    ASSERT_TRUE(base);
    t->unmap();
    u8* face2 = static_cast<u8*>(t->map(EBMA_WRITE, ETCMF_POSITIVE_Y, 0));
    EXPECT_EQ(static_cast<u8*>(t->getData()) + 256, face2);
    EXPECT_EQ(static_cast<u8*>(t->getData()) + 640, base);
    t->unmap();

    // Level-0-only data packs the faces without alignment.
    intrusive_ptr<CTestTexture> m =
        makeTexture("m.tex", makeDesc(EPF_R8G8B8A8, 4, 4, true, ETT_CUBE_MAP));
    m->setData(new u8[m->getLevel0Size() * 6](), true, true);
    EXPECT_EQ(64u + 128u * 5u, m->getSizeInBytes());
    EXPECT_EQ(static_cast<u8*>(m->getData()) + 3 * 64, m->map(EBMA_WRITE, ETCMF_NEGATIVE_Y, 0));
    m->unmap();
    EXPECT_FALSE(m->map(EBMA_WRITE, ETCMF_POSITIVE_X, 1));
}

TEST(Texture, MappingRules)
{
    intrusive_ptr<CTestTexture> t =
        makeTexture("m.tex", makeDesc(EPF_R8G8B8A8, 4, 4, false, ETT_CUBE_MAP));
    void* p = t->map(EBMA_WRITE, ETCMF_POSITIVE_X, 0);
    ASSERT_TRUE(p);
    EXPECT_EQ(0x40, t->getStateFlags() & 0x40);
    EXPECT_FALSE(t->map(EBMA_WRITE, ETCMF_NEGATIVE_X, 0));
    EXPECT_EQ(p, t->map(EBMA_READ_WRITE, ETCMF_POSITIVE_X, 0));
    t->unmap();
    EXPECT_FALSE(t->map(EBMA_WRITE, ETCMF_NEGATIVE_X, 0)); // still mapped once
    t->unmap();
    EXPECT_EQ(0, t->getStateFlags() & 0x40);
    EXPECT_TRUE(t->map(EBMA_WRITE, ETCMF_NEGATIVE_X, 0));
    t->unmap();

    // The nesting count has 5 bits: the 32nd nested mapping is refused.
    for (int i = 0; i < 31; ++i)
        ASSERT_TRUE(t->map(EBMA_WRITE, ETCMF_POSITIVE_X, 0)) << i;
    EXPECT_FALSE(t->map(EBMA_WRITE, ETCMF_POSITIVE_X, 0));
    for (int i = 0; i < 31; ++i)
        t->unmap();
    EXPECT_TRUE(t->map(EBMA_WRITE, ETCMF_NEGATIVE_Z, 0));
    t->unmap();

    // Faces and levels the texture does not have.
    intrusive_ptr<CTestTexture> flat = makeTexture("f.tex", makeDesc(EPF_L8, 4, 4, true));
    EXPECT_FALSE(flat->map(EBMA_WRITE, ETCMF_NEGATIVE_X, 0));
    EXPECT_FALSE(flat->map(EBMA_WRITE, ETCMF_POSITIVE_X, 3));
    EXPECT_TRUE(flat->map(EBMA_WRITE, ETCMF_POSITIVE_X, 2));
    flat->unmap();

    // lock is a read-write mapping of the first face's level 0, whatever it is asked; unlock
    // ends it like unmap, so another face can be mapped afterwards.
    EXPECT_EQ(p, t->lock(true));
    EXPECT_EQ(p, t->lock(false));
    EXPECT_EQ(0x40, t->getStateFlags() & 0x40);
    EXPECT_FALSE(t->map(EBMA_WRITE, ETCMF_NEGATIVE_Y, 0));
    t->unlock();
    t->unlock();
    EXPECT_EQ(0, t->getStateFlags() & 0x40);
    EXPECT_TRUE(t->map(EBMA_WRITE, ETCMF_NEGATIVE_Y, 0));
    t->unmap();
}

TEST(Texture, SetDataDirtinessAndOwnership)
{
    intrusive_ptr<CTestTexture> t = makeTexture("d.tex", makeDesc(EPF_L8, 4, 4, true));
    t->clearLevelDirtyBits();
    u8 borrowed[21] = {};
    t->setData(borrowed, false, false);
    EXPECT_TRUE(t->isLevelDirty(0, 2));
    EXPECT_EQ(0, t->getStateFlags() & 0x01);
    t->clearLevelDirtyBits();
    t->setData(borrowed, false, false); // the same pointer: nothing changes
    EXPECT_FALSE(t->isLevelDirty(0, 0));

    // copy() takes the borrowed bytes into owned memory; a second copy does nothing.
    borrowed[20] = 7;
    EXPECT_TRUE(t->copy());
    EXPECT_NE(static_cast<void*>(borrowed), t->getData());
    EXPECT_EQ(7, static_cast<u8*>(t->getData())[20]);
    EXPECT_EQ(0x01, t->getStateFlags() & 0x01);
    EXPECT_FALSE(t->copy());

    // Without client data there is nothing to copy from.
    intrusive_ptr<CTestTexture> empty = makeTexture("e.tex", makeDesc(EPF_L8, 4, 4, false));
    EXPECT_FALSE(empty->copy());

    // Switching to level-0-only data marks level 0 of each face only.
    t->setData(new u8[16](), true, true);
    EXPECT_TRUE(t->hasOnlyClientLevel0());
    EXPECT_TRUE(t->isLevelDirty(0, 0));
    EXPECT_FALSE(t->isLevelDirty(0, 1));
    EXPECT_EQ(16u, t->getSizeInBytes());
}

TEST_F(TextureWithDriver, BindUploadsDirtyDataAndForcesTheCommit)
{
    intrusive_ptr<CTestDriver> driver(new CTestDriver(), false);
    driver->setOption(EDO_FORCE_COMMIT_TEXTURES, true);
    intrusive_ptr<CTestTexture> t =
        makeTexture("b.tex", makeDesc(EPF_R8G8B8A8, 4, 4, false), driver.get());
    t->BindSucceeds = true;
    t->bind(false);
    EXPECT_EQ(1, t->BindCalls);
    EXPECT_TRUE(t->isBound());
    EXPECT_EQ(1u, driver->Draws.size());

    // A changed filter alone does not bind again.
    t->setMagFilter(ETFT_NEAREST);
    t->bind(false);
    EXPECT_EQ(1, t->BindCalls);

    // A bound texture maps through the driver (which gives nothing here): no new data.
    EXPECT_FALSE(t->map(EBMA_WRITE, ETCMF_POSITIVE_X, 0));
    t->bind(false);
    EXPECT_EQ(1, t->BindCalls);

    // New data binds; inside a draw call the upload is not forced.
    t->setData(new u8[64](), true, false);
    driver->setStateFlag(IVideoDriver::ESTF_IN_DRAW_IMPL, true);
    t->bind(true);
    EXPECT_EQ(2, t->BindCalls);
    EXPECT_EQ(1u, driver->Draws.size());
    EXPECT_FALSE(t->getData());
    driver->setStateFlag(IVideoDriver::ESTF_IN_DRAW_IMPL, false);

    t->unbind();
    EXPECT_EQ(1, t->UnbindCalls);
    t->unbind();
    EXPECT_EQ(1, t->UnbindCalls);
}

TEST(Texture, SamplingSettersAndParameterCopies)
{
    intrusive_ptr<CTestTexture> one = makeTexture("1.tex", makeDesc(EPF_L8, 8, 8, false));
    intrusive_ptr<CTestTexture> many = makeTexture("n.tex", makeDesc(EPF_L8, 8, 8, true));
    many->setMinFilter(ETFT_LINEAR_MIPMAP_LINEAR);
    many->setAnisotropy(0.25f);
    EXPECT_EQ(1.0f, many->getAnisotropy());
    many->setAnisotropy(4.0f);
    many->setLODBias(-1.5f);
    many->setWrapS(ETC_MIRROR);
    many->setWrapR(ETC_CLAMP);
    one->setMinFilter(ETFT_NEAREST_MIPMAP_NEAREST); // no levels to sample
    EXPECT_EQ(ETFT_LINEAR, one->getMinFilter());

    one->copyParametersFrom(many);
    EXPECT_EQ(ETFT_LINEAR, one->getMinFilter());
    EXPECT_EQ(4.0f, one->getAnisotropy());
    EXPECT_EQ(-1.5f, one->getLODBias());
    EXPECT_EQ(ETC_MIRROR, one->getWrapS());
    EXPECT_EQ(ETC_REPEAT, one->getWrapR()); // wrap R is not copied
}

TEST(Texture, AttributesRoundTripTheSamplingState)
{
    intrusive_ptr<CTestTexture> a = makeTexture("a.tex", makeDesc(EPF_R5G6B5, 8, 4, true));
    a->setMagFilter(ETFT_NEAREST);
    a->setWrapT(ETC_CLAMP_TO_EDGE);
    a->setWrapR(ETC_MIRROR);
    a->setCompareRToTexture(true);
    a->setCompareMode(ECF_GEQUAL);
    a->setMinLOD(1.0f);
    intrusive_ptr<io::CAttributes> attributes(new io::CAttributes(), false);
    a->serializeAttributes(attributes.get(), nullptr);
    EXPECT_EQ("a.tex", std::string(attributes->getString("Name").c_str()));
    EXPECT_EQ(std::string("R5G6B5"), attributes->getEnum("Pixel Format"));
    EXPECT_EQ(16, attributes->getInt("Pitch"));
    EXPECT_EQ(64, attributes->getInt("Slice Pitch"));
    EXPECT_EQ(4, attributes->getInt("Mipmap Count"));
    EXPECT_EQ(std::string("not bound"), std::string(attributes->getString("Bind Status").c_str()));

    intrusive_ptr<CTestTexture> b = makeTexture("b.tex", makeDesc(EPF_R5G6B5, 8, 4, true));
    b->deserializeAttributes(attributes.get(), nullptr);
    EXPECT_EQ(ETFT_NEAREST, b->getMagFilter());
    EXPECT_EQ(ETC_CLAMP_TO_EDGE, b->getWrapT());
    EXPECT_EQ(ETC_MIRROR, b->getWrapR());
    EXPECT_TRUE(b->getCompareRToTexture());
    EXPECT_EQ(ECF_GEQUAL, b->getCompareMode());
    EXPECT_EQ(1.0f, b->getMinLOD());
    EXPECT_EQ(3.0f, b->getMaxLOD());

    // Unknown enumeration texts leave their fields alone.
    intrusive_ptr<io::CAttributes> odd(new io::CAttributes(), false);
    odd->push("Sampling State");
    const char* const weird[] = {"Sideways", nullptr};
    odd->addEnum("Min Filter", "Sideways", weird, false);
    odd->pop();
    b->deserializeAttributes(odd.get(), nullptr);
    EXPECT_EQ(ETFT_LINEAR_MIPMAP_NEAREST, b->getMinFilter());
}

// The PVR, DDS and ATC loaders and the shared texture data loading: headers to descriptions,
// the four ways of filling a texture (counted in reads), conversions, mip skipping, images,
// and files whose sizes do not add up.
using ov::tools::countingBytes;
using ov::tools::ImageBytes;
using vantry::test::CCapturingLogger;
using vantry::test::CCountingReadFile;

namespace {

typedef IImageLoader* (*LoaderFactory)();

struct SLoader
{
    explicit SLoader(LoaderFactory factory) : Loader(factory(), false) {}
    intrusive_ptr<IImageLoader> Loader;
};

intrusive_ptr<CCountingReadFile> makeFile(const ImageBytes& bytes, const char* name)
{
    return intrusive_ptr<CCountingReadFile>(new CCountingReadFile(bytes, name), false);
}

// Header, then a texture made from the description, then the data: the texture manager's order.
struct SLoadedTexture
{
    bool Header = false;
    bool Data = false;
    STextureDesc Desc;
    intrusive_ptr<CTestTexture> Texture;
    int DataReads = 0;
};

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

ImageBytes slice(const ImageBytes& b, std::size_t offset, std::size_t size)
{
    return ImageBytes(b.begin() + long(offset), b.begin() + long(offset + size));
}

ov::tools::SPVRFile pvrRGBA(u32 w, u32 h, bool mips, u32 faces = 1)
{
    ov::tools::SPVRFile f;
    f.Width = w;
    f.Height = h;
    f.Flags = 0x12 | (mips ? 0x100 : 0) | (faces == 6 ? 0x1000 : 0);
    u32 levels = 1;
    if (mips) {
        u32 m = std::max(w, h);
        while (m > 1) {
            m >>= 1;
            ++levels;
        }
    }
    f.MipMapCount = levels - 1;
    f.SurfaceCount = faces;
    f.Data = countingBytes(faces * pixel_format::computeSizeInBytes(EPF_R8G8B8A8, w, h,
                                                                     u8(levels), false));
    return f;
}

} // namespace

// --- PVR ------------------------------------------------------------------------------------

TEST(ImageLoaderPVR, PixelTypesAndFlagsGiveTheTextureDescription)
{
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

TEST(ImageLoaderPVR, CubeMapsVolumesAndTheWrapper)
{
    ov::tools::SPVRFile cube = pvrRGBA(4, 4, true, 6);
    cube.Wrapped = true;
    SLoader l(createImageLoaderPVR);
    // The wrapper is recognised by content whatever the name says.
    intrusive_ptr<CCountingReadFile> file = makeFile(ov::tools::writePVR(cube), "cube.dat");
    EXPECT_TRUE(l.Loader->isALoadableFileFormat(file.get()));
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
    volume.Data = ImageBytes(2 * 2 * 4 * 3, 0);
    file = makeFile(ov::tools::writePVR(volume), "v.pvr");
    ASSERT_TRUE(l.Loader->loadTextureHeader(file.get(), desc));
    EXPECT_EQ(u32(ETT_3D), desc.Type);
    EXPECT_EQ(3u, desc.Depth);

    EXPECT_TRUE(l.Loader->isALoadableFileExtension("a/b.pvr.old"));
    EXPECT_TRUE(l.Loader->isALoadableFileExtension("x.btex"));
    EXPECT_FALSE(l.Loader->isALoadableFileExtension("x.PVR"));
}

TEST(ImageLoaderPVR, BadHeadersAreRefusedWithTheirMessages)
{
    struct SCase
    {
        const char* Name;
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
             f.Data.resize(f.Data.size() - 4);
         },
         "loading bad.pvr: file size mismatches header info"},
        {"huge size",
         [](ov::tools::SPVRFile& f, ImageBytes&) {
             f.Width = f.Height = 65536;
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
    EXPECT_EQ(84u, t.Texture->getSizeInBytes());
    EXPECT_EQ(f.Data, t.Texture->bytes(0, 84));
    EXPECT_EQ(0, t.Texture->getStateFlags() & 0x40); // unmapped again
    EXPECT_TRUE(t.Texture->isLevelDirty(0, 2));
}

TEST(TextureDataLoading, CubeFacesGoToTheirAlignedPlaces)
{
    // One face's chain is 20 bytes; the texture keeps its faces 128 bytes apart.
    const ov::tools::SPVRFile f = pvrRGBA(2, 2, true, 6);
    const SLoadedTexture t = loadTexture(createImageLoaderPVR, ov::tools::writePVR(f));
    ASSERT_TRUE(t.Data);
    EXPECT_EQ(2 + 6, t.DataReads);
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
    texture->setData(nullptr, true, true);
    ASSERT_TRUE(texture->hasOnlyClientLevel0());
    ASSERT_TRUE(l.Loader->loadTextureData(file.get(), texture, desc));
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
    STextureDesc oneLevel = desc;
    oneLevel.HasMipmaps = false;
    intrusive_ptr<CTestTexture> texture = makeTexture("s.pvr", oneLevel);
    CCapturingLogger log;
    ASSERT_TRUE(l.Loader->loadTextureData(file.get(), texture, desc));
    EXPECT_EQ("loading s.pvr: superfluous texture data (texture file has mipmaps but texture "
              "requests none)",
              log.only());
    EXPECT_EQ(ELL_WARNING, log.messages()[0].Level);
    for (u32 face = 0; face < 6; ++face)
        EXPECT_EQ(slice(f.Data, face * 20, 16), texture->bytes(face * 128, 16)) << face;
}

TEST(TextureDataLoading, OtherBitsPerPixelGoThroughOneConversionPerLevel)
{
    // R8G8B8 file data into an A8R8G8B8 texture: alpha comes out opaque.
    ov::tools::SPVRFile f;
    f.Width = f.Height = 2;
    f.Flags = 0x15 | 0x100;
    f.MipMapCount = 1;
    f.Data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20, 21, 22};
    SLoader l(createImageLoaderPVR);
    intrusive_ptr<CCountingReadFile> file = makeFile(ov::tools::writePVR(f), "c.pvr");
    STextureDesc desc;
    ASSERT_TRUE(l.Loader->loadTextureHeader(file.get(), desc));
    ASSERT_EQ(u32(EPF_R8G8B8), desc.PixelFormat);
    STextureDesc texDesc = desc;
    texDesc.PixelFormat = EPF_A8R8G8B8;
    intrusive_ptr<CTestTexture> texture = makeTexture("c.pvr", texDesc);
    ASSERT_TRUE(l.Loader->loadTextureData(file.get(), texture, desc));
    const std::vector<u8> expected = {255, 1, 2,  3,  255, 4,  5,  6,  255, 7,
                                      8,   9, 255, 10, 11, 12, 255, 20, 21, 22};
    EXPECT_EQ(expected, texture->bytes(0, 20));
}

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
    desc.SkipLevels = 2;
    desc.Width = desc.Height = 2;
    intrusive_ptr<CTestTexture> texture = makeTexture("m.pvr", desc);
    ASSERT_EQ(2, texture->getMipmapLevelCount());
    ASSERT_TRUE(l.Loader->loadTextureData(file.get(), texture, desc));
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
    EXPECT_EQ(2u, image->getMipLevelCount());
    EXPECT_EQ(0, std::memcmp(f.Data.data(), image->getData(), 84));
    EXPECT_EQ(image->getData() + 64, image->getMipLevels()[0]);

    // Type 0x00 makes textures but no images.
    ov::tools::SPVRFile argb = f;
    argb.Flags = (f.Flags & ~0xFFu) | 0x00;
    CCapturingLogger log;
    file = makeFile(ov::tools::writePVR(argb), "i.pvr");
    EXPECT_FALSE(l.Loader->loadImage(file.get()));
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
        u32 Format;
        const char* Message;
    };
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
        f.Data = ImageBytes(64, 0);
        c.Set(f);
        CCapturingLogger log;
        SLoader l(createImageLoaderDDS);
        intrusive_ptr<CCountingReadFile> file = makeFile(ov::tools::writeDDS(f), "t.dds");
        EXPECT_TRUE(l.Loader->isALoadableFileFormat(file.get()));
        STextureDesc desc;
        desc.PixelFormat = EPF_A8R8G8B8;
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
    f.PitchOrLinearSize = 12;
    f.Data = countingBytes(24);
    SLoadedTexture t = loadTexture(createImageLoaderDDS, ov::tools::writeDDS(f), "p.dds");
    ASSERT_TRUE(t.Data);
    std::vector<u8> expected = slice(f.Data, 0, 8);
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
    f.PitchOrLinearSize = 32;
    f.Data = countingBytes(32);
    SLoadedTexture t = loadTexture(createImageLoaderDDS, ov::tools::writeDDS(f), "l.dds");
    ASSERT_TRUE(t.Data);
    EXPECT_EQ(f.Data, t.Texture->bytes(0, 32));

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
    log.setLogLevel(ELL_WARNING);

    // A truncated file is refused rather than loaded with zero pixels.
    ImageBytes cut = ov::tools::writeDDS(f);
    cut.resize(cut.size() - 1);
    file = makeFile(cut, "d.dds");
    log.clear();
    EXPECT_FALSE(l.Loader->loadImage(file.get()));
    EXPECT_EQ("loading d.dds: read error", log.only());

    struct SCase { void (*Set)(ov::tools::SDDSFile&); const char* Message; };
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
    const u32 chain =
        pixel_format::computeSizeInBytes(EPF_COMPRESSED_ATC_RGBA, 64, 32, u8(7), false);
    f.Data = countingBytes(chain);
    const ImageBytes bytes = ov::tools::writeATC(f);
    intrusive_ptr<CCountingReadFile> file = makeFile(bytes, "a.atc");
    EXPECT_TRUE(l.Loader->isALoadableFileFormat(file.get()));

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
             f.DataSize = 0xFFFFFFF0u;
         },
         "corrupt ATC file"},
        // Less data than the chain of the announced size.
        {[](ov::tools::SATCFile& f) { f.Data.resize(f.Data.size() - 8); }, "corrupt ATC file"},
        {[](ov::tools::SATCFile& f) { f.Width = 0; }, "loading b.atc: texture size 0x4x1 not supported"},
    };
    for (const SCase& c : cases) {
        ov::tools::SATCFile f;
        f.Data = ImageBytes(pixel_format::computeSizeInBytes(EPF_COMPRESSED_ATC_RGB, 4, 4, u8(3),
                                                             false),
                            0);
        c.Set(f);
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

// The texture manager on the null driver of a real device: files to textures (content before
// name, archives, keys), unique names, mip skipping, images kept for a reload, adoption of
// image memory, placeholders, removal, the reload in slices, and the image utilities.
namespace {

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
    void TearDown() override
    {
        if (Driver)
            Driver->drop();
        if (Device)
            Device->drop();
    }

    static void writeFile(const std::string& name, const ImageBytes& bytes)
    {
        ASSERT_TRUE(ov::test::writeDiskFile(name, ov::test::Bytes(bytes.begin(), bytes.end())));
    }

    IDevice* Device = nullptr;
    test::CRecordingDriver* Driver = nullptr;
    CTextureManager* Manager = nullptr;
};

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

ImageBytes pvrL8(u32 size, bool mips)
{
    ov::tools::SPVRFile f;
    f.Width = f.Height = size;
    f.Flags = 0x16 | (mips ? 0x100 : 0);
    u32 levels = 1;
    for (u32 m = size; mips && m > 1; m >>= 1)
        ++levels;
    f.MipMapCount = levels - 1;
    f.Data = ov::tools::countingBytes(
        pixel_format::computeSizeInBytes(EPF_L8, size, size, u8(levels), false));
    return ov::tools::writePVR(f);
}

intrusive_ptr<CImage> rgbaImage(int w, int h)
{
    intrusive_ptr<CImage> image(new CImage(EPF_R8G8B8A8, core::dimension2d<int>(w, h)));
    for (u32 i = 0; i < image->getDataSize(); ++i)
        image->getData()[i] = u8(i * 3);
    return image;
}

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
    mutable unsigned LastParam = 0;
};

} // namespace

TEST_F(TextureManager, ContentDecidesBeforeTheName)
{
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

    writeFile("junk.bin", ImageBytes(3, 0));
    log.clear();
    EXPECT_FALSE(Manager->getTexture("junk.bin", nullptr));
    EXPECT_EQ("Could not load texture", log.only());
}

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
    for (int i = 0; i < 54; ++i) {
        intrusive_ptr<ITexture> t = Manager->addTexture("n", desc, false);
        ASSERT_TRUE(t);
        names.push_back(t->getName().c_str());
    }
    EXPECT_EQ("n", names[0]);
    EXPECT_EQ("nA", names[1]);
    EXPECT_EQ("nB", names[2]);
    EXPECT_EQ("nZ", names[26]);
    EXPECT_EQ("nAA", names[27]);
    EXPECT_EQ("nAZ", names[52]);
    EXPECT_EQ("nBAA", names[53]);

    CCapturingLogger log;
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
    EXPECT_EQ(0u, log.messages()[0].Text.find("adding texture xxx"));
}

TEST_F(TextureManager, MipSkippingReducesSquareTexturesWithLevels)
{
    writeFile("sq16.pvr", pvrL8(16, true));
    writeFile("sq4.pvr", pvrL8(4, true));
    writeFile("flat16.pvr", pvrL8(16, false));
    Manager->MipSkipCount = 1;
    Manager->MipSkipMinSize = 4;
    intrusive_ptr<ITexture> big = Manager->getTexture("sq16.pvr", nullptr);
    ASSERT_TRUE(big);
    EXPECT_EQ(8, big->getWidth());
    EXPECT_EQ(4, big->getMipmapLevelCount());
    // The texture holds the file's levels from the second one on.
    const ImageBytes file = pvrL8(16, true);
    EXPECT_EQ(file[52 + 256], static_cast<const u8*>(big->getData())[0]);

    EXPECT_EQ(4, Manager->getTexture("sq4.pvr", nullptr)->getWidth());
    EXPECT_EQ(16, Manager->getTexture("flat16.pvr", nullptr)->getWidth());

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
    dds.PitchOrLinearSize = 256;
    dds.Caps |= 0x400000;
    dds.MipMapCount = 5;
    dds.Data = ov::tools::countingBytes(256 + 64 + 16 + 4 + 1);
    dds.Data[256] = 0x77; // counting bytes repeat every 256: mark the second level
    writeFile("skip.dds", ov::tools::writeDDS(dds));
    ov::tools::SATCFile atc;
    atc.Width = atc.Height = 16;
    atc.Data = ov::tools::countingBytes(128 + 32 + 8 + 8 + 8, 1);
    writeFile("skip.atc", ov::tools::writeATC(atc));
    ImageBytes pvr = pvrL8(16, true);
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
    const std::vector<u8> expected(image->getData(), image->getData() + 64);
    image = nullptr;
    const u8* data = static_cast<const u8*>(t->getData());
    EXPECT_EQ(expected, std::vector<u8>(data, data + 64));

    // Another format is converted, with its message.
    intrusive_ptr<CImage> rgb(new CImage(EPF_R8G8B8, core::dimension2d<int>(2, 1)));
    rgb->getData()[0] = 9;
    CCapturingLogger log;
    Manager->Options = 0x43;
    intrusive_ptr<ITexture> converted = Manager->addTexture("conv", rgb, false, ETL_SWIZZLED);
    ASSERT_TRUE(converted);
    EXPECT_EQ(EPF_R8G8B8, converted->getPixelFormat());
    EXPECT_EQ("adding texture conv: ignoring layout override Swizzled (not supported when "
              "creating textures from images)",
              log.only());
    EXPECT_EQ(9, static_cast<const u8*>(converted->getData())[0]);
    EXPECT_EQ(rgb, CResumeManager.GetTextureResumeData(converted->getResumeID())->Image);
}

TEST_F(TextureManager, PlaceHolders)
{
    CCapturingLogger log;
    ITexture* cube = Manager->getPlaceHolder(CTextureManager::EPH_BIND_FAILED, ETT_CUBE_MAP);
    ASSERT_TRUE(cube);
    EXPECT_TRUE(log.messages().empty());
    EXPECT_EQ(std::string("vantry::texture-bind-failed-cube-map"), cube->getName().c_str());
    EXPECT_EQ(ETFT_NEAREST, cube->getMinFilter());
    EXPECT_EQ(ETFT_NEAREST, cube->getMagFilter());
    const u8* data = static_cast<const u8*>(cube->getData());
    for (u32 face = 0; face < 6; ++face) {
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
    EXPECT_FALSE(Manager->renameTexture(a, "b"));
    EXPECT_TRUE(Manager->renameTexture(a, "c"));
    EXPECT_EQ(std::string("c"), a->getName().c_str());
    EXPECT_EQ(id, Manager->getId("c"));
    EXPECT_EQ(0xFFFF, Manager->getId("a"));

    // A texture read from a file: renamed, its entry no longer names that file or its format.
    intrusive_ptr<CTestTexture> loaded = makeTexture("d.tex", makeDesc(EPF_R8G8B8A8, 2, 2, false));
    const u16 loadedId = Manager->addTexture(loaded, EPF_R8G8B8A8, "textures/d.png");
    ASSERT_NE(0xFFFF, loadedId);
    EXPECT_TRUE(Manager->renameTexture(loaded, "e"));
    EXPECT_EQ(loadedId, Manager->getId("e"));
    EXPECT_EQ(EPF_UNKNOWN, Manager->getProperties(loadedId).FileFormat);
    EXPECT_EQ(std::string(), Manager->getProperties(loadedId).FileName.c_str());
}

TEST_F(TextureManager, ReloadRunsInSlicesOfFive)
{
    Manager->removeAll(false);
    std::vector<intrusive_ptr<CTestTexture>> textures;
    STextureDesc desc;
    desc.PixelFormat = EPF_L8;
    desc.Width = desc.Height = 1;
    for (int i = 0; i < 12; ++i) {
        const std::string name = "t" + std::string(1, char('a' + i)) + ".tex";
        textures.push_back(makeTexture(name.c_str(), desc, Driver));
        Manager->addTexture(textures.back(), EPF_L8, nullptr);
    }
    int step = 0;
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
    step = -1;
    Manager->loadAllTexture(step);
    EXPECT_EQ(1, textures[0]->LoadCalls);

    Manager->LoadTexture("tb");
    EXPECT_EQ(2, textures[1]->LoadCalls);
    EXPECT_EQ(12, Manager->unloadAllTexture());
    EXPECT_EQ(1, textures[11]->UnloadCalls);

    textures[3]->BindSucceeds = true;
    textures[3]->bind(false);
    Manager->clearDriverSpecificResources();
    EXPECT_EQ(1, textures[3]->UnbindCalls);
    EXPECT_EQ(0, textures[2]->UnbindCalls);

    for (const intrusive_ptr<CTestTexture>& t : textures)
        Manager->remove(t->getID(), true);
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
    Manager->makeColorKeyTexture(t, SColor(255, 0, 255, 0));
    const u8 expected[8] = {0, 0, 0, 0, 255, 1, 2, 3};
    EXPECT_EQ(0, std::memcmp(expected, t->getData(), 8));

    intrusive_ptr<ITexture> t16 =
        Manager->addTexture(core::dimension2d<int>(3, 1), "key16", EPF_A1R5G5B5, false);
    u16* w = static_cast<u16*>(t16->map(EBMA_WRITE, ETCMF_POSITIVE_X, 0));
    w[0] = 0x7C1F; // magenta without alpha
    w[1] = 0x0001;
    w[2] = 0x7C1F;
    t16->unmap();
    // Colours that differ in their three lowest bits count as the key.
    Manager->makeColorKeyTexture(t16, SColor(250, 3, 251, 0));
    const u16* r = static_cast<const u16*>(t16->getData());
    EXPECT_EQ(0, r[0]);
    EXPECT_EQ(0x8001, r[1]);

    // The key from a texel, and positions outside the texture.
    w = static_cast<u16*>(t16->map(EBMA_WRITE, ETCMF_POSITIVE_X, 0));
    w[0] = 0x1234;
    w[1] = 0x1234;
    w[2] = 0x0042;
    t16->unmap();
    Manager->makeColorKeyTexture(t16, core::position2d<int>(1, 0));
    EXPECT_EQ(0, r[0]);
    EXPECT_EQ(0x8042, r[2]);
    CCapturingLogger log;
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
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ((std::vector<u8>{90, 127, 127, 0}), std::vector<u8>(d + 4 * i, d + 4 * i + 4)) << i;

    intrusive_ptr<ITexture> t16 =
        Manager->addTexture(core::dimension2d<int>(2, 2), "n16", EPF_A1R5G5B5, false);
    u16* w = static_cast<u16*>(t16->map(EBMA_WRITE, ETCMF_POSITIVE_X, 0));
    w[0] = w[1] = w[2] = w[3] = 0x1234;
    t16->unmap();
    Manager->makeNormalMapTexture(t16, 2.0f);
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
    EXPECT_EQ(0u, Manager->size());

    EXPECT_FALSE(Manager->writeImageToFile(image, "out.raw", 5));
    intrusive_ptr<CTestWriter> writer(new CTestWriter(), false);
    Manager->addExternalImageWriter(writer.get());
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
    EXPECT_EQ(std::string("wall.png;wall"), io::toString(wall, Driver).c_str());
    intrusive_ptr<ITexture> made =
        Manager->addTexture(core::dimension2d<int>(1, 1), "made", EPF_L8, false);
    EXPECT_EQ(std::string("<null>;made"), io::toString(made, Driver).c_str());
    EXPECT_EQ(std::string(""), io::toString(wall, nullptr).c_str());
    EXPECT_EQ(std::string(""), io::toString(nullptr, Driver).c_str());

    EXPECT_EQ(wall, io::fromString("anything;wall", Driver));
    EXPECT_EQ(made, io::fromString(io::toString(made, Driver), Driver));
    EXPECT_FALSE(io::fromString("", Driver));
    EXPECT_FALSE(io::fromString("wall.png;wall", nullptr));
    // Without ";" the whole text is both the file and the name.
    intrusive_ptr<ITexture> byFile = io::fromString("wall.png", Driver);
    ASSERT_TRUE(byFile);
    EXPECT_EQ(std::string("wall.png"), byFile->getName().c_str());
    EXPECT_NE(wall, byFile);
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
        TextureManager::SetUp();
        Uploading = new CUploadingDriver(Device);
        Uploading->setFeature(EVDF_TEXTURE_NSQUARE, true);
        Uploading->setFeature(EVDF_TEXTURE_NPOT, true);
        Uploads = Uploading->getTextureManager();
        writeFile("chain.pvr", pvrL8(4, true));
    }
    void TearDown() override
    {
        Uploading->drop();
        TextureManager::TearDown();
    }
    CTestTexture* load(const char* key)
    {
        intrusive_ptr<ITexture> t = Uploads->getTexture("chain.pvr", key);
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
    const SCase cases[] = {
        {0x42, false, false}, // the default keeps the file's levels
        {0x43, true, false},
        {0x03, true, true},
        {0x01, true, true}, // no upload at creation: nothing binds
    };
    int k = 0;
    for (const SCase& c : cases) {
        Uploads->Options = c.Options;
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
    Uploading->setOption(EDO_FORCE_COMMIT_TEXTURES, true);
    CTestTexture* t = load(nullptr);
    ASSERT_TRUE(t);
    // Bound before its data, filled through the driver's mapping, uploaded again at the end.
    EXPECT_EQ(2, t->BindCalls);
    EXPECT_EQ(1, t->MapImplCalls);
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
    EXPECT_EQ(t, Manager->getTexture(file.get(), nullptr, false));
    EXPECT_FALSE(Manager->getTexture(static_cast<io::IReadFile*>(nullptr), "k", false));

    struct SCase { u32 Options; E_BUFFER_USAGE Usage; };
    const SCase cases[] = {{0x42, EBU_STATIC}, {0x52, EBU_DYNAMIC}, {0x62, EBU_SYSTEM},
                           {0x72, EBU_SYSTEM}};
    for (const SCase& c : cases) {
        Manager->Options = c.Options;
        intrusive_ptr<ITexture> u =
            Manager->addTexture(core::dimension2d<int>(1, 1), "usage", EPF_L8, false);
        ASSERT_TRUE(u);
        EXPECT_EQ(c.Usage, u->getUsage()) << c.Options;
    }

    // A placeholder set by the caller replaces the made one, which goes when nobody holds it.
    ITexture* made = Manager->getPlaceHolder(CTextureManager::EPH_NOT_FOUND, ETT_2D);
    ASSERT_TRUE(made);
    const core::stringc madeName = made->getName();
    intrusive_ptr<ITexture> own =
        Manager->addTexture(core::dimension2d<int>(1, 1), "own", EPF_L8, false);
    Manager->setPlaceHolder(CTextureManager::EPH_NOT_FOUND, own, E_TEXTURE_TYPE(255));
    EXPECT_EQ(own.get(), Manager->getPlaceHolder(CTextureManager::EPH_NOT_FOUND, ETT_2D));
    EXPECT_EQ(0xFFFF, Manager->getId(madeName.c_str()));
}

// GL textures on a real context: every pixel format the driver's table makes as itself is
// uploaded from hand-written texels, drawn to the screen framebuffer and read back; creation
// checks and their messages; unpack alignment by pitch; rebuild after a context loss.
using testsupport::EGLCall;
using testsupport::GLCallRecorder;
using testsupport::GLTestContext;

namespace {

// One 2 x 2 texture per format: the texels (row 0 first) as bytes of that format, and the RGBA
// each texel must show when sampled (worked out by hand from the format's layout).
struct SFormatCase
{
    E_PIXEL_FORMAT format;
    std::vector<u8> texels;
    u32 expected[4]; // RGBA, red in the lowest byte
    int tolerance;
};

std::vector<SFormatCase> formatCases()
{
    return {
        {EPF_L8, {0x00, 0x40, 0x80, 0xFF}, {0xFF000000, 0xFF404040, 0xFF808080, 0xFFFFFFFF}, 1},
        {EPF_A8, {0x00, 0x40, 0x80, 0xFF}, {0x00000000, 0x40000000, 0x80000000, 0xFF000000}, 1},
        {EPF_L8A8,
         {0x10, 0xFF, 0x80, 0x80, 0xFF, 0x00, 0x00, 0x40},
         {0xFF101010, 0x80808080, 0x00FFFFFF, 0x40000000},
         1},
        // 5-6-5 little-endian 16-bit words: red in the top 5 bits.
        {EPF_R5G6B5,
         {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF},
         {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF},
         1},
        {EPF_R4G4B4A4,
         {0x0F, 0xF0, 0xFF, 0x0F, 0xF8, 0x00, 0x00, 0x00},
         {0xFF0000FF, 0xFFFFFF00, 0x88FF0000, 0x00000000},
         1},
        {EPF_R5G5B5A1,
         {0x01, 0xF8, 0xC1, 0x07, 0x3F, 0x00, 0x00, 0x00},
         {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0x00000000},
         1},
        {EPF_R8G8B8,
         {0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x12, 0x34, 0x56},
         {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF563412},
         1},
        {EPF_R8G8B8A8,
         {0xFF, 0, 0, 0xFF, 0, 0xFF, 0, 0x80, 0, 0, 0xFF, 0x00, 0x12, 0x34, 0x56, 0x78},
         {0xFF0000FF, 0x8000FF00, 0x00FF0000, 0x78563412},
         1},
        // Half floats: 0x3C00 is 1.0, 0x3800 is 0.5.
        {EPF_RGBA16F,
         {0x00, 0x3C, 0, 0, 0, 0, 0x00, 0x3C, 0, 0, 0x00, 0x3C, 0, 0, 0x00, 0x3C,
          0, 0, 0, 0, 0x00, 0x38, 0x00, 0x3C, 0x00, 0x38, 0x00, 0x38, 0x00, 0x38, 0x00, 0x38},
         {0xFF0000FF, 0xFF00FF00, 0xFF800000, 0x80808080},
         2},
    };
}

const char* const SamplingVertex = "attribute vec4 position;\n"
                                   "varying vec2 v_uv;\n"
                                   "void main() { v_uv = position.xy * 0.5 + 0.5;"
                                   " gl_Position = position; }\n";
const char* const SamplingFragment = "precision mediump float;\n"
                                     "uniform sampler2D u_texture;\n"
                                     "varying vec2 v_uv;\n"
                                     "void main() { gl_FragColor = texture2D(u_texture, v_uv); }\n";

bool near(u32 a, u32 b, int tolerance)
{
    for (int c = 0; c < 4; ++c)
        if (std::abs(int((a >> (8 * c)) & 0xFF) - int((b >> (8 * c)) & 0xFF)) > tolerance)
            return false;
    return true;
}

class GLTextureTest : public testsupport::GLTest
{
protected:
    void SetUp() override
    {
        testsupport::GLTest::SetUp();
        ASSERT_TRUE(GLTestContext::Recreate());
        Driver.reset(new COpenGLES2Driver(nullptr), false);
        ASSERT_TRUE(Driver->genericDriverInit(core::dimension2d<int>(1024, 600), false));
        Driver->setDepthTestEnable(false);
        // These tests draw with their own program and state between the driver's calls; a
        // forced commit at a bind would draw one point with the forced-commit material (its
        // pink stand-in here, no effects file being at hand) and leave that material's program
        // and render state in place. The uploads happen at the bind either way.
        Driver->setOption(EDO_FORCE_COMMIT_TEXTURES, false);
        CGLSLShaderManager* m = Driver->getGLSLShaderManager();
        Shader = m->createShader(
            "sampling", m->createShaderCodeFromText("v", SamplingVertex, EGSCT_VERTEX, nullptr),
            m->createShaderCodeFromText("f", SamplingFragment, EGSCT_FRAGMENT, nullptr));
        ASSERT_TRUE(Shader);
        float* quad = new float[12]{-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
        Quad = CVertexStreams::allocate(u8(0), 0u);
        SVertexStream* s = Quad->getStream(EVA_POSITION);
        s->Buffer = Driver->createBuffer(EBT_VERTEX, EBU_STATIC, 48, quad, true);
        s->ValueType = EVAVT_FLOAT;
        s->Count = 3;
        s->Stride = 12;
        Quad->setVertexCount(4);
    }
    void TearDown() override
    {
        Quad.reset();
        Shader.reset();
        Driver.reset();
        testsupport::GLTest::TearDown();
    }

    intrusive_ptr<ITexture> make(const char* name, E_PIXEL_FORMAT format, u32 w, u32 h,
                                 const u8* texels, u32 bytes)
    {
        STextureDesc desc;
        desc.PixelFormat = format;
        desc.Width = w;
        desc.Height = h;
        intrusive_ptr<ITexture> t = Driver->createTexture(name, desc);
        if (!t)
            return t;
        t->setMinFilter(ETFT_NEAREST);
        t->setMagFilter(ETFT_NEAREST);
        t->setWrapS(ETC_CLAMP_TO_EDGE);
        t->setWrapT(ETC_CLAMP_TO_EDGE);
        if (texels) {
            u8* data = static_cast<u8*>(t->map(EBMA_WRITE, ETCMF_POSITIVE_X, 0));
            if (data)
                std::memcpy(data, texels, bytes);
            t->unmap();
        }
        return t;
    }

    // Draws the texture over the whole screen.
    void drawWith(ITexture* texture)
    {
        Driver->clearBuffers(1);
        Driver->commitShader(Shader.get());
        Driver->setTexture(0, texture, ETT_2D);
        glUniform1i(glGetUniformLocation(Shader->getGLProgram(), "u_texture"), 0);
        CPrimitiveStream p;
        p.PrimitiveType = EPT_TRIANGLE_STRIP;
        p.IndexCount = 4;
        p.VertexEnd = 4;
        Driver->drawImpl(Quad, p, nullptr);
    }

    test::CCapturingLogger Log;
    intrusive_ptr<COpenGLES2Driver> Driver;
    intrusive_ptr<CGLSLShader> Shader;
    intrusive_ptr<CVertexStreams> Quad;
};

TEST_F(GLTextureTest, GLEveryDirectFormatUploadsAndReadsBack)
{
    int tested = 0;
    for (const SFormatCase& c : formatCases()) {
        const SGLPixelFormatDesc& d = Driver->getPixelFormatDesc(c.format);
        if (d.TextureFormat != c.format || d.InternalFormat == 0)
            continue; // this GL makes the format as another one
        const char* name = pixel_format::getName(c.format);
        intrusive_ptr<ITexture> t = make(name, c.format, 2, 2, c.texels.data(), u32(c.texels.size()));
        ASSERT_TRUE(t) << name;
        drawWith(t.get());
        EXPECT_NE(0u, static_cast<COpenGLES2Driver::CTexture*>(t.get())->getGLName()) << name;
        EXPECT_FALSE(t->getStateFlags() & ITexture::ESF_BIND_FAILED) << name;
        // Texel (x, y) covers the screen quarter x, y counted from the bottom left.
        const int probe[4][2] = {{256, 150}, {768, 150}, {256, 450}, {768, 450}};
        for (int i = 0; i < 4; ++i) {
            const u32 got = GLTestContext::ReadPixel(probe[i][0], probe[i][1]);
            EXPECT_TRUE(near(c.expected[i], got, c.tolerance))
                << name << " texel " << i << ": expected " << std::hex << c.expected[i]
                << " got " << got;
        }
        ++tested;
    }
    EXPECT_GE(tested, 8); // L8, A8, L8A8, 565, 4444, 5551, RGB8 and RGBA8 at least
}

// Formats made as another one (A8R8G8B8 as R8G8B8A8 here) are created with the warning.
TEST_F(GLTextureTest, GLSubstitutedAndRefusedFormats)
{
    intrusive_ptr<ITexture> t = make("argb", EPF_A8R8G8B8, 4, 4, nullptr, 0);
    ASSERT_TRUE(t);
    EXPECT_EQ(EPF_R8G8B8A8, t->getPixelFormat());
    bool warned = false;
    for (const test::SLoggedMessage& m : Log.messages())
        warned = warned || m.Text == "creating argb: A8R8G8B8 is not a supported texture pixel "
                                     "format; using R8G8B8A8 instead";
    EXPECT_TRUE(warned) << Log.only();

    Log.clear();
    EXPECT_FALSE(make("packed", EPF_DEPTH24_STENCIL8, 4, 4, nullptr, 0));
    ASSERT_FALSE(Log.messages().empty());
    EXPECT_EQ("creating packed: pixel format DEPTH24_STENCIL8 not supported",
              Log.messages().back().Text);

    Log.clear();
    STextureDesc tiled;
    tiled.PixelFormat = EPF_R8G8B8A8;
    tiled.Width = tiled.Height = 4;
    tiled.Layout = ETL_TILED_32;
    EXPECT_FALSE(Driver->createTexture("tiled", tiled));
    tiled.Layout = ETL_SWIZZLED;
    tiled.Width = 6;
    EXPECT_FALSE(Driver->createTexture("swizzled", tiled));
    tiled.Width = 8;
    intrusive_ptr<ITexture> swizzled = Driver->createTexture("swizzled", tiled);
    ASSERT_TRUE(swizzled);
    EXPECT_EQ(ETL_LINEAR, swizzled->getLayout());
}

// A mipmapped texture asking for a plain filter is first uploaded with a mipmap filter, and its
// own filter is sent at the next bind; after unbindImpl the next bind makes it anew and sends
// every parameter and level again.
TEST_F(GLTextureTest, GLFirstUploadFilterAndRebuildAfterUnbind)
{
    intrusive_ptr<COpenGLES2Driver> recorded(
        new COpenGLES2Driver(nullptr, &GLCallRecorder::table()), false);
    ASSERT_TRUE(recorded->genericDriverInit(core::dimension2d<int>(1024, 600), false));
    STextureDesc desc;
    desc.PixelFormat = EPF_R8G8B8A8;
    desc.Width = desc.Height = 256;
    desc.HasMipmaps = true;
    intrusive_ptr<ITexture> t = recorded->createTexture("mipmapped", desc);
    ASSERT_TRUE(t);
    ASSERT_EQ(9u, t->getMipmapLevelCount());
    t->setMinFilter(ETFT_LINEAR);
    GLCallRecorder::reset();
    recorded->setTexture(0, t.get(), ETT_2D);
    GLint filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(GL_NEAREST_MIPMAP_NEAREST, filter);
    EXPECT_EQ(9u, GLCallRecorder::count(EGLCall::TexImage2D));
    EXPECT_EQ(ETFT_LINEAR, t->getMinFilter());
    recorded->setTexture(0, nullptr, ETT_2D);
    recorded->setTexture(0, t.get(), ETT_2D);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(GL_LINEAR, filter);

    t->unbind();
    EXPECT_FALSE(t->isBound());
    GLCallRecorder::reset();
    recorded->setTexture(0, t.get(), ETT_2D);
    EXPECT_EQ(1u, GLCallRecorder::count(EGLCall::GenTextures));
    EXPECT_EQ(9u, GLCallRecorder::count(EGLCall::TexImage2D));
    EXPECT_GE(GLCallRecorder::count(EGLCall::TexParameteri), 4u); // filters and wraps
}

// GL_UNPACK_ALIGNMENT follows the pitch of level 0 and is sent only when it changes.
TEST_F(GLTextureTest, GLUnpackAlignmentFollowsThePitch)
{
    struct SCase
    {
        E_PIXEL_FORMAT format;
        u32 width;
        GLint alignment;
    };
    const SCase cases[] = {{EPF_R5G6B5, 6, 4}, {EPF_R5G6B5, 3, 2}, {EPF_L8, 5, 1}, {EPF_L8, 4, 4}};
    for (const SCase& c : cases) {
        std::vector<u8> zeros(64, 0);
        const u32 bytes = u32(pixel_format::computePitch(c.format, c.width)) * 2;
        intrusive_ptr<ITexture> t = make("aligned", c.format, c.width, 2, zeros.data(), bytes);
        ASSERT_TRUE(t);
        drawWith(t.get());
        GLint alignment = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        EXPECT_EQ(c.alignment, alignment) << pixel_format::getName(c.format) << " " << c.width;
    }
}

// Each level is uploaded with the row alignment of its own pitch: level 1 of a 4 x 4 RGB
// texture has rows of 6 bytes, which the alignment of level 0's 12-byte rows would misread.
TEST_F(GLTextureTest, GLEveryLevelUploadsWithTheAlignmentOfItsRows)
{
    STextureDesc desc;
    desc.PixelFormat = EPF_R8G8B8;
    desc.Width = desc.Height = 4;
    desc.HasMipmaps = true;
    intrusive_ptr<ITexture> t = Driver->createTexture("levels", desc);
    ASSERT_TRUE(t);
    ASSERT_EQ(3u, t->getMipmapLevelCount());
    const u8 level1[12] = {255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}; // red red / green blue
    for (u8 level = 0; level < 3; ++level) {
        u8* data = static_cast<u8*>(t->map(EBMA_WRITE, ETCMF_POSITIVE_X, level));
        ASSERT_TRUE(data);
        if (level == 1)
            std::memcpy(data, level1, sizeof level1);
        else
            std::memset(data, level == 0 ? 255 : 0, level == 0 ? 48 : 3);
        t->unmap();
    }
    t->bind(false);
    const GLuint name = static_cast<detail::GLES2Common::CTexture*>(t.get())->getGLName();
    ASSERT_NE(0u, name);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 1);
    ASSERT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
    u32 texels[4] = {};
    glReadPixels(0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    EXPECT_EQ(0xFF0000FFu, texels[0]);
    EXPECT_EQ(0xFF0000FFu, texels[1]);
    EXPECT_EQ(0xFF00FF00u, texels[2]); // row 1: green
    EXPECT_EQ(0xFFFF0000u, texels[3]); // then blue
}

// After a context loss the texture manager reloads every texture: each makes a new GL object
// from its client copy, and the frame matches the one before.
TEST_F(GLTextureTest, GLTexturesReloadAfterAContextLoss)
{
    const SFormatCase c = formatCases()[7]; // RGBA8
    intrusive_ptr<ITexture> t = make("reloaded", c.format, 2, 2, c.texels.data(), 16);
    ASSERT_TRUE(t);
    drawWith(t.get());
    const std::vector<u8> before = GLTestContext::ReadRGBA(0, 0, 1024, 600);

    ASSERT_TRUE(GLTestContext::Recreate());
    Quad->getStream(EVA_POSITION)->Buffer->UnBindImplWithForce();
    Quad->getStream(EVA_POSITION)->Buffer->BindImplWithForce();
    ASSERT_TRUE(Driver->reinitDriver());
    t->loadImpl();
    EXPECT_TRUE(glIsTexture(static_cast<COpenGLES2Driver::CTexture*>(t.get())->getGLName()));
    drawWith(t.get());
    EXPECT_TRUE(before == GLTestContext::ReadRGBA(0, 0, 1024, 600));
}

// A texture the manager made from an image keeps that image in its resume record: after a
// context loss the manager's reload refills the texture from it, and a render-target texture
// gets fresh storage.
TEST_F(GLTextureTest, GLManagerReloadsFromTheKeptImage)
{
    intrusive_ptr<CImage> image(new CImage(EPF_R8G8B8A8, core::dimension2d<int>(2, 2)));
    const u8 texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    std::memcpy(image->getData(), texels, 16);
    CTextureManager* manager = Driver->getTextureManager();
    intrusive_ptr<ITexture> t = manager->addTexture("kept", image, false, ETL_LINEAR);
    ASSERT_TRUE(t);
    t->setMinFilter(ETFT_NEAREST);
    t->setMagFilter(ETFT_NEAREST);
    drawWith(t.get());
    const std::vector<u8> before = GLTestContext::ReadRGBA(0, 0, 1024, 600);
    EXPECT_EQ(0xFF0000FFu, GLTestContext::ReadPixel(256, 150));

    STextureDesc rttDesc;
    rttDesc.PixelFormat = EPF_R8G8B8A8;
    rttDesc.Width = rttDesc.Height = 8;
    rttDesc.IsRenderTarget = true;
    intrusive_ptr<ITexture> rtt = manager->addTexture("scene_rtt", rttDesc, false);
    ASSERT_TRUE(rtt);
    rtt->bind(false);

    // Whatever the options were, a reload binds what it loads and keeps no client copy, and the
    // manager keeps those options afterwards.
    manager->Options = CTextureManager::ETMO_KEEP_CLIENT_DATA | CTextureManager::ETMO_USAGE_SYSTEM;
    ASSERT_TRUE(GLTestContext::Recreate());
    CResumeManager.ReloadBOBuffers();
    ASSERT_TRUE(Driver->reinitDriver());
    int step = 0;
    while (step >= 0)
        manager->loadAllTexture(step);
    EXPECT_EQ(u32(CTextureManager::ETMO_UPLOAD_AT_CREATION | CTextureManager::ETMO_USAGE_SYSTEM),
              manager->Options);
    EXPECT_TRUE(glIsTexture(static_cast<COpenGLES2Driver::CTexture*>(rtt.get())->getGLName()));
    drawWith(t.get());
    EXPECT_TRUE(before == GLTestContext::ReadRGBA(0, 0, 1024, 600));
}

// The frame statistics count the texture changes of the last frame: a texture bound once and
// drawn twice is one binding, a second texture another, and a frame that binds none reads 0.
TEST_F(GLTextureTest, GLFramesCountTheirTextureBindings)
{
    const SFormatCase c = formatCases()[7]; // RGBA8
    intrusive_ptr<ITexture> a = make("a", c.format, 2, 2, c.texels.data(), 16);
    intrusive_ptr<ITexture> b = make("b", c.format, 2, 2, c.texels.data(), 16);
    ASSERT_TRUE(a && b);
    struct SFrame
    {
        std::vector<ITexture*> draws;
        u32 bindings;
    };
    const SFrame frames[] = {
        {{a.get(), a.get()}, 1}, {{a.get(), b.get(), a.get()}, 3}, {{}, 0}, {{b.get()}, 1}};
    for (const SFrame& f : frames) {
        ASSERT_TRUE(Driver->beginScene());
        Driver->setTexture(0, nullptr, ETT_2D);
        for (ITexture* t : f.draws)
            drawWith(t);
        ASSERT_TRUE(Driver->endScene(false));
        EXPECT_EQ(f.bindings, Driver->getTextureBindingCount()) << f.draws.size() << " draws";
    }
}

// The 2D driver's image on the GL driver in 2D mode (dynamic batching on): setting a built-in
// material whose renderer has no pass for its technique must not read a pass that does not
// exist (it did, past the renderer's pass table).
TEST_F(GLTextureTest, GL2DImageWithABuiltInMaterialInTwoDMode)
{
    const SFormatCase c = formatCases()[7]; // RGBA8
    intrusive_ptr<ITexture> t = make("image", c.format, 2, 2, c.texels.data(), 16);
    ASSERT_TRUE(t);
    intrusive_ptr<C2DDriver> d2(new C2DDriver(Driver.get()), false);
    Driver->clearBuffers(1);
    Driver->beginScene2D();
    d2->draw2DImage(t, core::position2d<int>(100, 100), core::rect<int>(0, 0, 2, 2), nullptr,
                    SColor(255, 255, 255, 255), false);
    Driver->endScene2D();
    const intrusive_ptr<CMaterial>& m = d2->get2DMaterial(t, false);
    ASSERT_TRUE(m);

    // Back in 3D the projection is whatever the next setTransform gives: entering 3D mode
    // changes neither the transforms nor the drawn pixels.
    const core::CMatrix4<float> projection = Driver->getTransform(ETS_PROJECTION);
    const std::vector<u8> drawn = GLTestContext::ReadRGBA(0, 0, 1024, 600);
    Driver->onSet3DMode();
    EXPECT_EQ(projection, Driver->getTransform(ETS_PROJECTION));
    EXPECT_TRUE(drawn == GLTestContext::ReadRGBA(0, 0, 1024, 600));
}

} // namespace

// Client data of level 0 only has no other level to hand out, whether the texture is bound
// (its client copy dropped by the upload) or not: a mapping of level 1 is refused rather than
// handing out level 0's memory, which the next upload would send as level 0.
TEST_F(GLTextureTest, GLLevelZeroOnlyTextureRefusesToMapOtherLevels)
{
    STextureDesc desc;
    desc.PixelFormat = EPF_R8G8B8A8;
    desc.Width = desc.Height = 4;
    desc.HasMipmaps = true;
    intrusive_ptr<ITexture> t = Driver->createTexture("levels", desc);
    ASSERT_TRUE(t);
    t->setData(nullptr, true, true);
    ASSERT_TRUE(t->hasOnlyClientLevel0());
    for (const bool bound : {false, true}) {
        if (bound) {
            t->bind(true);
            ASSERT_TRUE(t->isBound());
            ASSERT_EQ(nullptr, t->getData());
        }
        void* level1 = t->map(EBMA_WRITE, ETCMF_POSITIVE_X, 1);
        EXPECT_EQ(nullptr, level1) << (bound ? "bound" : "not bound");
        if (level1)
            t->unmap();
        void* level0 = t->map(EBMA_WRITE, ETCMF_POSITIVE_X, 0);
        EXPECT_NE(nullptr, level0) << (bound ? "bound" : "not bound");
        if (level0) {
            std::memset(level0, 0x40, 4 * 4 * 4);
            t->unmap();
        }
    }
}

// A mipmapped texture rebuilt from a kept image without levels of its own, in another pixel
// format: level 0 is converted and the other levels are made from it, so that the texture
// seen from afar shows the image, not empty levels.
TEST_F(GLTextureTest, GLMipmappedTextureRebuiltByConversionHasItsLevels)
{
    Driver->setOption(EDO_TEXTURE_MIPMAPS, true);
    CTextureManager* manager = Driver->getTextureManager();
    intrusive_ptr<CImage> first(new CImage(EPF_R8G8B8A8, core::dimension2d<int>(4, 4)));
    std::memset(first->getData(), 0xFF, 4 * 4 * 4);
    intrusive_ptr<ITexture> t = manager->addTexture("mipmapped", first, false, ETL_LINEAR);
    ASSERT_TRUE(t);
    ASSERT_EQ(3u, t->getMipmapLevelCount());
    // The kept image is replaced by one in another format: the reload converts it.
    intrusive_ptr<CImage> second(new CImage(EPF_A8R8G8B8, core::dimension2d<int>(4, 4)));
    const u8 green[4] = {0xFF, 0x00, 0xFF, 0x00}; // alpha, red, green, blue
    for (int i = 0; i < 16; ++i)
        std::memcpy(second->getData() + 4 * i, green, 4);
    EXPECT_EQ(t, manager->addTexture("mipmapped", second, true, ETL_LINEAR));

    ASSERT_TRUE(GLTestContext::Recreate());
    CResumeManager.ReloadBOBuffers();
    ASSERT_TRUE(Driver->reinitDriver());
    int step = 0;
    while (step >= 0)
        manager->loadAllTexture(step);
    t->setMinFilter(ETFT_NEAREST_MIPMAP_NEAREST);
    t->setMagFilter(ETFT_NEAREST);
    // One pixel covers the whole texture: it samples the last level.
    glViewport(0, 0, 1, 1);
    drawWith(t.get());
    const u32 far = GLTestContext::ReadPixel(0, 0);
    glViewport(0, 0, 1024, 600);
    EXPECT_EQ(0xFF00FF00u, far);
}

// Anisotropic filtering where the context offers it: the driver reads the context's limit
// when it starts, and a texture the manager made from an image, asked for 4 times anisotropy,
// has that value on its GL object once a frame drew it, without a GL error.
TEST_F(GLTextureTest, GLAnisotropyReachesTheTextureUpToTheContextLimit)
{
    if (!Driver->queryExtension(EGLE_EXT_texture_filter_anisotropic))
        GTEST_SKIP() << "the context has no anisotropic filtering";
    GLfloat limit = 0;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &limit);
    ASSERT_GE(limit, 4.0f);
    EXPECT_EQ(limit, Driver->getMaxAnisotropy());
    while (glGetError() != GL_NO_ERROR) {
    }

    intrusive_ptr<CImage> image(new CImage(EPF_R8G8B8A8, core::dimension2d<int>(2, 2)));
    std::memset(image->getData(), 0xFF, 16);
    intrusive_ptr<ITexture> t =
        Driver->getTextureManager()->addTexture("anisotropic", image, false, ETL_LINEAR);
    ASSERT_TRUE(t);
    t->setAnisotropy(4.0f);
    drawWith(t.get());
    EXPECT_EQ(0xFFFFFFFFu, GLTestContext::ReadPixel(512, 300));
    GLfloat applied = 0;
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &applied);
    EXPECT_EQ(4.0f, applied);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

// Texture files as the game reads them: through the file system from a ZIP archive, chosen by
// their loader and drawn. The PVR entry is stored, so its texels reach the texture straight from
// a window onto the archive; the PNG entry is deflated and decoded into an image first; the DDS
// entry's rows are padded in the file; the last file is itself a ZIP holding the texture under
// its own name, as a packed texture is.
TEST_F(GLTextureTest, GLTexturesFromFilesInAnArchiveDrawTheirTexels)
{
    const SFormatCase c = formatCases()[7];
    ASSERT_EQ(EPF_R8G8B8A8, c.format);
    ov::tools::SPVRFile pvr;
    pvr.Width = 2;
    pvr.Height = 2;
    pvr.Flags = 0x12; // R8G8B8A8
    pvr.Data = c.texels;
    const ov::tools::ImageBytes pvrBytes = ov::tools::writePVR(pvr);
    ov::tools::SPNGFile png;
    png.ColourType = PNG_COLOR_TYPE_RGB_ALPHA;
    png.Width = 2;
    png.Height = 2;
    png.Rows = {ov::tools::ImageBytes(c.texels.begin(), c.texels.begin() + 8),
                ov::tools::ImageBytes(c.texels.begin() + 8, c.texels.end())};
    const ov::tools::ImageBytes pngBytes = ov::tools::writePNG(png);
    // Rows of 8 bytes padded to 12 in the file: the file's pitch is the data's, not the image's.
    ov::tools::SDDSFile dds;
    dds.Width = dds.Height = 2;
    dds.PixelFormatFlags = 0x40 | 0x1;
    const std::uint32_t masks[4] = {0xFF, 0xFF00, 0xFF0000, 0xFF000000};
    std::memcpy(dds.Masks, masks, sizeof(masks));
    dds.Flags |= 0x8;
    dds.PitchOrLinearSize = 12;
    dds.Data = ov::tools::ImageBytes(c.texels.begin(), c.texels.begin() + 8);
    dds.Data.insert(dds.Data.end(), {0xEE, 0xEE, 0xEE, 0xEE});
    dds.Data.insert(dds.Data.end(), c.texels.begin() + 8, c.texels.end());
    dds.Data.insert(dds.Data.end(), {0xEE, 0xEE, 0xEE, 0xEE});
    const ov::tools::ImageBytes ddsBytes = ov::tools::writeDDS(dds);
    const std::string pvrText(pvrBytes.begin(), pvrBytes.end());
    ov::tools::ZipBuilder packed;
    packed.add({"packed.pvr", pvrText, true, false, ""});
    const ov::test::Bytes packedZip = packed.finish();
    ov::tools::ZipBuilder archive;
    archive.add({"textures/wall.pvr", pvrText, false, false, ""});
    archive.add({"textures/sky.png", std::string(pngBytes.begin(), pngBytes.end()), true, false,
                 ""});
    archive.add({"textures/padded.dds", std::string(ddsBytes.begin(), ddsBytes.end()), true,
                 false, ""});
    archive.add({"textures/packed.pvr", std::string(packedZip.begin(), packedZip.end()), false,
                 false, ""});
    ASSERT_EQ(0, std::system("rm -rf gltex && mkdir -p gltex"));
    ASSERT_TRUE(ov::test::writeDiskFile("gltex/textures.zip", archive.finish()));
    intrusive_ptr<io::CFileSystem> fs(new io::CFileSystem());
    ASSERT_TRUE(fs->addZipFileArchive("gltex/textures.zip", true, true, 0));

    for (const char* name : {"wall.pvr", "sky.png", "padded.dds", "packed.pvr"}) {
        io::IReadFile* file = fs->createAndOpenFile(name);
        ASSERT_TRUE(file) << name;
        intrusive_ptr<ITexture> t = Driver->getTextureManager()->getTexture(file, name, false);
        file->drop();
        ASSERT_TRUE(t) << name;
        EXPECT_EQ(2, t->getWidth()) << name;
        t->setMinFilter(ETFT_NEAREST);
        t->setMagFilter(ETFT_NEAREST);
        drawWith(t.get());
        const int probe[4][2] = {{256, 150}, {768, 150}, {256, 450}, {768, 450}};
        for (int i = 0; i < 4; ++i) {
            const u32 got = GLTestContext::ReadPixel(probe[i][0], probe[i][1]);
            EXPECT_TRUE(near(c.expected[i], got, c.tolerance))
                << name << " texel " << i << ": expected " << std::hex << c.expected[i]
                << " got " << got;
        }
    }
    EXPECT_EQ(0, std::system("rm -rf gltex"));
}

namespace {

class ContextLossGLTest : public testsupport::GLTest
{
};

} // namespace

// After a context loss the textures' GL names belong to the dead context; the new context
// hands out the same small numbers again. Unloading every texture then must not delete them.
TEST_F(ContextLossGLTest, UnloadingAfterALossLeavesTheNewContextsTexturesAlone)
{
    IDevice* device = createDevice(video::EDT_OGLES2, core::dimension2d<int>(1024, 600), 16,
                                   false, false, false, nullptr);
    ASSERT_NE(nullptr, device);
    video::CTextureManager* manager = device->getVideoDriver()->getTextureManager();
    std::vector<intrusive_ptr<video::ITexture>> textures;
    for (int i = 0; i < 4; ++i) {
        textures.push_back(manager->addTexture(core::dimension2d<int>(4, 4),
                                               ("lost" + std::to_string(i)).c_str(),
                                               video::EPF_R8G8B8A8, false));
        ASSERT_TRUE(textures.back());
        textures.back()->bind(false);
    }
    ASSERT_TRUE(testsupport::GLTestContext::Recreate());
    EXPECT_TRUE(device->reinitDriver());
    // The new context's own textures, numbered from 1 like the lost ones.
    GLuint fresh[16] = {};
    glGenTextures(16, fresh);
    for (GLuint name : fresh)
        glBindTexture(GL_TEXTURE_2D, name);
    glBindTexture(GL_TEXTURE_2D, 0);

    EXPECT_EQ(int(manager->size()), manager->unloadAllTexture());
    for (GLuint name : fresh)
        EXPECT_EQ(GL_TRUE, glIsTexture(name)) << "texture " << name << " was deleted";
    glDeleteTextures(16, fresh);
    textures.clear();
    device->drop();
}
