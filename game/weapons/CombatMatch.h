// ICombatMatch: what the weapons and hit rules ask of the running match, and the factors and
// switches they read from the player's upgrades and the settings. CombatMatch() answers from the
// multiplayer manager (host role, modes, player records and their history, the host's damage,
// freeze and death messages); tests install their own with SetCombatMatch. Main thread only.
#pragma once

#include "engine/core/vector3d.h"

class CGameObject;
struct CDamage;

// The local player's loadout in a match: the four weapon places chosen on the loadout screen,
// then the equipment; library ids, -1 for an empty place.
struct SCombatLoadout
{
    static constexpr int PLACES = 5;
    static constexpr int WEAPON_PLACES = 4;
    int ids[PLACES] = {-1, -1, -1, -1, -1};

    // A weapon place is chosen: the loadout then decides which weapons the player has.
    bool HasWeaponChoice() const
    {
        for (int k = 0; k < WEAPON_PLACES; ++k)
            if (ids[k] != -1)
                return true;
        return false;
    }
    // The id stands in some place, the equipment's included.
    bool Holds(int id) const
    {
        for (int k = 0; k < PLACES; ++k)
            if (ids[k] != -1 && ids[k] == id)
                return true;
        return false;
    }
    // The weapon in hand when the player (re)appears.
    bool IsFirst(int id) const { return ids[0] != -1 && ids[0] == id; }
};

class ICombatMatch
{
public:
    virtual ~ICombatMatch() = default;

    virtual bool IsMatch() const = 0;
    // The host decides damage and death in a match.
    virtual bool IsServer() const { return false; }
    virtual bool IsTeamMatch() const { return false; }
    virtual bool IsFreezeMatch() const { return false; }
    virtual bool IsCaptureTheFlag() const { return false; }
    // Only one weapon exists and projectiles deal damage differently.
    virtual bool IsOneShotMatch() const { return false; }
    virtual bool IsLocalMatch() const { return false; }
    virtual bool FriendlyFire() const { return false; }
    // The player id of an object that has a player record; -1 otherwise.
    virtual int PlayerIdOf(const CGameObject* /*object*/) const { return -1; }
    virtual int TeamOf(const CGameObject* /*object*/) const { return -1; }
    virtual int LocalPlayerId() const { return -1; }
    // What the local player chose to carry into a match; read only in one.
    virtual SCombatLoadout LocalLoadout() const { return SCombatLoadout(); }
    // The armour of a player object, or null when it has no record.
    virtual float* ArmourOf(CGameObject* /*object*/) { return nullptr; }
    // Whether a freeze match holds a player frozen (its record's mark, which outlives a
    // respawn of the host's own player; the health's dead flag does not).
    virtual bool IsFrozen(int /*playerId*/) const { return false; }
    // The game object of a player id; null without one.
    virtual CGameObject* PlayerObject(int /*playerId*/) const { return nullptr; }
    // Whether a player has double-damage time left (a match power-up).
    virtual bool HasDoubleDamage(int /*playerId*/) const { return false; }
    // The render delay of a player's device, ms: derived from its measured round trip as
    // (round trip + 100) / 2 + 75, capped at 310, not the latency itself. The host's lag
    // compensation rewinds by it. -1 unknown.
    virtual int LatencyOf(int /*playerId*/) const { return -1; }
    // Match time now, ms.
    virtual int Now() const { return 0; }
    // Where a player stood at a match time (history); false without a record.
    virtual bool GetPositionInTime(const CGameObject* /*object*/, int /*time*/, vantry::core::vector3df& /*out*/) const
    {
        return false;
    }
    // The host's messages to the clients.
    virtual void OnDamage(CGameObject* /*victim*/, const CDamage& /*damage*/, const vantry::core::vector3df& /*point*/) {}
    // The host freezes a player: its record, its health (dead to hits) and frozen look, the
    // freezer's credit unless the player froze itself, and the message to the other devices.
    virtual void OnFreeze(int /*victimId*/, int /*freezerId*/) {}
    // A laser shot hit a player: the clients draw the shooter's ray to that player.
    virtual void OnLaserTarget(int /*shooterId*/, int /*targetId*/) {}
    virtual void OnFlash(int /*playerId*/, int /*ms*/) {}
    // The host's death of a player by another (or itself): the death message names the
    // killer's weapon type, whether the blow was critical and its cause (0 a shot, 1 a grenade,
    // 2 a sticky grenade); kills, deaths and a carried flag follow.
    virtual void OnKill(int /*victimId*/, int /*killerId*/, int /*weaponType*/, bool /*critical*/, int /*cause*/) {}
    // What this device's own weapons tell the other devices; the callers send only the local
    // player's actions (CombatIsLocalPlayer), and the trap's activation only on the host. Weapon
    // ids are library ids; pool ids name the level pool element shot or thrown.
    virtual void OnReload(int /*weaponId*/) {}
    virtual void OnChangeWeapon(int /*weaponId*/) {}
    virtual void OnFireStopSound() {}
    virtual void OnDetonate() {}
    virtual void OnShot(const vantry::core::vector3df& /*start*/, const vantry::core::vector3df& /*target*/,
                        int /*weaponId*/, CGameObject* /*shooter*/, int /*pool*/)
    {
    }
    // A grenade thrown from position; the player is the thrower's id (the time is the match's).
    virtual void OnThrow(const vantry::core::vector3df& /*position*/, const vantry::core::vector3df& /*direction*/,
                         const vantry::core::vector3df& /*extraVelocity*/, int /*pool*/, int /*playerId*/)
    {
    }
    virtual void OnTrapActivated(int /*objectId*/) {}
};

