/*
 * Builds and paints a scrolling score table. Update gathers the assigned players into m_rows in
 * display order and matches the friend buttons to those rows; Draw paints the rows and then
 * empties them, so each Draw needs an Update before it to show players. Player names pass through
 * CleanPeerName before they are drawn or put into a friend request. The constructor and Draw each
 * pick their layout by exact screen size, so a new size needs an entry in both tables.
 */
#include "game/controls/CStatisticsMpDisplay.h"

#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/TextFormat.h"
#include "game/menus/Font.h"
#include "game/menus/Sprite.h"
#include "game/menus/SpriteManager.h"
#include "game/states/GS_InviteConfirm.h"

#include <cstdio>
#include <cstring>

bool CStatisticsMpDisplay::showingEndGame = false;

namespace {

CFont* StatsFont()
{
    return CSpriteManager::Singleton ? CSpriteManager::Singleton->GetFont("menu_font_sm.bsprite")
                                     : nullptr;
}

CSprite* StatsSprite()
{
    return CSpriteManager::Singleton ? CSpriteManager::Singleton->GetSprite("interface.bsprite")
                                     : nullptr;
}

bool StatsIs(int w, int h)
{
    return g_ScreenW == w && g_ScreenH == h;
}

void StatsText(CFont* font, const std::string& text, int x, int y, int anchor)
{
    if (font)
        font->DrawString(text.c_str(), x, y, anchor, 255, 0, 65536, nullptr);
}

} // namespace

CStatisticsMpDisplay::CStatisticsMpDisplay(const vantry::core::rect<short>& r, bool online,
                                           IMatchStatistics* stats)
    : CButton(0, 0, 0, -1), m_stats(stats), m_online(online)
{
    // The default handler; Update checks that one is set before calling it.
    m_onFriendRequest = &GS_InviteConfirm::SendFriendRequest;
    SetRect(r);
    CFont* font = StatsFont();
    // Draw steps its rows by the same line height plus 14. The two must stay equal, or the friend
    // buttons drift away from their rows.
    m_rowHeight = (font ? font->GetLineHeight() : 0) + 14;
    struct SColumns { int w, h; int c[6]; int left, right; };
    static const SColumns Columns[] = {
        {1024, 768, {48, 91, 180, 290, 365, 445}, 116, 246},
        {854, 480, {115, 180, 325, 472, 584, 710}, 116, 210},
        {800, 480, {85, 150, 295, 442, 554, 680}, 86, 180},
        {1024, 600, {200, 265, 410, 560, 675, 795}, 100, 246},
    };
    // A screen size not in the table leaves the columns and name limits as they were.
    for (const SColumns& c : Columns) {
        if (StatsIs(c.w, c.h)) {
            std::memcpy(m_columns, c.c, sizeof m_columns);
            m_nameLeft = c.left;
            m_nameRight = c.right;
        }
    }
    SetEnabled(false);
    int y = r.UpperLeftCorner.Y + 24;
    const int slots = m_stats ? m_stats->GetPlayerSlots() : 0;
    for (int s = 0; s < slots; ++s) {
        if (m_online) {
            m_friends.emplace_back(
                new CButtonSpr(m_columns[0] - 26, y, StatsSprite(), 242, 243, -1, 1, 17, 0, 0));
        }
        y += m_rowHeight;
        // Here y is already the top of the next row. If that row's middle lies below the panel,
        // the scroll range grows by one row. With rows of 30, a panel from 0 to 300 and 10 slots,
        // this happens for the last two, adding 60 pixels.
        if (y + m_rowHeight / 2 > r.LowerRightCorner.Y)
            m_minScroll -= m_rowHeight;
    }
    if (m_minScroll > 0)
        m_minScroll = 0;
}

// Defined here, where CButtonSpr is a complete type, so the pointers in m_friends can delete their
// buttons.
CStatisticsMpDisplay::~CStatisticsMpDisplay() = default;

void CStatisticsMpDisplay::SetScrollPosY(int y)
{
    m_scroll = y < m_minScroll ? m_minScroll : (y > 0 ? 0 : y);
}

// Inserts before the first row that ranks lower: team 1 stands ahead of team 2, and within a team
// more points come first. The comparison is strict, so equal scores keep the order they were added
// in: with rows of 50 and 30, a new 40 goes between them and a new 30 goes last. Needs m_stats to
// be set, which Update checks before calling.
void CStatisticsMpDisplay::insertSortedStat(std::vector<TPlayerStat>& rows,
                                            const TPlayerStat& record, int points, int team) const
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int otherTeam = m_stats->GetTeam(rows[i].slot);
        const int otherPoints = m_stats->GetPoints(rows[i].slot);
        if ((team == 1 && otherTeam == 2) || (otherTeam == team && otherPoints < points)) {
            rows.insert(rows.begin() + std::ptrdiff_t(i), record);
            return;
        }
    }
    rows.push_back(record);
}

