// Sound ids: how every part of the game names a sound of the sound table. A sound id is the
// address of the sound's entry in the sound manager's table (AuvoSoundManager), valid for the
// manager's whole life; null means "no such sound", and every operation given null does
// nothing (plays answer -1). Ids come only from AuvoSoundManager::GetSoundIdFromName; parts
// that keep sound ids (levels, weapons, players, menus) keep them as SoundId, never as an int.
// Emitter ids, which name one playing instance, are 64-bit: SoundEmitterId, -1 for none.
#pragma once

typedef void* SoundId;
typedef long long SoundEmitterId;
