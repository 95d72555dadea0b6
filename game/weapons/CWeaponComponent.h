// CWeaponComponent (type 58): one weapon. It lives on its own weapon object (the player's
// first-person weapon, the mounted gun's, the mech's), drives that object's states set through
// idle, show, hide, fire, reload and aim states, reacts to the key events of their animations,
// and keeps per fire mode the ammunition, cool-down, muzzle flashes and sounds. Firing is in
// CWeaponComponent_Fire.cpp, ammunition and reload in CWeaponComponent_Ammo.cpp, the frame
// update with lock-on and crosshair in CWeaponComponent_Update.cpp. Main thread only.
//
// A record without fire modes is refused at Load: such a weapon never fires, reloads or
// indexes its per-mode lists (CanUse is false). The first-person models are built and attached
// once; re-initialisations reuse them instead of attaching copies.
#pragma once

#include "engine/core/triangle3d.h"
#include "engine/core/vector3d.h"
#include "game/objects/IComponent.h"
#include "game/weapons/TTarget.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CComponentWeapon;
class CGameObject;
class CLaserRaySceneNode;
class CSprite;
class CStatesSetComponent;
namespace vantry {
namespace scene {
class ISceneNode;
} // namespace scene
} // namespace vantry

class CWeaponComponent : public IComponent
{
public:
    static constexpr int TYPE = 58;
    // State types of the weapon object's states set.
    enum EStateType {
        ST_IDLE = 2, ST_IDLE_MOVE = 3, ST_IDLE_OTHER = 4, ST_SHOW = 5, ST_HIDE = 6, ST_AIM = 7,
        ST_UNAIM = 8, ST_FIRE = 9, ST_FIRE2 = 10, ST_RELOAD = 19, ST_UNUSED = 20, ST_PUT_AWAY = 28,
        ST_BLOCKING = 29, ST_FIRE_CONTINUOUS = 34, ST_FIRE_MOVE = 35, ST_FIRE2_MOVE = 36,
    };
    static constexpr int STATE_TYPE_COUNT = 13;
    // Milliseconds a completed lock survives without the target under the crosshair.
    static constexpr int LOCK_GRACE_MS = 5000;

    explicit CWeaponComponent(CGameObject* owner);
    ~CWeaponComponent() override;

    int GetType() const override { return TYPE; }
    // False (and the weapon unusable) for a record that does not read or has no fire mode.
    bool Load(CMemoryStream* stream) override;
    void Init() override;
    void ReInit() override;
    void Update(int dt) override;
    void OnEvent(int type, const void* data) override;
    // The caught mode's block moves ("block" with the animation time to start from,
    // "block_fire", "block_end"), sent to the block weapon.
    void OnScriptEvent(const IC_Event_Script_Event& event) override;
    // Per fire mode clip then reserve (int32 each), then the two ammo factors (floats).
    void SaveSave(CMemoryStream* stream) override;
    // The fire mode count comes from the record; a short block leaves what it did not reach.
    void SaveLoad(CMemoryStream* stream) override;

    void CommonInit();
    void ResetWeapon();
    void Show();
    void Hide(float unused = 0.0f);
    void SetVisible(bool visible);
    bool IsVisible() const;
    static void ShowNode(vantry::scene::ISceneNode* node, bool visible);
    void HideMuzzleObjects();

    // --- Record ---
    const CComponentWeapon* GetRecord() const;
    bool HasRecord() const { return GetRecord() != nullptr && GetFireModeCount() > 0; }
    int GetFireModeCount() const;
    const char* GetName() const;
    int GetMaxAmmo(int unused = 0) const;  // record max reserve, before factors; -1 unlimited
    int GetMaxRange() const;
    int GetPowerUpProbability() const;
    // Layout of a clip shown as rows of bullets. Nothing reads them: the on-foot HUD shows the
    // loaded and reserve rounds as digits.
    int GetClipPosY() const;
    int GetClipBulletSpacing() const;
    int GetClipRowsCount() const;
    int GetClipRowsSpacing() const;
    float GetFireSpreadAngleInc() const;
    float GetWalkSpreadAngleInc() const;
    float GetWalkSpreadAngleDec() const;
    bool CanBeChanged() const;
    bool CanIgnoreTargets() const;
    bool HasContinousFire(int mode) const;
    bool HasSecondaryFire() const { return GetFireModeCount() > 1; }
    int GetReculAnim(int mode) const;
    float GetSpreadAngle() const { return m_spreadAngle; }
    void SetSpreadAngle(float angle) { m_spreadAngle = angle; }
    bool CanBeReloaded() const { return true; }
    bool IsRequestingToBeChanged() const { return false; }
    int GetReloadTime() const { return -1; }
    // One pooled ammunition pick-up of this weapon, or null.
    CGameObject* GetPowerUp();

