// CPlaneSceneNode: a debug rectangle in z = 0 centred on the origin, of one colour; face type 0
// draws its front (seen from +z), 1 its back, 2 both, anything else nothing. Registers only
// while the level's collision display is on; hands its triangles in world space to the level's
// ray query. Attach it to a scene manager's tree before Init. Main thread only.
#pragma once

#include "engine/core/vector2d.h"
#include "game/render/ShapeGeometry.h"

class CPlaneSceneNode : public vantry::scene::ISceneNode
{
public:
    explicit CPlaneSceneNode(vantry::s32 id);

    void Init();
    void ChangeSize(const vantry::core::vector2d<vantry::f32>& size);
    void ChangeColor(const vantry::video::SColor& colour);
    void SetFaceType(int type);
    void GenerateBoxVertices();
    void GenerateBoxIndices();
    void UpdateVertexBuffer();
    void CollectTriangles(std::vector<vantry::core::triangle3d<vantry::f32>>& out) const;

    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    const vantry::core::aabbox3df& getBoundingBox() const override { return m_box; }
    virtual void setBoundingBox(const vantry::core::aabbox3df& box) { m_box = box; }
    // The opaque or the blending material by the colour's alpha, whatever the index.
    vantry::intrusive_ptr<vantry::video::CMaterial> getMaterial(unsigned int) const override
    {
        return m_materials[shape::IsOpaque(m_colour) ? 0 : 1];
    }
    vantry::u32 getMaterialCount() const override { return 1; }
    vantry::scene::E_SCENE_NODE_TYPE getType() const override;
    vantry::s32 getIndexCount() const { return m_indexCount; }

private:
    vantry::core::vector2d<vantry::f32> m_size{0, 0};
    vantry::video::SColor m_colour{0, 0, 0, 0};
    vantry::s32 m_faceType = 0;
    vantry::core::aabbox3df m_box{-1, -1, -1, 1, 1, 1};
    vantry::intrusive_ptr<vantry::video::CMaterial> m_materials[2];
    vantry::intrusive_ptr<vantry::video::CVertexStreams> m_streams;
    vantry::intrusive_ptr<vantry::video::IBuffer> m_indices;
    vantry::s32 m_indexCount = 0;
};
