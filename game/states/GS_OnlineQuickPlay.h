// GS_OnlineQuickPlay: finds a match without asking. Once the lobby's room list has arrived it
// joins the only open room, or a random open room of a randomly drawn game mode, or creates a
// room of a random mode and level (time limit 15, frag limit 30, 10 players); then the host-game
// room screen replaces it. The draws come from the game's seeded generator (getRand) and are
// bounded: when no listed room carries a drawn mode, a room is created. Pushed by the online
// menu. Main thread only.
#pragma once

#include "game/menus/OnlineLobbyTexts.h"
#include "game/states/GS_Menu.h"

#include <functional>
#include <string>
#include <vector>

class GS_OnlineQuickPlay : public GS_NewBaseMenu
{
public:
    static constexpr int SCREEN_ROOM = 31163;
    // Draws of a game mode before quick play gives up on the list and creates a room.
    static constexpr int MAX_DRAWS = 64;

    // A listed room as quick play sees it.
    struct SRoom
    {
        bool closed = false;
        std::string parameters;
    };
    // The room to join, or -1 to create one.
    static int ChooseRoom(const std::vector<SRoom>& rooms);
    // A random game mode from one draw: GameModeOfDraw(getRand() % 100).
    static int GetRandomGameMode();
    // The mode of a draw r of 0 to 99: 0 below 30, 1 below 50, 2 below 70, 3 below 85, else 4
    // (quick play favours the first modes).
    static int GameModeOfDraw(int r);
    // The mode and level of a new room: level getRand() % 10, redrawn for mode 2 until it is
    // a capture-the-flag level (1 or above 5).
    static void ChooseNewRoom(int& level, int& gameMode);

    // What replaces quick play after its lobby request: GS_OnlineHostGame unless another is
    // registered (tests).
    using RoomFactory = std::function<vqGameState*()>;
    static void RegisterHostGame(RoomFactory factory);

    int Create() override { return 1; }
    void Update() override;

    // The last choice: the joined room, or -1 with the created room's parameters.
    int m_joinedRoom = -1;
    OnlineLobbyTexts::SRoomParameters m_created;

private:
    void Join(int room);
    void CreateRoom();
    void ReplaceByRoom();
};
