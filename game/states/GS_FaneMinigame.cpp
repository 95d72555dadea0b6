/*
 * Runs a board puzzle as an application state: the player turns corner panels so that a ball
 * moving by itself reaches the goal cell without leaving the board or entering a beam. Start
 * pushes the state, Create reads the board text into a grid of type, parameter and beam mark, and
 * Update then advances the ball's state machine frame by frame. Touches and keys arrive through
 * the event bus and change the same grid, after which the beams are traced again. The outcome is
 * raised as an event just before Update pops, and so deletes, the state.
 */
#include "game/states/GS_FaneMinigame.h"

#include "engine/core/IDevice.h"
#include "engine/core/os.h"
#include "engine/io/ArchiveNames.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/AppLanguage.h"
#include "game/app/Application.h"
#include "game/app/EvGamePad.h"
#include "game/app/GlobalEventManager.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/TouchEvents.h"
#include "game/menus/Font.h"
#include "game/menus/Sprite.h"
#include "game/menus/SpriteManager.h"
#include "game/objects/ObjectEvents.h"
#include "game/sound/AuvoSoundManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const char* const MinigameSpriteName = "minigame.bsprite";
// The constructor and the destructor both walk this list, so each type attached is also withdrawn.
const unsigned int MinigameBusTypes[] = {EvTouchScreenPress::TYPE, EvTouchScreenMove::TYPE,
                                         EvGamePad::TYPE};

// Ball directions: 1 right, -1 left, 2 up (screen y decreasing), -2 down.
int MinigameDx(int dir)
{
    // Opposite directions are negatives of each other, which lets a bounce simply negate the
    // direction. Direction 0, PanelExit's answer for a closed side, gives no movement.
    return dir == 1 ? 1 : dir == -1 ? -1 : 0;
}

int MinigameDy(int dir)
{
    return dir == -2 ? 1 : dir == 2 ? -1 : 0;
}

// A quarter turn clockwise on the screen: right, down, left, up.
int MinigameClockwise(int dir)
{
    switch (dir) {
    case 1:
        return -2;
    case -2:
        return -1;
    case -1:
        return 2;
    default:
        return 1;
    }
}

// The direction of a beam or start cell's parameter: '0' right, '1' up, '2' left, '3' down.
int MinigameParamDir(char param)
{
    static const int Dirs[] = {1, 2, -1, -2};
    // The mask keeps the index within the table for any character read from the file; '4', for
    // example, acts as '0'.
    return Dirs[(param - '0') & 3];
}

// The beam mark a panel leaves when it turns a beam, by rotation '0' to '3'.
char MinigamePanelMark(char rotation)
{
    static const char Marks[] = {5, 4, 7, 6};
    return Marks[(rotation - '0') & 3];
}

// The cell index of a coordinate; -1 left of or above the board.
int MinigameCellOf(int coordinate, int origin)
{
    // Integer division rounds toward zero, so without the test a point 5 pixels left of the board
    // would count as cell 0 instead of off the board.
    return coordinate < origin ? -1 : (coordinate - origin) / GS_FaneMinigame::CELL;
}

// The line breaks are already in place, so RenderHelp copies this text as it is instead of
// wrapping it.
const char SpanishHelp[] =
    "Arrastra hacia la izquierda o hacia la derecha\n\npara girar los paneles de repulsi\xC3\xB3n.\n\n"
    "Usa los paneles para guiar la bola de impulsos hacia la unidad central.\n\n"
    "No dejes que la bola de impulsos se salga de la mesa.\n\nEvita los l\xC3\xA1seres.";

} // namespace

GS_FaneMinigame::GS_FaneMinigame(int id) : m_minigameId(id)
{
    if (CSpriteManager* sprites = CSpriteManager::Singleton) {
        m_interfaceSprite = sprites->GetSprite("interface.bsprite");
        m_font = sprites->GetFont("menu_font_sm.bsprite");
    }
    if (GlobalEventManager::Singleton) {
        for (unsigned int type : MinigameBusTypes)
            GlobalEventManager::Singleton->attach(type, this);
        // Remembered so that the destructor withdraws only what was attached; the bus may not
        // exist yet at construction.
        m_attached = true;
    }
}

GS_FaneMinigame::~GS_FaneMinigame()
{
    DeleteButtons();
    if (m_attached && GlobalEventManager::Singleton) {
        for (unsigned int type : MinigameBusTypes)
            GlobalEventManager::Singleton->withdraw(type, this);
        // The bus keeps only the pointer: the detachment takes effect before this goes.
        GlobalEventManager::Singleton->ClearRemovals();
    }
}

