// CNavMeshSceneNode: draws a navigation mesh's cells for debugging, filled (render data 1)
// and as a wireframe (render data 2), from its own vertex and 16-bit index buffers. Every
// navigation mesh makes one, hidden; it registers nothing until a caller runs Init and then
// SetTriangles with the mesh's vertices and indices. Main thread only.
#pragma once

#include "engine/scene/ISceneNode.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IBuffer.h"
#include "engine/video/SColor.h"

#include <vector>

class CNavMeshSceneNode : public vantry::scene::ISceneNode
{
public:
    static constexpr vantry::u32 TYPE = 0x76616E6E; // 'n', 'n', 'a', 'v'

    explicit CNavMeshSceneNode(vantry::s32 id);
    ~CNavMeshSceneNode() override;

    // Material (built-in type 1), two stream sets, two vertex buffers and the index buffer;
    // nothing without a driver.
    void Init();
    void SetTriangles(const std::vector<vantry::core::vector3df>& vertices, const std::vector<unsigned short>& indices);
    void SetColorTriangles(const vantry::video::SColor& colour);
    void SetColorEdges(const vantry::video::SColor& colour);
    void SetVertexColor(unsigned short vertex, const vantry::video::SColor& colour);
    // Replaces the material (the picture tool draws with a material of its own).
    void SetMaterial(const vantry::intrusive_ptr<vantry::video::CMaterial>& material) { m_material = material; }

    bool onRegisterSceneNode() override;
    void render(void* renderData) override;
    const vantry::core::aabbox3df& getBoundingBox() const override { return m_box; }
    virtual void setBoundingBox(const vantry::core::aabbox3df& box) { m_box = box; }
    vantry::intrusive_ptr<vantry::video::CMaterial> getMaterial(unsigned int) const override { return m_material; }
    // The base node's own query, overridden: a caller that asks through ISceneNode (the
    // scene-file writer does) must hear of the one material that getMaterial gives; a separate
    // non-const count beside it would leave the base's answer, none, in force.
    vantry::u32 getMaterialCount() const override { return 1; }
    vantry::scene::E_SCENE_NODE_TYPE getType() const override { return vantry::scene::E_SCENE_NODE_TYPE(TYPE); }

    vantry::u32 GetVertexCount() const { return m_vertexCount; }
    vantry::u32 GetIndexCount() const { return m_indexCount; }
    vantry::video::SColor GetTriangleColor() const { return m_triangleColor; }

private:
    void Recolour(std::vector<vantry::u8>& bytes, const vantry::intrusive_ptr<vantry::video::IBuffer>& buffer,
                  const vantry::video::SColor& colour);

    vantry::video::SColor m_triangleColor{127, 127, 127, 127};
    vantry::video::SColor m_edgeColor{255, 255, 255, 255};
    vantry::core::aabbox3df m_box{-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
    vantry::intrusive_ptr<vantry::video::CMaterial> m_material;
    vantry::intrusive_ptr<vantry::video::CVertexStreams> m_triangleStreams;
    vantry::intrusive_ptr<vantry::video::CVertexStreams> m_edgeStreams;
    vantry::intrusive_ptr<vantry::video::IBuffer> m_triangleBuffer;
    vantry::intrusive_ptr<vantry::video::IBuffer> m_edgeBuffer;
    vantry::intrusive_ptr<vantry::video::IBuffer> m_indexBuffer;
    // Copies of what the buffers hold, for recolouring.
    std::vector<vantry::u8> m_triangleBytes;
    std::vector<vantry::u8> m_edgeBytes;
    vantry::u32 m_vertexCount = 0;
    vantry::u32 m_indexCount = 0;
};
