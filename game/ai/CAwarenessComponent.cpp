/*
 * Gives a game object sight and hearing and remembers where it last noticed a target. Init picks
 * one of two modes: owners with a brain component keep a fixed list of scored targets, while
 * others watch the single object set by SetTrackedTarget. Update drives both modes, testing
 * hearing by horizontal distance and then sight by range, view cone and a ray through the level.
 * Script events and Alert change how far and wide the owner perceives, both through SetRanges.
 * Detections are passed on to the AI controller as last known positions.
 */
#include "game/ai/CAwarenessComponent.h"

#include "game/ai/CAIController.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/objects/CGameObject.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <strings.h>

using vantry::core::vector3df;

namespace {

constexpr int AwarenessBrainType = 65;
constexpr int AwarenessRefillMs = 1000;
constexpr float AwarenessPi = 3.14159265358979f;

float AwarenessHalfAngleCos(float fullAngleDegrees)
{
    // Halves the full angle because the cone is measured from the facing axis: 90 degrees gives
    // cos 45, about 0.707, and 360 gives -1, which accepts every direction.
    return std::cos(fullAngleDegrees * 0.5f * AwarenessPi / 180.0f);
}

} // namespace

unsigned long long CAwarenessComponent::s_sightRays = 0;

CAwarenessComponent::CAwarenessComponent(CGameObject* owner) : IComponent(owner)
{
    if (m_owner != nullptr)
        m_owner->AddListener(this);
}

CAwarenessComponent::~CAwarenessComponent()
{
    // Undoes the registration made in the constructor, so the owner does not keep a listener
    // pointer to a destroyed component.
    if (m_owner != nullptr)
        m_owner->RemoveListener(this);
}

void CAwarenessComponent::Init()
{
    m_targetListMode = m_owner != nullptr && m_owner->GetComponent(AwarenessBrainType) != nullptr;
    if (m_targetListMode) {
        // The slots are allocated once here and then reused through their flags, so the CTarget
        // pointers returned by AddTarget and GetTarget stay valid while the list keeps this size.
        m_targets.resize(TARGET_COUNT);
        for (CTarget& t : m_targets) {
            t.flags = 0;
            t.score = 0.0f;
        }
        CLevel* level = CLevel::GetLevel();
        // Owners on team 2 or 3 start with the player in slot 0, so they need not wait for a
        // refill to consider it.
        if ((m_owner->m_team == 2 || m_owner->m_team == 3) && level != nullptr && level->GetPlayer() != nullptr) {
            m_targets[0].object = level->GetPlayer();
            m_targets[0].flags = TARGET_IN_USE;
            m_targets[0].score = 0.0f;
        }
    }
    ReInit();
}

void CAwarenessComponent::ResetComponent()
{
    m_alerted = m_seen = m_heard = m_close = false;
    m_trackedTarget = nullptr;
    // A cosine of 0 equals a 180 degree view. The sight and hearing ranges and the target list are
    // left as they are.
    m_coneCos = 0.0f;
}

void CAwarenessComponent::SetTrackedTarget(CGameObject* target)
{
    m_trackedTarget = target;
    m_seen = m_heard = m_close = false;
}

void CAwarenessComponent::SetRanges(float angle, float sight, float hearing)
{
    m_coneCos = AwarenessHalfAngleCos(angle);
    m_sightRange = sight;
    m_hearingRange = hearing;
}

void CAwarenessComponent::OnScriptEvent(const IC_Event_Script_Event& event)
{
    if (strcasecmp(event.name.c_str(), "set_aware") != 0)
        return;
    if (event.values.size() < 3)
        return;
    // All three values are checked before any is applied, so a malformed event changes nothing.
    // Their order is angle, sight, hearing, and further values are ignored.
    for (std::size_t i = 0; i < 3; ++i) {
        if (event.values[i].kind != SScriptEventValue::Integer)
            return;
    }
    SetRanges(float(event.values[0].number), float(event.values[1].number), float(event.values[2].number));
}

// Switches between the calm and alerted sight values of the record; hearing is the same in both.
// Without a record the angle and ranges become 0. Calming down returns early and sends no event.
void CAwarenessComponent::Alert(bool alert, bool spread, CGameObject* source)
{
    m_alerted = alert;
    const CComponentAwareness* r = m_record.Get();
    const float hearing = r != nullptr ? r->m_hearingDistance : 0.0f;
    if (!alert) {
        SetRanges(r != nullptr ? r->m_sightAngle : 0.0f, r != nullptr ? r->m_sightDistance : 0.0f, hearing);
        return;
    }
    SetRanges(r != nullptr ? r->m_alertSightAngle : 0.0f, r != nullptr ? r->m_alertSightDistance : 0.0f, hearing);
    if (spread && CAIController::Singleton != nullptr)
        CAIController::Singleton->AlertEnemies(m_owner, source);

    SAwarenessAlert data;
    // Only a source from another team, and not from team 0, is filled in and marked as known. In
    // other cases listeners still get the event, with the default data.
    if (source != nullptr && m_owner != nullptr && source->m_team != m_owner->m_team && source->m_team != 0) {
        data.position = source->GetPosition();
        data.source = source;
        CTarget* entry = GetTarget(source);
        if (entry == nullptr && m_targetListMode)
            entry = AddTarget(source);
        if (entry != nullptr)
            entry->flags |= TARGET_AWARE;
    }
    m_listeners.SendEvent(EVENT_ALERT, &data);
}

