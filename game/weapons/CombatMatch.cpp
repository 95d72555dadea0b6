/*
 * Answers what the weapons and hit rules ask about the running match and turns their events into
 * multiplayer messages. CombatMatch() hands out the installed match, or else the default one here,
 * which reads the MpManager singleton on every call and gives a neutral answer (false, -1, 0,
 * null) while there is none. Queries about an object first find its player id and then read that
 * player's record. The rest are accessors over shared pointers, each with its own setter and a
 * fallback for null. Nothing is locked, so installing and asking belong on one thread.
 */
#include "game/weapons/CombatMatch.h"

#include "game/app/CGameSettings.h"
#include "game/level/CLevel.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpMessages.h"
#include "game/multiplayer/MpPlayer.h"
#include "game/objects/CGameObject.h"
#include "game/player/PlayerComponent.h"
#include "game/weapons/CDamage.h"

namespace {

class CDefaultCombatMatch final : public ICombatMatch
{
public:
    bool IsMatch() const override { return Manager() != nullptr && Manager()->IsMultiplayerGame(); }
    bool IsServer() const override { return Manager() != nullptr && Manager()->IsServer(); }
    // The mode flags are read as the manager holds them, without asking whether a multiplayer game
    // is running; IsMatch answers that separately.
    bool IsTeamMatch() const override { return Manager() != nullptr && Manager()->m_teamGame; }
    bool IsFreezeMatch() const override { return Manager() != nullptr && Manager()->m_freezeGame; }
    bool IsCaptureTheFlag() const override { return Manager() != nullptr && Manager()->m_flagGame; }
    // The mode of game type 4 (the fourth mode flag of the game details): one weapon for all.
    bool IsOneShotMatch() const override { return Manager() != nullptr && Manager()->m_fourthGame; }
    bool IsLocalMatch() const override { return Manager() != nullptr && Manager()->IsLocal(); }
    bool FriendlyFire() const override { return Manager() != nullptr && Manager()->m_gameDetails.friendlyFire; }
    int PlayerIdOf(const CGameObject* object) const override
    {
        MpManager* m = Manager();
        // A null object is refused before the search, since it would otherwise equal the object of
        // an assigned player that has none yet.
        if (m == nullptr || object == nullptr)
            return -1;
        for (int id = 0; id < m->GetPlayersCount(); ++id) {
            const MpPlayer* p = m->GetPlayer(id);
            // An unassigned slot is passed over even if its record still points at this object, so
            // a player who left no longer owns it.
            if (p != nullptr && m->MP_IsPlayerAssigned(id) && p->GetObject() == object)
                return id;
        }
        return -1;
    }
    int TeamOf(const CGameObject* object) const override
    {
        const int id = PlayerIdOf(object);
        // An id of 0 or more comes only from a search that had a manager, so the second Manager()
        // call needs no null check of its own.
        const MpPlayer* p = id >= 0 ? Manager()->GetPlayer(id) : nullptr;
        return p != nullptr ? p->m_team : -1;
    }
    bool IsFrozen(int playerId) const override
    {
        const MpPlayer* p = Manager() != nullptr ? Manager()->GetPlayer(playerId) : nullptr;
        // The record's mark counts only while the freeze mode is on; in other modes a leftover
        // mark reads as not frozen.
        return p != nullptr && Manager()->m_freezeGame && p->m_frozen;
    }
    CGameObject* PlayerObject(int playerId) const override
    {
        MpManager* m = Manager();
        const MpPlayer* p = m != nullptr && m->MP_IsPlayerAssigned(playerId) ? m->GetPlayer(playerId) : nullptr;
        return p != nullptr ? p->GetObject() : nullptr;
    }
    bool HasDoubleDamage(int playerId) const override
    {
        const MpPlayer* p = Manager() != nullptr ? Manager()->GetPlayer(playerId) : nullptr;
        return p != nullptr && p->m_doubleDamageTime > 0;
    }
    // The delay the manager measured for the player's device (from its round trips).
    int LatencyOf(int playerId) const override
    {
        const MpPlayer* p = Manager() != nullptr ? Manager()->GetPlayer(playerId) : nullptr;
        return p != nullptr ? p->m_renderDelay : -1;
    }
    int LocalPlayerId() const override { return Manager() != nullptr ? Manager()->m_nPlayerIdx : -1; }
    // A player's armour is its extra health: what the increased-health power-up granted above
    // the maximum (the HUD's mega shield). The health component lets it absorb a blow first.
    float* ArmourOf(CGameObject* object) override
    {
        const int id = PlayerIdOf(object);
        MpPlayer* p = id >= 0 ? Manager()->GetPlayer(id) : nullptr;
        // The address lies inside the live record: what the caller takes off is gone from the
        // player at once, and the pointer lasts no longer than the record.
        return p != nullptr ? &p->m_extraHealth : nullptr;
    }
    SCombatLoadout LocalLoadout() const override
    {
        SCombatLoadout loadout;
        if (const MpManager* m = Manager()) {
            // Selections 0 to 3 fill the weapon places and the equipment goes into place 4.
            // Without a manager the places keep their -1.
            for (int k = 0; k < SCombatLoadout::WEAPON_PLACES; ++k)
                loadout.ids[k] = m->m_loadoutSelections[k];
            loadout.ids[SCombatLoadout::WEAPON_PLACES] = m->m_equipment;
        }
        return loadout;
    }
    int Now() const override { return Manager() != nullptr ? Manager()->GetMatchTime() : 0; }
    bool GetPositionInTime(const CGameObject* object, int time, vantry::core::vector3df& out) const override
    {
        const int id = PlayerIdOf(object);
        const MpPlayer* p = id >= 0 ? Manager()->GetPlayer(id) : nullptr;
        if (p == nullptr)
            return false;
        // The object cannot be null here, because PlayerIdOf gives a null object -1. On the false
        // path above, out is left untouched.
        out = p->GetPositionInTime(time, object->GetPosition());
        return true;
    }
    // The host's announcements reach players only: a victim without a player record (a match
    // object) changes on the host alone.
    void OnDamage(CGameObject* victim, const CDamage& damage, const vantry::core::vector3df& point) override
    {
        if (MpManager* m = Manager())
            m->MP_ServerAddDamageMessage(victim, damage, point);
    }
    void OnFreeze(int victimId, int freezerId) override
    {
        // The host announces and applies it: the record, the player's health and look (there
        // it is frozen once), and its own player stops moving and shooting.
        if (MpManager* m = Manager())
            m->MP_ServerAddFreezeMessage(victimId, freezerId, true);
    }
    void OnLaserTarget(int shooterId, int targetId) override
    {
        if (MpManager* m = Manager())
            m->MP_ServerAddLaserTargetMessage(shooterId, targetId);
    }
    // The host worked out the flash: the flashed player's own device shows it (a client's
    // explosions hurt and blind nobody, they wait for the host's word).
    void OnFlash(int playerId, int ms) override
    {
        if (MpManager* m = Manager())
            m->MP_ServerAddFlashGrenadeMessage(playerId, ms);
    }
    void OnKill(int victimId, int killerId, int weaponType, bool critical, int cause) override
    {
        MpManager* m = Manager();
        // Only the host goes on, and both ids must have a record. A player killing itself passes
        // with the same id twice.
        if (m == nullptr || !IsServer() || m->GetPlayer(victimId) == nullptr || m->GetPlayer(killerId) == nullptr)
            return;
        m->MP_ServerAddDeadMessage(victimId, killerId, weaponType, critical, cause);
        m->ApplyDeath(victimId, killerId, critical);
    }

