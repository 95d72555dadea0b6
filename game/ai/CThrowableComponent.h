// CThrowableComponent (type 20): marks its object as one that enemies may pick up and throw.
// Init registers the object with the AI controller, a reset unregisters it. Main thread only.
#pragma once

#include "game/objects/IComponent.h"
#include "game/objects/WorldRecords.h"

class CThrowableComponent : public IComponent
{
public:
    static constexpr int TYPE = 20;

    explicit CThrowableComponent(CGameObject* owner) : IComponent(owner) {}
    // An object destroyed while registered leaves the controller, so no pick meets it freed.
    ~CThrowableComponent() override;
    int GetType() const override { return TYPE; }

    bool Load(CMemoryStream* stream) override { return m_record.Load(stream, m_template); }
    // A second Init without a reset only makes the controller print that it knows the object.
    void Init() override;
    void ResetComponent() override;

private:
    TComponentRecord<CComponentThrowable> m_record;
};
