/*
 * Draws a set of exchangeable skinned parts as one mesh, with as few buffers as their materials
 * allow. Choosing a module for a category puts a part into a slot, and updateBuffer() groups the
 * slots into entries, which the mesh interface then indexes as buffers. A merged entry owns
 * buffers that buildMergedEntry() fills with indices and unchanging attributes, while skin() lets
 * the parts write positions and normals into them at each preparation. An unmerged entry leaves
 * this work to its single part. Entries name slots by number, so changed slots need a regrouping.
 * The node forwards module choices and stores them as attributes.
 */
#include "engine/collada/CColladaModularSkinnedMesh.h"

#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaResFileManager.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/collada/IColladaSkinTechnique.h"
#include "engine/core/os.h"
#include "engine/io/IAttributes.h"
#include "engine/scene/CMeshBuffer.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialOrder.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CVertexStreams.h"
#include "engine/video/IShader.h"
#include "engine/video/SRenderPass.h"
#include "engine/video/IVideoDriver.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

namespace vantry {
namespace collada {

namespace {

// An entry's index is also its bit in PreparedBuffers, so entries end where those bits end.
const u32 MaxEntries = 32;
// Merged indices are 16-bit: vertices 0 to 65,535.
const u32 MaxMergedVertices = 65536;
// Slots past one per category that a file may ask for.
const s32 MaxExtraSlots = 32;
// The attributes that skinning rewrites. They are left out when a part's other attributes are
// copied into a merged buffer.
const u32 PositionAndNormal = video::EVAM_POSITION | video::EVAM_NORMAL;
// Written as the enum value of an empty slot. On reading it matches no module name, so the lookup
// gives -1 and the slot is emptied; a module of this name could not be told from the empty choice.
const char* const NotUsed = "not used (-1)";

void logModular(const std::string& what)
{
    os::Printer::log(("Modular skin: " + what).c_str(), ELL_WARNING);
}

// The attributes the first pass of the material's current technique reads (positions and
// normals without a shader).
u32 shaderAttributeMask(const video::CMaterial* material)
{
    // A missing renderer, a technique out of range, a technique without passes and a pass without
    // a shader all end in the default mask.
    const video::CMaterialRenderer* r = material ? material->getMaterialRenderer().get() : nullptr;
    const u8 t = material ? material->getTechnique() : 0xFF;
    if (!r || t >= r->getTechniqueCount() || r->getPassCount(t) == 0 || !r->getPassShader(t, 0))
        return PositionAndNormal;
    // Positions are added whatever the shader reads, because skin() writes through the merged
    // position stream and returns early without one.
    return r->getPassShader(t, 0)->getVertexAttributeMask() | video::EVAM_POSITION;
}

// Equal materials draw the same (the material order's equality), once both have a renderer
// and a technique it holds.
bool materialsEqual(const video::CMaterial* a, const video::CMaterial* b)
{
    // Two null materials do not count as equal, so parts without a material are not merged with
    // each other.
    if (a == b)
        return a != nullptr;
    if (!a || !b)
        return false;
    const video::CMaterialRenderer* ra = a->getMaterialRenderer().get();
    const video::CMaterialRenderer* rb = b->getMaterialRenderer().get();
    const u8 ta = a->getTechnique(), tb = b->getTechnique();
    if (!ra || !rb || ta >= ra->getTechniqueCount() || tb >= rb->getTechniqueCount())
        return false;
    return *a == *b;
}

// The vertices of a part's buffer: its streams' count, or as many as its primitives reach.
u32 vertexCountOf(const scene::CMeshBuffer& b)
{
    // The larger count wins: streams of 100 vertices under primitives that end at 120 count as
    // 120. Sizing, merging and skinning all use this number, which keeps the parts' ranges in
    // step.
    const u32 streams = b.VertexStreams ? b.VertexStreams->getVertexCount() : 0;
    return std::max(streams, b.Primitives.VertexEnd);
}

// A part buffer that can join a merged buffer: an indexed triangle list with 8- or 16-bit
// indices that lie in its index buffer, and at most 65,536 vertices.
bool mergeable(const scene::CMeshBuffer* b)
{
    if (!b || !b->VertexStreams)
        return false;
    const video::CPrimitiveStream& p = b->Primitives;
    if (p.PrimitiveType != video::EPT_TRIANGLES || !p.IndexBuffer ||
        (p.IndexType != video::EIT_16BIT && p.IndexType != video::EIT_8BIT))
        return false;
    // The sum is made in 64 bits so that a large offset or count cannot wrap and pass the test.
    // Six 16-bit indices at offset 4 need 4 + 6 * 2 = 16 bytes.
    const u64 size = p.IndexType == video::EIT_16BIT ? 2 : 1;
    return u64(p.Offset) + u64(p.IndexCount) * size <= p.IndexBuffer->getSize() &&
           vertexCountOf(*b) <= MaxMergedVertices;
}

// Sizes a buffer's client memory: a new block when it has none, or when its size differs and
// exact is asked or it is too small.
void resize(video::IBuffer* buffer, u32 bytes, bool exact)
{
    if (!buffer)
        return;
    // With 100 bytes present and 60 asked for, the block is replaced if exact is set and kept
    // otherwise; with 140 asked for it is replaced either way. A new block starts zeroed.
    const u32 size = buffer->getSize();
    if ((!buffer->getData() && bytes != 0) || (size != bytes && (exact || size < bytes)))
        buffer->reset(bytes, new u8[bytes](), true);
}

} // namespace

// Sizes the vertex buffer and, through MeshBuffer, the index buffer, so MeshBuffer must be set
// before the call if the indices are to get memory. The result is 0 in every case.
u32 CModularSkinnedMesh::SModularBuffer::reallocate(u32 vertexBytes, u32 indexBytes, bool exact)
{
    resize(VertexBuffer.get(), vertexBytes, exact);
    if (MeshBuffer)
        resize(MeshBuffer->Primitives.IndexBuffer.get(), indexBytes, exact);
    return 0;
}

// Registers with the root, makes the slots, fills them with the default modules and groups them.
// The modules are set with update off so that the buffers are built once, after the last slot is
// filled. A bufferPolicy of 0 is stored as 1, which asks for buffers of exact size.
CModularSkinnedMesh::CModularSkinnedMesh(const CColladaDatabase& db,
                                         const SInstanceModularSkin* instance,
                                         CRootSceneNode* root, s32 bufferPolicy,
                                         bool excludePositionsAndNormals,
                                         video::IVideoDriver* driver)
    : ISkinnedMesh(db, ""), Instance(instance), Root(root), Driver(driver),
      BufferPolicy(bufferPolicy == 0 ? 1u : 0u)
{
    SkinningEnabled = true;
    if (Root)
        Root->addModularMesh(this);
    // Without a driver from the caller, the one of the resource manager is used, if a manager
    // exists.
    if (!Driver && CResFileManager::Inst)
        Driver = CResFileManager::Inst->getVideoDriver();
    const u32 categories = getCategoryCount();
    // The lower bound keeps the slot count from going negative before the cast to unsigned. With 5
    // categories, extraSlots of -9 becomes -5 and leaves 0 slots, while 100 becomes 32 and gives
    // 37.
    const s32 extra = Instance ? std::clamp(Instance->extraSlots, -s32(categories), MaxExtraSlots) : 0;
    setModuleCount(u32(s32(categories) + extra), false);
    // Each category starts with its default module, looked up among its own modules.
    for (u32 k = 0; k < categories && k < Slots.size(); ++k) {
        // A category without a default, or with a default that is not among its modules, gets id
        // -1 and starts empty.
        const SModularSkinCategory* c = category(k);
        const char* name = c ? Database.getFile().str(c->defaultModule) : nullptr;
        setCategoryModule(s32(k), name ? getModuleId(k, name) : -1, false);
    }
    updateBuffer(excludePositionsAndNormals);
}

CModularSkinnedMesh::~CModularSkinnedMesh()
{
    // Undoes the registration of the constructor; after forgetRoot() there is no root left to
    // tell.
    if (Root)
        Root->removeModularMesh(this);
    Entries.clear();
    Slots.clear();
}

void CModularSkinnedMesh::forgetRoot()
{
    // The parts were attached under the root: their joint pointers would read freed nodes.
    if (Root)
        for (SModule& s : Slots)
            if (s.Mesh)
                s.Mesh->attach(static_cast<CRootSceneNode*>(nullptr));
    // From here on the destructor does not call the root, and parts built later are constructed
    // without one.
    Root = nullptr;
}

// --- Records -------------------------------------------------------------------------------

const SModularSkinCategory* CModularSkinnedMesh::category(u32 cat) const
{
    // An index above INT_MAX would turn negative in the cast below, so it is refused first.
    if (!Instance || !Database.isValid() || cat > u32(INT_MAX))
        return nullptr;
    return Database.getFile().at(Instance->categories, s32(cat));
}

const SModularSkinModule* CModularSkinnedMesh::module(u32 cat, u32 mod) const
{
    const SModularSkinCategory* c = category(cat);
    if (!c || mod > u32(INT_MAX))
        return nullptr;
    return Database.getFile().at(c->modules, s32(mod));
}

u32 CModularSkinnedMesh::getCategoryCount() const
{
    if (!Instance || !Database.isValid())
        return 0;
    return u32(Database.getFile().count(Instance->categories));
}

const char* CModularSkinnedMesh::getCategoryName(u32 cat) const
{
    const SModularSkinCategory* c = category(cat);
    return c ? Database.getFile().str(c->name) : nullptr;
}

u32 CModularSkinnedMesh::getCategoryModuleCount(u32 cat) const
{
    const SModularSkinCategory* c = category(cat);
    return c ? u32(Database.getFile().count(c->modules)) : 0;
}

const char* CModularSkinnedMesh::getModuleName(u32 cat, u32 mod) const
{
    // A module's name is the reference text of its controller instance; the module record is only
    // the way there.
    const SModularSkinModule* m = module(cat, mod);
    const SInstanceController* instance = m ? Database.getFile().get(m->instance) : nullptr;
    return instance ? Database.getFile().str(instance->reference) : nullptr;
}

s32 CModularSkinnedMesh::getCurrentModuleId(u32 slot) const
{
    return slot < Slots.size() ? Slots[slot].CurrentModuleId : -1;
}

const char* CModularSkinnedMesh::getCurrentModuleName(u32 cat) const
{
    // The test for -1 comes before the cast, which would make a huge index of it.
    const s32 id = getCurrentModuleId(cat);
    return id < 0 ? nullptr : getModuleName(cat, u32(id));
}

s32 CModularSkinnedMesh::getCategoryId(const char* name) const
{
    if (!name)
        return -1;
    // Names are compared exactly, case included, and the first match wins. Categories without a
    // name are passed over.
    for (u32 k = 0, n = getCategoryCount(); k < n; ++k) {
        const char* c = getCategoryName(k);
        if (c && std::strcmp(c, name) == 0)
            return s32(k);
    }
    return -1;
}

s32 CModularSkinnedMesh::getModuleId(u32 cat, const char* name) const
{
    if (!name)
        return -1;
    for (u32 m = 0, n = getCategoryModuleCount(cat); m < n; ++m) {
        const char* text = getModuleName(cat, m);
        if (text && std::strcmp(text, name) == 0)
            return s32(m);
    }
    return -1;
}

s32 CModularSkinnedMesh::getModuleId(const char* name) const
{
    // Categories are searched in order and the first hit ends the search. The result is an index
    // within that category, and the caller is not told which category it was.
    for (u32 k = 0, n = getCategoryCount(); k < n; ++k) {
        const s32 id = getModuleId(k, name);
        if (id >= 0)
            return id;
    }
    return -1;
}

// --- Parts ---------------------------------------------------------------------------------

void CModularSkinnedMesh::setCategoryModule(s32 cat, s32 id, bool update)
{
    // The sign is tested before the cast to unsigned. On a refusal here or below the slot keeps
    // its part and nothing is rebuilt.
    if (cat < 0 || u32(cat) >= Slots.size()) {
        logModular("no part slot " + std::to_string(cat));
        return;
    }
    // -1 is the request to empty the slot. Slots past the last category have no modules, so -1 is
    // the one id they accept.
    if (id < -1 || (id >= 0 && u32(id) >= getCategoryModuleCount(u32(cat)))) {
        logModular("category " + std::to_string(cat) + " has no module " + std::to_string(id));
        return;
    }
    SModule& slot = Slots[size_t(cat)];
    // Choosing the current module again costs nothing: there is no rebuild, even with update set.
    if (slot.CurrentModuleId == id)
        return;
    // The old part goes before the new one is built, so a module that cannot be built leaves the
    // slot empty instead of showing the former part.
    if (slot.Mesh) {
        slot.Mesh.reset();
        slot.CurrentModuleId = -1;
    }
    if (id != -1) {
        const SModularSkinModule* m = module(u32(cat), u32(id));
        const SInstanceController* instance = m ? Database.getFile().get(m->instance) : nullptr;
        // The part is constructed under this mesh's root, which is why forgetRoot() has to detach
        // it later.
        intrusive_ptr<IMesh> mesh =
            instance ? Database.constructController(Driver, instance, Root, true) : nullptr;
        // Only a skinned mesh can be a part.
        if (mesh && mesh->getType() == 2) {
            // The type test above makes this cast valid. A modular mesh has type 3 and so cannot
            // be a part of another.
            slot.Mesh = static_cast<ISkinnedMesh*>(mesh.get());
            slot.CurrentModuleId = id;
        } else {
            logModular("module " + std::to_string(id) + " of category " + std::to_string(cat) +
                       " is no skin");
        }
    }
    // The rebuild also follows a failed construction, since the slot may have lost its old part by
    // then.
    if (update)
        rebuild();
}

void CModularSkinnedMesh::setCategoryModule(const char* categoryName, const char* moduleName,
                                            bool update)
{
    const s32 cat = getCategoryId(categoryName);
    if (cat < 0) {
        logModular(std::string("no category ") + (categoryName ? categoryName : "(null)"));
        return;
    }
    // A null or unknown module name is refused and the slot keeps its part, so this form cannot
    // empty a slot; that takes id -1 in the other one.
    const s32 id = getModuleId(u32(cat), moduleName);
    if (id < 0) {
        logModular(std::string("category ") + categoryName + " has no module " +
                   (moduleName ? moduleName : "(null)"));
        return;
    }
    setCategoryModule(cat, id, update);
}

u32 CModularSkinnedMesh::setModule(u32 slot, const intrusive_ptr<ISkinnedMesh>& mesh)
{
    if (slot >= Slots.size()) {
        logModular("no part slot " + std::to_string(slot));
        return 0;
    }
    // Setting the mesh that is already there skips the rebuild and gives 0, as a slot out of range
    // does.
    if (Slots[slot].Mesh == mesh)
        return 0;
    Slots[slot].Mesh = mesh;
    return rebuild();
}

u32 CModularSkinnedMesh::setModuleCount(u32 count, bool update)
{
    // Taken before the resize, which would hide the difference. New slots are empty and add
    // nothing to draw, so growth needs no rebuild. After shrinking with update off the caller must
    // regroup before the entries are used again, because they may name slots that are gone.
    const bool shrank = count < Slots.size();
    for (size_t i = count; i < Slots.size(); ++i) {
        Slots[i].Mesh.reset();
        Slots[i].CurrentModuleId = -1;
    }
    Slots.resize(count);
    return update && shrank ? rebuild() : 0;
}

u32 CModularSkinnedMesh::setModules(const intrusive_ptr<ISkinnedMesh>* meshes, u32 count)
{
    // A count of 0 keeps the present number of slots, so meshes must then point to that many
    // pointers. A null array empties the slots.
    if (count != 0)
        setModuleCount(count, false);
    for (size_t k = 0; k < Slots.size(); ++k)
        Slots[k].Mesh = meshes ? meshes[k] : nullptr;
    return rebuild();
}

// --- Buffers -------------------------------------------------------------------------------

u32 CModularSkinnedMesh::updateBuffer(bool excludePositionsAndNormals)
{
    // Groups the parts anew in slot order. Take three mergeable parts of equal material with
    // 30,000, 30,000 and 10,000 vertices: the first opens an entry, the second joins it for
    // 60,000, and the third would make 70,000, past the limit of 65,536, so it opens a second
    // entry.
    Entries.clear();
    bool refused = false;
    for (u32 s = 0; s < Slots.size(); ++s) {
        ISkinnedMesh* part = Slots[s].Mesh.get();
        // A part contributes its buffer 0 and material 0; a slot without a part or without that
        // buffer gets no entry.
        const intrusive_ptr<scene::CMeshBuffer> buffer = part ? part->getMeshBuffer(0) : nullptr;
        if (!buffer)
            continue;
        const intrusive_ptr<video::CMaterial> material = part->getMaterial(0);
        // A part that needs no output buffer is drawn from its own buffer, and so is one whose
        // primitives cannot be merged.
        const bool merge = part->needOutputBuffer() && mergeable(buffer.get());
        const u32 vertices = vertexCountOf(*buffer);
        SModularBuffer* joined = nullptr;
        // A part skinned into an output buffer joins only a merged entry of an equal material:
        // joined to an entry that delegates its draw to its first part, it would not be drawn.
        for (SModularBuffer& e : Entries) {
            // A merged buffer stops short of 65,536 vertices: the part starts another.
            if (merge && e.Merged && e.VertexTotal + vertices <= MaxMergedVertices &&
                materialsEqual(e.Material.get(), material.get())) {
                joined = &e;
                break;
            }
        }
        if (joined) {
            // The order of this list fixes the vertex ranges: buildMergedEntry() and skin() both
            // walk it from the front.
            joined->Modules.push_back(s);
            joined->VertexTotal += vertices;
            continue;
        }
        // The loop goes on after a refusal, because a later part may still join one of the 32
        // entries.
        if (Entries.size() >= MaxEntries) {
            refused = true;
            continue;
        }
        // A mergeable part makes a merged entry even when it stays alone in it, as the next equal
        // part may join.
        SModularBuffer e;
        e.Material = material;
        e.Modules.push_back(s);
        e.Merged = merge;
        e.VertexTotal = vertices;
        Entries.push_back(e);
    }
    if (refused)
        logModular("more than 32 buffers; the parts past them are not drawn");
    NeedsOutputBuffer = false;
    for (SModularBuffer& e : Entries) {
        if (!e.Merged)
            continue;
        NeedsOutputBuffer = true;
        // After a failed build the entry stays, without a buffer, so that the other entries keep
        // their indices.
        if (!buildMergedEntry(e, excludePositionsAndNormals))
            e.MeshBuffer.reset(); // not drawn
    }
    BoxDirty = true;
    return 0;
}

// Lays out the streams the material reads, adds up the parts, allocates both buffers and then
// copies attributes and indices part by part. It returns false without a driver or when the index
// buffer cannot be mapped, and the caller then drops the mesh buffer.
bool CModularSkinnedMesh::buildMergedEntry(SModularBuffer& e, bool exclude)
{
    const video::CMaterialRenderer* renderer =
        e.Material ? e.Material->getMaterialRenderer().get() : nullptr;
    // The driver of the material's renderer comes first, and the mesh's own is used when there is
    // no renderer.
    video::IVideoDriver* driver = renderer ? renderer->getVideoDriver() : Driver;
    if (!driver)
        return false;
    intrusive_ptr<video::CVertexStreams> streams =
        video::CVertexStreams::allocate(shaderAttributeMask(e.Material.get()));
    // Created empty: the stride comes from the stream setup and the vertex total from the parts,
    // so the memory is sized further down by reallocate().
    e.VertexBuffer = driver->createBuffer(video::EBT_VERTEX, video::EBU_CLIENT_ONLY, 0, nullptr, true);
    // With exclude set, positions and normals are masked out of this buffer's layout and their
    // streams are detached below.
    const u16 stride = streams->setupStreams(e.VertexBuffer, exclude ? ~PositionAndNormal : ~0u);
    if (exclude) {
        detail::DetachSkinOutputStream(*streams, video::EVA_POSITION);
        detail::DetachSkinOutputStream(*streams, video::EVA_NORMAL);
    }
    u32 vertexTotal = 0, indexTotal = 0;
    // The totals must skip the same parts as the copy loop below, or the ranges would not match
    // the memory.
    for (u32 s : e.Modules) {
        const intrusive_ptr<scene::CMeshBuffer> b =
            Slots[s].Mesh ? Slots[s].Mesh->getMeshBuffer(0) : nullptr;
        if (!b)
            continue;
        vertexTotal += vertexCountOf(*b);
        indexTotal += b->Primitives.IndexCount;
    }
    streams->setVertexCount(vertexTotal);
    const video::CPrimitiveStream primitives(
        driver->createBuffer(video::EBT_INDEX, video::EBU_CLIENT_ONLY, 0, nullptr, true),
        video::EPT_TRIANGLES, 0, indexTotal, 0, vertexTotal, video::EIT_16BIT);
    e.MeshBuffer = new scene::CMeshBuffer(streams, primitives, 1);
    // Two parts of 100 and 50 vertices at a stride of 24 need 3,600 bytes; their 300 and 150
    // indices need 450 * 2 = 900.
    e.reallocate(u32(stride) * vertexTotal, indexTotal * 2, BufferPolicy == 1);

    video::IBuffer* indexBuffer = e.MeshBuffer->Primitives.IndexBuffer.get();
    // With no indices there is nothing to map, so a null pointer counts as a failure only when
    // indices were expected.
    u16* out = indexTotal ? static_cast<u16*>(indexBuffer->map(video::EBMA_WRITE)) : nullptr;
    if (indexTotal && !out)
        return false;
    // Base is the first merged vertex of the current part. After a part of 100 vertices, index 7
    // of the next becomes 107. The grouping keeps the total within 65,536 vertices, so the largest
    // sum, 65,535, still fits 16 bits.
    u32 base = 0, written = 0;
    for (u32 s : e.Modules) {
        const intrusive_ptr<scene::CMeshBuffer> b =
            Slots[s].Mesh ? Slots[s].Mesh->getMeshBuffer(0) : nullptr;
        if (!b)
            continue;
        const u32 vertices = vertexCountOf(*b);
        // Every attribute but positions and normals, which skinning writes every frame.
        streams->copyStreams(b->VertexStreams, 0, vertices, int(base),
                             ~PositionAndNormal & streams->getAttributeMask());
        const video::CPrimitiveStream& p = b->Primitives;
        const video::IBuffer* partIndices = p.IndexBuffer.get();
        // If the part's indices cannot be read, each of them is written as base: its triangles
        // collapse to one point and the index count stays right.
        const u8* in = static_cast<const u8*>(partIndices->map(video::EBRMA_CLIENT));
        // The second condition stops the writes at the total the buffer was sized for.
        for (u32 k = 0; k < p.IndexCount && written < indexTotal; ++k, ++written) {
            u32 index = 0;
            if (in && p.IndexType == video::EIT_16BIT) {
                u16 v;
                // Copied bytewise because the offset comes from the part's primitives and need not
                // be even.
                std::memcpy(&v, in + p.Offset + 2 * k, 2);
                index = v;
            } else if (in) {
                index = in[p.Offset + k];
            }
            // Indices past the part's vertices would reach into the next part: vertex 0.
            out[written] = u16(index < vertices ? base + index : base);
        }
        if (in)
            partIndices->unmap();
        base += vertices;
    }
    if (out)
        indexBuffer->unmap();
    return true;
}

intrusive_ptr<scene::CMeshBuffer> CModularSkinnedMesh::getMeshBuffer(u32 i) const
{
    if (i >= Entries.size())
        return nullptr;
    const SModularBuffer& e = Entries[i];
    // A merged entry whose build failed gives null here, and the node skips it.
    if (e.Merged)
        return e.MeshBuffer;
    // Parts join merged entries only, so an unmerged one holds exactly one slot and Modules[0] is
    // its whole content.
    const ISkinnedMesh* part = Slots[e.Modules[0]].Mesh.get();
    return part ? part->getMeshBuffer(0) : nullptr;
}

intrusive_ptr<video::CMaterial> CModularSkinnedMesh::getMaterial(u32 i) const
{
    return i < Entries.size() ? Entries[i].Material : nullptr;
}

intrusive_ptr<video::CMaterialVertexAttributeMap>
CModularSkinnedMesh::getMaterialVertexAttributeMap(u32 i) const
{
    return i < Entries.size() ? Entries[i].AttributeMap : nullptr;
}

void CModularSkinnedMesh::setMaterial(u32 i, const intrusive_ptr<video::CMaterial>& material,
                                      const intrusive_ptr<video::CMaterialVertexAttributeMap>& map)
{
    if (i >= Entries.size()) {
        logModular("no buffer " + std::to_string(i));
        return;
    }
    // This replaces the material of the entry, not that of its parts, and regroups nothing: a
    // merged buffer keeps the streams laid out for the earlier material. The next updateBuffer()
    // takes the materials from the parts again.
    Entries[i].Material = material;
    Entries[i].AttributeMap = map;
}

const core::aabbox3df& CModularSkinnedMesh::getBoundingBox() const
{
    // The box is computed on demand; animation and regrouping merely mark it as outdated.
    if (BoxDirty)
        computeBoundingBox();
    return Box;
}

void CModularSkinnedMesh::computeBoundingBox() const
{
    // The first part's box replaces the old one, since adding to it would keep the extent of
    // earlier poses. With no parts the box keeps its last value.
    bool first = true;
    for (const SModule& s : Slots) {
        if (!s.Mesh)
            continue;
        const core::aabbox3df& box = s.Mesh->getBoundingBox();
        if (first)
            Box = box;
        else
            Box.addInternalBox(box);
        first = false;
    }
    BoxDirty = false;
}

void CModularSkinnedMesh::onAnimate(u32 timeMs)
{
    for (SModule& s : Slots)
        if (s.Mesh)
            s.Mesh->onAnimate(timeMs);
    // The parts have moved, so their union has to be formed again at the next request.
    BoxDirty = true;
}

u32 CModularSkinnedMesh::onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step,
                                                     video::IVideoDriver* driver, u32 i)
{
    // With skinning off the answer comes before the index and driver are looked at, and the
    // buffers are drawn as they stand.
    if (!SkinningEnabled)
        return EPBR_NOTHING_TO_PREPARE;
    if (i >= Entries.size() || !driver)
        return video::EDAR_EMPTY;
    SModularBuffer& e = Entries[i];
    if (!e.Merged) {
        // A part drawn on its own prepares (and is released) as it would be alone.
        ISkinnedMesh* part = Slots[e.Modules[0]].Mesh.get();
        // The part knows its buffer as number 0, whatever index the entry has here. This mesh sets
        // no bit in its own PreparedBuffers for it.
        return part ? part->onPrepareBufferForRendering(step, driver, 0) : u32(video::EDAR_EMPTY);
    }
    if (!e.MeshBuffer)
        return video::EDAR_EMPTY;
    const video::CPrimitiveStream& p = e.MeshBuffer->Primitives;
    // Registration asks for a bound process buffer and the render step for a pooled one, in both
    // cases for the entry's vertex range and the attributes its material needs from skinning.
    const u32 r = driver->getProcessBuffer(
        step == EPBS_REGISTER ? video::EPBT_BOUND : video::EPBT_POOLED, p.VertexStart,
        p.VertexEnd, detail::SkinOutputMask(e.Material.get()), e.MeshBuffer->VertexStreams,
        e.MeshBuffer->getBindingSlot(), false);
    // Skinning follows at once, while the merged streams have somewhere to write to. The bit tells
    // the node's render() that this entry needs no further preparation.
    if (r & video::EDAR_SUCCESS) {
        PreparedBuffers.set(i);
        skin(i);
    }
    return r;
}

void CModularSkinnedMesh::releaseProcessBuffer(video::IVideoDriver* driver, u32 i)
{
    // Mirrors the preparation: what the part acquired under index 0 has to be released by the part
    // under index 0.
    if (i < Entries.size() && !Entries[i].Merged) {
        if (ISkinnedMesh* part = Slots[Entries[i].Modules[0]].Mesh.get())
            part->releaseProcessBuffer(driver, 0);
        return;
    }
    ISkinnedMesh::releaseProcessBuffer(driver, i);
}

void CModularSkinnedMesh::updateTechnique(u32 i)
{
    if (i >= Entries.size())
        return;
    // Index i counts the entries of this mesh, while each part knows its own buffer as number 0.
    for (u32 s : Entries[i].Modules)
        if (Slots[s].Mesh)
            Slots[s].Mesh->updateTechnique(0);
}

// Skins the parts of one entry. For a merged entry the position and normal streams of each part
// are pointed at its range of the merged buffer, the part skins itself as usual, and its streams
// are then put back.
void CModularSkinnedMesh::skin(u32 i)
{
    if (i >= Entries.size())
        return;
    SModularBuffer& e = Entries[i];
    if (!e.Merged) {
        for (u32 s : e.Modules)
            if (Slots[s].Mesh)
                Slots[s].Mesh->skin(0);
        return;
    }
    if (!e.MeshBuffer)
        return;
    video::CVertexStreams& merged = *e.MeshBuffer->VertexStreams;
    const video::SVertexStream* dp = merged.getStream(video::EVA_POSITION);
    // Without a position stream that has a buffer there is no place to write, so the entry is left
    // as it is.
    if (dp == merged.getStreamsEnd() || !dp->Buffer)
        return;
    const video::SVertexStream* dn = merged.getStream(video::EVA_NORMAL);
    // Normals are optional: without a merged normal stream the parts' normal streams are not
    // redirected.
    const bool mergedNormals = dn != merged.getStreamsEnd() && dn->Buffer;
    // One mapping for the whole pass: the merged positions are committed once.
    video::IBuffer* positions = dp->Buffer.get();
    positions->map(video::EBMA_WRITE);
    std::intptr_t running = 0;
    for (u32 s : e.Modules) {
        ISkinnedMesh* part = Slots[s].Mesh.get();
        const intrusive_ptr<scene::CMeshBuffer> b = part ? part->getMeshBuffer(0) : nullptr;
        // Skipped without moving the offset, just as buildMergedEntry() gave such a part no
        // vertices.
        if (!b)
            continue;
        video::CVertexStreams& own = *b->VertexStreams;
        // Bytes, not vertices: 100 vertices at a stride of 24 move the next part by 2,400. The
        // same distance is added to the normal offset, so this code counts on positions and
        // normals sharing one stride.
        const std::intptr_t advance = std::intptr_t(vertexCountOf(*b)) * dp->Stride;
        part->updateTechnique(0);
        video::SVertexStream* sp = own.getStream(video::EVA_POSITION);
        if (!part->needOutputBuffer() || sp == own.getStreamsEnd()) {
            part->skin(0);
            // Its vertices still hold their place in the merged buffer, which was built with
            // them: the next part's base moves past them.
            running += advance;
            continue;
        }
        // The part writes its vertex v at merged vertex base + v, where its copied attributes
        // and its re-based indices put it.
        const video::SVertexStream savedPosition = *sp;
        // Buffer, type, count, stride and offset go over together, since the part must write in
        // the merged layout and not in its own. The part's streams are shared state, so the saved
        // copies go back right after the call.
        sp->Buffer = dp->Buffer;
        sp->ValueType = dp->ValueType;
        sp->Count = dp->Count;
        sp->Stride = dp->Stride;
        sp->Offset = dp->Offset + running;
        video::SVertexStream* sn = own.getStream(video::EVA_NORMAL);
        const bool normals = mergedNormals && sn != own.getStreamsEnd();
        video::SVertexStream savedNormal;
        if (normals) {
            savedNormal = *sn;
            sn->Buffer = dn->Buffer;
            sn->ValueType = dn->ValueType;
            sn->Count = dn->Count;
            sn->Stride = dn->Stride;
            // With normals 12 bytes into a vertex and 2,400 bytes used by earlier parts, this
            // part's normals start at byte 2,412.
            sn->Offset = dn->Offset + running;
        }
        part->skin(0);
        *sp = savedPosition;
        // Restored under the same condition as the redirection; otherwise the unfilled savedNormal
        // would overwrite the part's stream.
        if (normals)
            *sn = savedNormal;
        running += advance;
    }
    positions->unmap();
}

void CModularSkinnedMesh::setIsSkinningEnabled(bool enable)
{
    // Parts have their own switch, which matters for unmerged entries that prepare and skin
    // through the part.
    for (SModule& s : Slots)
        if (s.Mesh)
            s.Mesh->setIsSkinningEnabled(enable);
    SkinningEnabled = enable;
}

// --- Node ----------------------------------------------------------------------------------

CModularSkinnedMeshSceneNode::CModularSkinnedMeshSceneNode(const intrusive_ptr<IMesh>& mesh,
                                                           const SNode* node, s32 id,
                                                           const core::vector3df& position,
                                                           const core::quaternion& rotation,
                                                           const core::vector3df& scale)
    : CSkinnedMeshSceneNode(mesh, node, id, position, rotation, scale)
{
}

// Type 3 marks a modular mesh and makes the cast valid. With another kind of mesh, or none, the
// result is null and the methods of this node do nothing or give their empty answer.
CModularSkinnedMesh* CModularSkinnedMeshSceneNode::getModularMesh() const
{
    return Mesh && Mesh->getType() == 3 ? static_cast<CModularSkinnedMesh*>(Mesh.get()) : nullptr;
}

void CModularSkinnedMeshSceneNode::setCategoryModule(s32 cat, s32 id)
{
    // Update is on, so a changed part is regrouped before the call returns.
    if (CModularSkinnedMesh* m = getModularMesh())
        m->setCategoryModule(cat, id, true);
}

void CModularSkinnedMeshSceneNode::setCategoryModule(const char* categoryName,
                                                     const char* moduleName)
{
    if (CModularSkinnedMesh* m = getModularMesh())
        m->setCategoryModule(categoryName, moduleName, true);
}

// Defines a const getter of the node that calls the mesh's method of the same name, or gives
// Otherwise when there is no modular mesh.
#define OV_FORWARD(Type, Name, Params, Args, Otherwise)                                        \
    Type CModularSkinnedMeshSceneNode::Name Params const                                       \
    {                                                                                          \
        const CModularSkinnedMesh* m = getModularMesh();                                       \
        return m ? m->Name Args : Otherwise;                                                   \
    }
// The fallbacks are those the mesh itself gives for an unknown category or name: 0 for counts,
// null for names and -1 for ids.
OV_FORWARD(u32, getCategoryCount, (), (), 0u)
OV_FORWARD(const char*, getCategoryName, (u32 cat), (cat), nullptr)
OV_FORWARD(u32, getCategoryModuleCount, (u32 cat), (cat), 0u)
OV_FORWARD(const char*, getModuleName, (u32 cat, u32 mod), (cat, mod), nullptr)
OV_FORWARD(s32, getCurrentModuleId, (u32 cat), (cat), -1)
OV_FORWARD(const char*, getCurrentModuleName, (u32 cat), (cat), nullptr)
OV_FORWARD(s32, getModuleId, (const char* name), (name), -1)
OV_FORWARD(s32, getCategoryId, (const char* name), (name), -1)
#undef OV_FORWARD

void CModularSkinnedMeshSceneNode::serializeAttributes(io::IAttributes* out,
                                                       io::SAttributeReadWriteOptions* options) const
{
    CSkinnedMeshSceneNode::serializeAttributes(out, options);
    const CModularSkinnedMesh* m = getModularMesh();
    if (!m || !out)
        return;
    // Writes one enum attribute per category, with the category's name as key and the current
    // module as value. A category without a name has no key and is left out.
    for (u32 c = 0, n = m->getCategoryCount(); c < n; ++c) {
        const char* name = m->getCategoryName(c);
        if (!name)
            continue;
        // The category's module names, then the empty choice.
        std::vector<const char*> literals;
        for (u32 k = 0, modules = m->getCategoryModuleCount(c); k < modules; ++k) {
            const char* module = m->getModuleName(c, k);
            // An unnamed module is listed as an empty text: it keeps its place in the list, where
            // a null would end it early.
            literals.push_back(module ? module : "");
        }
        literals.push_back(NotUsed);
        // The null closes the list, which is handed over as a bare pointer without a count.
        literals.push_back(nullptr);
        const char* current = m->getCurrentModuleName(c);
        // An empty slot has no module name, and neither has an unnamed module; both are written as
        // the empty choice.
        out->addEnum(name, current ? current : NotUsed, literals.data(), false);
    }
}

void CModularSkinnedMeshSceneNode::deserializeAttributes(io::IAttributes* in,
                                                         io::SAttributeReadWriteOptions* options)
{
    CSkinnedMeshSceneNode::deserializeAttributes(in, options);
    CModularSkinnedMesh* m = getModularMesh();
    if (!m || !in)
        return;
    // Each changed category rebuilds the buffers on its own; one that already has the requested
    // module returns before the rebuild. A value that names no module of the category gives -1 and
    // empties the slot as well.
    for (u32 c = 0, n = m->getCategoryCount(); c < n; ++c) {
        // A category's module is looked up among that category's own modules (a name two
        // categories share names a module of each), and a category the attributes leave out
        // keeps its module.
        const char* name = m->getCategoryName(c);
        if (!name || !in->existsAttribute(name))
            continue;
        // "not used (-1)" names no module: the slot is emptied.
        m->setCategoryModule(s32(c), m->getModuleId(c, in->getEnum(name)), true);
    }
}

} // namespace collada
} // namespace vantry
