// GS_FaneMinigame (kinds 5 and 19): the hacking puzzle an interactive object starts. A board of
// 6 rows by 8 columns: a ball leaves the start cell ('D') and travels in straight lines; the
// player turns L-shaped panels ('A') a quarter turn at a time so that the ball reaches the exit
// ('E'). Emitters ('C') send laser beams that panels deflect; the ball is lost in a cell a beam
// crosses (unless the cell holds a panel) and when it leaves the board. Blocks ('B') and
// everything a panel does not take from that side bounce the ball back.
//
// It is pushed over the in-game state with the object's id and the board file the object's
// record names; when it ends it queues the result (EvMinigame, bus event 50) for that object and
// pops. A board that cannot be played (missing or unreadable file, a name outside the data
// folder, no start cell) ends it at once as a failure.
//
// Input: a tap on a panel turns it clockwise; a drag right or up turns it clockwise, left or
// down counter-clockwise; a finger held a second without dragging turns nothing. Keys move a
// cursor over the non-empty cells (0 and 2 back, 1 and 3 on), turn the panel under it (4
// clockwise, 5 counter-clockwise) and quit (9). The exit and help buttons at the bottom left and
// the help panel's close button are sprite buttons the state owns; the help panel freezes the
// game until closed, and while it is open the close button takes the touches the exit button
// would otherwise get where the two overlap.
// Main thread only.
#pragma once

#include "game/app/IEventRecv.h"
#include "game/states/vqGameState.h"

#include <cstddef>
#include <string>

class CButtonSpr;
class CFont;
class CSprite;

class GS_FaneMinigame : public vqGameState, public IEventRecv
{
public:
    static constexpr int ROWS = 6;
    static constexpr int COLS = 8;
    static constexpr int CELL = 76;
    // How far ahead of its centre the ball meets things, in pixels.
    static constexpr int BALL_REACH = 20;
    static constexpr int RESULT_MS = 1000;
    static constexpr int HOLD_MS = 1000;

    struct SCell
    {
        char type = '0';
        char param = '0';
        char beam = 0;
    };

    enum E_BALL_STATE
    {
        BALL_NOT_PLACED = 0,
        BALL_PLACED = 1,
        BALL_MOVING = 2,
        BALL_IN_PANEL = 3,
        BALL_LOST = 5,
        BALL_WON = 6,
        BALL_RESULT = 7,
        BALL_OVER = 8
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

    // Reads m_mapFile into the board and computes the beams; false when the file cannot be
    // read, its name would leave the data folder, or the board has no start cell.
    bool LoadMap();
    // Parses board text: per row, eight two-character cells each followed by one separator,
    // the rest of the line ignored. Cells past the end of the text are empty.
    void ParseMap(const char* text, std::size_t size);

    // --- Board operations ---
    bool MapIsElement(int row, int col) const;
    bool MapElementIsRotateable(int row, int col) const;
    // The stored rotation, or the pending one while a drag is under way on that cell.
    char MapElementGetRotation(int row, int col) const;
    // dir 1 (clockwise): the previous character, '0' wrapping to '3'; -1 the next one.
    static char MapElementGetNextRotation(char rotation, int dir);
    // -1 for nothing to draw.
    int MapElemGetFrameIndex(char type, char rotation) const;
    bool IsInsideBoard(int x, int y) const;
    void MoveToNextControl();
    void MoveToPrevControl();
    // False when the board has no start cell (the ball stays unplaced).
    bool SpawnBall();
    void ResetLaserBeams();
    void ComputeLaserBeams();
    void MapElementCommitRotate();
    void UpdateBall(int ms);

    // The exit direction (ball encoding) of a panel entered moving `dir`; 0 when the panel
    // does not take the ball from that side.
    static int PanelExit(char rotation, int dir);
    // Screen geometry of the board for the current screen size.
    static int BoardTop();
    static int BoardLeft();
    static int CellCenterX(int col);
    static int CellCenterY(int row);

    int m_cursorRow = 0;
    int m_cursorCol = 0;
    std::string m_mapFile;
    bool m_bQuitRequested = false;
    CSprite* m_minigameSprite = nullptr;
    CSprite* m_interfaceSprite = nullptr;
    CFont* m_font = nullptr;
    // Made by Create, deleted by Release (and by the destructor for a state never released).
    CButtonSpr* m_exitButton = nullptr;
    CButtonSpr* m_helpButton = nullptr;
    CButtonSpr* m_closeHelpButton = nullptr;
    bool m_bSuccess = false;
    bool m_bFinished = false;
    int m_resultTimer = 0;
    SCell m_board[ROWS][COLS];
    int m_rotateDir = 0;
    int m_selCol = -1;
    int m_selRow = -1;
    int m_dragStartX = -1;
    int m_dragStartY = -1;
    bool m_bDragging = false;
    int m_holdTime = 0;
    int m_ballState = BALL_NOT_PLACED;
    int m_turn = 0;
    int m_ballX = 0;
    int m_ballY = 0;
    int m_targetX = -1;
    int m_targetY = -1;
    int m_ballRow = 0;
    int m_ballCol = 0;
    int m_ballDir = 0;
    int m_lockedRow = -1;
    int m_lockedCol = -1;
    bool m_bHelpShown = false;
    int m_minigameId = -1;
    // Button presses to act on at the next update, besides the buttons' own clicks, which the
    // update polls (keys and tests set these).
    bool m_exitPressed = false;
    bool m_helpPressed = false;
    bool m_closeHelpPressed = false;

private:
    void GoGoBeam(int row, int col, int dir);
    bool ReflectBall(int row, int col);
    // Ends the update's move toward cell (row, col) when the game is decided there.
    bool WinLose(int row, int col);
    void UpdateBallInPanel(int step);
    void UpdateResult(int ms);
    void MoveBallBy(int step);
    void PlaySound(const char* name) const;
    void MakeButtons();
    void DeleteButtons();
    // Help open: the close button above the exit and help buttons; closed: the other way.
    void SetHelpButtonPriorities(bool helpShown);
    void OnTouchPress(int x, int y, bool pressed, bool cancelled);
    void OnTouchMove(int x, int y);
    void OnKey(int key);
    void RenderMap() const;
    void RenderBeams() const;
    void RenderBall() const;
    void RenderHelp() const;
    bool m_attached = false;
};
