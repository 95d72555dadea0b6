/*
 * Polls the leaderboard each frame until an evolution has ended, records the outcome in m_result
 * and sends the matching screen event, then handles the queued menu events. The request itself is
 * made by "StartEvolving", and its outcome is picked up by the polling of a later frame.
 */
#include "game/states/GS_OnlinePlayerEvolve.h"

#include "game/app/Application.h"
#include "game/menus/MenuManager.h"
#include "game/multiplayer/MpManager.h"
#include "online/COVLive.h"
#include "online/QorvexManager.h"

namespace {

QorvexLeaderBoard* EvolveBoard()
{
    QorvexManager* manager = QorvexManager::Singleton;
    COnline* online = manager ? manager->GetOnline() : nullptr;
    return online ? online->GetLeaderBoard() : nullptr;
}

} // namespace

void GS_OnlinePlayerEvolve::Update()
{
    GS_NewBaseMenu::Update();
    if (UpdateLobbyConnectionStatus())
        return;  // replaced by the lost-connection screen
    QorvexLeaderBoard* board = EvolveBoard();
    // A recorded result closes this block, which keeps the screen event from being sent again
    // every frame.
    if (m_result < 0 && board) {
        const int state = board->getLeaderboardState();
        if (board->getLeaderboardSize() >= 0 && state == QorvexLeaderBoard::STATE_EVOLVED) {
            if (MpManager* mp = MpManager::Singleton) {
                mp->m_totalXp = board->getCurrentPlayerLeaderboardXP();
                mp->m_evolveCount = board->getCurrentPlayerLeaderboardReset();
                // The level is computed from the XP and evolution count just stored, so it has to
                // come last.
                mp->m_rankLevel = mp->GetLevel(mp->m_totalXp, mp->m_evolveCount);
            }
            m_result = QorvexLeaderBoard::STATE_EVOLVED;
            if (CMenuManager::Singleton)
                CMenuManager::Singleton->SendChangeMenuEvent(SCREEN_DONE);
        } else if (state == QorvexLeaderBoard::STATE_FAILED) {
            m_result = QorvexLeaderBoard::STATE_FAILED;
            if (CMenuManager::Singleton)
                CMenuManager::Singleton->SendChangeMenuEvent(SCREEN_FAILED);
        }
    }
    std::vector<std::string> events;
    events.swap(m_events);
    for (const std::string& e : events) {
        if (e == "PopState") {
            if (Application::HasInstance())
                Application::GetInstance()->PopState();  // deletes this state
            // Returns at once because no member may be touched after the deletion.
            return;
        }
        if (e == "StartEvolving") {
            if (board)
                board->Evolve();
            return;
        }
    }
}
