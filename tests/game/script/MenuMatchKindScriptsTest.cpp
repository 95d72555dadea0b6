// The multiplayer menu functions that answer through the multiplayer manager, through real Lua:
// the kind of match in both managers, the level, rank and XP-bar queries over a written level
// table, the first-game reward, the lobby search of the filter screen, and every one of them
// with no, wrong and extra arguments, with and without the managers.
#include "tests/game/menus/MenuTestFixture.h"

#include "game/level/CLevelsManager.h"
#include "game/menus/MenuButton.h"
#include "game/menus/MenuRectangle.h"
#include "game/menus/MenuSlider.h"
#include "game/menus/MenuSweep.h"
#include "game/multiplayer/MpManager.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/script/LuaApi.h"
#include "game/script/ScriptBridge.h"
#include "game/states/GS_Filters.h"
#include "online/CLobbyParameterAndQuery.h"
#include "online/CLobbySkin.h"
#include "online/QorvexManager.h"
#include "tests/online/OnlineTestSupport.h"

#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace menutest;

namespace {

// Stands in for the lobby so that a search only leaves a count and its arguments behind. Neither
// override calls the base class, while the state, return state and filter conditions that the
// tests read still come from CLobbySkin.
class CFilterRecordingLobby : public CLobbySkin
{
public:
    void IsHandleEventFilterRoom_Condition() override { ++listSearches; }
    void IsHandleEventFilterRoom_Friend(unsigned char flag, CLobbyParameterAndQuery* conditions) override
    {
        ++joinSearches;
        joinFlag = flag;
        // Only the address is kept. The test compares it with the conditions the lobby holds at
        // that moment and never reads through it.
        joinQuery = conditions;
    }
    int listSearches = 0;
    int joinSearches = 0;
    // The flag arrives as an unsigned char, so -1 can't come from a call and means that no join
    // search has happened.
    int joinFlag = -1;
    const CLobbyParameterAndQuery* joinQuery = nullptr;
};

// Screen 10 holds the XP bar 31910 and the filter screen's join switch 31204, mode selector
// 31207 (5 options) and map text 31209 (string 301).
class MenuMatchKindScripts : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        // The strings are in place before LoadAndEnter and cover every name used later: S278 to
        // S282 for the modes, S301 for the map and S350 to S352 for the ranks.
        for (int i = 0; i < 400; ++i)
            m_strings.Texts.emplace_back("S" + std::to_string(i), "A");
        menufile::MenuFile file;
        file.Add(MakeScreen(10, true));
        menufile::Rectangle bar;
        bar.id = 31910;
        bar.parentId = 10;
        bar.layoutFrame = 1;
        file.Add(bar);
        menufile::Switch join;
        join.id = 31204;
        join.parentId = 10;
        join.layoutFrame = 1;
        file.Add(join);
        menufile::Sweep modes;
        modes.id = 31207;
        modes.parentId = 10;
        modes.layoutFrame = 1;
        modes.layoutFrameModule = 1;
        // One frame for each of the five texts added below. Change the two counts together.
        modes.itemFrames.assign(5, 2);
        for (int i = 0; i < 5; ++i)
            modes.itemTexts.push_back("S" + std::to_string(278 + i));
        file.Add(modes);
        menufile::Text map;
        map.id = 31209;
        map.parentId = 10;
        map.text = "S301";
        file.Add(map);
        LoadAndEnter(file);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use Bar()
        // without a null check. The cast also gives null when 31910 exists but is not a rectangle.
        ASSERT_NE(nullptr, Bar());
    }

    void Run(const std::string& text)
    {
        // A failed ASSERT leaves only this helper, not the test that called it, so the test goes
        // on with whatever the script had done up to then.
        ASSERT_EQ(0, CLuaScriptManager::Singleton->LoadFromString(text.c_str())) << text;
    }
    std::string Eval(const std::string& expression)
    {
        // The value travels through the Lua global "result" as text, which is why the tests
        // compare with "true" or "-1". If the script fails, the global still holds the answer of
        // an earlier Eval.
        Run("result = tostring(" + expression + ")");
        lua_State* L = CLuaScriptManager::Singleton->GetState();
        lua_getglobal(L, "result");
        // The text is copied before the pop, since Lua owns the memory behind the pointer. A nil
        // global, left when no Eval has succeeded yet, gives "?".
        const std::string s = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_pop(L, 1);
        return s;
    }
    CMenuRectangle* Bar() { return dynamic_cast<CMenuRectangle*>(m_menus->FindObject(31910)); }

    // Levels from 100, 300 and 600 XP; ranks "S350" (icon 5), "S351" (6), "S352" (7).
    void LoadTables(MpManager& mp)
    {
        CComponentMPLevelXPTable table;
        // The level is the number of thresholds reached: 299 XP passes only 100 and is level 1,
        // 450 passes 100 and 300 and is level 2.
        table.m_levelXp = {100, 300, 600};
        mp.LoadLevelXPData(&table);
        CComponentMPRankLevel ranks;
        for (int i = 0; i < 3; ++i) {
            CContainerRank r;
            r.m_name = "S" + std::to_string(350 + i);
            // The offsets 5 to 7 differ from the rank indices 0 to 2, so a query that answered
            // with the index would fail the test.
            r.m_iconOffset = 5 + i;
            ranks.m_ranks.push_back(r);
        }
        mp.LoadRankLevelData(&ranks);
    }
};

} // namespace

