/*
 * Handles a heightmap terrain's placement, height queries, materials, saved attributes and
 * cloning. Mesh buffer 0 holds the untransformed grid and RenderBuffer the transformed one: a new
 * position, rotation or scale is stored in TerrainData, and applyTransformation then rewrites the
 * render positions from the grid. getHeight goes the other way, taking a world point back into
 * grid units and interpolating inside one cell. The material sits in slot 0 of Mesh, but its
 * attribute map is built for the streams of RenderBuffer. deserializeAttributes and clone both
 * obtain heights by opening the heightmap file by name.
 */
#include "engine/scene/CTerrainSceneNode.h"

#include "engine/core/os.h"
#include "engine/core/vantryMath.h"
#include "engine/io/ArchiveNames.h"
#include "engine/io/IAttributes.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/scene/CMesh.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/scene/TerrainStreams.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialVertexAttributeMap.h"

#include <cmath>

namespace vantry {
namespace scene {

namespace {

// Starts with no indices and no index buffer. The grid and render buffers are both made here from
// the same mask, so their vertex attributes agree.
intrusive_ptr<CMeshBuffer> makeTerrainBuffer(u32 mask)
{
    return intrusive_ptr<CMeshBuffer>(new CMeshBuffer(
        video::CVertexStreams::allocate(mask),
        video::CPrimitiveStream(nullptr, video::EPT_TRIANGLES, 0, 0, 0, 0, video::EIT_NONE), 0));
}

// Rows of the rotation matrix of q, applied to column vectors.
void rotationRows(const core::quaternion& q, f32 r[3][3])
{
    // Expects a unit quaternion; only then is the transpose the inverse, which getHeight relies
    // on. A quarter turn about Y, (0, 0.7071, 0, 0.7071), gives r[0][0] = 0, r[0][2] = 1 and
    // r[2][0] = -1, so +Z turns to +X and +X to -Z.
    r[0][0] = 1 - 2 * q.Y * q.Y - 2 * q.Z * q.Z;
    r[0][1] = 2 * q.X * q.Y - 2 * q.Z * q.W;
    r[0][2] = 2 * q.X * q.Z + 2 * q.Y * q.W;
    r[1][0] = 2 * q.X * q.Y + 2 * q.Z * q.W;
    r[1][1] = 1 - 2 * q.X * q.X - 2 * q.Z * q.Z;
    r[1][2] = 2 * q.Y * q.Z - 2 * q.X * q.W;
    r[2][0] = 2 * q.X * q.Z - 2 * q.Y * q.W;
    r[2][1] = 2 * q.Y * q.Z + 2 * q.X * q.W;
    r[2][2] = 1 - 2 * q.X * q.X - 2 * q.Y * q.Y;
}

} // namespace

CTerrainSceneNode::CTerrainSceneNode(const intrusive_ptr<io::IFileSystem>& fileSystem, s32 id,
                                     u32 vertexAttributeMask, s32 maxLOD,
                                     E_TERRAIN_PATCH_SIZE patchSize,
                                     const core::vector3df& position,
                                     const core::quaternion& rotation,
                                     const core::vector3df& scale)
    : ISceneNode(id, position, rotation, scale), TerrainData(), Mesh(new CMesh()),
      RenderBuffer(), HeightmapFile(), FileSystem(fileSystem)
{
    TerrainData.Position = position;
    TerrainData.Rotation = rotation;
    TerrainData.Scale = scale;
    TerrainData.PatchSize = patchSize;
    // Counts cells instead of vertices along a patch edge: 17 vertices enclose 16 cells.
    TerrainData.CalcPatchSize = patchSize - 1;
    TerrainData.MaxLOD = maxLOD;
    Mesh->addMeshBuffer(makeTerrainBuffer(vertexAttributeMask), nullptr, nullptr);
    RenderBuffer = makeTerrainBuffer(vertexAttributeMask);
    // The terrain culls patch by patch.
    setAutomaticCulling(EAC_OFF);
}

CTerrainSceneNode::~CTerrainSceneNode()
{
    TerrainData.Patches.clear();
    FileSystem.reset();
    RenderBuffer.reset();
    Mesh.reset();
}

// Transformation --------------------------------------------------------------------------------

void CTerrainSceneNode::setPosition(const core::vector3df& position)
{
    // The value must be stored before applyTransformation, which reads it from TerrainData. The
    // same order holds in setRotation and setScale.
    TerrainData.Position = position;
    applyTransformation();
    ForceRecalculation = true;
}

void CTerrainSceneNode::setRotation(const core::quaternion& rotation)
{
    TerrainData.Rotation = rotation;
    applyTransformation();
    ForceRecalculation = true;
}

void CTerrainSceneNode::setScale(const core::vector3df& scale)
{
    TerrainData.Scale = scale;
    applyTransformation();
    ForceRecalculation = true;
}

void CTerrainSceneNode::setRotationPivot(const core::vector3df& pivot)
{
    DefaultPivot = false;
    // Only stored here: the vertices keep their places until the next applyTransformation.
    TerrainData.RotationPivot = pivot;
}

void CTerrainSceneNode::applyTransformation()
{
    if (!Mesh || Mesh->getMeshBufferCount() == 0)
        return;
    const intrusive_ptr<CMeshBuffer> data = Mesh->getMeshBuffer(0);
    const u32 count = terrainVertexCount(*data);
    // Before a heightmap is loaded the count is 0 and no vertex is touched. The counts must also
    // match, because the loop writes to the render buffer at the grid's indices.
    if (count != 0 && count == terrainVertexCount(*RenderBuffer)) {
        const video::SVertexStream* from = data->VertexStreams->getStream(video::EVA_POSITION);
        const video::SVertexStream* to = RenderBuffer->VertexStreams->getStream(video::EVA_POSITION);
        f32 r[3][3];
        rotationRows(TerrainData.Rotation, r);
        const core::vector3df& s = TerrainData.Scale;
        const core::vector3df& o = TerrainData.RotationPivot;
        // Positions are computed from the untouched grid each time, so repeated moves do not pile
        // up rounding errors. Scale and position come first, then the rotation about the pivot,
        // which is thus given in the space after the move. With p.X = 10, scale 2, position 5 and
        // pivot 3, v.X is 22, and without rotation the result is 25.
        for (u32 k = 0; k < count; ++k) {
            const core::vector3df& p = streamElement<core::vector3df>(*from, k);
            const core::vector3df v(p.X * s.X + TerrainData.Position.X - o.X,
                                    p.Y * s.Y + TerrainData.Position.Y - o.Y,
                                    p.Z * s.Z + TerrainData.Position.Z - o.Z);
            streamElement<core::vector3df>(*to, k) =
                core::vector3df(r[0][0] * v.X + r[0][1] * v.Y + r[0][2] * v.Z + o.X,
                                r[1][0] * v.X + r[1][1] * v.Y + r[1][2] * v.Z + o.Y,
                                r[2][0] * v.X + r[2][1] * v.Y + r[2][2] * v.Z + o.Z);
        }
    }
    calculateDistanceThresholds(true);
    calculatePatchData();
}

// Height query ----------------------------------------------------------------------------------

f32 CTerrainSceneNode::getHeight(f32 x, f32 z) const
{
    // A terrain without a mesh buffer reports 0, not OutsideHeight, so callers cannot tell it from
    // ground at height 0.
    if (!Mesh || Mesh->getMeshBufferCount() == 0)
        return 0.0f;
    f32 r[3][3];
    rotationRows(TerrainData.Rotation, r);
    // The inverse rotation (the transpose) about the origin.
    const f32 rx = r[0][0] * x + r[2][0] * z;
    const f32 rz = r[0][2] * x + r[2][2] * z;
    // From here on u and v count grid cells. Without rotation, x = 110 with position 100 and scale
    // 4 gives u = 2.5: row 2, halfway to row 3. A scale of 0 yields an infinity or a NaN, and the
    // negated test below turns away both, as it does every point while Size is 0.
    const f32 u = (rx - TerrainData.Position.X) / TerrainData.Scale.X;
    const f32 v = (rz - TerrainData.Position.Z) / TerrainData.Scale.Z;
    const s32 size = TerrainData.Size;
    // Compared as floats first, so that no value outside the int range is converted.
    if (!(u >= 0.0f && v >= 0.0f && u < f32(size - 1) && v < f32(size - 1)))
        return OutsideHeight;
    // The bound is size - 1, exclusive, because the interpolation also reads row ix + 1 and column
    // iz + 1. On a 257-wide grid the last usable cell is 255.
    const s32 ix = s32(std::floor(u)), iz = s32(std::floor(v));
    if (ix < 0 || iz < 0 || ix > size - 2 || iz > size - 2)
        return OutsideHeight;
    const intrusive_ptr<CMeshBuffer> data = Mesh->getMeshBuffer(0);
    const video::SVertexStream& positions = *data->VertexStreams->getStream(video::EVA_POSITION);
    // X runs along rows and Z along columns. On a 257-wide grid, row 2, column 3 is vertex 2 * 257
    // + 3 = 517.
    const auto h = [&](s32 row, s32 column) {
        return streamElement<core::vector3df>(positions, u32(row * size + column)).Y;
    };
    const f32 fx = u - f32(ix), fz = v - f32(iz);
    const f32 a = h(ix, iz), b = h(ix + 1, iz), c = h(ix + 1, iz + 1), d = h(ix, iz + 1);
    // The cell is split along the diagonal from a to c, and the point's side decides which three
    // corners count. With a = 0, b = 10, c = 20, fx = 0.75 and fz = 0.25 the height is 0 + 2.5 +
    // 7.5 = 10, and d plays no part. On the diagonal both formulas give a + (c - a) * fx, so there
    // is no step between the halves.
    const f32 height = fx > fz ? a + (c - b) * fz + (b - a) * fx : a + (c - d) * fx + (d - a) * fz;
    return TerrainData.Position.Y + height * TerrainData.Scale.Y;
}

// Materials -------------------------------------------------------------------------------------

intrusive_ptr<video::CMaterial> CTerrainSceneNode::getMaterial(unsigned int index) const
{
    return Mesh ? Mesh->getMaterial(index) : nullptr;
}

u32 CTerrainSceneNode::getMaterialCount() const { return Mesh ? Mesh->getMeshBufferCount() : 0; }

void CTerrainSceneNode::setMaterial(const intrusive_ptr<video::CMaterial>& material)
{
    if (!Mesh || Mesh->getMeshBufferCount() == 0)
        return;
    // The old map belonged to the old material, so it is cleared first; it stays null if the new
    // material is null or has no renderer.
    Mesh->setMaterial(0, material, nullptr);
    rebuildAttributeMap();
}

void CTerrainSceneNode::rebuildAttributeMap()
{
    // Mesh is not checked here: callers must make sure that it exists and has a buffer 0.
    const intrusive_ptr<video::CMaterial> material = Mesh->getMaterial(0);
    if (!material || !material->getMaterialRenderer())
        return;
    Mesh->setMaterial(0, material,
                      video::CMaterialVertexAttributeMap::allocate(material->getMaterialRenderer(),
                                                                   RenderBuffer->VertexStreams));
}

// Attributes and clone --------------------------------------------------------------------------

void CTerrainSceneNode::serializeAttributes(io::IAttributes* out,
                                            io::SAttributeReadWriteOptions* options) const
{
    ISceneNode::serializeAttributes(out, options);
    if (!out)
        return;
    // The heightmap is saved by name, without its heights. Patch size, level count and pivot are
    // not written here.
    out->addString("Heightmap", HeightmapFile.c_str(), false);
    out->addFloat("TextureScale1", TCoordScale1, false);
    out->addFloat("TextureScale2", TCoordScale2, false);
}

void CTerrainSceneNode::deserializeAttributes(io::IAttributes* in,
                                              io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    const core::stringc name = in->getString("Heightmap");
    f32 scale1 = in->getFloat("TextureScale1");
    f32 scale2 = in->getFloat("TextureScale2");
    // Naming the current heightmap again does not reload it. A name that is refused or cannot be
    // opened leaves the present terrain in place, and the texture scales below are still applied.
    if (!name.empty() && name != HeightmapFile) {
        // Scene files name heightmaps inside the data folder only.
        io::IReadFile* file = nullptr;
        if (!io::archive::isConfinedRelativePath(name.c_str()))
            os::Printer::log("Heightmap name leaves the data folder, heightmap not loaded",
                             name.c_str(), ELL_WARNING);
        else if (FileSystem)
            file = FileSystem->createAndOpenFile(name.c_str());
        if (file) {
            loadHeightMap(file, video::SColor(255, 255, 255, 255), 0);
            // Releases the reference from createAndOpenFile, whether or not the load succeeded.
            file->drop();
        } else if (io::archive::isConfinedRelativePath(name.c_str())) {
            // The check is repeated so that a refused name, already logged above, does not get a
            // second message. A missing file system also ends up here.
            os::Printer::log("could not open heightmap", name.c_str(), ELL_INFORMATION);
        }
    }
    // Zero counts as not given and becomes 1. For the second scale this matters, since
    // scaleTexture takes a 0 there as a request to repeat the first.
    if (std::fabs(scale1) <= 0.000001f)
        scale1 = 1.0f;
    if (std::fabs(scale2) <= 0.000001f)
        scale2 = 1.0f;
    // Rewriting the texture coordinates is skipped when neither scale really changes.
    if (std::fabs(scale1 - TCoordScale1) > 0.000001f || std::fabs(scale2 - TCoordScale2) > 0.000001f)
        scaleTexture(scale1, scale2);
    ISceneNode::deserializeAttributes(in, options);
}

ISceneNode* CTerrainSceneNode::clone(ISceneNode* parent)
{
    if (!parent)
        parent = Parent;
    CTerrainSceneNode* copy = new CTerrainSceneNode(
        FileSystem, ID, RenderBuffer->VertexStreams->getAttributeMask(), 4, ETPS_17,
        TerrainData.Position, TerrainData.Rotation, TerrainData.Scale);
    copy->cloneMembers(this);
    // The heightmap is read through this manager's driver until the clone joins a tree.
    copy->setSceneManager(SceneManager);
    // Heights are read from the file again, so changes made to this terrain's vertices in memory
    // do not reach the clone. If the file cannot be opened, the clone is returned without a grid.
    if (FileSystem && !HeightmapFile.empty()) {
        if (io::IReadFile* file = FileSystem->createAndOpenFile(HeightmapFile.c_str())) {
            copy->loadHeightMap(file, video::SColor(255, 255, 255, 255), 0);
            file->drop();
        }
    }
    // Comes after the load, because it writes the coordinates of vertices that exist only once the
    // grid is there.
    copy->scaleTexture(TCoordScale1, TCoordScale2);
    // Materials and attribute maps are shared with this node, not duplicated.
    for (u32 i = 0; i < Mesh->getMeshBufferCount() && i < copy->Mesh->getMeshBufferCount(); ++i)
        if (Mesh->getMeshBuffer(i) && copy->Mesh->getMeshBuffer(i))
            copy->Mesh->setMaterial(i, Mesh->getMaterial(i), Mesh->getMaterialVertexAttributeMap(i));
    if (parent) {
        parent->addChild(copy);
        // The parent now holds its own reference, so the creation reference is given up. A caller
        // must not drop the returned pointer in this case, but owns it when there is no parent.
        copy->drop();
    }
    return copy;
}

} // namespace scene
} // namespace vantry
