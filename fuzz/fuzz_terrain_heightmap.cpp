// Heightmap images over arbitrary bytes: each input is read by a terrain node in a fresh scene
// on the null driver (all vertex attributes, one smoothing pass), which is then registered under
// a camera and drawn once, and its heights queried.
#include "engine/core/InitSteps.h"
#include "engine/io/CMemoryReadFile.h"
#include "engine/scene/CCameraSceneNode.h"
#include "engine/scene/CSceneManager.h"
#include "engine/scene/CTerrainSceneNode.h"
#include "engine/video/CImage.h"
#include "engine/video/CNullDriver.h"
#include "engine/video/CTextureManager.h"
#include "fuzz/FuzzTarget.h"

#include <cstdint>

using namespace vantry;

OV_FUZZ_INIT(fuzz_terrain_heightmap)
{
    init();
    return 0;
}

OV_FUZZ_TARGET(fuzz_terrain_heightmap)
{
    intrusive_ptr<video::IVideoDriver> driver(new video::CNullDriver(static_cast<IDevice*>(nullptr)), false);
    intrusive_ptr<scene::CSceneManager> manager(
        new scene::CSceneManager(driver.get(), nullptr, nullptr, nullptr, nullptr), false);
    intrusive_ptr<io::CMemoryReadFile> file(
        new io::CMemoryReadFile(const_cast<std::uint8_t*>(data), long(size), "heightmap.tga", false), false);
    // Grids past a few hundred vertices a side only cost time: the code is the same at any size
    // (the width cap itself is a unit test).
    if (intrusive_ptr<video::CImage> image = driver->getTextureManager()->createImageFromFile(file.get()))
        if (image->getDimension().Width > 300)
            return 0;
    file->seek(0);
    const u32 mask = 0x0FFFFFFFu; // every attribute but the skinning pair
    scene::CTerrainSceneNode* terrain = new scene::CTerrainSceneNode(
        nullptr, -1, mask, 17, scene::ETPS_17, core::vector3df(-50, 0, -50), core::quaternion(0, 0, 0, 1),
        core::vector3df(1, 0.1f, 1));
    manager->getRootSceneNode()->addChild(terrain);
    terrain->drop();
    scene::CCameraSceneNode* camera =
        new scene::CCameraSceneNode(-1, core::vector3df(0, 50, -60), core::vector3df(0, 0, 0), false);
    manager->getRootSceneNode()->addChild(camera);
    camera->drop();
    manager->setActiveCamera(camera);
    if (terrain->loadHeightMap(file.get(), video::SColor(255, 255, 255, 255), 1)) {
        terrain->scaleTexture(2, 0);
        manager->update(16, false);
        manager->drawAll(static_cast<scene::ISceneNode*>(nullptr));
        (void)terrain->getHeight(0.5f, 0.5f);
    }
    return 0;
}
