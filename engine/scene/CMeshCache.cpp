/*
 * Keeps animated meshes under names in one sorted vector and hands them out by name, by position
 * or by the mesh itself. Additions and renames re-sort the vector and removals erase in place, so
 * the binary search behind the name lookups can rely on the order. Searches by mesh can't use that
 * order and walk the vector, comparing either the animated mesh or its frame-0 mesh. The
 * generating operations look the name up first, and build, wrap and store a mesh only when the
 * lookup yields none. A position obtained earlier may belong to another entry after an addition,
 * rename or removal.
 */
#include "engine/scene/CMeshCache.h"

#include "engine/core/heapsort.h"
#include "engine/scene/GeometryCreator.h"
#include "engine/scene/SAnimatedMesh.h"

namespace vantry {
namespace scene {

namespace {

// Only the bytes 'A' to 'Z' change, by adding 0x20 (0x41 becomes 0x61); bytes from 0x80 up stay as
// they are. addMesh and getMeshByFilename both fold through here, so looking up an added name
// ignores ASCII case.
core::stringc lowerCased(const char* name)
{
    core::stringc s(name);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 0x20);
    return s;
}

// The frame-0 mesh of an entry, or null for an entry without a mesh.
intrusive_ptr<IMesh> frame0(const intrusive_ptr<IAnimatedMesh>& mesh)
{
    return mesh ? mesh->getMesh(0, 255, -1, -1) : nullptr;
}

} // namespace

bool CMeshCache::MeshEntry::operator<(const MeshEntry& other) const
{
    const size_t n = Name.size() < other.Name.size() ? Name.size() : other.Name.size();
    for (size_t i = 0; i < n; ++i) {
        // The cast fixes the order whatever the signedness of plain char on the platform: byte
        // 0xE9 becomes -23 and sorts before 'a' at 97.
        const s8 a = s8(Name[i]);
        const s8 b = s8(other.Name[i]);
        if (a != b)
            return a < b;
    }
    // Reached when the common part is equal: "ab" against "abc" compares 2 < 3, so "ab" sorts
    // first.
    return Name.size() < other.Name.size();
}

CMeshCache::CMeshCache(video::IVideoDriver* driver) : Driver(driver) {}

CMeshCache::~CMeshCache() { clear(); }

// Heap sort isn't stable, so entries with equal names may change places here, and a name lookup
// may then return a different one of them.
void CMeshCache::sortEntries()
{
    if (Meshes.size() >= 2)
        core::heapsort(Meshes.data(), s32(Meshes.size()));
}

// A null name adds nothing, while a null mesh is stored as an entry without a mesh. An existing
// equal name is not looked for.
void CMeshCache::addMesh(const char* name, const intrusive_ptr<IAnimatedMesh>& mesh)
{
    if (!name)
        return;
    Meshes.push_back(MeshEntry{lowerCased(name), mesh});
    sortEntries();
}

// Compares addresses, so a mesh stored under several names gives the lowest position. A null
// argument matches the first entry without a mesh; removeMesh turns null away beforehand and so
// can't erase such an entry.
s32 CMeshCache::findMesh(const IAnimatedMesh* mesh) const
{
    for (size_t i = 0; i < Meshes.size(); ++i)
        if (Meshes[i].Mesh.get() == mesh)
            return s32(i);
    return -1;
}

// Entries without a mesh are skipped, so a null argument matches only an entry whose mesh yields
// no frame-0 mesh.
s32 CMeshCache::findFrame0(const IMesh* mesh) const
{
    for (size_t i = 0; i < Meshes.size(); ++i)
        if (Meshes[i].Mesh && frame0(Meshes[i].Mesh).get() == mesh)
            return s32(i);
    return -1;
}

void CMeshCache::removeMesh(const intrusive_ptr<const IAnimatedMesh>& mesh)
{
    if (!mesh)
        return;
    // Only the first match goes; the same mesh under a second name stays. Erasing leaves the
    // others in order, so no sort follows.
    const s32 i = findMesh(mesh.get());
    if (i >= 0)
        Meshes.erase(Meshes.begin() + i);
}

void CMeshCache::removeMesh(const intrusive_ptr<const IMesh>& mesh)
{
    if (!mesh)
        return;
    const s32 i = findFrame0(mesh.get());
    if (i >= 0)
        Meshes.erase(Meshes.begin() + i);
}

s32 CMeshCache::getMeshIndex(const intrusive_ptr<const IAnimatedMesh>& mesh) const
{
    return findMesh(mesh.get());
}

s32 CMeshCache::getMeshIndex(const intrusive_ptr<const IMesh>& mesh) const
{
    return findFrame0(mesh.get());
}

intrusive_ptr<IAnimatedMesh> CMeshCache::getMeshByIndex(u32 index) const
{
    return index < Meshes.size() ? Meshes[index].Mesh : nullptr;
}

// Narrows the range [first, first + length): names before it are less than the key, names after it
// are not. With five entries the first probe is position 2; if that name is smaller, first becomes
// 3 and length 2, otherwise first stays 0 and length becomes 2. The result equals the entry count
// when no stored name reaches the key.
u32 CMeshCache::lowerBound(const core::stringc& name) const
{
    const MeshEntry key{name, nullptr};
    u32 first = 0;
    u32 length = u32(Meshes.size());
    while (length > 0) {
        const u32 half = length / 2;
        if (Meshes[first + half] < key) {
            first += half + 1;
            length -= half + 1;
        } else {
            length = half;
        }
    }
    return first;
}

intrusive_ptr<IAnimatedMesh> CMeshCache::getMeshByFilename(const char* name) const
{
    if (!name)
        return nullptr;
    const core::stringc key = lowerCased(name);
    const u32 i = lowerBound(key);
    // lowerBound gives an insertion point, not a match, so the end and the name must both be
    // checked before the entry is used. Among equal names this is the first in the current order.
    if (i == Meshes.size() || Meshes[i].Name != key)
        return nullptr;
    return Meshes[i].Mesh;
}

// The pointer refers to the entry's own string. Don't keep it across an addition, rename or
// removal, which can move or replace that string.
const char* CMeshCache::getMeshFilename(u32 index) const
{
    return index < Meshes.size() ? Meshes[index].Name.c_str() : nullptr;
}

const char* CMeshCache::getMeshFilename(const intrusive_ptr<const IAnimatedMesh>& mesh) const
{
    const s32 i = findMesh(mesh.get());
    return i >= 0 ? Meshes[u32(i)].Name.c_str() : nullptr;
}

const char* CMeshCache::getMeshFilename(const intrusive_ptr<const IMesh>& mesh) const
{
    const s32 i = findFrame0(mesh.get());
    return i >= 0 ? Meshes[u32(i)].Name.c_str() : nullptr;
}

// Shared end of the setMeshFilename overloads. The -1 of a failed search is rejected here, so they
// pass it on unchecked. After the sort the entry may sit at another position.
bool CMeshCache::rename(s32 index, const char* name)
{
    if (!name || index < 0 || u32(index) >= Meshes.size())
        return false;
    Meshes[u32(index)].Name = name;
    sortEntries();
    return true;
}

bool CMeshCache::setMeshFilename(u32 index, const char* name)
{
    return index < Meshes.size() && rename(s32(index), name);
}

bool CMeshCache::setMeshFilename(const intrusive_ptr<const IAnimatedMesh>& mesh, const char* name)
{
    return rename(findMesh(mesh.get()), name);
}

bool CMeshCache::setMeshFilename(const intrusive_ptr<const IMesh>& mesh, const char* name)
{
    return rename(findFrame0(mesh.get()), name);
}

// An entry stored without a mesh counts as not loaded, as does a null name.
bool CMeshCache::isMeshLoaded(const char* name) const { return getMeshByFilename(name) != nullptr; }

void CMeshCache::clear()
{
    // Resetting one by one fixes the release order, which the vector's own clear doesn't promise.
    for (MeshEntry& e : Meshes)
        e.Mesh.reset();
    Meshes.clear();
    Meshes.shrink_to_fit();
}

void CMeshCache::clearUnusedMeshes()
{
    // An entry without a mesh holds nothing anybody uses: it goes too, without reading a
    // count through a null pointer.
    size_t i = 0;
    // After an erase the next entry moves to position i, so i advances only when nothing was
    // removed.
    while (i < Meshes.size()) {
        // A count of 1 is taken as the cache's own reference. A mesh stored under two names has at
        // least 2, so both entries stay.
        const IAnimatedMesh* m = Meshes[i].Mesh.get();
        if (!m || m->getReferenceCount() == 1)
            Meshes.erase(Meshes.begin() + std::ptrdiff_t(i));
        else
            ++i;
    }
}

// Common end of the generating operations. If the generator returned null, nothing is stored, so a
// later call with the same name tries again.
intrusive_ptr<IAnimatedMesh> CMeshCache::storeGenerated(const char* name,
                                                        const intrusive_ptr<CMesh>& generated)
{
    if (!generated)
        return nullptr;
    intrusive_ptr<SAnimatedMesh> wrapper = adopt(new SAnimatedMesh(nullptr, EAMT_UNKNOWN));
    wrapper->addMesh(generated);
    wrapper->recalculateBoundingBox();
    addMesh(name, wrapper);
    return wrapper;
}

// A name that already has a mesh wins: the cached mesh is returned and the other arguments are
// ignored, even if they describe another shape. To regenerate it, remove the old entry first.
intrusive_ptr<IAnimatedMesh> CMeshCache::addHillPlaneMesh(
    u32 attributeMask, const char* name, const core::dimension2d<f32>& tileSize,
    const core::dimension2d<u32>& tileCount, const intrusive_ptr<video::CMaterial>& material,
    const intrusive_ptr<video::CMaterialVertexAttributeMap>& map, f32 hillHeight,
    const core::dimension2d<f32>& countHills, const core::dimension2d<f32>& textureRepeatCount)
{
    if (!name)
        return nullptr;
    if (isMeshLoaded(name))
        return getMeshByFilename(name);
    return storeGenerated(name, createHillPlaneMesh(attributeMask, Driver, tileSize, tileCount,
                                                    material, map, hillHeight, countHills,
                                                    textureRepeatCount));
}

intrusive_ptr<IAnimatedMesh> CMeshCache::addTerrainMesh(
    const char* name, const intrusive_ptr<video::CImage>& texture,
    const intrusive_ptr<video::CImage>& heightmap, const core::dimension2d<f32>& stretchSize,
    f32 maxHeight, const core::dimension2d<s32>& defaultVertexBlockSize)
{
    if (!name)
        return nullptr;
    if (isMeshLoaded(name))
        return getMeshByFilename(name);
    return storeGenerated(name, createTerrainMesh(texture, heightmap, stretchSize, maxHeight,
                                                  Driver, defaultVertexBlockSize, false));
}

// The colours come before the tessellation here but last in createArrowMesh. Keep the reordering
// in mind when changing either list, as u32 and f32 arguments convert silently.
intrusive_ptr<IAnimatedMesh> CMeshCache::addArrowMesh(u32 attributeMask, const char* name,
                                                      video::SColor shaftColor,
                                                      video::SColor headColor,
                                                      u32 tessellationShaft, u32 tessellationHead,
                                                      f32 height, f32 shaftHeight,
                                                      f32 shaftRadius, f32 headRadius)
{
    if (!name)
        return nullptr;
    if (isMeshLoaded(name))
        return getMeshByFilename(name);
    return storeGenerated(name, createArrowMesh(attributeMask, Driver, tessellationShaft,
                                                tessellationHead, height, shaftHeight,
                                                shaftRadius, headRadius, shaftColor, headColor));
}

// Repeated calls with one name share a single mesh, so a change to it shows for everyone who holds
// it.
intrusive_ptr<IAnimatedMesh> CMeshCache::addSphereMesh(u32 attributeMask, const char* name,
                                                       f32 radius, u32 polyCountX, u32 polyCountY)
{
    if (!name)
        return nullptr;
    if (isMeshLoaded(name))
        return getMeshByFilename(name);
    return storeGenerated(name,
                          createSphereMesh(attributeMask, Driver, radius, polyCountX, polyCountY));
}

} // namespace scene
} // namespace vantry
