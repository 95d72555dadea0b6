// RemotePlayerComponent (type 34): another participant of a match as this device shows it. It
// has no input of its own: the multiplayer manager feeds it positions, weapon changes, shots,
// reloads, powers, deaths and respawns, and it turns them into movement with run animations,
// weapon models with muzzle flashes and fire sounds, a laser ray and a carried flag. Shots,
// hits and damage are the host's business; the remote weapons only show what it reports.
//
// Weapons are built at Load from the record's entries, in entry order; a weapon is looked up
// by its weapon type (the library id of the weapon the player holds), -1 when unknown.
// Sounds go by name through the manager's presenter. The player id is set by whoever builds
// the players. Main thread only.
#pragma once

#include "engine/core/vector3d.h"
#include "game/multiplayer/MpManagerLink.h"
#include "game/objects/IComponent.h"
#include "game/objects/ObjectRecords.h"
#include "game/objects/ProjectileRecords.h"

#include <memory>
#include <string>
#include <vector>

namespace vantry {
namespace scene {
class ISceneNode;
}
} // namespace vantry

class CAnimationComponent;
class CLaserRaySceneNode;
class MpPlayer;
class RemoteWeaponComponent;

class RemotePlayerComponent : public IComponent, public MpManagerLink
{
public:
    static constexpr int TYPE = 34;
    // Beyond this angle from the facing (cos 85 degrees) a move plays a side animation.
    static constexpr float FORWARD_COS = 0.0871558f;
    static constexpr int LASER_WEAPON = 2550;
    static constexpr float SOUND_DISTANCE = 5000.0f;
    static constexpr int FIRE_STOP_FADE = 300;
    // History B keeps fewer entries than this.
    static constexpr int MAX_SHOWN_HISTORY = 64;

    enum E_MOVE_ANIM
    {
        ANIM_IDLE = 0,
        ANIM_FORWARD = 1,
        ANIM_BACKWARD = 2,
        ANIM_SIDE_A = 3,
        ANIM_SIDE_B = 4,
        ANIM_COUNT = 5
    };

    struct TWeapon
    {
        CGameObject* object = nullptr;
        RemoteWeaponComponent* component = nullptr;
        vantry::scene::ISceneNode* attachNode = nullptr;
        CGameObject* second = nullptr;
        RemoteWeaponComponent* secondComponent = nullptr;
        vantry::scene::ISceneNode* secondAttachNode = nullptr;
        bool available = false;
        bool flag2 = false;
        int weaponType = 0;
        int anims[ANIM_COUNT] = {-1, -1, -1, -1, -1};
        std::vector<std::string> fireSounds;
        std::string loopSound;
        int fireSoundIndex = -1;
        // The two objects were made by Load from the library and are deleted with the
        // component; weapons given with AddWeapon stay their giver's.
        bool owned = false;
    };

    explicit RemotePlayerComponent(CGameObject* owner) : IComponent(TYPE, owner) {}
    ~RemotePlayerComponent() override;

    // Reads or shares the record, then builds one weapon per entry (objects from the library,
    // ammunition from each weapon's own record). False when the stream's record did not read.
    bool Load(CMemoryStream* stream) override;
    // Animation ids, spawn, spawn invulnerability, cleared fire count.
    void Init() override;
    void Update(int dt) override;
    // The skin, and the weapon models hung under their attachment nodes (the current one
    // shown).
    void OnObjActivate() override;
    // Object events 9 and 12 (hurt, dead) carry damage: only the dead state matters here.
    void OnEvent(int type, const void* data) override;

    // Weapons made elsewhere (tests, tools without a library): appended as Load would.
    void AddWeapon(const TWeapon& weapon) { m_weapons.push_back(weapon); }

    void SetPlayerId(int id) { m_playerId = id; }
    int GetPlayerId() const { return m_playerId; }
    // The manager's record of this player; null without a manager, before the first match made
    // the records, or for an id outside 0 to 9 (the last match's records stay until the next).
    MpPlayer* Record() const;

    // Places the object on its spawn point (position, rotation and the zone that holds it);
    // without one it stays and the answer is false. The dead mark and the fire count are
    // cleared either way.
    bool SpawnPlayer();
    // Back after a death: enabled, reset and initialised, histories emptied, respawn position
    // stored.
    void Respawn();
    // Moves to p with the run animation its direction gives.
    void MoveTo(const vantry::core::vector3df& p);
    // Which move animation a step to p selects (forward, backward, side A or side B).
    int MoveAnimFor(const vantry::core::vector3df& p) const;
    bool ReceiveDamage(const void* damage);