    void OnReload(int weaponId) override
    {
        if (MpManager* m = Manager())
            m->MP_AddReloadWeaponMessage(m->m_nPlayerIdx, weaponId, -1);
    }
    void OnChangeWeapon(int weaponId) override
    {
        if (MpManager* m = Manager())
            m->MP_AddChangeWeaponMessage(m->m_nPlayerIdx, weaponId, -1);
    }
    void OnFireStopSound() override
    {
        if (MpManager* m = Manager())
            m->MP_AddPlayFireStopSoundMessage(m->m_nPlayerIdx, -1);
    }
    void OnDetonate() override
    {
        if (MpManager* m = Manager())
            m->MP_AddDetonateMineMessage(m->m_nPlayerIdx, -1);
    }
    void OnShot(const vantry::core::vector3df& start, const vantry::core::vector3df& target, int weaponId,
                CGameObject* shooter, int pool) override
    {
        // A shot hands over the shooter object itself instead of the local index.
        if (MpManager* m = Manager())
            m->MP_AddLaunchBulletMessage(start, target, weaponId, 2, shooter, pool, MP_PLAYER_NONE,
                                         vantry::core::vector3df(0.0f, 0.0f, 0.0f), -1, -1);
    }
    void OnThrow(const vantry::core::vector3df& position, const vantry::core::vector3df& direction,
                 const vantry::core::vector3df& extraVelocity, int pool, int playerId) override
    {
        // The throw is stamped here with the manager's match time, the same clock Now() reads.
        if (MpManager* m = Manager())
            m->MP_AddThrowGrenadeMessage(position, direction, extraVelocity, pool, -1, m->GetMatchTime(), playerId);
    }
    void OnTrapActivated(int objectId) override
    {
        if (MpManager* m = Manager())
            m->MP_ServerAddActivatTrigger(objectId);
    }

private:
    static MpManager* Manager() { return MpManager::Singleton; }
};

CDefaultCombatMatch s_defaultCombatMatch;
// Null selects the default match above, which holds no state and so needs no setup when a manager
// comes or goes.
ICombatMatch* s_combatMatch = nullptr;
float (*s_upgradeModifier)(int) = nullptr;
CGameObjectManager* s_objectManager = nullptr;
bool (*s_positionSafe)(CGameObject*, const vantry::core::vector3df&) = nullptr;
void (*s_hudShake)(int, float) = nullptr;

} // namespace