TEST_F(MenuMatchKindScripts, KindOfMatchSetsTheMenusAndTheManagersReturnMark)
{
    // Nothing hands this object to the scripts. That it exists while they run is enough for the
    // menu functions to use it.
    MpManager mp;
    struct SKindCase
    {
        const char* setter;
        const char* query;
        // A pointer to member lets one loop check a different flag of the menu manager for each
        // row.
        bool CMenuManager::*menuFlag;
        int returnMark;  // -1: the menus only
    };
    const SKindCase cases[] = {
        {"Menu_SetBtGame", "Menu_IsBtGame", &CMenuManager::m_mpBtGame, MpManager::RETURN_BT_GAME},
        {"Menu_SetLocalGame", "Menu_IsLocalGame", &CMenuManager::m_mpLocalGame, MpManager::RETURN_LOCAL_GAME},
        {"Menu_SetOnlineGame", "Menu_IsOnlineGame", &CMenuManager::m_mpOnlineGame, MpManager::RETURN_ONLINE_GAME},
        {"Menu_SetServer", "Menu_IsServer", &CMenuManager::m_mpServer, -1},
        {"Menu_SetClient", "Menu_IsClient", &CMenuManager::m_mpClient, -1},
    };
    for (const SKindCase& c : cases) {
        const std::string name = c.setter;
        Run(name + "(true)");
        EXPECT_EQ("true", Eval(std::string(c.query) + "()")) << name;
        EXPECT_TRUE((*m_menus).*c.menuFlag) << name;
        // Exactly the row's own mark may be set. A returnMark of -1 equals no index, so for the
        // server and client rows all five marks have to stay false.
        for (int mark = 0; mark < 5; ++mark)
            EXPECT_EQ(mark == c.returnMark, mp.m_returnMarks[mark]) << name << " mark " << mark;
        Run(name + "(false)");
        EXPECT_EQ("false", Eval(std::string(c.query) + "()")) << name;
        // Switching the kind off has to clear the marks again, which also gives the next row a
        // clean start.
        for (bool mark : mp.m_returnMarks)
            EXPECT_FALSE(mark) << name;
    }

    EXPECT_EQ("false", Eval("Menu_BTAvailable()"));
    mp.m_btAvailable = true;
    EXPECT_EQ("true", Eval("Menu_BTAvailable()"));
    Run("Menu_SetVesk1Achievement(true)");
    EXPECT_TRUE(mp.m_firstGameReward);
    EXPECT_EQ("true", Eval("Menu_IsVesk1Achievement()"));
    // A missing argument counts as false, so this call takes back the reward set just above.
    Run("Menu_SetVesk1Achievement()");
    EXPECT_EQ("false", Eval("Menu_IsVesk1Achievement()"));
}

