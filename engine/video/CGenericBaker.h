// CGenericBaker: the batch baker every shader gets from its shader manager. It lays batches out
// as one interleaved vertex of the shader's attributes (positions, normals, tangents and
// binormals as 3 floats, texture coordinates as 2 floats, colours as 4 bytes, in the shader's
// attribute order), rewrites each appended draw into that layout in world space (decoding
// quantized values), rebases its triangles into the batch's 16-bit index list, and keeps one
// batch material: a one-technique ("ZeTechnique"), one-pass renderer built from the first
// source material and re-stated (render state, parameter values) for each later one. Whoever
// keeps a batch copies that material. Used by the driver's dynamic batching, the batch driver
// of scene compiling and the batch mesh. Counted; main thread only.
#pragma once

#include "engine/video/CVertexStreams.h"
#include "engine/video/IBatchBaker.h"

#include <map>

namespace vantry {
namespace video {

class IShader;

class CGenericBaker : public IBatchBaker
{
public:
    explicit CGenericBaker(const IShader* shader);
    ~CGenericBaker() override;

    void bake(const intrusive_ptr<const CVertexStreams>& sourceStreams,
              const CPrimitiveStream& sourcePrimitives, const CMaterial* sourceMaterial,
              u8 sourceTechnique, const u8* sourceAttributeMap,
              const intrusive_ptr<CVertexStreams>& destStreams, CPrimitiveStream& destPrimitives,
              const intrusive_ptr<CMaterial>& batchMaterial,
              const intrusive_ptr<CVertexAttributeMap>& destAttributeMap, IVideoDriver* driver,
              u32 firstVertex, u32 endVertex, u32 firstPrimitive, u32 primitiveCount,
              u32 destFirstVertex, u32 destFirstTriangle, u32 attributeMask) override;
    intrusive_ptr<CMaterial> getBatchMaterial(const intrusive_ptr<CMaterial>& material,
                                              u8 technique) override;
    const intrusive_ptr<CVertexAttributeMap>& getVertexAttributeMap() const override
    {
        return m_VertexAttributeMap;
    }
    void configureAppendBuffer(scene::CAppendMeshBuffer* appendBuffer) override;
    bool isCompatible(const intrusive_ptr<CMaterial>& material, u8 technique) override;
    // Copies the source's parameter values into the batch material where both passes bind a
    // parameter of the same semantic at the same place.
    void initParameters(const intrusive_ptr<CMaterial>& material, u8 technique);

    const IShader* getShader() const { return m_Shader; }
    u16 getMaterialRendererId() const { return m_MaterialRendererId; }

private:
    const IShader* m_Shader = nullptr;
    intrusive_ptr<CVertexAttributeMap> m_VertexAttributeMap;
    u16 m_MaterialRendererId = 0xFFFF;
    intrusive_ptr<CMaterial> m_BatchMaterial;
};

} // namespace video

// The process-wide table of batch bakers by key, one reference per baker: nothing inserts into
// it today; removeAllBatchBaker empties it. Main thread only.
std::map<u32, intrusive_ptr<video::IBatchBaker>>& BakerMap();

namespace core {
// Rewrites vertices vertexStart..vertexEnd-1 of the source into the target streams at
// targetFirstVertex: positions and normal-like attributes by the driver's world transform,
// texture coordinates decoded only, Color0 copied; attributes the source lacks get defaults.
// Nothing is written outside either stream's buffer. The source range is counted in 32 bits
// (a draw may name vertices far into a large buffer); the target's first vertex is below
// 65536, as 16-bit indices reach it.
template <bool TransformPositions, bool TransformTexCoords, bool TransformNormals>
void overrideVertexStreams(const u8* sourceMap,
                           const intrusive_ptr<const video::CVertexStreams>& source,
                           u32 vertexStart, u32 vertexEnd, const u8* targetMap,
                           const intrusive_ptr<video::CVertexStreams>& target,
                           const video::CMaterial* sourceMaterial, u8 sourceTechnique,
                           const video::IVideoDriver* driver, u16 targetFirstVertex,
                           u32 attributeMask);
} // namespace core
} // namespace vantry