    // --- Firing ---
    // Starts firing the mode at the target (the object under the aim ray, or null). True when
    // the fire state was set.
    bool FireWeapon(CGameObject* target, bool unused, int mode);
    bool CanFire(int mode) const;
    // One shot of the current fire mode.
    void DoFire(bool secondMuzzle);
    void UpdateFire();
    void FireStart(int mode);
    void FireStop(int mode);
    void FireStartSound(int mode);
    void FireStopSound(int mode);
    // Remaining cool-down / the mode's cool-down, 0 to 1.
    float GetRemainingCooldownPercent(int mode) const;
    void Detonate();
    // Slope of a surface triangle against the horizontal, degrees; whether a placement mode (1
    // floor: at most 7 degrees, 2 wall: at least 80) accepts it.
    static float GetSlopeDegrees(const vantry::core::triangle3df& triangle);
    static bool AcceptsPlacementSlope(int placement, float degrees);
    // The direction of projectile i of a shot along `aim`: its place in the pattern, then the
    // spread (two draws of random(100) when the spread angle is above 0).
    vantry::core::vector3df ShotDirection(const vantry::core::vector3df& aim, int i) const;

    // --- Ammunition ---
    void DoReload(int mode);
    void StartReload();
    void InitWeapon();
    // Sets the reserve of a mode; returns the rounds added (negative when it shrank).
    int SetTotalAmmo(int amount, int mode);
    void GiveAmmo(int mode, int amount);
    bool CanUse() const;
    int GetMaxRechargeAmo() const;  // clip size after its factor
    // The same value as GetMaxAmo, which is what the game asks.
    int GetInitialAmo(int unused = 0) const;
    int GetMaxAmo() const;          // max reserve after the factors; -1 unlimited
    int GetClipAmmo(int mode) const;
    int GetReserveAmmo(int mode) const;
    void SetClipAmmo(int mode, int amount);
    // The ammunition upgrades (types 0, 1 and 3) scale a weapon's maximum reserve through the
    // max ammo factor (PlayerComponent::ApplyUpgrade): an upgrade buys more rounds to carry, not
    // a bigger clip. No game step sets the clip size factor; a checkpoint block brings both back.
    float GetMaxAmmoFactor() const { return m_maxAmmoFactor; }
    void SetMaxAmmoFactor(float f) { m_maxAmmoFactor = f; }
    float GetClipSizeFactor() const { return m_clipSizeFactor; }
    void SetClipSizeFactor(float f) { m_clipSizeFactor = f; }
    void SetPerkAmmoFactor(float f) { m_perkAmmoFactor = f; }
    void SetReloadSpeedFactor(float f) { m_reloadSpeedFactor = f; }
    void SetFireSpeedFactor(float f) { m_fireSpeedFactor = f; }
    void SetSpreadFactor(float f) { m_spreadFactor = f; }
    float GetSpreadFactor() const { return m_spreadFactor; }

    // --- Update, aiming, lock-on, crosshair ---
    void UpdateTarget(TTarget& target);
    // Zooming in blends the camera to the level's weapon field of view and zooming out back to
    // the default one, each over ZOOM_BLEND_MS; zooming out also gives the player's look its
    // normal speed again.
    void Aim();
    void UnAim(bool setState);
    void ForceUnAim();
    static constexpr int ZOOM_BLEND_MS = 200;
    bool IsScoped() const { return m_scoped; }
    void DrawTargetCrossHair(TTarget& target, bool outOfRange, float distanceSquared,
                             const vantry::core::vector3df& point, int alpha);
    float GetMaxSpreadAngle() const;
    bool GetCollisionPoint(vantry::core::vector3df& out) const;
    bool GetSecondCollisionPoint(vantry::core::vector3df& out) const;
    int GetCurrentFireMode() const { return m_currentFireMode; }
    void SetCurrentFireMode(int mode);
    int GetCooldown(int mode) const;
    int GetLockTimer() const { return m_lockTimer; }
    int GetLockGrace() const { return m_lockGrace; }
    CGameObject* GetLockedObject() const { return m_lockedObject; }
    int GetCrosshairJitter() const { return m_crosshairJitter; }
    int GetHeldShots() const { return m_heldShots; }
    void SetHeldShots(int shots) { m_heldShots = shots; }
    bool IsFiring() const { return m_firing; }
    // Index in the states set of the weapon's first state of the type; -1 without one.
    int GetStateIndexOf(int type) const { return StateIndex(type); }
    // Whether the level's player moved this frame: the player component's moved flag, which the
    // on-foot walk and the mech's steps set. The moving idle and fire states follow it, whichever
    // carrier (the player's hands, the mech) holds the weapon.
    static bool PlayerMovedThisFrame();
    bool HasLaserFromProjectile() const { return m_laserFromProjectile; }
    const vantry::core::vector3df& GetPlacementPoint() const { return m_placementPoint; }
    // The crosshair of the last DrawTargetCrossHair: the five frames (centre, then the arms)
    // and their screen positions; frame -1 when nothing was drawn.
    struct SCrosshair
    {
        int frames[5] = {-1, -1, -1, -1, -1};
        int x[5] = {0, 0, 0, 0, 0};
        int y[5] = {0, 0, 0, 0, 0};
        // While scoped: the black bands that the scope image, centred on the aim, leaves
        // uncovered (left, top, right, bottom edges; at most one across and one down), and the
        // distance readout.
        std::vector<std::array<int, 4>> bands;
        std::string distance;
    };
    const SCrosshair& GetLastCrosshair() const { return m_lastCrosshair; }
    // The black bands of the scope view for an aim at screen pixel (x, y) of the 1024 x 600
    // screen, as (left, top, right, bottom).
    static std::vector<std::array<int, 4>> ScopeBands(int x, int y);

