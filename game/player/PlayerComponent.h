// PlayerComponent (component type 32): the local player's component. An object that has one is
// a player object: it is never in a zone's object list and keeps its bus subscriptions on the
// global bus. This holds the checkpoint the player saves when it enters a zone; the player's
// movement, weapons and camera come with the player's own work. Main thread only.
#pragma once

#include "game/objects/IComponent.h"
#include "game/objects/ObjectRecords.h"

#include <memory>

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

    // Clears the control value the player had pending when a teleport moved it.
    void TeleportReset() { m_pendingControl = 0; ++m_teleportCount; }

    // The player's skin record (type 35): the component keeps its own copy, so the record
    // given may go away. Null clears it.
    void LoadConfig(const CComponentSkin_Config* config)
    {
        m_skinConfig.reset(config != nullptr ? new CComponentSkin_Config(*config) : nullptr);
    }
    const CComponentSkin_Config* GetSkinConfig() const { return m_skinConfig.get(); }

    CZone* m_checkpointZone = nullptr;
    int m_pendingControl = 0;
    int m_teleportCount = 0;
    int m_checkpointCount = 0;

private:
    std::unique_ptr<CComponentSkin_Config> m_skinConfig;
};
