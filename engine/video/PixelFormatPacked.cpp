// The packed pixel converters: every pair of uncompressed integer formats whose channels are
// bit fields of one pixel word. Each channel is narrowed by keeping its top bits or widened by
// repeating its bit pattern; full scale stays full scale. Beside them, the plain reference
// path that states the same rule one channel at a time.
#include "engine/video/PixelFormatRows.h"

#include <cstring>
#include <iterator>

namespace vantry {
namespace video {
namespace pixel_format {

namespace {

using detail::SPixelFormatDesc;

// How one channel is converted.
enum E_PACKED_CONVERTER_TYPE
{
    EPCT_NARROW = 0, // narrows or keeps the width: shift and mask
    EPCT_WIDEN = 1,  // widens to at most twice the width: bit replication
    EPCT_TABLE = 2   // widens beyond twice the width: replication table
};

struct SPackedConverterBase
{
    static const u16 OneBitCvtTable[2];
    static const u16 TwoBitsCvtTable[4];
    static const u16 FourBitsCvtTable[16];
};

const u16 SPackedConverterBase::OneBitCvtTable[2] = {0x0000, 0xFFFF};
const u16 SPackedConverterBase::TwoBitsCvtTable[4] = {0x0000, 0x5555, 0xAAAA, 0xFFFF};
const u16 SPackedConverterBase::FourBitsCvtTable[16] = {
    0x0000, 0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666, 0x7777,
    0x8888, 0x9999, 0xAAAA, 0xBBBB, 0xCCCC, 0xDDDD, 0xEEEE, 0xFFFF};

// The converter type for a source width s and destination width d (a channel the source
// lacks counts as already wide enough).
int converterType(u32 s, u32 d)
{
    const u32 sp = s ? s : d;
    if (d == 0 || d <= sp)
        return EPCT_NARROW;
    return d > 2 * sp ? EPCT_TABLE : EPCT_WIDEN;
}

const u16* replicationTable(u32 width)
{
    switch (width) {
    case 1: return SPackedConverterBase::OneBitCvtTable;
    case 2: return SPackedConverterBase::TwoBitsCvtTable;
    case 4: return SPackedConverterBase::FourBitsCvtTable;
    default: return nullptr;
    }
}

// One conversion's channel parameters, set up once before the pixel loop.
struct SChannelParams
{
    u32 DestinationMask = 0;
    u32 SourceShift = 0;      // adjusted for narrowing
    u32 DestinationShift = 0; // adjusted for widening
    u32 SourceMask = 0;
    u32 PlainSourceShift = 0;
    u32 PlainDestinationShift = 0;
    u32 ReplicationMask = 0;
    u32 ReplicationShift = 0;
    u32 DestinationWidth = 0;
    const u16* Table = nullptr;
};

template <int ColourType, int AlphaType>
class SPackedConverter
{
public:
    SPackedConverter(const SChannelParams (&params)[4], u32 fill) : m_fill(fill)
    {
        for (int c = 0; c < 4; ++c)
            m_params[c] = params[c];
    }

    u32 operator()(u32 w) const
    {
        return channel<ColourType>(w, m_params[0]) | channel<ColourType>(w, m_params[1]) |
               channel<ColourType>(w, m_params[2]) | channel<AlphaType>(w, m_params[3]) |
               m_fill;
    }

private:
    template <int Type>
    static u32 channel(u32 w, const SChannelParams& p)
    {
        if (Type == EPCT_NARROW)
            return ((w >> p.SourceShift) << p.DestinationShift) & p.DestinationMask;
        if (Type == EPCT_WIDEN)
            return ((((w & p.SourceMask) >> p.PlainSourceShift) << p.DestinationShift) |
                    (((w & p.ReplicationMask) >> p.ReplicationShift) << p.PlainDestinationShift)) &
                   p.DestinationMask;
        return ((u32(p.Table[(w & p.SourceMask) >> p.PlainSourceShift]) >>
                 (16 - p.DestinationWidth))
                << p.PlainDestinationShift) &
               p.DestinationMask;
    }

