// The hit rules of a target: what a shot, a grenade in flight and an explosion do to it, in and
// out of a match. Outside a match this program decides everything; in a match the host alone
// decides damage and deaths, and a client only stops its bullets.
#include "game/weapons/CTargetableComponent.h"

#include "engine/core/os.h"
#include "game/app/Application.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CLevel.h"
#include "game/level/CZone.h"
#include "game/multiplayer/MPPerksComponent.h"
#include "game/multiplayer/RemotePlayerComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/ProjectileRecords.h"
#include "game/weapons/CDamage.h"
#include "game/weapons/CCollisionBody.h"
#include "game/weapons/CHealthComponent.h"
#include "game/script/CGameTrophy.h"
#include "game/weapons/CGrenadeComponent.h"
#include "game/weapons/CGrenadeTriggerComponent.h"
#include "game/weapons/CProjectileComponent.h"
#include "game/weapons/CWeaponManager.h"
#include "game/weapons/CombatEvents.h"
#include "game/weapons/CombatMatch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using vantry::core::vector3df;

namespace {

// The shootable grenade trap of matches.
const int HitsGrenadeTrapTemplate = 2575;
// The laser: a hit with it tells the clients where the shooter's ray ends.
const int HitsLaserWeapon = 2550;
// How far back the host rewinds a target beyond the shooter's render delay (LatencyOf), ms.
const int HitsRewindSlackMs = 250;

CGameObject* HitsLocalPlayer()
{
    CLevel* level = CLevel::GetLevel();
    return level != nullptr ? level->GetPlayer() : nullptr;
}

// Pooled objects are valid while taken from their pool; others always. An object made outside a
// pool (a level's own object, a test's, a script's) is never handed back to be reused for
// another shot, so a shot from it can never be a stale one: it lives as long as its level.
bool HitsIsValid(const CGameObject* o)
{
    return o != nullptr && (o->m_pool == nullptr || o->m_inUse);
}

bool HitsIsSelfOrAncestor(const CGameObject* self, const CGameObject* attacker)
{
    for (const CGameObject* o = attacker; o != nullptr; o = o->m_parentObject) {
        if (o == self)
            return true;
    }
    return false;
}

// Whether the player's weapon table holds a weapon id (kills are counted per weapon only then).
bool HitsPlayerHoldsWeapon(int weaponId)
{
    const CWeaponManager* weapons = CWeaponManager::GetInstance();
    return weaponId != -1 && weapons != nullptr && weapons->GetWeaponIndexById(weaponId) >= 0;
}

// Whether a hit killed its target, alive before it. A pooled target without a death fade goes
// back to its pool within its death, reset and alive again by the time the hit returns: its
// hand-back is then the death the hit caused.
bool HitsKilled(const CGameObject* target, bool wasDead, bool wasPooledInUse)
{
    return !wasDead && (target->IsDead() || (wasPooledInUse && !target->m_inUse));
}

// The achievements' side of a kill by the player. A shot's kill may be critical (a body of a
// damage factor above 1), which also moves the critical-kill streak; an explosion's never is
// and leaves the streak alone.
void HitsCountPlayerKill(int weaponId, bool shot, bool critical)
{
    CGameTrophy* trophy = CGameTrophy::Singleton;
    if (trophy == nullptr)
        return;
    if (shot) {
        // Read only: a kill outside a running application (a tool, a test) starts none.
        const Application* app = Application::HasInstance() ? Application::GetInstance() : nullptr;
        const bool bulletTime = app != nullptr && app->m_bulletTimeLeft > 0;
        trophy->OnPlayerKill(critical, critical && bulletTime, weaponId, HitsPlayerHoldsWeapon(weaponId));
        return;
    }
    std::int32_t& streak = trophy->m_counters[CGameTrophy::HEADSHOT_STREAK];
    const std::int32_t kept = streak;
    trophy->OnPlayerKill(false, false, weaponId, HitsPlayerHoldsWeapon(weaponId));
    streak = kept;
}

// Perk 14 and the grenade it leaves.
const int HitsLastGrenadePerk = 14;
const int HitsFlashPerk = 15;
const int HitsFlashPerkValue = 16;
const int HitsLastGrenadeTemplate = 38003;
// Causes named by the host's death message.
const int HitsCauseShot = 0;
const int HitsCauseGrenade = 1;
const int HitsCauseStickyGrenade = 2;

// The weapon type a death message names: the killer's current weapon, held by its weapon
// manager (this device's player) or shown by its remote-player component; 0 for a killer
// with neither.
int HitsKillerWeaponType(const CGameObject* killer, const CGameObject* localPlayer)
{
    if (killer == nullptr)
        return 0;
    if (killer == localPlayer && CWeaponManager::GetInstance() != nullptr)
        return CWeaponManager::GetInstance()->GetCurrentWeaponType();
    if (const auto* remote = dynamic_cast<const RemotePlayerComponent*>(killer->GetComponent(RemotePlayerComponent::TYPE)))
        return remote->GetCurrentWeaponType();
    return 0;
}

// The host's factor of an attacker's match perks: perk 3 strengthens every hit, perk 11 a
// critical shot, perk 15 an explosion (its damage percentage, value 19).
float HitsAttackerPerkFactor(const CGameObject* attacker, bool critical, bool explosion)
{
    const auto* perks = attacker != nullptr ? dynamic_cast<const MPPerksComponent*>(attacker->GetComponent(MPPerksComponent::TYPE)) : nullptr;
    if (perks == nullptr)
        return 1.0f;
    float f = perks->IsPerkActive(3) ? 1.0f + perks->GetPerkValue(3) / 100.0f : 1.0f;
    if (!explosion && critical && perks->IsPerkActive(11))
        f *= 1.0f + perks->GetPerkValue(11) / 100.0f;
    if (explosion && perks->IsPerkActive(15))
        f *= 1.0f + perks->GetPerkValue(19) / 100.0f;
    return f;
}

// Perk 15's flash percentage (record value 16) lengthens the flashes of the attacker's
// explosions; 1 without the perk.
float HitsAttackerFlashFactor(const CGameObject* attacker)
{
    const auto* perks = attacker != nullptr ? dynamic_cast<const MPPerksComponent*>(attacker->GetComponent(MPPerksComponent::TYPE)) : nullptr;
    if (perks == nullptr || !perks->IsPerkActive(HitsFlashPerk))
        return 1.0f;
    return 1.0f + perks->GetPerkValue(HitsFlashPerkValue) / 100.0f;
}

// The host's own player dying with perk 14 leaves a live grenade where it fell.
void HitsDropLastGrenade(CGameObject* victim)
{
    CLevel* level = CLevel::GetLevel();
    if (level == nullptr || victim != level->GetPlayer())
        return;
    const auto* perks = dynamic_cast<const MPPerksComponent*>(victim->GetComponent(MPPerksComponent::TYPE));
    if (perks == nullptr || !perks->IsPerkActive(HitsLastGrenadePerk))
        return;
    CGameObject* grenadeObject = level->GetElementById(HitsLastGrenadeTemplate);
    auto* grenade =
        grenadeObject != nullptr ? dynamic_cast<CGrenadeComponent*>(grenadeObject->GetComponent(CGrenadeComponent::TYPE)) : nullptr;
    // The line is a warning of the engine log, as the game's other failures: a run shows
    // warnings. A pooled object without a grenade component cannot be thrown either, so it
    // counts as not got, and goes back to its pool rather than staying taken and unused.
    if (grenade == nullptr) {
        if (grenadeObject != nullptr)
            grenadeObject->ReqInvalidate();
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Could Not get grenade %d !!!", HitsLastGrenadeTemplate);
        return;
    }
    grenadeObject->SetPosition(victim->GetPosition());
    grenade->StartRealThrow(vector3df(0.0f, 0.0f, 0.0f), vector3df(0.0f, 0.0f, 0.0f), victim, HitsLastGrenadeTemplate, -1);
}

// The host's end of a hit on a player: a death (not in freeze matches) is announced with its
// kill; in a freeze match a player whose health ran out is frozen once. The match freezes a
// player in one step (its record, its health and look here, the message to the others), so
// that no device sees a freeze the others do not; a hit by something without a player record
// credits nobody and freezes the player as by itself. An object without a player record is
// this device's alone: it freezes here. A death by something without a player record (a
// damage emitter's or a script's blast) is announced the same way, as the player's own, with no
// critical hit to count: a client's player dies only by the host's message and asks for its
// respawn once its record says it is dead, so a death left unannounced would keep it lying
// dead to the end of the match.
void HitsMatchDeathOrFreeze(ICombatMatch& match, CGameObject* victim, CGameObject* killer, bool wasDead, int weaponType,
                            bool critical, int cause, int killerId = -2)
{
    const int victimId = match.PlayerIdOf(victim);
    const int byId = killerId != -2 ? killerId : match.PlayerIdOf(killer);
    if (!match.IsFreezeMatch()) {
        if (wasDead || !victim->IsDead())
            return;
        // The last grenade is thrown before the match marks the victim dead and moves the
        // counters (in OnKill): the throw reads only the victim's perk and position, which
        // that leaves as they are, and OnKill sends its message and changes the record in
        // one step, so nothing reads the record between the two.
        HitsDropLastGrenade(victim);
        if (victimId >= 0 && byId >= 0)
            match.OnKill(victimId, byId, weaponType, critical, cause);
        else if (victimId >= 0)
            match.OnKill(victimId, victimId, weaponType, false, cause);
        return;
    }
    if (victim->GetHealth() > 0.0f)
        return;
    auto* health = dynamic_cast<CHealthComponent*>(victim->GetComponent(CHealthComponent::TYPE));
    if (health == nullptr || health->IsMatchDead() || match.IsFrozen(victimId))
        return;
    if (victimId >= 0) {
        match.OnFreeze(victimId, byId >= 0 ? byId : victimId);
        return;
    }
    health->SetMatchDead(true);
    health->MP_FreezePlayer(true);
}

// A projectile that goes through what it hits (a continuous one) stops at no target: each
// target on its way takes it, nearer ones or not.
bool HitsIsPiercing(const CGameObject* projectileObject)
{
    const auto* flying = projectileObject != nullptr
                             ? dynamic_cast<const CProjectileComponent*>(projectileObject->GetComponent(CProjectileComponent::TYPE))
                             : nullptr;
    return flying != nullptr && flying->GetRecord() != nullptr && flying->GetRecord()->m_continuous;
}

void HitsRaiseBulletHit(CGameObject* projectile, CGameObject* target)
{
    if (GlobalEventManager::Singleton == nullptr)
        return;
    EvBulletHit hit;
    hit.m_projectile = projectile;
    hit.m_target = target;
    GlobalEventManager::Singleton->raiseAsync(hit);
}

// In a freeze match the host's own player may be back on its feet while its record still holds
// it frozen (a respawn clears the health's dead flag, not the freeze): it takes no damage then.
bool HitsIsFrozenLocalPlayer(const ICombatMatch& match, const CGameObject* target, const CGameObject* localPlayer)
{
    return match.IsFreezeMatch() && target == localPlayer && match.IsFrozen(match.PlayerIdOf(target));
}

// Team rules of the host: whether a team mate's hit is ignored. A side without a player
// record (team -1) is never a team mate, so the grenade trap and other objects take hits.
bool HitsSparedTeamMate(const ICombatMatch& match, int targetTeam, int attackerTeam)
{
    if (!match.IsTeamMatch() || targetTeam < 0 || targetTeam != attackerTeam)
        return false;
    return !match.FriendlyFire() || match.IsFreezeMatch();
}

} // namespace

