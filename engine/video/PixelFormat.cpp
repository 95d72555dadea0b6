// The pixel-format description table and the size, pitch, lookup, byte-swap and palette
// operations derived from it.
#include "engine/video/EPixelFormat.h"

#include "engine/core/os.h"

#include <cstring>
#include <iterator>

namespace vantry {
namespace video {

namespace {

// Describes pixel formats through two parallel tables, the names and PFDTable, both indexed by
// E_PIXEL_FORMAT, and derives the other operations from them. Pitch comes from a row's bits or
// block size, an image's size from pitch times rows or block rows, and a mip chain's size from
// summing its levels. getFormat searches the table the other way, from masks to format. swapBytes
// and unpackPalettized write to memory supplied by the caller and return false without writing
// when they do not apply. A new format needs its name and its row at the enum's position.
const char* const PixelFormatNames[] = {
    "L8",
    "L16",
    "A8",
    "A8L8",
    "L8A8",
    "R5G6B5",
    "A4R4G4B4",
    "R4G4B4A4",
    "A1R5G5B5",
    "R5G5B5A1",
    "R8G8B8",
    "B8G8R8",
    "A8R8G8B8",
    "B8G8R8A8",
    "R8G8B8A8",
    "A8B8G8R8",
    "A2B10G10R10",
    "COMPRESSED_RGB_S3TC_DXT1",
    "COMPRESSED_RGBA_S3TC_DXT1",
    "COMPRESSED_RGBA_S3TC_DXT3",
    "COMPRESSED_RGBA_S3TC_DXT5",
    "COMPRESSED_ATC_RGB",
    "COMPRESSED_ATC_RGBA",
    "COMPRESSED_ATC_ALPHA_INTERP",
    "COMPRESSED_RGB_PVRTC_2BPP",
    "COMPRESSED_RGBA_PVRTC_2BPP",
    "COMPRESSED_RGB_PVRTC_4BPP",
    "COMPRESSED_RGBA_PVRTC_4BPP",
    "RGB16F",
    "RGBA16F",
    "RGB32F",
    "RGBA32F",
    "DEPTH16",
    "DEPTH24",
    "DEPTH32",
    "DEPTH24_STENCIL8",
    "STENCIL1",
    "STENCIL4",
    "STENCIL8",
    nullptr,
};
// The array takes its length from its initialisers, so a missing entry fails the build here;
// entries in the wrong order would not be caught.
static_assert(std::size(PixelFormatNames) == EPF_UNKNOWN + 1,
              "one name per E_PIXEL_FORMAT value and a null for EPF_UNKNOWN");

} // namespace

// The pointer argument is unused and just selects the overload for this enum. The null at
// EPF_UNKNOWN marks the end for callers that walk the list.
const char* const* getStringsInternal(E_PIXEL_FORMAT*)
{
    return PixelFormatNames;
}

namespace pixel_format {
namespace detail {

// Flags, masks R G B A, component type, bytes, bits, channels, widths, shifts, indices,
// block width, height, depth, minimum size.
#define N 255
// For block-compressed rows the bytes count one block and the bits one pixel: 8 bytes for a 4x4
// block are 64 bits over 16 pixels, so 4 bits. Elsewhere masks, widths and shifts have to agree,
// as in R5G6B5, where red has mask 0xF800, width 5 and shift 11. An index of 255 means there is no
// separate byte or element for that component.
const SPixelFormatDesc PFDTable[] = {
    {0x04, {0xFF, 0xFF, 0xFF, 0}, 0, 1, 8, 1, {8, 8, 8, 0}, {0, 0, 0, 0}, {0, 0, 0, N}, 1, 1, 1, 0},
    {0x04, {0xFFFF, 0xFFFF, 0xFFFF, 0}, 1, 2, 16, 1, {16, 16, 16, 0}, {0, 0, 0, 0}, {0, 0, 0, N}, 1, 1, 1, 0},
    {0x01, {0, 0, 0, 0xFF}, 0, 1, 8, 1, {0, 0, 0, 8}, {0, 0, 0, 0}, {N, N, N, 0}, 1, 1, 1, 0},
    {0x05, {0xFF00, 0xFF00, 0xFF00, 0xFF}, 0, 2, 16, 2, {8, 8, 8, 8}, {8, 8, 8, 0}, {1, 1, 1, 0}, 1, 1, 1, 0},
    {0x05, {0xFF, 0xFF, 0xFF, 0xFF00}, 0, 2, 16, 2, {8, 8, 8, 8}, {0, 0, 0, 8}, {0, 0, 0, 1}, 1, 1, 1, 0},
    {0x40, {0xF800, 0x7E0, 0x1F, 0}, 1, 2, 16, 3, {5, 6, 5, 0}, {11, 5, 0, 0}, {N, N, N, N}, 1, 1, 1, 0},
    {0x41, {0xF00, 0xF0, 0xF, 0xF000}, 1, 2, 16, 4, {4, 4, 4, 4}, {8, 4, 0, 12}, {N, N, N, N}, 1, 1, 1, 0},
    {0x41, {0xF000, 0xF00, 0xF0, 0xF}, 1, 2, 16, 4, {4, 4, 4, 4}, {12, 8, 4, 0}, {N, N, N, N}, 1, 1, 1, 0},
    {0x41, {0x7C00, 0x3E0, 0x1F, 0x8000}, 1, 2, 16, 4, {5, 5, 5, 1}, {10, 5, 0, 15}, {N, N, N, N}, 1, 1, 1, 0},
    {0x41, {0xF800, 0x7C0, 0x3E, 0x1}, 1, 2, 16, 4, {5, 5, 5, 1}, {11, 6, 1, 0}, {N, N, N, N}, 1, 1, 1, 0},
    {0x00, {0xFF, 0xFF00, 0xFF0000, 0}, 0, 3, 24, 3, {8, 8, 8, 0}, {0, 8, 16, 0}, {0, 1, 2, N}, 1, 1, 1, 0},
    {0x00, {0xFF0000, 0xFF00, 0xFF, 0}, 0, 3, 24, 3, {8, 8, 8, 0}, {16, 8, 0, 0}, {2, 1, 0, N}, 1, 1, 1, 0},
    {0x01, {0xFF00, 0xFF0000, 0xFF000000, 0xFF}, 0, 4, 32, 4, {8, 8, 8, 8}, {8, 16, 24, 0}, {1, 2, 3, 0}, 1, 1, 1, 0},
    {0x01, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, 0, 4, 32, 4, {8, 8, 8, 8}, {16, 8, 0, 24}, {2, 1, 0, 3}, 1, 1, 1, 0},
    {0x01, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}, 0, 4, 32, 4, {8, 8, 8, 8}, {0, 8, 16, 24}, {0, 1, 2, 3}, 1, 1, 1, 0},
    {0x01, {0xFF000000, 0xFF0000, 0xFF00, 0xFF}, 0, 4, 32, 4, {8, 8, 8, 8}, {24, 16, 8, 0}, {3, 2, 1, 0}, 1, 1, 1, 0},
    {0x41, {0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000}, 2, 4, 32, 4, {10, 10, 10, 2}, {0, 10, 20, 30}, {N, N, N, N}, 1, 1, 1, 0},
    {0x08, {0, 0, 0, 0}, 0, 8, 4, 3, {0, 0, 0, 0}, {0, 0, 0, 0}, {N, N, N, N}, 4, 4, 1, 0},
    {0x09, {0, 0, 0, 0}, 0, 8, 4, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {N, N, N, N}, 4, 4, 1, 0},
    {0x09, {0, 0, 0, 0}, 0, 16, 8, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {N, N, N, N}, 4, 4, 1, 0},
    {0x09, {0, 0, 0, 0}, 0, 16, 8, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {N, N, N, N}, 4, 4, 1, 0},
    {0x08, {0, 0, 0, 0}, 0, 8, 4, 3, {0, 0, 0, 0}, {0, 0, 0, 0}, {N, N, N, N}, 4, 4, 1, 0},
    {0x09, {0, 0, 0, 0}, 0, 16, 8, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {N, N, N, N}, 4, 4, 1, 0},
    {0x09, {0, 0, 0, 0}, 0, 16, 8, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {N, N, N, N}, 4, 4, 1, 0},
    {0x08, {0, 0, 0, 0}, 0, 8, 2, 3, {0, 0, 0, 0}, {0, 0, 0, 0}, {N, N, N, N}, 8, 4, 1, 32},
    {0x09, {0, 0, 0, 0}, 0, 8, 2, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {N, N, N, N}, 8, 4, 1, 32},
    {0x08, {0, 0, 0, 0}, 0, 8, 4, 3, {0, 0, 0, 0}, {0, 0, 0, 0}, {N, N, N, N}, 4, 4, 1, 32},
    {0x09, {0, 0, 0, 0}, 0, 8, 4, 4, {0, 0, 0, 0}, {0, 0, 0, 0}, {N, N, N, N}, 4, 4, 1, 32},
    {0x02, {0, 0, 0, 0}, 3, 6, 48, 3, {16, 16, 16, 0}, {0, 0, 0, 0}, {0, 1, 2, N}, 1, 1, 1, 0},
    {0x03, {0, 0, 0, 0}, 3, 8, 64, 4, {16, 16, 16, 16}, {0, 0, 0, 0}, {0, 1, 2, 3}, 1, 1, 1, 0},
    {0x02, {0, 0, 0, 0}, 4, 12, 96, 3, {32, 32, 32, 0}, {0, 0, 0, 0}, {0, 1, 2, N}, 1, 1, 1, 0},
    {0x03, {0, 0, 0, 0}, 4, 16, 128, 4, {32, 32, 32, 32}, {0, 0, 0, 0}, {0, 1, 2, 3}, 1, 1, 1, 0},
    {0x10, {0xFFFF, 0, 0, 0}, 1, 2, 16, 1, {16, 0, 0, 0}, {0, 0, 0, 0}, {0, N, N, N}, 1, 1, 1, 0},
    {0x50, {0xFFFFFF00, 0, 0, 0}, 2, 4, 32, 1, {24, 0, 0, 0}, {8, 0, 0, 0}, {0, N, N, N}, 1, 1, 1, 0},
    {0x10, {0xFFFFFFFF, 0, 0, 0}, 2, 4, 32, 1, {32, 0, 0, 0}, {0, 0, 0, 0}, {0, N, N, N}, 1, 1, 1, 0},
    {0x70, {0xFFFFFF00, 0xFF, 0, 0}, 2, 4, 32, 2, {24, 8, 0, 0}, {8, 0, 0, 0}, {N, N, N, N}, 1, 1, 1, 0},
    {0x60, {0xFFFFFFFE, 0, 0, 0}, N, 1, 1, 1, {1, 0, 0, 0}, {0, 0, 0, 0}, {N, N, N, N}, 1, 1, 1, 0},
    {0x60, {0xFFFFFFF8, 0, 0, 0}, N, 1, 4, 1, {4, 0, 0, 0}, {0, 0, 0, 0}, {N, N, N, N}, 1, 1, 1, 0},
    {0x20, {0xFFFFFFF0, 0, 0, 0}, 0, 1, 8, 1, {8, 0, 0, 0}, {0, 0, 0, 0}, {0, N, N, N}, 1, 1, 1, 0},
    {0x00, {0, 0, 0, 0}, 0, 0, 0, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, {N, N, N, N}, 0, 0, 0, 0},
};
#undef N
static_assert(std::size(PFDTable) == EPF_UNKNOWN + 1,
              "one description row per E_PIXEL_FORMAT value, EPF_UNKNOWN included");

} // namespace detail

const char* getName(E_PIXEL_FORMAT format)
{
    const char* name = format < EPF_UNKNOWN ? PixelFormatNames[format] : nullptr;
    return name ? name : "unknown";
}

u32 getPackedType(E_PIXEL_FORMAT format)
{
    const detail::SPixelFormatDesc& d = desc(format);
    // Packed and single-channel formats already name their unit in ComponentType. The others are
    // classed by pixel size: two bytes give EPT_16, three or four bytes and two shorts give
    // EPT_32, and the rest EPT_NONE.
    if ((d.Flags & EPFF_PACKED) || d.ChannelCount == 1)
        return d.ComponentType;
    if (d.ComponentType != ECT_UNSIGNED_BYTE)
        return (d.ComponentType == ECT_UNSIGNED_SHORT && d.ChannelCount == 2) ? EPT_32 : EPT_NONE;
    return d.ChannelCount < 3 ? EPT_16 : EPT_32;
}

// Fills table so that entry i holds the source index to copy into destination index i. From
// A8R8G8B8, indices {1, 2, 3, 0}, to A8B8G8R8, indices {3, 2, 1, 0}, the result is {0, 3, 2, 1}.
// Entries that are not set keep the caller's values, so the table has to be initialised
// beforehand.
u8* computeRelativeSwizzleTable(E_PIXEL_FORMAT source, E_PIXEL_FORMAT destination, u8* table)
{
    const detail::SPixelFormatDesc& s = desc(source);
    const detail::SPixelFormatDesc& d = desc(destination);
    // A destination index of 255 (no such component) has no entry to write: skipping it keeps
    // the four-entry table in bounds for depth and stencil formats.
    auto set = [&](int channel) {
        if (d.Indices[channel] < 4)
            table[d.Indices[channel]] = s.Indices[channel];
    };
    set(ECH_RED);
    // In a luminance format red, green and blue share one index, so setting red is enough.
    if (!(d.Flags & EPFF_LUMINANCE)) {
        set(ECH_GREEN);
        set(ECH_BLUE);
    }
    if ((s.Flags & EPFF_ALPHA) && (d.Flags & EPFF_ALPHA))
        set(ECH_ALPHA);
    return table;
}

// The first row whose four masks match wins: 0xF800, 0x7E0, 0x1F, 0 gives R5G6B5. Compressed and
// float rows have all-zero masks, so masks cannot tell them apart.
E_PIXEL_FORMAT getFormat(u32 redMask, u32 greenMask, u32 blueMask, u32 alphaMask)
{
    for (int f = 0; f <= EPF_UNKNOWN; ++f) {
        const u32* m = detail::PFDTable[f].Masks;
        if (m[0] == redMask && m[1] == greenMask && m[2] == blueMask && m[3] == alphaMask)
            return E_PIXEL_FORMAT(f);
    }
    return EPF_UNKNOWN;
}

u32 computePitch(E_PIXEL_FORMAT format, u32 width)
{
    const detail::SPixelFormatDesc& d = desc(format);
    // The test also catches the EPF_UNKNOWN row, whose block width is 0, before the division
    // below; its pitch is 0.
    if (d.BlockWidth <= 1)
        return (u32(d.Bits) * width) / 8;
    // Partial blocks count as whole ones: width 10 with 4-wide blocks of 8 bytes is 3 blocks, 24
    // bytes.
    return u32(d.Bytes) * ((width + d.BlockWidth - 1) / d.BlockWidth);
}

u32 computeSizeInBytes(E_PIXEL_FORMAT format, u32 width, u32 height)
{
    const detail::SPixelFormatDesc& d = desc(format);
    const u32 pitch = computePitch(format, width);
    const u32 size =
        d.BlockHeight <= 1 ? height * pitch : pitch * ((height + d.BlockHeight - 1) / d.BlockHeight);
    // Formats with a minimum size do not go below it: a 4x4 image in COMPRESSED_RGB_PVRTC_4BPP is
    // one block of 8 bytes, yet counts as 32.
    return size > d.MinSize ? size : d.MinSize;
}

u32 computeSizeInBytes(E_PIXEL_FORMAT format, u32 width, u32 height, u32 depth)
{
    return depth * computeSizeInBytes(format, width, height);
}

namespace {

// A dimension of mip level `level`: shifted right, at least 1; a shift of 32 or more is 0
// (and so 1), which C++ leaves undefined and we spell out.
u32 levelDimension(u32 size, u8 level)
{
    const u32 v = level >= 32 ? 0 : (size >> level);
    return v ? v : 1;
}

} // namespace

u32 computeMipmapSizeInBytes(E_PIXEL_FORMAT format, u32 width, u32 height, u32 depth, u8 level,
                             bool uniformPitch)
{
    // With uniformPitch a level keeps the row length of level 0 while its height still shrinks.
    // R8G8B8A8 at 256x64, level 2, takes 1024 * 16 = 16384 bytes that way and 256 * 16 = 4096
    // otherwise.
    const u32 w = uniformPitch ? width : levelDimension(width, level);
    return computeSizeInBytes(format, w, levelDimension(height, level)) *
           levelDimension(depth, level);
}

u32 computeMipmapSizeInBytes(E_PIXEL_FORMAT format, u32 width, u32 height, u8 level,
                             bool uniformPitch)
{
    const u32 w = uniformPitch ? width : levelDimension(width, level);
    return computeSizeInBytes(format, w, levelDimension(height, level));
}

u32 computeSizeInBytes(E_PIXEL_FORMAT format, u32 width, u32 height, u32 depth, u8 levelCount,
                       bool uniformPitch)
{
    u32 total = 0;
    // The counter is signed so that it can pass below 0 and end the loop; zero levels give 0. For
    // R8G8B8A8 at 4x4x1 with three levels the sum is 4 + 16 + 64 = 84, without padding between
    // levels.
    for (int level = int(levelCount) - 1; level >= 0; --level)
        total += computeMipmapSizeInBytes(format, width, height, depth, u8(level), uniformPitch);
    return total;
}

u32 computeSizeInBytes(E_PIXEL_FORMAT format, u32 width, u32 height, u8 levelCount,
                       bool uniformPitch)
{
    return computeSizeInBytes(format, width, height, 1, levelCount, uniformPitch);
}

bool swapBytes(E_PIXEL_FORMAT format, const void* source, u32 size, bool isLittleEndian,
               void* destination)
{
    const detail::SPixelFormatDesc& d = desc(format);
    // Returning false means that destination was not written, so the caller goes on with source.
    if ((d.Flags & EPFF_COMPRESSED) || isLittleEndian || d.ComponentType == ECT_UNSIGNED_BYTE)
        return false;
    const u8* s = static_cast<const u8*>(source);
    u8* t = static_cast<u8*>(destination);
    const u32 words = size / 4;
    if (d.ComponentType == ECT_UNSIGNED_SHORT || d.ComponentType == ECT_HALF_FLOAT) {
        for (u32 i = 0; i < words; ++i) {
            // All four bytes are read before one is written, so source and destination may be the
            // same buffer.
            const u8 b0 = s[4 * i], b1 = s[4 * i + 1], b2 = s[4 * i + 2], b3 = s[4 * i + 3];
            t[4 * i] = b1;
            t[4 * i + 1] = b0;
            t[4 * i + 2] = b3;
            t[4 * i + 3] = b2;
        }
        // Takes the last 16-bit value when size is not a multiple of 4: for 6 bytes the loop does
        // 0 to 3 and this does 4 and 5.
        if (size % 4 >= 2) {
            const u8 b0 = s[4 * words], b1 = s[4 * words + 1];
            t[4 * words] = b1;
            t[4 * words + 1] = b0;
        }
        return true;
    }
    // Reverses whole 32-bit values; a remainder under 4 bytes is not written.
    for (u32 i = 0; i < words; ++i) {
        const u8 b0 = s[4 * i], b1 = s[4 * i + 1], b2 = s[4 * i + 2], b3 = s[4 * i + 3];
        t[4 * i] = b3;
        t[4 * i + 1] = b2;
        t[4 * i + 2] = b1;
        t[4 * i + 3] = b0;
    }
    return true;
}

bool unpackPalettized(const void* source, u32 sourcePitch, u8 bitsPerIndex,
                      E_PIXEL_FORMAT paletteFormat, const void* palette, void* destination,
                      u32 destinationPitch, u32 width, u32 height, bool flip)
{
    // An entry can be wider than its index, so writing in place would overwrite indices not yet
    // read. The test compares just the start pointers; keeping the ranges apart is up to the
    // caller.
    if (source == destination) {
        os::Printer::log("in-place unpacking of palettized image not supported", ELL_ERROR);
        return false;
    }
    if (bitsPerIndex != 1 && bitsPerIndex != 2 && bitsPerIndex != 4 && bitsPerIndex != 8) {
        os::Printer::log("invalid bpp value", "should be 1, 2, 4 or 8", ELL_ERROR);
        return false;
    }
    // Entries are copied unchanged, so the destination gets paletteFormat's layout. The palette
    // must cover the indices used: up to 16 entries of 4 bytes, 64 in all, for 4-bit indices.
    const u32 entry = getBytesPerPixel(paletteFormat);
    if (entry != 1 && entry != 2 && entry != 4) {
        os::Printer::log("palette format not supported", getName(paletteFormat), ELL_ERROR);
        return false;
    }
    const u8* pal = static_cast<const u8*>(palette);
    const u8 mask = u8((1u << bitsPerIndex) - 1);
    for (u32 y = 0; y < height; ++y) {
        // Each row begins on a fresh byte given by the pitch, so bits left over in the previous
        // row's last byte are skipped.
        const u8* in = static_cast<const u8*>(source) + size_t(y) * sourcePitch;
        const u32 row = flip ? height - 1 - y : y;
        u8* out = static_cast<u8*>(destination) + size_t(row) * destinationPitch;
        // Indices are read from the highest bits down: with 4 bits per index the byte 0xA3 gives
        // 10 and then 3. With 8 bits position starts at 0, so the input moves on after each pixel.
        int position = 8 - bitsPerIndex;
        for (u32 x = 0; x < width; ++x) {
            const u32 index = (*in >> position) & mask;
            std::memcpy(out + size_t(x) * entry, pal + size_t(index) * entry, entry);
            if (position == 0) {
                position = 8 - bitsPerIndex;
                ++in;
            } else {
                position -= bitsPerIndex;
            }
        }
    }
    return true;
}

} // namespace pixel_format
} // namespace video
} // namespace vantry