// The state is allocated here and deleted by the PopState in Update, so callers keep no pointer to
// it. A null map name becomes an empty one.
bool GS_FaneMinigame::Start(int objectId, const char* mapFile)
{
    if (!Application::HasInstance())
        return false;
    GS_FaneMinigame* minigame = new GS_FaneMinigame(objectId);
    minigame->m_mapFile = mapFile ? mapFile : "";
    return Application::GetInstance()->PushState(minigame);
}

bool GS_FaneMinigame::isKindOf(int kind) const
{
    return kind == 5 || kind == 19;
}

int GS_FaneMinigame::Create()
{
    if (CSpriteManager* sprites = CSpriteManager::Singleton) {
        if (sprites->LoadSprite(MinigameSpriteName, "minigame.tga", false) >= 0)
            m_minigameSprite = sprites->GetSprite(MinigameSpriteName);
    }
    // The buttons take the sprite pointers when built, so the sprite has to be fetched before
    // this.
    MakeButtons();
    if (!LoadMap()) {
        // A board that cannot be played ends the game at once as a failure.
        m_bSuccess = false;
        // Create still returns 1: the first Update sees the flag, raises the failure event and
        // pops the state, so a failed load leaves by the same path as a played game.
        m_bFinished = true;
    }
    m_cursorRow = 0;
    m_cursorCol = 0;
    // The key cursor starts on the first occupied cell in reading order. On an empty board it
    // stays at row 0, column 0.
    if (!MapIsElement(0, 0))
        MoveToNextControl();
    // Paired with ResumeAllNonMusic in Update, which runs just before the state is popped.
    if (AuvoSoundManager::Singleton)
        AuvoSoundManager::Singleton->PauseAllNonMusic();
    return 1;
}

void GS_FaneMinigame::Release()
{
    // The buttons hold the sprite that is unloaded below, so they go first. DeleteButtons nulls
    // the pointers, which lets the destructor call it again.
    DeleteButtons();
    m_minigameSprite = nullptr;
    if (CSpriteManager::Singleton)
        CSpriteManager::Singleton->UnloadSprite(MinigameSpriteName);
}

// --- The board file ---

bool GS_FaneMinigame::LoadMap()
{
    // Clearing first means that a failed load leaves default cells and no remains of an earlier
    // board.
    for (SCell(&row)[COLS] : m_board)
        for (SCell& cell : row)
            cell = SCell();
    Application* app = Application::GetInstance();
    vantry::io::IFileSystem* fs = app->m_device ? app->m_device->getFileSystem() : nullptr;
    vantry::io::IReadFile* file = nullptr;
    if (fs && vantry::io::archive::isConfinedRelativePath(m_mapFile.c_str()))
        file = fs->createAndOpenFile(m_mapFile.c_str());
    if (!file) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Load failed : %.200s ", m_mapFile.c_str());
        return false;
    }
    const long size = file->getSize();
    // A board is 6 short lines: anything far larger is not a board.
    std::vector<char> text(size > 0 && size <= 65536 ? std::size_t(size) : 0u);
    // A size outside the accepted range leaves the buffer empty, so it fails here together with a
    // short read.
    const bool read = !text.empty() && file->read(text.data(), unsigned(text.size())) == size;
    file->drop();
    if (!read) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Load failed : %.200s ", m_mapFile.c_str());
        return false;
    }
    ParseMap(text.data(), text.size());
    // The marks must exist before the first frame, since they decide both what is drawn and where
    // the ball is lost.
    ComputeLaserBeams();
    for (int row = 0; row < ROWS; ++row)
        for (int col = 0; col < COLS; ++col)
            if (m_board[row][col].type == 'D')
                return true;
    vantry::os::Printer::logf(vantry::ELL_WARNING, "The board %.200s has no start cell", m_mapFile.c_str());
    return false;
}

// Each cell is two characters, type then parameter, followed by one skipped character: "A1 00 "
// gives a panel with rotation '1', then an empty cell. The skip also follows the last pair of a
// row, so the newline must come after that character; the '\r' of a CRLF line can fill the place.
void GS_FaneMinigame::ParseMap(const char* text, std::size_t size)
{
    std::size_t at = 0;
    // Past the end of the text this yields '0', the empty type, so a short file leaves its
    // remaining cells empty.
    const auto next = [&]() { return at < size ? text[at++] : '0'; };
    for (int row = 0; row < ROWS; ++row) {
        for (int col = 0; col < COLS; ++col) {
            SCell& cell = m_board[row][col];
            cell.type = next();
            cell.param = next();
            cell.beam = 0;
            if (at < size)
                ++at; // the separator
        }
        // Extra characters on a row are dropped up to and including the newline, so the next row
        // starts at its first pair.
        while (at < size && text[at++] != '\n') {
        }
    }
}

