// Hardware buffers: mapping, reset ownership, clone and the resume registry, with a buffer
// class that behaves like a GPU buffer (bindImpl uploads and keeps a copy of the bytes it
// uploaded) so that the in-video-memory paths run without a GPU.
#include "engine/core/CMatrix4.h"
#include "engine/core/InitSteps.h"
#include "engine/core/ResumeManager.h"
#include "engine/core/vector4d.h"
#include "engine/io/CFileSystem.h"
#include "engine/io/IAttributes.h"
#include "engine/scene/CAppendMeshBuffer.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/video/BatchUtilities.h"
#include "engine/video/CGenericBaker.h"
#include "engine/video/CImage.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CNullShaderManager.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IBatchBaker.h"
#include "engine/video/IBuffer.h"
#include "tests/engine/scene/BatchTestSupport.h"
#include "tests/support/BatchTestShader.h"
#include "tests/support/RecordingDriver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vantry {
namespace video {
// The game's trace switch of drawing (a program-wide flag the driver reads).
extern bool bug_anim_init;
} // namespace video
} // namespace vantry

using namespace vantry;
using namespace vantry::video;

namespace {

// Uploaded plays the part of video memory, so a test can tell by pointer which path a mapping
// took: Uploaded.data() means the driver path through mapImpl, getData() means the client copy.
// The public counters separate ordinary uploads from forced ones; a forced bind raises both
// ForcedBinds and Binds, because it runs through bindImpl.
class CFakeGpuBuffer : public IBuffer
{
public:
    CFakeGpuBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage, u32 size, void* data, bool own)
        : IBuffer(type, usage, size, data, own ? u8(EF_OWNS_DATA) : u8(0))
    {
    }

    // The bytes are copied into Uploaded before the client copy may be dropped, since after reset
    // there is no Data left to read. The two flags are written last, so whatever reset does to the
    // dirty state, a successful upload leaves the buffer clean and resident. The EBU_SYSTEM branch
    // returns before either flag is touched.
    void bindImpl(bool dropClientCopy) override
    {
        ++Binds;
        if (Usage == EBU_SYSTEM) {
            // No GPU usage: the upload fails and the buffer stays in client memory for good.
            setUsage(EBU_CLIENT_ONLY);
            return;
        }
        // With no Data both ends of the range are null, so Uploaded becomes empty. Without the
        // conditional, a buffer that has a Size but no client copy would read Size bytes from
        // address zero.
        Uploaded.assign(static_cast<u8*>(Data), static_cast<u8*>(Data) + (Data ? Size : 0));
        if (dropClientCopy && Data)
            reset(Size, nullptr, true);
        setFlag(EF_DIRTY, false);
        setFlag(EF_IN_VRAM, true);
    }
    // Uploaded is left as it is; what changes is the state. A buffer with a size becomes dirty so
    // that it can be uploaded again from its client copy, while an empty one has nothing to upload
    // and stays as it was.
    void unbindImpl() override
    {
        setFlag(EF_IN_VRAM, false);
        if (Size)
            setDirty();
    }
    // Records the access that the base class passed down, which is how the mapping test checks the
    // translation of access values. The method is const, hence the mutable field and the
    // const_cast on the vector's storage.
    void* mapImpl(u32 access) const override
    {
        LastMapImplAccess = access;
        return const_cast<u8*>(Uploaded.data());
    }
    void unmapImpl() const override {}
    void* getMappedPtr() const override { return const_cast<u8*>(Uploaded.data()); }
    // The clone borrows Data, whoever owns it. Giving the clone bytes of its own when the source
    // owns its data is left to clone(), as the BufferClone test checks; setting the ownership flag
    // here would have two buffers free one block.
    intrusive_ptr<IBuffer> cloneImpl() const override
    {
        return new CFakeGpuBuffer(getType(), getUsage(), Size, Data, false);
    }
    // Calls bindImpl directly, so the check that makes bind() skip a clean, resident buffer does
    // not apply. That matters after a context loss, when the flags still say resident. Passing
    // false keeps the client copy, without which a second refill would have nothing to upload.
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
    // Starts at a value that no test here passes as an access. Starting at 0 would let the check
    // for the read path, which expects 0, pass without mapImpl having been called.
    mutable u32 LastMapImplAccess = 99;
    std::vector<u8> Uploaded;
};

// Bytes count up from first and wrap at 256: newBytes(6, 40) gives 40, 41, 42, 43, 44, 45. The
// block comes from new[] and belongs to the caller; the tests hand it to a buffer with own set to
// true.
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

    // Access 4 on a resident buffer still gives the client copy, not Uploaded. The buffer turns
    // dirty at the map itself and not at the unmap, so the state is already right while the caller
    // is writing.
    void* p = b->map(E_BUFFER_MAP_ACCESS(4));
    EXPECT_EQ(b->getData(), p);
    EXPECT_TRUE(b->isDirty());
    EXPECT_EQ(1u, b->getMapCount());
    EXPECT_EQ(4u, b->getMapAccess());
    b->unmap();
    EXPECT_FALSE(b->isMapped());
}

// Mappings are counted, and the buffer is mapped until the count is back at zero: three maps, two
// unmaps, count 1, still mapped. The access recorded by the first map, 5, is not replaced by the
// inner 4 or by EBRMA_CLIENT.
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
    // The cast makes the call through a const IBuffer, which is the read path: it still reaches
    // the driver, but with access 0. EBRMA_CLIENT on the same const path bypasses Uploaded and
    // returns the client copy even though the buffer is resident.
    EXPECT_EQ(b->Uploaded.data(), static_cast<const IBuffer*>(b.get())->map(EBRMA_DEFAULT));
    EXPECT_EQ(0u, b->LastMapImplAccess);
    EXPECT_EQ(b->getData(), static_cast<const IBuffer*>(b.get())->map(EBRMA_CLIENT));
    b->unmap();
}

TEST(BufferReset, OwnershipAndDirtiness)
{
    // Ownership is requested although there is no data. A buffer of size 0 has nothing to upload,
    // so it does not start dirty, unlike the buffers of the other tests that are created with
    // bytes.
    intrusive_ptr<CFakeGpuBuffer> b(new CFakeGpuBuffer(EBT_VERTEX, EBU_STATIC, 0, nullptr, true));
    EXPECT_FALSE(b->isDirty()); // created without data

    // Borrowed memory: not owned, dirty.
    static u8 borrowed[32];
    // The array is static, so it outlives the buffer that borrows it. A pointer that differs from
    // the current one makes the buffer dirty; the bind below cleans it, so that the second reset
    // with the same pointer can show that no new upload is asked for.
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
    // The buffer has to be resident before the client copy is given up, because from then on the
    // uploaded bytes are the only ones. The reset keeps the size at 32 and does not mark the
    // buffer dirty: there would be nothing to upload from.
    b->bind(false);
    b->reset(32, nullptr, true);
    EXPECT_EQ(nullptr, b->getData());
    EXPECT_EQ(32u, b->getSize());
    EXPECT_FALSE(b->isDirty());

    // Size 0 empties and owns nothing.
    b->reset(0, nullptr, false);
    // The ownership argument was false, yet an emptied buffer reports that it owns its data. Code
    // that reads ownsData() must therefore not conclude from it that there is a block to free.
    EXPECT_EQ(0u, b->getSize());
    EXPECT_TRUE(b->ownsData());
}

// A client-only buffer has no second copy that could fall behind, so neither its creation with
// data nor a write mapping marks it dirty. bind() returns without reaching bindImpl, which the
// count of 0 shows.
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

// A clone of an owner gets its own block with equal bytes, so either buffer can go first. A clone
// of a borrower points at the same lent memory and does not own it. In both cases the clone has an
// ID of its own, and the first part also checks that it does not start as resident.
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
    // The registry is shared by the whole program and may already hold buffers, so the counts
    // below are relative to this one.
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

    // The ID is read before the handle is released, because b is null afterwards. Releasing the
    // last reference destroys the buffer, which takes its entry out of the registry; a lookup of
    // the old ID then gives null and not a dangling pointer.
    const s32 middle = b->getID();
    b.reset();
    EXPECT_EQ(before + 2, CResumeManager.getBOEntryCount());
    EXPECT_EQ(nullptr, CResumeManager.GetBOBuffer(middle));
    EXPECT_EQ(0, CResumeManager.GetBOCount());

    // Every registered buffer is bound by force, so a and c are each counted once although neither
    // had been bound before. The gap left by b between them does not stop the walk.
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
    // The refill works from the client copies, which the forced bind and the forced unbind both
    // leave in place. For c this is the second forced bind.
    CResumeManager.ReloadBOBuffers();
    EXPECT_TRUE(a->isInVRAM());
    EXPECT_EQ(2, c->ForcedBinds);
}

TEST(BufferResume, BuffersBoundWithDropClientCopyStillRefillAfterAContextLoss)
{
    intrusive_ptr<CFakeGpuBuffer> sky(
        new CFakeGpuBuffer(EBT_VERTEX, EBU_STATIC, 6, newBytes(6, 40), true));
    // The request is to drop the client copy, but the copy must still be there afterwards: it is
    // the source from which the registry refills the buffer. If it went, the reload would leave
    // Uploaded empty.
    sky->bind(true); // static geometry asks to drop its client copy
    ASSERT_NE(nullptr, sky->getData());
    // Only the uploaded bytes vanish; the buffer's flags still say clean and resident, as they
    // would after a real loss. The reload therefore has to ignore the flags, and the bytes that
    // come back are the original 40 to 45.
    sky->Uploaded.clear(); // the context is lost
    CResumeManager.ReloadBOBuffers();
    ASSERT_EQ(6u, sky->Uploaded.size());
    EXPECT_EQ(40, sky->Uploaded[0]);
    EXPECT_EQ(45, sky->Uploaded[5]);
}

