// CDroneAIComponent (type 50): a small hovering enemy. It drifts at random, keeps a hover band
// above the ground, steers off walls and away from its squad mates, and once the player comes
// near circles the player on a ring and fires bursts with lead on the player's motion. Every
// move is a sum of steering terms added to the position; there is no path finding. "fly_spawn"
// flies it in to a waypoint, "giveUp" (or GiveUp) makes it drift off. Main thread only.
// Its diagnostics go through the engine's logger (os::Printer::logf), which ends each message
// with a line end and, at its default threshold, prints warnings and information alike: each
// message is a line of its own, and the level only sorts failed look-ups (warning) from traces
// (information).
#pragma once

#include "engine/core/vector3d.h"
#include "game/objects/IComponent.h"
#include "game/objects/MachineRecords.h"
#include "game/sound/SoundId.h"

#include <vector>

class CAIGroup;
class CGameObject;

class CDroneAIComponent : public IComponent
{
public:
    static constexpr int TYPE = 50;
    // The longest target history a record may ask for (positions kept).
    static constexpr int MAX_HISTORY = 256;
    enum EState : int { STATE_ROAM = 0, STATE_ATTACK = 2, STATE_GIVE_UP = 3, STATE_FLY_IN = 4, STATE_DEAD = 5 };

    explicit CDroneAIComponent(CGameObject* owner);
    ~CDroneAIComponent() override;
    int GetType() const override { return TYPE; }

    // With a stream a private record, else the library's; the level pool is asked for the
    // projectile template.
    bool Load(CMemoryStream* stream) override;
    void Init() override;
    void ReInit() override;
    void ResetComponent() override;
    // Nothing for dt <= 0.
    void Update(int dt) override;
    // 12 death, 16 named events ("giveUp", "fly_spawn" waypoint id and speed), 21 and 22
    // (de)activation: joins and leaves the AI controller's enemies.
    void OnEvent(int id, const void* data) override;
    void OnScriptEvent(const IC_Event_Script_Event& event) override;

    // For tests: SetState, SetTargetMotion, GetShotsFired and MutableRecord have no caller in the
    // game; the shot counter only counts, nothing reads it to steer or fire.
    void SetState(int state) { m_state = state; }
    int GetState() const { return m_state; }
    void GiveUp() { m_state = STATE_GIVE_UP; }
    // The history, the mean and the smoothed point all start at the target; the drone's place
    // on the ring is kept on the side it comes from.
    void SetTarget(CGameObject* target);
    CGameObject* GetTarget() const { return m_target; }

    // --- The steering terms (displacements for a frame of dt ms) ---
    vantry::core::vector3df RandomMove(int dt);
    vantry::core::vector3df WallAvoidance(const vantry::core::vector3df& p, int dt);
    vantry::core::vector3df GroupSeparation(const vantry::core::vector3df& p, int dt) const;
    vantry::core::vector3df HoverHeight(const vantry::core::vector3df& p, int dt) const;
    vantry::core::vector3df FollowTarget(const vantry::core::vector3df& p, int dt);
    // Where to shoot for a projectile of `speed` (units per ms) to meet the target.
    vantry::core::vector3df InterceptAim(float speed) const;

    const vantry::core::vector3df& GetVelocity() const { return m_velocity; }
    const vantry::core::vector3df& GetMeanTarget() const { return m_meanTarget; }
    const vantry::core::vector3df& GetSmoothedTarget() const { return m_smoothedTarget; }
    const vantry::core::vector3df& GetFollowOffset() const { return m_followOffset; }
    const vantry::core::vector3df& GetAvoidanceReference() const { return m_avoidReference; }
    // The wall probe starts again from where the drone now is: for a drone placed after its
    // Init (one launched from a pool takes its template's position there).
    void ResetAvoidanceReference();
    void SetTargetMotion(const vantry::core::vector3df& lastPosition, const vantry::core::vector3df& velocity)
    {
        m_lastTargetPosition = lastPosition;
        m_targetVelocity = velocity;
    }
    int GetShotsLeft() const { return m_shotsLeft; }
    int GetFireTimer() const { return m_fireTimer; }
    int GetFireSoundIndex() const { return m_fireSoundIndex; }
    float GetFlyInTravelled() const { return m_flyInTravelled; }
    int GetFlyInDistance() const { return m_flyInDistance; }
    int GetShotsFired() const { return m_shotsFired; }
    const CComponentDroneAI* GetRecord() const { return m_record.Get(); }
    CComponentDroneAI* MutableRecord() { return m_record.Mutable(); }
    void SetGroup(CAIGroup* group) { m_group = group; }

private:
    void UpdateAttack(int dt);
    void UpdateFire(int dt, const vantry::core::vector3df& at);
    bool HasLineOfFire(const vantry::core::vector3df& from) const;
    void MoveOwner(const vantry::core::vector3df& next);
    int HistoryLength() const;

    TComponentRecord<CComponentDroneAI> m_record;
    float m_hoverLow = 0.0f;
    float m_hoverHigh = 0.0f;
    float m_detectDistance = 0.0f;
    float m_attackDistanceSq = 0.0f;
    int m_state = STATE_ROAM;
    vantry::core::vector3df m_velocity{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_avoidReference{0.0f, 0.0f, 0.0f};
    int m_randomTimer = 0;
    vantry::core::vector3df m_randomVelocity{0.0f, 0.0f, 0.0f};
    std::vector<vantry::core::vector3df> m_history;
    int m_historyIndex = 0;
    vantry::core::vector3df m_meanTarget{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_smoothedTarget{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_followOffset{0.0f, 0.0f, 0.0f};
    CGameObject* m_target = nullptr;
    vantry::core::vector3df m_lastTargetPosition{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_targetVelocity{0.0f, 0.0f, 0.0f};
    int m_fireTimer = 0;
    int m_shotsLeft = 0;
    int m_shotsFired = 0;
    std::vector<SoundId> m_fireSounds;
    int m_fireSoundIndex = -1;
    vantry::core::vector3df m_flyInDirection{0.0f, 0.0f, 0.0f};
    int m_flyInSpeed = 0;
    int m_flyInDistance = 0;
    // Kept as a float: whole units truncated each frame would never grow at slow speeds.
    float m_flyInTravelled = 0.0f;
    CAIGroup* m_group = nullptr;
};
