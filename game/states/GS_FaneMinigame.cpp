#include "game/states/GS_FaneMinigame.h"

#include "engine/core/IDevice.h"
#include "engine/io/ArchiveNames.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/EvGamePad.h"
#include "game/app/GlobalEventManager.h"
#include "game/controls/TouchEvents.h"
#include "game/menus/Sprite.h"
#include "game/menus/SpriteManager.h"
#include "game/objects/ObjectEvents.h"
#include "game/sound/AuvoSoundManager.h"

#include <cstdio>
#include <vector>

namespace {

const char* const SpriteName = "minigame.bsprite";
const unsigned int BusTypes[] = {EvTouchScreenPress::TYPE, EvTouchScreenMove::TYPE,
                                 EvGamePad::TYPE};

// The board's top left corner on the screen: it stands at the right, centred vertically.
int BoardTop()
{
    return (g_ScreenH - 459) >> 1;
}

int BoardLeft()
{
    return g_ScreenW - 613 - BoardTop();
}

// The frame of a cell's picture; -1 for an empty cell.
int CellFrame(const GS_FaneMinigame::SCell& cell)
{
    const int rotation = (cell.param - '0') & 3;
    switch (cell.type) {
    case 'A':
        return (rotation + 1) * 2;
    case 'B':
    case 'D':
        return 14;
    case 'C':
        return 19 + rotation;
    case 'E':
        return 10 + rotation;
    default:
        return -1;
    }
}

} // namespace

GS_FaneMinigame::GS_FaneMinigame(int id) : m_minigameId(id)
{
    if (GlobalEventManager::Singleton)
        for (unsigned int type : BusTypes)
            GlobalEventManager::Singleton->attach(type, this);
}

GS_FaneMinigame::~GS_FaneMinigame()
{
    if (GlobalEventManager::Singleton) {
        for (unsigned int type : BusTypes)
            GlobalEventManager::Singleton->detach(type, this);
        // The bus keeps only the pointer: the detachment takes effect before this goes.
        GlobalEventManager::Singleton->ClearRemovals();
    }
}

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
        if (sprites->LoadSprite(SpriteName, "minigame.tga", false) >= 0)
            m_minigameSprite = sprites->GetSprite(SpriteName);
    }
    if (!LoadMap()) {
        // A board that cannot be played ends the game at once as a failure.
        m_bSuccess = false;
        m_bFinished = true;
    }
    m_cursorRow = 0;
    m_cursorCol = 0;
    if (AuvoSoundManager::Singleton)
        AuvoSoundManager::Singleton->PauseAllNonMusic();
    return 1;
}

void GS_FaneMinigame::Release()
{
    m_minigameSprite = nullptr;
    if (CSpriteManager::Singleton)
        CSpriteManager::Singleton->UnloadSprite(SpriteName);
}

bool GS_FaneMinigame::LoadMap()
{
    for (SCell(&row)[COLS] : m_board)
        for (SCell& cell : row)
            cell = SCell();
    Application* app = Application::GetInstance();
    vantry::io::IFileSystem* fs = app->m_device ? app->m_device->getFileSystem() : nullptr;
    vantry::io::IReadFile* file = nullptr;
    if (fs && vantry::io::archive::isConfinedRelativePath(m_mapFile.c_str()))
        file = fs->createAndOpenFile(m_mapFile.c_str());
    if (!file) {
        std::printf("Load failed : %.200s \n", m_mapFile.c_str());
        return false;
    }
    const long size = file->getSize();
    // A board is 6 short lines: anything far larger is not a board.
    std::vector<char> text(size > 0 && size <= 65536 ? std::size_t(size) : 0u);
    const bool read = !text.empty() && file->read(text.data(), unsigned(text.size())) == size;
    file->drop();
    if (!read) {
        std::printf("Load failed : %.200s \n", m_mapFile.c_str());
        return false;
    }
    ParseMap(text.data(), text.size());
    for (int row = 0; row < ROWS; ++row)
        for (int col = 0; col < COLS; ++col)
            if (m_board[row][col].type == 'D')
                return true;
    std::printf("The board %.200s has no start cell\n", m_mapFile.c_str());
    return false;
}

void GS_FaneMinigame::ParseMap(const char* text, std::size_t size)
{
    std::size_t at = 0;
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
        while (at < size && text[at++] != '\n') {
        }
    }
}

bool GS_FaneMinigame::MapIsElement(int row, int col) const
{
    return row >= 0 && row < ROWS && col >= 0 && col < COLS && m_board[row][col].type != '0';
}

bool GS_FaneMinigame::IsOnExitButton(int x, int y) const
{
    if (!m_minigameSprite || m_minigameSprite->GetFrameCount() <= 15)
        return false;
    CSprite::Rect16 area;
    m_minigameSprite->GetFrameRect(area, 15, 10, g_ScreenH - 65, 0, 0, 0, false);
    return x >= area.UpperLeftCorner.X && x < area.LowerRightCorner.X &&
           y >= area.UpperLeftCorner.Y && y < area.LowerRightCorner.Y;
}

void GS_FaneMinigame::Update()
{
    Application* app = Application::GetInstance();
    if (!m_bFinished && m_bQuitRequested) {
        m_bSuccess = false;
        m_bFinished = true;
    }
    if (!m_bFinished)
        return;
    if (GlobalEventManager::Singleton)
        GlobalEventManager::Singleton->raiseSync(EvMinigame(m_bSuccess, m_minigameId));
    if (AuvoSoundManager::Singleton)
        AuvoSoundManager::Singleton->ResumeAllNonMusic();
    app->PopState(); // deletes this state: nothing after it
}

void GS_FaneMinigame::onEvent(const IEvent* event, const EventManager* manager)
{
    (void)manager;
    if (event->m_type == EvGamePad::TYPE) {
        const EvGamePad* pad = static_cast<const EvGamePad*>(event);
        if (!pad->m_pressed && pad->m_key == 9)
            m_bQuitRequested = true;
    } else if (event->m_type == EvTouchScreenPress::TYPE) {
        const EvTouchScreenPress* touch = static_cast<const EvTouchScreenPress*>(event);
        if (!touch->m_pressed && !touch->m_cancelled && IsOnExitButton(touch->m_x, touch->m_y))
            m_bQuitRequested = true;
    }
}

void GS_FaneMinigame::Render()
{
    vantry::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver();
    if (!driver)
        return;
    driver->beginScene2D();
    CSprite::DrawRectangle(vantry::video::SColor(0, 0, 0, 255),
                           vantry::core::rect<int>(0, 0, g_ScreenW, g_ScreenH));
    if (m_minigameSprite) {
        const int top = BoardTop();
        m_minigameSprite->PaintFrame(0, BoardLeft(), top, 0, 0, 0, 255);
        for (int row = 0; row < ROWS; ++row)
            for (int col = 0; col < COLS; ++col) {
                const int frame = CellFrame(m_board[row][col]);
                if (frame >= 0)
                    m_minigameSprite->PaintFrame(frame, g_ScreenW - 575 - top + 76 * col,
                                                 top + 38 + 76 * row, 0, 0, 0, 255);
            }
        m_minigameSprite->PaintFrame(15, 10, g_ScreenH - 65, 0, 0, 0, 255);
    }
    driver->endScene2D();
}
