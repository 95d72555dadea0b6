// GS_ClientWaitingStart: after joining a local host (Wi-Fi or Bluetooth), waits for the host's
// start-loading message and then loads the match's level with the state stack cleared. Only
// the device the client joined (transport slot 0) is listened to: a quit or start from any
// other device, or a start that is truncated, names a player of 10 or more or names a level
// this game does not have, is dropped and changes nothing. A full server and a lost link are
// each shown once; "PopState" goes back to the host list (Wi-Fi) or the main menu (Bluetooth).
// Main thread only.
#pragma once

#include "game/states/GS_Menu.h"

#include <cstdint>

class GS_ClientWaitingStart : public GS_NewBaseMenu
{
public:
    static constexpr int SCREEN_LINK_LOST = 1093;
    static constexpr int SCREEN_FULL_WIFI = 1151;
    static constexpr int SCREEN_FULL_BT = 1153;

    explicit GS_ClientWaitingStart(bool bluetooth);
    int Create() override;
    void Update() override;

    // Reads the received messages; true when one replaced this state's screen flow (quit
    // taken, or the level loading started: this state may be deleted) and Update must stop.
    bool HandleIncomingMessages();
    // The link: a transport, not idle, connected, and over Bluetooth not disconnected.
    bool IsLinkUp() const;

    bool m_bluetooth = false;
    bool m_serverFullShown = false;
    bool m_connectionLostShown = false;
};
