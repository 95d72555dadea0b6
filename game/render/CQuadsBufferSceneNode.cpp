/*
 * Collects textured rectangles into one vertex buffer and draws them with a single indexed call.
 * The constructor allocates everything for a fixed number of quads and writes the indices once;
 * addQuad then fills vertex slots in order and widens the bounding box. render draws the filled
 * part, and removeAllQuads rewinds the count so that the same memory is used again. A material
 * must be present, created by the constructor or given through setMaterial, before initNode can
 * bind a texture to it.
 */
#include "game/render/CQuadsBufferSceneNode.h"

#include "engine/scene/CSceneManager.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/render/GameNodeTypes.h"
#include "game/render/QuadVertexStreams.h"

#include <cstring>

using namespace vantry;

namespace {

// 16-bit indices reach vertex 65535: 16384 quads of four vertices.
const u32 MaxQuads = 16384;

// The member order must agree with the offsets in SetQuadVertexStreams: position at 0, texture
// coordinates at 12, colour at 20.
struct SQuadVertex
{
    f32 Position[3];
    f32 TexCoord[2];
    u8 Colour[4];
};
static_assert(sizeof(SQuadVertex) == CQuadsBufferSceneNode::VertexSize, "24-byte vertices");

} // namespace

namespace {

// The stream pointer is used unchecked, so the streams must have been allocated with this
// attribute.
void setStream(video::CVertexStreams& streams, video::E_VERTEX_ATTRIBUTE attribute,
               const intrusive_ptr<video::IBuffer>& buffer, u32 offset,
               video::E_VERTEX_ATTRIBUTE_VALUE_TYPE type, u16 count)
{
    video::SVertexStream* s = streams.getStream(attribute);
    s->Buffer = buffer;
    s->Offset = offset;
    s->ValueType = u16(type);
    s->Count = count;
    s->Stride = CQuadsBufferSceneNode::VertexSize;
    streams.updateHomogeneityInternal(false);
}

} // namespace

// Points three attributes into one interleaved buffer: 3 floats end at byte 12, 2 more at 20, and
// 4 colour bytes at 24, the stride.
void SetQuadVertexStreams(video::CVertexStreams& streams, const intrusive_ptr<video::IBuffer>& buffer)
{
    setStream(streams, video::EVA_POSITION, buffer, 0, video::EVAVT_FLOAT, 3);
    setStream(streams, video::EVA_TEXCOORD0, buffer, 12, video::EVAVT_FLOAT, 2);
    setStream(streams, video::EVA_COLOR0, buffer, 20, video::EVAVT_UBYTE, 4);
}

// A node not yet attached to a tree has no manager of its own, as when the constructor gets a null
// parent; the global one then stands in. Null when neither exists.
video::IVideoDriver* QuadNodeVideoDriver(const scene::ISceneNode* node)
{
    scene::CSceneManager* manager = node->getSceneManager();
    if (!manager)
        manager = g_sceneManager;
    return manager ? manager->getVideoDriver() : nullptr;
}

CQuadsBufferSceneNode::CQuadsBufferSceneNode(scene::ISceneNode* parent, u32 quadCount,
                                             bool createMaterial)
    : ISceneNode(-1, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1),
                 core::vector3df(1, 1, 1))
{
    // The indices are 16-bit: 16384 quads use vertices 0 to 65535, and one more would wrap round
    // to vertex 0.
    if (quadCount > MaxQuads)
        quadCount = MaxQuads;
    m_vertexCapacity = 4 * quadCount;
    m_indexCapacity = 6 * quadCount;
    // The parent takes over the node: drop gives up the creation reference. Without a parent, that
    // reference stays with the caller. Attaching comes before the driver lookup so that the
    // parent's scene manager can be found.
    if (parent) {
        parent->addChild(this);
        drop();
    }
    m_box = core::aabbox3df(0, 0, 0, 0, 0, 0);

    video::IVideoDriver* driver = QuadNodeVideoDriver(this);
    if (!driver) {
        // Zero capacities make addQuad refuse every quad, so the missing buffers are not touched
        // and render has nothing to draw.
        m_vertexCapacity = m_indexCapacity = 0;
        return;
    }
    if (createMaterial)
        m_material = driver->getMaterialRendererManager()->createMaterialInstance(
            video::EMT_UNLIT_TEXTURED_BLEND);

    // The buffers free their memory as bytes.
    u8* vertexBytes = new u8[m_vertexCapacity * VertexSize];
    SQuadVertex* vertices = reinterpret_cast<SQuadVertex*>(vertexBytes);
    // addQuad writes positions and texture coordinates but no colours, so the white set here keeps
    // the texture unmodulated.
    for (u32 v = 0; v < m_vertexCapacity; ++v)
        vertices[v] = SQuadVertex{{0, 0, 0}, {0, 0}, {255, 255, 255, 255}};
    m_streams = video::CVertexStreams::allocate(video::EVAM_TEXCOORD0 | video::EVAM_COLOR0);
    m_vertexBuffer = driver->createBuffer(video::EBT_VERTEX, video::EBU_CLIENT_ONLY, 0, nullptr, true);
    m_vertexBuffer->reset(m_vertexCapacity * VertexSize, vertexBytes, true);
    SetQuadVertexStreams(*m_streams, m_vertexBuffer);
    m_streams->setVertexCount(m_vertexCapacity);

    u8* indexBytes = new u8[m_indexCapacity * 2];
    u16* indices = reinterpret_cast<u16*>(indexBytes);
    // Indices depend just on the slot number, so they can be written once for the full capacity.
    // Quad 1 gets 4, 5, 6, 4, 6, 7.
    for (u32 q = 0; q < quadCount; ++q) {
        const u16 b = u16(4 * q);
        const u16 quad[6] = {b, u16(b + 1), u16(b + 2), b, u16(b + 2), u16(b + 3)};
        std::memcpy(indices + 6 * q, quad, sizeof quad);
    }
    m_indexBuffer = driver->createBuffer(video::EBT_INDEX, video::EBU_CLIENT_ONLY, 0, nullptr, true);
    m_indexBuffer->reset(m_indexCapacity * 2, indexBytes, true);

    // Frustum culling works from the bounding box, which is why addQuad has to keep it up to date.
    setAutomaticCulling(scene::EAC_FRUSTUM_BOX);
}

