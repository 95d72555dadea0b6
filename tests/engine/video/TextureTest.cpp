// The texture object: levels and sampling defaults, the layout of the client copy, mapping
// rules, dirty marking, binding with the forced commit, copies and attribute round trips.
#include "engine/video/ITexture.h"

#include "engine/core/InitSteps.h"
#include "engine/core/ResumeManager.h"
#include "engine/io/CAttributes.h"
#include "tests/support/RecordingDriver.h"
#include "tests/engine/video/TextureTestSupport.h"

#include <gtest/gtest.h>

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
