// CTargetableComponent (type 14): what makes an object something to shoot at. It owns the
// object's hit bodies (spheres and capsules on the object or on named model nodes), answers the
// ray test of shots and aiming and the frustum test of lock-on, applies the hit rules to the
// shots, grenades and explosions its object hears (CTargetableComponent_Hits.cpp), keeps the
// melee positions around the object, and plays the hit, low-health and death effects.
// Used by CGameObject's targeting queries, the weapons, the aim assist and the AI. Main thread.
//
// It hears bus events 34, 36, 38 and 52 through its own game object (attached in Init), so a
// target is tested only while its object is enabled and its zone active.
#pragma once

#include "engine/core/vector3d.h"
#include "game/app/IEventRecv.h"
#include "game/objects/IComponent.h"
#include "game/weapons/TTarget.h"

#include <cstdint>
#include <vector>

class CCollisionBody;
class CCollisionBodySphere;
class CComponentTargetable;
class CGameObject;
class EvBulletTravel;
class EvGrenadeExplode;
class EvGrenadeTravel;
struct Capsule;
namespace vantry {
namespace scene {
class ISceneNode;
struct SViewFrustum;
} // namespace scene
} // namespace vantry

// One place around a target where a melee attacker may stand. Its two states are two bools
// rather than bits of one flag word: the sector lives only in memory, is never saved nor sent
// to a peer, so no layout depends on a word, and each state reads by its name.
struct TMeleeSector
{
    vantry::core::vector3df m_position{0.0f, 0.0f, 0.0f};
    bool m_taken = false;
    bool m_valid = false;
};

class CTargetableComponent : public IComponent, public IEventRecv
{
public:
    static constexpr int TYPE = 14;
    // Milliseconds between two hit effects on one target.
    static constexpr int HIT_EFFECT_COOLDOWN = 500;

    explicit CTargetableComponent(CGameObject* owner);
    ~CTargetableComponent() override;

    int GetType() const override { return TYPE; }
    bool Load(CMemoryStream* stream) override;
    void Init() override;
    void ReInit() override;
    void ResetComponent() override;
    void Update(int dt) override;
    void OnEvent(int type, const void* data) override;
    void OnObjActivate() override;
    void OnObjDeactivate() override {}
    bool CanBeParalyzed() override { return false; }
    // Hit reception: shots (34), grenades in flight (36), explosions (38); every event also
    // re-checks the low-health effect.
    void onEvent(const IEvent* event, const EventManager* manager) override;
    // "targetable" "enable" / "disable".
    void OnScriptEvent(const IC_Event_Script_Event& event) override;

    bool IsTargetable() const { return m_targetable; }
    // The targetable flag alone, as the script command "targetable" sets it: a target that is not
    // targetable passes no ray or lock-on test and takes no hit. Whether the component is enabled
    // is another matter (Init and ReInit enable it, the end of a death disables it).
    void SetTargetable(bool targetable) { m_targetable = targetable; }
    // Whether the player's aim may pick the object now (copied from the record, changed while the
    // object lives, e.g. by a cloak). The hit rules read the record's own flag instead.
    bool IsTargetVisible() const { return m_targetVisible; }
    void SetTargetVisible(bool visible) { m_targetVisible = visible; }
    bool IsLockable() const;
    // Height of the highest body's top above the object's position (set when bodies are placed).
    float GetHeight() const { return m_height; }
    void SetHeight(float height) { m_height = height; }

    // Bodies, owned; in record order.
    const std::vector<CCollisionBody*>& GetBodies() const { return m_bodies; }
    CCollisionBodySphere* GetCriticalSphere() const { return m_criticalSphere; }

    // Whether the swept shot touches a body: among this object's bodies the one whose core the
    // shot passes closest wins. Writes `target` only for a winner nearer the shot's start than
    // a target already in it. False when not targetable or dead.
    bool CheckCollisionWithRay(const Capsule& shot, TTarget& target);
    // The first body inside the frustum fills `target`. False when not targetable.
    bool CheckCollisionWithFrustum(const vantry::scene::SViewFrustum& frustum, TTarget& target);
    // The body whose centre is nearest the point, with the squared distance; null and FLT_MAX
    // without bodies.
    CCollisionBody* GetClosestCapusle(const vantry::core::vector3df& point, float& outSquaredDistance) const;

    // At most one hit effect per HIT_EFFECT_COOLDOWN ms.
    void StartDamageEffect(const vantry::core::vector3df& point);
    void StartDeadEffect();
    // An enemy that times its own death effect clears this in its ReInit.
    void SetDeathEffectAllowed(bool allowed) { m_deathEffectAllowed = allowed; }
    int GetHitEffectCooldown() const { return m_hitEffectCooldown; }

    // Melee positions around the target.
    // The count of places not taken (valid or not). No attacker of the game asks for it: an NPC
    // asks for the best place from where it stands (GetBestMeleePositionFrom), which already
    // answers -1 when none is free and usable. Only the tests read the count.
    int GetNoOfFreeMeleePositions() const;
    void UseMeleePosition(int index, bool taken);
    const vantry::core::vector3df& GetMeleePosition(int index) const;
    bool IsMeleePositionValid(int index);
    int GetBestMeleePositionFrom(const vantry::core::vector3df& from);
    void UpdateMeleePositions();
    int GetMeleePositionCount() const { return static_cast<int>(m_melee.size()); }

    const CComponentTargetable* GetRecord() const;

    // The targets of the level in the order they were initialised (never address order). The
    // aim ray does not take its target from here but from the level's selection, which passes
    // over hidden objects and those not visible as targets.
    static const std::vector<CTargetableComponent*>& GetTargets();

private:
    void CommonInit();
    void CheckLowHealth();
    // Stops the low-health sound this component started, if it still holds its handle.
    void StopLowHealthSound();
    void OnBulletTravel(const EvBulletTravel& e);
    void OnGrenadeTravel(const EvGrenadeTravel& e);
    void OnGrenadeExplode(const EvGrenadeExplode& e);
    bool RecordLetsPlayerTarget() const;
    bool TakesPartInShot(const EvBulletTravel& e) const;
    bool TestShot(const EvBulletTravel& e, const Capsule& shot, TTarget& target);
    bool NearerTargetOnShot(const EvBulletTravel& e, const Capsule& shot, float distance) const;
    void PlaceBodies();

    struct SRecordHolder;
    SRecordHolder* m_record = nullptr;
    std::vector<CCollisionBody*> m_bodies;
    CCollisionBodySphere* m_criticalSphere = nullptr;
    bool m_targetable = false;
    bool m_targetVisible = false;
    int m_hitEffectPool = -1;
    int m_lowHealthEffectPool = -1;
    int m_deathEffectPool = -1;
    vantry::scene::ISceneNode* m_lowHealthNode = nullptr;
    vantry::scene::ISceneNode* m_deathNode = nullptr;
    bool m_deathEffectAllowed = true;
    const void* m_lowHealthSound = nullptr;  // sound id; null for none
    std::int32_t m_lowHealthHandle[2] = {-1, -1};
    int m_hitEffectCooldown = -1;
    float m_height = 0.0f;
    std::vector<TMeleeSector> m_melee;
    vantry::core::vector3df m_meleeCentre{0.0f, 0.0f, 0.0f};
    bool m_meleeLaidOut = false;  // a ring with a reachable place stands around m_meleeCentre
    CGameObject* m_lowHealthEffect = nullptr;
    bool m_attached = false;
};
