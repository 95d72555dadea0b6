/*
 * Builds "|"-separated requests, sends them by GET or POST, and turns the replies into ranking
 * rows and the player's own record. Sending a request sets m_state and OnUpdateSuccess moves it
 * on, so polling that one value shows the progress. Plain uploads, the evolve and the achievement
 * bonus all go through UploadScore and are answered by the same fid 601; only m_state tells them
 * apart. A request sent before that answer arrives replaces m_state and so changes how the answer
 * is taken.
 */
#include "online/QorvexLeaderBoard.h"

#include "online/QXApi.h"
#include "online/ReplyFields.h"

#include <algorithm>

namespace {
// Reply fields are kept to 63 characters, names included.
const size_t FieldLimit = 63;
// Stays below 16 so that a counter fits one 4-bit digit of PackedExtra. A digit of 11 to 15 taken
// from a reply drops to 10 at the next upload for that mode.
const int MaxPlayedMatches = 10;
}

QorvexLeaderBoard::QorvexLeaderBoard()
{
    LoadConfig();
    CreateHttp();
}

int QorvexLeaderBoard::Send(const std::string& request, bool post)
{
    QX_DEBUG_OUT("buffer = %s\n", request.c_str());
    return post ? SendByPost(request.c_str()) : SendByGet(request.c_str());
}

int32_t QorvexLeaderBoard::PackedExtra() const
{
    // Five digits and three flag bits use 23 bits, so the sum cannot overflow. Counters 1, 0, 0,
    // 0, 2 give 65538; times 8 that is 524304, and with only the five-kills flag set the result is
    // 524308.
    int32_t packed = 0;
    for (int mode = 0; mode < Modes; ++mode)
        packed = packed * 16 + (m_playedMatches[mode] % 16);
    return packed * 8 + m_fiveKills * 4 + m_tenKills * 2 + m_firstAchievement;
}

int QorvexLeaderBoard::UploadScore(int mp, int kill, int death, int point, int xp, int wins, int hs, int flag, int tu,
                                   bool reset, int mode, bool fiveKills, bool tenKills, bool firstAchievement)
{
    m_state = STATE_SCORE_SENT;
    // Without a game, or with a maximum of 0 or less, the XP goes out uncapped.
    const int32_t maxXp = OnlineGame::Get() ? OnlineGame::Get()->GetMaxLevelXp() : 0;
    if (maxXp > 0)
        xp = std::min(xp, int(maxXp));
    // A counter only grows: a negative wins would take it below 0, and its 4-bit digit would
    // then spoil the whole packed "extra" value.
    if (mode >= 0 && mode < Modes)
        m_playedMatches[mode] = std::min(m_playedMatches[mode] + std::max(wins, 0), MaxPlayedMatches);
    // The flags are sticky: passing false never clears one, so each later upload repeats it. Only
    // an "extra" value read by ParseTop can set one back to 0.
    m_fiveKills = m_fiveKills || fiveKills ? 1 : 0;
    m_tenKills = m_tenKills || tenKills ? 1 : 0;
    m_firstAchievement = m_firstAchievement || firstAchievement ? 1 : 0;
    const auto pair = [](const char* key, int value) { return std::string(key) + "|" + std::to_string(value) + "|"; };
    const std::string r = "g|101|i|" + std::to_string(m_ogi) + "|u|" + m_uid + "|" + pair("mp", mp) +
                          pair("kill", kill) + pair("death", death) + pair("point", point) + pair("xp", xp) +
                          pair("wins", wins) + pair("hs", hs) + pair("flag", flag) + pair("tu", tu) +
                          pair("reset", reset ? 1 : 0) + pair("extra", PackedExtra());
    return Send(r, false);
}

int QorvexLeaderBoard::SendGetRankingTop(int p, int x)
{
    m_state = STATE_TOP_ASKED;
    return Send("g|112|i|" + std::to_string(m_ogi) + "|u|" + m_uid + "|p|" + std::to_string(p) + "|x|" +
                    std::to_string(x) + "|", true);
}

int QorvexLeaderBoard::SendGetRankingAround(int p)
{
    m_state = STATE_AROUND_ASKED;
    return Send("g|113|i|" + std::to_string(m_ogi) + "|u|" + m_uid + "|p|" + std::to_string(p) + "|", true);
}

