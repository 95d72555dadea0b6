#include "game/level/CGmObjPool.h"

#include "engine/scene/CSceneManager.h"
#include "engine/scene/ISceneNode.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/render/CVeskSceneManager.h"

namespace {

// Where the node of a pooled object hangs until it joins a zone: the game scene's global root
// (seen through the camera's frustum alone), or the scene's root in a plain scene manager.
vantry::scene::ISceneNode* PooledObjectsRoot()
{
    CLevel* level = CLevel::GetLevel();
    vantry::scene::CSceneManager* scene = level != nullptr ? level->GetSceneManager() : nullptr;
    if (scene == nullptr)
        return nullptr;
    if (auto* game = dynamic_cast<CVeskSceneManager*>(scene))
        if (game->getGlobalRootNode() != nullptr)
            return game->getGlobalRootNode();
    return scene->getRootSceneNode();
}

} // namespace

CGmObjPool::CGmObjPool() : CGmObjPool(nullptr, -1, -1) {}

CGmObjPool::CGmObjPool(CGameObjectManager* manager, int templateId, int alternativeId)
    : m_manager(manager), m_templateId(templateId), m_alternativeId(alternativeId),
      m_pool(new TElementPool<CGameObject, STraits>(STraits{this}, GROWTH))
{
}

CGmObjPool::~CGmObjPool() = default;

CGameObject* CGmObjPool::STraits::Create() const
{
    if (pool->m_manager == nullptr)
        return nullptr;
    CGameObject* object = pool->m_manager->CreateObjectFromLibrary(pool->m_templateId, nullptr);
    if (object == nullptr)
        return nullptr;
    // Building from the library links the model's node nowhere: hang it in the scene, or an
    // object that never joins a zone (a shot, an effect placed in the open) is never drawn.
    // Joining a zone moves the node under the zone's node.
    if (vantry::scene::ISceneNode* node = object->GetSceneNode())
        if (node->getParent() == nullptr)
            if (vantry::scene::ISceneNode* root = PooledObjectsRoot())
                root->addChild(node);
    object->m_pool = pool;
    object->Init(nullptr);
    object->Enable(false);
    object->Invalidate();
    return object;
}

void CGmObjPool::STraits::Destroy(CGameObject* object) const
{
    delete object;
}

void CGmObjPool::STraits::Activate(CGameObject* object) const
{
    object->Enable(true);
    object->Validate();
}

void CGmObjPool::STraits::Deactivate(CGameObject* object) const
{
    object->Enable(false);
    object->Invalidate();
    // Leaving its zone takes the object off the zone's list but leaves its node under the
    // zone's node (or a model node it was linked to): it goes back where the pool hung it, or
    // the next time it is handed out it is drawn only while that zone is, and moved with it.
    if (vantry::scene::ISceneNode* node = object->GetSceneNode())
        if (vantry::scene::ISceneNode* root = PooledObjectsRoot())
            if (node->getParent() != root)
                root->addChild(node);
}

void CGmObjPool::Init(unsigned n)
{
    m_pool->Init(n);
}

CGameObject* CGmObjPool::GetElement()
{
    return m_pool->GetElement();
}

void CGmObjPool::FreeElement(CGameObject* object)
{
    m_pool->FreeElement(object);
}

void CGmObjPool::Clear()
{
    m_pool->Clear();
}

void CGmObjPool::Update(int dt)
{
    for (unsigned i = m_pool->Used(); i-- > 0;) {
        // An object may hand itself back during its update: the slot then holds another.
        if (i >= m_pool->Used())
            continue;
        // An object that joined a zone runs with it: the level's frame updates the zones
        // before the pools, and a second update would run it at double speed.
        CGameObject* object = m_pool->Slot(i);
        if (object->GetZone() == nullptr)
            object->Update(dt);
    }
}

unsigned CGmObjPool::Capacity() const { return m_pool->Capacity(); }
unsigned CGmObjPool::Used() const { return m_pool->Used(); }
CGameObject* CGmObjPool::Slot(unsigned i) const { return m_pool->Slot(i); }
