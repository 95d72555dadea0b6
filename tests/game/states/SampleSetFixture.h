// The level-flow screens over the sample data set: the set is written once per program (Latin
// fonts only) and the test works in its folder through the game's own file system, with the
// sprites' and strings' archives added, the English string table loaded, and the fonts and the
// interface sprite loaded as a level loads them. With `gl` the device draws on Mesa (1024 x 600
// pbuffer), else on the null driver.
#pragma once

#include "engine/core/CVantryFactory.h"
#include "engine/core/IDevice.h"
#include "game/app/AppGlobals.h"
#include "game/app/AppLanguage.h"
#include "game/app/Application.h"
#include "game/app/CCustomFileSystem.h"
#include "game/app/CCustomVantryFactory.h"
#include "game/app/CGameSettings.h"
#include "game/app/CStrings.h"
#include "game/app/GlobalEventManager.h"
#include "game/controls/TouchScreenWin32.h"
#include "game/menus/SpriteManager.h"
#include "tools/sampledata/lib/SampleData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace samplesettest {

inline std::string SampleSourceDir()
{
    const char* source = std::getenv("OV_SOURCE_DIR");
    return std::string(source ? source : "..") + "/data";
}

class CSampleSetTest : public ::testing::Test
{
protected:
    static std::string& Folder()
    {
        static std::string folder;
        return folder;
    }
    static void SetUpTestSuite()
    {
        if (!Folder().empty())
            return;
        char cwd[1024];
        ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
        sampledata::SOptions options;
        options.SourceDir = SampleSourceDir();
        options.OutDir = std::string(cwd) + "/screens_sample_set";
        options.AsianFonts = false;
        std::string error;
        ASSERT_TRUE(sampledata::WriteSampleData(options, error)) << error;
        Folder() = options.OutDir;
    }

    void Open(bool gl)
    {
        char cwd[1024];
        ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
        m_previous = cwd;
        ASSERT_EQ(0, chdir(Folder().c_str()));
        // The game's factory (its file system) for this test only: other tests of the program
        // make plain devices.
        m_previousFactory = vantry::CVantryFactory::s_instance;
        CCustomVantryFactory::Install();
        m_open = true;
        g_ScreenW = 1024;
        g_ScreenH = 600;
        app = Application::GetInstance();
        app->m_device = vantry::createDevice(gl ? vantry::video::EDT_OGLES2 : vantry::video::EDT_NULL,
                                             vantry::core::dimension2d<int>(1024, 600), 16, false, false, false, nullptr);
        ASSERT_NE(nullptr, app->m_device);
        g_device = app->m_device;
        auto* fs = dynamic_cast<CCustomFileSystem*>(app->m_device->getFileSystem());
        ASSERT_NE(nullptr, fs);
        fs->setGraphicsDeviceInfo(app);
        ASSERT_TRUE(fs->addCustomPakArchive("sprites.ova", true, true));
        ASSERT_TRUE(fs->addCustomPakArchive("strings.ova", true, true));
        app->m_mainStrings = new CStrings();
        app->m_currentStrings = app->m_mainStrings;
        app->m_languageIndex = APP_LANG_ENGLISH;
        app->LoadStrings("MAIN");
        new GlobalEventManager();
        new CSpriteManager();
        if (!CGameSettings::Singleton)
            new CGameSettings();
        new TouchScreenWin32(vantry::core::rect<short>(0, 0, 1024, 600));
        TouchScreenBase::ResetQueue();
        app->LoadFonts(APP_LANG_ENGLISH, false);
        app->LoadInterface();
    }
    void TearDown() override
    {
        if (!m_open)
            return;
        if (app) {
            app->ClearStateStack();
            delete app->m_mainStrings;
            app->m_mainStrings = app->m_currentStrings = nullptr;
        }
        Application::SelfDestroy();
        TouchScreenBase::ResetQueue();
        g_device = nullptr;
        vantry::CVantryFactory::s_instance = m_previousFactory;
        ASSERT_EQ(0, chdir(m_previous.c_str()));
    }

    Application* app = nullptr;
    bool m_open = false;
    std::string m_previous;
    vantry::CVantryFactory* m_previousFactory = nullptr;
};

} // namespace samplesettest
