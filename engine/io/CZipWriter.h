// CZipWriter: writes a ZIP archive of stored (uncompressed) entries to a write file. Entries are
// written as they are added; the central directory and the end record are written once, by
// close() or by the destructor. The output file is borrowed: the caller keeps it alive until the
// writer is gone, and it must stand at offset 0 when the writer is made.
#pragma once

#include "engine/core/SAllocator.h"
#include "engine/io/IReadFile.h"
#include "engine/io/IWriteFile.h"

#include <vector>

namespace vantry {
namespace io {

// Central directory record (46 bytes in the file, little-endian, written field by field).
struct SZIPCDFileHeader
{
    u32 Sig = 0x02014B50;
    u16 VersionMadeBy = 10;
    u16 VersionToExtract = 10;
    u16 GeneralBitFlag = 0;
    u16 CompressionMethod = 0;
    u16 LastModFileTime = 0;
    u16 LastModFileDate = 0;
    u32 CRC32 = 0;
    u32 CompressedSize = 0;
    u32 UncompressedSize = 0;
    u16 FilenameLength = 0;
    u16 ExtraFieldLength = 0;
    u16 FileCommentLength = 0;
    u16 DiskNumberStart = 0;
    u16 InternalFileAttributes = 0;
    u32 ExternalFileAttributes = 0;
    u32 RelativeOffsetOfLocalHeader = 0;
};

class CZipWriter : public IReferenceCounted
{
public:
    explicit CZipWriter(IWriteFile* file);
    ~CZipWriter() override;

    // Writes one stored entry; false when the output file took fewer bytes than given.
    bool addNewFile(const core::stringc& name, const void* data, u32 size);
    // The bytes of `file` from its position to its end, as many as it really delivers.
    bool addNewFile(const core::stringc& name, IReadFile* file);
    // Writes the central directory and the end record (once) and flushes; false when any write
    // of the archive came up short.
    bool close();

    // The CRC-32 of ZIP archives.
    static u32 crc32(const void* data, u32 size);

private:
    bool put(const void* bytes, u32 size);

    IWriteFile* File = nullptr;
    u32 Offset = 0;
    u32 CentralDirectorySize = 0;
    std::vector<SZIPCDFileHeader, core::SAllocator<SZIPCDFileHeader>> Records;
    std::vector<core::stringc, core::SAllocator<core::stringc>> Names;
    bool Closed = false;
    bool WriteFailed = false;
};

} // namespace io
} // namespace vantry
