// CImage: a picture in main memory: a pixel format, a size, one block of pixel memory that the
// image owns or only refers to, and optionally a chain of mip levels. Image loaders return
// images, the texture manager makes textures from them, and engine code reads, converts, draws
// into and scales them. Main thread only.
//
// Rules:
// - A new image's reference count is 0: hand it over in an intrusive_ptr at once.
// - Format, size, pitch and memory are fixed at construction; rows carry no padding (the pitch
//   is pixel_format::computePitch(format, width)).
// - Memory the image allocates itself (pixels, level table, separate levels) is always freed
//   by the image. The owns-data flag decides only about memory it adopted, which must then come
//   from the array allocation (new[]).
// - Drawing clips to the images; copies clip to both images.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/core/dimension2d.h"
#include "engine/core/position2d.h"
#include "engine/core/rect.h"
#include "engine/video/EPixelFormat.h"
#include "engine/video/SColor.h"

namespace vantry {
namespace video {

class CImage : public IReferenceCounted
{
public:
    // Own zeroed memory, no mip levels; with mipMaps a separate level chain down to 1 x 1,
    // filled with the byte 15 * (k - 1) for level k until somebody writes it.
    CImage(E_PIXEL_FORMAT format, const core::dimension2d<int>& size);
    CImage(E_PIXEL_FORMAT format, const core::dimension2d<int>& size, bool mipMaps);

    // A copy of the rectangle of the given size at position in the source's base level (the
    // rectangle is clipped to the source; what lies outside stays zero). A null source gives
    // an empty image.
    CImage(const intrusive_ptr<CImage>& source, const core::position2d<int>& position,
           const core::dimension2d<int>& size);

    // The source's base level converted into format. Empty when the conversion is refused; of
    // size 0 x 0 when the source is null.
    CImage(E_PIXEL_FORMAT format, const intrusive_ptr<CImage>& source);

    // Existing pixels (height x pitch bytes): adopted as the image's memory, or copied.
    CImage(E_PIXEL_FORMAT format, const core::dimension2d<int>& size, void* data, bool adopt,
           bool ownsData);

    // Existing pixels and a null-terminated table of separate mip levels down to 1 x 1.
    CImage(E_PIXEL_FORMAT format, const core::dimension2d<int>& size, void* data, void** levels,
           bool adopt, bool ownsData);

    // One block holding the base level followed by levelCount mip levels (dataSize bytes; 0
    // means height x pitch).
    CImage(E_PIXEL_FORMAT format, const core::dimension2d<int>& size, void* data, u32 dataSize,
           u32 levelCount, bool adopt, bool ownsData);

    ~CImage() override;

    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    // Size of a mip level: each positive dimension shifted right by level, at least 1.
    core::dimension2d<int> getDimension(u32 level = 0) const;

    // Pixel (x, y) of the base level; all zero outside the image or for a format not read
    // (A8, R5G6B5, A1R5G5B5, R8G8B8 and the four-byte RGBA orders are).
    SColor getPixel(u32 x, u32 y) const;
    void setPixel(u32 x, u32 y, const SColor& colour);

    // Every pixel of the data block (16-bit and four-byte RGBA formats only).
    void fill(const SColor& colour);

    // A line from `from` up to, not including, `to`, clipped to the image; blended when the
    // colour's alpha is below 255. A1R5G5B5 and A8R8G8B8 only.
    void drawLine(const core::position2d<int>& from, const core::position2d<int>& to,
                  const SColor& colour);

    // The rectangle clipped to the image, blended when the alpha is below 255.
    // A1R5G5B5, A8R8G8B8, B8G8R8A8 and R8G8B8A8 only.
    void drawRectangle(const core::rect<int>& rectangle, const SColor& colour);

    // Copies sourceRect of this image's base level to level `level` of target at position,
    // converting formats, clipped to clipRect (or the level) and to this image.
    void copyTo(const intrusive_ptr<CImage>& target, const core::position2d<int>& position,
                const core::rect<int>& sourceRect, const core::rect<int>* clipRect = nullptr,
                u32 level = 0) const;
    void copyTo(const intrusive_ptr<CImage>& target, const core::position2d<int>& position,
                u32 level = 0) const;

    // Alpha-blends sourceRect of this image onto target (same format) at position, each source
    // pixel modulated by colour unless it is opaque white.
    void copyToWithAlpha(const intrusive_ptr<CImage>& target, const core::position2d<int>& position,
                         const core::rect<int>& sourceRect, const SColor& colour,
                         const core::rect<int>* clipRect = nullptr) const;

    // Box-filtered scaled copy into raw memory of width x height pixels of format (pitch 0:
    // natural); bias is added to every weighted sum before the division.
    void copyToScaling(void* target, u32 width, u32 height, E_PIXEL_FORMAT format, u32 pitch = 0,
                       int bias = 0) const;
    // Into an image; a plain converted copy when the sizes are equal. Rows are written at the
    // target's own pitch (pitch is accepted for callers and otherwise unused).
    void copyToScaling(const intrusive_ptr<CImage>& target, int pitch = 0) const;
    void copyToScalingBoxFilter(const intrusive_ptr<CImage>& target, int pitch = 0) const;

    u8* getData() const { return m_data; }
    // Mip levels 1..n followed by a null, or null.
    u8** getMipLevels() const { return m_mipLevels; }
    // Start of level `level` (0 the base level), null beyond the last level.
    u8* getLevelData(u32 level) const;
    const core::dimension2d<int>& getSize() const { return m_size; }
    u32 getPitch() const { return m_pitch; }
    u32 getDataSize() const { return m_dataSize; }
    E_PIXEL_FORMAT getPixelFormat() const { return m_format; }
    u32 getMipLevelCount() const { return m_mipLevelCount; }
    bool hasSeparateLevels() const { return m_separateLevels; }
    bool ownsData() const { return m_ownsData; }
    u32 getBytesPerPixel() const { return pixel_format::getBytesPerPixel(m_format); }

private:
    void initData(bool withLevels);
    void makeEmpty();
    void freeMemory();

    u8* m_data = nullptr;
    u8** m_mipLevels = nullptr;
    core::dimension2d<int> m_size;
    u32 m_pitch = 0;
    u32 m_dataSize = 0;
    E_PIXEL_FORMAT m_format = EPF_UNKNOWN;
    u32 m_mipLevelCount = 0;
    bool m_separateLevels = false;
    bool m_ownsData = true;
    // What the image allocated itself and therefore always frees.
    bool m_allocatedData = false;
    bool m_allocatedTable = false;
    bool m_allocatedLevels = false;
};

} // namespace video
} // namespace vantry