// Whether the target's record lets the player target it at all ("target visible to the
// player"). The hit rules read the record, not the flag that SetTargetVisible changes while the
// object lives: that one only keeps the player's aim from picking the object (a cloaked
// commander), whose body the player's shots and blasts still reach; the commander counts that
// damage to break its cloak.
bool CTargetableComponent::RecordLetsPlayerTarget() const
{
    return GetRecord() == nullptr || GetRecord()->m_flag2;
}

// Whether this target takes part in a shot at all: the gate (an enabled, targetable, living
// target on an enabled object, whose zone, if it has one, is active) and the rules by which a
// target ignores a shot (its own or an ancestor's shot, a team mate's on the match host, a shot
// of the player at a target the player may not target, the grenade trap on a match client).
// Only a target that takes part can stop the bullet. An object in a sleeping zone hears no shot,
// as it listens through its zone; the player listens on the global bus even when it has a zone,
// and is still left out here while its zone sleeps.
bool CTargetableComponent::TakesPartInShot(const EvBulletTravel& e) const
{
    if (!IsEnabled() || !m_targetable || m_owner == nullptr || m_owner->IsDead() || !m_owner->IsEnabled())
        return false;
    if (m_owner->GetZone() != nullptr && !m_owner->GetZone()->IsActive())
        return false;
    CGameObject* attacker = e.m_attacker;
    if (HitsIsSelfOrAncestor(m_owner, attacker))
        return false;
    ICombatMatch& match = CombatMatch();
    const bool isTrap = m_owner->GetTemplateID() == HitsGrenadeTrapTemplate;
    if (match.IsMatch() && !match.IsServer() && isTrap)
        return false;
    if (match.IsMatch() && match.IsServer() && !isTrap &&
        HitsSparedTeamMate(match, match.TeamOf(m_owner), match.TeamOf(attacker)))
        return false;
    return !(attacker != nullptr && attacker == HitsLocalPlayer() && !RecordLetsPlayerTarget());
}

