#include "game/weapons/CHealthComponent.h"

#include "engine/core/os.h"
#include "game/ai/CAlienBossAIComponent.h"
#include "game/app/CGameSettings.h"
#include "game/app/CMemoryStream.h"
#include "game/app/GameUtils.h"
#include "game/app/GlobalEventManager.h"
#include "game/level/CLevel.h"
#include "game/objects/CAnimationComponent.h"
#include "game/objects/CGameObject.h"
#include "game/objects/CGameObjectManager.h"
#include "game/objects/CombatRecords.h"
#include "game/objects/ProgressionRecords.h"
#include "game/player/CPlayerBaseComponent.h"
#include "game/multiplayer/MPPerksComponent.h"
#include "game/script/CGameTrophy.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/weapons/CombatEvents.h"
#include "game/weapons/CombatMatch.h"
#include "game/weapons/DeathCause.h"
#include "game/weapons/CWeaponManager.h"

#include <cmath>
#include <cstdio>

namespace {

// The boss of the last level: only it asks its AI whether a hit counts.
const int HEALTH_BOSS_TEMPLATE = 38001;
const int HEALTH_BOSS_AI_TYPE = 25;
// The library object holding the difficulty tables.
const int HEALTH_DIFFICULTY_TEMPLATE = 4509;
const int HEALTH_DIFFICULTY_TYPE = 48;

// Upgrade types read here.
const int UPGRADE_PARALYSIS = 5;
const int UPGRADE_PARALYSIS_2 = 7;
const int UPGRADE_DAMAGE = 11;

CAnimationComponent* HealthAnimationOf(CGameObject* owner)
{
    return owner != nullptr ? dynamic_cast<CAnimationComponent*>(owner->GetComponent(CAnimationComponent::TYPE)) : nullptr;
}

void HealthPlaySound(const std::vector<void*>& sounds, CGameObject* owner)
{
    if (sounds.empty() || AuvoSoundManager::Singleton == nullptr || owner == nullptr)
        return;
    SoundId id = sounds[random(static_cast<int>(sounds.size()))];
    AuvoSoundManager::Singleton->Play3D(id, owner->GetPosition(), false, 1, false, 1.0f, 5000.0f, 1.0f, 0);
}

// The health multiplier of the settings' difficulty: the player's list for the level's player,
// the enemies' list for everything else. 1 without tables, for a difficulty the list does not
// reach, and for a factor that is not a finite number of at least 0 (data may hold any value:
// a negative maximum would give a health below 0 that IsDead still reads as alive, as no damage
// was taken, and the first blow of any amount, a graze, would then kill it).
float HealthDifficultyMultiplier(const CGameObject* owner)
{
    CGameObjectManager* library = CombatObjectManager();
    if (library == nullptr)
        return 1.0f;
    const auto* tables = dynamic_cast<const CComponentDifficultyLevels*>(
        library->GetComponentTemplateFromObject(HEALTH_DIFFICULTY_TEMPLATE, HEALTH_DIFFICULTY_TYPE));
    if (tables == nullptr)
        return 1.0f;
    CLevel* level = CLevel::GetLevel();
    const bool isPlayer = level != nullptr && owner != nullptr && owner == level->GetPlayer();
    const std::vector<float>& list = isPlayer ? tables->m_playerHealthFactor : tables->m_healthFactor;
    const int difficulty = CGameSettings::Singleton != nullptr ? CGameSettings::Singleton->m_difficulty : 0;
    if (difficulty < 0 || static_cast<std::size_t>(difficulty) >= list.size())
        return 1.0f;
    const float factor = list[static_cast<std::size_t>(difficulty)];
    return std::isfinite(factor) && factor >= 0.0f ? factor : 1.0f;
}

MPPerksComponent* HealthPerksOf(CGameObject* owner)
{
    return owner != nullptr ? dynamic_cast<MPPerksComponent*>(owner->GetComponent(MPPerksComponent::TYPE)) : nullptr;
}

} // namespace

struct CHealthComponent::SRecordHolder
{
    TComponentRecord<CComponentHealth> record;
};

CHealthComponent::CHealthComponent(CGameObject* owner) : IComponent(owner), m_record(new SRecordHolder) {}

