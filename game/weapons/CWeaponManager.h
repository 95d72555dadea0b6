// CWeaponManager: the weapons of the player on foot. It holds one weapon object per player
// weapon of the game-objects library (the table), their availability, the slots of the weapon
// selector, the current weapon and the change from one to another; it casts the aim ray with
// the aim assist (CWeaponManager_Aim.cpp) and runs the frame with fire buttons, spread, sway
// and wall pull-back (CWeaponManager_Update.cpp). The player component creates and owns it and
// drives it every frame. One instance at a time (GetInstance). Main thread only.
//
// Checkpoint block: the current index (16-bit), then per table entry its available flag and
// its weapon's block. The block has no count or ids (the format is kept); the saved index is
// checked against the table when read, and a short block leaves the defaults.
#pragma once

#include "engine/core/quaternion.h"
#include "engine/core/vector3d.h"
#include "game/weapons/TTarget.h"

#include <cstdint>
#include <vector>

class CComponentWeapon;
struct CContainerAutoAimCoefs;
class CComponentWeaponManager;
class CGameObject;
class CLevel;
class CMemoryStream;
class CWeaponComponent;
class IComponent;
class IComponentBase;
namespace vantry {
namespace scene {
class ISceneNode;
} // namespace scene
} // namespace vantry

// Every library object with a weapon record is offered to the manager being built.
void RegisterObjectsWithWeaponComponent(int id, IComponentBase* record);

class CWeaponManager
{
public:
    // Library objects that hold the weapon-manager record.
    static constexpr int RECORD_OBJECT = 1012;
    static constexpr int RECORD_OBJECT_MP = 2521;
    // The only weapon of a one-shot match.
    static constexpr int ONE_SHOT_WEAPON = 2589;
    // Most slots of the weapon selector a record may ask for (the count comes from data).
    static constexpr int MAX_SLOTS = 32;

    struct TWeapon
    {
        std::int32_t id = 0;
        bool available = false;
        bool isDefault = false;
        CGameObject* object = nullptr;        // owned by the manager
        CWeaponComponent* component = nullptr;
        std::int32_t nextId = -1;
        std::int32_t prevId = -1;
    };

    // Builds the table from the library (needs CGameObjectManager) and calls Reset.
    explicit CWeaponManager(CGameObject* owner);
    virtual ~CWeaponManager();
    CWeaponManager(const CWeaponManager&) = delete;
    CWeaponManager& operator=(const CWeaponManager&) = delete;

    static CWeaponManager* GetInstance() { return s_WeaponManager; }
    // The record in use, or null.
    static const CComponentWeaponManager* GetRecord() { return m_pDefaultWeaponManager; }

    void Init();
    void Reset();
    void ReInit();
    void AddWeapon(int id, bool available, bool isDefault);
    void RegisterWeaponSlot(int id, const CComponentWeapon* record);

    // --- Queries ---
    int GetWeaponIndexById(int id) const;
    int GetWeaponIndexName(const char* name) const;
    int GetWeaponIndex(int id) const;
    int GetWeaponSlot(int id) const;
    int GetCurrentWeaponSlot() const;
    int GetFirstFreeSlot() const;
    int GetCurrentWeaponType() const;
    int GetCurrentWeaponIndex() const { return m_current; }
    CWeaponComponent* GetCurrentWeapon() const;
    CWeaponComponent* GetWeapon(int index) const;
    bool HasSecondaryFire() const;
    bool IsWeaponVisible() const;
    bool IsAvailable(int index) const;
    bool HasWeapon(int id) const;
    int GetWeaponCount() const { return static_cast<int>(m_weapons.size()); }
    const TWeapon& GetEntry(int index) const { return m_weapons[index]; }
    const std::vector<std::int32_t>& GetSlots() const { return m_slots; }
    bool IsChangeRequested() const { return m_changeRequested; }
    int GetRequested() const { return m_requested; }
    int GetPrevious() const { return m_previous; }

