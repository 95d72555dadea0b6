/*
 * Supplies the default bodies through which records of a model database become animators, nodes,
 * meshes, materials and attribute maps. Most bodies check their input and construct one object;
 * the material path does more. There createMaterial finds the effect linked to a record, asks the
 * virtual createMaterialRenderer for a renderer, which is reused by name or built from an effect
 * list, and applies the record to it. createGeometry likewise asks virtual hooks for its settings,
 * so a derived factory can change one decision and keep the rest. The factory holds no state: what
 * is shared lives in the renderer manager, the root node and the file's side table.
 */
#include "engine/collada/CColladaFactory.h"

#include "engine/collada/CColladaBillboardSceneNode.h"
#include "engine/collada/CColladaCameraSceneNode.h"
#include "engine/collada/CColladaCoronasSceneNode.h"
#include "engine/collada/CColladaDatabase.h"
#include "engine/collada/CColladaEffects.h"
#include "engine/collada/CColladaLightSceneNode.h"
#include "engine/collada/CColladaMesh.h"
#include "engine/collada/CColladaMeshSceneNode.h"
#include "engine/collada/CColladaMorphingMesh.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/collada/CColladaModularSkinnedMesh.h"
#include "engine/collada/CColladaSkinnedMesh.h"
#include "engine/collada/CColladaSkinnedMeshSceneNode.h"
#include "engine/collada/CSceneNodeAnimator.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/core/os.h"
#include "engine/video/CMaterialRendererManager.h"
#include "engine/video/CMaterialVertexAttributeMap.h"
#include "engine/video/IVideoDriver.h"
#include "engine/scene/CMeshBuffer.h"

#include <algorithm>
#include <cstring>

