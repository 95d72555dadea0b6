// The menu script functions through real Lua on the menu manager over written menu records:
// screens, objects and widgets (removals and resets wait for the next menu update), control
// schemes and device questions, and the settings, levels and volumes of the menus.
#include "MenuTestFixture.h"

#include "game/app/Application.h"
#include "game/app/CGameSettings.h"
#include "game/level/CLevelsManager.h"
#include "game/menus/MenuSlider.h"
#include "game/script/LuaApi.h"
#include "game/script/ScriptBridge.h"

#include <cstring>
#include <iterator>
#include <string>

using namespace menutest;

namespace {

// Every test starts with screen 10 entered, holding buttons 20 and 31914, while button 31087 and
// switch 31 wait on screen 11. Run executes a chunk in the shared Lua state and Global reads back
// the variables that the chunk left there, so the result of a script function crosses to C++ as
// text.
class MenuScripts : public MenuFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because it creates m_menus and the sprite files;
        // LoadAndEnter comes last because it turns the finished record list into bytes.
        MenuFixture::SetUp();
        menufile::MenuFile file;
        file.Add(MakeScreen(10, true));
        file.Add(MakeScreen(11));
        file.Add(MakeButton(20, 10, 0, "STR_PLAY"));
        // The ids 31914 and 31087 are fixed: the refresh functions for the control scheme and for
        // the language take no id, and the checks look for their changes on these two buttons.
        file.Add(MakeButton(31914, 10, 1, "STR_ONE"));
        file.Add(MakeButton(31087, 11, 0, "STR_TWO"));
        // The switch belongs to screen 11, which is not the start screen, so the tests set and
        // read it without its screen having been pushed.
        menufile::Switch sw;
        sw.id = 31;
        sw.parentId = 11;
        sw.layoutFrame = 1;
        sw.layoutFrameModule = 1;
        sw.label = "STR_ONE";
        sw.onText = "STR_TWO";
        sw.offText = "STR_THREE";
        file.Add(sw);
        LoadAndEnter(file);
    }

    // Runs a chunk that must succeed.
    void Run(const std::string& text)
    {
        // A failed ASSERT returns only from this helper: it is recorded with the chunk's text, and
        // the calling test goes on.
        ASSERT_EQ(0, CLuaScriptManager::Singleton->LoadFromString(text.c_str())) << text;
    }
    // A global of the script as text ("nil" for nil).
    std::string Global(const char* name)
    {
        // Booleans are sorted out before lua_tostring is asked, since that converts only strings
        // and numbers and gives null for the rest; a table or function would come out as "?".
        lua_State* L = CLuaScriptManager::Singleton->GetState();
        lua_getglobal(L, name);
        std::string s = lua_isnil(L, -1) ? "nil"
                        : lua_isboolean(L, -1) ? (lua_toboolean(L, -1) ? "true" : "false")
                                               : (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
        // The text has been copied into s by now; the pointer from lua_tostring is good only while
        // the value stays on the stack.
        lua_pop(L, 1);
        return s;
    }
};

} // namespace

TEST_F(MenuScripts, ObjectsAndWidgets)
{
    // Run expects the whole chunk to end without an error, so showing the unknown object 999 must
    // be harmless, and asking about its visibility must give false and not nil.
    Run("Menu_HideMenuObject(20) a = Menu_IsObjectVisible(20) Menu_ShowMenuObject(20)\n"
        "b = Menu_IsObjectVisible(20) c = Menu_IsObjectVisible(999) Menu_DisableMenuObject(20)\n"
        "Menu_ShowMenuObject(999) Menu_SetSwitchOnOffState(31, true) on = Menu_IsSwitchOn(31)\n"
        "off = Menu_IsSwitchOn(20)");
    EXPECT_EQ("false", Global("a"));
    EXPECT_EQ("true", Global("b"));
    EXPECT_EQ("false", Global("c"));
    EXPECT_FALSE(Button(20)->m_enabled);
    EXPECT_EQ("true", Global("on"));
    EXPECT_EQ("false", Global("off"));  // not a switch
    Run("Menu_EnableMenuObject(20)");
    EXPECT_TRUE(Button(20)->m_enabled);

    // A button built by the script joins its parent; one whose parent does not exist is
    // refused.
    Run("made = Menu_ConstructButton(10, 40, 0, false, true, true, 'STR_ONE', 1, 0, 1, 0, 0, 1, 1, 0, 0, 0)\n"
        "refused = Menu_ConstructButton(999, 41, 0, false, true, true, 'STR_ONE', 1, 0, 1, 0, 0, 1, 1, 0, 0, 0)");
    // A successful construction returns the new button's id, so the script can go on using it.
    EXPECT_EQ("40", Global("made"));
    EXPECT_EQ("nil", Global("refused"));
    ASSERT_NE(nullptr, Button(40));
    EXPECT_EQ(1, Button(40)->m_animations[0]);

    // Destroying waits for the next menu update (the handler may run inside the walk).
    Run("Menu_DestroyObject(20)");
    EXPECT_NE(nullptr, Button(20));
    Frames(1);
    EXPECT_EQ(nullptr, Button(20));
}

