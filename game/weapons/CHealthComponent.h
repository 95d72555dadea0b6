// CHealthComponent (type 13): the object's health and what a hit does to it. CGameObject's
// ReceiveDamage hands it every CDamage; it applies boss immunity, invulnerability, upgrades and
// armour, tells the object's other components through three listener lists (notices 9 to 13),
// plays hurt and death animations and sounds, flashes a hurt material, runs paralysis, fades
// the body out after death and saves the dead state. The death drops, death fade and the
// freeze of freeze matches are in CHealthComponent_Death.cpp. Main thread only.
//
// Hurt listeners get a writable copy of the damage with notice 9 and 11 (a boss or mech may
// change its reaction index); the component reads the copy back before it picks the reaction.
#pragma once

#include "engine/core/vector3d.h"
#include "engine/video/CMaterial.h"
#include "game/objects/IComponent.h"
#include "game/objects/CComponentListenerArray.h"
#include "game/weapons/CDamage.h"

#include <cstdint>
#include <vector>

class CComponentHealth;

class CHealthComponent : public IComponent
{
public:
    static constexpr int TYPE = 13;
    // Notices to the listeners (IComponent::OnEvent ids).
    static constexpr int EVENT_HURT = 9;           // hurt list, data: CDamage*
    static constexpr int EVENT_HURT_END = 10;      // hurt list, no data
    static constexpr int EVENT_HURT_COOLDOWN = 11; // hurt list, data: CDamage*
    static constexpr int EVENT_DEAD = 12;          // death list, data: CDamage* (null from SetHealth)
    static constexpr int EVENT_DEATH_OVER = 13;    // death list, data: null or bool* a listener may clear
    // Milliseconds of the hurt flash and of the death fade.
    static constexpr int HURT_FLASH_MS = 130;
    static constexpr int DEATH_FADE_MS = 1500;
    // Power-ups one zone drops at most.
    static constexpr int MAX_DROPS_PER_ZONE = 3;

    enum EState { STATE_IDLE = 0, STATE_HURT = 1, STATE_DYING = 2, STATE_CORPSE = 3 };

    explicit CHealthComponent(CGameObject* owner);
    ~CHealthComponent() override;

    int GetType() const override { return TYPE; }
    bool Load(CMemoryStream* stream) override;
    void Init() override;
    void ReInit() override;
    // Invulnerability off, materials back to set 0, timers off; back to full health, alive.
    void ResetComponent() override;
    void Update(int dt) override;
    // Id 0 (an animation finished) ends a hurt or death animation; other ids are ignored.
    void OnEvent(int type, const void* data) override;
    void OnObjActivate() override;
    void OnObjDeactivate() override;
    bool CanBeParalyzed() override { return false; }
    // Dead flag (1 byte) and maximum-health factor (float).
    void SaveSave(CMemoryStream* stream) override;
    // A short block leaves the defaults.
    void SaveLoad(CMemoryStream* stream) override;

    // Damage reception: the whole hit rule chain. kill: health -1 after the damage.
    void ReceiveDamage(const CDamage& damage, bool kill);

    // In a freeze match the match dead flag. Otherwise dead once a death was announced and not
    // undone (healing through SetHealth does not revive a body; a new life, ReInit or
    // ResetComponent, or a death listener's refill within the killing blow, god mode, does: the
    // reason is beside the code), or
    // with health <= 0 after damage was taken. A health of 0 that no damage took away is not a
    // death: the level's player object exists from the load on (CLevel::CreatePlayers) and has
    // its health only from its Init, and whoever asks meanwhile (the in-game screens, the
    // end-to-end runs) must not be told the player died. So an object whose maximum is 0 reads
    // as alive until damage or SetHealth made it dead.
    bool IsDead() const;
    float GetHealth() const { return m_health; }
    // Health is kept within [0, maximum] (NaN reads 0). Reaching 0 while alive is a death
    // without a blow (DEATH_CAUSE_PLAIN, unless a cause was named before): every death
    // listener gets notice 12 with null data, once. A death without a blow (a level script
    // setting a health, a power's cost) must reach those who wait for it as any other does:
    // the target tells the scripts that it died and starts its death effect.
    void SetHealth(float health);
    // Base maximum x factor.
    float GetMaxHealth() const { return m_maxHealth * m_maxHealthFactor; }
    // Sets the base maximum (below 0 reads 0); the health is clamped to the new maximum.
    void SetMaxHealth(float maxHealth);
    void SetMaxHelthFactor(float factor) { m_maxHealthFactor = factor; }
    float GetMaxHealthFactor() const { return m_maxHealthFactor; }
    bool IsInvulnerable() const { return m_invulnerable; }
    void SetInvulnerable(bool invulnerable) { m_invulnerable = invulnerable; }
    bool IsParalyzed() const { return m_paralyzeTime >= 0; }
    bool IsCorpse() const { return m_state == STATE_CORPSE; }
    bool IsIdle() const { return m_state == STATE_IDLE; }
    int GetState() const { return m_state; }
    bool IsDeathEffectFinished() const { return m_deathMaterialSet < 0 || m_deathFadeTimer < 0; }
    void EnableHurtMaterial(bool enable);
    // The object's material sets of the hurt flash (0), death fade (1) and paralysis (2); -1
    // while not added, or for another kind.
    int GetEffectMaterialSet(int kind) const
    {
        return kind == 0 ? m_hurtMaterialSet : kind == 1 ? m_deathMaterialSet : kind == 2 ? m_paralyzeMaterialSet : -1;
    }
    float GetTotalDamage() const { return m_totalDamage; }
    int GetHurtTimer() const { return m_hurtTimer; }
    int GetParalyzeTime() const { return m_paralyzeTime; }
    // Record duration x (upgrade 5 + upgrade 7 - 1), truncated; logs the result (information).
    int GetParalyzeDuration() const;
    // What dealt the blow that killed the object (an EDeathCause): DEATH_CAUSE_NONE while it
    // lives, DEATH_CAUSE_PLAIN after a death without a blow (SetHealth); back to none when it
    // lives again.
    std::int32_t GetDeathCause() const { return m_deathCause; }
    // Names the cause where only the blow's dealer knows it (the ground of a fall, a level
    // script's damage).
    void SetDeathCause(std::int32_t cause) { m_deathCause = cause; }
    // State 3 and OnDead.
    void SetDeathState();