    // --- Changes ---
    void SetWeaponAvailable(int index, bool available);
    void SetWeaponOnSlot(int slot, int id);
    void SetCurrentWeapon(int index, int direction);
    int SetNextWeapon(bool changeableOnly);
    int SetPrevWeapon(bool changeableOnly);
    void ForceChangeWeapon(int index);
    void EquipDefaultWeapon();
    void UpdateWeaponChange(int dt);
    // The current weapon is put away (slot-0 state 28), or has no states to put away: the
    // requested change may happen now.
    bool CanChangeWeapon() const;
    // The current weapon is in a state from which it may start being put away.
    bool CanStartChangeWeapon() const;

    // --- Forwarding to the current weapon ---
    void Aim();
    void UnAim();
    void ForceUnAim();
    void ReloadWeapon();
    void Hide();
    void Show();
    void SetWeaponVisible(bool visible);
    void PerksModifyWeapons();

    // --- Checkpoints ---
    void SaveSave(CMemoryStream* stream);
    void SaveLoad(CMemoryStream* stream);

    // --- Aim ray and assist ---
    // The state of one aim assist: the manager keeps one for the player on foot, the mounted
    // gun one of its own, so manning a gun neither reads nor disturbs the on-foot assist.
    struct SAimAssist
    {
        CGameObject* m_assistedTarget = nullptr;  // the target the aim turned to, or null
        int m_bodyIndex = -1;                     // its body index in the target's record
        float m_blend = 0.0f;                     // 1 when an easing starts, falling to 0
        vantry::core::quaternion m_blendStart;
        vantry::core::quaternion m_blendGoal;
        vantry::core::quaternion m_aimRotation;   // rotation of the aim ray
        vantry::core::quaternion m_lastLook;      // look rotation of the previous frame
        CGameObject* m_lastSeen = nullptr;        // target in the capsule last frame
        int m_timer = -1;                         // ms until the assist decides; below 0 idle
        vantry::core::vector3df m_targetOffset{0.0f, 0.0f, 0.0f};  // shot point - target position

        void Clear() { *this = SAimAssist(); }
    };

    // The record's aim-assist entry for the settings' level; null when the level is 0 (the
    // assist is off), has no entry, or there is no record.
    static const CContainerAutoAimCoefs* GetAimAssistCoefs();
    // The aim ray of the frame for the current weapon (dt ms). turnPoint and turnTime tell the
    // camera where to turn and in how many ms when the assist takes a target (turnTime > 0) or
    // lets one go (turnTime -1); the caller sets turnTime to 0 before the call.
    void UpdateTargetRay(unsigned int dt, const vantry::core::quaternion& look, vantry::core::vector3df& turnPoint,
                         int& turnTime);
    // One frame of an aim assist on `state`, looking along `look` from `origin`: aimPoint becomes
    // the end of the (assisted) aim ray, max(range, 10000) ahead, cut by the first wall unless a
    // target stands in the capsule or skipWorldRay. The capsule's radius is the entry's scoped
    // one when scoped. `ignore` (the player) is never a target. turnPoint and turnTime as above.
    static void UpdateTargetRayS(unsigned int dt, const vantry::core::quaternion& look,
                                 vantry::core::vector3df& turnPoint, int& turnTime,
                                 const vantry::core::vector3df& origin, vantry::core::vector3df& aimPoint, float range,
                                 SAimAssist& state, const CContainerAutoAimCoefs& coefs, bool scoped,
                                 bool skipWorldRay, const CGameObject* ignore);
    void AcquireTarget();
    // The closest target along origin -> aimPoint within rangeSquared; the aim point is pulled
    // back to a world hit in front of it.
    void AcquireTarget(const vantry::core::vector3df& origin, vantry::core::vector3df& aimPoint, TTarget& t,
                       bool& outOfRange, float rangeSquared, float& distanceSquared);
    static void GetQuatFromDir(const vantry::core::vector3df& dir, vantry::core::quaternion& q);
    // From goal (b = 0) to start (b = 1) the shorter way; linear (then normalised) when the two
    // are close. The aim assist's blend and the weapon sway both turn this way.
    static vantry::core::quaternion BlendRotation(vantry::core::quaternion goal,
                                                  const vantry::core::quaternion& start, float b);
    void InitAimCoefs();
    static int GetCamFollowTargetDelay();
    void DrawTargetCrossHair(int alpha);
    const TTarget& GetAimTarget() const { return m_aimTarget; }
    const vantry::core::vector3df& GetAimPoint() const { return m_aimPoint; }
    const vantry::core::vector3df& GetAimOrigin() const { return m_aimOrigin; }
    const SAimAssist& GetAimAssist() const { return m_assist; }
    CGameObject* GetAssistedTarget() const { return m_assist.m_assistedTarget; }
    int GetAssistedBodyIndex() const { return m_assist.m_bodyIndex; }
    int GetAssistTimer() const { return m_assist.m_timer; }
    float GetAssistBlend() const { return m_assist.m_blend; }