// The null pointer is never read; its type picks the overload for the enum. The tables can be
// walked up to the null entry: five buffer types with the null at 5, four usages with the null at
// 4.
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
    // The count is read, not assumed, so the test measures only what the record adds and gives
    // back. The record holds one reference, and removing the entry must release it, or the image
    // would outlive its last user.
    const s32 held = image->getReferenceCount();
    record->Image = image;
    EXPECT_EQ(held + 1, image->getReferenceCount());
    // Adding an ID that is already there must not replace the record, or the image stored in it
    // would be lost. The same address and the same image show that the second call changed
    // nothing.
    CResumeManager.AddTextureEntry(id); // registered again: the first record stays
    EXPECT_EQ(record, CResumeManager.GetTextureResumeData(id));
    EXPECT_EQ(image, CResumeManager.GetTextureResumeData(id)->Image);
    CResumeManager.RemoveTextureEntry(id);
    EXPECT_EQ(held, image->getReferenceCount());
    EXPECT_EQ(nullptr, CResumeManager.GetTextureResumeData(id));
}

// Vertex streams, attribute maps, shader attribute names and primitive counts.
namespace {

// A buffer that lives in client memory only.
class CClientBuffer : public IBuffer
{
public:
    // The type is EBT_VERTEX for each of these buffers, including the one that the primitive
    // stream test uses as an index buffer. With EBU_CLIENT_ONLY usage the driver hooks below have
    // nothing to do, so they are empty or return null.
    CClientBuffer(u32 size, void* data, bool own)
        : IBuffer(EBT_VERTEX, EBU_CLIENT_ONLY, size, data, own ? u8(EF_OWNS_DATA) : u8(0))
    {
    }
    void bindImpl(bool) override {}
    void unbindImpl() override {}
    void* mapImpl(u32) const override { return nullptr; }
    void unmapImpl() const override {}
    void* getMappedPtr() const override { return nullptr; }
    intrusive_ptr<IBuffer> cloneImpl() const override
    {
        return new CClientBuffer(Size, Data, false);
    }
};

// The block is zeroed because tests depend on bytes they did not write: the stream copy test reads
// 0 where a normal was skipped. The buffer owns the block and frees it.
intrusive_ptr<IBuffer> makeBuffer(u32 size)
{
    u8* data = new u8[size];
    std::memset(data, 0, size);
    return new CClientBuffer(size, data, true);
}

} // namespace

TEST(StreamAllocation, FormsGiveTheirStreamsAndRecords)
{
    // An empty mask still gives a Position stream, which comes first in each layout here. The
    // stream has no value type until a layout is set up. getTexCoordRecordCount() reads one less
    // than the number of records: 0 for one, 2 for three.
    intrusive_ptr<CVertexStreams> p = CVertexStreams::allocate(0u);
    EXPECT_EQ(1u, p->getReferenceCount());
    ASSERT_EQ(1, p->getStreamCount());
    EXPECT_EQ(EVA_POSITION, p->getStreams()[0].Attribute);
    EXPECT_EQ(EVAVT_NONE, p->getStreams()[0].ValueType);
    EXPECT_EQ(0, p->getTexCoordRecordCount()); // one record
    EXPECT_EQ(CVertexStreams::EF_ONE_BUFFER | CVertexStreams::EF_CLIENT_DATA, p->getFlags());

    // This form takes the number of texture coordinates apart from the mask. Bit 31 names no
    // attribute and adds no stream, so the result is Position, two texture coordinates and Normal,
    // in ascending order of attribute. In the mask, 0x6 is the bits of the two texture
    // coordinates.
    intrusive_ptr<CVertexStreams> t = CVertexStreams::allocate(u8(2), EVAM_NORMAL | (1u << 31));
    ASSERT_EQ(4, t->getStreamCount());
    const u16 expected[] = {EVA_POSITION, EVA_TEXCOORD0, EVA_TEXCOORD0 + 1, EVA_NORMAL};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(expected[i], t->getStreams()[i].Attribute) << i;
    EXPECT_EQ(2, t->getTexCoordRecordCount()); // three records
    EXPECT_EQ(EVAM_POSITION | EVAM_NORMAL | 0x6u, t->getAttributeMask());
}

TEST(StreamLayout, InterleavedLayoutHasNoAlignmentGap)
{
    intrusive_ptr<CVertexStreams> s =
        CVertexStreams::allocate(EVAM_NORMAL | EVAM_COLOR0 | EVAM_TEXCOORD0);
    intrusive_ptr<IBuffer> b = makeBuffer(256);
    // The return value is the stride, here 12 + 8 + 12 + 4 = 36. The order comes from the
    // attribute numbers and not from the order in which the mask is written, which is why
    // TexCoord0 lies before Normal.
    EXPECT_EQ(36, s->setupStreams(b, EVAM_POSITION | EVAM_NORMAL | EVAM_COLOR0 | EVAM_TEXCOORD0));
    // Ascending attributes: Position 12, TexCoord0 8, Normal 12, Color0 4.
    const u32 offsets[] = {0, 12, 20, 32};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(offsets[i], s->getStreams()[i].Offset) << i;
        EXPECT_EQ(36, s->getStreams()[i].Stride) << i;
        EXPECT_EQ(b, s->getStreams()[i].Buffer) << i;
    }

    // Streams outside the mask are emptied.
    EXPECT_EQ(28, s->setupStreams(b, EVAM_POSITION | EVAM_NORMAL | EVAM_COLOR0));
    EXPECT_FALSE(s->getStream(EVA_TEXCOORD0)->Buffer);
    EXPECT_EQ(12u, s->getStream(EVA_NORMAL)->Offset);
    EXPECT_EQ(24u, s->getStream(EVA_COLOR0)->Offset);
    EXPECT_EQ(EVAM_POSITION | EVAM_NORMAL | EVAM_COLOR0, s->getActiveAttributeMask());
}

// The flag comes from comparing neighbouring streams that both have a buffer. With A, none, B no
// such pair exists, so the flag is set although two buffers are in use; isHomogeneous() compares
// the buffers themselves and says no. Code that needs one buffer for certain has to ask
// isHomogeneous().
TEST(StreamLayout, OneBufferFlagSkipsStreamsWithoutBuffer)
{
    intrusive_ptr<CVertexStreams> s = CVertexStreams::allocate(EVAM_NORMAL | EVAM_COLOR0);
    intrusive_ptr<IBuffer> a = makeBuffer(64);
    intrusive_ptr<IBuffer> b = makeBuffer(64);
    SVertexStream* streams = s->getStreams();
    streams[0].Buffer = a;
    streams[2].Buffer = b; // A, none, B
    s->updateHomogeneityInternal(false);
    EXPECT_TRUE(s->getFlags() & CVertexStreams::EF_ONE_BUFFER);
    EXPECT_FALSE(s->isHomogeneous(0xFFFFFFFF));
    streams[1].Buffer = a; // A, A, B
    s->updateHomogeneityInternal(false);
    EXPECT_FALSE(s->getFlags() & CVertexStreams::EF_ONE_BUFFER);
    s->updateHomogeneityInternal(true);
    EXPECT_FALSE(s->getFlags() & CVertexStreams::EF_ONE_BUFFER);
    EXPECT_TRUE(s->isHomogeneous(EVAM_POSITION | EVAM_NORMAL));
    // None of the streams has skin weights, so there is nothing that could differ and the answer
    // is true. A caller that needs at least one stream has to check for that separately.
    EXPECT_TRUE(s->isHomogeneous(EVAM_SKIN_WEIGHTS)); // empty intersection
}

TEST(StreamLayout, UpdateStatesFollowsClientCopiesAndTheNeighbourRule)
{
    intrusive_ptr<CVertexStreams> s = CVertexStreams::allocate(EVAM_NORMAL | EVAM_COLOR0);
    intrusive_ptr<IBuffer> a = makeBuffer(64);
    intrusive_ptr<IBuffer> b = makeBuffer(64);
    intrusive_ptr<IBuffer> gpuOnly = new CClientBuffer(64, nullptr, false);
    SVertexStream* streams = s->getStreams();
    const u16 both = CVertexStreams::EF_ONE_BUFFER | CVertexStreams::EF_CLIENT_DATA;

    streams[0].Buffer = a;
    streams[2].Buffer = b; // A, none, B: the neighbour rule sees no two buffers side by side
    // Clears what allocation and earlier calls left, so that the flags read below can only come
    // from updateStates().
    s->setFlags(0);
    s->updateStates(false);
    EXPECT_EQ(both, s->getFlags() & both);
    // With true the gap is looked through: A and B are compared and the one-buffer flag goes. The
    // stream without a buffer does not count against the client data flag in either mode.
    s->updateStates(true);
    EXPECT_EQ(CVertexStreams::EF_CLIENT_DATA, s->getFlags() & both);

    // A buffer without a client copy is not the same as no buffer. It clears the client data flag
    // for the whole set, and as a neighbour that differs from A it clears the one-buffer flag too.
    streams[1].Buffer = gpuOnly; // A, no copy, B
    s->updateStates(false);
    EXPECT_EQ(0, s->getFlags() & both);
    streams[1].Buffer = a; // A, A, B
    s->updateStates(false);
    EXPECT_EQ(CVertexStreams::EF_CLIENT_DATA, s->getFlags() & both);
}