// --- Board queries ---

bool GS_FaneMinigame::MapIsElement(int row, int col) const
{
    return row >= 0 && row < ROWS && col >= 0 && col < COLS && m_board[row][col].type != '0';
}

// Only 'A' cells turn, and not the one the ball is crossing: its exit was chosen on entry and must
// still hold when the ball reaches the centre.
bool GS_FaneMinigame::MapElementIsRotateable(int row, int col) const
{
    return row >= 0 && row < ROWS && col >= 0 && col < COLS && m_board[row][col].type == 'A' &&
           !(row == m_lockedRow && col == m_lockedCol);
}

// Direction 1 is a clockwise quarter turn and steps the digit down: '0', open at the bottom and
// right, becomes '3', open at the bottom and left. Direction -1 steps it up, '3' wrapping to '0',
// and 0 keeps the rotation.
char GS_FaneMinigame::MapElementGetNextRotation(char rotation, int dir)
{
    const int r = (rotation - '0') & 3;
    if (dir == 1)
        return char('0' + (r + 3) % 4);
    if (dir == -1)
        return char('0' + (r + 1) % 4);
    return char('0' + r);
}

// While a panel is dragged this returns the rotation it would get on release, for drawing only.
// The stored parameter, and with it the beams and the ball's path, changes in
// MapElementCommitRotate.
char GS_FaneMinigame::MapElementGetRotation(int row, int col) const
{
    const char stored = m_board[row][col].param;
    if (m_bDragging && row == m_selRow && col == m_selCol && m_rotateDir != 0)
        return MapElementGetNextRotation(stored, m_rotateDir);
    return stored;
}

// Panels use every second frame, so rotations '0' to '3' give 2, 4, 6 and 8. The goal changes to
// its second set of frames once a win is being displayed, and -1 tells RenderMap to draw nothing.
int GS_FaneMinigame::MapElemGetFrameIndex(char type, char rotation) const
{
    const int r = (rotation - '0') & 3;
    switch (type) {
    case 'A':
        return (r + 1) * 2;
    case 'B':
    case 'D':
        return 14;
    case 'C':
        return 19 + r;
    case 'E':
        return (m_ballState == BALL_RESULT && m_bSuccess ? 31 : 10) + r;
    default:
        return -1;
    }
}

int GS_FaneMinigame::BoardTop()
{
    // Centres a height of 459 pixels: a screen 640 high gives 181 >> 1, so 90.
    return (g_ScreenH - 459) >> 1;
}

int GS_FaneMinigame::BoardLeft()
{
    // Makes the right margin equal to the top one: on a 960 by 640 screen the left edge is 960 -
    // 613 - 90 = 257, which leaves 90 pixels on the right.
    return g_ScreenW - 613 - BoardTop();
}

int GS_FaneMinigame::CellCenterX(int col)
{
    // This is BoardLeft() + 38 written out, since 613 - 38 = 575. Both must change together, or
    // the drawn cells part from those that touches and the ball are tested against.
    return g_ScreenW - 575 - BoardTop() + CELL * col;
}

int GS_FaneMinigame::CellCenterY(int row)
{
    return BoardTop() + 38 + CELL * row;
}

bool GS_FaneMinigame::IsInsideBoard(int x, int y) const
{
    const int top = BoardTop();
    const int left = BoardLeft();
    // The top edge itself is outside while the left edge is inside. Either way the offsets that
    // OnTouchPress divides into a row and column are never negative.
    return left <= x && x <= left + 612 && top < y && y <= top + 458;
}

void GS_FaneMinigame::MoveToNextControl()
{
    // Rows and columns are flattened into one index, so the search runs on into the next row. It
    // doesn't wrap: after the last occupied cell the cursor stays where it is.
    for (int i = m_cursorRow * COLS + m_cursorCol + 1; i < ROWS * COLS; ++i)
        if (MapIsElement(i / COLS, i % COLS)) {
            m_cursorRow = i / COLS;
            m_cursorCol = i % COLS;
            return;
        }
}

void GS_FaneMinigame::MoveToPrevControl()
{
    for (int i = m_cursorRow * COLS + m_cursorCol - 1; i >= 0; --i)
        if (MapIsElement(i / COLS, i % COLS)) {
            m_cursorRow = i / COLS;
            m_cursorCol = i % COLS;
            return;
        }
}

