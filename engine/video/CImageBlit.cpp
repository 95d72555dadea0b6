// The eight blit executors and the dispatcher that clips and chooses them. The 32-bit
// executors take a template flag that is true for A8R8G8B8 (alpha in the first byte of a
// pixel, so each word is rotated to bring alpha on top) and false for B8G8R8A8 and R8G8B8A8.
#include "engine/video/CImageBlit.h"

#include <algorithm>
#include <cstring>

namespace vantry {
namespace video {
namespace blit {

namespace {

// Goes through memcpy because a pixel address need not be a multiple of four: an odd x in a 16-bit
// image starts a two-pixel word in the middle of an aligned one. A plain u32 pointer access there
// would be undefined behaviour.
u32 load32(const u8* p)
{
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}
void store32(u8* p, u32 v) { std::memcpy(p, &v, 4); }
u32 load16(const u8* p)
{
    u16 v;
    std::memcpy(&v, p, 2);
    return v;
}
void store16(u8* p, u32 v)
{
    const u16 h = u16(v);
    std::memcpy(p, &h, 2);
}

// Puts alpha in bits 24..31 for either byte order, so the blending code can always find it with a
// shift by 24. Every arranged word must go back through restore with the same flag before it is
// stored, or the channels end up one byte off.
template <bool AlphaFirst>
u32 arrange(u32 w)
{
    return AlphaFirst ? rotateRight8(w) : w;
}
template <bool AlphaFirst>
u32 restore(u32 w)
{
    return AlphaFirst ? rotateLeft8(w) : w;
}

// Stores `word` into `words` whole words, eight per group and then the rest.
void storeWords(u8* out, u32 words, u32 word)
{
    // The inner loop has a fixed count of eight; the second loop takes what is left. 11 words are
    // one group of eight and three single stores, and 0 words write nothing.
    u32 i = 0;
    for (; i + 8 <= words; i += 8)
        for (u32 k = 0; k < 8; ++k)
            store32(out + 4 * (i + k), word);
    for (; i < words; ++i)
        store32(out + 4 * i, word);
}

// The row length comes from SourcePitch, not Width: for a fill without a source, blit sets it to
// the clipped row's length in bytes. Colour is written as it stands, so it must already be in the
// destination's byte order.
void executeBlit_Color_32_to_32(const SBlitJob* job)
{
    u8* row = job->Destination;
    for (u32 y = 0; y < job->Height; ++y, row += job->DestinationPitch)
        storeWords(row, job->SourcePitch / 4, job->Colour);
}

void executeBlit_Color_16_to_16(const SBlitJob* job)
{
    // The pixel is doubled so that one 32-bit store writes two of them.
    const u32 word = u32(job->Colour16) | (u32(job->Colour16) << 16);
    u8* row = job->Destination;
    for (u32 y = 0; y < job->Height; ++y, row += job->DestinationPitch) {
        storeWords(row, job->SourcePitch / 4, word);
        // An odd width leaves one pixel after the whole words. With 5 pixels the row has 10 bytes:
        // two words cover bytes 0..7 and this store writes bytes 8 and 9.
        if (job->SourcePitch % 4)
            store16(row + job->SourcePitch - 2, job->Colour16);
    }
}

template <bool AlphaFirst>
void executeBlit_ColorAlpha_32_to_32(const SBlitJob* job)
{
    // The constant colour is arranged once before the loops; each destination pixel has to be
    // arranged, blended and restored in turn.
    const u32 colour = arrange<AlphaFirst>(job->Colour);
    u8* row = job->Destination;
    for (u32 y = 0; y < job->Height; ++y, row += job->DestinationPitch)
        for (u32 x = 0; x < job->Width; ++x) {
            u8* p = row + 4 * x;
            store32(p, restore<AlphaFirst>(blend32(arrange<AlphaFirst>(load32(p)), colour, job->Alpha)));
        }
}

// Works on the values setColour has reduced to 16 bits: Colour16 as the pixel and Alpha5, in the
// range 0..31, as the weight.
void executeBlit_ColorAlpha_16_to_16(const SBlitJob* job)
{
    u8* row = job->Destination;
    for (u32 y = 0; y < job->Height; ++y, row += job->DestinationPitch)
        for (u32 x = 0; x < job->Width; ++x)
            store16(row + 2 * x, blend16(load16(row + 2 * x), job->Colour16, job->Alpha5));
}

// The 32-bit texture blend of one arranged source word into one destination pixel.
template <bool AlphaFirst>
void blendTexel(u32 source, u8* destination)
{
    const u32 a = source >> 24;
    // A fully transparent texel keeps the destination's colour but still forces its alpha to 255.
    // An opaque one replaces the pixel without reading it. In between, a + (a >> 7) raises weights
    // from 128 up by one, so 200 becomes 201 while 100 stays 100.
    if (a == 0)
        store32(destination, restore<AlphaFirst>(arrange<AlphaFirst>(load32(destination)) | 0xFF000000));
    else if (a == 255)
        store32(destination, restore<AlphaFirst>(source));
    else
        store32(destination, restore<AlphaFirst>(blend32(arrange<AlphaFirst>(load32(destination)),
                                                         source, a + (a >> 7))));
}

template <bool AlphaFirst>
void executeBlit_TextureBlend_32_to_32(const SBlitJob* job)
{
    const u8* in = job->Source;
    u8* out = job->Destination;
    for (u32 y = 0; y < job->Height; ++y, in += job->SourcePitch, out += job->DestinationPitch)
        for (u32 x = 0; x < job->Width; ++x)
            blendTexel<AlphaFirst>(arrange<AlphaFirst>(load32(in + 4 * x)), out + 4 * x);
}

// Multiplies byte by byte and never asks which byte is alpha, so it runs before arrange; both
// words only need the same byte order. The shift by 8 divides by 256, so white is not neutral: 255
// * 255 >> 8 is 254. That is why an opaque texel under an opaque colour takes the blending path in
// blendTexel.
u32 modulateBytes(u32 s, u32 c)
{
    u32 m = 0;
    for (int shift = 0; shift < 32; shift += 8)
        m |= ((((s >> shift) & 0xFF) * ((c >> shift) & 0xFF)) >> 8) << shift;
    return m;
}

template <bool AlphaFirst>
void executeBlit_TextureBlendColor_32_to_32(const SBlitJob* job)
{
    const u8* in = job->Source;
    u8* out = job->Destination;
    for (u32 y = 0; y < job->Height; ++y, in += job->SourcePitch, out += job->DestinationPitch)
        for (u32 x = 0; x < job->Width; ++x)
            blendTexel<AlphaFirst>(arrange<AlphaFirst>(modulateBytes(load32(in + 4 * x), job->Colour)),
                                   out + 4 * x);
}

// s when its alpha bit is set, else d without its alpha bit OR s; two pixels per word.
u32 textureBlend16(u32 s, u32 d) { return ((((s & 0x80008000) >> 15) + 0x7FFF7FFF) & d) | s; }

void executeBlit_TextureBlend_16_to_16(const SBlitJob* job)
{
    const u8* in = job->Source;
    u8* out = job->Destination;
    for (u32 y = 0; y < job->Height; ++y, in += job->SourcePitch, out += job->DestinationPitch) {
        u32 x = 0;
        // Two pixels per step. In textureBlend16 a set alpha bit turns that half of the mask from
        // 0x7FFF into 0x8000, which drops the destination's colour; the sum never carries into the
        // other half.
        for (; x + 2 <= job->Width; x += 2)
            store32(out + 2 * x, textureBlend16(load32(in + 2 * x), load32(out + 2 * x)));
        // The last pixel of an odd width is handled alone, since a 32-bit access would touch two
        // bytes beyond the row's rectangle.
        if (x < job->Width)
            store16(out + 2 * x, textureBlend16(load16(in + 2 * x), load16(out + 2 * x)));
    }
}

// Multiplies the five-bit channels in place. Two green fields at bit 5 give a product at bit 10,
// whose upper five bits are masked and moved back to bit 5; red works the same way from bit 10.
// Each result is the product divided by 32, so 31 times 31 gives 30. The alpha bit survives only
// if both operands have it.
u32 modulate16(u32 s, u32 c)
{
    return ((((s & 0x03E0) * (c & 0x03E0)) & 0xF8000) >> 10) |
           ((((s & 0x7C00) * (c & 0x7C00)) & 0x3E000000) >> 15) | (s & c & 0x8000) |
           (((s & 0x1F) * (c & 0x1F)) >> 5);
}

void executeBlit_TextureBlendColor_16_to_16(const SBlitJob* job)
{
    const u8* in = job->Source;
    u8* out = job->Destination;
    for (u32 y = 0; y < job->Height; ++y, in += job->SourcePitch, out += job->DestinationPitch)
        for (u32 x = 0; x < job->Width; ++x) {
            const u32 m = modulate16(load16(in + 2 * x), job->Colour16);
            store16(out + 2 * x, textureBlend16(m, load16(out + 2 * x)));
        }
}

typedef void (*Executor)(const SBlitJob*);

bool isWide(E_PIXEL_FORMAT f)
{
    return f == EPF_A8R8G8B8 || f == EPF_B8G8R8A8 || f == EPF_R8G8B8A8;
}

// Returns null for any combination without an executor, which blit reports as false. The texture
// kinds demand equal formats, so a missing source, passed as EPF_UNKNOWN, is refused here and
// their executors can rely on job->Source.
Executor chooseExecutor(eBlitter kind, E_PIXEL_FORMAT d, E_PIXEL_FORMAT s)
{
    const bool alphaFirst = d == EPF_A8R8G8B8;
    switch (kind) {
    case BLITTER_COLOR:
        return d == EPF_A1R5G5B5 ? executeBlit_Color_16_to_16
                                 : isWide(d) ? executeBlit_Color_32_to_32 : nullptr;
    case BLITTER_COLOR_ALPHA:
        if (d == EPF_A1R5G5B5)
            return executeBlit_ColorAlpha_16_to_16;
        if (!isWide(d))
            return nullptr;
        return alphaFirst ? executeBlit_ColorAlpha_32_to_32<true> : executeBlit_ColorAlpha_32_to_32<false>;
    case BLITTER_TEXTURE_ALPHA_BLEND:
        if (s != d)
            return nullptr;
        if (d == EPF_A1R5G5B5)
            return executeBlit_TextureBlend_16_to_16;
        if (!isWide(d))
            return nullptr;
        return alphaFirst ? executeBlit_TextureBlend_32_to_32<true>
                          : executeBlit_TextureBlend_32_to_32<false>;
    case BLITTER_TEXTURE_ALPHA_COLOR_BLEND:
        if (s != d)
            return nullptr;
        if (d == EPF_A1R5G5B5)
            return executeBlit_TextureBlendColor_16_to_16;
        if (!isWide(d))
            return nullptr;
        return alphaFirst ? executeBlit_TextureBlendColor_32_to_32<true>
                          : executeBlit_TextureBlendColor_32_to_32<false>;
    default:
        return nullptr;
    }
}

// The colour word's alpha, 16-bit colour and 5-bit alpha. For A1R5G5B5, whose table row names
// no byte positions, the callers lay the word out as r, g, b, a in bytes 0..3.
void setColour(SBlitJob& job, E_PIXEL_FORMAT destination, u32 word)
{
    u8 t[4] = {3, 0, 1, 2}; // alpha, red, green, blue of an A8R8G8B8 pixel
    if (isWide(destination))
        pixel_format::computeRelativeSwizzleTable(destination, EPF_A8R8G8B8, t);
    // byte(i) is the byte at offset i of the stored word on a little-endian machine, which is how
    // the positions in t are meant.
    auto byte = [word](u32 i) { return (word >> (8 * i)) & 0xFF; };
    job.Colour = word;
    job.Alpha = byte(t[0]);
    // Keeps the top five bits of each colour and the top bit of alpha. Red 255, green 128, blue 0,
    // alpha 255 gives 0x7C00 | 0x0200 | 0x8000 = 0xFE00, with an Alpha5 of 31.
    job.Colour16 = u16(((byte(t[1]) & 0xF8) << 7) | ((job.Alpha & 0x80) << 8) | (byte(t[3]) >> 3) |
                       ((byte(t[2]) & 0xF8) << 2));
    job.Alpha5 = u16(job.Alpha >> 3);
}

} // namespace

// Picks the executor, clips, fills one SBlitJob and runs it. False means either that the
// combination is refused or that nothing was left after clipping; in both cases no pixel is
// written. Without a source, sourceRect supplies only the size of the area, and its position comes
// from destinationPosition.
bool blit(eBlitter kind, CImage* destination, const core::rect<int>* destinationClip,
          const core::position2d<int>* destinationPosition, const CImage* source,
          const core::rect<int>* sourceRect, u32 colourWord)
{
    const E_PIXEL_FORMAT df = destination ? destination->getPixelFormat() : EPF_UNKNOWN;
    const E_PIXEL_FORMAT sf = source ? source->getPixelFormat() : EPF_UNKNOWN;
    const Executor executor = chooseExecutor(kind, df, sf);
    // The executor test must come first: a null destination has the format EPF_UNKNOWN, which
    // never yields an executor, so destination is not dereferenced.
    if (!executor || !destination->getData() || (source && !source->getData()))
        return false;

    core::rect<int> r(0, 0, 0, 0);
    if (sourceRect)
        r = *sourceRect;
    else if (source)
        r = core::rect<int>(0, 0, source->getSize().Width, source->getSize().Height);
    core::position2d<int> p = destinationPosition ? *destinationPosition : core::position2d<int>(0, 0);
    // The source rectangle is clipped to the source; the destination moves with its corner.
    if (source) {
        // Cutting the left edge shifts the target by the same amount, so the remaining pixels land
        // where they would have without clipping. A left edge of -3 with p.X = 10 becomes 0 and
        // 13.
        if (r.UpperLeftCorner.X < 0) {
            p.X -= r.UpperLeftCorner.X;
            r.UpperLeftCorner.X = 0;
        }
        if (r.UpperLeftCorner.Y < 0) {
            p.Y -= r.UpperLeftCorner.Y;
            r.UpperLeftCorner.Y = 0;
        }
        r.LowerRightCorner.X = std::min(r.LowerRightCorner.X, source->getSize().Width);
        r.LowerRightCorner.Y = std::min(r.LowerRightCorner.Y, source->getSize().Height);
    }
    const int w = r.getWidth(), h = r.getHeight();

    // The clip rectangle never reaches outside the destination.
    core::rect<int> k(0, 0, destination->getSize().Width, destination->getSize().Height);
    if (destinationClip) {
        k.UpperLeftCorner.X = std::max(k.UpperLeftCorner.X, destinationClip->UpperLeftCorner.X);
        k.UpperLeftCorner.Y = std::max(k.UpperLeftCorner.Y, destinationClip->UpperLeftCorner.Y);
        k.LowerRightCorner.X = std::min(k.LowerRightCorner.X, destinationClip->LowerRightCorner.X);
        k.LowerRightCorner.Y = std::min(k.LowerRightCorner.Y, destinationClip->LowerRightCorner.Y);
    }

    SBlitJob job;
    // The sums are made in 64 bits because position plus size can exceed the range of int.
    const s64 x0 = std::max<s64>(k.UpperLeftCorner.X, p.X);
    const s64 x1 = std::min<s64>(k.LowerRightCorner.X, s64(p.X) + w);
    const s64 y0 = std::max<s64>(k.UpperLeftCorner.Y, p.Y);
    const s64 y1 = std::min<s64>(k.LowerRightCorner.Y, s64(p.Y) + h);
    // Also catches rectangles that clipping has turned inside out, such as one lying wholly beyond
    // the source. After this test width and height are at least 1.
    if (x0 >= x1 || y0 >= y1)
        return false;
    job.DestinationRect[0] = s32(x0);
    job.DestinationRect[1] = s32(y0);
    job.DestinationRect[2] = s32(x1);
    job.DestinationRect[3] = s32(y1);
    // What the clip rectangle cut off at the left and top is skipped in the source too. With p.X =
    // -4 and a width of 10, x0 is 0, x1 is 6 and reading starts 4 pixels further right.
    job.SourceRect[0] = r.UpperLeftCorner.X + s32(x0 - p.X);
    job.SourceRect[1] = r.UpperLeftCorner.Y + s32(y0 - p.Y);
    job.SourceRect[2] = job.SourceRect[0] + s32(x1 - x0);
    job.SourceRect[3] = job.SourceRect[1] + s32(y1 - y0);
    setColour(job, df, colourWord);

    job.Width = u32(x1 - x0);
    job.Height = u32(y1 - y0);
    job.DestinationBytes = destination->getBytesPerPixel();
    job.DestinationPitch = destination->getPitch();
    // x0 and y0 cannot be negative, as the clip rectangle starts at 0 or later. Widening before
    // the multiplication keeps large offsets from wrapping in 32 bits.
    job.Destination = destination->getData() + std::size_t(y0) * job.DestinationPitch +
                      std::size_t(x0) * job.DestinationBytes;
    if (source) {
        job.SourceBytes = source->getBytesPerPixel();
        job.SourcePitch = source->getPitch();
        job.Source = source->getData() + std::size_t(job.SourceRect[1]) * job.SourcePitch +
                     std::size_t(job.SourceRect[0]) * job.SourceBytes;
    } else {
        // The solid fills read this as the number of bytes to write per row, so it must be the
        // clipped width and not the destination's pitch, which would run past the rectangle.
        job.SourcePitch = job.Width * job.DestinationBytes;
    }
    executor(&job);
    return true;
}

} // namespace blit
} // namespace video
} // namespace vantry
