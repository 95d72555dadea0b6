// Hardware buffers: mapping, reset ownership, clone and the resume registry, with a buffer
// class that behaves like a GPU buffer (bindImpl uploads and keeps a copy of the bytes it
// uploaded) so that the in-video-memory paths run without a GPU.
#include "engine/core/ResumeManager.h"
#include "engine/video/CImage.h"
#include "engine/video/IBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace vantry;
using namespace vantry::video;

namespace {

class CFakeGpuBuffer : public IBuffer
{
public:
    CFakeGpuBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage, u32 size, void* data, bool own)
        : IBuffer(type, usage, size, data, own ? u8(EF_OWNS_DATA) : u8(0))
    {
    }

    void bindImpl(bool dropClientCopy) override
    {
        ++Binds;
        if (Usage == EBU_SYSTEM) {
            // No GPU usage: the upload fails and the buffer stays in client memory for good.
            setUsage(EBU_CLIENT_ONLY);
            return;
        }
        Uploaded.assign(static_cast<u8*>(Data), static_cast<u8*>(Data) + (Data ? Size : 0));
        if (dropClientCopy && Data)
            reset(Size, nullptr, true);
        setFlag(EF_DIRTY, false);
        setFlag(EF_IN_VRAM, true);
    }
    void unbindImpl() override
    {
        setFlag(EF_IN_VRAM, false);
        if (Size)
            setDirty();
    }
    void* mapImpl(u32 access) const override
    {
        LastMapImplAccess = access;
        return const_cast<u8*>(Uploaded.data());
    }
    void unmapImpl() const override {}
    void* getMappedPtr() const override { return const_cast<u8*>(Uploaded.data()); }
    intrusive_ptr<IBuffer> cloneImpl() const override
    {
        return new CFakeGpuBuffer(getType(), getUsage(), Size, Data, false);
    }
    void BindImplWithForce() override
    {
        ++ForcedBinds;
        setFlag(EF_IN_VRAM, false);
        bindImpl(false);
    }
    void UnBindImplWithForce() override
    {
        ++ForcedUnbinds;
        unbindImpl();
    }

    int Binds = 0;
    int ForcedBinds = 0;
    int ForcedUnbinds = 0;
    mutable u32 LastMapImplAccess = 99;
    std::vector<u8> Uploaded;
};

u8* newBytes(u32 n, u8 first)
{
    u8* p = new u8[n];
    for (u32 i = 0; i < n; ++i)
        p[i] = u8(first + i);
    return p;
}

} // namespace

TEST(BufferMapping, DirtyUntilBoundAndAgainAfterAClientWrite)
{
    intrusive_ptr<CFakeGpuBuffer> b(
        new CFakeGpuBuffer(EBT_VERTEX, EBU_STATIC, 100, newBytes(100, 0), true));
    EXPECT_EQ(1, b->getReferenceCount());
    EXPECT_TRUE(b->isDirty());
    b->bind(false);
    EXPECT_TRUE(b->isInVRAM());
    EXPECT_FALSE(b->isDirty());
    b->bind(false); // clean and resident: nothing to do
    EXPECT_EQ(1, b->Binds);

    void* p = b->map(E_BUFFER_MAP_ACCESS(4));
    EXPECT_EQ(b->getData(), p);
    EXPECT_TRUE(b->isDirty());
    EXPECT_EQ(1u, b->getMapCount());
    EXPECT_EQ(4u, b->getMapAccess());
    b->unmap();
    EXPECT_FALSE(b->isMapped());
}

TEST(BufferMapping, NestedMappingsNeedAsManyUnmaps)
{
    intrusive_ptr<CFakeGpuBuffer> b(
        new CFakeGpuBuffer(EBT_INDEX, EBU_DYNAMIC, 16, newBytes(16, 0), true));
    b->map(E_BUFFER_MAP_ACCESS(5));
    b->map(E_BUFFER_MAP_ACCESS(4));
    b->map(EBRMA_CLIENT);
    EXPECT_EQ(3u, b->getMapCount());
    EXPECT_EQ(5u, b->getMapAccess()); // the outermost mapping's access stays
    b->unmap();
    b->unmap();
    EXPECT_EQ(1u, b->getMapCount());
    b->unmap();
    EXPECT_FALSE(b->isMapped());
}