// --- Beams ---

int GS_FaneMinigame::PanelExit(char rotation, int dir)
{
    switch ((rotation - '0') & 3) {
    case 0: // bottom and right
        return dir == 2 ? 1 : dir == -1 ? -2 : 0;
    case 1: // top and right
        return dir == -2 ? 1 : dir == -1 ? 2 : 0;
    case 2: // top and left
        return dir == -2 ? -1 : dir == 1 ? 2 : 0;
    default: // bottom and left
        return dir == 2 ? -1 : dir == 1 ? -2 : 0;
    }
}

void GS_FaneMinigame::ResetLaserBeams()
{
    for (SCell(&row)[COLS] : m_board)
        for (SCell& cell : row)
            cell.beam = 0;
}

void GS_FaneMinigame::ComputeLaserBeams()
{
    // One turned panel can redirect a beam across the whole board, so the marks are rebuilt from
    // nothing instead of patched.
    ResetLaserBeams();
    for (int row = 0; row < ROWS; ++row)
        for (int col = 0; col < COLS; ++col)
            if (m_board[row][col].type == 'C')
                GoGoBeam(row, col, MinigameParamDir(m_board[row][col].param));
}

// Follows one beam from the cell next to its emitter, marking as it goes. It ends at the board's
// edge, at a panel's closed side or at any other occupied cell, and leaves that last cell
// unmarked.
void GS_FaneMinigame::GoGoBeam(int row, int col, int dir)
{
    // Panels can close a beam into a loop: a beam passes each cell at most once per direction,
    // so no walk is longer than this.
    for (int steps = 0; steps < ROWS * COLS * 4; ++steps) {
        row += MinigameDy(dir);
        col += MinigameDx(dir);
        if (row < 0 || row >= ROWS || col < 0 || col >= COLS)
            return;
        SCell& cell = m_board[row][col];
        if (cell.type == '0') {
            const bool horizontal = dir == 1 || dir == -1;
            const bool crossed = horizontal ? (cell.beam == 2 || cell.beam == 3) : (cell.beam == 1 || cell.beam == 3);
            // 1 is a horizontal beam, 2 a vertical one and 3 a crossing. A horizontal beam
            // entering a cell marked 2 makes it 3, while one entering a cell already marked 1
            // leaves it 1.
            cell.beam = crossed ? 3 : horizontal ? 1 : 2;
        } else if (cell.type == 'A') {
            const int exit = PanelExit(cell.param, dir);
            if (exit == 0)
                return;
            cell.beam = MinigamePanelMark(cell.param);
            dir = exit;
        } else {
            return;
        }
    }
}

// The caller sets the selected cell and m_rotateDir first. The panel is tested again here because
// the ball may have entered it since the drag began; then nothing turns, but the direction is
// still cleared.
void GS_FaneMinigame::MapElementCommitRotate()
{
    if (m_rotateDir != 0 && MapElementIsRotateable(m_selRow, m_selCol)) {
        SCell& cell = m_board[m_selRow][m_selCol];
        cell.param = MapElementGetNextRotation(cell.param, m_rotateDir);
        PlaySound("sfx_hacking_switch_move.wav");
        ComputeLaserBeams();
    }
    m_rotateDir = 0;
}

// --- The ball ---

bool GS_FaneMinigame::SpawnBall()
{
    for (int row = 0; row < ROWS; ++row)
        for (int col = 0; col < COLS; ++col)
            if (m_board[row][col].type == 'D') {
                m_ballRow = row;
                m_ballCol = col;
                m_ballX = CellCenterX(col);
                m_ballY = CellCenterY(row);
                m_ballDir = MinigameParamDir(m_board[row][col].param);
                return true;
            }
    return false;
}

// Starts a crossing if the ball can enter the panel by an open side, and locks the panel until the
// ball reaches its centre. The cell must be on the board. The ball's direction stays unchanged for
// now, because UpdateBallInPanel needs the entry direction.
bool GS_FaneMinigame::ReflectBall(int row, int col)
{
    const int exit = PanelExit(m_board[row][col].param, m_ballDir);
    if (exit == 0)
        return false;
    // 1 is a clockwise turn and 2 the other way. Moving up into rotation '0' leaves to the right,
    // which is clockwise from up, so it gives 1.
    m_turn = exit == MinigameClockwise(m_ballDir) ? 1 : 2;
    m_lockedRow = row;
    m_lockedCol = col;
    m_ballState = BALL_IN_PANEL;
    return true;
}

