// GS_PlayerDead (kind 36): the screen over the level once the player's death animation has
// played (or a script ends the level as failed). It darkens the level over one second, then
// plays the mission-failed music and enables its two buttons: restart from the last checkpoint,
// or quit to the menus through a confirm box. Above the buttons one line says what killed the
// player (the string pack's text for the cause its health component recorded), fading in with
// the darkening; a screen over a living player (a script failed the level) has no such line.
//
// GS_Respawn (kind 24): the checkpoint restart's screen, pushed over the in-game state. It
// shows a progress bar while the level resets itself, then pops back to the in-game state.
//
// Both may leave the stack from their own Update (the dead screen pops itself before the
// restart, the respawn pops down to the in-game state): the level is then reached through
// CLevel::GetLevel(), never through a member. Main thread only.
#pragma once

#include "game/app/IEventRecv.h"
#include "game/states/ButtonKeyNav.h"
#include "game/states/vqGameState.h"
#include "game/sound/SoundId.h"

#include <cstdint>
#include <string>

class CLevel;
class CMenuButtons;
class CSprite;

class GS_PlayerDead : public vqGameState, public IEventRecv
{
public:
    static constexpr float FADE_MS = 1000.0f;

    GS_PlayerDead();
    ~GS_PlayerDead() override;

    bool isKindOf(int kind) const override;
    int Create() override;
    void Update() override;
    void Render() override;
    void Resume() override;
    void Release() override;
    void onEvent(const IEvent* event, const EventManager* manager) override;

    // The darkening's colour (r, g, b, a) now: from (0, 0, 0, 0) to (20, 20, 20, 200) as the
    // timer falls from 1000 to 0.
    void FadeColour(std::uint8_t out[4]) const;

    // The dead screen's line for a death cause (EDeathCause): the string pack's text of the
    // cause's name; empty for no cause, and when the pack has no such text.
    static std::string CauseLine(int cause);
    // The line of a death the level's script dealt: the level's objective text (empty: none).
    static std::string ScriptDeathLine(const CLevel& level);
    // Where the line's centre is drawn: over the restart button.
    static int CauseLineY();

    // Button 0 restarts from the checkpoint, button 1 asks to quit.
    CMenuButtons* m_buttons = nullptr;
    std::uint8_t m_fadeFrom[4] = {0, 0, 0, 0};
    std::uint8_t m_fadeTo[4] = {20, 20, 20, 200};
    float m_fadeTimer = FADE_MS;
    SoundId m_musicId = nullptr;
    int m_selected = -2;
    // What killed the player, as the screen shows it (read when the screen is created).
    std::string m_causeLine;

    // The navigation's touch flags, shared by every dead screen.
    static SButtonNavTouch s_touch;

private:
    bool m_attached = false;
};

class GS_Respawn : public vqGameState
{
public:
    GS_Respawn() = default;

    bool isKindOf(int kind) const override;
    int Create() override;
    void Update() override;
    void Render() override;
    void Release() override;

    // The progress bar's segment count for a frame of the respawn (0 before it began).
    static int BarSegments(int frame, int stepTotal);

    CLevel* m_pLevel = nullptr;
    int m_startPoint = -1;
    int m_stepTotal = 0;
    int m_frame = 0;
    bool m_done = false;
    CSprite* m_barSprite = nullptr;
    int m_startTime = 0;
    int m_endTime = 0;
};