TEST_F(MenuScripts, ScreensAndAQueuedReset)
{
    // The three counts are taken inside one chunk, with no menu update between them: 1 for the
    // start screen, 2 after the push, and still 2 after Menu_Reset.
    Run("n1 = Menu_GetVisitedScreensCount() Menu_PushMenu(11) n2 = Menu_GetVisitedScreensCount()\n"
        "Menu_GoToMenu2d(3) Menu_Reset() n3 = Menu_GetVisitedScreensCount()");
    EXPECT_EQ("1", Global("n1"));
    EXPECT_EQ("2", Global("n2"));
    EXPECT_EQ("2", Global("n3"));  // the reset waits for the next update
    Frames(1);
    // The top index is zero-based; adding 1 makes it the same kind of count as the script's, so a
    // lone start screen gives 1.
    EXPECT_EQ(1, m_menus->GetTopScreenIdx() + 1);
    EXPECT_EQ(10, m_menus->GetTopScreenId());
}

TEST_F(MenuScripts, ControlSchemesAndDeviceQuestions)
{
    // The settings object is never handed to the scripts, yet the checks expect their changes in
    // it, so it must exist before the first Run and outlive the last one.
    CGameSettings settings;
    settings.m_controlScheme = 4;
    std::string seen;
    // Stepping forward from 4 gives 5, then 2, then 4 again, hence the string "524"; stepping back
    // from 5 gives 4 and then 2.
    for (int i = 0; i < 3; ++i) {
        Run("Menu_NextControlScheme()");
        seen += std::to_string(settings.m_controlScheme);
    }
    EXPECT_EQ("524", seen);
    settings.m_controlScheme = 5;
    Run("Menu_PrevControlScheme()");
    EXPECT_EQ(4, settings.m_controlScheme);
    Run("Menu_PrevControlScheme()");
    EXPECT_EQ(2, settings.m_controlScheme);
    // The scheme is 2 here, left by the last step back. Both the first and the last animation of
    // the button become 171.
    Run("Menu_RefreshControlScheme()");
    EXPECT_EQ(171, Button(31914)->m_animations[0]);
    EXPECT_EQ(171, Button(31914)->m_animations[4]);
    Run("Menu_RefreshPlayMoreGamesLanguage()");  // no application: the first language
    EXPECT_EQ(20, Button(31087)->m_animations[0]);
    EXPECT_EQ(24, Button(31087)->m_animations[4]);

    // The two answers are independent: the second device gives true for both, the third only for
    // the Korean question.
    struct SDevice { const char* id; const char* more; const char* korean; };
    static const SDevice devices[] = {{"LINUX", "true", "false"},
                                      {"LG_SU660", "true", "true"},
                                      {"SAMSUNG_SHW-M130L", "false", "true"}};
    // DeviceID is a global array, so its full contents are put back after the loop. The checks
    // inside the loop do not leave the test, which lets the loop reach that restore.
    char saved[sizeof Application::DeviceID];
    std::memcpy(saved, Application::DeviceID, sizeof saved);
    for (const SDevice& d : devices) {
        // strncpy fills the rest of its range with zeros, so a shorter id leaves no tail of the
        // one before. The last byte of the array is not written.
        std::strncpy(Application::DeviceID, d.id, sizeof Application::DeviceID - 1);
        Run("more = Menu_hasPlayMoreGames() kr = Menu_isKoreanOnlyBuild() pl = Menu_DoesSupportPlaylist()");
        EXPECT_EQ(d.more, Global("more")) << d.id;
        EXPECT_EQ(d.korean, Global("kr")) << d.id;
        EXPECT_EQ("false", Global("pl"));
    }
    std::memcpy(Application::DeviceID, saved, sizeof saved);
}

