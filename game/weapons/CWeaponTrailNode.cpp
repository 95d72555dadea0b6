/*
 * Draws the camera-facing ribbons for a bullet streak (one quad), a rail trail (three quads in a
 * row) and a laser beam (one quad). Each node edits one vertex array held by the shared base:
 * animation and the owner's setters change texture coordinates and colours, and render() rewrites
 * the positions from the current camera. Only then does DrawVertices copy the array into the
 * vertex buffer and draw it, so a change shows at the next draw. For the streak and the rail,
 * initNode comes before setDirection, because the latter builds the box from the half width.
 */
#include "game/weapons/CWeaponTrailNode.h"

#include "engine/collada/CColladaDatabase.h"
#include "engine/core/os.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/CCustomResFactory.h"
#include "game/objects/ObjectScenes.h"
#include "game/app/GameUtils.h"
#include "game/render/QuadVertexStreams.h"

#include <cmath>
#include <cstdio>
#include <cstring>

using namespace vantry;
using core::vector3df;

namespace {

// v normalised, or left as is when its length is 0.
vector3df TrailUnit(vector3df v)
{
    // A zero vector has no direction to scale. It stays zero, so a side vector made from it is
    // zero too and the quad collapses to a line instead of getting invalid positions.
    if (v.getLengthSQ() != 0.0f)
        v.normalize();
    return v;
}

// Out of 255, so about 6% opacity.
const u8 RailEndAlpha = 15;

} // namespace

intrusive_ptr<video::ITexture> WeaponTexture(const std::string& name)
{
    if (name.empty())
        return nullptr;
    // Checked before the driver is looked up, so a refused name is logged even when there is no
    // scene.
    if (!IsDataFolderName(name.c_str())) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Texture name refused (it must lie inside the data folder): %s",
                                  name.c_str());
        return nullptr;
    }
    video::IVideoDriver* driver = g_sceneManager != nullptr ? g_sceneManager->getVideoDriver() : nullptr;
    if (driver == nullptr || driver->getTextureManager() == nullptr)
        return nullptr;
    return CCustomResFactory::getTexture(driver->getTextureManager(), name.c_str());
}

// --- Shared base ---

CWeaponTrailNode::CWeaponTrailNode(scene::ISceneNode* parent, int vertexCount, const std::vector<u16>& indices)
    : ISceneNode(-1, vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1), vector3df(1, 1, 1)),
      m_vertices(static_cast<std::size_t>(vertexCount), SWeaponTrailVertex{{0, 0, 0}, {0, 0}, {255, 255, 255, 255}}),
      m_indices(indices)
{
    // The parent takes its reference first, then drop() gives up the one the node was created
    // with, which leaves the parent as holder. In the reverse order the node would lose its last
    // reference inside its own constructor. Without a parent, the creation reference stays with
    // the caller.
    if (parent != nullptr) {
        parent->addChild(this);
        drop();
    }
    // Without a driver the streams and buffers stay null. The vertex array still works, and
    // DrawVertices returns early.
    video::IVideoDriver* driver = QuadNodeVideoDriver(this);
    if (driver != nullptr) {
        m_streams = video::CVertexStreams::allocate(video::EVAM_TEXCOORD0 | video::EVAM_COLOR0);
        // The few vertices are rewritten every frame: they stay in client memory, drawn from
        // there and never uploaded.
        m_vertexBuffer = driver->createBuffer(video::EBT_VERTEX, video::EBU_CLIENT_ONLY, 0, nullptr, true);
        SetQuadVertexStreams(*m_streams, m_vertexBuffer);
        m_streams->setVertexCount(static_cast<u32>(vertexCount));
        m_indexBuffer = driver->createBuffer(video::EBT_INDEX, video::EBU_CLIENT_ONLY, 0, nullptr, true);
        // The buffers free their memory as bytes.
        const u32 bytes = static_cast<u32>(m_indices.size() * sizeof(u16));
        // Ownership of this array passes to the buffer, so it is not deleted here. The indices are
        // copied just this once, while the vertex buffer gets its content at each draw.
        u8* copy = new u8[bytes];
        std::memcpy(copy, m_indices.data(), bytes);
        m_indexBuffer->reset(bytes, copy, true);
    }
    // Culling goes by m_box, so a box that lags behind the geometry can make a visible ribbon
    // vanish.
    setAutomaticCulling(scene::EAC_FRUSTUM_BOX);
}