TEST(StreamCopy, SetStreamsAndCopyStreamsKeepToMatchingAttributes)
{
    intrusive_ptr<CVertexStreams> src = CVertexStreams::allocate(EVAM_NORMAL);
    intrusive_ptr<IBuffer> sb = makeBuffer(24 * 4);
    // Four vertices of 24 bytes, so vertex v begins at float 6 * v: its position is 6v to 6v + 2
    // and its normal 6v + 3 to 6v + 5. With f[i] = i, a value read back names the place it came
    // from.
    src->setupStreams(sb, EVAM_POSITION | EVAM_NORMAL);
    float* f = static_cast<float*>(sb->getData());
    for (int i = 0; i < 24; ++i)
        f[i] = float(i);

    intrusive_ptr<CVertexStreams> dst = CVertexStreams::allocate(EVAM_NORMAL | EVAM_COLOR0);
    // Color0 is missing in the source: untouched and dropped from the result.
    EXPECT_EQ(EVAM_POSITION | EVAM_NORMAL,
              dst->setStreams(src, EVAM_POSITION | EVAM_NORMAL | EVAM_COLOR0, 24, false));
    // setStreams() shares the source's buffer and adds the byte offset given to it: Normal at 12
    // plus 24 gives 36, which is the normal of vertex 1.
    EXPECT_EQ(sb, dst->getStream(EVA_NORMAL)->Buffer);
    EXPECT_EQ(36u, dst->getStream(EVA_NORMAL)->Offset);
    EXPECT_FALSE(dst->getStream(EVA_COLOR0)->Buffer);

    // Copy two vertices into an own buffer; a Short x 3 normal stream copies nothing.
    intrusive_ptr<CVertexStreams> own = CVertexStreams::allocate(EVAM_NORMAL);
    intrusive_ptr<IBuffer> ob = makeBuffer(24 * 4);
    own->setupStreams(ob, EVAM_POSITION | EVAM_NORMAL);
    own->getStream(EVA_NORMAL)->ValueType = EVAVT_SHORT;
    // Source vertices 1 up to but not including 3 go to vertex 0 onwards. The returned mask names
    // what was copied; Normal is missing from it because the value types differ, and its bytes are
    // left alone. Float 6 of the source lands at 0, float 12 at 6.
    EXPECT_EQ(EVAM_POSITION, own->copyStreams(src, 1, 3, 0, 0xFFFFFFFF));
    const float* o = static_cast<const float*>(ob->getData());
    EXPECT_EQ(6.f, o[0]); // vertex 1's position
    EXPECT_EQ(8.f, o[2]);
    EXPECT_EQ(12.f, o[6]); // vertex 2's position at vertex 0 + stride
    EXPECT_EQ(0.f, o[3]);  // the normal was not copied
}

TEST(StreamBounds, QuantizedPositionsAreDecoded)
{
    intrusive_ptr<CVertexStreams> s = CVertexStreams::allocate(0u);
    intrusive_ptr<IBuffer> b = makeBuffer(24);
    s->setupStreams(b, EVAM_POSITION);
    float* f = static_cast<float*>(b->getData());
    const float points[6] = {0, 0, 0, 1, 1, 1};
    std::memcpy(f, points, sizeof points);
    core::aabbox3d<float> box;
    s->computeBoundingBox(0, 2, box);
    EXPECT_EQ(core::vector3d<float>(0, 0, 0), box.MinEdge);
    EXPECT_EQ(core::vector3d<float>(1, 1, 1), box.MaxEdge);

    // The flag alone turns decoding on; the stored positions are still floats here. Record 0 is
    // the scale and record 1 the offset: (0, 0, 0) becomes (1, 0, 0), and (1, 1, 1) becomes (1 * 2
    // + 1, 2, 2) = (3, 2, 2).
    s->setFlags(u16(s->getFlags() | CVertexStreams::EF_QUANTIZED_BASE));
    s->getRecords()[0] = core::vector3d<float>(2, 2, 2);
    s->getRecords()[1] = core::vector3d<float>(1, 0, 0);
    s->computeBoundingBox(0, 2, box);
    EXPECT_EQ(core::vector3d<float>(1, 0, 0), box.MinEdge);
    EXPECT_EQ(core::vector3d<float>(3, 2, 2), box.MaxEdge);
    // The box is computed through a mapping of the buffer, or without one; either way no mapping
    // may remain open afterwards.
    EXPECT_FALSE(b->isMapped());
}

TEST(StreamClone, CloneSharesBuffersAndKeepsFlags)
{
    intrusive_ptr<CVertexStreams> s = CVertexStreams::allocate(EVAM_COLOR0);
    intrusive_ptr<IBuffer> b = makeBuffer(32);
    s->setupStreams(b, EVAM_POSITION | EVAM_COLOR0);
    s->setVertexCount(2);
    // Set last, so that the clone has to carry over a value that setupStreams() did not produce.
    s->setFlags(0x5);
    const s32 before = b->getReferenceCount();
    {
        intrusive_ptr<CVertexStreams> c = s->clone();
        EXPECT_EQ(2u, c->getVertexCount());
        EXPECT_EQ(0x5, c->getFlags());
        // Both streams, Position and Color0, hold the one buffer, so a clone adds two references.
        // They go away with the clone at the end of the block.
        EXPECT_EQ(before + 2, b->getReferenceCount());
    }
    EXPECT_EQ(before, b->getReferenceCount());
}

// A map turns an attribute into the index of the stream that feeds it, and 255 means that no
// stream does. The streams here are Position 0, TexCoord0 1, Normal 2, so Normal maps to 2
// whatever its attribute number.
TEST(StreamAttributeMap, MapsAttributesToStreamIndices)
{
    intrusive_ptr<CVertexStreams> s = CVertexStreams::allocate(EVAM_TEXCOORD0 | EVAM_NORMAL);
    const CVertexAttributeMap m{intrusive_ptr<const CVertexStreams>(s)};
    EXPECT_EQ(0, m[EVA_POSITION]);
    EXPECT_EQ(1, m[EVA_TEXCOORD0]);
    EXPECT_EQ(2, m[EVA_NORMAL]);
    for (u32 a = 0; a < EVA_COUNT; ++a) {
        if (a != EVA_POSITION && a != EVA_TEXCOORD0 && a != EVA_NORMAL) {
            EXPECT_EQ(255, m[a]) << a;
        }
    }

    // Pairs (target, source): Color0 fed by the normal stream; a missing source changes nothing.
    const u8 pairs[] = {EVA_COLOR0, EVA_NORMAL, EVA_COLOR1, EVA_SKIN_WEIGHTS};
    // The count is of pairs, not of bytes. Color0 gets Normal's stream index 2, and Color1 stays
    // at 255 because the streams have no skin weights. Position also reads 255 although the
    // streams have it: this map holds just what the pairs put there.
    CVertexAttributeMap p(intrusive_ptr<const CVertexStreams>(s), 2, pairs, true);
    EXPECT_EQ(2, p[EVA_COLOR0]);
    EXPECT_EQ(255, p[EVA_COLOR1]);
    EXPECT_EQ(255, p[EVA_POSITION]);
}

