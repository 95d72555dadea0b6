// CImageLoaderDDS: DirectDraw Surface files: S3TC and PVRTC blocks by FourCC, uncompressed
// formats by their channel masks, 2D, cube maps with all six faces, and volumes. Textures are
// filled directly; DXT files also load as images.
//
// Sizes in the header come from the file and are checked before they size a buffer.
#include "engine/core/os.h"
#include "engine/io/IReadFile.h"
#include "engine/video/CLittleEndianDataInfo.h"
#include "engine/video/IImageLoader.h"

#include <cstring>
#include <new>

namespace vantry {
namespace video {

namespace {

// Reads the 124-byte header that follows the four-byte magic and turns it into a texture
// description or a compressed image. Each entry point calls readHeader itself, so no state is kept
// between calls. For textures, loadTextureHeader settles type, size, levels and format, and
// loadTextureData then fills a texture made from that description. That path takes FourCC and mask
// formats, cube maps and volumes, but a mipmapped file must carry its complete chain. loadImage is
// narrower, taking DXT codes only, yet it accepts a chain that stops early.
const u32 DDSHeaderSize = 124;
const u32 DDSDataOffset = 4 + DDSHeaderSize;

enum E_DDS_FLAG
{
    EDDSF_CAPS = 0x1,
    EDDSF_PITCH = 0x8,
    EDDSF_PIXEL_FORMAT = 0x1000,
    EDDSF_LINEAR_SIZE = 0x80000,
    EDDSF_DEPTH = 0x800000
};

enum E_DDS_PIXEL_FORMAT_FLAG
{
    EDDSPF_ALPHA_PIXELS = 0x1,
    EDDSPF_ALPHA = 0x2,
    EDDSPF_FOURCC = 0x4,
    EDDSPF_RGB = 0x40,
    EDDSPF_LUMINANCE = 0x20000
};

const u32 DDSCapsMipmapped = 0x400000;
const u32 DDSCaps2CubeMap = 0x200;
// Six bits, 10 to 15, one for each cube face; a cube map must have them all set.
const u32 DDSCaps2AllFaces = 0xFC00;
const u32 DDSCaps2Volume = 0x200000;

struct SDDSHeader
{
    u32 Size = 0;
    u32 Flags = 0;
    u32 Height = 0;
    u32 Width = 0;
    // One field with two meanings, chosen by Flags: the bytes in a row with EDDSF_PITCH, the bytes
    // of the whole top level with EDDSF_LINEAR_SIZE.
    u32 PitchOrLinearSize = 0;
    u32 Depth = 0;
    u32 MipMapCount = 0;
    u32 PixelFormatSize = 0;
    u32 PixelFormatFlags = 0;
    u8 FourCC[4] = {0, 0, 0, 0};
    u32 Masks[4] = {0, 0, 0, 0};
    u32 Caps = 0;
    u32 Caps2 = 0;