TEST_F(MenuMatchKindScripts, LevelsRanksAndTheXpBarReadTheManagersTables)
{
    {
        // Without a manager: zeros, no rank, the bar left alone.
        EXPECT_EQ("0", Eval("Menu_GetMPLevelByXP(500, 0)"));
        EXPECT_EQ("0", Eval("Menu_GetMaxXP()"));
        EXPECT_EQ("-1", Eval("Menu_GetMPRankLevelStringId(500, 0)"));
        // The width comes from the layout, so it is remembered here rather than written as a
        // number.
        const int w = Bar()->m_w;
        Run("Menu_CalculateXPBar(500, 0)");
        EXPECT_EQ(w, Bar()->m_w);
    }
    // Created only after the block above, which needs the functions to run with no manager
    // present.
    MpManager mp;
    LoadTables(mp);
    struct SXpCase
    {
        int xp, resets;
        int level, nextXp, animOffset;
    };
    // With 450 XP the level is 2, the next threshold is 600 and the second rank gives offset 6. At
    // 600 no threshold is left, so the next XP is 0. Three resets change nothing, the fourth lifts
    // even 50 XP to level 3 and offset 7, but the next XP stays 100 because that query is given
    // the XP alone.
    const SXpCase cases[] = {
        {0, 0, 0, 100, 5},     // below the first threshold: the first rank
        {100, 0, 1, 300, 5},
        {299, 0, 1, 300, 5},
        {450, 1, 2, 600, 6},
        {600, 0, 3, 0, 7},
        {600, 3, 3, 0, 7},
        {50, 4, 3, 100, 7},    // four resets: the top level and rank
    };
    for (const SXpCase& c : cases) {
        const std::string args = std::to_string(c.xp) + ", " + std::to_string(c.resets);
        EXPECT_EQ(std::to_string(c.level), Eval("Menu_GetMPLevelByXP(" + args + ")")) << args;
        // The menu scripts pass the XP here.
        EXPECT_EQ(std::to_string(c.nextXp), Eval("Menu_GetMPXPForNextLevel(" + std::to_string(c.xp) + ")")) << args;
        EXPECT_EQ(std::to_string(c.animOffset), Eval("Menu_GetMPRankLevelAnimIdxOffset(" + args + ")")) << args;
    }
    EXPECT_EQ("600", Eval("Menu_GetMaxXP()"));

    // The bar: its reference width times how far the XP is into its level.
    const int refW = Bar()->GetRefRectW();
    const int refH = Bar()->GetRefRectH();
    // With a reference width of 0 every expected fill would be 0, and the rows below could pass
    // without the bar being computed.
    ASSERT_GT(refW, 0);
    struct SBarCase
    {
        int xp, resets;
        float fill;
    };
    // The fill is (XP - low end) / (high end - low end): for 450 that is (450 - 300) / (600 - 300)
    // = 0.5, and for 150 it is 150 / 300 = 0.5.
    const SBarCase bars[] = {
        {0, 0, 0.0f},     // the low end of level 0 (0 .. 100): empty
        {300, 0, 0.0f},   // the low end of level 2 (300 .. 600): empty
        {150, 0, 0.5f},   // half of level 1, which the table spans from 0 .. 300
        {450, 0, 0.5f},   // half of 300 .. 600
        {600, 0, 1.0f},   // the top XP: full
        {150, 4, 1.0f},   // four resets: full
        {-50, 0, 0.0f},   // below any level: 0 .. 100, never negative
    };
    for (const SBarCase& b : bars) {
        // The bar is shrunk to 1 by 1 so that no row can pass on the size the row before it left.
        // The call has to set the height as well as the width.
        Bar()->SetSize(1, 1);
        Run("Menu_CalculateXPBar(" + std::to_string(b.xp) + ", " + std::to_string(b.resets) + ")");
        // The cast drops the fraction: a reference width of 75 at half fill is expected to be 37,
        // not 38.
        EXPECT_EQ(int(float(refW) * b.fill), Bar()->m_w) << b.xp << "/" << b.resets;
        EXPECT_EQ(refH, Bar()->m_h) << b.xp << "/" << b.resets;
    }
}

