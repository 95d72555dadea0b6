// The multiplayer and online menu functions through real Lua on the menu manager over written
// records: the match-setup screen's defaults per game mode, the match options and their names
// as the menu scripts spell them, the login keyboard, and every function with no, wrong and
// extra arguments.
#include "tests/game/menus/MenuTestFixture.h"

#include "game/menus/MenuSlider.h"
#include "game/menus/MenuSweep.h"
#include "game/script/LuaApi.h"
#include "game/script/ScriptBridge.h"

#include <string>
#include <vector>

using namespace menutest;

namespace {

// Strings "S0" .. "S399": string id i is the name "S<i>".
std::vector<std::pair<std::string, std::string>> NumberedStrings()
{
    std::vector<std::pair<std::string, std::string>> texts;
    for (int i = 0; i < 400; ++i)
        texts.emplace_back("S" + std::to_string(i), "A");
    return texts;
}

menufile::Sweep Selector(int id, int firstStringId, int count)
{
    menufile::Sweep sweep;
    sweep.id = id;
    sweep.parentId = 10;
    sweep.layoutFrame = 1;
    sweep.layoutFrameModule = 1;
    // One frame per option, matching the texts added below. Selector(1121, 303, 5) gives the
    // options S303 to S307.
    sweep.itemFrames.assign(std::size_t(count), 2);
    for (int i = 0; i < count; ++i)
        sweep.itemTexts.push_back("S" + std::to_string(firstStringId + i));
    return sweep;
}

// The order carries no meaning, but 1136 and 31215 are the two switches that the mode defaults
// test expects to follow the aim assist.
const int SwitchIds[] = {1136, 31215, 1137, 31216, 1138, 31217, 31218};

// Screen 10 is the match-setup screen: the mode selector 1120 (modes 278 to 282), the time
// selector 1121 (5 options, 303 up), the score selectors 31922 to 31924 (8 options, 293 up), the
// player selectors 1123 and 33013 (9 options, 284 up), and the seven option switches.
class MenuMultiplayerScripts : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        m_strings.Texts = NumberedStrings();
        menufile::MenuFile file;
        file.Add(MakeScreen(10, true));
        file.Add(Selector(1120, 278, 5));
        file.Add(Selector(1121, 303, 5));
        for (int id : {31922, 31923, 31924})
            file.Add(Selector(id, 293, 8));
        for (int id : {1123, 33013})
            file.Add(Selector(id, 284, 9));
        for (int id : SwitchIds) {
            menufile::Switch s;
            s.id = id;
            s.parentId = 10;
            s.layoutFrame = 1;
            // The switches start on, so in the first row a switch found off was turned off by the
            // defaults call.
            s.on = true;
            file.Add(s);
        }
        LoadAndEnter(file);
        ASSERT_NE(nullptr, Sweep(1120));
        // Makes sure that the written texts really became options before a test selects one by
        // index.
        ASSERT_EQ(5, Sweep(1120)->GetItemCount());
        ASSERT_NE(nullptr, Switch(31218));
    }

    void Run(const std::string& text)
    {
        // LoadFromString also runs the text, and 0 means that it both compiled and ran without an
        // error.
        ASSERT_EQ(0, CLuaScriptManager::Singleton->LoadFromString(text.c_str())) << text;
    }
    std::string Eval(const std::string& expression)
    {
        // Wrapping the expression in tostring lets one helper serve numbers, booleans and strings.
        // An empty string stays empty, while "?" stands for no value at all.
        Run("result = tostring(" + expression + ")");
        lua_State* L = CLuaScriptManager::Singleton->GetState();
        lua_getglobal(L, "result");
        const std::string s = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_pop(L, 1);
        return s;
    }
    CMenuSweep* Sweep(int id) { return dynamic_cast<CMenuSweep*>(m_menus->FindObject(id)); }
    CMenuSwitch* Switch(int id) { return dynamic_cast<CMenuSwitch*>(m_menus->FindObject(id)); }
};

} // namespace