// Tests the cell the ball is about to enter and returns true if that ends the run. The bounds come
// first because the grid is indexed next, and UpdateBall relies on false meaning that the cell is
// on the board.
bool GS_FaneMinigame::WinLose(int row, int col)
{
    if (row < 0 || row >= ROWS || col < 0 || col >= COLS) {
        m_ballState = BALL_LOST;
        return true;
    }
    const SCell& cell = m_board[row][col];
    if (cell.type == 'E') {
        m_ballState = BALL_WON;
        m_targetX = CellCenterX(col);
        m_targetY = CellCenterY(row);
        return true;
    }
    // A beam turned by a panel leaves a mark there too, but the ball may still enter panels.
    if (cell.beam != 0 && cell.type != 'A') {
        m_ballState = BALL_LOST;
        return true;
    }
    return false;
}

void GS_FaneMinigame::MoveBallBy(int step)
{
    m_ballX += MinigameDx(m_ballDir) * step;
    m_ballY += MinigameDy(m_ballDir) * step;
}

void GS_FaneMinigame::UpdateBall(int ms)
{
    // 150 pixels a second, cut to whole pixels: a 33 ms frame gives 4. The limit of one cell keeps
    // a long frame from carrying the ball past cells untested.
    const int step = std::min(std::max(int(float(ms) / 1000.0f * 150.0f), 0), CELL);
    switch (m_ballState) {
    case BALL_MOVING:
        break;
    case BALL_IN_PANEL:
        UpdateBallInPanel(step);
        return;
    case BALL_LOST:
    // Passed through once: the sound, the timer and the result flag are set here, and BALL_RESULT
    // then runs the display.
    case BALL_WON:
        m_bSuccess = m_ballState == BALL_WON;
        m_resultTimer = RESULT_MS;
        PlaySound(m_bSuccess ? "sfx_hacking_success.wav" : "sfx_hacking_failed.wav");
        m_ballState = BALL_RESULT;
        if (m_bSuccess)
            UpdateResult(ms);
        return;
    case BALL_RESULT:
        UpdateResult(ms);
        return;
    case BALL_OVER:
        m_bFinished = true;
        return;
    default:
        return;
    }
    const int top = BoardTop();
    const int left = BoardLeft();
    m_ballRow = MinigameCellOf(m_ballY, top);
    m_ballCol = MinigameCellOf(m_ballX, left);
    // Looks ahead from the ball's centre by its reach plus this step, 24 pixels for a step of 4,
    // so an obstacle is met before the ball's edge overlaps it.
    const int reach = step + BALL_REACH;
    const int nextRow = MinigameCellOf(m_ballY + MinigameDy(m_ballDir) * reach, top);
    const int nextCol = MinigameCellOf(m_ballX + MinigameDx(m_ballDir) * reach, left);
    if (nextRow == m_ballRow && nextCol == m_ballCol) {
        MoveBallBy(step);
        return;
    }
    if (WinLose(nextRow, nextCol))
        return;
    const SCell& next = m_board[nextRow][nextCol];
    if (next.type == '0') {
        // The look-ahead is in the next cell but the centre may not be, so the ball's own cell is
        // worked out again from its position on each update.
        MoveBallBy(step);
        return;
    }
    // A panel met from a closed side falls through to the bounce below, as do the other occupied
    // cells.
    if (next.type == 'A' && ReflectBall(nextRow, nextCol)) {
        MoveBallBy(step);
        return;
    }
    // A bounce: back the way it came, 20 pixels inside its own cell's edge that faces the
    // obstacle.
    const int dir = m_ballDir;
    if (dir == 1)
        m_ballX = left + CELL * (m_ballCol + 1) - BALL_REACH;
    else if (dir == -1)
        m_ballX = left + CELL * m_ballCol + BALL_REACH;
    else if (dir == -2)
        m_ballY = top + CELL * (m_ballRow + 1) - BALL_REACH;
    else
        m_ballY = top + CELL * m_ballRow + BALL_REACH;
    m_ballDir = -dir;
    PlaySound("sfx_hacking_bounce.wav");
    // After leaving a panel the ball can bounce before it is out of that cell. It then has to be
    // turned by the same panel again on its way back, if the side it faces is still open.
    if (m_ballRow >= 0 && m_ballRow < ROWS && m_ballCol >= 0 && m_ballCol < COLS &&
        m_board[m_ballRow][m_ballCol].type == 'A')
        ReflectBall(m_ballRow, m_ballCol);
}