CHealthComponent::~CHealthComponent()
{
    // Leaves the animation component it listens to, found by the same search that found it when
    // the clip started. Components die with their object, which takes each one out of its list
    // before deleting it: an animation component deleted before the health (it comes first in
    // the list, as when a level ends while a body plays its hurt or death clip) is no longer
    // found, and one that still lives is.
    if (m_listeningToAnimation) {
        if (CAnimationComponent* anim = HealthAnimationOf(m_owner))
            anim->RemoveAnimationFinishedListener(this);
    }
    delete m_record;
}

const CComponentHealth* CHealthComponent::GetRecord() const
{
    return m_record->record.Get();
}

bool CHealthComponent::Load(CMemoryStream* stream)
{
    const bool ok = m_record->record.Load(stream, m_template);
    if (m_owner != nullptr && GetRecord() != nullptr && !GetRecord()->m_ignoredNodes.empty())
        m_owner->SetIgnoredNodes(GetRecord()->m_ignoredNodes);
    return ok;
}

void CHealthComponent::Init()
{
    m_totalDamage = 0.0f;
    m_state = STATE_IDLE;
    m_initialized = true;
    BuildMaterials();
    ReInit();
}

// Each of the three materials not built yet whose file and name the record gives is built for
// the level's driver through the object's loader, which opens only files inside the data folder
// and warns of a material it cannot build. Built once: an activation adds what is kept. One that
// did not build is tried again at the next activation (and warned of again): at Init a level's
// driver may not exist yet, and the same material then builds once it does.
void CHealthComponent::BuildMaterials()
{
    const CComponentHealth* record = GetRecord();
    if (record == nullptr)
        return;
    if (!m_hurtMaterial)
        m_hurtMaterial = CGameObject::BuildMaterial(record->m_hurtMaterialFile.c_str(), record->m_hurtMaterialName.c_str());
    if (!m_deathMaterial)
        m_deathMaterial = CGameObject::BuildMaterial(record->m_deathMaterialFile.c_str(), record->m_deathMaterialName.c_str());
    if (!m_paralyzeMaterial)
        m_paralyzeMaterial =
            CGameObject::BuildMaterial(record->m_paralyzeMaterialFile.c_str(), record->m_paralyzeMaterialName.c_str());
}

void CHealthComponent::ReInit()
{
    const CComponentHealth* record = GetRecord();
    m_hurtAnimations.clear();
    m_deathAnimations.clear();
    m_hurtSounds.clear();
    m_deathSounds.clear();
    if (record != nullptr) {
        if (CAnimationComponent* anim = HealthAnimationOf(m_owner)) {
            for (const CContainerAnimation& a : record->m_hurtAnimations)
                m_hurtAnimations.push_back(anim->GetAnimnationIdFromName(a.m_name.c_str()));
            for (const CContainerAnimation__& a : record->m_deathAnimations)
                m_deathAnimations.push_back(anim->GetAnimnationIdFromName(a.m_name.c_str()));
            m_hurtTimer = -1;
        }
        if (AuvoSoundManager::Singleton != nullptr) {
            for (const CContainerSounds& s : record->m_hurtSounds)
                if (SoundId id = AuvoSoundManager::Singleton->GetSoundIdFromName(s.m_name.c_str()))
                    m_hurtSounds.push_back(id);
            for (const CContainerSounds_& s : record->m_deathSounds)
                if (SoundId id = AuvoSoundManager::Singleton->GetSoundIdFromName(s.m_name.c_str()))
                    m_deathSounds.push_back(id);
        }
    }
    m_paralyzeTime = -1;
    m_hurtFlashEnabled = true;
    if (CombatMatch().IsMatch()) {
        MP_SetMaxHealth();
    } else {
        if (record != nullptr)
            m_maxHealth = HealthDifficultyMultiplier(m_owner) * record->m_maxHealth;
    }
    m_health = m_maxHealth;
    // A new life at full health is a living, idle body, whatever its last life ended as: the
    // level's re-initialisation (CLevel::ReInit -> CZone::ReInit -> CGameObject::ReInit) brings its
    // objects back through ReInit, not Init (which sets the state before it), and a body left in
    // its corpse state would stay still and be hidden by its AI (CGruntAIComponent does nothing
    // while its health is not idle and hides a corpse whose death effect is over).
    m_dead = false;
    m_deathCause = DEATH_CAUSE_NONE;
    m_state = STATE_IDLE;
}