// The hit test of a shot. On the match host a player is tested where it stood when the shot
// was fired, as the shooter saw it (the grenade trap, which does not move, where it stands);
// elsewhere where it stands.
bool CTargetableComponent::TestShot(const EvBulletTravel& e, const Capsule& shot, TTarget& target)
{
    ICombatMatch& match = CombatMatch();
    if (!match.IsMatch() || !match.IsServer() || m_owner->GetTemplateID() == HitsGrenadeTrapTemplate)
        return CheckCollisionWithRay(shot, target);
    // Lag compensation. The rewind is bounded by the shooter's render delay plus a slack,
    // and a stamp later than the host's clock counts as now, so a client cannot pick its
    // moment. Such a stamp is not refused: an honest client's clock may run a few ms ahead of
    // the host's (its sync is only as exact as the round trips it was measured over), and
    // refusing would let all its shots pass through a player who stands still.
    int time = e.m_timeStamp;
    const CProjectileComponent* projectile =
        e.m_projectile != nullptr ? dynamic_cast<const CProjectileComponent*>(e.m_projectile->GetComponent(CProjectileComponent::TYPE))
                                  : nullptr;
    if (projectile != nullptr && !projectile->IsBullet() && !projectile->IsRay() && !projectile->IsRailgun())
        time = match.Now();
    const int now = match.Now();
    if (time > now)
        time = now;
    const int latency = std::max(0, match.LatencyOf(match.PlayerIdOf(e.m_attacker)));
    int rewound = time - latency;
    if (rewound < now - (latency + HitsRewindSlackMs))
        rewound = now - (latency + HitsRewindSlackMs);
    const vector3df saved = m_owner->GetPosition();
    vector3df past;
    const bool moved = time != -1 && match.GetPositionInTime(m_owner, rewound, past);
    if (moved) {
        m_owner->SetPosition(past);
        Update(0);
    }
    const bool hit = CheckCollisionWithRay(shot, target);
    if (moved) {
        // Back where it stands, bodies too: the aim's rays and the next shots of this frame
        // test it there.
        m_owner->SetPosition(saved);
        Update(0);
    }
    return hit;
}

