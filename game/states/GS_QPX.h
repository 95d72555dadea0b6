// GS_QPX (kind 55): the in-game promotion screen's place in the stack. It shows nothing; while
// it is on top the game is silent and nothing else updates or draws. The application pops one
// found on top before an interrupt reload. Main thread only.
#pragma once

#include "game/states/vqGameState.h"

class GS_QPX : public vqGameState
{
public:
    bool isKindOf(int kind) const override;
    // Pauses every sound.
    int Create() override;
    void Update() override {}
    void Render() override {}
    void StartQPX(int) {}
};
