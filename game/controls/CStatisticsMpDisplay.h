// CStatisticsMpDisplay: the score table of a multiplayer match (the in-game menu's statistics
// page and the end-of-match screen): a header with the time left, the score limit and either both
// sides' scores or the rank progress, six column titles, and one row per player, team 1 first,
// then by points. In online matches every row has an add-friend button: a tap on another
// player's row sends a friend request and shows a confirmation. It takes no touches itself; its
// owner scrolls it. The rows exist from an Update to the next Draw. Main thread only.
//
// The match data come through IMatchStatistics (the multiplayer manager's data until the
// network match work provides them). A peer's name enters the confirmation text cut to
// MaxNameBytes, printable characters only, through a "%s" that the text must hold exactly once.
#pragma once

#include "game/controls/CButton.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CButtonSpr;

class IMatchStatistics
{
public:
    virtual ~IMatchStatistics() = default;
    virtual int GetPlayerSlots() const = 0;
    virtual bool IsPlayerAssigned(int slot) const = 0;
    virtual int GetPoints(int slot) const = 0;
    // 1 or 2; equal for everyone in a free-for-all.
    virtual int GetTeam(int slot) const = 0;
    virtual int GetModeTally(int slot) const = 0;
    virtual int GetScoreLimitTally(int slot) const = 0;
    virtual int GetSecondTally(int slot) const = 0;
    // As the peer sent it: any bytes.
    virtual std::string GetPlayerName(int slot) const = 0;
    virtual int GetLocalSlot() const = 0;
    // The game mode's third flag: the mode tally is the first tally column.
    virtual bool ModeUsesModeTally() const = 0;
    virtual bool IsTeamMode() const = 0;
    virtual int GetTeamScore(int team) const = 0;
    // Minutes; 0 or less: none.
    virtual int GetTimeLimit() const = 0;
    virtual int GetMatchStartTime() const = 0;
    virtual int GetNow() const = 0;
    virtual int GetScoreLimit() const = 0;
    virtual int GetXPForNextRank() const { return 0; }
};

class CStatisticsMpDisplay : public CButton
{
public:
    static const std::size_t MaxNameBytes = 32;

    struct TPlayerStat
    {
        int slot = 0;
        int value = 0;
    };

    CStatisticsMpDisplay(const vantry::core::rect<short>& r, bool online, IMatchStatistics* stats);
    ~CStatisticsMpDisplay() override;

    void SetScrollPosY(int y);
    void Update() override;
    void Draw(int alpha) override;

    // Inserts before the first row of team 2 when the new player is in team 1, or before the
    // first row of the same team with fewer points; else appends.
    void insertSortedStat(std::vector<TPlayerStat>& rows, const TPlayerStat& record, int points,
                          int team) const;
    // "m:ss" of the time left (0:00 once over).
    static std::string TimeLeftText(int limitMinutes, int startMs, int nowMs);
    // The string id of the score limit text; -1 for a limit without one.
    static int ScoreLimitStringId(int limit);
    // The confirmation text: the peer's name, cut and cleaned, in place of the text's one "%s";
    // a text without exactly one "%s" (and no other conversion) is shown as it stands.
    static std::string FriendRequestText(const char* text, const std::string& name);
    static std::string CleanPeerName(const std::string& name);

    const std::vector<TPlayerStat>& GetRows() const { return m_rows; }
    const std::vector<std::unique_ptr<CButtonSpr>>& GetFriendButtons() const { return m_friends; }
    int GetMinScroll() const { return m_minScroll; }
    int GetScroll() const { return m_scroll; }
    // The y of the header line (time, score limit, scores) of the last Draw; -1 before one.
    int GetHeaderY() const { return m_headerY; }

    // What a tap on another player's friend button does with the player's name and the request
    // text. By default GS_InviteConfirm::SendFriendRequest: the request goes through the online
    // friend service (when logged in) and the confirmation shows over the current state.
    std::function<void(const std::string& name, const std::string& message)> m_onFriendRequest;
    // Set by the end-of-match screen right before it draws the table: the header line then
    // stands higher, over the screen's own title and buttons. Draw clears it.
    static bool showingEndGame;

private:
    IMatchStatistics* m_stats = nullptr;
    std::vector<std::unique_ptr<CButtonSpr>> m_friends;
    std::vector<TPlayerStat> m_rows;
    bool m_online = false;
    int m_minScroll = 0;
    int m_scroll = 0;
    int m_rowHeight = 0;
    int m_headerY = -1;
    int m_columns[6] = {36, 78, 163, 272, 348, 430};
    int m_nameLeft = 96;
    int m_nameRight = 230;
};
