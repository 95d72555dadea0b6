/*
 * Constructing the bus publishes it through Singleton; destroying it clears that pointer.
 */
#include "game/app/GlobalEventManager.h"

GlobalEventManager* GlobalEventManager::Singleton = nullptr;

GlobalEventManager::GlobalEventManager()
{
    Singleton = this;
}

GlobalEventManager::~GlobalEventManager()
{
    Singleton = nullptr;
}
