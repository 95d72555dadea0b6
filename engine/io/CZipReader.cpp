#include "engine/io/CZipReader.h"

#include "engine/core/heapsort.h"
#include "engine/core/os.h"
#include "engine/io/ArchiveNames.h"
#include "engine/io/CMemoryReadFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <zlib.h>

namespace vantry {
namespace io {

namespace {

const u32 LocalHeaderSig = 0x04034B50;
const u32 CentralHeaderSig = 0x02014B50;
const u32 EndOfDirectorySig = 0x06054B50;

u16 le16(const u8* p)
{
    return u16(p[0] | (p[1] << 8));
}

u32 le32(const u8* p)
{
    return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24);
}

SZIPLocalFileHeader parseLocalHeader(const u8* b)
{
    SZIPLocalFileHeader h;
    h.Sig = le32(b);
    h.VersionToExtract = le16(b + 4);
    h.GeneralBitFlag = le16(b + 6);
    h.CompressionMethod = le16(b + 8);
    h.LastModFileTime = le16(b + 10);
    h.LastModFileDate = le16(b + 12);
    h.DataDescriptorCRC32 = le32(b + 14);
    h.DataDescriptorCompressedSize = le32(b + 18);
    h.DataDescriptorUncompressedSize = le32(b + 22);
    h.FilenameLength = le16(b + 26);
    h.ExtraFieldLength = le16(b + 28);
    return h;
}

// Deflate cannot expand data by more than about 1032 to 1: a larger declared size is corrupt,
// and must not size an allocation.
bool plausibleInflatedSize(u32 compressed, u32 uncompressed)
{
    return uncompressed <= 0x7FFFFFFFu && u64(uncompressed) <= u64(compressed) * 1032u + 64u;
}

} // namespace

// Random access to the archive's bytes without moving its position: straight from memory for an
// archive in memory, by positional reads for a disk file (one descriptor serves every entry),
// else by seek and read.
class CArchiveBytes
{
public:
    explicit CArchiveBytes(IReadFile* file)
        : File(file), Disk(dynamic_cast<const CReadFile*>(file)), Size(file ? file->getSize() : 0)
    {
        long pos = 0;
        if (file && file->isAllInMemory())
            Memory = static_cast<const u8*>(file->getBuffer(&pos));
    }

    s64 size() const { return Size; }

    // count bytes at offset inside the archive when it is in memory, else null.
    const u8* memory(s64 offset, u32 count) const
    {
        if (!Memory || offset < 0 || offset + s64(count) > Size)
            return nullptr;
        return Memory + offset;
    }

    // Up to count bytes at offset; the count read.
    u32 readSome(s64 offset, void* buffer, u32 count) const
    {
        if (offset < 0 || offset >= Size || count == 0)
            return 0;
        if (s64(count) > Size - offset)
            count = u32(Size - offset);
        if (Memory) {
            std::memcpy(buffer, Memory + offset, count);
            return count;
        }
        if (Disk) {
            const s32 got = Disk->readAt(buffer, count, offset);
            return got > 0 ? u32(got) : 0;
        }
        if (!File->seek(long(offset), false))
            return 0;
        const s32 got = File->read(buffer, count);
        return got > 0 ? u32(got) : 0;
    }

    bool read(s64 offset, void* buffer, u32 count) const
    {
        return readSome(offset, buffer, count) == count;
    }

private:
    IReadFile* File = nullptr;
    const CReadFile* Disk = nullptr;
    const u8* Memory = nullptr;
    s64 Size = 0;
};

// The scan's view of the archive: headers of an archive of small entries lie close together,
// so they are read through one window of the file instead of a read per header. The window
// grows while each header follows closely on the last window and shrinks back when entries
// are large, so an archive of big entries does not read far past each header.
class CScanWindow
{
public:
    explicit CScanWindow(const CArchiveBytes& bytes) : Bytes(bytes) {}
    ~CScanWindow() { VantryFree(Buffer); }
    CScanWindow(const CScanWindow&) = delete;
    CScanWindow& operator=(const CScanWindow&) = delete;

