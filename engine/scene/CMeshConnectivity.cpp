/*
 * Finds which triangles of a mesh buffer share each edge, and saves or restores that result as a
 * little-endian file. Building reads the 16-bit index list, optionally maps each index to the
 * first vertex met at the same position, and turns the three sides of each triangle into edges
 * with up to two faces. Loading reads the sections in the order saving wrote them and checks them
 * against the mesh buffer while they are still in local arrays. Both directions need the same mesh
 * buffer, since the file holds indices but no positions.
 */
#include "engine/scene/CMeshConnectivity.h"

#include "engine/core/os.h"
#include "engine/io/IReadFile.h"
#include "engine/io/IWriteFile.h"
#include "engine/video/EVertexAttributes.h"

#include <algorithm>
#include <cstring>

namespace vantry {
namespace scene {

namespace {

// An entry of the weld table: the first vertex met at a position.
struct SIndexVertex
{
    // Later vertices at the same position are replaced by this index.
    u16 Index;
    f32 Position[3];
};

// Low byte first, whatever the host's byte order; getU16 is the mirror of this.
void putU16(std::vector<u8>& out, u16 v)
{
    out.push_back(u8(v));
    out.push_back(u8(v >> 8));
}

void putU32(std::vector<u8>& out, u32 v)
{
    // The end marker 0xC0FFE808, for example, goes out as 08 E8 FF C0.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(u8(v >> shift));
}

u16 getU16(const u8* p) { return u16(p[0] | (p[1] << 8)); }

// Each byte is widened to u32 before shifting, because p[3] << 24 as an int could reach the sign
// bit. Working byte by byte also means p needs no alignment.
u32 getU32(const u8* p)
{
    return u32(p[0]) | (u32(p[1]) << 8) | (u32(p[2]) << 16) | (u32(p[3]) << 24);
}

// The vertex count a face index of this buffer must stay below.
u32 vertexBound(const CMeshBuffer& mb)
{
    // Without vertex streams, VertexEnd alone is the bound.
    const u32 streams = mb.VertexStreams ? mb.VertexStreams->getVertexCount() : 0;
    return std::max(streams, mb.Primitives.VertexEnd);
}

// Reads exactly `bytes` bytes into out; false when the file has fewer.
bool readExactly(io::IReadFile* file, std::vector<u8>& out, u32 bytes, u32& total)
{
    // Memory for the full amount is taken before reading, so load must check a count from the file
    // before asking for that many bytes.
    out.assign(bytes, 0);
    if (bytes == 0)
        return true;
    const s32 got = file->read(out.data(), bytes);
    if (got > 0)
        total += u32(got);
    return got == s32(bytes);
}

} // namespace

// FaceCount picks the slot: the first face goes to Face0, the second to Face1. A third is dropped,
// and the edge keeps the first two in index order.
void CMeshConnectivity::SEdge::addFace(u32 face)
{
    if (FaceCount >= 2) {
        os::Printer::log("Edge Warning : An edge have more than 2 faces, it might gives "
                         "unexpected results.",
                         ELL_ERROR);
        return;
    }
    (FaceCount == 0 ? Face0 : Face1) = face;
    ++FaceCount;
}

CMeshConnectivity::CMeshConnectivity(const intrusive_ptr<const CMeshBuffer>& meshBuffer)
    : MeshBuffer(meshBuffer)
{
}

CMeshConnectivity::~CMeshConnectivity()
{
    reset();
    MeshBuffer.reset();
}

void CMeshConnectivity::reset()
{
    Edges.clear();
    Edges.shrink_to_fit();
    FaceIndices.clear();
    FaceIndices.shrink_to_fit();
    FaceCount = 0;
}

// Works in two passes: the first turns each index into its representative, the second forms faces
// and edges from those. No member changes until the first pass is done, so its early returns leave
// the object as it was.
void CMeshConnectivity::creatEdgeList(bool weld)
{
    if (!MeshBuffer || !MeshBuffer->VertexStreams)
        return;
    const CMeshBuffer& mb = *MeshBuffer;
    const video::CPrimitiveStream& ps = mb.Primitives;
    // getStreamsEnd() stands for a missing position stream, so it has to be ruled out before pos
    // is read.
    const video::SVertexStream* pos = mb.VertexStreams->getStream(video::EVA_POSITION);
    // Faces are kept as 16-bit indices and read as such: indices of another width would be
    // read as other vertices, so such a buffer gets no edges and says why.
    if (pos == mb.VertexStreams->getStreamsEnd() || !pos->Buffer || !ps.IndexBuffer ||
        ps.IndexType != video::EIT_16BIT || pos->ValueType != video::EVAVT_FLOAT ||
        pos->Count < 3) {
        os::Printer::log("Mesh connectivity needs 16-bit indices and float positions",
                         ELL_WARNING);
        return;
    }
    const u32 n = ps.IndexCount;
    const video::SMapBufferRead indexMap(ps.IndexBuffer, video::EBRMA_DEFAULT);
    const video::SMapBufferRead vertexMap(pos->Buffer, video::EBRMA_DEFAULT);
    const u8* indexBytes = static_cast<const u8*>(indexMap.Pointer);
    const u8* vertexBytes = static_cast<const u8*>(vertexMap.Pointer);
    // Summed in 64 bits, so a large offset or count can't wrap around. At offset 0, 300 indices
    // need 600 bytes.
    if (!indexBytes || !vertexBytes || u64(ps.Offset) + 2ull * n > ps.IndexBuffer->getSize())
        return;

    // Representatives: the index itself, or with weld the first vertex met at its position.
    std::vector<u16> representative(n);
    std::vector<SIndexVertex> weldTable;
    for (u32 i = 0; i < n; ++i) {
        const u16 v = getU16(indexBytes + ps.Offset + 2 * i);
        representative[i] = v;
        if (!weld)
            continue;
        // With a stride of 32, vertex 3 starts 96 bytes after the stream's offset; its three
        // floats take 12 bytes.
        const u64 at = u64(pos->Offset) + u64(v) * pos->Stride;
        if (at + 12 > pos->Buffer->getSize())
            return; // an index past the vertex data: nothing is built
        SIndexVertex entry{v, {0.f, 0.f, 0.f}};
        std::memcpy(entry.Position, vertexBytes + at, 12);
        // Exact comparison without tolerance: 0.0 and -0.0 weld, positions differing in the last
        // bit don't, and a NaN equals nothing, so such a vertex stays separate. The walk covers
        // the whole table for each new position, which gets slow with many distinct ones.
        const auto same = std::find_if(weldTable.begin(), weldTable.end(), [&](const SIndexVertex& e) {
            return e.Position[0] == entry.Position[0] && e.Position[1] == entry.Position[1] &&
                   e.Position[2] == entry.Position[2];
        });
        // If vertices 2 and 7 share a position and 2 comes first in the index list, each 7 becomes
        // 2.
        if (same != weldTable.end())
            representative[i] = same->Index;
        else
            weldTable.push_back(entry);
    }

    // Leftover indices are ignored: 8 indices give 2 faces.
    const u32 faces = n / 3;
    FaceIndices.assign(3 * size_t(faces), 0xFFFF);
    FaceCount = faces;
    for (u32 f = 0; f < faces; ++f) {
        const u16 corner[3] = {representative[3 * f], representative[3 * f + 1],
                               representative[3 * f + 2]};
        std::copy(corner, corner + 3, FaceIndices.begin() + 3 * std::ptrdiff_t(f));
        // The sides run 0-1, 1-2 and 2-0; the modulo closes the triangle.
        for (u32 e = 0; e < 3; ++e) {
            const u16 a = corner[e];
            const u16 b = corner[(e + 1) % 3];
            SEdge key;
            // Neighbours with the same winding run along their common edge in opposite directions,
            // so the pair is ordered to give one key. Triangles 0,1,2 and 2,1,3 both yield edge
            // 1-2 with key 0x00020001; together they make five edges, and that one holds faces 0
            // and 1.
            key.Vertex0 = std::min(a, b);
            key.Vertex1 = std::max(a, b);
            // Searches the edges found so far for each side, so the time grows roughly with the
            // square of the face count.
            const auto found = std::find_if(Edges.begin(), Edges.end(), [&](const SEdge& x) {
                return x.getKey() == key.getKey();
            });
            if (found != Edges.end()) {
                found->addFace(f);
            } else {
                key.addFace(f);
                Edges.push_back(key);
            }
        }
    }
}

u32 CMeshConnectivity::save(io::IWriteFile* file) const
{
    if (!file || !MeshBuffer)
        return 0;
    std::vector<u8> out;
    // This is the exact file size: 16 bytes for the four counts, then the records, the indices and
    // the marker. Two triangles with five edges take 16 + 80 + 12 + 4 = 112 bytes.
    out.reserve(16 + EdgeRecordSize * Edges.size() + 2 * FaceIndices.size() + 4);
    putU32(out, MeshBuffer->VertexStreams ? MeshBuffer->VertexStreams->getVertexCount() : 0);
    putU32(out, MeshBuffer->Primitives.IndexCount);
    putU32(out, u32(Edges.size()));
    // Written field by field, so neither struct layout nor host byte order reaches the file. Field
    // order and widths must match load and add up to EdgeRecordSize.
    for (const SEdge& e : Edges) {
        putU16(out, e.Vertex0);
        putU16(out, e.Vertex1);
        putU32(out, e.Face0);
        putU32(out, e.Face1);
        putU16(out, e.FaceCount);
        putU16(out, e.Unused);
    }
    putU32(out, FaceCount);
    for (u32 i = 0; i < 3 * FaceCount; ++i)
        putU16(out, FaceIndices[i]);
    putU32(out, EndMarker);
    // The whole file goes out in one write; a zero or negative result is returned as 0.
    const s32 written = file->write(out.data(), u32(out.size()));
    return written > 0 ? u32(written) : 0;
}

u32 CMeshConnectivity::load(io::IReadFile* file)
{
    // Emptied before the null checks, so even a call without a file leaves no old edges behind.
    reset();
    if (!file || !MeshBuffer)
        return 0;
    const CMeshBuffer& mb = *MeshBuffer;
    const u32 meshVertices = mb.VertexStreams ? mb.VertexStreams->getVertexCount() : 0;
    const u32 maxFaces = mb.Primitives.IndexCount / 3;
    const u32 maxVertex = vertexBound(mb);
    const char* name = file->getFileName();

    u32 total = 0;
    std::vector<u8> bytes;
    auto refuse = [&]() -> u32 {
        os::Printer::log("Mesh connectivity file is truncated or does not fit its mesh", name,
                         ELL_ERROR);
        reset();
        return 0;
    };
    // A position past the end counts as nothing left instead of turning into a huge unsigned
    // number.
    auto remaining = [&]() { return u64(std::max(0, file->getSize() - file->getPos())); };

    if (!readExactly(file, bytes, 12, total))
        return refuse();
    if (getU32(&bytes[0]) != meshVertices || getU32(&bytes[4]) != mb.Primitives.IndexCount)
        os::Printer::log("Mesh Connectivity load : The vertex or index count in the file does "
                         "not match the current mesh",
                         ELL_ERROR);
    // Counts from the file size nothing before they are checked against the bytes left and
    // against what the mesh can have: three edges per face at most.
    const u32 edgeCount = getU32(&bytes[8]);
    // The extra 8 bytes are the face count and end marker that must still follow. With 6 indices
    // in the mesh at most 6 edges pass, and 5 edges need 88 bytes left. Passing this also keeps
    // the 32-bit product in the next read from overflowing.
    if (edgeCount > 3ull * maxFaces || u64(edgeCount) * EdgeRecordSize + 8 > remaining())
        return refuse();
    if (!readExactly(file, bytes, edgeCount * EdgeRecordSize, total))
        return refuse();
    std::vector<SEdge, core::SAllocator<SEdge>> edges(edgeCount);
    for (u32 i = 0; i < edgeCount; ++i) {
        const u8* p = &bytes[size_t(i) * EdgeRecordSize];
        SEdge& e = edges[i];
        e.Vertex0 = getU16(p);
        e.Vertex1 = getU16(p + 2);
        e.Face0 = getU32(p + 4);
        e.Face1 = getU32(p + 8);
        e.FaceCount = getU16(p + 12);
        e.Unused = getU16(p + 14);
    }

    if (!readExactly(file, bytes, 4, total))
        return refuse();
    const u32 faceCount = getU32(&bytes[0]);
    // Six bytes per face for its three u16 indices, plus 4 for the end marker.
    if (faceCount > maxFaces || 6ull * faceCount + 4 > remaining())
        return refuse();
    if (!readExactly(file, bytes, 6 * faceCount, total))
        return refuse();
    std::vector<u16, core::SAllocator<u16>> faceIndices(3 * size_t(faceCount));
    for (size_t i = 0; i < faceIndices.size(); ++i) {
        faceIndices[i] = getU16(&bytes[2 * i]);
        if (faceIndices[i] >= maxVertex)
            return refuse();
    }
    // Shadow volumes index positions and faces with these: every one must lie inside.
    for (const SEdge& e : edges) {
        // Face0 counts only from one face on and Face1 only with two, so an unused slot may hold
        // any value.
        if (e.Vertex0 >= maxVertex || e.Vertex1 >= maxVertex || e.FaceCount > 2 ||
            (e.FaceCount >= 1 && e.Face0 >= faceCount) ||
            (e.FaceCount == 2 && e.Face1 >= faceCount))
            return refuse();
    }

    if (!readExactly(file, bytes, 4, total))
        return refuse();
    if (getU32(&bytes[0]) != EndMarker)
        os::Printer::log("Mesh Connectivity load : error loading the file...", ELL_ERROR);

    // The members are filled only here, after the last read that can refuse the file, so edges and
    // faces always come from the same load.
    Edges.swap(edges);
    FaceIndices.swap(faceIndices);
    FaceCount = faceCount;
    return total;
}

} // namespace scene
} // namespace vantry