void CHealthComponent::ResetComponent()
{
    m_invulnerable = false;
    // The body's own materials come back whether or not the effect sets are still added: a body
    // put to sleep at the end of its death fade has forgotten them, and still wears the last.
    if (m_owner != nullptr)
        m_owner->SwitchMaterials(0, false);
    m_deathFadeTimer = -1;
    m_hurtFlashTimer = -1;
    // A reset object lives again at full health (the level's reset of placed objects and the
    // pools rely on it as much as on ReInit), and its death marks go: a match's respawn resets
    // the player and sets its match maximum without a ReInit (PlayerComponent::Respawn).
    // The refill is to the factored maximum where ReInit fills only the base; only the level's
    // player has a factor other than 1 (its upgrade), and every road that resets it (the level's
    // restart, a match's respawn) then runs Init or MP_SetMaxHealth, which fill to the base.
    m_health = GetMaxHealth();
    m_dead = false;
    m_deathCause = DEATH_CAUSE_NONE;
    m_matchDead = false;
    m_state = STATE_IDLE;
}

void CHealthComponent::OnObjActivate()
{
    const CComponentHealth* record = GetRecord();
    if (record == nullptr || m_owner == nullptr)
        return;
    const std::vector<std::string>& ignored = record->m_ignoredNodes;
    // A material not built yet (no driver at Init, or one that failed) is tried now.
    BuildMaterials();
    if (m_hurtMaterialSet < 0 && m_hurtMaterial)
        m_hurtMaterialSet = m_owner->AddMaterialToAllNodes(m_hurtMaterial.get(), ignored);
    if (m_deathMaterialSet < 0 && m_deathMaterial)
        m_deathMaterialSet = m_owner->AddMaterialToAllNodes(m_deathMaterial.get(), ignored);
    if (m_paralyzeMaterialSet < 0 && m_paralyzeMaterial)
        m_paralyzeMaterialSet = m_owner->AddMaterialToAllNodes(m_paralyzeMaterial.get(), ignored);
}

void CHealthComponent::OnObjDeactivate()
{
    m_hurtMaterialSet = -1;
    m_deathMaterialSet = -1;
    m_paralyzeMaterialSet = -1;
    m_hurtFlashTimer = -1;
    m_deathFadeTimer = -1;
}

bool CHealthComponent::IsDead() const
{
    if (CombatMatch().IsFreezeMatch())
        return m_matchDead;
    // A death stays until a new life (ReInit, ResetComponent), whatever health is given after
    // it: the death already ran (the corpse state, the fade that puts the body away, the notices
    // to the scripts and the match), and nothing here undoes that, so a body healed after it
    // would be alive to hits and questions while it lies and fades as a corpse, and could die a
    // second time. Such health comes: a match host applies a client's health pack
    // (MpManager, MP_MESSAGE_HEALTH_PACK) without asking whether the player died meanwhile, as
    // the pack and the killing shot may cross on the way.
    return m_dead || (m_health <= 0.0f && m_totalDamage > 0.0f);
}

void CHealthComponent::SetMaxHealth(float maxHealth)
{
    m_maxHealth = maxHealth > 0.0f ? maxHealth : 0.0f;
    if (m_health > GetMaxHealth())
        m_health = GetMaxHealth();
}

void CHealthComponent::SetHealth(float health)
{
    // NaN compares false both ways: it reads as 0, never as a living value.
    if (!(health > 0.0f))
        health = 0.0f;
    // Never above the maximum: a match's regeneration perk (CPlayerBaseComponent for the local
    // player, RemotePlayerComponent for the others) adds a frame's share while the health is
    // below the maximum and relies on this cap to stop there, and the shield gauge reads the
    // health as a share of the maximum. Health granted above it (a match's extra-health power-up)
    // is kept apart, as the player's extra health. A script that sets a boss's health above
    // its maximum (AlienBossSetHealth) gets the maximum.
    m_health = health < GetMaxHealth() ? health : GetMaxHealth();
    if (m_health <= 0.0f && !m_dead)
        Die();
}

