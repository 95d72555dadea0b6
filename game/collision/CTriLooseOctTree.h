// CTriLooseOctTree: the loose octree over one collision component's triangles. It stores
// triangle indices only (the owner keeps the triangles and tests candidates exactly) and
// answers candidate lists for a box and for a segment; candidates are a superset of the
// triangles whose boxes overlap the query.
//
// Each child covers 70 % of its parent's extent per axis, so a triangle near a split plane
// still descends; only triangles spanning a node's whole overlap band stay at the node, with
// the octant mask of their box so that box queries skip those on the far side. Octant bit 0
// is x, bit 1 y, bit 2 z; a clear bit is the high side.
//
// Nodes come from CTriLooseOctTreeNodeFactory in batches of 128 (one factory while a level's
// collision world lives). Indices are kept in 32 bits, so a component may hold more than
// 65,536 triangles. Main thread only.
#pragma once

#include "engine/core/aabbox3d.h"
#include "engine/core/line3d.h"
#include "engine/core/triangle3d.h"

#include <cstdint>
#include <memory>
#include <vector>

class CTriLooseOctTreeNode
{
public:
    struct SEntry
    {
        int index;
        std::uint8_t mask;
    };

    // Nodes live in batch arrays: these stand in for a constructor and a destructor.
    void Constructor(const vantry::core::vector3df& centre, float halfSide, int depth);
    // Releases the children through the factory (child 7 first) and frees the entries.
    void Destructor();

    std::uint8_t GetBoxInsertFlags(const vantry::core::aabbox3df& box) const;
    std::uint8_t GetBoxIntersFlags(const vantry::core::aabbox3df& box) const;
    void AddTriangle(const vantry::core::triangle3df& triangle, const vantry::core::aabbox3df& box, int index);
    void AddTriToChild(unsigned char octant, const vantry::core::triangle3df& triangle,
                       const vantry::core::aabbox3df& box, int index);
    void GetIntersTriangles(const vantry::core::aabbox3df& box, std::vector<int>& out) const;
    void MarkInters(const vantry::core::aabbox3df& box, unsigned short stamp);
    void GetMarkedTriangles(std::vector<int>& out, int stamp) const;
    void GetAllTriangles(std::vector<int>& out) const;

    std::uint16_t depth = 0;
    std::uint16_t mark = 0;
    vantry::core::aabbox3df band{-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
    float spare = 0.0f;
    CTriLooseOctTreeNode* children[8] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    std::vector<SEntry> entries;
};

class CTriLooseOctTreeNodeFactory
{
public:
    static constexpr int BATCH_SIZE = 128;
    static CTriLooseOctTreeNodeFactory* Singleton;

    CTriLooseOctTreeNodeFactory();
    ~CTriLooseOctTreeNodeFactory();
    CTriLooseOctTreeNodeFactory(const CTriLooseOctTreeNodeFactory&) = delete;
    CTriLooseOctTreeNodeFactory& operator=(const CTriLooseOctTreeNodeFactory&) = delete;

    void newBatch();
    CTriLooseOctTreeNode* newTriLooseOctTreeNode(const vantry::core::vector3df& centre, float halfSide, int depth);
    // Releases the node and its subtree; null is ignored.
    void delTriLooseOctTreeNode(CTriLooseOctTreeNode* node);
    // Index of the batch holding the node, searching from the last; -1 if none.
    int findBatch(const CTriLooseOctTreeNode* node) const;
    // The next never-used slot of the batch, or null when all 128 were handed out.
    CTriLooseOctTreeNode* getEmptyPlace(int batch);

    int GetBatchCount() const { return static_cast<int>(m_batches.size()); }
    int GetLiveNodeCount() const;

private:
    // A batch hands out its slots in order and is freed whole when its last live node goes,
    // so a slot is never handed out twice while its batch lives.
    struct SBatch
    {
        int count = 0;  // live nodes
        int handed = 0; // slots handed out so far
        CTriLooseOctTreeNode nodes[BATCH_SIZE];
    };
    std::vector<std::unique_ptr<SBatch>> m_batches;
};

class CTriLooseOctTree
{
public:
    CTriLooseOctTree() = default;
    ~CTriLooseOctTree();
    CTriLooseOctTree(const CTriLooseOctTree&) = delete;
    CTriLooseOctTree& operator=(const CTriLooseOctTree&) = delete;

    // Rebuilds from scratch; a triangle's index is its position. Without a node factory
    // (no collision world) the tree stays empty.
    void SetTriangles(const std::vector<vantry::core::triangle3df>& triangles);
    // Both queries empty `out` first.
    void GetIntersTriangles(const vantry::core::aabbox3df& box, std::vector<int>& out) const;
    void GetIntersTriangles(const vantry::core::line3df& line, std::vector<int>& out);

    const vantry::core::aabbox3df& GetBox() const { return m_box; }
    const CTriLooseOctTreeNode* GetRoot() const { return m_root; }
    std::uint16_t GetMark() const { return m_mark; }
    float GetStepScale() const { return m_stepScale; }

private:
    void Release();

    CTriLooseOctTreeNode* m_root = nullptr;
    CTriLooseOctTreeNodeFactory* m_factory = nullptr; // the factory that made the root
    vantry::core::aabbox3df m_box{-1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
    float m_stepScale = 1.0f;
    std::uint16_t m_mark = 0;
};