    // --- Frame ---
    void Update(int dt, const vantry::core::vector3df& eye, const vantry::core::quaternion& look,
                vantry::core::vector3df& turnPoint, int& turnTime);
    void FireButtonPress(int dt, int mode);
    void FireButtonRelease(int mode);
    bool FireWeapon();
    void UpdateWeaponFire(unsigned int dt);
    void UpdateWeaponRotation(unsigned int dt, const vantry::core::quaternion& look, bool notFiring);
    void UpdateWeaponCollision();
    void SetMoving(bool moving) { m_moving = moving; }
    bool IsFireButtonHeld() const { return m_fireHeld; }
    int GetSpreadRecoveryDelay() const { return m_spreadDelay; }
    float GetSwayBlend() const { return m_swayBlend; }
    const vantry::core::quaternion& GetWeaponRotation() const { return m_weaponRotation; }
    const vantry::core::quaternion& GetAimRotation() const { return m_assist.m_aimRotation; }
    vantry::scene::ISceneNode* GetWeaponRoot() const { return m_weaponRoot; }

private:
    bool IsUsable(int index, bool changeableOnly) const;
    // The first usable entry along the next (forward) or previous links from `from`; -1 when the
    // walk comes back to `from`, meets a missing link or reaches `stopAt`.
    int WalkLinks(int from, bool forward, bool changeableOnly, int stopAt = -1) const;
    void SwitchToRequested();
    // Un-aims the current weapon before a change, through the level's sniper interface when
    // this is the level player's manager.
    void LeaveScope();
    // The level whose HUD shows these weapons, or null: only the level player's manager has one.
    CLevel* HudLevel() const;
    void AnnounceCurrentWeapon() const;
    void ResetMatchWeapons();
    bool ScanSlotsForUsable(bool later) const;

    static CWeaponManager* s_WeaponManager;
    static const CComponentWeaponManager* m_pDefaultWeaponManager;

    CGameObject* m_owner = nullptr;
    TTarget m_aimTarget;
    bool m_changeRequested = false;
    int m_changeDirection = 0;
    vantry::core::vector3df m_aimOrigin{0.0f, 0.0f, 0.0f};
    vantry::core::vector3df m_aimPoint{0.0f, 0.0f, 0.0f};
    float m_aimDistanceSquared = 0.0f;
    SAimAssist m_assist;  // with the aim rotation
    // Weapon rotations (sway).
    vantry::core::quaternion m_weaponRotation;
    vantry::core::quaternion m_lastCameraRotation;
    vantry::core::quaternion m_swayRotation;
    float m_swayBlend = 0.0f;
    bool m_targetOutOfRange = false;
    bool m_fireHeld = false;
    int m_spreadDelay = 0;
    bool m_moving = false;
    int m_currentFireMode = 0;
    void* m_changeSound = nullptr;  // sound id
    std::vector<TWeapon> m_weapons;
    std::vector<std::int32_t> m_slots;
    int m_current = -1;
    int m_previous = -1;
    int m_requested = -1;
    vantry::scene::ISceneNode* m_weaponRoot = nullptr;
};
