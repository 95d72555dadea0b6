// GS_InviteConfirm: a small message box with an OK button over the state below it, which keeps
// running underneath (the scoreboard raises it after a friend request). The message is copied
// into its own 1024-byte buffer, cut to fit. Main thread only.
#pragma once

#include "game/states/vqGameState.h"

class CButtonSpr;

class GS_InviteConfirm : public vqGameState
{
public:
    static constexpr int MESSAGE_SIZE = 1024;

    explicit GS_InviteConfirm(const char* message);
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
