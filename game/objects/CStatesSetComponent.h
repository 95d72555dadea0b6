// CStatesSetComponent (component type 12): named states on numbered slots (an object's visual
// or behaviour variants). This keeps the state last set on each slot; the effect of a state on
// the object comes with the object model.
#pragma once

#include "game/objects/IComponent.h"
#include "game/objects/StateSetRecord.h"

#include <map>
#include <string>

class CStatesSetComponent : public IComponent
{
public:
    static constexpr int TYPE = 12;

    explicit CStatesSetComponent(CGameObject* owner) : IComponent(TYPE, owner) {}
    int GetType() const override { return TYPE; }
    bool Load(CMemoryStream* stream) override { return m_record.Load(stream, m_template); }

    // Sets the state called `name` on the slot; `mode` and `instant` are kept with it.
    void SetStateOnSlot(int slot, const char* name, int mode, bool instant)
    {
        m_slots[slot] = SSlotState{name != nullptr ? name : "", mode, instant};
    }

    struct SSlotState
    {
        std::string name;
        int mode = 0;
        bool instant = false;
    };
    // The state of a slot, or null when none was set.
    const SSlotState* GetStateOnSlot(int slot) const
    {
        auto it = m_slots.find(slot);
        return it == m_slots.end() ? nullptr : &it->second;
    }

private:
    std::map<int, SSlotState> m_slots;
    TComponentRecord<CComponentStateSet> m_record;
};
