/*
 * Settles a finished match and shows its scoreboard. Create fixes the winner, awards the XP,
 * uploads the result and builds the widgets; its order matters, because each step reads what the
 * one before it wrote. In an online match Update then fetches the player's ranking and passes it
 * to the lobby room step by step, while a countdown runs towards the return to the menus. Every
 * exit goes through LeaveToMenus, which normally deletes this state, so callers must return
 * straight after it.
 */
#include "game/states/GS_EndMultiplayer.h"

#include "engine/video/IVideoDriver.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/controls/CButtonSpr.h"
#include "game/controls/CMatchStatisticsMp.h"
#include "game/controls/CScrollBar.h"
#include "game/controls/CStatisticsMpDisplay.h"
#include "game/menus/Font.h"
#include "game/menus/Sprite.h"
#include "game/menus/SpriteManager.h"
#include "game/multiplayer/MpManager.h"
#include "game/script/CGameTrophy.h"
#include "game/sound/AuvoSoundManager.h"
#include "game/states/GS_LoadMenu.h"
#include "online/CLobbySkin.h"
#include "online/COVLive.h"
#include "online/QorvexLeaderBoard.h"
#include "online/QorvexManager.h"

#include <cstdio>

namespace {

CSprite* EndMultiplayerInterface()
{
    return CSpriteManager::Singleton ? CSpriteManager::Singleton->GetSprite("interface.bsprite") : nullptr;
}

// Null when there is no manager or no online object, so callers must test it; the lobby helper
// below works the same way.
QorvexLeaderBoard* EndMultiplayerBoard()
{
    QorvexManager* manager = QorvexManager::Singleton;
    return manager && manager->GetOnline() ? manager->GetOnline()->GetLeaderBoard() : nullptr;
}

CLobbySkin* EndMultiplayerLobby()
{
    return QorvexManager::Singleton ? QorvexManager::Singleton->GetLobbySkin() : nullptr;
}

} // namespace

GS_EndMultiplayer::GS_EndMultiplayer() = default;

// Within a destructor this runs the class's own Release. After an earlier Release all pointers are
// null and it does nothing.
GS_EndMultiplayer::~GS_EndMultiplayer()
{
    Release();
}

// Returns 0 for a draw or a match without teams, otherwise the team number, which is the score
// index plus 1: scores of 3 and 5 give 2.
int GS_EndMultiplayer::Winner(const MpManager& mp)
{
    if (!mp.m_teamGame || mp.m_teamScores[0] == mp.m_teamScores[1])
        return 0;
    return mp.m_teamScores[0] > mp.m_teamScores[1] ? 1 : 2;
}

// In a team match the player wins with the team, and a draw has no winners. Without teams the
// player wins if no other assigned player has more kills, so players level at the top all win: 10
// against 10 is a win, 10 against 11 is not.
bool GS_EndMultiplayer::LocalPlayerWon(MpManager& mp, int winner)
{
    MpPlayer* own = mp.GetPlayer(mp.m_nPlayerIdx);
    if (!own)
        return false;
    if (mp.m_teamGame)
        return winner != 0 && own->m_team == winner;
    for (int id = 0; id < MpManager::MAX_PLAYERS; ++id) {
        MpPlayer* other = mp.GetPlayer(id);
        if (other && id != mp.m_nPlayerIdx && mp.MP_IsPlayerAssigned(id) && other->m_kills > own->m_kills)
            return false;
    }
    return true;
}

// Collects the figures for the leaderboard. With 5000 XP in total and 120 from this match, points
// is 120 and xp is 5120. If the own player is missing, xp stays at the total and the match figures
// keep their defaults.
GS_EndMultiplayer::SUpload GS_EndMultiplayer::MakeUpload(MpManager& mp, bool won)
{
    SUpload u;
    u.won = won ? 1 : 0;
    u.gameMode = mp.m_gameDetails.gameMode;
    u.xp = mp.m_totalXp;
    if (const MpPlayer* own = mp.GetPlayer(mp.m_nPlayerIdx)) {
        u.kills = own->m_kills;
        u.deaths = own->m_deaths;
        u.points = own->m_xp;  // the XP gained in this match
        u.xp = mp.m_totalXp + own->m_xp;
        u.flags = own->m_flagCaptures;
        u.unfreezes = own->m_unfreezes;
        u.headshots = own->m_headshots;
    }
    return u;
}