CWeaponTrailNode::~CWeaponTrailNode() = default;

bool CWeaponTrailNode::onRegisterSceneNode()
{
    if (!isVisible())
        return false;
    // The pointer value 1 is passed as render data; the render() methods of the three nodes ignore
    // their argument.
    if (SceneManager != nullptr)
        SceneManager->registerNodeForRendering(this, m_material, reinterpret_cast<void*>(1), scene::ESNRP_AUTOMATIC,
                                               nullptr, scene::ESNRP_NODE_LAYER);
    return ISceneNode::onRegisterSceneNode();
}

void CWeaponTrailNode::SetMaterialTexture(const intrusive_ptr<video::ITexture>& texture, const char* name)
{
    if (!m_material || !m_material->getMaterialRenderer())
        return;
    const video::CMaterialRenderer* renderer = m_material->getMaterialRenderer().get();
    // 0xFFFF stands for "no such parameter". A null name starts with it and so goes straight to
    // the first texture parameter.
    u16 id = name != nullptr ? renderer->getParameterID(name, 0) : u16(0xFFFF);
    // A material without the named parameter (the built-in one used when the data set has no
    // effect of its own) takes the texture in its first texture parameter, so that the node
    // does not draw with the driver's placeholder picture.
    if (id == 0xFFFF)
        id = renderer->getParameterID(video::ESPT_TEXTURE, 0);
    if (id == 0xFFFF)
        return;
    m_material->setParameter(id, 0, texture);
}

void CWeaponTrailNode::SetVertexPosition(int i, const vector3df& p)
{
    m_vertices[i].Position[0] = p.X;
    m_vertices[i].Position[1] = p.Y;
    m_vertices[i].Position[2] = p.Z;
}

vector3df CWeaponTrailNode::CameraPosition() const
{
    // The node's own manager comes first; the global one serves a node that is not attached to a
    // scene.
    const scene::CSceneManager* manager = SceneManager != nullptr ? SceneManager : g_sceneManager;
    const scene::ICameraSceneNode* camera = manager != nullptr ? manager->getActiveCamera() : nullptr;
    return camera != nullptr ? camera->getAbsolutePosition() : vector3df(0, 0, 0);
}

void CWeaponTrailNode::DrawVertices(const core::CMatrix4<float>& world, bool keepCulling)
{
    video::IVideoDriver* driver = SceneManager != nullptr ? SceneManager->getVideoDriver() : nullptr;
    if (driver == nullptr || !m_vertexBuffer || !m_indexBuffer)
        return;
    const u32 bytes = static_cast<u32>(m_vertices.size() * sizeof(SWeaponTrailVertex));
    // A fresh copy for each draw, because the buffer takes over the memory it is given while
    // m_vertices must stay editable. For a quad this is 4 * 24 = 96 bytes, for the rail 12 * 24 =
    // 288.
    u8* copy = new u8[bytes];
    std::memcpy(copy, m_vertices.data(), bytes);
    m_vertexBuffer->reset(bytes, copy, true);
    driver->setTransform(video::ETS_WORLD, world);
    driver->setMaterial(m_material, m_material ? m_material->getTechnique() : u8(255), nullptr);
    // The switch is driver-wide state, so its old value is kept and put back after the draw;
    // otherwise later draws would inherit it.
    const bool culling = driver->getCullFaceEnable();
    if (!keepCulling)
        driver->setCullFaceEnable(false);
    const video::CPrimitiveStream primitives(m_indexBuffer, video::EPT_TRIANGLES, 0, static_cast<u32>(m_indices.size()), 0,
                                             static_cast<u32>(m_vertices.size()), video::EIT_16BIT);
    driver->draw(m_streams, primitives, nullptr, nullptr);
    if (!keepCulling)
        driver->setCullFaceEnable(culling);
}

// --- Tracer ---