void CHealthComponent::Die()
{
    m_dead = true;
    // No blow tells what killed: the dead screen still says the object died.
    if (m_deathCause == DEATH_CAUSE_NONE)
        m_deathCause = DEATH_CAUSE_PLAIN;
    // Every listener hears of the death, a disabled (paralysed) one too: a sound must stop
    // and a death handler run whatever state the listener is in. The count is read again after
    // each call, so a listener may remove itself.
    for (int i = 0; i < m_deadListeners.m_count; ++i) {
        IComponent* c = m_deadListeners.m_items[i];
        if (c != nullptr)
            c->OnEvent(EVENT_DEAD, nullptr);
    }
}

// Logs its line at each call, at information level through the engine log as the game's other
// diagnostics: a run prints only warnings and errors unless OV_LOG=info asks for the notes too
// (README, running the game), so this line, written twice per frame while a body is paralysed,
// does not flood a normal run. The checks read it as well as the uses: a paralysis that starts
// logs it twice (the check, then the time set), and so does each update while a paralysed body
// shows the paralysis material (the check, then the material's scroll).
int CHealthComponent::GetParalyzeDuration() const
{
    const CComponentHealth* record = GetRecord();
    const float base = record != nullptr ? static_cast<float>(record->m_paralyzeDuration) : 0.0f;
    const int duration =
        static_cast<int>(base * (CombatUpgradeModifier(UPGRADE_PARALYSIS) + CombatUpgradeModifier(UPGRADE_PARALYSIS_2) - 1.0f));
    vantry::os::Printer::logf("Paralyzed for %d miliseconds", duration);
    return duration;
}

void CHealthComponent::EnableHurtMaterial(bool enable)
{
    m_hurtFlashEnabled = enable;
    if (!enable && m_hurtFlashTimer >= 0) {
        m_hurtFlashTimer = -1;
        if (m_owner != nullptr)
            m_owner->SwitchMaterials(IsParalyzed() && m_paralyzeMaterialSet >= 0 ? m_paralyzeMaterialSet : 0, false);
    }
}

// --- Damage reception ---

void CHealthComponent::ReceiveDamage(const CDamage& damage, bool kill)
{
    ICombatMatch& match = CombatMatch();
    if (m_owner != nullptr && m_owner->GetTemplateID() == HEALTH_BOSS_TEMPLATE) {
        const auto* boss = dynamic_cast<const CAlienBossAIComponent*>(m_owner->GetComponent(HEALTH_BOSS_AI_TYPE));
        if (boss != nullptr && boss->IsImmuneToDamage(damage))
            return;
    }
    if (IsDead() || m_invulnerable)
        return;
    if (match.IsMatch() && m_owner != nullptr) {
        const MPPerksComponent* perks = HealthPerksOf(m_owner);
        if (perks != nullptr && perks->IsInvulnerabil())
            return;
    }

    CDamage copy = damage;
    CLevel* level = CLevel::GetLevel();
    if (!match.IsMatch() && level != nullptr && copy.m_attacker != nullptr && copy.m_attacker == level->GetPlayer() &&
        copy.m_attacker != m_owner)
        copy.m_amount *= CombatUpgradeModifier(UPGRADE_DAMAGE);
    if (match.IsMatch()) {
        if (float* armour = match.ArmourOf(m_owner)) {
            if (*armour > 0.0f) {
                if (*armour - copy.m_amount > 0.0f) {
                    *armour -= copy.m_amount;
                    copy.m_amount = 0.0f;
                } else {
                    copy.m_amount -= *armour;
                    *armour = 0.0f;
                }
            }
        }
    }
    m_health -= copy.m_amount;
    if (GlobalEventManager::Singleton != nullptr && m_owner != nullptr)
        GlobalEventManager::Singleton->raiseAsync(EvTargetHit(m_owner->GetID()));
    if (kill)
        m_health = -1.0f;
    m_totalDamage += copy.m_amount;

    // In a freeze match a player is never dead by health: the match freezes it instead.
    if (m_health <= 0.0f && !match.IsFreezeMatch()) {
        if (IsParalyzed())
            EndParalysis();
        m_dead = true;
        // What dealt the blow is named now: the blow does not keep its attacker for later.
        m_deathCause = DeathCauseOfBlow(copy, m_owner);
        GoToDeathState(copy);
        // A death listener may give the health back (god mode refills the player's): then the
        // object lives on, and whoever asks IsDead (the in-game state, before its death screen)
        // must not be told otherwise.
        if (m_health > 0.0f) {
            m_dead = false;
            m_deathCause = DEATH_CAUSE_NONE;
        }
        if (CGameTrophy::Singleton != nullptr)
            CGameTrophy::Singleton->UpdateOnDeath(m_owner, copy.m_weaponId, copy.m_type);
    } else {
        GoToHurtState(copy);
        if (CGameTrophy::Singleton != nullptr)
            CGameTrophy::Singleton->UpdateOnHurt(m_owner, copy.m_weaponId, copy.m_type);
    }
}

