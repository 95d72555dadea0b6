// GS_LoadMenu (kind 44): loads the menu data "menus.lvc" and the menus one step per frame and
// then puts the main menu in its place, with the splash screen over it when asked. A missing
// or rejected "menus.lvc", or a program without a menu manager, stops the boot: the state says
// why and asks the application to end with a failure status instead of loading menus from no
// data.
#pragma once

#include "game/states/vqGameState.h"

class CMemoryStream;
class IMenuLoader;

class CFont;

class GS_LoadMenu : public vqGameState
{
public:
    GS_LoadMenu(bool withSplash, bool withEndScreens);
    ~GS_LoadMenu() override;

    bool isKindOf(int kind) const override;
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;
    void Resume() override {}

    // The opened menu data, positioned after its magic "VK" and version 3; null (after saying
    // why) when the file is missing or is not menu data of that version.
    static CMemoryStream* LoadData(const char* fileName);
    static void SetMenuLoader(IMenuLoader* loader) { s_menuLoader = loader; }
    static IMenuLoader* GetMenuLoader() { return s_menuLoader; }
    // The loaded font that draws a Latin menu font name in the current language, or null.
    static CFont* MenuFont(const char* name);

    int m_step = 0;
    int m_timer = 0;
    bool m_withSplash = false;
    bool m_withEndScreens = false;
    CMemoryStream* m_menuData = nullptr;
    bool m_failed = false;

private:
    void Fail(const char* why);
    static IMenuLoader* s_menuLoader;
};
