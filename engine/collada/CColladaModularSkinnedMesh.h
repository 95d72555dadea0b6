// CModularSkinnedMesh: a character assembled from swappable parts. Its model-file record lists
// categories; each category lists the modules that may fill it, and each module is a skin
// controller instance of the same file, so every part is an ordinary skinned mesh attached to
// the skeleton of the instantiated scene. The mesh keeps one part slot per category and shows
// the chosen parts to the node as one skinned mesh: parts skinned on the processor whose
// materials are equal are concatenated into one merged buffer (one draw for all of them); every
// other part is drawn on its own through its own first buffer.
//
// A merged buffer holds at most 65,536 vertices (its indices are 16-bit): a part that would
// pass that starts another merged buffer. At most 32 buffers (one bit each in PreparedBuffers):
// parts past them are not drawn (logged). Indices from callers (categories, modules, slots,
// buffers) are checked; a bad one is ignored and logged. Parts are built with the driver given
// at construction, else the driver of the model-file cache's device. Made by the factory's
// createModularSkin; counted from 0. Main thread only.
#pragma once

#include "engine/collada/CColladaSkinnedMeshSceneNode.h"
#include "engine/collada/IColladaSkinnedMesh.h"
#include "engine/collada/SColladaRecords.h"

#include <vector>

namespace vantry {
namespace io {
class IAttributes;
struct SAttributeReadWriteOptions;
} // namespace io
namespace video {
class IBuffer;
class IVideoDriver;
} // namespace video
namespace collada {

class CModularSkinnedMesh : public ISkinnedMesh
{
public:
    // One part slot: the chosen module of the slot's category (-1: empty) and its mesh.
    struct SModule
    {
        s32 CurrentModuleId = -1;
        intrusive_ptr<ISkinnedMesh> Mesh;
    };

    // One mesh buffer of the modular mesh: a merged buffer of several parts, or one part drawn
    // through its own first buffer.
    struct SModularBuffer
    {
        intrusive_ptr<scene::CMeshBuffer> MeshBuffer; // merged entries only
        intrusive_ptr<video::CMaterial> Material;
        intrusive_ptr<video::CMaterialVertexAttributeMap> AttributeMap;
        std::vector<u32> Modules; // slot indices, in the order they were added
        intrusive_ptr<video::IBuffer> VertexBuffer; // merged entries only
        bool Merged = true;
        // Vertices of the parts listed (merged entries).
        u32 VertexTotal = 0;

        // Sizes the client memory of the vertex buffer and of the mesh buffer's index buffer:
        // exact, or only growing.
        u32 reallocate(u32 vertexBytes, u32 indexBytes, bool exact);
    };

    // bufferPolicy 0: merged buffers are sized exactly; any other value: they only grow.
    CModularSkinnedMesh(const CColladaDatabase& db, const SInstanceModularSkin* instance,
                        CRootSceneNode* root, s32 bufferPolicy, bool excludePositionsAndNormals,
                        video::IVideoDriver* driver);
    ~CModularSkinnedMesh() override;

    // The parts are attached to the skeleton one by one when they are built.
    void attach(CRootSceneNode* root) override { (void)root; }
    // The root goes: modules chosen later are built without its joints and materials, and the
    // parts built for its skeleton let go of their joints (they keep the bind pose).
    void forgetRoot();

    intrusive_ptr<scene::IMesh> clone() const override { return nullptr; }
    u32 getMeshBufferCount() const override { return u32(Entries.size()); }
    // Merged entry: its buffer; other entry: buffer 0 of its part.
    intrusive_ptr<scene::CMeshBuffer> getMeshBuffer(u32 i) const override;
    intrusive_ptr<video::CMaterial> getMaterial(u32 i) const override;
    intrusive_ptr<video::CMaterialVertexAttributeMap> getMaterialVertexAttributeMap(u32 i) const override;
    void setMaterial(u32 i, const intrusive_ptr<video::CMaterial>& material,
                     const intrusive_ptr<video::CMaterialVertexAttributeMap>& map) override;
    // The union of the parts' boxes (recomputed after animation).
    const core::aabbox3df& getBoundingBox() const override;
    int getType() const override { return 3; }
    void onAnimate(u32 timeMs) override;
    u32 onPrepareBufferForRendering(E_PREPARE_BUFFER_STEP step, video::IVideoDriver* driver,
                                    u32 buffer) override;

    // Merged entry: gives the lent memory back; other entry: its part does.
    void releaseProcessBuffer(video::IVideoDriver* driver, u32 buffer) override;

