#include "game/level/CLevelMatchPresenter.h"

#include <cmath>

#include "game/level/CLevel.h"
#include "game/objects/CSpawnPointObject.h"
#include "game/sound/AuvoSoundManager.h"

// The match gives a message its life (2000 ms) and a fade scale: the alpha steps (of 255) the
// message gains or loses per millisecond. The level's fades take other terms: the time left at
// which the fade-out starts, and the milliseconds per alpha step. Handing the match's pair over
// as it stands made 2000 the fade-out point of a 2000 ms message, so the alpha never rose above
// 0, and 8 ms per step could not reach full opacity within 2000 ms anyway: no one ever saw these
// messages. Read as a speed, the message fades in, holds, and starts to fade out just early
// enough to reach 0 as its time ends.
float CLevelMatchPresenter::FadeMsOf(float scale)
{
    return scale > 0.0f ? 1.0f / scale : 0.0f;  // 0: the level shows and hides at once
}

int CLevelMatchPresenter::FadeOutAtOf(float scale)
{
    return scale > 0.0f ? int(std::ceil(255.0f / scale)) : 0;
}

void CLevelMatchPresenter::ShowMessageMp(int a, int b, int kind, int ms, float scale)
{
    m_level.ShowMessageMp(a, b, ms, kind, false, 0, FeedTypeOf(scale), FadeOutAtOf(scale), FadeMsOf(scale));
}

void CLevelMatchPresenter::ShowKillMessageMp(int killer, int victim, int ms, int weapon, bool headshot, int cause)
{
    m_level.ShowMessageMp(killer, victim, ms, weapon, headshot, cause, 3, 200, 2.0f);
}

void CLevelMatchPresenter::ShowXpMessageMp(int stringId, int amount)
{
    // Only the local player's messages reach here: the level shows them as its own player's.
    // The level gives the XP message 2000 ms; it fades at scale 8 (see FadeMsOf above).
    m_level.ShowMessageHudXpMp(stringId, amount, 0, 0, FadeOutAtOf(XpScale), FadeMsOf(XpScale));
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
