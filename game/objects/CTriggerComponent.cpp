/*
 * Turns the movement of one watched object into Lua function starts. Load compiles the script and
 * keeps a reference to each of its four functions, Init picks the watched object and builds the
 * volume, and Update tests the object's previous and current capsule against that volume and hands
 * the outcome to DoAction. The runs left are shared state: Init and ResetRunCount set them,
 * DoAction spends them, and a save holds nothing else. Load must come before Init, which returns
 * at once without a record.
 */
#include "game/objects/CTriggerComponent.h"

#include "game/app/CMemoryStream.h"
#include "game/level/CLevel.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CShapeNodeComponents.h"
#include "game/objects/ObjectRecords.h"
#include "game/script/CLuaScriptManager.h"

#include <cstdio>
#include <utility>

using vantry::core::vector3df;

bool CTriggerShapeAABB::IntersectWith(const Capsule& capsule) const
{
    // Clips the segment a + t * d, with t from 0 to 1, against one axis at a time and keeps the
    // stretch from enter to exit that is still inside. From X = -1 to X = 3 with a box from 0 to
    // 2, t0 is 0.25 and t1 is 0.75.
    const vector3df d = capsule.b - capsule.a;
    float enter = 0.0f;
    float exit = 1.0f;
    const float from[3] = {capsule.a.X, capsule.a.Y, capsule.a.Z};
    const float dir[3] = {d.X, d.Y, d.Z};
    const float lo[3] = {m_min.X, m_min.Y, m_min.Z};
    const float hi[3] = {m_max.X, m_max.Y, m_max.Z};
    for (int axis = 0; axis < 3; ++axis) {
        // With no extent along this axis there is nothing to divide by: the segment lies between
        // the two faces for its whole length or misses the box.
        if (dir[axis] == 0.0f) {
            if (from[axis] < lo[axis] || from[axis] > hi[axis])
                return false;
            continue;
        }
        float t0 = (lo[axis] - from[axis]) / dir[axis];
        float t1 = (hi[axis] - from[axis]) / dir[axis];
        if (t0 > t1)
            std::swap(t0, t1);
        if (t0 > enter)
            enter = t0;
        if (t1 < exit)
            exit = t1;
        if (enter > exit)
            return false;
    }
    return true;
}

bool CTriggerShapeCylinder::IntersectWith(const Capsule& capsule) const
{
    if (capsule.a.Z > m_top.Z || capsule.b.Z < m_base.Z)
        return false;
    const float dx = capsule.a.X - m_base.X;
    const float dy = capsule.a.Y - m_base.Y;
    const float r = m_radius + capsule.radius;
    return dx * dx + dy * dy <= r * r;
}

bool CTriggerComponent::Load(CMemoryStream* stream)
{
    if (!m_record.Load(stream, m_template))
        return false;
    if (!m_record)
        return true;
    const CComponentTrigger& r = *m_record.Get();
    CComponentBase* base = new CComponentBase();
    base->m_id = r.m_objectId;
    for (int i = 0; i < 3; ++i) {
        base->m_position[i] = r.m_position[i];
        base->m_scale[i] = r.m_scale[i];
    }
    base->m_visible = r.m_startEnabled;
    m_owner->InitComponentBase(base, true);
    CLuaScriptManager* scripts = CLuaScriptManager::Singleton;
    if (scripts == nullptr)
        return true;
    if (!r.m_script.empty())
        scripts->LoadFromBuffer(r.m_script.data(), static_cast<int>(r.m_script.size()), "trigger", true);
    // The lookups come after the script is loaded, so that functions it defines can be found; for
    // object 12 the first name is Obj12_OnEnter.
    char name[64];
    std::snprintf(name, sizeof(name), "Obj%d_OnEnter", r.m_objectId);
    m_funcOnEnter = scripts->GetFuncRef(name);
    std::snprintf(name, sizeof(name), "Obj%d_OnExit", r.m_objectId);
    m_funcOnExit = scripts->GetFuncRef(name);
    std::snprintf(name, sizeof(name), "Obj%d_WhileIn", r.m_objectId);
    m_funcWhileIn = scripts->GetFuncRef(name);
    std::snprintf(name, sizeof(name), "Obj%d_WhileOut", r.m_objectId);
    m_funcWhileOut = scripts->GetFuncRef(name);
    return true;
}

