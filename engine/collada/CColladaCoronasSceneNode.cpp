/*
 * Draws a textured quad that faces the screen at the node's projected position and turns as the
 * camera's distance changes. Both constructors set size and colour and prepare the vertex streams.
 * Registration asks the optional occlusion callback first and queues the node only when it is not
 * hidden. Each render then rebuilds the four corners in world space from the driver's current view
 * and projection, so those transforms and the active camera must be set beforehand.
 */
#include "engine/collada/CColladaCoronasSceneNode.h"

#include "engine/core/os.h"
#include "engine/core/quaternion.h"
#include "engine/io/IAttributes.h"
#include "engine/ps/collada/EmitterRecords.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/SceneVectors.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IVideoDriver.h"

#include <cmath>
#include <cstdio>

namespace vantry {
namespace collada {

using core::vector3df;
using scene::normalised;

namespace {

const u32 RecordName = 4, RecordWidth = 8, RecordHeight = 12, RecordSpin = 16, RecordAngle = 20;
const video::SColor White(255, 255, 255, 255);

// The inverse, or the identity for a matrix flagged identity or without an inverse.
core::matrix4 inverseOrIdentity(const core::matrix4& m)
{
    core::matrix4 inverse;
    // A failed inversion yields a fresh identity instead of whatever getInverse left in its
    // output.
    if (m.getIdentityFlag() || !m.getInverse(inverse))
        return core::matrix4();
    return inverse;
}

// Applies b first, then a: with the inverses (vi, pi) it leads from projected space back to the
// world, with (projection, view) from the world forward.
vector3df through(const core::matrix4& a, const core::matrix4& b, vector3df v)
{
    b.transformVect(v);
    a.transformVect(v);
    return v;
}

} // namespace

// The material is not taken from the record, so it stays unset until setMaterial. The size is
// stored as read, without the replacement of zero that setSize makes.
CCoronasSceneNode::CCoronasSceneNode(const CColladaDatabase& db, video::IVideoDriver* driver,
                                     const SCoronas& record, CRootSceneNode* root)
    : scene::ISceneNode(-1, vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1), vector3df(1, 1, 1)),
      collada::IObject(db, db.getFile().str(record.id)), Root(root)
{
    const char* name = db.getFile().str(String{ps::recordWord(&record, RecordName)});
    setName(name ? name : "");
    SpinRate = ps::recordFloat(&record, RecordSpin);
    BaseAngle = ps::recordFloat(&record, RecordAngle);
    Size = core::dimension2d<f32>(ps::recordFloat(&record, RecordWidth),
                                  ps::recordFloat(&record, RecordHeight));
    setColour(White);
    initStreams(driver);
}

CCoronasSceneNode::CCoronasSceneNode(video::IVideoDriver* driver, s32 id, const vector3df& position,
                                     const intrusive_ptr<video::CMaterial>& material,
                                     const core::dimension2d<f32>& size, video::SColor colour)
    : scene::ISceneNode(id, position, core::quaternion(0, 0, 0, 1), vector3df(1, 1, 1)),
      Size(size), Material(material)
{
    setColour(colour);
    initStreams(driver);
}

CCoronasSceneNode::~CCoronasSceneNode()
{
    Streams.reset();
    Material.reset();
}

void CCoronasSceneNode::initStreams(video::IVideoDriver* driver)
{
    // The order must match the corners in render: U is 1 on the +hx side and V is 1 on the -hy
    // side, so corner 0 (+hx, -hy) gets (1, 1).
    const f32 uv[4][2] = {{1, 1}, {1, 0}, {0, 1}, {0, 0}};
    for (u32 i = 0; i < 4; ++i) {
        Vertices[i].U = uv[i][0];
        Vertices[i].V = uv[i][1];
    }
    // Without a driver Streams stays null, and render returns before drawing.
    if (!driver)
        return;
    Streams = video::CVertexStreams::allocate(u8(1), video::EVAM_NORMAL | video::EVAM_COLOR0);
    const intrusive_ptr<video::IBuffer> buffer = driver->createBuffer(
        video::EBT_VERTEX, video::EBU_CLIENT_ONLY, sizeof(Vertices), Vertices, false);
    Streams->setupStreams(buffer, 0xFFFFFFFFu);
    Streams->setVertexCount(4);
}

void CCoronasSceneNode::setColour(video::SColor colour)
{
    for (SVertex& v : Vertices)
        v.Color = colour;
}

void CCoronasSceneNode::setSize(const core::dimension2d<f32>& size)
{
    Size = size;
    // A zero extent becomes 1, since it would flatten the quad to a line; negative values pass
    // through.
    if (Size.Width == 0.f)
        Size.Width = 1.f;
    if (Size.Height == 0.f)
        Size.Height = 1.f;
}

void CCoronasSceneNode::setMaterial(const intrusive_ptr<video::CMaterial>& material)
{
    Material = material;
}

intrusive_ptr<video::CMaterial> CCoronasSceneNode::getMaterial(unsigned int) const
{
    return Material;
}

f32 CCoronasSceneNode::getAngle(f64 distance) const
{
    const f32 pi = 3.1415927f;
    // In radians, growing linearly with distance: a base angle of 0, a spin rate of 0.5 and a
    // distance of 100 give 2 * pi * 0.5, half a turn.
    return BaseAngle + (f32(distance) / 50.f) * pi * SpinRate;
}

bool CCoronasSceneNode::onRegisterSceneNode()
{
    scene::ICameraSceneNode* camera = SceneManager ? SceneManager->getActiveCamera() : nullptr;
    if (Occlusion && camera &&
        Occlusion(getAbsolutePosition(), camera->getAbsolutePosition()))
        return true;
    // The value 1 only serves as non-null render data: render draws nothing when it receives null.
    if (SceneManager)
        SceneManager->registerNodeForRendering(this, Material, reinterpret_cast<void*>(1),
                                               scene::ESNRP_AUTOMATIC, nullptr,
                                               scene::ESNRP_NODE_LAYER);
    return true;
}

void CCoronasSceneNode::render(void* renderData)
{
    scene::ICameraSceneNode* camera = SceneManager ? SceneManager->getActiveCamera() : nullptr;
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!camera || !driver)
        return;
    const core::matrix4& projection = driver->getTransform(video::ETS_PROJECTION);
    const core::matrix4& view = driver->getTransform(video::ETS_VIEW);
    const core::matrix4 pi = inverseOrIdentity(projection);
    const core::matrix4 vi = inverseOrIdentity(view);

