// IBuffer: vertex or index data with an optional client copy in main memory and, on a GPU back
// end, a buffer object filled from that copy at the next bind after a change (dirty flag).
// Buffers are made only by IVideoDriver::createBuffer; each registers itself with the resume
// registry under its id so that its GPU storage can be filled again after a context loss.
// Counted: a new buffer starts at 0 and its first intrusive pointer makes it 1. Main thread.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/core/vantryTypes.h"

namespace vantry {
namespace video {

enum E_BUFFER_TYPE
{
    EBT_VERTEX = 0,
    EBT_INDEX,
    EBT_PIXEL_PACK,
    EBT_PIXEL_UNPACK,
    EBT_TEXTURE_REFERENCE,
    EBT_COUNT
};

enum E_BUFFER_USAGE
{
    EBU_STATIC = 0,
    EBU_DYNAMIC,
    EBU_STREAM,
    EBU_SYSTEM,
    // Lives in client memory and is never uploaded; a GPU back end also switches a buffer to
    // it when an upload fails.
    EBU_CLIENT_ONLY,
    EBU_COUNT
};

// Write mappings: 0 to 3 ask for a hardware mapping of a buffer in video memory (odd =
// read-write, even = write-only); 4 and above write into the client copy. Callers use 2, 4, 5.
enum E_BUFFER_MAP_ACCESS : u32
{
    EBMA_READ_WRITE_HW = 3,
    EBMA_WRITE_HW = 2,
    EBMA_WRITE = 4,
    EBMA_READ_WRITE = 5
};
// Read mappings: 0 the hardware data when the client copy is not newer, 1 the client copy.
enum E_BUFFER_READ_MAP_ACCESS
{
    EBRMA_DEFAULT = 0,
    EBRMA_CLIENT = 1
};

const char* const* getStringsInternal(E_BUFFER_TYPE*);
const char* const* getStringsInternal(E_BUFFER_USAGE*);

// Ids come from this counter (starts at 1, never reused); they key the resume registry.
extern s32 BufferObjectsCounter;

class IBuffer : public IReferenceCounted
{
public:
    enum E_FLAG
    {
        EF_OWNS_DATA = 0x01,
        EF_DIRTY = 0x02,
        EF_IN_VRAM = 0x08,
        EF_HW_MAPPED = 0x20
    };

    // Takes the next id and registers with the resume registry; dirty when it starts with
    // data (size and pointer non-zero) and is not client-only.
    IBuffer(E_BUFFER_TYPE type, E_BUFFER_USAGE usage, u32 size, void* data, u8 flags);
    ~IBuffer() override;
    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    // Recreate (resp. drop) the GPU object after a context loss, driven by the resume
    // registry. Nothing here; GPU buffers override them.
    virtual void UnBindImplWithForce() {}
    virtual void BindImplWithForce() {}
    // Make the GPU copy current; with dropClientCopy the client copy is released after a
    // successful upload.
    virtual void bindImpl(bool dropClientCopy) = 0;
    virtual void unbindImpl() = 0;
    virtual void* mapImpl(u32 access) const = 0;
    virtual void unmapImpl() const = 0;
    virtual void* getMappedPtr() const = 0;
    // A new buffer of the same driver, type, usage and size that refers to this buffer's
    // client data without owning it.
    virtual intrusive_ptr<IBuffer> cloneImpl() const = 0;

    // Makes the buffer resident: nothing when it is in video memory and clean, else bindImpl
    // unless client-only. The client copy is kept whatever dropClientCopy says, so that the
    // buffer can be refilled after a context loss.
    void bind(bool dropClientCopy);
    // Switches the buffer to another usage: a buffer with a hardware object first drops it;
    // unless the new usage is client-only, a buffer with client data becomes dirty (uploaded
    // at its next bind). Nothing when the usage is the same.
    void applyUsage(E_BUFFER_USAGE usage);

    // Pointer for writing, or null (no client data on the client path). Nested mappings
    // count; each needs its unmap.
    void* map(E_BUFFER_MAP_ACCESS access);
    // Pointer for reading, or null.
    const void* map(E_BUFFER_READ_MAP_ACCESS access) const;
    void unmap() const;

    // Replaces the client copy; an owned old copy is freed (array delete). Size 0 empties.
    void reset(u32 size, void* data, bool ownData);
    // Gives the buffer its own copy of borrowed client data; true when it made one.
    bool copy();
    // A new buffer with the same content; when this one owns its data the clone owns a copy.
    intrusive_ptr<IBuffer> clone() const;

    s32 getID() const { return ID; }
    void* getData() const { return Data; }
    u32 getSize() const { return Size; }
    E_BUFFER_TYPE getType() const { return E_BUFFER_TYPE(Type); }
    E_BUFFER_USAGE getUsage() const { return E_BUFFER_USAGE(Usage); }
    u8 getFlags() const { return Flags; }
    bool isDirty() const { return (Flags & EF_DIRTY) != 0; }
    bool isInVRAM() const { return (Flags & EF_IN_VRAM) != 0; }
    bool ownsData() const { return (Flags & EF_OWNS_DATA) != 0; }
    bool isMapped() const { return (Mapping & 0x1F) != 0; }
    u32 getMapCount() const { return Mapping & 0x1F; }
    u32 getMapAccess() const { return u32(Mapping) >> 5; }

    // Dirty unless the usage is client-only (which never uploads).
    void setDirty()
    {
        if (Usage != EBU_CLIENT_ONLY)
            Flags |= EF_DIRTY;
    }

protected:
    void setFlag(u8 flag, bool on) { Flags = on ? u8(Flags | flag) : u8(Flags & ~flag); }
    void setUsage(E_BUFFER_USAGE usage) { Usage = u8(usage); }
    // Frees owned client data.
    void releaseData();

    s32 ID;
    void* Data;
    u32 Size;
    u8 Type;
    u8 Usage;
    mutable u8 Flags;
    mutable u8 Mapping;
};

// Maps for reading while it lives.
struct SMapBufferRead
{
    SMapBufferRead(const intrusive_ptr<const IBuffer>& buffer, E_BUFFER_READ_MAP_ACCESS access)
        : Buffer(buffer), Pointer(buffer ? buffer->map(access) : nullptr)
    {
    }
    ~SMapBufferRead()
    {
        if (Pointer)
            Buffer->unmap();
        Pointer = nullptr;
    }
    SMapBufferRead(const SMapBufferRead&) = delete;
    SMapBufferRead& operator=(const SMapBufferRead&) = delete;

    intrusive_ptr<const IBuffer> Buffer;
    const void* Pointer;
};

// Maps for writing while it lives.
struct SMapBufferWrite
{
    SMapBufferWrite(const intrusive_ptr<IBuffer>& buffer, E_BUFFER_MAP_ACCESS access)
        : Buffer(buffer), Pointer(buffer ? buffer->map(access) : nullptr)
    {
    }
    ~SMapBufferWrite()
    {
        if (Pointer)
            Buffer->unmap();
        Pointer = nullptr;
    }
    SMapBufferWrite(const SMapBufferWrite&) = delete;
    SMapBufferWrite& operator=(const SMapBufferWrite&) = delete;

    intrusive_ptr<IBuffer> Buffer;
    void* Pointer;
};

} // namespace video
} // namespace vantry
