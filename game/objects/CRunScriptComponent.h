// CRunScriptComponent (type 17): Lua attached to an object: a chunk compiled when the component
// loads, and handlers for the object's death (event 12), its awareness of a target (event 19)
// and a timer. A library object without per-instance data names its handlers "Templ<library
// id>_OnDead", "_OnTimer", "_OnAware"; a placed object "Obj<object id>_...". Main thread only.
#pragma once

#include "game/objects/IComponent.h"
#include "game/objects/WorldRecords.h"

class CRunScriptComponent : public IComponent
{
public:
    static constexpr int TYPE = 17;

    explicit CRunScriptComponent(CGameObject* owner);
    int GetType() const override { return TYPE; }
    bool Load(CMemoryStream* stream) override;
    void Init() override { ReInit(); }
    void ReInit() override;
    void ResetComponent() override;
    void OnEvent(int type, const void* data) override;
    void Update(int dt) override;

    int32_t m_funcOnDead = -1;
    int32_t m_funcOnAware = -1;
    int32_t m_funcOnTimer = -1;
    int32_t m_timeLeft = 0;

private:
    void Start(int ref, bool withId);

    TComponentRecord<CComponentRunScript> m_record;
};