TEST_F(MenuMultiplayerScripts, ModeDefaultsSetTheScreenAndTheOptions)
{
    struct SModeCase
    {
        int mode;  // selection of 1120
        int time, score, players;
        bool aim;
        std::vector<int> shown;     // selectors made visible
        std::vector<int> disabled;  // switches disabled
    };
    // Modes 1 and 2 differ only in the score limit, 5 or 3, and in the score selector shown. Mode
    // 4 alone among the real modes turns the aim assist off, and it disables four switches. The
    // zeros of the last row are the values written before the call, which proves that it stored
    // none of its own.
    const SModeCase cases[] = {
        {0, 10, 5, 10, true, {1121, 31922, 1123}, {1137, 31216}},          // string 278
        {1, 10, 5, 6, true, {1121, 31923, 33013}, {}},                     // 279
        {2, 10, 3, 6, true, {1121, 31924, 33013}, {}},                     // 280
        {3, 10, 3, 6, true, {1121, 31924, 33013}, {1137, 31216}},          // 281
        {4, 10, 10, 10, false, {1121, 31922, 1123}, {1138, 31217, 1137, 31216}},  // 282
        {-1, 0, 0, 0, false, {}, {}},  // no mode: everything hidden, nothing stored
    };
    // Aim assist is not among the options reset here, so each row starts with the value that the
    // row before it left.
    for (const SModeCase& c : cases) {
        // Start from a screen that another mode and the player left behind.
        Run("Menu_SetMPRageMode(true) Menu_SetMPFriendlyFire(true) Menu_SetMPWeaponsStay(true)"
            " Menu_SetMPTimeLimit(0) Menu_SetMPFragLimit(0) Menu_SetMPMaxPlayers(0)");
        // All six selectors start visible, so those missing from the row's list must have been
        // hidden by the call.
        for (int id : {1121, 31922, 31923, 31924, 1123, 33013})
            Sweep(id)->SetVisible(true);
        // Starting disabled means that a switch expected to be enabled was enabled by the call,
        // not left that way.
        for (int id : SwitchIds)
            Switch(id)->SetEnabled(false);
        Sweep(1120)->SetSelected(c.mode);

        Run("Menu_MPResetLevelSelectionDefaultsForCurrentGameMode()");
        const std::string row = "mode " + std::to_string(c.mode);
        // The stored mode follows the selector even for -1, when nothing is chosen.
        EXPECT_EQ(c.mode, m_menus->m_mpGameMode) << row;
        EXPECT_EQ(c.time, m_menus->m_mpTimeLimit) << row;
        EXPECT_EQ(c.score, m_menus->m_mpScoreLimit) << row;
        EXPECT_EQ(c.players, m_menus->m_mpMaxPlayers) << row;
        EXPECT_EQ(c.aim ? "true" : "false", Eval("Menu_GetMPAimAssist()")) << row;
        EXPECT_EQ("false", Eval("Menu_GetMPFriendlyFire()")) << row;
        EXPECT_EQ("false", Eval("Menu_GetMPWeaponsStay()")) << row;
        EXPECT_EQ("false", Eval("Menu_GetMPRageMode()")) << row;
        for (int id : {1121, 31922, 31923, 31924, 1123, 33013}) {
            const bool shown = std::find(c.shown.begin(), c.shown.end(), id) != c.shown.end();
            EXPECT_EQ(shown, Sweep(id)->m_visible) << row << " selector " << id;
        }
        for (int id : SwitchIds) {
            const bool disabled = std::find(c.disabled.begin(), c.disabled.end(), id) != c.disabled.end();
            EXPECT_EQ(!disabled, Switch(id)->m_enabled) << row << " switch " << id;
            // In modes 0 to 3 only 1136 and 31215 may be on. In mode 4 and with no mode, all seven
            // have to be off.
            EXPECT_EQ(c.aim && (id == 1136 || id == 31215), Switch(id)->m_on) << row << " switch " << id;
        }
    }
}

