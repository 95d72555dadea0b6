#include "game/app/Application.h"
#include "game/app/CGameSettings.h"
#include "game/app/SaveFile.h"
#include "game/level/CLevelsManager.h"
#include "game/menus/MenuButton.h"
#include "game/menus/MenuRectangle.h"
#include "game/menus/MenuSlider.h"
#include "game/menus/MenuSweep.h"
#include "game/menus/MenuTexts.h"
#include "game/multiplayer/MpManager.h"
#include "game/objects/MultiplayerRecords.h"
#include "game/script/LuaApi.h"
#include "game/script/ScriptBridge.h"
#include "game/states/GS_Filters.h"
#include "online/CLobbyParameterAndQuery.h"
#include "online/CLobbySkin.h"
#include "online/QorvexManager.h"
#include "tests/game/menus/MenuTestFixture.h"
#include "tests/online/OnlineTestSupport.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace menutest;

// The multiplayer menu functions that answer through the multiplayer manager, through real Lua:
// the kind of match in both managers, the level, rank and XP-bar queries over a written level
// table, the first-game reward, the lobby search of the filter screen, and every one of them
// with no, wrong and extra arguments, with and without the managers.
namespace {

class CFilterRecordingLobby : public CLobbySkin
{
public:
    void IsHandleEventFilterRoom_Condition() override { ++listSearches; }
    void IsHandleEventFilterRoom_Friend(unsigned char flag, CLobbyParameterAndQuery* conditions) override
    {
        ++joinSearches;
        joinFlag = flag;
        joinQuery = conditions;
    }
    int listSearches = 0;
    int joinSearches = 0;
    int joinFlag = -1;
    const CLobbyParameterAndQuery* joinQuery = nullptr;
};

// The menu fixture with real Lua: Run loads a chunk, Eval gives an expression's value as text
// ("nil" for nil).
class MenuLuaFixture : public MenuFixture
{
protected:
    void Run(const std::string& text)
    {
        ASSERT_EQ(0, CLuaScriptManager::Singleton->LoadFromString(text.c_str())) << text;
    }
    std::string Eval(const std::string& expression)
    {
        Run("result = tostring(" + expression + ")");
        lua_State* L = CLuaScriptManager::Singleton->GetState();
        lua_getglobal(L, "result");
        const std::string s = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
        lua_pop(L, 1);
        return s;
    }
};

// Screen 10 holds the XP bar 31910 and the filter screen's join switch 31204, mode selector
// 31207 (5 options) and map text 31209 (string 301).
class MenuMatchKindScripts : public MenuLuaFixture
{
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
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
        ASSERT_NE(nullptr, Bar());
    }

    CMenuRectangle* Bar() { return dynamic_cast<CMenuRectangle*>(m_menus->FindObject(31910)); }

    // Levels from 100, 300 and 600 XP; ranks "S350" (icon 5), "S351" (6), "S352" (7).
    void LoadTables(MpManager& mp)
    {
        CComponentMPLevelXPTable table;
        table.m_levelXp = {100, 300, 600};
        mp.LoadLevelXPData(&table);
        CComponentMPRankLevel ranks;
        for (int i = 0; i < 3; ++i) {
            CContainerRank r;
            r.m_name = "S" + std::to_string(350 + i);
            r.m_iconOffset = 5 + i;
            ranks.m_ranks.push_back(r);
        }
        mp.LoadRankLevelData(&ranks);
    }
};

} // namespace

TEST_F(MenuMatchKindScripts, KindOfMatchSetsTheMenusAndTheManagersReturnMark)
{
    MpManager mp;
    struct SKindCase
    {
        const char* setter;
        const char* query;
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
        for (int mark = 0; mark < 5; ++mark)
            EXPECT_EQ(mark == c.returnMark, mp.m_returnMarks[mark]) << name << " mark " << mark;
        Run(name + "(false)");
        EXPECT_EQ("false", Eval(std::string(c.query) + "()")) << name;
        for (bool mark : mp.m_returnMarks)
            EXPECT_FALSE(mark) << name;
    }

    EXPECT_EQ("false", Eval("Menu_BTAvailable()"));
    mp.m_btAvailable = true;
    EXPECT_EQ("true", Eval("Menu_BTAvailable()"));
    Run("Menu_SetVesk1Achievement(true)");
    EXPECT_TRUE(mp.m_firstGameReward);
    EXPECT_EQ("true", Eval("Menu_IsVesk1Achievement()"));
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
        const int w = Bar()->m_w;
        Run("Menu_CalculateXPBar(500, 0)");
        EXPECT_EQ(w, Bar()->m_w);
    }
    MpManager mp;
    LoadTables(mp);
    struct SXpCase
    {
        int xp, resets;
        int level, nextXp, animOffset;
    };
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
    ASSERT_GT(refW, 0);
    struct SBarCase
    {
        int xp, resets;
        float fill;
    };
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
        Bar()->SetSize(1, 1);
        Run("Menu_CalculateXPBar(" + std::to_string(b.xp) + ", " + std::to_string(b.resets) + ")");
        EXPECT_EQ(int(float(refW) * b.fill), Bar()->m_w) << b.xp << "/" << b.resets;
        EXPECT_EQ(refH, Bar()->m_h) << b.xp << "/" << b.resets;
    }
}