    void updateTechnique(u32 buffer) override;
    void skin(u32 buffer) override;
    bool needOutputBuffer() override { return NeedsOutputBuffer; }
    // Forwarded to every part and stored.
    void setIsSkinningEnabled(bool enable) override;

    u32 getCategoryCount() const;
    // Null when cat is past the categories.
    const char* getCategoryName(u32 cat) const;
    // 0 for a category that does not exist.
    u32 getCategoryModuleCount(u32 cat) const;
    const char* getModuleName(u32 cat, u32 mod) const;
    // -1 for an empty or unknown slot.
    s32 getCurrentModuleId(u32 slot) const;
    const char* getCurrentModuleName(u32 cat) const;
    // First category of that name; -1 when none.
    s32 getCategoryId(const char* name) const;
    // Index within its category of the first module of that name, categories in order; -1.
    s32 getModuleId(const char* name) const;
    // Index of the module of that name within category cat; -1.
    s32 getModuleId(u32 cat, const char* name) const;
    // Chooses module id (-1 empties the slot) for slot cat; with update the buffers are
    // rebuilt. A slot or module that does not exist changes nothing (logged).
    void setCategoryModule(s32 cat, s32 id, bool update);
    // The module is looked up in the named category only; a name that names no category or
    // none of its modules changes nothing (logged).
    void setCategoryModule(const char* categoryName, const char* moduleName, bool update);
    // Puts a mesh into a slot (its module id stays); 0 when the slot holds that very mesh.
    u32 setModule(u32 slot, const intrusive_ptr<ISkinnedMesh>& mesh);
    // Slots past count are emptied; the buffers are rebuilt when update and the count shrank.
    u32 setModuleCount(u32 count, bool update);
    // count meshes into slots 0..count-1 (0: the current slot count), then a rebuild.
    u32 setModules(const intrusive_ptr<ISkinnedMesh>* meshes, u32 count);
    u32 getModuleCount() const { return u32(Slots.size()); }
    // Rebuilds the buffers from the slots.
    u32 updateBuffer(bool excludePositionsAndNormals);

    const SModularBuffer& getEntry(u32 i) const { return Entries[i]; }
    const SModule& getSlot(u32 i) const { return Slots[i]; }

private:
    const SModularSkinCategory* category(u32 cat) const;
    const SModularSkinModule* module(u32 cat, u32 mod) const;
    void computeBoundingBox() const;
    bool buildMergedEntry(SModularBuffer& entry, bool excludePositionsAndNormals);
    // Rebuilds with positions and normals left out unless buffer 0 holds lent memory.
    u32 rebuild() { return updateBuffer(!PreparedBuffers[0]); }

    const SInstanceModularSkin* Instance = nullptr;
    CRootSceneNode* Root = nullptr;
    video::IVideoDriver* Driver = nullptr;
    std::vector<SModule> Slots;
    std::vector<SModularBuffer> Entries;
    u32 BufferPolicy = 0;
    mutable core::aabbox3df Box{core::vector3df(-1, -1, -1), core::vector3df(1, 1, 1)};
    bool NeedsOutputBuffer = false;
    mutable bool BoxDirty = true;
};

// The node of a modular skinned mesh: the skinned mesh node with the choice of modules by
// category, saved and restored as one enumeration attribute per category.
class CModularSkinnedMeshSceneNode : public CSkinnedMeshSceneNode
{
public:
    CModularSkinnedMeshSceneNode(const intrusive_ptr<IMesh>& mesh, const SNode* node, s32 id,
                                 const core::vector3df& position,
                                 const core::quaternion& rotation, const core::vector3df& scale);

    scene::E_SCENE_NODE_TYPE getType() const override { return ESNT_DAE_MODULAR_SKIN; }

    void setCategoryModule(s32 cat, s32 id);
    void setCategoryModule(const char* categoryName, const char* moduleName);
    u32 getCategoryCount() const;
    const char* getCategoryName(u32 cat) const;
    u32 getCategoryModuleCount(u32 cat) const;
    const char* getModuleName(u32 cat, u32 mod) const;
    s32 getCurrentModuleId(u32 cat) const;
    const char* getCurrentModuleName(u32 cat) const;
    s32 getModuleId(const char* name) const;
    s32 getCategoryId(const char* name) const;

    void serializeAttributes(io::IAttributes* out,
                             io::SAttributeReadWriteOptions* options) const override;
    void deserializeAttributes(io::IAttributes* in,
                               io::SAttributeReadWriteOptions* options) override;

    CModularSkinnedMesh* getModularMesh() const;
};

} // namespace collada
} // namespace vantry
