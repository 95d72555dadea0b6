// CHomeBaseComponent (type 80): a team's base in a capture-the-flag match. On the host, a
// player of the base's team who brings the other team's flag scores when the team's own flag
// is at home: the carried flag goes back home, and the capture is announced. Main thread only.
#pragma once

#include "game/multiplayer/MpManagerLink.h"
#include "game/objects/IComponent.h"
#include "game/objects/MultiplayerRecords.h"

class CHomeBaseComponent : public IComponent, public MpManagerLink
{
public:
    static constexpr int TYPE = 80;
    // How near its home the team's own flag must lie for a capture to count.
    static constexpr float HOME_TOLERANCE = 1.0f;

    explicit CHomeBaseComponent(CGameObject* owner) : IComponent(TYPE, owner) {}

    bool Load(CMemoryStream* stream) override;
    void Update(int dt) override;
    void DropFlagToInitialPosition(int /*player*/) {}

    int GetTeam() const { return m_record ? m_record->m_team : 0; }

private:
    TComponentRecord<CComponentHomeBase> m_record;
};