void CTriggerComponent::Init()
{
    if (!m_record)
        return;
    const CComponentTrigger& r = *m_record.Get();
    m_runsLeft = r.m_runCount;
    CLevel* level = CLevel::GetLevel();
    m_target = nullptr;
    if (level != nullptr) {
        if (r.m_targetId >= 0)
            m_target = level->FindObjectInRooms(r.m_targetId);
        if (m_target == nullptr)
            m_target = level->GetPlayer();
    }
    // Skipped once m_initialized is set, so the volume stays where the owner was at that time,
    // even if the owner moves later.
    if (!m_initialized) {
        const vector3df position = m_owner->GetPosition();
        const vector3df scale = m_owner->m_scale;
        if (auto* box = static_cast<CBoxNodeComponent*>(m_owner->GetComponent(CBoxNodeComponent::TYPE))) {
            const CComponentBuiltinBox& b = box->GetRecord();
            // Centred on the owner in X and Y but standing on it in Z: a size of 4 at scale 0.5
            // gives -1 to 1 in X and 0 to 2 in Z.
            float lo[3] = {-b.m_size[0] / 2 * scale.X, -b.m_size[1] / 2 * scale.Y, 0.0f};
            float hi[3] = {b.m_size[0] / 2 * scale.X, b.m_size[1] / 2 * scale.Y, b.m_size[2] * scale.Z};
            // A negative scale turns the ends round, and the box test needs lo at or below hi on
            // each axis.
            for (int i = 0; i < 3; ++i) {
                if (lo[i] > hi[i])
                    std::swap(lo[i], hi[i]);
            }
            m_shape.reset(new CTriggerShapeAABB(vector3df(lo[0], lo[1], lo[2]) + position,
                                                vector3df(hi[0], hi[1], hi[2]) + position));
        } else if (auto* cylinder =
                       static_cast<CCylinderNodeComponent*>(m_owner->GetComponent(CCylinderNodeComponent::TYPE))) {
            const CComponentBuiltinCylinder& c = cylinder->GetRecord();
            m_shape.reset(new CTriggerShapeCylinder(position, c.m_height * scale.Z, c.m_radius * scale.X));
        }
    }
    m_owner->Enable(r.m_startEnabled);
    m_initialized = true;
}

void CTriggerComponent::Update(int /*dt*/)
{
    if (!m_enabled || m_target == nullptr || !m_shape)
        return;
    const float height = m_target->GetHeight();
    Capsule now;
    now.a = m_target->m_position;
    now.b = m_target->m_position + vector3df(0.0f, 0.0f, height);
    now.radius = m_target->GetRadius();
    // The earlier capsule borrows the current height and radius, so only movement can make the two
    // tests differ.
    Capsule before = now;
    before.a = m_target->m_oldPosition;
    before.b = m_target->m_oldPosition + vector3df(0.0f, 0.0f, height);
    const bool wasInside = m_shape->IntersectWith(before);
    const bool isInside = m_shape->IntersectWith(now);
    if (!wasInside && isInside) {
        DoAction(ON_ENTER);
    } else if (!wasInside) {
        Capsule path;
        path.a = m_target->m_oldPosition;
        path.b = m_target->m_position;
        if (m_shape->IntersectWith(path)) {
            DoAction(ON_ENTER);  // crossed the volume within one frame
            DoAction(ON_EXIT);
        } else {
            DoAction(WHILE_OUT);
        }
    } else if (isInside) {
        DoAction(WHILE_IN);
    } else {
        DoAction(ON_EXIT);
    }
}

void CTriggerComponent::DoAction(int action)
{
    int ref = -1;
    switch (action) {
    case WHILE_IN: ref = m_funcWhileIn; break;
    case WHILE_OUT: ref = m_funcWhileOut; break;
    case ON_EXIT: ref = m_funcOnExit; break;
    case ON_ENTER: ref = m_funcOnEnter; break;
    default: return;
    }
    // An event without a function costs no run.
    if (ref < 0)
        return;
    // A count of 0 or below is not lowered here and so does not disable the owner; a count of 2
    // disables it at the second start.
    if (m_runsLeft > 0) {
        --m_runsLeft;
        if (m_runsLeft == 0)
            m_owner->Enable(false);
    }
    if (CLuaScriptManager::Singleton != nullptr)
        CLuaScriptManager::Singleton->StartFunction(ref, 0, nullptr, m_owner->GetID());
}

void CTriggerComponent::ResetRunCount()
{
    if (m_record)
        m_runsLeft = m_record->m_runCount;
}

void CTriggerComponent::SaveSave(CMemoryStream* stream)
{
    stream->WriteInt(m_runsLeft);
}

void CTriggerComponent::SaveLoad(CMemoryStream* stream)
{
    // Has to follow Init, which would put the record's count back over the restored one.
    m_runsLeft = stream->ReadInt();
}
