// GS_OnlineHostGame: the online room. It shows the room's level and mode and its players with
// their rank, the start button and the waiting mark for the room's creator (start only when
// every other player is ready and the lobby has answered this player's own ready, and not during
// the delay after a match), tells the room once that the player is ready, launches the match and
// hands over to the connect screen (a joined player follows once the lobby reports the launch and
// the match server). A launch the lobby refuses
// (someone not ready) or that fails says so in the room's message line, naming who is not
// ready, and the room takes touches again. Kick and invite
// act on the table's selected row only when it is a row of the room (0 <= row < count); a second
// "ButLobby: Start" while the launch is under way sends nothing. Main thread only.
#pragma once

#include "game/states/GS_Menu.h"

#include <functional>
#include <string>

class CLobbySkin;
class CMenuTable;
class CMenuText;
class IMenuObject;

class GS_OnlineHostGame : public GS_NewBaseMenu
{
public:
    static constexpr int SCREEN_ROOM = 31163;
    static constexpr int TABLE = 31164;
    static constexpr int START_BUTTON = 31165;
    static constexpr int MODE_TEXT = 31169;
    static constexpr int LEVEL_TEXT = 31171;
    static constexpr int CREATOR_MARK = 31172;
    static constexpr int HIDDEN_OBJECT = 31173;
    static constexpr int SCREEN_LAUNCH = 31174;
    static constexpr int JOINER_MARK = 33020;
    static constexpr int WAITING_MARK = 33023;
    static constexpr int SCREEN_ROOM_GONE = 33016;
    static constexpr int SCREEN_ROOM_REFUSED = 33014;
    static constexpr int BACK_FROM_MATCH_DELAY_MS = 3000;

    // The connect screen that follows a launch; until it is registered the room stays.
    using ConnectFactory = std::function<vqGameState*()>;
    static void RegisterConnect(ConnectFactory factory);

    GS_OnlineHostGame();
    int Create() override;
    void Update() override;

    // Fills the screen's table with the players of the lobby's room (each frame while in the
    // room); nothing without the table.
    void UpdatePlayerList(const CLobbySkin& lobby);
    // Rows of the room's players: name, and level with the rank icons from their parameters.
    static void FillPlayerTable(CMenuTable& table, const CLobbySkin& lobby);
    // Whether the creator may start: no other player, or every other player ready.
    static bool EveryoneReady(const CLobbySkin& lobby);
    // The names of the room's players who have not said they are ready ("" when all have),
    // joined by ", ".
    static std::string NotReadyNames(const CLobbySkin& lobby);
    // What the room's message line says after a launch the lobby refused or that failed:
    // who is not ready, that the match started without this player, or the lobby's reason.
    static std::string LaunchRefusedNotice(const CLobbySkin& lobby, int errorCode);
    // Writes a notice into the room's message line and shows it (the screens after the room
    // use it while the room's screen still shows); "" hides it. The room keeps showing it
    // until the next launch or until the player leaves.
    static void ShowNotice(const std::string& text);
    static const std::string& Notice();

    bool m_readySent = false;
    bool m_errorShown = false;
    int m_startDelay = 0;
    int m_launchRequests = 0;
    bool m_startOffered = false;  // the creator's START shows (as of the last frame)

    CMenuTable* m_table = nullptr;

private:
    void UpdateRoom(CLobbySkin& lobby);
    // A launch the lobby refused or that timed out: the notice says why, the room waits again.
    void TakeLaunchFailure(CLobbySkin& lobby);
    // The start button and the marks of this frame; `delaying`: the delay after a match runs.
    void ShowMarks(const CLobbySkin& lobby, bool delaying);
    // Whether this player's own ready is still to be said or unanswered. The lobby's client
    // enters the named match only for a player it knows ready: START waits for the answer.
    bool OwnReadyPending(const CLobbySkin& lobby) const;
    // True when the event replaced or covered this state.
    bool HandleEvent(const std::string& event, CLobbySkin* lobby);

    IMenuObject* m_startButton = nullptr;
    IMenuObject* m_creatorMark = nullptr;
    IMenuObject* m_hiddenObject = nullptr;
    IMenuObject* m_joinerMark = nullptr;
    IMenuObject* m_waitingMark = nullptr;
    CMenuText* m_modeText = nullptr;
    CMenuText* m_levelText = nullptr;
};
