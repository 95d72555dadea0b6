// CGmObjPool: a level pool of game objects of one library template (and an alternative
// template used near the camera), handed out enabled and taken back disabled. A pool with no
// free object grows by two. The objects belong to the pool; a pooled object hands itself back
// through CGameObject::ReqInvalidate. Built by ILevelPool from the level-pools record. Main
// thread only.
#pragma once

#include "game/app/ElementPool.h"

#include <memory>

class CGameObject;
class CGameObjectManager;

class CGmObjPool
{
public:
    // A pool that creates nothing (tests that only collect returned objects).
    CGmObjPool();
    CGmObjPool(CGameObjectManager* manager, int templateId, int alternativeId);
    virtual ~CGmObjPool();
    CGmObjPool(const CGmObjPool&) = delete;
    CGmObjPool& operator=(const CGmObjPool&) = delete;

    // Makes n objects (the pool is emptied first).
    void Init(unsigned n);
    // A handed-out object (enabled, validated), or null when the template gives none.
    CGameObject* GetElement();
    // Takes the object back: disabled and invalidated.
    virtual void FreeElement(CGameObject* object);
    // Every handed-out object back.
    void Clear();
    // Updates the handed-out objects that belong to no zone (a zone updates its own), the
    // last handed out first.
    void Update(int dt);

    int GetTemplateId() const { return m_templateId; }
    int GetAlternativeId() const { return m_alternativeId; }
    unsigned Capacity() const;
    unsigned Used() const;
    CGameObject* Slot(unsigned i) const;

    static constexpr unsigned GROWTH = 2;

private:
    struct STraits
    {
        CGmObjPool* pool;
        CGameObject* Create() const;
        void Destroy(CGameObject* object) const;
        void Activate(CGameObject* object) const;
        void Deactivate(CGameObject* object) const;
    };
    CGameObjectManager* m_manager = nullptr;
    int m_templateId = -1;
    int m_alternativeId = -1;
    std::unique_ptr<TElementPool<CGameObject, STraits>> m_pool;
};
