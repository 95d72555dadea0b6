// CFlagComponent (type 79): a team's flag in a capture-the-flag match. At Init it tells the
// match where its team's flag lives; on the host, a player of the other team who carries no
// flag takes it by touching it, and a player of its own team returns it home when it lies
// elsewhere. The host announces both; clients apply the announcements through the manager.
// The carrier is a player id, -1 when nobody carries it. Main thread only.
#pragma once

#include "game/multiplayer/MpManagerLink.h"
#include "game/objects/IComponent.h"
#include "game/objects/MultiplayerRecords.h"

class CFlagComponent : public IComponent, public MpManagerLink
{
public:
    static constexpr int TYPE = 79;

    explicit CFlagComponent(CGameObject* owner) : IComponent(TYPE, owner) {}
    ~CFlagComponent() override;

    bool Load(CMemoryStream* stream) override;
    // Stores the flag's home and id for its team (team 1, else team 2) and registers the
    // object; the flag shows only in a capture-the-flag match.
    void Init() override;
    // Host, capture-the-flag, while the flag lies free (enabled): the first player in id order
    // who touches it takes or returns it.
    void Update(int dt) override;

    // The player takes the flag: it is carried (disabled), announced, and hung on a remote
    // player's model.
    void PickFlag(int player);
    // Back to its home, free (the carrier forgotten).
    void DropFlagToInitialPosition(int player);

    int GetTeam() const { return m_record ? m_record->m_team : 0; }
    int GetRadius() const { return m_record ? m_record->m_radius : 0; }
    int GetCarrier() const { return m_carrier; }
    void SetCarrier(int player) { m_carrier = player; }

private:
    bool ReturnFlag(int player);

    TComponentRecord<CComponentFlag> m_record;
    int m_carrier = -1;
    bool m_registered = false;
};
