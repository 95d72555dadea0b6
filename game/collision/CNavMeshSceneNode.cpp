/*
 * Draws a triangle mesh as a see-through fill with a wireframe over it, both from one index
 * buffer. Init makes the material, streams and buffers, and has to run before SetTriangles, which
 * fills them and keeps byte copies of the vertices. The colour setters patch those copies and
 * upload them again. On registration the node enters itself twice with different render data, and
 * render uses that value to choose between fill and lines.
 */
#include "game/collision/CNavMeshSceneNode.h"

#include "engine/scene/CSceneManager.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/IVideoDriver.h"
#include "game/collision/NavDebugDrawing.h"

#include <cstring>

using namespace vantry;

CNavMeshSceneNode::CNavMeshSceneNode(s32 id)
    : ISceneNode(id, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1))
{
}

CNavMeshSceneNode::~CNavMeshSceneNode() = default;

void CNavMeshSceneNode::Init()
{
    // Without a driver the streams stay null, which is how SetTriangles later knows to do nothing.
    video::IVideoDriver* driver = navdebug::DriverOf(this);
    if (!driver)
        return;
    m_material = driver->getMaterialRendererManager()->createMaterialInstance(video::EMT_UNLIT_NON_TEXTURED_BLEND);
    m_triangleBuffer = navdebug::MakeStreams(driver, m_triangleStreams);
    m_edgeBuffer = navdebug::MakeStreams(driver, m_edgeStreams);
    m_indexBuffer = navdebug::MakeIndexBuffer(driver);
    setAutomaticCulling(scene::EAC_FRUSTUM_BOX);
}

void CNavMeshSceneNode::SetTriangles(const std::vector<core::vector3df>& vertices,
                                     const std::vector<unsigned short>& indices)
{
    if (!m_triangleStreams)
        return; // not initialised
    // The colour is stored in each vertex, so fill and wireframe need separate vertex sets
    // although their positions are the same.
    const std::vector<navdebug::SVertex> triangles = navdebug::Coloured(vertices, m_triangleColor);
    const std::vector<navdebug::SVertex> edges = navdebug::Coloured(vertices, m_edgeColor);
    const u8* t = reinterpret_cast<const u8*>(triangles.data());
    const u8* e = reinterpret_cast<const u8*>(edges.data());
    // The copies let a colour be changed later without the caller passing the mesh again. This
    // also replaces colours set by SetVertexColor.
    m_triangleBytes.assign(t, t + triangles.size() * sizeof(navdebug::SVertex));
    m_edgeBytes.assign(e, e + edges.size() * sizeof(navdebug::SVertex));
    m_box = navdebug::BoxOf(vertices);
    // The box has just changed, and the node is culled by its box, so the flag has to mark derived
    // boxes as stale.
    setFlag(EF_BOX_OUT_OF_DATE, true);
    m_vertexCount = static_cast<u32>(vertices.size());
    m_triangleStreams->setVertexCount(m_vertexCount);
    m_edgeStreams->setVertexCount(m_vertexCount);
    navdebug::Upload(m_triangleBuffer, m_triangleBytes.data(), static_cast<u32>(m_triangleBytes.size()));
    navdebug::Upload(m_edgeBuffer, m_edgeBytes.data(), static_cast<u32>(m_edgeBytes.size()));
    m_indexCount = static_cast<u32>(indices.size());
    navdebug::Upload(m_indexBuffer, indices.data(), static_cast<u32>(indices.size() * sizeof(unsigned short)));
}

