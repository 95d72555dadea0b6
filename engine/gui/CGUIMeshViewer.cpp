#include "engine/gui/CGUIMeshViewer.h"

#include "engine/core/os.h"
#include "engine/gui/IGUIEnvironment.h"
#include "engine/gui/IGUISkin.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/video/IRenderTarget.h"
#include "engine/video/IVideoDriver.h"

#include <algorithm>

namespace vantry {
namespace gui {

CGUIMeshViewer::CGUIMeshViewer(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                               const core::rect<int>& rectangle)
    : IGUIMeshViewer(environment, parent, id, rectangle)
{
}

bool CGUIMeshViewer::onEvent(const SEvent& event)
{
    return Parent ? Parent->onEvent(event) : false;
}

void CGUIMeshViewer::draw()
{
    IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
    if (!IsVisible || !skin)
        return;
    video::IVideoDriver* driver = Environment->getVideoDriver();
    const core::rect<int>& a = AbsoluteRect;
    const core::rect<int>& c = AbsoluteClippingRect;
    core::rect<int> viewport(a.UpperLeftCorner.X + 1, a.UpperLeftCorner.Y + 1,
                             a.LowerRightCorner.X - 1, a.LowerRightCorner.Y - 1);
    viewport.LowerRightCorner.X = std::min(viewport.LowerRightCorner.X, c.LowerRightCorner.X);
    viewport.LowerRightCorner.Y = std::min(viewport.LowerRightCorner.Y, c.LowerRightCorner.Y);
    viewport.UpperLeftCorner.X = std::max(viewport.UpperLeftCorner.X, c.UpperLeftCorner.X);
    viewport.UpperLeftCorner.Y = std::max(viewport.UpperLeftCorner.Y, c.UpperLeftCorner.Y);
    viewport.UpperLeftCorner.Y = std::min(viewport.UpperLeftCorner.Y, viewport.LowerRightCorner.Y);
    viewport.UpperLeftCorner.X = std::min(viewport.UpperLeftCorner.X, viewport.LowerRightCorner.X);

    const video::SColor shadow = skin->getColor(EGDC_3D_SHADOW);
    const video::SColor light = skin->getColor(EGDC_3D_HIGH_LIGHT);
    const s32 L = a.UpperLeftCorner.X, T = a.UpperLeftCorner.Y;
    const s32 R = a.LowerRightCorner.X, B = a.LowerRightCorner.Y;
    skin->draw2DRectangle(this, shadow, core::rect<int>(L, T, R, T + 1), &c);
    skin->draw2DRectangle(this, shadow, core::rect<int>(L, T, L + 1, B), &c);
    skin->draw2DRectangle(this, light, core::rect<int>(R - 1, T, R, B), &c);
    skin->draw2DRectangle(this, light, core::rect<int>(L, B - 1, R, B), &c);

    if (Mesh && driver && driver->getCurrentRenderTarget())
        drawMesh(driver, viewport);
    if (IsVisible)
        IGUIElement::draw();
}

void CGUIMeshViewer::drawMesh(video::IVideoDriver* driver, const core::rect<int>& viewport)
{
    const intrusive_ptr<video::IRenderTarget> target = driver->getCurrentRenderTarget();
    const core::rect<int> saved = target->getViewport();
    target->setViewport(viewport);
    driver->setTransform(video::ETS_WORLD, core::CMatrix4<float>());
    driver->setMaterial(Material, Material ? Material->getTechnique() : u8(255), nullptr);
    const u32 frames = Mesh->getFrameCount();
    const s32 frame = frames == 0 ? 0 : s32((os::Timer::getTime() / 20) % frames);
    if (const intrusive_ptr<scene::IMesh> m = Mesh->getMesh(frame, 255, -1, -1)) {
        for (u32 i = 0; i < m->getMeshBufferCount(); ++i) {
            const intrusive_ptr<scene::CMeshBuffer> b = m->getMeshBuffer(i);
            if (b)
                driver->draw(b->getVertexStreams(), b->getPrimitiveStream(), b->getBindingSlot(),
                             intrusive_ptr<const scene::CMeshBuffer>(b.get()));
        }
    }
    target->setViewport(saved);
}

} // namespace gui
} // namespace vantry
