// GS_InterruptLoading (kind 54): rebuilds every texture and hardware buffer after the graphics
// context was lost, over several frames, then pops itself and uncovers the state below. Frames
// 1 to 10 wait for the context to settle; frame 11 and 12 prepare; from frame 13 one batch of
// five textures is reloaded per frame; the frame after the last batch rebuilds the buffers,
// clears the application's interrupted flag and pops. When asked to draw, it shows the splash
// picture with a progress bar of up to 17 segments over it; otherwise the screen stays black.
#pragma once

#include "game/app/IEventRecv.h"
#include "game/states/vqGameState.h"

class CSprite;

class GS_InterruptLoading : public vqGameState, public IEventRecv
{
public:
    // textureCount must be above 0 (the progress divides by it).
    GS_InterruptLoading(int textureCount, bool draw, bool keepSplash);

    bool isKindOf(int kind) const override;
    int Create() override;
    // The bar's texture always leaves the texture manager; the background's too unless the
    // splash screen below still shows it.
    void Release() override;
    void Update() override;
    void Render() override;
    void onEvent(const IEvent*, const EventManager*) override {}

    // Progress segments of the bar (0 to 17).
    int ProgressSegments() const;
    // Where the bar's end piece (frame 2) is drawn for n segments, the bar starting at x0.
    static int EndPieceX(int x0, int segments);

    static const int BAR_WIDTH = 372;
    static const int SEGMENT_STEP = 20;

    bool m_keepSplash = false;
    // "loading_bar_Interrupts.bsprite" and the background picture; null when missing.
    CSprite* m_barSprite = nullptr;
    CSprite* m_backgroundSprite = nullptr;
    bool m_finished = false;
    int m_batch = 0;
    int m_textureCount = 1;
    int m_phase = 0;
    int m_frames = 0;
    EngineString m_backgroundSpriteName;
    EngineString m_backgroundTextureName;
    bool m_draw = false;
};
