/*
 * Loads sprites made of modules, frame modules, frames and animations, and paints them through a
 * 2D output or as quads in a scene node. LoadSpriteData checks every index before it stores
 * anything; LoadSpriteImages must follow on the same file, as it reads the trailing image count,
 * attaches the textures and sets the modules' far edges. Painting descends from animation frame to
 * frame, frame module and module, adding offsets and combining flip flags on the way, and the
 * rectangle methods follow a similar path to measure. The clip rectangle and the output are shared
 * by all sprites.
 */
#include "game/menus/Sprite.h"

#include "engine/core/IDevice.h"
#include "engine/io/IReadFile.h"
#include "engine/video/C2DDriver.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/ITexture.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/render/CQuadsBufferSceneNode.h"

#include <cstring>

using vantry::core::rect;
using vantry::video::SColor;

bool CSprite::m_bPositionScale = true;
// Holds device pixels, already scaled; it stays in force for every sprite until SetClip or
// ResetClip replaces it.
rect<int> CSprite::s_clipRect(0, 0, 1024, 600);

namespace {

// Output set by SetOutput, not owned here; while it is null, drawing goes to the device's 2D
// driver.
ISprite2DOutput* s_output = nullptr;

// The engine device's 2D driver; nothing is drawn without a device.
class CDevice2DOutput : public ISprite2DOutput
{
public:
    void set2DTexture(const CSprite::TexturePtr& texture, bool useAlpha) override
    {
        if (vantry::video::C2DDriver* d = driver())
            d->set2DTexture(texture, useAlpha);
    }
    void draw2DRectangle(const rect<int>& destination, const rect<int>& source,
                         const SColor* colors, const rect<int>* clip) override
    {
        if (vantry::video::C2DDriver* d = driver())
            d->draw2DRectangle(destination, source, colors, clip);
    }

private:
    static vantry::video::C2DDriver* driver()
    {
        // The driver is asked for at each call, so drawing starts to work once a device exists and
        // stops when it is gone.
        return g_device ? g_device->get2DDriver() : nullptr;
    }
};

ISprite2DOutput& Output()
{
    static CDevice2DOutput device;
    return s_output ? *s_output : device;
}

// Little-endian reads over a buffer whose length the loader has already checked.
class CReader
{
public:
    // Only a reference is kept, so the vector must outlive the reader.
    explicit CReader(const std::vector<uint8_t>& data) : m_data(data) {}
    uint8_t U8() { return m_data[m_pos++]; }
    uint16_t U16()
    {
        uint16_t v = uint16_t(m_data[m_pos] | (m_data[m_pos + 1] << 8));
        m_pos += 2;
        return v;
    }
    int16_t I16() { return int16_t(U16()); }

private:
    const std::vector<uint8_t>& m_data;
    size_t m_pos = 0;
};

} // namespace

CSprite::~CSprite()
{
    for (TexturePtr& image : m_images) {
        if (!image)
            continue;
        // The manager comes from the texture itself and not from g_device. Images handed out by
        // DetachImages are no longer in the list and so stay registered.
        vantry::video::IVideoDriver* driver = image->getVideoDriver();
        vantry::video::CTextureManager* manager = driver ? driver->getTextureManager() : nullptr;
        if (manager)
            manager->removeTexture(image.get());
        image.reset();
    }
}

// Size in bytes of a whole sprite file: the 16-byte header, the tables and the 2-byte image count.
// One module, one frame module and one frame give 16 + 14 + 7 + 4 + 2 = 43. The factors must match
// the columns LoadSpriteData reads, and with 16-bit counts the sum fits in 32 bits.
uint32_t CSprite::FileLength(uint32_t modules, uint32_t fmodules, uint32_t frames,
                             uint32_t rects, uint32_t aframes, uint32_t anims)
{
    return 16 + 14 * modules + 7 * fmodules + 4 * frames + 8 * rects + 8 * aframes + 3 * anims +
           2;
}

// Empties the tables and counts but leaves m_loaded alone; a caller that wants the sprite loadable
// again must reset that itself.
void CSprite::Clear()
{
    m_flags = 0;
    m_nModules = m_nFModules = m_nFrames = m_nFrameRects = m_nAFrames = m_nAnims = 0;
    m_nImages = 0;
    m_modules.clear();
    m_fmodules.clear();
    m_frames.clear();
    for (std::vector<int16_t>& r : m_frameRects)
        r.clear();
    m_aframes.clear();
    m_anims.clear();
    m_images.clear();
}

int CSprite::LoadSprite(vantry::io::IReadFile* file, const std::vector<TexturePtr>& images)
{
    int result = LoadSpriteData(file);
    // The image step continues where the data step stopped reading, so nothing may move the file
    // position between the two.
    if (result >= 0)
        result = LoadSpriteImages(file, images);
    return result;
}

