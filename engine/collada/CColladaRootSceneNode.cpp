/*
 * Keeps what a model's scene gathers while its tree is built, then ties it together and animates
 * it each frame. Nodes and meshes register themselves in creation order; onPostLoad then attaches
 * skins, camera targets and particle systems, and sets the flag that makes later skins attach at
 * once. Light parameters wait in a separate queue that resolveURLs empties, which onPostLoad does
 * not call. Materials and images are built through the database on first request and then shared
 * from lists held here. Per frame, onAnimate either animates at once or just stores the time for
 * onRegisterSceneNode to use.
 */
#include "engine/collada/CColladaRootSceneNode.h"

#include "engine/ps/collada/IParticleSystemSceneNode.h"

#include "engine/collada/CColladaCameraSceneNode.h"
#include "engine/collada/CColladaFactory.h"
#include "engine/collada/CColladaImage.h"
#include "engine/collada/CColladaLightSceneNode.h"
#include "engine/collada/CColladaModularSkinnedMesh.h"
#include "engine/collada/IColladaSkinnedMesh.h"
#include "engine/core/os.h"
#include "engine/io/IAttributes.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CMaterialRenderer.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace vantry {
namespace collada {

namespace {

// Removes one entry per call and keeps the order of the rest, so an item registered twice needs
// two removals. An item that is not in the list is ignored, which lets callers deregister without
// checking first.
template <class T>
void eraseFirst(std::vector<T*>& list, const T* item)
{
    auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end())
        list.erase(it);
}

// Null matches nothing, not even another null, so a node without an id is never found by a lookup
// that was given no name.
bool same(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

} // namespace

CRootSceneNode::CRootSceneNode(const CColladaDatabase& db) : CSceneNode(db, nullptr)
{
    // Culling mode 0 is also what onRegisterSceneNode tests for: with it, and with AnimationMode
    // other than 1, this class makes its own visibility test before animating.
    setAutomaticCulling(scene::E_CULLING_TYPE(0));
}

CRootSceneNode::~CRootSceneNode()
{
    for (CModularSkinnedMesh* mesh : ModularMeshes)
        mesh->forgetRoot();
    ModularMeshes.clear();
    // A camera aimed at one of its own ancestors (or at this root) would keep that node alive
    // through the camera it holds as a child: the targets go first.
    for (CCameraSceneNode* camera : CameraList)
        camera->setTargetNode(nullptr);
    // The tree is taken down while the camera and light lists still hold their references, so the
    // pointers in both lists remain valid until the drop() loops below release them.
    removeAll();
    URLsToResolve.clear();
    IFLAnimations.clear();
    for (CLightSceneNode* light : LightList)
        light->drop();
    LightList.clear();
    Images.clear();
    Materials.clear();
    for (CCameraSceneNode* camera : CameraList)
        camera->drop();
    CameraList.clear();
    // Meshes still registered forget this root, so none reaches it after it is gone.
    for (IMesh* mesh : MorphingMeshes)
        mesh->detachRoot(this);
    MorphingMeshes.clear();
    for (ISkinnedMesh* skin : SkinsToAttach)
        skin->detachRoot(this);
    SkinsToAttach.clear();
    ParticleSystems.clear();
}

const char* CRootSceneNode::getUID() const
{
    const CResFile* file = Database.getResFile();
    return file ? file->getName() : nullptr;
}

void CRootSceneNode::serializeAttributes(io::IAttributes* out,
                                         io::SAttributeReadWriteOptions* options) const
{
    CSceneNode::serializeAttributes(out, options);
    if (out) {
        const char* source = getUID();
        // A root without a file writes an empty string, so the attribute is present either way.
        // Reading back ignores it: deserializeAttributes handles the base attributes only.
        out->addString("Source", source ? source : "", true);
    }
}

void CRootSceneNode::deserializeAttributes(io::IAttributes* in,
                                           io::SAttributeReadWriteOptions* options)
{
    CSceneNode::deserializeAttributes(in, options);
}

// --- Registration --------------------------------------------------------------------------
// The camera, light and particle-system lists hold a reference on each node (dropped in the
// destructor): a game that takes a camera or a light out of the tree while the model lives
// would otherwise leave the list pointing at a freed node.

void CRootSceneNode::addCamera(CCameraSceneNode* camera)
{
    if (!camera)
        return;
    camera->grab();
    CameraList.push_back(camera);
}

void CRootSceneNode::addLight(CLightSceneNode* light)
{
    if (!light)
        return;
    light->grab();
    LightList.push_back(light);
}

void CRootSceneNode::addMorphingMesh(IMesh* mesh)
{
    if (mesh)
        MorphingMeshes.push_back(mesh);
}

void CRootSceneNode::removeMorphingMesh(IMesh* mesh) { eraseFirst(MorphingMeshes, mesh); }

// The list holds a reference: a particle node removed from the scene and dropped would
// otherwise stay in it as a dangling pointer that lookups and the post-load attach read. A
// removed node therefore lives until its root goes.
void CRootSceneNode::addParticleSystem(scene::ISceneNode* node)
{
    if (node)
        ParticleSystems.push_back(intrusive_ptr<scene::ISceneNode>(node));
}

void CRootSceneNode::attachSkin(ISkinnedMesh* skin)
{
    if (!skin)
        return;
    // The flag is set near the end of onPostLoad, once the tree's joints can be found; before that
    // a skin has to wait in the queue.
    if (PostLoaded)
        skin->attach(this);
    else
        SkinsToAttach.push_back(skin);
}

void CRootSceneNode::detachSkin(ISkinnedMesh* skin) { eraseFirst(SkinsToAttach, skin); }

void CRootSceneNode::addModularMesh(CModularSkinnedMesh* mesh)
{
    if (mesh)
        ModularMeshes.push_back(mesh);
}

void CRootSceneNode::removeModularMesh(CModularSkinnedMesh* mesh) { eraseFirst(ModularMeshes, mesh); }

// --- Lookups -------------------------------------------------------------------------------

CLightSceneNode* CRootSceneNode::getLight(const char* name) const
{
    for (CLightSceneNode* light : LightList)
        if (same(light->getUID(), name))
            return light;
    return nullptr;
}

scene::ISceneNode* CRootSceneNode::getParticleSystem(const char* name) const
{
    // strcasecmp must not be given a null, so a missing name ends here. Unlike the light and mesh
    // lookups, this one ignores case: "Smoke" finds a node called "smoke".
    if (!name)
        return nullptr;
    for (const intrusive_ptr<scene::ISceneNode>& node : ParticleSystems)
        if (::strcasecmp(node->getUID(), name) == 0)
            return node.get();
    return nullptr;
}

IMesh* CRootSceneNode::getMorphingMesh(const char* name) const
{
    for (IMesh* mesh : MorphingMeshes)
        if (same(mesh->getObjectId(), name))
            return mesh;
    return nullptr;
}

// --- Materials -----------------------------------------------------------------------------

intrusive_ptr<video::CMaterial> CRootSceneNode::hasMaterial(const char* id) const
{
    // Entries are tried in creation order, so when two records carry the same id text the material
    // made first wins.
    for (const auto& entry : Materials) {
        // A record of another (external) file is compared through its own text; a record of a
        // file no longer loaded is not read at all (its material's name is the record's id).
        const res::File* f = res::File::owning(entry.first);
        const char* recordId = f ? f->str(entry.first->id) : nullptr;
        if (!recordId && entry.second)
            recordId = entry.second->getName().c_str();
        if (same(recordId, id))
            return entry.second;
    }
    return intrusive_ptr<video::CMaterial>();
}

intrusive_ptr<video::CMaterial> CRootSceneNode::addMaterial(const SMaterial* material,
                                                            video::IVideoDriver* driver)
{
    // No look at the held materials happens here: calling this twice for one record stores two
    // entries, and lookups return the first. Go through getMaterial to keep one material per
    // record. A failed construction is not stored, so a later request tries again.
    intrusive_ptr<video::CMaterial> made = Database.constructMaterial(driver, material, this);
    if (made)
        Materials.emplace_back(material, made);
    return made;
}

intrusive_ptr<video::CMaterial> CRootSceneNode::addMaterial(const char* name,
                                                            video::IVideoDriver* driver)
{
    // The record found is cast to SMaterial without a further check, so this mask must not be
    // widened to other kinds of record.
    u32 kinds = 16;
    const void* record = Database.find(name, kinds);
    if (!record)
        return intrusive_ptr<video::CMaterial>();
    return addMaterial(static_cast<const SMaterial*>(record), driver);
}

intrusive_ptr<video::CMaterial> CRootSceneNode::getMaterial(const char* name,
                                                            video::IVideoDriver* driver)
{
    intrusive_ptr<video::CMaterial> held = hasMaterial(name);
    if (held || !driver)
        return held;
    return addMaterial(name, driver);
}

intrusive_ptr<video::CMaterial> CRootSceneNode::getMaterial(const SMaterial* material,
                                                            video::IVideoDriver* driver)
{
    // Looks for the record's address first and its id text second. A record from another file
    // therefore shares a held material with the same id: if "skin" of one file is held, asking for
    // "skin" of a second file returns the first one's material.
    if (!material)
        return intrusive_ptr<video::CMaterial>();
    // The same record is the same material, whichever file it comes from.
    for (const auto& entry : Materials)
        if (entry.first == material)
            return entry.second;
    const res::File* f = res::File::owning(material);
    // A record that no loaded file owns has no readable id, so the text lookup is skipped and the
    // request goes straight to construction, given a driver.
    const char* id = f ? f->str(material->id) : nullptr;
    intrusive_ptr<video::CMaterial> held = id ? hasMaterial(id) : nullptr;
    if (held || !driver)
        return held;
    return addMaterial(material, driver);
}

intrusive_ptr<video::CMaterial> CRootSceneNode::getMaterial(unsigned int index) const
{
    if (index >= Materials.size())
        return intrusive_ptr<video::CMaterial>();
    return Materials[index].second;
}

// --- Images --------------------------------------------------------------------------------

intrusive_ptr<video::ITexture> CRootSceneNode::getImage(const char* name)
{
    if (!name)
        return intrusive_ptr<video::ITexture>();
    // Matching uses the texture's own name, case-sensitively.
    for (const intrusive_ptr<video::ITexture>& texture : Images)
        if (texture && same(texture->getName().c_str(), name))
            return texture;
    intrusive_ptr<CImage> image = Database.constructImage(name, this);
    if (!image || !image->getTexture())
        return intrusive_ptr<video::ITexture>();
    // Only successful loads reach the list, so a name that failed is tried again on the next call.
    // The list keeps the texture itself, not the CImage around it.
    Images.push_back(image->getTexture());
    return image->getTexture();
}

// --- Light URLs ----------------------------------------------------------------------------

void CRootSceneNode::addURLToResolve(video::CMaterialRenderer* renderer, u16 parameter,
                                     u32 index, const char* url)
{
    // The entry stores the bare url and target pointers and takes no reference, so both must stay
    // alive until resolveURLs has run. The flag records which type the untyped target has to be
    // cast back to.
    URLsToResolve.push_back(SURLEntry{true, url, renderer, parameter, index});
}

void CRootSceneNode::addURLToResolve(video::CMaterial* material, u16 parameter, u32 index,
                                     const char* url)
{
    URLsToResolve.push_back(SURLEntry{false, url, material, parameter, index});
}

void CRootSceneNode::resolveURLs()
{
    for (const SURLEntry& entry : URLsToResolve) {
        if (!entry.url || !entry.target)
            continue;
        // A local reference loses its first character before the lookup: "#sun" asks getLight for
        // "sun". A miss, or a url without '#', goes to the database, which gets the full url.
        scene::ISceneNode* node = entry.url[0] == '#' ? getLight(entry.url + 1) : nullptr;
        if (!node) {
            if (entry.isRenderer)
                node = Database.getExternalLightSceneNode(
                    intrusive_ptr<const video::CMaterialRenderer>(
                        static_cast<video::CMaterialRenderer*>(entry.target)),
                    entry.parameter, entry.index, entry.url);
            else
                node = Database.getExternalLightSceneNode(
                    intrusive_ptr<const video::CMaterial>(
                        static_cast<video::CMaterial*>(entry.target)),
                    entry.parameter, entry.index, entry.url);
        }
        // Only a light node carries a light; the factory's answer is checked, not trusted.
        scene::CLightSceneNode* light =
            node && node->getType() == scene::ESNT_LIGHT ? static_cast<scene::CLightSceneNode*>(node)
                                                         : nullptr;
        // A failed entry is logged and passed over without stopping the others. It is not kept for
        // another attempt, because the whole queue is cleared after the loop.
        if (!light || !light->getLight()) {
            os::Printer::log("failed to resolve light parameter", ELL_ERROR);
            continue;
        }
        if (entry.isRenderer)
            static_cast<video::CMaterialRenderer*>(entry.target)
                ->setParameter(entry.parameter, entry.index, light->getLight());
        else
            static_cast<video::CMaterial*>(entry.target)
                ->setParameter(entry.parameter, entry.index, light->getLight());
    }
    URLsToResolve.clear();
}

// --- Image-list animations -----------------------------------------------------------------

void CRootSceneNode::addIFLAnimation(const SAnimation* animation,
                                     const intrusive_ptr<video::CMaterial>& material,
                                     u16 parameter)
{
    // One animation can drive several materials, or several parameters of one material; each call
    // adds a target.
    IFLAnimations[animation].emplace_back(material, parameter);
}

void CRootSceneNode::setIFLAnimationValue(const SAnimation* animation,
                                          const intrusive_ptr<video::ITexture>& texture)
{
    // An animation with no targets gets an empty list in the map here, and nothing is set.
    for (auto& target : IFLAnimations[animation])
        if (target.first)
            target.first->setParameter(target.second, 0u, texture);
}

// --- Second pass ---------------------------------------------------------------------------

void CRootSceneNode::attachSkin()
{
    // The queue is moved to a local list before the loop, so a skin that registers or deregisters
    // during attach() cannot disturb the iteration. It also means a second call does not attach
    // the same skins again.
    std::vector<ISkinnedMesh*> queued;
    queued.swap(SkinsToAttach);
    for (ISkinnedMesh* skin : queued)
        skin->attach(this);
}

void CRootSceneNode::attachCameras()
{
    for (CCameraSceneNode* camera : CameraList) {
        const SCamera* record = camera->getCameraRecord();
        const char* url = record ? Database.getFile().str(record->target) : nullptr;
        // Cameras without a target keep what they have. For the others the first character of the
        // url is skipped, so "#hero" looks up the node "hero".
        if (!url || !url[0])
            continue;
        camera->setTargetNode(getSceneNodeFromUID(url + 1));
    }
}

void CRootSceneNode::attachParticleSystems()
{
    // The list accepts any scene node, so the cast picks out those that implement the particle
    // interface and passes over the rest.
    for (const intrusive_ptr<scene::ISceneNode>& node : ParticleSystems)
        if (IParticleSystemSceneNode* particles = dynamic_cast<IParticleSystemSceneNode*>(node.get()))
            particles->attach(this);
}

void CRootSceneNode::onPostLoad()
{
    // Call this after the whole tree has been built, since skins and camera targets are looked up
    // across it.
    attachSkin();
    attachCameras();
    attachParticleSystems();
    updateAbsolutePosition(true);
    computeBoundingBox();
    PostLoaded = true;
    setFlag(EF_BOX_OUT_OF_DATE, true);
}

// --- Frame ---------------------------------------------------------------------------------

void CRootSceneNode::onAnimate(u32 timeMs)
{
    // In the other modes only the position is brought up to date here; the animation itself waits
    // for onRegisterSceneNode.
    if (AnimationMode == 1)
        CSceneNode::onAnimate(timeMs);
    else
        updateAbsolutePosition(false);
    // Stored in mode 1 as well, so a switch of AnimationMode between frames finds a current time.
    AnimationTime = timeMs;
}

bool CRootSceneNode::onRegisterSceneNode()
{
    if (AnimationMode == 1)
        return true;
    scene::CSceneManager* manager = getSceneManager();
    // A culled root skips its animation for this frame but still returns true. Time is not held
    // back: if the root is last animated at 100 and next visible at 500, it is given 500 directly.
    // Without a scene manager, or with another culling mode set, the test is skipped and the root
    // animates.
    if (getAutomaticCulling() == 0 && manager &&
        manager->isCulled(getTransformedBoundingBox(), scene::E_CULLING_TYPE(2)))
        return true;
    CSceneNode::onAnimate(AnimationTime);
    return true;
}

} // namespace collada
} // namespace vantry
