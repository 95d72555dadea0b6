/*
 * Keeps four vertices inside the node and turns them into a camera-facing quad at draw time. The
 * constructor fills texture coordinates and colours once and, when it gets a driver, wraps the
 * array in vertex streams. The setters change only size, colours or material; positions and
 * normals wait for render, which derives them from the active camera. Registration queues the node
 * with a non-null marker, and render needs both that marker and the streams before it draws.
 */
#include "engine/scene/CBillboardSceneNode.h"

#include "engine/io/IAttributes.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IVideoDriver.h"

namespace vantry {
namespace scene {

namespace {

// Works on a by-value copy, so a temporary or a const vector can be normalised inside a larger
// expression.
core::vector3df normalised(core::vector3df v)
{
    v.normalize();
    return v;
}

} // namespace

CBillboardSceneNode::CBillboardSceneNode(video::IVideoDriver* driver, s32 id,
                                         const core::vector3df& position,
                                         const core::dimension2d<f32>& size,
                                         video::SColor colourTop, video::SColor colourBottom)
    : IBillboardSceneNode(id, position, core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1)),
      Size(1.0f, 1.0f), BBox(), Material(), Vertices(), VertexStreams()
{
    // The corners start at zero because their real positions depend on a camera, which render
    // looks up later.
    for (SVertex& v : Vertices) {
        v.Pos.set(0, 0, 0);
        v.U = v.V = 0.0f;
        v.Normal.set(0, 0, 0);
        v.Color = colourBottom;
    }
    setSize(size);
    // Without a driver there are no streams: the node still keeps size and colours, and render
    // stops before drawing.
    if (driver) {
        VertexStreams = video::CVertexStreams::allocate(u8(1), video::EVAM_NORMAL | video::EVAM_COLOR0);
        intrusive_ptr<video::IBuffer> buffer = driver->createBuffer(
            video::EBT_VERTEX, video::EBU_CLIENT_ONLY, sizeof(Vertices), Vertices, false);
        VertexStreams->setupStreams(buffer, 0xFFFFFFFFu);
        VertexStreams->setVertexCount(4);
    }
    // Corner order is shared with setColor and render: 0 and 2 are the bottom pair, 1 and 3 the
    // top pair, so V is 1 at the bottom and 0 at the top. Changing the order here means changing
    // it in all three.
    const f32 uv[4][2] = {{1, 1}, {1, 0}, {0, 1}, {0, 0}};
    for (u32 i = 0; i < 4; ++i) {
        Vertices[i].U = uv[i][0];
        Vertices[i].V = uv[i][1];
    }
    setColor(colourTop, colourBottom);
}

CBillboardSceneNode::~CBillboardSceneNode()
{
    // The streams go first, while the vertex array that their buffer lies over is still alive.
    VertexStreams.reset();
    Material.reset();
}

// A size of 4 by 2 gives a half-extent of (4 + 2) / 6 = 1. A size of 0 by 0 is stored as 1 by 1
// while its box shrinks to a point.
void CBillboardSceneNode::setSize(const core::dimension2d<f32>& size)
{
    // The box follows the size as passed (its zeros included), read before it is stored.
    const f32 e = (size.Width + size.Height) / 6.0f;
    Size = size;
    if (Size.Width == 0.0f)
        Size.Width = 1.0f;
    if (Size.Height == 0.0f)
        Size.Height = 1.0f;
    BBox = core::aabbox3df(core::vector3df(-e, -e, -e), core::vector3df(e, e, e));
}

void CBillboardSceneNode::setColor(video::SColor colour)
{
    for (SVertex& v : Vertices)
        v.Color = colour;
}

void CBillboardSceneNode::setColor(video::SColor top, video::SColor bottom)
{
    Vertices[0].Color = bottom;
    Vertices[1].Color = top;
    Vertices[2].Color = bottom;
    Vertices[3].Color = top;
}

// Two corners are enough, since both setColor forms give corner 2 the shade of corner 0 and corner
// 3 that of corner 1.
void CBillboardSceneNode::getColor(video::SColor& top, video::SColor& bottom) const
{
    top = Vertices[1].Color;
    bottom = Vertices[0].Color;
}

void CBillboardSceneNode::setMaterial(const intrusive_ptr<video::CMaterial>& material)
{
    Material = material;
}

// The index is ignored because the node reports a single material; the result is null until one is
// set.
intrusive_ptr<video::CMaterial> CBillboardSceneNode::getMaterial(unsigned int) const
{
    return Material;
}

bool CBillboardSceneNode::onRegisterSceneNode()
{
    // The value 1 is a flag, not an address: render compares its argument with null and does not
    // dereference it.
    if (SceneManager)
        SceneManager->registerNodeForRendering(this, Material, reinterpret_cast<void*>(1),
                                               ESNRP_AUTOMATIC, nullptr, ESNRP_NODE_LAYER);
    return true;
}

void CBillboardSceneNode::render(void* renderData)
{
    ICameraSceneNode* camera = SceneManager ? SceneManager->getActiveCamera() : nullptr;
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!camera || !driver)
        return;
    // Of the node's absolute transform only the position is used, so scaling the node does not
    // change the quad; setSize does.
    const core::vector3df pos = getAbsolutePosition();
    const core::vector3df eye = camera->getAbsolutePosition();
    const core::vector3df view = normalised(camera->getTarget() - eye);
    const core::vector3df& up = camera->getUpVector();
    core::vector3df h = view.crossProduct(up);
    // Looking straight along the up vector makes the cross product zero, which has no direction to
    // normalise. With up (0, 1, 0) the replacement is (1, 0, 0).
    if (h.getLength() == 0.0f)
        h.set(up.Y, up.X, up.Z);
    const core::vector3df horizontal = normalised(h) * (Size.Width * 0.5f);
    // This vector points down the screen: view (0, 0, 1) with up (0, 1, 0) gives horizontal (-1,
    // 0, 0) and vertical (0, -1, 0) before scaling. Adding it therefore yields the bottom corners
    // 0 and 2.
    const core::vector3df vertical = normalised(view.crossProduct(horizontal)) * (Size.Height * 0.5f);