int GS_EndMultiplayer::Create()
{
    MpManager* mp = MpManager::Singleton;
    // Taken once at the start and kept, so Update still knows the kind of match after the
    // communication has ended.
    m_online = mp && mp->IsMultiplayerGame() && !mp->IsLocal();
    m_rankingRequested = m_rankingReceived = m_readySent = m_parametersSent = m_backInRoom = false;
    CSprite* sprite = EndMultiplayerInterface();
    m_continueButton = new CButtonSpr(g_ScreenW / 2, g_ScreenH - 59, sprite, 100, 101, 6, 1, 17, 0, 0);
    m_leaveButton = new CButtonSpr(-30, g_ScreenH - 59, sprite, 100, 101, 4, 1, 17, 0, 0);
    m_continueButton->SetEnabled(true);
    m_leaveButton->SetEnabled(true);

    m_winner = mp ? Winner(*mp) : 0;
    if (mp && m_winner != 0) {
        // The team's XP is awarded before MakeUpload reads the player's m_xp, so the upload
        // includes it.
        mp->UpdatePlayerXpTeamWins(m_winner);
        if (AuvoSoundManager* sound = AuvoSoundManager::Singleton) {
            sound->StopAllVoices();
            sound->PlayVoice(m_winner == 1 ? "vfx_mp_blue_team_wins.wav" : "vfx_mp_red_team_wins.wav");
        }
    }
    if (m_online && mp) {
        const bool won = LocalPlayerWon(*mp, m_winner);
        // The finishing XP also has to be added before MakeUpload, for the same reason.
        mp->UpdatePlayerXpFinishGame();
        m_upload = MakeUpload(*mp, won);
        if (QorvexLeaderBoard* board = EndMultiplayerBoard()) {
            board->UploadScore(1, m_upload.kills, m_upload.deaths, m_upload.points, m_upload.xp, m_upload.won,
                               m_upload.headshots, m_upload.flags, m_upload.unfreezes, false, m_upload.gameMode,
                               false, false, false);
            m_uploaded = true;
        }
        if (CLobbySkin* lobby = EndMultiplayerLobby())
            lobby->OnMPGameOver();
        if (CGameTrophy* trophies = CGameTrophy::Singleton) {
            CGameTrophy::Achievement& a = trophies->m_achievements[41];
            // The match's zero-deaths achievement gives no upgrade points (a points notice
            // would stay on the level's frozen interface behind the results).
            if (a.enabled && !a.done && won && m_upload.deaths == 0)
                a.SetDone(true);
            // The match's achievements, earned in its frames and here, are saved now: from the
            // results the player goes back to the menus or leaves the game, and neither saves them.
            trophies->Save();
        }
    }
    // Comes after the steps above, which still read the players of the match.
    if (mp && !mp->IsServer())
        mp->MP_EndCommunication();  // a server ends it when its player continues
    CreateScoreboard();
    // Online, the countdown takes the place of the continue button and the player can only leave
    // early. In other matches there is just the continue button, and a countdown of 0 means that
    // none runs or is drawn.
    if (m_online) {
        m_continueButton->SetEnabled(false);
        m_countdown = COUNTDOWN_MS;
    } else {
        m_leaveButton->SetEnabled(false);
        m_countdown = 0;
    }
    return 1;
}

// Picks the table's place for the known screen sizes; any other size gets the first rectangle. The
// display is given a plain pointer to m_statistics, which is null without a match manager.
void GS_EndMultiplayer::CreateScoreboard()
{
    short l = 1, t = 61, r = 479, b = 275;
    if (g_ScreenW == 1024 && g_ScreenH == 768) {
        l = 17; t = 92; r = 484; b = 306;
    } else if (g_ScreenW == 854 && g_ScreenH == 480) {
        l = 69; t = 85; r = 786; b = 405;
    } else if (g_ScreenW == 1024 && g_ScreenH == 600) {
        l = 69; t = 85; r = 1024; b = 405;
    }
    const vantry::core::rect<short> area(l, t, r, b);
    if (MpManager::Singleton)
        m_statistics.reset(new CMatchStatisticsMp(*MpManager::Singleton));
    m_scoreboard = new CStatisticsMpDisplay(area, m_online, m_statistics.get());
    // The bar starts 456.3 left of the table's right edge, cut to a whole pixel: a right edge of
    // 786 gives 329, and 479 gives 22. SetRect then gives it the whole table area.
    m_scrollBar = new CScrollBar(int(float(r) - 456.3f), t + 2, EndMultiplayerInterface(), 297, 298, 1);
    m_scrollBar->SetRect(area);
    m_scrollY = 0;
}

