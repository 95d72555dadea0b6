// CJumpPadComponent (type 76): a level object that throws the player on foot along a ballistic
// arc to a waypoint. When the player comes within the pad's radius, the pad computes the launch
// speed that carries a projectile at the pad's angle over the distance to the waypoint (9.8
// m/s^2; 100 units to the metre, or 1 in a level in metres, judged by the player's body) and
// hands it to the player's jump-pad flight. Angles for which that range has no finite speed (0,
// 90 degrees and beyond) launch nothing. Main thread only.
#pragma once

#include "engine/core/vector3d.h"
#include "game/objects/IComponent.h"
#include "game/objects/SceneRecords.h"
#include "game/sound/SoundId.h"

class CWayPointObject;

class CJumpPadComponent : public IComponent
{
public:
    static constexpr int TYPE = 76;

    struct SLaunch
    {
        vantry::core::vector3df velocity; // horizontal part, metres per second
        vantry::core::vector3df push;     // vertical part
    };

    explicit CJumpPadComponent(CGameObject* owner) : IComponent(owner) {}
    int GetType() const override { return TYPE; }
    bool Load(CMemoryStream* stream) override { return m_record.Load(stream, m_template); }
    void Init() override;
    void ReInit() override;
    void Update(int dt) override;
    void OnEvent(int, const void*) override {}

    // The launch from `from` to `to` at `angleDegrees` of elevation, the positions in a level
    // of `unitsPerMetre` units to the metre (100 in centimetres, 1 in metres): false (nothing
    // launched) outside 1 to 89 degrees, where the range formula gives no finite forward speed.
    static bool ComputeLaunch(const vantry::core::vector3df& from, const vantry::core::vector3df& to,
                              int angleDegrees, SLaunch& out, float unitsPerMetre = 100.0f);

    CWayPointObject* GetTarget() const { return m_target; }
    void SetTarget(CWayPointObject* target) { m_target = target; }

private:
    TComponentRecord<CComponentJumpPad> m_record;
    CWayPointObject* m_target = nullptr;
    SoundId m_sound = nullptr;
    bool m_badAngleLogged = false;
};
