// The scene manager's lifecycle, registries, lookups, deletion queue and attributes.
#include "engine/scene/CSceneManager.h"
#include "engine/ps/collada/CParticleSystemSceneNode.h"
#include "engine/ps/collada/CVantryNewParticleSystemSceneNode.h"

#include "engine/gui/ICursorControl.h"
#include "engine/gui/IGUIEnvironment.h"
#include "engine/scene/CDefaultSceneNodeAnimatorFactory.h"
#include "engine/scene/CDefaultSceneNodeFactory.h"
#include "engine/io/CAttributes.h"
#include "engine/io/IFileSystem.h"
#include "engine/scene/ICameraSceneNode.h"
#include "engine/scene/CMeshCache.h"
#include "engine/scene/CSceneCollisionManager.h"
#include "engine/scene/IMeshCache.h"
#include "engine/collada/CColladaBinaryFileLoader.h"
#include "engine/scene/IMeshLoader.h"
#include "engine/scene/IShadowReceiverTarget.h"
#include "engine/scene/IShadowVolumeSceneNode.h"
#include "engine/scene/ISceneNodeAnimatorFactory.h"
#include "engine/scene/ISceneNodeFactory.h"
#include "engine/video/IVideoDriver.h"

#include <strings.h>

namespace vantry {
namespace scene {


// Builds and tears down a scene manager, answers tree searches and defers node removal until it
// can no longer disturb a walk. The constructor sets up the root first, then the services, then
// the built-in loader and factories; the destructor flushes queued removals before releasing
// services and gives up the driver last. Ownership is by hand: a raw pointer taken with grab, or
// received fresh from new or clone, is paid back with one drop. Searches recurse from a start node
// or the root, while the registries are plain vectors whose order decides who is asked first.
u32 CSceneManager::Calls = 0;
u32 CSceneManager::Culled = 0;

CSceneManagerRootNode::CSceneManagerRootNode(CSceneManager* manager) : CEmptySceneNode(-1)
{
    setSceneManager(manager);
}

void CSceneManagerRootNode::serializeAttributes(io::IAttributes* out,
                                                io::SAttributeReadWriteOptions* options) const
{
    // The pointer is null once releaseRoot has detached the tree, so a root kept alive elsewhere
    // then writes nothing.
    if (SceneManager)
        SceneManager->serializeAttributes(out, options);
}

void CSceneManagerRootNode::deserializeAttributes(io::IAttributes* in,
                                                  io::SAttributeReadWriteOptions* options)
{
    if (SceneManager)
        SceneManager->deserializeAttributes(in, options);
}

// Lifecycle ----------------------------------------------------------------------------------

CSceneManager::CSceneManager(video::IVideoDriver* driver,
                             const intrusive_ptr<io::IFileSystem>& fileSystem,
                             gui::ICursorControl* cursorControl, IMeshCache* meshCache,
                             gui::IGUIEnvironment* guiEnvironment)
    : DrawingDriver(driver), Driver(driver), FileSystem(fileSystem),
      GUIEnvironment(guiEnvironment), CursorControl(cursorControl),
      Parameters(new io::CAttributes(nullptr)), SceneElementName(L"vantry_scene"),
      NodeElementName(L"node"), TypeAttributeName(L"type")
{
    // The batch driver that compiling draws into is made now, while the device whose batch
    // sizes it takes is sure to exist: a manager can outlive its device (one made by
    // createNewSceneManager), and its driver then no longer reaches a live device.
    BatchDriver = createBatchDriver(Driver);
    // The driver is tested for null here and below, and createBatchDriver accepts null as well.
    if (Driver)
        Driver->setClearStencil(127);
    // The new root's initial reference passes to the manager, so no drop follows as it does for
    // the loader and factories below.
    adoptRoot(new CSceneManagerRootNode(this));
    if (Driver)
        Driver->grab();
    if (CursorControl)
        CursorControl->grab();
    // Held, so that a manager that outlives its device (one made by createNewSceneManager, for
    // example) still hands out a live environment.
    if (GUIEnvironment)
        GUIEnvironment->grab();
    // A manager made without a cache (the device's) owns one of its own; a given one is shared.
    MeshCache = meshCache;
    // Either branch leaves the manager with exactly one reference, which lets the destructor drop
    // the cache without knowing where it came from.
    if (MeshCache)
        MeshCache->grab();
    else
        MeshCache = new CMeshCache(Driver);
    CollisionManager = new CSceneCollisionManager(this, Driver);
    // Model files: getMesh adds their scene under the root.
    IMeshLoader* modelLoader = new CColladaBinaryFileLoader(this, FileSystem);
    addExternalMeshLoader(modelLoader);
    // Registration took its own reference; dropping the local one leaves the registry as the
    // owner. The two factories below follow the same pattern.
    modelLoader->drop();
    ISceneNodeFactory* nodeFactory = new CDefaultSceneNodeFactory(this, CursorControl, FileSystem);
    registerSceneNodeFactory(nodeFactory);
    nodeFactory->drop();
    ISceneNodeAnimatorFactory* animatorFactory =
        new CDefaultSceneNodeAnimatorFactory(this, CursorControl);
    registerSceneNodeAnimatorFactory(animatorFactory);
    animatorFactory->drop();
    setShadowColor(video::SColor(0, 0, 0, 150));
}

CSceneManager::~CSceneManager()
{
    // Runs first because removing queued nodes works on the tree and may queue more, so the root
    // and the services must still be there.
    clearDeletionList();
    // Goes before the driver's reference is given up, since the batch driver was made over that
    // driver.
    releaseBatchDriver(BatchDriver);
    if (CursorControl)
        CursorControl->drop();
    CursorControl = nullptr;
    if (CollisionManager)
        CollisionManager->drop();
    CollisionManager = nullptr;
    if (GUIEnvironment)
        GUIEnvironment->drop();
    GUIEnvironment = nullptr;
    for (IMeshLoader* loader : MeshLoaders)
        loader->drop();
    MeshLoaders.clear();
    if (ActiveCamera)
        ActiveCamera->drop();
    ActiveCamera = nullptr;
    if (MeshCache)
        MeshCache->drop();
    MeshCache = nullptr;
    for (ISceneNodeFactory* f : NodeFactories)
        f->drop();
    NodeFactories.clear();
    for (ISceneNodeAnimatorFactory* f : AnimatorFactories)
        f->drop();
    AnimatorFactories.clear();
    // The root goes after the active camera's reference, so a camera in the tree is not kept alive
    // by this manager.
    releaseRoot();
    // The model-file particle nodes share a quad and an index buffer per class.
    collada::CParticleSystemSceneNode::deleteSharedBuffer();
    collada::CVantryNewParticleSystemSceneNode::deleteSharedBuffer();
    // Render lists keep material references until here; the lists are empty between frames
    // except for shadow casters left without a target.
    ShadowCasterList.clear();
    SolidList.clear();
    TransparentList.clear();
    ShadowReceiverTargets.clear();
    if (Parameters)
        Parameters->drop();
    Parameters = nullptr;
    // Released after the tree, the render lists and the shared buffers, so whatever they free can
    // still rely on the driver. DrawingDriver is a second pointer to the same object without its
    // own reference, so it is merely cleared.
    if (Driver)
        Driver->drop();
    Driver = nullptr;
    DrawingDriver = nullptr;
}

void CSceneManager::adoptRoot(ISceneNode* root)
{
    // Takes over the caller's reference without a grab; releaseRoot pays it back. A previous root
    // must be released first, or its reference and list link would be left behind.
    Root = root;
    Root->setSceneManager(this);
    TopLevelNodes.push_back(*Root);
}

void CSceneManager::releaseRoot()
{
    if (!Root)
        return;
    // The list links the node object itself, so the root must be unlinked while it is still alive,
    // before the drop below.
    TopLevelNodes.erase(TopLevelNodes.iterator_to(*Root));
    // The tree leaves with its manager pointers cleared, so that a node kept alive elsewhere
    // never reaches a destroyed manager.
    Root->setSceneManager(nullptr);
    Root->drop();
    Root = nullptr;
}

void CSceneManager::clear()
{
    // The root itself stays, with its name, id and place in the top-level list. Nodes waiting in
    // the deletion queue keep the queue's reference.
    Root->removeAll();
    ShadowReceiverTargets.clear();
    ShadowReceiverTargets.shrink_to_fit();
}

CSceneManager* CSceneManager::createNewSceneManager(bool copyContent)
{
    // The new manager takes its own references to the shared services, so either manager can be
    // destroyed first. If cloning yields null, it simply keeps its own empty root.
    CSceneManager* manager =
        new CSceneManager(DrawingDriver, FileSystem, CursorControl, MeshCache, GUIEnvironment);
    if (copyContent) {
        if (ISceneNode* copy = Root->clone()) {
            // The copy replaces the new root in the new manager's top-level list and belongs
            // to the new manager; the old root is unlinked before it is released.
            manager->releaseRoot();
            // Also points the copied subtree at the new manager.
            manager->adoptRoot(copy);
        }
    }
    return manager;
}

bool CSceneManager::postEventFromUser(const SEvent& event)
{
    return ActiveCamera ? ActiveCamera->onEvent(event) : false;
}

void CSceneManager::setShadowColor(video::SColor colour)
{
    for (video::SColor& c : ShadowColor)
        c = colour;
}

// Registries ---------------------------------------------------------------------------------

void CSceneManager::registerSceneNodeFactory(ISceneNodeFactory* factory)
{
    if (!factory)
        return;
    // A factory registered twice is held twice and asked twice; the destructor drops per entry, so
    // the count still balances.
    factory->grab();
    NodeFactories.push_back(factory);
}

void CSceneManager::registerSceneNodeAnimatorFactory(ISceneNodeAnimatorFactory* factory)
{
    if (!factory)
        return;
    factory->grab();
    AnimatorFactories.push_back(factory);
}

ISceneNodeFactory* CSceneManager::getSceneNodeFactory(u32 index) const
{
    // An index past the end gives null, as does a negative value converted to u32.
    return index < NodeFactories.size() ? NodeFactories[index] : nullptr;
}

ISceneNodeAnimatorFactory* CSceneManager::getSceneNodeAnimatorFactory(u32 index) const
{
    return index < AnimatorFactories.size() ? AnimatorFactories[index] : nullptr;
}

ISceneNode* CSceneManager::addSceneNode(const char* typeName, ISceneNode* parent)
{
    if (!parent)
        parent = Root;
    // The test comes before the decrement takes effect in the body, so three factories are visited
    // as 2, 1, 0 and an empty list never wraps around. The built-in factory, registered by the
    // constructor, sits at index 0 and is asked last, so a later one can take over its type names.
    for (size_t i = NodeFactories.size(); i-- > 0;)
        if (ISceneNode* node = NodeFactories[i]->addSceneNode(typeName, parent))
            return node;
    return nullptr;
}

const char* CSceneManager::getSceneNodeTypeName(E_SCENE_NODE_TYPE type) const
{
    for (size_t i = NodeFactories.size(); i-- > 0;)
        if (const char* name = NodeFactories[i]->getCreateableSceneNodeTypeName(type))
            return name;
    return nullptr;
}

const char* CSceneManager::getAnimatorTypeName(E_SCENE_NODE_ANIMATOR_TYPE type) const
{
    // Runs forwards, unlike the node lookup: the built-in factory answers first, and later ones
    // can add names but not replace its own.
    for (ISceneNodeAnimatorFactory* factory : AnimatorFactories)
        if (const char* name = factory->getCreateableSceneNodeAnimatorTypeName(type))
            return name;
    return nullptr;
}

// Lookups ------------------------------------------------------------------------------------

ISceneNode* CSceneManager::getSceneNodeFromId(s32 id, ISceneNode* start)
{
    ISceneNode* node = start ? start : Root;
    // With duplicate ids the first node in pre-order wins. The recursion goes as deep as the tree.
    if (node->getID() == id)
        return node;
    for (ISceneNode& child : node->getChildren())
        if (ISceneNode* hit = getSceneNodeFromId(id, &child))
            return hit;
    return nullptr;
}

ISceneNode* CSceneManager::getSceneNodeFromName(const char* name, ISceneNode* start)
{
    // strcasecmp must not be given a null pointer.
    if (!name)
        return nullptr;
    ISceneNode* node = start ? start : Root;
    // Case is ignored, so "Lamp" finds a node named "lamp".
    if (strcasecmp(node->getName(), name) == 0)
        return node;
    for (ISceneNode& child : node->getChildren())
        if (ISceneNode* hit = getSceneNodeFromName(name, &child))
            return hit;
    return nullptr;
}

ISceneNode* CSceneManager::getSceneNodeFromUID(const char* uid, ISceneNode* start)
{
    // The search is left to the node, and uid is passed on unchecked, unlike the name above.
    return (start ? start : Root)->getSceneNodeFromUID(uid);
}

ISceneNode* CSceneManager::getSceneNodeFromType(E_SCENE_NODE_TYPE type, ISceneNode* start)
{
    ISceneNode* node = start ? start : Root;
    // ESNT_ANY matches the start node at once, so the children are not visited.
    if (type == ESNT_ANY || node->getType() == type)
        return node;
    for (ISceneNode& child : node->getChildren())
        if (ISceneNode* hit = getSceneNodeFromType(type, &child))
            return hit;
    return nullptr;
}

void CSceneManager::getSceneNodesFromType(E_SCENE_NODE_TYPE type, std::vector<ISceneNode*>& out,
                                          ISceneNode* start)
{
    ISceneNode* node = start ? start : Root;
    // Matches are appended without clearing out, and the walk continues below a match. ESNT_ANY
    // therefore collects the whole subtree. The pointers carry no reference.
    if (type == ESNT_ANY || node->getType() == type)
        out.push_back(node);
    for (ISceneNode& child : node->getChildren())
        getSceneNodesFromType(type, out, &child);
}

// Deletion queue -----------------------------------------------------------------------------

void CSceneManager::addToDeletionQueue(ISceneNode* node)
{
    if (!node)
        return;
    // Keeps the node alive until clearDeletionList, even if its parent lets go earlier. Queuing a
    // node twice takes two references, and both are dropped there.
    node->grab();
    DeletionList.push_back(node);
}

void CSceneManager::clearDeletionList()
{
    if (DeletionList.empty())
        return;
    // A node's removal may queue further nodes: the list is read again at every step.
    for (size_t i = 0; i < DeletionList.size(); ++i) {
        // Copied out of the vector because remove may queue another node and reallocate the
        // storage.
        ISceneNode* node = DeletionList[i];
        node->remove();
        // Comes after remove, which can release the parent's reference; the queue's reference
        // keeps the node valid during that call.
        node->drop();
    }
    // Swapping with an empty vector also gives back the capacity, which clear would keep.
    std::vector<ISceneNode*>().swap(DeletionList);
}

// Attributes ---------------------------------------------------------------------------------

void CSceneManager::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions*) const
{
    if (!out)
        return;
    // These three keys must match the ones deserializeAttributes reads.
    out->addString("Name", Root->getName(), false);
    out->addInt("Id", Root->getID(), false);
    out->addColorf("AmbientLight", AmbientLight, false);
}

void CSceneManager::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    if (!in)
        return;
    Root->setName(in->getString("Name"));
    Root->setID(in->getInt("Id"));
    AmbientLight = in->getColorf("AmbientLight");
    // The transform and flags are not among the saved attributes, so loading puts the root into a
    // fixed state: origin, no rotation, unit scale, visible and not culled.
    Root->setPosition(core::vector3df(0, 0, 0));
    Root->setRotation(core::quaternion(0, 0, 0, 1));
    Root->setScale(core::vector3df(1, 1, 1));
    Root->setVisible(true);
    Root->setAutomaticCulling(EAC_OFF);
    Root->setIsDebugObject(false);
    // Must follow the setters above, so that the absolute transform is computed from the reset
    // values.
    Root->updateAbsolutePosition(false);
}

