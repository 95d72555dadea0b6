// CZoneSceneNode: the scene node of one zone. Its zone's objects hang under it; when the
// registration walk reaches it, it makes its zone's frusta (those through which the zone is
// seen this frame) the game scene manager's current frusta, so that everything below is culled
// against them. It is never culled itself. The scene tree keeps the node after the level; the
// zone, when it goes, hides it and unlinks it (ForgetZone), so no later walk reads the zone.
#pragma once

#include "engine/scene/CEmptySceneNode.h"

class CZone;

class CZoneSceneNode : public vantry::scene::CEmptySceneNode
{
public:
    CZoneSceneNode(CZone* zone, vantry::s32 id);
    bool onRegisterSceneNode() override;
    CZone* GetZone() const { return m_zone; }
    // The zone is going: the node hides and names no frusta from now on.
    void ForgetZone();

private:
    CZone* m_zone;
};
