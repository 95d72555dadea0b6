// What scene compiling tells about each draw or piece it appends into a batch, and the three
// callbacks of a compilation: the segment callback (told of each appended piece), the
// end-of-batch callback (given each filled append buffer) and the caller's split choice
// (whether a draw may be split into clusters). The batch driver keeps the callbacks' addresses
// only for the length of one compile.
#pragma once

#include "engine/core/IReferenceCounted.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/video/CVertexStreams.h"

namespace vantry {
namespace video {
class CMaterial;
class CPrimitiveStream;
} // namespace video

namespace scene {

class CAppendMeshBuffer;
class CBatchMesh;
class CSceneManager;

struct SCompileInfo
{
    intrusive_ptr<const video::CVertexStreams> VertexStreams;
    const video::CPrimitiveStream* PrimitiveStream = nullptr;
    intrusive_ptr<const CMeshBuffer> MeshBuffer;
    // Null in the batch driver's record; the default segment callback sets it in its copy.
    CSceneManager* SceneManager = nullptr;
};

class ISegmentCompileCallback
{
public:
    virtual ~ISegmentCompileCallback() {}
    virtual void operator()(CBatchMesh* mesh, void* segment, const SCompileInfo& info) = 0;
};

class IEndOfBatchCallback
{
public:
    virtual ~IEndOfBatchCallback() {}
    virtual void operator()(CAppendMeshBuffer& buffer, intrusive_ptr<video::CMaterial>& material) = 0;
};

class ISplitSegmentChoiceCallback
{
public:
    virtual ~ISplitSegmentChoiceCallback() {}
    // True when the draw may be split.
    virtual bool operator()(CBatchMesh* mesh, void* unused, const SCompileInfo& info) = 0;
};

} // namespace scene
} // namespace vantry