    // The node's own rotation turns the corners about the centre.
    const core::quaternion& r = getRotation();
    const core::vector3df q(r.X, r.Y, r.Z);
    const core::vector3df corners[4] = {horizontal + vertical, horizontal - vertical,
                                        -horizontal + vertical, -horizontal - vertical};
    for (u32 i = 0; i < 4; ++i) {
        const core::vector3df u = corners[i].crossProduct(q);
        // Quaternion rotation without building a matrix; it assumes a unit quaternion. With q =
        // (0, 0, 0.707) and W = 0.707, corner (1, 0, 0) gives u = (0, -0.707, 0) and ends at (0,
        // -1, 0).
        const core::vector3df turned = corners[i] + u * (2.0f * r.W) + u.crossProduct(q) * 2.0f;
        Vertices[i].Pos = pos + turned;
        Vertices[i].Normal = -view;
    }
    if (!renderData || !VertexStreams)
        return;
    // The corners already hold world positions, so the world transform must not move them again.
    driver->setTransform(video::ETS_WORLD, core::CMatrix4<f32>());
    driver->setMaterial(Material, Material ? Material->getTechnique() : u8(0xFF), nullptr);
    const video::CPrimitiveStream strip(nullptr, video::EPT_TRIANGLE_STRIP, 0, 4, 0, 4,
                                        video::EIT_NONE);
    driver->draw(VertexStreams, strip, nullptr, nullptr);
}

void CBillboardSceneNode::serializeAttributes(io::IAttributes* out,
                                              io::SAttributeReadWriteOptions* options) const
{
    ISceneNode::serializeAttributes(out, options);
    out->addFloat("Width", Size.Width, false);
    out->addFloat("Height", Size.Height, false);
    out->addColor("Shade_Top", Vertices[1].Color, false);
    out->addColor("Shade_Down", Vertices[0].Color, false);
}

void CBillboardSceneNode::deserializeAttributes(io::IAttributes* in,
                                                io::SAttributeReadWriteOptions* options)
{
    ISceneNode::deserializeAttributes(in, options);
    // All four corners take the read shades, as setColor(top, bottom) gives them.
    setColor(in->getColor("Shade_Top"), in->getColor("Shade_Down"));
    // The box follows the corrected size here.
    core::dimension2d<f32> size(in->getFloat("Width"), in->getFloat("Height"));
    if (size.Width == 0.0f)
        size.Width = 1.0f;
    if (size.Height == 0.0f)
        size.Height = 1.0f;
    setSize(size);
}

ISceneNode* CBillboardSceneNode::clone()
{
    const video::SColor white(255, 255, 255, 255);
    // Size has already had its zeros replaced, so a node set to 0 by 0 yields a copy built as 1 by
    // 1, with a box of half-extent 1/3.
    CBillboardSceneNode* copy = new CBillboardSceneNode(
        SceneManager ? SceneManager->getVideoDriver() : nullptr, ID, getPosition(), Size, white,
        white);
    copy->cloneMembers(this);
    copy->Material = Material;
    return copy;
}

} // namespace scene
} // namespace vantry
