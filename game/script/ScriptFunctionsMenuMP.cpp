// Script functions of the multiplayer and online menus: network and login state, the player's
// online statistics, and the match options with the defaults of each game mode. They act on
// the menu manager's match choices and keyboard, the online manager's profile and the
// leaderboard; an absent manager makes setters do nothing and queries answer false, 0 or "".
// Numbers pass through unchanged (the statistics are XP, kills and counts as the service gives
// them). Names stay as the menu scripts spell them.
#include "game/app/Application.h"
#include "game/app/Platform.h"
#include "game/level/CLevelsManager.h"
#include "game/menus/MenuManager.h"
#include "game/menus/MenuSlider.h"
#include "game/menus/MenuSweep.h"
#include "game/script/CLuaScriptManager.h"
#include "game/script/LuaApi.h"
#include "game/script/ScriptBridge.h"
#include "game/states/vqGameState.h"
#include "online/COVLive.h"
#include "online/QorvexLeaderBoard.h"
#include "online/QorvexManager.h"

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

// This build has no local-network screens of its own.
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
    lua_pushstring(L, MpOnline() != nullptr ? MpOnline()->GetUserName().c_str() : "");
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

// ---- Multiplayer levels ----

const CLevelsManager::SLevelInfo* MpLevel(int index)
{
    const CLevelsManager* levels = CLevelsManager::Singleton;
    if (levels == nullptr || index < 0 || index >= levels->GetMPLevelsCount())
        return nullptr;
    return &levels->m_mpLevels[std::size_t(index)];
}

int Menu_GetMPLevelsCount(lua_State* L)
{
    return MpPushInt(L, CLevelsManager::Singleton != nullptr ? CLevelsManager::Singleton->GetMPLevelsCount() : 0);
}

// -1 for an index outside the multiplayer levels.
int Menu_GetMPLevelStringId(lua_State* L)
{
    const CLevelsManager::SLevelInfo* level = MpLevel(ScriptArgInt(L, 1));
    return MpPushInt(L, level != nullptr ? level->titleId : -1);
}

int Menu_GetMPLevelSprite(lua_State* L)
{
    const CLevelsManager::SLevelInfo* level = MpLevel(ScriptArgInt(L, 1));
    lua_pushstring(L, level != nullptr ? level->sprite.c_str() : "");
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

// The functions whose neighbours exist. The kind-of-match flags (Bluetooth, local, online,
// server, client, the first-game reward), the XP and rank tables and the lobby filters join
// with the multiplayer manager's match state.
const SScriptFunction MenuMPFunctions[] = {
    {"Menu_IsWLanEnabled", Menu_IsWLanEnabled},
    {"Menu_IsInternetAvailable", Menu_IsInternetAvailable},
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
    {"Menu_SetMPRageMode", MpSetFlag<&CMenuManager::m_mpRageMode>},
    {"Menu_GetMPRageMode", MpGetFlag<&CMenuManager::m_mpRageMode>},
    {"Menu_SetMPAimAssist", MpSetFlag<&CMenuManager::m_mpAimAssist>},
    {"Menu_GetMPAimAssist", MpGetFlag<&CMenuManager::m_mpAimAssist>},
    {"Menu_SetMPFriendlyFire", MpSetFlag<&CMenuManager::m_mpFriendlyFire>},
    {"Menu_GetMPFriendlyFire", MpGetFlag<&CMenuManager::m_mpFriendlyFire>},
    {"Menu_SetMPWeaponsStay", MpSetFlag<&CMenuManager::m_mpWeaponsStay>},
    {"Menu_GetMPWeaponsStay", MpGetFlag<&CMenuManager::m_mpWeaponsStay>},
};
static_assert(std::size(MenuMPFunctions) == 40, "40 of the 60 multiplayer menu functions so far");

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
