/*
 * Finds or loads textures through a texture manager, under keys made by GetHashName. The
 * getTexture that takes only a name picks a driver, then passes its manager to the static
 * overload. The overload for model images goes through getTextureImpl instead and is the one that
 * sets filters. Install connects the global factory to the model-file manager, which must exist by
 * then.
 */
#include "game/app/CCustomResFactory.h"

#include "engine/core/IDevice.h"
#include "engine/collada/CColladaResFileManager.h"
#include "engine/scene/CSceneManager.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/ITexture.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/level/CLevel.h"

CCustomResFactory g_customResFactory;

vantry::intrusive_ptr<vantry::video::ITexture> CCustomResFactory::getTexture(vantry::video::CTextureManager* manager,
                                                                            const char* name)
{
    if (manager == nullptr || name == nullptr)
        return nullptr;
    std::string key;
    GetHashName(name, key);
    return manager->getTexture(name, key.c_str());
}

vantry::intrusive_ptr<vantry::video::ITexture> CCustomResFactory::getTexture(const char* name)
{
    // The level's driver while a level stands, else the program's: the menus (the skin
    // screen's character) ask with no level loaded.
    CLevel* level = CLevel::GetLevel();
    vantry::scene::CSceneManager* scene = level != nullptr ? level->GetSceneManager() : nullptr;
    vantry::video::IVideoDriver* driver = scene != nullptr ? scene->getVideoDriver() : nullptr;
    // A level without a scene manager or driver also falls back to the device. If that gives no
    // driver either, a null manager goes on and the static overload returns null.
    if (driver == nullptr && g_device != nullptr)
        driver = g_device->getVideoDriver();
    return getTexture(driver != nullptr ? driver->getTextureManager() : nullptr, name);
}

vantry::intrusive_ptr<vantry::video::ITexture> CCustomResFactory::getTexture(
    vantry::collada::CResFile* file, const std::string& folder, vantry::io::IReadFile* readFile,
    vantry::video::CTextureManager* manager, const vantry::collada::SImage* image)
{
    if (file == nullptr || image == nullptr)
        return nullptr;
    const char* fileName = file->getFile().str(image->fileName);
    if (fileName == nullptr)
        return nullptr;
    std::string key;
    GetHashName(fileName, key);
    vantry::intrusive_ptr<vantry::video::ITexture> texture = getTextureImpl(folder, readFile, manager, fileName, key.c_str());
    if (texture)
        SetModelTextureFilters(*texture);
    return texture;
}

void CCustomResFactory::SetModelTextureFilters(vantry::video::ITexture& texture)
{
    using namespace vantry::video;
    if (texture.getMagFilter() != ETFT_LINEAR)
        texture.setMagFilter(ETFT_LINEAR);
    // A texture with a single level has no smaller levels to blend, so it gets plain linear
    // minification and its bias is left alone. The bias of -1 selects one level finer than the
    // size on screen asks for.
    if (texture.getMipmapLevelCount() >= 2) {
        if (texture.getMinFilter() != ETFT_LINEAR_MIPMAP_LINEAR)
            texture.setMinFilter(ETFT_LINEAR_MIPMAP_LINEAR);
        if (texture.getLODBias() != -1.0f)
            texture.setLODBias(-1.0f);
    } else if (texture.getMinFilter() != ETFT_LINEAR) {
        texture.setMinFilter(ETFT_LINEAR);
    }
}

bool CCustomResFactory::Install()
{
    // Returning before either assignment leaves nothing half set, so the call can be repeated once
    // the manager exists.
    if (vantry::collada::CResFileManager::Inst == nullptr)
        return false;
    vantry::collada::CResFileManager::Inst->m_resFactory = &g_customResFactory;
    // Model files the game no longer uses leave the cache.
    vantry::collada::CResFileManager::Inst->m_autoUnload = true;
    return true;
}