void GS_FaneMinigame::UpdateBallInPanel(int step)
{
    const int centerX = CellCenterX(m_lockedCol);
    const int centerY = CellCenterY(m_lockedRow);
    const int dx = MinigameDx(m_ballDir);
    const int dy = MinigameDy(m_ballDir);
    // Distance left along the direction of travel, positive while the centre lies ahead: moving
    // left from x 130 towards 100 gives (100 - 130) * -1 = 30.
    const int distance = dx != 0 ? (centerX - m_ballX) * dx : (centerY - m_ballY) * dy;
    if (step < distance) {
        MoveBallBy(step);
        return;
    }
    // Snapping to the centre drops the rest of the step but keeps the ball on the cells' centre
    // lines after the turn.
    m_ballX = centerX;
    m_ballY = centerY;
    const int exit = PanelExit(m_board[m_lockedRow][m_lockedCol].param, m_ballDir);
    m_ballDir = exit != 0 ? exit : -m_ballDir;
    // Unlocks the panel, so the player may turn it again while the ball is on its way out.
    m_lockedRow = -1;
    m_lockedCol = -1;
    m_ballState = BALL_MOVING;
    PlaySound("sfx_hacking_bounce.wav");
}

void GS_FaneMinigame::UpdateResult(int ms)
{
    // The timer is tested before it is reduced, so BALL_OVER comes on the update after it runs
    // out; UpdateBall then sets m_bFinished, and the state leaves on the update after that.
    if (m_resultTimer < 1) {
        m_ballState = BALL_OVER;
        return;
    }
    m_resultTimer -= ms;
    const int step = std::min(std::max(int(float(ms) / 1000.0f * 150.0f), 0), CELL);
    // Slides a won ball onto the goal's centre without passing it: from 95 with a step of 4 and a
    // target of 98 it stops at 98. A target of -1 leaves that axis alone.
    if (m_targetX != -1)
        m_ballX = m_ballX < m_targetX ? std::min(m_ballX + step, m_targetX) : std::max(m_ballX - step, m_targetX);
    if (m_targetY != -1)
        m_ballY = m_ballY < m_targetY ? std::min(m_ballY + step, m_targetY) : std::max(m_ballY - step, m_targetY);
}

void GS_FaneMinigame::PlaySound(const char* name) const
{
    if (AuvoSoundManager::Singleton)
        AuvoSoundManager::Singleton->Play(name, false, 0, 0, false);
}

// --- Frame ---

void GS_FaneMinigame::Update()
{
    Application* app = Application::GetInstance();
    const int ms = app->m_frameStep;
    for (CButtonSpr* button : {m_exitButton, m_helpButton, m_closeHelpButton})
        if (button)
            button->Update();
    const bool exitPressed = m_exitPressed || (m_exitButton && m_exitButton->Pressed());
    const bool helpPressed = m_helpPressed || (m_helpButton && m_helpButton->Pressed());
    const bool closeHelpPressed = m_closeHelpPressed || (m_closeHelpButton && m_closeHelpButton->Pressed());
    // Presses last for one update, so one that isn't acted on now is dropped.
    m_exitPressed = m_helpPressed = m_closeHelpPressed = false;
    if (m_bHelpShown) {
        if (closeHelpPressed) {
            m_bHelpShown = false;
            SetHelpButtonPriorities(false);
        }
        // Returning here stops the ball and the hold timer while the help is open.
        return;
    }
    // If help is pressed in the same update, it wins: the exit press is lost, but a quit asked for
    // by key stays set and takes effect after the help closes.
    if (!m_bFinished && !helpPressed && (exitPressed || m_bQuitRequested)) {
        // Quitting skips the result display: the game ends here, as a failure, and the state
        // leaves in this same update rather than the next. Waiting a frame would only move the
        // abandoned ball once more (which could still play a bounce or result sound) and show
        // the board one frame longer after the player asked to leave.
        m_bSuccess = false;
        m_bFinished = true;
    }
    if (m_bFinished) {
        // The event and the sounds come before PopState because the event reads this object's
        // members.
        if (GlobalEventManager::Singleton)
            GlobalEventManager::Singleton->raiseSync(EvMinigame(m_bSuccess, m_minigameId));
        if (AuvoSoundManager::Singleton)
            AuvoSoundManager::Singleton->ResumeAllNonMusic();
        app->PopState(); // deletes this state: nothing after it
        return;
    }
    if (helpPressed) {
        m_bHelpShown = true;
        SetHelpButtonPriorities(true);
    }
    if (m_bDragging && m_holdTime < HOLD_MS)
        m_holdTime += ms;
    // Placing the ball and setting it moving take one update each, so the first step comes on the
    // third.
    if (m_ballState == BALL_NOT_PLACED) {
        if (SpawnBall())
            m_ballState = BALL_PLACED;
    } else if (m_ballState == BALL_PLACED) {
        m_ballState = BALL_MOVING;
    } else {
        UpdateBall(ms);
    }
}