void CHealthComponent::EndParalysis()
{
    m_paralyzeTime = -1;
    if (m_owner != nullptr)
        m_owner->ParalyzeComponents(true);
}

// A hit that hurts shows the hurt material whatever is shown (a paralysis too: the flash's end
// switches back to it). A hit in the cool-down only starts a running flash again; with none
// running it shows the hurt material first.
void CHealthComponent::StartHurtFlash(bool inCooldown)
{
    if ((!inCooldown || m_hurtFlashTimer < 0) && m_owner != nullptr && m_hurtMaterialSet >= 0) {
        m_owner->SwitchMaterials(m_hurtMaterialSet, false);
        m_owner->SetMaterialsParamf(m_hurtMaterialSet, "TexFactorY", -0.5f);
    }
    m_hurtFlashTimer = HURT_FLASH_MS;
}

void CHealthComponent::GoToHurtState(CDamage& damage)
{
    const CComponentHealth* record = GetRecord();
    const bool paralysisHit = damage.m_type == DAMAGE_PARALYSIS;
    // The cool-down holds back a hit that may interrupt (m_interrupts 1, as every builder sets):
    // the running reaction goes on, the listeners hear of it (notice 11) and the flash restarts
    // when the conditions below allow it. A hit that may not (0) is never held back: it starts a
    // hurt reaction of its own, cool-down and all. The flag's name alone reads the other way ("1:
    // this hit may cut into the running reaction"); the code keeps the hold-back reading, the
    // one CDamage's comment gives, because every builder sets 1: read the other way, the
    // cool-down would hold back nothing any builder makes, and a hit dealt every frame (the
    // melee power's, a car's at a wall) would restart the hurt clip and sound on every frame.
    if (m_hurtTimer >= 1 && damage.m_interrupts != 0 && !paralysisHit) {
        // A hit in the cool-down restarts the flash only while flashes are on: switching them
        // off stops a running flash, and a later hit must not bring it back. Nor on a body
        // paralysed in a match (a frozen player), as for a hit outside the cool-down: the flash
        // is not counted down while the freeze lasts, so it would hide the freeze look until
        // the thaw.
        if (m_hurtMaterialSet >= 0 && m_hurtFlashEnabled && !(CombatMatch().IsMatch() && IsParalyzed()))
            StartHurtFlash(true);
        m_hurtListeners.SendEvent(EVENT_HURT_COOLDOWN, &damage);
        return;
    }
    // Listeners may rewrite the copy (a boss or a mech sets reaction -2): it is read after.
    m_hurtListeners.SendEvent(EVENT_HURT, &damage);
    m_hurtTimer = record != nullptr ? record->m_minHurtDuration : 0;

    if (paralysisHit && record != nullptr && GetParalyzeDuration() >= 0) {
        if (!IsParalyzed()) {
            if (m_owner != nullptr)
                m_owner->ParalyzeComponents(false);
            m_paralyzeTime = GetParalyzeDuration();
            if (m_paralyzeMaterialSet >= 0 && m_owner != nullptr) {
                m_owner->SwitchMaterials(m_paralyzeMaterialSet, false);
                m_owner->SetMaterialsParamf(m_paralyzeMaterialSet, "TexFactorY", -0.5f);
            }
        } else {
            EndParalysis();
            if (m_owner != nullptr)
                m_owner->SwitchMaterials(0, false);
        }
        return;
    }
    if (damage.m_reactionIndex == CDamage::REACTION_NONE)
        return;
    if (m_hurtMaterialSet >= 0 && m_hurtFlashEnabled && !(CombatMatch().IsMatch() && IsParalyzed()))
        StartHurtFlash(false);

    CAnimationComponent* anim = HealthAnimationOf(m_owner);
    if (anim == nullptr) {
        m_state = STATE_IDLE;
        m_hurtListeners.SendEvent(EVENT_HURT_END, nullptr);
        return;
    }
    bool started = false;
    if (!m_hurtAnimations.empty() && record != nullptr) {
        const int count = static_cast<int>(m_hurtAnimations.size());
        // Any index the list does not hold draws a random clip: -1 (no reaction named), one past
        // the end, and any other negative value too, which would otherwise read outside the list
        // (-2, no reaction at all, has returned above).
        int index = damage.m_reactionIndex;
        if (index < 0 || index >= count)
            index = random(count);
        const int id = m_hurtAnimations[index];
        if (id >= 0) {
            anim->PlayAnimation(id);
            anim->SetCurrentAnimationLoop(false);
            const float speed = index < static_cast<int>(record->m_hurtAnimations.size()) ? record->m_hurtAnimations[index].m_speed : 1.0f;
            anim->SetCurrentAnimationSpeed(speed);
            anim->AddAnimationFinishedListener(this);
            m_listeningToAnimation = true;
            const int length = static_cast<int>(speed * static_cast<float>(anim->GetCurrentAnimationLength(0)));
            m_hurtTimer = record->m_minHurtDuration > length ? record->m_minHurtDuration : length;
            started = true;
        }
    }
    HealthPlaySound(m_hurtSounds, m_owner);
    if (started) {
        m_state = STATE_HURT;
    } else {
        m_state = STATE_IDLE;
        m_hurtListeners.SendEvent(EVENT_HURT_END, nullptr);
    }
}

