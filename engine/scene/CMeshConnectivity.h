// CMeshConnectivity: for one mesh buffer of triangles, which faces share each edge. The
// shadow volumes derive their silhouette edges from it. Vertices at exactly equal positions
// can be welded first, so faces meeting along a seam of duplicated vertices become neighbours.
// It can be written to and read from a file of its own (little-endian):
//   vertex count u32, index count u32, edge count E u32, E edges of 16 bytes (see SEdge),
//   face count F u32, 3F face indices u16, end marker 0xC0FFE808 u32.
// Built once (creatEdgeList) or loaded once, then only read. Not counted: its owner (a shadow
// volume's silhouette record) holds it. Main thread only.
#pragma once

#include "engine/core/SAllocator.h"
#include "engine/scene/CMeshBuffer.h"

#include <vector>

namespace vantry {
namespace io {
class IReadFile;
class IWriteFile;
} // namespace io

namespace scene {

class CMeshConnectivity
{
public:
    // One edge; its file record is these fields in this order, 16 bytes.
    struct SEdge
    {
        // The smaller vertex index, then the larger; together (first in the low half) the key.
        u16 Vertex0 = 0;
        u16 Vertex1 = 0;
        u32 Face0 = 0;
        // Meaningful only when FaceCount is 2.
        u32 Face1 = 0;
        u16 FaceCount = 0;
        u16 Unused = 0;

        u32 getKey() const { return u32(Vertex0) | (u32(Vertex1) << 16); }
        // Adds a face; an edge that already has two logs a warning and stays as it is.
        void addFace(u32 face);
    };

    static const u32 EndMarker = 0xC0FFE808u;
    static const u32 EdgeRecordSize = 16;

    // Holds a reference on the buffer; no edges, no faces.
    explicit CMeshConnectivity(const intrusive_ptr<const CMeshBuffer>& meshBuffer);
    ~CMeshConnectivity();
    CMeshConnectivity(const CMeshConnectivity&) = delete;
    CMeshConnectivity& operator=(const CMeshConnectivity&) = delete;

    // Builds the face indices (three per whole triangle of the index list) and the edges,
    // welding vertices at equal positions first when weld is set. Call once, on a fresh object
    // (it appends). Needs 16-bit indices and a float position stream; otherwise it logs and
    // builds nothing.
    void creatEdgeList(bool weld);

    // Writes the file; the sum of the bytes written (the full size on success).
    u32 save(io::IWriteFile* file) const;
    // Reads the file; the sum of the bytes read, or 0 when the file is refused. Outside data:
    // the edge and face counts are checked against the bytes left in the file and the mesh
    // buffer's index count, and every vertex and face index against the buffer, before
    // anything is kept; a short or inconsistent file is refused, logged once with the file
    // name, and leaves the connectivity empty. A vertex or index count that differs from the
    // buffer's, or a wrong end marker, is logged and the rest is kept.
    u32 load(io::IReadFile* file);

    const intrusive_ptr<const CMeshBuffer>& getMeshBuffer() const { return MeshBuffer; }
    const std::vector<SEdge, core::SAllocator<SEdge>>& getEdges() const { return Edges; }
    // 3 * getFaceCount() entries.
    const u16* getFaceIndices() const { return FaceIndices.data(); }
    u32 getFaceCount() const { return FaceCount; }

private:
    void reset();

    intrusive_ptr<const CMeshBuffer> MeshBuffer;
    std::vector<SEdge, core::SAllocator<SEdge>> Edges;
    std::vector<u16, core::SAllocator<u16>> FaceIndices;
    u32 FaceCount = 0;
};

} // namespace scene
} // namespace vantry