// Shadow receiver targets --------------------------------------------------------------------

void CSceneManager::addShadowReceiverTarget(const intrusive_ptr<IShadowReceiverTarget>& target)
{
    if (!target)
        return;
    // Keeps the list free of duplicates by pointer identity, which is why removal can stop at the
    // first match.
    for (const auto& t : ShadowReceiverTargets)
        if (t == target)
            return;
    ShadowReceiverTargets.push_back(target);
}

void CSceneManager::removeShadowReceiverTarget(const intrusive_ptr<IShadowReceiverTarget>& target)
{
    for (auto it = ShadowReceiverTargets.begin(); it != ShadowReceiverTargets.end(); ++it) {
        if (*it == target) {
            ShadowReceiverTargets.erase(it);
            // Leaves at once, since erase has invalidated the iterator the loop would advance.
            return;
        }
    }
}

void CSceneManager::removeShadowReceiverTarget(const intrusive_ptr<video::ITexture>& texture)
{
    for (auto it = ShadowReceiverTargets.begin(); it != ShadowReceiverTargets.end(); ++it) {
        // Several targets may share a texture; one call removes just the first. A null texture
        // matches the first target that has none.
        if ((*it)->Texture == texture) {
            ShadowReceiverTargets.erase(it);
            return;
        }
    }
}

} // namespace scene
} // namespace vantry
