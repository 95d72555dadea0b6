// GS_OnlineClientConnectToServer: after the room's launch, connects the game transport to the
// match server the lobby named and pushes the wait for its patch and start. A failed connection
// replaces this screen by the lost-connection message. Main thread only.
#pragma once

#include "game/states/GS_Menu.h"

class GS_OnlineClientConnectToServer : public GS_NewBaseMenu
{
public:
    static constexpr int SCREEN_WAITING = 31176;

    // Restores the saved skin and starts the transport's client for an online match.
    GS_OnlineClientConnectToServer();
    int Create() override;
    void Update() override;
};