    const vector3df n = getAbsolutePosition();
    const vector3df e = camera->getAbsolutePosition();
    // Points from the camera's target back to the camera; it serves as the vertex normal and as
    // the axis of the spin.
    const vector3df d = normalised(e - camera->getTarget());

    // The screen's axes in world space.
    const vector3df o = through(vi, pi, vector3df(0, 0, 0));
    // The mapping also translates, so the mapped origin is subtracted to leave a pure direction.
    const vector3df r = normalised(through(vi, pi, vector3df(1, 0, 0)) - o);
    const vector3df u = normalised(through(vi, pi, vector3df(0, 1, 0)) - o);

    // The node's screen position; a light in the camera's plane or behind it has none.
    const vector3df c = through(projection, view, n);
    // The negated test also rejects NaN, and it keeps the divisions below away from zero.
    if (!(c.Z > 1e-6f))
        return;
    // For c = (1, 0.5, 4) this gives (0.5, 0.25, 0). The point is then mapped back to the world
    // and moved one unit along the viewing direction.
    const vector3df s(2.f * c.X / c.Z, 2.f * c.Y / c.Z, 0.f);
    const vector3df centre = through(vi, pi, s) - d;

    const f32 theta = getAngle(std::sqrt(f64((n - e).getLengthSQ())));
    char text[32];
    std::snprintf(text, sizeof(text), "%f", theta);
    os::Printer::logf(ELL_INFORMATION, "%s\n", text);

    // A negative angle flips both the axis and the sine of its half, so the two signs cancel: -1
    // and 1 give the same quaternion, a turn by the absolute angle about d.
    const vector3df axis = theta < 0.f ? -d : d;
    const f32 half = 0.5f * theta;
    const core::quaternion turn(axis.X * std::sin(half), axis.Y * std::sin(half),
                                axis.Z * std::sin(half), std::cos(half));
    const core::matrix4 m = turn.getMatrix();
    // These are half extents, so a width of 1 makes a quad 4 units wide. Rotating them instead of
    // the finished corners keeps the centre in place.
    vector3df hx = r * (2.f * Size.Width);
    vector3df hy = u * (2.f * Size.Height);
    m.rotateVect(hx);
    m.rotateVect(hy);
    const vector3df corners[4] = {centre + hx - hy, centre + hx + hy, centre - hx - hy,
                                  centre - hx + hy};
    for (u32 i = 0; i < 4; ++i) {
        Vertices[i].Pos = corners[i];
        Vertices[i].Normal = d;
    }
    // The corners are already updated at this point; only the drawing depends on the render data
    // and the streams.
    if (!renderData || !Streams)
        return;
    const video::E_COMPARE_FUNC depth = driver->getDepthFunc();
    // The corners are in world space, so the node's own transformation must not be applied again.
    driver->setTransform(video::ETS_WORLD, core::matrix4());
    driver->setMaterial(Material, Material ? Material->getTechnique() : u8(0xFF), nullptr);
    // The quad is drawn whatever the depth buffer holds, which leaves hiding it to the occlusion
    // callback. The previous function is restored after the draw so that later nodes are not
    // affected.
    driver->setDepthFunc(video::ECF_ALWAYS);
    const video::CPrimitiveStream strip(nullptr, video::EPT_TRIANGLE_STRIP, 0, 4, 0, 4,
                                        video::EIT_NONE);
    driver->draw(Streams, strip, nullptr, nullptr);
    driver->setDepthFunc(depth);
}

void CCoronasSceneNode::serializeAttributes(io::IAttributes* out,
                                            io::SAttributeReadWriteOptions*) const
{
    out->addFloat("Width", Size.Width, false);
    out->addFloat("Height", Size.Height, false);
    // setColour gives all four vertices one colour, so the first stands for them all. Spin rate,
    // base angle and material are not written.
    out->addColor("VColor", Vertices[0].Color, false);
}

void CCoronasSceneNode::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    const f32 width = in->getFloat("Width");
    const f32 height = in->getFloat("Height");
    setColour(in->getColor("VColor"));
    // Going through setSize means that a stored zero comes back as 1.
    setSize(core::dimension2d<f32>(width, height));
}

} // namespace collada
} // namespace vantry