CBulletSceneNode::CBulletSceneNode(scene::ISceneNode* parent) : CWeaponTrailNode(parent, 4, {0, 1, 2, 0, 2, 3})
{
    if (video::IVideoDriver* driver = QuadNodeVideoDriver(this))
        m_material = driver->getMaterialRendererManager()->createMaterialInstance(video::EMT_UNLIT_TEXTURED_BLEND);
    // U runs across the width. V runs along the streak, from 0 at the tail to 1 at the node,
    // matching the corner order in UpdateGeometry.
    static const float uv[4][2] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
        m_vertices[i].TexCoord[0] = uv[i][0];
        m_vertices[i].TexCoord[1] = uv[i][1];
    }
}

void CBulletSceneNode::initNode(const intrusive_ptr<video::ITexture>& texture, int halfWidth, int length)
{
    SetMaterialTexture(texture, nullptr);
    m_halfWidth = static_cast<float>(halfWidth);
    m_length = static_cast<float>(length);
}

void CBulletSceneNode::setDirection(const vector3df& direction)
{
    // Kept unnormalised: its magnitude is the length of the drawn streak.
    m_direction = direction;
    const float w = m_halfWidth;
    m_box = core::aabbox3df(direction - vector3df(w, w, w), direction);
    setFlag(EF_BOX_OUT_OF_DATE, true);
}

void CBulletSceneNode::UpdateGeometry(const vector3df& camera)
{
    const vector3df v = TrailUnit(getAbsolutePosition() - camera);
    // The side vector is perpendicular to both the view and the streak. With v = (0, 0, 1),
    // direction (100, 0, 0) and half width 4 it is (0, 1, 0), so the corners are (-100, -4, 0),
    // (-100, 4, 0), (0, 4, 0) and (0, -4, 0). Seen exactly end-on, the cross product is zero and
    // the streak has no width.
    const vector3df s = TrailUnit(v.crossProduct(m_direction));
    const vector3df ws = s * m_halfWidth;
    SetVertexPosition(0, -m_direction - ws);
    SetVertexPosition(1, -m_direction + ws);
    SetVertexPosition(2, ws);
    SetVertexPosition(3, -ws);
}

void CBulletSceneNode::render(void*)
{
    // Must precede the draw, which uploads whatever the array holds. The positions are relative to
    // the node, hence its absolute transformation below.
    UpdateGeometry(CameraPosition());
    DrawVertices(getAbsoluteTransformation(), false);
}

// --- Rail trail ---

CBulletRailGunSceneNode::CBulletRailGunSceneNode(scene::ISceneNode* parent)
    : CWeaponTrailNode(parent, VERTEX_COUNT, {0, 1, 2, 1, 2, 3, 4, 5, 6, 5, 6, 7, 8, 9, 10, 9, 10, 11})
{
    if (video::IVideoDriver* driver = QuadNodeVideoDriver(this))
        m_material = driver->getMaterialRendererManager()->createMaterialInstance(video::EMT_UNLIT_TEXTURED_BLEND);
    WriteTexCoords();
    // The middle repeats once until a direction gives it a length.
    m_vertices[6].TexCoord[0] = 1.0f;
    m_vertices[7].TexCoord[0] = 1.0f;
    RestoreAlphas();
}

void CBulletRailGunSceneNode::initNode(const intrusive_ptr<video::ITexture>& texture, int halfWidth, int length)
{
    SetMaterialTexture(texture, nullptr);
    m_halfWidth = static_cast<float>(halfWidth);
    m_length = static_cast<float>(length);
}

float CBulletRailGunSceneNode::GetCapLength() const
{
    // Both branches give 256 at 512, so the caps do not jump there. A length of 300 gives two caps
    // of 150 and an empty middle.
    return m_length < 512.0f ? m_length / 2.0f : 256.0f;
}

float CBulletRailGunSceneNode::GetMiddleRepeat() const
{
    // One repeat for each 128 units between the caps: length 1280 leaves 1280 - 512 = 768, so 6
    // repeats. Below 512 the result is 0.
    return (m_length - 2.0f * GetCapLength()) / 128.0f;
}

