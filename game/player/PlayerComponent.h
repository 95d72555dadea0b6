// PlayerComponent (component type 32): the local player's component. An object that has one is
// a player object: it is never in a zone's object list and keeps its bus subscriptions on the
// global bus. This holds the checkpoint the player saves when it enters a zone; the player's
// movement, weapons and camera come with the player's own work. Main thread only.
#pragma once

#include "game/objects/IComponent.h"

class CZone;

class PlayerComponent : public IComponent
{
public:
    static constexpr int TYPE = 32;

    explicit PlayerComponent(CGameObject* owner) : IComponent(TYPE, owner) {}
    int GetType() const override { return TYPE; }

    // A checkpoint: with a zone, at that zone; with null, at the player's current zone (the
    // zone it just entered). Records the zone and counts the saves.
    void SaveGame(CZone* zone);

    CZone* m_checkpointZone = nullptr;
    int m_checkpointCount = 0;
};
