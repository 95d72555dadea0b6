#include "game/level/CLevelMatchPresenter.h"

#include "game/level/CLevel.h"
#include "game/objects/CSpawnPointObject.h"
#include "game/sound/AuvoSoundManager.h"

void CLevelMatchPresenter::ShowMessageMp(int a, int b, int kind, int ms, float scale)
{
    m_level.ShowMessageMp(a, b, ms, kind, false, 0, FeedTypeOf(scale), ms, scale);
}

void CLevelMatchPresenter::ShowKillMessageMp(int killer, int victim, int ms, int weapon, bool headshot, int cause)
{
    m_level.ShowMessageMp(killer, victim, ms, weapon, headshot, cause, 3, 200, 2.0f);
}

void CLevelMatchPresenter::ShowXpMessageMp(int stringId, int amount)
{
    // Only the local player's messages reach here: the level shows them as its own player's.
    m_level.ShowMessageHudXpMp(stringId, amount, 0, 0, 2000, 8.0f);
}

void CLevelMatchPresenter::PlayVoice(const char* name)
{
    AuvoSoundManager* sounds = AuvoSoundManager::Singleton;
    if (sounds == nullptr || name == nullptr)
        return;
    sounds->StopAllVoices();
    sounds->PlayVoice(name);
}

void CLevelMatchPresenter::PlaySound(const char* name, const vantry::core::vector3df* at, float distance)
{
    AuvoSoundManager* sounds = AuvoSoundManager::Singleton;
    if (sounds == nullptr || name == nullptr)
        return;
    if (at == nullptr)
        sounds->Play(name, false, 0, 0, false);
    else
        sounds->Play3D(name, *at, false, 1, false, 1.0f, distance, 1.0f, 0);
}

void CLevelMatchPresenter::StopSound(const char* name, int fadeMs)
{
    AuvoSoundManager* sounds = AuvoSoundManager::Singleton;
    if (sounds == nullptr || name == nullptr)
        return;
    if (SoundId id = sounds->GetSoundIdFromName(name))
        sounds->Stop(id, fadeMs);
}

bool CLevelMatchPresenter::IsSoundPlaying(const char* name) const
{
    AuvoSoundManager* sounds = AuvoSoundManager::Singleton;
    return sounds != nullptr && name != nullptr && sounds->IsPlaying(name);
}

bool CLevelMatchPresenter::GetSpawnPoint(int index, int /*team*/, vantry::core::vector3df& position,
                                         vantry::core::vector3df& rotation) const
{
    const CSpawnPointObject* spawn = m_level.FindSpawnPointInRooms(index);
    if (spawn == nullptr)
        return false;
    position = spawn->GetPosition();
    rotation = spawn->GetRotation();
    return true;
}