void CBulletRailGunSceneNode::WriteTexCoords()
{
    const float f = m_offset;
    // Start and end U of head cap, middle and tail cap. A full cap of 256 units holds 2 repeats,
    // the same 128 units per repeat as the middle. The sections do not share vertices, so U can
    // restart at f in each one.
    const float u[6] = {f, f + 2.0f, f, f + GetMiddleRepeat(), f, f + 2.0f};
    for (int k = 0; k < 6; ++k) {
        m_vertices[2 * k].TexCoord[0] = u[k];
        m_vertices[2 * k].TexCoord[1] = 0.0f;
        m_vertices[2 * k + 1].TexCoord[0] = u[k];
        m_vertices[2 * k + 1].TexCoord[1] = 1.0f;
    }
}

void CBulletRailGunSceneNode::RestoreAlphas()
{
    // Only the outermost pair at each end is nearly transparent; interpolation then makes each cap
    // fade in towards the middle.
    for (int i = 0; i < VERTEX_COUNT; ++i)
        m_vertices[i].Colour[3] = (i < 2 || i >= 10) ? RailEndAlpha : 255;
}

void CBulletRailGunSceneNode::setDirection(const vector3df& direction)
{
    m_direction = direction;
    // Replaces the length given to initNode. The squares are summed in double to keep precision:
    // (300, 400, 0) gives 500, hence caps of 250.
    m_length = static_cast<float>(std::sqrt(static_cast<double>(direction.X) * direction.X +
                                            static_cast<double>(direction.Y) * direction.Y +
                                            static_cast<double>(direction.Z) * direction.Z));
    const float m = GetMiddleRepeat();
    // Only the middle's repeat depends on the length, so only its four vertices are rewritten. The
    // scroll offset returns with the next onAnimate.
    m_vertices[4].TexCoord[0] = 0.0f;
    m_vertices[4].TexCoord[1] = 0.0f;
    m_vertices[5].TexCoord[0] = 0.0f;
    m_vertices[5].TexCoord[1] = 1.0f;
    m_vertices[6].TexCoord[0] = m;
    m_vertices[6].TexCoord[1] = 0.0f;
    m_vertices[7].TexCoord[0] = m;
    m_vertices[7].TexCoord[1] = 1.0f;
    // Undoes an earlier FadeOut, so the node can show a new shot.
    RestoreAlphas();
    const float w = m_halfWidth;
    // Taking the minimum and maximum with 0 keeps the box ordered for negative components:
    // direction (-100, 0, 50) gives (-100, 0, 0) and (0, 0, 50) before the margin.
    const vector3df lo(std::min(0.0f, direction.X), std::min(0.0f, direction.Y), std::min(0.0f, direction.Z));
    const vector3df hi(std::max(0.0f, direction.X), std::max(0.0f, direction.Y), std::max(0.0f, direction.Z));
    m_box = core::aabbox3df(lo - vector3df(w, w, w), hi);
    setFlag(EF_BOX_OUT_OF_DATE, true);
}

bool CBulletRailGunSceneNode::FadeOut(int amount)
{
    int faded = 0;
    for (SWeaponTrailVertex& v : m_vertices) {
        // Comparing first keeps the unsigned byte from wrapping below 0. An alpha equal to amount
        // becomes 0 but is not counted until the next call. With amount 100, the middle goes 255,
        // 155, 55, 0 and the third call returns false; with amount 0 nothing is ever counted.
        if (static_cast<int>(v.Colour[3]) < amount) {
            v.Colour[3] = 0;
            ++faded;
        } else {
            v.Colour[3] = static_cast<u8>(v.Colour[3] - amount);
        }
    }
    return faded != VERTEX_COUNT;
}

void CBulletRailGunSceneNode::onAnimate(u32 timeMs)
{
    const float t = static_cast<float>(timeMs) / 128.0f;
    // Only the fraction is kept, since a repeating texture looks the same after each whole step:
    // 192 ms gives 1.5, so 0.5.
    m_offset = t - std::floor(t);
    // Touches texture coordinates only, so a fade in progress keeps its alphas.
    WriteTexCoords();
    ISceneNode::onAnimate(timeMs);
}

