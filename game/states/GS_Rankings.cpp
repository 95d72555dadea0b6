/*
 * Shows the online leaderboard, either around the player or from the top, and fills in the avatars
 * one by one. Restart sends the ranking request and resets the avatar progress; each Update then
 * advances the avatar download, rewrites the table from the board and handles the menu events
 * last. m_nextAvatar links the first two steps: entries below it are finished, and FillTable uses
 * it to tell a missing avatar from one still loading. The progression functions are shared by all
 * instances and may be unset.
 */
#include "game/states/GS_Rankings.h"

#include "game/app/Application.h"
#include "game/menus/MenuManager.h"
#include "game/menus/MenuTable.h"
#include "game/menus/OnlineAvatar.h"
#include "online/COVLive.h"
#include "online/OVQorvexUser.h"
#include "online/QorvexManager.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <strings.h>

namespace {

GS_Rankings::SProgression& RankingsProgression()
{
    static GS_Rankings::SProgression progression;
    return progression;
}

// Null when the manager or its online part does not exist yet, so callers test the result each
// time instead of keeping the pointer.
QorvexLeaderBoard* RankingsBoard()
{
    QorvexManager* manager = QorvexManager::Singleton;
    COnline* online = manager ? manager->GetOnline() : nullptr;
    return online ? online->GetLeaderBoard() : nullptr;
}

COVLive* RankingsLive()
{
    return QorvexManager::Singleton ? QorvexManager::Singleton->GetLive() : nullptr;
}

std::string RankingsNumber(int value)
{
    // The longest int, -2147483648, takes 11 characters and the terminator, so 16 bytes are
    // enough.
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    return text;
}

} // namespace

void GS_Rankings::SetProgression(SProgression progression)
{
    RankingsProgression() = std::move(progression);
}

const GS_Rankings::SProgression& GS_Rankings::GetProgression()
{
    return RankingsProgression();
}

// Picks the slice of the board to show. The top list shows every entry; the list around the player
// starts AROUND_BEFORE entries above them and is cut at AROUND_ROWS or the board's end. An empty
// board, or one in another state, gives the default window.
GS_Rankings::SWindow GS_Rankings::Window(int state, int size, int playerIndex)
{
    SWindow w;
    if (size <= 0 || (state != QorvexLeaderBoard::STATE_TOP && state != QorvexLeaderBoard::STATE_AROUND))
        return w;
    if (state == QorvexLeaderBoard::STATE_TOP) {
        w.count = size;
        return w;
    }
    // A player nearer the start than AROUND_BEFORE leaves first at its default, so it does not go
    // negative.
    if (playerIndex >= AROUND_BEFORE)
        w.first = playerIndex - AROUND_BEFORE;
    w.count = std::min(size - w.first, AROUND_ROWS);
    return w;
}

GS_Rankings::GS_Rankings()
{
    if (CMenuManager* menus = CMenuManager::Singleton) {
        m_table = dynamic_cast<CMenuTable*>(menus->FindObject(TABLE));
        m_secondObject = menus->FindObject(SECOND_OBJECT);
    }
}

int GS_Rankings::Create()
{
    GS_NewBaseMenu::Create();
    Restart(true);
    return 1;
}

// Sets the live state to 6, the one from which LoadAvatars asks for a record, and starts again at
// entry 0. m_aroundMode is kept because FillTable selects the player's row only in that mode.
void GS_Rankings::Restart(bool around)
{
    m_avatarsDone = false;
    m_nextAvatar = 0;
    m_aroundMode = around;
    if (COVLive* live = RankingsLive())
        live->SetOnlineState(6, COVLive::LIVE_REST);
    if (QorvexLeaderBoard* board = RankingsBoard()) {
        if (around)
            board->SendGetRankingAround(9);
        else
            board->SendGetRankingTop(10, 0);
    }
}

void GS_Rankings::Update()
{
    GS_NewBaseMenu::Update();
    if (UpdateLobbyConnectionStatus())
        return;  // replaced by the lost-connection screen
    // Avatars come before the list so that one finished now is shown in this frame. Events come
    // last because PopState deletes this object.
    LoadAvatars();
    UpdateList();
    HandleEvents();
}

void GS_Rankings::UpdateList()
{
    const QorvexLeaderBoard* board = RankingsBoard();
    // The manager needs no test of its own here: a non-null board was reached through it.
    if (m_table && board)
        FillTable(*m_table, *board, m_aroundMode, m_nextAvatar, QorvexManager::Singleton->GetPlayerName());
}

// One avatar at a time: ask for the entry's avatar record, download it, make the texture.
void GS_Rankings::LoadAvatars()
{
    QorvexLeaderBoard* board = RankingsBoard();
    COVLive* live = RankingsLive();
    if (m_avatarsDone || !board || !live)
        return;
    const int state = board->getLeaderboardState();
    if (state != QorvexLeaderBoard::STATE_TOP && state != QorvexLeaderBoard::STATE_AROUND)
        return;
    // Also true at once for an empty board. The flag then stops further work until Restart clears
    // it.
    if (m_nextAvatar >= board->getLeaderboardSize()) {
        m_avatarsDone = true;
        return;
    }
    // An entry goes 6, 7, 8, 9, 10 and back to 6. This code acts in 6, 8 and 10; in 7 and 9 it
    // waits for the answer, so one request is out at a time.
    switch (live->GetLiveState()) {
    case 6: {
        const char* name = board->getLeaderboardEntryPlayerName(m_nextAvatar);
        live->GetUser()->sendGetUserAvatar(name ? name : "", false);
        live->SetOnlineState(7, COVLive::LIVE_REST);
        break;
    }
    case 8: {
        const std::string key = OnlineAvatar::EntryKey(*live->GetUser());
        if (key.empty()) {
            // The player has no avatar: the entry is handled and its row shows none.
            live->SetOnlineState(6, COVLive::LIVE_REST);
            ++m_nextAvatar;
            break;
        }
        live->GetUser()->sendDownloadUserAvatar(key.c_str());
        live->SetOnlineState(9, COVLive::LIVE_REST);
        break;
    }
    case 10: {
        const std::string& data = live->GetUser()->getUserAvatarData();
        if (!data.empty()) {
            char fileName[32];
            std::snprintf(fileName, sizeof(fileName), "avatar%d", m_nextAvatar);
            board->setLeaderboardEntryAvatar(m_nextAvatar, OnlineAvatar::MakeAvatar(data.c_str(), fileName));
        }
        live->SetOnlineState(6, COVLive::LIVE_REST);
        // The index advances even when the download brought no data, so one failed avatar does not
        // hold up the rest; its row then counts as handled.
        ++m_nextAvatar;
        break;
    }
    default:
        break;  // a request is under way
    }
}