    // count bytes at offset, or null when the archive holds fewer. The pointer stays valid
    // until the next call.
    const u8* get(s64 offset, u32 count)
    {
        if (const u8* direct = Bytes.memory(offset, count))
            return direct;
        if (offset >= Start && offset + s64(count) <= Start + s64(Length))
            return Buffer + (offset - Start);
        const bool adjacent = offset >= Start && offset - (Start + s64(Length)) < s64(MinSpan);
        Span = adjacent ? std::min(Span * 2, MaxSpan) : MinSpan;
        const u32 want = std::max(count, Span);
        if (want > Capacity) {
            VantryFree(Buffer);
            Capacity = want;
            Buffer = memory::allocDataBuffer(Capacity);
        }
        Start = offset;
        Length = Bytes.readSome(offset, Buffer, want);
        return Length >= count ? Buffer : nullptr;
    }

private:
    static constexpr u32 MinSpan = 4 * 1024;
    static constexpr u32 MaxSpan = 64 * 1024;
    const CArchiveBytes& Bytes;
    u8* Buffer = nullptr;
    u32 Capacity = 0;
    u32 Span = MinSpan;
    s64 Start = 0;
    u32 Length = 0;
};

namespace {

// The sort orders small keys instead of whole entries. A key carries the name's first 16 bytes
// as two big-endian numbers (zero-padded), so most comparisons never reach the names; equal
// prefixes fall back to the names' own order (bytes unsigned, a prefix first).
struct SSortKey
{
    u64 High = 0;
    u64 Low = 0;
    const core::stringc* Name = nullptr;
    u32 Index = 0;

    SSortKey() = default;
    SSortKey(const core::stringc& name, u32 index) : Name(&name), Index(index)
    {
        u8 prefix[16] = {};
        std::memcpy(prefix, name.data(), std::min<std::size_t>(name.size(), 16));
        for (int i = 0; i < 8; ++i) {
            High = (High << 8) | prefix[i];
            Low = (Low << 8) | prefix[8 + i];
        }
    }

