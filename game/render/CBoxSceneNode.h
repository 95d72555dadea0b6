// CBoxSceneNode: a debug box of flat-coloured faces standing on z = 0 and centred on the z axis.
// Each face has a colour (alpha 255 draws opaque, any other alpha blends) and a type (0 none,
// 1 front, 2 back, 3 both). It registers only while the level's collision display is on (a
// trigger box: the trigger display), and hands its triangles in world space to the level's ray
// query. Attach it to a scene manager's tree before Init. Main thread only.
#pragma once

#include "game/render/ShapeGeometry.h"

class CBoxSceneNode : public vantry::scene::ISceneNode
{
public:
    explicit CBoxSceneNode(vantry::s32 id);

    void Init(bool trigger);
    void ChangeSize(const vantry::core::vector3df& size);
    // Faces outside 0..5 are ignored.
    void SetFaceType(int face, int type);
    void ChangeFaceColor(int face, const vantry::video::SColor& colour);
    void GenerateBoxVertices();
    void GenerateBoxIndices();
    // Updates the own box from the size.
    void UpdateVertexBuffer();
    // Appends the triangles of both lists in world space (corners in reverse drawing order).
    void CollectTriangles(std::vector<vantry::core::triangle3d<vantry::f32>>& out) const;

    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    const vantry::core::aabbox3df& getBoundingBox() const override { return m_box; }
    virtual void setBoundingBox(const vantry::core::aabbox3df& box) { m_box = box; }
    vantry::intrusive_ptr<vantry::video::CMaterial> getMaterial(unsigned int index) const override
    {
        return m_materials[index == 0 ? 0 : 1];
    }
    vantry::u32 getMaterialCount() const override { return 2; }
    vantry::scene::E_SCENE_NODE_TYPE getType() const override;

    vantry::s32 getIndexCount(bool opaque) const { return opaque ? m_opaqueCount : m_translucentCount; }
    const vantry::intrusive_ptr<vantry::video::IBuffer>& getIndexBuffer(bool opaque) const
    {
        return opaque ? m_opaqueIndices : m_translucentIndices;
    }

private:
    vantry::core::vector3df m_size{0, 0, 0};
    vantry::video::SColor m_faceColours[6];
    vantry::s32 m_faceTypes[6] = {};
    vantry::core::aabbox3df m_box{-1, -1, -1, 1, 1, 1};
    vantry::intrusive_ptr<vantry::video::CMaterial> m_materials[2];
    vantry::intrusive_ptr<vantry::video::CVertexStreams> m_streams;
    vantry::intrusive_ptr<vantry::video::IBuffer> m_opaqueIndices;
    vantry::intrusive_ptr<vantry::video::IBuffer> m_translucentIndices;
    vantry::s32 m_opaqueCount = 0;
    vantry::s32 m_translucentCount = 0;
    bool m_trigger = false;
};
