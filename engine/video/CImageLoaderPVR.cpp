// CImageLoaderPVR: PVR texture files in the legacy 52-byte header layout, optionally behind the
// 8-byte "BTEXpvr" wrapper. The game's textures are such files; they fill textures directly
// (with mip skipping) and, for a few pixel types, load as images.
//
// Every size in the header comes from the file: dimensions, level counts and the data size
// are checked against each other and against the file before anything is allocated.
#include "engine/core/os.h"
#include "engine/io/IReadFile.h"
#include "engine/video/CLittleEndianDataInfo.h"
#include "engine/video/IImageLoader.h"

#include <cstring>
#include <memory>
#include <new>

namespace vantry {
namespace video {

namespace {

const u32 PVRHeaderSize = 52;
const u32 PVRWrapperSize = 8;
const char PVRWrapper[PVRWrapperSize] = {'B', 'T', 'E', 'X', 'p', 'v', 'r', '\0'};
const char PVRTag[4] = {'P', 'V', 'R', '!'};

enum E_PVR_FLAG
{
    EPVRF_MIPMAPPED = 0x100,
    EPVRF_TWIDDLED = 0x200,
    EPVRF_CUBE_MAP = 0x1000,
    EPVRF_VOLUME = 0x4000,
    EPVRF_ALPHA = 0x8000
};

struct SPVRHeader
{
    u32 HeaderSize = 0;
    u32 Height = 0;
    u32 Width = 0;
    u32 MipMapCount = 0;
    u32 Flags = 0;
    u32 DataSize = 0;
    u32 SurfaceCount = 0;
    bool Wrapped = false;