TEST_F(MenuMatchKindScripts, FiltersSearchTheLobbyOnlyInAnOnlineGame)
{
    QorvexManager online;
    CFilterRecordingLobby* lobby = new CFilterRecordingLobby();
    online.SetLobbySkin(std::unique_ptr<CLobbySkin>(lobby));
    CLevelsManager levels;
    levels.m_mpLevels.resize(3);
    levels.m_mpLevels[0].titleId = 300;
    levels.m_mpLevels[1].titleId = 301;

    Run("Menu_ApplyFilters()");
    EXPECT_EQ(0, lobby->listSearches + lobby->joinSearches);
    EXPECT_EQ(nullptr, lobby->m_filterConditions);

    Run("Menu_SetOnlineGame(true) Menu_ApplyFilters()");
    EXPECT_EQ(1, lobby->listSearches);
    EXPECT_EQ(LOBBY_SEARCH_LIST, lobby->GetLobbyState());
    EXPECT_EQ(LOBBY_MAIN, lobby->GetReturnState());
    const CLobbyParameterAndQuery* first = lobby->m_filterConditions.get();
    ASSERT_NE(nullptr, first);

    dynamic_cast<CMenuSwitch*>(m_menus->FindObject(31204))->SetOnOffState(true);
    dynamic_cast<CMenuSweep*>(m_menus->FindObject(31207))->SetSelected(2);
    Run("Menu_ApplyFilters()");
    EXPECT_EQ(1, lobby->joinSearches);
    EXPECT_EQ(1, lobby->joinFlag);
    EXPECT_EQ(lobby->m_filterConditions.get(), lobby->joinQuery);
    EXPECT_EQ(LOBBY_SEARCH_FRIENDS, lobby->GetLobbyState());
    EXPECT_EQ(LOBBY_MAIN, lobby->GetReturnState());

    // A mode selector with nothing chosen searches any mode.
    dynamic_cast<CMenuSweep*>(m_menus->FindObject(31207))->SetSelected(-1);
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
    for (int i = 0; i < count; ++i)
        registered.insert(functions[i].name);
    for (const char* name : names)
        EXPECT_EQ(1u, registered.count(name)) << name;

    const std::string lists[] = {
        "", "nil, nil", "{}, print, true", "1e30, -1e30, 0/0", "-2147483648, 2147483647, -3",
        "'" + std::string(3000, 'x') + "', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16",
    };
    // Without the managers, then with an empty and a loaded multiplayer manager.
    for (int round = 0; round < 3; ++round) {
        std::unique_ptr<MpManager> mp;
        if (round > 0)
            mp.reset(new MpManager());
        if (round > 1)
            LoadTables(*mp);
        for (const char* name : names)
            for (const std::string& args : lists)
                Run(std::string(name) + "(" + args + ")");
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
        for (int i = 0; i < 600; ++i)
            m_strings.Texts.emplace_back("S" + std::to_string(i), "A");
        menufile::MenuFile file;
        file.Add(MakeScreen(20, true));
        menufile::Button mode;
        mode.id = GS_Filters::MODE_BUTTON;
        mode.parentId = 20;
        mode.layoutFrame = 1;
        for (int i = 0; i < 5; ++i)
            mode.alternatives.push_back("S" + std::to_string(283 + i));
        file.Add(mode);
        menufile::Button level;
        level.id = GS_Filters::LEVEL_BUTTON;
        level.parentId = 20;
        level.layoutFrame = 1;
        level.text = "S283";
        file.Add(level);
        LoadAndEnter(file);
    }
};

TEST_F(MenuFilterButtons, TheScreenAndTheSearchReadTheSameButtons)
{
    onlinetestsupport::OnlineEnvironment env(1);
    std::ofstream(env.Folder() / "oconf.bar", std::ios::binary) << "GAME_PARAM_COUNT: 3\nGAME_PARAM_TYPE: 1|2|0\n";
    CLevelsManager levels;
    levels.m_mpLevels.resize(10);
    for (int i = 0; i < 10; ++i)
        levels.m_mpLevels[std::size_t(i)].titleId = 500 + i;
    auto* mode = dynamic_cast<CMenuAnimatedButton*>(m_menus->FindObject(GS_Filters::MODE_BUTTON));
    auto* level = dynamic_cast<CMenuAnimatedButton*>(m_menus->FindObject(GS_Filters::LEVEL_BUTTON));
    ASSERT_NE(nullptr, mode);
    ASSERT_NE(nullptr, level);
    mode->m_alternativeIndex = 3;  // capture the flag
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
    std::unique_ptr<char[]> packed(lobby->m_filterConditions->PackParameter(length));
    const std::string expected("\x02\x00\x02\x00\x01" "1" "\x01\x02\x00\x01" "2", 11);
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
    const SLevelCase cases[] = {{0, "300", "mp_hangar.bsprite"}, {1, "301", "mp_docks.bsprite"}, {2, "-1", ""}, {-1, "-1", ""}};
    for (const SLevelCase& c : cases) {
        const std::string index = std::to_string(c.index);
        EXPECT_EQ(c.title, Eval("Menu_GetMPLevelStringId(" + index + ")")) << c.index;
        EXPECT_EQ(c.sprite, Eval("Menu_GetMPLevelSprite(" + index + ")")) << c.index;
    }
}

