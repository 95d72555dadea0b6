// CTriggerComponent (type 5): a script trigger. Each frame it tests whether one watched object
// (the player unless the record names another) entered, left, stayed inside or stayed outside
// a volume (the object's built-in box or cylinder), and starts the matching Lua function
// "Obj<id>_OnEnter", "_OnExit", "_WhileIn" or "_WhileOut" of the trigger's script. A run count
// above 0 disables the object once that many functions have run. Main thread only.
#pragma once

#include "game/collision/Capsule.h"
#include "game/objects/IComponent.h"
#include "game/objects/WorldRecords.h"

#include <memory>

class CTriggerShape
{
public:
    virtual ~CTriggerShape() = default;
    virtual bool IntersectWith(const Capsule& capsule) const = 0;
};

// An axis-aligned box; the capsule's segment is tested, its radius ignored.
class CTriggerShapeAABB : public CTriggerShape
{
public:
    CTriggerShapeAABB(const vantry::core::vector3df& min, const vantry::core::vector3df& max) : m_min(min), m_max(max) {}
    bool IntersectWith(const Capsule& capsule) const override;
    vantry::core::vector3df m_min;
    vantry::core::vector3df m_max;
};

// A vertical cylinder standing on its base centre.
class CTriggerShapeCylinder : public CTriggerShape
{
public:
    CTriggerShapeCylinder(const vantry::core::vector3df& base, float height, float radius)
        : m_base(base), m_top(base.X, base.Y, base.Z + height), m_radius(radius)
    {
    }
    bool IntersectWith(const Capsule& capsule) const override;
    vantry::core::vector3df m_base;
    vantry::core::vector3df m_top;
    float m_radius = 0.0f;
};

class CTriggerComponent : public IComponent
{
public:
    static constexpr int TYPE = 5;
    enum EAction { WHILE_IN = 0, WHILE_OUT = 1, ON_EXIT = 2, ON_ENTER = 3 };

    explicit CTriggerComponent(CGameObject* owner) : IComponent(owner) {}
    int GetType() const override { return TYPE; }
    // Takes the record, hands the owner a base record made from it (id, position, scale, start
    // state), compiles the script as the chunk "trigger" and looks the four functions up.
    bool Load(CMemoryStream* stream) override;
    void Init() override;
    void Update(int dt) override;
    void SaveSave(CMemoryStream* stream) override;
    void SaveLoad(CMemoryStream* stream) override;

    void ResetRunCount();
    // Starts one trigger function (see EAction); other values do nothing.
    void DoAction(int action);

    const CTriggerShape* GetShape() const { return m_shape.get(); }
    int GetRunsLeft() const { return m_runsLeft; }
    CGameObject* GetTarget() const { return m_target; }

private:
    TComponentRecord<CComponentTrigger> m_record;
    CGameObject* m_target = nullptr;
    int32_t m_runsLeft = 0;
    std::unique_ptr<CTriggerShape> m_shape;
    int32_t m_funcOnEnter = -1;
    int32_t m_funcOnExit = -1;
    int32_t m_funcWhileIn = -1;
    int32_t m_funcWhileOut = -1;
};