int CSprite::LoadSpriteData(vantry::io::IReadFile* file)
{
    // A sprite is loaded once; a second call is refused and leaves the loaded data as it is.
    if (!file || m_loaded)
        return -1;
    // Counted from the current position: the sprite must be all that is left in the file, since
    // the length has to match exactly below.
    const long available = long(file->getSize()) - long(file->getPos());
    // An empty sprite still has its 16-byte header and 2-byte image count, which makes 18.
    if (available < 18)
        return -1;
    std::vector<uint8_t> header(16);
    if (file->read(header.data(), 16) != 16)
        return -1;
    CReader h(header);
    // Steps over the first 16-bit value, which is not used here.
    h.U16();
    const uint16_t flags = h.U16();
    const uint16_t M = h.U16(), F = h.U16(), R = h.U16(), K = h.U16(), A = h.U16(), N = h.U16();
    const uint32_t length = FileLength(M, F, R, K, A, N);
    // This exact match is what allows CReader to read the tables without checking each access.
    if (long(length) != available)
        return -1;
    // The body up to (not including) the trailing image count.
    std::vector<uint8_t> body(length - 18);
    if (!body.empty() && file->read(body.data(), vantry::u32(body.size())) != vantry::s32(body.size()))
        return -1;
    CReader r(body);

    // Each table is stored column by column: all types, then all images, and so on. The order of
    // these loops is the file format, so moving one shifts everything read after it.
    std::vector<SModule> modules(M);
    for (SModule& m : modules)
        m.type = r.U8();
    for (SModule& m : modules)
        m.image = r.U8();
    for (SModule& m : modules)
        for (uint8_t& e : m.extra)
            e = r.U8();
    for (SModule& m : modules)
        m.x = r.I16();
    for (SModule& m : modules)
        m.y = r.I16();
    for (SModule& m : modules)
        m.width = r.I16();
    for (SModule& m : modules)
        m.height = r.I16();

    std::vector<SFModule> fmodules(F);
    for (SFModule& f : fmodules)
        f.target = r.U16();
    for (SFModule& f : fmodules)
        f.flags = r.U8();
    for (SFModule& f : fmodules)
        f.x = r.I16();
    for (SFModule& f : fmodules)
        f.y = r.I16();

    std::vector<SFrame> frames(R);
    for (SFrame& f : frames)
        f.count = r.U8();
    for (SFrame& f : frames)
        f.first = r.U16();
    for (SFrame& f : frames)
        f.rectCount = r.U8();

    // The frame rectangles also come as columns, K values for each of the four components.
    std::vector<int16_t> rects[4];
    for (std::vector<int16_t>& component : rects) {
        component.resize(K);
        for (int16_t& v : component)
            v = r.I16();
    }

    std::vector<SAFrame> aframes(A);
    for (SAFrame& a : aframes)
        a.frame = r.U16();
    for (SAFrame& a : aframes)
        a.duration = r.U8();
    for (SAFrame& a : aframes)
        a.flags = r.U8();
    for (SAFrame& a : aframes)
        a.x = r.I16();
    for (SAFrame& a : aframes)
        a.y = r.I16();

    std::vector<SAnim> anims(N);
    for (SAnim& a : anims)
        a.count = r.U8();
    for (SAnim& a : anims)
        a.first = r.U16();

    // Every index must name an element the file holds.
    uint32_t rectSum = 0;
    for (SFrame& f : frames) {
        // Added in 32 bits, so a large first index plus the count cannot wrap round and pass the
        // test.
        if (uint32_t(f.first) + f.count > F)
            return -1;
        // The file holds only the count of each frame, so the start is a running sum: counts of 2,
        // 0 and 3 give starts 0, 2 and 2. As the sum may not pass K, a 16-bit count, the cast
        // keeps its value.
        f.firstRect = uint16_t(rectSum);
        rectSum += f.rectCount;
        if (rectSum > K)
            return -1;
    }
    // The flag decides which table the target indexes: frames for a nested frame, modules
    // otherwise.
    for (const SFModule& f : fmodules)
        if (f.target >= ((f.flags & FLAG_HYPER_FRAME) ? R : M))
            return -1;
    for (const SAFrame& a : aframes)
        if (a.frame >= R)
            return -1;
    for (const SAnim& a : anims)
        if (uint32_t(a.first) + a.count > A)
            return -1;
    // A frame painting lower frames several times each, nested, would paint exponentially
    // many modules: count them per frame (frames name only lower frames) and refuse the file.
    std::vector<uint32_t> painted(R, 0);
    for (uint32_t f = 0; f < R; ++f) {
        // Lower frames are counted before they are needed, so one pass is enough. If frame 0 has 3
        // modules and frame 1 shows it twice plus one module of its own, the counts are 3 and 7. A
        // target that is not lower adds nothing, since painting skips it as well.
        uint64_t sum = 0;
        for (uint32_t i = 0; i < frames[f].count; ++i) {
            const SFModule& fm = fmodules[frames[f].first + i];
            if (!(fm.flags & FLAG_HYPER_FRAME))
                sum += 1;
            else if (fm.target < f)
                sum += painted[fm.target];
        }
        if (sum > MaxPaintedModules)
            return -1;
        painted[f] = uint32_t(sum);
    }

    // Members are written only from here on, after all checks, so each earlier return leaves the
    // sprite unchanged.
    m_flags = flags;
    m_nModules = M;
    m_nFModules = F;
    m_nFrames = R;
    m_nFrameRects = K;
    m_nAFrames = A;
    m_nAnims = N;
    m_modules.swap(modules);
    m_fmodules.swap(fmodules);
    m_frames.swap(frames);
    for (int i = 0; i < 4; ++i)
        m_frameRects[i].swap(rects[i]);
    m_aframes.swap(aframes);
    m_anims.swap(anims);
    m_loaded = true;
    // Reads the member tables, so it has to come after the swaps.
    ComputeFrameBoxes();
    return 0;
}