namespace vantry {
namespace collada {

CColladaFactory::~CColladaFactory() {}

scene::ISceneNodeAnimator* CColladaFactory::createAnimator(const CColladaDatabase& db,
                                                           const SLibraryAnimationClips* clips)
{
    // Tracks and events are given by the database that asked (constructAnimator).
    return new CSceneNodeAnimator(db, clips);
}

scene::ISceneNode* CColladaFactory::createLight(const CColladaDatabase& db, const SLight* light)
{
    return new CLightSceneNode(db, light);
}

// Adds nothing, so by default a renderer is built from one effect alone. An override appends to a
// list whose first entry is already the requested effect.
void CColladaFactory::getAdditionalEffects(const CColladaDatabase&, const SEffect*, SEffectList&)
{
}

// The result is the key under which createMaterialRenderer looks for an existing renderer, so
// effects that yield equal names share one. The default ignores the last argument, for which
// createMaterial passes the external effect file's name.
std::string CColladaFactory::getEffectName(const CColladaDatabase&, const char* name, const char*)
{
    return name ? name : "";
}

// This overload yields no renderer by default. The base createMaterial calls the longer overload
// with the names, so overriding only this one does not change that path.
intrusive_ptr<video::CMaterialRenderer>
CColladaFactory::createMaterialRenderer(const CColladaDatabase&, video::IVideoDriver*,
                                        const SEffect*, CRootSceneNode*)
{
    return {};
}

intrusive_ptr<video::CMaterialRenderer>
CColladaFactory::createMaterialRenderer(const CColladaDatabase& db, video::IVideoDriver* driver,
                                        const SEffect* effect, const char* name,
                                        const char* second, CRootSceneNode* root)
{
    video::CMaterialRendererManager* manager =
        driver ? driver->getMaterialRendererManager() : nullptr;
    if (!manager)
        return {};
    // A missing effect still yields a renderer, so createMaterial goes on and the material shows
    // up as pink wireframe instead of vanishing.
    if (!effect) {
        os::Printer::log("Effect could not be loaded, using pink wireframe.", ELL_ERROR);
        return manager->createPinkWireFrameMaterialRenderer("Material PinkWireFrame");
    }
    const std::string rendererName = getEffectName(db, name, second);
    // The id 0xFFFF stands for no renderer of that name. On a hit the function returns before the
    // effect list is made, so getAdditionalEffects runs only when a renderer is really built.
    const u16 existing = manager->getId(rendererName.c_str());
    if (existing != 0xFFFF && manager->get(existing))
        return manager->get(existing);
    SEffectList list;
    // The requested effect must go in before the hook runs, because the list is defined to start
    // with it.
    list.add(db, effect);
    getAdditionalEffects(db, effect, list);
    return collada::createMaterialRenderer(db, driver, rendererName.c_str(), list, root);
}

intrusive_ptr<video::CMaterial> CColladaFactory::createMaterial(const CColladaDatabase& db,
                                                                video::IVideoDriver* driver,
                                                                const SMaterial* material,
                                                                CRootSceneNode* root)
{
    if (!material || !db.isValid())
        return {};
    const res::File& f = db.getFile();
    // A material the root already has under this record's id is handed back as it is, without
    // looking at the effect or the renderer. Without a root, or for a record without an id, a new
    // one is built.
    if (root) {
        const char* id = f.str(material->id);
        if (intrusive_ptr<video::CMaterial> held = id ? root->hasMaterial(id) : nullptr)
            return held;
    }
    // The effect the loader linked to the record (also one of an external effect file).
    const SEffect* effect = nullptr;
    // MaterialEffects runs parallel to the file's material records, so the record's position
    // selects its effect. A record outside the library, or a table that is too short, leaves the
    // effect null, which leads to the pink wireframe renderer.
    const int index = db.indexOf(db.getRoot()->materials, material);
    const CResFile* file = db.getResFile();
    if (index >= 0 && size_t(index) < file->MaterialEffects.size())
        effect = file->MaterialEffects[size_t(index)];
    const char* reference = f.str(material->effectReference);
    // A local reference loses its leading '#': "#wood" gives the name "wood", while "wood" is
    // taken whole.
    const char* effectName = reference && reference[0] == '#' ? reference + 1 : reference;
    // An effect of an external effect file is read through that file: its slots are offsets of
    // its own image.
    CColladaDatabase effectDb(db);
    // The effect's address tells which file image it lies in. If that is this file, or none of the
    // externals matches, effectDb stays a copy of db.
    const res::File* owner = effect ? res::File::owning(effect) : nullptr;
    if (owner && owner != &f)
        for (const intrusive_ptr<CResFile>& other : file->Externals)
            if (&other->getFile() == owner) {
                // The external file is paired with this database's factory, so the same overrides
                // apply to its effects.
                effectDb = CColladaDatabase(other.get(), db.getFactory());
                break;
            }
    intrusive_ptr<video::CMaterialRenderer> renderer =
        createMaterialRenderer(effectDb, driver, effect, effectName ? effectName : "",
                               f.str(material->externalEffectFile), root);
    if (!renderer)
        return {};
    // Here db is passed and not effectDb: the material record's own slots are offsets into this
    // file, even when its effect came from another one.
    return collada::createMaterial(db, driver, renderer, *material, root);
}

namespace {

// The binding list of an instance material for a driver type: its index among the five
// lists, or -1 when the driver has none (the null driver).
int bindingListFor(u32 driverType)
{
    // The masks do not overlap, so a type with a single bit matches at most one test: 0x10 meets
    // 0x18 and gives list 3, 0x100 meets 0x300 and gives list 4. List 0 is never chosen.
    if (driverType & 0x7)
        return 2;
    if (driverType & 0x18)
        return 3;
    if (driverType & 0x60)
        return 1;
    if (driverType & 0x300)
        return 4;
    return -1;
}

} // namespace

intrusive_ptr<video::CMaterialVertexAttributeMap>
CColladaFactory::createMaterialVertexAttributeMap(const CColladaDatabase& db,
                                                  const SInstanceMaterial* instance, IMesh* mesh,
                                                  const intrusive_ptr<video::CMaterial>& material,
                                                  u32 bufferIndex, bool rebuild)
{
    CResFile* file = db.getResFile();
    if (!instance || !mesh || !material || !file)
        return {};
    // The table is keyed by the instance record alone. Without rebuild, a hit is returned whatever
    // mesh, material or buffer index is passed; a caller that needs a map over other streams has
    // to ask for a rebuild.
    auto cached = file->AttributeMaps.find(instance);
    if (cached != file->AttributeMaps.end() && !rebuild)
        return cached->second;
    const intrusive_ptr<video::CMaterialRenderer>& renderer = material->getMaterialRenderer();
    video::IVideoDriver* driver = renderer ? renderer->getVideoDriver() : nullptr;
    const int list = driver ? bindingListFor(u32(driver->getDriverType())) : -1;
    if (list < 0)
        return {};
    intrusive_ptr<video::CMaterialVertexAttributeMap> maps =
        video::CMaterialVertexAttributeMap::allocate(renderer);
    if (!maps)
        return {};
    // The file's side table holds the first map of the record until the file is unloaded; a
    // rebuilt map is only returned.
    if (cached == file->AttributeMaps.end())
        db.linkInstanceMaterial(instance, maps);
    // A first map was linked while still empty. The table points to the same object, so the
    // bindings set below are seen through it as well.
    const intrusive_ptr<scene::CMeshBuffer> buffer = mesh->getMeshBuffer(bufferIndex);
    const intrusive_ptr<const video::CVertexStreams> streams(
        buffer ? buffer->VertexStreams.get() : nullptr);
    const res::File& f = db.getFile();
    // The bindings are pairs of count and offset, one pair per list: list 3 reads its count from
    // bindings[6] and its offset from bindings[7].
    const res::vector<u8> entries{s32(instance->bindings[2 * list]),
                                  res::ptr<u8>{instance->bindings[2 * list + 1]}};
    // Each technique entry takes 12 bytes: name, pass count and offset of the passes. The whole
    // array is checked at once, 36 bytes for three entries; if it does not resolve, no entry is
    // read and every pass gets the fallback map.
    const s32 techniques = entries.count > 0 && f.resolve(entries.data.off,
                                                          u64(entries.count) * 12, 4)
                               ? entries.count
                               : 0;
    for (s32 t = 0; t < techniques; ++t) {
        const u32* entry = static_cast<const u32*>(f.resolve(entries.data.off + u32(12 * t), 12, 4));
        const char* name = f.str(String{entry[0]});
        // An unreadable name gets the same 0xFF as an unknown technique. Skipped entries are not
        // lost, since their passes are filled in by the last loop.
        const u8 technique = name ? renderer->getTechniqueID(name) : 0xFF;
        if (technique == 0xFF || technique >= renderer->getTechniqueCount())
            continue;
        // The smaller count wins: three passes in the file against two in the renderer bind two. A
        // file count too large for s32 turns negative and binds none.
        const s32 passes = std::min<s32>(s32(entry[1]), renderer->getPassCount(technique));
        const u8* passEntries =
            passes > 0 ? static_cast<const u8*>(f.resolve(entry[2], u64(passes) * 12, 4)) : nullptr;
        for (s32 j = 0; passEntries && j < passes; ++j) {
            // A pass entry is 12 bytes, with the pair count at byte 4 and the offset of the pairs
            // at byte 8; its first four bytes are not used here.
            u32 pairCount = 0, pairsSlot = 0;
            std::memcpy(&pairCount, passEntries + 12 * j + 4, 4);
            std::memcpy(&pairsSlot, passEntries + 12 * j + 8, 4);
            // A pair is two bytes, so five pairs need 10 bytes. If they do not resolve, the count
            // passed on is 0 as well, so the map never gets a count without data.
            const u8* pairs =
                pairCount ? static_cast<const u8*>(f.resolve(pairsSlot, u64(pairCount) * 2, 1))
                          : nullptr;
            maps->set(technique, u8(j),
                      intrusive_ptr<video::CVertexAttributeMap>(new video::CVertexAttributeMap(
                          streams, pairs ? pairCount : 0, pairs, false)));
        }
    }
    // Passes the list does not mention share one map of each stream to its own attribute.
    intrusive_ptr<video::CVertexAttributeMap> fallback;
    for (u8 t = 0; t < renderer->getTechniqueCount(); ++t)
        for (u8 p = 0; p < renderer->getPassCount(t); ++p)
            if (!maps->get(t, p)) {
                // Made at the first gap only, so a list that covers every pass costs no extra map.
                if (!fallback)
                    fallback.reset(new video::CVertexAttributeMap(streams));
                maps->set(t, p, fallback);
            }
    return maps;
}

// The default configuration is usage 4 without upload: vertex data stays in client memory until a
// derived factory says otherwise.
SBufferConfig CColladaFactory::getVertexBufferConfig(const CColladaDatabase&, const SGeometry*)
{
    return SBufferConfig();
}

SBufferConfig CColladaFactory::getIndexBufferConfig(const CColladaDatabase&, const SGeometry*)
{
    return SBufferConfig();
}

bool CColladaFactory::isSharingMeshBuffers(const CColladaDatabase&, const SGeometry*)
{
    return true;
}

// The three hooks are asked once per geometry, before the mesh is constructed, and their answers
// are fixed for that mesh. Overriding a hook is enough to change how buffers are made.
intrusive_ptr<IMesh> CColladaFactory::createGeometry(const CColladaDatabase& db,
                                                     video::IVideoDriver* driver,
                                                     const SGeometry* geometry)
{
    if (!geometry || !db.isValid())
        return {};
    const SBufferConfig vertexConfig = getVertexBufferConfig(db, geometry);
    const SBufferConfig indexConfig = getIndexBufferConfig(db, geometry);
    const bool share = isSharingMeshBuffers(db, geometry);
    return intrusive_ptr<IMesh>(new CMesh(db, driver, geometry, vertexConfig, indexConfig, share));
}

intrusive_ptr<IMesh> CColladaFactory::createMorph(const CColladaDatabase& db,
                                                  video::IVideoDriver* driver,
                                                  const SController* controller,
                                                  CRootSceneNode* root)
{
    // The controller is not checked beforehand; the mesh judges its own input while it is
    // constructed, and isValid reports the result. A rejected mesh is released when the local
    // pointer goes out of scope.
    intrusive_ptr<CMorphingMesh> morph(new CMorphingMesh(db, driver, controller, root));
    // A morph whose base cannot be built is no mesh.
    return morph->isValid() ? intrusive_ptr<IMesh>(morph) : intrusive_ptr<IMesh>();
}

// The node starts with an identity transform: zero position, no rotation, unit scale. The node
// data is ignored here and is there for overrides.
scene::ISceneNode* CColladaFactory::createMeshNode(const CColladaDatabase&, IMesh* mesh,
                                                  const void*)
{
    if (!mesh)
        return nullptr;
    return new CMeshSceneNode(intrusive_ptr<IMesh>(mesh), nullptr, -1, core::vector3df(0, 0, 0),
                              core::quaternion(0, 0, 0, 1), core::vector3df(1, 1, 1));
}

scene::ISceneNode* CColladaFactory::createSkinNode(const CColladaDatabase&, IMesh* mesh,
                                                  const void*)
{
    if (!mesh)
        return nullptr;
    return new CSkinnedMeshSceneNode(intrusive_ptr<IMesh>(mesh), nullptr, -1,
                                     core::vector3df(0, 0, 0), core::quaternion(0, 0, 0, 1),
                                     core::vector3df(1, 1, 1));
}

scene::ISceneNode* CColladaFactory::createModularSkinNode(const CColladaDatabase&, IMesh* mesh,
                                                         const void*)
{
    // Only a mesh that reports type 3 is accepted; another kind gives no node, just as a null mesh
    // does.
    if (!mesh || mesh->getType() != 3)
        return nullptr;
    return new CModularSkinnedMeshSceneNode(intrusive_ptr<IMesh>(mesh), nullptr, -1,
                                            core::vector3df(0, 0, 0),
                                            core::quaternion(0, 0, 0, 1),
                                            core::vector3df(1, 1, 1));
}

CRootSceneNode* CColladaFactory::createScene(const CColladaDatabase& db)
{
    return new CRootSceneNode(db);
}

scene::ISceneNode* CColladaFactory::createNode(const CColladaDatabase& db, const SNode* node)
{
    return new CSceneNode(db, node);
}

// Takes the same kind of record as createNode and does not inspect it, so the caller decides which
// of the two fits.
scene::ISceneNode* CColladaFactory::createBillboard(const CColladaDatabase& db, const SNode* node)
{
    return new CBillboardSceneNode(db, node);
}

scene::ISceneNode* CColladaFactory::createCoronas(const CColladaDatabase& db,
                                                  video::IVideoDriver* driver,
                                                  const SCoronas* coronas, CRootSceneNode* root)
{
    // The record is passed on by reference, so null has to be turned away before the constructor
    // call.
    if (!coronas || !db.isValid())
        return nullptr;
    return new CCoronasSceneNode(db, driver, *coronas, root);
}

scene::ISceneNode* CColladaFactory::createCameraNode(const CColladaDatabase& db,
                                                     const SCamera* camera)
{
    return new CCameraSceneNode(db, camera);
}

intrusive_ptr<IMesh> CColladaFactory::createSkin(const CColladaDatabase& db,
                                                 video::IVideoDriver* driver,
                                                 const SController* controller,
                                                 CRootSceneNode* root)
{
    // The controller is dereferenced in the constructor call, so it is checked first, while
    // failures found during the build are caught by isValid afterwards.
    if (!controller || !db.isValid())
        return {};
    intrusive_ptr<CSkinnedMesh> mesh(new CSkinnedMesh(db, driver, *controller, root));
    if (!mesh->isValid())
        return {}; // logged
    return mesh;
}

intrusive_ptr<IMesh> CColladaFactory::createModularSkin(const CColladaDatabase& db,
                                                        const SInstanceModularSkin* instance,
                                                        CRootSceneNode* root)
{
    // The null mesh returned here can be given straight to createModularSkinNode, which answers it
    // with a null node.
    if (!instance || !db.isValid())
        return {};
    // The parts are built with the driver of the cache's device.
    return intrusive_ptr<IMesh>(new CModularSkinnedMesh(db, instance, root, -1, true, nullptr));
}

} // namespace collada
} // namespace vantry
