// GS_OnlineFriendsList: the logged-in player's friends with their online state; the selected
// friend can be sent an invitation message. Filled once when the screen opens. Pushed by the
// online room screen. The invitation acts only on a row of the table (0 <= row < count). Main
// thread only.
#pragma once

#include "game/states/GS_Menu.h"

#include <string>

class CMenuTable;
class IMenuObject;
class OVQorvexUserFriend;

class GS_OnlineFriendsList : public GS_NewBaseMenu
{
public:
    static constexpr int TABLE = 31190;
    static constexpr int INVITE_BUTTON = 31191;
    static constexpr int MESSAGE_BYTES = 256;

    GS_OnlineFriendsList();
    int Create() override;
    void Update() override;

    // Fills the screen's table from the live client's friend list (once, when the screen
    // opens); nothing without the table or the list.
    void UpdateFriendsList();
    // Rows from the friend list: the name before its last "|", the state's text (318 online,
    // 321 in a game, 317 otherwise).
    static void FillTable(CMenuTable& table, const OVQorvexUserFriend& friends);
    // The invitation text for a user name, formatted within its 256 bytes.
    static std::string InvitationText(const std::string& userName);
    // Sends the invitation to the friend of a row and keeps that friend as the online manager's
    // invited friend; false (nothing sent, nothing kept) for a row outside the list or without a
    // user number.
    bool InviteFriend(int row);

    CMenuTable* m_table = nullptr;
    IMenuObject* m_inviteButton = nullptr;
};