// Whether another target that takes part in the same shot is hit nearer its start, tested as
// it tests itself (on the host where it stood when the shot was fired). The bus may deliver a
// shot to the targets in any order; a bullet that stops stops at the nearest target that takes
// it, so the outcome does not depend on that order (a replay hits the same target), and a
// target that lets the shot through (a team mate on the host) shields nobody behind it.
bool CTargetableComponent::NearerTargetOnShot(const EvBulletTravel& e, const Capsule& shot, float distance) const
{
    for (CTargetableComponent* other : GetTargets()) {
        if (other == this || !other->TakesPartInShot(e))
            continue;
        TTarget t;
        if (other->TestShot(e, shot, t) && t.m_distance < distance)
            return true;
    }
    return false;
}

void CTargetableComponent::onEvent(const IEvent* event, const EventManager*)
{
    if (event == nullptr || !IsEnabled() || !m_targetable || m_owner == nullptr || m_owner->IsDead())
        return;
    switch (event->m_type) {
    case EV_BULLET_TRAVEL: {
        const auto* e = static_cast<const EvBulletTravel*>(event);
        if (!HitsIsValid(e->m_projectile))
            return;  // a stale shot: dropped without the low-health check
        OnBulletTravel(*e);
        break;
    }
    case EV_GRENADE_TRAVEL:
        OnGrenadeTravel(*static_cast<const EvGrenadeTravel*>(event));
        break;
    case EV_GRENADE_EXPLODE:
        OnGrenadeExplode(*static_cast<const EvGrenadeExplode*>(event));
        break;
    default:
        break;
    }
    CheckLowHealth();
}

