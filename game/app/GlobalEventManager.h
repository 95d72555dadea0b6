// GlobalEventManager: the program-wide event bus. The application creates it during start-up
// and destroys it at its end; Singleton points to it in between and is null otherwise.
#pragma once

#include "game/app/EventManager.h"

class GlobalEventManager : public EventManager
{
public:
    GlobalEventManager();
    ~GlobalEventManager() override;

    static GlobalEventManager* Singleton;
};