TEST(StreamAttributeNames, ShaderVariableNamesGuessAttributes)
{
    struct SCase
    {
        const char* name;
        u8 attribute;
    };
    // The match ignores case and skips one qualifier before a dot, but not two. A trailing number
    // selects the set and has to lie in range: texcoord3 is accepted, texcoord8 is not. Some names
    // are aliases, such as Diffuse for Color0 and SkinIndex for the attribute whose table name is
    // SkinIndices.
    const SCase cases[] = {
        {"texcoord3", EVA_TEXCOORD0 + 3}, {"TEXCOORD3", EVA_TEXCOORD0 + 3},
        {"Vertex.TexCoord3", EVA_TEXCOORD0 + 3}, {"uv", EVA_NONE},
        {"a.b.color", EVA_NONE}, {"Position", EVA_POSITION}, {"Diffuse", EVA_COLOR0},
        {"binormal3", EVA_BINORMAL0 + 3}, {"texcoord8", EVA_NONE}, {"SkinIndex", EVA_SKIN_INDICES},
        {"", EVA_NONE},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(c.attribute, guessShaderVertexAttribute(c.name)) << c.name;
    EXPECT_STREQ("SkinIndices",
                 getStringsInternal(static_cast<E_VERTEX_ATTRIBUTE*>(nullptr))[EVA_SKIN_INDICES]);
}

// The tables are indexed by the primitive type's number. For n indices the counts are n, n - 1, n,
// n / 2, n - 2, n - 2, n / 3, n / 2 - 1 and n / 4. Those that subtract must stop at zero: with no
// index, an unsigned n - 1 would wrap to 4294967295. A type past the table counts as zero.
TEST(StreamPrimitives, PrimitiveCountsPerType)
{
    const u32 six[] = {6, 5, 6, 3, 4, 4, 2, 2, 1};
    const u32 one[] = {1, 0, 1, 0, 0, 0, 0, 0, 0};
    CPrimitiveStream p;
    for (u16 t = 0; t < EPT_COUNT; ++t) {
        p.PrimitiveType = t;
        p.IndexCount = 6;
        EXPECT_EQ(six[t], p.getPrimitiveCount()) << t;
        p.IndexCount = 1;
        EXPECT_EQ(one[t], p.getPrimitiveCount()) << t;
        p.IndexCount = 0;
        EXPECT_EQ(0u, p.getPrimitiveCount()) << t;
    }
    p.PrimitiveType = 9;
    p.IndexCount = 6;
    EXPECT_EQ(0u, p.getPrimitiveCount());
}

TEST(StreamPrimitives, AttributesRoundTrip)
{
    intrusive_ptr<io::IFileSystem> fs(new io::CFileSystem());
    intrusive_ptr<IBuffer> indices = makeBuffer(64);

    // Non-indexed: type, start and count come back; the vertex end is not written.
    CPrimitiveStream plain(nullptr, EPT_TRIANGLE_FAN, 0, 9, 3, 12, EIT_NONE);
    // The attribute set is a plain pointer whose reference this test holds, so it has to be
    // dropped by hand before the variable is used again for the second set.
    io::IAttributes* a = fs->createEmptyAttributes(nullptr);
    plain.serializeAttributes(a, nullptr);
    EXPECT_EQ(4u, a->getAttributeCount());
    EXPECT_STREQ("Triangle Fan", a->getEnum("PrimitiveType"));
    // The stored number is of primitives: a fan of 9 indices has 9 - 2 = 7. Reading turns it back
    // into 7 + 2 = 9 indices, so the primitive type has to be known by the time the count is
    // converted.
    EXPECT_EQ(7, a->getInt("PrimitiveCount"));
    CPrimitiveStream back;
    // A marker that the set cannot contain. It is still 77 after reading, which shows that an
    // attribute that was not written leaves the receiver's field alone.
    back.VertexEnd = 77;
    back.deserializeAttributes(a, nullptr);
    EXPECT_EQ(EPT_TRIANGLE_FAN, back.PrimitiveType);
    EXPECT_EQ(9u, back.IndexCount);
    EXPECT_EQ(3u, back.VertexStart);
    EXPECT_EQ(77u, back.VertexEnd);
    a->drop();

    // Indexed: a set without "Offset" keeps the receiver's offset.
    CPrimitiveStream indexed(indices, EPT_TRIANGLES, 8, 6, 2, 10, EIT_16BIT);
    a = fs->createEmptyAttributes(nullptr);
    indexed.serializeAttributes(a, nullptr);
    EXPECT_STREQ("IndexType", a->getAttributeName(1));
    EXPECT_STREQ("VertexEnd", a->getAttributeName(6));
    a->setAttribute("Offset", static_cast<const char*>(nullptr)); // removes it
    // Each field starts out different from the stream that was written, so a value that matches
    // afterwards must have been read. The offset of 40 survives because the attribute was removed;
    // the 8 of the written stream is gone with it.
    CPrimitiveStream receiver(indices, EPT_POINTS, 40, 0, 0, 0, EIT_8BIT);
    receiver.deserializeAttributes(a, nullptr);
    EXPECT_EQ(EPT_TRIANGLES, receiver.PrimitiveType);
    EXPECT_EQ(EIT_16BIT, receiver.IndexType);
    EXPECT_EQ(40u, receiver.Offset);
    EXPECT_EQ(10u, receiver.VertexEnd);
    a->drop();
}

// Material setting and dynamic batching on the recording driver, with materials of a one-pass
// renderer and a baker that copies positions and rebases indices into the append buffer.
using vantry::test::CRecordingDriver;

namespace {

// A renderer of one technique with one clean pass of the shader, binding nothing.
intrusive_ptr<CMaterialRenderer> makeRenderer(IShader* shader)
{
    SRenderPass pass;
    pass.Shader = shader;
    detail::material_renderer_manager::STechniqueList techniques;
    techniques.Entries[0].Name = "main";
    techniques.Entries[0].PassCount = 1;
    techniques.Entries[0].Passes = &pass;
    techniques.Count = 1;
    intrusive_ptr<CMaterialRenderer> renderer =
        CMaterialRenderer::allocate(nullptr, 0, "batched", techniques, 0, nullptr, 0, 0, nullptr);
    // A dirty pass makes setMaterial() commit the renderer again even for an unchanged material.
    // Starting clean keeps RendererCommits at zero until a test raises the flag itself.
    renderer->getPass(0, 0).Dirty = 0;
    return renderer;
}

// A baker simple enough to check by hand: one batch material for all sources, positions copied
// without a transform, and a compatibility answer that a test can switch. The counters show
// whether a draw went through the batch, which the list of draws cannot tell before a flush.
class CCopyingBaker : public IBatchBaker
{
public:
    explicit CCopyingBaker(const intrusive_ptr<CMaterial>& batchMaterial)
        : BatchMaterial(batchMaterial), Map(new CVertexAttributeMap(DefaultMap()))
    {
    }

    // 0xFF marks an attribute without a stream, so the map feeds Position from stream 0 and
    // nothing else. The table is static, and each call writes the same content into it and returns
    // the same address.
    static const u8* DefaultMap()
    {
        static u8 map[EVA_COUNT];
        std::memset(map, 0xFF, sizeof map);
        map[EVA_POSITION] = 0;
        return map;
    }

    // Copies the vertices first up to but not including end, then writes three indices for each of
    // count triangles, taking the source as a triangle list. Both destinations are counted from
    // the start of the append buffers, so successive draws lie behind one another as long as the
    // caller advances the two positions.
    void bake(const intrusive_ptr<const CVertexStreams>& source, const CPrimitiveStream& primitives,
              const CMaterial* sourceMaterial, u8, const u8* sourceMap,
              const intrusive_ptr<CVertexStreams>& dest, CPrimitiveStream& destPrimitives,
              const intrusive_ptr<CMaterial>&, const intrusive_ptr<CVertexAttributeMap>&,
              IVideoDriver*, u32 first, u32 end, u32, u32 count, u32 destFirstVertex,
              u32 destFirstTriangle, u32) override
    {
        ++Bakes;
        LastSourceMaterial = sourceMaterial;
        LastPositionStream = sourceMap[EVA_POSITION];
        const SVertexStream& from = source->getStreams()[sourceMap[EVA_POSITION]];
        const u8* src = static_cast<const u8*>(from.Buffer->getData());
        u8* dst = static_cast<u8*>(dest->getStreams()[0].Buffer->getData());
        // The 12 bytes per vertex on the destination side must agree with the stride that
        // configureAppendBuffer() sets. The source keeps its own offset and stride.
        for (u32 v = first; v < end; ++v)
            std::memcpy(dst + 12 * (destFirstVertex + v - first), src + from.Offset + from.Stride * v, 12);
        u16* indices = static_cast<u16*>(destPrimitives.IndexBuffer->getData());
        const u16* srcIndices =
            primitives.IndexBuffer
                ? reinterpret_cast<const u16*>(static_cast<const u8*>(primitives.IndexBuffer->getData()) + primitives.Offset)
                : nullptr;
        for (u32 i = 0; i < 3 * count; ++i) {
            const u32 index = srcIndices ? srcIndices[i] : first + i;
            // Indices are moved from the source's range to where its vertices now lie. Quad 5 uses
            // vertices 20 to 23; baked as the second quad, with destFirstVertex 4, its index 23
            // becomes 23 - 20 + 4 = 7.
            indices[3 * destFirstTriangle + i] = u16(index - first + destFirstVertex);
        }
    }
    intrusive_ptr<CMaterial> getBatchMaterial(const intrusive_ptr<CMaterial>&, u8) override
    {
        return BatchMaterial;
    }
    const intrusive_ptr<CVertexAttributeMap>& getVertexAttributeMap() const override { return Map; }
    void configureAppendBuffer(scene::CAppendMeshBuffer* b) override
    {
        ++Configures;
        b->VertexStride = 12;
        b->ConfiguredAttributes.assign(1, u8(EVA_POSITION));
        b->VertexStreams->setupStreams(b->VertexBuffer, EVAM_POSITION);
    }
    bool isCompatible(const intrusive_ptr<CMaterial>&, u8) override { return Compatible; }

    intrusive_ptr<CMaterial> BatchMaterial;
    intrusive_ptr<CVertexAttributeMap> Map;
    bool Compatible = true;
    int Bakes = 0;
    int Configures = 0;
    const CMaterial* LastSourceMaterial = nullptr;
    u8 LastPositionStream = 0xFF;
};

// Geometry for the draws: a block of positions with an index buffer of quads.
struct SGeometry
{
    // Component i of the block has the value i, so vertex v is at (3v, 3v + 1, 3v + 2) and a
    // recorded position tells which vertex it was. The index buffer has 64 quads of two triangles,
    // which matches the 256 vertices of the fixture. Both arrays are handed to buffers that own
    // them.
    SGeometry(IVideoDriver* d, u32 vertices)
    {
        float* p = new float[3 * vertices];
        for (u32 i = 0; i < 3 * vertices; ++i)
            p[i] = float(i);
        Streams = CVertexStreams::allocate(0u);
        Streams->setupStreams(d->createBuffer(EBT_VERTEX, EBU_STATIC, 12 * vertices, p, true),
                              EVAM_POSITION);
        Streams->setVertexCount(vertices);
        u16* q = new u16[6 * 64];
        for (u16 k = 0; k < 64; ++k) {
            const u16 quad[6] = {0, 1, 2, 2, 1, 3};
            for (int i = 0; i < 6; ++i)
                q[6 * k + i] = u16(4 * k + quad[i]);
        }
        QuadIndices = d->createBuffer(EBT_INDEX, EBU_STATIC, 12 * 64, q, true);
    }
    // Quad k of the block: vertices 4k..4k+3.
    CPrimitiveStream quad(u32 k) const
    {
        // The offset is in bytes, 12 per quad for six 16-bit indices, while the vertex range is in
        // vertices and excludes its end. The indices are absolute: quad 5 starts at byte 60 and
        // names vertices 20 to 23.
        return CPrimitiveStream(QuadIndices, EPT_TRIANGLES, 12 * k, 6, 4 * k, 4 * k + 4, EIT_16BIT);
    }
    intrusive_ptr<const CVertexStreams> streams() const { return Streams.get(); }

    intrusive_ptr<CVertexStreams> Streams;
    intrusive_ptr<IBuffer> QuadIndices;
};

// Sets up a driver, a one-pass material and a shader whose batch baker is the copying one above,
// so that a test controls both sides of batching. Batching is not switched on here; tests that
// want it set the option before setMaterial(), since it is there that the batch material takes the
// place of the requested one.
class BatchingFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vantry::init();
        // The second argument, false, makes the pointer take over the reference that the new
        // object already has. Adding another would leave the driver alive after TearDown(). The
        // baker is wrapped in the same way.
        Driver = intrusive_ptr<CRecordingDriver>(new CRecordingDriver(), false);
        CNullShaderManager* shaders = static_cast<CNullShaderManager*>(Driver->getShaderManager());
        Shader = shaders->createShader("batched");
        Renderer = makeRenderer(Shader.get());
        Baker = intrusive_ptr<CCopyingBaker>(
            new CCopyingBaker(CMaterial::allocate(Renderer, "batch", 0)), false);
        shaders->getProperties(Shader->getID()).BatchBaker = Baker;
        Material = CMaterial::allocate(Renderer, "m", 0);
        Geometry.reset(new SGeometry(Driver.get(), 256));
    }
    // The members would otherwise be released by the fixture's destructor, after vantry::exit().
    // The order also matters: what was made through the driver goes before the driver, and the
    // driver goes before the engine is shut down.
    void TearDown() override
    {
        Geometry.reset();
        Material.reset();
        Baker.reset();
        Renderer.reset();
        Shader.reset();
        Driver.reset();
        vantry::exit();
    }
    void draw(const CPrimitiveStream& p) { Driver->draw(Geometry->streams(), p, nullptr, nullptr); }

    intrusive_ptr<CRecordingDriver> Driver;
    intrusive_ptr<IShader> Shader;
    intrusive_ptr<CMaterialRenderer> Renderer;
    intrusive_ptr<CCopyingBaker> Baker;
    intrusive_ptr<CMaterial> Material;
    std::unique_ptr<SGeometry> Geometry;
};

} // namespace

