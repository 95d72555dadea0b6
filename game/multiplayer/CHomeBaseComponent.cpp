/*
 * Each update on the host first finds a living player of the base's team who touches the base with
 * a flag, then checks that the team's own flag is home. Until both hold nothing is changed, so a
 * waiting carrier can score in a later update. Scoring clears the player's side of the carry here
 * and the flag's side through CFlagComponent::DropFlagToInitialPosition.
 */
#include "game/multiplayer/CHomeBaseComponent.h"

#include "game/multiplayer/CFlagComponent.h"
#include "game/multiplayer/MatchTouch.h"
#include "game/multiplayer/MpManager.h"

bool CHomeBaseComponent::Load(CMemoryStream* stream)
{
    return m_record.Load(stream, m_template);
}

void CHomeBaseComponent::Update(int /*dt*/)
{
    MpManager* manager = Manager();
    if (manager == nullptr || !manager->IsServer() || !manager->m_flagGame || !manager->IsMultiplayerGame() ||
        m_owner == nullptr || !m_owner->IsEnabled() || !m_record)
        return;
    int scorer = -1;
    for (int id = 0; id < manager->GetPlayersCount() && scorer < 0; ++id) {
        const MpPlayer* p = manager->GetPlayer(id);
        if (manager->MP_IsPlayerAssigned(id) && !p->IsDead() && p->GetObject() != nullptr && p->m_carriedFlag != 0 &&
            p->m_team == GetTeam() && MpTouches(*m_owner, m_record->m_radius, *p->GetObject()))
            scorer = id;
    }
    if (scorer < 0)
        return;
    // The team's own flag must lie free at its home: a flag carried away by the other team does
    // not count as home, wherever its object was left.
    MpMatchObjects& objects = manager->GetMatchObjects();
    CGameObject* own = objects.Find(objects.GetFlagId(GetTeam()));
    const CFlagComponent* ownFlag = own != nullptr ? dynamic_cast<CFlagComponent*>(own->GetComponent(CFlagComponent::TYPE)) : nullptr;
    // The distance must be below the tolerance: 0.9 from home counts, exactly 1.0 does not.
    if (ownFlag == nullptr || ownFlag->GetCarrier() >= 0 ||
        own->GetPosition().getDistanceFrom(objects.GetFlagHome(GetTeam())) >= HOME_TOLERANCE)
        return;
    MpPlayer* p = manager->GetPlayer(scorer);
    CGameObject* carried = objects.Find(p->m_carriedFlag);
    CFlagComponent* carriedFlag =
        carried != nullptr ? dynamic_cast<CFlagComponent*>(carried->GetComponent(CFlagComponent::TYPE)) : nullptr;
    // The carried object is looked up before this id is cleared. The drop below leaves the
    // player's record alone, and CFlagComponent::Update gives no flag to a player whose id here is
    // not 0.
    p->m_carriedFlag = 0;
    if (carriedFlag != nullptr)
        carriedFlag->DropFlagToInitialPosition(scorer);
    // Sent after the drop, so the position it carries is the one the flag was put back to.
    if (carried != nullptr)
        manager->MP_ServerAddFlagMessage(carried->GetID(), scorer, false, carried->GetPosition());
    manager->MP_ServerAddTeamWinMessage(GetTeam(), scorer);
    const MpPlayer* local = manager->GetPlayer(manager->m_nPlayerIdx);
    if (local != nullptr && local->m_team == GetTeam())
        manager->Presenter().PlayVoice("vfx_mp_flag_score.wav");
}
