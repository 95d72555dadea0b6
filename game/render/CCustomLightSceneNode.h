// CCustomLightSceneNode: the engine's light node with the game's way of giving its reach: the
// light component's two range values become the attenuation and the radius. The component
// gives it the rendering layer of game lights (20000), which the scene manager's light filter
// never drops. Main thread only.
#pragma once

#include "engine/scene/CLightSceneNode.h"

class CCustomLightSceneNode : public vantry::scene::CLightSceneNode
{
public:
    CCustomLightSceneNode(vantry::s32 id, const vantry::video::SColorf& colour);

    // Attenuation (a, b, 0) and radius sqrt(2 b); the box and culling follow the radius. A
    // negative b gives radius 0.
    void SetRange(vantry::f32 a, vantry::f32 b);
};
