// ZipBuilder: writes ZIP archives with the features the engine's own ZIP writer never uses:
// deflated entries (zlib raw deflate), sizes kept in a data descriptor (flag bit 3) and extra
// fields. Tests and fuzz seeds use it to feed the ZIP reader archives of other writers' kinds.
// Header-only (needs zlib).
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include <zlib.h>

namespace ov {
namespace tools {

struct SZipBuildEntry
{
    std::string name;
    std::string data;
    bool deflate = false;
    bool dataDescriptor = false; // sizes and CRC after the data, zero in the local header
    std::string extra; // raw extra field bytes
};

// Raw deflate (no zlib or gzip wrapper) of `data`.
inline std::string deflateRaw(const std::string& data, int level = Z_DEFAULT_COMPRESSION)
{
    z_stream z = {};
    deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, uLong(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(&out[0]);
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Raw deflate of `size` zero bytes, made in pieces so the zeros never sit in memory whole (a
// ZIP bomb's entry); `crc` receives their CRC-32.
inline std::string deflateZeros(std::uint64_t size, std::uint32_t& crc)
{
    const std::string zeros(1u << 20, '\0');
    z_stream z = {};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    std::string out;
    char buffer[1 << 16];
    uLong sum = crc32(0, nullptr, 0);
    for (std::uint64_t left = size;;) {
        const uInt piece = uInt(left < zeros.size() ? left : zeros.size());
        sum = crc32(sum, reinterpret_cast<const Bytef*>(zeros.data()), piece);
        left -= piece;
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        z.avail_in = piece;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int status = Z_OK;
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof(buffer);
            status = deflate(&z, flush);
            out.append(buffer, sizeof(buffer) - z.avail_out);
        } while (z.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
        if (left == 0)
            break;
    }
    deflateEnd(&z);
    crc = std::uint32_t(sum);
    return out;
}

class ZipBuilder
{
public:
    void add(const SZipBuildEntry& e)
    {
        const std::uint32_t crc = std::uint32_t(
            crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), uInt(e.data.size())));
        addStored(e, e.deflate ? deflateRaw(e.data) : e.data, crc, std::uint32_t(e.data.size()));
    }

    // An entry whose bytes as stored (deflated when e.deflate) are given with the CRC and size of
    // the data they stand for; e.data is not used. For entries too large to hold unpacked.
    void addStored(const SZipBuildEntry& e, const std::string& stored, std::uint32_t crc,
                   std::uint32_t uncompressedSize)
    {
        SRecord r{std::uint32_t(m_out.size()), crc, std::uint32_t(stored.size()), uncompressedSize, e};
        const bool late = e.dataDescriptor;
        u32(0x04034B50);
        u16(20);
        u16(late ? 8 : 0);
        u16(e.deflate ? 8 : 0);
        u16(0);
        u16(0);
        u32(late ? 0 : crc);
        u32(late ? 0 : r.compressed);
        u32(late ? 0 : r.uncompressed);
        u16(std::uint16_t(e.name.size()));
        u16(std::uint16_t(e.extra.size()));
        bytes(e.name);
        bytes(e.extra);
        bytes(stored);
        if (late) {
            u32(0x08074B50);
            u32(crc);
            u32(r.compressed);
            u32(r.uncompressed);
        }
        m_records.push_back(r);
    }

    // The central directory and end record appended: the whole archive.
    std::vector<unsigned char> finish()
    {
        const std::uint32_t start = std::uint32_t(m_out.size());
        for (const SRecord& r : m_records) {
            u32(0x02014B50);
            u16(20);
            u16(20);
            u16(r.entry.dataDescriptor ? 8 : 0);
            u16(r.entry.deflate ? 8 : 0);
            u16(0);
            u16(0);
            u32(r.crc);
            u32(r.compressed);
            u32(r.uncompressed);
            u16(std::uint16_t(r.entry.name.size()));
            u16(0);
            u16(0);
            u16(0);
            u16(0);
            u32(0);
            u32(r.offset);
            bytes(r.entry.name);
        }
        const std::uint32_t size = std::uint32_t(m_out.size()) - start;
        u32(0x06054B50);
        u16(0);
        u16(0);
        u16(std::uint16_t(m_records.size()));
        u16(std::uint16_t(m_records.size()));
        u32(size);
        u32(start);
        u16(0);
        return m_out;
    }

private:
    struct SRecord
    {
        std::uint32_t offset, crc, compressed, uncompressed;
        SZipBuildEntry entry;
    };
    void u16(std::uint16_t v)
    {
        m_out.push_back(static_cast<unsigned char>(v));
        m_out.push_back(static_cast<unsigned char>(v >> 8));
    }
    void u32(std::uint32_t v)
    {
        u16(static_cast<std::uint16_t>(v));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
    void bytes(const std::string& s) { m_out.insert(m_out.end(), s.begin(), s.end()); }

    std::vector<unsigned char> m_out;
    std::vector<SRecord> m_records;
};

// An archive of one deflated entry of `size` zero bytes: about a thousandth of its size on disk,
// the largest expansion deflate allows (a ZIP bomb).
inline std::vector<unsigned char> zipOfZeros(const std::string& name, std::uint32_t size)
{
    std::uint32_t crc = 0;
    const std::string packed = deflateZeros(size, crc);
    SZipBuildEntry entry;
    entry.name = name;
    entry.deflate = true;
    ZipBuilder zip;
    zip.addStored(entry, packed, crc, size);
    return zip.finish();
}

} // namespace tools
} // namespace ov
