#include "engine/io/CZipWriter.h"

#include <boost/crc.hpp>

namespace vantry {
namespace io {

namespace {

// Little-endian record builder: records are written field by field, never as struct images.
struct SBytes
{
    std::vector<u8> b;
    SBytes& u16v(u16 v)
    {
        b.push_back(u8(v));
        b.push_back(u8(v >> 8));
        return *this;
    }
    SBytes& u32v(u32 v)
    {
        u16v(u16(v));
        return u16v(u16(v >> 16));
    }
};

} // namespace

CZipWriter::CZipWriter(IWriteFile* file) : File(file) {}

CZipWriter::~CZipWriter()
{
    close();
}

u32 CZipWriter::crc32(const void* data, u32 size)
{
    boost::crc_32_type crc;
    if (size)
        crc.process_bytes(data, size);
    return crc.checksum();
}

bool CZipWriter::put(const void* bytes, u32 size)
{
    if (!File || (size && File->write(bytes, size) != s32(size)))
        WriteFailed = true;
    return !WriteFailed;
}

bool CZipWriter::addNewFile(const core::stringc& name, const void* data, u32 size)
{
    if (Closed)
        return false;
    // What the records cannot hold is not written: a name longer than its 16-bit length, a
    // 65536th entry (the end record counts them in 16 bits), or an entry that would carry the
    // 32-bit offsets past 4 GB. Without it the archive still reads back whole; close() then
    // reports the archive as incomplete.
    if (name.size() > 0xFFFFu || Records.size() >= 0xFFFFu ||
        u64(Offset) + 30u + name.size() + size > 0xFFFFFFFFu ||
        u64(CentralDirectorySize) + 46u + name.size() > 0xFFFFFFFFu) {
        WriteFailed = true;
        return false;
    }
    SZIPCDFileHeader record;
    record.CRC32 = crc32(data, size);
    record.CompressedSize = size;
    record.UncompressedSize = size;
    record.FilenameLength = u16(name.size());
    record.RelativeOffsetOfLocalHeader = Offset;
    Records.push_back(record);
    Names.push_back(name);
    CentralDirectorySize += 46 + u32(name.size());
    Offset += 30 + u32(name.size()) + size;

    SBytes local;
    local.u32v(0x04034B50).u16v(10).u16v(0).u16v(0).u16v(0).u16v(0);
    local.u32v(record.CRC32).u32v(size).u32v(size).u16v(record.FilenameLength).u16v(0);
    // WriteFailed is sticky: every part is written, the result tells whether all went out.
    put(local.b.data(), u32(local.b.size()));
    put(name.data(), u32(name.size()));
    return put(data, size);
}

bool CZipWriter::addNewFile(const core::stringc& name, IReadFile* file)
{
    if (!file)
        return false;
    const s32 remaining = file->getSize() - file->getPos();
    std::vector<u8> block(remaining > 0 ? std::size_t(remaining) : 0);
    const s32 got = block.empty() ? 0 : file->read(block.data(), u32(block.size()));
    return addNewFile(name, block.data(), got > 0 ? u32(got) : 0);
}

bool CZipWriter::close()
{
    if (Closed)
        return !WriteFailed;
    Closed = true;
    for (std::size_t i = 0; i < Records.size(); ++i) {
        const SZIPCDFileHeader& r = Records[i];
        SBytes cd;
        cd.u32v(r.Sig).u16v(r.VersionMadeBy).u16v(r.VersionToExtract).u16v(r.GeneralBitFlag);
        cd.u16v(r.CompressionMethod).u16v(r.LastModFileTime).u16v(r.LastModFileDate);
        cd.u32v(r.CRC32).u32v(r.CompressedSize).u32v(r.UncompressedSize);
        cd.u16v(r.FilenameLength).u16v(r.ExtraFieldLength).u16v(r.FileCommentLength);
        cd.u16v(r.DiskNumberStart).u16v(r.InternalFileAttributes);
        cd.u32v(r.ExternalFileAttributes).u32v(r.RelativeOffsetOfLocalHeader);
        put(cd.b.data(), u32(cd.b.size()));
        put(Names[i].data(), u32(Names[i].size()));
    }
    SBytes end;
    end.u32v(0x06054B50).u16v(0).u16v(0).u16v(u16(Records.size())).u16v(u16(Records.size()));
    end.u32v(CentralDirectorySize).u32v(Offset).u16v(0);
    put(end.b.data(), u32(end.b.size()));
    if (File)
        File->flush();
    return !WriteFailed;
}

} // namespace io
} // namespace vantry
