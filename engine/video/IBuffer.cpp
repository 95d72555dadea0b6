/*
 * Keeps a buffer's client copy, dirty flag and mapping count in step with a GPU object that the
 * derived class handles through bindImpl, unbindImpl, mapImpl and unmapImpl. Opening a client
 * mapping for writing, or giving the buffer new data, marks it dirty, and the next bind uploads it
 * unless the usage is client-only. The constructor enters the buffer in the resume registry, and
 * the destructor takes it out before the data goes.
 */
#include "engine/video/IBuffer.h"

#include "engine/core/ResumeManager.h"

#include <cstring>

namespace vantry {
namespace video {

s32 BufferObjectsCounter = 1;

namespace {

// Indexed by the enum value, so the order must follow E_BUFFER_TYPE.
const char* const BufferTypeNames[] = {"Vertex", "Index", "Pixel Pack", "Pixel Unpack",
                                       "Texture Reference", nullptr};
static_assert(sizeof(BufferTypeNames) / sizeof(*BufferTypeNames) == EBT_COUNT + 1,
              "one name per E_BUFFER_TYPE value and the end mark");

// The client-only usage has no name.
const char* const BufferUsageNames[] = {"Static", "Dynamic", "Stream", "System", nullptr};

} // namespace

const char* const* getStringsInternal(E_BUFFER_TYPE*) { return BufferTypeNames; }
const char* const* getStringsInternal(E_BUFFER_USAGE*) { return BufferUsageNames; }

IBuffer::IBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage, u32 size, void* data, u8 flags)
    : IReferenceCounted(0), ID(BufferObjectsCounter++), Data(data), Size(size), Type(u8(type)),
      Usage(u8(usage)), Flags(flags), Mapping(0)
{
    CResumeManager.AddBOEntry(ID, this);
    if (size != 0 && data != nullptr)
        setDirty();
}

IBuffer::~IBuffer()
{
    CResumeManager.RemoveBOEntry(ID);
    reset(0, nullptr, true);
}

void IBuffer::releaseData()
{
    if ((Flags & EF_OWNS_DATA) && Data)
        delete[] static_cast<u8*>(Data);
}

void* IBuffer::map(E_BUFFER_MAP_ACCESS access)
{
    if (isMapped()) {
        // A nested caller gets the pointer of the mapping already open, whatever access it asks
        // for.
        ++Mapping;
        return (Flags & EF_HW_MAPPED) ? getMappedPtr() : Data;
    }
    // Accesses 4 and 5 stay on the client copy when there is one; without it, 4 becomes hardware
    // access 2 and 5 becomes 3.
    if ((Flags & EF_IN_VRAM) && !(access >= 4 && Data))
        return mapImpl((access & 1) | 2);
    if (!Data)
        return nullptr;
    // The low five bits count the mappings and the top three hold the access: access 5 gives 161,
    // and a nested map makes it 162.
    Mapping = u8(1 | ((access & 7) << 5));
    setDirty();
    return Data;
}

const void* IBuffer::map(E_BUFFER_READ_MAP_ACCESS access) const
{
    if (isMapped()) {
        ++Mapping;
        return (Flags & EF_HW_MAPPED) ? getMappedPtr() : Data;
    }
    if (access == EBRMA_CLIENT && Data) {
        Mapping = u8(1 | (1 << 5));
        return Data;
    }
    // A dirty buffer is read from its client copy, because the GPU data is then older.
    if (!(Flags & EF_DIRTY) && (Flags & EF_IN_VRAM))
        return mapImpl(0);
    if (Data)
        Mapping = u8(1 | ((u32(access) & 7) << 5));
    return Data;
}

void IBuffer::unmap() const
{
    if ((Mapping & 0x1F) > 1) {
        --Mapping;
        return;
    }
    if (Flags & EF_HW_MAPPED)
        unmapImpl();
    Mapping = 0;
}

void IBuffer::reset(u32 size, void* data, bool ownData)
{
    if (size == 0) {
        if ((Flags & EF_OWNS_DATA) && Data) {
            releaseData();
            setDirty();
        }
        Data = nullptr;
        Size = 0;
        Flags |= EF_OWNS_DATA;
        return;
    }
    const bool changed = data != Data;
    if (changed)
        releaseData();
    const u32 oldSize = Size;
    Data = data;
    Size = size;
    if (changed && (data != nullptr || size != oldSize))
        setDirty();
    // Null data sets the flag too, which is why copy() and clone() also test the pointer.
    setFlag(EF_OWNS_DATA, data == nullptr || ownData);
}

void IBuffer::bind(bool dropClientCopy)
{
    (void)dropClientCopy;
    if ((Flags & EF_IN_VRAM) && !(Flags & EF_DIRTY))
        return;
    if (Usage == EBU_CLIENT_ONLY)
        return;
    // The client copy is always kept: a buffer without one would come back empty when the
    // resume registry refills the GPU objects after a context loss.
    bindImpl(false);
}

void IBuffer::applyUsage(E_BUFFER_USAGE usage)
{
    if (usage == Usage)
        return;
    if (Flags & EF_IN_VRAM)
        unbindImpl();
    Usage = u8(usage);
    if (usage != EBU_CLIENT_ONLY && Data && Size)
        Flags |= EF_DIRTY;
}

bool IBuffer::copy()
{
    if (((Flags & EF_OWNS_DATA) && Data) || Size == 0)
        return false;
    u8* own = new u8[Size];
    if (Data)
        std::memcpy(own, Data, Size);
    else
        std::memset(own, 0, Size);
    Data = own;
    Flags |= EF_OWNS_DATA;
    return true;
}

intrusive_ptr<IBuffer> IBuffer::clone() const
{
    intrusive_ptr<IBuffer> c = cloneImpl();
    // The clone so far borrows this buffer's data; a copy of its own lets it outlive this buffer.
    if (c && (Flags & EF_OWNS_DATA) && Data)
        c->copy();
    return c;
}

} // namespace video
} // namespace vantry
