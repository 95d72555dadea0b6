// CVantryFactory: which concrete file system, scene manager and GUI environment the device
// builds. Constructing any factory makes it the one in force (the game constructs its own
// subclass before creating the device); getInstance falls back to a base-class factory.
#pragma once

#include "engine/core/IReferenceCounted.h"

namespace vantry {

class IOSOperator;

namespace gui {
class ICursorControl;
class IGUIEnvironment;
} // namespace gui

namespace io {
class IFileSystem;
} // namespace io

namespace scene {
class CSceneManager;
} // namespace scene

namespace video {
class IVideoDriver;
} // namespace video

class CVantryFactory
{
public:
    // Becomes the factory in force.
    CVantryFactory();
    // Leaves the factory in force unchanged.
    virtual ~CVantryFactory();
    CVantryFactory(const CVantryFactory&) = delete;
    CVantryFactory& operator=(const CVantryFactory&) = delete;

    static CVantryFactory* getInstance();

    virtual intrusive_ptr<io::IFileSystem> createFileSystem();
    // The caller receives the creation reference; null without a driver.
    virtual scene::CSceneManager* createSceneManager(video::IVideoDriver* driver,
                                                     const intrusive_ptr<io::IFileSystem>& fs,
                                                     gui::ICursorControl* cursorControl,
                                                     gui::IGUIEnvironment* guiEnvironment);
    // The caller receives the creation reference; null while the engine has no GUI.
    virtual gui::IGUIEnvironment* createGUIEnvironment(const intrusive_ptr<io::IFileSystem>& fs,
                                                       video::IVideoDriver* driver,
                                                       IOSOperator* osOperator);

    static CVantryFactory* s_instance;
};

} // namespace vantry
