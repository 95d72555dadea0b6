// GS_ConnectionLostMM: the lost-connection message inside the menus, used by the front-end
// screens (a failed join or connection, lost Wi-Fi, a lobby error). It shows the reason's text
// on menu screen 31141 and, on "ReturnToMainMenu", ends the multiplayer and online session and
// goes back to the main menu. Registered with the menus as their lost-connection screen.
// Main thread only.
#pragma once

#include "game/states/GS_Menu.h"

class CMenuTextBox;

class GS_ConnectionLostMM : public GS_NewBaseMenu
{
public:
    static constexpr int SCREEN = 31141;
    static constexpr int MESSAGE_BOX = 31144;

    explicit GS_ConnectionLostMM(int reason);
    int Create() override;
    void Update() override;

    // The message string of a reason (0 to 6), or -1 outside.
    static int MessageStringId(int reason);

    int m_reason = 0;
    CMenuTextBox* m_messageBox = nullptr;
};
