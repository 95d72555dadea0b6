#include "game/ai/CJumpComponent.h"

#include "engine/core/os.h"
#include "engine/core/vantryMath.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CStatesSetComponent.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using vantry::core::vector3df;

CJumpComponent::CJumpComponent(CGameObject* owner) : IComponent(owner)
{
    if (m_owner != nullptr)
        m_owner->AddListener(this);
}

CJumpComponent::~CJumpComponent()
{
    if (m_owner != nullptr)
        m_owner->RemoveListener(this);
}

void CJumpComponent::Init()
{
    m_sampleResolution = 0.01f;
    m_state = 0;
    m_tangentScale = 0.5f;
    m_t = -1.0f;
}

void CJumpComponent::OnScriptEvent(const IC_Event_Script_Event& event)
{
    if (event.name != "jump" || event.values.size() != 6)
        return;
    float v[6];
    for (int i = 0; i < 6; ++i) {
        if (event.values[std::size_t(i)].kind != SScriptEventValue::Integer)
            return;
        v[i] = float(event.values[std::size_t(i)].number);
    }
    StartJump(vector3df(v[0], v[1], v[2]), vector3df(v[3], v[4], v[5]), 0, 800, 300);
}

void CJumpComponent::GetNextPoint(vector3df& out, float t) const
{
    const float t2 = t * t;
    const float t3 = t2 * t;
    const float h00 = 2.0f * t3 - 3.0f * t2 + 1.0f;
    const float h01 = -2.0f * t3 + 3.0f * t2;
    const float h10 = t3 - 2.0f * t2 + t;
    const float h11 = t3 - t2;
    out = m_startPoint * h00 + m_endPoint * h01 + m_startTangent * h10 + m_endTangent * h11;
}

float CJumpComponent::InitJump(const vector3df& from, const vector3df& to, int entry)
{
    vector3df d = to - from;
    const float distance = d.getLength();
    // About one sample per 1 / resolution units of the jump. A jump shorter than that is one
    // straight sample from start to end: a step past 1 would take the curve's point beyond its
    // end, where the cubic runs off (a 10-unit jump's first sample would lie about ten
    // thousand units out, and the object would fly there).
    m_parameterStep = distance != 0.0f ? std::min(1.0f, 1.0f / (distance * m_sampleResolution)) : 1.0f;
    d.normalize();
    const float angle = m_record->m_jumps[std::size_t(entry)].m_height * vantry::core::DEGTORAD;
    const vector3df up = m_owner->m_axisZ;
    const vector3df q = d.crossProduct(up) * std::sin(angle);
    const float w = std::cos(angle);
    const vector3df qd = q.crossProduct(d);
    m_launchDirection = d + qd * (2.0f * w) + q.crossProduct(qd) * 2.0f;
    m_startPoint = from;
    m_endPoint = to;
    m_t = 0.0f;
    m_endTangent.set(0.0f, 0.0f, 0.0f);
    m_startTangent = m_launchDirection * (m_tangentScale * 4.0f * distance);
    return distance;
}

void CJumpComponent::SetSegment(const vector3df& start, const vector3df& end)
{
    m_segmentStart = start;
    m_segmentEnd = end;
    m_segmentDirection = end - start;
    m_segmentLength = m_segmentDirection.getLength();
    m_segmentDirection.normalize();
}

bool CJumpComponent::StartJump(const vector3df& from, const vector3df& to, int entry, int speed, int acceleration)
{
    if (m_owner == nullptr || !m_record || entry < 0 || std::size_t(entry) >= m_record->m_jumps.size())
        return false;
    // Any finite launch angle flies: 0 leaves flat, a negative angle dips, 90 and more leave
    // backwards and turn round; the curve still ends on the end point. An angle from the level
    // stream that is not a number would carry into the object's position and is refused.
    const float angle = m_record->m_jumps[std::size_t(entry)].m_height;
    if (!std::isfinite(angle)) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Jump of object %d refused: launch angle is not a number",
                                  m_owner->GetID());
        return false;
    }
    InitJump(from, to, entry);
    m_speed = float(speed);
    m_acceleration = float(acceleration);
    vector3df end;
    GetNextPoint(end, m_parameterStep);
    SetSegment(from, end);
    m_segmentDistance = 0.0f;
    if (auto* animation = static_cast<CAnimationComponent*>(m_owner->m_animation)) {
        const CContainerJump& e = m_record->m_jumps[std::size_t(entry)];
        animation->PlayAnimation(e.m_animation.c_str());
        animation->SetCurrentAnimationLoop(true);
        animation->SetCurrentAnimationSpeed(e.m_animSpeed);
    }
    m_rising = true;
    m_state = 1;
    vantry::os::Printer::logf(" %d JEt PACK JUMP ", m_owner->GetID());
    return true;
}

void CJumpComponent::HandBackAnimation()
{
    // The jump played its looping clip over whatever the object's states set was playing: a
    // state waiting for its own clip to end (an attack) would wait for ever. The state in hand
    // plays again from its start.
    auto* states = dynamic_cast<CStatesSetComponent*>(m_owner->GetComponent(CStatesSetComponent::TYPE));
    const int current = states != nullptr ? states->GetCurrentStateIdxOnSlot(0) : -1;
    if (current >= 0)
        states->SetStateOnSlot(0, current, 2, true);
}

void CJumpComponent::Update(int ms)
{
    if (m_state != 1)
        return;
    const float s = float(ms) * 0.001f;
    m_segmentDistance += m_speed * s;
    if (m_rising)
        m_speed += m_acceleration * s;
    else
        m_speed -= m_acceleration * s;
    while (m_segmentDistance > m_segmentLength) {
        m_t += m_parameterStep;
        if (m_rising && m_t >= 0.75f)
            m_rising = false;
        if (m_t >= 1.0f) {
            m_state = 0;
            m_owner->SetPosition(m_endPoint);
            HandBackAnimation();
            m_listeners.SendEvent(EVENT_JUMP_ENDED, nullptr);
            return;
        }
        const float oldLength = m_segmentLength;
        vector3df next;
        GetNextPoint(next, m_t);
        SetSegment(m_segmentEnd, next);
        m_segmentDistance -= oldLength;
    }
    m_owner->SetPosition(m_segmentStart + m_segmentDirection * m_segmentDistance);
}
