/*
 * Supplies the game's own file system and scene manager where the engine asks its factory for
 * them, once Install has run.
 */
#include "game/app/CCustomVantryFactory.h"

#include "game/app/CCustomFileSystem.h"
#include "game/render/CVeskSceneManager.h"

vantry::intrusive_ptr<vantry::io::IFileSystem> CCustomVantryFactory::createFileSystem()
{
    return vantry::intrusive_ptr<vantry::io::IFileSystem>(new CCustomFileSystem());
}

vantry::scene::CSceneManager* CCustomVantryFactory::createSceneManager(
    vantry::video::IVideoDriver* driver, const vantry::intrusive_ptr<vantry::io::IFileSystem>& fs,
    vantry::gui::ICursorControl* cursorControl, vantry::gui::IGUIEnvironment* guiEnvironment)
{
    if (!driver)
        return nullptr;
    return new CVeskSceneManager(driver, fs, cursorControl, nullptr, guiEnvironment);
}

void CCustomVantryFactory::Install()
{
    // Built on the first call and static, so the address stored in s_instance stays valid after
    // Install returns.
    static CCustomVantryFactory g_CustomVantryFactory;
    vantry::CVantryFactory::s_instance = &g_CustomVantryFactory;
}