void CTargetableComponent::OnBulletTravel(const EvBulletTravel& e)
{
    CGameObject* attacker = e.m_attacker;
    // The shooter's zone must be active (a shot from a sleeping zone hits nothing); a shot that
    // names no shooter has no zone and hits nothing either.
    if (attacker == nullptr || attacker->GetZone() == nullptr || !attacker->GetZone()->IsActive())
        return;
    if (HitsIsSelfOrAncestor(m_owner, attacker))
        return;
    ICombatMatch& match = CombatMatch();
    const bool inMatch = match.IsMatch();
    const bool host = inMatch && match.IsServer();
    const bool isTrap = m_owner->GetTemplateID() == HitsGrenadeTrapTemplate;
    if (host && !isTrap && HitsSparedTeamMate(match, match.TeamOf(m_owner), match.TeamOf(attacker)))
        return;
    TTarget target;
    CGameObject* localPlayer = HitsLocalPlayer();
    if (attacker != nullptr && attacker == localPlayer && !RecordLetsPlayerTarget())
        return;

    Capsule shot;
    shot.a = e.m_start;
    shot.b = e.m_end;
    shot.radius = e.m_radius;
    if (inMatch && !host) {
        if (isTrap)
            return;
        if (CheckCollisionWithRay(shot, target) &&
            (HitsIsPiercing(e.m_projectile) || !NearerTargetOnShot(e, shot, target.m_distance)))
            HitsRaiseBulletHit(e.m_projectile, m_owner);
        return;
    }
    const bool hit = TestShot(e, shot, target);
    if (!hit)
        return;
    if (!HitsIsPiercing(e.m_projectile) && NearerTargetOnShot(e, shot, target.m_distance))
        return;

    if (e.m_damageType != DAMAGE_PARALYSIS) {
        const bool show = !inMatch ? m_owner != localPlayer : (m_owner != localPlayer && !isTrap);
        if (show)
            StartDamageEffect(target.m_point);
    }
    float amount = e.m_damage * target.m_damageFactor;
    // Team mates' shots stop on each other but take nothing.
    if (!inMatch && attacker != nullptr && attacker->m_team == m_owner->m_team)
        amount = 0.0f;
    CDamage damage;
    damage.m_amount = amount;
    damage.m_type = e.m_damageType;
    damage.m_weaponId = e.m_weaponId;
    damage.m_direction = e.m_end - e.m_start;
    damage.m_reactionIndex = CDamage::REACTION_RANDOM;
    damage.m_interrupts = 1;
    damage.m_attacker = attacker;
    auto* trap = isTrap ? dynamic_cast<CGrenadeTriggerComponent*>(m_owner->GetComponent(CGrenadeTriggerComponent::TYPE)) : nullptr;
    if (trap != nullptr && (!inMatch || host)) {
        // The grenade trap takes no damage: it fires for the shooter, on the match host and in
        // a single-player level alike. Traps were made for match maps, where only the host
        // fires them; the fifth proving level (data/levels/proving05.txt) places one in a
        // level of its own, and one of its objectives is to shoot it so that its launchers
        // throw at the practice target. A trap that only took damage there would never fire.
        trap->LaunchGrenades(attacker);
    } else if (!inMatch) {
        // A corpse hit again is no new kill.
        const bool wasDead = m_owner->IsDead();
        const bool wasPooledInUse = m_owner->m_pool != nullptr && m_owner->m_inUse;
        m_owner->ReceiveDamage(damage, false);
        if (attacker != nullptr && attacker == localPlayer) {
            if (HitsKilled(m_owner, wasDead, wasPooledInUse))
                HitsCountPlayerKill(e.m_weaponId, true, target.m_damageFactor > 1.0f);
            if (CGameTrophy::Singleton != nullptr)
                CGameTrophy::Singleton->OnPlayerShotHit(e.m_damageType, m_owner->GetTemplateID());
        }
    } else if (!isTrap) {
        if (match.IsOneShotMatch())
            damage.m_amount = m_owner->GetHealth();
        damage.m_amount *= HitsAttackerPerkFactor(attacker, target.m_damageFactor > 1.0f, false);
        if (match.HasDoubleDamage(match.PlayerIdOf(attacker)))
            damage.m_amount *= 2.0f;
        const bool wasDead = m_owner->IsDead();
        if (!HitsIsFrozenLocalPlayer(match, m_owner, localPlayer))
            m_owner->ReceiveDamage(damage, false);
        // Where the shot struck (the point of the shot nearest the body it struck), relative to
        // the object's position when the test was made: on the host, where it stood when the
        // shot was fired (the rewound place), though it is back where it stands now by here.
        match.OnDamage(m_owner, damage, target.m_relativePoint);
        // The laser message names two players; a side without a player record (a match object
        // shot with the laser) has no id to name, and the clients have no ray to draw to it.
        if (e.m_weaponId == HitsLaserWeapon) {
            const int shooterId = match.PlayerIdOf(attacker);
            const int targetId = match.PlayerIdOf(m_owner);
            if (shooterId >= 0 && targetId >= 0)
                match.OnLaserTarget(shooterId, targetId);
        }
        HitsMatchDeathOrFreeze(match, m_owner, attacker, wasDead, HitsKillerWeaponType(attacker, localPlayer),
                               target.m_damageFactor > 1.0f, HitsCauseShot);
    }
    HitsRaiseBulletHit(e.m_projectile, m_owner);
}