    u32 getPixelType() const { return Flags & 0xFF; }
    bool isCubeMap() const { return (Flags & EPVRF_CUBE_MAP) != 0; }
    bool isVolume() const { return !isCubeMap() && (Flags & EPVRF_VOLUME) != 0; }
    u32 getDepth() const { return isVolume() ? SurfaceCount : 1; }
    u32 getFaceCount() const { return isCubeMap() ? 6 : 1; }
    u32 getTotalHeaderSize() const { return PVRHeaderSize + (Wrapped ? PVRWrapperSize : 0); }
};

u32 le32(const u8* p) { return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24); }

u32 floorLog2(u32 v)
{
    u32 r = 0;
    while (v > 1) {
        v >>= 1;
        ++r;
    }
    return r;
}

E_PIXEL_FORMAT alphaVariant(u32 flags, E_PIXEL_FORMAT withAlpha, E_PIXEL_FORMAT without)
{
    return (flags & EPVRF_ALPHA) ? withAlpha : without;
}

E_PIXEL_FORMAT getTextureFormat(u32 type, u32 flags)
{
    switch (type) {
    case 0x00: return EPF_A4R4G4B4;
    case 0x01: return EPF_A1R5G5B5;
    case 0x02: return EPF_R5G6B5;
    case 0x04: return EPF_R8G8B8;
    case 0x05: return EPF_B8G8R8A8;
    case 0x07: return EPF_L8;
    case 0x08: return EPF_L8A8;
    case 0x0C:
    case 0x18:
        return alphaVariant(flags, EPF_COMPRESSED_RGBA_PVRTC_2BPP, EPF_COMPRESSED_RGB_PVRTC_2BPP);
    case 0x0D:
    case 0x19:
        return alphaVariant(flags, EPF_COMPRESSED_RGBA_PVRTC_4BPP, EPF_COMPRESSED_RGB_PVRTC_4BPP);
    case 0x10: return EPF_R4G4B4A4;
    case 0x11: return EPF_R5G5B5A1;
    case 0x12: return EPF_R8G8B8A8;
    case 0x13: return EPF_R5G6B5;
    case 0x15: return EPF_R8G8B8;
    case 0x16: return EPF_L8;
    case 0x17: return EPF_L8A8;
    case 0x1A: return EPF_B8G8R8A8;
    case 0x20:
        return alphaVariant(flags, EPF_COMPRESSED_RGBA_S3TC_DXT1, EPF_COMPRESSED_RGB_S3TC_DXT1);
    case 0x21:
    case 0x22: return EPF_COMPRESSED_RGBA_S3TC_DXT3;
    case 0x23:
    case 0x24: return EPF_COMPRESSED_RGBA_S3TC_DXT5;
    case 0x2A: return EPF_A2B10G10R10;
    case 0x39: return EPF_A8;
    case 0x3B: return EPF_L16;
    case 0x50: return EPF_RGBA32F;
    case 0x53: return EPF_RGB32F;
    case 0x56: return EPF_RGBA16F;
    default: return EPF_UNKNOWN;
    }
}

E_PIXEL_FORMAT getImageFormat(u32 type, u32 flags)
{
    switch (type) {
    case 0x01:
    case 0x10:
    case 0x11:
    case 0x12:
    case 0x13:
    case 0x15:
    case 0x16:
    case 0x17:
    case 0x18:
    case 0x19: return getTextureFormat(type, flags);
    default: return EPF_UNKNOWN;
    }
}

// Reads and checks the header from the start of the file; the file is then at the first data
// byte. Logs only the incomplete chain and sizes it refuses; other failures are silent.
bool readHeader(io::IReadFile* file, SPVRHeader& h)
{
    u8 b[PVRWrapperSize + PVRHeaderSize] = {};
    if (!file->seek(0) || file->read(b, PVRWrapperSize) != s32(PVRWrapperSize))
        return false;
    u8* header = b;
    if (std::memcmp(b, PVRWrapper, PVRWrapperSize) == 0) {
        h.Wrapped = true;
        header = b + PVRWrapperSize;
        if (file->read(header, PVRHeaderSize) != s32(PVRHeaderSize))
            return false;
    } else {
        h.Wrapped = false;
        const u32 rest = PVRHeaderSize - PVRWrapperSize;
        if (file->read(b + PVRWrapperSize, rest) != s32(rest))
            return false;
    }
    h.HeaderSize = le32(header);
    h.Height = le32(header + 4);
    h.Width = le32(header + 8);
    h.MipMapCount = le32(header + 12);
    h.Flags = le32(header + 16);
    h.DataSize = le32(header + 20);
    h.SurfaceCount = le32(header + 48);
    if (h.HeaderSize != PVRHeaderSize || std::memcmp(header + 44, PVRTag, 4) != 0)
        return false;
    if ((h.Flags & EPVRF_MIPMAPPED) && h.MipMapCount == 0)
        return false;
    if (h.isCubeMap() && h.SurfaceCount != 6)
        return false;
    const u32 depth = h.getDepth();
    const u32 chain = std::max(floorLog2(h.Width), std::max(floorLog2(h.Height), floorLog2(depth)));
    if ((h.Flags & EPVRF_MIPMAPPED) &&
        (h.Width == 0 || h.Height == 0 || depth == 0 || h.MipMapCount != chain)) {
        os::Printer::logf(ELL_ERROR, "loading %s: incomplete mipmap chain not supported",
                          file->getFileName());
        return false;
    }
    // Sizes from the file bound every buffer made from them.
    if (h.Width == 0 || h.Height == 0 || depth == 0 || h.Width > MaxTextureFileDimension ||
        h.Height > MaxTextureFileDimension || depth > MaxTextureFileDimension ||
        h.MipMapCount > chain) {
        os::Printer::logf(ELL_ERROR, "loading %s: texture size %ux%ux%u not supported",
                          file->getFileName(), h.Width, h.Height, depth);
        return false;
    }
    return true;
}

// Whether the header's data size holds the whole chain of one surface it announces.
bool dataHoldsChain(const SPVRHeader& h, E_PIXEL_FORMAT format)
{
    return computeChainSizeInBytes64(format, h.Width, h.Height, h.getDepth(), h.MipMapCount + 1,
                                     false) <= h.DataSize;
}

class CImageLoaderPVR : public IImageLoader
{
public:
    bool isALoadableFileExtension(const char* fileName) const override
    {
        return fileName && (std::strstr(fileName, ".pvr") || std::strstr(fileName, ".btex"));
    }

    bool isALoadableFileFormat(io::IReadFile* file) const override
    {
        if (!file)
            return false;
        const s32 position = file->getPos();
        u8 b[PVRHeaderSize] = {};
        const s32 count = file->read(b, PVRHeaderSize);
        file->seek(position);
        if (count >= s32(PVRWrapperSize) && std::memcmp(b, PVRWrapper, PVRWrapperSize) == 0)
            return true;
        return count == s32(PVRHeaderSize) && le32(b) == PVRHeaderSize &&
               std::memcmp(b + 44, PVRTag, 4) == 0;
    }