void GS_Rankings::FillTable(CMenuTable& table, const QorvexLeaderBoard& board, bool aroundMode, int nextAvatar,
                            const std::string& userName)
{
    const int state = board.getLeaderboardState();
    const int size = board.getLeaderboardSize();
    const int playerPosition = board.getCurrentPlayerLeaderboardPosition();
    // Stays 0 when no entry has the player's position, and the window then begins at the top of
    // the board.
    int playerIndex = 0;
    for (int i = 0; i < size; ++i)
        if (board.getLeaderboardEntryPlayerPosition(i) == playerPosition)
            playerIndex = i;
    const SWindow window = Window(state, size, playerIndex);
    table.SetUsedRows(window.count);
    int highlight = -1;
    const SProgression& progression = RankingsProgression();
    for (int r = 0; r < window.count; ++r) {
        const int e = window.first + r;
        std::string name;
        int position = 0, value1 = 0, value2 = 0, value3 = 0, value4 = 0, xp = 0, evolutions = 0;
        // An entry that cannot be read is skipped, and its row keeps whatever cells it had.
        if (!board.getLeaderboardEntry(e, name, position, value1, value2, value3, value4, xp, evolutions))
            continue;
        // The name is a second way to find the player, compared without regard to case. The
        // highlight is a row of the window, not an entry of the board.
        if (position == playerPosition || strcasecmp(name.c_str(), userName.c_str()) == 0)
            highlight = r;
        table.SetCellText(r, 0, RankingsNumber(position).c_str());
        table.SetCellText(r, 1, name.c_str());
        const CSprite::TexturePtr avatar = OnlineAvatar::TextureOf(board.getLeaderboardEntryAvatar(e));
        // Rows are reused as the list changes, so each branch sets the frame, the animation and
        // the avatar, turning off the two it does not want.
        if (avatar) {
            table.SetCellIconFrame(r, 1, -1, false);
            table.SetCellIconAnim(r, 1, -1, false);
            table.SetCellIconAvatar(r, 1, avatar, true);
        } else if (e < nextAvatar) {
            table.SetCellIconAvatar(r, 1, CSprite::TexturePtr(), false);
            table.SetCellIconAnim(r, 1, -1, false);
            table.SetCellIconFrame(r, 1, 305, true);  // handled: no avatar
        } else {
            table.SetCellIconFrame(r, 1, -1, false);
            table.SetCellIconAvatar(r, 1, CSprite::TexturePtr(), false);
            table.SetCellIconAnim(r, 1, 177, true);  // still loading
        }
        table.SetCellText(r, 2, progression.level ? RankingsNumber(progression.level(xp, evolutions)).c_str() : "");
        // Evolutions are clamped to 0 to 3, giving frames 263 to 266; a value of 5 shows 266.
        table.SetCellIconFrame(r, 2, 263 + std::min(std::max(evolutions, 0), 3), true);
        table.SetCellIconAnim(r, 2, 159 + (progression.rankAnimOffset ? progression.rankAnimOffset(xp, evolutions) : 0),
                              false);
        table.SetCellText(r, 3, RankingsNumber(value3).c_str());
        table.SetCellText(r, 4, RankingsNumber(value4).c_str());
        char ratio[32];
        // 12 and 5 give 2.40. With value4 at 0 the ratio is value3 itself, 7 giving 7.00, which
        // avoids a division by zero.
        std::snprintf(ratio, sizeof(ratio), "%0.2f", value4 > 0 ? double(float(value3) / float(value4)) : double(value3));
        table.SetCellText(r, 5, ratio);
        table.SetCellText(r, 6, RankingsNumber(value2).c_str());
        const int shownXp = evolutions > 3 && progression.maxXp ? progression.maxXp() : xp;
        table.SetCellText(r, 7, RankingsNumber(shownXp).c_str());
    }
    // The top list passes -1 even when the player is in it, which also clears a selection left
    // from the other mode.
    table.SetSelected(aroundMode && highlight >= 0 && highlight < window.count ? highlight : -1);
}

bool GS_Rankings::HandleEvents()
{
    std::vector<std::string> events;
    // The swap empties the queue and leaves the loop on a local vector, which outlives this object
    // if PopState deletes it. Events queued after the one handled are dropped.
    events.swap(m_events);
    for (const std::string& e : events) {
        if (e == "PopState") {
            if (QorvexLeaderBoard* board = RankingsBoard())
                board->DeleteAvatars();
            if (Application::HasInstance())
                Application::GetInstance()->PopState();  // deletes this state
            return true;
        }
        if (e == "MyRank" || e == "TopPlayers") {
            Restart(e == "MyRank");
            return true;
        }
    }
    return false;
}
