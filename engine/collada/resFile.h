// res::File: one loaded model-file image ("BRES" resource image) and its relocation. The model-file
// cache makes one per cached file; the records of the image are read through it.
//
// On disk every pointer slot of the image holds a file offset, and the offset table lists the
// slots. Relocation does not turn slots into addresses (an address does not fit 32 bits on a
// 64-bit host): it rewrites each slot into a resolved offset of this file's own address space
// (image bytes first, then the removable blocks at their file offsets), after checking the slot
// and its target against the image's regions. Typed references (res::ptr, res::String,
// res::vector) are then read through File::get/str/at, which check the extent of what they
// return against the region it lies in, so no reference can reach outside the loaded memory.
// Strings stay in the image (no string table is extracted). See docs/model-files.md. Main
// thread only.
#pragma once

#include "engine/core/vantryTypes.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace vantry {
namespace res {

// The 60-byte header of a resource image, as on disk.
struct SHeader
{
    u8 magic[4];
    u16 reserved0;
    u16 flags; // bit 15: relocated
    u32 headerSize;
    u32 fileSize;
    u32 offsetCount;
    u32 baseOffset;
    u32 offsetTable;
    u32 stringTable;
    u32 root;
    u32 dependencyName;
    u32 reserved1;
    u32 removableSize;
    u32 removableCount;
    u32 removableSeparate;
    u32 streamedSize;
};
static_assert(sizeof(SHeader) == 60, "the resource image header is 60 bytes");
static_assert(offsetof(SHeader, root) == 0x20, "root field at 0x20");
static_assert(offsetof(SHeader, streamedSize) == 0x38, "streamed size at 0x38");

const u16 RelocatedFlag = 0x8000;
const u32 HeaderSize = 60;
const u32 ExternalBaseOffset = 0x80000000u;
// Kind masks of removable blocks.
const u32 BlockKindMesh = 1;
const u32 BlockKindSkin = 2;

// A 32-bit reference slot to a T. After relocation `off` is a resolved offset of the owning
// File (0 = null); read it with File::get.
template <class T>
struct ptr
{
    u32 off;
    bool isNull() const { return off == 0; }
};
static_assert(sizeof(ptr<int>) == 4, "reference slots are 32 bits");

// A slot to zero-terminated characters; read with File::str.
struct String
{
    u32 off;
    bool isNull() const { return off == 0; }
};
static_assert(sizeof(String) == 4, "string slots are 32 bits");

// A signed 32-bit count (below 1 = empty) and a slot to contiguous elements; read with
// File::at and File::count.
template <class T>
struct vector
{
    s32 count;
    ptr<T> data;
};
static_assert(sizeof(vector<int>) == 8, "in-image vectors are 8 bytes");

// The byte source an image is read from. Positions and sizes in bytes.
class FileReader
{
public:
    virtual ~FileReader() {}
    virtual s32 tell() = 0;
    // The number of bytes read; fewer than asked at the end or on failure.
    virtual s32 read(void* buffer, u32 size) = 0;
    // relative false: go to pos. False when refused.
    virtual bool seek(long pos, bool relative) = 0;
    virtual s32 getSize() = 0;
};

// Loads the dependency that a file names before it is relocated; true when it loaded. The name
// has been checked (no absolute path, no ".." component) when the hook is called.
typedef bool (*DependencyLoader)(const char* name, void* user);

class File
{
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Reads the image from the reader (from its start) and relocates it. 0 when loaded, 1 when
    // the file is not a valid image (logged once with the reason).
    int Init(FileReader* reader, DependencyLoader loader = nullptr, void* user = nullptr);
    // Relocates an image that lies whole in memory (size bytes), in place; the caller keeps the
    // memory alive while this File lives. A second relocation of the same memory changes
    // nothing. 0 when loaded, 1 otherwise.
    int Init(void* image, u32 size);

    bool isLoaded() const { return m_loaded; }
    // The name of the dependency the file declares ("" without one).
    const char* getDependencyName() const { return m_dependency.c_str(); }

    // The header (relocated: `root` holds the root record's resolved offset). Null before load.
    const SHeader* getHeader() const;
    template <class T>
    const T* getRoot() const
    {
        const SHeader* h = getHeader();
        return h ? get(ptr<T>{h->root}) : nullptr;
    }

