/*
 * Keeps the current factory in a static pointer that each construction overwrites; the device then
 * obtains its file system, GUI environment and scene manager through virtual calls on it.
 */
#include "engine/core/CVantryFactory.h"

#include "engine/gui/IGUIEnvironment.h"
#include "engine/io/CFileSystem.h"
#include "engine/scene/CSceneManager.h"

namespace vantry {

CVantryFactory* CVantryFactory::s_instance = nullptr;

CVantryFactory::CVantryFactory() { s_instance = this; }

CVantryFactory::~CVantryFactory() {}

CVantryFactory* CVantryFactory::getInstance()
{
    if (s_instance)
        return s_instance;
    // Built on the first call that finds no factory; its constructor sets s_instance, so the
    // return below is not null.
    static CVantryFactory fallback;
    return s_instance;
}

intrusive_ptr<io::IFileSystem> CVantryFactory::createFileSystem()
{
    return intrusive_ptr<io::IFileSystem>(new io::CFileSystem());
}

scene::CSceneManager* CVantryFactory::createSceneManager(video::IVideoDriver* driver,
                                                         const intrusive_ptr<io::IFileSystem>& fs,
                                                         gui::ICursorControl* cursorControl,
                                                         gui::IGUIEnvironment* guiEnvironment)
{
    // A manager needs a driver to draw with: without one there is no scene.
    if (!driver)
        return nullptr;
    // IDevice creates the GUI environment first, because it is handed over here; a null one is
    // passed on as is.
    return new scene::CSceneManager(driver, fs, cursorControl, nullptr, guiEnvironment);
}

gui::IGUIEnvironment* CVantryFactory::createGUIEnvironment(const intrusive_ptr<io::IFileSystem>& fs,
                                                           video::IVideoDriver* driver,
                                                           IOSOperator* op)
{
    // Without gui:: the name would resolve to this method, which would call itself endlessly.
    return gui::createGUIEnvironment(fs, driver, op);
}

} // namespace vantry
