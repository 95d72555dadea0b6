// CImageLoaderTGA: true-colour TGA files (types 2 and 10, 16, 24 or 32 bits per pixel).
// Files with the newer layout's footer are found by content, the others by name.
#include "engine/core/os.h"
#include "engine/io/IReadFile.h"
#include "engine/video/IImageLoader.h"

#include <cstring>
#include <vector>

namespace vantry {
namespace video {

namespace {

struct STGAHeader
{
    u8 IdLength = 0;
    u8 ColourMapType = 0;
    u8 ImageType = 0;
    u16 FirstEntryIndex = 0;
    u16 ColourMapLength = 0;
    u8 ColourMapEntrySize = 0;
    u16 XOrigin = 0;
    u16 YOrigin = 0;
    u16 Width = 0;
    u16 Height = 0;
    u8 PixelDepth = 0;
    u8 ImageDescriptor = 0;
};

const u32 TGAHeaderSize = 18;
const char TGAFooterSignature[] = "TRUEVISION-XFILE."; // and its terminating zero: 18 bytes

u16 le16(const u8* p) { return u16(p[0] | (p[1] << 8)); }

bool readHeader(io::IReadFile* file, STGAHeader& h)
{
    u8 b[TGAHeaderSize] = {};
    if (file->read(b, TGAHeaderSize) != s32(TGAHeaderSize))
        return false;
    h.IdLength = b[0];
    h.ColourMapType = b[1];
    h.ImageType = b[2];
    h.FirstEntryIndex = le16(b + 3);
    h.ColourMapLength = le16(b + 5);
    h.ColourMapEntrySize = b[7];
    h.XOrigin = le16(b + 8);
    h.YOrigin = le16(b + 10);
    h.Width = le16(b + 12);
    h.Height = le16(b + 14);
    h.PixelDepth = b[16];
    h.ImageDescriptor = b[17];
    return true;
}

// Run-length packets into a zeroed block until it is full; a packet that would run past the
// end is cut there, and a short file leaves the rest zero.
void decodeRLE(io::IReadFile* file, u8* out, std::size_t size, u32 pixelBytes)
{
    std::size_t at = 0;
    while (at < size) {
        u8 header = 0;
        if (file->read(&header, 1) != 1)
            return;
        const std::size_t count = (header & 0x7F) + 1u;
        const std::size_t bytes = std::min(count * pixelBytes, size - at);
        if (header < 128) {
            file->read(out + at, u32(bytes));
        } else {
            u8 pixel[4] = {};
            file->read(pixel, pixelBytes);
            for (std::size_t i = 0; i < bytes; ++i)
                out[at + i] = pixel[i % pixelBytes];
        }
        at += bytes;
    }
}

class CImageLoaderTGA : public IImageLoader
{
public:
    bool isALoadableFileExtension(const char* fileName) const override
    {
        return fileName && (std::strstr(fileName, ".tga") || std::strstr(fileName, ".TGA"));
    }

    bool isALoadableFileFormat(io::IReadFile* file) const override
    {
        if (!file || file->getSize() <= 25)
            return false;
        u8 footer[26] = {};
        file->seek(file->getSize() - 26);
        file->read(footer, 26);
        return std::memcmp(footer + 8, TGAFooterSignature, 18) == 0;
    }

    intrusive_ptr<CImage> loadImage(io::IReadFile* file) const override
    {
        STGAHeader h;
        if (!file || !readHeader(file, h))
            return nullptr;
        if (h.IdLength)
            file->seek(h.IdLength, true);
        // The colour map is not used: skip it, its entries counted in whole bytes (15-bit
        // entries take 2).
        if (h.ColourMapType)
            file->seek(long(h.ColourMapLength) * ((h.ColourMapEntrySize + 7) / 8), true);

        E_PIXEL_FORMAT stored, format;
        switch (h.PixelDepth) {
        case 16: stored = format = EPF_A1R5G5B5; break;
        case 24: stored = EPF_B8G8R8; format = EPF_R8G8B8; break;
        case 32: stored = format = EPF_B8G8R8A8; break;
        default:
            os::Printer::log("Unsupported TGA format", file->getFileName(), ELL_ERROR);
            return nullptr;
        }
        if (h.ImageType != 2 && h.ImageType != 10) {
            os::Printer::log("Unsupported TGA file type", file->getFileName(), ELL_ERROR);
            return nullptr;
        }
        if (h.Width == 0 || h.Height == 0 || h.Width > MaxImageFileDimension ||
            h.Height > MaxImageFileDimension) {
            os::Printer::log("Unsupported TGA image size", file->getFileName(), ELL_ERROR);
            return nullptr;
        }

        intrusive_ptr<CImage> image(
            new CImage(format, core::dimension2d<int>(h.Width, h.Height)));
        const u32 pixelBytes = h.PixelDepth / 8;
        const std::size_t size = std::size_t(h.Width) * h.Height * pixelBytes;
        std::vector<u8> decoded;
        const u8* source = image->getData();
        if (h.ImageType == 2) {
            // Read into the image and convert there; what the file lacks stays zero.
            file->read(image->getData(), u32(size));
        } else {
            decoded.assign(size, 0);
            decodeRLE(file, decoded.data(), size, pixelBytes);
            source = decoded.data();
        }
        const bool topDown = (h.ImageDescriptor & 0x20) != 0;
        pixel_format::convert(stored, source, 0, format, image->getData(), 0, h.Width, h.Height,
                              !topDown);
        return image;
    }
};

} // namespace

IImageLoader* createImageLoaderTGA()
{
    return new CImageLoaderTGA();
}

} // namespace video
} // namespace vantry