    // Listener lists: at most 8 each, one per component type; not owned.
    void AddHurtListener(IComponent* c) { m_hurtListeners.Add(c); }
    void RemoveHurtListener(IComponent* c) { m_hurtListeners.Remove(c); }
    void AddDeadListener(IComponent* c) { m_deadListeners.Add(c); }
    void RemoveDeadListener(IComponent* c) { m_deadListeners.Remove(c); }
    // Nothing joins this list and no notice is sent to it: hurt and death notices go to the
    // two lists above.
    void AddHurtNoInteruptListener(IComponent* c) { m_hurtNoInterruptListeners.Add(c); }
    void RemoveHurtNoInteruptListener(IComponent* c) { m_hurtNoInterruptListeners.Remove(c); }
    int GetDeadListenerCount() const { return m_deadListeners.m_count; }
    int GetHurtListenerCount() const { return m_hurtListeners.m_count; }

    // Death drops, fade and the match freeze.
    void OnDead();
    void ActivateDeathEffect();
    void SpawnPowerUp();
    // Empty: on the host the match rules drop a dead player's weapon (MpManager::ApplyDeath).
    void MP_SpawnPowerUp();
    void MP_DropFlag();
    void MP_SetMaxHealth();
    void MP_FreezePlayer(bool freeze);
    void SetMatchDead(bool dead) { m_matchDead = dead; }
    bool IsMatchDead() const { return m_matchDead; }

    const CComponentHealth* GetRecord() const;

private:
    void GoToHurtState(CDamage& damage);
    void GoToDeathState(CDamage& damage);
    void OnAnimationFinished();
    // Shows the hurt material for 130 ms; in the cool-down a running flash only starts again.
    void StartHurtFlash(bool inCooldown);
    void EndParalysis();
    void Die();

    struct SRecordHolder;
    SRecordHolder* m_record = nullptr;
    bool m_matchDead = false;
    float m_health = 0.0f;
    float m_maxHealth = 0.0f;
    float m_maxHealthFactor = 1.0f;
    int m_state = STATE_IDLE;
    int m_hurtTimer = -1;
    std::vector<int> m_hurtAnimations;
    std::vector<int> m_deathAnimations;
    std::vector<void*> m_hurtSounds;   // sound ids
    std::vector<void*> m_deathSounds;
    CComponentListenerArray m_hurtListeners;
    CComponentListenerArray m_hurtNoInterruptListeners;
    CComponentListenerArray m_deadListeners;
    float m_totalDamage = 0.0f;
    // The hurt, death and paralysis materials, built once (at Init, or at the first activation
    // when no driver was there yet) and added to the object's nodes at each activation.
    vantry::intrusive_ptr<vantry::video::CMaterial> m_hurtMaterial;
    vantry::intrusive_ptr<vantry::video::CMaterial> m_deathMaterial;
    vantry::intrusive_ptr<vantry::video::CMaterial> m_paralyzeMaterial;
    void BuildMaterials();
    int m_hurtMaterialSet = -1;
    int m_hurtFlashTimer = -1;
    bool m_hurtFlashEnabled = true;
    int m_deathMaterialSet = -1;
    int m_deathFadeTimer = -1;
    int m_paralyzeMaterialSet = -1;
    int m_paralyzeTime = -1;
    bool m_invulnerable = false;
    bool m_listeningToAnimation = false;
    std::int32_t m_deathCause = 0;
    bool m_dead = false;  // a death was announced (SetHealth or ReceiveDamage)
};
