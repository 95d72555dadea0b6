// GS_Splash (kind 37): the title picture shown once after start-up over the main menu. The
// first release of a touch, or of a game-pad key 0 to 9 or 11, plays the confirm sound and the
// state pops itself in its next update, uncovering the main menu.
#pragma once

#include "game/app/IEventRecv.h"
#include "game/states/vqGameState.h"

class CFont;

class GS_Splash : public vqGameState, public IEventRecv
{
public:
    GS_Splash();

    bool isKindOf(int kind) const override;
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;
    void Resume() override;
    void onEvent(const IEvent* event, const EventManager* manager) override;

    // The blinking prompt is visible in the first half of every second.
    bool IsPromptVisible() const { return m_timer % 1000 < 500; }

    bool m_done = false;
    CFont* m_font = nullptr;
    CFont* m_bottomFont = nullptr;
    int m_timer = 0;
    int m_frame = 0;
    EngineString m_spriteName;
    EngineString m_textureName;

private:
    void LoadPicture();
};