    // Depth means something only when its flag is set; without the flag the loaders treat the
    // surface as one slice deep.
    bool hasDepth() const { return (Flags & EDDSF_DEPTH) != 0; }
};

u32 le32(const u8* p) { return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24); }

// Counts the halvings down to 1, rounding down: 256 gives 8 and 300 also gives 8. Zero gives 0.
u32 floorLog2(u32 v)
{
    u32 r = 0;
    while (v > 1) {
        v >>= 1;
        ++r;
    }
    return r;
}

// Reads the header at offset 4; the file is then at the first data byte.
bool readHeader(io::IReadFile* file, SDDSHeader& h)
{
    u8 b[DDSHeaderSize] = {};
    // Steps over the magic without comparing it; only isALoadableFileFormat looks at those four
    // bytes.
    if (!file->seek(4))
        return false;
    const s32 count = file->read(b, DDSHeaderSize);
    // Offsets into b are 4 less than offsets in the file, because the magic is not in the buffer:
    // the FourCC at b + 80 is at file offset 84.
    h.Size = le32(b);
    h.Flags = le32(b + 4);
    h.Height = le32(b + 8);
    h.Width = le32(b + 12);
    h.PitchOrLinearSize = le32(b + 16);
    h.Depth = le32(b + 20);
    h.MipMapCount = le32(b + 24);
    h.PixelFormatSize = le32(b + 72);
    h.PixelFormatFlags = le32(b + 76);
    std::memcpy(h.FourCC, b + 80, 4);
    // The masks follow each other as red, green, blue and alpha, at b + 88, 92, 96 and 100.
    for (u32 i = 0; i < 4; ++i)
        h.Masks[i] = le32(b + 88 + 4 * i);
    h.Caps = le32(b + 104);
    h.Caps2 = le32(b + 108);
    return count >= 0 && u32(count) == h.Size && h.PixelFormatSize == 32;
}

// DXT2 and DXT3 share one block layout, as do DXT4 and DXT5; the codes of a pair differ only in
// whether colour is premultiplied by alpha, and that difference is not passed on. With imagesOnly
// set, the PVRTC codes count as unknown, which keeps loadImage to DXT data.
E_PIXEL_FORMAT getFourCCFormat(const u8* code, bool imagesOnly)
{
    if (std::memcmp(code, "DXT1", 4) == 0)
        return EPF_COMPRESSED_RGBA_S3TC_DXT1;
    if (std::memcmp(code, "DXT2", 4) == 0 || std::memcmp(code, "DXT3", 4) == 0)
        return EPF_COMPRESSED_RGBA_S3TC_DXT3;
    if (std::memcmp(code, "DXT4", 4) == 0 || std::memcmp(code, "DXT5", 4) == 0)
        return EPF_COMPRESSED_RGBA_S3TC_DXT5;
    if (imagesOnly)
        return EPF_UNKNOWN;
    if (std::memcmp(code, "PTC2", 4) == 0)
        return EPF_COMPRESSED_RGBA_PVRTC_2BPP;
    if (std::memcmp(code, "PTC4", 4) == 0)
        return EPF_COMPRESSED_RGBA_PVRTC_4BPP;
    return EPF_UNKNOWN;
}

// Refuses zero as well as oversized dimensions, and logs the refusal itself, so callers just
// return. Callers run it before any level count or byte size is worked out from these numbers.
bool sizeSupported(io::IReadFile* file, u32 width, u32 height, u32 depth)
{
    if (width && height && depth && width <= MaxTextureFileDimension &&
        height <= MaxTextureFileDimension && depth <= MaxTextureFileDimension)
        return true;
    os::Printer::logf(ELL_ERROR, "loading %s: texture size %ux%ux%u not supported",
                      file->getFileName(), width, height, depth);
    return false;
}

class CImageLoaderDDS : public IImageLoader
{
public:
    bool isALoadableFileExtension(const char* fileName) const override
    {
        return fileName && std::strstr(fileName, ".dds");
    }

    // Reads at the current position and does not go back; the file must be at its start.
    bool isALoadableFileFormat(io::IReadFile* file) const override
    {
        char magic[4] = {};
        return file && file->read(magic, 4) == 4 && std::memcmp(magic, "DDS ", 4) == 0;
    }

    intrusive_ptr<CImage> loadImage(io::IReadFile* file) const override;

