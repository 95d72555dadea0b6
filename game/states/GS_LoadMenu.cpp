/*
 * Loads the menus through a step counter: Update does at most one step per frame and Render shows
 * an animated text in between. LoadData checks the data file, and the registered menu loader then
 * reads the stream from step 12, over as many frames as it asks for. The last step swaps this
 * state for the main menu. A failure goes through Fail, after which Update does nothing but
 * advance the timer.
 */
#include "game/states/GS_LoadMenu.h"

#include "engine/core/IDevice.h"
#include "engine/core/os.h"
#include "engine/io/IFileSystem.h"
#include "engine/io/IReadFile.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/Application.h"
#include "game/app/AppGlobals.h"
#include "game/app/CMemoryStream.h"
#include "game/menus/Font.h"
#include "game/menus/SpriteManager.h"
#include "game/states/GS_Splash.h"
#include "game/states/IMenuLoader.h"
#include "game/states/StateKinds.h"

#include <cstdio>

IMenuLoader* GS_LoadMenu::s_menuLoader = nullptr;

GS_LoadMenu::GS_LoadMenu(bool withSplash, bool withEndScreens)
    : m_withSplash(withSplash), m_withEndScreens(withEndScreens)
{
}

GS_LoadMenu::~GS_LoadMenu()
{
    delete m_menuData;
}

bool GS_LoadMenu::isKindOf(int kind) const
{
    return kind == GSK_LOAD_MENU;
}

int GS_LoadMenu::Create()
{
    Application::GetInstance()->LoadFonts(false);
    m_step = 0;
    m_timer = 0;
    return 1;
}

void GS_LoadMenu::Release()
{
    // Nulled after the delete because the destructor frees the same pointer again.
    delete m_menuData;
    m_menuData = nullptr;
    if (vantry::video::IVideoDriver* driver = Application::GetInstance()->GetVideoDriver())
        driver->removeUnused();
}

CMemoryStream* GS_LoadMenu::LoadData(const char* fileName)
{
    Application* app = Application::GetInstance();
    vantry::io::IFileSystem* fs = app->m_device ? app->m_device->getFileSystem() : nullptr;
    vantry::io::IReadFile* file = fs ? fs->createAndOpenFile(fileName) : nullptr;
    if (!file)
        return nullptr;
    const long size = file->getSize();
    // An empty file or a negative size still gets a one-byte buffer, and read then stays false so
    // the data is rejected below.
    unsigned char* data = new unsigned char[size > 0 ? std::size_t(size) : 1];
    const bool read = size > 0 && file->read(data, unsigned(size)) == size;
    file->drop();
    CMemoryStream* stream = new CMemoryStream(data, read ? unsigned(size) : 0u, true);
    const int magic = stream->ReadShort() & 0xFFFF;
    // The magic and then the version are read in file order, which leaves the stream just past
    // both for the caller.
    if (!read || stream->HasError() || magic != 0x564B) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "File \"%s\" is not a menu data file!!!", fileName);
        delete stream;
        return nullptr;
    }
    const int version = stream->ReadShort();
    if (stream->HasError() || version != 3) {
        vantry::os::Printer::logf(vantry::ELL_WARNING, "Menu File \"%s\" version = %d, expected version = %d", fileName,
                                  version, 3);
        delete stream;
        return nullptr;
    }
    return stream;
}

void GS_LoadMenu::Fail(const char* why)
{
    // Only the first failure is logged and asks for the exit.
    if (m_failed)
        return;
    m_failed = true;
    vantry::os::Printer::logf(vantry::ELL_ERROR, "The menus cannot be loaded: %s", why);
    Application::GetInstance()->RequestExit(1);
}

void GS_LoadMenu::Update()
{
    Application* app = Application::GetInstance();
    // Advances even after a failure, because Render picks the dots from it.
    m_timer += app->m_frameStep;
    if (m_failed)
        return;
    // Numbers without a case only let a frame pass: the counter starts at 0, so the data is read
    // in the sixth Update.
    switch (m_step) {
    case 5:
        m_menuData = LoadData("menus.lvc");
        if (!m_menuData) {
            Fail("\"menus.lvc\" is missing or is not menu data");
            return;
        }
        break;
    case 10:
        app->LoadInterface();
        break;
    case 11:
        // Steps 12 to 14 use the loader without testing it again, so it must stay registered once
        // this step has passed.
        if (!s_menuLoader) {
            Fail("the program has no menu manager");
            return;
        }
        s_menuLoader->LoadInit();
        break;
    case 12: {
        // Returning before the increment keeps the counter at 12, so Load gets the same stream
        // again next frame until it reports the end. The failure is tested first, so it stops the
        // load whatever Load returned.
        const bool loaded = s_menuLoader->Load(m_menuData);
        if (s_menuLoader->LoadFailed()) {
            Fail("\"menus.lvc\" is damaged");
            return;
        }
        if (!loaded)
            return;
        break;
    }
    case 13:
        s_menuLoader->OnEnter();
        break;
    case 14: {
        // Copied now because a successful ChangeState deletes this state. The splash takes
        // precedence when both flags are set.
        const bool withSplash = m_withSplash;
        const bool withEndScreens = m_withEndScreens;
        IMenuLoader* loader = s_menuLoader;
        if (!app->ChangeState(loader->CreateMainMenu(), true))
            return;
        // This state is gone: only locals from here on.
        if (withSplash)
            app->PushState(new GS_Splash());
        else if (withEndScreens)
            loader->OpenEndScreens();
        else
            app->UpdateMultiplayerStates();
        return;
    }
    default:
        break;
    }
    ++m_step;
}

CFont* GS_LoadMenu::MenuFont(const char* name)
{
    if (!CSpriteManager::Singleton || !Application::HasInstance())
        return nullptr;
    return CSpriteManager::Singleton->GetFont(Application::GetInstance()->GetFontName(name));
}

void GS_LoadMenu::Render()
{
    Application* app = Application::GetInstance();
    vantry::video::IVideoDriver* driver = app->GetVideoDriver();
    if (!driver)
        return;
    // The frame was cleared to opaque black before the state draws.
    driver->beginScene2D();
    CFont* font = MenuFont("menu_font_medium.bsprite");
    const char* text = app->GetString(3);
    if (font && text) {
        static const char* const formats[4] = {"%s...", "%s.", "%s..", "%s"};
        char line[256];
        // A timer of 250 gives 250 % 200 = 50, then 50 % 4 = 2, which picks the format with two
        // dots.
        std::snprintf(line, sizeof(line), formats[(m_timer % 200) % 4], text);
        int width = 0;
        int height = 0;
        // Measured without the dots, so the word keeps its left edge while they come and go.
        font->GetStringSize(text, &width, &height, nullptr);
        font->DrawString(line, g_ScreenW - 20 - width, g_ScreenH, CFont::ANCHOR_BOTTOM);
    }
    driver->endScene2D();
}
