/*
 * Takes the corners of a model mesh and cuts the quad between them at a fraction of its width. The
 * constructor reads the mesh once and SetSourceVertices stores the corners, which UpdatePercent
 * then only reads. Positions and texture coordinates are interpolated together, so the picture is
 * cropped as the gauge empties, not squeezed. Init creates the material and the buffers when a
 * video driver is at hand, and registering and rendering then go through CHudQuads.
 */
#include "game/controls/CHudShieldNode.h"

#include "engine/collada/CColladaMeshSceneNode.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IBuffer.h"
#include "engine/video/CMaterial.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/CCustomResFactory.h"
#include "game/app/GameUtils.h"
#include "game/controls/CHudMaterial.h"
#include "game/controls/CHudQuads.h"
#include "game/render/QuadVertexStreams.h"

#include <algorithm>
#include <cstring>

namespace {

// Colour is not interpolated: the result keeps the opaque white that SHudVertex starts with.
SHudVertex HudShieldLerp(const SHudVertex& from, const SHudVertex& to, float t)
{
    SHudVertex v;
    v.x = from.x + t * (to.x - from.x);
    v.y = from.y + t * (to.y - from.y);
    v.z = from.z + t * (to.z - from.z);
    v.u = from.u + t * (to.u - from.u);
    v.v = from.v + t * (to.v - from.v);
    return v;
}

// The vertices (position, first texture coordinate) of buffer 0 of a model mesh node, read
// from the buffers' client copies within their sizes; empty when there are none.
std::vector<SHudVertex> HudShieldMeshVertices(vantry::scene::ISceneNode* node)
{
    std::vector<SHudVertex> out;
    // The type check is what makes the static_cast below valid. Another kind of node gives an
    // empty list, and the gauge's corners then stay at zero.
    if (!node || node->getType() != vantry::collada::ESNT_DAE_MESH)
        return out;
    const auto& mesh = static_cast<vantry::collada::CMeshSceneNode*>(node)->getColladaMesh();
    if (!mesh || mesh->getMeshBufferCount() == 0)
        return out;
    const auto buffer = mesh->getMeshBuffer(0);
    if (!buffer || !buffer->VertexStreams)
        return out;
    const vantry::video::CVertexStreams& streams = *buffer->VertexStreams;
    const vantry::video::SVertexStream* p = streams.getStream(vantry::video::EVA_POSITION);
    // An absent stream is reported as the end pointer, not as null.
    if (p == streams.getStreamsEnd() || !p->Buffer)
        return out;
    const vantry::video::IBuffer* positions = p->Buffer.get();
    const auto* bytes = static_cast<const vantry::u8*>(positions->map(vantry::video::EBRMA_CLIENT));
    if (!bytes)
        return out;
    const vantry::video::SVertexStream* t = streams.getStream(vantry::video::EVA_TEXCOORD0);
    // Texture coordinates are optional: unless the stream holds at least two floats per vertex, u
    // and v stay 0 and the positions are still read.
    const vantry::video::IBuffer* uvs =
        t != streams.getStreamsEnd() && t->Buffer && t->ValueType == vantry::video::EVAVT_FLOAT &&
                t->Count >= 2
            ? t->Buffer.get()
            : nullptr;
    const auto* uvBytes =
        uvs ? static_cast<const vantry::u8*>(uvs->map(vantry::video::EBRMA_CLIENT)) : nullptr;
    // Model meshes give their vertex range with the primitives; the streams may not count them.
    const vantry::u32 count = std::max(streams.getVertexCount(), buffer->Primitives.VertexEnd);
    for (vantry::u32 v = 0; v < count; ++v) {
        vantry::core::vector3df position;
        // The count may exceed what the buffer holds, so the first failed read ends the list and
        // the vertices before it are kept.
        if (!streams.readPosition(bytes, positions->getSize(), v, position))
            break;
        SHudVertex h;
        h.x = position.X, h.y = position.Y, h.z = position.Z;
        // Computed in 64 bits so that stride times index cannot wrap before the size check. With
        // offset 12 and stride 20, vertex 3 reads bytes 72 to 79, so the buffer must hold at least
        // 80.
        const std::int64_t at = std::int64_t(uvBytes ? t->Offset : 0) +
                                std::int64_t(uvBytes ? t->Stride : 0) * v;
        if (uvBytes && at >= 0 && at + 8 <= std::int64_t(uvs->getSize())) {
            std::memcpy(&h.u, uvBytes + at, 4);
            std::memcpy(&h.v, uvBytes + at + 4, 4);
        }
        out.push_back(h);
    }
    // The loop above leaves by break, not by return, so that each buffer mapped with success is
    // unmapped here.
    if (uvBytes)
        uvs->unmap();
    positions->unmap();
    return out;
}

} // namespace

