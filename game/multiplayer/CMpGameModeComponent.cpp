/*
 * Settles at Init whether the object is part of the match, so the manager's mode flags must be set
 * before Init runs.
 */
#include "game/multiplayer/CMpGameModeComponent.h"

#include "game/multiplayer/MpManager.h"
#include "game/objects/CGameObject.h"

bool CMpGameModeComponent::Load(CMemoryStream* stream)
{
    return m_record.Load(stream, m_template);
}

bool CMpGameModeComponent::IsShown(const CComponentMPGameMode& r, bool local, bool flagGame, bool freezeGame,
                                   bool teamGame, bool fourthGame)
{
    if (fourthGame)
        return false;
    // The order of the tests decides when several flags are set: with flagGame and teamGame both
    // true in an online match, m_captureFlag is the answer and m_team is not read.
    if (flagGame)
        return local ? r.m_optCaptureFlag : r.m_captureFlag;
    if (freezeGame)
        return local ? r.m_optFreeze : r.m_freeze;
    if (teamGame)
        return local ? r.m_optTeam : r.m_team;
    return local ? r.m_optFreeForAll : r.m_freeForAll;
}

void CMpGameModeComponent::Init()
{
    const MpManager* manager = Manager();
    if (manager == nullptr || !manager->IsMultiplayerGame() || m_owner == nullptr || !m_record)
        return;
    m_owner->Enable(IsShown(*m_record.Get(), !manager->IsOnline(), manager->m_flagGame, manager->m_freezeGame,
                            manager->m_teamGame, manager->m_fourthGame));
}
