// CBatchDriver: the pseudo driver that scene compiling draws into instead of the real one. It
// draws nothing: each draw is optionally split into spatial clusters, each piece is baked by
// the current material's baker into the current append buffer (the batch being built), and
// the segment callback is told of it; a batch closes (the end-of-batch callback gets the
// buffer and the batch material) when the material becomes incompatible, when a piece does
// not fit, and at the end of the compile. Only indexed 16-bit triangle-type draws are taken;
// a piece that cannot fit an empty append buffer is left out. Built over the real driver (its
// device, managers and features). Owned by the scene manager; main thread only.
#pragma once

#include "engine/scene/BatchClustering.h"
#include "engine/scene/SCompileInfo.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/CPrimitiveStream.h"

namespace vantry {
namespace video {

class CBatchDriver : public CNullDriver
{
public:
    CBatchDriver(u32 vertexBufferSize, u32 indexBufferSize, IVideoDriver* driver);
    ~CBatchDriver() override;

    void draw(const intrusive_ptr<const CVertexStreams>& streams, const CPrimitiveStream& primitives,
              CDriverBinding** binding, const intrusive_ptr<const scene::CMeshBuffer>& meshBuffer) override;
    // Closes the current batch.
    void flush() override;

    s32 thisAppendBatch(const intrusive_ptr<const CVertexStreams>& streams,
                        const CPrimitiveStream& primitives,
                        const intrusive_ptr<const scene::CMeshBuffer>& meshBuffer);
    // Appends the source vertex's bytes at out (one record when homolaced, else the streams
    // one after the other) and advances out.
    static void copyVertex(u16 index, const intrusive_ptr<const CVertexStreams>& source,
                           const intrusive_ptr<CVertexStreams>& target, const u8* sourceData,
                           u8*& out, bool homolaced);
    // Whether all streams share one buffer and one stride and lie in one stride-long record;
    // minOffset gets the smallest offset (0 when the strides or buffers differ).
    static bool isVertexStreamHomolaced(const intrusive_ptr<const CVertexStreams>& streams, int& minOffset);

    // Compiling's settings.
    void compile(const core::vector3d<float>& cellSize)
    {
        m_gridCellSize = cellSize;
        m_useKdTreeClustering = false;
    }
    void compile(u32 maxSegmentSize)
    {
        m_maxSegmentSize = maxSegmentSize;
        m_useKdTreeClustering = true;
    }
    void setCallbacks(scene::IEndOfBatchCallback* endOfBatch, scene::ISegmentCompileCallback* segment,
                      scene::ISplitSegmentChoiceCallback* split)
    {
        m_endOfBatchCallback = endOfBatch;
        m_segmentCompileCallback = segment;
        m_splitSegmentChoiceCallback = split;
    }
    u32 getVertexBufferSize() const { return m_vertexBufferSize; }
    u32 getIndexBufferSize() const { return m_indexBufferSize; }
    // The append buffers: made for a compile, released after it.
    void addAppendBuffer(const intrusive_ptr<scene::CAppendMeshBuffer>& buffer);
    void releaseAppendBuffers();
    void releaseBaker();

private:
    struct SPiece
    {
        intrusive_ptr<CVertexStreams> Streams;
        CPrimitiveStream Primitives;
    };
    bool buildPiece(const std::vector<u32>& triangles, const intrusive_ptr<const CVertexStreams>& streams,
                    const CPrimitiveStream& primitives, bool homolaced, int minOffset, SPiece& piece);
    void appendPiece(const SPiece& piece, const intrusive_ptr<const scene::CMeshBuffer>& meshBuffer);
    bool clusterable(const CVertexStreams& streams, const CPrimitiveStream& primitives) const;

    u32 m_vertexBufferSize;
    u32 m_indexBufferSize;
    scene::IEndOfBatchCallback* m_endOfBatchCallback = nullptr;
    scene::ISegmentCompileCallback* m_segmentCompileCallback = nullptr;
    scene::ISplitSegmentChoiceCallback* m_splitSegmentChoiceCallback = nullptr;
    scene::SCompileInfo m_compileInfo;
    core::vector3d<float> m_gridCellSize{0, 0, 0};
    u32 m_maxSegmentSize = 0;
    bool m_useKdTreeClustering = false;
};

} // namespace video
} // namespace vantry
