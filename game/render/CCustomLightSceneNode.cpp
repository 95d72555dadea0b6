#include "game/render/CCustomLightSceneNode.h"

void CCustomLightSceneNode::SetRange(float range1, float range2)
{
    m_range1 = range1;
    m_range2 = range2;
    if (Light)
        Light->Radius = range2;
    doLightRecalc();
}
