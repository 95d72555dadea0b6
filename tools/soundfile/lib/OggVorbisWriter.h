// Writers of Ogg Vorbis test data: Ogg pages (with their CRC) around packets, a bit packer in
// Vorbis order (each byte filled from its lowest bit), and the three header packets, so that
// tests and fuzz seeds can build headers of any content, damaged ones included. Header-only so
// that the fuzz seed program shares it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ov {
namespace test {

typedef std::vector<std::uint8_t> OggBytes;

// Packs values of 1 to 32 bits, lowest bit first.
class VorbisBitPacker
{
public:
    void put(std::uint32_t value, unsigned bits)
    {
        for (unsigned i = 0; i < bits; ++i) {
            if (m_used == 0)
                m_bytes.push_back(0);
            if ((value >> i) & 1u)
                m_bytes.back() |= static_cast<std::uint8_t>(1u << m_used);
            m_used = (m_used + 1) & 7;
        }
    }
    void putBytes(const std::string& text)
    {
        for (char c : text)
            put(static_cast<std::uint8_t>(c), 8);
    }
    const OggBytes& bytes() const { return m_bytes; }

private:
    OggBytes m_bytes;
    unsigned m_used = 0;
};

inline std::uint32_t OggCrc(const OggBytes& data)
{
    std::uint32_t crc = 0;
    for (std::uint8_t byte : data) {
        crc ^= std::uint32_t(byte) << 24;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// One page holding one whole packet (at most 255 * 255 bytes). Flags: 2 first page, 4 last.
inline OggBytes OggPage(const OggBytes& packet, std::uint8_t flags, std::uint32_t sequence,
                        std::uint64_t granule = 0, std::uint32_t serial = 0x4F56)
{
    OggBytes page = {'O', 'g', 'g', 'S', 0, flags};
    for (int i = 0; i < 8; ++i)
        page.push_back(static_cast<std::uint8_t>(granule >> (8 * i)));
    for (std::uint32_t v : {serial, sequence, 0u})
        for (int i = 0; i < 4; ++i)
            page.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    std::vector<std::uint8_t> lacing(packet.size() / 255, 255);
    lacing.push_back(static_cast<std::uint8_t>(packet.size() % 255));
    page.push_back(static_cast<std::uint8_t>(lacing.size()));
    page.insert(page.end(), lacing.begin(), lacing.end());
    page.insert(page.end(), packet.begin(), packet.end());
    const std::uint32_t crc = OggCrc(page);
    for (int i = 0; i < 4; ++i)
        page[22 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    return page;
}

// The identification header: blocksizes as powers of two (6 to 13, short <= long).
inline OggBytes VorbisIdentification(unsigned channels, std::uint32_t rate, unsigned shortLog2 = 8,
                                     unsigned longLog2 = 11)
{
    VorbisBitPacker p;
    p.put(1, 8);
    p.putBytes("vorbis");
    p.put(0, 32);
    p.put(channels, 8);
    p.put(rate, 32);
    p.put(0, 32);
    p.put(0, 32);
    p.put(0, 32);
    p.put(shortLog2, 4);
    p.put(longLog2, 4);
    p.put(1, 1);
    return p.bytes();
}

inline OggBytes VorbisComment(const std::string& vendor)
{
    VorbisBitPacker p;
    p.put(3, 8);
    p.putBytes("vorbis");
    p.put(static_cast<std::uint32_t>(vendor.size()), 32);
    p.putBytes(vendor);
    p.put(0, 32);
    p.put(1, 1);
    return p.bytes();
}

// The start of a setup header: its packet type, the signature and the codebook count; the
// codebooks and what follows them are the caller's to pack.
inline void StartVorbisSetup(VorbisBitPacker& p, unsigned codebooks)
{
    p.put(5, 8);
    p.putBytes("vorbis");
    p.put(codebooks - 1, 8);
}

// A codebook's head: the sync pattern, dimensions and entries (24 bits).
inline void PutCodebookHead(VorbisBitPacker& p, unsigned dimensions, std::uint32_t entries)
{
    p.put(0x564342u, 24);
    p.put(dimensions, 16);
    p.put(entries, 24);
}

// The three header packets, each on a page of its own.
inline OggBytes OggVorbisHeaders(const OggBytes& identification, const OggBytes& comment,
                                 const OggBytes& setup)
{
    OggBytes out = OggPage(identification, 2, 0);
    const OggBytes c = OggPage(comment, 0, 1);
    const OggBytes s = OggPage(setup, 0, 2);
    out.insert(out.end(), c.begin(), c.end());
    out.insert(out.end(), s.begin(), s.end());
    return out;
}

} // namespace test
} // namespace ov
