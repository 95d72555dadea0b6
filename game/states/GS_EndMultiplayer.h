// GS_EndMultiplayer (kind 13): the results screen pushed over the in-game state when a match
// ends. It names the winning team (with its voice), shows the scoreboard, and leads back to the
// menus. In an online match it uploads the local player's results, tells the lobby the game is
// over and hands the player back to the room over the following frames (leaderboard values,
// ready, player parameters); a 15 s countdown leaves by itself, and until then only the leave
// button is offered. A local match offers only the continue button. Main thread only.
#pragma once

#include "game/states/vqGameState.h"

#include <memory>

class CButtonSpr;
class CLobbySkin;
class CScrollBar;
class CStatisticsMpDisplay;
class IMatchStatistics;
class MpManager;
class QorvexLeaderBoard;

class GS_EndMultiplayer : public vqGameState
{
public:
    static constexpr int KIND = 13;
    static constexpr int COUNTDOWN_MS = 15000;

    // What the online upload sends for the local player.
    struct SUpload
    {
        int kills = 0;
        int deaths = 0;
        int points = 0;
        int xp = 0;
        int won = 0;
        int headshots = 0;
        int flags = 0;
        int unfreezes = 0;
        int gameMode = 0;
    };

    GS_EndMultiplayer();
    ~GS_EndMultiplayer() override;
    bool isKindOf(int kind) const override { return kind == KIND; }
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;

    // The winning team (1 or 2) of a team game, 0 for a draw or a game without teams.
    static int Winner(const MpManager& mp);
    // Whether the local player won: in a team game its team is the winner (a draw is lost by
    // everyone); otherwise no assigned player has more kills (a tie counts as won).
    static bool LocalPlayerWon(MpManager& mp, int winner);
    // The upload of the local player once the match's XP is awarded.
    static SUpload MakeUpload(MpManager& mp, bool won);
    // One step of each kind of the return to the room (online, until back in room).
    void AdvanceRoomHandshake(QorvexLeaderBoard* board, CLobbySkin* lobby);
    // The leaderboard's part (top ranking asked once the upload is done, then the player's
    // values read) and the room's part (ready, player parameters, back in room).
    void AdvanceRanking(QorvexLeaderBoard* board);
    void AdvanceRoom(CLobbySkin& lobby);

    bool m_online = false;
    bool m_rankingRequested = false;
    bool m_rankingReceived = false;
    bool m_readySent = false;
    bool m_parametersSent = false;
    bool m_backInRoom = false;
    int m_countdown = 0;
    int m_leaderboardReset = 0;
    int m_leaderboardXp = 0;
    int m_winner = 0;
    // What was uploaded (kept for the tests and the log).
    SUpload m_upload;
    bool m_uploaded = false;

    CButtonSpr* m_continueButton = nullptr;
    CButtonSpr* m_leaveButton = nullptr;
    const CStatisticsMpDisplay* GetScoreboard() const { return m_scoreboard; }

private:
    // Clears the stack and reloads the menus; with `room`, the application reopens the room.
    void LeaveToMenus(bool room, bool leaveRoom);
    void CreateScoreboard();

    std::unique_ptr<IMatchStatistics> m_statistics;
    CStatisticsMpDisplay* m_scoreboard = nullptr;
    CScrollBar* m_scrollBar = nullptr;
    int m_scrollY = 0;
};
