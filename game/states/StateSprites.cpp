#include "game/states/StateSprites.h"

#include "engine/core/IDevice.h"
#include "engine/video/C2DDriver.h"
#include "engine/video/CTextureManager.h"
#include "engine/video/ITexture.h"
#include "engine/video/IVideoDriver.h"
#include "game/app/Application.h"
#include "game/menus/Sprite.h"

namespace {

// True when the manager's collection holds this very texture under its name.
bool IsManaged(vantry::video::CTextureManager& textures, vantry::video::ITexture* texture)
{
    const auto id = textures.getId(texture->getName().c_str());
    return id != vantry::video::CTextureManager::InvalidId && textures.get(id).get() == texture;
}

// Takes the texture out of the manager even while the driver still holds it from the last
// draw: the driver lets go of it at its next material change.
void RemoveFromManager(vantry::video::CTextureManager& textures, vantry::video::ITexture* texture)
{
    if (textures.removeTexture(texture))
        return;
    const auto id = textures.getId(texture->getName().c_str());
    if (id == vantry::video::CTextureManager::InvalidId || textures.get(id).get() != texture)
        return;
    textures.clearPlaceHolder(texture->getType(), texture);
    textures.remove(id, true);
}

} // namespace

void RemoveSpriteTextures(CSprite* sprite)
{
    if (!sprite)
        return;
    Application* app = Application::GetInstance();
    vantry::video::IVideoDriver* driver = app->GetVideoDriver();
    vantry::video::CTextureManager* textures = driver ? driver->getTextureManager() : nullptr;
    // The 2D materials hold the last picture drawn: they let go of it first.
    if (vantry::video::C2DDriver* driver2D = app->m_device ? app->m_device->get2DDriver() : nullptr)
        driver2D->freeTextures();
    for (CSprite::TexturePtr& texture : sprite->DetachImages()) {
        // The sprite's reference goes first; the manager's keeps the texture alive meanwhile.
        // A texture the manager no longer holds (another sprite's removal took it out) dies
        // with this reference: it is not looked at again.
        vantry::video::ITexture* raw = texture.get();
        const bool managed = raw && textures && IsManaged(*textures, raw);
        texture.reset();
        if (managed)
            RemoveFromManager(*textures, raw);
    }
}
