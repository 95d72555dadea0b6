// The built-in shape components: a box (type 105), a plane (106) and a cylinder (107) placed in
// the editor. Each holds its record by value as data for other components (the trigger builds
// its volume from an object's box or cylinder). Placed objects read their record from the level
// stream; objects made from the library alone copy the library's record (an object without
// either keeps an empty record). Main thread only.
#pragma once

#include "game/objects/IComponent.h"
#include "game/objects/WorldRecords.h"

template <class R, int TYPE_ID>
class TShapeNodeComponent : public IComponent
{
public:
    static constexpr int TYPE = TYPE_ID;

    explicit TShapeNodeComponent(CGameObject* owner) : IComponent(owner) {}
    int GetType() const override { return TYPE; }
    bool Load(CMemoryStream* stream) override
    {
        if (stream != nullptr)
            return m_record.Load(stream);
        if (m_template != nullptr)
            m_record = *static_cast<const R*>(m_template);
        return true;
    }
    void Update(int /*dt*/) override {}

    const R& GetRecord() const { return m_record; }
    R m_record;
};

using CBoxNodeComponent = TShapeNodeComponent<CComponentBuiltinBox, 105>;
using CPlaneNodeComponent = TShapeNodeComponent<CComponentBuiltinPlane, 106>;

class CCylinderNodeComponent : public TShapeNodeComponent<CComponentBuiltinCylinder, 107>
{
public:
    explicit CCylinderNodeComponent(CGameObject* owner) : TShapeNodeComponent(owner) {}
    void Init() override { m_initialized = true; }
    void ReInit() override {}
};
