/*
 * Passes input events to the global event manager, queued or at once, and drops them when no
 * manager exists.
 */
#include "game/controls/InputEvents.h"

#include "game/app/GlobalEventManager.h"

void RaiseInputSync(const IEvent& event)
{
    if (GlobalEventManager::Singleton)
        GlobalEventManager::Singleton->raiseSync(event);
}

void RaiseInputAsync(const IEvent& event)
{
    if (GlobalEventManager::Singleton)
        GlobalEventManager::Singleton->raiseAsync(event);
}