TEST_F(MenuMatchKindScripts, FiltersSearchTheLobbyOnlyInAnOnlineGame)
{
    QorvexManager online;
    // The unique_ptr below takes ownership. This raw pointer stays only for looking at the
    // counters, and is valid as long as the manager keeps the lobby.
    CFilterRecordingLobby* lobby = new CFilterRecordingLobby();
    online.SetLobbySkin(std::unique_ptr<CLobbySkin>(lobby));
    CLevelsManager levels;
    // Level 1 has the title 301 that the map text 31209 shows. The third level keeps its default
    // title.
    levels.m_mpLevels.resize(3);
    levels.m_mpLevels[0].titleId = 300;
    levels.m_mpLevels[1].titleId = 301;

    // No online game has been set yet, so the call may neither search nor leave conditions in the
    // lobby.
    Run("Menu_ApplyFilters()");
    EXPECT_EQ(0, lobby->listSearches + lobby->joinSearches);
    EXPECT_EQ(nullptr, lobby->m_filterConditions);

    Run("Menu_SetOnlineGame(true) Menu_ApplyFilters()");
    EXPECT_EQ(1, lobby->listSearches);
    EXPECT_EQ(LOBBY_SEARCH_LIST, lobby->GetLobbyState());
    EXPECT_EQ(LOBBY_MAIN, lobby->GetReturnState());
    const CLobbyParameterAndQuery* first = lobby->m_filterConditions.get();
    ASSERT_NE(nullptr, first);

    // With the join switch on, the same script call goes to the friend search instead of the room
    // list, with flag 1.
    dynamic_cast<CMenuSwitch*>(m_menus->FindObject(31204))->SetOnOffState(true);
    dynamic_cast<CMenuSweep*>(m_menus->FindObject(31207))->SetSelected(2);
    Run("Menu_ApplyFilters()");
    EXPECT_EQ(1, lobby->joinSearches);
    EXPECT_EQ(1, lobby->joinFlag);
    // The search has to receive the very object the lobby holds, not another one with equal
    // contents.
    EXPECT_EQ(lobby->m_filterConditions.get(), lobby->joinQuery);
    EXPECT_EQ(LOBBY_SEARCH_FRIENDS, lobby->GetLobbyState());
    EXPECT_EQ(LOBBY_MAIN, lobby->GetReturnState());

    // A mode selector with nothing chosen searches any mode.
    dynamic_cast<CMenuSweep*>(m_menus->FindObject(31207))->SetSelected(-1);
    // The three extra arguments must not stop the search, so the join count goes from 1 to 2.
    Run("Menu_ApplyFilters(1, 'x', {})");
    EXPECT_EQ(2, lobby->joinSearches);
}

