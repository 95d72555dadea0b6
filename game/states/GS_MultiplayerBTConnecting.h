// GS_MultiplayerBTConnecting: waits for a Bluetooth pairing, as server or as client. This
// platform's Bluetooth transport answers with fixed values (a device always connected and
// always mismatching), so an attempt ends at once on the mismatch screen; the menus offer
// Bluetooth only when the multiplayer manager says it is available. Main thread only.
#pragma once

#include "game/states/GS_Menu.h"

class GS_MultiplayerBTConnecting : public GS_NewBaseMenu
{
public:
    static constexpr int SCREEN_MISMATCH_SERVER = 31900;
    static constexpr int SCREEN_MISMATCH_CLIENT = 31902;

    explicit GS_MultiplayerBTConnecting(bool server);
    int Create() override;
    void Update() override;

    bool m_finished = false;
    bool m_server = false;
};
