// The menu script functions of multi-option widgets, the screen-change flag and the
// control-scheme screen's texts, through real Lua on the menu manager over written records.
#include "tests/game/menus/MenuTestFixture.h"

#include "game/app/Application.h"
#include "game/app/CGameSettings.h"
#include "game/app/SaveFile.h"
#include "game/menus/MenuSweep.h"
#include "game/menus/MenuTexts.h"
#include "game/script/LuaApi.h"

#include <algorithm>
#include <string>

using namespace menutest;

namespace {

const int TextIds[4] = {31920, 31915, 31916, 31917};

// Screen 10 holds a button with three alternative texts and no fixed text (20), a sweep of
// three items (30), the control-scheme picture button (31914) and its four texts, and the
// promotion button (31087).
class MenuOptionScripts : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        menufile::MenuFile file;
        file.Add(MakeScreen(10, true));
        menufile::Button options = MakeButton(20, 10, 0, "");
        options.alternatives = {"STR_ONE", "STR_TWO", "STR_THREE"};
        file.Add(options);
        menufile::Sweep sweep;
        sweep.id = 30;
        sweep.parentId = 10;
        sweep.layoutFrame = 1;
        sweep.layoutFrameModule = 1;
        sweep.itemTexts = {"STR_ONE", "STR_TWO", "STR_THREE"};
        file.Add(sweep);
        file.Add(MakeButton(31914, 10, 1, "STR_PLAY"));
        file.Add(MakeButton(31087, 10, 1, "STR_TWO"));
        for (int id : TextIds) {
            menufile::Text text;
            text.id = id;
            text.parentId = 10;
            text.text = "STR_ONE";
            text.layoutFrame = 1;
            file.Add(text);
        }
        file.Add(MakeScreen(11));
        LoadAndEnter(file);
        ASSERT_NE(nullptr, Button(20));
        ASSERT_NE(nullptr, Sweep());
        ASSERT_EQ(3, Button(20)->m_alternativeCount);
    }

    void Run(const std::string& text)
    {
        ASSERT_EQ(0, CLuaScriptManager::Singleton->LoadFromString(text.c_str())) << text;
    }
    // Runs `expression` and gives its value as text ("nil" for nil).
    std::string Eval(const std::string& expression)
    {
        Run("result = tostring(" + expression + ")");
        lua_State* L = CLuaScriptManager::Singleton->GetState();
        lua_getglobal(L, "result");
        const std::string s = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_pop(L, 1);
        return s;
    }
    CMenuSweep* Sweep() { return dynamic_cast<CMenuSweep*>(m_menus->FindObject(30)); }
    CMenuText* Text(int id) { return dynamic_cast<CMenuText*>(m_menus->FindObject(id)); }
};

} // namespace

TEST_F(MenuOptionScripts, MultiOptionValuesStayInsideTheOptions)
{
    struct SOptionCase
    {
        const char* set;     // Lua arguments of Menu_MultiOptionSetValue
        const char* object;  // the id read back
        const char* value;   // what Menu_MultiOptionGetValue answers afterwards
    };
    static const SOptionCase Cases[] = {
        {"20, 2", "20", "2"},
        {"20, 3", "20", "2"},    // one past the alternatives: ignored
        {"20, -1", "20", "2"},   // a button always shows an alternative
        {"20, 0", "20", "0"},
        {"30, 1", "30", "1"},
        {"30, 3", "30", "1"},    // past the items: ignored
        {"30, -1", "30", "-1"},  // a sweep may show no item
        {"30, 2", "30", "2"},
        {"999, 1", "999", "0"},  // no such object: nothing set, 0 read
        {"31914, 1", "31914", "0"},  // a button without alternatives
    };
    for (const SOptionCase& c : Cases) {
        Run(std::string("Menu_MultiOptionSetValue(") + c.set + ")");
        EXPECT_EQ(c.value, Eval(std::string("Menu_MultiOptionGetValue(") + c.object + ")")) << c.set;
        EXPECT_EQ(c.value, Eval(std::string("Menu_GetButtonStringIdx(") + c.object + ")")) << c.set;
    }
    Run("Menu_MultiOptionSetValue(20, 1)");
    ASSERT_NE(nullptr, Button(20)->GetCurrentText());
    EXPECT_STREQ("B", Button(20)->GetCurrentText());  // STR_TWO
    EXPECT_EQ(2, Sweep()->GetSelected());
}

TEST_F(MenuOptionScripts, TheScreenChangeFlagHoldsTouchesBack)
{
    Run("Menu_SetGoToMenuEventPending(true)");
    EXPECT_TRUE(m_menus->m_screenChangePending);
    EXPECT_FALSE(m_menus->CanSendTouchEvents(false));
    Run("Menu_SetGoToMenuEventPending(false)");
    EXPECT_FALSE(m_menus->m_screenChangePending);
}

