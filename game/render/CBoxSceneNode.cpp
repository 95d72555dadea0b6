/*
 * Builds a box as six separate quads and sorts their triangles into an opaque and a translucent
 * index list, each drawn with its own material. Init creates the buffers and fills them; later
 * changes of size, colour or face type rewrite just the data that depends on them. The scene
 * manager gets one registration per non-empty list, and the number passed along tells render which
 * list to draw. The same lists serve the ray query, so what is drawn and what is hit agree.
 */
#include "game/render/CBoxSceneNode.h"

#include "engine/scene/CSceneManager.h"
#include "engine/video/IVideoDriver.h"
#include "game/level/CLevel.h"
#include "game/render/GameNodeTypes.h"

#include <cstring>

using namespace vantry;

namespace {

const u32 BoxVertices = 24;
// Each list can hold the whole box: 6 faces x 12 indices x 2 bytes = 144. So a face may move from
// one list to the other without any buffer growing.
const u32 ListBytes = 144; // 72 indices: six faces drawn both ways

// Appends one quad's two triangles; count is in indices, not bytes, and moves on by six.
void put(u16* list, s32& count, const u16 (&indices)[6])
{
    std::memcpy(list + count, indices, sizeof indices);
    count += 6;
}

} // namespace

CBoxSceneNode::CBoxSceneNode(s32 id)
    : ISceneNode(id, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1))
{
}

scene::E_SCENE_NODE_TYPE CBoxSceneNode::getType() const
{
    return gamenode::typeOf(gamenode::BOX_SHAPE);
}

// Without a driver only the trigger flag is set; the buffers stay null and the later generate and
// draw calls return early.
void CBoxSceneNode::Init(bool trigger)
{
    m_trigger = trigger;
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!driver)
        return;
    shape::InitMaterials(driver, m_materials);
    setAutomaticCulling(scene::EAC_FRUSTUM_BOX);
    m_streams = shape::CreateStreams(driver, BoxVertices);
    m_opaqueIndices = shape::CreateIndexBuffer(driver, ListBytes);
    m_translucentIndices = shape::CreateIndexBuffer(driver, ListBytes);
    // Size, colours and types must be in place before the generate calls below, which read them.
    m_size.set(50, 50, 50);
    const video::SColor yellow(255, 255, 0, 255), red(255, 0, 0, 255), blue(0, 0, 255, 255);
    const video::SColor colours[6] = {yellow, yellow, red, blue, red, blue};
    for (int f = 0; f < 6; ++f) {
        m_faceColours[f] = colours[f];
        m_faceTypes[f] = 1;
    }
    GenerateBoxVertices();
    GenerateBoxIndices();
    UpdateVertexBuffer();
}

// The indices do not depend on the size, so they are left alone.
void CBoxSceneNode::ChangeSize(const core::vector3df& size)
{
    m_size = size;
    GenerateBoxVertices();
    UpdateVertexBuffer();
}

void CBoxSceneNode::SetFaceType(int face, int type)
{
    // The unsigned cast catches negative faces too: -1 becomes a huge number and is refused.
    if (unsigned(face) > 5)
        return;
    m_faceTypes[face] = type;
    GenerateBoxIndices();
    UpdateVertexBuffer();
}

void CBoxSceneNode::ChangeFaceColor(int face, const video::SColor& colour)
{
    if (unsigned(face) > 5)
        return;
    m_faceColours[face] = colour;
    // A colour lives in the vertices, but its alpha also decides which list the face belongs to,
    // so both are rebuilt.
    GenerateBoxVertices();
    GenerateBoxIndices();
    UpdateVertexBuffer();
}

// Every face has four vertices of its own, because a corner shared between faces could not carry
// three flat colours. The order of the corners within a quad matters: the index lists rely on it
// for the winding.
void CBoxSceneNode::GenerateBoxVertices()
{
    if (!m_streams)
        return;
    const f32 hx = m_size.X / 2, hy = m_size.Y / 2, h = m_size.Z;
    const f32 corners[24][3] = {
        {-hx, -hy, h}, {hx, -hy, h}, {hx, hy, h}, {-hx, hy, h},     // top
        {-hx, -hy, 0}, {-hx, hy, 0}, {hx, hy, 0}, {hx, -hy, 0},     // bottom
        {-hx, -hy, 0}, {-hx, -hy, h}, {-hx, hy, h}, {-hx, hy, 0},   // x = -hx
        {-hx, hy, 0}, {-hx, hy, h}, {hx, hy, h}, {hx, hy, 0},       // y = +hy
        {hx, -hy, 0}, {hx, hy, 0}, {hx, hy, h}, {hx, -hy, h},       // x = +hx
        {-hx, -hy, 0}, {hx, -hy, 0}, {hx, -hy, h}, {-hx, -hy, h}};  // y = -hy
    shape::SVertex* v = shape::Vertices(*m_streams);
    for (u32 i = 0; i < BoxVertices; ++i) {
        std::memcpy(v[i].Position, corners[i], 12);
        // Four vertices to a face: vertex 13 takes the colour of face 3, the y = +hy side.
        v[i].Colour = m_faceColours[i / 4];
    }
}