int QorvexLeaderBoard::ForceUpload(int kills, int deaths, int points, int xp, int hs, int flag, int tu, bool reset,
                                   int mode)
{
    // Zero wins leave the mode's played-match counter from growing. The local totals below change
    // at once, without waiting for the reply.
    const int sent = UploadScore(0, kills, deaths, points, xp, 0, hs, flag, tu, reset, mode, false, false, false);
    // Read turns Unset into 0 before the sum; otherwise 3 kills on an unset record would give
    // -666663.
    m_kills = Read(m_kills) + kills;
    m_deaths = Read(m_deaths) + deaths;
    m_xp = xp;
    if (IOnlineGame* game = OnlineGame::Get())
        game->SetTotalXp(xp);
    return sent;
}

int QorvexLeaderBoard::GiveAchievement()
{
    const int sent =
        UploadScore(0, 0, 0, 0, Read(m_xp) + AchievementBonusXp, 0, 0, 0, 0, false, 0, false, false, true);
    // Must follow UploadScore, which sets STATE_SCORE_SENT; with that state the 601 reply would
    // count as a plain upload and grant no bonus. m_xp also waits for that reply.
    m_state = STATE_BONUS_SENT;
    return sent;
}

int QorvexLeaderBoard::Evolve()
{
    // The zeros cover only the plain score fields: "extra" still carries the stored counters and
    // flags.
    const int sent = UploadScore(0, 0, 0, 0, 0, 0, 0, 0, 0, true, 0, false, false, false);
    m_state = STATE_EVOLVE_SENT;
    return sent;
}

bool QorvexLeaderBoard::getLeaderboardEntry(int i, std::string& name, int& position, int& score, int& c2, int& c3,
                                            int& c4, int& c5, int& c7) const
{
    // On false the caller's variables keep their old values.
    if (!Has(i))
        return false;
    const SRow& row = m_rows[size_t(i)];
    name = row.name;
    position = row.position;
    score = row.score;
    c2 = row.c2;
    c3 = row.c3;
    c4 = row.c4;
    c5 = row.c5;
    c7 = row.c7;
    return true;
}

void QorvexLeaderBoard::setLeaderboardEntryAvatar(int i, AvatarHandle avatar)
{
    // An empty handle is ignored, so it cannot remove a picture; DeleteAvatars does that.
    if (Has(i) && avatar)
        m_rows[size_t(i)].avatar = std::move(avatar);
}

void QorvexLeaderBoard::setCurrentPlayerLeaderboardAvatar(AvatarHandle avatar)
{
    if (avatar)
        m_playerAvatar = std::move(avatar);
}

int QorvexLeaderBoard::getCurrentPlayerLeaderboardPlayedMatches(int mode) const
{
    return mode >= 0 && mode < Modes ? m_playedMatches[mode] : 0;
}

void QorvexLeaderBoard::getCurrentPlayerLeaderboardInfo(int& mp, int& kill, int& death, int& point, int& xp, int& wins,
                                                        int& hs, int& flag, int& tu) const
{
    // Only xp reads Unset as 0 here; the other values come out as stored, so after ClearPlayer
    // they are -666666.
    mp = m_matches;
    kill = m_kills;
    death = m_deaths;
    point = m_value7;
    xp = Read(m_xp);
    wins = m_values8to11[0];
    hs = m_values8to11[1];
    flag = m_values8to11[2];
    tu = m_values8to11[3];
}

void QorvexLeaderBoard::DeleteAvatars()
{
    for (SRow& row : m_rows)
        row.avatar.reset();
}

void QorvexLeaderBoard::clearLeaderboard()
{
    // The own record and the player's own avatar are kept; only the ranking rows go.
    DeleteAvatars();
    m_rows.clear();
    m_hasRows = false;
    m_rowCount = Unset;
}

void QorvexLeaderBoard::ClearPlayer()
{
    // The achievement flags and played-match counters are not part of this and keep their values.
    m_position = m_value7 = m_matches = m_kills = m_deaths = m_xp = Unset;
    for (int32_t& v : m_values8to11)
        v = Unset;
    m_reset = Unset;
}

void QorvexLeaderBoard::ReadRows(const ReplyFields& fields, size_t start, int32_t rows)
{
    // With no rows m_hasRows stays as the caller left it, so after clearLeaderboard an empty
    // ranking has size -1, not 0.
    m_rowCount = rows;
    if (rows <= 0)
        return;
    m_hasRows = true;
    m_rows.resize(size_t(rows));
    for (int32_t r = 0; r < rows; ++r) {
        // Each row takes 8 fields: with start 14, row 1 begins at field 22.
        const size_t at = start + 8 * size_t(r);
        SRow& row = m_rows[size_t(r)];
        row.position = fields.Int(at, FieldLimit);
        row.name = fields.Text(at + 1, FieldLimit);
        row.c2 = fields.Int(at + 2, FieldLimit);
        row.c3 = fields.Int(at + 3, FieldLimit);
        row.c4 = fields.Int(at + 4, FieldLimit);
        row.c5 = fields.Int(at + 5, FieldLimit);
        row.score = fields.Int(at + 6, FieldLimit);
        row.c7 = fields.Int(at + 7, FieldLimit);
    }
}