void CBulletRailGunSceneNode::UpdateGeometry(const vector3df& camera)
{
    vector3df W = TrailUnit(m_direction);
    // The direction is relative to the node and has to be turned into world space; the position is
    // added separately through P.
    getAbsoluteTransformation().rotateVect(W);
    const vector3df P = getAbsolutePosition();
    const vector3df s = TrailUnit(W.crossProduct(camera - P)) * m_halfWidth;
    const float c = GetCapLength();
    // Distances of the six vertex pairs from the start. Joints appear twice because neighbouring
    // sections have their own vertices: length 1000 gives 0, 256, 256, 744, 744, 1000.
    const float along[6] = {0.0f, c, c, m_length - c, m_length - c, m_length};
    for (int k = 0; k < 6; ++k) {
        const vector3df centre = P + W * along[k];
        SetVertexPosition(2 * k, centre + s);
        SetVertexPosition(2 * k + 1, centre - s);
    }
}

void CBulletRailGunSceneNode::render(void*)
{
    UpdateGeometry(CameraPosition());
    // The positions are already in world space, so an identity matrix is passed; the node's own
    // transformation would move them twice.
    DrawVertices(core::CMatrix4<float>(), false);
}

// --- Laser beam ---

CLaserRaySceneNode::CLaserRaySceneNode(scene::ISceneNode* parent, bool scrolling)
    : CWeaponTrailNode(parent != nullptr ? parent : (g_sceneManager != nullptr ? g_sceneManager->getRootSceneNode() : nullptr),
                       4, {0, 2, 1, 0, 3, 2}),
      m_scrolling(scrolling)
{
    video::IVideoDriver* driver = QuadNodeVideoDriver(this);
    if (driver != nullptr) {
        const collada::CColladaDatabase database("SimpleAdditive.bdae");
        const collada::SMaterial* record = database.isValid() ? database.getMaterial("SimpleAdditive-fx") : nullptr;
        if (record != nullptr)
            m_material = database.constructMaterial(driver, record, nullptr);
        if (!m_material)  // a data set without the additive effect still shows the beam
            m_material = driver->getMaterialRendererManager()->createMaterialInstance(
                video::EMT_UNLIT_TEXTURED_ADDITIVE_BLEND_NO_DEPTH_NO_CULLING);
    }
    // For a beam that does not scroll: U covers half the texture across the width and V runs along
    // the beam. A scrolling beam replaces these with UpdateTexCoord's layout, where U runs along
    // it.
    static const float uv[4][2] = {{0.5f, 0}, {0, 0}, {0, 1}, {0.5f, 1}};
    for (int i = 0; i < 4; ++i) {
        m_vertices[i].TexCoord[0] = uv[i][0];
        m_vertices[i].TexCoord[1] = uv[i][1];
    }
    if (m_scrolling) {
        // Written whatever the visibility at construction.
        const bool visible = isVisible();
        // UpdateTexCoord returns at once on a hidden node, so the node is shown for this one call.
        setVisible(true);
        UpdateTexCoord(0.0f);
        setVisible(visible);
    }
}

void CLaserRaySceneNode::SetTexture(const intrusive_ptr<video::ITexture>& texture)
{
    SetMaterialTexture(texture, "DiffuseMap");
    // The width also sets the scroll speed in onAnimate. A null texture leaves the previous width
    // in place.
    if (texture)
        m_textureWidth = static_cast<float>(texture->getWidth());
}

void CLaserRaySceneNode::SetWidth(int width)
{
    // Integer division drops the odd unit: width 5 gives 2, and width 1 gives a beam without
    // thickness.
    m_halfWidth = static_cast<float>(width / 2);
}

void CLaserRaySceneNode::SetColor(const video::SColor& colour)
{
    for (SWeaponTrailVertex& v : m_vertices) {
        v.Colour[0] = colour.r;
        v.Colour[1] = colour.g;
        v.Colour[2] = colour.b;
        v.Colour[3] = colour.a;
    }
}

void CLaserRaySceneNode::SetLength(float length)
{
    m_length = length;
    vantry::os::Printer::logf("RAY LENGTH: %f", static_cast<double>(length));
}

