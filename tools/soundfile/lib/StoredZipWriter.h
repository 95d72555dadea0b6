// Writer of ZIP test archives: local headers, stored (or marked deflated) entries, a central
// directory and its end record. Header-only so that the fuzz seed program shares it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/soundfile/lib/WaveWriter.h"

namespace ov {
namespace test {

struct ZipEntrySpec
{
    std::string name;
    Bytes data;
    std::uint16_t method = 0;  // 0 stored; 8 marks the entry deflated (data kept as given)
    std::uint16_t flags = 0;
    Bytes extra;
    std::uint32_t signature = 0x04034B50u;  // 0x05044C51 is read as a local header too
};

inline Bytes WriteStoredZip(const std::vector<ZipEntrySpec>& entries)
{
    Bytes out;
    Bytes central;
    for (const ZipEntrySpec& e : entries) {
        const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
        // Flag bit 3: sizes 0 in the header, a 12-byte descriptor before the data (where the
        // sound archive reader looks for it).
        const bool descriptor = (e.flags & 8) != 0;
        const std::uint32_t size = static_cast<std::uint32_t>(e.data.size());
        PutU32(out, e.signature);
        PutU16(out, 10);
        PutU16(out, e.flags);
        PutU16(out, e.method);
        PutU16(out, 0);
        PutU16(out, 0);
        PutU32(out, 0);  // the reader does not check CRCs
        PutU32(out, descriptor ? 0 : size);
        PutU32(out, descriptor ? 0 : size);
        PutU16(out, static_cast<unsigned>(e.name.size()));
        PutU16(out, static_cast<unsigned>(e.extra.size()));
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.insert(out.end(), e.extra.begin(), e.extra.end());
        if (descriptor) {
            PutU32(out, 0);
            PutU32(out, size);
            PutU32(out, size);
        }
        out.insert(out.end(), e.data.begin(), e.data.end());

        PutU32(central, 0x02014B50u);
        PutU16(central, 20);
        PutU16(central, 10);
        PutU16(central, e.flags);
        PutU16(central, e.method);
        PutU32(central, 0);
        PutU32(central, 0);
        PutU32(central, static_cast<std::uint32_t>(e.data.size()));
        PutU32(central, static_cast<std::uint32_t>(e.data.size()));
        PutU16(central, static_cast<unsigned>(e.name.size()));
        PutU16(central, 0);
        PutU16(central, 0);
        PutU16(central, 0);
        PutU16(central, 0);
        PutU32(central, 0);
        PutU32(central, offset);
        central.insert(central.end(), e.name.begin(), e.name.end());
    }
    const std::uint32_t centralOffset = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), central.begin(), central.end());
    PutU32(out, 0x06054B50u);
    PutU16(out, 0);
    PutU16(out, 0);
    PutU16(out, static_cast<unsigned>(entries.size()));
    PutU16(out, static_cast<unsigned>(entries.size()));
    PutU32(out, static_cast<std::uint32_t>(central.size()));
    PutU32(out, centralOffset);
    PutU16(out, 0);
    return out;
}

} // namespace test
} // namespace ov
