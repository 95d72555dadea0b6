// CMpPowerUpComponent (type 94): a match pick-up: double damage (kind 0), extra jump (1),
// increased health (2) or a health pack (3). On the host the first player in id order who
// touches it and can use it consumes it; it then disappears, is announced, and comes back after
// its respawn time (never when that is 0). Clients consume it on the host's message. Outside a
// match (a single-player level) only a health pack works: the level's player who touches it
// is healed up to its maximum and the pack goes for good. Main thread only.
#pragma once

#include "game/multiplayer/MpManagerLink.h"
#include "game/objects/IComponent.h"
#include "game/objects/MultiplayerRecords.h"

class MpPlayer;

class CMpPowerUpComponent : public IComponent, public MpManagerLink
{
public:
    static constexpr int TYPE = 94;
    enum E_KIND
    {
        KIND_DOUBLE_DAMAGE = 0,
        KIND_EXTRA_JUMP = 1,
        KIND_INCREASED_HEALTH = 2,
        KIND_HEALTH_PACK = 3
    };

    explicit CMpPowerUpComponent(CGameObject* owner) : IComponent(TYPE, owner) {}
    ~CMpPowerUpComponent() override;

    bool Load(CMemoryStream* stream) override;
    // Registers the object with the match.
    void Init() override;
    // Host, while available (enabled).
    void Update(int dt) override;

    // Grants the effect to the player (its record and object); false when the player cannot
    // use it (a health pack at full health), which leaves the power-up for the next player.
    bool ConsumeMPPowerUp(int player);

    const CComponentMPPowerUp* GetRecord() const { return m_record.Get(); }

private:
    TComponentRecord<CComponentMPPowerUp> m_record;
    bool m_registered = false;
};
