/*
 * Copies one light record of a model file into the light of a standard light node. The work is
 * done once, in the constructor, which ends with a recalculation of the light; after that the
 * record serves the node's UID and its identity.
 */
#include "engine/collada/CColladaLightSceneNode.h"

namespace vantry {
namespace collada {

CLightSceneNode::CLightSceneNode(const CColladaDatabase& db, const SLight* light)
    : scene::CLightSceneNode(true), collada::IObject(db), Light_(light)
{
    if (!Light_ || !Light)
        return;
    // One factor holds intensity and the division by 255, and alpha is scaled along with the rest.
    // A channel of 255 at intensity 1 gives 1.0 and at intensity 2 gives 2.0; nothing is clamped
    // here.
    const f32 scale = Light_->intensity / 255.0f;
    const video::SColorf colour(Light_->color[0] * scale, Light_->color[1] * scale,
                                Light_->color[2] * scale, Light_->color[3] * scale);
    video::CLight& l = *Light;
    l.SpecularColor = colour;
    // Spot lights carry five parameters, point lights three; a record without them keeps
    // the light's defaults.
    const u32 wanted = Light_->type == 2 ? 5 : 3;
    const f32* p = static_cast<const f32*>(
        Database.getFile().resolve(Light_->parameters.off, wanted * sizeof(f32), alignof(f32)));
    switch (Light_->type) {
    case 0:
        l.Type = video::ELT_AMBIENT;
        // An ambient light gives its colour to the ambient term alone; the specular colour set
        // before the switch is taken back to zero.
        l.AmbientColor = colour;
        l.DiffuseColor = video::SColorf(0, 0, 0, 0);
        l.SpecularColor = video::SColorf(0, 0, 0, 0);
        break;
    case 1:
    case 2:
        l.Type = Light_->type == 1 ? video::ELT_POINT : video::ELT_SPOT;
        l.DiffuseColor = colour;
        if (p) {
            l.Attenuation = core::vector3df(p[0], p[1], p[2]);
            if (Light_->type == 2) {
                l.OuterConeAngle = p[3];
                l.Falloff = p[4];
            }
        }
        break;
    case 3:
        l.Type = video::ELT_DIRECTIONAL;
        l.DiffuseColor = colour;
        break;
    default: break;
    }
    doLightRecalc();
}

CLightSceneNode::~CLightSceneNode() {}

const char* CLightSceneNode::getUID() const
{
    const char* id = Light_ ? Database.getFile().str(Light_->id) : nullptr;
    return id ? id : "";
}

} // namespace collada
} // namespace vantry