TEST_F(MenuScripts, SettingsLevelsAndVolumes)
{
    CGameSettings settings;
    CLevelsManager levels;
    // Level numbers are zero-based. With only level 2 locked, three levels leave two unlocked.
    levels.m_levels.resize(3);
    levels.m_levels[0].fileName = "l01.lvc";
    levels.m_levels[1].fileName = "l02.lvc";
    levels.m_levels[1].titleId = 12;
    levels.m_levels[1].sprite = "l02.bsprite";
    levels.m_levels[2].locked = true;
    // Numbers outside the list have defined answers: level 7 counts as locked, and level 9 has an
    // empty sprite name. Global would show "nil" if the script got no string at all.
    Run("Menu_SetLevel(1) Menu_SetDifficulty(2) level = Menu_GetLevel() count = Menu_GetLevelsCount()\n"
        "unlocked = Menu_GetUnlockedLevelsCount() locked = Menu_IsLevelLocked(2) outside = Menu_IsLevelLocked(7)\n"
        "title = Menu_GetLevelStringId(1) sprite = Menu_GetLevelSprite(1) none = Menu_GetLevelSprite(9)\n"
        "Menu_StartLevel()");
    EXPECT_EQ("1", Global("level"));
    EXPECT_EQ(2, m_menus->m_difficulty);
    EXPECT_EQ("3", Global("count"));
    EXPECT_EQ("2", Global("unlocked"));
    EXPECT_EQ("true", Global("locked"));
    EXPECT_EQ("true", Global("outside"));
    EXPECT_EQ("12", Global("title"));
    EXPECT_EQ("l02.bsprite", Global("sprite"));
    EXPECT_EQ("", Global("none"));
    EXPECT_TRUE(m_menus->m_startLevel);

    // The order inside the chunk matters: o90 is read before Menu_SetOrientation runs.
    // Left-handedness is passed as the number 1, the other flags as booleans.
    Run("Menu_SetInvertY(true) Menu_SetLeftHanded(1) Menu_SetCompass(false) Menu_SetAutoLeveling(false)\n"
        "Menu_SetAimAssist(2) Menu_SetUseGyro(true) inv = Menu_IsInvertY() aim = Menu_GetAimAssist()\n"
        "gyro = Menu_IsUsingGyro() can = Menu_CanUseGyro() o90 = Menu_IsOrientation90()\n"
        "Menu_SetOrientation(180) hard = Menu_IsHardDiffUnlocked() asian = Menu_IsCurrentLanguageAsian()");
    EXPECT_TRUE(settings.m_invertY);
    EXPECT_TRUE(settings.m_leftHanded);
    EXPECT_FALSE(settings.m_compass);
    EXPECT_FALSE(settings.m_autoLevelling);
    EXPECT_EQ(2, settings.m_aimAssist);  // the highest level the settings file keeps
    EXPECT_TRUE(settings.m_useGyroscope);
    // The gyro choice is kept twice, in the settings and in the menu manager, and one call must
    // set both.
    EXPECT_TRUE(m_menus->m_useGyro);
    EXPECT_EQ("true", Global("inv"));
    EXPECT_EQ("2", Global("aim"));
    EXPECT_EQ("true", Global("gyro"));
    // Using the gyro and being able to use it are separate answers: the first is true here while
    // the second stays false.
    EXPECT_EQ("false", Global("can"));
    EXPECT_EQ("true", Global("o90"));
    // The field does not hold the angle as given: passing 180 leaves 0 in it.
    EXPECT_EQ(0, settings.m_orientation);
    EXPECT_EQ("false", Global("hard"));
    EXPECT_EQ("false", Global("asian"));

    // Effects and voice follow one slider; music takes its own (and its fade).
    Run("Menu_SetSfxVolume(0) Menu_SetMusicVolume(0.5, 2000) Menu_SetMasterVolume(0.25)\n"
        "sfx = Menu_GetSfxVolume() music = Menu_GetMusicVolume() master = Menu_GetMasterVolume()");
    // The volumes 0, 0.5 and 0.25 have exact binary forms, so plain equality works for the floats
    // and for their text in Lua.
    EXPECT_EQ(0.0f, settings.m_effectsVolume);
    EXPECT_EQ(0.5f, settings.m_musicVolume);
    EXPECT_EQ(0.25f, settings.m_masterVolume);
    EXPECT_EQ("0", Global("sfx"));
    EXPECT_EQ("0.5", Global("music"));
    EXPECT_EQ("0.25", Global("master"));
}