void CTargetableComponent::OnGrenadeTravel(const EvGrenadeTravel& e)
{
    if (e.m_thrower == m_owner)
        return;
    Capsule segment;
    segment.a = e.m_start;
    segment.b = e.m_end;
    segment.radius = 0.0f;
    TTarget target;
    if (!CheckCollisionWithRay(segment, target) || GlobalEventManager::Singleton == nullptr)
        return;
    EvGrenadeHit hit;
    hit.m_grenade = e.m_grenade;
    hit.m_stick = 0;
    hit.m_point = target.m_point;
    GlobalEventManager::Singleton->raiseAsync(hit);
}

void CTargetableComponent::OnGrenadeExplode(const EvGrenadeExplode& e)
{
    ICombatMatch& match = CombatMatch();
    const bool inMatch = match.IsMatch();
    if (inMatch && !match.IsServer())
        return;
    if (inMatch && m_owner->GetTemplateID() == HitsGrenadeTrapTemplate)
        return;
    CGameObject* localPlayer = HitsLocalPlayer();
    // The host judges a blast by the player the explosion names (the one its kill is credited
    // to): that player's team spares its team mates, its perks strengthen it. The grenade's
    // thrower object may be another (a trap thrown for a player, a replayed throw), and a blast
    // that names no player is no team mate's and has no perks.
    CGameObject* attackerPlayer = inMatch && e.m_playerIndex >= 0 ? match.PlayerObject(e.m_playerIndex) : nullptr;
    if (inMatch && attackerPlayer != m_owner &&
        HitsSparedTeamMate(match, match.TeamOf(m_owner), match.TeamOf(attackerPlayer)))
        return;
    float d2 = 0.0f;
    CCollisionBody* body = GetClosestCapusle(e.m_centre, d2);
    if (body == nullptr)
        return;
    if (!inMatch && e.m_attacker != nullptr && e.m_attacker == localPlayer && !RecordLetsPlayerTarget())
        return;
    if (!(e.m_radius * e.m_radius > d2))
        return;
    const float falloff = 1.0f - std::sqrt(d2) / e.m_radius;
    if (e.m_flash != 0) {
        // A flash blinds instead of hurting: the nearer and the more sensitive the body, the
        // longer. A match host's attacker with perk 15 flashes longer by its flash percentage.
        float ms = static_cast<float>(e.m_flashDuration) * falloff * body->GetDamageFactor();
        if (inMatch)
            ms *= HitsAttackerFlashFactor(attackerPlayer);
        const int flashMs = static_cast<int>(ms);
        m_owner->ReceiveFlash(flashMs);
        if (inMatch)
            match.OnFlash(match.PlayerIdOf(m_owner), flashMs);
        return;
    }
    if (!inMatch && e.m_attacker != nullptr && e.m_attacker->m_team == m_owner->m_team && e.m_attacker != localPlayer)
        return;
    float amount = falloff * e.m_damage;
    if (inMatch)
        amount = HitsAttackerPerkFactor(attackerPlayer, false, true) * e.m_damage * falloff;
    if (d2 <= body->GetRadius() * body->GetRadius())
        amount *= body->GetDamageFactor();
    if (inMatch && match.HasDoubleDamage(e.m_playerIndex))
        amount *= 2.0f;
    CDamage damage;
    damage.m_amount = amount;
    damage.m_reactionIndex = CDamage::REACTION_RANDOM;
    damage.m_interrupts = 1;
    if (!inMatch) {
        damage.m_type = e.m_damageType;
        damage.m_weaponId = e.m_weaponId;
        damage.m_direction = e.m_centre;
        damage.m_directionIsPlace = true;
        damage.m_attacker = e.m_attacker;
        damage.m_impactDirection = e.m_direction;
        const bool wasDead = m_owner->IsDead();
        const bool wasPooledInUse = m_owner->m_pool != nullptr && m_owner->m_inUse;
        m_owner->ReceiveDamage(damage, false);
        if (e.m_attacker != nullptr && e.m_attacker == localPlayer && GlobalEventManager::Singleton != nullptr) {
            EvExplosionHitTarget confirm;
            confirm.m_source = e.m_source;
            confirm.m_target = m_owner;
            GlobalEventManager::Singleton->raiseAsync(confirm);
        }
        if (e.m_attacker != nullptr && e.m_attacker == localPlayer && HitsKilled(m_owner, wasDead, wasPooledInUse)) {
            HitsCountPlayerKill(e.m_weaponId, false, false);
            CGrenadeComponent* grenade = e.m_source != nullptr
                                             ? dynamic_cast<CGrenadeComponent*>(e.m_source->GetComponent(CGrenadeComponent::TYPE))
                                             : nullptr;
            if (grenade != nullptr)
                grenade->AddKill();
        }
        return;
    }
    // The host's record: no attacker, no direction, a weapon id that names no weapon.
    damage.m_type = DAMAGE_GENERIC;
    damage.m_weaponId = -1;
    const bool wasDead = m_owner->IsDead();
    if (!HitsIsFrozenLocalPlayer(match, m_owner, localPlayer))
        m_owner->ReceiveDamage(damage, false);
    match.OnDamage(m_owner, damage, vector3df(0.0f, 0.0f, 0.0f));
    // The killer is the player the explosion names; a grenade's kill names no weapon type.
    const CGrenadeComponent* grenade =
        e.m_source != nullptr ? dynamic_cast<const CGrenadeComponent*>(e.m_source->GetComponent(CGrenadeComponent::TYPE)) : nullptr;
    const int cause = grenade == nullptr ? HitsCauseShot : grenade->IsSticky() ? HitsCauseStickyGrenade : HitsCauseGrenade;
    const int killerId = e.m_playerIndex;
    const int weaponType = grenade != nullptr ? 0 : HitsKillerWeaponType(attackerPlayer, localPlayer);
    HitsMatchDeathOrFreeze(match, m_owner, attackerPlayer, wasDead, weaponType, false, cause, killerId);
}
