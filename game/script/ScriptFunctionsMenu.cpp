// Script functions of the menus: screens, menu objects and widgets, control schemes and device
// questions, and the settings, levels and language of the menus. Screen changes, resets and
// object destruction are queued for the menu manager's next update, so handlers that run inside
// the menus' own update never change the stack or a container under it. An id that names no
// menu object makes setters do nothing and queries answer false or 0.
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/CGameSettings.h"
#include "game/level/CLevelsManager.h"
#include "game/menus/MenuButton.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/menus/MenuManager.h"
#include "game/menus/MenuSlider.h"
#include "game/menus/MenuSweep.h"
#include "game/menus/MenuTexts.h"
#include "game/script/CLuaScriptManager.h"
#include "game/script/LuaApi.h"
#include "game/script/ScriptBridge.h"
#include "game/states/vqGameState.h"

#include <cstring>
#include <iterator>

namespace {

// Menu_GoToMenu(id): "goto_screen:id" ("prev_screen" for -1) at the next menu update.
int Menu_GoToMenu(lua_State* L)
{
    if (CMenuManager::Singleton)
        CMenuManager::Singleton->SendGoToMenuEvent(ScriptArgInt(L, 1));
    return 0;
}

// Menu_ChangeMenu(id): "change_screen:id" at the next menu update.
int Menu_ChangeMenu(lua_State* L)
{
    if (CMenuManager::Singleton)
        CMenuManager::Singleton->SendChangeMenuEvent(ScriptArgInt(L, 1));
    return 0;
}

// Menu_SendStateEvent(name): the top game state receives the event (it acts in its Update).
int Menu_SendStateEvent(lua_State* L)
{
    const char* name = ScriptArgText(L, 1);
    vqGameState* top = Application::HasInstance() ? Application::GetInstance()->CurrentState()
                                                  : nullptr;
    if (top && name)
        top->OnEvent(vqGameState::EngineString(name));
    return 0;
}

// Menu_SliderGetValue(id): the slider's value; 0 when the id names no slider.
int Menu_SliderGetValue(lua_State* L)
{
    CMenuSlider* slider = CMenuManager::Singleton
                              ? dynamic_cast<CMenuSlider*>(
                                    CMenuManager::Singleton->FindObject(ScriptArgInt(L, 1)))
                              : nullptr;
    lua_pushnumber(L, slider ? slider->GetValue() : 0.0f);
    return 1;
}

CMenuManager* Menus()
{
    return CMenuManager::Singleton;
}

IMenuObject* MenuObject(lua_State* L, int index)
{
    return Menus() != nullptr ? Menus()->FindObject(ScriptArgInt(L, index)) : nullptr;
}

int PushBool(lua_State* L, bool v)
{
    lua_pushboolean(L, v ? 1 : 0);
    return 1;
}

int PushInt(lua_State* L, int v)
{
    lua_pushinteger(L, v);
    return 1;
}

// ---- Screens ----

int Menu_PushMenu(lua_State* L)
{
    if (Menus())
        Menus()->PushMenuScreen(ScriptArgInt(L, 1));
    return 0;
}

// The 2D screens are chosen by their own code: the argument is read and nothing changes.
int Menu_GoToMenu2d(lua_State* L)
{
    (void)ScriptArgInt(L, 1);
    return 0;
}

// Empties the screen stack and shows the start screen, at the next menu update.
int Menu_Reset(lua_State*)
{
    if (Menus())
        Menus()->raiseSyncEvent("reset_menus");
    return 0;
}

// Touches wait while a screen change is pending; scripts that change screens by their own
// means set and clear the flag.
int Menu_SetGoToMenuEventPending(lua_State* L)
{
    if (Menus())
        Menus()->m_screenChangePending = ScriptArgBool(L, 1);
    return 0;
}

// One more Update of the top state. Menu scripts run inside that state's own Update (the
// menu manager's update runs there), where an event handled by a nested Update could delete
// the state still running: the repeated Update runs after the running one returns.
int Menu_UpdateCurrentState(lua_State*)
{
    if (Application::HasInstance())
        Application::GetInstance()->RequestStateUpdate();
    return 0;
}

int Menu_GetVisitedScreensCount(lua_State* L)
{
    return PushInt(L, Menus() ? Menus()->GetTopScreenIdx() + 1 : 0);
}

int Menu_RefreshVisibleScreensTextures(lua_State*)
{
    if (Menus())
        Menus()->RefreshVisibleScreensTextures();
    return 0;
}

// Set by Menu_Exit; nothing else in the game reads it.
bool isExitOption = false;

int Menu_Exit(lua_State*)
{
    isExitOption = true;
    return 0;
}

// ---- Menu objects ----

template <bool Show>
int ShowMenuObject(lua_State* L)
{
    if (Menus())
        Menus()->ShowMenuObjectById(ScriptArgInt(L, 1), Show);
    return 0;
}

template <bool Enable>
int EnableMenuObject(lua_State* L)
{
    if (Menus())
        Menus()->EnableMenuObjectById(ScriptArgInt(L, 1), Enable);
    return 0;
}

int Menu_IsObjectVisible(lua_State* L)
{
    const IMenuObject* o = MenuObject(L, 1);
    return PushBool(L, o != nullptr && o->m_visible);
}

template <bool Show>
int Show3dObject(lua_State* L)
{
    if (Menus())
        Menus()->Show3DObject(ScriptArgInt(L, 1), Show);
    return 0;
}

// Removed at the next menu update (the handler may run inside its container's walk).
int Menu_DestroyObject(lua_State* L)
{
    if (Menus())
        Menus()->raiseSyncEvent("destroy_object:" + std::to_string(ScriptArgInt(L, 1)));
    return 0;
}

// Menu_ConstructButton(parent, id, reserved, reservedFlag, visible, enabled, text, frame,
// frameModule, anim1..anim5, layoutSprite, animationSprite, font): the new button's id, or
// nothing when the menu manager refused it.
int Menu_ConstructButton(lua_State* L)
{
    if (!Menus())
        return 0;
    CTemplateMenuAnimatedButton record;
    record.parentId = ScriptArgInt(L, 1);
    record.id = ScriptArgInt(L, 2);
    record.reserved = ScriptArgInt(L, 3);
    record.reservedFlag = ScriptArgBool(L, 4);
    record.visible = ScriptArgBool(L, 5);
    record.enabled = ScriptArgBool(L, 6);
    record.text = ScriptArgText(L, 7);
    record.layoutFrame = ScriptArgInt(L, 8);
    record.layoutFrameModule = ScriptArgInt(L, 9);
    for (int i = 0; i < 5; ++i)
        record.animations[i] = ScriptArgInt(L, 10 + i);
    record.layoutSprite = ScriptArgInt(L, 15);
    record.animationSprite = ScriptArgInt(L, 16);
    record.fonts = {ScriptArgInt(L, 17)};
    const int id = Menus()->CreateButton(&record);
    return id >= 0 ? PushInt(L, id) : 0;
}

int Menu_SendEvent(lua_State* L)
{
    if (Menus())
        Menus()->SendEventToObject(ScriptArgInt(L, 1), ScriptArgText(L, 2), 0.0f);
    return 0;
}

// ---- Widgets ----

int Menu_SetSwitchOnOffState(lua_State* L)
{
    if (Menus())
        Menus()->SendEventToObject(ScriptArgInt(L, 1), ScriptArgBool(L, 2) ? "SwitchOn" : "SwitchOff", 0.0f);
    return 0;
}

int Menu_IsSwitchOn(lua_State* L)
{
    const auto* s = dynamic_cast<const CMenuSwitch*>(MenuObject(L, 1));
    return PushBool(L, s != nullptr && s->m_on);
}

int Menu_SliderSetValue(lua_State* L)
{
    if (Menus())
        Menus()->SendEventToObject(ScriptArgInt(L, 1), "SetValue", ScriptArgNumber(L, 2));
    return 0;
}

// A sweep's selection (-1 for none) or a multi-option button's alternative text. An index
// outside the object's options is ignored: both draw and step from it.
int Menu_MultiOptionSetValue(lua_State* L)
{
    IMenuObject* o = MenuObject(L, 1);
    const int index = ScriptArgInt(L, 2);
    if (auto* sweep = dynamic_cast<CMenuSweep*>(o)) {
        if (index >= -1 && index < sweep->GetItemCount())
            sweep->SetSelected(index);
    } else if (auto* button = dynamic_cast<CMenuAnimatedButton*>(o)) {
        if (index >= 0 && index < button->m_alternativeCount)
            button->m_alternativeIndex = index;
    }
    return 0;
}

// The current option of a sweep or a multi-option button, as a number; 0 for other ids.
int Menu_MultiOptionGetValue(lua_State* L)
{
    IMenuObject* o = MenuObject(L, 1);
    int index = 0;
    if (const auto* sweep = dynamic_cast<const CMenuSweep*>(o))
        index = sweep->GetSelected();
    else if (const auto* button = dynamic_cast<const CMenuAnimatedButton*>(o))
        index = button->m_alternativeIndex;
    lua_pushnumber(L, lua_Number(index));
    return 1;
}

// ---- Control schemes (the menus offer 2, 4 and 5) ----

int Menu_NextControlScheme(lua_State*)
{
    if (CGameSettings* s = CGameSettings::Singleton)
        s->m_controlScheme = s->m_controlScheme == 4 ? 5 : s->m_controlScheme == 5 ? 2 : 4;
    return 0;
}

int Menu_PrevControlScheme(lua_State*)
{
    if (CGameSettings* s = CGameSettings::Singleton)
        s->m_controlScheme = s->m_controlScheme == 4 ? 2 : s->m_controlScheme == 2 ? 5 : 4;
    return 0;
}

CMenuAnimatedButton* AnimatedButton(int id)
{
    return Menus() != nullptr ? dynamic_cast<CMenuAnimatedButton*>(Menus()->FindObject(id)) : nullptr;
}

// The control-scheme screen shows the current scheme: its picture button's animation and the
// string ids of its four texts (scheme 2 swaps the last two). Other schemes change nothing.
int Menu_RefreshControlScheme(lua_State*)
{
    struct SScheme
    {
        int scheme;
        int animation;
        int strings[4];
    };
    static const SScheme Schemes[] = {
        {4, 169, {80, 77, 78, 76}}, {5, 170, {81, 77, 78, 76}}, {2, 171, {82, 77, 76, 78}}};
    static const int TextIds[4] = {31920, 31915, 31916, 31917};
    const int scheme = CGameSettings::Singleton ? CGameSettings::Singleton->m_controlScheme : 0;
    for (const SScheme& s : Schemes) {
        if (s.scheme != scheme)
            continue;
        if (CMenuAnimatedButton* button = AnimatedButton(31914))
            button->SetAnimations(s.animation);
        for (int i = 0; i < 4; ++i) {
            auto* text = Menus() ? dynamic_cast<CMenuText*>(Menus()->FindObject(TextIds[i])) : nullptr;
            if (text != nullptr)
                text->SetStringId(s.strings[i]);
        }
    }
    return 0;
}

// The promotion button's five animations start at a base by language.
int Menu_RefreshPlayMoreGamesLanguage(lua_State*)
{
    static const int Base[9] = {20, 25, 35, 40, 30, 50, 60, 55, 45};
    const int language = Application::HasInstance() ? Application::GetInstance()->m_languageIndex : 0;
    const int b = language >= 0 && language < 9 ? Base[language] : 20;
    if (CMenuAnimatedButton* button = AnimatedButton(31087))
        button->SetAnimations(b, b + 1, b + 2, b + 3, b + 4);
    return 0;
}

// ---- Device ----

const char* const onlyKRDevices[4] = {"SAMSUNG_SHW-M110S", "SAMSUNG_SHW-M130L", "LG_SU660", "LGE_SU660"};

int Menu_hasPlayMoreGames(lua_State* L)
{
    return PushBool(L, std::strcmp(Application::DeviceID, "SAMSUNG_SHW-M130L") != 0);
}

int Menu_isKoreanOnlyBuild(lua_State* L)
{
    for (const char* device : onlyKRDevices) {
        if (std::strcmp(Application::DeviceID, device) == 0)
            return PushBool(L, true);
    }
    return PushBool(L, false);
}

int Menu_Is1024x768Res(lua_State* L)
{
    return PushBool(L, Is1024x768Res());
}

int Menu_DoesSupportPlaylist(lua_State* L)
{
    return PushBool(L, Application::HasInstance() && Application::GetInstance()->isPlaylistSupported());
}

int Menu_IsCheatEnabled(lua_State* L)
{
    return PushBool(L, Application::HasInstance() && Application::GetInstance()->m_bCheatsEnabled);
}

int Menu_ActivateCheats(lua_State*)
{
    return 0;
}

// ---- Levels ----

int Menu_CanContinueLevel(lua_State* L)
{
    return PushBool(L, Application::HasInstance() && Application::GetInstance()->ExistsSave());
}

int Menu_LoadLevelFromSave(lua_State*)
{
    if (!Application::HasInstance() || !Menus())
        return 0;
    std::string name;
    int section = 0;
    Application::GetInstance()->GetSavedLevelName(name, section);
    Menus()->SetLevel(CLevelsManager::Singleton ? CLevelsManager::Singleton->GetLevelIndexByName(name.c_str()) : 0);
    Menus()->SetLevelSection(section);
    if (CGameSettings::Singleton) {
        Menus()->SetDifficulty(CGameSettings::Singleton->m_difficulty);
        Menus()->SetUseGyro(CGameSettings::Singleton->m_useGyroscope);
    }
    return 0;
}

int Menu_SetLevel(lua_State* L)
{
    if (Menus())
        Menus()->SetLevel(ScriptArgInt(L, 1));
    return 0;
}

int Menu_SetDifficulty(lua_State* L)
{
    if (Menus())
        Menus()->SetDifficulty(ScriptArgIntIn(L, 1, 0, 3));  // stored in the settings
    return 0;
}

int Menu_StartLevel(lua_State*)
{
    if (Menus())
        Menus()->StartLevel();
    return 0;
}

int Menu_GetLevel(lua_State* L)
{
    return PushInt(L, Menus() ? Menus()->m_level : 0);
}

int Menu_GetLevelsCount(lua_State* L)
{
    return PushInt(L, CLevelsManager::Singleton ? CLevelsManager::Singleton->GetLevelsCount() : 0);
}

int Menu_GetUnlockedLevelsCount(lua_State* L)
{
    return PushInt(L, CLevelsManager::Singleton ? CLevelsManager::Singleton->GetUnlockedLevelsCount() : 0);
}

int Menu_IsLevelLocked(lua_State* L)
{
    return PushBool(L, !CLevelsManager::Singleton || CLevelsManager::Singleton->IsLevelLocked(ScriptArgInt(L, 1)));
}

int Menu_GetLevelStringId(lua_State* L)
{
    return PushInt(L, CLevelsManager::Singleton ? CLevelsManager::Singleton->GetLevelTitleStr(ScriptArgInt(L, 1)) : -1);
}

int Menu_GetLevelSprite(lua_State* L)
{
    lua_pushstring(L, CLevelsManager::Singleton ? CLevelsManager::Singleton->GetLevelSprite(ScriptArgInt(L, 1)) : "");
    return 1;
}

// ---- Settings: Menu_Is/Menu_Get read a field, Menu_Set stores the first argument ----

template <bool CGameSettings::*Field>
int GetFlag(lua_State* L)
{
    return PushBool(L, CGameSettings::Singleton != nullptr && CGameSettings::Singleton->*Field);
}

template <bool CGameSettings::*Field>
int SetFlag(lua_State* L)
{
    if (CGameSettings::Singleton)
        CGameSettings::Singleton->*Field = ScriptArgBool(L, 1);
    return 0;
}

int Menu_IsHardDiffUnlocked(lua_State* L)
{
    return GetFlag<&CGameSettings::m_hardUnlocked>(L);
}

int Menu_GetAimAssist(lua_State* L)
{
    return PushInt(L, CGameSettings::Singleton ? CGameSettings::Singleton->m_aimAssist : 0);
}

int Menu_SetAimAssist(lua_State* L)
{
    if (CGameSettings::Singleton)
        CGameSettings::Singleton->m_aimAssist = ScriptArgIntIn(L, 1, 0, 2);
    return 0;
}

int Menu_SetUseGyro(lua_State* L)
{
    SetFlag<&CGameSettings::m_useGyroscope>(L);
    if (Menus())
        Menus()->SetUseGyro(ScriptArgBool(L, 1));
    return 0;
}

int Menu_IsOrientation90(lua_State* L)
{
    return PushBool(L, CGameSettings::Singleton != nullptr && CGameSettings::Singleton->m_orientation == 0);
}

int Menu_IsOrientation270(lua_State* L)
{
    return PushBool(L, CGameSettings::Singleton != nullptr && CGameSettings::Singleton->m_orientation == 2);
}

// 90 and 270 degrees are the two landscape orientations; anything else changes nothing.
int Menu_SetOrientation(lua_State* L)
{
    const int degrees = ScriptArgInt(L, 1);
    if (!Application::HasInstance() || (degrees != 90 && degrees != 270))
        return 0;
    Application::GetInstance()->SetOrientation(degrees == 90 ? 0 : 2);
    return 0;
}

int Menu_CanUseGyro(lua_State* L)
{
    return PushBool(L, Application::HasInstance() && Application::GetInstance()->HasGyroscope());
}

int Menu_SaveSettings(lua_State*)
{
    if (CGameSettings::Singleton)
        CGameSettings::Singleton->Save();
    return 0;
}

// ---- Volumes (groups: 1 effects, 2 music, 3 voice) ----

int PushVolume(lua_State* L, float CGameSettings::*field)
{
    lua_pushnumber(L, CGameSettings::Singleton ? CGameSettings::Singleton->*field : 0.0f);
    return 1;
}

int Menu_GetMasterVolume(lua_State* L)
{
    return PushVolume(L, &CGameSettings::m_masterVolume);
}

int Menu_GetSfxVolume(lua_State* L)
{
    return PushVolume(L, &CGameSettings::m_effectsVolume);
}

int Menu_GetMusicVolume(lua_State* L)
{
    return PushVolume(L, &CGameSettings::m_musicVolume);
}

// A volume above 0 while the sound manager's shadow mutes the groups of `mask` lifts it first.
void Unshadow(float volume, std::uint32_t mask)
{
    AuvoSoundManager* sound = AuvoSoundManager::Singleton;
    if (sound != nullptr && sound->IsShadowActive() && volume > 0.0f)
        sound->ShadowMusic(false, mask);
}

// A volume out of 0..1 is clamped (NaN keeps the stored one).
float VolumeArg(lua_State* L, float current)
{
    return ScriptArgNumberIn(L, 1, 0.0f, 1.0f, current);
}

int Menu_SetMasterVolume(lua_State* L)
{
    const float volume = VolumeArg(L, CGameSettings::Singleton ? CGameSettings::Singleton->m_masterVolume : 1.0f);
    Unshadow(volume, 6);
    if (CGameSettings::Singleton)
        CGameSettings::Singleton->m_masterVolume = volume;
    if (AuvoSoundManager::Singleton)
        AuvoSoundManager::Singleton->SetMasterVolume(volume, 0.0f);
    return 0;
}

int Menu_SetSfxVolume(lua_State* L)
{
    const float volume = VolumeArg(L, CGameSettings::Singleton ? CGameSettings::Singleton->m_effectsVolume : 1.0f);
    if (CGameSettings::Singleton) {
        CGameSettings::Singleton->SetSoundVolume(1, volume, 0.0f);
        CGameSettings::Singleton->SetSoundVolume(3, volume, 0.0f);
    }
    return 0;
}

int Menu_SetMusicVolume(lua_State* L)
{
    const float volume = VolumeArg(L, CGameSettings::Singleton ? CGameSettings::Singleton->m_musicVolume : 1.0f);
    Unshadow(volume, 4);
    if (CGameSettings::Singleton)
        CGameSettings::Singleton->SetSoundVolume(2, volume, float(ScriptArgInt(L, 2)) / 1000.0f);
    return 0;
}

// ---- Language ----

int Menu_ChangeLanguage(lua_State* L)
{
    if (!Application::HasInstance())
        return 0;
    Application* app = Application::GetInstance();
    const char* code = ScriptArgText(L, 1);
    for (int i = 0; i < int(std::size(Application::LanguageCodes)); ++i) {
        if (std::strcmp(code, Application::LanguageCodes[i]) == 0)
            app->m_languageIndex = i;
    }
    if (CGameSettings::Singleton)
        CGameSettings::Singleton->Save();
    app->LoadStrings("MAIN");
    app->LoadFonts(false);
    return 0;
}

int Menu_IsCurrentLanguageAsian(lua_State* L)
{
    const int language = Application::HasInstance() ? Application::GetInstance()->m_languageIndex : 0;
    return PushBool(L, IsAsianLanguage(language));
}

const SScriptFunction MenuFunctions[] = {
    {"Menu_SliderGetValue", Menu_SliderGetValue},
    {"Menu_GoToMenu", Menu_GoToMenu},
    {"Menu_ChangeMenu", Menu_ChangeMenu},
    {"Menu_SendStateEvent", Menu_SendStateEvent},
    {"Menu_PushMenu", Menu_PushMenu},
    {"Menu_GoToMenu2d", Menu_GoToMenu2d},
    {"Menu_Reset", Menu_Reset},
    {"Menu_GetVisitedScreensCount", Menu_GetVisitedScreensCount},
    {"Menu_RefreshVisibleScreensTextures", Menu_RefreshVisibleScreensTextures},
    {"Menu_Exit", Menu_Exit},
    {"Menu_UpdateCurrentState", Menu_UpdateCurrentState},
    {"Menu_SetGoToMenuEventPending", Menu_SetGoToMenuEventPending},
    {"Menu_ShowMenuObject", ShowMenuObject<true>},
    {"Menu_HideMenuObject", ShowMenuObject<false>},
    {"Menu_EnableMenuObject", EnableMenuObject<true>},
    {"Menu_DisableMenuObject", EnableMenuObject<false>},
    {"Menu_IsObjectVisible", Menu_IsObjectVisible},
    {"Menu_Show3dObject", Show3dObject<true>},
    {"Menu_Hide3dObject", Show3dObject<false>},
    {"Menu_DestroyObject", Menu_DestroyObject},
    {"Menu_ConstructButton", Menu_ConstructButton},
    {"Menu_SendEvent", Menu_SendEvent},
    {"Menu_SetSwitchOnOffState", Menu_SetSwitchOnOffState},
    {"Menu_IsSwitchOn", Menu_IsSwitchOn},
    {"Menu_SliderSetValue", Menu_SliderSetValue},
    {"Menu_MultiOptionSetValue", Menu_MultiOptionSetValue},
    {"Menu_MultiOptionGetValue", Menu_MultiOptionGetValue},
    {"Menu_GetButtonStringIdx", Menu_MultiOptionGetValue},
    {"Menu_NextControlScheme", Menu_NextControlScheme},
    {"Menu_PrevControlScheme", Menu_PrevControlScheme},
    {"Menu_RefreshControlScheme", Menu_RefreshControlScheme},
    {"Menu_RefreshPlayMoreGamesLanguage", Menu_RefreshPlayMoreGamesLanguage},
    {"Menu_hasPlayMoreGames", Menu_hasPlayMoreGames},
    {"Menu_isKoreanOnlyBuild", Menu_isKoreanOnlyBuild},
    {"Menu_Is1024x768Res", Menu_Is1024x768Res},
    {"Menu_DoesSupportPlaylist", Menu_DoesSupportPlaylist},
    {"Menu_ActivateCheats", Menu_ActivateCheats},
    {"Menu_IsCheatEnabled", Menu_IsCheatEnabled},
    {"Menu_CanContinueLevel", Menu_CanContinueLevel},
    {"Menu_LoadLevelFromSave", Menu_LoadLevelFromSave},
    {"Menu_SetLevel", Menu_SetLevel},
    {"Menu_SetDifficulty", Menu_SetDifficulty},
    {"Menu_StartLevel", Menu_StartLevel},
    {"Menu_GetLevel", Menu_GetLevel},
    {"Menu_GetLevelsCount", Menu_GetLevelsCount},
    {"Menu_GetUnlockedLevelsCount", Menu_GetUnlockedLevelsCount},
    {"Menu_IsLevelLocked", Menu_IsLevelLocked},
    {"Menu_GetLevelStringId", Menu_GetLevelStringId},
    {"Menu_GetLevelSprite", Menu_GetLevelSprite},
    {"Menu_IsHardDiffUnlocked", Menu_IsHardDiffUnlocked},
    {"Menu_IsInvertY", GetFlag<&CGameSettings::m_invertY>},
    {"Menu_SetInvertY", SetFlag<&CGameSettings::m_invertY>},
    {"Menu_IsLeftHanded", GetFlag<&CGameSettings::m_leftHanded>},
    {"Menu_SetLeftHanded", SetFlag<&CGameSettings::m_leftHanded>},
    {"Menu_IsCompass", GetFlag<&CGameSettings::m_compass>},
    {"Menu_SetCompass", SetFlag<&CGameSettings::m_compass>},
    {"Menu_IsAutoLeveling", GetFlag<&CGameSettings::m_autoLevelling>},
    {"Menu_SetAutoLeveling", SetFlag<&CGameSettings::m_autoLevelling>},
    {"Menu_GetAimAssist", Menu_GetAimAssist},
    {"Menu_SetAimAssist", Menu_SetAimAssist},
    {"Menu_IsUsingGyro", GetFlag<&CGameSettings::m_useGyroscope>},
    {"Menu_SetUseGyro", Menu_SetUseGyro},
    {"Menu_IsOrientation90", Menu_IsOrientation90},
    {"Menu_IsOrientation270", Menu_IsOrientation270},
    {"Menu_SetOrientation", Menu_SetOrientation},
    {"Menu_CanUseGyro", Menu_CanUseGyro},
    {"Menu_SaveSettings", Menu_SaveSettings},
    {"Menu_GetMasterVolume", Menu_GetMasterVolume},
    {"Menu_GetSfxVolume", Menu_GetSfxVolume},
    {"Menu_GetMusicVolume", Menu_GetMusicVolume},
    {"Menu_SetMasterVolume", Menu_SetMasterVolume},
    {"Menu_SetSfxVolume", Menu_SetSfxVolume},
    {"Menu_SetMusicVolume", Menu_SetMusicVolume},
    {"Menu_ChangeLanguage", Menu_ChangeLanguage},
    {"Menu_IsCurrentLanguageAsian", Menu_IsCurrentLanguageAsian},
};

// The match option setters (Menu_SetMP...) belong to the multiplayer family and are
// registered there only.
static_assert(std::size(MenuFunctions) == 38 + 37,
              "the menu screens and widgets family has 38 functions, the settings family 37");

} // namespace

void RegisterMenuScriptFunctions(CLuaScriptManager& manager)
{
    for (const SScriptFunction& f : MenuFunctions)
        manager.RegisterCFunction(f.name, f.function);
}

const SScriptFunction* GetMenuScriptFunctions(int* count)
{
    if (count != nullptr)
        *count = static_cast<int>(std::size(MenuFunctions));
    return MenuFunctions;
}
