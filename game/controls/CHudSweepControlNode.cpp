/*
 * Draws one or two sprite pictures as quads that share a material. Init makes the material and
 * buffers; each InitFrame call then rebuilds the four vertices of one slot and uploads all eight,
 * so the slots can change independently. SetFramesCount has to be called before anything appears,
 * since the index count starts at 0 and CHudQuads skips a draw of 0 indices. Sliding moves the
 * node and leaves the vertices alone.
 */
#include "game/controls/CHudSweepControlNode.h"

#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/IVideoDriver.h"
#include "game/controls/CHudMaterial.h"
#include "game/controls/CHudQuads.h"
#include "game/render/QuadVertexStreams.h"

CHudSweepControlNode::CHudSweepControlNode()
    : ISceneNode(-1, vantry::core::vector3df(0, 0, 0), vantry::core::quaternion(),
                 vantry::core::vector3df(1, 1, 1)),
      m_quads(new CHudQuads())
{
}

CHudSweepControlNode::~CHudSweepControlNode() = default;

void CHudSweepControlNode::Init()
{
    // The weapons' pictures lie on textures of their own; InitFrame writes each into this
    // material alone.
    if (vantry::video::IVideoDriver* driver = QuadNodeVideoDriver(this))
        m_quads->m_material = CreateHudMaterial(driver, nullptr);
    if (m_quads->Init(this, 8, m_indices, 12))
        m_quads->Upload(m_vertices, 8);
}

vantry::intrusive_ptr<vantry::video::CMaterial> CHudSweepControlNode::getMaterial(unsigned int) const
{
    return m_quads->m_material;
}

bool CHudSweepControlNode::onRegisterSceneNode()
{
    if (isVisible())
        m_quads->Register(this);
    return ISceneNode::onRegisterSceneNode();
}

int CHudSweepControlNode::InitFrame(int slot, CSprite* sprite, int frame, float offset,
                                    float alpha)
{
    // The slot picks the vertices to overwrite, so others are refused. On this return and the
    // next, the quad and the texture stay as they were.
    if ((slot != 0 && slot != 1) || !sprite)
        return 0;
    const int module = sprite->GetFirstModule(frame);
    if (module < 0)
        return 0;
    // Stored even when there is no material, so GetTexture also answers without a video driver.
    m_texture = sprite->GetTextureOfModule(module);
    // Both quads draw with one texture: the one of the module given last.
    vantry::video::CMaterial* material = m_quads->m_material.get();
    if (material && material->getMaterialRenderer()) {
        const vantry::u16 id =
            material->getMaterialRenderer()->getParameterID(vantry::video::ESPT_TEXTURE, 0);
        material->setParameter(id, 0, m_texture);
    }
    CSprite::RectF uv;
    const int flags = sprite->GetFModuleFlags(sprite->GetFirstFModule(frame));
    sprite->GetModuleUV(module, uv, flags, m_texture);
    const float w = 0.3f * float(sprite->GetModuleWidth(module));
    const float h = 0.3f * float(sprite->GetModuleHeight(module));
    // For slot 1, offset is meant to be slot 0's half width. With offset 24 and a module 100
    // pixels wide, w is 30 and the centre 57, so the quad runs from 27 to 87, 3 units clear of
    // slot 0's edge at 24.
    const float centre = float(slot) * (offset + w + 3.0f);
    // Alpha has to lie within 0 to 1 to fit a byte. At 0.75 the inner edge gets 191 and the outer
    // 127; at 0.5 the inner still has 127 while the outer has reached 0.
    const std::uint8_t full = std::uint8_t(int(alpha * 255.0f));
    const std::uint8_t faded =
        alpha >= 0.5f ? std::uint8_t(int((alpha - 0.5f) * 2.0f * 255.0f)) : std::uint8_t(0);
    // The outer edge of the pair fades first: slot 0's left edge, slot 1's right edge.
    const std::uint8_t leftAlpha = slot == 0 ? faded : full;
    const std::uint8_t rightAlpha = slot == 0 ? full : faded;
    // Slot 1 starts at vertex 4, matching the second half of the index list.
    SHudVertex* q = m_vertices + slot * 4;
    const float uL = uv.UpperLeftCorner.X, vT = uv.UpperLeftCorner.Y;
    const float uR = uv.LowerRightCorner.X, vB = uv.LowerRightCorner.Y;
    // The quad lies flat in the x-z plane, and its lower edge, at -h, takes the lower edge of the
    // picture.
    q[0] = SHudVertex{centre - w, 0.0f, -h, uL, vB, 255, 255, 255, leftAlpha};
    q[1] = SHudVertex{centre + w, 0.0f, -h, uR, vB, 255, 255, 255, rightAlpha};
    q[2] = SHudVertex{centre + w, 0.0f, h, uR, vT, 255, 255, 255, rightAlpha};
    q[3] = SHudVertex{centre - w, 0.0f, h, uL, vT, 255, 255, 255, leftAlpha};
    m_quads->Upload(m_vertices, 8);
    // The fraction is cut off: a module 55 pixels wide has a half width of 16.5 and returns 16.
    return int(w);
}

void CHudSweepControlNode::SetTranslation(float t, float width)
{
    setPosition(vantry::core::vector3df(t * width, 0.0f, 0.0f));
}

void CHudSweepControlNode::SetVisible(bool on)
{
    m_visible = on;
    setVisible(on);
}

CSprite::TexturePtr CHudSweepControlNode::GetTexture() const
{
    return m_texture;
}

void CHudSweepControlNode::render(void* renderData)
{
    (void)renderData;
    // With 6 indices only slot 0 is drawn; slot 1's vertices stay in the buffer unused until the
    // count is 12.
    m_quads->Draw(this, std::uint32_t(m_indexCount));
}
