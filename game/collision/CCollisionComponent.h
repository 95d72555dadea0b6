// CCollisionComponent (component type 9): a game object's share of the level's collision
// geometry: world-space triangles with one signed tag byte each, a bounding box and a loose
// octree over the triangles. Static components place their triangles once, at load, and index
// them; dynamic ones keep a local copy bound through the tag to scene nodes of the object's
// model and re-place it in UpdateDinamicCollision (not indexed: a query that meets their box
// takes every triangle).
//
// The record and the triangles are read from the object's stream (outside data): a short
// record or a triangle count larger than the bytes left leaves the component without
// collision and Load returns false. A component loaded without a stream has no collision
// either: it registers nowhere and selects nothing. The collision world keeps a plain pointer:
// the destructor takes the component out of the level's world. Main thread only.
#pragma once

#include "engine/core/aabbox3d.h"
#include "engine/core/line3d.h"
#include "engine/core/triangle3d.h"
#include "game/objects/IComponent.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class CComponentCollision;
class CTriLooseOctTree;

namespace vantry {
namespace scene {
class ISceneNode;
} // namespace scene
} // namespace vantry

class CCollisionComponent : public IComponent
{
public:
    static constexpr int TYPE = 9;
    // Bytes of one triangle in the stream: nine floats and the tag.
    static constexpr int TRIANGLE_BYTES = 37;

    explicit CCollisionComponent(CGameObject* owner);
    ~CCollisionComponent() override;

    bool Load(CMemoryStream* stream) override;
    void Init() override;
    void Update(int /*dt*/) override {}
    void OnEvent(int type, const void* data) override;
    int GetType() const override { return TYPE; }
    bool CanBeParalyzed() override { return false; }
    void RenderDebug() override;

    // Enabled, and the owner (if any) visible and enabled.
    bool IsCollisionEnabled() const;
    bool IsCollisionTransparent() const;
    bool IsStatic() const;
    bool ShouldExplodeMinesOnCollision() const;
    // False for a component without a record (no stream, or a record that failed).
    bool HasCollision() const { return m_record != nullptr; }
    // The octree's cube; (-1, -1, -1)-(1, 1, 1) for a dynamic component.
    const vantry::core::aabbox3df& GetBoundingBox() const;
    // The box of the world triangles and the object's position.
    const vantry::core::aabbox3df& GetBox() const { return m_box; }

    // Candidate indices; `out` is emptied first. Tags compare as signed bytes.
    void SelectColTris(const vantry::core::aabbox3df& box, std::vector<int>& out) const;
    void SelectColTris(const vantry::core::aabbox3df& box, int tag, std::vector<int>& out, bool exclude) const;
    void SelectColTris(const vantry::core::line3df& line, std::vector<int>& out);
    void SelectColTris(const vantry::core::line3df& line, int tag, std::vector<int>& out, bool exclude);

    void InitDinamicCollision();
    void UpdateDinamicCollision();

    // Read by the collision world by index.
    std::vector<vantry::core::triangle3df> m_worldTriangles;
    std::vector<std::int8_t> m_tags;

private:
    void ListAll(int tag, bool filter, bool exclude, std::vector<int>& out) const;
    void FilterByTag(int tag, bool exclude, std::vector<int>& out) const;
    bool ReadTriangles(CMemoryStream* stream, std::int32_t count, bool keepLocal);
    vantry::scene::ISceneNode* NodeForTag(int tag);

    vantry::core::aabbox3df m_box{-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
    std::unique_ptr<CComponentCollision> m_record;
    std::vector<vantry::core::triangle3df> m_localTriangles;
    std::unique_ptr<CTriLooseOctTree> m_tree;
    std::map<int, vantry::scene::ISceneNode*> m_nodeMap;
    bool m_registered = false;
};
