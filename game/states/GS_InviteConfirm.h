// GS_InviteConfirm: a small message box with an OK button over the state below it, which keeps
// running underneath (the scoreboard raises it after a friend request). The message is copied
// into its own 1024-byte buffer, cut to fit. Main thread only.
#pragma once

#include "game/states/vqGameState.h"

#include <string>

class CButtonSpr;

class GS_InviteConfirm : public vqGameState
{
public:
    static constexpr int MESSAGE_SIZE = 1024;

    explicit GS_InviteConfirm(const char* message);
    // What a scoreboard's friend button does: asks the online friend service to befriend the
    // player of that name (when there is a friend service) and shows the message over the top
    // state whatever became of the request.
    static void SendFriendRequest(const std::string& name, const std::string& message);
    ~GS_InviteConfirm() override;
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;
    void Pause() override {}
    void Resume() override {}

    CButtonSpr* m_okButton = nullptr;
    char m_message[MESSAGE_SIZE] = {};
};
