// GS_Intro (kind 42): reads the catalogues of the game-objects library in its first frame,
// then changes to the menu loading state with the splash screen to follow.
#pragma once

#include "game/states/vqGameState.h"

class GS_Intro : public vqGameState
{
public:
    bool isKindOf(int kind) const override;
    int Create() override { return 1; }
    void Update() override;
    void Render() override {}
};
