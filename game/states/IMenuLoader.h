// IMenuLoader: what the menu loading state needs of the menu manager: its start, its stepped
// loading from the menu data, its entry, and the main menu state that follows. The menu
// manager installs itself with GS_LoadMenu::SetMenuLoader once it exists.
#pragma once

class CMemoryStream;
class vqGameState;

class IMenuLoader
{
public:
    virtual void LoadInit() = 0;
    // One unit of menu loading; true once everything is loaded.
    virtual bool Load(CMemoryStream* menuData) = 0;
    // True once the menu data turned out damaged (loading stopped inside it); the boot then
    // stops instead of showing a menu without its screens.
    virtual bool LoadFailed() const { return false; }
    virtual void OnEnter() = 0;
    // A new main menu state (owned by the caller).
    virtual vqGameState* CreateMainMenu() = 0;
    // After the last level of the campaign, over the new main menu: the screens that close the
    // campaign are shown. A loader without such screens shows nothing.
    virtual void OpenEndScreens() {}

protected:
    ~IMenuLoader() = default;
};
