// CImageLoaderBMP: Windows bitmaps of 1, 4, 8, 16, 24 and 32 bits per pixel, uncompressed,
// run-length encoded (8 and 4 bits) or with bit-field masks (16 and 32 bits). Rows are stored
// bottom-up, each padded to a multiple of 4 bytes.
//
// Every size and offset from the header is checked against the file before it sizes a buffer
// or a read: the pixel block is never smaller than height x line size, palette indices beyond
// the file's palette read black, and masks are read only from a palette area that holds them.
#include "engine/core/ProcessBuffer.h"
#include "engine/core/os.h"
#include "engine/io/IReadFile.h"
#include "engine/video/IImageLoader.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vantry {
namespace video {

namespace {

const u32 BMPHeaderSize = 54;

u32 le32(const u8* p) { return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24); }
u16 le16(const u8* p) { return u16(p[0] | (p[1] << 8)); }

struct SBMPHeader
{
    u32 DataOffset = 0;
    s32 Width = 0;
    s32 Height = 0;
    u16 BitsPerPixel = 0;
    u32 Compression = 0;
    u32 DataSize = 0;
};

// Restores the process-buffer heap's excess setting on every way out of a load.
struct SExcessGuard
{
    SExcessGuard() : Previous(core::isProcessBufferHeapExcessEnabled())
    {
        core::setProcessBufferHeapExcessEnabled(true);
    }
    ~SExcessGuard() { core::setProcessBufferHeapExcessEnabled(Previous); }
    bool Previous;
};

// Writes one palette index at pixel x of row `row` of the decoded block, if inside it.
void putIndex(u8* out, std::size_t outSize, u32 lineSize, bool four, u64 row, u64 x, u8 index)
{
    const u64 at = row * lineSize + (four ? x / 2 : x);
    if (at >= outSize)
        return;
    if (!four)
        out[at] = index;
    else if (x % 2 == 0)
        out[at] = u8((out[at] & 0x0F) | (index << 4));
    else
        out[at] = u8((out[at] & 0xF0) | (index & 0x0F));
}

// Run-length decoding of 8-bit (four false) or 4-bit runs into a zeroed block of rows.
void decodeRLE(const u8* in, std::size_t inSize, u8* out, std::size_t outSize, u32 lineSize,
               bool four)
{
    std::size_t pos = 0;
    u64 row = 0, x = 0;
    while (pos + 2 <= inSize && row * lineSize < outSize) {
        const u8 n = in[pos], v = in[pos + 1];
        pos += 2;
        if (n > 0) {
            for (u32 i = 0; i < n; ++i)
                putIndex(out, outSize, lineSize, four, row, x++,
                         four ? u8((i % 2 == 0) ? v >> 4 : v & 0x0F) : v);
            continue;
        }
        if (v == 0) {
            ++row;
            x = 0;
        } else if (v == 1) {
            return;
        } else if (v == 2) {
            if (pos + 2 > inSize)
                return;
            x += in[pos];
            row += in[pos + 1];
            pos += 2;
        } else {
            const std::size_t bytes = four ? (v + 1u) / 2 : v;
            for (u32 i = 0; i < v; ++i) {
                const std::size_t at = pos + (four ? i / 2 : i);
                if (at >= inSize)
                    return;
                const u8 b = in[at];
                putIndex(out, outSize, lineSize, four, row, x++,
                         four ? u8((i % 2 == 0) ? b >> 4 : b & 0x0F) : b);
            }
            pos += bytes + (bytes & 1);
        }
    }
}

class CImageLoaderBMP : public IImageLoader
{
public:
    bool isALoadableFileExtension(const char* fileName) const override
    {
        return fileName && (std::strstr(fileName, ".bmp") || std::strstr(fileName, ".BMP"));
    }

    bool isALoadableFileFormat(io::IReadFile* file) const override
    {
        u8 signature[2] = {};
        return file && file->read(signature, 2) == 2 && signature[0] == 'B' && signature[1] == 'M';
    }

