// CCustomResFactory: the textures the game asks for by file name (HUD, weapons, skins, sprites,
// effects) and the images model files name. Every texture is registered under exactly the name
// it was asked for, whatever folder it came from, so it is found again by that name; model
// textures get linear filtering (trilinear with a level-of-detail bias of -1 when they have
// mipmaps). Installed as the model-file manager's resource factory at start-up. Main thread.
#pragma once

#include "engine/collada/CColladaResFileManager.h"

#include <string>

namespace vantry {
namespace video {
class CTextureManager;
class ITexture;
} // namespace video
} // namespace vantry

class CCustomResFactory : public vantry::collada::CResFactory
{
public:
    // The key a texture is registered under: the name itself.
    static void GetHashName(const std::string& name, std::string& out) { out = name; }

    // The texture registered under the name, loaded from the name when it is not yet; empty
    // when none could be had. Through the running level's driver, or the manager given. The
    // sampling state is not changed.
    vantry::intrusive_ptr<vantry::video::ITexture> getTexture(const char* name);
    static vantry::intrusive_ptr<vantry::video::ITexture> getTexture(vantry::video::CTextureManager* manager,
                                                                     const char* name);

    // A model file's image, keyed by its file name, with the game's filters.
    vantry::intrusive_ptr<vantry::video::ITexture> getTexture(vantry::collada::CResFile* file, const std::string& folder,
                                                              vantry::io::IReadFile* readFile,
                                                              vantry::video::CTextureManager* manager,
                                                              const vantry::collada::SImage* image) override;
    // The filters of a model texture: linear magnification; trilinear minification with a bias
    // of -1 for 2 or more mipmap levels, else linear. Each changed only when it differs.
    static void SetModelTextureFilters(vantry::video::ITexture& texture);

    // Makes g_customResFactory the model-file manager's resource factory and switches the
    // manager's automatic unloading on (start-up, once the manager exists); false without a
    // manager.
    static bool Install();
};

// The game's one resource factory.
extern CCustomResFactory g_customResFactory;