// --- Input ---

void GS_FaneMinigame::MakeButtons()
{
    DeleteButtons();
    // Sound kinds: 1 the confirm sound, 3 the back sound, on a click.
    m_exitButton = new CButtonSpr(10, g_ScreenH - 65, m_minigameSprite, 15, 16, -1, 1, 0, 0, 0);
    m_helpButton = new CButtonSpr(10, g_ScreenH - 130, m_minigameSprite, 17, 18, -1, 1, 0, 0, 0);
    m_closeHelpButton = new CButtonSpr(0, g_ScreenH - 78, m_interfaceSprite, 88, 89, -1, 3, 0, 0, 0);
    SetHelpButtonPriorities(false);
}

void GS_FaneMinigame::DeleteButtons()
{
    delete m_exitButton;
    delete m_helpButton;
    delete m_closeHelpButton;
    m_exitButton = m_helpButton = m_closeHelpButton = nullptr;
}

// The close and exit buttons sit in the same corner of the screen, so the high priority goes to
// the buttons that belong to the current view.
void GS_FaneMinigame::SetHelpButtonPriorities(bool helpShown)
{
    if (m_exitButton)
        m_exitButton->m_priority = helpShown ? ETP_NORMAL : ETP_HIGH;
    if (m_helpButton)
        m_helpButton->m_priority = helpShown ? ETP_NORMAL : ETP_HIGH;
    if (m_closeHelpButton)
        m_closeHelpButton->m_priority = helpShown ? ETP_HIGH : ETP_NORMAL;
}

void GS_FaneMinigame::onEvent(const IEvent* event, const EventManager* manager)
{
    (void)manager;
    if (event->m_type == EvGamePad::TYPE) {
        const EvGamePad* pad = static_cast<const EvGamePad*>(event);
        // Keys act on release, and do nothing while the help is open.
        if (!pad->m_pressed && !m_bHelpShown)
            OnKey(pad->m_key);
    } else if (event->m_type == EvTouchScreenPress::TYPE) {
        const EvTouchScreenPress* touch = static_cast<const EvTouchScreenPress*>(event);
        OnTouchPress(touch->m_x, touch->m_y, touch->m_pressed, touch->m_cancelled);
    } else if (event->m_type == EvTouchScreenMove::TYPE) {
        const EvTouchScreenMove* move = static_cast<const EvTouchScreenMove*>(event);
        if (!m_bHelpShown)
            OnTouchMove(move->m_x, move->m_y);
    }
}

void GS_FaneMinigame::OnTouchPress(int x, int y, bool pressed, bool cancelled)
{
    if (m_bHelpShown)
        return; // only the close button listens while the help is open
    if (pressed) {
        if (!IsInsideBoard(x, y))
            return;
        const int row = (y - BoardTop()) / CELL;
        const int col = (x - BoardLeft()) / CELL;
        if (row < ROWS && col < COLS && MapElementIsRotateable(row, col)) {
            m_selRow = row;
            m_selCol = col;
            m_dragStartX = x;
            m_dragStartY = y;
            m_holdTime = 0;
            m_rotateDir = 0;
            m_bDragging = true;
        }
        return;
    }
    if (m_bDragging) {
        // A cancelled touch ends the drag without turning anything.
        if (cancelled)
            m_rotateDir = 0;
        else if (m_holdTime < HOLD_MS)
            m_rotateDir = 1; // a tap turns the panel clockwise
        MapElementCommitRotate();
        m_selRow = m_selCol = -1;
        m_bDragging = false;
    }
    // Touches outside a drag belong to the buttons, which take them themselves.
}

void GS_FaneMinigame::OnTouchMove(int x, int y)
{
    if (!m_bDragging || !IsInsideBoard(x, y))
        return;
    const int dx = x - m_dragStartX;
    const int dy = y - m_dragStartY;
    // Right or up is clockwise, left or down the other way, each from 11 pixels. The first test
    // wins on a diagonal: 12 right and 15 down still turns clockwise.
    if (dx >= 11 || dy <= -11) {
        m_rotateDir = 1;
        m_holdTime = 99999;
    } else if (dx <= -11 || dy >= 11) {
        m_rotateDir = -1;
        m_holdTime = 99999;
    } else {
        // Moving back near the start takes the turn back; the raised hold time stays, so the
        // release isn't read as a tap.
        m_rotateDir = 0;
    }
}

