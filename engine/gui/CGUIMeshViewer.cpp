#include "engine/gui/CGUIMeshViewer.h"

#include "engine/core/os.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/gui/IGUIEnvironment.h"
#include "engine/gui/IGUISkin.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/video/IRenderTarget.h"
#include "engine/video/IVideoDriver.h"

#include <algorithm>
#include <cmath>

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

// The GUI draws in the 2D pass, where the driver holds a pixel projection of the screen: a
// mesh drawn under it would be a speck at the viewport's corner. The viewer therefore frames
// the mesh's box itself: a camera on a fixed diagonal above and in front of the box's centre,
// far enough that the box's bounding sphere fits the narrower field of the viewport.
SMeshViewerCamera CGUIMeshViewer::frameBox(const core::aabbox3d<f32>& box,
                                           const core::rect<int>& viewport)
{
    const f32 FieldOfView = 0.7853982f; // vertical, 45 degrees
    const core::vector3df centre = box.getCenter();
    f32 radius = box.getExtent().getLength() / 2.f;
    if (!(radius > 0.f) || !std::isfinite(radius))
        radius = 1.f; // an empty or broken box still gets a usable camera
    const s32 w = viewport.getWidth(), h = viewport.getHeight();
    const f32 aspect = w > 0 && h > 0 ? f32(w) / f32(h) : 1.f;
    // The narrower of the two half-angles decides the distance.
    f32 half = FieldOfView / 2.f;
    if (aspect < 1.f)
        half = std::atan(std::tan(half) * aspect);
    const f32 distance = radius / std::sin(half);
    core::vector3df direction(0.8f, 0.7f, -1.f);
    direction.normalize();
    SMeshViewerCamera camera;
    camera.View = core::buildCameraLookAtMatrix(centre + direction * distance, centre,
                                                core::vector3df(0.f, 1.f, 0.f));
    camera.Projection = core::buildProjectionMatrixPerspectiveFov(
        FieldOfView, aspect, (distance - radius) * 0.5f, distance + radius * 2.f);
    return camera;
}

void CGUIMeshViewer::drawMesh(video::IVideoDriver* driver, const core::rect<int>& viewport)
{
    // What the driver held is given back after the mesh: the transforms of the pass the GUI
    // draws in, and the render target's viewport.
    const core::CMatrix4<float> view = driver->getTransform(video::ETS_VIEW);
    const core::CMatrix4<float> world = driver->getTransform(video::ETS_WORLD);
    const core::CMatrix4<float> projection = driver->getTransform(video::ETS_PROJECTION);
    const intrusive_ptr<video::IRenderTarget> target = driver->getCurrentRenderTarget();
    const core::rect<int> saved = target->getViewport();
    target->setViewport(viewport);
    const SMeshViewerCamera camera = frameBox(Mesh->getBoundingBox(), viewport);
    driver->setTransform(video::ETS_VIEW, camera.View);
    driver->setTransform(video::ETS_PROJECTION, camera.Projection);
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
    driver->setTransform(video::ETS_VIEW, view);
    driver->setTransform(video::ETS_WORLD, world);
    driver->setTransform(video::ETS_PROJECTION, projection);
}

} // namespace gui
} // namespace vantry
