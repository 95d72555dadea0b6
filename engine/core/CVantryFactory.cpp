#include "engine/core/CVantryFactory.h"

#include "engine/gui/IGUIEnvironment.h"
#include "engine/io/CFileSystem.h"

namespace vantry {

CVantryFactory* CVantryFactory::s_instance = nullptr;

CVantryFactory::CVantryFactory() { s_instance = this; }

CVantryFactory::~CVantryFactory() {}

CVantryFactory* CVantryFactory::getInstance()
{
    if (s_instance)
        return s_instance;
    static CVantryFactory fallback;
    return s_instance;
}

intrusive_ptr<io::IFileSystem> CVantryFactory::createFileSystem()
{
    return intrusive_ptr<io::IFileSystem>(new io::CFileSystem());
}

scene::CSceneManager* CVantryFactory::createSceneManager(video::IVideoDriver*,
                                                         const intrusive_ptr<io::IFileSystem>&,
                                                         gui::ICursorControl*,
                                                         gui::IGUIEnvironment*)
{
    // The engine has no scene manager yet; the scene subsystem supplies it.
    return nullptr;
}

gui::IGUIEnvironment* CVantryFactory::createGUIEnvironment(const intrusive_ptr<io::IFileSystem>& fs,
                                                           video::IVideoDriver* driver,
                                                           IOSOperator* op)
{
    return gui::createGUIEnvironment(fs, driver, op);
}

} // namespace vantry
