// LensFlareSceneNode: a lens flare of 13 camera-facing billboards, children of the node: three
// sit on the light source (the node), ten are spread at fixed fractions along the line from
// the source through the point straight ahead of the camera at the source's distance. A fixed
// flare stays where it is put; any other follows the camera at the camera offset. Empty until
// Init, which needs at least four textures (one per flare material); before it, or after an
// Init that was refused, the node registers and draws nothing. Main thread only.
// Nothing in the game builds a flare yet: levels store a lens-flare record, but no component
// turns it into a node.
#pragma once

#include "engine/core/dimension2d.h"
#include "engine/scene/ISceneNode.h"
#include "engine/video/CMaterial.h"
#include "engine/video/ITexture.h"

#include <vector>

namespace vantry {
namespace scene {
class CBillboardSceneNode;
}
} // namespace vantry

class LensFlareSceneNode : public vantry::scene::ISceneNode
{
public:
    static constexpr int BILLBOARD_COUNT = 13;
    static constexpr int MATERIAL_COUNT = 4;

    explicit LensFlareSceneNode(vantry::s32 id);
    ~LensFlareSceneNode() override;

    // Builds the four materials ("Unlit Textured Blend", texture i) and the 13 billboards.
    // False (nothing built) with fewer than four textures or a second call.
    bool Init(std::vector<vantry::intrusive_ptr<vantry::video::ITexture>>& textures, bool fixed,
              vantry::f32 scale);
    void SetScale(vantry::f32 scale);
    // Stores the flag and puts the node at the camera offset.
    void SetFixed(bool fixed);
    // Where a flare that follows the camera sits relative to it; (0, 0, 0) unless set.
    void SetCameraOffset(const vantry::core::vector3df& offset) { m_cameraOffset = offset; }

    bool onRegisterSceneNode() override;
    void onAnimate(vantry::u32 timeMs) override;
    void render(void* renderData) override;
    // Billboard 0's box; an empty box before Init.
    const vantry::core::aabbox3df& getBoundingBox() const override;
    vantry::intrusive_ptr<vantry::video::CMaterial> getMaterial(unsigned int index) const override;
    vantry::u32 getMaterialCount() const override { return vantry::u32(m_materials.size()); }
    vantry::scene::E_SCENE_NODE_TYPE getType() const override;

    vantry::scene::CBillboardSceneNode* getBillboard(int i) const
    {
        return i >= 0 && size_t(i) < m_billboards.size() ? m_billboards[size_t(i)] : nullptr;
    }
    bool isFixed() const { return m_fixed; }
    vantry::f32 getFlareScale() const { return m_scale; }

private:
    bool m_fixed = false;
    vantry::f32 m_scale = 0.0f;
    std::vector<vantry::intrusive_ptr<vantry::video::CMaterial>> m_materials;
    std::vector<vantry::scene::CBillboardSceneNode*> m_billboards; // one creation reference each
    vantry::core::vector3df m_cameraOffset{0, 0, 0};
    vantry::core::aabbox3df m_emptyBox{0, 0, 0, 0, 0, 0};
};

// Size factors (width, height) and colours of the 13 billboards, in creation order.
extern const vantry::core::dimension2d<vantry::f32> minimalScaleValues[LensFlareSceneNode::BILLBOARD_COUNT];
extern const vantry::video::SColor g_lens_flare_clrs[LensFlareSceneNode::BILLBOARD_COUNT];
// The colour of a row of the table; the second argument is not read. Rows outside 0-12 give
// transparent black.
vantry::video::SColor GetLensFlareColor(int row, int unused);
