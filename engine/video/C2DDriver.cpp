/*
 * Draws 2D shapes by choosing a material and then passing the geometry to the video driver.
 * Textured and filled draws go through set2DTexture, which gets its material from get2DMaterial,
 * and that runs init on first use, so callers need no set-up call. The two textured materials are
 * shared by all image draws and keep the last texture they were given until it is replaced or
 * freeTextures clears it. Lines and polygons set no material. The static forms find the 2D driver
 * through of and then run the matching member, except for two that go straight to the video
 * driver.
 */
#include "engine/video/C2DDriver.h"

#include "engine/core/IDevice.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/ITexture.h"
#include "engine/video/IVideoDriver.h"

#include <cmath>
#include <cstdlib>

namespace vantry {
namespace video {

// Out of line: the material handles need CMaterial complete, which users of the header
// need not include.
C2DDriver::C2DDriver(IVideoDriver* driver) : Driver(driver) {}

// Lets the handles go in the order init filled them; plain member destruction would run the other
// way round. Driver is a bare pointer and is not released here.
C2DDriver::~C2DDriver()
{
    Untextured.reset();
    AlphaTextured.reset();
    Textured.reset();
}

void C2DDriver::init()
{
    // The flag is set before the materials are made, so creation is tried once: a material that
    // comes back null stays null on later calls.
    if (Initialised)
        return;
    Initialised = 1;
    CMaterialRendererManager* m = Driver->getMaterialRendererManager();
    Untextured = m->createMaterialInstance(EMT_UNLIT_NON_TEXTURED_BLEND_NO_DEPTH);
    AlphaTextured = m->createMaterialInstance(EMT_UNLIT_TEXTURED_BLEND_TEXTURE_ALPHA_NO_CULLING_NO_DEPTH);
    Textured = m->createMaterialInstance(EMT_UNLIT_TEXTURED_BLEND_NO_DEPTH);
    // The parameter ids are looked up once here, so a draw can set its texture by id. Each id
    // comes from its own material's renderer, so the two are not interchangeable. Without a
    // renderer the id keeps its initial 0xFFFF.
    if (AlphaTextured && AlphaTextured->getMaterialRenderer())
        AlphaTexturedParameter =
            AlphaTextured->getMaterialRenderer()->getParameterID(ESPT_TEXTURE, 0);
    if (Textured && Textured->getMaterialRenderer())
        TexturedParameter = Textured->getMaterialRenderer()->getParameterID(ESPT_TEXTURE, 0);
}

// Returns a reference to a member handle, not a fresh material. A later call with another texture
// and the same useAlpha changes the material an earlier caller still holds. Without a texture,
// useAlpha has no effect.
const intrusive_ptr<CMaterial>& C2DDriver::get2DMaterial(const intrusive_ptr<ITexture>& texture,
                                                         bool useAlpha)
{
    init();
    if (!texture)
        return Untextured;
    const intrusive_ptr<CMaterial>& m = useAlpha ? AlphaTextured : Textured;
    if (m)
        m->setParameter(useAlpha ? AlphaTexturedParameter : TexturedParameter, 0, texture);
    return m;
}

const intrusive_ptr<CMaterial>& C2DDriver::set2DTexture(const intrusive_ptr<ITexture>& texture,
                                                        bool useAlpha)
{
    const intrusive_ptr<CMaterial>& m = get2DMaterial(texture, useAlpha);
    // A null material has no technique to ask for, so 255 is passed along with it.
    Driver->setMaterial(m, m ? m->getTechnique() : u8(255), nullptr);
    return m;
}

void C2DDriver::freeTextures()
{
    // The flush comes first because pending draws may still need the textures that are cleared
    // below.
    Driver->flush();
    // Only the texture parameters are emptied. The materials and their ids stay, so the next
    // get2DMaterial call can fill them again without another init. Before init both handles are
    // null and only the flush happens.
    const intrusive_ptr<ITexture> none;
    if (Textured)
        Textured->setParameter(TexturedParameter, 0, none);
    if (AlphaTextured)
        AlphaTextured->setParameter(AlphaTexturedParameter, 0, none);
}

void C2DDriver::draw2DLine(const core::position2d<int>& p0, const core::position2d<int>& p1,
                           SColor color)
{
    Driver->draw2DLine(p0, p1, color);
}

void C2DDriver::draw2DRectangle(const core::rect<int>& destination, const core::rect<int>& source,
                                const SColor* colors, const core::rect<int>* clip)
{
    Driver->draw2DRectangle(destination, source, colors, clip);
}

// The colours arrive column by column while the driver goes round the edge, so the last two change
// places: c2, meant for (x1, y0), lands at index 3, and c3 at index 2.
void C2DDriver::draw2DRectangle(const core::rect<int>& destination, SColor c0, SColor c1,
                                SColor c2, SColor c3, const core::rect<int>* clip)
{
    set2DTexture(nullptr, false);
    // The driver's corner order is (x0, y0), (x0, y1), (x1, y1), (x1, y0).
    const SColor colors[4] = {c0, c1, c3, c2};
    // The source rectangle is empty because the untextured material samples nothing.
    Driver->draw2DRectangle(destination, core::rect<int>(0, 0, 0, 0), colors, clip);
}

void C2DDriver::draw2DRectangle(SColor color, const core::rect<int>& destination,
                                const core::rect<int>* clip)
{
    set2DTexture(nullptr, false);
    const SColor colors[4] = {color, color, color, color};
    Driver->draw2DRectangle(destination, core::rect<int>(0, 0, 0, 0), colors, clip);
}

// The colours reach the driver as given, so they must be in its round-the-edge order, not the c0
// to c3 order of draw2DRectangle. A null texture gives a plain rectangle in these colours.
void C2DDriver::draw2DImage(const intrusive_ptr<ITexture>& texture,
                            const core::rect<int>& destination, const core::rect<int>& source,
                            const core::rect<int>* clip, const SColor* colors, bool useAlpha)
{
    set2DTexture(texture, useAlpha);
    const SColor white(255, 255, 255, 255);
    const SColor whites[4] = {white, white, white, white};
    Driver->draw2DRectangle(destination, source, colors ? colors : whites, clip);
}

void C2DDriver::draw2DImage(const intrusive_ptr<ITexture>& texture,
                            const core::position2d<int>& position, const core::rect<int>& source,
                            const core::rect<int>* clip, SColor color, bool useAlpha)
{
    // The destination takes its size from the source, unscaled. The absolute value keeps it
    // positive when the source runs backwards: from x 64 to x 32 the width is -32, and the
    // destination is still 32 wide.
    const core::rect<int> destination(position.X, position.Y,
                                      position.X + std::abs(source.getWidth()),
                                      position.Y + std::abs(source.getHeight()));
    const SColor colors[4] = {color, color, color, color};
    draw2DImage(texture, destination, source, clip, colors, useAlpha);
}

// Draws a row of pieces, using its own copy of position as the pen. With widths 10 and 12, spacing
// 2 and a start at x 100, the pieces go to 100 and 112 and the pen ends at 126. A skipped index
// does not move the pen.
void C2DDriver::draw2DImage(const intrusive_ptr<ITexture>& texture, core::position2d<int> position,
                            const std::vector<core::rect<int>>& sources,
                            const std::vector<int>& indices, int spacing,
                            const core::rect<int>* clip, SColor color, bool useAlpha)
{
    for (int index : indices) {
        // An index from outside the list is skipped rather than read past it.
        if (index < 0 || std::size_t(index) >= sources.size())
            continue;
        const core::rect<int>& source = sources[std::size_t(index)];
        draw2DImage(texture, position, source, clip, color, useAlpha);
        position.X += source.getWidth() + spacing;
    }
}

void C2DDriver::draw2DImage(const intrusive_ptr<ITexture>& texture,
                            const core::position2d<int>& position)
{
    // The source rectangle is read from the texture's size, so a null texture has to stop here;
    // the other image overloads accept one.
    if (!texture)
        return;
    draw2DImage(texture, position, core::rect<int>(0, 0, texture->getWidth(), texture->getHeight()),
                nullptr, SColor(255, 255, 255, 255), false);
}

// Draws the outline only, as count separate lines: count - 1 in the loop and one to close it. A
// count of zero or less gives a single zero-length line at the origin.
void C2DDriver::draw2DPolygon(core::position2d<int> center, float radius, SColor color, int count)
{
    if (count <= 0) {
        draw2DLine(core::position2d<int>(0, 0), core::position2d<int>(0, 0), color);
        return;
    }
    core::position2d<int> first(0, 0), previous(0, 0);
    for (int i = 0; i < count; ++i) {
        // The angle starts at 0 and stops one step short of a full turn. Sine goes to x and cosine
        // to y, so the first corner is at center.Y + radius. With center (100, 100), radius 50 and
        // count 4 the corners are (100, 150), (150, 100), (100, 50) and (50, 100).
        const float a = float(i) / float(count) * 6.2831855f;
        const core::position2d<int> v(center.X + int(radius * std::sin(a)),
                                      center.Y + int(radius * std::cos(a)));
        // The first corner has no predecessor, so it is only remembered, for the closing line
        // after the loop.
        if (i == 0)
            first = v;
        else
            draw2DLine(v, previous, color);
        previous = v;
    }
    draw2DLine(previous, first, color);
}

// The result is a bare pointer to the device's object; callers here use it at once and do not keep
// it.
C2DDriver* C2DDriver::of(IVideoDriver* driver)
{
    return driver && driver->getDevice() ? driver->getDevice()->get2DDriver() : nullptr;
}

// Needs no material, so it skips of and also works for a driver without a device.
void C2DDriver::draw2DLine(IVideoDriver* driver, const core::position2d<int>& p0,
                           const core::position2d<int>& p1, SColor color)
{
    if (driver)
        driver->draw2DLine(p0, p1, color);
}

void C2DDriver::draw2DRectangle(IVideoDriver* driver, const core::rect<int>& destination,
                                const core::rect<int>& source, const SColor* colors,
                                const core::rect<int>* clip)
{
    if (driver)
        driver->draw2DRectangle(destination, source, colors, clip);
}

// Unlike the overload above, this one needs the untextured material, so it has to go through of.
void C2DDriver::draw2DRectangle(IVideoDriver* driver, SColor color,
                                const core::rect<int>& destination, const core::rect<int>* clip)
{
    if (C2DDriver* d = of(driver))
        d->draw2DRectangle(color, destination, clip);
}

void C2DDriver::draw2DImage(IVideoDriver* driver, const intrusive_ptr<ITexture>& texture,
                            const core::position2d<int>& position)
{
    if (C2DDriver* d = of(driver))
        d->draw2DImage(texture, position);
}

// Makes the materials ahead of time; otherwise the first draw that needs one does it.
void C2DDriver::init(IVideoDriver* driver)
{
    if (C2DDriver* d = of(driver))
        d->init();
}

const intrusive_ptr<CMaterial>& C2DDriver::get2DMaterial(IVideoDriver* driver,
                                                         const intrusive_ptr<ITexture>& texture,
                                                         bool useAlpha)
{
    // The function returns a reference, so the null handle must outlive the call; a local one
    // would dangle.
    static const intrusive_ptr<CMaterial> none;
    C2DDriver* d = of(driver);
    return d ? d->get2DMaterial(texture, useAlpha) : none;
}

const intrusive_ptr<CMaterial>& C2DDriver::set2DTexture(IVideoDriver* driver,
                                                        const intrusive_ptr<ITexture>& texture,
                                                        bool useAlpha)
{
    static const intrusive_ptr<CMaterial> none;
    C2DDriver* d = of(driver);
    return d ? d->set2DTexture(texture, useAlpha) : none;
}

// Without a 2D driver the flush is skipped too.
void C2DDriver::freeTextures(IVideoDriver* driver)
{
    if (C2DDriver* d = of(driver))
        d->freeTextures();
}

void C2DDriver::draw2DRectangle(IVideoDriver* driver, const core::rect<int>& destination,
                                SColor c0, SColor c1, SColor c2, SColor c3,
                                const core::rect<int>* clip)
{
    if (C2DDriver* d = of(driver))
        d->draw2DRectangle(destination, c0, c1, c2, c3, clip);
}

void C2DDriver::draw2DImage(IVideoDriver* driver, const intrusive_ptr<ITexture>& texture,
                            const core::rect<int>& destination, const core::rect<int>& source,
                            const core::rect<int>* clip, const SColor* colors, bool useAlpha)
{
    if (C2DDriver* d = of(driver))
        d->draw2DImage(texture, destination, source, clip, colors, useAlpha);
}

void C2DDriver::draw2DImage(IVideoDriver* driver, const intrusive_ptr<ITexture>& texture,
                            const core::position2d<int>& position, const core::rect<int>& source,
                            const core::rect<int>* clip, SColor color, bool useAlpha)
{
    if (C2DDriver* d = of(driver))
        d->draw2DImage(texture, position, source, clip, color, useAlpha);
}

// The pen moves in the member's own copy of position, so the caller does not learn where the row
// ended.
void C2DDriver::draw2DImage(IVideoDriver* driver, const intrusive_ptr<ITexture>& texture,
                            core::position2d<int> position,
                            const std::vector<core::rect<int>>& sources,
                            const std::vector<int>& indices, int spacing,
                            const core::rect<int>* clip, SColor color, bool useAlpha)
{
    if (C2DDriver* d = of(driver))
        d->draw2DImage(texture, position, sources, indices, spacing, clip, color, useAlpha);
}

void C2DDriver::draw2DPolygon(IVideoDriver* driver, core::position2d<int> center, float radius,
                              SColor color, int count)
{
    if (C2DDriver* d = of(driver))
        d->draw2DPolygon(center, radius, color, count);
}

} // namespace video
} // namespace vantry