int CSprite::LoadSpriteImages(vantry::io::IReadFile* file, const std::vector<TexturePtr>& images)
{
    if (!file || !m_loaded)
        return -1;
    uint8_t bytes[2] = {0, 0};
    // These two bytes are the image count that LoadSpriteData left unread. Without them the sprite
    // is emptied and marked as not loaded, so that it can be loaded again.
    if (file->read(bytes, 2) != 2) {
        Clear();
        m_loaded = false;
        return -1;
    }
    m_nImages = uint16_t(bytes[0] | (bytes[1] << 8));
    // The file's count fixes the number of slots. Surplus textures are ignored, and slots without
    // one stay empty, which PaintModule skips.
    m_images.assign(m_nImages, TexturePtr());
    for (size_t i = 0; i < m_images.size() && i < images.size(); ++i)
        m_images[i] = images[i];
    for (SModule& m : m_modules) {
        // Far edges kept for PaintModule and GetModuleUV, which take their source area from them.
        m.x1 = m.x + m.width;
        m.y1 = m.y + m.height;
    }
    return 0;
}

// Measures each frame once and stores its box as x, y, width and height. Frames must be handled in
// rising order, because a nested frame is measured by the stored box of a lower one. Modules
// covering (0, 0) to (10, 10) and (5, -4) to (20, 6) give the box 0, -4, 20, 14.
void CSprite::ComputeFrameBoxes()
{
    for (int f = 0; f < m_nFrames; ++f) {
        SFrame& frame = m_frames[size_t(f)];
        if (frame.count == 0) {
            std::memset(frame.box, 0, sizeof(frame.box));
            continue;
        }
        // Start values beyond any 16-bit coordinate, so the first measured rectangle replaces all
        // four.
        int minX = 0x40000000, minY = 0x40000000, maxX = -0x40000000, maxY = -0x40000000;
        for (int i = 0; i < frame.count; ++i) {
            const SFModule& fm = m_fmodules[size_t(frame.first + i)];
            // A frame module showing this frame or a later one contributes nothing.
            if ((fm.flags & FLAG_HYPER_FRAME) && fm.target >= f)
                continue;
            Rect16 rc;
            GetFModuleRect(rc, f, i, 0, 0, 0);
            minX = std::min<int>(minX, rc.UpperLeftCorner.X);
            minY = std::min<int>(minY, rc.UpperLeftCorner.Y);
            maxX = std::max<int>(maxX, rc.LowerRightCorner.X);
            maxY = std::max<int>(maxY, rc.LowerRightCorner.Y);
        }
        // Still true only when every frame module was skipped; without this the start values would
        // end up in the box.
        if (minX > maxX) {
            std::memset(frame.box, 0, sizeof(frame.box));
            continue;
        }
        frame.box[0] = Cut16(minX);
        frame.box[1] = Cut16(minY);
        frame.box[2] = Cut16(maxX - minX);
        frame.box[3] = Cut16(maxY - minY);
    }
}

int CSprite::GetModuleWidth(int module) const
{
    return ValidModule(module) ? m_modules[size_t(module)].width : 0;
}

int CSprite::GetModuleHeight(int module) const
{
    return ValidModule(module) ? m_modules[size_t(module)].height : 0;
}

int CSprite::GetFModuleOffsetX(int g) const
{
    return ValidFModule(g) ? m_fmodules[size_t(g)].x : 0;
}

