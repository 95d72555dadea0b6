/*
 * On the host, Update looks for a player touching the free flag and hands the contact to PickFlag
 * or ReturnFlag. A pick-up is recorded twice, as the flag's id in the player's m_carriedFlag and
 * as the player's id in m_carrier, and the two must agree. DropFlagToInitialPosition undoes only
 * the flag's half, so its caller clears the player's. Init has to run first, because it stores the
 * home position used later.
 */
#include "game/multiplayer/CFlagComponent.h"

#include "game/multiplayer/MatchTouch.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/RemotePlayerComponent.h"

CFlagComponent::~CFlagComponent()
{
    // Only an object that Init registered is taken out, and only while there is a manager to ask.
    if (m_registered && Manager() != nullptr)
        Manager()->GetMatchObjects().Unregister(m_owner);
}

bool CFlagComponent::Load(CMemoryStream* stream)
{
    return m_record.Load(stream, m_template);
}

void CFlagComponent::Init()
{
    MpManager* manager = Manager();
    if (m_owner == nullptr)
        return;
    if (manager != nullptr) {
        manager->GetMatchObjects().SetFlagHome(GetTeam() == 1 ? 1 : 2, m_owner->GetPosition(), m_owner->GetID());
        manager->GetMatchObjects().Register(m_owner);
        m_registered = true;
    }
    m_carrier = -1;
    m_owner->Enable(manager != nullptr && manager->m_flagGame);
}

void CFlagComponent::Update(int /*dt*/)
{
    MpManager* manager = Manager();
    // A carried flag rides on its carrier's model (enabled there to be drawn): only a free flag
    // can be touched.
    if (manager == nullptr || !manager->IsServer() || !manager->m_flagGame || m_owner == nullptr ||
        !m_owner->IsEnabled() || m_carrier >= 0)
        return;
    for (int id = 0; id < manager->GetPlayersCount(); ++id) {
        MpPlayer* p = manager->GetPlayer(id);
        if (!manager->MP_IsPlayerAssigned(id) || p->IsDead() || p->GetObject() == nullptr ||
            !MpTouches(*m_owner, GetRadius(), *p->GetObject()))
            continue;
        if (p->m_team != GetTeam() && p->m_carriedFlag == 0) {
            PickFlag(id);
            manager->UpdatePlayerXpCTF(1, id);
            return;
        }
        // ReturnFlag gives false for a flag already at home, and the search goes on: if player 0
        // stands guard on it and opponent 3 touches it too, player 3 still takes it in this
        // update.
        if (p->m_team == GetTeam() && ReturnFlag(id))
            return;
    }
}

bool CFlagComponent::ReturnFlag(int player)
{
    MpManager& manager = *Manager();
    const vantry::core::vector3df home = manager.GetMatchObjects().GetFlagHome(GetTeam());
    if (m_owner->GetPosition() == home)
        return false;
    m_owner->SetPosition(home);
    // A return is sent as the player id plus 10, a capture in CHomeBaseComponent::Update as the
    // plain id: player 3 gives 13 here and 3 there.
    manager.MP_ServerAddFlagMessage(m_owner->GetID(), player + 10, false, home);
    manager.Presenter().ShowMessageMp(player, m_owner->GetID(), 0, 2000, 8.0f);
    manager.UpdatePlayerXpCTF(2, player);
    const MpPlayer* local = manager.GetPlayer(manager.m_nPlayerIdx);
    const MpPlayer* returner = manager.GetPlayer(player);
    if (local != nullptr && returner != nullptr && local->m_team == returner->m_team)
        manager.Presenter().PlayVoice("vfx_mp_flag_returned.wav");
    return true;
}

void CFlagComponent::PickFlag(int player)
{
    MpManager* manager = Manager();
    MpPlayer* p = manager != nullptr ? manager->GetPlayer(player) : nullptr;
    if (p == nullptr || m_owner == nullptr)
        return;
    p->m_carriedFlag = m_owner->GetID();
    m_carrier = player;
    // This must come before AddFlag below: the flag is enabled again on the carrier's model to be
    // drawn, and disabling it afterwards would hide it.
    m_owner->Enable(false);
    manager->MP_ServerAddFlagMessage(m_owner->GetID(), player, true, m_owner->GetPosition());
    manager->Presenter().ShowMessageMp(player, m_owner->GetID(), 1, 2000, 8.0f);
    const MpPlayer* local = manager->GetPlayer(manager->m_nPlayerIdx);
    const bool friendly = local != nullptr && local->m_team == p->m_team;
    manager->Presenter().PlayVoice(friendly ? "vfx_mp_flag_captured.wav" : "vfx_mp_flag_stolen.wav");
    if (player != manager->m_nPlayerIdx) {
        if (RemotePlayerComponent* remote = p->GetRemoteComponent())
            remote->AddFlag(m_owner);
    }
}

void CFlagComponent::DropFlagToInitialPosition(int /*player*/)
{
    MpManager* manager = Manager();
    if (manager == nullptr || m_owner == nullptr)
        return;
    m_owner->ResetObject();
    MpMatchObjects::PutBackInScene(m_owner);
    m_owner->SetPosition(manager->GetMatchObjects().GetFlagHome(GetTeam()));
    m_owner->Enable(true);
    // Update skips a flag that has a carrier, and a base refuses captures while its own flag has
    // one, so an old id left here would block both.
    m_carrier = -1;
}