ICombatMatch& CombatMatch()
{
    return s_combatMatch != nullptr ? *s_combatMatch : s_defaultCombatMatch;
}

void SetCombatMatch(ICombatMatch* match)
{
    // The previous match is not deleted. An installed match must be taken back with null before it
    // is destroyed, and references from CombatMatch() should not be kept across this call.
    s_combatMatch = match;
}

bool CombatIsLocalPlayer(const CGameObject* object)
{
    const ICombatMatch& match = CombatMatch();
    // The test for a local id of 0 or more matters: an object without a record has id -1, and with
    // an unknown local player, also -1, the two would compare equal.
    return object != nullptr && match.IsMatch() && match.LocalPlayerId() >= 0 &&
           match.PlayerIdOf(object) == match.LocalPlayerId();
}

float CombatUpgradeModifier(int type)
{
    return s_upgradeModifier != nullptr ? s_upgradeModifier(type) : 1.0f;
}

void SetCombatUpgradeModifiers(float (*modifier)(int type))
{
    s_upgradeModifier = modifier;
}

bool CombatGodMode()
{
    return CGameSettings::Singleton != nullptr && CGameSettings::Singleton->m_cheats;
}

bool CombatSinglePlayerGodMode()
{
    // The question goes through CombatMatch(), so an installed match also decides whether god mode
    // counts.
    return !CombatMatch().IsMatch() && CombatGodMode();
}

CPowerManager* CombatPlayerPowers(const CGameObject* player)
{
    // A dynamic_cast of null gives null, so a missing component and one of another class both end
    // in the null answer.
    const auto* component = player != nullptr ? dynamic_cast<const PlayerComponent*>(player->GetComponent(PlayerComponent::TYPE)) : nullptr;
    return component != nullptr ? component->GetPowerManager() : nullptr;
}

void CombatShakeHud(int ms, float amplitude)
{
    if (s_hudShake != nullptr)
        s_hudShake(ms, amplitude);
}

void SetCombatHudShake(void (*shake)(int ms, float amplitude))
{
    // The hook is called for as long as it is set; an installer whose target goes away has to pass
    // null first.
    s_hudShake = shake;
}

bool CombatIsPositionSafe(CGameObject* target, const vantry::core::vector3df& position)
{
    return s_positionSafe == nullptr || s_positionSafe(target, position);
}

void SetCombatPositionSafety(bool (*safe)(CGameObject* target, const vantry::core::vector3df& position))
{
    s_positionSafe = safe;
}

CGameObjectManager* CombatObjectManager()
{
    // An installed manager wins even while a level is running; null brings the level's back.
    if (s_objectManager != nullptr)
        return s_objectManager;
    // The level is looked up on each call, so the answer follows a level change; a caller that
    // keeps the pointer would not.
    CLevel* level = CLevel::GetLevel();
    return level != nullptr ? level->GetObjectManager() : nullptr;
}

void SetCombatObjectManager(CGameObjectManager* manager)
{
    s_objectManager = manager;
}

bool CombatAcceptRemoteLaunch(const vantry::core::vector3df& senderPosition, const vantry::core::vector3df& start,
                              bool senderHoldsWeapon, float centimetre)
{
    if (!senderHoldsWeapon)
        return false;
    // Squared lengths are compared, which spares a square root. With centimetre 1.0 the limit is
    // 300 * 300 = 90000: a start 250 units away (62500) is accepted, as is one at exactly 300.
    // With 0.01 the reach is about 3 units and the limit about 9, so the same 250 units are
    // refused.
    const float reach = REMOTE_LAUNCH_REACH * centimetre;
    const float reach2 = reach * reach;
    // NaN coordinates fail the comparison and are refused with it.
    return (start - senderPosition).getLengthSQ() <= reach2;
}
