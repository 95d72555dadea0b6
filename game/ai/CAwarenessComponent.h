// CAwarenessComponent (type 18): the perception of an NPC or turret. It hears targets within a
// hearing range, sees them within a sight range and a horizontal cone when nothing blocks the
// line from its eyes, and switches between a calm and an alert set of ranges. Every perception
// is reported to the AI controller as the last target position; becoming alert tells the
// listener components (object event 18) and may spread the alert to every other enemy.
//
// Two modes, chosen by Init: objects with a brain (CAIComponent, type 65) keep a list of four
// potential targets with perception flags and a score; all others check one tracked target
// that their behaviour sets. Main thread only.
#pragma once

#include "engine/core/triangle3d.h"
#include "engine/core/vector3d.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/IComponent.h"
#include "game/objects/CComponentListenerArray.h"

#include <vector>

class CGameObject;
class CZone;

// The data of object event 18 (alert): where the hostile source stood, and the source (both
// zero when the alert has no hostile source).
struct SAwarenessAlert
{
    vantry::core::vector3df position{0.0f, 0.0f, 0.0f};
    CGameObject* source = nullptr;
};

class CAwarenessComponent : public IComponent
{
public:
    static constexpr int TYPE = 18;
    static constexpr int TARGET_COUNT = 4;
    static constexpr int EVENT_ALERT = 18;
    static constexpr int EVENT_CLOSE = 19;
    // Flags of a target-list entry.
    enum : unsigned {
        TARGET_IN_USE = 1,
        TARGET_SEEN = 2,
        TARGET_HEARD = 4,
        TARGET_CLOSE = 8,
        TARGET_SEEN_ONCE = 16,
        TARGET_NEW = 32,
        TARGET_AWARE = 64,
    };

    struct CTarget
    {
        CGameObject* object = nullptr;
        unsigned flags = 0;
        float score = 0.0f;     // raised by 1 per hurt, lowered by 1 per second, never below 0
        float distance = 0.0f;  // squared, refreshed by the refill
        vantry::core::vector3df lastPosition{0.0f, 0.0f, 0.0f};
        CZone* lastZone = nullptr;
    };

    explicit CAwarenessComponent(CGameObject* owner);
    ~CAwarenessComponent() override;
    int GetType() const override { return TYPE; }

    bool Load(CMemoryStream* stream) override { return m_record.Load(stream, m_template); }
    void Init() override;
    void ReInit() override { Alert(false, false, nullptr); }
    void ResetComponent() override;
    void Update(int ms) override;
    // "set_aware" (any case): its first three values, integers, are the full sight angle
    // (degrees), the sight range and the hearing range, until the next mood switch. Other
    // keys, fewer values or values of another kind are ignored.
    void OnScriptEvent(const IC_Event_Script_Event& event) override;

    // At most 8, one per component type. Not owned.
    void AddListener(IComponent* c) { m_listeners.Add(c); }
    void RemoveListener(IComponent* c) { m_listeners.Remove(c); }

    // Switches to the alert (or calm) ranges. Alerting may spread to the other enemies and
    // tells every enabled listener (event 18, SAwarenessAlert).
    void Alert(bool alert, bool spread, CGameObject* source);
    // The entry that now holds the object, or null (null, dead or already listed objects).
    CTarget* AddTarget(CGameObject* object);
    CTarget* GetTarget(CGameObject* object);
    bool IsAnyTargetDetected() const;
    void DetectTarget(CTarget& target);
    void DetectTarget(CGameObject* target);
    void EvaluatePotentialTargets(int ms);

    bool IsTargetListMode() const { return m_targetListMode; }
    std::vector<CTarget>& GetTargets() { return m_targets; }
    CGameObject* GetTrackedTarget() const { return m_trackedTarget; }
    // The tracked target and fresh seen, heard and close flags (what a new current target
    // starts with).
    void SetTrackedTarget(CGameObject* target);
    bool IsAlerted() const { return m_alerted; }
    bool IsSeen() const { return m_seen; }
    bool IsHeard() const { return m_heard; }
    bool IsClose() const { return m_close; }
    float GetConeCos() const { return m_coneCos; }
    float GetSightRange() const { return m_sightRange; }
    float GetHearingRange() const { return m_hearingRange; }
    float GetTrackedDistance() const { return m_trackedDistance; }
    const vantry::core::vector3df& GetLastPerceivedPosition() const { return m_lastPosition; }
    // A brain that learns where its target is by other means (a boss hurt while calm) tells it.
    void SetLastPerceivedPosition(const vantry::core::vector3df& position, CZone* zone)
    {
        m_lastPosition = position;
        m_lastZone = zone;
    }
    const CComponentAwareness* GetRecord() const { return m_record.Get(); }

    // Sight rays cast since start (for the benchmark's bound of four targets per NPC).
    static unsigned long long s_sightRays;

private:
    // Horizontal squared distance from the owner (x and y only).
    float HorizontalDistanceSQ(const CGameObject* target) const;
    // Inside the sight range and the cone, and nothing on the line from the eyes.
    bool CanSee(const CGameObject* target, float h);
    void ReportPosition(const CGameObject* target);
    void SetRanges(float angle, float sight, float hearing);
    bool IsZoneCollisionInactive() const;

    vantry::core::triangle3df m_lastRayTriangle;
    TComponentRecord<CComponentAwareness> m_record;
    bool m_alerted = false;
    bool m_seen = false;
    bool m_heard = false;
    bool m_close = false;
    float m_coneCos = 0.0f;
    float m_sightRange = 0.0f;
    float m_hearingRange = 0.0f;
    float m_trackedDistance = 0.0f;
    vantry::core::vector3df m_lastPosition{0.0f, 0.0f, 0.0f};
    CZone* m_lastZone = nullptr;
    CGameObject* m_trackedTarget = nullptr;
    std::vector<CTarget> m_targets;
    int m_evaluationTimer = 0;
    CComponentListenerArray m_listeners;
    bool m_targetListMode = false;
};
