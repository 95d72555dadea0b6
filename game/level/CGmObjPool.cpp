#include "game/level/CGmObjPool.h"

#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"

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