void GS_FaneMinigame::OnKey(int key)
{
    switch (key) {
    case 0:
    case 2:
        MoveToPrevControl();
        break;
    case 1:
    case 3:
        MoveToNextControl();
        break;
    case 4:
    case 5:
        if (m_bDragging)
            break; // the finger's panel keeps its own turn
        // Keys borrow the drag's selection fields for one immediate turn, then clear them again.
        m_selRow = m_cursorRow;
        m_selCol = m_cursorCol;
        m_rotateDir = key == 4 ? 1 : -1;
        MapElementCommitRotate();
        m_selRow = m_selCol = -1;
        break;
    case 9:
        // Only a request: Update does the leaving, since popping deletes this object.
        m_bQuitRequested = true;
        break;
    default:
        break;
    }
}

// --- Drawing ---

void GS_FaneMinigame::RenderMap() const
{
    // The board picture is placed by its top left corner, the elements by their cell centres.
    m_minigameSprite->PaintFrame(0, BoardLeft(), BoardTop(), 0, 0, 0, 255);
    for (int row = 0; row < ROWS; ++row)
        for (int col = 0; col < COLS; ++col) {
            const int frame = MapElemGetFrameIndex(m_board[row][col].type, MapElementGetRotation(row, col));
            if (frame >= 0)
                m_minigameSprite->PaintFrame(frame, CellCenterX(col), CellCenterY(row), 0, 0, 0, 255);
        }
}

void GS_FaneMinigame::RenderBeams() const
{
    // Indexed by beam mark: 1 to 3 are the straight and crossing beams. The panel marks 4 to 7
    // work out to frame 25 plus the rotation, so rotation '0' has mark 5 and frame 25.
    static const int BeamFrames[] = {-1, 23, 24, 29, 26, 25, 28, 27};
    for (int row = 0; row < ROWS; ++row)
        for (int col = 0; col < COLS; ++col) {
            const int mark = m_board[row][col].beam;
            if (mark > 0 && mark < 8)
                m_minigameSprite->PaintFrame(BeamFrames[mark], CellCenterX(col), CellCenterY(row), 0, 0, 0, 255);
        }
}

void GS_FaneMinigame::RenderBall() const
{
    if (m_ballState == BALL_NOT_PLACED)
        return;
    const bool broken = m_ballState == BALL_RESULT && !m_bSuccess;
    m_minigameSprite->PaintFrame(broken ? 30 : 1, m_ballX, m_ballY, 0, 0, 0, 255);
}

void GS_FaneMinigame::RenderHelp() const
{
    CSprite::DrawRectangle(vantry::video::SColor(0, 0, 0, 200), vantry::core::rect<int>(0, 0, g_ScreenW, g_ScreenH));
    if (m_interfaceSprite)
        m_interfaceSprite->PaintFrame(107, (g_ScreenW - 719) / 2, (g_ScreenH - 442) / 2, 0, 0, 0, 255);
    if (m_font) {
        Application* app = Application::GetInstance();
        const char* text = app->m_languageIndex == APP_LANG_SPANISH ? SpanishHelp : app->GetString(582);
        if (text) {
            // The extra room is for the breaks SplitText may add, and the zero fill ends the
            // copied Spanish text.
            std::vector<char> wrapped(std::strlen(text) * 2 + 2, '\0');
            if (app->m_languageIndex == APP_LANG_SPANISH)
                std::memcpy(wrapped.data(), text, std::strlen(text));
            else
                m_font->SplitText(text, wrapped.data(), int(wrapped.size()), g_ScreenW, ' ');
            m_font->DrawString(wrapped.data(), g_ScreenW / 2, (g_ScreenH - 55) / 2, 17);
        }
    }
    if (m_closeHelpButton)
        m_closeHelpButton->Draw(255);
}

void GS_FaneMinigame::Render()
{
    vantry::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    CSprite::DrawRectangle(vantry::video::SColor(0, 0, 0, 255), vantry::core::rect<int>(0, 0, g_ScreenW, g_ScreenH));
    if (m_minigameSprite) {
        // Later layers cover earlier ones: beams over panels, then the ball. All three use the
        // sprite without a test of their own, so the check above is needed.
        RenderMap();
        RenderBeams();
        RenderBall();
    }
    for (CButtonSpr* button : {m_exitButton, m_helpButton})
        if (button && button->IsEnabled())
            button->Draw(255);
    // Drawn last so that its dark layer covers the board and the two buttons; it draws the close
    // button itself.
    if (m_bHelpShown)
        RenderHelp();
    driver->endScene2D();
}
