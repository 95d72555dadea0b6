// Small pieces the AI tests share: a component that records the object events it hears, and an
// enemy object placed at a point with a team and a body radius.
#pragma once

#include "game/objects/CGameObject.h"
#include "game/objects/IComponent.h"

#include <memory>
#include <utility>
#include <vector>

// Answers type id `type` and keeps every (event, data) it receives.
class CEventRecorder : public IComponent
{
public:
    CEventRecorder(int type, CGameObject* owner) : IComponent(type, owner) {}
    void OnEvent(int id, const void* data) override { events.emplace_back(id, data); }
    int Count(int id) const
    {
        int n = 0;
        for (const auto& e : events)
            n += e.first == id ? 1 : 0;
        return n;
    }
    std::vector<std::pair<int, const void*>> events;
};

inline std::unique_ptr<CGameObject> MakeActor(int id, float x, float y, float z, int team = 2, float radius = 0.0f)
{
    std::unique_ptr<CGameObject> o(new CGameObject(id));
    o->SetPosition(vantry::core::vector3df(x, y, z));
    o->m_team = team;
    o->m_bodyRadius = radius;
    return o;
}
