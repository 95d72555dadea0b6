// Writers of BMP, TGA and PNG files for tests and fuzz seeds: each field is laid out as the
// file format has it, so tests can also write malformed headers on purpose. Header-only (the
// PNG writer needs libpng).
#pragma once

#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ov {
namespace tools {

typedef std::vector<std::uint8_t> ImageBytes;

inline void putLE16(ImageBytes& out, std::uint32_t v)
{
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

inline void putLE32(ImageBytes& out, std::uint32_t v)
{
    putLE16(out, v & 0xFFFF);
    putLE16(out, v >> 16);
}

// A BMP: the 54-byte headers, the palette area (entries as little-endian words: blue, green,
// red, fourth byte; or the bit-field masks), then the pixel data as given (rows bottom-up,
// each padded to 4 bytes, or run-length codes).
struct SBMPFile
{
    std::int32_t Width = 1;
    std::int32_t Height = 1;
    std::uint16_t BitsPerPixel = 24;
    std::uint32_t Compression = 0;
    std::vector<std::uint32_t> PaletteArea;
    ImageBytes PixelData;
    bool DataSizeFromPixels = true; // else DataSize below
    std::uint32_t DataSize = 0;
    bool OverrideOffset = false;
    std::uint32_t DataOffset = 0;
};

inline ImageBytes writeBMP(const SBMPFile& f)
{
    ImageBytes out;
    const std::uint32_t offset =
        f.OverrideOffset ? f.DataOffset : std::uint32_t(54 + 4 * f.PaletteArea.size());
    out.push_back('B');
    out.push_back('M');
    putLE32(out, std::uint32_t(54 + 4 * f.PaletteArea.size() + f.PixelData.size()));
    putLE32(out, 0);
    putLE32(out, offset);
    putLE32(out, 40);
    putLE32(out, std::uint32_t(f.Width));
    putLE32(out, std::uint32_t(f.Height));
    putLE16(out, 1);
    putLE16(out, f.BitsPerPixel);
    putLE32(out, f.Compression);
    putLE32(out, f.DataSizeFromPixels ? std::uint32_t(f.PixelData.size()) : f.DataSize);
    putLE32(out, 2835);
    putLE32(out, 2835);
    putLE32(out, 0);
    putLE32(out, 0);
    for (std::uint32_t e : f.PaletteArea)
        putLE32(out, e);
    out.insert(out.end(), f.PixelData.begin(), f.PixelData.end());
    return out;
}

// Rows given top-down, written bottom-up with each row padded to a multiple of 4 bytes.
inline ImageBytes bmpRows(const std::vector<ImageBytes>& topDown)
{
    ImageBytes out;
    for (auto row = topDown.rbegin(); row != topDown.rend(); ++row) {
        out.insert(out.end(), row->begin(), row->end());
        while (out.size() % 4)
            out.push_back(0);
    }
    return out;
}

// A true-colour TGA (or any header values a test wants), with the newer layout's footer when
// Footer is set.
struct STGAFile
{
    std::string Id;
    std::uint8_t ColourMapType = 0;
    std::uint8_t ImageType = 2;
    std::uint16_t ColourMapLength = 0;
    std::uint8_t ColourMapEntrySize = 0;
    ImageBytes ColourMap;
    std::uint16_t Width = 1;
    std::uint16_t Height = 1;
    std::uint8_t BitsPerPixel = 24;
    std::uint8_t Descriptor = 0;
    ImageBytes Data; // pixels (B, G, R[, A] or 16-bit words) or run-length packets
    bool Footer = false;
};

inline ImageBytes writeTGA(const STGAFile& f)
{
    ImageBytes out;
    out.push_back(std::uint8_t(f.Id.size()));
    out.push_back(f.ColourMapType);
    out.push_back(f.ImageType);
    putLE16(out, 0);
    putLE16(out, f.ColourMapLength);
    out.push_back(f.ColourMapEntrySize);
    putLE16(out, 0);
    putLE16(out, 0);
    putLE16(out, f.Width);
    putLE16(out, f.Height);
    out.push_back(f.BitsPerPixel);
    out.push_back(f.Descriptor);
    out.insert(out.end(), f.Id.begin(), f.Id.end());
    out.insert(out.end(), f.ColourMap.begin(), f.ColourMap.end());
    out.insert(out.end(), f.Data.begin(), f.Data.end());
    if (f.Footer) {
        putLE32(out, 0);
        putLE32(out, 0);
        const char signature[] = "TRUEVISION-XFILE.";
        out.insert(out.end(), signature, signature + sizeof(signature)); // with its zero
    }
    return out;
}

// A PNG written by libpng: rows in libpng's packing for the colour type and depth; a palette
// (RGB triples) and transparency entries for colour type 3, a transparent colour otherwise.
struct SPNGFile
{
    std::uint32_t Width = 1;
    std::uint32_t Height = 1;
    int ColourType = PNG_COLOR_TYPE_RGB;
    int BitDepth = 8;
    std::vector<ImageBytes> Rows;
    ImageBytes Palette;
    ImageBytes Transparency;
    int Interlace = PNG_INTERLACE_NONE; // PNG_INTERLACE_ADAM7 writes the seven passes
};

inline void pngAppend(png_structp png, png_bytep data, png_size_t length)
{
    ImageBytes* out = static_cast<ImageBytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

inline void pngFlush(png_structp) {}

inline ImageBytes writePNG(const SPNGFile& f)
{
    ImageBytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return ImageBytes();
    }
    png_set_write_fn(png, &out, pngAppend, pngFlush);
    png_set_IHDR(png, info, f.Width, f.Height, f.BitDepth, f.ColourType, f.Interlace,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!f.Palette.empty())
        png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(f.Palette.data()),
                     int(f.Palette.size() / 3));
    if (!f.Transparency.empty())
        png_set_tRNS(png, info, f.Transparency.data(), int(f.Transparency.size()), nullptr);
    png_write_info(png, info);
    // Each pass goes over every row; libpng picks the pixels of the pass from it.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (const ImageBytes& row : f.Rows)
            png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

} // namespace tools
} // namespace ov
