// QorvexLeaderBoard: the multiplayer leaderboard at the web service: score and XP uploads (with
// the evolve and the achievement bonus riding on them), the top of the ranking with the player's
// own record, and the ranking around the player. Requests use the "g" head, so replies come
// back as fid n + 500. It reports nothing to the observer: callers poll getLeaderboardState().
// The game's progression follows through IOnlineGame. Owned by COnline. Main thread only.
#pragma once

#include "online/IOnlineGame.h"
#include "online/OVQorvexWebComponent.h"

#include <string>
#include <vector>

class QorvexLeaderBoard : public OVQorvexWebComponent
{
public:
    static constexpr int32_t Unset = -666666;
    static constexpr int Modes = 5;
    static constexpr int AchievementBonusXp = 400;
    static constexpr int BonusAchievementId = 22;
    enum { STATE_TOP_ASKED = 0, STATE_TOP = 1, STATE_AROUND_ASKED = 2, STATE_AROUND = 3, STATE_EVOLVE_SENT = 4,
           STATE_SCORE_SENT = 5, STATE_EVOLVED = 6, STATE_UPLOADED = 7, STATE_BONUS_SENT = 8, STATE_FAILED = 9 };

    QorvexLeaderBoard();
    void OnUpdateSuccess(int fid) override;
    void OnUpdateFailure(int fid) override;

    // A mode outside 0..4 counts no played match.
    int UploadScore(int mp, int kill, int death, int point, int xp, int wins, int hs, int flag, int tu, bool reset,
                    int mode, bool fiveKills, bool tenKills, bool firstAchievement);
    int SendGetRankingTop(int p, int x);
    int SendGetRankingAround(int p);
    int ForceUpload(int kills, int deaths, int points, int xp, int hs, int flag, int tu, bool reset, int mode);
    int GiveAchievement();
    int Evolve();

    // The "extra" value of an upload: the played-match counters as 4-bit digits (mode 0 first),
    // then the five-kills, ten-kills and first-achievement flags.
    int32_t PackedExtra() const;

    int getLeaderboardState() const { return m_state; }
    int getLeaderboardSize() const { return m_hasRows ? m_rowCount : -1; }
    bool getLeaderboardEntry(int i, std::string& name, int& position, int& score, int& c2, int& c3, int& c4, int& c5,
                             int& c7) const;
    const char* getLeaderboardEntryPlayerName(int i) const { return Has(i) ? m_rows[size_t(i)].name.c_str() : nullptr; }
    const char* getLeaderboardEntryPlayerCountry(int) const { return nullptr; }
    int getLeaderboardEntryPlayerPosition(int i) const { return Has(i) ? m_rows[size_t(i)].position : -1; }
    int getLeaderboardEntryPlayerScore(int i) const { return Has(i) ? m_rows[size_t(i)].score : Unset; }
    AvatarHandle getLeaderboardEntryAvatar(int i) const { return Has(i) ? m_rows[size_t(i)].avatar : AvatarHandle(); }
    void setLeaderboardEntryAvatar(int i, AvatarHandle avatar);

    int getCurrentPlayerLeaderboardPosition() const { return m_position; }
    const char* getCurrentPlayerLeaderboardCountry() const { return nullptr; }
    int getCurrentPlayerLeaderboardMatches() const { return Read(m_matches); }
    int getCurrentPlayerLeaderboardKills() const { return Read(m_kills); }
    int getCurrentPlayerLeaderboardDeaths() const { return Read(m_deaths); }
    int getCurrentPlayerLeaderboardXP() const { return Read(m_xp); }
    int getCurrentPlayerLeaderboardReset() const { return Read(m_reset); }
    int getCurrentPlayerLeaderboardPlayedMatches(int mode) const;
    void getCurrentPlayerLeaderboardInfo(int& mp, int& kill, int& death, int& point, int& xp, int& wins, int& hs,
                                         int& flag, int& tu) const;
    bool getCurrentPlayerLeaderboardAchievement5KillsDone() const { return m_fiveKills > 0; }
    bool getCurrentPlayerLeaderboardAchievement10KillsDone() const { return m_tenKills > 0; }
    bool getCurrentPlayerLeaderboardAchievementVesk1Done() const { return m_firstAchievement > 0; }
    AvatarHandle getCurrentPlayerLeaderboardAvatar() const { return m_playerAvatar; }
    void setCurrentPlayerLeaderboardAvatar(AvatarHandle avatar);

    void DeleteAvatars();
    void clearLeaderboard();

private:
    struct SRow
    {
        std::string name;
        int32_t position = 0, c2 = 0, c3 = 0, c4 = 0, c5 = 0, score = 0, c7 = 0;
        AvatarHandle avatar;
    };

    static int Read(int32_t v) { return v == Unset ? 0 : v; }
    bool Has(int i) const { return m_hasRows && i >= 0 && i < m_rowCount && size_t(i) < m_rows.size(); }
    int Send(const std::string& request, bool post);
    void ParseTop(const std::string& body);
    void ReadRows(const class ReplyFields& fields, size_t start, int32_t rows);
    void ClearPlayer();

    int32_t m_state = STATE_TOP_ASKED;
    bool m_hasRows = false;
    int32_t m_rowCount = Unset;
    std::vector<SRow> m_rows;
    int32_t m_position = Unset, m_value7 = Unset, m_matches = Unset, m_kills = Unset, m_deaths = Unset, m_xp = Unset;
    int32_t m_values8to11[4] = {0, 0, 0, 0};
    int32_t m_reset = 0;
    AvatarHandle m_playerAvatar;
    int32_t m_playedMatches[Modes] = {0, 0, 0, 0, 0};
    int32_t m_fiveKills = 0, m_tenKills = 0, m_firstAchievement = 0;
};