void CHealthComponent::GoToDeathState(CDamage& damage)
{
    const CComponentHealth* record = GetRecord();
    m_deadListeners.SendEvent(EVENT_DEAD, &damage);
    HealthPlaySound(m_deathSounds, m_owner);
    CAnimationComponent* anim = HealthAnimationOf(m_owner);
    if (anim == nullptr) {
        bool becomeCorpse = true;
        m_deadListeners.SendEvent(EVENT_DEATH_OVER, &becomeCorpse);
        if (becomeCorpse) {
            m_state = STATE_CORPSE;
            OnDead();
        }
        return;
    }
    ICombatMatch& match = CombatMatch();
    if (match.IsMatch() && match.IsServer()) {
        MP_SpawnPowerUp();
        MP_DropFlag();
        if (CWeaponManager* weapons = CWeaponManager::GetInstance())
            weapons->FireButtonRelease(0);
        // Any death on the host silences the local player's low-shield warning.
        if (CPlayerBaseComponent* base = CLevel::GetLevel() != nullptr ? CLevel::GetLevel()->GetPlayerBaseComponent() : nullptr)
            base->StopLowShieldSound();
    }
    if (!m_deathAnimations.empty() && damage.m_reactionIndex != CDamage::REACTION_NONE && record != nullptr) {
        const int count = static_cast<int>(m_deathAnimations.size());
        int index = damage.m_reactionIndex;  // as for a hurt clip: any index out of the list draws
        if (index < 0 || index >= count)
            index = random(count);
        const int id = m_deathAnimations[index];
        if (id >= 0) {
            anim->PlayAnimation(id);
            anim->SetCurrentAnimationLoop(false);
            if (index < static_cast<int>(record->m_deathAnimations.size()))
                anim->SetCurrentAnimationSpeed(record->m_deathAnimations[index].m_speed);
            anim->AddAnimationFinishedListener(this);
            m_listeningToAnimation = true;
            m_state = STATE_DYING;
        } else {
            m_deadListeners.SendEvent(EVENT_DEATH_OVER, nullptr);
        }
        return;
    }
    // Listeners finish the death themselves.
    m_deadListeners.SendEvent(EVENT_DEATH_OVER, nullptr);
}

void CHealthComponent::OnEvent(int type, const void* /*data*/)
{
    if (type == 0)
        OnAnimationFinished();
}

