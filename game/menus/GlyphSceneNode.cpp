/*
 * Keeps one textured, coloured quad as a scene node with its own small vertex and index buffers.
 * The constructor attaches the node and creates the material and buffers, initNode fills in
 * texture, corners and bounding box, and setColor writes the colour. During a frame
 * onRegisterSceneNode queues the node and render draws it. Without a video driver the pointers
 * stay null, so the methods that use the buffers test for that, while offset, box and colour are
 * still kept.
 */
#include "game/menus/GlyphSceneNode.h"

#include "engine/scene/CSceneManager.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CPrimitiveStream.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/render/QuadVertexStreams.h"

#include <cstring>

using namespace vantry;

namespace {

// The initial texture coordinates of vertices 0 to 3.
const float InitialUV[4][2] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
// Two triangles that share the diagonal from vertex 0 to vertex 2; the corner order in initNode
// has to match.
const u16 QuadIndices[6] = {0, 1, 2, 0, 2, 3};

} // namespace

// An SVertex takes 12 + 8 + 4 = 24 bytes. VertexSize sets the allocation that is then written as
// SVertex, so the two must change together.
static_assert(CGlyphSceneNode::VertexSize == 24, "the glyph node draws the shared quad vertices");

CGlyphSceneNode::CGlyphSceneNode(scene::ISceneNode* parent)
    : ISceneNode(-1, core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1),
                 core::vector3df(1, 1, 1))
{
    // The parent must take the node before drop gives up the construction reference; the other way
    // round the node could be destroyed inside its own constructor. With a null parent the caller
    // keeps that reference.
    if (parent) {
        parent->addChild(this);
        drop();
    }
    video::IVideoDriver* driver = QuadNodeVideoDriver(this);
    if (!driver)
        return;
    m_material = driver->getMaterialRendererManager()->createMaterialInstance(
        video::EMT_UNLIT_TEXTURED_BLEND);

    // The buffers free their memory as bytes.
    u8* vertexBytes = new u8[4 * VertexSize];
    SVertex* v = reinterpret_cast<SVertex*>(vertexBytes);
    // The quad starts with all corners at the origin, so it has no area until initNode runs.
    // White, opaque vertices match the initial m_colour.
    for (int i = 0; i < 4; ++i)
        v[i] = SVertex{{0, 0, 0}, {InitialUV[i][0], InitialUV[i][1]}, {255, 255, 255, 255}};
    m_streams = video::CVertexStreams::allocate(video::EVAM_TEXCOORD0 | video::EVAM_COLOR0);
    m_vertexBuffer =
        driver->createBuffer(video::EBT_VERTEX, video::EBU_CLIENT_ONLY, 0, nullptr, true);
    m_vertexBuffer->reset(4 * VertexSize, vertexBytes, true);
    SetQuadVertexStreams(*m_streams, m_vertexBuffer);
    m_streams->setVertexCount(4);

    u8* indexBytes = new u8[sizeof QuadIndices];
    std::memcpy(indexBytes, QuadIndices, sizeof QuadIndices);
    m_indexBuffer =
        driver->createBuffer(video::EBT_INDEX, video::EBU_CLIENT_ONLY, 0, nullptr, true);
    m_indexBuffer->reset(sizeof QuadIndices, indexBytes, true);
}

CGlyphSceneNode::~CGlyphSceneNode() = default;

CGlyphSceneNode::SVertex* CGlyphSceneNode::vertices() const
{
    return m_vertexBuffer ? static_cast<SVertex*>(m_vertexBuffer->getData()) : nullptr;
}

const void* CGlyphSceneNode::getVertexData() const
{
    return vertices();
}

const void* CGlyphSceneNode::getIndexData() const
{
    return m_indexBuffer ? m_indexBuffer->getData() : nullptr;
}

