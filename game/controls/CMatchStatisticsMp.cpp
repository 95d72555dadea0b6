/*
 * Answers the score table's questions by reading the multiplayer manager afresh on each call.
 * Nothing is cached, so two calls in a row can see different values while the match runs. The
 * per-player tallies fetch a record through Player and test it for null before reading a field.
 */
#include "game/controls/CMatchStatisticsMp.h"

#include "engine/core/os.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpPlayer.h"

#include <cstring>

const MpPlayer* CMatchStatisticsMp::Player(int slot) const
{
    return m_manager.GetPlayer(slot);
}

int CMatchStatisticsMp::GetPlayerSlots() const
{
    return MpManager::MAX_PLAYERS;
}

bool CMatchStatisticsMp::IsPlayerAssigned(int slot) const
{
    // The range test comes first, so a slot outside 0 to MAX_PLAYERS - 1 never reaches the
    // manager.
    return slot >= 0 && slot < MpManager::MAX_PLAYERS && m_manager.MP_IsPlayerAssigned(slot);
}

int CMatchStatisticsMp::GetPoints(int slot) const
{
    const MpPlayer* p = Player(slot);
    return p != nullptr ? p->m_xp : 0;
}

int CMatchStatisticsMp::GetTeam(int slot) const
{
    const MpPlayer* p = Player(slot);
    // The fallback 1 covers both a free-for-all and a team game whose slot has no record.
    return m_manager.m_teamGame && p != nullptr ? p->m_team : 1;
}

int CMatchStatisticsMp::GetModeTally(int slot) const
{
    const MpPlayer* p = Player(slot);
    return p != nullptr ? p->m_freezes : 0;
}

int CMatchStatisticsMp::GetScoreLimitTally(int slot) const
{
    const MpPlayer* p = Player(slot);
    return p != nullptr ? p->m_kills : 0;
}

int CMatchStatisticsMp::GetSecondTally(int slot) const
{
    const MpPlayer* p = Player(slot);
    return p != nullptr ? p->m_deaths : 0;
}

std::string CMatchStatisticsMp::GetPlayerName(int slot) const
{
    for (int i = 0; i < MpManager::MAX_PLAYERS; ++i) {
        const MpManager::SPlayerDetails& d = m_manager.GetSlot(i);
        // Entries are found by playerId, since an entry's index need not equal the slot. strnlen
        // stops at the array's end, so a name that fills it without a terminator is not overrun.
        if (d.used != 0 && d.playerId == slot)
            return std::string(d.name, strnlen(d.name, sizeof d.name));
    }
    return std::string();
}

int CMatchStatisticsMp::GetLocalSlot() const
{
    return m_manager.m_nPlayerIdx;
}

bool CMatchStatisticsMp::ModeUsesModeTally() const
{
    return m_manager.m_freezeGame;
}

bool CMatchStatisticsMp::IsTeamMode() const
{
    return m_manager.m_teamGame;
}

int CMatchStatisticsMp::GetTeamScore(int team) const
{
    // Teams count from 1 and the array from 0, so team 2 reads m_teamScores[1].
    return team == 1 || team == 2 ? m_manager.m_teamScores[team - 1] : 0;
}

int CMatchStatisticsMp::GetTimeLimit() const
{
    return m_manager.m_gameDetails.timeLimit;
}

int CMatchStatisticsMp::GetMatchStartTime() const
{
    return int(m_manager.m_matchStartTime);
}

int CMatchStatisticsMp::GetNow() const
{
    return int(vantry::os::Timer::getRealTime());
}

int CMatchStatisticsMp::GetScoreLimit() const
{
    return m_manager.m_gameDetails.fragLimit;
}

int CMatchStatisticsMp::GetXPForNextRank() const
{
    return m_manager.GetXPForNextLevel(m_manager.m_totalXp + GetPoints(m_manager.m_nPlayerIdx));
}
