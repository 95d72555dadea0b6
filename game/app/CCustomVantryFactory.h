// CCustomVantryFactory: the game's engine factory. Once installed (before the device is
// created) the device gets the game's file system, which searches the game's ".ova" archives
// first, and the game's scene manager (CVeskSceneManager), which the game reaches through
// g_sceneManager. Installed explicitly by the adapter's start-up, so no static initialiser has
// to survive the link.
#pragma once

#include "engine/core/CVantryFactory.h"

class CCustomVantryFactory : public vantry::CVantryFactory
{
public:
    vantry::intrusive_ptr<vantry::io::IFileSystem> createFileSystem() override;
    // The game scene manager over the driver (no mesh cache); null without a driver. The
    // caller receives the creation reference.
    vantry::scene::CSceneManager* createSceneManager(vantry::video::IVideoDriver* driver,
                                                     const vantry::intrusive_ptr<vantry::io::IFileSystem>& fs,
                                                     vantry::gui::ICursorControl* cursorControl,
                                                     vantry::gui::IGUIEnvironment* guiEnvironment) override;

    // Makes the one game factory the engine's factory in force.
    static void Install();
};