void CNavMeshSceneNode::Recolour(std::vector<u8>& bytes, const intrusive_ptr<video::IBuffer>& buffer,
                                 const video::SColor& colour)
{
    // The condition admits whole vertices only. The colour is four bytes at offset 12, after the
    // three floats of the position, written one by one in the order r, g, b, a.
    for (std::size_t v = 0; v + sizeof(navdebug::SVertex) <= bytes.size(); v += sizeof(navdebug::SVertex)) {
        const u8 rgba[4] = {colour.r, colour.g, colour.b, colour.a};
        std::memcpy(&bytes[v + 12], rgba, 4);
    }
    // Before SetTriangles there are no bytes, so nothing is uploaded; the setters have stored the
    // colour by then and SetTriangles will use it.
    if (!bytes.empty())
        navdebug::Upload(buffer, bytes.data(), static_cast<u32>(bytes.size()));
}

void CNavMeshSceneNode::SetColorTriangles(const video::SColor& colour)
{
    m_triangleColor = colour;
    Recolour(m_triangleBytes, m_triangleBuffer, colour);
}

void CNavMeshSceneNode::SetColorEdges(const video::SColor& colour)
{
    m_edgeColor = colour;
    // Every edge vertex takes the new colour, including those coloured singly by SetVertexColor.
    Recolour(m_edgeBytes, m_edgeBuffer, colour);
}

void CNavMeshSceneNode::SetVertexColor(unsigned short vertex, const video::SColor& colour)
{
    const std::size_t at = std::size_t(vertex) * sizeof(navdebug::SVertex);
    // Drops an index past the last vertex: with 3 vertices, index 3 would need room for a fourth.
    // It also covers a call before SetTriangles, when the copy is empty.
    if (at + sizeof(navdebug::SVertex) > m_edgeBytes.size())
        return;
    const u8 rgba[4] = {colour.r, colour.g, colour.b, colour.a};
    std::memcpy(&m_edgeBytes[at + 12], rgba, 4);
    // The whole edge buffer goes up for one vertex, so colouring many in a loop costs a full
    // upload each time. The fill keeps its colour.
    navdebug::Upload(m_edgeBuffer, m_edgeBytes.data(), static_cast<u32>(m_edgeBytes.size()));
}

bool CNavMeshSceneNode::onRegisterSceneNode()
{
    if (!isVisible())
        return false;
    // A zero index count means SetTriangles has given nothing to draw.
    if (m_indexCount != 0 && SceneManager) {
        // The values 1 and 2 are plain numbers carried in a pointer; render turns them back into
        // integers and never follows them.
        SceneManager->registerNodeForRendering(this, m_material, reinterpret_cast<void*>(1), scene::ESNRP_AUTOMATIC,
                                               nullptr, scene::ESNRP_NODE_LAYER);
        SceneManager->registerNodeForRendering(this, m_material, reinterpret_cast<void*>(2), scene::ESNRP_AUTOMATIC,
                                               nullptr, scene::ESNRP_NODE_LAYER);
    }
    return ISceneNode::onRegisterSceneNode();
}

void CNavMeshSceneNode::render(void* renderData)
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!driver || m_indexCount == 0)
        return;
    driver->setTransform(video::ETS_WORLD, getAbsoluteTransformation());
    driver->setMaterial(m_material, m_material ? m_material->getTechnique() : u8(255), nullptr);
    const uintptr_t which = reinterpret_cast<uintptr_t>(renderData);
    const video::CPrimitiveStream primitives(m_indexBuffer, video::EPT_TRIANGLES, 0, m_indexCount, 0, m_vertexCount,
                                             video::EIT_16BIT);
    // Null render data reads as 0 and draws both passes in a single call.
    if (which == 0 || which == 1)
        driver->draw(m_triangleStreams, primitives, nullptr, nullptr);
    if (which == 0 || which == 2) {
        // The polygon mode is driver state that outlasts this draw, so it is put back; otherwise
        // whatever is drawn next would come out as lines too.
        const video::E_POLYGON_MODE previous = driver->getPolygonModeFront();
        driver->setPolygonModeFront(video::EPM_LINE);
        driver->draw(m_edgeStreams, primitives, nullptr, nullptr);
        driver->setPolygonModeFront(previous);
    }
}
