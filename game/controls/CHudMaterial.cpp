/*
 * Builds a new material on each call: it opens the effect file, constructs a renderer from the
 * named effect and binds the caller's texture, and it returns null when the driver, the renderer
 * or the material is missing.
 */
#include "game/controls/CHudMaterial.h"

#include "engine/collada/CColladaDatabase.h"
#include "engine/core/os.h"
#include "engine/video/CMaterial.h"
#include "engine/video/CMaterialRenderer.h"
#include "engine/video/ITexture.h"

const char* const HudMaterialFileName = "SimpleModulate.bdae";
const char* const HudMaterialEffectName = "_1_-_Default-fx";
const char* const HudTextureName = "hud.tga";

vantry::intrusive_ptr<vantry::video::CMaterial>
CreateHudMaterial(vantry::video::IVideoDriver* driver,
                  const vantry::intrusive_ptr<vantry::video::ITexture>& texture)
{
    using namespace vantry;
    if (!driver)
        return nullptr;
    collada::CColladaDatabase database(HudMaterialFileName);
    intrusive_ptr<video::CMaterialRenderer> renderer;
    if (database.isValid() && database.getEffect(HudMaterialEffectName))
        renderer = database.constructEffect(driver, HudMaterialEffectName, nullptr);
    if (!renderer) {
        os::Printer::log("HUD material not available from", HudMaterialFileName, ELL_WARNING);
        return nullptr;
    }
    intrusive_ptr<video::CMaterial> material = video::CMaterial::allocate(renderer, nullptr, 3);
    if (!material)
        return nullptr;
    // Techniques count from 0, so index 2 needs at least three of them; with one or two, index 0
    // is used.
    material->setTechnique(renderer->getTechniqueCount() > 2 ? 2 : 0);
    const u16 id = renderer->getParameterID(video::ESPT_TEXTURE, 0);
    // An id of 0xFFFF counts as no texture parameter; the material is then still returned, without
    // the texture.
    if (texture && id != 0xFFFF)
        material->setParameter(id, 0, texture);
    return material;
}
