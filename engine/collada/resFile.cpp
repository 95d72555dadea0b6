#include "engine/collada/resFile.h"

#include "engine/core/os.h"
#include "engine/io/ArchiveNames.h"

#include <algorithm>
#include <cstdint>

namespace vantry {
namespace res {

namespace {

const u8 Magic[4] = {0x42, 0x52, 0x45, 0x53};
const u32 MaxDependencyName = 256; // characters and terminator

u32 readU32(const u8* p)
{
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}

void writeU32(u8* p, u32 v) { std::memcpy(p, &v, 4); }

bool fail(const char* why)
{
    os::Printer::log("Model file rejected", why, ELL_ERROR);
    return false;
}

bool readExactly(FileReader* reader, void* buffer, u64 size)
{
    return size <= 0x7fffffffu && reader->read(buffer, u32(size)) == s32(size);
}

} // namespace

File::~File() { freeAll(); }

// Loaded files, so a record handed on without its file (a channel passed between animators)
// can be read through the file it lies in. Main thread only, like every model-file object.
static std::vector<const File*>& LoadedFiles()
{
    static std::vector<const File*> files;
    return files;
}

const File* File::owning(const void* address)
{
    for (const File* f : LoadedFiles())
        if (f->offsetOf(address) != 0)
            return f;
    return nullptr;
}

void File::freeAll()
{
    if (m_loaded) {
        std::vector<const File*>& files = LoadedFiles();
        files.erase(std::remove(files.begin(), files.end(), this), files.end());
    }
    if (!m_inPlace) {
        for (SBlock& b : m_blocks)
            if (b.own)
                delete[] b.memory;
        delete[] m_shared;
        delete[] m_image;
    }
    m_blocks.clear();
    m_shared = nullptr;
    m_image = nullptr;
    m_imageSize = 0;
    m_loaded = false;
}

const SHeader* File::getHeader() const
{
    return m_loaded ? reinterpret_cast<const SHeader*>(m_image) : nullptr;
}

// Every size and offset of the header is checked against the bytes really present before
// anything is allocated or read from it.
bool File::checkHeader(const SHeader& h, u32 size)
{
    if (std::memcmp(h.magic, Magic, 4) != 0)
        return fail("not a resource image (magic)");
    if (h.baseOffset != 0 && h.baseOffset != ExternalBaseOffset)
        return fail("unknown base offset");
    // The offset-table field is written with the base offset like every offset, and is never
    // translated (offset-table entry 0 names it).
    if (h.headerSize != HeaderSize || h.offsetTable - h.baseOffset != HeaderSize)
        return fail("unexpected header size");
    if (h.fileSize < HeaderSize || h.fileSize > size)
        return fail("file size exceeds the data");
    const u64 stringTable = u64(HeaderSize) + 4ull * h.offsetCount;
    const u64 tail = u64(h.removableSize) + h.streamedSize;
    if (h.stringTable != stringTable || tail > h.fileSize)
        return fail("offset table or tail sizes exceed the file");
    const u32 dataEnd = h.fileSize - u32(tail);
    // A relocated image (memory relocated before) holds the root's resolved offset, which no
    // longer carries the base.
    const u32 root = (h.flags & RelocatedFlag) ? h.root : h.root - h.baseOffset;
    if (stringTable > dataEnd || root < stringTable || root >= dataEnd)
        return fail("root record outside the data area");
    if ((h.removableCount == 0) != (h.removableSize == 0) ||
        8ull * h.removableCount > h.removableSize)
        return fail("removable area and block count disagree");
    m_fileSize = h.fileSize;
    m_dataEnd = dataEnd;
    m_streamedSize = h.streamedSize;
    m_baseOffset = h.baseOffset;
    m_stringTable = h.stringTable;
    m_offsetCount = h.offsetCount;
    m_separate = h.removableSeparate != 0;
    return true;
}

// Block table: ascending, non-overlapping blocks inside the removable area, the first right
// after the table, each at least its kind mask long.
bool File::readBlockTable(const u8* table, const SHeader& h)
{
    const u64 areaEnd = u64(m_dataEnd) + h.removableSize;
    u64 next = u64(m_dataEnd) + 8ull * h.removableCount;
    m_blocks.resize(h.removableCount);
    for (u32 j = 0; j < h.removableCount; ++j) {
        SBlock& b = m_blocks[j];
        b.size = readU32(table + 8 * j);
        b.offset = readU32(table + 8 * j + 4);
        if ((j == 0 ? b.offset != next : b.offset < next) || b.size < 4 ||
            u64(b.offset) + b.size > areaEnd)
            return fail("bad removable block table");
        next = u64(b.offset) + b.size;
    }
    return true;
}

bool File::readBlocks(FileReader* reader, const SHeader& h)
{
    if (h.removableCount == 0)
        return true;
    std::vector<u8> table(8ull * h.removableCount);
    if (!reader->seek(long(m_dataEnd), false) || !readExactly(reader, table.data(), table.size()))
        return fail("short read of the block table");
    if (!readBlockTable(table.data(), h))
        return false;
    if (m_separate) {
        for (SBlock& b : m_blocks) {
            b.memory = new u8[b.size];
            b.own = true;
            if (!reader->seek(long(b.offset), false) || !readExactly(reader, b.memory, b.size))
                return fail("short read of a removable block");
        }
        return true;
    }
    const u32 first = m_blocks.front().offset;
    const u32 bytes = m_dataEnd + h.removableSize - first;
    m_shared = new u8[bytes];
    if (!reader->seek(long(first), false) || !readExactly(reader, m_shared, bytes))
        return fail("short read of the removable area");
    for (SBlock& b : m_blocks)
        b.memory = m_shared + (b.offset - first);
    return true;
}

int File::Init(FileReader* reader, DependencyLoader loader, void* user)
{
    freeAll();
    m_inPlace = false;
    if (!reader)
        return 1;
    const s32 size = reader->getSize();
    SHeader h;
    if (size < s32(HeaderSize) || !reader->seek(0, false) || !readExactly(reader, &h, HeaderSize))
        return fail("shorter than a header"), 1;
    if (!checkHeader(h, u32(size)))
        return 1;
    // A file read from disk is never relocated yet: taking the bit at its word would use its
    // file offsets as references unchecked, so such a file is refused instead.
    if (h.flags & RelocatedFlag)
        return fail("image on disk marked relocated"), 1;

    // The dependency loads first so that it is cached before this file's records are used.
    m_dependency.clear();
    const u32 dep = h.dependencyName - h.baseOffset;
    if (h.baseOffset == 0 && h.dependencyName != 0) {
        u32 length = 0;
        if (u64(dep) + 4 > m_dataEnd || !reader->seek(long(dep), false) ||
            !readExactly(reader, &length, 4))
            return fail("dependency name outside the data area"), 1;
        if (length > 1) {
            char name[MaxDependencyName];
            if (length > MaxDependencyName || u64(dep) + 4 + length > m_dataEnd ||
                !readExactly(reader, name, length) || name[length - 1] != 0 ||
                std::strlen(name) != length - 1)
                return fail("dependency name too long or not terminated"), 1;
            if (!io::archive::isConfinedRelativePath(name))
                return fail("dependency name leaves the data folder"), 1;
            m_dependency = name;
            if (loader && !loader(name, user))
                os::Printer::log("Model file dependency did not load", name, ELL_WARNING);
        }
    }

    const u64 offsetBytes = 4ull * h.offsetCount;
    m_imageSize = m_dataEnd - u32(offsetBytes);
    m_image = new u8[m_imageSize];
    std::vector<u8> offsets(offsetBytes);
    std::memcpy(m_image, &h, HeaderSize);
    if (!reader->seek(long(HeaderSize), false) ||
        !readExactly(reader, offsets.data(), offsetBytes) ||
        !readExactly(reader, m_image + HeaderSize, m_imageSize - HeaderSize))
        return fail("short read of the image"), freeAll(), 1;
    if (!readBlocks(reader, h) || !relocate(offsets.data()))
        return freeAll(), 1;
    m_loaded = true;
    LoadedFiles().push_back(this);
    return 0;
}

int File::Init(void* image, u32 size)
{
    freeAll();
    if (!image || size < HeaderSize)
        return 1;
    m_inPlace = true;
    u8* bytes = static_cast<u8*>(image);
    SHeader h;
    std::memcpy(&h, bytes, HeaderSize);
    if (!checkHeader(h, size) || !readBlockTable(bytes + m_dataEnd, h))
        return freeAll(), 1;
    for (SBlock& b : m_blocks)
        b.memory = bytes + b.offset;
    // The whole file is the image here: data offsets resolve to themselves. A data-area slot
    // that names a block resolves past the block's kind mask exactly as when the file is read
    // from disk (not to the mask itself), so a record reads the same data in both modes.
    m_image = bytes;
    m_imageSize = m_dataEnd;
    if (!(h.flags & RelocatedFlag) && !relocate(bytes + HeaderSize))
        return freeAll(), 1;
    m_loaded = true;
    LoadedFiles().push_back(this);
    return 0;
}

int File::blockOf(u32 o) const
{
    auto it = std::upper_bound(m_blocks.begin(), m_blocks.end(), o,
                               [](u32 v, const SBlock& b) { return v < b.offset; });
    if (it == m_blocks.begin())
        return -1;
    --it;
    return o - it->offset < it->size ? int(it - m_blocks.begin()) : -1;
}

// Where the slot at file offset o lies: the header, the data area or a removable block. The
// block table holds no slots; an entry there is skipped (slot stays null).
bool File::slotAddress(u32 o, u8*& slot, int& blockIndex) const
{
    slot = nullptr;
    blockIndex = -1;
    if (u64(o) + 4 <= HeaderSize) {
        slot = m_image + o;
    } else if (o >= m_stringTable && u64(o) + 4 <= m_dataEnd) {
        slot = m_image + (m_inPlace ? o : HeaderSize + (o - m_stringTable));
    } else if (o >= m_dataEnd && o < m_dataEnd + 8ull * m_blocks.size()) {
        return true;
    } else {
        const int j = blockOf(o);
        if (j < 0 || o < m_blocks[j].offset + 4 || u64(o) + 4 > u64(m_blocks[j].offset) + m_blocks[j].size)
            return false;
        slot = m_blocks[j].memory + (o - m_blocks[j].offset);
        blockIndex = j;
    }
    return true;
}

// The resolved offset of slot content c. Slots inside a block may point anywhere in the
// blocks; other slots point at the header, the data area, or exactly at a block (meaning the
// data after its kind mask). References into another file (its dependency, or the file of the
// other base offset) are refused: no writer makes them, their encoding is not settled,
// and a reference resolved against whichever file was loaded last could read anything. So
// there is no registry of loaded images to resolve them against either.
bool File::translate(u32 c, int fromBlock, u32& resolved) const
{
    const u32 o = c - m_baseOffset;
    if (o > m_fileSize)
        return fail("reference into another model file");
    if (o < HeaderSize) {
        resolved = o;
    } else if (o < m_stringTable) {
        return fail("reference into the offset table");
    } else if (o <= m_dataEnd) {
        resolved = m_inPlace ? o : HeaderSize + (o - m_stringTable);
    } else {
        const int j = blockOf(o);
        if (j < 0)
            return fail("reference outside every block");
        if (fromBlock >= 0)
            resolved = o;
        else if (o == m_blocks[j].offset)
            resolved = o + 4;
        else
            return fail("reference into the middle of a removable block");
    }
    return true;
}

bool File::relocate(u8* offsets)
{
    std::vector<u32> seen(m_offsetCount);
    for (u32 i = 0; i < m_offsetCount; ++i)
        seen[i] = readU32(offsets + 4 * i);
    std::sort(seen.begin(), seen.end());
    if (std::adjacent_find(seen.begin(), seen.end()) != seen.end())
        return fail("a pointer slot is listed twice");

    for (u32 i = 0; i < m_offsetCount; ++i) {
        const u32 o = readU32(offsets + 4 * i) - m_baseOffset;
        u8* slot = nullptr;
        int block = -1;
        if (o > m_fileSize || !slotAddress(o, slot, block))
            return fail("pointer slot outside the image");
        // Entry 0 designates the header's offset-table field, which is no reference.
        if (!slot || i == 0)
            continue;
        const u32 content = readU32(slot);
        u32 resolved = 0;
        if (!translate(content, block, resolved))
            return false;
        writeU32(slot, resolved);
    }
    SHeader* h = reinterpret_cast<SHeader*>(m_image);
    h->flags = u16(h->flags | RelocatedFlag);
    return true;
}

const u8* File::region(u32 off, u64& left) const
{
    left = 0;
    if (off == 0 || !m_image)
        return nullptr;
    if (off < m_imageSize) {
        left = m_imageSize - off;
        return m_image + off;
    }
    const int j = blockOf(off);
    if (j < 0 || !m_blocks[j].memory)
        return nullptr;
    left = u64(m_blocks[j].offset) + m_blocks[j].size - off;
    return m_blocks[j].memory + (off - m_blocks[j].offset);
}

const void* File::resolve(u32 off, u64 bytes, std::size_t align) const
{
    u64 left = 0;
    const u8* p = region(off, left);
    if (!p || bytes > left || reinterpret_cast<std::uintptr_t>(p) % align != 0)
        return nullptr;
    return p;
}

const char* File::str(String s) const
{
    u64 left = 0;
    const u8* p = region(s.off, left);
    if (!p || !std::memchr(p, 0, std::size_t(left)))
        return nullptr;
    return reinterpret_cast<const char*>(p);
}

u32 File::offsetOf(const void* address) const
{
    const u8* a = static_cast<const u8*>(address);
    if (m_image && a >= m_image && a < m_image + m_imageSize)
        return u32(a - m_image);
    for (const SBlock& b : m_blocks)
        if (b.memory && a >= b.memory && a < b.memory + b.size)
            return b.offset + u32(a - b.memory);
    return 0;
}

u32 File::getBlockKind(u32 j) const
{
    return j < m_blocks.size() && m_blocks[j].memory ? readU32(m_blocks[j].memory) : 0;
}

const u8* File::getBlockData(u32 j) const
{
    return j < m_blocks.size() && m_blocks[j].memory ? m_blocks[j].memory + 4 : nullptr;
}

u32 File::freeRemovable(u32 mask)
{
    if (m_inPlace)
        return 0; // the caller's memory: nothing of it is ours to free
    u32 freed = 0;
    if (m_separate) {
        for (SBlock& b : m_blocks) {
            if (b.memory && (readU32(b.memory) & mask)) {
                delete[] b.memory;
                b.memory = nullptr;
                ++freed;
            }
        }
        return freed;
    }
    if (!m_shared)
        return 0;
    u32 kinds = 0;
    for (const SBlock& b : m_blocks)
        kinds |= readU32(b.memory);
    if ((kinds & ~mask) != 0 || (kinds & mask) == 0)
        return 0;
    for (SBlock& b : m_blocks)
        b.memory = nullptr;
    delete[] m_shared;
    m_shared = nullptr;
    return u32(m_blocks.size());
}

} // namespace res
} // namespace vantry