TEST_F(BatchingFixture, SmallDrawsWaitForTheFlushAndGoOutAsOneDraw)
{
    Driver->setOption(EDO_DYNAMIC_BATCHING, true);
    Driver->setMaterial(Material, 0, nullptr);
    EXPECT_EQ(Baker->BatchMaterial.get(), Driver->getCurrentMaterial());
    draw(Geometry->quad(0));
    draw(Geometry->quad(5));
    EXPECT_TRUE(Driver->Draws.empty());
    // The bake happens during draw(), not at the flush. The source vertices are already copied at
    // this point, and the flush only sends the finished buffer.
    EXPECT_EQ(2, Baker->Bakes);
    EXPECT_EQ(0, Baker->LastPositionStream); // the default map: stream 0 feeds Position

    Driver->flush();
    ASSERT_EQ(1u, Driver->Draws.size());
    const CRecordingDriver::SDraw& d = Driver->Draws[0];
    EXPECT_EQ(8u, d.VertexCount);
    EXPECT_EQ(12u, d.Primitives.IndexCount);
    // The second quad's indices begin at 4, the number of vertices already in the batch. Its first
    // vertex is vertex 20 of the source, and 3 * 20 = 60 gives the position expected below.
    EXPECT_EQ((std::vector<u16>{0, 1, 2, 2, 1, 3, 4, 5, 6, 6, 5, 7}), d.Indices);
    EXPECT_EQ(core::vector3d<float>(60, 61, 62), d.Positions[4]); // quad 5's first vertex
    EXPECT_EQ(Baker->BatchMaterial.get(), d.Material);
    EXPECT_EQ(1u, Driver->getCurrentAppendBufferIndex()); // the other buffer is current now

    Driver->flush(); // nothing pending: nothing drawn, same buffer
    EXPECT_EQ(1u, Driver->Draws.size());
    EXPECT_EQ(1u, Driver->getCurrentAppendBufferIndex());
}

TEST_F(BatchingFixture, LargeDrawFlushesFirstSoTheOrderStays)
{
    Driver->setOption(EDO_DYNAMIC_BATCHING, true);
    Driver->setMaterial(Material, 0, nullptr);
    draw(Geometry->quad(0));
    // One vertex more than the largest draw that is batched; a draw of 16 still joins.
    draw(CPrimitiveStream(nullptr, EPT_TRIANGLES, 0, 15, 0, 17, EIT_NONE)); // 17 vertices
    ASSERT_EQ(2u, Driver->Draws.size());
    EXPECT_EQ(4u, Driver->Draws[0].VertexCount); // the pending quad first
    EXPECT_EQ(17u, Driver->Draws[1].Primitives.VertexEnd);
    EXPECT_NE(Baker->BatchMaterial.get(), Driver->Draws[1].Material); // the requested copy
    EXPECT_EQ(0, Driver->Draws[1].Material->ReferenceCounter); // a process-buffer copy
}

// Without keeping the pending batch, the large draw goes out with the requested material's
// copy; quads batched after it, with no setMaterial in between, still go out with the batch
// material they were baked for.
TEST_F(BatchingFixture, QuadsBatchedAfterALargeDrawGoOutWithTheBatchMaterial)
{
    Driver->setOption(EDO_DYNAMIC_BATCHING, true);
    Driver->setMaterial(Material, 0, nullptr);
    draw(CPrimitiveStream(nullptr, EPT_TRIANGLES, 0, 15, 0, 17, EIT_NONE));
    draw(Geometry->quad(0));
    draw(Geometry->quad(1));
    ASSERT_EQ(1u, Driver->Draws.size());
    EXPECT_EQ(Driver->getRequestedMaterialCopy(), Driver->Draws[0].Material);
    // The large draw had to leave the batch material for the requested copy. Baking the next quad
    // puts the batch material back, so the flush does not draw the batch with whatever material
    // happened to be used last.
    EXPECT_EQ(Baker->BatchMaterial.get(), Driver->getCurrentMaterial());
    Driver->flush();
    ASSERT_EQ(2u, Driver->Draws.size());
    EXPECT_EQ(8u, Driver->Draws[1].VertexCount);
    EXPECT_EQ(Baker->BatchMaterial.get(), Driver->Draws[1].Material);
    EXPECT_EQ(0, Driver->Draws[1].Technique);
}

// While the trace switch is on, every draw tells on standard output which way it went.
TEST_F(BatchingFixture, TraceLinesTellWhichWayEachDrawWent)
{
    struct SCase
    {
        const char* note;
        bool batching;
        CPrimitiveStream primitives;
        const char* expected;
    };
    const SCase cases[] = {
        {"batched", true, Geometry->quad(0),
         "IVideoDriver::draw assert success\nusing vantry dynamic batching\n"
         "trying IVideoDriver::draw appendBatch;\nIVideoDriver::draw appendBatch success\n"},
        {"direct", false, Geometry->quad(0),
         "IVideoDriver::draw assert success\nIVideoDriver::draw trying:\n"
         "IVideoDriver::draw drawImpl success\n"},
        {"nothing to draw", false, CPrimitiveStream(nullptr, EPT_TRIANGLES, 0, 0, 0, 4, EIT_NONE),
         "IVideoDriver::draw assert success\n"},
    };
    for (const SCase& c : cases) {
        Driver->setOption(EDO_DYNAMIC_BATCHING, c.batching);
        Driver->setMaterial(Material, 0, nullptr);
        // Raised after the option and the material are set and lowered right after the draw, so
        // that the captured text is that of the draw alone. Setting them can itself send a quad
        // left pending by the previous case. Because the flag is program-wide, leaving it on would
        // reach other tests as well.
        video::bug_anim_init = true;
        ::testing::internal::CaptureStdout();
        draw(c.primitives);
        const std::string printed = ::testing::internal::GetCapturedStdout();
        video::bug_anim_init = false;
        EXPECT_EQ(c.expected, printed) << c.note;
    }
    ::testing::internal::CaptureStdout();
    draw(Geometry->quad(0)); // switched off: silent
    EXPECT_EQ("", ::testing::internal::GetCapturedStdout());
    Driver->setOption(EDO_DYNAMIC_BATCHING, false);
}

TEST_F(BatchingFixture, KeepPendingBatchDrawsTheLargeDrawFirst)
{
    Driver->setOption(EDO_DYNAMIC_BATCHING | EDO_KEEP_PENDING_BATCH, true);
    Driver->setMaterial(Material, 0, nullptr);
    draw(Geometry->quad(0));
    // With the option set, this draw goes out at once and overtakes quad 0, which was requested
    // earlier. Both quads then leave in one draw of 8 vertices. That saves a draw but gives up the
    // order, so it suits content for which order does not matter.
    draw(CPrimitiveStream(nullptr, EPT_TRIANGLES, 0, 15, 0, 17, EIT_NONE));
    draw(Geometry->quad(1));
    ASSERT_EQ(1u, Driver->Draws.size());
    EXPECT_EQ(17u, Driver->Draws[0].Primitives.VertexEnd);
    EXPECT_EQ(Baker->BatchMaterial.get(), Driver->getCurrentMaterial());
    Driver->flush();
    ASSERT_EQ(2u, Driver->Draws.size());
    EXPECT_EQ(8u, Driver->Draws[1].VertexCount);
}

TEST_F(BatchingFixture, OnlySmallTriangleDrawsWith16BitOrNoIndicesJoin)
{
    Driver->setOption(EDO_DYNAMIC_BATCHING, true);
    Driver->setMaterial(Material, 0, nullptr);
    struct SCase
    {
        const char* note;
        CPrimitiveStream primitives;
        bool batched;
    };
    const SCase cases[] = {
        {"lines", CPrimitiveStream(nullptr, EPT_LINES, 0, 4, 0, 4, EIT_NONE), false},
        {"32-bit indices",
         CPrimitiveStream(Geometry->QuadIndices, EPT_TRIANGLES, 0, 6, 0, 4, EIT_32BIT), false},
        {"non-indexed triangles", CPrimitiveStream(nullptr, EPT_TRIANGLES, 0, 6, 0, 6, EIT_NONE),
         true},
        {"16 vertices", CPrimitiveStream(nullptr, EPT_TRIANGLES, 0, 15, 0, 16, EIT_NONE), true},
        {"triangle strip", CPrimitiveStream(nullptr, EPT_TRIANGLE_STRIP, 0, 4, 0, 4, EIT_NONE),
         true},
        {"no primitive", CPrimitiveStream(nullptr, EPT_TRIANGLES, 0, 0, 0, 4, EIT_NONE), true},
        {"triangle fan", CPrimitiveStream(nullptr, EPT_TRIANGLE_FAN, 0, 4, 0, 4, EIT_NONE), true},
        // No triangle index would be written for quads: drawn on their own.
        {"quads", CPrimitiveStream(Geometry->QuadIndices, EPT_QUADS, 0, 8, 0, 8, EIT_16BIT), false},
        {"quad strip", CPrimitiveStream(nullptr, EPT_QUAD_STRIP, 0, 6, 0, 6, EIT_NONE), false},
    };
    // A case counts as batched when draw() sends nothing itself, which also covers the one without
    // a primitive, where there is nothing to send. A case that is not batched must add exactly one
    // draw and no bake. The flush at the end empties the batch, so that a pending quad cannot add
    // a draw to the next case.
    for (const SCase& c : cases) {
        const int bakes = Baker->Bakes;
        const size_t draws = Driver->Draws.size();
        draw(c.primitives);
        if (c.batched) {
            EXPECT_EQ(draws, Driver->Draws.size()) << c.note;
        } else {
            EXPECT_EQ(draws + 1, Driver->Draws.size()) << c.note;
            EXPECT_EQ(bakes, Baker->Bakes) << c.note;
        }
        Driver->flush();
    }
}

