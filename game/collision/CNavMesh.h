// CNavMesh: a zone's navigation mesh: a triangulated walkable surface whose triangles are
// cells, with a precomputed next-step table (two bits per ordered pair of cells: the edge by
// which a path leaves the first cell toward the second, 3 for unreachable), so no path search
// runs at play time. It answers which cell lies under or over a point, the closest point of
// the mesh, and the move paths between two points (CNavMesh_MovePaths.cpp).
//
// Cells are signed 16-bit ids; -1, or any id with bit 15 set, means no cell. Edge k of a cell
// is the edge opposite its vertex k. Points are projected along the mesh's up direction.
//
// Meshes come from the level file (record types 59 and 1001): outside data. Create checks the
// record whole (counts against the bytes left, vertex and cell indices, neighbours, the
// table's size) and refuses a bad one; the walks over the mesh are bounded, so even a table
// that leads round in circles ends. The zone owns the mesh; the mesh owns a hidden debug node.
// Main thread only.
#pragma once

#include "engine/core/line3d.h"
#include "engine/core/plane3d.h"
#include "engine/core/vector3d.h"

#include <cstdint>
#include <vector>

class CMemoryStream;
class CNavMeshSceneNode;

class CNavMesh
{
public:
    CNavMesh();
    ~CNavMesh();
    CNavMesh(const CNavMesh&) = delete;
    CNavMesh& operator=(const CNavMesh&) = delete;

    // Reads the record body (after its type) from the level stream. False, with the mesh left
    // empty and the stream's error flag set, for a record that is cut short or inconsistent.
    bool Create(CMemoryStream* stream);
    void SetVisible(bool visible);
    CNavMeshSceneNode* GetDebugNode() const { return m_debugNode; }

    // Full search over every cell: the exact one (the cell whose prism holds the point and
    // whose plane is nearest; `out` the point moved along the up direction onto it) or, with
    // `closest`, the cell holding the nearest mesh point (`out` that point). -1 when none;
    // `out` is written only when a cell is found. Ties keep the highest id.
    short GetCell(const vantry::core::vector3df& point, vantry::core::vector3df& out, bool closest) const;
    // Walk across neighbours from `start`. Leaving the mesh across a border: -1 (exact) or
    // that border's nearest point and the cell (closest). A walk that runs longer than the
    // mesh has cells falls back to the full search.
    short GetCell(const vantry::core::vector3df& point, vantry::core::vector3df& out, bool closest, short start) const;
    short GetCellSlow(const vantry::core::vector3df& point, vantry::core::vector3df& out) const;
    bool ProjectPointOnMesh(const vantry::core::vector3df& point, vantry::core::vector3df& out) const;
    short GetClosestPointOnMesh(const vantry::core::vector3df& point, vantry::core::vector3df& out, short start) const;
    vantry::core::vector3df GetClosestPointOnMesh(const vantry::core::vector3df& point) const;
    vantry::core::vector3df GetClosestPointOnMeshSlow(const vantry::core::vector3df& point) const;
    // The nearest vertex (the highest index among equals); 0 without vertices.
    unsigned short FindClosestVertex(const vantry::core::vector3df& point) const;
    void GetIndices(std::vector<unsigned short>& out) const;
    void GetVertices(std::vector<vantry::core::vector3df>& out) const;

    // --- Move paths (CNavMesh_MovePaths.cpp). Paths are appended to `out`, never cleared;
    // on failure `out` keeps what it held. ---
    bool GetPathRestrictions(short from, short to, std::vector<vantry::core::line3df>& out) const;
    bool HasMovePath(const vantry::core::vector3df& a, const vantry::core::vector3df& b) const;
    bool HasStraightMovePath(const vantry::core::vector3df& a, const vantry::core::vector3df& b, bool closestEnd) const;
    bool GetMovePath(const vantry::core::vector3df& a, const vantry::core::vector3df& b,
                     std::vector<vantry::core::vector3df>& out, bool closestEnd) const;
    bool GetMinMovePath(const vantry::core::vector3df& a, const vantry::core::vector3df& b,
                        std::vector<vantry::core::vector3df>& out, bool closestEnd) const;
    bool GetRoundMovePath(const vantry::core::vector3df& a, const vantry::core::vector3df& b,
                          std::vector<vantry::core::vector3df>& out, bool closestEnd,
                          const vantry::core::vector3df& direction, float samplesPerUnit, float tension) const;
    bool ConstructStraightPath(const vantry::core::vector3df& a, const vantry::core::vector3df& b,
                               const std::vector<vantry::core::line3df>& lines, unsigned first, unsigned last) const;
    void ConstructPath(const vantry::core::vector3df& a, const vantry::core::vector3df& b,
                       const std::vector<vantry::core::line3df>& lines, unsigned first, unsigned last,
                       std::vector<vantry::core::vector3df>& out) const;
    void ConstructMinPath(const vantry::core::vector3df& a, const vantry::core::vector3df& b,
                          const std::vector<vantry::core::line3df>& lines, unsigned first, unsigned last,
                          std::vector<vantry::core::vector3df>& out) const;
    void ConstructRoundPath(const std::vector<vantry::core::vector3df>& in, std::vector<vantry::core::vector3df>& out,
                            const vantry::core::vector3df& direction, float samplesPerUnit, float tension) const;

    // The table entry (0-2 an edge of `from`, 3 unreachable); 3 for ids out of range.
    int GetNextStep(int from, int to) const;
    int GetCellCount() const { return m_cellCount; }
    int GetVertexCount() const { return m_vertexCount; }
    // The neighbour across edge k of the cell (bit 15 set on a border).
    unsigned short GetNeighbour(int cell, int k) const { return m_neighbours[static_cast<std::size_t>(3 * cell + k)]; }
    int GetObjectId() const { return m_objectId; }
    const vantry::core::vector3df& GetUp() const { return m_up; }

private:
    const vantry::core::vector3df& Vertex(int cell, int k) const;
    // -1 when the point lies in the cell's vertical prism, else the first edge it fails.
    int FirstFailingEdge(int cell, const vantry::core::vector3df& point) const;
    void Clear();
    bool Validate() const;
    void Place(const vantry::core::vector3df& a, const vantry::core::vector3df& b, bool closestEnd, short& ca,
               short& cb, vantry::core::vector3df& pa, vantry::core::vector3df& pb) const;
    bool BuildPath(const vantry::core::vector3df& a, const vantry::core::vector3df& b,
                   std::vector<vantry::core::vector3df>& out, bool closestEnd, bool crossings) const;
    void Construct(const vantry::core::vector3df& a, const vantry::core::vector3df& b,
                   const std::vector<vantry::core::line3df>& lines, unsigned first, unsigned last,
                   std::vector<vantry::core::vector3df>& out, bool crossings) const;

    vantry::core::vector3df m_up{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_second{0.0f, 0.0f, 0.0f};
    vantry::core::plane3df m_plane{0.0f, 1.0f, 0.0f, 0.0f};
    int m_cellCount = 0;
    int m_vertexCount = 0;
    std::vector<vantry::core::vector3df> m_vertices;
    std::vector<std::uint16_t> m_cellVertices;
    std::vector<std::uint16_t> m_neighbours;
    std::vector<std::vector<std::uint16_t>> m_vertexCells;
    std::uint16_t m_rowSize = 0;
    std::vector<std::uint8_t> m_table;
    CNavMeshSceneNode* m_debugNode = nullptr;
    int m_objectId = 0;
};