// Rebuilds both lists from nothing, so a face that changed its type or opacity leaves no old
// triangles behind.
void CBoxSceneNode::GenerateBoxIndices()
{
    if (!m_opaqueIndices || !m_translucentIndices)
        return;
    m_opaqueCount = m_translucentCount = 0;
    u16* opaque = static_cast<u16*>(m_opaqueIndices->getData());
    u16* translucent = static_cast<u16*>(m_translucentIndices->getData());
    for (int f = 0; f < 6; ++f) {
        const u16 b = u16(4 * f);
        const bool isOpaque = shape::IsOpaque(m_faceColours[f]);
        u16* list = isOpaque ? opaque : translucent;
        s32& count = isOpaque ? m_opaqueCount : m_translucentCount;
        const s32 t = m_faceTypes[f];
        // Type 3 passes both tests and adds 12 indices. Face 2 starts at vertex 8: its front is 8
        // 9 10, 10 11 8 and its back is 8 10 9, 10 8 11, the same triangles wound the other way.
        if (t == 2 || t == 3)
            put(list, count, {b, u16(b + 2), u16(b + 1), u16(b + 2), b, u16(b + 3)});
        if (t == 1 || t == 3)
            put(list, count, {b, u16(b + 1), u16(b + 2), u16(b + 2), u16(b + 3), b});
    }
}

// Frustum culling tests this box, so it has to follow each change of size; the default size 50
// gives (-25, -25, 0) to (25, 25, 50).
void CBoxSceneNode::UpdateVertexBuffer()
{
    const f32 hx = m_size.X / 2, hy = m_size.Y / 2;
    setBoundingBox(core::aabbox3df(-hx, -hy, 0, hx, hy, m_size.Z));
}

bool CBoxSceneNode::onRegisterSceneNode()
{
    const bool shown = m_trigger ? CLevel::s_bDebugTrigger
                                 : (CLevel::s_bDebugCol || CLevel::s_bDebugColLevel);
    if (!shown || !SceneManager)
        return false;
    // The pointer argument is a tag, not an address: 1 stands for the opaque list and 2 for the
    // translucent one.
    if (m_opaqueCount > 0)
        SceneManager->registerNodeForRendering(this, m_materials[0], reinterpret_cast<void*>(1),
                                               scene::ESNRP_AUTOMATIC, nullptr, scene::ESNRP_NODE_LAYER);
    if (m_translucentCount > 0)
        SceneManager->registerNodeForRendering(this, m_materials[1], reinterpret_cast<void*>(2),
                                               scene::ESNRP_AUTOMATIC, nullptr, scene::ESNRP_NODE_LAYER);
    return ISceneNode::onRegisterSceneNode();
}

void CBoxSceneNode::render(void* renderData)
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!driver || !m_streams || (m_opaqueCount < 1 && m_translucentCount < 1))
        return;
    driver->setTransform(video::ETS_WORLD, getAbsoluteTransformation());
    const uintptr_t which = reinterpret_cast<uintptr_t>(renderData);
    // A tag of 0, as from a direct call with null, draws both lists, the opaque one first.
    if (which == 0 || which == 1)
        shape::DrawList(driver, m_materials[0], m_streams, m_opaqueIndices, m_opaqueCount);
    if (which == 0 || which == 2)
        shape::DrawList(driver, m_materials[1], m_streams, m_translucentIndices, m_translucentCount);
}

// The debug display flags are not consulted, so a box that is not shown still yields its
// triangles. They are placed with the absolute transform as last computed.
void CBoxSceneNode::CollectTriangles(std::vector<core::triangle3d<f32>>& out) const
{
    if (!m_streams)
        return;
    shape::CollectTriangles(getAbsoluteTransformation(), *m_streams, m_opaqueIndices, m_opaqueCount, out);
    shape::CollectTriangles(getAbsoluteTransformation(), *m_streams, m_translucentIndices,
                            m_translucentCount, out);
}