std::string CStatisticsMpDisplay::TimeLeftText(int limitMinutes, int startMs, int nowMs)
{
    // The long long factor makes the whole sum 64-bit, so a large limit does not overflow an int.
    // A limit of 10 minutes with start 5000 and now 65500 leaves 539500 ms, which is 539 seconds
    // and prints as 8:59. Once time is up the text stays at 0:00.
    const long long left = (60000LL * limitMinutes + startMs - nowMs) / 1000;
    const int seconds = left > 0 ? int(left) : 0;
    char text[32];
    std::snprintf(text, sizeof text, "%d:%s%d", seconds / 60, seconds % 60 < 10 ? "0" : "",
                  seconds % 60);
    return text;
}

int CStatisticsMpDisplay::ScoreLimitStringId(int limit)
{
    switch (limit) {
    case 0: return 293;
    case 10: return 296;
    case 15: return 297;
    case 30: return 298;
    case 50: return 299;
    case 100: return 300;
    // Other limits have no text of their own; Draw leaves the score limit out when it gets -1.
    default: return -1;
    }
}

std::string CStatisticsMpDisplay::CleanPeerName(const std::string& name)
{
    std::string out;
    for (char ch : name) {
        // The cap counts the bytes kept, so dropped control characters do not use it up.
        if (ch == '\0' || out.size() >= MaxNameBytes)
            break;
        // Where char is signed, bytes from 0x80 up would be negative and fail the test below; the
        // cast keeps the bytes of non-ASCII letters.
        const unsigned char c = static_cast<unsigned char>(ch);
        // Control characters (line breaks, escapes) would let a peer lay out the screen.
        if (c >= 0x20 && c != 0x7F)
            out.push_back(ch);
    }
    return out;
}

// Uses the text as a printf format only when it holds exactly one %s and no other conversion apart
// from %%. Any other text is returned unchanged, since formatting it would read arguments that are
// not passed.
std::string CStatisticsMpDisplay::FriendRequestText(const char* text, const std::string& name)
{
    if (!text)
        return std::string();
    int strings = 0;
    bool other = false;
    for (const char* p = text; *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        // Only the character right after the percent sign is looked at, so a form with a width,
        // such as %5s, counts as other.
        if (*p == 's')
            ++strings;
        else
            other = true;
        // A percent sign at the very end leaves p on the terminator; without this break the loop's
        // ++p would step past it.
        if (!*p)
            break;
    }
    if (strings != 1 || other)
        return text;
    const std::string clean = CleanPeerName(name);
    // The first call only measures. "Add %s?" with the name Bob gives 8, so the buffer gets 9
    // bytes for the terminator, which the final resize drops again.
    const int n = std::snprintf(nullptr, 0, text, clean.c_str());
    if (n < 0)
        return text;
    std::string out(std::size_t(n) + 1, '\0');
    std::snprintf(&out[0], out.size(), text, clean.c_str());
    out.resize(std::size_t(n));
    return out;
}

void CStatisticsMpDisplay::Update()
{
    CButton::Update();
    // Cleared before the null test, so without a match source the table is empty, not stale.
    m_rows.clear();
    if (!m_stats)
        return;
    const int slots = m_stats->GetPlayerSlots();
    for (int s = 0; s < slots; ++s) {
        if (!m_stats->IsPlayerAssigned(s))
            continue;
        TPlayerStat r;
        r.slot = s;
        r.value = m_stats->ModeUsesModeTally() ? m_stats->GetModeTally(s)
                                               : m_stats->GetScoreLimitTally(s);
        insertSortedStat(m_rows, r, m_stats->GetPoints(s), m_stats->GetTeam(s));
    }
    const bool tall = StatsIs(1024, 768) || StatsIs(854, 480) || StatsIs(1024, 600);
    for (std::size_t k = 0; k < m_friends.size(); ++k) {
        CButtonSpr* b = m_friends[k].get();
        // Button k sits beside row k, so it follows the scroll. It is placed before its Update so
        // that it works from its current position.
        b->SetPosY(short(m_rect.UpperLeftCorner.Y + (tall ? 26 : 24) + m_scroll +
                         int(k) * m_rowHeight));
        b->Update();
        // There is a button for each slot but a row only for each assigned player, so presses on
        // buttons beyond the last row are dropped.
        if (!b->Pressed() || k >= m_rows.size())
            continue;
        // The k-th row after sorting, not slot k: the button acts on the player now shown beside
        // it.
        const int slot = m_rows[k].slot;
        if (slot == m_stats->GetLocalSlot())
            continue;
        const std::string name = CleanPeerName(m_stats->GetPlayerName(slot));
        const std::string message = FriendRequestText(LookUpText(852).c_str(), name);
        if (m_onFriendRequest)
            m_onFriendRequest(name, message);
    }
}

