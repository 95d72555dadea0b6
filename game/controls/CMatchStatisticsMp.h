// CMatchStatisticsMp: the score table's view of the multiplayer manager's match. Slots are
// player ids 0 to 9; a slot without a match record answers 0 for every tally. The tallies: kills
// against the score limit, freezes in freeze games (the mode tally), deaths as the second
// tally, and the match XP as points. In a free-for-all every player reads as team 1, so the
// table sorts by points alone. Main thread only; the manager outlives this view.
#pragma once

#include "game/controls/CStatisticsMpDisplay.h"

class MpManager;
class MpPlayer;

class CMatchStatisticsMp : public IMatchStatistics
{
public:
    explicit CMatchStatisticsMp(MpManager& manager) : m_manager(manager) {}

    int GetPlayerSlots() const override;
    bool IsPlayerAssigned(int slot) const override;
    int GetPoints(int slot) const override;
    int GetTeam(int slot) const override;
    int GetModeTally(int slot) const override;
    int GetScoreLimitTally(int slot) const override;
    int GetSecondTally(int slot) const override;
    // The name of the slot's player-details entry; "" when no entry holds the id.
    std::string GetPlayerName(int slot) const override;
    int GetLocalSlot() const override;
    bool ModeUsesModeTally() const override;
    bool IsTeamMode() const override;
    // Team 1 or 2; 0 for any other number.
    int GetTeamScore(int team) const override;
    int GetTimeLimit() const override;
    int GetMatchStartTime() const override;
    // The real-time clock the match start time is stamped on.
    int GetNow() const override;
    int GetScoreLimit() const override;
    // The next level's XP threshold (the manager's GetXPForNextLevel) for the player's total XP
    // plus the local player's match points.
    int GetXPForNextRank() const override;

private:
    const MpPlayer* Player(int slot) const;

    MpManager& m_manager;
};