void QorvexLeaderBoard::ParseTop(const std::string& body)
{
    const ReplyFields fields(body, '|');
    const std::string first = fields.Text(0, FieldLimit);
    const std::string second = fields.Text(1, FieldLimit);
    size_t start = 0;
    int32_t base = 0;
    bool ownRecord = false;
    // "y|n" is a reply without an own record: rows start at field 2, and base takes the extra head
    // field out of the row count.
    if (first == "y" && second == "n") {
        start = 2;
        base = -1;
    } else if (first == "y") {
        start = 14;
        m_position = fields.Int(1, FieldLimit);
        if (m_position < 0) {
            ClearPlayer();
        } else {
            ownRecord = true;
            m_matches = fields.Int(3, FieldLimit);
            m_kills = fields.Int(4, FieldLimit);
            m_deaths = fields.Int(5, FieldLimit);
            m_xp = fields.Int(6, FieldLimit);
            m_value7 = fields.Int(7, FieldLimit);
            for (int k = 0; k < 4; ++k)
                m_values8to11[k] = fields.Int(8 + size_t(k), FieldLimit);
            m_reset = fields.Int(12, FieldLimit);
            // "null" means no stored value, so the local flags and counters stay.
            if (fields.Text(13, FieldLimit) != "null") {
                const int32_t extra = fields.Int(13, FieldLimit);
                m_firstAchievement = extra & 1;
                m_tenKills = (extra >> 1) & 1;
                m_fiveKills = (extra >> 2) & 1;
                // Unsigned, so the shifts bring in zeros even for a negative value. The last mode
                // sits in the lowest digit, hence the loop from the end: 524308 >> 3 is 65538,
                // giving 2 for mode 4 and 1 for mode 0.
                uint32_t digits = uint32_t(extra) >> 3;
                for (int mode = Modes - 1; mode >= 0; --mode, digits >>= 4)
                    m_playedMatches[mode] = int32_t(digits & 15);
            }
        }
    } else if (first == "n") {
        start = 1;
    } else {
        // An unknown head leaves the own record as it was and the ranking without rows.
        return;
    }
    // The own record takes 13 fields of this reply; a record kept from an earlier reply takes none.
    const int32_t separators = int32_t(fields.Count()) - 1;
    // One row after an own record makes 22 fields: 21 separators less 13 leave 8, so one row. The
    // division drops an incomplete row.
    const int32_t rowFields = base + separators - (ownRecord ? 13 : 0);
    ReadRows(fields, start, rowFields / 8);
}

void QorvexLeaderBoard::OnUpdateSuccess(int fid)
{
    const std::string body(m_cursor ? m_cursor : "", size_t(GetResponseRemaining()));
    IOnlineGame* game = OnlineGame::Get();
    switch (fid) {
    case 612:
        m_state = STATE_TOP;
        // Needed before parsing: ReadRows never writes avatars, so old pictures would otherwise
        // show beside new names.
        clearLeaderboard();
        ParseTop(body);
        if (game)
            game->SetProgression(Read(m_xp), Read(m_reset));
        break;
    case 613: {
        m_state = STATE_AROUND;
        clearLeaderboard();
        const ReplyFields fields(body, '|');
        // This reply has no head; the first row starts at field 0.
        ReadRows(fields, 0, int32_t(fields.Count() / 8));
        break;
    }
    case 601:
        if (m_state == STATE_EVOLVE_SENT) {
            m_state = STATE_EVOLVED;
            m_xp = 0;
            // An unset count becomes 1.
            m_reset = Read(m_reset) + 1;
        } else if (m_state == STATE_BONUS_SENT) {
            m_xp = Read(m_xp) + AchievementBonusXp;
            if (game) {
                game->SetTotalXp(m_xp);
                game->GrantAchievementBonus(BonusAchievementId);
            }
            // Leaving STATE_BONUS_SENT keeps a further 601 reply from granting the bonus again.
            m_state = STATE_UPLOADED;
        } else {
            m_state = STATE_UPLOADED;
        }
        break;
    default:
        break;
    }
}

// Any failed request ends in the same state, while rows and own record stay readable.
void QorvexLeaderBoard::OnUpdateFailure(int)
{
    GetNextResponseIntToken();
    m_state = STATE_FAILED;
}