int CSprite::GetFModuleOffsetY(int g) const
{
    return ValidFModule(g) ? m_fmodules[size_t(g)].y : 0;
}

int CSprite::GetFModuleFlags(int g) const
{
    return ValidFModule(g) ? m_fmodules[size_t(g)].flags : 0;
}

// Returns a module number, or a frame number when the entry has FLAG_HYPER_FRAME; -1 for an
// invalid index.
int CSprite::GetFModuleTarget(int g) const
{
    return ValidFModule(g) ? m_fmodules[size_t(g)].target : -1;
}

// Turns a position inside an animation into an index of the shared animation frame table: with
// first 12, position 3 is entry 15. The loader has checked first plus count, so a result of 0 or
// more can be used directly; -1 means out of range.
int CSprite::AFrameIndex(int anim, int aframe) const
{
    if (anim < 0 || anim >= m_nAnims)
        return -1;
    const SAnim& a = m_anims[size_t(anim)];
    if (aframe < 0 || aframe >= a.count)
        return -1;
    return a.first + aframe;
}

// The same step for frames: the index in the shared frame module table, or -1 when the frame or
// the position in it does not exist.
int CSprite::FModuleIndex(int frame, int index) const
{
    if (!ValidFrame(frame))
        return -1;
    const SFrame& f = m_frames[size_t(frame)];
    if (index < 0 || index >= f.count)
        return -1;
    return f.first + index;
}

int CSprite::GetAFrameFlags(int anim, int aframe) const
{
    const int g = AFrameIndex(anim, aframe);
    return g < 0 ? 0 : m_aframes[size_t(g)].flags;
}

int CSprite::GetAFrameOffsetX(int anim, int aframe) const
{
    const int g = AFrameIndex(anim, aframe);
    return g < 0 ? 0 : m_aframes[size_t(g)].x;
}

int CSprite::GetAFrameOffsetY(int anim, int aframe) const
{
    const int g = AFrameIndex(anim, aframe);
    return g < 0 ? 0 : m_aframes[size_t(g)].y;
}

int CSprite::GetAFrameFrame(int anim, int aframe) const
{
    const int g = AFrameIndex(anim, aframe);
    return g < 0 ? -1 : m_aframes[size_t(g)].frame;
}

int CSprite::GetAFrameDuration(int anim, int aframe) const
{
    const int g = AFrameIndex(anim, aframe);
    return g < 0 ? 0 : m_aframes[size_t(g)].duration;
}

int CSprite::GetFrameModuleCount(int frame) const
{
    // The 0 for an invalid frame makes the painting loops end at once, so they need no check of
    // their own.
    return ValidFrame(frame) ? m_frames[size_t(frame)].count : 0;
}

int CSprite::GetFirstFModule(int frame) const
{
    return ValidFrame(frame) ? m_frames[size_t(frame)].first : -1;
}

int CSprite::GetAnimFrameCount(int anim) const
{
    return (anim >= 0 && anim < m_nAnims) ? m_anims[size_t(anim)].count : 0;
}

void CSprite::GetFrameBox(int frame, int16_t out[4]) const
{
    for (int i = 0; i < 4; ++i)
        out[i] = ValidFrame(frame) ? m_frames[size_t(frame)].box[i] : 0;
}

bool CSprite::IsImageModule(int module) const
{
    if (!ValidModule(module))
        return false;
    // The type column counts only when the sprite's flags say it is in use; otherwise every valid
    // module is an image.
    return !(m_flags & SPRITE_FLAG_MODULE_TYPES) ||
           m_modules[size_t(module)].type == MODULE_TYPE_IMAGE;
}

float CSprite::GetScaleFactor()
{
    // With m_bPositionScale off, positions are taken as device pixels and sprites are painted
    // without enlargement.
    return m_bPositionScale ? GetDeviceScaleFactor() : 1.0f;
}

void CSprite::SetOutput(ISprite2DOutput* output)
{
    // The pointer is kept, so the object must live until another one or null is set; null goes
    // back to the device.
    s_output = output;
}

