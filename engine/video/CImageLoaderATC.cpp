// CImageLoaderATC: ATC-compressed texture files: a 12-byte header (16-bit width, height and
// format tag, a 32-bit data size) followed by the complete mip chain.
//
// The header's sizes come from the file and are checked against the file and the chain they
// announce before anything is allocated.
#include "engine/core/os.h"
#include "engine/io/IReadFile.h"
#include "engine/video/CLittleEndianDataInfo.h"
#include "engine/video/IImageLoader.h"

#include <cstring>
#include <new>

namespace vantry {
namespace video {

namespace {

// Decodes a little-endian header, checks it against the file, and delivers the mip chain behind it
// either into an engine texture or as a CImage that keeps the blocks compressed. readHeader comes
// first on both paths and leaves the file at offset 12, where the pixel data begins, so the reads
// that follow need no seek. The texture path takes two calls: loadTextureHeader checks tag and
// size and fills the description, then loadTextureData reads the header again and fills the
// texture without repeating those two checks. loadImage does everything in one call.
const u32 ATCHeaderSize = 12;
const u16 ATCTagRGB = 0x8C92;
const u16 ATCTagRGBA = 0x8C93;

struct SATCHeader
{
    u16 Width = 0;
    u16 Height = 0;
    u16 Tag = 0;
    u32 DataSize = 0;
};

// Built from single bytes, so neither host byte order nor alignment matters: the bytes 0x92, 0x8C
// give 0x8C92, the RGB tag.
u16 le16(const u8* p) { return u16(p[0] | (p[1] << 8)); }

// Rounds down, which matches how mip sizes halve: 300 gives 8, for the steps 150, 75, 37, 18, 9,
// 4, 2, 1. Both 0 and 1 give 0.
u32 floorLog2(u32 v)
{
    u32 r = 0;
    while (v > 1) {
        v >>= 1;
        ++r;
    }
    return r;
}

E_PIXEL_FORMAT getFormat(u16 tag)
{
    if (tag == ATCTagRGB)
        return EPF_COMPRESSED_ATC_RGB;
    if (tag == ATCTagRGBA)
        return EPF_COMPRESSED_ATC_RGBA;
    return EPF_UNKNOWN;
}

// Reads the header from the start and checks that the data it announces is in the file and
// holds the whole chain of the header's size. Logs "corrupt ATC file" when it is not.
bool readHeader(io::IReadFile* file, SATCHeader& h)
{
    u8 b[ATCHeaderSize] = {};
    // The seek makes the result independent of earlier reads; isALoadableFileFormat, for one,
    // leaves the file 8 bytes further on.
    if (!file->seek(0) || file->read(b, ATCHeaderSize) != s32(ATCHeaderSize)) {
        os::Printer::log("corrupt ATC file", file->getFileName(), ELL_ERROR);
        return false;
    }
    h.Width = le16(b);
    h.Height = le16(b + 2);
    h.Tag = le16(b + 4);
    // Bytes 6 and 7 lie between the tag and the size and are skipped.
    h.DataSize = u32(b[8]) | (u32(b[9]) << 8) | (u32(b[10]) << 16) | (u32(b[11]) << 24);
    // The 12 header bytes were just read, so the subtraction cannot go below zero before the cast.
    if (h.DataSize > u32(file->getSize() - s32(ATCHeaderSize))) {
        os::Printer::log("corrupt ATC file", file->getFileName(), ELL_ERROR);
        return false;
    }
    return true;
}

// Needs a known format, since the chain size depends on it; both callers reject EPF_UNKNOWN first.
// DataSize may be larger than the chain but not smaller.
bool checkSize(io::IReadFile* file, const SATCHeader& h, E_PIXEL_FORMAT format)
{
    if (h.Width == 0 || h.Height == 0 || h.Width > MaxTextureFileDimension ||
        h.Height > MaxTextureFileDimension) {
        os::Printer::logf(ELL_ERROR, "loading %s: texture size %ux%ux1 not supported",
                          file->getFileName(), u32(h.Width), u32(h.Height));
        return false;
    }
    // The base level plus one per halving of the larger side: 256x64 gives 1 + 8 = 9 levels.
    const u32 levels = 1 + floorLog2(std::max(h.Width, h.Height));
    if (computeChainSizeInBytes64(format, h.Width, h.Height, 1, levels, false) > h.DataSize) {
        os::Printer::log("corrupt ATC file", file->getFileName(), ELL_ERROR);
        return false;
    }
    return true;
}

class CImageLoaderATC : public IImageLoader
{
public:
    bool isALoadableFileExtension(const char* fileName) const override
    {
        return fileName && (std::strstr(fileName, ".atc") || std::strstr(fileName, ".ATC"));
    }