// A draw without indices is its vertex range: six vertices make two triangles in the batch,
// whatever its index count says, as they do when drawn directly.
TEST_F(BatchingFixture, UnindexedDrawsBatchTheTrianglesOfTheirVertexRange)
{
    Driver->setOption(EDO_DYNAMIC_BATCHING, true);
    Driver->setMaterial(Material, 0, nullptr);
    draw(CPrimitiveStream(nullptr, EPT_TRIANGLES, 0, 3, 0, 6, EIT_NONE));
    Driver->flush();
    ASSERT_EQ(1u, Driver->Draws.size());
    EXPECT_EQ(6u, Driver->Draws[0].VertexCount);
    EXPECT_EQ(6u, Driver->Draws[0].Primitives.IndexCount);
    EXPECT_EQ((std::vector<u16>{0, 1, 2, 3, 4, 5}), Driver->Draws[0].Indices);
}

TEST_F(BatchingFixture, AFullBufferIsDrawnAndTheDrawLandsInTheOther)
{
    Driver->setOption(EDO_DYNAMIC_BATCHING, true);
    Driver->setMaterial(Material, 0, nullptr);
    // 4096 index bytes hold 2048 indices: 341 quads of six.
    for (u32 k = 0; k < 341; ++k)
        draw(Geometry->quad(k % 64));
    EXPECT_TRUE(Driver->Draws.empty());
    // The 341 quads fill 2046 of the 2048 indices, and one more would need 2052. The pending batch
    // is therefore drawn inside this call, and the quad goes to the other buffer as its first,
    // which is why the flush below draws just 4 vertices.
    draw(Geometry->quad(0));
    ASSERT_EQ(1u, Driver->Draws.size());
    EXPECT_EQ(341u * 4, Driver->Draws[0].VertexCount);
    EXPECT_EQ(341u * 6, Driver->Draws[0].Primitives.IndexCount);
    EXPECT_EQ(1u, Driver->getCurrentAppendBufferIndex());
    Driver->flush();
    ASSERT_EQ(2u, Driver->Draws.size());
    EXPECT_EQ(4u, Driver->Draws[1].VertexCount);
}

TEST_F(BatchingFixture, TheRequestedMaterialIsCopiedOncePerChange)
{
    Driver->setOption(EDO_DYNAMIC_BATCHING, true);
    // The mask is cleared first because the copy takes over the material's mask: it makes an
    // unchanged request, which keeps 0, distinguishable from the later one, which shows 0xFF.
    Material->setDirtyMask(0);
    Driver->setMaterial(Material, 0, nullptr);
    ASSERT_NE(nullptr, Driver->getRequestedMaterialCopy());
    EXPECT_EQ(0, Driver->getRequestedMaterialCopy()->getDirtyMask());
    Driver->setMaterial(Material, 0, nullptr);
    EXPECT_EQ(0, Driver->getRequestedMaterialCopy()->getDirtyMask());
    // Two requests, one configuration: the append buffer's layout is not set up again while the
    // baker stays the same.
    EXPECT_EQ(1, Baker->Configures);

    // Parameters changed: copied again (the new copy carries the changed mask).
    Material->setDirtyMask(0xFF);
    Driver->setMaterial(Material, 0, nullptr);
    ASSERT_NE(nullptr, Driver->getRequestedMaterialCopy());
    EXPECT_EQ(0xFF, Driver->getRequestedMaterialCopy()->getDirtyMask());
    // Copying takes note of the change: the copy carries 0xFF, while the lowest bit of the
    // original is cleared so that the next request does not copy it again. If the bit stayed, each
    // setMaterial() would make a new copy.
    EXPECT_EQ(0, Material->getDirtyMask() & 1);

    // An incompatible material draws the pending batch first.
    draw(Geometry->quad(0));
    EXPECT_TRUE(Driver->Draws.empty());
    intrusive_ptr<CMaterial> other = CMaterial::allocate(Renderer, "other", 0);
    Baker->Compatible = false;
    // The batch is drawn from inside setMaterial(), before the new material takes effect. The quad
    // was requested with the old one and must not pick up the new state.
    Driver->setMaterial(other, 0, nullptr);
    EXPECT_EQ(1u, Driver->Draws.size());

    // Destroying the requested material forgets its copy, so a new material at the same
    // address cannot pass for the same request.
    Driver->onMaterialDestroyed(other.get());
    EXPECT_EQ(nullptr, Driver->getRequestedMaterialCopy());
    Driver->setOption(EDO_DYNAMIC_BATCHING, false);
}

TEST_F(BatchingFixture, MaterialsAreCommittedOnlyWhenTheyChange)
{
    Driver->setMaterial(Material, 0, nullptr);
    EXPECT_EQ(1, Driver->MaterialCommits);
    EXPECT_EQ(Material.get(), Driver->getCommittedMaterial());
    // The lowest dirty bit is what a commit clears, and it is what a later setMaterial() looks at
    // to see whether the parameters have changed.
    EXPECT_EQ(0, Material->getDirtyMask() & 1);

    Driver->setMaterial(Material, 0, nullptr); // unchanged, one clean pass: nothing
    EXPECT_EQ(1, Driver->MaterialCommits);
    EXPECT_EQ(0, Driver->RendererCommits);
    // Material and renderer are tracked apart. A dirty pass alone recommits the renderer's state
    // and leaves the material's count at 1; a dirty material, further down, raises the material's
    // count.
    Renderer->getPass(0, 0).Dirty = 1;
    Driver->setMaterial(Material, 0, nullptr); // only the renderer is committed again
    EXPECT_EQ(1, Driver->MaterialCommits);
    EXPECT_EQ(1, Driver->RendererCommits);

    Material->setDirtyMask(0xFF);
    Driver->setMaterial(Material, 0, nullptr);
    EXPECT_EQ(2, Driver->MaterialCommits);

    Driver->setMaterial(nullptr, 0, nullptr);
    EXPECT_EQ(nullptr, Driver->getCurrentMaterial());
    // With no material there is no technique either, and 0xFF stands for that, since 0 is a valid
    // technique.
    EXPECT_EQ(0xFF, Driver->getCurrentTechnique());

    // Destroying the current and committed material: the next material commits in full.
    Driver->setMaterial(Material, 0, nullptr);
    // Called by hand while the material is still alive, so that the same address can be set again.
    // If the driver kept the committed pointer, the next setMaterial() would take it for unchanged
    // and skip the commit.
    Driver->onMaterialDestroyed(Material.get());
    EXPECT_EQ(nullptr, Driver->getCurrentMaterial());
    EXPECT_EQ(nullptr, Driver->getCommittedMaterial());
    EXPECT_EQ(nullptr, Driver->getCurrentVertexAttributeMap());
    const int commits = Driver->MaterialCommits;
    Driver->setMaterial(Material, 0, nullptr);
    EXPECT_EQ(commits + 1, Driver->MaterialCommits);
}

// The generic batch baker and the batching utilities on the null driver: the append layout, the
// vertex conversion table, the batch material and compatibility, index rewriting, parameter
// copies and comparisons, and quantized copies of mesh buffers.
using namespace vantry::test;

namespace {

const u16 FullLayout[] = {EVA_POSITION, EVA_TEXCOORD0, EVA_NORMAL, EVA_COLOR0};

// The members depend on one another in the order of their declaration: the shader needs the
// driver, the baker the shader, the append buffer the driver. They are destroyed in reverse, so
// the driver goes last; moving it down would break both construction and destruction. The shader's
// layout is Position 0, TexCoord0 12, TexCoord1 20, Normal 28, Color0 40.
class GenericBaker : public ::testing::Test
{
protected:
    CRecordingDriver Driver;
    intrusive_ptr<IShader> Shader = addBatchShader(
        &Driver, "bake/full", {EVA_POSITION, EVA_TEXCOORD0, u16(EVA_TEXCOORD0 + 1), EVA_NORMAL, EVA_COLOR0},
        {{"diffuse", ESPT_DIFFUSE_COLOR, ESPVT_COLOR, 1}});
    intrusive_ptr<IBatchBaker> B = Shader->getBatchBaker();
    intrusive_ptr<scene::CAppendMeshBuffer> Append{
        new scene::CAppendMeshBuffer(4096, 1024, &Driver, EBU_CLIENT_ONLY, 0xFFFFFFFF)};