TEST_F(MenuMatchKindScripts, EveryManagerFunctionTakesNoWrongAndExtraArguments)
{
    const char* const names[] = {
        "Menu_BTAvailable", "Menu_GetMPLevelByXP", "Menu_GetMPXPForNextLevel", "Menu_GetMaxXP",
        "Menu_CalculateXPBar", "Menu_GetMPRankLevelStringId", "Menu_GetMPRankLevelAnimIdxOffset",
        "Menu_SetBtGame", "Menu_IsBtGame", "Menu_SetOnlineGame", "Menu_IsOnlineGame",
        "Menu_SetLocalGame", "Menu_IsLocalGame", "Menu_SetServer", "Menu_IsServer", "Menu_SetClient",
        "Menu_IsClient", "Menu_SetVesk1Achievement", "Menu_IsVesk1Achievement", "Menu_ApplyFilters",
    };
    int count = 0;
    const SScriptFunction* functions = GetMenuMPScriptFunctions(&count);
    std::set<std::string> registered;
    // The set drops repeats, so the check below finds a name that is missing but not one that is
    // registered twice.
    for (int i = 0; i < count; ++i)
        registered.insert(functions[i].name);
    for (const char* name : names)
        EXPECT_EQ(1u, registered.count(name)) << name;

    // The lists cover no arguments, nil, a table and a function where numbers are expected, values
    // far outside int, NaN from 0/0, both limits of a 32-bit int, and a 3000-character string
    // followed by 16 numbers.
    const std::string lists[] = {
        "", "nil, nil", "{}, print, true", "1e30, -1e30, 0/0", "-2147483648, 2147483647, -3",
        "'" + std::string(3000, 'x') + "', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16",
    };
    // Without the managers, then with an empty and a loaded multiplayer manager.
    for (int round = 0; round < 3; ++round) {
        // Declared inside the loop, so each round's manager is destroyed before the next one is
        // made and two never exist together. In round 0 it stays null.
        std::unique_ptr<MpManager> mp;
        if (round > 0)
            mp.reset(new MpManager());
        if (round > 1)
            LoadTables(*mp);
        for (const char* name : names)
            for (const std::string& args : lists)
                Run(std::string(name) + "(" + args + ")");
        // The bar must not end up with a negative width, even after XP values such as -2147483648.
        EXPECT_GE(Bar()->m_w, 0) << round;
    }
}

namespace {

// The filter screen keeps to the capture-the-flag levels when its own mode selector shows that
// mode (option 3), whatever mode the match choices of the menus hold.
TEST_F(MenuMatchKindScripts, TheFilterScreenReadsItsModeFromItsOwnSelector)
{
    CLevelsManager levels;
    levels.m_mpLevels.resize(10);
    struct SModeCase { int option, matchMode, nextLevel; };
    // In each row the match mode contradicts the selector. If the screen read the match mode, the
    // first row would no longer give 1 and the other two would no longer give 0.
    static const SModeCase cases[] = {
        {3, 0, 1},  // capture the flag: from any level to its first level
        {0, 3, 0},  // any mode, whatever the match choices
        {4, 3, 0},
    };
    for (const SModeCase& c : cases) {
        SCOPED_TRACE(c.option);
        dynamic_cast<CMenuSweep*>(m_menus->FindObject(31207))->SetSelected(c.option);
        m_menus->m_mpGameMode = c.matchMode;
        GS_Filters filters;
        // Starts from -1, any level, so that one change leads to level 0 when all levels count and
        // to level 1 when only the capture-the-flag levels do.
        filters.m_level = -1;
        filters.OnEvent(vqGameState::EngineString("ChangeLevel"));
        filters.Update();
        EXPECT_EQ(c.nextLevel, filters.m_level);
    }
}

} // namespace

namespace {

// The filter screen's mode and level objects as animated buttons with options: the screen walks
// the capture-the-flag levels for option 3 and shows each level's title, and the search script
// reads the same two choices into its conditions (level 1, mode 2).
class MenuFilterButtons : public MenuFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        // Six hundred strings, because the test gives its levels the titles 500 to 509.
        for (int i = 0; i < 600; ++i)
            m_strings.Texts.emplace_back("S" + std::to_string(i), "A");
        menufile::MenuFile file;
        file.Add(MakeScreen(20, true));
        menufile::Button mode;
        mode.id = GS_Filters::MODE_BUTTON;
        mode.parentId = 20;
        mode.layoutFrame = 1;
        // The alternatives are S283 to S287, so index 3, which the test selects, shows S286.
        for (int i = 0; i < 5; ++i)
            mode.alternatives.push_back("S" + std::to_string(283 + i));
        file.Add(mode);
        menufile::Button level;
        level.id = GS_Filters::LEVEL_BUTTON;
        level.parentId = 20;
        level.layoutFrame = 1;
        // The same string as the first mode alternative. The test expects the screen to take a
        // level button with this text as any level, -1.
        level.text = "S283";
        file.Add(level);
        LoadAndEnter(file);
    }
};