    bool operator<(const SSortKey& other) const
    {
        if (High != other.High)
            return High < other.High;
        if (Low != other.Low)
            return Low < other.Low;
        return archive::compareNames(*Name, *other.Name, false) < 0;
    }
    bool operator==(const SSortKey& other) const
    {
        return High == other.High && Low == other.Low && *Name == *other.Name;
    }
};

} // namespace

bool SZipFileEntry::operator<(const SZipFileEntry& other) const
{
    return archive::compareNames(simpleFileName, other.simpleFileName, false) < 0;
}

CZipReader::CZipReader(IReadFile* file, bool ignoreCase, bool ignorePaths, u32 poolSize)
    : File(file)
{
    if (File)
        File->grab();
    init(ignoreCase, ignorePaths, poolSize);
}

CZipReader::CZipReader(const char* fileName, bool ignoreCase, bool ignorePaths, u32 poolSize)
    : File(createReadFile(fileName))
{
    init(ignoreCase, ignorePaths, poolSize);
}

CZipReader::CZipReader(bool ignoreCase, bool ignorePaths)
{
    init(ignoreCase, ignorePaths, 0);
}

CZipReader::~CZipReader()
{
    for (IReadFile* handle : Pool)
        handle->drop();
    if (File)
        File->drop();
}

void CZipReader::init(bool ignoreCase, bool ignorePaths, u32 poolSize)
{
    if (ignoreCase)
        Flags |= EF_IGNORE_CASE;
    if (ignorePaths)
        Flags |= EF_IGNORE_PATHS;
    if (poolSize)
        Flags |= EF_POOL;
    if (!File)
        return;
    scanLocalHeaders();
    CentralSizes.clear();
    sortEntries();
    SlotBusy.assign(1, false);
    if (poolSize > 1) {
        Pool.reserve(poolSize - 1);
        SlotBusy.reserve(poolSize);
    }
}

// The order is the engine heap sort's, which is not stable: among entries of one simple name it
// decides which one a lookup finds. Without such ties every correct sort gives that order, and
// the faster one is taken; with ties the heap sort runs over the keys (the same comparisons as
// over whole entries, hence the same order).
void CZipReader::sortEntries()
{
    if (FileList.size() < 2)
        return;
    std::vector<SSortKey> keys;
    keys.reserve(FileList.size());
    for (std::size_t i = 0; i < FileList.size(); ++i)
        keys.emplace_back(FileList[i].simpleFileName, u32(i));
    std::vector<SSortKey> sortedKeys(keys);
    std::sort(sortedKeys.begin(), sortedKeys.end());
    if (std::adjacent_find(sortedKeys.begin(), sortedKeys.end()) == sortedKeys.end()) {
        keys.swap(sortedKeys);
    } else {
        core::heapsort(keys.data(), s32(keys.size()));
    }
    std::vector<SZipFileEntry, core::SAllocator<SZipFileEntry>> sorted;
    sorted.reserve(FileList.size());
    for (const SSortKey& key : keys)
        sorted.push_back(std::move(FileList[key.Index]));
    FileList.swap(sorted);
}

// Walks the local headers from offset 0 until the first record that is not one.
void CZipReader::scanLocalHeaders()
{
    const CArchiveBytes bytes(File);
    // The end record (when the archive has no comment) tells how many entries to expect.
    u8 end[22] = {};
    if (bytes.size() >= 22 && bytes.read(bytes.size() - 22, end, 22) &&
        le32(end) == EndOfDirectorySig)
        FileList.reserve(std::min<std::size_t>(le16(end + 10), std::size_t(bytes.size() / 30)));
    CScanWindow window(bytes);
    s64 at = 0;
    while (scanLocalHeader(bytes, window, at)) {
    }
}

bool CZipReader::scanLocalHeader(const CArchiveBytes& bytes, CScanWindow& window, s64& at)
{
    const s64 headerPos = at;
    const u8* raw = window.get(headerPos, 30);
    if (!raw)
        return false;
    SZipFileEntry entry;
    entry.header = parseLocalHeader(raw);
    if (entry.header.Sig != LocalHeaderSig)
        return false;

    // Lengths are unsigned 16-bit: the name is read whole, whatever its length, and ends at
    // its first zero byte.
    const u32 nameLength = entry.header.FilenameLength;
    if (nameLength) {
        const u8* name = window.get(headerPos + 30, nameLength);
        if (!name)
            return false;
        const void* zero = std::memchr(name, 0, nameLength);
        const std::size_t length =
            zero ? std::size_t(static_cast<const u8*>(zero) - name) : nameLength;
        entry.zipFileName.assign(reinterpret_cast<const char*>(name), length);
    }
    extractFilename(&entry);

    if (entry.header.GeneralBitFlag & 8) {
        // Sizes and CRC follow the data: only the central directory knows them beforehand.
        loadCentralDirectorySizes(bytes);
        const auto found = std::lower_bound(CentralSizes.begin(), CentralSizes.end(),
                                            u32(headerPos),
                                            [](const SCentralSizes& c, u32 offset) {
                                                return c.LocalHeaderOffset < offset;
                                            });
        if (found == CentralSizes.end() || found->LocalHeaderOffset != u32(headerPos)) {
            os::Printer::log("ZIP entry with a data descriptor missing from the central directory",
                             entry.zipFileName.c_str(), ELL_ERROR);
            return false;
        }
        entry.header.DataDescriptorCRC32 = found->CRC32;
        entry.header.DataDescriptorCompressedSize = found->CompressedSize;
        entry.header.DataDescriptorUncompressedSize = found->UncompressedSize;
    }

    const s64 dataPos = headerPos + 30 + nameLength + entry.header.ExtraFieldLength;
    const s64 dataEnd = dataPos + entry.header.DataDescriptorCompressedSize;
    if (dataEnd > bytes.size()) {
        os::Printer::log("ZIP entry runs past the end of the archive", entry.zipFileName.c_str(),
                         ELL_ERROR);
        return false;
    }
    entry.fileDataPosition = u32(dataPos);
    const bool descriptor = (entry.header.GeneralBitFlag & 8) != 0;
    FileList.push_back(std::move(entry));
    at = dataEnd;
    return !descriptor || skipDataDescriptor(bytes, at);
}

// The descriptor is 12 bytes, 16 with its optional signature, 20 or 24 in the 64-bit form; the
// next record starts with a signature, which tells which form was written. at moves past it.
bool CZipReader::skipDataDescriptor(const CArchiveBytes& bytes, s64& at)
{
    static const u32 Lengths[] = {16, 12, 24, 20};
    for (u32 length : Lengths) {
        u8 sig[4] = {};
        if (!bytes.read(at + length, sig, 4))
            continue;
        const u32 value = le32(sig);
        if (value == LocalHeaderSig || value == CentralHeaderSig || value == EndOfDirectorySig) {
            at += length;
            return true;
        }
    }
    return false;
}

void CZipReader::loadCentralDirectorySizes(const CArchiveBytes& bytes)
{
    if (CentralDirectoryRead)
        return;
    CentralDirectoryRead = true;
    const s64 size = bytes.size();
    const s64 tailLength = std::min<s64>(size, 0xFFFF + 22);
    std::vector<u8> tail(std::size_t(tailLength > 0 ? tailLength : 0));
    if (tailLength < 22 || !bytes.read(size - tailLength, tail.data(), u32(tailLength)))
        return;
    s64 end = -1;
    for (s64 i = tailLength - 22; i >= 0 && end < 0; --i)
        if (le32(&tail[std::size_t(i)]) == EndOfDirectorySig)
            end = i;
    const u32 dirSize = end >= 0 ? le32(&tail[std::size_t(end) + 12]) : 0;
    const u32 dirOffset = end >= 0 ? le32(&tail[std::size_t(end) + 16]) : 0;
    std::vector<u8> dir;
    if (end >= 0 && s64(dirOffset) + dirSize <= size) {
        dir.resize(dirSize);
        if (!bytes.read(dirOffset, dir.data(), dirSize))
            dir.clear();
    }
    for (std::size_t at = 0; at + 46 <= dir.size() && le32(&dir[at]) == CentralHeaderSig;) {
        SCentralSizes c;
        c.CRC32 = le32(&dir[at + 16]);
        c.CompressedSize = le32(&dir[at + 20]);
        c.UncompressedSize = le32(&dir[at + 24]);
        c.LocalHeaderOffset = le32(&dir[at + 42]);
        CentralSizes.push_back(c);
        at += 46u + le16(&dir[at + 28]) + le16(&dir[at + 30]) + le16(&dir[at + 32]);
    }
    // By offset for the lookups; the first record of an offset stays first.
    std::stable_sort(CentralSizes.begin(), CentralSizes.end(),
                     [](const SCentralSizes& a, const SCentralSizes& b) {
                         return a.LocalHeaderOffset < b.LocalHeaderOffset;
                     });
}

void CZipReader::extractFilename(SZipFileEntry* entry) const
{
    if (entry->header.FilenameLength == 0)
        return;
    if (Flags & EF_IGNORE_CASE)
        archive::lowerAsciiLetters(entry->zipFileName);
    archive::splitStoredName(entry->zipFileName, (Flags & EF_IGNORE_PATHS) != 0,
                             entry->simpleFileName, entry->path);
}

s32 CZipReader::findFile(const char* filename) const
{
    if (FileList.empty())
        return -1;
    return archive::findSorted(FileList,
                               archive::lookupKey(filename, (Flags & EF_IGNORE_CASE) != 0,
                                                  (Flags & EF_IGNORE_PATHS) != 0),
                               false);
}

IReadFile* CZipReader::openFile(const char* filename)
{
    return openFile(findFile(filename));
}

IReadFile* CZipReader::openFile(s32 index)
{
    if (index < 0 || u32(index) >= FileList.size() || !File)
        return nullptr;
    const SZipFileEntry& entry = FileList[index];
    switch (entry.header.CompressionMethod) {
    case 8:
        return openDeflated(entry);
    case 0:
        if (entry.header.DataDescriptorCompressedSize !=
            entry.header.DataDescriptorUncompressedSize) {
            os::Printer::log("Stored ZIP entry with two different sizes",
                             entry.simpleFileName.c_str(), ELL_ERROR);
            return nullptr;
        }
        return openStored(entry);
    default:
        os::Printer::log("file has unsupported compression method.",
                         entry.simpleFileName.c_str(), ELL_ERROR);
        return nullptr;
    }
}

IReadFile* CZipReader::openDeflated(const SZipFileEntry& entry)
{
    const u32 compressed = entry.header.DataDescriptorCompressedSize;
    const u32 uncompressed = entry.header.DataDescriptorUncompressedSize;
    if (!plausibleInflatedSize(compressed, uncompressed)) {
        os::Printer::log("Error decompressing", entry.simpleFileName.c_str(), ELL_ERROR);
        return nullptr;
    }
    if (uncompressed > MaxEntrySize) {
        os::Printer::log("ZIP entry too large for its reader", entry.simpleFileName.c_str(),
                         ELL_ERROR);
        return nullptr;
    }
    // The compressed bytes are inflated where they lie when the archive is in memory, else read
    // once into a buffer that nothing clears first; the output is written whole by inflate.
    const CArchiveBytes bytes(File);
    const u8* input = bytes.memory(entry.fileDataPosition, compressed);
    u8* readBuffer = nullptr;
    // Both sizes come from the archive: memory that cannot be had refuses the entry (the
    // engine's data allocator would stop the program).
    if (!input) {
        readBuffer = static_cast<u8*>(std::malloc(compressed == 0 ? 1 : compressed));
        if (!readBuffer || !bytes.read(entry.fileDataPosition, readBuffer, compressed)) {
            VantryFree(readBuffer);
            os::Printer::log("Error decompressing", entry.simpleFileName.c_str(), ELL_ERROR);
            return nullptr;
        }
        input = readBuffer;
    }
    u8* output = static_cast<u8*>(std::malloc(uncompressed == 0 ? 1 : uncompressed));
    if (!output) {
        VantryFree(readBuffer);
        os::Printer::log("Not enough memory for decompressing", entry.simpleFileName.c_str(),
                         ELL_ERROR);
        return nullptr;
    }
    z_stream stream = {};
    stream.next_in = const_cast<u8*>(input);
    stream.avail_in = compressed;
    stream.next_out = output;
    stream.avail_out = uncompressed;
    bool inflated = false;
    if (inflateInit2(&stream, -MAX_WBITS) == Z_OK) {
        // A short or damaged stream must not open as a full-size file of partly stale bytes.
        inflated = inflate(&stream, Z_FINISH) == Z_STREAM_END && stream.total_out == uncompressed;
        inflateEnd(&stream);
    }
    VantryFree(readBuffer);
    if (!inflated) {
        VantryFree(output);
        os::Printer::log("Error decompressing", entry.simpleFileName.c_str(), ELL_ERROR);
        return nullptr;
    }
    // The memory file frees the block with delete[], which gives it back to the system heap.
    return createMemoryReadFile(output, long(uncompressed), entry.zipFileName.c_str(), true);
}

IReadFile* CZipReader::openStored(const SZipFileEntry& entry)
{
    core::stringc composed;
    const char* fullPath = entry.simpleFileName.c_str();
    if (!(Flags & EF_REGISTERED)) {
        composed = File->getFullPath();
        composed += "/";
        composed += entry.simpleFileName;
        fullPath = composed.c_str();
    }
    const long size = long(entry.header.DataDescriptorUncompressedSize);
    if (!(Flags & EF_POOL)) {
        // A disk archive serves its entries through its one descriptor by positional reads, so
        // the window shares it (and keeps it alive) instead of opening the file again.
        if (CReadFile* disk = dynamic_cast<CReadFile*>(File))
            return new CLimitReadFile(disk, s32(entry.fileDataPosition), size,
                                      entry.simpleFileName.c_str(), fullPath);
        if (!File->seek(long(entry.fileDataPosition), false))
            return nullptr;
        return new CLimitReadFile(File, size, entry.simpleFileName.c_str(), fullPath, true);
    }

    // The lowest free handle, or a new copy of the archive file when all are in use.
    std::size_t slot = 0;
    while (slot < SlotBusy.size() && SlotBusy[slot])
        ++slot;
    if (slot == SlotBusy.size()) {
        Pool.push_back(File->clone(false));
        SlotBusy.push_back(false);
    }
    IReadFile* handle = slot == 0 ? File : Pool[slot - 1];
    if (!handle->seek(long(entry.fileDataPosition), false))
        return nullptr;
    SlotBusy[slot] = true;
    ++OpenCount;
    return new CZipPoolReadFile(this, handle, size, entry.simpleFileName.c_str(), fullPath);
}

void CZipReader::releasePoolHandle(IReadFile* handle)
{
    if (handle == File) {
        SlotBusy[0] = false;
    } else {
        const auto it = std::find(Pool.begin(), Pool.end(), handle);
        if (it != Pool.end())
            SlotBusy[std::size_t(it - Pool.begin()) + 1] = false;
    }
    --OpenCount;
}

u32 CZipReader::releaseUnusedPoolHandles()
{
    if (OpenCount < 2)
        return 0;
    u32 released = 0;
    for (std::size_t k = Pool.size(); k-- > 0;) {
        if (SlotBusy[k + 1])
            continue;
        Pool[k]->drop();
        Pool.erase(Pool.begin() + long(k));
        SlotBusy.erase(SlotBusy.begin() + long(k) + 1);
        ++released;
    }
    return released;
}

bool CZipReader::isValid(IReadFile* file)
{
    if (!file)
        return false;
    const s32 keep = file->getPos();
    u8 sig[4] = {};
    const bool read = file->seek(0, false) && file->read(sig, 4) == 4;
    file->seek(keep, false);
    return read && le32(sig) == LocalHeaderSig;
}

bool CZipReader::isValid(const char* fileName)
{
    IReadFile* file = createReadFile(fileName);
    const bool valid = isValid(file);
    if (file)
        file->drop();
    return valid;
}

CZipPoolReadFile::CZipPoolReadFile(CZipReader* reader, IReadFile* handle, long size,
                                   const char* name, const char* fullPath)
    : CLimitReadFile(handle, size, name, fullPath, false), Reader(reader), Handle(handle)
{
    Reader->grab();
}

CZipPoolReadFile::~CZipPoolReadFile()
{
    Reader->releasePoolHandle(Handle);
    Reader->drop();
}

CUnzipReadFile::CUnzipReadFile(const char* diskPath, const char* name)
    : CReadFile(diskPath, false), Name(name ? name : "")
{
}

CUnZipReader::CUnZipReader(IFileSystem* fileSystem, const char* folder, bool ignoreCase,
                           bool ignorePaths)
    : CZipReader(ignoreCase, ignorePaths), FileSystem(fileSystem), Folder(folder ? folder : "")
{
    // An empty folder is the working directory, never the root.
    if (Folder.empty())
        Folder = ".";
    if (Folder.back() != '/' && Folder.back() != '\\')
        Folder += "/";
}

IReadFile* CUnZipReader::openFile(const char* filename)
{
    if (!archive::isConfinedRelativePath(filename))
        return nullptr;
    const core::stringc path = Folder + filename;
    CUnzipReadFile* file = new CUnzipReadFile(path.c_str(), filename);
    if (file->isOpen())
        return file;
    file->drop();
    return nullptr;
}

s32 CUnZipReader::findFile(const char* filename) const
{
    IReadFile* file = const_cast<CUnZipReader*>(this)->openFile(filename);
    if (!file)
        return -1;
    file->drop();
    return 1;
}

} // namespace io
} // namespace vantry