CQuadsBufferSceneNode::~CQuadsBufferSceneNode() = default;

scene::E_SCENE_NODE_TYPE CQuadsBufferSceneNode::getType() const
{
    return gamenode::typeOf(gamenode::QUADS_BUFFER);
}

void CQuadsBufferSceneNode::setMaterial(intrusive_ptr<video::CMaterial> material)
{
    m_material = std::move(material);
}

void CQuadsBufferSceneNode::setBoundingBox(const core::aabbox3df& box)
{
    m_box = box;
}

bool CQuadsBufferSceneNode::initNode(const intrusive_ptr<video::ITexture>& texture)
{
    // Set even when binding the texture fails below; the return value alone reports success.
    m_initialised = true;
    if (!m_material || !m_material->getMaterialRenderer())
        return false;
    const u16 id = m_material->getMaterialRenderer()->getParameterID(video::ESPT_TEXTURE, 0);
    return m_material->setParameter(id, 0, texture);
}

void CQuadsBufferSceneNode::addQuad(const core::rect<float>& dst, const core::rect<float>& uv,
                                    const core::vector3df& pos)
{
    // A painter that adds one quad more than the batch holds loses that quad, never memory.
    if (m_vertexCount + 4 > m_vertexCapacity)
        return;
    const u32 n = m_vertexCount;
    SQuadVertex* v = static_cast<SQuadVertex*>(m_vertexBuffer->getData()) + n;
    const core::position2d<f32>& d0 = dst.UpperLeftCorner;
    const core::position2d<f32>& d1 = dst.LowerRightCorner;
    const core::position2d<f32>& t0 = uv.UpperLeftCorner;
    const core::position2d<f32>& t1 = uv.LowerRightCorner;
    // The rectangle lies in the XZ plane at height pos.Y, and dst's downward y is subtracted from
    // pos.Z. With pos (100, 5, 50) and dst from (0, 0) to (10, 20), corner 0 is (100, 5, 30) with
    // the lower left texture corner, and corner 2 is (110, 5, 50) with the upper right.
    const f32 corners[4][4] = {{pos.X + d0.X, pos.Z - d1.Y, t0.X, t1.Y},
                               {pos.X + d1.X, pos.Z - d1.Y, t1.X, t1.Y},
                               {pos.X + d1.X, pos.Z - d0.Y, t1.X, t0.Y},
                               {pos.X + d0.X, pos.Z - d0.Y, t0.X, t0.Y}};
    for (int i = 0; i < 4; ++i) {
        v[i].Position[0] = corners[i][0];
        v[i].Position[1] = pos.Y;
        v[i].Position[2] = corners[i][1];
        v[i].TexCoord[0] = corners[i][2];
        v[i].TexCoord[1] = corners[i][3];
    }
    // The first quad restarts the box at one of its own corners; otherwise the empty box at the
    // origin would be included in the extent.
    if (n == 0)
        m_box.reset(v[0].Position[0], v[0].Position[1], v[0].Position[2]);
    for (int i = 0; i < 4; ++i)
        m_box.addInternalPoint(v[i].Position[0], v[i].Position[1], v[i].Position[2]);
    setFlag(EF_BOX_OUT_OF_DATE, true);
    m_vertexBuffer->setDirty();
    m_vertexCount += 4;
}

void CQuadsBufferSceneNode::removeAllQuads()
{
    // The old vertices stay in the buffer and are overwritten by later addQuad calls. Capacity,
    // indices and material are kept.
    m_vertexCount = 0;
    m_box = core::aabbox3df(0, 0, 0, 0, 0, 0);
}

bool CQuadsBufferSceneNode::onRegisterSceneNode()
{
    // An empty batch is registered too; render returns early for it.
    if (SceneManager)
        SceneManager->registerNodeForRendering(this, m_material, reinterpret_cast<void*>(1),
                                               scene::ESNRP_AUTOMATIC, nullptr,
                                               scene::ESNRP_NODE_LAYER);
    return ISceneNode::onRegisterSceneNode();
}

void CQuadsBufferSceneNode::render(void*)
{
    // Uses the node's own manager without the global fallback, so a node outside a scene tree
    // draws nothing.
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!driver || m_vertexCount == 0)
        return;
    driver->setTransform(video::ETS_WORLD, getAbsoluteTransformation());
    driver->setMaterial(m_material, m_material ? m_material->getTechnique() : u8(255), nullptr);
    // Limits the draw to the quads added so far: 3 quads are 12 vertices and 18 indices.
    const video::CPrimitiveStream primitives(m_indexBuffer, video::EPT_TRIANGLES, 0,
                                             (m_vertexCount / 4) * 6, 0, m_vertexCount,
                                             video::EIT_16BIT);
    driver->draw(m_streams, primitives, nullptr, nullptr);
}