// The match in use; never null.
ICombatMatch& CombatMatch();
// Installs a match (not owned); null goes back to the default.
void SetCombatMatch(ICombatMatch* match);
// True in a match when the object is this device's own player (its record's id is the local
// id): only its actions are announced, a remote player's are the other device's to send.
bool CombatIsLocalPlayer(const CGameObject* object);

// Upgrade modifier of a type (1.0 when nothing is owned). Until the upgrades offer their
// modifiers, a hook installed here answers; without one, 1.0.
float CombatUpgradeModifier(int type);
void SetCombatUpgradeModifiers(float (*modifier)(int type));
// The HUD's shake (ms, amplitude), which every shot of the player starts. The HUD installs its
// shake here; without one a shot shakes nothing.
void CombatShakeHud(int ms, float amplitude);
void SetCombatHudShake(void (*shake)(int ms, float amplitude));
// The settings' god-mode flag (false without settings).
bool CombatGodMode();
// God mode as the game heeds it: the settings' flag in single player; a match ignores it. What
// it does (weapons all available, reloads and powers free, no harm to the player) asks this.
bool CombatSinglePlayerGodMode();
// The power manager of a player object (its player component's), or null for any other object.
class CPowerManager;
CPowerManager* CombatPlayerPowers(const CGameObject* player);

// A component that may ignore some damage (the boss of the last level: the weapons its current
// phase is immune to). The health component asks it first.
class IDamageImmunity
{
public:
    virtual ~IDamageImmunity() = default;
    virtual bool IsImmuneToDamage(const CDamage& damage) const = 0;
};

// Whether a melee position around the target is clear. The AI controller's test refuses it when
// an enemy registered with it, other than the target, has its centre closer to the position than
// the target's radius plus that enemy's radius (a body the target's size standing there would
// touch it), or is moving to a destination that close. The attacker that asks is not left out:
// registered as an enemy, its own body counts like any other, so a place it stands on or is
// walking to is refused to it. The running level installs the AI controller's test as it starts
// (SetCombatPositionSafety, CLevel::Init) and takes it back as it ends; without a test installed
// every position is safe.
bool CombatIsPositionSafe(CGameObject* target, const vantry::core::vector3df& position);
void SetCombatPositionSafety(bool (*safe)(CGameObject* target, const vantry::core::vector3df& position));

// The game-objects library the weapons build their objects from: the level's, unless one was
// installed (tools and tests without a level). Null when there is neither.
class CGameObjectManager;
CGameObjectManager* CombatObjectManager();
void SetCombatObjectManager(CGameObjectManager* manager);

// The host's check of a remote player's launch before it replays it: the shot must start near
// where the host last saw the sender (within REMOTE_LAUNCH_REACH units) and come from a weapon
// the sender holds. The sender is the player of the connection the message came on, never a
// player the message names. The reach is in centimetres: `centimetre` is the level's (0.01 in a
// level in metres, where 300 units would span a whole yard).
constexpr float REMOTE_LAUNCH_REACH = 300.0f;
bool CombatAcceptRemoteLaunch(const vantry::core::vector3df& senderPosition, const vantry::core::vector3df& start,
                              bool senderHoldsWeapon, float centimetre = 1.0f);
// A player index from a message: usable only inside [0, playerCount).
inline bool CombatIsPlayerIndex(int index, int playerCount)
{
    return index >= 0 && index < playerCount;
}
