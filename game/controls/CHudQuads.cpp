/*
 * Keeps a client-memory copy of a node's quads and hands it to the driver when the node is drawn.
 * Init has to succeed first: until then Upload and Draw return early, because the buffers and
 * streams are null. After that the owner uploads its vertices, Register queues the node with a
 * scene manager, and the node's render method calls Draw. The owner sets the material, which may
 * stay null.
 */
#include "game/controls/CHudQuads.h"

#include "engine/scene/CSceneManager.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IBuffer.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/render/QuadVertexStreams.h"

#include <cstring>

using namespace vantry;

CHudQuads::CHudQuads() = default;
CHudQuads::~CHudQuads() = default;

bool CHudQuads::Init(const scene::ISceneNode* node, std::uint32_t vertexCount,
                     const std::uint16_t* indices, std::uint32_t indexCount)
{
    video::IVideoDriver* driver = QuadNodeVideoDriver(node);
    if (!driver)
        return false;
    m_vertexCount = vertexCount;
    // The buffers free their memory as bytes.
    u8* vertexBytes = new u8[vertexCount * sizeof(SHudVertex)];
    // Zeroed so that a draw before the first Upload gives quads collapsed at the origin instead of
    // reading uninitialised memory.
    std::memset(vertexBytes, 0, vertexCount * sizeof(SHudVertex));
    m_streams = video::CVertexStreams::allocate(video::EVAM_TEXCOORD0 | video::EVAM_COLOR0);
    m_vertexBuffer = driver->createBuffer(video::EBT_VERTEX, video::EBU_CLIENT_ONLY, 0, nullptr, true);
    m_vertexBuffer->reset(vertexCount * u32(sizeof(SHudVertex)), vertexBytes, true);
    SetQuadVertexStreams(*m_streams, m_vertexBuffer);
    m_streams->setVertexCount(vertexCount);
    u8* indexBytes = new u8[indexCount * 2];
    // The indices are copied, so the caller's array need not outlive this call.
    std::memcpy(indexBytes, indices, indexCount * 2);
    m_indexBuffer = driver->createBuffer(video::EBT_INDEX, video::EBU_CLIENT_ONLY, 0, nullptr, true);
    m_indexBuffer->reset(indexCount * 2, indexBytes, true);
    return true;
}

void CHudQuads::Upload(const SHudVertex* vertices, std::uint32_t count)
{
    // A count beyond the allocated room is refused whole, not clipped, as the copy would run past
    // the buffer. A smaller count rewrites only the leading vertices.
    if (!m_vertexBuffer || count > m_vertexCount)
        return;
    std::memcpy(m_vertexBuffer->getData(), vertices, count * sizeof(SHudVertex));
    m_vertexBuffer->setDirty();
}

void CHudQuads::Register(scene::ISceneNode* node) const
{
    // The node's own manager comes first; the global one serves a node that has none.
    scene::CSceneManager* manager = node->getSceneManager() ? node->getSceneManager() : g_sceneManager;
    if (manager)
        manager->registerNodeForRendering(node, m_material, reinterpret_cast<void*>(1),
                                          scene::ESNRP_AUTOMATIC, nullptr,
                                          scene::ESNRP_NODE_LAYER);
}

void CHudQuads::Draw(const scene::ISceneNode* node, std::uint32_t indexCount) const
{
    video::IVideoDriver* driver = QuadNodeVideoDriver(node);
    if (!driver || !m_streams || indexCount == 0)
        return;
    driver->setTransform(video::ETS_WORLD, node->getAbsoluteTransformation());
    driver->setMaterial(m_material, m_material ? m_material->getTechnique() : u8(255), nullptr);
    // The vertex range spans the whole buffer while indexCount picks the triangles: 6 of the
    // carousel's 12 indices draw its first quad alone.
    const video::CPrimitiveStream primitives(m_indexBuffer, video::EPT_TRIANGLES, 0, indexCount,
                                             0, m_vertexCount, video::EIT_16BIT);
    driver->draw(m_streams, primitives, nullptr, nullptr);
}