void CSprite::PaintModule(int module, int x, int y, int flags, int alpha, int image) const
{
    if (!IsImageModule(module))
        return;
    const SModule& m = m_modules[size_t(module)];
    // Only the low byte of image counts: -1, or 255, which has the same low byte, means the
    // module's own image, and other values name a slot.
    const int slot = int8_t(image) == -1 ? m.image : int(uint8_t(image));
    if (slot >= int(m_images.size()) || !m_images[size_t(slot)])
        return;
    rect<int> source(m.x, m.y, m.x1, m.y1);
    // Swapped source edges mirror the picture while the destination stays the same.
    if (flags & FLAG_FLIP_X)
        std::swap(source.UpperLeftCorner.X, source.LowerRightCorner.X);
    if (flags & FLAG_FLIP_Y)
        std::swap(source.UpperLeftCorner.Y, source.LowerRightCorner.Y);
    // Positions use the whole part of the factor, so 1.5 acts like 1.
    const int s = int(GetScaleFactor());
    // A high-resolution sprite already has device-sized pixels, so only its position is scaled.
    // With factor 2, x 10, width 20 and m_scale 1, the module covers 20 to 60 normally but 20 to
    // 40 in high resolution.
    const float k = m_highRes ? 1.0f : float(s);
    const int left = x * s;
    const int top = y * s;
    const rect<int> destination(
        left, top, int(float(left) + float(GetModuleWidth(module)) * m_scale * k),
        int(float(top) + float(GetModuleHeight(module)) * m_scale * k));
    const SColor c(m_color.r, m_color.g, m_color.b, uint8_t(alpha));
    const SColor colours[4] = {c, c, c, c};
    Output().set2DTexture(m_images[size_t(slot)], true);
    Output().draw2DRectangle(destination, source, colours, &s_clipRect);
}

void CSprite::PaintFModule(int frame, int index, int x, int y, int flags, int hx, int hy,
                           int alpha, int image) const
{
    // The index is checked against the frame's own count here; PaintFModuleAt checks only the
    // whole table, which lets a caller reach entries beyond a count of one byte.
    const int g = FModuleIndex(frame, index);
    if (g >= 0)
        PaintFModuleAt(g, frame, x, y, flags, hx, hy, alpha, image);
}

void CSprite::PaintFModuleAt(int g, int frame, int x, int y, int flags, int hx, int hy,
                             int alpha, int image) const
{
    if (!ValidFModule(g))
        return;
    const SFModule& fm = m_fmodules[size_t(g)];
    const int t = fm.target;
    const int f = fm.flags;
    // High-resolution offsets are in device pixels, but PaintModule multiplies the position by the
    // factor. Dividing first cancels that: offset 8 at factor 2 becomes 4 and ends up as 8 again.
    const float d = m_highRes ? GetScaleFactor() : 1.0f;
    const float ox = float(GetFModuleOffsetX(g)) * m_scale / d;
    const float oy = float(GetFModuleOffsetY(g)) * m_scale / d;
    float X = (flags & FLAG_FLIP_X) ? float(x) - ox : float(x) + ox;
    float Y = (flags & FLAG_FLIP_Y) ? float(y) - oy : float(y) + oy;
    // A nested frame gets the combined flags but not the image argument, so its modules keep their
    // own images.
    if (f & FLAG_HYPER_FRAME) {
        // Only frames of lower index nest, so painting always ends.
        if (t < frame)
            PaintFrame(t, int(X), int(Y), f ^ flags, hx, hy, alpha);
        return;
    }
    // Mirrored, the position found so far is the module's far edge, so its size is taken off. At
    // scale 1 with x 100, offset 10 and width 30, the module covers 110 to 140 unflipped and 60 to
    // 90 flipped.
    if (flags & FLAG_FLIP_X)
        X -= float(int(float(GetModuleWidth(t)) * m_scale));
    if (flags & FLAG_FLIP_Y)
        Y -= float(int(float(GetModuleHeight(t)) * m_scale));
    // Combining with exclusive or lets a flip in the frame module cancel the same flip asked for
    // by the caller.
    PaintModule(t, int(X), int(Y), f ^ flags, alpha, image);
}

void CSprite::PaintFrame(int frame, int x, int y, int flags, int hx, int hy, int alpha) const
{
    const int count = GetFrameModuleCount(frame);
    for (int i = 0; i < count; ++i)
        PaintFModule(frame, i, x, y, flags, hx, hy, alpha, -1);
}

void CSprite::PaintAFrame(int anim, int aframe, int x, int y, int flags, int hx, int hy,
                          int alpha) const
{
    const int g = AFrameIndex(anim, aframe);
    if (g < 0)
        return;
    const SAFrame& af = m_aframes[size_t(g)];
    if (!(flags & FLAG_NO_AFRAME_OFFSET)) {
        const int ox = int(float(GetAFrameOffsetX(anim, aframe)) * m_scale);
        const int oy = int(float(GetAFrameOffsetY(anim, aframe)) * m_scale);
        // The offset goes in with the opposite sign because hx is subtracted from x below: x 100,
        // hx 0 and offset 5 paint at 105, or at 95 when flipped.
        hx = (flags & FLAG_FLIP_X) ? hx + ox : hx - ox;
        hy = (flags & FLAG_FLIP_Y) ? hy + oy : hy - oy;
    }
    // From here hx and hy are already part of the position; the methods below only pass them on.
    PaintFrame(af.frame, x - hx, y - hy, af.flags ^ flags, hx, hy, alpha);
}

