/*
 * Answers the kind check and silences the game on creation, which succeeds without a sound manager
 * too.
 */
#include "game/states/GS_QPX.h"

#include "game/sound/AuvoSoundManager.h"
#include "game/states/StateKinds.h"

bool GS_QPX::isKindOf(int kind) const
{
    return kind == GSK_QPX;
}

int GS_QPX::Create()
{
    if (AuvoSoundManager::Singleton)
        AuvoSoundManager::Singleton->PauseAllSounds();
    return 1;
}