void GS_EndMultiplayer::Release()
{
    delete m_continueButton;
    m_continueButton = nullptr;
    delete m_leaveButton;
    m_leaveButton = nullptr;
    delete m_scoreboard;
    m_scoreboard = nullptr;
    delete m_scrollBar;
    m_scrollBar = nullptr;
    // Freed after the scoreboard, which was given a pointer to it.
    m_statistics.reset();
}

// `room` marks the online room as the place the menus return to; `leaveRoom` leaves the room in
// the lobby instead. Both have to be done before the menus load. Without an application the state
// stays where it is.
void GS_EndMultiplayer::LeaveToMenus(bool room, bool leaveRoom)
{
    if (room && MpManager::Singleton)
        MpManager::Singleton->m_returnMarks[MpManager::RETURN_ONLINE_ROOM] = true;
    if (leaveRoom)
        if (CLobbySkin* lobby = EndMultiplayerLobby()) {
            lobby->SetOnlineState(LOBBY_LEAVE_ROOM, LOBBY_MAIN);
            lobby->IsHandleEventLeaveRoom();
        }
    if (!Application::HasInstance())
        return;
    // Held in a local because ClearStateStack deletes this object before the loading state is
    // pushed.
    Application* app = Application::GetInstance();
    app->ClearStateStack();  // deletes this state
    app->PushState(new GS_LoadMenu(false, false));
}

// Called every frame until m_backInRoom is set. The ranking goes first, so figures that arrive in
// this frame can be sent to the room in the same call.
void GS_EndMultiplayer::AdvanceRoomHandshake(QorvexLeaderBoard* board, CLobbySkin* lobby)
{
    AdvanceRanking(board);
    if (lobby)
        AdvanceRoom(*lobby);
}

// Asks for the ranking once and reads the answer once, in a later call, since the two branches
// exclude each other. Without a board the state is -1, which matches neither branch, so the
// pointer is not used.
void GS_EndMultiplayer::AdvanceRanking(QorvexLeaderBoard* board)
{
    const int boardState = board ? board->getLeaderboardState() : -1;
    if (!m_rankingRequested && boardState == 7) {
        board->SendGetRankingTop(1, 0);
        m_rankingRequested = true;
    } else if (m_rankingRequested && !m_rankingReceived && boardState == 1) {
        m_leaderboardReset = board->getCurrentPlayerLeaderboardReset();
        m_leaderboardXp = board->getCurrentPlayerLeaderboardXP();
        m_rankingReceived = true;
    }
}

void GS_EndMultiplayer::AdvanceRoom(CLobbySkin& lobby)
{
    if (!m_readySent && lobby.GetLobbyState() == LOBBY_IN_ROOM) {
        if (lobby.GetSubState() == ONLINE_SUB_IDLE) {
            // The room's creator is ready by making the room; a joined player says so.
            if (lobby.GetRoomKind() == 1) {
                lobby.SetOnlineSubState(ONLINE_SUB_DONE);
            } else {
                lobby.SetOnlineState(LOBBY_SET_READY, LOBBY_IN_ROOM);
                lobby.IsHandleEventSetReady();
            }
        }
        m_readySent = true;
    }
    // Needs both the ranking figures and a finished ready step. With a reset value of 2 and 5120
    // XP the text is "1|2|5120"; even the longest numbers fit in the 48 bytes.
    if (m_rankingReceived && m_readySent && !m_parametersSent && lobby.GetSubState() == ONLINE_SUB_DONE) {
        char text[48];
        std::snprintf(text, sizeof(text), "%d|%d|%d", 1, m_leaderboardReset, m_leaderboardXp);
        lobby.SetOnlineState(LOBBY_SET_PLAYER_PARAM, LOBBY_IN_ROOM);
        lobby.IsHandleEventSetPlayerParam(text);
        // The DONE seen above belongs to the ready step. The else keeps it from being taken for
        // the answer to the parameters in the same call.
        m_parametersSent = true;
    } else if (m_rankingReceived && m_parametersSent && lobby.GetSubState() == ONLINE_SUB_DONE) {
        // The room took the parameters: the lobby is in the room again, as the room's screen
        // the player returns to expects (the parameters' state would stay otherwise).
        lobby.SetOnlineState(LOBBY_IN_ROOM, LOBBY_MAIN);
        m_backInRoom = true;
    }
}

