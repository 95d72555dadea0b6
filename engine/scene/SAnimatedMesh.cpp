/*
 * Keeps a list of meshes as the frames of an animation and hands them out by index, while buffer
 * and material calls go to the first frame alone. The bounding box is stored, not computed on
 * demand: after addMesh, recalculateBoundingBox must run before the box covers the new frame.
 */
#include "engine/scene/SAnimatedMesh.h"

namespace vantry {
namespace scene {

SAnimatedMesh::SAnimatedMesh(const intrusive_ptr<IMesh>& mesh, E_ANIMATED_MESH_TYPE type)
    : Type(type)
{
    addMesh(mesh);
    recalculateBoundingBox();
}

SAnimatedMesh::~SAnimatedMesh()
{
    Meshes.clear();
    Meshes.shrink_to_fit();
}

void SAnimatedMesh::addMesh(const intrusive_ptr<IMesh>& mesh)
{
    // Dropping null here lets the other methods use the entries without a test.
    if (mesh)
        Meshes.push_back(mesh);
}

void SAnimatedMesh::recalculateBoundingBox()
{
    BoundingBox.reset(0.f, 0.f, 0.f);
    if (Meshes.empty())
        return;
    // Starts from the first frame's box, so the origin set above does not stretch the result:
    // extents 2 to 4 and 3 to 7 give 2 to 7. Without frames the box stays a point at the origin.
    BoundingBox = Meshes[0]->getBoundingBox();
    for (size_t i = 1; i < Meshes.size(); ++i) {
        const core::aabbox3d<f32>& b = Meshes[i]->getBoundingBox();
        BoundingBox.addInternalPoint(b.MaxEdge);
        BoundingBox.addInternalPoint(b.MinEdge);
    }
}

intrusive_ptr<IMesh> SAnimatedMesh::getMesh(s32 frame, s32, s32, s32)
{
    // Frames outside the list give null rather than reading past it (a mesh without frames
    // asked for frame -1 by an animated node, for example).
    if (frame < 0 || u32(frame) >= Meshes.size())
        return nullptr;
    return Meshes[u32(frame)];
}

intrusive_ptr<IMesh> SAnimatedMesh::clone() const
{
    // The null mesh adds no frame; list and box are then copied. The frames themselves are shared,
    // so setMaterial on the clone also changes the original's first frame.
    intrusive_ptr<SAnimatedMesh> c = adopt(new SAnimatedMesh(nullptr, getMeshType()));
    c->BoundingBox = BoundingBox;
    c->Meshes = Meshes;
    return c;
}

u32 SAnimatedMesh::getMeshBufferCount() const
{
    return Meshes.empty() ? 0 : Meshes[0]->getMeshBufferCount();
}

intrusive_ptr<CMeshBuffer> SAnimatedMesh::getMeshBuffer(u32 i) const
{
    return Meshes.empty() ? nullptr : Meshes[0]->getMeshBuffer(i);
}

intrusive_ptr<video::CMaterial> SAnimatedMesh::getMaterial(u32 i) const
{
    return Meshes.empty() ? nullptr : Meshes[0]->getMaterial(i);
}

intrusive_ptr<video::CMaterialVertexAttributeMap>
SAnimatedMesh::getMaterialVertexAttributeMap(u32 i) const
{
    return Meshes.empty() ? nullptr : Meshes[0]->getMaterialVertexAttributeMap(i);
}

void SAnimatedMesh::setMaterial(u32 i, const intrusive_ptr<video::CMaterial>& material,
                                const intrusive_ptr<video::CMaterialVertexAttributeMap>& map)
{
    if (!Meshes.empty())
        Meshes[0]->setMaterial(i, material, map);
}

} // namespace scene
} // namespace vantry
