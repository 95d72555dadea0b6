// CMpGameModeComponent (type 95): shows its object only in the match modes its record lists.
// In a match, Init enables or disables the object: never in the fourth mode; otherwise by the
// first of capture-the-flag, freeze, team play that applies, else free-for-all, each with its
// own switch for local and online matches. Outside a match it leaves the object. Main thread
// only.
#pragma once

#include "game/multiplayer/MpManagerLink.h"
#include "game/objects/IComponent.h"
#include "game/objects/MultiplayerRecords.h"

class CMpGameModeComponent : public IComponent, public MpManagerLink
{
public:
    static constexpr int TYPE = 95;

    explicit CMpGameModeComponent(CGameObject* owner) : IComponent(TYPE, owner) {}

    bool Load(CMemoryStream* stream) override;
    void Init() override;

    // Whether an object with this record shows in the match the flags describe.
    static bool IsShown(const CComponentMPGameMode& record, bool local, bool flagGame, bool freezeGame,
                        bool teamGame, bool fourthGame);

private:
    TComponentRecord<CComponentMPGameMode> m_record;
};
