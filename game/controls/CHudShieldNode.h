// CHudShieldNode: one gauge of the HUD model (the shield and the mega-shield): a textured quad
// taken from a mesh of the model that fills from its left edge toward its right edge as the
// percentage grows, its leading edge leaning by up to a twentieth of the width (the bottom runs
// ahead below half, the top above half). The HUD adds it under "sheald" and hides the model's
// own mesh. The four vertices are rewritten in place on every change; nothing is allocated after
// construction. Main thread only.
#pragma once

#include "engine/scene/ISceneNode.h"

#include <cstdint>
#include <memory>
#include <vector>

// One vertex of the HUD's quads: position, texture coordinate, colour (24 bytes).
struct SHudVertex
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    float u = 0.0f, v = 0.0f;
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
};
static_assert(sizeof(SHudVertex) == 24, "the HUD's vertex layout is 24 bytes");

class CHudShieldNode : public vantry::scene::ISceneNode
{
public:
    // Corner order of the stored source quad.
    enum ECorner { LT = 0, LB = 1, RT = 2, RB = 3 };

    // Copies the source node's bounding box and, from the first mesh under it, the quad's
    // corners (see SetSourceVertices); a null source leaves the default box and zero corners.
    explicit CHudShieldNode(vantry::scene::ISceneNode* source);
    ~CHudShieldNode() override;

    // Classifies each vertex by the signs of its x and z (LT: x < 0, z > 0; RT: x >= 0, z > 0;
    // LB: x < 0, z <= 0; RB: x >= 0, z <= 0; the last vertex of a class wins) and keeps the
    // position and texture coordinate of each corner.
    void SetSourceVertices(const std::vector<SHudVertex>& vertices);

    // Stores p; hides the gauge for p <= 0; else shows it while enabled and rewrites the quad.
    void UpdatePercent(float p);
    void SetVisible(bool on);
    void Reset();

    float GetPercent() const { return m_percent; }
    bool IsGaugeEnabled() const { return m_enabled; }
    const SHudVertex* GetVertices() const { return m_vertices; }
    const std::uint16_t* GetIndices() const { return m_indices; }
    int GetCornerIndex(int corner) const { return m_cornerIndex[corner]; }

    // The gauge's own HUD material ("hud.tga"), the driver-side buffers and the quad written to
    // them (nothing without a video driver).
    void Init();
    // The quad's two triangles: 0, 1, 2 and 2, 3, 0.
    void GenerateIndices();

    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    const vantry::core::aabbox3df& getBoundingBox() const override { return m_box; }
    vantry::u32 getMaterialCount() const override { return 1; }
    vantry::intrusive_ptr<vantry::video::CMaterial> getMaterial(unsigned int) const override;

private:
    vantry::core::aabbox3df m_box;
    std::unique_ptr<class CHudQuads> m_quads;
    float m_percent = 100.0f;
    bool m_enabled = true;
    // Source vertex index of LT, RT, LB, RB; -1 until found.
    int m_cornerIndex[4] = {-1, -1, -1, -1};
    SHudVertex m_corners[4];  // LT, LB, RT, RB
    SHudVertex m_vertices[4];
    std::uint16_t m_indices[6] = {};
};