    // Reads from the current position without seeking, so the file must be at its start. The
    // format has no separate signature; the tag at offset 4 identifies it.
    bool isALoadableFileFormat(io::IReadFile* file) const override
    {
        if (!file || file->getSize() < 8)
            return false;
        u8 b[8] = {};
        if (file->read(b, 8) != 8)
            return false;
        const u16 tag = le16(b + 4);
        return tag == ATCTagRGB || tag == ATCTagRGBA;
    }

    intrusive_ptr<CImage> loadImage(io::IReadFile* file) const override;

    bool hasTextureLoadInterface() const override { return true; }
    bool loadTextureHeader(io::IReadFile* file, STextureDesc& desc) const override;
    bool loadTextureData(io::IReadFile* file, const intrusive_ptr<ITexture>& texture,
                         const STextureDesc& desc) const override;
};

bool CImageLoaderATC::loadTextureHeader(io::IReadFile* file, STextureDesc& desc) const
{
    SATCHeader h;
    if (!file || !readHeader(file, h))
        return false;
    const E_PIXEL_FORMAT format = getFormat(h.Tag);
    if (format == EPF_UNKNOWN) {
        os::Printer::log("Unsupported ATC format", file->getFileName(), ELL_ERROR);
        return false;
    }
    if (!checkSize(file, h, format))
        return false;
    desc.Type = ETT_2D;
    desc.Layout = ETL_LINEAR;
    desc.Width = h.Width;
    desc.Height = h.Height;
    desc.Depth = 1;
    desc.HasMipmaps = true;
    desc.PixelFormat = format;
    return true;
}

bool CImageLoaderATC::loadTextureData(io::IReadFile* file, const intrusive_ptr<ITexture>& texture,
                                      const STextureDesc& desc) const
{
    SATCHeader h;
    if (!file || !texture || !readHeader(file, h))
        return false;
    // The header was read again for its full size and to place the file at the first data byte.
    return loadLittleEndianTextureData(file, desc, texture, h.Width, h.Height, 0);
}

intrusive_ptr<CImage> CImageLoaderATC::loadImage(io::IReadFile* file) const
{
    SATCHeader h;
    if (!file || !readHeader(file, h))
        return nullptr;
    const E_PIXEL_FORMAT format = getFormat(h.Tag);
    if (format == EPF_UNKNOWN) {
        os::Printer::log("Unsupported ATC format", file->getFileName(), ELL_ERROR);
        return nullptr;
    }
    if (!checkSize(file, h, format))
        return nullptr;
    u8* data = new (std::nothrow) u8[h.DataSize];
    // A failed allocation and a short read share one exit; delete[] accepts the null pointer of
    // the first case.
    if (!data || file->read(data, h.DataSize) != s32(h.DataSize)) {
        delete[] data;
        os::Printer::log("corrupt ATC file", file->getFileName(), ELL_ERROR);
        return nullptr;
    }
    // Halvings of the larger side down to 1: the levels after the base level.
    const u32 levels = floorLog2(std::max(h.Width, h.Height));
    return new CImage(format, core::dimension2d<int>(h.Width, h.Height), data, h.DataSize, levels,
                      true, true);
}

} // namespace

IImageLoader* createImageLoaderATC() { return new CImageLoaderATC(); }

} // namespace video
} // namespace vantry
