/*
 * Shows a list of points as connected lines in the scene. Init has to run first with a driver
 * available, because it creates the streams and buffers that SetPath fills. SetPath replaces the
 * vertices, indices and bounding box together; onRegisterSceneNode then queues the node while
 * debugging is on, and render draws what was uploaded last.
 */
#include "game/collision/CNavPathSceneNode.h"

#include "engine/scene/CSceneManager.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/IVideoDriver.h"
#include "game/collision/NavDebugDrawing.h"
#include "game/level/CLevel.h"

using namespace vantry;

CNavPathSceneNode::CNavPathSceneNode(s32 id)
    : ISceneNode(id, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1))
{
}

CNavPathSceneNode::~CNavPathSceneNode() = default;

void CNavPathSceneNode::Init()
{
    video::IVideoDriver* driver = navdebug::DriverOf(this);
    if (!driver)
        return;
    m_material = driver->getMaterialRendererManager()->createMaterialInstance(video::EMT_UNLIT_NON_TEXTURED_BLEND);
    m_vertexBuffer = navdebug::MakeStreams(driver, m_streams);
    m_indexBuffer = navdebug::MakeIndexBuffer(driver);
    setAutomaticCulling(scene::EAC_FRUSTUM_BOX);
}

void CNavPathSceneNode::SetPath(const std::vector<core::vector3df>& points)
{
    // Without a successful Init there are no buffers to fill, and the points are dropped.
    if (!m_streams)
        return;
    // 16-bit indices reach 65,536 points.
    const std::size_t n = points.size() > 65536 ? 65536 : points.size();
    // Box, vertices and indices are built from this cut list, so they agree on the number of
    // points.
    const std::vector<core::vector3df> kept(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(n));
    const std::vector<navdebug::SVertex> vertices = navdebug::Coloured(kept, m_colour);
    m_box = navdebug::BoxOf(kept);
    setFlag(EF_BOX_OUT_OF_DATE, true);
    m_vertexCount = static_cast<u32>(n);
    m_streams->setVertexCount(m_vertexCount);
    navdebug::Upload(m_vertexBuffer, vertices.data(), static_cast<u32>(n * sizeof(navdebug::SVertex)));
    std::vector<unsigned short> indices(n);
    for (std::size_t i = 0; i < n; ++i)
        indices[i] = static_cast<unsigned short>(i);
    // A strip of n points draws n - 1 segments. An empty path sets this to 0, which stops both
    // registration and drawing.
    m_indexCount = static_cast<u32>(n);
    navdebug::Upload(m_indexBuffer, indices.data(), static_cast<u32>(n * sizeof(unsigned short)));
}

bool CNavPathSceneNode::onRegisterSceneNode()
{
    if (!CLevel::s_bDebugEntities)
        return false;
    if (!isVisible())
        return false;
    // The value 1 is one of the two that render accepts as renderData.
    if (m_indexCount != 0 && SceneManager)
        SceneManager->registerNodeForRendering(this, m_material, reinterpret_cast<void*>(1), scene::ESNRP_AUTOMATIC,
                                               nullptr, scene::ESNRP_NODE_LAYER);
    return ISceneNode::onRegisterSceneNode();
}

void CNavPathSceneNode::render(void* renderData)
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!driver || m_indexCount == 0)
        return;
    driver->setTransform(video::ETS_WORLD, getAbsoluteTransformation());
    driver->setMaterial(m_material, m_material ? m_material->getTechnique() : u8(255), nullptr);
    const uintptr_t which = reinterpret_cast<uintptr_t>(renderData);
    // Leaving here is still possible without restoring anything, as the polygon mode has not been
    // changed yet.
    if (which != 0 && which != 1)
        return;
    // The mode belongs to the driver, not to this node, so it is put back after the draw;
    // otherwise later draws would come out as lines.
    const video::E_POLYGON_MODE previous = driver->getPolygonModeFront();
    driver->setPolygonModeFront(video::EPM_LINE);
    const video::CPrimitiveStream primitives(m_indexBuffer, video::EPT_LINE_STRIP, 0, m_indexCount, 0, m_vertexCount,
                                             video::EIT_16BIT);
    driver->draw(m_streams, primitives, nullptr, nullptr);
    driver->setPolygonModeFront(previous);
}