TEST_F(MenuMultiplayerScripts, MatchOptionsByTheirScriptNames)
{
    struct SOptionCase
    {
        const char* script;
        const char* query;
        const char* value;
    };
    // The rows run in order on the same menus. The level is also accepted as a string of digits, 1
    // counts as true and nil as false. Rows with an empty script only query, and with no level
    // manager in this test the level count is 0, the title -1 and the picture name empty.
    const SOptionCase cases[] = {
        {"Menu_SetMPLevel(3)", "Menu_GetMPLevel()", "3"},
        {"Menu_SetMPLevel('7')", "Menu_GetMPLevel()", "7"},
        {"Menu_SetMPRageMode(1)", "Menu_GetMPRageMode()", "true"},
        {"Menu_SetMPRageMode(nil)", "Menu_GetMPRageMode()", "false"},
        {"Menu_SetMPAimAssist(true)", "Menu_GetMPAimAssist()", "true"},
        {"Menu_SetMPFriendlyFire(true)", "Menu_GetMPFriendlyFire()", "true"},
        {"Menu_SetMPWeaponsStay(false)", "Menu_GetMPWeaponsStay()", "false"},
        {"Menu_SetMPLoginRememberMe(true)", "Menu_IsMPLoginRememberMe()", "false"},  // no online manager
        {"", "Menu_IsUsernameNull()", "true"},
        {"", "Menu_GetMPUserName()", ""},
        {"", "Menu_GetMPXP()", "0"},
        {"", "Menu_GetMPLevelsCount()", "0"},
        {"", "Menu_GetMPLevelStringId(0)", "-1"},
        {"", "Menu_GetMPLevelSprite(-4)", ""},
        {"", "Menu_hasLocalMP()", "false"},
        {"", "Menu_IsInternetAvailable()", "true"},
    };
    for (const SOptionCase& c : cases) {
        Run(c.script);
        EXPECT_EQ(c.value, Eval(c.query)) << c.script << " / " << c.query;
    }
    // The options the screen's selectors hold, read through the names as the scripts spell them.
    Sweep(1121)->SetSelected(4);
    // What gets stored is the value behind the option, not its index: option 7 here becomes a
    // score limit of 100, option 4 of 1121 a time limit of 30, and option 0 of 33013 two players.
    Sweep(31923)->SetSelected(7);
    Sweep(33013)->SetSelected(0);
    // The spelling "Uptate" is part of the registered names. Any other spelling would call a nil
    // value and fail the run.
    Run("Menu_UptateMPTimeLimitFromObject(1121) Menu_UptateMPScoreLimitFromObject(31923)"
        " Menu_UptateMPMaxPlayersFromObject(33013)");
    EXPECT_EQ(30, m_menus->m_mpTimeLimit);
    EXPECT_EQ(100, m_menus->m_mpScoreLimit);
    EXPECT_EQ(2, m_menus->m_mpMaxPlayers);
    // These setters take the value itself, so 15 is stored as 15 and not looked up as an option.
    Run("Menu_SetMPGameMode(3) Menu_SetMPTimeLimit(15) Menu_SetMPFragLimit(50) Menu_SetMPMaxPlayers(8)");
    EXPECT_EQ(3, m_menus->m_mpGameMode);
    EXPECT_EQ(15, m_menus->m_mpTimeLimit);
    EXPECT_EQ(50, m_menus->m_mpScoreLimit);
    EXPECT_EQ(8, m_menus->m_mpMaxPlayers);
}

TEST_F(MenuMultiplayerScripts, LoginFieldsOpenTheKeyboard)
{
    Run("Menu_SetMPLoginUserName(true)");
    EXPECT_TRUE(m_menus->m_keyboardShown);
    EXPECT_TRUE(m_menus->m_editingUserName);
    EXPECT_FALSE(m_menus->m_editingPassword);
    // Called without an argument, it still opens the keyboard. It also has to end the editing of
    // the user name, so that only one field receives the typing.
    Run("Menu_SetMPLoginUserPassword()");
    EXPECT_TRUE(m_menus->m_keyboardShown);
    EXPECT_FALSE(m_menus->m_editingUserName);
    EXPECT_TRUE(m_menus->m_editingPassword);
}

TEST_F(MenuMultiplayerScripts, EveryFunctionTakesNoWrongAndExtraArguments)
{
    // Covers nil, a table and a function, numbers too large for an int, NaN, negative indices and
    // a very long string with 16 numbers after it.
    const std::string lists[] = {
        "", "nil, nil", "{}, print, true", "1e30, -1e30, 0/0", "-1, -2, -3",
        "'" + std::string(3000, 'x') + "', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16",
    };
    int count = 0;
    const SScriptFunction* functions = GetMenuMPScriptFunctions(&count);
    // The exact number of registered functions: adding or removing one means changing it here. The
    // loop below walks the table itself, so a new function is tried without being named.
    ASSERT_EQ(60, count);
    for (int i = 0; i < count; ++i)
        for (const std::string& args : lists)
            Run(std::string(functions[i].name) + "(" + args + ")");
    // No selector chosen, no mode stored out of range.
    EXPECT_GE(m_menus->m_mpGameMode, -1);
    EXPECT_LT(m_menus->m_mpGameMode, 5);
}