void CStatisticsMpDisplay::Draw(int alpha)
{
    (void)alpha;
    CFont* font = StatsFont();
    struct SHeader { int w, h, T, H, A, B; };
    static const SHeader Headers[] = {
        {1024, 768, 30, 299, 300, 215}, {854, 480, 96, 396, 476, 360},
        {800, 480, 66, 396, 446, 330},  {1024, 600, 190, 455, 570, 440},
    };
    SHeader h{0, 0, 15, 268, 288, 198};
    for (const SHeader& c : Headers)
        if (StatsIs(c.w, c.h))
            h = c;
    // The end-of-game screen moves only the header line; the flag overrides the height picked from
    // the table.
    if (showingEndGame)
        h.H = StatsIs(1024, 600) ? 400 : 370;
    m_headerY = h.H;
    const int language = Application::HasInstance() ? Application::GetInstance()->m_languageIndex : 0;
    int titleY = m_rect.UpperLeftCorner.Y + 12;
    // The rows are placed relative to titleY, so they move up by the same 3 pixels.
    if (m_scaleFactor == 1.0f && language >= 5 && language <= 7)
        titleY -= 3;
    // False without a match source, which is why the team score code below can use m_stats
    // untested.
    const bool team = m_stats && m_stats->IsTeamMode();
    // The header line and the column titles are blue; the scores and rows white.
    if (font)
        font->m_color = vantry::video::SColor(0, 190, 255, 255);
    if (m_stats) {
        if (m_stats->GetTimeLimit() <= 0)
            StatsText(font, LookUpText(303), h.T, h.H, 16);
        else
            StatsText(font,
                      LookUpText(302) + " " +
                          TimeLeftText(m_stats->GetTimeLimit(), m_stats->GetMatchStartTime(),
                                       m_stats->GetNow()),
                      h.T, h.H, 16);
        const int limitId = ScoreLimitStringId(m_stats->GetScoreLimit());
        // A team game puts the limit at the right end. Otherwise it is centred, because the right
        // end holds the XP line in online games.
        if (limitId >= 0) {
            if (team)
                StatsText(font, LookUpText(limitId), g_ScreenW - h.T, h.H, 18);
            else
                StatsText(font, LookUpText(limitId), g_ScreenW / 2, h.H, 17);
        }
        if (m_online && !team)
            StatsText(font,
                      LookUpText(301) + " " + std::to_string(m_stats->GetXPForNextRank()) +
                          LookUpText(744),
                      g_ScreenW - h.T, h.H, 18);
    }
    static const int Titles[6] = {436, 439, 160, 433, 438, 161};
    for (int c = 0; c < 6; ++c)
        StatsText(font, LookUpText(Titles[c]), m_columns[c], titleY, 17);
    if (font)
        font->m_color = vantry::video::SColor(255, 255, 255, 255);
    if (team) {
        // In each layout B lies left of A, so team 2's score stands on the left.
        StatsText(font, std::to_string(m_stats->GetTeamScore(2)), h.B, h.H, 17);
        StatsText(font, std::to_string(m_stats->GetTeamScore(1)), h.A, h.H, 17);
    }
    const int top = m_rect.UpperLeftCorner.Y + 21;
    // Set only after the header and titles, so it cuts just the scrolling buttons and rows.
    CSprite::SetClip(0, top, m_rect.LowerRightCorner.X, m_rect.getHeight() - 48, false);
    for (const auto& b : m_friends)
        b->Draw(255);
    const int line = font ? font->GetLineHeight() : 0;
    int y = titleY + 12 + line + m_scroll;
    CSprite* sprite = StatsSprite();
    for (std::size_t k = 0; k < m_rows.size() && m_stats; ++k, y += line + 14) {
        const int slot = m_rows[k].slot;
        StatsText(font, std::to_string(k + 1), m_columns[1], y, 17);
        if (team && sprite) {
            const int frame = m_stats->GetTeam(slot) == 1 ? 246 : 245;
            if (StatsIs(1024, 600))
                sprite->PaintFrame(frame, m_columns[2] - 87, y - 14, 0, 0, 0, 255);
            else
                sprite->PaintFrame(frame, m_columns[2] - 67, y - 7, 0, 0, 0, 255);
        }
        const std::string name = CleanPeerName(m_stats->GetPlayerName(slot));
        // Team games draw an icon left of the name and give it 42 pixels less: at 854 by 480 and
        // scale 1, 94 becomes 52.
        const int width = int(float(m_nameRight - m_nameLeft - (team ? 42 : 0)) * m_scaleFactor);
        if (font)
            font->DrawStringLimitWidth(name.c_str(), m_columns[2], y, 17, width, 255, 0, 65536,
                                       nullptr);
        // This tally was stored by Update, while the deaths and points beside it are read now.
        StatsText(font, std::to_string(m_rows[k].value), m_columns[3], y, 17);
        StatsText(font, std::to_string(m_stats->GetSecondTally(slot)), m_columns[4], y, 17);
        StatsText(font, std::to_string(m_stats->GetPoints(slot)), m_columns[5], y, 17);
    }
    CSprite::ResetClip();
    m_rows.clear();
    // The flag lasts for one Draw, so whoever wants the end-of-game header has to set it again
    // before each frame.
    showingEndGame = false;
}
