#include "game/ai/CFireTrailAIComponent.h"

#include "game/ai/CAlienBossAIComponent.h"
#include "game/ai/CAwarenessComponent.h"
#include "game/collision/CNavCurvePath.h"
#include "game/level/CLevel.h"
#include "game/objects/CEffectComponent.h"
#include "game/objects/CGameObject.h"
#include "game/weapons/CDamage.h"

#include <algorithm>
#include <limits>

using vantry::core::vector3df;

namespace {

// The curve's sample density (per unit of length) and tangent scale of a fire trail.
constexpr float FireTrailSampleDensity = 0.02f;
constexpr float FireTrailTangentScale = 0.5f;

} // namespace

CFireTrailAIComponent::CFireTrailAIComponent(CGameObject* owner)
    : IComponent(owner), m_path(new CNavCurvePath(FireTrailSampleDensity, FireTrailTangentScale))
{
}

CFireTrailAIComponent::~CFireTrailAIComponent() = default;

bool CFireTrailAIComponent::Load(CMemoryStream* stream)
{
    const bool ok = m_record.Load(stream, m_template);
    m_speed = m_record ? static_cast<float>(m_record->m_speed) * 0.001f : 0.0f;
    m_partCount = m_record ? m_record->m_partCount : 0;
    // The parts come from the level pools, which hold only the templates asked for.
    if (CLevel* level = CLevel::GetLevel())
        level->RequestElementById(FIRE_PART_TEMPLATE);
    return ok;
}

void CFireTrailAIComponent::Init()
{
    if (m_owner == nullptr)
        return;
    if (auto* awareness = static_cast<CAwarenessComponent*>(m_owner->GetComponent(CAwarenessComponent::TYPE)))
        awareness->AddListener(this);
}

void CFireTrailAIComponent::OnEvent(int id, const void* data)
{
    IComponent::OnEvent(id, data);
    // Without this nothing would ever start a placed or spawned trail: its spawner only alerts it.
    if (id != CAwarenessComponent::EVENT_ALERT || data == nullptr)
        return;
    const auto* alert = static_cast<const SAwarenessAlert*>(data);
    if (alert->source != nullptr && m_state != STATE_TRAVELLING && m_state != STATE_STRIKING)
        SetTarget(alert->source);
}

void CFireTrailAIComponent::SetState(int state)
{
    if (state == STATE_FINISHED && m_owner != nullptr)
        m_owner->ReqInvalidate();
    m_state = state;
}

void CFireTrailAIComponent::SetTarget(CGameObject* target)
{
    m_target = target;
    m_sinceLastPart = 0.0f;
    m_partsPlaced = 0;
    m_finalLeg = false;
    if (m_owner == nullptr || target == nullptr ||
        !m_path->Set(m_direction, m_owner->GetZone(), m_owner->GetPosition(), target->GetZone(),
                     target->GetPosition(), true)) {
        SetState(STATE_FINISHED);
        return;
    }
    m_goalPoint = m_path->GetStart();
    const vector3df to = target->GetPosition() - m_owner->GetPosition();
    if (to.getLengthSQ() > 0.0f)
        m_direction = vector3df(to).normalize();
    // Without a positive part count only the last part burns. A spacing of 0 (a trail started
    // at the target) places one part per step (see PlaceDueParts).
    m_partSpacing = m_partCount > 0 ? to.getLength() / static_cast<float>(m_partCount)
                                    : std::numeric_limits<float>::infinity();
    SetState(STATE_TRAVELLING);
}

float CFireTrailAIComponent::LastPartHeight(const CGameObject* target)
{
    return LAST_PART_HEIGHT * CAlienBossAIComponent::UnitScale(target);
}

void CFireTrailAIComponent::NewPart(const vector3df& position)
{
    ++m_partsPlaced;
    m_lastPartAt = position;
    CLevel* level = CLevel::GetLevel();
    CGameObject* part = level != nullptr ? level->GetElementById(FIRE_PART_TEMPLATE) : nullptr;
    if (part == nullptr || m_owner == nullptr)
        return;
    part->SetZone(m_owner->GetZone());
    part->SetPosition(position);
    if (auto* fx = dynamic_cast<CEffectComponent*>(part->GetComponent(CEffectComponent::TYPE)))
        fx->Restart();
}

void CFireTrailAIComponent::Update(int ms)
{
    // A trail that was never started has nowhere to go (its goal point would be the origin).
    if (m_target == nullptr || m_owner == nullptr)
        return;
    if (m_state == STATE_TRAVELLING)
        Travel(ms);
    else if (m_state == STATE_STRIKING)
        Strike();
}

bool CFireTrailAIComponent::PlaceDueParts(const vector3df& p)
{
    const bool spaced = m_partSpacing > 0.0f;
    for (int parts = 1; m_sinceLastPart >= m_partSpacing; ++parts) {
        // A spacing that is not positive would never be used up: one part per step then; the
        // parts due past the most a step places are dropped.
        m_sinceLastPart = spaced && parts < MAX_PARTS_PER_STEP ? m_sinceLastPart - m_partSpacing : 0.0f;
        NewPart(p);
        if (!m_path->Update(m_target->GetZone(), m_target->GetPosition())) {
            SetState(STATE_FINISHED);
            return false;
        }
        if (!spaced)
            break;
    }
    return true;
}

void CFireTrailAIComponent::Travel(int ms)
{
    float budget = static_cast<float>(ms) * m_speed;
    vector3df p = m_owner->GetPosition();
    for (int steps = 0; budget > 0.0f && steps < MAX_STEPS_PER_UPDATE; ++steps) {
        const vector3df to = m_goalPoint - p;
        const float d = to.getLength();
        if (d > 0.0f)
            m_direction = vector3df(to).normalize();
        const float step = std::min(budget, d);
        p += m_direction * step;
        m_sinceLastPart += step;
        // A lost path ends the trail here: the head has gone back to its pool.
        if (!PlaceDueParts(p)) {
            m_owner->SetPosition(p);
            return;
        }
        if (d < budget && (m_finalLeg || !m_path->GetNextPoint(m_goalPoint))) {
            // The curve never hands out its path's last point, and a segment shorter than the
            // spacing of its samples hands out none between its ends (in a level in metres a
            // whole road): the head runs the rest of the way to the path's end, then strikes,
            // without turning back to the point a re-planned curve starts again from.
            const vector3df end = m_path->GetDestination();
            if (!m_finalLeg && !m_path->GetPoints().empty() && end.getDistanceFromSQ(p) > 0.0f) {
                m_finalLeg = true;
                m_goalPoint = end;
                budget -= step;
                continue;
            }
            NewPart(p + vector3df(0.0f, 0.0f, LastPartHeight(m_target)));
            SetState(STATE_STRIKING);
            return;
        }
        budget -= step;
    }
    m_owner->SetPosition(p);
}

void CFireTrailAIComponent::Strike()
{
    CDamage damage;
    damage.m_amount = m_record ? m_record->m_damage : 0.0f;
    damage.m_type = DAMAGE_GENERIC;
    damage.m_reactionIndex = CDamage::REACTION_RANDOM;
    damage.m_interrupts = 1;
    m_target->ReceiveDamage(damage, false);
    SetState(STATE_FINISHED);
}