    // The point shots fly towards (the weapon manager's aim point); not owned, may be null.
    void SetAimPointSource(const vantry::core::vector3df* source) { m_aimPointSource = source; }
    // The object that fires (the player, the mech); attacker of the shots. Not owned.
    void SetShooter(CGameObject* shooter) { m_shooter = shooter; }
    CGameObject* GetShooter() const { return m_shooter; }
    // Models attached below the weapon's nodes by CommonInit (counted once however often the
    // weapon is re-initialised).
    int GetAttachedModelCount() const { return static_cast<int>(m_attachedModels.size()); }

private:
    bool IsState(int slot, int type) const;
    void SetStateType(int type);
    int StateIndex(int type) const;
    // Drops the lock (no locked object or body, timer -1) and stops the level's lock-on marker.
    void ResetLock();
    // Who fires this weapon: its shooter, else the level's player.
    CGameObject* FireShooter() const;
    // Selects the holder's normal power that goes with this weapon (Show).
    void SelectHolderPower() const;
    // In a match, whether this weapon is the local player's, whose actions the other devices hear.
    bool FireSpeaksForLocalPlayer() const;
    void LeaveZoomView() const;
    void UpdateLock(TTarget& target, int dt);
    void AttachModel(const std::string& file, const std::string& node);
    void LaunchShot(const vantry::core::vector3df& from, const vantry::core::vector3df& to, int mode);

    struct SRecordHolder;
    SRecordHolder* m_record = nullptr;
    bool m_recordUsable = false;
    CStatesSetComponent* m_statesSet = nullptr;
    const vantry::core::vector3df* m_aimPointSource = nullptr;
    CGameObject* m_shooter = nullptr;
    vantry::core::vector3df m_laserEnd{0.0f, 0.0f, 0.0f};
    CSprite* m_crosshair = nullptr;
    std::vector<std::int32_t> m_reserveAmmo;
    std::vector<std::int32_t> m_clipAmmo;
    float m_maxAmmoFactor = 1.0f;
    float m_clipSizeFactor = 1.0f;
    float m_spreadAngle = 0.0f;
    bool m_aimRequested = false;
    bool m_scoped = false;
    int m_stateIndex[STATE_TYPE_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    CGameObject* m_previewObject = nullptr;
    vantry::scene::ISceneNode* m_validMarker = nullptr;
    vantry::scene::ISceneNode* m_invalidMarker = nullptr;
    CLaserRaySceneNode* m_laserNode = nullptr;
    bool m_laserFromProjectile = false;
    bool m_firing = false;
    std::vector<CGameObject*> m_muzzleObjects2;
    std::vector<CGameObject*> m_muzzleObjects;
    std::vector<vantry::scene::ISceneNode*> m_muzzleNodes2;
    std::vector<vantry::scene::ISceneNode*> m_muzzleNodes;
    vantry::scene::ISceneNode* m_collisionNode = nullptr;
    vantry::scene::ISceneNode* m_collisionNode2 = nullptr;
    std::vector<std::int32_t> m_flashTimers2;
    std::vector<std::int32_t> m_flashTimers;
    std::vector<std::vector<void*>> m_fireSounds;  // sound ids per fire mode
    int m_fireSoundTurn = -1;
    std::vector<void*> m_reloadSounds;
    std::vector<void*> m_loopSounds;
    std::vector<void*> m_stopSounds;
    long long m_loopHandle = -1;
    int m_lockTimer = -1;
    int m_lockGrace = -1;
    bool m_lockTargetAimed = false;
    CGameObject* m_lockedObject = nullptr;
    const void* m_lockedBody = nullptr;
    int m_crosshairJitter = 0;
    vantry::core::vector3df m_placementPoint{0.0f, 0.0f, 0.0f};
    int m_currentFireMode = 0;
    std::vector<std::int32_t> m_cooldowns;
    int m_heldShots = 0;
    bool m_dualSlots = false;
    float m_perkAmmoFactor = 1.0f;
    float m_reloadSpeedFactor = 1.0f;
    float m_fireSpeedFactor = 1.0f;
    float m_spreadFactor = 1.0f;
    CGameObject* m_fireTarget = nullptr;
    std::vector<vantry::scene::ISceneNode*> m_attachedModels;  // held by the scene
    SCrosshair m_lastCrosshair;
};
