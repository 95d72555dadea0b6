#include "game/multiplayer/MpManager.h"

MpManager* MpManager::Singleton = nullptr;

MpManager::MpManager()
{
    Singleton = this;
}

MpManager::~MpManager()
{
    if (Singleton == this)
        Singleton = nullptr;
}
