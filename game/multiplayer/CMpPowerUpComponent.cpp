/*
 * Lets a touched object give its effect and vanish, by one of two paths in Update. Outside a match
 * it heals the level's player directly. In a match the host calls ConsumeMPPowerUp, which both
 * decides and grants; only when that gives true is the object disabled, announced and queued to
 * respawn. The effects are times and health values written to the player's record, and nothing
 * here counts them down.
 */
#include "game/multiplayer/CMpPowerUpComponent.h"

#include "engine/core/os.h"
#include "game/multiplayer/MPPerksComponent.h"
#include "game/multiplayer/MatchTouch.h"
#include "game/multiplayer/MpManager.h"
#include "game/level/CLevel.h"

CMpPowerUpComponent::~CMpPowerUpComponent()
{
    if (m_registered && Manager() != nullptr)
        Manager()->GetMatchObjects().Unregister(m_owner);
}

bool CMpPowerUpComponent::Load(CMemoryStream* stream)
{
    return m_record.Load(stream, m_template);
}

void CMpPowerUpComponent::Init()
{
    if (Manager() != nullptr && m_owner != nullptr) {
        Manager()->GetMatchObjects().Register(m_owner);
        m_registered = true;
    }
}

void CMpPowerUpComponent::Update(int /*dt*/)
{
    MpManager* manager = Manager();
    if ((manager == nullptr || !manager->IsMultiplayerGame()) && m_owner != nullptr && m_owner->IsEnabled() && m_record) {
        // Outside a match a health pack heals the level's player who touches it, up to its
        // maximum; a player at full health leaves it there. The other kinds need a match. Kept
        // although the match's component is a match object: the single-player levels place
        // their health packs with this component, and without this branch they would lie there
        // doing nothing.
        CLevel* level = CLevel::GetLevel();
        CGameObject* player = level != nullptr ? level->GetPlayer() : nullptr;
        if (m_record->m_kind != KIND_HEALTH_PACK || player == nullptr || !player->IsEnabled() || player->IsDead() ||
            !MpTouches(*m_owner, m_record->m_value2, *player))
            return;
        const float health = player->GetHealth();
        const float maximum = player->GetMaxHealth();
        if (!(health < maximum))
            return;
        // With health 80, maximum 100 and amount 50 the sum is 130, and the player ends at 100.
        const float healed = health + float(m_record->m_amount);
        player->SetHealth(healed < maximum ? healed : maximum);
        m_owner->Enable(false);
        m_owner->ReqInvalidate();
        return;
    }
    if (manager == nullptr || !manager->IsServer() || m_owner == nullptr || !m_owner->IsEnabled() || !m_record)
        return;
    for (int id = 0; id < manager->GetPlayersCount(); ++id) {
        const MpPlayer* p = manager->GetPlayer(id);
        const CGameObject* object = p->GetObject();
        // ConsumeMPPowerUp stands last because it grants the effect as it answers: it must run
        // only for a living player who touches the object. When it gives false, the next player is
        // tried.
        if (object == nullptr || !object->IsEnabled() || p->IsDead() ||
            !MpTouches(*m_owner, m_record->m_value2, *object) || !ConsumeMPPowerUp(id))
            continue;
        // Once disabled, the object is passed over by the next updates; left enabled, it would be
        // consumed again in each one while the player stands on it.
        m_owner->Enable(false);
        manager->MP_ServerAddMpPowerUpMessage(m_owner, -1);
        manager->MP_ServerAddConsumePowerUpMessage(id, m_owner->GetID());
        manager->GetMatchObjects().AddRespawn(m_owner->GetID(), vantry::os::Timer::getRealTime(),
                                              m_record->m_respawnTime);
        return;
    }
}

bool CMpPowerUpComponent::ConsumeMPPowerUp(int player)
{
    MpManager* manager = Manager();
    MpPlayer* p = manager != nullptr ? manager->GetPlayer(player) : nullptr;
    if (p == nullptr || !m_record)
        return false;
    const MPPerksComponent* perks = p->GetPerks();
    const float factor = perks != nullptr ? perks->PowerUpFactor() : 1.0f;
    IMpMatchPresenter& presenter = manager->Presenter();
    switch (m_record->m_kind) {
    case KIND_DOUBLE_DAMAGE:
        // The time is set, not added, so a second pick-up restarts it. A duration of 15 with a
        // perk factor of 1.5 gives 22500.
        p->m_doubleDamageTime = int(float(1000 * m_record->m_duration) * factor);
        presenter.PlayVoice("vfx_mp_double_damage.wav");
        return true;
    case KIND_EXTRA_JUMP:
        p->m_extraJumpTime = int(float(1000 * m_record->m_duration) * factor);
        presenter.PlayVoice("vfx_mp_extra_jump.wav");
        return true;
    case KIND_INCREASED_HEALTH: {
        const float health = p->GetHealth();
        const float maximum = p->GetMaxHealth();
        const float amount = float(m_record->m_amount);
        // Health is filled first and the rest becomes extra health: at 80 of 100 with amount 50,
        // room and fill are 20 and m_extraHealth is 30. Health already above the maximum leaves no
        // room, so the whole amount is extra.
        const float room = maximum > health ? maximum - health : 0.0f;
        const float fill = amount < room ? amount : room;
        p->SetHealth(health + fill);
        p->m_extraHealth = amount - fill;
        // The decay counts from the pick-up, so the first second is granted whole.
        p->m_lastDecayTime = vantry::os::Timer::getRealTime();
        presenter.PlayVoice("vfx_mp_increased_health.wav");
        return true;
    }
    case KIND_HEALTH_PACK: {
        const float health = p->GetHealth();
        const float maximum = p->GetMaxHealth();
        // Refused before the sound and the healing, so a failed attempt has no effect at all.
        if (health >= maximum)
            return false;
        // The local player's own pick-up sounds without a position, another player's from where
        // that player stands. A player without an object also takes this branch, since there is no
        // position to read.
        if (player == manager->m_nPlayerIdx || p->GetObject() == nullptr) {
            presenter.PlaySound(m_record->m_sound.c_str(), nullptr, 0.0f);
        } else {
            const vantry::core::vector3df at = p->GetObject()->GetPosition();
            presenter.PlaySound(m_record->m_sound.c_str(), &at, 2500.0f);
        }
        const float healed = health + float(m_record->m_amount);
        p->SetHealth(healed < maximum ? healed : maximum);
        return true;
    }
    // An unknown kind counts as consumed: the object disappears although nothing was granted.
    default:
        return true;
    }
}