void CGlyphSceneNode::initNode(const intrusive_ptr<video::ITexture>& texture,
                               const core::rect<float>& position, const core::rect<float>& uv,
                               const core::vector3df& offset)
{
    m_offset = offset;
    if (m_material && m_material->getMaterialRenderer()) {
        const u16 id = m_material->getMaterialRenderer()->getParameterID(video::ESPT_TEXTURE, 0);
        m_material->setParameter(id, 0, texture);
    }
    const float l = position.UpperLeftCorner.X, t = position.UpperLeftCorner.Y;
    const float r = position.LowerRightCorner.X, b = position.LowerRightCorner.Y;
    const float u0 = uv.UpperLeftCorner.X, v0 = uv.UpperLeftCorner.Y;
    const float u1 = uv.LowerRightCorner.X, v1 = uv.LowerRightCorner.Y;
    // Corners run left-bottom, right-bottom, right-top, left-top. Subtracting y from the offset's
    // z turns the downward axis around: with offset z 5, top -8 and bottom 0, the top edge lies at
    // z 13 and the bottom edge at 5.
    const float corners[4][4] = {{offset.X + l, offset.Z - b, u0, v1},
                                 {offset.X + r, offset.Z - b, u1, v1},
                                 {offset.X + r, offset.Z - t, u1, v0},
                                 {offset.X + l, offset.Z - t, u0, v0}};
    // Starts the box at the first corner instead of growing the old one, which would keep the
    // origin or an earlier layout inside it. This happens before the vertex test, so the box is
    // right even without buffers.
    m_box.reset(corners[0][0], offset.Y, corners[0][1]);
    for (int i = 0; i < 4; ++i)
        m_box.addInternalPoint(corners[i][0], offset.Y, corners[i][1]);
    setFlag(EF_BOX_OUT_OF_DATE, true);
    SVertex* v = vertices();
    if (!v)
        return;
    for (int i = 0; i < 4; ++i) {
        v[i].Position[0] = corners[i][0];
        v[i].Position[1] = offset.Y;
        v[i].Position[2] = corners[i][1];
        v[i].TexCoord[0] = corners[i][2];
        v[i].TexCoord[1] = corners[i][3];
    }
    m_vertexBuffer->setDirty();
}

// Stores the colour first, so getColor answers correctly without buffers too. Since initNode
// leaves vertex colours alone, the two can be called in either order.
void CGlyphSceneNode::setColor(const video::SColor& colour)
{
    m_colour = colour;
    SVertex* v = vertices();
    if (!v)
        return;
    for (int i = 0; i < 4; ++i) {
        v[i].Colour[0] = colour.r;
        v[i].Colour[1] = colour.g;
        v[i].Colour[2] = colour.b;
        v[i].Colour[3] = colour.a;
    }
    m_vertexBuffer->setDirty();
}

bool CGlyphSceneNode::onRegisterSceneNode()
{
    if (SceneManager)
        SceneManager->registerNodeForRendering(this, m_material, reinterpret_cast<void*>(1),
                                               scene::ESNRP_AUTOMATIC, nullptr,
                                               scene::ESNRP_NODE_LAYER);
    return ISceneNode::onRegisterSceneNode();
}

void CGlyphSceneNode::render(void*)
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->getVideoDriver() : nullptr;
    if (!driver || !m_streams)
        return;
    driver->setTransform(video::ETS_WORLD, getAbsoluteTransformation());
    driver->setMaterial(m_material, m_material ? m_material->getTechnique() : u8(255), nullptr);
    // The driver's depth test setting is shared by whatever draws next, so it is remembered here
    // and put back after the draw.
    const bool depthTest = driver->getDepthTestEnable();
    driver->setDepthTestEnable(m_depthTest != 0);
    // Six 16-bit indices over four vertices, matching the buffers that the constructor filled.
    const video::CPrimitiveStream primitives(m_indexBuffer, video::EPT_TRIANGLES, 0, 6, 0, 4,
                                             video::EIT_16BIT);
    driver->draw(m_streams, primitives, nullptr, nullptr);
    driver->setDepthTestEnable(depthTest);
}
