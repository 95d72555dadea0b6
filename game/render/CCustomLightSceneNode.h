// CCustomLightSceneNode: the game's dynamic light, an engine light node whose radius follows
// the second of two range values. The range values are kept for the game's lighting passes,
// which come with the rendering work.
#pragma once

#include "engine/scene/CLightSceneNode.h"

class CCustomLightSceneNode : public vantry::scene::CLightSceneNode
{
public:
    CCustomLightSceneNode(vantry::s32 id, const vantry::video::SColorf& colour)
        : vantry::scene::CLightSceneNode(id, vantry::core::vector3df(0.0f, 0.0f, 0.0f), colour, 100.0f)
    {
    }
    void SetRange(float range1, float range2);

    float m_range1 = 0.0f;
    float m_range2 = 0.0f;
};