void CHealthComponent::OnAnimationFinished()
{
    if (m_state == STATE_HURT) {
        m_hurtListeners.SendEvent(EVENT_HURT_END, nullptr);
        m_state = STATE_IDLE;
        if (CAnimationComponent* anim = HealthAnimationOf(m_owner))
            anim->PlayDefaultAnimation();
    } else if (m_state == STATE_DYING) {
        m_deadListeners.SendEvent(EVENT_DEATH_OVER, nullptr);
        SetDeathState();
    }
    if (m_listeningToAnimation) {
        if (CAnimationComponent* anim = HealthAnimationOf(m_owner))
            anim->RemoveAnimationFinishedListener(this);
        m_listeningToAnimation = false;
    }
}

void CHealthComponent::SetDeathState()
{
    m_state = STATE_CORPSE;
    OnDead();
}

void CHealthComponent::Update(int dt)
{
    const bool match = CombatMatch().IsMatch();
    if (m_paralyzeTime >= 0) {
        m_paralyzeTime -= dt;
        if (m_paralyzeMaterialSet >= 0 && m_owner != nullptr && GetParalyzeDuration() > 0)
            m_owner->SetMaterialsParamf(m_paralyzeMaterialSet, "TexFactorY",
                                        static_cast<float>(m_paralyzeTime) * (-1.0f / static_cast<float>(GetParalyzeDuration())) + 0.5f);
        if (m_paralyzeTime < 0) {
            if (!match) {
                EndParalysis();
                if (m_owner != nullptr)
                    m_owner->SwitchMaterials(0, false);
            } else {
                m_paralyzeTime = GetParalyzeDuration();  // a freeze lasts until it is lifted
            }
        }
    }
    if (m_hurtTimer >= 0)
        m_hurtTimer -= dt;
    if (m_hurtFlashTimer >= 0 && !(match && IsParalyzed())) {
        m_hurtFlashTimer -= dt;
        if (m_hurtMaterialSet >= 0 && m_owner != nullptr)
            m_owner->SetMaterialsParamf(m_hurtMaterialSet, "TexFactorY",
                                        static_cast<float>(m_hurtFlashTimer) * -0.0076923077f + 0.5f);
        if (m_hurtFlashTimer < 0 && m_owner != nullptr)
            m_owner->SwitchMaterials(IsParalyzed() && m_paralyzeMaterialSet >= 0 ? m_paralyzeMaterialSet : 0, false);
    }
    // The death fade drives the death material's "BlendFactor", the parameter the OpenGL ES 2.0
    // driver's materials fade by. A driver of another kind would take the colour of shader
    // semantic 6 (1, 1, 1, timer / 1500) instead; the game creates no other driver (the null
    // driver of the tests draws nothing), so only this fade is built.
    if (m_deathFadeTimer >= 0) {
        m_deathFadeTimer -= dt;
        if (m_deathMaterialSet >= 0 && m_owner != nullptr)
            m_owner->SetMaterialsParamf(m_deathMaterialSet, "BlendFactor",
                                        static_cast<float>(m_deathFadeTimer) * -0.00033333333f + 0.3f);
        if (m_deathFadeTimer < 0 && m_owner != nullptr) {
            m_owner->Enable(false);
            m_owner->ReqInvalidate();
        }
    }
}

// --- Checkpoints ---

void CHealthComponent::SaveSave(CMemoryStream* stream)
{
    if (stream == nullptr)
        return;
    stream->Write(IsDead());
    stream->WriteFloat(m_maxHealthFactor);
}

void CHealthComponent::SaveLoad(CMemoryStream* stream)
{
    if (stream == nullptr)
        return;
    bool dead = false;
    stream->Read(dead);
    const float factor = stream->ReadFloat();
    // A short block, or a factor no health can be measured by (not a number, infinite, not above
    // 0: a health that never reaches 0), leaves the defaults.
    if (stream->HasError() || !std::isfinite(factor) || factor <= 0.0f)
        return;
    m_maxHealthFactor = factor;
    if (dead) {
        m_health = 0.0f;
        m_dead = true;
        m_state = STATE_CORPSE;
        if (m_owner != nullptr)
            m_owner->Enable(false);
    }
}
