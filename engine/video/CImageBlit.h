// The image blitters behind CImage::drawRectangle and CImage::copyToWithAlpha, and the
// blending arithmetic they share with line drawing. Internal to the image sources.
//
// Blending multiplies two 8-bit channels at once: red and blue as one pair word, green in
// another; differences wrap as unsigned 32-bit values and are shifted logically, and the
// rounding that gives for negative differences is part of the result.
#pragma once

#include "engine/video/CImage.h"

namespace vantry {
namespace video {
namespace blit {

// The kind of blit.
enum eBlitter
{
    BLITTER_INVALID = 0,
    BLITTER_COLOR = 1,
    BLITTER_COLOR_ALPHA = 2,
    BLITTER_TEXTURE_ALPHA_BLEND = 3,
    BLITTER_TEXTURE_ALPHA_COLOR_BLEND = 4,
};

struct SBlitJob
{
    s32 DestinationRect[4] = {0, 0, 0, 0};
    s32 SourceRect[4] = {0, 0, 0, 0};
    u32 Colour = 0;      // in the destination pixel's byte order
    u32 Alpha = 0;       // the colour's alpha byte
    u16 Colour16 = 0;    // the colour as A1R5G5B5
    u16 Alpha5 = 0;      // Alpha >> 3
    const u8* Source = nullptr;
    u8* Destination = nullptr;
    u32 Width = 0;
    u32 Height = 0;
    u32 SourcePitch = 0; // without a source: the rectangle's row length in bytes
    u32 DestinationPitch = 0;
    u32 SourceBytes = 0;
    u32 DestinationBytes = 0;
};

// 16-bit A1R5G5B5 blend of colour c into v with factor f (0..31); the alpha bit becomes 0.
inline u32 blend16(u32 v, u32 c, u32 f)
{
    const u32 pv = v & 0x7C1F, mv = v & 0x03E0;
    const u32 pc = c & 0x7C1F, mc = c & 0x03E0;
    return ((pv + (((pc - pv) * f) >> 5)) & 0x7C1F) | ((mv + (((mc - mv) * f) >> 5)) & 0x03E0);
}

// 32-bit blend of colour word c into d, both arranged with alpha in bits 24..31, factor f
// (0..256); the alpha becomes 255.
inline u32 blend32(u32 d, u32 c, u32 f)
{
    const u32 pd = d & 0x00FF00FF, md = d & 0x0000FF00;
    const u32 pc = c & 0x00FF00FF, mc = c & 0x0000FF00;
    return ((pd + (((pc - pd) * f) >> 8)) & 0x00FF00FF) |
           ((md + (((mc - md) * f) >> 8)) & 0x0000FF00) | 0xFF000000;
}

inline u32 rotateRight8(u32 v) { return (v >> 8) | (v << 24); }
inline u32 rotateLeft8(u32 v) { return (v << 8) | (v >> 24); }

// Clips, prepares a job and runs the executor for the kind and formats. True when one ran.
// Missing clip, position or source rectangle mean the whole destination, (0, 0) and the whole
// source. Both rectangles are clipped to their images.
bool blit(eBlitter kind, CImage* destination, const core::rect<int>* destinationClip,
          const core::position2d<int>* destinationPosition, const CImage* source,
          const core::rect<int>* sourceRect, u32 colourWord);

} // namespace blit
} // namespace video
} // namespace vantry