    SChannelParams m_params[4];
    u32 m_fill = 0;
};

// Fills the parameters of channel c. False when the channel needs a widening that the
// tables do not cover; the caller then takes the reference path.
bool setUpChannel(const SPixelFormatDesc& s, const SPixelFormatDesc& d, int c, int type,
                  SChannelParams& p)
{
    const u32 sw = s.Widths[c], dw = d.Widths[c];
    p = SChannelParams();
    // A destination channel the source lacks gets 0 (alpha comes from the fill word).
    if (dw == 0 || sw == 0)
        return true;
    if (converterType(sw, dw) != type)
        return false;
    p.DestinationMask = d.Masks[c];
    p.SourceMask = s.Masks[c];
    p.PlainSourceShift = s.Shifts[c];
    p.PlainDestinationShift = d.Shifts[c];
    p.SourceShift = dw < sw ? s.Shifts[c] + sw - dw : s.Shifts[c];
    p.DestinationShift = (dw >= sw && dw <= 2 * sw) ? d.Shifts[c] + dw - sw : d.Shifts[c];
    p.DestinationWidth = dw;
    if (type == EPCT_WIDEN) {
        p.ReplicationMask = s.Masks[c] & (s.Masks[c] << (2 * sw - dw));
        p.ReplicationShift = s.Shifts[c] + 2 * sw - dw;
    } else if (type == EPCT_TABLE) {
        p.Table = replicationTable(sw);
        if (!p.Table || dw > 16)
            return false;
    }
    return true;
}

u32 fillWord(const SPixelFormatDesc& s, const SPixelFormatDesc& d)
{
    return ((d.Flags & EPFF_ALPHA) && !(s.Flags & EPFF_ALPHA)) ? d.Masks[ECH_ALPHA] : 0;
}

// The 24-bit byte formats (R8G8B8, B8G8R8) as a source word: three bytes, low byte first.
struct SRGB8Word
{
};

template <class S>
u32 readWord(const u8* in)
{
    S w;
    std::memcpy(&w, in, sizeof(S));
    return w;
}

template <>
u32 readWord<SRGB8Word>(const u8* in)
{
    return u32(in[0]) | (u32(in[1]) << 8) | (u32(in[2]) << 16);
}

// Stores the destination word in the destination's bytes per pixel, low byte first: a whole D
// word, or the low three bytes of a 32-bit word for the 24-bit formats.
template <class D>
void writeWord(u8* out, u32 bytes, u32 v)
{
    if (bytes == sizeof(D)) {
        const D w = D(v);
        std::memcpy(out, &w, sizeof(D));
        return;
    }
    for (u32 i = 0; i < bytes; ++i)
        out[i] = u8(v >> (8 * i));
}

template <class S, class D, int ColourType, int AlphaType>
bool runTyped(const SChannelParams (&params)[4], u32 fill, E_PIXEL_FORMAT sf, const u8* source,
              u32 sourcePitch, E_PIXEL_FORMAT df, u8* destination, u32 destinationPitch,
              u32 width, u32 height, bool flip)
{
    const SPackedConverter<ColourType, AlphaType> cvt(params, fill);
    const u32 sb = getBytesPerPixel(sf), db = getBytesPerPixel(df);
    detail::forEachPixel(source, sourcePitch, sb, destination, destinationPitch, db, width,
                         height, flip,
                         [&](const u8* in, u8* out) { writeWord<D>(out, db, cvt(readWord<S>(in))); });
    return true;
}

// The pixel loop for one pair of words, with its converter chosen from the two channel types.
template <class S, class D>
bool runWords(int colourType, int alphaType, const SChannelParams (&params)[4], u32 fill,
              E_PIXEL_FORMAT sf, const void* source, u32 sourcePitch, E_PIXEL_FORMAT df,
              void* destination, u32 destinationPitch, u32 width, u32 height, bool flip)
{
    typedef bool (*Runner)(const SChannelParams (&)[4], u32, E_PIXEL_FORMAT, const u8*, u32,
                           E_PIXEL_FORMAT, u8*, u32, u32, u32, bool);
    static const Runner Runners[3][3] = {
        {runTyped<S, D, 0, 0>, runTyped<S, D, 0, 1>, runTyped<S, D, 0, 2>},
        {runTyped<S, D, 1, 0>, runTyped<S, D, 1, 1>, runTyped<S, D, 1, 2>},
        {runTyped<S, D, 2, 0>, runTyped<S, D, 2, 1>, runTyped<S, D, 2, 2>},
    };
    static_assert(std::size(Runners) == 3 && std::size(Runners[0]) == 3,
                  "one runner per pair of E_PACKED_CONVERTER_TYPE values");
    return Runners[colourType][alphaType](params, fill, sf, static_cast<const u8*>(source),
                                          sourcePitch, df, static_cast<u8*>(destination),
                                          destinationPitch, width, height, flip);
}

// Sets up the four channels for the given types; false when a channel needs another type than
// its group's (red or blue of a depth or stencil pair), which the reference path then takes.
bool setUpChannels(const SPixelFormatDesc& s, const SPixelFormatDesc& d, int colourType,
                   int alphaType, SChannelParams (&params)[4])
{
    bool typed = true;
    for (int c = 0; c < 4; ++c)
        typed = setUpChannel(s, d, c, c == ECH_ALPHA ? alphaType : colourType, params[c]) && typed;
    return typed;
}

// One member per pair of pixel words (S and D as getPackedType gives them). Green decides the
// colour type for all three channels, the alpha widths the alpha type.
template <class S, class D>
bool convertPackedImpl(E_PIXEL_FORMAT sourceFormat, const S* source, u32 sourcePitch,
                       E_PIXEL_FORMAT destinationFormat, D* destination, u32 destinationPitch,
                       u32 width, u32 height, bool flip)
{
    const SPixelFormatDesc& s = desc(sourceFormat);
    const SPixelFormatDesc& d = desc(destinationFormat);
    const int colourType = converterType(s.Widths[ECH_GREEN], d.Widths[ECH_GREEN]);
    const int alphaType = converterType(s.Widths[ECH_ALPHA], d.Widths[ECH_ALPHA]);
    SChannelParams params[4];
    if (!setUpChannels(s, d, colourType, alphaType, params))
        return detail::convertPackedReference(sourceFormat, source, sourcePitch,
                                              destinationFormat, destination, destinationPitch,
                                              width, height, flip);
    return runWords<S, D>(colourType, alphaType, params, fillWord(s, d), sourceFormat, source,
                          sourcePitch, destinationFormat, destination, destinationPitch, width,
                          height, flip);
}

// The 24-bit sources, read three bytes a pixel. They carry no alpha: the fill word gives the
// alpha of destinations that have one; colour narrows, or widens into 10-bit channels.
bool convertPackedFromRGB8(E_PIXEL_FORMAT sourceFormat, const u8* source, u32 sourcePitch,
                           E_PIXEL_FORMAT destinationFormat, void* destination,
                           u32 destinationPitch, u32 width, u32 height, bool flip)
{
    const u32 word = getPackedType(destinationFormat);
    if (word == EPT_NONE)
        return false;
    const SPixelFormatDesc& s = desc(sourceFormat);
    const SPixelFormatDesc& d = desc(destinationFormat);
    const int colourType = d.Widths[ECH_GREEN] <= 8 ? EPCT_NARROW : EPCT_WIDEN;
    SChannelParams params[4];
    if (!setUpChannels(s, d, colourType, EPCT_NARROW, params))
        return detail::convertPackedReference(sourceFormat, source, sourcePitch,
                                              destinationFormat, destination, destinationPitch,
                                              width, height, flip);
    const u32 fill = fillWord(s, d);
    switch (word) {
    case EPT_8:
        return runWords<SRGB8Word, u8>(colourType, EPCT_NARROW, params, fill, sourceFormat,
                                       source, sourcePitch, destinationFormat, destination,
                                       destinationPitch, width, height, flip);
    case EPT_16:
        return runWords<SRGB8Word, u16>(colourType, EPCT_NARROW, params, fill, sourceFormat,
                                        source, sourcePitch, destinationFormat, destination,
                                        destinationPitch, width, height, flip);
    default:
        return runWords<SRGB8Word, u32>(colourType, EPCT_NARROW, params, fill, sourceFormat,
                                        source, sourcePitch, destinationFormat, destination,
                                        destinationPitch, width, height, flip);
    }
}

// convertPackedImpl behind untyped pointers, one entry per pair of words.
template <class S, class D>
bool convertPackedWords(E_PIXEL_FORMAT sourceFormat, const void* source, u32 sourcePitch,
                        E_PIXEL_FORMAT destinationFormat, void* destination, u32 destinationPitch,
                        u32 width, u32 height, bool flip)
{
    // Pixels are read and written through bytes (memcpy), so the words need no alignment.
    return convertPackedImpl<S, D>(sourceFormat, static_cast<const S*>(source), sourcePitch,
                                   destinationFormat, static_cast<D*>(destination),
                                   destinationPitch, width, height, flip);
}

typedef bool (*PackedWords)(E_PIXEL_FORMAT, const void*, u32, E_PIXEL_FORMAT, void*, u32, u32,
                            u32, bool);

// Indexed by E_PACKED_TYPE of the source, then of the destination.
const PackedWords PackedWordConverters[3][3] = {
    {convertPackedWords<u8, u8>, convertPackedWords<u8, u16>, convertPackedWords<u8, u32>},
    {convertPackedWords<u16, u8>, convertPackedWords<u16, u16>, convertPackedWords<u16, u32>},
    {convertPackedWords<u32, u8>, convertPackedWords<u32, u16>, convertPackedWords<u32, u32>},
};
static_assert(std::size(PackedWordConverters) == EPT_32 + 1 &&
                  std::size(PackedWordConverters[0]) == EPT_32 + 1,
              "one converter per pair of 8-, 16- and 32-bit pixel words");

// Widens or narrows one channel value of sw bits to dw bits: top bits kept, or the bit
// pattern repeated downwards.
u32 referenceChannel(u32 v, u32 sw, u32 dw)
{
    if (dw <= sw)
        return v >> (sw - dw);
    u64 out = 0;
    u32 filled = 0;
    while (filled < dw) {
        out = (out << sw) | v;
        filled += sw;
    }
    return u32(out >> (filled - dw));
}

} // namespace

namespace detail {

bool convertPacked(E_PIXEL_FORMAT sourceFormat, const void* source, u32 sourcePitch,
                   E_PIXEL_FORMAT destinationFormat, void* destination, u32 destinationPitch,
                   u32 width, u32 height, bool flip)
{
    const u32 sourceWord = getPackedType(sourceFormat);
    const u32 destinationWord = getPackedType(destinationFormat);
    if (sourceWord == EPT_NONE || destinationWord == EPT_NONE)
        return false;
    if (getBytesPerPixel(sourceFormat) == 3)
        return convertPackedFromRGB8(sourceFormat, static_cast<const u8*>(source), sourcePitch,
                                     destinationFormat, destination, destinationPitch, width,
                                     height, flip);
    return PackedWordConverters[sourceWord][destinationWord](sourceFormat, source, sourcePitch,
                                                             destinationFormat, destination,
                                                             destinationPitch, width, height, flip);
}

bool convertPackedReference(E_PIXEL_FORMAT sourceFormat, const void* source, u32 sourcePitch,
                            E_PIXEL_FORMAT destinationFormat, void* destination,
                            u32 destinationPitch, u32 width, u32 height, bool flip)
{
    if (getPackedType(sourceFormat) == EPT_NONE || getPackedType(destinationFormat) == EPT_NONE)
        return false;
    const SPixelFormatDesc& s = desc(sourceFormat);
    const SPixelFormatDesc& d = desc(destinationFormat);
    const u32 fill = fillWord(s, d);
    const u32 sb = s.Bytes, db = d.Bytes;
    auto pixel = [&](const u8* in, u8* out) {
        u32 w = 0;
        for (u32 i = 0; i < sb; ++i)
            w |= u32(in[i]) << (8 * i);
        u32 v = fill;
        for (int c = 0; c < 4; ++c) {
            const u32 sw = s.Widths[c], dw = d.Widths[c];
            if (sw == 0 || dw == 0)
                continue;
            // By shift and width: the stencil rows' masks are stored wider than their fields.
            const u32 value = u32((u64(w) >> s.Shifts[c]) & ((u64(1) << sw) - 1));
            v |= (referenceChannel(value, sw, dw) << d.Shifts[c]) & d.Masks[c];
        }
        for (u32 i = 0; i < db; ++i)
            out[i] = u8(v >> (8 * i));
    };
    forEachPixel(static_cast<const u8*>(source), sourcePitch, sb, static_cast<u8*>(destination),
                 destinationPitch, db, width, height, flip, pixel);
    return true;
}

} // namespace detail
} // namespace pixel_format
} // namespace video
} // namespace vantry
