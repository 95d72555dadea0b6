// The direct converters: the pairs of 8-bit-per-channel and 16-bit packed formats that image
// loaders and the texture manager convert most, each a loop with its formats' layouts known
// at compile time. They follow the packed rule exactly (a channel is narrowed by keeping its
// top bits, widened by repeating its bit pattern, a missing alpha reads as full), so they give
// the generic path's pixels; tests compare the two on every pair.
//
// Rows run in blocks of a fixed pixel count with a short tail: loops of a known trip count are
// what the compiler vectorises at the project's -O2 with the x86-64 base instruction set (no
// target-specific flags), the tail stays scalar.
#include "engine/video/PixelFormatRows.h"

#include <cstring>
#include <iterator>

namespace vantry {
namespace video {
namespace pixel_format {

namespace {

// A format's pixel word: its size and each channel's width and shift (red, green, blue, alpha;
// width 0 for a missing channel). The same numbers as the format table, which a test checks.
struct SLayout
{
    u32 Bytes;
    u32 Widths[4];
    u32 Shifts[4];
};

constexpr SLayout layoutOf(E_PIXEL_FORMAT f)
{
    switch (f) {
    case EPF_R5G6B5: return {2, {5, 6, 5, 0}, {11, 5, 0, 0}};
    case EPF_A4R4G4B4: return {2, {4, 4, 4, 4}, {8, 4, 0, 12}};
    case EPF_R4G4B4A4: return {2, {4, 4, 4, 4}, {12, 8, 4, 0}};
    case EPF_A1R5G5B5: return {2, {5, 5, 5, 1}, {10, 5, 0, 15}};
    case EPF_R5G5B5A1: return {2, {5, 5, 5, 1}, {11, 6, 1, 0}};
    case EPF_R8G8B8: return {3, {8, 8, 8, 0}, {0, 8, 16, 0}};
    case EPF_B8G8R8: return {3, {8, 8, 8, 0}, {16, 8, 0, 0}};
    case EPF_A8R8G8B8: return {4, {8, 8, 8, 8}, {8, 16, 24, 0}};
    case EPF_B8G8R8A8: return {4, {8, 8, 8, 8}, {16, 8, 0, 24}};
    case EPF_R8G8B8A8: return {4, {8, 8, 8, 8}, {0, 8, 16, 24}};
    case EPF_A8B8G8R8: return {4, {8, 8, 8, 8}, {24, 16, 8, 0}};
    default: return {0, {0, 0, 0, 0}, {0, 0, 0, 0}};
    }
}

// A channel value of SW bits as DW bits: top bits kept, or the pattern repeated downwards.
template <u32 SW, u32 DW>
inline u32 resize(u32 v)
{
    static_assert(SW > 0 && DW > 0 && DW <= 16, "channel widths of the direct formats");
    if constexpr (DW <= SW)
        return v >> (SW - DW);
    else if constexpr (SW == 1)
        return (0u - v) & ((1u << DW) - 1u);
    else {
        static_assert(DW <= 2 * SW, "one repetition covers the widening");
        return (v << (DW - SW)) | (v >> (2 * SW - DW));
    }
}

template <E_PIXEL_FORMAT S, E_PIXEL_FORMAT D, int C>
inline u32 channel(u32 w)
{
    constexpr SLayout s = layoutOf(S), d = layoutOf(D);
    constexpr u32 sw = s.Widths[C], dw = d.Widths[C];
    if constexpr (dw == 0)
        return 0;
    else if constexpr (sw == 0)
        // Only alpha can be missing: a destination alpha without a source alpha is full.
        return ((1u << dw) - 1u) << d.Shifts[C];
    else
        return resize<sw, dw>((w >> s.Shifts[C]) & ((1u << sw) - 1u)) << d.Shifts[C];
}

template <E_PIXEL_FORMAT S, E_PIXEL_FORMAT D>
inline u32 convertWord(u32 w)
{
    return channel<S, D, 0>(w) | channel<S, D, 1>(w) | channel<S, D, 2>(w) | channel<S, D, 3>(w);
}

template <u32 Bytes>
inline u32 loadWord(const u8* p)
{
    if constexpr (Bytes == 4) {
        u32 w;
        std::memcpy(&w, p, 4);
        return w;
    } else if constexpr (Bytes == 2) {
        u16 h;
        std::memcpy(&h, p, 2);
        return h;
    } else {
        return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16);
    }
}

template <u32 Bytes>
inline void storeWord(u8* p, u32 w)
{
    if constexpr (Bytes == 4) {
        std::memcpy(p, &w, 4);
    } else if constexpr (Bytes == 2) {
        const u16 h = u16(w);
        std::memcpy(p, &h, 2);
    } else {
        p[0] = u8(w);
        p[1] = u8(w >> 8);
        p[2] = u8(w >> 16);
    }
}

template <E_PIXEL_FORMAT S, E_PIXEL_FORMAT D>
void convertRow(const u8* in, u8* out, u32 width)
{
    constexpr u32 sb = layoutOf(S).Bytes, db = layoutOf(D).Bytes;
    constexpr u32 Block = 16;
    u32 x = 0;
    for (; x + Block <= width; x += Block) {
        const u8* blockIn = in + std::size_t(x) * sb;
        u8* blockOut = out + std::size_t(x) * db;
        for (u32 i = 0; i < Block; ++i)
            storeWord<db>(blockOut + i * db, convertWord<S, D>(loadWord<sb>(blockIn + i * sb)));
    }
    for (; x < width; ++x)
        storeWord<db>(out + std::size_t(x) * db,
                      convertWord<S, D>(loadWord<sb>(in + std::size_t(x) * sb)));
}

template <E_PIXEL_FORMAT S, E_PIXEL_FORMAT D>
void convertRows(const u8* source, u32 sourcePitch, u8* destination, u32 destinationPitch,
                 u32 width, u32 height, bool flip)
{
    for (u32 y = 0; y < height; ++y) {
        const u32 row = flip ? height - 1 - y : y;
        convertRow<S, D>(source + std::size_t(y) * sourcePitch,
                         destination + std::size_t(row) * destinationPitch, width);
    }
}

typedef void (*RowsFn)(const u8*, u32, u8*, u32, u32, u32, bool);

struct SDirectPair
{
    E_PIXEL_FORMAT From;
    E_PIXEL_FORMAT To;
    RowsFn Rows;
};

#define OV_DIRECT(S, D) {S, D, convertRows<S, D>}

const SDirectPair DirectPairs[] = {
    // 32-bit colour to the 16-bit texture formats.
    OV_DIRECT(EPF_R8G8B8A8, EPF_R5G6B5), OV_DIRECT(EPF_R8G8B8A8, EPF_R4G4B4A4),
    OV_DIRECT(EPF_R8G8B8A8, EPF_R5G5B5A1), OV_DIRECT(EPF_R8G8B8A8, EPF_A4R4G4B4),
    OV_DIRECT(EPF_R8G8B8A8, EPF_A1R5G5B5), OV_DIRECT(EPF_B8G8R8A8, EPF_R5G6B5),
    OV_DIRECT(EPF_B8G8R8A8, EPF_R4G4B4A4), OV_DIRECT(EPF_B8G8R8A8, EPF_R5G5B5A1),
    OV_DIRECT(EPF_B8G8R8A8, EPF_A4R4G4B4), OV_DIRECT(EPF_B8G8R8A8, EPF_A1R5G5B5),
    OV_DIRECT(EPF_A8R8G8B8, EPF_R5G6B5), OV_DIRECT(EPF_A8R8G8B8, EPF_R4G4B4A4),
    OV_DIRECT(EPF_A8R8G8B8, EPF_R5G5B5A1),
    // 24-bit colour (BMP, TGA, PNG without alpha) to 16 and 32 bits.
    OV_DIRECT(EPF_R8G8B8, EPF_R5G6B5), OV_DIRECT(EPF_B8G8R8, EPF_R5G6B5),
    OV_DIRECT(EPF_R8G8B8, EPF_R8G8B8A8), OV_DIRECT(EPF_B8G8R8, EPF_R8G8B8A8),
    OV_DIRECT(EPF_R8G8B8, EPF_B8G8R8A8), OV_DIRECT(EPF_B8G8R8, EPF_B8G8R8A8),
    // 16-bit formats widened to 32 bits.
    OV_DIRECT(EPF_R5G6B5, EPF_R8G8B8A8), OV_DIRECT(EPF_R4G4B4A4, EPF_R8G8B8A8),
    OV_DIRECT(EPF_R5G5B5A1, EPF_R8G8B8A8), OV_DIRECT(EPF_A4R4G4B4, EPF_R8G8B8A8),
    OV_DIRECT(EPF_A1R5G5B5, EPF_R8G8B8A8), OV_DIRECT(EPF_R5G6B5, EPF_B8G8R8A8),
    OV_DIRECT(EPF_A1R5G5B5, EPF_B8G8R8A8), OV_DIRECT(EPF_A4R4G4B4, EPF_A8R8G8B8),
    // The alpha-first and alpha-last 16-bit orders.
    OV_DIRECT(EPF_A1R5G5B5, EPF_R5G5B5A1), OV_DIRECT(EPF_R5G5B5A1, EPF_A1R5G5B5),
    OV_DIRECT(EPF_A4R4G4B4, EPF_R4G4B4A4), OV_DIRECT(EPF_R4G4B4A4, EPF_A4R4G4B4),
    // Component orders of 32-bit colour.
    OV_DIRECT(EPF_B8G8R8A8, EPF_R8G8B8A8), OV_DIRECT(EPF_R8G8B8A8, EPF_B8G8R8A8),
    OV_DIRECT(EPF_A8R8G8B8, EPF_R8G8B8A8), OV_DIRECT(EPF_R8G8B8A8, EPF_A8R8G8B8),
    OV_DIRECT(EPF_A8B8G8R8, EPF_R8G8B8A8), OV_DIRECT(EPF_R8G8B8A8, EPF_A8B8G8R8),
    OV_DIRECT(EPF_A8R8G8B8, EPF_B8G8R8A8), OV_DIRECT(EPF_B8G8R8A8, EPF_A8R8G8B8),
    // 32-bit colour without its alpha.
    OV_DIRECT(EPF_R8G8B8A8, EPF_R8G8B8), OV_DIRECT(EPF_B8G8R8A8, EPF_R8G8B8),
};

#undef OV_DIRECT

} // namespace

namespace detail {

bool convertDirect(E_PIXEL_FORMAT sourceFormat, const void* source, u32 sourcePitch,
                   E_PIXEL_FORMAT destinationFormat, void* destination, u32 destinationPitch,
                   u32 width, u32 height, bool flip)
{
    // In place with a flip, rows are exchanged pairwise: the generic path does that.
    if (source == destination && flip)
        return false;
    for (const SDirectPair& p : DirectPairs) {
        if (p.From == sourceFormat && p.To == destinationFormat) {
            p.Rows(static_cast<const u8*>(source), sourcePitch, static_cast<u8*>(destination),
                   destinationPitch, width, height, flip);
            return true;
        }
    }
    return false;
}

bool hasDirectConverter(E_PIXEL_FORMAT sourceFormat, E_PIXEL_FORMAT destinationFormat)
{
    for (const SDirectPair& p : DirectPairs)
        if (p.From == sourceFormat && p.To == destinationFormat)
            return true;
    return false;
}

bool directLayoutMatchesTable(E_PIXEL_FORMAT format)
{
    const SLayout l = layoutOf(format);
    const SPixelFormatDesc& d = desc(format);
    if (l.Bytes != d.Bytes)
        return false;
    for (int c = 0; c < 4; ++c)
        if (l.Widths[c] != d.Widths[c] || (l.Widths[c] && l.Shifts[c] != d.Shifts[c]))
            return false;
    return true;
}

} // namespace detail
} // namespace pixel_format
} // namespace video
} // namespace vantry
