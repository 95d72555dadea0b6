/*
 * Builds a flat coloured rectangle from four vertices and up to twelve indices and draws it as a
 * collision display aid. Init creates the materials and buffers; until it has succeeded, the
 * generating, drawing and collecting methods find no buffers and do nothing. Size and colour
 * changes rewrite the vertices, while a face type change rewrites the indices. The resulting index
 * count controls both what render draws and what CollectTriangles hands out.
 */
#include "game/render/CPlaneSceneNode.h"

#include "engine/scene/CSceneManager.h"
#include "engine/video/IVideoDriver.h"
#include "game/level/CLevel.h"
#include "game/render/GameNodeTypes.h"

#include <cstring>

using namespace vantry;

CPlaneSceneNode::CPlaneSceneNode(s32 id)
    : ISceneNode(id, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1))
{
}

scene::E_SCENE_NODE_TYPE CPlaneSceneNode::getType() const
{
    return gamenode::typeOf(gamenode::PLANE_SHAPE);
}

void CPlaneSceneNode::Init()
{
    // A face type set before Init is kept, because the indices are built from it here. A size or
    // colour set earlier is replaced by the defaults below.
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!driver)
        return;
    shape::InitMaterials(driver, m_materials);
    setAutomaticCulling(scene::EAC_FRUSTUM_BOX);
    m_streams = shape::CreateStreams(driver, 4);
    // The list must have room for the 12 indices that face type 2 writes.
    m_indices = shape::CreateIndexBuffer(driver, 24);
    m_size = core::vector2d<f32>(50, 50);
    m_colour = video::SColor(0, 0, 255, 255);
    GenerateBoxVertices();
    GenerateBoxIndices();
    UpdateVertexBuffer();
}

void CPlaneSceneNode::ChangeSize(const core::vector2d<f32>& size)
{
    m_size = size;
    GenerateBoxVertices();
    UpdateVertexBuffer();
}

void CPlaneSceneNode::ChangeColor(const video::SColor& colour)
{
    // The colour is stored in the vertices, so they are rewritten. Its alpha also decides which
    // material getMaterial returns.
    m_colour = colour;
    GenerateBoxVertices();
    UpdateVertexBuffer();
}

void CPlaneSceneNode::SetFaceType(int type)
{
    m_faceType = type;
    GenerateBoxIndices();
}

void CPlaneSceneNode::GenerateBoxVertices()
{
    if (!m_streams)
        return;
    const f32 hx = m_size.X / 2, hy = m_size.Y / 2;
    // Corners run counter-clockwise seen from +z; a size of 50 by 50 puts them at plus and minus
    // 25.
    const f32 corners[4][3] = {{-hx, -hy, 0}, {hx, -hy, 0}, {hx, hy, 0}, {-hx, hy, 0}};
    shape::SVertex* v = shape::Vertices(*m_streams);
    for (int i = 0; i < 4; ++i) {
        std::memcpy(v[i].Position, corners[i], 12);
        v[i].Colour = m_colour;
    }
}

void CPlaneSceneNode::GenerateBoxIndices()
{
    if (!m_indices)
        return;
    // Starting from zero means an unknown face type leaves an empty list, which render skips.
    m_indexCount = 0;
    u16* list = static_cast<u16*>(m_indices->getData());
    // The back uses the same two triangles with reversed winding.
    const u16 front[6] = {0, 1, 2, 2, 3, 0}, back[6] = {0, 2, 1, 2, 0, 3};
    if (m_faceType == 0 || m_faceType == 2) {
        std::memcpy(list + m_indexCount, front, sizeof front);
        m_indexCount += 6;
    }
    if (m_faceType == 1 || m_faceType == 2) {
        std::memcpy(list + m_indexCount, back, sizeof back);
        m_indexCount += 6;
    }
}

// Updates just the bounding box. Its z range of -0.5 to 0.5 gives the flat shape a box with some
// depth.
void CPlaneSceneNode::UpdateVertexBuffer()
{
    const f32 hx = m_size.X / 2, hy = m_size.Y / 2;
    setBoundingBox(core::aabbox3df(-hx, -hy, -0.5f, hx, hy, 0.5f));
}

bool CPlaneSceneNode::onRegisterSceneNode()
{
    // With both display flags off, the base class call is skipped as well.
    if (!(CLevel::s_bDebugCol || CLevel::s_bDebugColLevel) || !SceneManager)
        return false;
    SceneManager->registerNodeForRendering(this, getMaterial(0), reinterpret_cast<void*>(1),
                                           scene::ESNRP_AUTOMATIC, nullptr, scene::ESNRP_NODE_LAYER);
    return ISceneNode::onRegisterSceneNode();
}

void CPlaneSceneNode::render(void*)
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!driver || !m_streams || m_indexCount < 1)
        return;
    driver->setTransform(video::ETS_WORLD, getAbsoluteTransformation());
    shape::DrawList(driver, getMaterial(0), m_streams, m_indices, m_indexCount);
}

// Does not look at the display flags, so triangles are collected while the rectangle is hidden.
// Face type 2 yields four triangles, two for each side.
void CPlaneSceneNode::CollectTriangles(std::vector<core::triangle3d<f32>>& out) const
{
    if (m_streams)
        shape::CollectTriangles(getAbsoluteTransformation(), *m_streams, m_indices, m_indexCount, out);
}
