/*
 * Turns two range values into a light's attenuation and radius, then has the engine recompute what
 * depends on them; a missing light component is skipped.
 */
#include "game/render/CCustomLightSceneNode.h"

#include "engine/video/CLight.h"

#include <cmath>

using namespace vantry;

CCustomLightSceneNode::CCustomLightSceneNode(s32 id, const video::SColorf& colour)
    : CLightSceneNode(id, core::vector3df(0, 0, 0), colour, 0.0f)
{
}

void CCustomLightSceneNode::SetRange(f32 a, f32 b)
{
    if (!Light)
        return;
    Light->Attenuation = core::vector3df(a, b, 0);
    Light->Radius = b > 0 ? std::sqrt(2.0f * b) : 0.0f;
    doLightRecalc();
}