// Quad painting -------------------------------------------------------------------------------

void CSprite::PaintModuleQuads(CQuadsBufferSceneNode* node, int module, int x, int y, int flags,
                               int, int image) const
{
    if (!node || !ValidModule(module))
        return;
    // Same rule as in PaintModule: a low byte of 255 means the module's own image.
    const int slot = int8_t(image) == -1 ? m_modules[size_t(module)].image : int(uint8_t(image));
    const TexturePtr texture = slot < int(m_images.size()) ? m_images[size_t(slot)] : TexturePtr();
    // A module that is no image keeps texture coordinates of 0.
    RectF uv(0, 0, 0, 0);
    GetModuleUV(module, uv, flags, texture);
    const RectF size(0, 0, float(GetModuleWidth(module)) * m_scale,
                     float(GetModuleHeight(module)) * m_scale);
    // Only a node not yet initialised is given a texture, that of the module painted first. For
    // later modules the texture serves just to work out coordinates.
    if (!node->isInit())
        node->initNode(texture);
    // The quads lie in the plane y = 0, and downward on the screen becomes negative z: at m_scale
    // 0.5 the point (10, 20) turns into (5, 0, -10).
    node->addQuad(size, uv, vantry::core::vector3df(float(x) * m_scale, 0, -float(y) * m_scale));
}

void CSprite::PaintFModuleQuads(CQuadsBufferSceneNode* node, int frame, int index, int x, int y,
                                int flags, int hx, int hy, int alpha, int image) const
{
    const int g = FModuleIndex(frame, index);
    if (g >= 0)
        PaintFModuleQuadsAt(node, g, frame, x, y, flags, hx, hy, alpha, image);
}

void CSprite::PaintFModuleQuadsAt(CQuadsBufferSceneNode* node, int g, int frame, int x, int y,
                                  int flags, int hx, int hy, int alpha, int image) const
{
    if (!ValidFModule(g))
        return;
    const SFModule& fm = m_fmodules[size_t(g)];
    const int t = fm.target;
    const int f = fm.flags;
    // Offsets and sizes stay unscaled here, unlike in PaintFModuleAt, because PaintModuleQuads
    // multiplies the finished position by m_scale; scaling here as well would apply it twice.
    const int ox = GetFModuleOffsetX(g);
    const int oy = GetFModuleOffsetY(g);
    int X = (flags & FLAG_FLIP_X) ? x - ox : x + ox;
    int Y = (flags & FLAG_FLIP_Y) ? y - oy : y + oy;
    if (f & FLAG_HYPER_FRAME) {
        // The same limit as on screen: only lower frames nest, so the recursion ends.
        if (t < frame)
            PaintFrameQuads(node, t, X, Y, f ^ flags, hx, hy, alpha);
        return;
    }
    if (flags & FLAG_FLIP_X)
        X -= GetModuleWidth(t);
    if (flags & FLAG_FLIP_Y)
        Y -= GetModuleHeight(t);
    PaintModuleQuads(node, t, X, Y, f ^ flags, alpha, image);
}

void CSprite::PaintFrameQuads(CQuadsBufferSceneNode* node, int frame, int x, int y, int flags,
                              int hx, int hy, int alpha) const
{
    const int count = GetFrameModuleCount(frame);
    for (int i = 0; i < count; ++i)
        PaintFModuleQuads(node, frame, i, x, y, flags, hx, hy, alpha, -1);
}

void CSprite::PaintAFrameQuads(CQuadsBufferSceneNode* node, int anim, int aframe, int x, int y,
                               int flags, int hx, int hy, int alpha) const
{
    const int g = AFrameIndex(anim, aframe);
    if (g < 0)
        return;
    const SAFrame& af = m_aframes[size_t(g)];
    if (!(flags & FLAG_NO_AFRAME_OFFSET)) {
        // Left unscaled for the same reason as the frame module offsets.
        const int ox = GetAFrameOffsetX(anim, aframe);
        const int oy = GetAFrameOffsetY(anim, aframe);
        hx = (flags & FLAG_FLIP_X) ? hx + ox : hx - ox;
        hy = (flags & FLAG_FLIP_Y) ? hy + oy : hy - oy;
    }
    PaintFrameQuads(node, af.frame, x - hx, y - hy, af.flags ^ flags, hx, hy, alpha);
}

