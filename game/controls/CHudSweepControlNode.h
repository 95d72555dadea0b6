// CHudSweepControlNode: the HUD's weapon carousel, up to two sprite pictures side by side under
// the HUD's "weapons" node: the current weapon and, during a swipe, the one sliding in next to it.
// The HUD weapon selector (CButtonHudSweep) rewrites the quads every update and slides the node.
// Both quads share one texture, the one of the module given last, held in a material of the
// carousel's own (the gauges and the counters keep theirs). The eight vertices are
// rewritten in place; the quad count is switched by the index count alone. Main thread only.
#pragma once

#include "game/controls/CHudShieldNode.h"

#include "game/menus/Sprite.h"

class CHudSweepControlNode : public vantry::scene::ISceneNode
{
public:
    CHudSweepControlNode();
    ~CHudSweepControlNode() override;

    // Rewrites the quad of slot 0 or 1 (other slots do nothing and return 0) with the first
    // module of the sprite frame, 0.3 units per pixel, centred on the node for slot 0 and
    // `offset` + its half width + 3 to the right for slot 1; the outer edge fades with
    // alpha (0 to 1) faster than the inner one. Returns the half width in whole units; 0 without
    // a sprite or module.
    int InitFrame(int slot, CSprite* sprite, int frame, float offset, float alpha);
    // 6 indices (one quad) for n == 1, else 12.
    void SetFramesCount(int n) { m_indexCount = n == 1 ? 6 : 12; }
    // Node position (t x width, 0, 0) under its parent.
    void SetTranslation(float t, float width);
    void SetVisible(bool on);
    void Reset() { SetVisible(true); }

    int GetIndexCount() const { return m_indexCount; }
    const SHudVertex* GetVertices() const { return m_vertices; }
    const std::uint16_t* GetIndices() const { return m_indices; }
    CSprite::TexturePtr GetTexture() const;

    // The carousel's own HUD material (no texture until InitFrame gives one) and the
    // driver-side buffers (nothing without a video driver).
    void Init();

    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    const vantry::core::aabbox3df& getBoundingBox() const override { return m_box; }
    vantry::u32 getMaterialCount() const override { return 1; }
    vantry::intrusive_ptr<vantry::video::CMaterial> getMaterial(unsigned int) const override;

private:
    vantry::core::aabbox3df m_box;
    std::unique_ptr<class CHudQuads> m_quads;
    bool m_visible = true;
    int m_indexCount = 0;
    SHudVertex m_vertices[8];
    std::uint16_t m_indices[12] = {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4};
    vantry::intrusive_ptr<vantry::video::ITexture> m_texture;
};
