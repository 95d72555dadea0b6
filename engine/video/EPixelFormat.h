// E_PIXEL_FORMAT and its description table: every pixel format the engine knows, and the
// size, pitch, layout and conversion facts derived from one constant row per format.
// Used by the conversion, the software images, the textures, the loaders and the driver.
// Everything here is constant data or a pure function: safe from any thread.
#pragma once

#include "engine/core/vantryTypes.h"

namespace vantry {
namespace video {

// One value per row of the description table; EPF_UNKNOWN means "no format". The textual
// names (getStringsInternal) drop the prefix: "L8", "R5G6B5", ...
enum E_PIXEL_FORMAT
{
    EPF_L8 = 0,
    EPF_L16,
    EPF_A8,
    EPF_A8L8,
    EPF_L8A8,
    EPF_R5G6B5,
    EPF_A4R4G4B4,
    EPF_R4G4B4A4,
    EPF_A1R5G5B5,
    EPF_R5G5B5A1,
    EPF_R8G8B8,
    EPF_B8G8R8,
    EPF_A8R8G8B8,
    EPF_B8G8R8A8,
    EPF_R8G8B8A8,
    EPF_A8B8G8R8,
    EPF_A2B10G10R10,
    EPF_COMPRESSED_RGB_S3TC_DXT1,
    EPF_COMPRESSED_RGBA_S3TC_DXT1,
    EPF_COMPRESSED_RGBA_S3TC_DXT3,
    EPF_COMPRESSED_RGBA_S3TC_DXT5,
    EPF_COMPRESSED_ATC_RGB,
    EPF_COMPRESSED_ATC_RGBA,
    EPF_COMPRESSED_ATC_ALPHA_INTERP,
    EPF_COMPRESSED_RGB_PVRTC_2BPP,
    EPF_COMPRESSED_RGBA_PVRTC_2BPP,
    EPF_COMPRESSED_RGB_PVRTC_4BPP,
    EPF_COMPRESSED_RGBA_PVRTC_4BPP,
    EPF_RGB16F,
    EPF_RGBA16F,
    EPF_RGB32F,
    EPF_RGBA32F,
    EPF_DEPTH16,
    EPF_DEPTH24,
    EPF_DEPTH32,
    EPF_DEPTH24_STENCIL8,
    EPF_STENCIL1,
    EPF_STENCIL4,
    EPF_STENCIL8,
    EPF_UNKNOWN,
    EPF_COUNT = EPF_UNKNOWN
};

// The 40 names of values 0..39; entry 39 (EPF_UNKNOWN) is null. The argument only picks the
// overload.
const char* const* getStringsInternal(E_PIXEL_FORMAT*);

namespace pixel_format {

enum E_PIXEL_FORMAT_FLAG
{
    EPFF_ALPHA = 0x01,
    EPFF_FLOAT = 0x02,
    EPFF_LUMINANCE = 0x04,
    EPFF_COMPRESSED = 0x08,
    EPFF_DEPTH = 0x10,
    EPFF_STENCIL = 0x20,
    EPFF_PACKED = 0x40,
};

// Component types of the table.
enum E_COMPONENT_TYPE
{
    ECT_UNSIGNED_BYTE = 0,
    ECT_UNSIGNED_SHORT = 1,
    ECT_UNSIGNED_INT = 2,
    ECT_HALF_FLOAT = 3,
    ECT_FLOAT = 4,
    ECT_NONE = 255
};

// Word in which a packed converter holds one pixel (getPackedType).
enum E_PACKED_TYPE
{
    EPT_8 = 0,
    EPT_16 = 1,
    EPT_32 = 2,
    EPT_NONE = 255
};

// Channel positions in the mask, width, shift and index arrays.
enum E_CHANNEL
{
    ECH_RED = 0,
    ECH_GREEN = 1,
    ECH_BLUE = 2,
    ECH_ALPHA = 3
};

namespace detail {

// One row of the description table. Masks are the channel bits of the pixel read as one
// little-endian word; component indices count components of the component type (255 where a
// channel is absent or is no whole component). For compressed formats Bytes is one block.
struct SPixelFormatDesc
{
    u32 Flags;
    u32 Masks[4];
    u8 ComponentType;
    u8 Bytes;
    u8 Bits;
    u8 ChannelCount;
    u8 Widths[4];
    u8 Shifts[4];
    u8 Indices[4];
    u8 BlockWidth;
    u8 BlockHeight;
    u8 BlockDepth;
    u8 MinSize;
};

extern const SPixelFormatDesc PFDTable[EPF_UNKNOWN + 1];

} // namespace detail

// The row of a format. Formats are trusted: callers pass 0..39 only.
inline const detail::SPixelFormatDesc& desc(E_PIXEL_FORMAT format)
{
    return detail::PFDTable[format];
}

inline u32 getFlags(E_PIXEL_FORMAT f) { return desc(f).Flags; }
inline bool hasAlpha(E_PIXEL_FORMAT f) { return (desc(f).Flags & EPFF_ALPHA) != 0; }
inline bool isFloat(E_PIXEL_FORMAT f) { return (desc(f).Flags & EPFF_FLOAT) != 0; }
inline bool isLuminance(E_PIXEL_FORMAT f) { return (desc(f).Flags & EPFF_LUMINANCE) != 0; }
inline bool isCompressed(E_PIXEL_FORMAT f) { return (desc(f).Flags & EPFF_COMPRESSED) != 0; }
inline bool isPacked(E_PIXEL_FORMAT f) { return (desc(f).Flags & EPFF_PACKED) != 0; }
inline u32 getBytesPerPixel(E_PIXEL_FORMAT f) { return desc(f).Bytes; }
inline u32 getBitsPerPixel(E_PIXEL_FORMAT f) { return desc(f).Bits; }
inline u32 getChannelCount(E_PIXEL_FORMAT f) { return desc(f).ChannelCount; }
inline u32 getBlockWidth(E_PIXEL_FORMAT f) { return desc(f).BlockWidth; }
inline u32 getBlockHeight(E_PIXEL_FORMAT f) { return desc(f).BlockHeight; }

// The format's name, or "unknown" for EPF_UNKNOWN (as messages print it).
const char* getName(E_PIXEL_FORMAT format);

// 0 an 8-bit word, 1 a 16-bit word, 2 a 32-bit word, 255 none (see E_PACKED_TYPE).
u32 getPackedType(E_PIXEL_FORMAT format);

// For each component of a destination pixel, the source component it is copied from. Entries
// no rule writes keep the caller's values; so do entries of channels the destination lacks.
u8* computeRelativeSwizzleTable(E_PIXEL_FORMAT source, E_PIXEL_FORMAT destination, u8* table);

// The first format (in value order) whose four masks equal these, or EPF_UNKNOWN. Four zero
// masks give EPF_COMPRESSED_RGB_S3TC_DXT1: callers must not take that as a match.
E_PIXEL_FORMAT getFormat(u32 redMask, u32 greenMask, u32 blueMask, u32 alphaMask);

// Bytes of one row of pixels (of one row of blocks for compressed formats).
u32 computePitch(E_PIXEL_FORMAT format, u32 width);

// Bytes of one image, at least the format's minimum size.
u32 computeSizeInBytes(E_PIXEL_FORMAT format, u32 width, u32 height);
u32 computeSizeInBytes(E_PIXEL_FORMAT format, u32 width, u32 height, u32 depth);

// Bytes of mip level `level` of an image whose level 0 has the given size. With uniformPitch
// every level keeps level 0's row length.
u32 computeMipmapSizeInBytes(E_PIXEL_FORMAT format, u32 width, u32 height, u8 level,
                             bool uniformPitch);
u32 computeMipmapSizeInBytes(E_PIXEL_FORMAT format, u32 width, u32 height, u32 depth, u8 level,
                             bool uniformPitch);

// Bytes of the first levelCount levels together (0 for no level).
u32 computeSizeInBytes(E_PIXEL_FORMAT format, u32 width, u32 height, u32 depth, u8 levelCount,
                       bool uniformPitch);
u32 computeSizeInBytes(E_PIXEL_FORMAT format, u32 width, u32 height, u8 levelCount,
                       bool uniformPitch);

// Turns big-endian pixel data into native order. False (data untouched) for compressed
// formats, byte components, or data that is already little-endian. source may be destination.
bool swapBytes(E_PIXEL_FORMAT format, const void* source, u32 size, bool isLittleEndian,
               void* destination);

// Expands rows of 1-, 2-, 4- or 8-bit palette indices (most significant bits first) into
// pixels of the palette's format (1, 2 or 4 bytes). The palette must hold 2^bitsPerIndex
// entries. False, with a level-3 message, for in-place use, another index width or palette
// format; the destination is then untouched.
bool unpackPalettized(const void* source, u32 sourcePitch, u8 bitsPerIndex,
                      E_PIXEL_FORMAT paletteFormat, const void* palette, void* destination,
                      u32 destinationPitch, u32 width, u32 height, bool flip);

// Copies or converts a rectangle of pixels. Pitches of 0 mean the natural pitch for width;
// flip turns the image upside down; source == destination converts in place when the pitches
// allow it. True when the destination holds the result; false (with at most one message, the
// destination untouched) when the conversion is refused. PVRTC sources must hold
// computeSizeInBytes(sourceFormat, width, height) bytes.
bool convert(E_PIXEL_FORMAT sourceFormat, const void* source, u32 sourcePitch,
             E_PIXEL_FORMAT destinationFormat, void* destination, u32 destinationPitch, u32 width,
             u32 height, bool flip);

namespace detail {

// The plain reference path of the packed conversion: one pixel at a time, each channel read
// by mask and shift, narrowed by keeping its top bits or widened by repeating its bit
// pattern. convert's packed converters must give the same pixels; tests and the benchmark
// compare the two. Takes integer formats only (same argument meaning as convert, pitches not
// 0, not in place); false for formats without a packed word.
bool convertPackedReference(E_PIXEL_FORMAT sourceFormat, const void* source, u32 sourcePitch,
                            E_PIXEL_FORMAT destinationFormat, void* destination,
                            u32 destinationPitch, u32 width, u32 height, bool flip);

// The packed converters alone (what convert reaches for integer pairs that need bit-field
// work), for the comparison with the reference path.
bool convertPacked(E_PIXEL_FORMAT sourceFormat, const void* source, u32 sourcePitch,
                   E_PIXEL_FORMAT destinationFormat, void* destination, u32 destinationPitch,
                   u32 width, u32 height, bool flip);

// convert without its direct converters: the routing every pair took before them (same
// arguments and results as convert). Tests compare convert with it on every pair.
bool convertGeneric(E_PIXEL_FORMAT sourceFormat, const void* source, u32 sourcePitch,
                    E_PIXEL_FORMAT destinationFormat, void* destination, u32 destinationPitch,
                    u32 width, u32 height, bool flip);

// The direct converter of a common pair (pitches not 0): true when it converted; false, with
// nothing written, for other pairs and for in-place flips.
bool convertDirect(E_PIXEL_FORMAT sourceFormat, const void* source, u32 sourcePitch,
                   E_PIXEL_FORMAT destinationFormat, void* destination, u32 destinationPitch,
                   u32 width, u32 height, bool flip);
bool hasDirectConverter(E_PIXEL_FORMAT sourceFormat, E_PIXEL_FORMAT destinationFormat);
// Whether the direct converters' compile-time layout of a format equals its table row (true
// for formats they do not handle only when the row has no channels either).
bool directLayoutMatchesTable(E_PIXEL_FORMAT format);

} // namespace detail

} // namespace pixel_format
} // namespace video
} // namespace vantry