// Finds a slot for the object: a free one if possible, otherwise the one with the lowest score.
// Returns null for a null, dead or already listed object.
CAwarenessComponent::CTarget* CAwarenessComponent::AddTarget(CGameObject* object)
{
    if (object == nullptr || object->IsDead())
        return nullptr;
    CTarget* taken = nullptr;
    bool tookFree = false;
    float best = FLT_MAX;
    for (CTarget& t : m_targets) {
        if ((t.flags & TARGET_IN_USE) == 0) {
            if (!tookFree) {
                taken = &t;
                tookFree = true;
                best = -1.0f;
            }
            // The scan goes on after a free slot is found, because a later slot may already hold
            // this object.
            continue;
        }
        if (t.object == object)
            return nullptr;
        if (tookFree)
            continue;
        if (t.score < best) {
            taken = &t;
            best = t.score;
        } else if (t.score == 0.0f && t.score == best && taken != nullptr) {
            // Among entries tied at score 0, one farther away than the newcomer is preferred for
            // replacement. With stored distances 100 and 900 and a newcomer at 400, the second
            // slot is taken.
            const float d = m_owner->GetPosition().getDistanceFromSQ(object->GetPosition());
            if (t.distance > d)
                taken = &t;
        }
    }
    if (taken == nullptr)
        return nullptr;
    taken->object = object;
    taken->flags = TARGET_IN_USE;
    taken->score = 0.0f;
    return taken;
}

CAwarenessComponent::CTarget* CAwarenessComponent::GetTarget(CGameObject* object)
{
    for (CTarget& t : m_targets) {
        if ((t.flags & TARGET_IN_USE) != 0 && t.object == object)
            return &t;
    }
    return nullptr;
}

bool CAwarenessComponent::IsAnyTargetDetected() const
{
    for (const CTarget& t : m_targets) {
        if ((t.flags & TARGET_IN_USE) != 0 && (t.flags & (TARGET_SEEN | TARGET_HEARD)) != 0)
            return true;
    }
    return false;
}

// Ignores height and stays squared, so callers compare it with squared ranges: offsets of 3 and 4
// give 25, just within a range of 5.
float CAwarenessComponent::HorizontalDistanceSQ(const CGameObject* target) const
{
    const float dx = target->GetPosition().X - m_owner->GetPosition().X;
    const float dy = target->GetPosition().Y - m_owner->GetPosition().Y;
    return dx * dx + dy * dy;
}

bool CAwarenessComponent::CanSee(const CGameObject* target, float h)
{
    if (m_sightRange * m_sightRange < h)
        return false;
    vector3df toTarget(0.0f, 0.0f, 0.0f);
    // Normalising divides by the length, so a target straight above or below keeps the zero
    // vector.
    if (h != 0.0f) {
        const float length = std::sqrt(h);
        toTarget.set((target->GetPosition().X - m_owner->GetPosition().X) / length,
                     (target->GetPosition().Y - m_owner->GetPosition().Y) / length, 0.0f);
    }
    if (m_coneCos > toTarget.dotProduct(m_owner->m_axisY))
        return false;
    const float eyePercent = m_record ? m_record->m_eyeHeightPercent : 0.0f;
    vector3df eye = m_owner->GetPosition();
    // The ray runs from the owner's eye height to three quarters of the target's height. An owner
    // 200 high with 90 percent looks from 180 above its position.
    eye.Z += m_owner->GetHeight() * eyePercent / 100.0f;
    vector3df end = target->GetPosition();
    end.Z += 0.75f * target->GetHeight();
    CLevel* level = CLevel::GetLevel();
    if (level == nullptr)
        return true;
    // Counts only rays really cast, since the cheaper range and cone tests have already rejected
    // other targets.
    ++s_sightRays;
    vector3df hit;
    return !level->RayCollision(eye, end - eye, hit, m_lastRayTriangle, nullptr);
}

void CAwarenessComponent::ReportPosition(const CGameObject* target)
{
    m_lastPosition = target->GetPosition();
    m_lastZone = target->GetZone();
    if (CAIController::Singleton != nullptr)
        CAIController::Singleton->RegisterLastPositionOfTarget(m_lastPosition, m_owner, m_lastZone);
}

bool CAwarenessComponent::IsZoneCollisionInactive() const
{
    // The collision of a zone takes part in ray tests only while the zone is active (the
    // collision manager skips sleeping zones), so the zone's own answer (always yes) would let
    // an owner in a sleeping room see through its walls: asleep counts as no collision.
    const CZone* zone = m_owner->GetZone();
    return zone != nullptr && !zone->IsActive();
}