    bool hasTextureLoadInterface() const override { return true; }
    bool loadTextureHeader(io::IReadFile* file, STextureDesc& desc) const override;
    bool loadTextureData(io::IReadFile* file, const intrusive_ptr<ITexture>& texture,
                         const STextureDesc& desc) const override;
};

bool CImageLoaderDDS::loadTextureHeader(io::IReadFile* file, STextureDesc& desc) const
{
    SDDSHeader h;
    if (!file || !readHeader(file, h))
        return false;
    // Multiplies the chain size further down, since a cube map stores a complete chain for each of
    // its six faces.
    u32 faces = 1;
    if (h.Caps2 & DDSCaps2CubeMap) {
        if ((h.Caps2 & DDSCaps2AllFaces) != DDSCaps2AllFaces) {
            os::Printer::logf(ELL_ERROR, "loading %s: partial cube map not supported",
                              file->getFileName());
            return false;
        }
        desc.Type = ETT_CUBE_MAP;
        faces = 6;
    } else {
        desc.Type = (h.Caps2 & DDSCaps2Volume) ? ETT_3D : ETT_2D;
    }
    // The description is filled in as the checks proceed, so after a false return it may hold some
    // values from the refused file.
    desc.Layout = ETL_LINEAR;
    desc.Height = h.Height;
    desc.Width = h.Width;
    desc.Depth = h.hasDepth() ? h.Depth : 1;
    desc.HasMipmaps = (h.Caps & DDSCapsMipmapped) != 0;
    if (!sizeSupported(file, desc.Width, desc.Height, desc.Depth))
        return false;
    u32 levels = 1;
    if (desc.HasMipmaps) {
        // The largest of the three dimensions decides: 256x64x1 gives 1 + 8 = 9 levels, so
        // MipMapCount must be 9. Without the mipmap flag the count is not looked at and one level
        // is assumed.
        levels = 1 + std::max(floorLog2(desc.Width),
                              std::max(floorLog2(desc.Height), floorLog2(desc.Depth)));
        if (levels != h.MipMapCount) {
            os::Printer::logf(ELL_ERROR,
                              "loading %s: only complete mipmap chains are supported; expected "
                              "%u, got %u",
                              file->getFileName(), levels, h.MipMapCount);
            return false;
        }
    }
    E_PIXEL_FORMAT format;
    if (h.PixelFormatFlags & EDDSPF_FOURCC) {
        format = getFourCCFormat(h.FourCC, false);
        if (format == EPF_UNKNOWN) {
            desc.PixelFormat = EPF_UNKNOWN;
            os::Printer::logf(ELL_ERROR, "loading %s: unknown FourCC -- %c%c%c%c",
                              file->getFileName(), h.FourCC[0], h.FourCC[1], h.FourCC[2],
                              h.FourCC[3]);
            return false;
        }
    } else {
        // Luminance files describe their single channel in the first mask. Using it for red, green
        // and blue alike lets getFormat recognise a grey format from four masks, as it does for
        // colour.
        const bool luminance = (h.PixelFormatFlags & EDDSPF_LUMINANCE) != 0;
        const bool colour = luminance || (h.PixelFormatFlags & EDDSPF_RGB);
        const u32 r = colour ? h.Masks[0] : 0;
        const u32 g = colour ? (luminance ? h.Masks[0] : h.Masks[1]) : 0;
        const u32 b = colour ? (luminance ? h.Masks[0] : h.Masks[2]) : 0;
        // Mask fields whose flag is absent are passed as 0 instead of trusting what the file left
        // there. Alpha-only files therefore arrive with three zero colour masks.
        const u32 a = (h.PixelFormatFlags & (EDDSPF_ALPHA_PIXELS | EDDSPF_ALPHA)) ? h.Masks[3] : 0;
        format = pixel_format::getFormat(r, g, b, a);
        if (format == EPF_UNKNOWN) {
            os::Printer::logf(ELL_ERROR,
                              "loading %s: unknown pixel format (0x%08x, 0x%08x, 0x%08x, 0x%08x)",
                              file->getFileName(), r, g, b, a);
            return false;
        }
    }
    // The file must hold the chain it announces before a texture is sized for it.
    const u64 chain = computeChainSizeInBytes64(format, desc.Width, desc.Height, desc.Depth,
                                                levels, false) *
                      faces;
    if (chain > u64(file->getSize() - s32(DDSDataOffset))) {
        os::Printer::logf(ELL_ERROR, "loading %s: file size mismatches header info",
                          file->getFileName());
        return false;
    }
    desc.PixelFormat = format;
    return true;
}

bool CImageLoaderDDS::loadTextureData(io::IReadFile* file, const intrusive_ptr<ITexture>& texture,
                                      const STextureDesc& desc) const
{
    SDDSHeader h;
    if (!file || !texture || !readHeader(file, h))
        return false;
    // The announced size describes the file's own top level, so it can be compared only when the
    // texture starts at that level and keeps the described format. With skipped levels or a
    // converted format the two sizes may rightly differ.
    if ((h.Flags & EDDSF_LINEAR_SIZE) && desc.SkipLevels == 0 &&
        desc.PixelFormat == u32(texture->getPixelFormat()) &&
        h.PitchOrLinearSize != texture->getLevel0Size()) {
        os::Printer::logf(ELL_ERROR, "loading %s: level 0 size mismatch", file->getFileName());
        return false;
    }
    // The field is a row pitch only under this flag; otherwise 0 is passed, so that a linear size
    // is never taken for a pitch.
    const u32 pitch0 = (h.Flags & EDDSF_PITCH) ? h.PitchOrLinearSize : 0;
    return loadLittleEndianTextureData(file, desc, texture, h.Width, h.Height, pitch0);
}

intrusive_ptr<CImage> CImageLoaderDDS::loadImage(io::IReadFile* file) const
{
    SDDSHeader h;
    if (!file || !readHeader(file, h))
        return nullptr;
    // Stricter than readHeader, which compares the Size field with the bytes read: here it must be
    // the full 124, and both the caps and the pixel format must be flagged as present.
    if (h.Size != DDSHeaderSize || (h.Flags & (EDDSF_CAPS | EDDSF_PIXEL_FORMAT)) !=
                                       (EDDSF_CAPS | EDDSF_PIXEL_FORMAT))
        return nullptr;
    // Volumes are refused here because a CImage is created from a width and height only; they load
    // through the texture interface.
    if (h.Depth > 0 && h.hasDepth()) {
        os::Printer::log("UNSUPORTED DDS FORMAT TEXTURE", ELL_ERROR);
        return nullptr;
    }
    if (!(h.PixelFormatFlags & EDDSPF_FOURCC)) {
        os::Printer::log("UNKNOWN DDS FORMAT TEXTURE", ELL_ERROR);
        return nullptr;
    }
    const E_PIXEL_FORMAT format = getFourCCFormat(h.FourCC, true);
    if (format == EPF_COMPRESSED_RGBA_S3TC_DXT1)
        os::Printer::log("DDS : EPF_DXT1 format", ELL_INFORMATION);
    else if (format == EPF_COMPRESSED_RGBA_S3TC_DXT3)
        os::Printer::log("DDS : EPF_DXT3 format", ELL_INFORMATION);
    else if (format == EPF_COMPRESSED_RGBA_S3TC_DXT5)
        os::Printer::log("DDS : EPF_DXT5 format", ELL_INFORMATION);
    else
        return nullptr;
    if (!sizeSupported(file, h.Width, h.Height, 1))
        return nullptr;
    // A MipMapCount of 0 means that just the base level is stored.
    const u32 levels = std::max(h.MipMapCount, 1u);
    // A 256x64 image can have at most 9 levels; fewer are fine here, unlike in loadTextureHeader.
    // The bound also keeps the count within 32, so the narrowing to u8 below loses nothing.
    if (levels > 1 + std::max(floorLog2(h.Width), floorLog2(h.Height))) {
        os::Printer::logf(ELL_ERROR, "loading %s: %u mipmap levels do not fit %ux%u",
                          file->getFileName(), levels, h.Width, h.Height);
        return nullptr;
    }
    const u32 size = pixel_format::computeSizeInBytes(format, h.Width, h.Height, u8(levels), false);
    // A file shorter than the chain it announces is refused, not loaded with zero pixels.
    if (size > u32(file->getSize() - file->getPos())) {
        os::Printer::logf(ELL_ERROR, "loading %s: read error", file->getFileName());
        return nullptr;
    }
    u8* data = new (std::nothrow) u8[size];
    // The buffer is freed here only on failure, where it may be null; on success the pointer goes
    // to the CImage.
    if (!data || file->read(data, size) != s32(size)) {
        delete[] data;
        os::Printer::logf(ELL_ERROR, "loading %s: read error", file->getFileName());
        return nullptr;
    }
    // CImage takes the number of levels after the base, hence one less than the count used for the
    // size.
    return new CImage(format, core::dimension2d<int>(int(h.Width), int(h.Height)), data, size,
                      levels - 1, true, true);
}

} // namespace

IImageLoader* createImageLoaderDDS() { return new CImageLoaderDDS(); }

} // namespace video
} // namespace vantry
