#include "engine/io/CZipReader.h"

#include "engine/core/heapsort.h"
#include "engine/core/os.h"
#include "engine/io/ArchiveNames.h"
#include "engine/io/CMemoryReadFile.h"

#include <algorithm>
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

SZIPFileHeader parseLocalHeader(const u8* b)
{
    SZIPFileHeader h;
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
    File->seek(0, false);
    while (scanLocalHeader()) {
    }
    CentralSizes.clear();
    if (FileList.size() > 1)
        core::heapsort(FileList.data(), s32(FileList.size()));
    SlotBusy.assign(1, false);
    if (poolSize > 1) {
        Pool.reserve(poolSize - 1);
        SlotBusy.reserve(poolSize);
    }
}

bool CZipReader::scanLocalHeader()
{
    u8 raw[30] = {};
    const s32 headerPos = File->getPos();
    if (File->read(raw, sizeof(raw)) != s32(sizeof(raw)))
        return false;
    SZipFileEntry entry;
    entry.header = parseLocalHeader(raw);
    if (entry.header.Sig != LocalHeaderSig)
        return false;

    // Lengths are unsigned 16-bit: the name is read whole, whatever its length.
    entry.zipFileName.resize(entry.header.FilenameLength);
    if (entry.header.FilenameLength &&
        File->read(&entry.zipFileName[0], entry.header.FilenameLength) !=
            s32(entry.header.FilenameLength))
        return false;
    entry.zipFileName.resize(std::strlen(entry.zipFileName.c_str()));
    extractFilename(&entry);
    if (entry.header.ExtraFieldLength && !File->seek(entry.header.ExtraFieldLength, true))
        return false;

    if (entry.header.GeneralBitFlag & 8) {
        // Sizes and CRC follow the data: only the central directory knows them beforehand.
        loadCentralDirectorySizes();
        const auto found = std::find_if(CentralSizes.begin(), CentralSizes.end(),
                                        [headerPos](const SCentralSizes& c) {
                                            return c.LocalHeaderOffset == u32(headerPos);
                                        });
        if (found == CentralSizes.end()) {
            os::Printer::log("ZIP entry with a data descriptor missing from the central directory",
                             entry.zipFileName.c_str(), ELL_ERROR);
            return false;
        }
        entry.header.DataDescriptorCRC32 = found->CRC32;
        entry.header.DataDescriptorCompressedSize = found->CompressedSize;
        entry.header.DataDescriptorUncompressedSize = found->UncompressedSize;
    }

    entry.fileDataPosition = u32(File->getPos());
    const u64 dataEnd = u64(entry.fileDataPosition) + entry.header.DataDescriptorCompressedSize;
    if (dataEnd > u64(File->getSize())) {
        os::Printer::log("ZIP entry runs past the end of the archive", entry.zipFileName.c_str(),
                         ELL_ERROR);
        return false;
    }
    FileList.push_back(entry);
    if (!File->seek(long(dataEnd), false))
        return false;
    if (entry.header.GeneralBitFlag & 8)
        return skipDataDescriptor(u32(dataEnd));
    return true;
}

// The descriptor is 12 bytes, 16 with its optional signature, 20 or 24 in the 64-bit form; the
// next record starts with a signature, which tells which form was written.
bool CZipReader::skipDataDescriptor(u32 dataEnd)
{
    static const u32 Lengths[] = {16, 12, 24, 20};
    for (u32 length : Lengths) {
        u8 sig[4] = {};
        if (!File->seek(long(dataEnd) + length, false) || File->read(sig, 4) != 4)
            continue;
        const u32 value = le32(sig);
        if (value == LocalHeaderSig || value == CentralHeaderSig || value == EndOfDirectorySig)
            return File->seek(long(dataEnd) + length, false);
    }
    return false;
}

void CZipReader::loadCentralDirectorySizes()
{
    if (CentralDirectoryRead)
        return;
    CentralDirectoryRead = true;
    const s32 keep = File->getPos();
    const s32 size = File->getSize();
    const s32 tailLength = std::min<s32>(size, 0xFFFF + 22);
    std::vector<u8> tail(tailLength);
    if (tailLength < 22 || !File->seek(size - tailLength, false) ||
        File->read(tail.data(), u32(tailLength)) != tailLength) {
        File->seek(keep, false);
        return;
    }
    s32 end = -1;
    for (s32 i = tailLength - 22; i >= 0 && end < 0; --i)
        if (le32(&tail[i]) == EndOfDirectorySig)
            end = i;
    const u32 dirSize = end >= 0 ? le32(&tail[end + 12]) : 0;
    const u32 dirOffset = end >= 0 ? le32(&tail[end + 16]) : 0;
    std::vector<u8> dir;
    if (end >= 0 && u64(dirOffset) + dirSize <= u64(size)) {
        dir.resize(dirSize);
        if (!File->seek(long(dirOffset), false) ||
            File->read(dir.data(), dirSize) != s32(dirSize))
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
    File->seek(keep, false);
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
    std::vector<u8> input(compressed);
    if (!File->seek(long(entry.fileDataPosition), false) ||
        File->read(input.data(), compressed) != s32(compressed)) {
        os::Printer::log("Error decompressing", entry.simpleFileName.c_str(), ELL_ERROR);
        return nullptr;
    }
    u8* output = new u8[uncompressed ? uncompressed : 1];
    z_stream stream = {};
    stream.next_in = input.data();
    stream.avail_in = compressed;
    stream.next_out = output;
    stream.avail_out = uncompressed;
    bool inflated = false;
    if (inflateInit2(&stream, -MAX_WBITS) == Z_OK) {
        // A short or damaged stream must not open as a full-size file of partly zero bytes.
        inflated = inflate(&stream, Z_FINISH) == Z_STREAM_END && stream.total_out == uncompressed;
        inflateEnd(&stream);
    }
    if (!inflated) {
        delete[] output;
        os::Printer::log("Error decompressing", entry.simpleFileName.c_str(), ELL_ERROR);
        return nullptr;
    }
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