    // The element a reference designates, or null when it is null, lies (even partly) outside
    // the loaded memory, or is misaligned for T.
    template <class T>
    const T* get(ptr<T> p) const
    {
        return static_cast<const T*>(resolve(p.off, sizeof(T), alignof(T)));
    }
    template <class T>
    T* getMutable(ptr<T> p)
    {
        return static_cast<T*>(const_cast<void*>(resolve(p.off, sizeof(T), alignof(T))));
    }
    // Characters of a string slot, zero-terminated within their region; null otherwise.
    const char* str(String s) const;
    // Element i of a vector, null when i is outside 0..count-1 or the elements do not lie
    // whole inside one region.
    template <class T>
    const T* at(const vector<T>& v, s32 i) const
    {
        if (i < 0 || i >= count(v))
            return nullptr;
        const T* first = static_cast<const T*>(resolve(v.data.off, u64(v.count) * sizeof(T),
                                                        alignof(T)));
        return first ? first + i : nullptr;
    }
    // The number of elements of a vector that can be read: its count when all its elements lie
    // inside one region, else 0.
    template <class T>
    s32 count(const vector<T>& v) const
    {
        if (v.count < 1)
            return 0;
        return resolve(v.data.off, u64(v.count) * sizeof(T), alignof(T)) ? v.count : 0;
    }
    // Raw extent check: the address of `bytes` bytes at a resolved offset, or null.
    const void* resolve(u32 off, u64 bytes, std::size_t align) const;
    // The address at a resolved offset and the bytes left in its region; null when none.
    const u8* region(u32 off, u64& left) const;
    // The resolved offset of an address inside this file's memory, 0 when it is not inside.
    u32 offsetOf(const void* address) const;
    // The loaded file whose memory holds the address, null when none does.
    static const File* owning(const void* address);

    // Removable blocks.
    u32 getBlockCount() const { return u32(m_blocks.size()); }
    u32 getBlockKind(u32 j) const;
    // The block's data after its kind mask, null once freed.
    const u8* getBlockData(u32 j) const;
    bool isSeparate() const { return m_separate; }
    // Frees blocks whose kind shares a bit with mask. With one shared allocation, the whole
    // allocation goes only when the mask covers every kind in it (skin data that skin buffers
    // still use must not go with a mesh-only mask). The number of blocks freed.
    u32 freeRemovable(u32 mask);

    u32 getFileSize() const { return m_fileSize; }
    u32 getStreamedSize() const { return m_streamedSize; }
    // The file offset at which the streamed area starts.
    u32 getStreamedOffset() const { return m_fileSize - m_streamedSize; }
    u32 getDataEnd() const { return m_dataEnd; }
    bool isInPlace() const { return m_inPlace; }

private:
    struct SBlock
    {
        u32 offset = 0; // file offset: also the block's resolved offset
        u32 size = 0;
        u8* memory = nullptr; // the kind mask, then the data; null once freed
        bool own = false;
    };

    bool checkHeader(const SHeader& h, u32 size);
    bool readBlocks(FileReader* reader, const SHeader& h);
    bool readBlockTable(const u8* table, const SHeader& h);
    bool relocate(u8* offsets);
    bool slotAddress(u32 o, u8*& slot, int& blockIndex) const;
    bool translate(u32 c, int fromBlock, u32& resolved) const;
    int blockOf(u32 o) const;
    void freeAll();

    u8* m_image = nullptr; // header + string table + data area (memory mode: the whole file)
    u32 m_imageSize = 0;   // bytes of m_image that records may occupy
    bool m_loaded = false;
    bool m_inPlace = false;
    bool m_separate = false;
    u32 m_fileSize = 0;
    u32 m_dataEnd = 0;
    u32 m_streamedSize = 0;
    u32 m_baseOffset = 0;
    u32 m_stringTable = 0;
    u32 m_offsetCount = 0;
    u8* m_shared = nullptr; // the one allocation of all blocks when not separate
    std::vector<SBlock> m_blocks;
    std::string m_dependency;
};

} // namespace res
} // namespace vantry
