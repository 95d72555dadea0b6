// CCinematicComponent (component type 53): plays a cutscene, or an animated scene that runs
// without taking control. While it plays, a millisecond timeline runs at the record's speed;
// each frame it starts the Lua script events whose time has passed, keeps each animated
// object's animation at the timeline's frame, moves, turns and scales the animated objects from
// their key tracks and, for a cutscene, moves the game camera along the first camera track.
// Scripts start and stop it; a started cutscene puts the level into cinematic mode once and
// gives it back when it ends. Main thread only.
//
// Outside data: an object entry whose object is not in the level is kept as an empty entry
// and skipped everywhere (logged once); a looping timeline of length 0 or less ends instead of
// wrapping for ever; an owner without an animation component is only not listened to.
#pragma once

#include "engine/core/quaternion.h"
#include "engine/core/vector3d.h"
#include "game/objects/CinematicRecord.h"
#include "game/objects/IComponent.h"
#include "game/sound/SoundId.h"

#include <memory>
#include <vector>

namespace vantry {
namespace scene {
class ICameraSceneNode;
class ISceneNode;
} // namespace scene
} // namespace vantry

class CCinematicComponent : public IComponent
{
public:
    static constexpr int TYPE = 53;
    // Key times lie in 0 .. KEY_TIME_MAX: later keys are never the next key, earlier never
    // the previous one.
    static constexpr int KEY_TIME_MAX = 99998;

    explicit CCinematicComponent(CGameObject* owner) : IComponent(owner) {}
    ~CCinematicComponent() override;
    int GetType() const override { return TYPE; }

    // With a stream a private record is read from it; without, the library's shared record is
    // used. Then every script event is compiled (false when the record does not read).
    bool Load(CMemoryStream* stream) override;
    // Finds the animated objects (once), listens to the owner's animation events, then ReInit.
    void Init() override;
    // Auto-start components start running without cinematic mode; others stop, hidden.
    void ReInit() override;
    void ResetComponent() override {}
    void Update(int dt) override;
    // Named animation events of the owner's model (event 6) while the owner is visible.
    void OnEvent(int type, const void* data) override;
    // Starts (enable) or stops the component; with drive it also starts or ends the timeline.
    void Enable(bool enable, bool drive);
    using IComponent::Enable;

    int GetCinematicLength() const;
    bool IsCinematicLooping() const;
    float GetCinematicSpeed() const;
    void SetSkipEndCinematic(bool skip) { m_bSkipEndCinematic = skip; }
    void EndCinematic();
    // Re-arms every script event.
    void EndCinematicLoop();

    // The timeline: ms from its start, -1 once ended.
    int GetTime() const { return m_nTime; }
    bool IsDrivingCinematicMode() const { return !m_bNoCinematicMode; }

    struct TCinematicObject
    {
        CGameObject* m_pObject = nullptr;  // not owned
        vantry::core::vector3df m_vStartPos;
        vantry::core::vector3df m_vStartScale{1.0f, 1.0f, 1.0f};
        vantry::core::quaternion m_qStartRot;
    };
    struct TScriptEvent
    {
        int m_nFuncRef = -1;
        int m_nTime = 0;
        int m_nActorId = -1;  // the animated object's instance id; -1 for the cinematic's own
        bool m_bFired = false;
    };
    const std::vector<TScriptEvent>& GetScriptEvents() const { return m_scriptEvents; }
    // One entry per object track, in track order; an entry whose object was missing holds null.
    const std::vector<std::unique_ptr<TCinematicObject>>& GetObjects() const { return m_objects; }

    // A key value at t between key a (value va at time ta) and key b: equal times give va;
    // otherwise va + f (vb - va), f from t clamped to [ta, tb].
    static vantry::core::vector3df Blend(const vantry::core::vector3df& a, int ta,
                                         const vantry::core::vector3df& b, int tb, int t);

private:
    // The keys around t: the previous is the greatest time <= t, the next the smallest time
    // >= t (the first in the list on ties; the previous when there is none); no previous key
    // (null) stands for the neutral value at time 0. False when the track has no keys.
    template <class Key>
    static bool FindKeys(const std::vector<Key>& keys, int t, const Key*& prev, const Key*& next);
    void BuildScriptEvent(const std::string& source, const char* name, int time, int actor);
    void FireScriptEvents();
    void ApplyAnimations(int t);
    void ApplyCamera(int t);
    void ApplyObjects(int t);
    void EnableObjects(bool enable);
    // A node of the owner's model by name (null without the node or a scene).
    vantry::scene::ISceneNode* OwnerNode(const char* name) const;
    // Moves object `objectId` (active zones) to the absolute position of the owner's node
    // `node`; false when the object is gone or back in its pool.
    bool FollowNode(const char* node, int objectId) const;
    // The named effect of a pooled element of template 50 hung at (0, 0, 0) under the owner's node.
    void PooledEffectUnder(const char* effect, const char* node) const;
    void PlayCameraShake() const;
    const CComponentCinematic* Record() const { return m_record.Get(); }

    TComponentRecord<CComponentCinematic> m_record;
    std::vector<std::unique_ptr<TCinematicObject>> m_objects;
    vantry::scene::ICameraSceneNode* m_pObjectCamera = nullptr;
    std::vector<TScriptEvent> m_scriptEvents;
    int m_nTime = -1;
    bool m_bNoCinematicMode = true;
    bool m_bRunTimeline = true;
    bool m_bBikeSpark = false;
    bool m_bHit = false;
    SoundId m_soundIds[5] = {};
    bool m_bSkipEndCinematic = false;
    bool m_objectsBuilt = false;
};
