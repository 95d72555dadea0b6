// CSprite: a 2D picture read from a ".bsprite" file. Modules are rectangles of the sprite's
// images; frame modules place a module (or, with flag 0x10, a whole frame of lower index) at an
// offset with flip flags; frames are runs of frame modules; animation frames show a frame for a
// number of ticks; animations are runs of animation frames. The loader accepts only files whose
// length matches the header's counts and whose indices all stay inside their arrays; painting
// goes through the 2D driver of the engine device and is clipped to the shared clip rectangle.
// Main thread only.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/core/rect.h"
#include "engine/core/vantryTypes.h"
#include "engine/video/SColor.h"

#include <cstdint>
#include <vector>

namespace vantry {
namespace io {
class IReadFile;
}
namespace video {
class ITexture;
}
} // namespace vantry

class CQuadsBufferSceneNode;

// Where sprites paint: the engine device's 2D driver by default; tests install a recorder.
class ISprite2DOutput
{
public:
    virtual ~ISprite2DOutput() = default;
    virtual void set2DTexture(const vantry::intrusive_ptr<vantry::video::ITexture>& texture,
                              bool useAlpha) = 0;
    virtual void draw2DRectangle(const vantry::core::rect<int>& destination,
                                 const vantry::core::rect<int>& source,
                                 const vantry::video::SColor* colors,
                                 const vantry::core::rect<int>* clip) = 0;
};

// The low 16 bits of a value as a signed 16-bit number (sprite and menu coordinates are 16-bit).
inline int16_t Cut16(int v)
{
    return int16_t(uint16_t(uint32_t(v)));
}

class CSprite
{
public:
    using TexturePtr = vantry::intrusive_ptr<vantry::video::ITexture>;
    using Rect16 = vantry::core::rect<int16_t>;
    using RectF = vantry::core::rect<float>;

    enum
    {
        FLAG_FLIP_X = 0x01,
        FLAG_FLIP_Y = 0x02,
        FLAG_HYPER_FRAME = 0x10,
        FLAG_NO_AFRAME_OFFSET = 0x20,
        MODULE_TYPE_IMAGE = 0xFC,
        SPRITE_FLAG_MODULE_TYPES = 0x01
    };

    // Frames that show lower frames through frame modules multiply: a frame may paint at most
    // this many modules in all.
    static const uint32_t MaxPaintedModules = 1u << 20;

    CSprite() = default;
    virtual ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // Byte length of a file with these counts (header and trailing image count included).
    static uint32_t FileLength(uint32_t modules, uint32_t fmodules, uint32_t frames,
                               uint32_t rects, uint32_t aframes, uint32_t anims);

    // 0 when loaded, negative when the file is short, long, names an element it lacks or nests
    // frames so that painting one frame would paint more than MaxPaintedModules modules (the
    // sprite then stays empty). A sprite loads once.
    int LoadSprite(vantry::io::IReadFile* file, const std::vector<TexturePtr>& images);
    int LoadSpriteData(vantry::io::IReadFile* file);
    int LoadSpriteImages(vantry::io::IReadFile* file, const std::vector<TexturePtr>& images);

    virtual int GetModuleWidth(int module) const;
    virtual int GetModuleHeight(int module) const;
    virtual int GetFModuleOffsetX(int frameModule) const;
    virtual int GetFModuleOffsetY(int frameModule) const;
    virtual int GetFModuleFlags(int frameModule) const;
    virtual int GetAFrameFlags(int anim, int aframe) const;
    virtual int GetAFrameOffsetX(int anim, int aframe) const;
    virtual int GetAFrameOffsetY(int anim, int aframe) const;

    void PaintModule(int module, int x, int y, int flags, int alpha, int image) const;
    void PaintFModule(int frame, int index, int x, int y, int flags, int hx, int hy, int alpha,
                      int image) const;
    void PaintFrame(int frame, int x, int y, int flags, int hx, int hy, int alpha) const;
    void PaintAFrame(int anim, int aframe, int x, int y, int flags, int hx, int hy,
                     int alpha) const;

    // The same paints as quads of a textured-quads node, in the node's x-z plane: no device
    // scale, offsets unscaled (the sprite's scale applies once, at the module), no alpha or
    // tint. The node takes the texture of the first module added to it. A null node paints
    // nothing.
    void PaintModuleQuads(CQuadsBufferSceneNode* node, int module, int x, int y, int flags,
                          int alpha, int image) const;
    void PaintFModuleQuads(CQuadsBufferSceneNode* node, int frame, int index, int x, int y,
                           int flags, int hx, int hy, int alpha, int image) const;
    void PaintFrameQuads(CQuadsBufferSceneNode* node, int frame, int x, int y, int flags, int hx,
                         int hy, int alpha) const;
    void PaintAFrameQuads(CQuadsBufferSceneNode* node, int anim, int aframe, int x, int y,
                          int flags, int hx, int hy, int alpha) const;