CHudShieldNode::CHudShieldNode(vantry::scene::ISceneNode* source)
    : ISceneNode(-1, vantry::core::vector3df(0, 0, 0), vantry::core::quaternion(),
                 vantry::core::vector3df(1, 1, 1)),
      m_box(vantry::core::vector3df(-1, -1, -1), vantry::core::vector3df(1, 1, 1)),
      m_quads(new CHudQuads())
{
    if (!source)
        return;
    m_box = source->getBoundingBox();
    SetSourceVertices(HudShieldMeshVertices(GetColladaMeshFromVisualScene(source)));
}

void CHudShieldNode::SetSourceVertices(const std::vector<SHudVertex>& vertices)
{
    // Index into m_cornerIndex (LT, RT, LB, RB) and into m_corners (LT, LB, RT, RB).
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const SHudVertex& v = vertices[i];
        const bool left = v.x < 0.0f;
        const bool top = v.z > 0.0f;
        // The two arrays use different orders: a vertex at x = 2, z = 1 is the right top corner,
        // number 1 in m_cornerIndex but 2 (RT) in m_corners.
        const int byIndex = top ? (left ? 0 : 1) : (left ? 2 : 3);
        const int byCorner = top ? (left ? LT : RT) : (left ? LB : RB);
        m_cornerIndex[byIndex] = int(i);
        m_corners[byCorner] = v;
    }
}

void CHudShieldNode::UpdatePercent(float p)
{
    m_percent = p;
    // Returns before the quad is rewritten; the vertices keep the last fill, which is not drawn
    // while the node is hidden.
    if (p <= 0.0f) {
        ISceneNode::setVisible(false);
        return;
    }
    // A gauge switched off through SetVisible stays hidden, yet its quad still follows the value
    // and is current when it is shown again.
    if (m_enabled)
        ISceneNode::setVisible(true);
    // At 0.8 the top edge reaches 0.83 and the bottom 0.8; at 0.3 the top stays at 0.3 and the
    // bottom reaches 0.32; at 0.5 the leading edge is upright. The limit keeps the top inside the
    // source quad: 0.98 would otherwise give 1.028.
    float top = p > 0.5f ? p + 0.1f * (p - 0.5f) : p;
    top = std::min(top, 1.0f);
    float bottom = p < 0.5f ? p + 0.1f * (0.5f - p) : p;
    if (p < 0.5f)
        bottom = std::min(bottom, 0.5f);
    // The order is left bottom, right bottom, right top, left top, which the indices 0, 1, 2 and
    // 2, 3, 0 rely on. A fraction of 0 pins the left edge.
    m_vertices[0] = HudShieldLerp(m_corners[LB], m_corners[RB], 0.0f);
    m_vertices[1] = HudShieldLerp(m_corners[LB], m_corners[RB], bottom);
    m_vertices[2] = HudShieldLerp(m_corners[LT], m_corners[RT], top);
    m_vertices[3] = HudShieldLerp(m_corners[LT], m_corners[RT], 0.0f);
    // Does nothing before Init has made the buffers; the vertices stay stored here for Init to
    // upload.
    m_quads->Upload(m_vertices, 4);
}

// Defined here because the header only declares CHudQuads, and unique_ptr needs the complete type
// to delete it.
CHudShieldNode::~CHudShieldNode() = default;

void CHudShieldNode::GenerateIndices()
{
    const std::uint16_t quad[6] = {0, 1, 2, 2, 3, 0};
    std::copy(quad, quad + 6, m_indices);
}

void CHudShieldNode::Init()
{
    GenerateIndices();
    // A material of the gauge's own: the weapon carousel writes each weapon's picture into its
    // material, which must never change the texture the gauge draws from.
    if (vantry::video::IVideoDriver* driver = QuadNodeVideoDriver(this))
        m_quads->m_material = CreateHudMaterial(
            driver, CCustomResFactory::getTexture(driver->getTextureManager(), HudTextureName));
    // New buffers are zeroed, so a percentage set before Init reaches them through this upload.
    if (m_quads->Init(this, 4, m_indices, 6))
        m_quads->Upload(m_vertices, 4);
}

vantry::intrusive_ptr<vantry::video::CMaterial> CHudShieldNode::getMaterial(unsigned int) const
{
    return m_quads->m_material;
}

bool CHudShieldNode::onRegisterSceneNode()
{
    if (isVisible())
        m_quads->Register(this);
    return ISceneNode::onRegisterSceneNode();
}

void CHudShieldNode::SetVisible(bool on)
{
    m_enabled = on;
    ISceneNode::setVisible(on && m_percent >= 0.0f);
}

void CHudShieldNode::Reset()
{
    SetVisible(true);
    UpdatePercent(100.0f);
}

void CHudShieldNode::render(void* renderData)
{
    (void)renderData;
    m_quads->Draw(this, 6);
}
