// GS_NewBaseMenu: the base of the menu-driven states. It runs and draws the menu manager and
// keeps the string events that menu scripts send to the top state until the subclass's Update
// walks them: an event that changes the state empties the list, acts and ends the walk (events
// after it in the same frame are dropped); one that only sets a flag lets the walk go on.
//
// GS_Menu (kind 60): the main menu. It starts missions and a multiplayer server, pushes the
// screens of the front end and opens web pages. The states it pushes belong to other parts of
// the game, which register them by name (RegisterState); an event whose state is not
// registered says so once and leaves the main menu on top. Main thread only.
#pragma once

#include "game/app/IEventRecv.h"
#include "game/states/vqGameState.h"

#include <functional>
#include <string>
#include <vector>

class GS_NewBaseMenu : public vqGameState
{
public:
    void Update() override;
    void Render() override;
    void Pause() override {}
    void Resume() override {}
    void OnEvent(const EngineString& name) override { m_events.emplace_back(name.c_str()); }

    // The online screens' check of the lobby connection: with Wi-Fi off, or a lobby error
    // that means the connection is gone, the online return marks are cleared and this state
    // is replaced (and deleted) by the lost-connection screen; true then, and the caller
    // touches nothing of itself. False when the connection holds, and when no lost-connection
    // screen is registered (said once; nothing changes).
    bool UpdateLobbyConnectionStatus();
    // The lost-connection screen of the menus for a reason (0 connection, 5 lobby).
    using ConnectionLostFactory = std::function<vqGameState*(int reason)>;
    static void RegisterConnectionLostState(ConnectionLostFactory factory);
    // A new lost-connection screen for the reason (the caller owns it), or null when none is
    // registered. The multiplayer manager pushes it when a match loses its connection.
    static vqGameState* CreateConnectionLostState(int reason);
    // The reason of the lost-connection screen for a Wi-Fi state and lobby error, or -1 when
    // the connection holds.
    static int LobbyConnectionLostReason(bool wlanEnabled, int lobbyError);

    std::vector<std::string> m_events;
};

class GS_Menu : public GS_NewBaseMenu, public IEventRecv
{
public:
    // Names of the states the main menu pushes or starts through the registry.
    static constexpr const char* STATE_LOGIN = "GS_OnlineLogin";
    static constexpr const char* STATE_CLIENT_WAITING_ROOM = "GS_ClientWaitingRoom";
    static constexpr const char* STATE_BT_CLIENT = "GS_MultiplayerBTConnecting:client";
    static constexpr const char* STATE_BT_SERVER = "GS_MultiplayerBTConnecting:server";
    static constexpr const char* STATE_LOADOUT = "GS_Loadout";
    static constexpr const char* STATE_MUSIC_BOX = "GS_MusicBoxMenu";
    static constexpr const char* STATE_SELECT_SKIN = "GS_SelectSkin";

    using Factory = std::function<vqGameState*()>;
    // The level-loading state for a level file and its start section.
    using LoadingFactory = std::function<vqGameState*(const std::string& levelFile, int section)>;

    static void RegisterState(const std::string& name, Factory factory);
    static void RegisterLoadingState(LoadingFactory factory);
    // The registered level-loading state for a level file, or null when none is registered
    // (the multiplayer screens start a match through it).
    static vqGameState* MakeLoadingState(const std::string& levelFile, int section);
    static void ClearRegistry();

    ~GS_Menu() override;
    bool isKindOf(int kind) const override;
    int Create() override;
    void Release() override;
    void Update() override;
    void Render() override;
    void Pause() override;
    void Resume() override;
    void onEvent(const IEvent*, const EventManager*) override {}

    // The address a web event opens (empty for other events).
    static std::string WebAddress(const std::string& event);
    // What the last web event handed to the browser (for tests and logs).
    std::string m_lastWebAddress;

private:
    // True when the event replaced or covered the main menu (the walk ends).
    bool HandleEvent(const std::string& event);
    bool Push(const char* stateName);
    bool StartMission(const std::string& event);
    bool StartServer();
    void Attach(bool attach);
    bool m_attached = false;
};