void CLaserRaySceneNode::UpdateBox(const vector3df& end, int margin)
{
    const float m = static_cast<float>(margin);
    // The end point is relative to the node, like m_box. UpdateGeometry moves the drawn end
    // without touching the box, so the owner calls this when the target moves, with a margin that
    // covers the beam's thickness and its wandering.
    const vector3df lo(std::min(0.0f, end.X), std::min(0.0f, end.Y), std::min(0.0f, end.Z));
    const vector3df hi(std::max(0.0f, end.X), std::max(0.0f, end.Y), std::max(0.0f, end.Z));
    m_box = core::aabbox3df(lo - vector3df(m, m, m), hi + vector3df(m, m, m));
    setFlag(EF_BOX_OUT_OF_DATE, true);
}

void CLaserRaySceneNode::UpdateTexCoord(float f)
{
    if (!isVisible())
        return;
    // Five repeats along the beam, from the node to the end. As f grows, U falls and the picture
    // slides towards the target: f = 0.25 gives 0.75 to 5.75.
    const float uv[4][2] = {{1 - f, 1}, {1 - f, 0}, {6 - f, 0}, {6 - f, 1}};
    for (int i = 0; i < 4; ++i) {
        m_vertices[i].TexCoord[0] = uv[i][0];
        m_vertices[i].TexCoord[1] = uv[i][1];
    }
}

void CLaserRaySceneNode::onAnimate(u32 timeMs)
{
    // A zero width would divide by zero. One repeat passes in as many milliseconds as the texture
    // is wide: width 256 at 640 ms gives 2.5, so an offset of 0.5. With the initial width of 1 the
    // fraction is 0 and the picture stands still.
    if (m_scrolling && m_textureWidth != 0.0f) {
        const float t = static_cast<float>(timeMs) / m_textureWidth;
        UpdateTexCoord(t - std::floor(t));
    }
    ISceneNode::onAnimate(timeMs);
}

void CLaserRaySceneNode::UpdateGeometry(const vector3df& camera)
{
    // The share of the remaining gap covered in this call: a draw of 10 gives 0.5, a draw of 0
    // leaves the jitter where it is.
    const float k = 2.0f * static_cast<float>(random(20)) / 40.0f;
    m_jitter += (m_jitterTarget - m_jitter) * k;
    const vector3df gap = m_jitterTarget - m_jitter;
    // A new goal is picked only once all three axes are within 0.1 of the old one. Both vectors
    // start at zero, so the first call picks one at once.
    if (std::fabs(gap.X) <= 0.1f && std::fabs(gap.Y) <= 0.1f && std::fabs(gap.Z) <= 0.1f) {
        m_jitterTarget.X = 2.0f - static_cast<float>(random(40)) / 10.0f;
        m_jitterTarget.Y = 2.0f - static_cast<float>(random(40)) / 10.0f;
        m_jitterTarget.Z = 5.0f - static_cast<float>(random(100)) / 10.0f;
    }
    // The beam's end wanders around the target; the unused flare shift is left out.
    const vector3df world = (m_target != nullptr ? *m_target : getAbsolutePosition()) + m_jitter;
    // End point and camera are brought into the node's space, because the draw applies the
    // absolute transformation again. The target is read through its pointer at each call, so it
    // must outlive the node or be reset to null; with null, the beam ends at the node's own
    // position plus the jitter.
    core::CMatrix4<float> inverse;
    getAbsoluteTransformation().getInverse(inverse);
    m_end = world;
    inverse.transformVect(m_end);
    vector3df eye = camera;
    inverse.transformVect(eye);
    const vector3df v = TrailUnit(vector3df(0, 0, 0) - eye);
    // Perpendicular to both the view and the beam, so the quad shows its full width to the camera.
    // It is zero when the beam points straight along the view.
    const vector3df side = TrailUnit(v.crossProduct(m_end)) * m_halfWidth;
    SetVertexPosition(0, side);
    SetVertexPosition(1, -side);
    SetVertexPosition(2, m_end - side);
    SetVertexPosition(3, m_end + side);
}

void CLaserRaySceneNode::render(void*)
{
    UpdateGeometry(CameraPosition());
    DrawVertices(getAbsoluteTransformation(), true);
}