void CSprite::GetFrameRect(Rect16& out, int frame, int x, int y, int flags, int hx, int hy,
                           bool unscale) const
{
    int16_t box[4];
    GetFrameBox(frame, box);
    int bx = box[0], by = box[1], bw = box[2], bh = box[3];
    // High-resolution boxes are in device pixels; unscale brings them to the units of x and y.
    // GetFModuleRect passes false, since the boxes it helps to build must keep the file's units.
    if (m_highRes && unscale) {
        const float s = GetScaleFactor();
        bx = int(float(bx) / s);
        by = int(float(by) / s);
        bw = int(float(bw) / s);
        bh = int(float(bh) / s);
    }
    // Flipping mirrors the box about the reference point. With x 100, hx 0, box x 5 and width 20,
    // the result covers 105 to 125 unflipped and 75 to 95 flipped.
    const int hx2 = (flags & FLAG_FLIP_X) ? hx + bx + bw : hx - bx;
    const int hy2 = (flags & FLAG_FLIP_Y) ? hy + by + bh : hy - by;
    const int left = x - hx2;
    const int top = y - hy2;
    out = Rect16(Cut16(left), Cut16(top), Cut16(left + bw), Cut16(top + bh));
}

void CSprite::GetFModuleRect(Rect16& out, int frame, int index, int x, int y, int flags) const
{
    out = Rect16(0, 0, 0, 0);
    const int g = FModuleIndex(frame, index);
    if (g < 0)
        return;
    const SFModule& fm = m_fmodules[size_t(g)];
    const int t = fm.target;
    int X = (flags & FLAG_FLIP_X) ? x - GetFModuleOffsetX(g) : x + GetFModuleOffsetX(g);
    int Y = (flags & FLAG_FLIP_Y) ? y - GetFModuleOffsetY(g) : y + GetFModuleOffsetY(g);
    // A nested lower frame is measured by its stored box; any other target gives a rectangle of no
    // size at the position, in line with painting, which draws nothing for it.
    if (fm.flags & FLAG_HYPER_FRAME) {
        if (t < frame)
            GetFrameRect(out, t, X, Y, fm.flags, 0, 0, false);
        else
            out = Rect16(Cut16(X), Cut16(Y), Cut16(X), Cut16(Y));
        return;
    }
    const int w = GetModuleWidth(t), h = GetModuleHeight(t);
    if (flags & FLAG_FLIP_X)
        X -= w;
    if (flags & FLAG_FLIP_Y)
        Y -= h;
    out = Rect16(Cut16(X), Cut16(Y), Cut16(X + w), Cut16(Y + h));
}

void CSprite::GetAFrameRect(Rect16& out, int anim, int aframe, int x, int y, int flags, int hx,
                            int hy) const
{
    const int g = AFrameIndex(anim, aframe);
    if (g < 0) {
        out = Rect16(0, 0, 0, 0);
        return;
    }
    const SAFrame& af = m_aframes[size_t(g)];
    // As in PaintAFrame, the offset goes into hx with the opposite sign, but here x is left alone
    // because GetFrameRect does the subtraction.
    hx = (flags & FLAG_FLIP_X) ? hx + af.x : hx - af.x;
    hy = (flags & FLAG_FLIP_Y) ? hy + af.y : hy - af.y;
    GetFrameRect(out, af.frame, x, y, (af.flags & 0x0F) ^ flags, hx, hy, true);
}

bool CSprite::GetModuleUV(int module, RectF& out, int flags, const TexturePtr& texture) const
{
    // On failure out is not touched, so a caller that ignores the result should set it beforehand,
    // as PaintModuleQuads does.
    if (!IsImageModule(module) || !texture || texture->getWidth() <= 0 ||
        texture->getHeight() <= 0)
        return false;
    const SModule& m = m_modules[size_t(module)];
    float left = float(m.x), right = float(m.x1), top = float(m.y), bottom = float(m.y1);
    if (flags & FLAG_FLIP_X)
        std::swap(left, right);
    if (flags & FLAG_FLIP_Y)
        std::swap(top, bottom);
    const float W = float(texture->getWidth()), H = float(texture->getHeight());
    // Pixels become fractions of the texture: on a 256 x 128 texture, the area from (64, 32) to
    // (128, 64) gives 0.25, 0.25, 0.5, 0.5.
    out = RectF(left / W, top / H, right / W, bottom / H);
    return true;
}

bool CSprite::GetModuleUV(int module, RectF& out, int flags, int image) const
{
    if (!ValidModule(module))
        return false;
    // Picks the slot as PaintModule does, then leaves the texture check to the other overload.
    const int slot = int8_t(image) == -1 ? m_modules[size_t(module)].image : int(uint8_t(image));
    if (slot >= int(m_images.size()))
        return false;
    return GetModuleUV(module, out, flags, m_images[size_t(slot)]);
}

