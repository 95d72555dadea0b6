// The scene-construction road of the model database: which record becomes what, in which order,
// and how the results are attached to each other. What each object is comes from the factory.
#include "engine/collada/CColladaDatabase.h"

#include "engine/collada/CColladaCameraSceneNode.h"
#include "engine/collada/CColladaCoronasSceneNode.h"
#include "engine/collada/CColladaFactory.h"
#include "engine/collada/CColladaImage.h"
#include "engine/collada/CColladaLightSceneNode.h"
#include "engine/collada/CColladaRootSceneNode.h"
#include "engine/collada/CEventsManager.h"
#include "engine/collada/CSceneNodeAnimator.h"
#include "engine/collada/IAnimationTrackEx.h"
#include "engine/collada/IColladaSceneNodeAnimator.h"
#include "engine/collada/IColladaSkinnedMesh.h"
#include "engine/core/os.h"
#include "engine/ps/collada/IParticleSystemSceneNode.h"
#include "engine/scene/ISceneNodeAnimator.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/CMaterialVertexAttributeMap.h"

#include <cstring>
#include <vector>

namespace vantry {
namespace collada {

namespace {

// A reference string without its leading '#'.
const char* stripHash(const char* ref)
{
    // Null passes through, so an absent reference stays null for the lookup that follows. The
    // result points into the same string, nothing is copied, and one hash at most goes: "#Box"
    // gives "Box", "Box" stays as it is.
    if (!ref)
        return nullptr;
    return ref[0] == '#' ? ref + 1 : ref;
}

// The slot carries no type of its own. The caller picks T from the entry's type field, so a wrong
// pairing would read one record's bytes through the layout of another.
template <class T>
const T* recordAt(const res::File& f, u32 slot)
{
    return f.get(res::ptr<T>{slot});
}

// Drops the walk's own reference once the parent holds the node.
void adopt(scene::ISceneNode* parent, scene::ISceneNode* child)
{
    // The construct methods return null for whatever they can't build, and callers pass that
    // straight in. Skipping it here lets a failed child drop out while its siblings are still
    // attached.
    if (!child)
        return;
    // The order matters: the parent has to hold the child before this reference is given up, or
    // the drop could destroy the node just built.
    parent->addChild(child);
    child->drop();
}

} // namespace

// The result keeps its trailing separator, so a file name can be appended directly:
// "models/car/body.x" gives "models/car/". A bare file name, or a database without a file, gives
// an empty string.
std::string CColladaDatabase::getFolder() const
{
    if (!m_file)
        return std::string();
    const std::string name = m_file->getName();
    // Either kind of slash counts, and the rightmost one wins even when a path mixes them.
    const std::string::size_type slash = name.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// --- Scene and nodes -----------------------------------------------------------------------

CRootSceneNode* CColladaDatabase::constructScene(video::IVideoDriver* driver) const
{
    // Builds one root and lets each visual scene of the file add its nodes to it. A file without
    // scene entries still gives a root, an empty one; null means there was no file, no factory, or
    // the factory made no root.
    if (!m_file || !m_factory)
        return nullptr;
    CRootSceneNode* root = m_factory->createScene(*this);
    if (!root)
        return nullptr;
    const res::File& f = getFile();
    const res::vector<SInstanceEntry>* entries = getScene();
    // The entry list itself may be absent, which counts as zero entries and does not fail the
    // call.
    for (s32 i = 0, n = entries ? f.count(*entries) : 0; i < n; ++i) {
        const SInstanceEntry* entry = f.at(*entries, i);
        // Entries of any other type in this list are passed over; the reference of a type 6 entry
        // is looked up as a visual scene.
        if (entry->type != 6)
            continue;
        const char* ref = f.str(String{entry->ref});
        // The return value is ignored on purpose of the shared root: a scene that isn't found
        // returns null here, yet the root and what earlier entries attached to it remain valid.
        constructVisualScene(driver, getVisualScene(stripHash(ref)), root);
    }
    // Both calls wait until the last visual scene is attached, because cameras, lights, skins and
    // morphs register with the root during the walk. Run inside the loop, they would see an
    // incomplete tree.
    root->onPostLoad();
    root->resolveURLs();
    return root;
}

CRootSceneNode* CColladaDatabase::constructScene(video::IVideoDriver* driver,
                                                 bool withAnimator) const
{
    CRootSceneNode* root = constructScene(driver);
    // A missing animator is not an error: constructAnimator returns null for a file with nothing
    // to play, and the root is then returned without one. The root takes the animator before this
    // method drops its own reference.
    if (root && withAnimator) {
        if (scene::ISceneNodeAnimator* animator = constructAnimator()) {
            root->addAnimator(animator);
            animator->drop();
        }
    }
    return root;
}

// With a root given, the nodes are added to it; with null, a new root is made for this scene
// alone. Neither onPostLoad nor resolveURLs is called here: constructScene does that once, after
// its last scene.
CRootSceneNode* CColladaDatabase::constructVisualScene(video::IVideoDriver* driver,
                                                       const SVisualScene* scene,
                                                       CRootSceneNode* root) const
{
    if (!scene || !m_file || !m_factory)
        return nullptr;
    if (!root)
        root = m_factory->createScene(*this);
    if (!root)
        return nullptr;
    const res::File& f = getFile();
    // The name is set on the shared root, so when a file instances two visual scenes the root ends
    // up with the name of the second.
    root->setName(f.str(scene->name));
    // Each top-level node starts its own walk in constructNode, so the limits on depth and visits
    // apply to each of these subtrees separately and not to the scene as a whole.
    for (s32 i = 0, n = f.count(scene->nodes); i < n; ++i)
        adopt(root, constructNode(driver, f.at(scene->nodes, i), root));
    return root;
}

CRootSceneNode* CColladaDatabase::constructVisualScene(video::IVideoDriver* driver, int index,
                                                       CRootSceneNode* root) const
{
    return constructVisualScene(driver, getVisualScene(index), root);
}

CRootSceneNode* CColladaDatabase::constructVisualScene(video::IVideoDriver* driver,
                                                       const char* name,
                                                       CRootSceneNode* root) const
{
    return constructVisualScene(driver, getVisualScene(name), root);
}

namespace {

// Files can list a node among its own descendants: the walk stops at a depth and a number of
// nodes that no real scene reaches.
struct SNodeWalk
{
    // Number of nodes open on the current path. It goes up on entry and down again on return, so
    // siblings don't add to it.
    u32 depth = 0;
    // Number of nodes entered since the outermost call. It is not reduced on return, so it bounds
    // the total work of the walk.
    u32 visits = 0;
    // The top node enters at depth 0, so 64 nested levels are built and a node on the 65th is
    // refused.
    static const u32 MaxDepth = 64;
    // Depth alone is not enough: a node that lists itself twice as a child doubles the count on
    // each level, which would reach 2 to the power of 63 nodes on the 64th. This total ends such a
    // walk early.
    static const u32 MaxVisits = 16384;
};
// Points at the counters in the stack frame of the outermost constructNode call, and is null
// between walks. Being per thread, it lets two threads build scenes without sharing counts. It
// must be cleared before that frame ends, or the next walk would use dead memory.
thread_local SNodeWalk* CurrentWalk = nullptr;

} // namespace

// Guards the recursion and leaves the building to constructNodeBody, which comes back here for
// each child. The outermost call lends its own counters to the calls below it; an inner call finds
// CurrentWalk set and leaves its own copy unused. The caller owns the returned node and normally
// hands it to adopt.
scene::ISceneNode* CColladaDatabase::constructNode(video::IVideoDriver* driver,
                                                   const SNode* node, CRootSceneNode* root) const
{
    if (!node || !m_file || !m_factory)
        return nullptr;
    SNodeWalk own;
    const bool outer = CurrentWalk == nullptr;
    if (outer)
        CurrentWalk = &own;
    SNodeWalk& walk = *CurrentWalk;
    // A refused node is returned as null, which adopt ignores, so the walk gives a truncated tree
    // and not a failure.
    if (walk.depth >= SNodeWalk::MaxDepth || walk.visits >= SNodeWalk::MaxVisits) {
        if (outer)
            CurrentWalk = nullptr;
        return nullptr;
    }
    // Counted before the body runs, so the node itself is already in the total when its
    // descendants are tested.
    ++walk.visits;
    ++walk.depth;
    scene::ISceneNode* made = constructNodeBody(driver, node, root);
    --walk.depth;
    if (outer)
        CurrentWalk = nullptr;
    return made;
}

namespace {

// Each material binding of a coronas instance, in order, whose material can be built replaces
// the node's material: the last one wins.
void bindCoronasMaterials(const CColladaDatabase& db, video::IVideoDriver* driver,
                          const SInstanceGeometry* instance, scene::ISceneNode* node,
                          CRootSceneNode* root)
{
    // The cast does two jobs: it turns away a null node, as left by a failed construction, and a
    // node of another class that a factory may have made. Neither gets any materials.
    CCoronasSceneNode* coronas = dynamic_cast<CCoronasSceneNode*>(node);
    if (!coronas || !instance)
        return;
    const res::File& f = db.getFile();
    for (s32 k = 0, n = f.count(instance->materials); k < n; ++k) {
        // The binding's index is used in this database alone; an external file named by a binding
        // is not consulted here, unlike in instanceMaterialRecord.
        const SMaterial* record = db.getMaterial(int(f.at(instance->materials, k)->materialIndex));
        // With a root the request goes through it; without one the material is built directly and
        // belongs to no root.
        intrusive_ptr<video::CMaterial> material =
            root ? root->getMaterial(record, driver) : db.constructMaterial(driver, record, root);
        // A binding whose material can't be built leaves the earlier one in place. With bindings
        // A, B, C where C fails, the node ends up with B.
        if (material)
            coronas->setMaterial(material);
    }
}

} // namespace

// Makes the node, attaches one child for each instance that can be built, then sets name and
// transform, and last recurses into the child records. Instances thus become child nodes of their
// own and come before the record's children. The guards on file and factory are in constructNode,
// so this must be entered through it.
scene::ISceneNode* CColladaDatabase::constructNodeBody(video::IVideoDriver* driver,
                                                       const SNode* node,
                                                       CRootSceneNode* root) const
{
    const res::File& f = getFile();
    scene::ISceneNode* made = node->billboard.off ? m_factory->createBillboard(*this, node)
                                                  : m_factory->createNode(*this, node);
    // Without a node there is nothing to attach to, so the whole subtree is left out, instances
    // and children alike.
    if (!made)
        return nullptr;
    // One pointer, read once, is given to each skin, mesh and modular skin node made for this
    // record.
    const void* nodeData = f.get(node->userProperty);
    for (s32 i = 0, n = f.count(node->instances); i < n; ++i) {
        const SInstanceEntry* entry = f.at(node->instances, i);
        scene::ISceneNode* child = nullptr;
        // The type decides how the slot in entry->ref is read. A case that can't go on breaks with
        // child still null, and the adopt after the switch then does nothing, so one broken
        // instance doesn't cost the node its others.
        switch (entry->type) {
        case ENIT_CAMERA:
        case ENIT_LIGHT: {
            // Camera and light entries are both read through this one record type, since the
            // reference is all that is needed from either.
            const SInstanceCamera* instance = recordAt<SInstanceCamera>(f, entry->ref);
            const char* ref = instance ? stripHash(f.str(instance->reference)) : nullptr;
            child = entry->type == ENIT_CAMERA ? constructCamera(getCamera(ref), root)
                                               : constructLight(getLight(ref), root);
            break;
        }
        case ENIT_CONTROLLER:
        case ENIT_GEOMETRY: {
            const SInstanceGeometry* instance = recordAt<SInstanceGeometry>(f, entry->ref);
            if (!instance)
                break;
            // Geometry and controller entries share the instance record too. The final true asks
            // the controller to initialise its mesh with perDraw set.
            intrusive_ptr<IMesh> mesh =
                entry->type == ENIT_GEOMETRY ? constructGeometry(driver, instance, root)
                                             : constructController(driver, instance, root, true);
            if (!mesh)
                break;
            const int kind = mesh->getType();
            // Kinds 2 and 3 are the ones constructSkin also treats as skinned meshes. A controller
            // of another kind, such as a morph, gets a plain mesh node, and a geometry entry does
            // so whatever its kind.
            const bool skin = entry->type == ENIT_CONTROLLER && (kind == 2 || kind == 3);
            child = skin ? m_factory->createSkinNode(*this, mesh.get(), nodeData)
                         : m_factory->createMeshNode(*this, mesh.get(), nodeData);
            if (!child)
                break;
            child->setRenderingLayer(s32(instance->renderingLayer));
            // Set after creation so that it replaces whatever culling the factory chose. Nodes
            // from plain geometry keep the factory's setting.
            if (entry->type == ENIT_CONTROLLER)
                child->setAutomaticCulling(scene::E_CULLING_TYPE(2));
            break;
        }
        case ENIT_CORONAS:
            child = constructCoronas(recordAt<SInstanceCoronas>(f, entry->ref), driver, root);
            break;
        case ENIT_EMITTER:
        case ENIT_VNPS_EMITTER: {
            const SInstanceEmitter* instance = recordAt<SInstanceEmitter>(f, entry->ref);
            if (!instance)
                break;
            child = entry->type == ENIT_EMITTER ? constructEmitter(instance, driver, root)
                                                : constructVNPSEmitter(instance, driver, root);
            if (!child)
                break;
            child->setRenderingLayer(s32(instance->renderingLayer));
            // Initialisation comes last: by now the instance's materials have been added by the
            // construct call and the layer is set. A factory may return a node that is no particle
            // system, which is attached without this step.
            if (IParticleSystemSceneNode* particles =
                    dynamic_cast<IParticleSystemSceneNode*>(child))
                particles->init();
            break;
        }
        case ENIT_FORCE:
            child = constructForce(recordAt<SInstanceForce>(f, entry->ref), root);
            break;
        case ENIT_MODULAR_SKIN: {
            const SInstanceModularSkin* instance = recordAt<SInstanceModularSkin>(f, entry->ref);
            intrusive_ptr<IMesh> mesh = constructModularSkin(instance, root);
            if (!mesh)
                break;
            child = m_factory->createModularSkinNode(*this, mesh.get(), nodeData);
            if (!child)
                break;
            child->setRenderingLayer(instance->renderingLayer);
            break;
        }
        // An unknown entry type is skipped, and the rest of the list is still built.
        default:
            break;
        }
        adopt(made, child);
    }
    // Name, transform and visibility go on the made node and not on the instance nodes below it,
    // which are attached as children and carry only what their own case gave them.
    made->setName(f.str(node->name));
    made->setPosition(core::vector3df(node->position[0], node->position[1], node->position[2]));
    made->setRotation(
        core::quaternion(node->rotation[0], node->rotation[1], node->rotation[2], node->rotation[3]));
    made->setScale(core::vector3df(node->scale[0], node->scale[1], node->scale[2]));
    made->setVisible(node->visible != 0);
    // The recursion goes through constructNode and not straight to this method, because the depth
    // and visit limits are counted there.
    for (s32 i = 0, n = f.count(node->children); i < n; ++i)
        adopt(made, constructNode(driver, f.at(node->children, i), root));
    return made;
}

// Builds a single node with its subtree under a root of its own. If the record exists but the
// factory makes no node for it, the caller gets an empty root and not null; null means no record,
// no factory or no root.
CRootSceneNode* CColladaDatabase::constructNode(video::IVideoDriver* driver,
                                                const SNode* node) const
{
    if (!node || !m_factory)
        return nullptr;
    CRootSceneNode* root = m_factory->createScene(*this);
    if (!root)
        return nullptr;
    adopt(root, constructNode(driver, node, root));
    root->onPostLoad();
    return root;
}

CRootSceneNode* CColladaDatabase::constructNode(video::IVideoDriver* driver, const char* id) const
{
    return constructNode(driver, getNode(id));
}

// --- By file name --------------------------------------------------------------------------

namespace {

// Common end of the by-file entry points: opens a database on the stack, runs the given build on
// it and returns the result. Build must return a pointer, since the failure path returns nullptr.
// The database is gone when the caller gets the result, so the callback must not keep a reference
// to it.
template <class Build>
auto onTemporaryDatabase(CResFile* file, CColladaFactory* factory, Build build)
    -> decltype(build(CColladaDatabase()))
{
    CResFileManager* cache = CResFileManager::Inst;
    // A file that failed to load arrives here as null, so the callers need no check of their own.
    if (!file || !cache)
        return nullptr;
    // Declared before the database and so destroyed after it: automatic unloading stays off during
    // the build and also while the database is being torn down.
    CScopedFlag keep(cache->m_autoUnload, false);
    CColladaDatabase db(file, factory ? factory : CColladaDatabase::DefaultFactory);
    return build(db);
}

} // namespace

CRootSceneNode* CColladaDatabase::constructScene(video::IVideoDriver* driver, const char* name,
                                                 CColladaFactory* factory)
{
    // This short form asks for the animator as well; callers that want the bare scene use the
    // overload with the flag.
    return constructScene(driver, name, true, factory);
}

CRootSceneNode* CColladaDatabase::constructScene(video::IVideoDriver* driver, const char* name,
                                                 bool withAnimator, CColladaFactory* factory)
{
    CResFileManager* cache = CResFileManager::Inst;
    // The load comes before the template switches automatic unloading off, so the flag covers the
    // build but not the load itself.
    CResFile* file = cache ? cache->load(name, false, nullptr) : nullptr;
    return onTemporaryDatabase(file, factory, [&](const CColladaDatabase& db) {
        return db.constructScene(driver, withAnimator);
    });
}

CRootSceneNode* CColladaDatabase::constructScene(video::IVideoDriver* driver,
                                                 io::IReadFile* file, bool withAnimator,
                                                 bool inPlace, CColladaFactory* factory)
{
    CResFileManager* cache = CResFileManager::Inst;
    // A null reader is caught here and becomes a null entry, which then takes the same path as a
    // failed load. The inPlace flag is handed to the cache unchanged.
    CResFile* entry = cache && file ? cache->load(file, false, nullptr, inPlace) : nullptr;
    return onTemporaryDatabase(entry, factory, [&](const CColladaDatabase& db) {
        return db.constructScene(driver, withAnimator);
    });
}

CRootSceneNode* CColladaDatabase::constructScene(video::IVideoDriver* driver,
                                                 io::IReadFile* file, bool withAnimator,
                                                 CColladaFactory* factory)
{
    return constructScene(driver, file, withAnimator, false, factory);
}

// A null factory means the default one here too, as for every other by-file entry point.
CRootSceneNode* CColladaDatabase::constructNode(video::IVideoDriver* driver,
                                                const char* fileName, const char* id,
                                                CColladaFactory* factory)
{
    CResFileManager* cache = CResFileManager::Inst;
    CResFile* file = cache ? cache->load(fileName, false, nullptr) : nullptr;
    // The callback picks the member overload by id, which wraps the node in its own root. An id
    // that isn't found therefore ends in null.
    return onTemporaryDatabase(file, factory, [&](const CColladaDatabase& db) {
        return db.constructNode(driver, id);
    });
}

CRootSceneNode* CColladaDatabase::constructNode(video::IVideoDriver* driver, io::IReadFile* file,
                                                const char* id, CColladaFactory* factory)
{
    return constructNode(driver, file, id, false, factory);
}

CRootSceneNode* CColladaDatabase::constructNode(video::IVideoDriver* driver, io::IReadFile* file,
                                                const char* id, bool inPlace,
                                                CColladaFactory* factory)
{
    CResFileManager* cache = CResFileManager::Inst;
    CResFile* entry = cache && file ? cache->load(file, false, nullptr, inPlace) : nullptr;
    return onTemporaryDatabase(entry, factory, [&](const CColladaDatabase& db) {
        return db.constructNode(driver, id);
    });
}

scene::ISceneNodeAnimator* CColladaDatabase::constructAnimator(const char* name,
                                                              CColladaFactory* factory)
{
    CResFileManager* cache = CResFileManager::Inst;
    // Unlike the scene and node loaders by name, this one tests the name first, so a null name
    // gives a null animator without asking the cache.
    CResFile* file = cache && name ? cache->load(name, false, nullptr) : nullptr;
    return onTemporaryDatabase(file, factory,
                               [](const CColladaDatabase& db) { return db.constructAnimator(); });
}

scene::ISceneNodeAnimator* CColladaDatabase::constructAnimator(io::IReadFile* file,
                                                              CColladaFactory* factory)
{
    return constructAnimator(file, false, factory);
}

scene::ISceneNodeAnimator* CColladaDatabase::constructAnimator(io::IReadFile* file, bool inPlace,
                                                              CColladaFactory* factory)
{
    CResFileManager* cache = CResFileManager::Inst;
    CResFile* entry = cache && file ? cache->load(file, false, nullptr, inPlace) : nullptr;
    return onTemporaryDatabase(entry, factory,
                               [](const CColladaDatabase& db) { return db.constructAnimator(); });
}

// --- Meshes --------------------------------------------------------------------------------

intrusive_ptr<IMesh> CColladaDatabase::constructGeometry(video::IVideoDriver* driver,
                                                         const SGeometry* geometry) const
{
    // Only geometry records of type 0 are built; any other type gives an empty pointer without
    // reaching the factory.
    if (!geometry || geometry->type != 0 || !m_factory)
        return intrusive_ptr<IMesh>();
    return m_factory->createGeometry(*this, driver, geometry);
}

intrusive_ptr<IMesh> CColladaDatabase::constructGeometry(video::IVideoDriver* driver,
                                                         const char* fileName,
                                                         const char* geometryName) const
{
    CResFileManager* cache = CResFileManager::Inst;
    // The lookup starts from this database's own file, so a database without one can't follow
    // external references. A null file covers both a missing cache and a failed lookup, which is
    // why the cache is used unchecked further down.
    CResFile* file = cache && m_file ? cache->get(m_file, fileName, true) : nullptr;
    if (!file) {
        os::Printer::log("File not found", fileName ? fileName : "", ELL_ERROR);
        return intrusive_ptr<IMesh>();
    }
    CScopedFlag keep(cache->m_autoUnload, false);
    // The external file is read with this database's factory, not the default one, so a derived
    // factory makes the meshes of referenced files as well.
    CColladaDatabase db(file, m_factory);
    const SGeometry* geometry = db.getGeometry(geometryName);
    if (!geometry) {
        const std::string what = std::string(fileName) + " " + (geometryName ? geometryName : "");
        os::Printer::log("Geometry not found", what.c_str(), ELL_ERROR);
        return intrusive_ptr<IMesh>();
    }
    return db.constructGeometry(driver, geometry);
}

namespace {

// The material record of an instance material: from its external file by name, else this
// file's material at its index. `holder` keeps an external file loaded.
const SMaterial* instanceMaterialRecord(const CColladaDatabase& db, const SInstanceMaterial& im,
                                        CColladaDatabase& holder)
{
    const res::File& f = db.getFile();
    const char* external = f.str(im.externalFile);
    // An empty file name means the same as none. In that case the reference string isn't read at
    // all and the index alone decides.
    if (external && external[0])
        return db.getMaterial(external, stripHash(f.str(im.reference)), holder);
    return db.getMaterial(int(im.materialIndex));
}

} // namespace

intrusive_ptr<IMesh> CColladaDatabase::constructGeometry(video::IVideoDriver* driver,
                                                         const SInstanceGeometry* instance,
                                                         CRootSceneNode* root) const
{
    if (!instance || !m_file || !m_factory)
        return intrusive_ptr<IMesh>();
    const res::File& f = getFile();
    const char* external = f.str(instance->externalFile);
    const char* ref = stripHash(f.str(instance->reference));
    // The mesh comes from the file the instance names, but the material bindings below are read
    // from this file, since the instance record lives here.
    intrusive_ptr<IMesh> mesh = external && external[0]
                                    ? constructGeometry(driver, external, ref)
                                    : constructGeometry(driver, getGeometry(ref));
    if (!mesh)
        return mesh;
    for (s32 k = 0, n = f.count(instance->materials); k < n; ++k) {
        const SInstanceMaterial* im = f.at(instance->materials, k);
        // A fresh holder for each binding keeps an external file loaded until that binding's
        // material has been built and set. Ending it before the build would leave the record
        // pointing into a file that may be gone.
        CColladaDatabase holder;
        const SMaterial* record = instanceMaterialRecord(*this, *im, holder);
        intrusive_ptr<video::CMaterial> material =
            root ? root->getMaterial(record, driver) : constructMaterial(driver, record, root);
        // The map is made from both the mesh and the material, so it has to come after the
        // material. The binding's position is also the mesh slot: the third binding sets slot 2.
        intrusive_ptr<video::CMaterialVertexAttributeMap> map =
            m_factory->createMaterialVertexAttributeMap(*this, im, mesh.get(), material, u32(k),
                                                        false);
        mesh->setMaterial(u32(k), material, map);
    }
    return mesh;
}

intrusive_ptr<IMesh> CColladaDatabase::constructController(video::IVideoDriver* driver,
                                                           const SController* controller,
                                                           CRootSceneNode* root) const
{
    if (!controller)
        return intrusive_ptr<IMesh>();
    // Type 0 is a skin and type 1 a morph; any other value gives an empty pointer, which callers
    // treat as nothing to draw.
    if (controller->type == 0)
        return constructSkin(driver, controller, root);
    if (controller->type == 1)
        return constructMorph(driver, controller, root);
    return intrusive_ptr<IMesh>();
}

// Binds materials in two passes with the mesh's init between them: first the materials without
// maps, then init, then the attribute maps. Plain geometry needs no init and does it in one pass.
intrusive_ptr<IMesh> CColladaDatabase::constructController(video::IVideoDriver* driver,
                                                           const SInstanceController* instance,
                                                           CRootSceneNode* root,
                                                           bool perDraw) const
{
    if (!instance || !m_file || !m_factory)
        return intrusive_ptr<IMesh>();
    const res::File& f = getFile();
    intrusive_ptr<IMesh> mesh = constructController(
        driver, getController(stripHash(f.str(instance->reference))), root);
    if (!mesh)
        return mesh;
    const s32 n = f.count(instance->materials);
    for (s32 k = 0; k < n; ++k) {
        CColladaDatabase holder;
        const SMaterial* record = instanceMaterialRecord(*this, *f.at(instance->materials, k), holder);
        intrusive_ptr<video::CMaterial> material =
            root ? root->getMaterial(record, driver) : constructMaterial(driver, record, root);
        mesh->setMaterial(u32(k), material, nullptr);
    }
    // Init runs with the materials already in their slots, and the maps below are made from the
    // initialised mesh. Merging the two loops would break one order or the other.
    mesh->init(driver, perDraw);
    for (s32 k = 0; k < n; ++k) {
        // Read back from the mesh and not kept from the first loop, so the map is made for the
        // material the slot holds after init. Setting it again with the map replaces the null map
        // of the first pass.
        intrusive_ptr<video::CMaterial> material = mesh->getMaterial(u32(k));
        mesh->setMaterial(u32(k), material,
                          m_factory->createMaterialVertexAttributeMap(
                              *this, f.at(instance->materials, k), mesh.get(), material, u32(k),
                              false));
    }
    return mesh;
}

intrusive_ptr<IMesh> CColladaDatabase::constructSkin(video::IVideoDriver* driver,
                                                     const SController* controller,
                                                     CRootSceneNode* root) const
{
    if (!m_factory)
        return intrusive_ptr<IMesh>();
    intrusive_ptr<IMesh> mesh = m_factory->createSkin(*this, driver, controller, root);
    // The type test is what makes the static cast valid. Without a root the mesh is still
    // returned, but no root knows of it, and the caller has to deal with the skin itself.
    if (mesh && root && (mesh->getType() == 2 || mesh->getType() == 3))
        root->attachSkin(static_cast<ISkinnedMesh*>(mesh.get()));
    return mesh;
}

intrusive_ptr<IMesh> CColladaDatabase::constructMorph(video::IVideoDriver* driver,
                                                      const SController* controller,
                                                      CRootSceneNode* root) const
{
    if (!m_factory)
        return intrusive_ptr<IMesh>();
    intrusive_ptr<IMesh> mesh = m_factory->createMorph(*this, driver, controller, root);
    // Registration with the root is optional, as for skins: a null root gives a usable return
    // value that simply isn't registered.
    if (mesh && root)
        root->addMorphingMesh(mesh.get());
    return mesh;
}

intrusive_ptr<IMesh> CColladaDatabase::constructModularSkin(const SInstanceModularSkin* instance,
                                                            CRootSceneNode* root) const
{
    if (!instance || !m_factory)
        return intrusive_ptr<IMesh>();
    return m_factory->createModularSkin(*this, instance, root);
}

// --- Particle systems and forces ----------------------------------------------------------

scene::ISceneNode* CColladaDatabase::constructEmitter(const SEmitter* emitter,
                                                      video::IVideoDriver* driver,
                                                      const res::vector<String>* names,
                                                      CRootSceneNode* root) const
{
    // The names come from the instance's list of force nodes when a scene is built, and are passed
    // on to the factory unread. The caller may also supply its own list.
    if (!emitter || !m_factory)
        return nullptr;
    return m_factory->createParticleSystem(*this, driver, emitter, names, root);
}

scene::ISceneNode* CColladaDatabase::constructVNPSEmitter(const SVNPSEmitter* emitter,
                                                          video::IVideoDriver* driver,
                                                          const res::vector<String>* names,
                                                          CRootSceneNode* root) const
{
    if (!emitter || !m_factory)
        return nullptr;
    return m_factory->createVantryNewParticleSystem(*this, driver, emitter, names, root);
}

namespace {

// The instance's materials, each this file's material at its index, built through the root.
void addInstanceMaterials(const CColladaDatabase& db, const SInstanceEmitter& instance,
                          video::IVideoDriver* driver, CRootSceneNode* root,
                          scene::ISceneNode* node)
{
    IParticleSystemSceneNode* particles = dynamic_cast<IParticleSystemSceneNode*>(node);
    // Without a root no materials are added, because they are made by the root here. Geometry
    // instances differ: they fall back to constructMaterial.
    if (!particles || !root)
        return;
    const res::File& f = db.getFile();
    for (s32 k = 0, n = f.count(instance.materials); k < n; ++k) {
        const SMaterial* record = db.getMaterial(int(f.at(instance.materials, k)->materialIndex));
        // A material that can't be built is left out and no gap is kept for it, so the particle
        // system may receive fewer materials than the instance lists.
        if (intrusive_ptr<video::CMaterial> material = root->addMaterial(record, driver))
            particles->addMaterial(material);
    }
}

} // namespace

scene::ISceneNode* CColladaDatabase::constructEmitter(const SInstanceEmitter* instance,
                                                      video::IVideoDriver* driver,
                                                      CRootSceneNode* root) const
{
    // Only the file is tested here, as it is needed to read the reference; the factory is tested
    // in the overload that takes the record.
    if (!instance || !m_file)
        return nullptr;
    const res::File& f = getFile();
    scene::ISceneNode* node = constructEmitter(getEmitter(stripHash(f.str(instance->reference))),
                                               driver, &instance->forceNodes, root);
    if (node)
        addInstanceMaterials(*this, *instance, driver, root, node);
    return node;
}

scene::ISceneNode* CColladaDatabase::constructVNPSEmitter(const SInstanceEmitter* instance,
                                                          video::IVideoDriver* driver,
                                                          CRootSceneNode* root) const
{
    if (!instance || !m_file)
        return nullptr;
    const res::File& f = getFile();
    scene::ISceneNode* node = constructVNPSEmitter(
        getVNPSEmitter(stripHash(f.str(instance->reference))), driver, &instance->forceNodes,
        root);
    // Materials are added after the node exists and before constructNodeBody calls init on it, in
    // the same order as for the other emitter kind.
    if (node)
        addInstanceMaterials(*this, *instance, driver, root, node);
    return node;
}

scene::ISceneNode* CColladaDatabase::constructForce(const SForce* force,
                                                    CRootSceneNode* root) const
{
    (void)root;
    if (!force || !m_factory)
        return nullptr;
    // The second word of the record selects the kind of force: 0 gravity, 1 wind, 2 deflector. Any
    // other value makes no node, and the walk goes on without it.
    switch (force->words[1]) {
    case 0:
        return m_factory->createParticleSystemGravityForce(*this, force);
    case 1:
        return m_factory->createParticleSystemWindForce(*this, force);
    case 2:
        return m_factory->createParticleSystemDeflectorForce(*this, force);
    default:
        return nullptr;
    }
}

scene::ISceneNode* CColladaDatabase::constructCoronas(const SCoronas* coronas,
                                                     video::IVideoDriver* driver,
                                                     CRootSceneNode* root) const
{
    if (!coronas || !m_factory)
        return nullptr;
    return m_factory->createCoronas(*this, driver, coronas, root);
}

scene::ISceneNode* CColladaDatabase::constructCoronas(const char* name,
                                                     video::IVideoDriver* driver,
                                                     CRootSceneNode* root) const
{
    return constructCoronas(getCoronas(name), driver, root);
}

scene::ISceneNode* CColladaDatabase::constructCoronas(const SInstanceCoronas* instance,
                                                     video::IVideoDriver* driver,
                                                     CRootSceneNode* root) const
{
    if (!instance || !m_file)
        return nullptr;
    const res::File& f = getFile();
    scene::ISceneNode* node =
        constructCoronas(getCoronas(stripHash(f.str(instance->reference))), driver, root);
    // Called without a null check on purpose of its own cast, which turns a null node away. The
    // factory may already have given the node a material; the bindings then replace it.
    bindCoronasMaterials(*this, driver, instance, node, root);
    return node;
}

// --- Materials, effects, images ------------------------------------------------------------

// Texture names inside the records were resolved against the model's folder when the file was
// loaded, so the build needs no change of the file system's search list.
intrusive_ptr<video::CMaterial> CColladaDatabase::constructMaterial(video::IVideoDriver* driver,
                                                                   const SMaterial* material,
                                                                   CRootSceneNode* root) const
{
    if (!material || !m_factory)
        return intrusive_ptr<video::CMaterial>();
    // A record of another model file (an instance material of an external file) is read
    // through a database of that file: its slots are offsets of its own image.
    const res::File* owner = res::File::owning(material);
    // The test applies only if the record's image is known and differs from this file's. The
    // nested call then finds its own file as the owner and goes on to the factory, so the detour
    // is taken once.
    if (m_file && owner && owner != &getFile()) {
        CResFileManager* cache = CResFileManager::Inst;
        CResFile* other = cache ? cache->getByImage(owner) : nullptr;
        // If the owning file is no longer in the cache, its record can't be read correctly, and an
        // empty pointer is returned in place of reading its slots against the wrong image.
        if (!other)
            return intrusive_ptr<video::CMaterial>();
        // Factory and root stay the same, so the material is made just as a local one would be.
        // The temporary database lives until the call has returned.
        return CColladaDatabase(other, m_factory).constructMaterial(driver, material, root);
    }
    return m_factory->createMaterial(*this, driver, material, root);
}

intrusive_ptr<video::CMaterialRenderer>
CColladaDatabase::constructEffect(video::IVideoDriver* driver, const SEffect* effect,
                                  CRootSceneNode* root) const
{
    // A null effect is not turned away here, unlike the records of the other construct methods. It
    // reaches the factory with an empty id, and the factory decides what to return for it.
    if (!m_factory)
        return intrusive_ptr<video::CMaterialRenderer>();
    const char* id = effect && m_file ? getFile().str(effect->id) : nullptr;
    return m_factory->createMaterialRenderer(*this, driver, effect, id ? id : "",
                                             m_file ? m_file->getName() : nullptr, root);
}

intrusive_ptr<video::CMaterialRenderer>
CColladaDatabase::constructEffect(video::IVideoDriver* driver, const char* name,
                                  CRootSceneNode* root) const
{
    return constructEffect(driver, getEffect(name), root);
}

intrusive_ptr<CImage> CColladaDatabase::constructImage(const SImage* image,
                                                       CRootSceneNode*) const
{
    if (!image || !m_file)
        return intrusive_ptr<CImage>();
    // The position in the image library is also the position in the file's texture list, so the
    // order of both must stay the same.
    const int index = indexOf(getRoot()->images, image);
    intrusive_ptr<video::ITexture> texture;
    // An image that isn't in the library, or lies beyond the texture list, still gets its CImage,
    // but with a null texture: with three textures loaded, index 2 finds one and index 3 does not.
    if (index >= 0 && size_t(index) < m_file->Textures.size())
        texture = m_file->Textures[size_t(index)];
    return intrusive_ptr<CImage>(new CImage(*this, image, texture));
}

intrusive_ptr<CImage> CColladaDatabase::constructImage(const char* name,
                                                       CRootSceneNode* root) const
{
    return constructImage(getImage(name), root);
}

// --- Cameras, lights, animator -------------------------------------------------------------

scene::ISceneNode* CColladaDatabase::constructCamera(const SCamera* camera,
                                                     CRootSceneNode* root) const
{
    if (!camera || !m_factory)
        return nullptr;
    scene::ISceneNode* node = m_factory->createCameraNode(*this, camera);
    // Only a model camera has a record whose target the root can resolve.
    CCameraSceneNode* model = dynamic_cast<CCameraSceneNode*>(node);
    // Registering here, during the walk, is what lets the resolve step at the end of
    // constructScene reach the camera. A camera of another class is returned and attached but not
    // registered.
    if (model && root)
        root->addCamera(model);
    return node;
}

scene::ISceneNode* CColladaDatabase::constructLight(const SLight* light,
                                                    CRootSceneNode* root) const
{
    if (!light || !m_factory)
        return nullptr;
    scene::ISceneNode* node = m_factory->createLight(*this, light);
    // As with cameras, the cast also covers a null node from the factory, which is returned as it
    // is.
    CLightSceneNode* model = dynamic_cast<CLightSceneNode*>(node);
    if (model && root)
        root->addLight(model);
    return node;
}

scene::ISceneNodeAnimator* CColladaDatabase::constructAnimator() const
{
    const SCollada* r = getRoot();
    if (!r || !m_factory)
        return nullptr;
    const res::File& f = getFile();
    bool imageAnimations = false;
    // Stops at the first image of kind 1, since one is enough to need an animator even when the
    // file has no animations.
    for (s32 i = 0, n = f.count(r->images); i < n && !imageAnimations; ++i)
        imageAnimations = f.at(r->images, i)->kind == 1;
    const SAnimationEvents* events = f.get(r->events);
    // With no animations, no such image and no events there is nothing to play. Any one of the
    // three is enough, so a file holding only events still gets an animator.
    if (f.count(r->animations) == 0 && !imageAnimations && !events)
        return nullptr;
    // The factory only makes the animator; the file's tracks and events are given to it here,
    // so an animator that a derived factory makes plays the file as the default one does.
    scene::ISceneNodeAnimator* made = m_factory->createAnimator(*this, getAnimationClipLibrary());
    // If the factory returned null, both this cast and the next give null, and the method returns
    // null without touching tracks or events.
    if (CSceneNodeAnimator* animator = dynamic_cast<CSceneNodeAnimator*>(made)) {
        const std::vector<IAnimationTrackEx*>& tracks = m_file->Tracks;
        // Runs until the lookup returns null, and matches animations to tracks by index. With
        // three animations and the tracks {A, null}, only the first is added: the second has no
        // track and the third lies beyond the list.
        for (s32 i = 0; const SAnimation* animation = getAnimation(i); ++i)
            if (size_t(i) < tracks.size() && tracks[size_t(i)])
                animator->addAnimationTrack(animation);
    }
    // The events manager takes the animator's callback as it stands (setEventsManager).
    if (collada::ISceneNodeAnimator* animator = dynamic_cast<collada::ISceneNodeAnimator*>(made)) {
        CEventsManager* manager = events ? new CEventsManager(*this, events) : nullptr;
        // Also called with null when the file has no events. The manager is dropped afterwards,
        // once the animator has had the chance to take its own reference.
        animator->setEventsManager(manager);
        if (manager)
            manager->drop();
    }
    return made;
}

// --- By library index and by record id --------------------------------------------------

intrusive_ptr<IMesh> CColladaDatabase::constructGeometry(video::IVideoDriver* driver,
                                                         int index) const
{
    // The overloads by index and by name from here on only look the record up. The overload that
    // takes the record holds the null checks, so a failed lookup ends there as an empty result.
    return constructGeometry(driver, getGeometry(index));
}

intrusive_ptr<IMesh> CColladaDatabase::constructGeometry(video::IVideoDriver* driver,
                                                         const char* name) const
{
    // The name goes to the lookup as given. The leading '#' is stripped only on the roads that
    // read a reference from an instance record, so callers pass the bare id.
    return constructGeometry(driver, getGeometry(name));
}

intrusive_ptr<IMesh> CColladaDatabase::constructController(video::IVideoDriver* driver, int index,
                                                           CRootSceneNode* root) const
{
    return constructController(driver, getController(index), root);
}

intrusive_ptr<IMesh> CColladaDatabase::constructController(video::IVideoDriver* driver,
                                                           const char* name,
                                                           CRootSceneNode* root) const
{
    return constructController(driver, getController(name), root);
}

intrusive_ptr<video::CMaterial> CColladaDatabase::constructMaterial(video::IVideoDriver* driver,
                                                                   int index,
                                                                   CRootSceneNode* root) const
{
    return constructMaterial(driver, getMaterial(index), root);
}

intrusive_ptr<video::CMaterial> CColladaDatabase::constructMaterial(video::IVideoDriver* driver,
                                                                   const char* name,
                                                                   CRootSceneNode* root) const
{
    return constructMaterial(driver, getMaterial(name), root);
}

intrusive_ptr<video::CMaterialRenderer>
CColladaDatabase::constructEffect(video::IVideoDriver* driver, int index, CRootSceneNode* root) const
{
    // An index without a record isn't stopped on this road: the null effect goes on to the factory
    // with an empty id.
    return constructEffect(driver, getEffect(index), root);
}

intrusive_ptr<CImage> CColladaDatabase::constructImage(int index, CRootSceneNode* root) const
{
    return constructImage(getImage(index), root);
}

scene::ISceneNode* CColladaDatabase::constructCamera(int index, CRootSceneNode* root) const
{
    return constructCamera(getCamera(index), root);
}

scene::ISceneNode* CColladaDatabase::constructCamera(const char* name, CRootSceneNode* root) const
{
    return constructCamera(getCamera(name), root);
}

scene::ISceneNode* CColladaDatabase::constructCamera(const SInstanceCamera*, CRootSceneNode*) const
{
    return nullptr;
}

scene::ISceneNode* CColladaDatabase::constructLight(int index, CRootSceneNode* root) const
{
    return constructLight(getLight(index), root);
}

scene::ISceneNode* CColladaDatabase::constructLight(const char* name, CRootSceneNode* root) const
{
    return constructLight(getLight(name), root);
}

scene::ISceneNode* CColladaDatabase::constructEmitter(int index, video::IVideoDriver* driver,
                                                      const res::vector<String>* names,
                                                      CRootSceneNode* root) const
{
    // The names list and the root are passed on untouched. No instance record is involved, so the
    // materials an instance would add are missing, and the caller has to supply them and call
    // init.
    return constructEmitter(getEmitter(index), driver, names, root);
}

scene::ISceneNode* CColladaDatabase::constructEmitter(const char* name,
                                                      video::IVideoDriver* driver,
                                                      const res::vector<String>* names,
                                                      CRootSceneNode* root) const
{
    return constructEmitter(getEmitter(name), driver, names, root);
}

scene::ISceneNode* CColladaDatabase::constructVNPSEmitter(int index, video::IVideoDriver* driver,
                                                          const res::vector<String>* names,
                                                          CRootSceneNode* root) const
{
    return constructVNPSEmitter(getVNPSEmitter(index), driver, names, root);
}

scene::ISceneNode* CColladaDatabase::constructVNPSEmitter(const char* name,
                                                          video::IVideoDriver* driver,
                                                          const res::vector<String>* names,
                                                          CRootSceneNode* root) const
{
    return constructVNPSEmitter(getVNPSEmitter(name), driver, names, root);
}

scene::ISceneNode* CColladaDatabase::constructForce(int index, CRootSceneNode* root) const
{
    // The kind of force isn't known to the caller: it is read from the record found, so the same
    // index can give a gravity, wind or deflector node depending on the file.
    return constructForce(getForce(index), root);
}

scene::ISceneNode* CColladaDatabase::constructForce(const char* name, CRootSceneNode* root) const
{
    return constructForce(getForce(name), root);
}

scene::ISceneNode* CColladaDatabase::constructForce(const SInstanceForce* instance,
                                                    CRootSceneNode* root) const
{
    if (!instance || !m_file)
        return nullptr;
    // The file must be there before the reference can be read, which is why it is tested above;
    // the factory is tested in the overload that takes the record.
    return constructForce(getForce(stripHash(getFile().str(instance->reference))), root);
}

} // namespace collada
} // namespace vantry
