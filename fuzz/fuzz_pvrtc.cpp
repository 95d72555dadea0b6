// The PVRTC decoder over arbitrary block data: the first bytes choose the mode and a size up
// to 64 x 64, the rest is the data (shorter than the block grid on purpose, often).
#include "fuzz/FuzzTarget.h"
#include "platform/PVRTCDecompress.h"

#include <cstdint>
#include <vector>

OV_FUZZ_TARGET(fuzz_pvrtc)
{
    if (size < 3)
        return 0;
    const bool is2bpp = data[0] & 1;
    const unsigned width = 1 + data[1] % 64, height = 1 + data[2] % 64;
    std::vector<uint8_t> blocks(data + 3, data + size);
    std::vector<uint8_t> out(size_t(width) * height * 4);
    platform::PVRTCDecompress(blocks.data(), blocks.size(), is2bpp, width, height, out.data());
    return 0;
}
