// Script functions of the multiplayer and online menus: network and login state, the player's
// online statistics, and the match options with the defaults of each game mode. They act on
// the menu manager's match choices and keyboard, the online manager's profile and the
// leaderboard; an absent manager makes setters do nothing and queries answer false, 0 or "".
// Numbers pass through unchanged (the statistics are XP, kills and counts as the service gives
// them). Names stay as the menu scripts spell them. The kind of match (Bluetooth, local or
// online; host or client), the XP and rank tables and the first-game reward go through the
// multiplayer manager; the level and rank functions take the XP the menu scripts pass.
#include "game/app/Application.h"
#include "game/app/Platform.h"
#include "game/level/CLevelsManager.h"
#include "game/menus/MenuManager.h"
#include "game/menus/MenuRectangle.h"
#include "game/menus/MenuSlider.h"
#include "game/menus/MenuSweep.h"
#include "game/menus/MenuTexts.h"
#include "game/multiplayer/MpManager.h"
#include "game/script/CLuaScriptManager.h"
#include "game/script/LuaApi.h"
#include "game/script/ScriptBridge.h"
#include "game/states/GS_Filters.h"
#include "game/states/vqGameState.h"
#include "online/CLobbyParameterAndQuery.h"
#include "online/CLobbySkin.h"
#include "online/COVLive.h"
#include "online/QorvexLeaderBoard.h"
#include "online/QorvexManager.h"

#include <cstdio>
#include <iterator>