TEST(BufferMapping, ResidentBufferMapsThroughTheDriverUnlessAskedForTheClientCopy)
{
    intrusive_ptr<CFakeGpuBuffer> b(
        new CFakeGpuBuffer(EBT_VERTEX, EBU_STATIC, 8, newBytes(8, 10), true));
    b->bind(false);
    // Write access 2 and 3 ask the driver with bit 1 set; the read path asks with 0.
    EXPECT_EQ(b->Uploaded.data(), b->map(E_BUFFER_MAP_ACCESS(2)));
    EXPECT_EQ(2u, b->LastMapImplAccess);
    EXPECT_EQ(b->Uploaded.data(), b->map(E_BUFFER_MAP_ACCESS(3)));
    EXPECT_EQ(3u, b->LastMapImplAccess);
    EXPECT_EQ(b->Uploaded.data(), static_cast<const IBuffer*>(b.get())->map(EBRMA_DEFAULT));
    EXPECT_EQ(0u, b->LastMapImplAccess);
    EXPECT_EQ(b->getData(), static_cast<const IBuffer*>(b.get())->map(EBRMA_CLIENT));
    b->unmap();
}

TEST(BufferReset, OwnershipAndDirtiness)
{
    intrusive_ptr<CFakeGpuBuffer> b(new CFakeGpuBuffer(EBT_VERTEX, EBU_STATIC, 0, nullptr, true));
    EXPECT_FALSE(b->isDirty()); // created without data

    // Borrowed memory: not owned, dirty.
    static u8 borrowed[32];
    b->reset(32, borrowed, false);
    EXPECT_FALSE(b->ownsData());
    EXPECT_TRUE(b->isDirty());
    b->bind(false);

    // The same pointer again changes nothing but the ownership flag.
    b->reset(32, borrowed, false);
    EXPECT_FALSE(b->isDirty());

    // A copy of its own, then release the client copy while the GPU keeps the bytes.
    EXPECT_TRUE(b->copy());
    EXPECT_TRUE(b->ownsData());
    EXPECT_NE(static_cast<void*>(borrowed), b->getData());
    EXPECT_FALSE(b->copy()); // already owns its data
    b->bind(false);
    b->reset(32, nullptr, true);
    EXPECT_EQ(nullptr, b->getData());
    EXPECT_EQ(32u, b->getSize());
    EXPECT_FALSE(b->isDirty());

    // Size 0 empties and owns nothing.
    b->reset(0, nullptr, false);
    EXPECT_EQ(0u, b->getSize());
    EXPECT_TRUE(b->ownsData());
}

TEST(BufferReset, ClientOnlyBuffersAreNeverDirty)
{
    intrusive_ptr<CFakeGpuBuffer> b(
        new CFakeGpuBuffer(EBT_VERTEX, EBU_CLIENT_ONLY, 8, newBytes(8, 0), true));
    EXPECT_FALSE(b->isDirty());
    b->map(E_BUFFER_MAP_ACCESS(4));
    b->unmap();
    EXPECT_FALSE(b->isDirty());
    b->bind(false);
    EXPECT_EQ(0, b->Binds);
}

TEST(BufferClone, OwnedDataIsCopiedBorrowedDataIsShared)
{
    intrusive_ptr<CFakeGpuBuffer> owner(
        new CFakeGpuBuffer(EBT_VERTEX, EBU_STATIC, 12, newBytes(12, 7), true));
    intrusive_ptr<IBuffer> c = owner->clone();
    ASSERT_TRUE(c);
    EXPECT_NE(owner->getID(), c->getID());
    EXPECT_TRUE(c->ownsData());
    EXPECT_NE(owner->getData(), c->getData());
    EXPECT_EQ(0, std::memcmp(owner->getData(), c->getData(), 12));
    EXPECT_FALSE(c->isInVRAM());

    static u8 borrowed[4] = {1, 2, 3, 4};
    intrusive_ptr<CFakeGpuBuffer> lender(
        new CFakeGpuBuffer(EBT_VERTEX, EBU_STATIC, 4, borrowed, false));
    intrusive_ptr<IBuffer> shared = lender->clone();
    EXPECT_EQ(static_cast<void*>(borrowed), shared->getData());
    EXPECT_FALSE(shared->ownsData());
}

