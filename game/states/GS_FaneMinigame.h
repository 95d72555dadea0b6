// GS_FaneMinigame (kinds 5 and 19): the hacking puzzle an interactive object starts. It is
// pushed over the in-game state with the object's id and the board file the object's record
// names; when it ends it queues the result (EvMinigame, bus event 50) for that object and pops.
//
// This version loads and shows the board (6 rows of 8 cells) and ends as a failure when the
// board cannot be played (missing or unreadable file, a name outside the data folder, no start
// cell 'D') or the player quits (key 9, or a tap on the exit button at the bottom left). The
// ball, the panels and the laser beams are not played yet, so it never reports a win.
// Main thread only.
#pragma once

#include "game/app/IEventRecv.h"
#include "game/states/vqGameState.h"

#include <string>

class CSprite;

class GS_FaneMinigame : public vqGameState, public IEventRecv
{
public:
    static const int ROWS = 6;
    static const int COLS = 8;

    struct SCell
    {
        char type = '0';
        char param = '0';
        char beam = 0;
    };

    // Attaches to touches (5, 6) and pad keys (1) on the global bus.
    explicit GS_FaneMinigame(int id);
    ~GS_FaneMinigame() override;

    // The interactive component's hook: pushes a minigame for the object with its board file.
    // False when there is no application stack to push on or the push was refused.
    static bool Start(int objectId, const char* mapFile);

    bool isKindOf(int kind) const override;
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;
    void onEvent(const IEvent* event, const EventManager* manager) override;

    // Reads m_mapFile into the board; false when the file cannot be read, its name would leave
    // the data folder, or the board has no start cell. Missing cells read as empty ('0').
    bool LoadMap();
    // Parses board text: per row, eight two-character cells each followed by one separator,
    // the rest of the line ignored. Cells past the end of the text are empty.
    void ParseMap(const char* text, std::size_t size);
    bool MapIsElement(int row, int col) const;
    // The screen rectangle of the exit button (frame 15 of the minigame sprite at its place).
    bool IsOnExitButton(int x, int y) const;

    int m_cursorRow = 0;
    int m_cursorCol = 0;
    std::string m_mapFile;
    bool m_bQuitRequested = false;
    CSprite* m_minigameSprite = nullptr;
    bool m_bSuccess = false;
    bool m_bFinished = false;
    SCell m_board[ROWS][COLS];
    int m_minigameId = -1;
};
