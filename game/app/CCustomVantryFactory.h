// CCustomVantryFactory: the game's engine factory. Once installed (before the device is
// created) the device gets the game's file system, which searches the game's ".ova" archives
// first. The game's scene manager comes with the game rendering work; until then the engine's
// answer stands. Installed explicitly by the adapter's start-up, so no static initialiser has
// to survive the link.
#pragma once

#include "engine/core/CVantryFactory.h"

class CCustomVantryFactory : public vantry::CVantryFactory
{
public:
    vantry::intrusive_ptr<vantry::io::IFileSystem> createFileSystem() override;

    // Makes the one game factory the engine's factory in force.
    static void Install();
};