TEST(BufferResume, RegistryFollowsBuffersAndRefillsInCreationOrder)
{
    const size_t before = CResumeManager.getBOEntryCount();
    intrusive_ptr<CFakeGpuBuffer> a(
        new CFakeGpuBuffer(EBT_VERTEX, EBU_STATIC, 4, newBytes(4, 1), true));
    intrusive_ptr<CFakeGpuBuffer> b(
        new CFakeGpuBuffer(EBT_VERTEX, EBU_STATIC, 4, newBytes(4, 2), true));
    intrusive_ptr<CFakeGpuBuffer> c(
        new CFakeGpuBuffer(EBT_VERTEX, EBU_STATIC, 4, newBytes(4, 3), true));
    EXPECT_EQ(a->getID() + 1, b->getID());
    EXPECT_EQ(b->getID() + 1, c->getID());
    EXPECT_EQ(before + 3, CResumeManager.getBOEntryCount());
    EXPECT_EQ(a.get(), CResumeManager.GetBOBuffer(a->getID()));

    const s32 middle = b->getID();
    b.reset();
    EXPECT_EQ(before + 2, CResumeManager.getBOEntryCount());
    EXPECT_EQ(nullptr, CResumeManager.GetBOBuffer(middle));
    EXPECT_EQ(0, CResumeManager.GetBOCount());

    CResumeManager.ReloadBOBuffers();
    EXPECT_EQ(1, a->ForcedBinds);
    EXPECT_EQ(1, c->ForcedBinds);

    // Releasing every hardware buffer reaches each registered buffer once and leaves the
    // registry as it was, so a later refill finds them all again.
    CResumeManager.DeleteBOBuffers();
    EXPECT_EQ(1, a->ForcedUnbinds);
    EXPECT_EQ(1, c->ForcedUnbinds);
    EXPECT_FALSE(a->isInVRAM());
    EXPECT_FALSE(c->isInVRAM());
    EXPECT_EQ(before + 2, CResumeManager.getBOEntryCount());
    CResumeManager.ReloadBOBuffers();
    EXPECT_TRUE(a->isInVRAM());
    EXPECT_EQ(2, c->ForcedBinds);
}

TEST(BufferResume, BuffersBoundWithDropClientCopyStillRefillAfterAContextLoss)
{
    intrusive_ptr<CFakeGpuBuffer> sky(
        new CFakeGpuBuffer(EBT_VERTEX, EBU_STATIC, 6, newBytes(6, 40), true));
    sky->bind(true); // static geometry asks to drop its client copy
    ASSERT_NE(nullptr, sky->getData());
    sky->Uploaded.clear(); // the context is lost
    CResumeManager.ReloadBOBuffers();
    ASSERT_EQ(6u, sky->Uploaded.size());
    EXPECT_EQ(40, sky->Uploaded[0]);
    EXPECT_EQ(45, sky->Uploaded[5]);
}

TEST(BufferNames, TablesEndWithANullEntry)
{
    const char* const* types = getStringsInternal(static_cast<E_BUFFER_TYPE*>(nullptr));
    EXPECT_STREQ("Texture Reference", types[4]);
    EXPECT_EQ(nullptr, types[5]);
    const char* const* usages = getStringsInternal(static_cast<E_BUFFER_USAGE*>(nullptr));
    EXPECT_STREQ("System", usages[3]);
    EXPECT_EQ(nullptr, usages[4]);
}

TEST(BufferResume, TextureRecordsKeepTheFirstAndReleaseTheirImage)
{
    const int id = 900001;
    CResumeManager.AddTextureEntry(id);
    ResumeManager::TRData* record = CResumeManager.GetTextureResumeData(id);
    ASSERT_NE(nullptr, record);
    intrusive_ptr<CImage> image(new CImage(EPF_R8G8B8A8, core::dimension2d<int>(2, 2)));
    const s32 held = image->getReferenceCount();
    record->Image = image;
    EXPECT_EQ(held + 1, image->getReferenceCount());
    CResumeManager.AddTextureEntry(id); // registered again: the first record stays
    EXPECT_EQ(record, CResumeManager.GetTextureResumeData(id));
    EXPECT_EQ(image, CResumeManager.GetTextureResumeData(id)->Image);
    CResumeManager.RemoveTextureEntry(id);
    EXPECT_EQ(held, image->getReferenceCount());
    EXPECT_EQ(nullptr, CResumeManager.GetTextureResumeData(id));
}
