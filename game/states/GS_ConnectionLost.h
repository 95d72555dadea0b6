// GS_ConnectionLost: the message raised during a match when the connection to the other
// players is lost (reason 2, 3 or 6 from the connectivity check, 5 from the lobby). Drawn by
// itself over the match (reason other than 0), with one button that ends the match and reloads
// the menus. In an online match it leaves the room at once. A reason outside 0 to 6 shows only
// the title. Main thread only.
#pragma once

#include "game/states/vqGameState.h"

class CButtonSpr;

class GS_ConnectionLost : public vqGameState
{
public:
    explicit GS_ConnectionLost(int reason);
    ~GS_ConnectionLost() override;
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;

    int m_reason = 0;
    bool m_overlay = false;
    CButtonSpr* m_okButton = nullptr;
};
