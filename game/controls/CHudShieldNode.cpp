#include "game/controls/CHudShieldNode.h"

#include "game/app/GameUtils.h"
#include "game/controls/CHudQuads.h"
#include "engine/video/CMaterial.h"

#include <algorithm>

namespace {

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
    // The gauge meshes of the HUD model are single quads lying in the node's x-z plane: their
    // corners are those of the node's box at y = 0, textured over the whole image.
    if (GetColladaMeshFromVisualScene(source) == nullptr)
        return;
    const vantry::core::vector3df& lo = m_box.MinEdge;
    const vantry::core::vector3df& hi = m_box.MaxEdge;
    std::vector<SHudVertex> quad(4);
    quad[0].x = lo.X, quad[0].z = hi.Z, quad[0].u = 0, quad[0].v = 0;
    quad[1].x = hi.X, quad[1].z = hi.Z, quad[1].u = 1, quad[1].v = 0;
    quad[2].x = hi.X, quad[2].z = lo.Z, quad[2].u = 1, quad[2].v = 1;
    quad[3].x = lo.X, quad[3].z = lo.Z, quad[3].u = 0, quad[3].v = 1;
    SetSourceVertices(quad);
}

void CHudShieldNode::SetSourceVertices(const std::vector<SHudVertex>& vertices)
{
    // Index into m_cornerIndex (LT, RT, LB, RB) and into m_corners (LT, LB, RT, RB).
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        const SHudVertex& v = vertices[i];
        const bool left = v.x < 0.0f;
        const bool top = v.z > 0.0f;
        const int byIndex = top ? (left ? 0 : 1) : (left ? 2 : 3);
        const int byCorner = top ? (left ? LT : RT) : (left ? LB : RB);
        m_cornerIndex[byIndex] = int(i);
        m_corners[byCorner] = v;
    }
}

void CHudShieldNode::UpdatePercent(float p)
{
    m_percent = p;
    if (p <= 0.0f) {
        ISceneNode::setVisible(false);
        return;
    }
    if (m_enabled)
        ISceneNode::setVisible(true);
    float top = p > 0.5f ? p + 0.1f * (p - 0.5f) : p;
    top = std::min(top, 1.0f);
    float bottom = p < 0.5f ? p + 0.1f * (0.5f - p) : p;
    if (p < 0.5f)
        bottom = std::min(bottom, 0.5f);
    m_vertices[0] = HudShieldLerp(m_corners[LB], m_corners[RB], 0.0f);
    m_vertices[1] = HudShieldLerp(m_corners[LB], m_corners[RB], bottom);
    m_vertices[2] = HudShieldLerp(m_corners[LT], m_corners[RT], top);
    m_vertices[3] = HudShieldLerp(m_corners[LT], m_corners[RT], 0.0f);
    m_quads->Upload(m_vertices, 4);
}

CHudShieldNode::~CHudShieldNode() = default;

void CHudShieldNode::Init()
{
    if (m_quads->Init(this, 4, m_indices, 6))
        m_quads->Upload(m_vertices, 4);
}

void CHudShieldNode::SetMaterial(const vantry::intrusive_ptr<vantry::video::CMaterial>& material)
{
    m_quads->m_material = material;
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