TEST_F(MenuScripts, EveryMenuNameIsAFunction)
{
    int count = 0;
    const SScriptFunction* functions = GetMenuScriptFunctions(&count);
    // Without a lower bound on the count, an empty table would pass the loop below unseen.
    ASSERT_GT(count, 60);
    lua_State* L = CLuaScriptManager::Singleton->GetState();
    for (int i = 0; i < count; ++i) {
        // A name that was not registered yields nil here, so the check fails with that name; the
        // pop keeps the stack level over the whole table.
        lua_getglobal(L, functions[i].name);
        EXPECT_TRUE(lua_isfunction(L, -1)) << functions[i].name;
        lua_pop(L, 1);
    }
}

// Each case runs one setter and then reads all eight fields, so a setter that writes into a
// neighbour's field is caught as well as one that misses its own.
TEST_F(MenuScripts, MatchOptionsLandInTheirOwnFields)
{
    struct SField
    {
        const char* name;
        // Lambdas without captures convert to this plain function pointer, and the cast to int
        // lets numbers and flags be compared alike.
        int (*read)(const CMenuManager&);
    };
    static const SField Fields[] = {
        {"game mode", [](const CMenuManager& m) { return int(m.m_mpGameMode); }},
        {"time limit", [](const CMenuManager& m) { return int(m.m_mpTimeLimit); }},
        {"score limit", [](const CMenuManager& m) { return int(m.m_mpScoreLimit); }},
        {"max players", [](const CMenuManager& m) { return int(m.m_mpMaxPlayers); }},
        {"aim assist", [](const CMenuManager& m) { return int(m.m_mpAimAssist); }},
        {"friendly fire", [](const CMenuManager& m) { return int(m.m_mpFriendlyFire); }},
        {"weapons stay", [](const CMenuManager& m) { return int(m.m_mpWeaponsStay); }},
        {"rage mode", [](const CMenuManager& m) { return int(m.m_mpRageMode); }},
    };
    struct SOptionCase
    {
        const char* script;
        int field; // index into Fields
        int expected;
    };
    static const SOptionCase Cases[] = {
        {"Menu_SetMPGameMode(2)", 0, 2},
        {"Menu_SetMPTimeLimit(600)", 1, 600},
        {"Menu_SetMPFragLimit(25)", 2, 25},
        {"Menu_SetMPMaxPlayers(4)", 3, 4},
        {"Menu_SetMPAimAssist(true)", 4, 1},
        {"Menu_SetMPFriendlyFire(true)", 5, 1},
        {"Menu_SetMPWeaponsStay(true)", 6, 1},
        {"Menu_SetMPRageMode(true)", 7, 1},
        {"Menu_SetMPRageMode(false)", 7, 0},
        {"Menu_SetMPRageMode()", 7, 0}, // no argument reads as false
    };
    for (const SOptionCase& c : Cases) {
        // The value -7 is no case's expected result, so a field that still holds it was surely not
        // written.
        m_menus->m_mpGameMode = m_menus->m_mpTimeLimit = m_menus->m_mpScoreLimit = -7;
        m_menus->m_mpMaxPlayers = -7;
        // For Menu_SetMPRageMode(false) the flags start as true: field 7 must drop to 0 while
        // fields 4 to 6 stay 1. The number cases expect non-zero values, so their flags start as
        // false.
        const bool flagBefore = c.expected == 0; // a flag case starts from the other value
        m_menus->m_mpAimAssist = m_menus->m_mpFriendlyFire = flagBefore;
        m_menus->m_mpWeaponsStay = m_menus->m_mpRageMode = flagBefore;
        Run(c.script);
        for (int f = 0; f < int(std::size(Fields)); ++f) {
            // Fields 0 to 3 are numbers and 4 to 7 are flags. The order of the Fields table
            // carries this split, so a new entry must respect it.
            const int untouched = f < 4 ? -7 : int(flagBefore);
            EXPECT_EQ(f == c.field ? c.expected : untouched, Fields[f].read(*m_menus))
                << c.script << ": " << Fields[f].name;
        }
    }
}