    // --- Weapons ---
    // The first entry of that weapon type becomes current (kept when none matches).
    void SetCurrentWeapon(int type);
    int GetCurrentWeaponType() const;
    int GetCurrentWeaponIndex() const { return m_currentWeapon; }
    RemoteWeaponComponent* GetCurrentWeaponComponent() const;
    int GetWeaponCount() const { return int(m_weapons.size()); }
    int GetWeaponTypeByIndex(int i) const;
    int GetWeaponIndexByType(int type) const;
    int GetWeaponSlot(int type) const { return GetWeaponIndexByType(type); }
    RemoteWeaponComponent* GetWeaponComponent(int i) const;
    const TWeapon* GetWeapon(int i) const;
    void SetWeaponAvailable(int type);
    bool GetWeaponAvailable(int i) const;
    int GetAmmo(int i) const;
    int GetTotalAmmo(int i) const;
    // The change of the reserve of that weapon type (0 when it has none).
    int AddToTotalAmmo(int amount, int type);
    // One shot shown: a dual weapon alternates hands (only the first hand spends); the fire
    // sound plays on the first shot of each run of shotsPerSound.
    void Fire(int ignored, int shotsPerSound);
    // Reloads the weapon of that type (entry 0 included), stops its looping sound.
    void Reload(int type);
    void FireSound(int ignored);
    void FireStopSound(int ignored);
    void ReloadSound(int ignored) { FireStopSound(ignored); }
    int GetFireCount() const { return m_fireCount; }

    // --- Powers, death, laser, flag, skin ---
    // Kind 7 also shows the power effect.
    void PlayAnimUsePower(int kind);
    static constexpr int POWER_EFFECT_TEMPLATE = 2592;
    static constexpr const char* POWER_EFFECT_NODE = "Dummy_HGUN_L";
    // The power effect's object and node once Init found both (null before and without).
    CGameObject* GetPowerEffect() const { return m_powerEffect; }
    vantry::scene::ISceneNode* GetPowerEffectNode() const { return m_powerEffectNode; }
    bool IsAnimPowerPlay() const;
    void PlayAnimDeath();
    void InitLaserRay();
    void ShowLaserRay(const vantry::core::vector3df& target, bool keepTarget);
    void SetLaserTarget(const vantry::core::vector3df& target) { m_laserTarget = target; }
    const vantry::core::vector3df& GetLaserTarget() const { return m_laserTarget; }
    bool IsLaserShown() const { return m_laserTime >= 0; }
    CLaserRaySceneNode* GetLaserRay() const { return m_laserRay; }
    // The flag hangs on the player's model (under "Bip01" when it has one), free of the level.
    void AddFlag(CGameObject* flag);
    CGameObject* GetCarriedFlag() const { return m_flag; }
    void DropFlag() { m_flag = nullptr; }
    // The object's own skin record, copied from its library template; the skins come from it
    // when it lists any, else from the game's list.
    void LoadConfig(const CComponentSkin_Config* config);
    const CComponentSkin_Config* GetSkinConfig() const { return m_skinConfig.get(); }
    // A skin index outside the skin list is ignored (it comes from peers).
    void SetSkin(int index);
    int GetSkin() const { return m_skin; }

    void SetPitch(float degrees) { m_pitch = degrees; }
    // The upper body bent to the pitch: spine 0.4 of it, spine1, neck and both clavicles 0.2
    // each, every bone about its own parents' frame; nothing without the "Bip01" skeleton.
    void BendUpperBody();
    float GetPitch() const { return m_pitch; }
    // The animation last started on the model (-1 none); the move animations are the current
    // weapon's, the others the record's action animations.
    int GetCurrentAnim() const;

private:
    void BuildWeapon(const CContainerWeapons& entry);
    void ReleaseWeapons();
    // Takes the power effect from the level's pool and hangs it hidden (once).
    void InitPowerEffect();
    void PlayAnim(int id, bool loop);
    bool IsCurrentAnimFinished() const;
    CAnimationComponent* Animation() const;
    void ShowWeapon(int index, bool show);
    // The object joins the zone of the level that holds its position (when one does and it is
    // not already there) and keeps that zone awake: the zone updates, draws and hit-tests its
    // objects only while active, and a remote player must do all three wherever this device's
    // own player stands.
    void FollowZone();
    void PlayAt(const std::string& sound);

    TComponentRecord<CComponentRemotePlayer> m_record;
    int m_playerId = -1;
    int m_deathAnim = -1;
    int m_powerAnims[3] = {-1, -1, -1}; // kinds 1 and 5, 7, 2
    int m_skin = 0;
    std::unique_ptr<CComponentSkin_Config> m_skinConfig;
    // The ray hangs under the player's model; both hold it. The source is the laser weapon's
    // muzzle node.
    CLaserRaySceneNode* m_laserRay = nullptr;
    vantry::scene::ISceneNode* m_laserSource = nullptr;
    vantry::core::vector3df m_laserTarget;
    int m_laserTime = -1;
    float m_pitch = 0.0f;
    int m_fireCount = 0;
    std::vector<TWeapon> m_weapons;
    int m_currentWeapon = -1;
    bool m_nextHand = false;
    int m_currentAnim = -1;
    CGameObject* m_flag = nullptr;
    // The power effect: a pooled object of POWER_EFFECT_TEMPLATE (the level's pool keeps it)
    // hung hidden under the model's POWER_EFFECT_NODE, shown while the kind-7 power plays.
    CGameObject* m_powerEffect = nullptr;
    vantry::scene::ISceneNode* m_powerEffectNode = nullptr;
};
