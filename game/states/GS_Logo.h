// GS_Logo (kind 1): the first state. It starts the sound manager and, in its third frame (or
// once its 10 ms countdown has passed), the application's late start-up, then changes to
// GS_Intro. It draws nothing: the logo itself is the first intro video.
#pragma once

#include "game/states/vqGameState.h"

class CSprite;

class GS_Logo : public vqGameState
{
public:
    bool isKindOf(int kind) const override;
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override {}
    void Resume() override {}

    int m_timer = 0;
    int m_phase = 0;
    // "orvatide.bsprite" while the state runs (never drawn), null when it did not load.
    CSprite* m_logoSprite = nullptr;
};
