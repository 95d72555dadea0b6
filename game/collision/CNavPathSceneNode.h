// CNavPathSceneNode: draws a path as a line strip for debugging, only while the level's
// entity debug flag (CLevel::s_bDebugEntities) is set. SetColor takes effect at the next
// SetPath. Main thread only.
#pragma once

#include "engine/scene/ISceneNode.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IBuffer.h"
#include "engine/video/SColor.h"

#include <vector>

class CNavPathSceneNode : public vantry::scene::ISceneNode
{
public:
    static constexpr vantry::u32 TYPE = 0x68706E6E; // 'n', 'n', 'p', 'h'

    explicit CNavPathSceneNode(vantry::s32 id);
    ~CNavPathSceneNode() override;

    void Init();
    void SetPath(const std::vector<vantry::core::vector3df>& points);
    void SetColor(const vantry::video::SColor& colour) { m_colour = colour; }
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

private:
    vantry::video::SColor m_colour{255, 255, 255, 255};
    vantry::core::aabbox3df m_box{-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
    vantry::intrusive_ptr<vantry::video::CMaterial> m_material;
    vantry::intrusive_ptr<vantry::video::CVertexStreams> m_streams;
    vantry::intrusive_ptr<vantry::video::IBuffer> m_vertexBuffer;
    vantry::intrusive_ptr<vantry::video::IBuffer> m_indexBuffer;
    vantry::u32 m_vertexCount = 0;
    vantry::u32 m_indexCount = 0;
};