void CAwarenessComponent::DetectTarget(CTarget& t)
{
    if ((t.flags & TARGET_IN_USE) == 0)
        return;
    // Must be read before the flags are cleared below. TARGET_NEW is set only when the target was
    // neither seen nor heard last time, so going from heard to seen is not new.
    const bool perceivedBefore = (t.flags & (TARGET_SEEN | TARGET_HEARD)) != 0;
    t.flags &= ~unsigned(TARGET_SEEN | TARGET_HEARD | TARGET_CLOSE | TARGET_NEW);
    // Frees the slot of a dead or vanished object so that AddTarget can reuse it.
    if (t.object == nullptr || t.object->IsDead()) {
        t.flags = 0;
        t.score = 0.0f;
        return;
    }
    if (IsZoneCollisionInactive())
        return;
    const float h = HorizontalDistanceSQ(t.object);
    if (m_hearingRange * m_hearingRange >= h) {
        t.flags |= TARGET_HEARD | TARGET_AWARE | (perceivedBefore ? 0u : unsigned(TARGET_NEW));
        m_heard = true;
        ReportPosition(t.object);
    }
    if (!CanSee(t.object, h))
        return;
    t.flags |= TARGET_SEEN | (perceivedBefore ? 0u : unsigned(TARGET_NEW));
    const float closeRange = m_record ? m_record->m_closeDistance : 0.0f;
    if (closeRange * closeRange > h) {
        if (m_record && m_record->m_raiseCloseEvent)
            m_owner->OnEvent(EVENT_CLOSE, nullptr);
        t.flags |= TARGET_CLOSE;
    }
    t.flags |= TARGET_SEEN_ONCE | TARGET_AWARE;
    t.lastPosition = t.object->GetPosition();
    t.lastZone = t.object->GetZone();
    ReportPosition(t.object);
}

void CAwarenessComponent::DetectTarget(CGameObject* target)
{
    if (target == nullptr)
        return;
    // Cleared before the early return, so a dead target does not leave old results behind.
    m_seen = m_heard = m_close = false;
    if (target->IsDead() || IsZoneCollisionInactive())
        return;
    const float h = HorizontalDistanceSQ(target);
    if (m_hearingRange * m_hearingRange >= h) {
        m_heard = true;
        ReportPosition(target);
    }
    if (!CanSee(target, h))
        return;
    m_seen = true;
    const float closeRange = m_record ? m_record->m_closeDistance : 0.0f;
    m_close = closeRange * closeRange > h;
    m_trackedDistance = m_owner->GetPosition().getDistanceFromSQ(target->GetPosition());
    ReportPosition(target);
    if (m_record && m_record->m_raiseCloseEvent && m_close)
        m_owner->OnEvent(EVENT_CLOSE, nullptr);
}

// Refreshes distances, which AddTarget uses to break ties, and refills the list when the timer
// drops below zero or no listed target is alive. With 16 ms updates, a timer of 1000 triggers on
// the 63rd call.
void CAwarenessComponent::EvaluatePotentialTargets(int ms)
{
    m_evaluationTimer -= ms;
    if (m_evaluationTimer >= 0) {
        bool anyAlive = false;
        for (CTarget& t : m_targets) {
            if ((t.flags & TARGET_IN_USE) == 0)
                continue;
            if (t.object == nullptr || t.object->IsDead()) {
                t.flags = 0;
                t.score = 0.0f;
                continue;
            }
            t.distance = m_owner->GetPosition().getDistanceFromSQ(t.object->GetPosition());
            anyAlive = true;
        }
        if (anyAlive)
            return;
    } else {
        for (CTarget& t : m_targets) {
            if ((t.flags & TARGET_IN_USE) != 0 && t.object != nullptr)
                t.distance = m_owner->GetPosition().getDistanceFromSQ(t.object->GetPosition());
        }
    }
    CLevel* level = CLevel::GetLevel();
    CGameObject* player = level != nullptr ? level->GetPlayer() : nullptr;
    // Repeated offers are harmless, as AddTarget refuses objects already listed and their flags
    // and score survive.
    if (player != nullptr && player->m_team != m_owner->m_team)
        AddTarget(player);
    if (CAIController::Singleton != nullptr) {
        CAIController::Singleton->ForEachEnemy([&](CGameObject* e) {
            if (e != nullptr && e->m_team != m_owner->m_team)
                AddTarget(e);
        });
    }
    m_evaluationTimer = AwarenessRefillMs;
}

void CAwarenessComponent::Update(int ms)
{
    if (m_owner == nullptr)
        return;
    if (!m_targetListMode) {
        DetectTarget(m_trackedTarget);
        return;
    }
    EvaluatePotentialTargets(ms);
    for (CTarget& t : m_targets) {
        DetectTarget(t);
        // Scores fade by 1 per second and stop at 0: 0.5 becomes 0.4 after 100 ms. Slots just
        // freed by DetectTarget are skipped.
        if ((t.flags & TARGET_IN_USE) != 0)
            t.score = std::fmax(0.0f, t.score - 0.001f * float(ms));
    }
}
