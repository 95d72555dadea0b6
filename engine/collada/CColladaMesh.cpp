/*
 * Builds a mesh from a geometry record by making, or finding in the file's table of shared
 * buffers, one engine buffer per buffer record. Buffer, material and attribute map k sit together
 * in entry k, and the materials come later through setMaterial(). Copies made by clone() refer to
 * the same buffers and materials, but a material set on one mesh afterwards does not reach the
 * other.
 */
#include "engine/collada/CColladaMesh.h"

#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaResFileManager.h"
#include "engine/core/os.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialVertexAttributeMap.h"

namespace vantry {
namespace collada {

CMesh::CMesh(const CColladaDatabase& db, video::IVideoDriver* driver, const SGeometry* geometry,
             const SBufferConfig& vertexConfig, const SBufferConfig& indexConfig,
             bool shareBuffers)
    : IMesh(db, geometry && db.isValid() ? db.getFile().str(geometry->id) : nullptr), Buffers(),
      Box()
{
    CResFile* file = db.getResFile();
    // Without a geometry, a loaded file or a mesh record the mesh stays empty: no entries and the
    // default box.
    const SMesh* mesh = geometry && file ? file->getFile().get(geometry->mesh) : nullptr;
    if (!mesh)
        return;
    const res::File& f = file->getFile();
    const s32 n = f.count(mesh->buffers);
    if (u32(n) > MaxBuffers)
        os::Printer::log("Model mesh has more than 32 buffers; the first 32 are kept", Id,
                         ELL_WARNING);
    Buffers.reserve(std::min<size_t>(size_t(n), MaxBuffers));
    for (s32 i = 0; i < n && u32(i) < MaxBuffers; ++i) {
        const SMeshBuffer* record = f.at(mesh->buffers, i);
        intrusive_ptr<scene::CMeshBuffer> buffer;
        // The table is keyed by the record's address within the loaded file. A buffer found there
        // keeps the configurations it was first built with; those passed to this call are not
        // compared with them.
        if (shareBuffers) {
            auto shared = file->SharedMeshBuffers.find(record);
            if (shared != file->SharedMeshBuffers.end())
                buffer = shared->second;
        }
        if (!buffer) {
            buffer = adopt(new scene::CMeshBuffer(driver, *file, *mesh, u32(i), vertexConfig,
                                                  indexConfig));
            if (!buffer->isValid()) {
                // The entry stays (null) so that material k still goes to buffer k.
                os::Printer::log("Model mesh buffer not built", Id, ELL_ERROR);
                Buffers.push_back(SBuffer{nullptr, nullptr, nullptr});
                continue;
            }
            // Reached by valid buffers only, so a failed build is not shared and the next mesh
            // tries the record again.
            if (shareBuffers)
                file->SharedMeshBuffers[record] = buffer;
        }
        Buffers.push_back(SBuffer{buffer, nullptr, nullptr});
    }
    Box = core::aabbox3d<f32>(mesh->box[0], mesh->box[1], mesh->box[2], mesh->box[3],
                              mesh->box[4], mesh->box[5]);
}

CMesh::CMesh(const CMesh& other) : IMesh(), Buffers(other.Buffers), Box(other.Box)
{
    // The base was default-constructed, so the database is copied here; the shared buffers were
    // built from its file.
    Database = other.Database;
}

CMesh::~CMesh()
{
    // The buffers are released here, while the database copy in the base still exists.
    Buffers.clear();
}

intrusive_ptr<scene::IMesh> CMesh::clone() const
{
    return intrusive_ptr<scene::IMesh>(new CMesh(*this));
}

intrusive_ptr<scene::CMeshBuffer> CMesh::getMeshBuffer(u32 i) const
{
    // An index past the end gives null, the same answer as an entry whose buffer could not be
    // built.
    return i < Buffers.size() ? Buffers[i].Buffer : nullptr;
}

intrusive_ptr<video::CMaterial> CMesh::getMaterial(u32 i) const
{
    return i < Buffers.size() ? Buffers[i].Material : nullptr;
}

intrusive_ptr<video::CMaterialVertexAttributeMap> CMesh::getMaterialVertexAttributeMap(u32 i) const
{
    return i < Buffers.size() ? Buffers[i].Map : nullptr;
}

void CMesh::setMaterial(u32 i, const intrusive_ptr<video::CMaterial>& material,
                        const intrusive_ptr<video::CMaterialVertexAttributeMap>& map)
{
    if (i >= Buffers.size())
        return;
    // The new pointers gain their reference before the old ones lose theirs.
    Buffers[i].Material = material;
    Buffers[i].Map = map;
}

} // namespace collada
} // namespace vantry
