#include "game/multiplayer/MpManager.h"

#include <cstdio>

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

bool MpManager::MP_StartServer(bool)
{
    std::printf("MpManager: hosting a match is not available in this build\n");
    return false;
}

bool MpManager::MP_StartServerBT()
{
    std::printf("MpManager: hosting a match over Bluetooth is not available in this build\n");
    return false;
}
