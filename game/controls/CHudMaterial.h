// The HUD material: the effect "_1_-_Default-fx" of the model file "SimpleModulate.bdae" (a
// texture modulated by the vertex colour, alpha-blended), technique 2, with "hud.tga" as its
// texture (the sprite "hud3d" is cut from the same picture). Each shield gauge makes one, the
// counters' three digit batches share one, and the weapon carousel makes one without a texture
// and gives it each weapon's picture: a material per node, so that the carousel's picture never
// reaches the gauges or the digits.
#pragma once

#include "engine/core/IReferenceCounted.h"

namespace vantry {
namespace video {
class CMaterial;
class ITexture;
class IVideoDriver;
} // namespace video
} // namespace vantry

extern const char* const HudMaterialFileName;
extern const char* const HudMaterialEffectName;
extern const char* const HudTextureName;

// A new HUD material with the texture given (may be null); null without a driver, when the file
// or its effect is missing, or when the renderer cannot be built. A renderer with fewer than
// three techniques draws with its first one rather than with a technique it does not have.
vantry::intrusive_ptr<vantry::video::CMaterial>
CreateHudMaterial(vantry::video::IVideoDriver* driver,
                  const vantry::intrusive_ptr<vantry::video::ITexture>& texture);