// The multiplayer and online menu functions through real Lua on the menu manager over written
// records: the match-setup screen's defaults per game mode, the match options and their names
// as the menu scripts spell them, the login keyboard, and every function with no, wrong and
// extra arguments.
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
    sweep.itemFrames.assign(std::size_t(count), 2);
    for (int i = 0; i < count; ++i)
        sweep.itemTexts.push_back("S" + std::to_string(firstStringId + i));
    return sweep;
}

const int SwitchIds[] = {1136, 31215, 1137, 31216, 1138, 31217, 31218};

// Screen 10 is the match-setup screen: the mode selector 1120 (modes 278 to 282), the time
// selector 1121 (5 options, 303 up), the score selectors 31922 to 31924 (8 options, 293 up), the
// player selectors 1123 and 33013 (9 options, 284 up), and the seven option switches.
class MenuMultiplayerScripts : public MenuLuaFixture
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
            s.on = true;
            file.Add(s);
        }
        LoadAndEnter(file);
        ASSERT_NE(nullptr, Sweep(1120));
        ASSERT_EQ(5, Sweep(1120)->GetItemCount());
        ASSERT_NE(nullptr, Switch(31218));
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
    const SModeCase cases[] = {
        {0, 10, 5, 10, true, {1121, 31922, 1123}, {1137, 31216}},          // string 278
        {1, 10, 5, 6, true, {1121, 31923, 33013}, {}},                     // 279
        {2, 10, 3, 6, true, {1121, 31924, 33013}, {}},                     // 280
        {3, 10, 3, 6, true, {1121, 31924, 33013}, {1137, 31216}},          // 281
        {4, 10, 10, 10, false, {1121, 31922, 1123}, {1138, 31217, 1137, 31216}},  // 282
        {-1, 0, 0, 0, false, {}, {}},  // no mode: everything hidden, nothing stored
    };
    for (const SModeCase& c : cases) {
        // Start from a screen that another mode and the player left behind.
        Run("Menu_SetMPRageMode(true) Menu_SetMPFriendlyFire(true) Menu_SetMPWeaponsStay(true)"
            " Menu_SetMPTimeLimit(0) Menu_SetMPFragLimit(0) Menu_SetMPMaxPlayers(0)");
        for (int id : {1121, 31922, 31923, 31924, 1123, 33013})
            Sweep(id)->SetVisible(true);
        for (int id : SwitchIds)
            Switch(id)->SetEnabled(false);
        Sweep(1120)->SetSelected(c.mode);

        Run("Menu_MPResetLevelSelectionDefaultsForCurrentGameMode()");
        const std::string row = "mode " + std::to_string(c.mode);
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
    Sweep(31923)->SetSelected(7);
    Sweep(33013)->SetSelected(0);
    Run("Menu_UptateMPTimeLimitFromObject(1121) Menu_UptateMPScoreLimitFromObject(31923)"
        " Menu_UptateMPMaxPlayersFromObject(33013)");
    EXPECT_EQ(30, m_menus->m_mpTimeLimit);
    EXPECT_EQ(100, m_menus->m_mpScoreLimit);
    EXPECT_EQ(2, m_menus->m_mpMaxPlayers);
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
    Run("Menu_SetMPLoginUserPassword()");
    EXPECT_TRUE(m_menus->m_keyboardShown);
    EXPECT_FALSE(m_menus->m_editingUserName);
    EXPECT_TRUE(m_menus->m_editingPassword);
}

TEST_F(MenuMultiplayerScripts, EveryFunctionTakesNoWrongAndExtraArguments)
{
    const std::string lists[] = {
        "", "nil, nil", "{}, print, true", "1e30, -1e30, 0/0", "-1, -2, -3",
        "'" + std::string(3000, 'x') + "', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16",
    };
    int count = 0;
    const SScriptFunction* functions = GetMenuMPScriptFunctions(&count);
    ASSERT_EQ(60, count);
    for (int i = 0; i < count; ++i)
        for (const std::string& args : lists)
            Run(std::string(functions[i].name) + "(" + args + ")");
    // No selector chosen, no mode stored out of range.
    EXPECT_GE(m_menus->m_mpGameMode, -1);
    EXPECT_LT(m_menus->m_mpGameMode, 5);
}

// The menu script functions of multi-option widgets, the screen-change flag and the
// control-scheme screen's texts, through real Lua on the menu manager over written records.
namespace {

const int TextIds[4] = {31920, 31915, 31916, 31917};

// Screen 10 holds a button with three alternative texts and no fixed text (20), a sweep of
// three items (30), the control-scheme picture button (31914) and its four texts, and the
// promotion button (31087).
class MenuOptionScripts : public MenuLuaFixture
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
