// The messages the player's powers send: the start of a power's animation, a client's melee
// blow for the host to judge, and a health pack. The power manager calls them.
#include "game/multiplayer/MpManager.h"

#include "game/multiplayer/MpMessages.h"
#include "game/multiplayer/MpPlayer.h"

namespace {

bool PowerSenderPlayerInRange(int player)
{
    return player >= 0 && player < MpManager::MAX_PLAYERS;
}

} // namespace

bool MpManager::MP_AddStartUsePowerAnimMessage(int player, int powerType, int device)
{
    // A power type past the byte is refused rather than cut to its low bits, which would make
    // every other device play the animation of another power: better none than a wrong one.
    if (!m_comms || !PowerSenderPlayerInRange(player) || powerType < 0 || powerType > 255)
        return false;
    MpUsePowerAnim m;
    m.player = std::uint8_t(player);
    m.power = std::uint8_t(powerType);
    if (!MP_AddCommand(m, device)) {
        m_comms->CommsLog(3, "MP_AddStartUsePowerAnimMessage: m_playerCommands memory overflow\n");
        return false;
    }
    return true;
}

bool MpManager::MP_ClientAddMeleeMessage(int player, int frameMs, const vantry::core::vector3df& /*position*/)
{
    if (!m_comms || m_comms->IsHost() || !PowerSenderPlayerInRange(player))
        return false;
    // The blow carries the time of the newest sample of the player's own history (recorded
    // every frame by the player component, so mostly newer than the last positions message):
    // the host takes each target from its position history at that time less the target's
    // render delay (MeleeDamageMp) and strikes from where its own copy of the attacker stands;
    // the position written here is not used by the host. Before the first sample there is no
    // time to send, and no blow is sent.
    const MpPlayer* p = GetPlayer(player);
    if (p == nullptr || p->m_ownHistory.empty())
        return false;
    const PlayerPosition& sample = p->m_ownHistory.back();
    MpMelee m;
    m.time = sample.time;
    m.player = std::uint8_t(player);
    m.position = m_levelBox.ToShort(sample.Position());
    // The blow's damage grows with the frame's length. An ordinary frame step is at most 100 ms
    // (the application counts a longer one as 10) and may be 0, a skipped cinematic's is 200;
    // the blow is held to 1 to 100 ms, so a frame of no length still strikes and none counts
    // for more than 100 ms.
    m.strength = std::uint8_t(frameMs < 1 ? 1 : frameMs > 100 ? 100 : frameMs);
    if (!MP_AddCommand(m)) {
        m_comms->CommsLog(3, "MP_ClientAddMeleeMessage: m_playerCommands memory overflow\n");
        return false;
    }
    return true;
}

bool MpManager::MP_AddHealthPackMessage(int player)
{
    if (!m_comms || !PowerSenderPlayerInRange(player))
        return false;
    MpHealthPack m;
    m.player = std::uint8_t(player);
    if (!MP_AddCommand(m)) {
        m_comms->CommsLog(3, "MP_AddHealthPackMessage: m_playerCommands memory overflow\n");
        return false;
    }
    return true;
}