namespace {

CMenuManager* MpMenus()
{
    return CMenuManager::Singleton;
}

QorvexManager* MpOnline()
{
    return QorvexManager::Singleton;
}

QorvexLeaderBoard* MpBoard()
{
    const COnline* online = MpOnline() != nullptr ? MpOnline()->GetOnline() : nullptr;
    return online != nullptr ? online->GetLeaderBoard() : nullptr;
}

int MpPushBool(lua_State* L, bool v)
{
    lua_pushboolean(L, v ? 1 : 0);
    return 1;
}

int MpPushInt(lua_State* L, int v)
{
    lua_pushinteger(L, v);
    return 1;
}

// ---- Network and login ----

int Menu_IsWLanEnabled(lua_State* L)
{
    return MpPushBool(L, MP_IsWLanEnabled());
}

int Menu_IsInternetAvailable(lua_State* L)
{
    return MpPushBool(L, MP_IsWLanEnabled() || MP_Is3GEnabled());
}

// Whether the local multiplayer menus stand under the others: false, a constant. The local
// game's screen is opened from the main menu's LOCAL GAME itself, and the front end rebuilt
// after a match (MpMenuScreens::RebuildAfterMatch) does not put it under the host list.
int Menu_hasLocalMP(lua_State* L)
{
    return MpPushBool(L, false);
}

// Kind 50 is the online menu state.
int Menu_IsLocalMP(lua_State* L)
{
    const vqGameState* top = Application::HasInstance() ? Application::GetInstance()->CurrentState() : nullptr;
    return MpPushBool(L, top != nullptr && top->isKindOf(50));
}

int Menu_IsUsernameNull(lua_State* L)
{
    return MpPushBool(L, MpOnline() == nullptr || MpOnline()->GetUserName().empty());
}

int Menu_IsPasswordNull(lua_State* L)
{
    return MpPushBool(L, MpOnline() == nullptr || MpOnline()->GetPassword().empty());
}

int Menu_IsMPLoginRememberMe(lua_State* L)
{
    return MpPushBool(L, MpOnline() != nullptr && MpOnline()->GetRememberMe());
}

int Menu_SetMPLoginRememberMe(lua_State* L)
{
    if (MpOnline() != nullptr)
        MpOnline()->SetRememberMe(ScriptArgBool(L, 1));
    return 0;
}

// The on-screen keyboard opens for one field; the argument is not used.
void MpOpenKeyboard(bool userName)
{
    if (MpMenus() == nullptr)
        return;
    MpMenus()->m_keyboardShown = true;
    MpMenus()->m_editingUserName = userName;
    MpMenus()->m_editingPassword = !userName;
}

int Menu_SetMPLoginUserName(lua_State*)
{
    MpOpenKeyboard(true);
    return 0;
}

int Menu_SetMPLoginUserPassword(lua_State*)
{
    MpOpenKeyboard(false);
    return 0;
}

int Menu_LoadProfile(lua_State*)
{
    if (MpOnline() != nullptr)
        MpOnline()->LoadProfile();
    return 0;
}

int Menu_GetMPUserName(lua_State* L)
{
    lua_pushstring(L, MpOnline() != nullptr ? MpOnline()->GetPlayerName().c_str() : "");
    return 1;
}

// ---- Online statistics (values the service has not given read as 0) ----

template <int (QorvexLeaderBoard::*Getter)() const>
int MpBoardValue(lua_State* L)
{
    const QorvexLeaderBoard* board = MpBoard();
    return MpPushInt(L, board != nullptr ? (board->*Getter)() : 0);
}

int Menu_MPEvolve(lua_State*)
{
    if (MpBoard() != nullptr)
        MpBoard()->Evolve();
    return 0;
}

// ---- Levels and ranks by XP (the multiplayer manager's tables; 0 without a manager) ----

MpManager* MpMatch()
{
    return MpManager::Singleton;
}

int Menu_BTAvailable(lua_State* L)
{
    return MpPushBool(L, MpMatch() != nullptr && MpMatch()->m_btAvailable);
}

int Menu_GetMPLevelByXP(lua_State* L)
{
    return MpPushInt(L, MpMatch() != nullptr ? MpMatch()->GetLevel(ScriptArgInt(L, 1), ScriptArgInt(L, 2)) : 0);
}

int Menu_GetMPXPForNextLevel(lua_State* L)
{
    return MpPushInt(L, MpMatch() != nullptr ? MpMatch()->GetXPForNextLevel(ScriptArgInt(L, 1)) : 0);
}

int Menu_GetMaxXP(lua_State* L)
{
    return MpPushInt(L, MpMatch() != nullptr ? MpMatch()->GetMaxXP() : 0);
}

// -1 without a manager or a rank table.
int Menu_GetMPRankLevelStringId(lua_State* L)
{
    return MpPushInt(L, MpMatch() != nullptr ? MpMatch()->GetRankLevelStringId(ScriptArgInt(L, 1), ScriptArgInt(L, 2))
                                             : -1);
}

int Menu_GetMPRankLevelAnimIdxOffset(lua_State* L)
{
    return MpPushInt(L, MpMatch() != nullptr
                            ? MpMatch()->GetRankLevelAnimIdxOffset(ScriptArgInt(L, 1), ScriptArgInt(L, 2))
                            : 0);
}

// The XP bar: how far the XP is into its level, full from four resets or at the top XP.
const int MpXpBar = 31910;

float MpXpBarFill(const MpManager& mp, int xp, int resets)
{
    if (resets >= 4 || xp >= mp.GetMaxXP())
        return 1.0f;
    int low = 0, high = 0;
    mp.GetXPRangeForLevel(mp.GetLevel(xp, resets), low, high);
    if (high <= low)
        return 0.0f;
    // 64-bit difference: script XP may be anywhere in the int range.
    const float fill = float(std::int64_t(xp) - low) / float(std::int64_t(high) - low);
    return fill < 0.0f ? 0.0f : (fill > 1.0f ? 1.0f : fill);
}

int Menu_CalculateXPBar(lua_State* L)
{
    if (MpMatch() == nullptr || MpMenus() == nullptr)
        return 0;
    CMenuRectangle* bar = dynamic_cast<CMenuRectangle*>(MpMenus()->FindObject(MpXpBar));
    if (bar == nullptr)
        return 0;
    const float fill = MpXpBarFill(*MpMatch(), ScriptArgInt(L, 1), ScriptArgInt(L, 2));
    bar->SetSize(int(float(bar->GetRefRectW()) * fill), bar->GetRefRectH());
    return 0;
}

// ---- Kind of match: the menu manager's choice; the transports also mark the manager ----

template <bool CMenuManager::*Field, int ReturnMark>
int MpSetMatchKind(lua_State* L)
{
    const bool on = ScriptArgBool(L, 1);
    if (MpMenus() != nullptr)
        MpMenus()->*Field = on;
    if constexpr (ReturnMark >= 0)
        if (MpMatch() != nullptr)
            MpMatch()->m_returnMarks[ReturnMark] = on;
    return 0;
}

int Menu_SetVesk1Achievement(lua_State* L)
{
    if (MpMatch() != nullptr)
        MpMatch()->m_firstGameReward = ScriptArgBool(L, 1);
    return 0;
}

int Menu_IsVesk1Achievement(lua_State* L)
{
    return MpPushBool(L, MpMatch() != nullptr && MpMatch()->m_firstGameReward);
}

// ---- Multiplayer levels ----

int Menu_GetMPLevelsCount(lua_State* L)
{
    return MpPushInt(L, CLevelsManager::Singleton != nullptr ? CLevelsManager::Singleton->GetMPLevelsCount() : 0);
}

// -1 for an index outside the multiplayer levels.
int Menu_GetMPLevelStringId(lua_State* L)
{
    const CLevelsManager* levels = CLevelsManager::Singleton;
    return MpPushInt(L, levels != nullptr ? levels->GetMPLevelTitleStr(ScriptArgInt(L, 1)) : -1);
}

int Menu_GetMPLevelSprite(lua_State* L)
{
    const CLevelsManager* levels = CLevelsManager::Singleton;
    lua_pushstring(L, levels != nullptr ? levels->GetMPLevelSprite(ScriptArgInt(L, 1)) : "");
    return 1;
}

int Menu_SetMPLevel(lua_State* L)
{
    if (MpMenus() != nullptr)
        MpMenus()->SetMPLevel(ScriptArgInt(L, 1));
    return 0;
}

int Menu_GetMPLevel(lua_State* L)
{
    return MpPushInt(L, MpMenus() != nullptr ? MpMenus()->m_mpLevel : 0);
}

// ---- Lobby search from the filter screen ----

const int MpFilterJoinSwitch = 31204;

// The first multiplayer level whose title is that string, or -1.
int MpLevelIndexByTitle(int stringId)
{
    const CLevelsManager* levels = CLevelsManager::Singleton;
    if (levels == nullptr || stringId < 0)
        return -1;
    for (int i = 0; i < levels->GetMPLevelsCount(); ++i)
        if (levels->m_mpLevels[std::size_t(i)].titleId == stringId)
            return i;
    return -1;
}

// Only in an online game with a lobby: a new room query on the chosen map (parameter 0) and
// mode (parameter 1, option 0 meaning any), then a search for the first room to join or a list.
int Menu_ApplyFilters(lua_State*)
{
    CMenuManager* menus = MpMenus();
    CLobbySkin* lobby = MpOnline() != nullptr ? MpOnline()->GetLobbySkin() : nullptr;
    if (menus == nullptr || !menus->m_mpOnlineGame || lobby == nullptr)
        return 0;
    const CMenuSwitch* join = dynamic_cast<CMenuSwitch*>(menus->FindObject(MpFilterJoinSwitch));
    // The filter screen's own readers: its objects may be animated buttons or a selector and a text.
    const int mapIndex = MpLevelIndexByTitle(GS_Filters::ShownLevelStringId());
    const int modeOption = GS_Filters::ModeOption();

    lobby->m_filterConditions.reset(new CLobbyParameterAndQuery());
    char text[16];
    if (mapIndex >= 0) {
        std::snprintf(text, sizeof text, "%d", mapIndex);
        lobby->m_filterConditions->AddQueryCondition(0, CLobbyParameterAndQuery::CompareEqual, text);
    }
    // A selector with nothing chosen (-1) searches any mode, as option 0 does.
    if (modeOption > 0) {
        std::snprintf(text, sizeof text, "%d", modeOption - 1);
        lobby->m_filterConditions->AddQueryCondition(1, CLobbyParameterAndQuery::CompareEqual, text);
    }
    if (join != nullptr && join->m_on) {
        lobby->SetOnlineState(LOBBY_SEARCH_FRIENDS, LOBBY_MAIN);
        lobby->IsHandleEventFilterRoom_Friend(1, lobby->m_filterConditions.get());
    } else {
        lobby->SetOnlineState(LOBBY_SEARCH_LIST, LOBBY_MAIN);
        lobby->IsHandleEventFilterRoom_Condition();
    }
    return 0;
}

// ---- Match options ----

template <int32_t CMenuManager::*Field>
int MpSetInt(lua_State* L)
{
    if (MpMenus() != nullptr)
        MpMenus()->*Field = ScriptArgInt(L, 1);
    return 0;
}

template <bool CMenuManager::*Field>
int MpSetFlag(lua_State* L)
{
    if (MpMenus() != nullptr)
        MpMenus()->*Field = ScriptArgBool(L, 1);
    return 0;
}

template <bool CMenuManager::*Field>
int MpGetFlag(lua_State* L)
{
    return MpPushBool(L, MpMenus() != nullptr && MpMenus()->*Field);
}

template <void (CMenuManager::*Update)(int)>
int MpUpdateFromObject(lua_State* L)
{
    if (MpMenus() != nullptr)
        (MpMenus()->*Update)(ScriptArgInt(L, 1));
    return 0;
}

// The objects of the match-setup screen.
const int MpModeSelector = 1120;
const int MpTimeSelector = 1121;
const int MpHiddenSelectors[] = {1121, 31922, 31923, 31924, 1123, 33013};
const int MpAimSwitches[] = {1136, 31215};
const int MpFriendlyFireSwitches[] = {1137, 31216};
const int MpWeaponsStaySwitches[] = {1138, 31217};
const int MpRageSwitch = 31218;

// The defaults of one game mode, by the string id of its option in the mode selector.
struct SModeDefaults
{
    int modeStringId;
    int scoreSelector, scoreIndex;
    int playersSelector, playersIndex;
    bool aimAssist;
    int disabled[4];  // switches, 0 for none
};
const SModeDefaults ModeDefaults[] = {
    {278, 31922, 2, 1123, 8, true, {1137, 31216, 0, 0}},
    {279, 31923, 2, 33013, 4, true, {0, 0, 0, 0}},
    {280, 31924, 1, 33013, 4, true, {0, 0, 0, 0}},
    {281, 31924, 1, 33013, 4, true, {1137, 31216, 0, 0}},
    {282, 31922, 3, 1123, 8, false, {1138, 31217, 1137, 31216}},
};
const int MpTimeIndex = 2;

// Shows a selector with an option chosen; a selector that is not there, or with fewer options,
// stays as it is (its option is never out of range).
void MpChooseOption(int id, int index)
{
    CMenuSweep* sweep = dynamic_cast<CMenuSweep*>(MpMenus()->FindObject(id));
    if (sweep == nullptr)
        return;
    sweep->SetVisible(true);
    if (index < sweep->GetItemCount())
        sweep->SetSelected(index);
}

void MpSetSwitch(int id, bool on)
{
    if (CMenuSwitch* s = dynamic_cast<CMenuSwitch*>(MpMenus()->FindObject(id)))
        s->SetOnOffState(on);
}

void MpEnableSwitch(int id, bool enabled)
{
    if (CMenuSwitch* s = dynamic_cast<CMenuSwitch*>(MpMenus()->FindObject(id)))
        s->SetEnabled(enabled);
}

void MpApplyModeDefaults(CMenuManager& menus, const SModeDefaults& d)
{
    MpChooseOption(MpTimeSelector, MpTimeIndex);
    MpChooseOption(d.scoreSelector, d.scoreIndex);
    MpChooseOption(d.playersSelector, d.playersIndex);
    menus.UptateMPTimeLimitFromObject(MpTimeSelector);
    menus.UptateMPScoreLimitFromObject(d.scoreSelector);
    menus.UptateMPMaxPlayersFromObject(d.playersSelector);
    menus.m_mpAimAssist = d.aimAssist;
    for (int id : d.disabled)
        if (id != 0)
            MpEnableSwitch(id, false);
}

int Menu_MPResetLevelSelectionDefaultsForCurrentGameMode(lua_State*)
{
    CMenuManager* menus = MpMenus();
    if (menus == nullptr)
        return 0;
    for (int id : MpHiddenSelectors)
        if (IMenuObject* o = menus->FindObject(id))
            o->SetVisible(false);
    for (const int* group : {MpAimSwitches, MpFriendlyFireSwitches, MpWeaponsStaySwitches})
        for (int i = 0; i < 2; ++i)
            MpEnableSwitch(group[i], true);
    MpEnableSwitch(MpRageSwitch, true);
    menus->m_mpRageMode = menus->m_mpAimAssist = menus->m_mpFriendlyFire = menus->m_mpWeaponsStay = false;

    const CMenuSweep* modes = dynamic_cast<CMenuSweep*>(menus->FindObject(MpModeSelector));
    const int mode = modes != nullptr ? modes->GetSelected() : -1;
    menus->m_mpGameMode = mode;
    if (modes != nullptr && mode >= 0 && mode < int(modes->m_itemTextIds.size()))
        for (const SModeDefaults& d : ModeDefaults)
            if (d.modeStringId == modes->m_itemTextIds[std::size_t(mode)])
                MpApplyModeDefaults(*menus, d);

    for (int i = 0; i < 2; ++i) {
        MpSetSwitch(MpAimSwitches[i], menus->m_mpAimAssist);
        MpSetSwitch(MpFriendlyFireSwitches[i], menus->m_mpFriendlyFire);
        MpSetSwitch(MpWeaponsStaySwitches[i], menus->m_mpWeaponsStay);
    }
    MpSetSwitch(MpRageSwitch, menus->m_mpRageMode);
    return 0;
}

const SScriptFunction MenuMPFunctions[] = {
    {"Menu_IsWLanEnabled", Menu_IsWLanEnabled},
    {"Menu_IsInternetAvailable", Menu_IsInternetAvailable},
    {"Menu_BTAvailable", Menu_BTAvailable},
    {"Menu_hasLocalMP", Menu_hasLocalMP},
    {"Menu_IsLocalMP", Menu_IsLocalMP},
    {"Menu_IsUsernameNull", Menu_IsUsernameNull},
    {"Menu_IsPasswordNull", Menu_IsPasswordNull},
    {"Menu_IsAutoLogin", Menu_IsMPLoginRememberMe},
    {"Menu_IsMPLoginRememberMe", Menu_IsMPLoginRememberMe},
    {"Menu_SetMPLoginRememberMe", Menu_SetMPLoginRememberMe},
    {"Menu_SetMPLoginUserName", Menu_SetMPLoginUserName},
    {"Menu_SetMPLoginUserPassword", Menu_SetMPLoginUserPassword},
    {"Menu_LoadProfile", Menu_LoadProfile},
    {"Menu_GetMPUserName", Menu_GetMPUserName},
    {"Menu_GetMPXP", MpBoardValue<&QorvexLeaderBoard::getCurrentPlayerLeaderboardXP>},
    {"Menu_GetMPKills", MpBoardValue<&QorvexLeaderBoard::getCurrentPlayerLeaderboardKills>},
    {"Menu_GetMPDeaths", MpBoardValue<&QorvexLeaderBoard::getCurrentPlayerLeaderboardDeaths>},
    {"Menu_GetMPMatches", MpBoardValue<&QorvexLeaderBoard::getCurrentPlayerLeaderboardMatches>},
    {"Menu_GetMPEvolveCount", MpBoardValue<&QorvexLeaderBoard::getCurrentPlayerLeaderboardReset>},
    {"Menu_MPEvolve", Menu_MPEvolve},
    {"Menu_GetMPLevelByXP", Menu_GetMPLevelByXP},
    {"Menu_GetMPXPForNextLevel", Menu_GetMPXPForNextLevel},
    {"Menu_GetMaxXP", Menu_GetMaxXP},
    {"Menu_CalculateXPBar", Menu_CalculateXPBar},
    {"Menu_GetMPRankLevelStringId", Menu_GetMPRankLevelStringId},
    {"Menu_GetMPRankLevelAnimIdxOffset", Menu_GetMPRankLevelAnimIdxOffset},
    {"Menu_SetBtGame", MpSetMatchKind<&CMenuManager::m_mpBtGame, MpManager::RETURN_BT_GAME>},
    {"Menu_IsBtGame", MpGetFlag<&CMenuManager::m_mpBtGame>},
    {"Menu_SetOnlineGame", MpSetMatchKind<&CMenuManager::m_mpOnlineGame, MpManager::RETURN_ONLINE_GAME>},
    {"Menu_IsOnlineGame", MpGetFlag<&CMenuManager::m_mpOnlineGame>},
    {"Menu_SetLocalGame", MpSetMatchKind<&CMenuManager::m_mpLocalGame, MpManager::RETURN_LOCAL_GAME>},
    {"Menu_IsLocalGame", MpGetFlag<&CMenuManager::m_mpLocalGame>},
    {"Menu_SetServer", MpSetMatchKind<&CMenuManager::m_mpServer, -1>},
    {"Menu_IsServer", MpGetFlag<&CMenuManager::m_mpServer>},
    {"Menu_SetClient", MpSetMatchKind<&CMenuManager::m_mpClient, -1>},
    {"Menu_IsClient", MpGetFlag<&CMenuManager::m_mpClient>},
    {"Menu_SetVesk1Achievement", Menu_SetVesk1Achievement},
    {"Menu_IsVesk1Achievement", Menu_IsVesk1Achievement},
    {"Menu_GetMPLevelSprite", Menu_GetMPLevelSprite},
    {"Menu_GetMPLevelsCount", Menu_GetMPLevelsCount},
    {"Menu_GetMPLevelStringId", Menu_GetMPLevelStringId},
    {"Menu_SetMPLevel", Menu_SetMPLevel},
    {"Menu_GetMPLevel", Menu_GetMPLevel},
    {"Menu_SetMPGameMode", MpSetInt<&CMenuManager::m_mpGameMode>},
    {"Menu_SetMPTimeLimit", MpSetInt<&CMenuManager::m_mpTimeLimit>},
    {"Menu_SetMPFragLimit", MpSetInt<&CMenuManager::m_mpScoreLimit>},
    {"Menu_SetMPMaxPlayers", MpSetInt<&CMenuManager::m_mpMaxPlayers>},
    {"Menu_UptateMPTimeLimitFromObject", MpUpdateFromObject<&CMenuManager::UptateMPTimeLimitFromObject>},
    {"Menu_UptateMPScoreLimitFromObject", MpUpdateFromObject<&CMenuManager::UptateMPScoreLimitFromObject>},
    {"Menu_UptateMPMaxPlayersFromObject", MpUpdateFromObject<&CMenuManager::UptateMPMaxPlayersFromObject>},
    {"Menu_MPResetLevelSelectionDefaultsForCurrentGameMode", Menu_MPResetLevelSelectionDefaultsForCurrentGameMode},
    {"Menu_ApplyFilters", Menu_ApplyFilters},
    {"Menu_SetMPRageMode", MpSetFlag<&CMenuManager::m_mpRageMode>},
    {"Menu_GetMPRageMode", MpGetFlag<&CMenuManager::m_mpRageMode>},
    {"Menu_SetMPAimAssist", MpSetFlag<&CMenuManager::m_mpAimAssist>},
    {"Menu_GetMPAimAssist", MpGetFlag<&CMenuManager::m_mpAimAssist>},
    {"Menu_SetMPFriendlyFire", MpSetFlag<&CMenuManager::m_mpFriendlyFire>},
    {"Menu_GetMPFriendlyFire", MpGetFlag<&CMenuManager::m_mpFriendlyFire>},
    {"Menu_SetMPWeaponsStay", MpSetFlag<&CMenuManager::m_mpWeaponsStay>},
    {"Menu_GetMPWeaponsStay", MpGetFlag<&CMenuManager::m_mpWeaponsStay>},
};
static_assert(std::size(MenuMPFunctions) == 60, "the 60 multiplayer menu functions");

} // namespace

void RegisterMenuMPScriptFunctions(CLuaScriptManager& manager)
{
    for (const SScriptFunction& f : MenuMPFunctions)
        manager.RegisterCFunction(f.name, f.function);
}

const SScriptFunction* GetMenuMPScriptFunctions(int* count)
{
    if (count != nullptr)
        *count = int(std::size(MenuMPFunctions));
    return MenuMPFunctions;
}