    void GetFrameRect(Rect16& out, int frame, int x, int y, int flags, int hx, int hy,
                      bool unscale) const;
    void GetFModuleRect(Rect16& out, int frame, int index, int x, int y, int flags) const;
    void GetAFrameRect(Rect16& out, int anim, int aframe, int x, int y, int flags, int hx,
                       int hy) const;
    bool GetModuleUV(int module, RectF& out, int flags, const TexturePtr& texture) const;
    // Hands the sprite's textures to the caller and forgets them: a picture shown once gives
    // its texture back to the texture manager before the sprite goes.
    std::vector<TexturePtr> DetachImages();
    bool GetModuleUV(int module, RectF& out, int flags, int image) const;
    bool GetFModuleData(int index, RectF& position, RectF& uv, int flags) const;
    int GetFirstModule(int frame) const;
    TexturePtr GetTextureOfModule(int module) const;
    int GetAnimDuration(int anim) const;

    void SetPalette(int index)
    {
        if (!m_paletteLock)
            m_palette = index;
    }
    int GetPalette() const { return m_palette; }
    void SetPaletteLock(bool locked) { m_paletteLock = locked ? 1 : 0; }

    static float GetScaleFactor();
    static void SetClip(int x, int y, int w, int h, bool raw);
    static void ResetClip();
    static void DrawRectangle(vantry::video::SColor colour, const vantry::core::rect<int>& area);
    // Draws the source rectangle of a texture into the destination, clipped to the shared clip,
    // with alpha blending and white vertex colours.
    static void DrawImage(const TexturePtr& texture, const vantry::core::rect<int>& destination,
                          const vantry::core::rect<int>& source);

    // Null restores the engine device's 2D driver.
    static void SetOutput(ISprite2DOutput* output);

    int GetModuleCount() const { return m_nModules; }
    int GetFModuleCount() const { return m_nFModules; }
    int GetFrameCount() const { return m_nFrames; }
    int GetFrameModuleCount(int frame) const;
    int GetFrameRectCount() const { return m_nFrameRects; }
    int GetAFrameCount() const { return m_nAFrames; }
    int GetAnimCount() const { return m_nAnims; }
    int GetAnimFrameCount(int anim) const;
    int GetAFrameFrame(int anim, int aframe) const;
    int GetAFrameDuration(int anim, int aframe) const;
    int GetImageCount() const { return m_nImages; }
    int GetFModuleTarget(int frameModule) const;
    int GetFirstFModule(int frame) const;
    // The frame's bounding box: x, y, width, height.
    void GetFrameBox(int frame, int16_t out[4]) const;

    static bool m_bPositionScale;
    static vantry::core::rect<int> s_clipRect;

    float m_scale = 1.0f;
    uint8_t m_highRes = 0;
    vantry::video::SColor m_color = vantry::video::SColor(255, 255, 255, 255);

protected:
    struct SModule
    {
        uint8_t type = 0;
        uint8_t image = 0;
        uint8_t extra[4] = {0, 0, 0, 0};
        int16_t width = 0;
        int16_t height = 0;
        int32_t x = 0;
        int32_t y = 0;
        int32_t x1 = 0;
        int32_t y1 = 0;
    };
    struct SFModule
    {
        uint16_t target = 0;
        uint8_t flags = 0;
        int16_t x = 0;
        int16_t y = 0;
    };
    struct SFrame
    {
        uint8_t count = 0;
        uint16_t first = 0;
        uint8_t rectCount = 0;
        uint16_t firstRect = 0;
        int16_t box[4] = {0, 0, 0, 0};
    };
    struct SAFrame
    {
        uint16_t frame = 0;
        uint8_t duration = 0;
        uint8_t flags = 0;
        int16_t x = 0;
        int16_t y = 0;
    };
    struct SAnim
    {
        uint8_t count = 0;
        uint16_t first = 0;
    };

    bool IsImageModule(int module) const;
    // Paints the frame module of global index g as a member of `frame` (which bounds the
    // frames it may nest).
    void PaintFModuleAt(int g, int frame, int x, int y, int flags, int hx, int hy, int alpha,
                        int image) const;
    void PaintFModuleQuadsAt(CQuadsBufferSceneNode* node, int g, int frame, int x, int y,
                             int flags, int hx, int hy, int alpha, int image) const;
    bool ValidModule(int module) const { return module >= 0 && module < m_nModules; }
    bool ValidFModule(int g) const { return g >= 0 && g < m_nFModules; }
    bool ValidFrame(int frame) const { return frame >= 0 && frame < m_nFrames; }
    // The global index of an animation's animation frame, or -1.
    int AFrameIndex(int anim, int aframe) const;
    // The global frame-module index of a frame's index-th, or -1.
    int FModuleIndex(int frame, int index) const;
    void ComputeFrameBoxes();
    void Clear();

    uint16_t m_flags = 0;
    uint16_t m_nModules = 0;
    uint16_t m_nFModules = 0;
    uint16_t m_nFrames = 0;
    uint16_t m_nFrameRects = 0;
    uint16_t m_nAFrames = 0;
    uint16_t m_nAnims = 0;
    uint16_t m_nImages = 0;
    std::vector<SModule> m_modules;
    std::vector<SFModule> m_fmodules;
    std::vector<SFrame> m_frames;
    std::vector<int16_t> m_frameRects[4];
    std::vector<SAFrame> m_aframes;
    std::vector<SAnim> m_anims;
    std::vector<TexturePtr> m_images;
    int32_t m_palette = 0;
    uint8_t m_paletteLock = 1;
    bool m_loaded = false;
};
