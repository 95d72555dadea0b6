// C2DDriver: screen-space images, rectangles, lines and regular polygons on top of any video
// driver. It owns three built-in material instances (untextured, textured, textured with
// texture alpha), puts the draw's texture into the chosen one, makes it current through the
// driver's setMaterial and hands the geometry to the driver's 2D operations. The device owns one
// instance for its driver; the static forms reach it through the driver's device. Sprites, the
// GUI, the sky box and the game's screens draw through it. Counted (starts at 1); main thread.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/core/position2d.h"
#include "engine/core/rect.h"
#include "engine/video/SColor.h"

#include <vector>

namespace vantry {
namespace video {

class CMaterial;
class ITexture;
class IVideoDriver;

class C2DDriver : public IReferenceCounted
{
public:
    explicit C2DDriver(IVideoDriver* driver);
    ~C2DDriver() override;
    C2DDriver(const C2DDriver&) = delete;
    C2DDriver& operator=(const C2DDriver&) = delete;

    // Makes the three materials, once.
    void init();
    bool isInitialised() const { return Initialised != 0; }

    // No texture: the untextured material; else the (alpha-)textured one holding the texture.
    const intrusive_ptr<CMaterial>& get2DMaterial(const intrusive_ptr<ITexture>& texture,
                                                  bool useAlpha);
    // get2DMaterial, made current on the driver; returns it.
    const intrusive_ptr<CMaterial>& set2DTexture(const intrusive_ptr<ITexture>& texture,
                                                 bool useAlpha);
    // Draws what is pending, then lets go of the textures the materials hold.
    void freeTextures();

    void draw2DLine(const core::position2d<int>& p0, const core::position2d<int>& p1, SColor color);
    // The driver's rectangle, unchanged (the current material stays).
    void draw2DRectangle(const core::rect<int>& destination, const core::rect<int>& source,
                         const SColor* colors, const core::rect<int>* clip);
    // Untextured; c0 at (x0, y0), c1 at (x0, y1), c2 at (x1, y0), c3 at (x1, y1).
    void draw2DRectangle(const core::rect<int>& destination, SColor c0, SColor c1, SColor c2,
                         SColor c3, const core::rect<int>* clip);
    void draw2DRectangle(SColor color, const core::rect<int>& destination,
                         const core::rect<int>* clip);
    // colors null: opaque white.
    void draw2DImage(const intrusive_ptr<ITexture>& texture, const core::rect<int>& destination,
                     const core::rect<int>& source, const core::rect<int>* clip,
                     const SColor* colors, bool useAlpha);
    void draw2DImage(const intrusive_ptr<ITexture>& texture, const core::position2d<int>& position,
                     const core::rect<int>& source, const core::rect<int>* clip, SColor color,
                     bool useAlpha);
    void draw2DImage(const intrusive_ptr<ITexture>& texture, core::position2d<int> position,
                     const std::vector<core::rect<int>>& sources, const std::vector<int>& indices,
                     int spacing, const core::rect<int>* clip, SColor color, bool useAlpha);
    void draw2DImage(const intrusive_ptr<ITexture>& texture, const core::position2d<int>& position);
    void draw2DPolygon(core::position2d<int> center, float radius, SColor color, int count);

    // Static twins: line and four-argument rectangle go to the driver, the others to the
    // device's 2D driver (nothing when the driver has no device or the device none).
    static void draw2DLine(IVideoDriver* driver, const core::position2d<int>& p0,
                           const core::position2d<int>& p1, SColor color);
    static void draw2DRectangle(IVideoDriver* driver, const core::rect<int>& destination,
                                const core::rect<int>& source, const SColor* colors,
                                const core::rect<int>* clip);
    static void draw2DRectangle(IVideoDriver* driver, SColor color,
                                const core::rect<int>& destination, const core::rect<int>* clip);
    static void draw2DImage(IVideoDriver* driver, const intrusive_ptr<ITexture>& texture,
                            const core::position2d<int>& position);
    static void init(IVideoDriver* driver);
    // Without a device's 2D driver: a null material.
    static const intrusive_ptr<CMaterial>& get2DMaterial(IVideoDriver* driver,
                                                         const intrusive_ptr<ITexture>& texture,
                                                         bool useAlpha);
    static const intrusive_ptr<CMaterial>& set2DTexture(IVideoDriver* driver,
                                                        const intrusive_ptr<ITexture>& texture,
                                                        bool useAlpha);
    static void freeTextures(IVideoDriver* driver);
    static void draw2DRectangle(IVideoDriver* driver, const core::rect<int>& destination,
                                SColor c0, SColor c1, SColor c2, SColor c3,
                                const core::rect<int>* clip);
    static void draw2DImage(IVideoDriver* driver, const intrusive_ptr<ITexture>& texture,
                            const core::rect<int>& destination, const core::rect<int>& source,
                            const core::rect<int>* clip, const SColor* colors, bool useAlpha);
    static void draw2DImage(IVideoDriver* driver, const intrusive_ptr<ITexture>& texture,
                            const core::position2d<int>& position, const core::rect<int>& source,
                            const core::rect<int>* clip, SColor color, bool useAlpha);
    static void draw2DImage(IVideoDriver* driver, const intrusive_ptr<ITexture>& texture,
                            core::position2d<int> position,
                            const std::vector<core::rect<int>>& sources,
                            const std::vector<int>& indices, int spacing,
                            const core::rect<int>* clip, SColor color, bool useAlpha);
    static void draw2DPolygon(IVideoDriver* driver, core::position2d<int> center, float radius,
                              SColor color, int count);

    const intrusive_ptr<CMaterial>& getUntexturedMaterial() const { return Untextured; }

private:
    static C2DDriver* of(IVideoDriver* driver);

    IVideoDriver* Driver = nullptr;
    intrusive_ptr<CMaterial> Untextured;
    intrusive_ptr<CMaterial> AlphaTextured;
    u16 AlphaTexturedParameter = 0xFFFF;
    intrusive_ptr<CMaterial> Textured;
    u16 TexturedParameter = 0xFFFF;
    u8 Initialised = 0;
};

} // namespace video
} // namespace vantry
