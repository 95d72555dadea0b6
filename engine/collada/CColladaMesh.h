// collada::CMesh: the static mesh of one geometry record: one engine mesh buffer per mesh-buffer
// record of the geometry's mesh, one material and one vertex attribute map per buffer (bound
// after construction, material k to buffer k), and the box stored in the record. Mesh buffers
// can be shared by every mesh built from the same record (kept in the file's side table); the
// GPU data of a record exists once either way. Counted from 0: the creator's intrusive pointer
// takes the first reference. At most 32 buffers (the span of PreparedBuffers): further records
// are refused with a log line. A record that does not fit the file keeps its entry with a null
// buffer (so material k still belongs to buffer k); nodes skip null buffers. Main thread only.
#pragma once

#include "engine/collada/CColladaFactory.h"
#include "engine/collada/IColladaMesh.h"

#include <vector>

namespace vantry {
namespace collada {

class CMesh : public IMesh
{
public:
    struct SBuffer
    {
        intrusive_ptr<scene::CMeshBuffer> Buffer;
        intrusive_ptr<video::CMaterial> Material;
        intrusive_ptr<video::CMaterialVertexAttributeMap> Map;
    };

    // The buffer configurations go unchanged to every mesh buffer built.
    CMesh(const CColladaDatabase& db, video::IVideoDriver* driver, const SGeometry* geometry,
          const SBufferConfig& vertexConfig, const SBufferConfig& indexConfig,
          bool shareBuffers);
    // The copy shares buffers, materials and maps; its id is empty and nothing is prepared.
    CMesh(const CMesh& other);
    CMesh& operator=(const CMesh&) = delete;
    ~CMesh() override;

    intrusive_ptr<scene::IMesh> clone() const override;
    u32 getMeshBufferCount() const override { return u32(Buffers.size()); }
    intrusive_ptr<scene::CMeshBuffer> getMeshBuffer(u32 i) const override;
    intrusive_ptr<video::CMaterial> getMaterial(u32 i) const override;
    intrusive_ptr<video::CMaterialVertexAttributeMap>
    getMaterialVertexAttributeMap(u32 i) const override;
    void setMaterial(u32 i, const intrusive_ptr<video::CMaterial>& material,
                     const intrusive_ptr<video::CMaterialVertexAttributeMap>& map) override;
    const core::aabbox3d<f32>& getBoundingBox() const override { return Box; }
    void setBoundingBox(const core::aabbox3d<f32>& box) override { Box = box; }
    int getType() const override { return 0; }

    // Most buffers a model mesh keeps.
    static const u32 MaxBuffers = 32;

protected:
    std::vector<SBuffer> Buffers;
    core::aabbox3d<f32> Box;
};

} // namespace collada
} // namespace vantry
