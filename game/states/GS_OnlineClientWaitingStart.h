// GS_OnlineClientWaitingStart: after connecting to the online match server, asks it for its
// game-objects patch (the request carries this device's library checksum, which the server
// does not look at: it answers with the patch it holds) and waits for both the patch and the
// start-loading message before it loads the level (start first, patch later: the level loads
// once the patch is in). Only the server this client connected to (transport slot 0) is
// listened to. A patch is written only when its validity byte is set and its embedded checksum
// holds; an invalid one is not written, a patch stored from an earlier server is removed, and
// the match still starts, without a patch. A lost link shows the lost-connection message; a
// server that quits makes this state start the online client transport again and pop itself
// back to the connect state, which connects to the first server the transport finds (the menu
// screen is left as it is).
// A start naming a level this game does not have is said in the room's message line. The
// room's LEAVE, or the screen's own button, leaves the room for the online menu.
// Main thread only.
#pragma once

#include "game/states/GS_Menu.h"

#include <cstdint>

class GS_OnlineClientWaitingStart : public GS_NewBaseMenu
{
public:
    static constexpr int SCREEN_FULL = 1151;

    int Create() override;
    void Update() override;

    // Reads the received messages; true when Update must stop (a start was taken, or the
    // server quit and this state was popped).
    bool HandleIncomingMessages();
    // The patch message from transport slot `device`: true when it counts as received.
    bool TakePatch(const std::uint8_t* data, std::uint32_t length, int device);

    bool m_startReceived = false;
    bool m_patchReceived = false;
    bool m_serverFullShown = false;
    // How many patches this screen took and handed to the save-folder writer
    // (MP_ReceiveOnlinePatch); a write that failed, leaving the file as it was, counts too.
    int m_patchesTaken = 0;
    // The level of a start this game could not play (-1: none came).
    int m_unknownLevel = -1;
};
