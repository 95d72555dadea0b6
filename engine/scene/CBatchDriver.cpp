/*
 * Turns draw calls into batched geometry. draw hands over to thisAppendBatch, which may group the
 * triangles into clusters, has buildPiece copy each cluster into buffers of its own, and passes
 * the pieces to appendPiece, which bakes them behind what CurrentAppendBuffer already holds.
 * Pieces share that buffer's used-byte counters and mapping until flush unmaps it, reports the
 * batch and empties it. An append buffer, a baker, a batch material and a requested material must
 * be in place before drawing, or pieces are dropped without an error.
 */
#include "engine/scene/CBatchDriver.h"

#include "engine/scene/CAppendMeshBuffer.h"
#include "engine/scene/MeshBufferStreams.h"
#include "engine/video/CMaterial.h"
#include "engine/video/IBatchBaker.h"

#include <cfloat>
#include <cstring>
#include <map>

namespace vantry {
namespace video {

CBatchDriver::CBatchDriver(u32 vertexBufferSize, u32 indexBufferSize, IVideoDriver* driver)
    : CNullDriver(driver), m_vertexBufferSize(vertexBufferSize), m_indexBufferSize(indexBufferSize)
{
    setOption(EDO_DYNAMIC_BATCHING, true);
    for (u32 f = 0; f < EVDF_COUNT; ++f)
        setFeature(E_VIDEO_DRIVER_FEATURE(f), driver->queryFeature(E_VIDEO_DRIVER_FEATURE(f)));
}

// releaseAppendBuffers just drops references, so a batch still open here goes without its
// end-of-batch callback; call flush first to have it reported.
CBatchDriver::~CBatchDriver()
{
    m_compileInfo.MeshBuffer.reset();
    m_compileInfo.VertexStreams.reset();
    releaseAppendBuffers();
    BatchBaker.reset();
    BatchMaterial.reset();
    destroyRequestedMaterial();
}

// CurrentAppendBuffer is a raw pointer kept valid by the reference in AppendBuffers. Each call
// sets it back to the first buffer added.
void CBatchDriver::addAppendBuffer(const intrusive_ptr<scene::CAppendMeshBuffer>& buffer)
{
    AppendBuffers.push_back(buffer);
    CurrentAppendBufferIndex = 0;
    CurrentAppendBuffer = AppendBuffers.front().get();
}

void CBatchDriver::releaseAppendBuffers()
{
    AppendBuffers.clear();
    CurrentAppendBuffer = nullptr;
    CurrentAppendBufferIndex = 0;
}

void CBatchDriver::draw(const intrusive_ptr<const CVertexStreams>& streams,
                        const CPrimitiveStream& primitives, CDriverBinding**,
                        const intrusive_ptr<const scene::CMeshBuffer>& meshBuffer)
{
    thisAppendBatch(streams, primitives, meshBuffer);
}

bool CBatchDriver::isVertexStreamHomolaced(const intrusive_ptr<const CVertexStreams>& streams,
                                           int& minOffset)
{
    minOffset = 0;
    if (!streams || streams->getStreamCount() == 0)
        return false;
    const SVertexStream* s = streams->getStreams();
    const u32 stride = s[0].Stride;
    s32 smallest = 2147483647, largest = -2147483647;
    const SVertexStream* last = &s[0];
    const IBuffer* buffer = nullptr;
    for (u32 i = 0; i < streams->getStreamCount(); ++i) {
        if (!s[i].Buffer)
            continue;
        // A record is copied from one buffer: streams kept in other buffers are not part of it.
        if (!buffer)
            buffer = s[i].Buffer.get();
        if ((i > 0 && s[i].Stride != stride) || s[i].Buffer.get() != buffer) {
            minOffset = 0;
            return false;
        }
        smallest = std::min(smallest, s32(s[i].Offset));
        if (s32(s[i].Offset) > largest) {
            largest = s32(s[i].Offset);
            last = &s[i];
        }
    }
    minOffset = smallest;
    // The span runs from the smallest offset to the end of the attribute with the largest one.
    // With a 12-byte position at 0, a 12-byte normal at 12 and an 8-byte pair at 24 it is 24 + 8 -
    // 0 = 32, which fits a stride of 32 but not 28. In the second case minOffset still holds the
    // smallest offset.
    return s64(largest) + s64(last->Count) * io::getValueTypeSize(last->ValueType) - smallest <= s64(stride);
}

// sourceData is read only for a homolaced source and must already include the smallest offset.
// Otherwise attributes are packed without gaps in stream order, skipping streams without a buffer.
// buildPiece assigns its offsets in that same order, so the two must change together.
void CBatchDriver::copyVertex(u16 index, const intrusive_ptr<const CVertexStreams>& source,
                              const intrusive_ptr<CVertexStreams>&, const u8* sourceData, u8*& out,
                              bool homolaced)
{
    const SVertexStream* s = source->getStreams();
    if (homolaced) {
        std::memcpy(out, sourceData + size_t(s[0].Stride) * index, s[0].Stride);
        out += s[0].Stride;
        return;
    }
    for (u32 i = 0; i < source->getStreamCount(); ++i) {
        if (!s[i].Buffer)
            continue;
        const u32 bytes = s[i].Count * io::getValueTypeSize(s[i].ValueType);
        const u8* data = static_cast<const u8*>(static_cast<const IBuffer*>(s[i].Buffer.get())->map(EBRMA_CLIENT));
        std::memcpy(out, data + s[i].Offset + size_t(s[i].Stride) * index, bytes);
        s[i].Buffer->unmap();
        out += bytes;
    }
}

// Only indexed 16-bit triangle lists whose first stream is a float position, with client data
// covering every index and vertex, are read as triangles for clustering.
bool CBatchDriver::clusterable(const CVertexStreams& streams, const CPrimitiveStream& p) const
{
    if (!p.IndexBuffer || p.IndexType != EIT_16BIT || p.PrimitiveType != EPT_TRIANGLES ||
        !p.IndexBuffer->getData() || streams.getStreamCount() == 0)
        return false;
    const SVertexStream& s = streams.getStreams()[0];
    if (s.Attribute != EVA_POSITION || s.ValueType != EVAVT_FLOAT || s.Count < 3 || !s.Buffer ||
        !s.Buffer->getData())
        return false;
    // The checks from here on let buildPiece and the box loop of thisAppendBatch read without
    // tests of their own. Offset is in bytes and an index takes two, so 300 indices at offset 100
    // need 700 bytes.
    if (u64(p.Offset) + u64(p.IndexCount) * 2 > p.IndexBuffer->getSize())
        return false;
    const u16* idx = reinterpret_cast<const u16*>(static_cast<const u8*>(p.IndexBuffer->getData()) + p.Offset);
    for (u32 i = 0; i < p.IndexCount; ++i) {
        if (idx[i] < p.VertexStart || idx[i] >= p.VertexEnd)
            return false;
        // The record an index names must end inside each stream's buffer. Offset 12, stride 32,
        // index 9 and a 12-byte attribute end at 12 + 288 + 12 = 312, so a buffer of 311 bytes is
        // refused.
        for (u32 k = 0; k < streams.getStreamCount(); ++k) {
            const SVertexStream& t = streams.getStreams()[k];
            if (t.Buffer && (!t.Buffer->getData() ||
                             u64(t.Offset) + u64(t.Stride) * idx[i] +
                                     t.Count * io::getValueTypeSize(t.ValueType) >
                                 t.Buffer->getSize()))
                return false;
        }
    }
    return true;
}

// triangles holds triangle numbers: number n stands for source indices 3n to 3n + 2. The piece
// gets cloned streams redirected to new buffers, with vertices in order of first use. The draw
// must have passed clusterable.
bool CBatchDriver::buildPiece(const std::vector<u32>& triangles,
                              const intrusive_ptr<const CVertexStreams>& streams,
                              const CPrimitiveStream& primitives, bool homolaced, int minOffset,
                              SPiece& piece)
{
    const u32 t = u32(triangles.size());
    piece.Streams = streams->clone();
    u32 vertexSize = 0;
    SVertexStream* s = piece.Streams->getStreams();
    if (homolaced) {
        vertexSize = s[0].Stride;
    } else {
        for (u32 i = 0; i < piece.Streams->getStreamCount(); ++i)
            if (s[i].Buffer)
                vertexSize += s[i].Count * io::getValueTypeSize(s[i].ValueType);
    }
    // Sized for the worst case, three unshared vertices per triangle; the real vertex count is set
    // at the end. The extra byte keeps the allocation non-empty when t is 0.
    u8* vertexData = new u8[size_t(vertexSize) * 3 * t + 1]();
    u8* indexData = new u8[size_t(6) * t + 1]();
    intrusive_ptr<IBuffer> vb = createBuffer(EBT_VERTEX, EBU_CLIENT_ONLY, vertexSize * 3 * t, vertexData, true);
    intrusive_ptr<IBuffer> ib = createBuffer(EBT_INDEX, EBU_CLIENT_ONLY, 6 * t, indexData, true);
    u32 offset = 0;
    for (u32 i = 0; i < piece.Streams->getStreamCount(); ++i) {
        if (!s[i].Buffer)
            continue;
        if (homolaced) {
            // Copied records begin at the smallest offset, so offsets 8 and 20 become 0 and 12
            // while the stride stays.
            s[i].Offset = u32(s32(s[i].Offset) - minOffset);
        } else {
            // Streams of 12, 12 and 8 bytes get offsets 0, 12 and 24 and a common stride of 32.
            s[i].Offset = offset;
            s[i].Stride = u16(vertexSize);
            offset += s[i].Count * io::getValueTypeSize(s[i].ValueType);
        }
        s[i].Buffer = vb;
        piece.Streams->updateHomogeneityInternal(false);
    }
    // Maps a source index to its new number, so a shared vertex is copied once. Source indices 7 8
    // 9 9 8 12 become 0 1 2 2 1 3: four vertices are written and next ends at 4.
    std::map<u16, u16> remap;
    u16 next = 0;
    u8* out = static_cast<u8*>(vb->map(EBMA_WRITE));
    u16* indexOut = static_cast<u16*>(ib->map(EBMA_WRITE));
    const u16* in = reinterpret_cast<const u16*>(
        static_cast<const u8*>(static_cast<const IBuffer*>(primitives.IndexBuffer.get())->map(EBRMA_CLIENT)) +
        primitives.Offset);
    const u8* sourceData = nullptr;
    if (homolaced)
        sourceData = static_cast<const u8*>(
                         static_cast<const IBuffer*>(streams->getStreams()[0].Buffer.get())->map(EBRMA_CLIENT)) +
                     minOffset;
    for (u32 tri : triangles)
        for (u32 k = 0; k < 3; ++k) {
            const u16 index = in[3 * tri + k];
            auto it = remap.find(index);
            if (it != remap.end()) {
                *indexOut++ = it->second;
                continue;
            }
            remap.emplace(index, next);
            copyVertex(index, streams, piece.Streams, sourceData, out, homolaced);
            *indexOut++ = next++;
        }
    ib->unmap();
    vb->unmap();
    primitives.IndexBuffer->unmap();
    if (homolaced)
        streams->getStreams()[0].Buffer->unmap();
    piece.Streams->setVertexCount(next);
    piece.Primitives = CPrimitiveStream(ib, EPT_TRIANGLES, 0, 3 * t, 0, next, EIT_16BIT);
    return true;
}

// Returns 0 whatever happens to the draw, so the result does not tell whether geometry was added.
// The split callback can veto clustering but not force it: the grid or kd settings and clusterable
// must agree too.
s32 CBatchDriver::thisAppendBatch(const intrusive_ptr<const CVertexStreams>& streams,
                                  const CPrimitiveStream& primitives,
                                  const intrusive_ptr<const scene::CMeshBuffer>& meshBuffer)
{
    if (!streams)
        return 0;
    bool split = true;
    if (m_splitSegmentChoiceCallback) {
        m_compileInfo.VertexStreams = streams;
        m_compileInfo.PrimitiveStream = &primitives;
        m_compileInfo.MeshBuffer = meshBuffer;
        split = (*m_splitSegmentChoiceCallback)(nullptr, nullptr, m_compileInfo);
    }
    SClusterMap clusters;
    const bool grid = !m_useKdTreeClustering &&
                      (m_gridCellSize.X != 0 || m_gridCellSize.Y != 0 || m_gridCellSize.Z != 0);
    const bool kd = m_useKdTreeClustering && m_maxSegmentSize != 0;
    if (split && (grid || kd) && clusterable(*streams, primitives)) {
        const u32 n = primitives.getPrimitiveCount();
        const SVertexStream& p = streams->getStreams()[0];
        const u8* base = static_cast<const u8*>(p.Buffer->getData()) + p.Offset;
        const u16* idx = reinterpret_cast<const u16*>(
            static_cast<const u8*>(primitives.IndexBuffer->getData()) + primitives.Offset);
        std::vector<STriangleRecord> records;
        records.reserve(n);
        // Starts inverted, with its minimum above its maximum, so the first triangle box added
        // sets all its sides.
        core::aabbox3d<float> total(core::vector3d<float>(FLT_MAX, FLT_MAX, FLT_MAX),
                                    core::vector3d<float>(-FLT_MAX, -FLT_MAX, -FLT_MAX));
        for (u32 i = 0; i < n; ++i) {
            core::aabbox3d<float> box;
            for (u32 k = 0; k < 3; ++k) {
                float v[3];
                std::memcpy(v, base + size_t(p.Stride) * idx[3 * i + k], 12);
                const core::vector3d<float> point(v[0], v[1], v[2]);
                if (k == 0)
                    box.reset(point);
                else
                    box.addInternalPoint(point);
            }
            total.addInternalBox(box);
            records.emplace_back(i, box);
        }
        if (grid) {
            spatialGridClustering(clusters, records, m_gridCellSize);
        } else {
            const u32 range = primitives.VertexEnd - primitives.VertexStart;
            // k is how often m_maxSegmentSize goes into the bytes of the vertex range. 1000
            // vertices of 32 bytes with a limit of 8000 give 4, so 1000 / 4 = 250 is passed on.
            // With k at 0 or 1 the draw stays whole, which also rules out a division by zero.
            const u32 k = u32(u64(range) * p.Stride / m_maxSegmentSize);
            if (k > 1)
                kdTreeClustering(clusters, records, range / k, total);
        }
    }
    std::vector<SPiece> pieces;
    // With no clusters or a single one there is nothing to split, so the original streams and
    // primitives go on without a copy.
    if (clusters.size() < 2) {
        SPiece whole;
        whole.Streams = const_cast<CVertexStreams*>(streams.get());
        whole.Primitives = primitives;
        pieces.push_back(whole);
    } else {
        int minOffset = 0;
        bool homolaced = isVertexStreamHomolaced(streams, minOffset);
        // A whole record is copied, the bytes past its last attribute too: when the buffer ends
        // before the last vertex's record does, the attributes are copied one by one instead.
        const SVertexStream& first = streams->getStreams()[0];
        // With stride 32, smallest offset 8 and VertexEnd 100, whole records need 8 + 3200 = 3208
        // bytes. A 3200-byte buffer fails this test even if its attributes all lie inside it.
        if (homolaced &&
            u64(minOffset) + u64(first.Stride) * primitives.VertexEnd > first.Buffer->getSize())
            homolaced = false;
        for (const auto& c : clusters) {
            SPiece piece;
            if (buildPiece(c.second, streams, primitives, homolaced, minOffset, piece))
                pieces.push_back(piece);
        }
    }
    for (const SPiece& piece : pieces)
        appendPiece(piece, meshBuffer);
    return 0;
}

void CBatchDriver::appendPiece(const SPiece& piece,
                               const intrusive_ptr<const scene::CMeshBuffer>& meshBuffer)
{
    const CPrimitiveStream& primitives = piece.Primitives;
    // Only triangle types: the baker writes no index for points, lines or quads.
    if ((primitives.PrimitiveType != EPT_TRIANGLES && primitives.PrimitiveType != EPT_TRIANGLE_STRIP &&
         primitives.PrimitiveType != EPT_TRIANGLE_FAN) ||
        primitives.IndexType != EIT_16BIT)
        return;
    if (!BatchBaker || !BatchMaterial || !RequestedMaterialCopy || !CurrentAppendBuffer)
        return;
    scene::CAppendMeshBuffer* b = CurrentAppendBuffer;
    if (b->VertexStride == 0 || !b->VertexBuffer || !b->IndexBuffer)
        return;
    const u32 v = primitives.VertexEnd - primitives.VertexStart;
    const u32 p = primitives.getPrimitiveCount();
    // b is captured by reference, so the call after flush tests the emptied buffer. The divisions
    // round down to whole elements: 200 free bytes at stride 32 hold 6 vertices. The last test
    // caps a batch at 65535 vertices, which keeps vertex numbers within 16 bits.
    const auto fits = [&]() {
        return v <= (b->VertexCapacity - b->VertexBytesUsed) / b->VertexStride &&
               3 * u64(p) <= (b->IndexCapacity - b->IndexBytesUsed) / b->IndexSize &&
               b->VertexBytesUsed / b->VertexStride + u64(v) <= 65535;
    };
    if (!fits()) {
        flush();
        b = CurrentAppendBuffer;
        // A piece larger than an empty append buffer cannot be baked inside it.
        if (!b || b->VertexStride == 0 || !fits())
            return;
    }
    // The first piece of a batch maps the buffers and later pieces reuse the mapping; flush nulls
    // the pointers, which makes the next batch map again.
    if (!b->MappedVertices) {
        b->MappedVertices = static_cast<u8*>(b->VertexBuffer->map(EBMA_WRITE));
        b->MappedIndices = static_cast<u8*>(b->IndexBuffer->map(EBMA_WRITE));
    }
    const u8* sourceMap;
    if (CurrentAttributeMap && *CurrentAttributeMap) {
        sourceMap = (*CurrentAttributeMap)->getMap();
    } else {
        // Without a material map, one is built from the piece: each entry is the number of the
        // stream carrying that attribute, or 0xFF where none does. If two streams carry the same
        // attribute, the later one wins.
        std::memset(DefaultAttribMap, 0xFF, sizeof DefaultAttribMap);
        const SVertexStream* s = piece.Streams->getStreams();
        for (u32 i = 0; i < piece.Streams->getStreamCount(); ++i)
            if (s[i].Attribute < EVA_COUNT)
                DefaultAttribMap[s[i].Attribute] = u8(i);
        sourceMap = DefaultAttribMap;
    }
    // Used bytes become the positions where baking starts: 320 bytes at stride 32 give vertex 10,
    // and 60 bytes of 2-byte indices give triangle 10.
    const u32 firstVertex = b->VertexBytesUsed / b->VertexStride;
    const u32 firstTriangle = b->IndexBytesUsed / b->IndexSize / 3;
    BatchBaker->bake(intrusive_ptr<const CVertexStreams>(piece.Streams.get()), primitives,
                     RequestedMaterialCopy, RequestedTechnique, sourceMap, b->VertexStreams,
                     b->Primitives, BatchMaterial, BatchBaker->getVertexAttributeMap(), this,
                     primitives.VertexStart, primitives.VertexEnd, 0, p, firstVertex, firstTriangle,
                     0xFFFFFFFF);
    // Moves the counters past the piece: 5 vertices from position 10 at stride 32 give 480 bytes.
    // The modulo changes nothing after fits, which holds the sum to 65535 at most.
    b->VertexBytesUsed = std::max(b->VertexBytesUsed,
                                  b->VertexStride * ((v % 65536) + (firstVertex % 65536)));
    b->IndexBytesUsed = std::max(b->IndexBytesUsed, (p + firstTriangle) * b->IndexSize * 3);
    if (m_segmentCompileCallback) {
        m_compileInfo.VertexStreams = intrusive_ptr<const CVertexStreams>(piece.Streams.get());
        // Points into the caller's piece, so the callback must not keep it after returning.
        m_compileInfo.PrimitiveStream = &piece.Primitives;
        m_compileInfo.MeshBuffer = meshBuffer;
        (*m_segmentCompileCallback)(nullptr, nullptr, m_compileInfo);
    }
}

// Unmapping comes before the callback, so the receiver gets buffers that this driver no longer has
// mapped. The buffer is cleared right after the callback returns, so its contents must be taken
// during the call. An empty batch is cleared without being reported.
void CBatchDriver::flush()
{
    scene::CAppendMeshBuffer* b = CurrentAppendBuffer;
    if (!b)
        return;
    if (b->MappedVertices) {
        b->VertexBuffer->unmap();
        b->IndexBuffer->unmap();
        b->MappedVertices = nullptr;
        b->MappedIndices = nullptr;
    }
    if (m_endOfBatchCallback && b->VertexBytesUsed != 0)
        (*m_endOfBatchCallback)(*b, BatchMaterial);
    b->clear();
}

} // namespace video
} // namespace vantry

namespace vantry {
namespace video {
// Until a baker is set again, appendPiece drops the pieces it is given.
void CBatchDriver::releaseBaker() { BatchBaker.reset(); }
} // namespace video
} // namespace vantry