bool CSprite::GetFModuleData(int index, RectF& position, RectF& uv, int flags) const
{
    // A font's frame 0 counts its glyphs in one byte, while the Asian character tables hold
    // up to 2439 glyphs: the glyph index is not limited by that count, only by the frame
    // modules the file holds (as when fonts paint on screen or into quads).
    if (!ValidFrame(0) || index < 0)
        return false;
    const int g = m_frames[0].first + index;
    if (!ValidFModule(g) || !ValidFModule(index))
        return false;
    const int t = m_fmodules[size_t(index)].target;
    // A glyph must be a single module; an entry that nests a frame has no one area in a texture.
    if (!ValidModule(t) || (m_fmodules[size_t(index)].flags & FLAG_HYPER_FRAME))
        return false;
    float ox = float(GetFModuleOffsetX(g)) * m_scale;
    float oy = float(GetFModuleOffsetY(g)) * m_scale;
    const float w = float(GetModuleWidth(t)) * m_scale;
    const float h = float(GetModuleHeight(t)) * m_scale;
    // Mirrors the glyph about the origin: offset 3 and width 10 cover 3 to 13 unflipped and -13 to
    // -3 flipped.
    if (flags & FLAG_FLIP_X)
        ox = -ox - float(int(w));
    if (flags & FLAG_FLIP_Y)
        oy = -oy - float(int(h));
    position = RectF(ox, oy, ox + w, oy + h);
    // The result is not checked: a glyph without a texture still has a valid position, and uv then
    // keeps what the caller put in it.
    GetModuleUV(t, uv, flags, -1);
    return true;
}

int CSprite::GetFirstModule(int frame) const
{
    const int g = FModuleIndex(frame, 0);
    return g < 0 ? -1 : m_fmodules[size_t(g)].target;
}

CSprite::TexturePtr CSprite::GetTextureOfModule(int module) const
{
    if (!ValidModule(module))
        return TexturePtr();
    const size_t slot = m_modules[size_t(module)].image;
    return slot < m_images.size() ? m_images[slot] : TexturePtr();
}

int CSprite::GetAnimDuration(int anim) const
{
    int total = 0;
    // An invalid animation has a count of 0 and so a duration of 0.
    for (int i = 0; i < GetAnimFrameCount(anim); ++i)
        total += GetAFrameDuration(anim, i);
    return total;
}

void CSprite::SetClip(int x, int y, int w, int h, bool raw)
{
    // Raw values are device pixels already. Otherwise the whole part of the factor is used, like
    // for positions in PaintModule: x 10, y 20, width 100 and height 50 at factor 2 clip to (20,
    // 40) to (220, 140).
    const int k = raw ? 1 : int(GetDeviceScaleFactor());
    s_clipRect = rect<int>(x * k, y * k, (x + w) * k, (y + h) * k);
}

void CSprite::ResetClip()
{
    const float s = GetDeviceScaleFactor();
    // The full factor is used here, not its whole part, so the clip covers the entire screen at
    // fractional factors too.
    s_clipRect = rect<int>(0, 0, int(float(g_ScreenW) * s), int(float(g_ScreenH) * s));
}

void CSprite::DrawRectangle(SColor colour, const rect<int>& area)
{
    // The device factor applies here even when m_bPositionScale is off.
    const float s = GetDeviceScaleFactor();
    const rect<int> scaled(int(float(area.UpperLeftCorner.X) * s),
                           int(float(area.UpperLeftCorner.Y) * s),
                           int(float(area.LowerRightCorner.X) * s),
                           int(float(area.LowerRightCorner.Y) * s));
    const SColor colours[4] = {colour, colour, colour, colour};
    // An empty texture selects plain colour; otherwise the one set by the last painted module
    // would still be in use. The null clip below means the fill is not limited by s_clipRect.
    Output().set2DTexture(TexturePtr(), false);
    Output().draw2DRectangle(scaled, rect<int>(0, 0, 0, 0), colours, nullptr);
}

void CSprite::DrawImage(const TexturePtr& texture, const rect<int>& destination,
                        const rect<int>& source)
{
    if (!texture)
        return;
    const SColor white(255, 255, 255, 255);
    const SColor colours[4] = {white, white, white, white};
    Output().set2DTexture(texture, true);
    // The destination is used as given, without scaling, but the shared clip rectangle still
    // applies.
    Output().draw2DRectangle(destination, source, colours, &s_clipRect);
}

std::vector<CSprite::TexturePtr> CSprite::DetachImages()
{
    std::vector<TexturePtr> images;
    // After the swap the destructor finds no textures to remove, so the caller decides how long
    // they stay registered. The tables remain, and PaintModule draws nothing because no slot is
    // left.
    images.swap(m_images);
    return images;
}