TEST_F(MenuOptionScripts, ControlSchemeScreenTextsFollowTheScheme)
{
    struct SSchemeCase
    {
        int scheme;
        int animation;
        int strings[4];
    };
    static const SSchemeCase Cases[] = {
        {4, 169, {80, 77, 78, 76}},
        {5, 170, {81, 77, 78, 76}},
        {2, 171, {82, 77, 76, 78}},
        {3, 171, {82, 77, 76, 78}},  // not offered by the menus: the screen keeps what it shows
    };
    CGameSettings settings;
    for (const SSchemeCase& c : Cases) {
        settings.m_controlScheme = c.scheme;
        Run("Menu_RefreshControlScheme()");
        EXPECT_EQ(c.animation, Button(31914)->m_animations[0]) << c.scheme;
        EXPECT_EQ(c.animation, Button(31914)->m_animations[4]) << c.scheme;
        for (int i = 0; i < 4; ++i) {
            ASSERT_NE(nullptr, Text(TextIds[i]));
            EXPECT_EQ(c.strings[i], Text(TextIds[i])->m_stringId) << c.scheme << " text " << TextIds[i];
        }
    }
}

// A handler woken from its sleep pushes a screen: the push updates the menus at once, scripts
// included, which must not resume or end the handler that is running.
TEST_F(MenuOptionScripts, AHandlerWokenFromItsSleepPushesAScreenAndGoesOn)
{
    CLuaScriptManager& scripts = *CLuaScriptManager::Singleton;
    Run("pushed = false function Pusher() Wait(10) Menu_PushMenu(11) Wait(10) pushed = true end");
    ASSERT_EQ(CLuaScriptManager::START_STARTED, scripts.StartFunction(scripts.GetFuncRef("Pusher"), 0, nullptr, -1));
    Frames(3);
    EXPECT_EQ(11, m_menus->GetTopScreenId());
    EXPECT_EQ("true", Eval("pushed"));
}

// Setters store what scripts pass, clamped to what the settings file accepts: after a save and
// a restart every setting is still there.
TEST_F(MenuOptionScripts, OutOfRangeSettingsAreClampedAndSurviveARestart)
{
    struct SSettingCase
    {
        const char* call;
        float CGameSettings::*field;
        float expected;
    };
    static const SSettingCase Cases[] = {
        {"SetControlSensitivity(1e9)", &CGameSettings::m_sensitivity, 100.0f},
        {"SetControlSensitivity(-5)", &CGameSettings::m_sensitivity, 0.01f},
        {"SetControlSensitivity(0/0)", &CGameSettings::m_sensitivity, 0.01f},  // NaN keeps it
        {"Menu_SetMasterVolume(7)", &CGameSettings::m_masterVolume, 1.0f},
        {"Menu_SetSfxVolume(-1)", &CGameSettings::m_effectsVolume, 0.0f},
        {"Menu_SetMusicVolume(-1e30, 0)", &CGameSettings::m_musicVolume, 0.0f},
        {"Menu_SetMusicVolume(0.25, 0)", &CGameSettings::m_musicVolume, 0.25f},
    };
    CGameSettings settings;
    for (const SSettingCase& c : Cases) {
        Run(c.call);
        EXPECT_EQ(c.expected, settings.*c.field) << c.call;
    }
    Run("Menu_SetAimAssist(-7)");
    EXPECT_EQ(0, settings.m_aimAssist);
    Run("Menu_SetAimAssist(1e10)");
    EXPECT_EQ(2, settings.m_aimAssist);
    Run("Menu_SetDifficulty(99)");
    EXPECT_EQ(3, m_menus->m_difficulty);
    settings.m_difficulty = m_menus->m_difficulty;  // as the menu state stores it

    RemoveSaveFile(CGameSettings::FILE_NAME);
    Run("Menu_SaveSettings()");
    CGameSettings restarted;
    ASSERT_TRUE(restarted.Load());
    EXPECT_EQ(settings.m_sensitivity, restarted.m_sensitivity);
    EXPECT_EQ(0.25f, restarted.m_musicVolume);
    EXPECT_EQ(1.0f, restarted.m_masterVolume);
    EXPECT_EQ(0.0f, restarted.m_effectsVolume);
    EXPECT_EQ(2, restarted.m_aimAssist);
    EXPECT_EQ(3, restarted.m_difficulty);
    RemoveSaveFile(CGameSettings::FILE_NAME);
}

TEST_F(MenuOptionScripts, GoingBackTheLanguageAndThePromotionButton)
{
    Run("Menu_GoToMenu(-1)");
    const std::vector<std::string>& queued = m_menus->m_syncEvents;
    EXPECT_NE(queued.end(), std::find(queued.begin(), queued.end(), "prev_screen"));

    Application* app = Application::GetInstance();
    app->m_languageIndex = 3;
    Run("Menu_RefreshPlayMoreGamesLanguage()");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(40 + i, Button(31087)->m_animations[i]) << i;

    // An unknown code keeps the language, and the settings are saved all the same.
    RemoveSaveFile(CGameSettings::FILE_NAME);
    Run("Menu_ChangeLanguage('XX') asian = Menu_IsCurrentLanguageAsian()");
    EXPECT_EQ(3, app->m_languageIndex);
    EXPECT_EQ("false", Eval("asian"));
    EXPECT_TRUE(ExistsSaveFile(CGameSettings::FILE_NAME));
    Run("Menu_ChangeLanguage('KR')");
    EXPECT_EQ(6, app->m_languageIndex);
    EXPECT_EQ("true", Eval("Menu_IsCurrentLanguageAsian()"));
    RemoveSaveFile(CGameSettings::FILE_NAME);

    // The application's shutdown would delete the fixture's menus and sprites.
    m_menus.reset();
    CSpriteManager::Singleton = nullptr;
    Application::SelfDestroy();
}