    intrusive_ptr<CImage> loadImage(io::IReadFile* file) const override;

private:
    intrusive_ptr<CImage> decode(io::IReadFile* file, const SBMPHeader& h, const u8* paletteArea,
                                 u32 paletteEntries, u8* data, u32 lineSize) const;
};

bool readHeader(io::IReadFile* file, SBMPHeader& h)
{
    u8 b[BMPHeaderSize] = {};
    if (file->read(b, BMPHeaderSize) != s32(BMPHeaderSize) || b[0] != 'B' || b[1] != 'M')
        return false;
    h.DataOffset = le32(b + 10);
    h.Width = s32(le32(b + 18));
    h.Height = s32(le32(b + 22));
    h.BitsPerPixel = le16(b + 28);
    h.Compression = le32(b + 30);
    h.DataSize = le32(b + 34);
    return true;
}

intrusive_ptr<CImage> CImageLoaderBMP::loadImage(io::IReadFile* file) const
{
    SBMPHeader h;
    if (!file || !readHeader(file, h))
        return nullptr;
    // Run-length data of another depth than its own decodes to garbage: refuse it with the
    // other unsupported modes.
    if (h.Compression > 3 || (h.Compression == 1 && h.BitsPerPixel != 8) ||
        (h.Compression == 2 && h.BitsPerPixel != 4)) {
        os::Printer::log("Compression mode not supported.", ELL_ERROR);
        return nullptr;
    }
    // Other depths give no image; checked before the depth sizes any buffer.
    if (h.BitsPerPixel != 1 && h.BitsPerPixel != 4 && h.BitsPerPixel != 8 && h.BitsPerPixel != 16 &&
        h.BitsPerPixel != 24 && h.BitsPerPixel != 32)
        return nullptr;
    const s64 fileSize = file->getSize();
    if (h.DataOffset < BMPHeaderSize || h.DataOffset > fileSize || h.Width <= 0 || h.Height <= 0 ||
        h.Width > MaxImageFileDimension || h.Height > MaxImageFileDimension) {
        os::Printer::log("BMP format not supported", file->getFileName(), ELL_ERROR);
        return nullptr;
    }
    SExcessGuard excess;

    // Only the first 256 entries can be used (8-bit indices; masks take 4).
    const u32 paletteEntries = std::min<u32>((h.DataOffset - BMPHeaderSize) / 4, 256);
    core::SScopedProcessArray<u8> paletteArea(
        static_cast<u8*>(core::allocProcessBuffer(int(256 * 4))));
    std::memset(paletteArea.get(), 0, 256 * 4);
    file->read(paletteArea.get(), paletteEntries * 4);

    u64 dataSize = (u64(h.DataSize) + 3) & ~u64(3);
    if (dataSize == 0)
        dataSize = u64(fileSize - h.DataOffset);
    dataSize = std::min<u64>(dataSize, u64(fileSize - h.DataOffset)); // what the file can hold
    const u32 lineSize = u32(((u64(h.Width) * h.BitsPerPixel + 7) / 8 + 3) & ~u64(3));
    const std::size_t pixelBytes = std::size_t(h.Height) * lineSize;
    file->seek(long(h.DataOffset));
    std::vector<u8> data(std::max<std::size_t>(std::size_t(dataSize), pixelBytes), 0);
    file->read(data.data(), u32(dataSize));
    if (h.Compression == 1 || h.Compression == 2) {
        std::vector<u8> decoded(pixelBytes, 0);
        decodeRLE(data.data(), std::size_t(dataSize), decoded.data(), decoded.size(), lineSize,
                  h.Compression == 2);
        data.swap(decoded);
    }
    return decode(file, h, paletteArea.get(), paletteEntries, data.data(), lineSize);
}

intrusive_ptr<CImage> CImageLoaderBMP::decode(io::IReadFile* file, const SBMPHeader& h,
                                              const u8* paletteArea, u32 paletteEntries, u8* data,
                                              u32 lineSize) const
{
    const core::dimension2d<int> size(h.Width, h.Height);
    const u32 w = u32(h.Width), ht = u32(h.Height);
    const bool masks = h.Compression == 3;
    switch (h.BitsPerPixel) {
    case 1:
    case 4:
    case 8: {
        // A palette of every index the depth can give; entries the file lacks are black.
        const u32 count = 1u << h.BitsPerPixel;
        core::SScopedProcessArray<u8> palette(static_cast<u8*>(core::allocProcessBuffer(int(count * 2))));
        if (h.BitsPerPixel == 1) {
            const u16 blackWhite[2] = {0x0001, 0xFFFF};
            std::memcpy(palette.get(), blackWhite, 4);
        } else {
            u8 entries[256 * 4] = {};
            std::memcpy(entries, paletteArea, std::min(paletteEntries, count) * 4);
            for (u32 i = 0; i < count; ++i)
                entries[4 * i + 3] = 255;
            pixel_format::convert(EPF_B8G8R8A8, entries, 0, EPF_R5G5B5A1, palette.get(), 0, count, 1,
                                  false);
        }
        intrusive_ptr<CImage> image(new CImage(EPF_R5G5B5A1, size));
        pixel_format::unpackPalettized(data, lineSize, u8(h.BitsPerPixel), EPF_R5G5B5A1,
                                       palette.get(), image->getData(), image->getPitch(), w, ht,
                                       true);
        return image;
    }
    case 16:
    case 32:
        break;
    case 24: {
        intrusive_ptr<CImage> image(new CImage(EPF_R8G8B8, size));
        pixel_format::convert(EPF_B8G8R8, data, lineSize, EPF_R8G8B8, image->getData(),
                              image->getPitch(), w, ht, true);
        return image;
    }
    default:
        return nullptr;
    }

    const u32 bytes = h.BitsPerPixel / 8;
    E_PIXEL_FORMAT stored = bytes == 2 ? EPF_A1R5G5B5 : EPF_B8G8R8A8;
    u32 setBits = bytes == 2 ? 0x8000 : 0;
    if (masks) {
        if (paletteEntries < 3) {
            os::Printer::log("BMP format not supported", ELL_ERROR);
            return nullptr;
        }
        const u32 r = le32(paletteArea), g = le32(paletteArea + 4), b = le32(paletteArea + 8);
        const u32 a = ~(r | g | b) & (bytes == 2 ? 0xFFFFu : 0xFFFFFFFFu);
        stored = pixel_format::getFormat(r, g, b, a);
        // A format whose pixel is not the file's size would read past the rows.
        if (stored == EPF_UNKNOWN || pixel_format::isCompressed(stored) ||
            pixel_format::getBytesPerPixel(stored) != bytes) {
            os::Printer::log("BMP format not supported", ELL_ERROR);
            return nullptr;
        }
        const bool hasFourth = paletteEntries >= 4;
        const bool fourthDiffers = !hasFourth || le32(paletteArea + 12) != a;
        setBits = 0;
        if (a != 0 && (bytes == 2 ? fourthDiffers : (hasFourth && fourthDiffers)))
            setBits = a;
    }
    for (u32 y = 0; y < ht && setBits; ++y) {
        u8* row = data + std::size_t(y) * lineSize;
        for (u32 x = 0; x < w; ++x) {
            u8* p = row + std::size_t(x) * bytes;
            u32 v = 0;
            std::memcpy(&v, p, bytes);
            v |= setBits;
            std::memcpy(p, &v, bytes);
        }
    }
    E_PIXEL_FORMAT format = stored;
    if (stored == EPF_A1R5G5B5)
        format = EPF_R5G5B5A1;
    else if (stored == EPF_A4R4G4B4)
        format = EPF_R4G4B4A4;
    intrusive_ptr<CImage> image(new CImage(format, size));
    if (!pixel_format::convert(stored, data, lineSize, format, image->getData(), image->getPitch(),
                               w, ht, true)) {
        os::Printer::log("BMP format not supported", file->getFileName(), ELL_ERROR);
        return nullptr;
    }
    return image;
}

} // namespace

IImageLoader* createImageLoaderBMP()
{
    return new CImageLoaderBMP();
}

} // namespace video
} // namespace vantry