void GS_EndMultiplayer::Update()
{
    // The countdown follows the frames' own time steps, so it lasts its 15 s on slow frames too.
    const int step = Application::HasInstance() ? Application::GetInstance()->m_frameStep : 0;
    // Without an application the step is 0 and the countdown stands still. When it runs out, the
    // player returns to the room if the handshake was finished by an earlier frame, and otherwise
    // leaves it.
    if (m_online && m_countdown > 0) {
        m_countdown -= step;
        if (m_countdown <= 0) {
            LeaveToMenus(m_backInRoom, !m_backInRoom);  // deletes this state
            return;
        }
    }
    if (m_online && !m_backInRoom)
        AdvanceRoomHandshake(EndMultiplayerBoard(), EndMultiplayerLobby());
    // The buttons are null before Create and after Release.
    if (!m_continueButton || !m_leaveButton)
        return;
    m_continueButton->Update();
    m_leaveButton->Update();
    if (m_scoreboard && m_scrollBar) {
        m_scrollBar->Update();
        m_scoreboard->Update();
        // GetDY gives a movement, so the position is summed up here and handed to the scoreboard
        // as a whole.
        m_scrollY += m_scrollBar->GetDY();
        m_scoreboard->SetScrollPosY(m_scrollY);
    }
    if (m_continueButton->IsEnabled() && m_continueButton->Pressed()) {
        MpManager* mp = MpManager::Singleton;
        // The communication is ended before the stack is cleared; a client has already done this
        // in Create.
        if (mp && mp->IsMultiplayerGame() && mp->IsServer())
            mp->MP_EndCommunication();
        LeaveToMenus(m_online, false);  // deletes this state
        return;
    }
    // Has to stay the last statement, because the state may be gone after it.
    if (m_leaveButton->IsEnabled() && m_leaveButton->Pressed())
        LeaveToMenus(false, true);  // deletes this state
}

void GS_EndMultiplayer::Render()
{
    // The level is drawn first, outside this state's 2D scene, so the results lie on top of it.
    if (vqGameState* below = GetParent(0))
        below->Render();
    vantry::video::IVideoDriver* driver =
        Application::HasInstance() ? Application::GetInstance()->GetVideoDriver() : nullptr;
    if (!driver)
        return;
    driver->beginScene2D();
    CSpriteManager* sprites = CSpriteManager::Singleton;
    CFont* font = sprites ? sprites->GetFont("menu_font_sm.bsprite") : nullptr;
    const char* title = Application::GetInstance()->GetString(543);
    if (font && title)
        font->DrawString(title, g_ScreenW / 2, 25, CFont::ANCHOR_HCENTER | CFont::ANCHOR_VCENTER);
    if (m_continueButton && m_continueButton->IsEnabled())
        m_continueButton->Draw(255);
    if (m_leaveButton && m_leaveButton->IsEnabled())
        m_leaveButton->Draw(255);
    // The header's place follows the screen size like the table in CreateScoreboard; when one is
    // moved, check the other.
    int x = 1, y = 55;
    if (g_ScreenW == 1024 && g_ScreenH == 768) {
        x = 17; y = 85;
    } else if (g_ScreenW == 1024 && g_ScreenH == 600) {
        x = 150; y = 75;
    } else if (g_ScreenW == 854 && g_ScreenH == 480) {
        x = 69; y = 75;
    } else if (g_ScreenW == 800 && g_ScreenH == 480) {
        x = 39; y = 50;
    }
    CSprite* sprite = EndMultiplayerInterface();
    const bool team = MpManager::Singleton && MpManager::Singleton->m_teamGame;
    if (sprite)
        sprite->PaintFrame(team ? 244 : 106, x, y, 0, 0, 0, 255);
    if (m_scoreboard) {
        // A static flag shared by all displays, so it is set right before this one draws.
        CStatisticsMpDisplay::showingEndGame = true;  // the end screen's header place
        m_scoreboard->Draw(255);
    }
    if (m_countdown > 0) {
        if (sprite)
            sprite->PaintFrame(100, g_ScreenW / 2 + 150, g_ScreenH - 59, 0, 0, 0, 255);
        char seconds[16];
        // Whole seconds, cut off: 14999 ms shows 14, and the last second shows 0.
        std::snprintf(seconds, sizeof(seconds), "%d", m_countdown / 1000);
        if (font)
            font->DrawString(seconds, 3 * g_ScreenW / 4 + 150, g_ScreenH - 32, CFont::ANCHOR_HCENTER | CFont::ANCHOR_VCENTER);
    }
    driver->endScene2D();
}
