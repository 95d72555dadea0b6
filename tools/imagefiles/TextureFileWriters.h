// Writers of PVR (legacy 52-byte header, optional "BTEXpvr" wrapper), DDS and ATC texture files
// for tests and fuzz seeds. Every header field is set as given, so tests can write malformed
// files on purpose; the data sizes default to the data handed over. Header-only.
#pragma once

#include "tools/imagefiles/ImageFileWriters.h"

#include <cstring>

namespace ov {
namespace tools {

struct SPVRFile
{
    std::uint32_t HeaderSize = 52;
    std::uint32_t Width = 1;
    std::uint32_t Height = 1;
    std::uint32_t MipMapCount = 0;
    std::uint32_t Flags = 0x12; // pixel type in the low byte
    bool OverrideDataSize = false;
    std::uint32_t DataSize = 0; // else the data's size divided by the surface count of a cube
    std::uint32_t SurfaceCount = 1;
    char Tag[4] = {'P', 'V', 'R', '!'};
    bool Wrapped = false;
    ImageBytes Data; // every surface with its levels
};

inline ImageBytes writePVR(const SPVRFile& f)
{
    ImageBytes out;
    if (f.Wrapped) {
        const char wrapper[8] = {'B', 'T', 'E', 'X', 'p', 'v', 'r', '\0'};
        out.insert(out.end(), wrapper, wrapper + 8);
    }
    const std::uint32_t faces = (f.Flags & 0x1000) ? 6 : 1;
    putLE32(out, f.HeaderSize);
    putLE32(out, f.Height);
    putLE32(out, f.Width);
    putLE32(out, f.MipMapCount);
    putLE32(out, f.Flags);
    putLE32(out, f.OverrideDataSize ? f.DataSize : std::uint32_t(f.Data.size() / faces));
    putLE32(out, 0);                      // bit count
    for (int i = 0; i < 4; ++i)
        putLE32(out, 0);                  // masks
    out.insert(out.end(), f.Tag, f.Tag + 4);
    putLE32(out, f.SurfaceCount);
    out.insert(out.end(), f.Data.begin(), f.Data.end());
    return out;
}

struct SDDSFile
{
    std::uint32_t HeaderSize = 124;
    std::uint32_t Flags = 0x1 | 0x1000;
    std::uint32_t Width = 4;
    std::uint32_t Height = 4;
    std::uint32_t PitchOrLinearSize = 0;
    std::uint32_t Depth = 0;
    std::uint32_t MipMapCount = 0;
    std::uint32_t PixelFormatSize = 32;
    std::uint32_t PixelFormatFlags = 0x4;
    char FourCC[4] = {'D', 'X', 'T', '1'};
    std::uint32_t Masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha
    std::uint32_t Caps = 0x1000;
    std::uint32_t Caps2 = 0;
    ImageBytes Data;
};

inline ImageBytes writeDDS(const SDDSFile& f)
{
    ImageBytes out = {'D', 'D', 'S', ' '};
    putLE32(out, f.HeaderSize);
    putLE32(out, f.Flags);
    putLE32(out, f.Height);
    putLE32(out, f.Width);
    putLE32(out, f.PitchOrLinearSize);
    putLE32(out, f.Depth);
    putLE32(out, f.MipMapCount);
    for (int i = 0; i < 11; ++i)
        putLE32(out, 0);                  // reserved
    putLE32(out, f.PixelFormatSize);
    putLE32(out, f.PixelFormatFlags);
    out.insert(out.end(), f.FourCC, f.FourCC + 4);
    putLE32(out, 0);                      // RGB bit count
    for (int i = 0; i < 4; ++i)
        putLE32(out, f.Masks[i]);
    putLE32(out, f.Caps);
    putLE32(out, f.Caps2);
    putLE32(out, 0);                      // caps 3
    putLE32(out, 0);                      // caps 4
    putLE32(out, 0);                      // reserved
    out.insert(out.end(), f.Data.begin(), f.Data.end());
    return out;
}

struct SATCFile
{
    std::uint16_t Width = 4;
    std::uint16_t Height = 4;
    std::uint16_t Tag = 0x8C92;
    bool OverrideDataSize = false;
    std::uint32_t DataSize = 0;
    ImageBytes Data; // the whole chain
};

inline ImageBytes writeATC(const SATCFile& f)
{
    ImageBytes out;
    putLE16(out, f.Width);
    putLE16(out, f.Height);
    putLE16(out, f.Tag);
    putLE16(out, 0);
    putLE32(out, f.OverrideDataSize ? f.DataSize : std::uint32_t(f.Data.size()));
    out.insert(out.end(), f.Data.begin(), f.Data.end());
    return out;
}

// Bytes 0, 1, 2, ... of the given length: data whose every byte tells where it came from.
inline ImageBytes countingBytes(std::size_t size, std::uint8_t start = 0)
{
    ImageBytes out(size);
    for (std::size_t i = 0; i < size; ++i)
        out[i] = std::uint8_t(start + i);
    return out;
}

} // namespace tools
} // namespace ov
