// A cheap checksum of decoded data for the fuzz targets: the first and the last byte are read
// by instrumented code (so AddressSanitizer still checks that the buffer has the size it
// claims), the whole by zlib's CRC-32, which is fast and not instrumented, so the check does not
// dominate the run the way a byte loop under the sanitizers does.
#pragma once

#include <zlib.h>

#include <cstddef>

namespace fuzzing {

inline unsigned long decodedChecksum(const void* data, std::size_t size)
{
    if (!data || size == 0)
        return 0;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    volatile unsigned char ends = static_cast<unsigned char>(p[0] ^ p[size - 1]);
    unsigned long crc = crc32(0L, Z_NULL, 0);
    while (size > 0) {
        const uInt n = size > 0x40000000u ? 0x40000000u : static_cast<uInt>(size);
        crc = crc32(crc, p, n);
        p += n;
        size -= n;
    }
    return crc ^ ends;
}

} // namespace fuzzing