    // Bakes the source buffer's vertices with the material and reads vertex v's floats at offset.
    std::vector<float> bakeAndRead(const intrusive_ptr<scene::CMeshBuffer>& mb,
                                   const intrusive_ptr<CMaterial>& m, u32 offset, u32 floats,
                                   u32 vertex = 0)
    {
        // The layout has to be set before the bake, which writes through the append buffer's
        // streams, and before VertexStride is read below. Each call bakes to vertex 0 and triangle
        // 0 and so overwrites the previous result.
        B->configureAppendBuffer(Append.get());
        CVertexAttributeMap sourceMap(intrusive_ptr<const CVertexStreams>(mb->VertexStreams.get()));
        const CPrimitiveStream& p = mb->Primitives;
        B->bake(intrusive_ptr<const CVertexStreams>(mb->VertexStreams.get()), p, m.get(), 0,
                    sourceMap.getMap(), Append->VertexStreams, Append->Primitives, nullptr,
                    B->getVertexAttributeMap(), &Driver, p.VertexStart, p.VertexEnd, 0,
                    p.getPrimitiveCount(), 0, 0, 0xFFFFFFFF);
        std::vector<float> out(floats);
        // Copied as bytes, because the buffer is untyped memory and the offset may point at any
        // attribute.
        std::memcpy(out.data(),
                    static_cast<const u8*>(Append->VertexBuffer->getData()) +
                        vertex * Append->VertexStride + offset,
                    4 * floats);
        return out;
    }
};

TEST_F(GenericBaker, LaysTheAppendBufferOutInShaderOrder)
{
    intrusive_ptr<IShader> s = addBatchShader(&Driver, "bake/layout",
                                              {EVA_POSITION, EVA_TEXCOORD0, EVA_NORMAL, EVA_COLOR0});
    intrusive_ptr<IBatchBaker> b = s->getBatchBaker();
    ASSERT_TRUE(b);
    EXPECT_EQ(b, s->getBatchBaker());  // kept on the shader
    b->configureAppendBuffer(Append.get());
    EXPECT_EQ(36u, Append->VertexStride);
    const u32 offsets[] = {0, 12, 20, 32};
    for (int i = 0; i < 4; ++i) {
        const SVertexStream* st = Append->VertexStreams->getStream(E_VERTEX_ATTRIBUTE(FullLayout[i]));
        EXPECT_EQ(offsets[i], st->Offset) << i;
        EXPECT_EQ(36u, st->Stride) << i;
        // The baker's map leads an attribute to its own number and not to its place in the
        // shader's list: Normal is third in the list but maps to EVA_NORMAL. This differs from a
        // map built from streams, which gives stream indices.
        EXPECT_EQ(FullLayout[i], (*b->getVertexAttributeMap())[FullLayout[i]]) << i;
    }
}

TEST_F(GenericBaker, ConvertsEachAttributeByItsSourceType)
{
    intrusive_ptr<CMaterial> m = makeBatchMaterial(&Driver, "bake/m", Shader);
    ASSERT_TRUE(m);
    // Short position (0, 0, 0) with scale 2 and offset (1, 2, 3), byte normal (0, 127, 0).
    std::vector<u8> v(10, 0);
    // A vertex is 10 bytes: three shorts at 0 to 5, three normal bytes at 6 to 8 and one of
    // padding. Byte 7 is the normal's Y, and 127 is the largest signed byte, which is converted to
    // 1.
    v[7] = 127;
    intrusive_ptr<scene::CMeshBuffer> mb =
        makeBatchBuffer(&Driver, {{EVA_POSITION, EVAVT_SHORT, 3, 0}, {EVA_NORMAL, EVAVT_BYTE, 3, 6}},
                        10, v, u16Bytes({0, 0, 0}));
    // Flag 0x4 has positions decoded as value * record 0 + record 1. The zero position becomes (1,
    // 2, 3), and the world translation of 10 along X makes it (11, 2, 3). The normal takes no part
    // in the translation.
    mb->VertexStreams->setFlags(u16(mb->VertexStreams->getFlags() | 0x4));
    mb->VertexStreams->getRecords()[0] = core::vector3d<float>(2, 2, 2);
    mb->VertexStreams->getRecords()[1] = core::vector3d<float>(1, 2, 3);
    core::CMatrix4<float> translation;
    translation.setTranslation(core::vector3d<float>(10, 0, 0));
    Driver.setTransform(ETS_WORLD, translation);
    EXPECT_EQ((std::vector<float>{11, 2, 3}), bakeAndRead(mb, m, 0, 3));
    EXPECT_EQ((std::vector<float>{0, 1, 0}), bakeAndRead(mb, m, 28, 3));  // normal, no translation
    EXPECT_EQ((std::vector<float>{0, 0}), bakeAndRead(mb, m, 12, 2));     // missing TexCoord0
    u8 colour[4];
    std::memcpy(colour, static_cast<const u8*>(Append->VertexBuffer->getData()) + 40, 4);
    EXPECT_EQ(0, colour[0]);  // the material's diffuse colour parameter starts at zero
    Driver.setTransform(ETS_WORLD, core::CMatrix4<float>());
}

TEST_F(GenericBaker, MissingNormalsAndColoursGetDefaults)
{
    intrusive_ptr<IShader> plain = addBatchShader(&Driver, "bake/plain",
                                                  {EVA_POSITION, EVA_NORMAL, EVA_COLOR0});
    intrusive_ptr<CMaterial> m = makeBatchMaterial(&Driver, "bake/plain", plain);
    // bakeAndRead() works with the member B, so the baker has to be exchanged along with the
    // shader. Offsets follow the smaller layout: Normal at 12, Color0 at 24.
    B = plain->getBatchBaker();
    intrusive_ptr<scene::CMeshBuffer> mb = makeBatchBuffer(
        &Driver, {{EVA_POSITION, EVAVT_FLOAT, 3, 0}}, 12, positionBytes({4, 5, 6}), u16Bytes({0, 0, 0}));
    EXPECT_EQ((std::vector<float>{4, 5, 6}), bakeAndRead(mb, m, 0, 3));
    EXPECT_EQ((std::vector<float>{0, 1, 0}), bakeAndRead(mb, m, 12, 3));
    u8 colour[4];
    std::memcpy(colour, static_cast<const u8*>(Append->VertexBuffer->getData()) + 24, 4);
    // A source without colours gives white here, where the shader has no diffuse colour parameter.
    // With the fixture's shader, which has one, the parameter supplies the colour, and the test
    // above reads zero.
    EXPECT_EQ((std::vector<u8>{255, 255, 255, 255}), std::vector<u8>(colour, colour + 4));
}

// A draw of a few vertices far into a large buffer (past what 16 bits count) bakes the
// vertices it names, not those 65536 places before them.
TEST_F(GenericBaker, BakesVerticesPastTheFirst65536)
{
    intrusive_ptr<CMaterial> m = makeBatchMaterial(&Driver, "bake/far", Shader);
    ASSERT_TRUE(m);
    const u32 count = 65540;
    std::vector<float> xyz(3 * count);
    // X is the vertex number, so the result tells which vertex was read. In 16 bits 65536 becomes
    // 0, and a bake that cut the number down would return X = 0 and 2 in place of 65536 and 65538.
    // A float holds these numbers exactly.
    for (u32 k = 0; k < count; ++k)
        xyz[3 * k] = float(k);
    intrusive_ptr<scene::CMeshBuffer> mb = makeBatchBuffer(
        &Driver, {{EVA_POSITION, EVAVT_FLOAT, 3, 0}}, 12, positionBytes(xyz), u16Bytes({0, 1, 2}));
    // Replaces the primitives of the helper, whose 16-bit indices could not name vertices this far
    // into the buffer. Without indices the vertex range alone says what is drawn.
    mb->Primitives = CPrimitiveStream(nullptr, EPT_TRIANGLES, 0, 3, 65536, 65539, EIT_NONE);
    EXPECT_EQ((std::vector<float>{65536, 0, 0}), bakeAndRead(mb, m, 0, 3, 0));
    EXPECT_EQ((std::vector<float>{65538, 0, 0}), bakeAndRead(mb, m, 0, 3, 2));
}

TEST_F(GenericBaker, OneBatchMaterialRestatedForEachSource)
{
    intrusive_ptr<CMaterial> solid = makeBatchMaterial(&Driver, "bake/solid", Shader);
    intrusive_ptr<CMaterial> blend = makeBatchMaterial(&Driver, "bake/blend", Shader, true);
    intrusive_ptr<CMaterial> first = B->getBatchMaterial(solid, 0);
    ASSERT_TRUE(first);
    const CMaterialRenderer& r = *first->getMaterialRenderer();
    EXPECT_STREQ("ZeTechnique", r.getTechnique(0).Name.c_str());
    EXPECT_EQ(20u, std::strlen(r.getName()));
    EXPECT_TRUE(B->isCompatible(solid, 0));
    intrusive_ptr<CMaterial> second = B->getBatchMaterial(blend, 0);
    // The baker has a single batch material, and asking again rewrites its state for the new
    // source. Whoever holds the result of an earlier call sees it change: after the blended
    // source, the solid one is no longer compatible. A pending batch therefore has to be drawn
    // before the next request.
    EXPECT_EQ(first, second);
    EXPECT_EQ(1u, second->getMaterialRenderer()->getPass(0, 0).RenderState.getBlendEnable());
    EXPECT_FALSE(B->isCompatible(solid, 0));
    // It blends like the current batch state, so the second pass is what rules it out.
    intrusive_ptr<CMaterial> twoPasses = makeBatchMaterial(&Driver, "bake/two", Shader, true, 2);
    EXPECT_FALSE(B->isCompatible(twoPasses, 0));
    EXPECT_FALSE(B->isCompatible(nullptr, 0));
}

TEST_F(GenericBaker, RemoveAllDropsTheShadersBakers)
{
    // Held, so that the new baker cannot be made at the old one's address.
    const intrusive_ptr<IBatchBaker> before = Shader->getBatchBaker();
    BakerMap()[7] = B;
    B.reset();
    intrusive_ptr<CMaterial> m = makeBatchMaterial(&Driver, "bake/holder", Shader);
    Driver.getMaterialRendererManager()->removeAllBatchBaker();
    EXPECT_TRUE(BakerMap().empty());
    EXPECT_NE(before.get(), Shader->getBatchBaker().get());
}

// What the game's states do between levels: the driver's clean-up empties the baker table too,
// dropping the reference the table held.
TEST_F(GenericBaker, DriverCleanUpEmptiesTheBakerTable)
{
    // A plain pointer, so that the test itself adds nothing to the count. It stays valid because B
    // keeps its reference to the end of the test.
    IBatchBaker* const held = B.get();
    const s32 references = held->getReferenceCount();
    BakerMap()[3] = B;
    EXPECT_EQ(references + 1, held->getReferenceCount());
    Driver.removeUnused();
    EXPECT_TRUE(BakerMap().empty());
    // At most the count from before the table took its reference. The clean-up may release further
    // holders as well, so an exact number is not demanded.
    EXPECT_GE(references, held->getReferenceCount());
}

// first and end select triangles of an indexed source, while vertexStart and vertexEnd bound the
// vertices that indices may name; both ends are excluded. bias is added to each index. expected is
// a triangle list whatever the source type.
struct SIndexCase
{
    const char* what;
    E_PRIMITIVE_TYPE type;
    bool indexed;
    u32 vertexStart, vertexEnd, first, end;
    s32 bias;
    std::vector<u16> expected;
};

TEST(BatchIndices, RewritesTrianglesStripsAndFans)
{
    // Odd strip triangles swap two corners so that all face the same way: with indices the second
    // triangle is (2, 1, 3), without them (1, 3, 2), which is the same triangle started at another
    // corner. The cases without indices pass 0 and 0 for the triangle range and take their
    // triangles from the vertex range.
    CRecordingDriver driver;
    const SIndexCase cases[] = {
        {"strip", EPT_TRIANGLE_STRIP, true, 0, 5, 0, 3, 10, {10, 11, 12, 12, 11, 13, 12, 13, 14}},
        {"fan without indices", EPT_TRIANGLE_FAN, false, 0, 5, 0, 0, 100,
         {100, 101, 102, 100, 102, 103, 100, 103, 104}},
        {"list without indices from vertex 3", EPT_TRIANGLES, false, 3, 6, 0, 0, -3, {0, 1, 2}},
        {"strip without indices", EPT_TRIANGLE_STRIP, false, 0, 4, 0, 0, 0, {0, 1, 2, 1, 3, 2}},
        {"two vertices make nothing", EPT_TRIANGLE_FAN, false, 0, 2, 0, 0, 0, {}},
        {"list", EPT_TRIANGLES, true, 0, 5, 1, 2, 1, {4, 5, 1}},
        {"lines make nothing", EPT_LINES, true, 0, 5, 0, 2, 0, {}},
        {"end past the indices is cut", EPT_TRIANGLES, true, 0, 5, 0, 9, 0, {0, 1, 2, 3, 4, 0}},
        // Index 4 lies past the range 0..3: its triangle is degenerate on the first vertex.
        {"index past the range", EPT_TRIANGLES, true, 0, 4, 0, 2, 10, {10, 11, 12, 10, 10, 10}},
        // Index 0 lies below the range 1..4: rebased it would wrap to 65535.
        {"index below the range", EPT_TRIANGLES, true, 1, 5, 1, 2, -1, {0, 0, 0}},
        {"strip leaving the range", EPT_TRIANGLE_STRIP, true, 0, 3, 0, 3, 0, {0, 1, 2, 0, 0, 0, 0, 0, 0}},
    };
    for (const SIndexCase& c : cases) {
        // The buffers borrow the vectors' memory. Each vector is declared before its buffer and so
        // is destroyed after it.
        std::vector<u8> idx = u16Bytes({0, 1, 2, 3, 4, 0});
        intrusive_ptr<IBuffer> in = driver.createBuffer(EBT_INDEX, EBU_CLIENT_ONLY, 12, idx.data(), false);
        CPrimitiveStream source(c.indexed ? in : nullptr, c.type, 0, c.indexed ? (c.type == EPT_TRIANGLES ? 6 : 5) : 0,
                                c.vertexStart, c.vertexEnd, c.indexed ? EIT_16BIT : EIT_NONE);
        // The filler makes stray writes visible: the index behind the last expected one must still
        // be 0xEEEE. The longest case writes 9 of the 12.
        std::vector<u16> out(12, 0xEEEE);
        intrusive_ptr<IBuffer> ob = driver.createBuffer(EBT_INDEX, EBU_CLIENT_ONLY, 24, out.data(), false);
        CPrimitiveStream target(ob, EPT_TRIANGLES, 0, 0, 0, 0, EIT_16BIT);
        const u32 n = core::overridePrimitiveStream(source, c.first, c.end, target, 0, c.bias);
        EXPECT_EQ(c.expected.size() / 3, n) << c.what;
        EXPECT_EQ(c.expected, std::vector<u16>(out.begin(), out.begin() + long(c.expected.size())))
            << c.what;
        if (c.expected.size() < out.size()) {
            EXPECT_EQ(0xEEEE, out[c.expected.size()]) << c.what;
        }
    }
    // A target too small for the triangles is left untouched.
    std::vector<u16> small(3, 0xEEEE);
    intrusive_ptr<IBuffer> sb = driver.createBuffer(EBT_INDEX, EBU_CLIENT_ONLY, 6, small.data(), false);
    CPrimitiveStream target(sb, EPT_TRIANGLES, 0, 0, 0, 0, EIT_16BIT);
    CPrimitiveStream gen(nullptr, EPT_TRIANGLES, 0, 6, 0, 6, EIT_NONE);
    EXPECT_EQ(0u, core::overridePrimitiveStream(gen, 0, 2, target, 0, 0));
    EXPECT_EQ(0xEEEE, small[0]);
}

TEST(BatchParameters, CopiesAndComparesByValueType)
{
    CRecordingDriver driver;
    intrusive_ptr<IShader> wide = addBatchShader(&driver, "param/wide", {EVA_POSITION},
                                                 {{"v", ESPT_CONSTANT, ESPVT_FLOAT4, 4},
                                                  {"c", ESPT_COLOR, ESPVT_COLORF, 1}});
    intrusive_ptr<IShader> narrow = addBatchShader(&driver, "param/narrow", {EVA_POSITION},
                                                   {{"v", ESPT_CONSTANT, ESPVT_FLOAT4, 2},
                                                    {"c", ESPT_COLOR, ESPVT_COLORF, 1}});
    intrusive_ptr<CMaterial> a = makeBatchMaterial(&driver, "param/a", wide);
    intrusive_ptr<CMaterial> b = makeBatchMaterial(&driver, "param/b", narrow);
    ASSERT_TRUE(a && b);
    const u16 va = a->getMaterialRenderer()->getParameterID("v", 0);
    const u16 vb = b->getMaterialRenderer()->getParameterID("v", 0);
    const u16 ca = a->getMaterialRenderer()->getParameterID("c", 0);
    const u16 cb = b->getMaterialRenderer()->getParameterID("c", 0);
    // 0xFFFF is the ID for a parameter that was not found; going on with it would make the
    // comparisons below meaningless.
    ASSERT_NE(0xFFFF, va);
    for (u32 i = 0; i < 4; ++i)
        a->setParameter(va, i, core::vector4d<float>(float(i), 1, 2, 3));
    // The arrays differ in length, 4 against 2, and the copy still succeeds with the elements that
    // the target has room for. Element 1 of the source is (1, 1, 2, 3), hence X = 1.
    // compareParameter() is stricter and calls parameters of different length unequal without
    // regard to their values.
    EXPECT_TRUE(core::copyParameter(b, vb, intrusive_ptr<const CMaterial>(a.get()), va));
    core::vector4d<float> got;
    b->getParameter(vb, 1u, got);
    EXPECT_EQ(1.0f, got.X);
    EXPECT_FALSE(core::compareParameter(intrusive_ptr<const CMaterial>(a.get()), va,
                                        intrusive_ptr<const CMaterial>(b.get()), vb));  // sizes differ

    struct SColourCase { float delta; bool equal; };
    // Colours are compared with a tolerance that lies between the two differences: 0.0000005
    // counts as equal, 0.00001 does not.
    for (const SColourCase& c : {SColourCase{0.0000005f, true}, SColourCase{0.00001f, false}}) {
        a->setParameter(ca, 0u, SColorf(0.5f, 0.25f, 0.125f, 1.0f));
        b->setParameter(cb, 0u, SColorf(0.5f + c.delta, 0.25f, 0.125f, 1.0f));
        EXPECT_EQ(c.equal, core::compareParameter(intrusive_ptr<const CMaterial>(a.get()), ca,
                                                  intrusive_ptr<const CMaterial>(b.get()), cb))
            << c.delta;
    }
}

TEST(BatchQuantize, StoresShortsAroundTheCentre)
{
    CRecordingDriver driver;
    // Two vertices with position and normal interleaved: (0, 0, 0) and (2, 4, 6), both with normal
    // (0, 1, 0).
    std::vector<u8> v = positionBytes({0, 0, 0, 0, 1, 0, 2, 4, 6, 0, 1, 0});
    intrusive_ptr<scene::CMeshBuffer> mb = makeBatchBuffer(
        &driver, {{EVA_POSITION, EVAVT_FLOAT, 3, 0}, {EVA_NORMAL, EVAVT_FLOAT, 3, 12}}, 24, v,
        u16Bytes({0, 1, 1}));
    intrusive_ptr<scene::CMeshBuffer> q =
        core::createQuantizedBuffer(intrusive_ptr<const scene::CMeshBuffer>(mb.get()), false, true, &driver);
    ASSERT_TRUE(q);
    const CVertexStreams& s = *q->VertexStreams;
    EXPECT_NE(0, s.getFlags() & 0x4);
    // Record 1 is the centre of the box, (0 + 2) / 2 = 1, then 2 and 3. Positions are stored
    // relative to it, so the smallest X becomes -32767 and the range is used evenly on both sides.
    EXPECT_EQ(core::vector3d<float>(1, 2, 3), s.getRecords()[1]);
    const SVertexStream& p = *s.getStream(EVA_POSITION);
    const SVertexStream& n = *s.getStream(EVA_NORMAL);
    EXPECT_EQ(u16(EVAVT_SHORT), p.ValueType);
    EXPECT_EQ(u16(EVAVT_BYTE), n.ValueType);
    EXPECT_EQ(10u, p.Stride);  // 6 bytes of position, 3 of normal, padded to 2
    const u8* data = static_cast<const u8*>(p.Buffer->getData());
    s16 x;
    std::memcpy(&x, data, 2);
    EXPECT_EQ(-32767, x);
    EXPECT_EQ(127, s8(data[n.Offset + 1]));
    // The box starts at a point outside the geometry. A maximum Z of about 6 shows that
    // computeBoundingBox() replaces the old box; extending it would have left 9. The tolerance
    // allows for the rounding to shorts.
    core::aabbox3d<float> box(core::vector3d<float>(9, 9, 9));
    s.computeBoundingBox(0, 2, box);
    EXPECT_NEAR(0.0f, box.MinEdge.X, 1e-3f);
    EXPECT_NEAR(6.0f, box.MaxEdge.Z, 1e-3f);
}

} // namespace