    intrusive_ptr<CImage> loadImage(io::IReadFile* file) const override;

    bool hasTextureLoadInterface() const override { return true; }
    bool loadTextureHeader(io::IReadFile* file, STextureDesc& desc) const override;
    bool loadTextureData(io::IReadFile* file, const intrusive_ptr<ITexture>& texture,
                         const STextureDesc& desc) const override;
};

bool CImageLoaderPVR::loadTextureHeader(io::IReadFile* file, STextureDesc& desc) const
{
    SPVRHeader h;
    if (!file || !readHeader(file, h))
        return false;
    const E_PIXEL_FORMAT format = getTextureFormat(h.getPixelType(), h.Flags);
    const u64 expected = u64(h.getTotalHeaderSize()) + u64(h.DataSize) * h.getFaceCount();
    if (u64(file->getSize()) != expected) {
        os::Printer::logf(ELL_ERROR, "loading %s: file size mismatches header info",
                          file->getFileName());
        return false;
    }
    if (format == EPF_UNKNOWN) {
        // The format is as the data has always printed it: hexadecimal, then "02u".
        os::Printer::logf(ELL_ERROR, "loading %s: pixel format %0x02u not supported",
                          file->getFileName(), h.getPixelType());
        return false;
    }
    if ((h.Flags & EPVRF_TWIDDLED) && !pixel_format::isCompressed(format)) {
        os::Printer::logf(ELL_ERROR, "loading %s: twiddled format not supported",
                          file->getFileName());
        return false;
    }
    if (!dataHoldsChain(h, format)) {
        os::Printer::logf(ELL_ERROR, "loading %s: file size mismatches header info",
                          file->getFileName());
        return false;
    }
    desc.Type = h.isCubeMap() ? ETT_CUBE_MAP : (h.isVolume() ? ETT_3D : ETT_2D);
    desc.Layout = ETL_LINEAR;
    desc.Width = h.Width;
    desc.Height = h.Height;
    desc.Depth = h.getDepth();
    desc.HasMipmaps = (h.Flags & EPVRF_MIPMAPPED) != 0;
    desc.PixelFormat = format;
    return true;
}

bool CImageLoaderPVR::loadTextureData(io::IReadFile* file, const intrusive_ptr<ITexture>& texture,
                                      const STextureDesc& desc) const
{
    SPVRHeader h;
    if (!file || !texture || !readHeader(file, h))
        return false;
    // The skipped levels are those of the file's own, unreduced size.
    return loadLittleEndianTextureData(file, desc, texture, h.Width, h.Height, 0);
}

intrusive_ptr<CImage> CImageLoaderPVR::loadImage(io::IReadFile* file) const
{
    SPVRHeader h;
    if (!file || !readHeader(file, h))
        return nullptr;
    // The data size is compared with what the file holds before it sizes a buffer.
    if (h.DataSize > u32(file->getSize() - file->getPos())) {
        os::Printer::log("corrupt PVR file", file->getFileName(), ELL_ERROR);
        return nullptr;
    }
    const E_PIXEL_FORMAT format = getImageFormat(h.getPixelType(), h.Flags);
    if (format == EPF_UNKNOWN) {
        os::Printer::log("PVR loader", "unsupported format", ELL_ERROR);
        return nullptr;
    }
    // The image's level table points into the data: the data must hold the whole chain.
    if (!dataHoldsChain(h, format)) {
        os::Printer::log("corrupt PVR file", file->getFileName(), ELL_ERROR);
        return nullptr;
    }
    u8* data = new (std::nothrow) u8[h.DataSize];
    if (!data || file->read(data, h.DataSize) != s32(h.DataSize)) {
        delete[] data;
        os::Printer::log("corrupt PVR file", file->getFileName(), ELL_ERROR);
        return nullptr;
    }
    // A cube map or volume gives its first surface.
    return new CImage(format, core::dimension2d<int>(int(h.Width), int(h.Height)), data,
                      h.DataSize, h.MipMapCount, true, true);
}

} // namespace

IImageLoader* createImageLoaderPVR() { return new CImageLoaderPVR(); }

} // namespace video
} // namespace vantry
