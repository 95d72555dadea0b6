// CJumpComponent (type 27): flies its object from one point to another along a curved arc (a
// jet-pack jump) while a looping jump animation plays. A level script starts it with the named
// key "jump" and six numbers, the start and the end point. The arc is a cubic Hermite curve
// that leaves the start tilted upwards by twice the entry's launch angle and arrives with no
// tangent; the object moves along straight samples of it, faster during the first three
// quarters and slower in the last. Listeners get object event 14 when a jump ends.
// Main thread only.
#pragma once

#include "engine/core/vector3d.h"
#include "game/objects/IComponent.h"
#include "game/objects/ProjectileRecords.h"
#include "game/objects/CComponentListenerArray.h"

class CJumpComponent : public IComponent
{
public:
    static constexpr int TYPE = 27;
    static constexpr int EVENT_JUMP_ENDED = 14;

    explicit CJumpComponent(CGameObject* owner);
    ~CJumpComponent() override;
    int GetType() const override { return TYPE; }

    bool Load(CMemoryStream* stream) override { return m_record.Load(stream, m_template); }
    void Init() override;
    void Update(int ms) override;
    // "jump" with six numbers (start x, y, z, end x, y, z): StartJump(start, end, 0, 800, 300).
    // Any other key, count or kind of value is ignored.
    void OnScriptEvent(const IC_Event_Script_Event& event) override;

    void AddListener(IComponent* c) { m_listeners.Add(c); }

    // False (nothing starts) without the entry or for an entry whose launch angle is not finite.
    bool StartJump(const vantry::core::vector3df& from, const vantry::core::vector3df& to, int entry, int speed,
                   int acceleration);
    // Builds the curve; the straight distance.
    float InitJump(const vantry::core::vector3df& from, const vantry::core::vector3df& to, int entry);
    void GetNextPoint(vantry::core::vector3df& out, float t) const;
    // Nothing calls it: once started, a jump runs to its end point.
    void StopJump() { m_state = 0; }

    bool IsJumping() const { return m_state == 1; }
    float GetSpeed() const { return m_speed; }
    float GetT() const { return m_t; }
    float GetParameterStep() const { return m_parameterStep; }
    const vantry::core::vector3df& GetLaunchDirection() const { return m_launchDirection; }
    // Tests and tools jump without a level stream.
    CComponentJump* MutableRecord() { return m_record.Mutable(); }

private:
    void SetSegment(const vantry::core::vector3df& start, const vantry::core::vector3df& end);
    // At the end of a jump: the owner's states set plays its current state again.
    void HandBackAnimation();

    int m_state = 0;
    CComponentListenerArray m_listeners;
    TComponentRecord<CComponentJump> m_record;
    float m_sampleResolution = 0.0f;
    float m_t = 0.0f;
    float m_parameterStep = 0.0f;
    float m_tangentScale = 0.0f;
    float m_speed = 0.0f;
    float m_acceleration = 0.0f;
    float m_segmentDistance = 0.0f;
    float m_segmentLength = 0.0f;
    vantry::core::vector3df m_launchDirection{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_startTangent{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_endTangent{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_startPoint{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_endPoint{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_segmentDirection{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_segmentStart{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_segmentEnd{0.0f, 0.0f, 0.0f};
    bool m_rising = false;
};
