// The player's dive into and out of water, as level scripts mark it: the water itself is a
// trigger of the level, so the player component only chooses and plays the dive sounds.
#include "game/player/PlayerComponent.h"

#include "game/objects/CGameObject.h"
#include "game/objects/PlayerRecords.h"
#include "game/sound/AuvoSoundManager.h"

bool PlayerComponent::IsDiveSoundPlaying() const
{
    AuvoSoundManager* sound = AuvoSoundManager::Singleton;
    if (sound == nullptr)
        return false;
    return (m_diveSound != nullptr && sound->IsPlaying(m_diveSound)) ||
           (m_deepDiveSound != nullptr && sound->IsPlaying(m_deepDiveSound));
}

// A fall from higher than the hard-landing height (the record's float 11) into the water is a
// deep dive.
void PlayerComponent::EnterUnderwater()
{
    AuvoSoundManager* sound = AuvoSoundManager::Singleton;
    if (sound == nullptr || m_owner == nullptr || IsDiveSoundPlaying())
        return;
    const CComponentPlayerComponent* r = m_record.Get();
    const float depth = m_fallTop - m_owner->GetPosition().Z;
    const bool deep = r != nullptr && depth > r->m_landSoundHeight;
    SoundId id = deep ? m_deepDiveSound : m_diveSound;
    if (id != nullptr)
        sound->Play(id, false, 0, 0, false);
}

void PlayerComponent::ExitUnderwater()
{
    AuvoSoundManager* sound = AuvoSoundManager::Singleton;
    if (sound == nullptr || !IsDiveSoundPlaying())
        return;
    if (m_diveSound != nullptr)
        sound->Stop(m_diveSound, 0);
    if (m_deepDiveSound != nullptr)
        sound->Stop(m_deepDiveSound, 0);
    if (m_surfaceSound != nullptr)
        sound->Play(m_surfaceSound, false, 0, 0, false);
}
