// IBatchBaker: rewrites the geometry of small draws into a shared append buffer so that they
// can be drawn together with one batch material. Made per shader by its manager
// (IShaderManager::createBatchBaker) and cached there. Counted; main thread only.
#pragma once

#include "engine/core/IReferenceCounted.h"

namespace vantry {
namespace scene {
class CAppendMeshBuffer;
} // namespace scene

namespace video {

class CMaterial;
class CPrimitiveStream;
class CVertexAttributeMap;
class CVertexStreams;
class IVideoDriver;

class IBatchBaker : public IReferenceCounted
{
public:
    // Writes the source geometry (vertices firstVertex..endVertex-1, primitiveCount triangles)
    // transformed by the current world transform into the destination streams at
    // destFirstVertex, and three 16-bit indices per triangle at destFirstTriangle.
    virtual void bake(const intrusive_ptr<const CVertexStreams>& sourceStreams,
                      const CPrimitiveStream& sourcePrimitives, const CMaterial* sourceMaterial,
                      u8 sourceTechnique, const u8* sourceAttributeMap,
                      const intrusive_ptr<CVertexStreams>& destStreams,
                      CPrimitiveStream& destPrimitives, const intrusive_ptr<CMaterial>& batchMaterial,
                      const intrusive_ptr<CVertexAttributeMap>& destAttributeMap,
                      IVideoDriver* driver, u32 firstVertex, u32 endVertex, u32 firstPrimitive,
                      u32 primitiveCount, u32 destFirstVertex, u32 destFirstTriangle,
                      u32 flags) = 0;
    // The material batched geometry is drawn with (technique 0).
    virtual intrusive_ptr<CMaterial> getBatchMaterial(const intrusive_ptr<CMaterial>& material,
                                                      u8 technique) = 0;
    // The attribute map of the batched vertex layout.
    virtual const intrusive_ptr<CVertexAttributeMap>& getVertexAttributeMap() const = 0;
    // Lays out an append buffer's streams for the batched layout.
    virtual void configureAppendBuffer(scene::CAppendMeshBuffer* appendBuffer) = 0;
    // True when the material's technique can join the current batch.
    virtual bool isCompatible(const intrusive_ptr<CMaterial>& material, u8 technique) = 0;
};

} // namespace video
} // namespace vantry
