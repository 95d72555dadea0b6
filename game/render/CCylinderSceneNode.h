// CCylinderSceneNode: a debug cylinder around the node's z axis standing on z = 0, of N sectors
// of which the first E are built (a cut pie), optionally closed by two walls at the cut, with
// face types (0 none, 1 front, 2 back, 3 both) and colours for the top, the bottom and the even
// and odd sectors. Colours of alpha 255 draw opaque, others blend. Registers only while the
// level's collision display is on; hands world-space triangles to the level's ray query. The
// sector count stays within 1..10922 so that every vertex index fits 16 bits; other counts are
// ignored. Attach to a scene manager's tree before Init. Main thread only.
// Nothing in the game builds one yet: a level's cylinder object keeps its record as data (the
// trigger's volume) and makes no node; the setters serve whoever builds one.
#pragma once

#include "game/render/ShapeGeometry.h"

class CCylinderSceneNode : public vantry::scene::ISceneNode
{
public:
    static constexpr int MaxSectors = 10922;

    explicit CCylinderSceneNode(vantry::s32 id);

    void Init();
    void ChangeHeight(vantry::f32 height);
    void ChangeRadius(vantry::f32 radius);
    void ChangeNoSectors(int n);
    // Clamped to 0..N.
    void SetNoSectorsEnabled(int n);
    void EnableClosed(bool closed);
    void SetSectorsFaceType(int type);
    void SetTopFaceType(int type);
    void SetBottomFaceType(int type);
    void ChangeOddFacesColor(const vantry::video::SColor& c);
    void ChangeEvenFacesColor(const vantry::video::SColor& c);
    void ChangeTopColor(const vantry::video::SColor& c);
    void ChangeBottomColor(const vantry::video::SColor& c);
    void GenerateCylinderVertices();
    void GenerateCylinderIndices();
    void UpdateVertexBuffer();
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

    vantry::s32 getVertexCount() const { return m_vertexCount; }
    vantry::s32 getIndexCount(bool opaque) const { return opaque ? m_opaqueCount : m_translucentCount; }
    vantry::s32 getIndexCapacity(bool opaque) const
    {
        return opaque ? m_opaqueCapacity : m_translucentCapacity;
    }
    const vantry::intrusive_ptr<vantry::video::IBuffer>& getIndexBuffer(bool opaque) const
    {
        return opaque ? m_opaqueIndices : m_translucentIndices;
    }
    int getSectors() const { return m_sectors; }
    int getEnabledSectors() const { return m_enabled; }

private:
    void rebuild(bool vertices, bool indices);

    vantry::video::SColor m_topColour{0, 0, 0, 0};
    vantry::video::SColor m_bottomColour{0, 0, 0, 0};
    vantry::video::SColor m_evenColour{0, 0, 0, 0};
    vantry::video::SColor m_oddColour{0, 0, 0, 0};
    vantry::s32 m_topFaceType = 0;
    vantry::s32 m_bottomFaceType = 0;
    vantry::s32 m_sectorsFaceType = 0;
    bool m_closed = false;
    vantry::f32 m_radius = 0;
    vantry::f32 m_height = 0;
    vantry::s32 m_sectors = 0;
    vantry::s32 m_enabled = 0;
    vantry::core::aabbox3df m_box{-1, -1, -1, 1, 1, 1};
    vantry::intrusive_ptr<vantry::video::CMaterial> m_materials[2];
    vantry::intrusive_ptr<vantry::video::CVertexStreams> m_streams;
    vantry::intrusive_ptr<vantry::video::IBuffer> m_opaqueIndices;
    vantry::intrusive_ptr<vantry::video::IBuffer> m_translucentIndices;
    vantry::s32 m_vertexCount = 0;
    vantry::s32 m_opaqueCount = 0;
    vantry::s32 m_translucentCount = 0;
    vantry::s32 m_vertexCapacity = -1;
    vantry::s32 m_opaqueCapacity = -1;
    vantry::s32 m_translucentCapacity = -1;
};