TEST_F(MenuFilterButtons, TheScreenAndTheSearchReadTheSameButtons)
{
    onlinetestsupport::OnlineEnvironment env(1);
    // The temporary stream closes at the end of this statement, so the settings are fully written
    // before the online manager is created further down.
    std::ofstream(env.Folder() / "oconf.bar", std::ios::binary) << "GAME_PARAM_COUNT: 3\nGAME_PARAM_TYPE: 1|2|0\n";
    CLevelsManager levels;
    levels.m_mpLevels.resize(10);
    // Title 500 + i makes the shown string reveal the level: 501 on the button means level 1.
    for (int i = 0; i < 10; ++i)
        levels.m_mpLevels[std::size_t(i)].titleId = 500 + i;
    auto* mode = dynamic_cast<CMenuAnimatedButton*>(m_menus->FindObject(GS_Filters::MODE_BUTTON));
    auto* level = dynamic_cast<CMenuAnimatedButton*>(m_menus->FindObject(GS_Filters::LEVEL_BUTTON));
    ASSERT_NE(nullptr, mode);
    ASSERT_NE(nullptr, level);
    mode->m_alternativeIndex = 3;  // capture the flag
    // The match choices hold mode 0, so the capture-the-flag walk can only come from the mode
    // button.
    m_menus->m_mpGameMode = 0;

    GS_Filters filters;
    EXPECT_EQ(-1, filters.m_level) << "the button shows any level";
    filters.OnEvent(vqGameState::EngineString("ChangeLevel"));
    filters.Update();
    EXPECT_EQ(1, filters.m_level);
    EXPECT_EQ(501, level->m_stringId);

    QorvexManager online;
    CFilterRecordingLobby* lobby = new CFilterRecordingLobby();
    online.SetLobbySkin(std::unique_ptr<CLobbySkin>(lobby));
    ASSERT_EQ(0, CLuaScriptManager::Singleton->LoadFromString("Menu_SetOnlineGame(true) Menu_ApplyFilters()"));
    ASSERT_EQ(1, lobby->listSearches);
    ASSERT_NE(nullptr, lobby->m_filterConditions);
    int length = 0;
    // The caller owns the returned array and frees it with delete[], and the length comes back
    // through the argument.
    std::unique_ptr<char[]> packed(lobby->m_filterConditions->PackParameter(length));
    // The length 11 is given because the data contains zero bytes, at which a plain C string would
    // end. The literal is split before the digits since "\x011" would be read as one longer hex
    // escape.
    const std::string expected("\x02\x00\x02\x00\x01" "1" "\x01\x02\x00\x01" "2", 11);
    // Checked before the next line builds a string from the pointer, which must not be null there.
    ASSERT_NE(nullptr, packed);
    EXPECT_EQ(expected, std::string(packed.get(), std::size_t(length)));
}

} // namespace

TEST_F(MenuMatchKindScripts, TheMatchLevelsListGivesEachLevelsTitleAndPicture)
{
    CLevelsManager levels;
    levels.m_mpLevels.resize(2);
    levels.m_mpLevels[0].titleId = 300;
    levels.m_mpLevels[0].sprite = "mp_hangar.bsprite";
    levels.m_mpLevels[1].titleId = 301;
    levels.m_mpLevels[1].sprite = "mp_docks.bsprite";
    struct SLevelCase { int index; const char* title; const char* sprite; };
    // With two levels, index 2 is the first one past the end and -1 lies before the start. Both
    // give the title -1 and an empty picture name.
    const SLevelCase cases[] = {{0, "300", "mp_hangar.bsprite"}, {1, "301", "mp_docks.bsprite"}, {2, "-1", ""}, {-1, "-1", ""}};
    for (const SLevelCase& c : cases) {
        const std::string index = std::to_string(c.index);
        EXPECT_EQ(c.title, Eval("Menu_GetMPLevelStringId(" + index + ")")) << c.index;
        EXPECT_EQ(c.sprite, Eval("Menu_GetMPLevelSprite(" + index + ")")) << c.index;
    }
}
