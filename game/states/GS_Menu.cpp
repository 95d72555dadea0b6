#include "game/states/GS_Menu.h"

#include "engine/core/os.h"
#include "game/app/AppGlobals.h"
#include "game/app/Application.h"
#include "game/app/BuiltInKeys.h"
#include "game/app/CGameSettings.h"
#include "game/app/GlobalEventManager.h"
#include "game/app/Platform.h"
#include "game/level/CLevel.h"
#include "game/level/CLevelsManager.h"
#include "game/menus/MenuManager.h"
#include "game/multiplayer/MpManager.h"
#include "game/multiplayer/MpMatchLoop.h"
#include "game/player/CUpgradesManager.h"
#include "game/states/StateKinds.h"
#include "online/CLobbySkin.h"
#include "online/QorvexManager.h"

#include <cstdio>
#include <map>
#include <set>

namespace {

std::map<std::string, GS_Menu::Factory>& Registry()
{
    static std::map<std::string, GS_Menu::Factory> registry;
    return registry;
}

GS_NewBaseMenu::ConnectionLostFactory& ConnectionLost()
{
    static GS_NewBaseMenu::ConnectionLostFactory factory;
    return factory;
}

GS_Menu::LoadingFactory& Loading()
{
    static GS_Menu::LoadingFactory loading;
    return loading;
}

// Says once per name that a state is missing.
void ReportMissing(const std::string& name)
{
    static std::set<std::string> reported;
    if (reported.insert(name).second)
        vantry::os::Printer::logf(vantry::ELL_WARNING,
                                  "GS_Menu: %s is not available in this build; the current screen stays", name.c_str());
}

std::string LevelFile(bool multiplayer, int index)
{
    const CLevelsManager* levels = CLevelsManager::Singleton;
    if (!levels || index < 0)
        return std::string();
    const auto& list = multiplayer ? levels->m_mpLevels : levels->m_levels;
    return size_t(index) < list.size() ? list[size_t(index)].fileName : std::string();
}

} // namespace

vqGameState* CreateMainMenuState()
{
    return new GS_Menu();
}

void GS_NewBaseMenu::Update()
{
    if (CMenuManager::Singleton)
        CMenuManager::Singleton->Update(-1);
}

void GS_NewBaseMenu::Render()
{
    if (CMenuManager::Singleton)
        CMenuManager::Singleton->Render();
}

void GS_NewBaseMenu::RegisterConnectionLostState(ConnectionLostFactory factory)
{
    ConnectionLost() = std::move(factory);
}

vqGameState* GS_NewBaseMenu::CreateConnectionLostState(int reason)
{
    return ConnectionLost() ? ConnectionLost()(reason) : nullptr;
}

int GS_NewBaseMenu::LobbyConnectionLostReason(bool wlanEnabled, int lobbyError)
{
    if (!wlanEnabled)
        return 0;
    if (lobbyError == 16464)
        return 5;
    if (lobbyError == 41 || lobbyError == 40 || lobbyError == 50 || lobbyError == -2)
        return 0;
    return -1;
}

bool GS_NewBaseMenu::UpdateLobbyConnectionStatus()
{
    const CLobbySkin* lobby =
        QorvexManager::Singleton ? QorvexManager::Singleton->GetLobbySkin() : nullptr;
    const int reason = LobbyConnectionLostReason(MP_IsWLanEnabled(),
                                                 lobby ? lobby->m_errorCode : CLobbySkin::ERROR_NONE);
    if (reason < 0)
        return false;
    vqGameState* lost = ConnectionLost() ? ConnectionLost()(reason) : nullptr;
    if (!lost || !Application::HasInstance()) {
        delete lost;
        ReportMissing("GS_ConnectionLostMM");
        return false;
    }
    if (MpManager::Singleton) {
        MpManager::Singleton->m_returnMarks[MpManager::RETURN_ONLINE_GAME] = false;
        MpManager::Singleton->m_returnMarks[MpManager::RETURN_ONLINE_ROOM] = false;
    }
    // Deletes this state: nothing of it is touched after the change.
    return Application::GetInstance()->ChangeState(lost, true);
}

void GS_Menu::RegisterState(const std::string& name, Factory factory)
{
    Registry()[name] = std::move(factory);
}

void GS_Menu::RegisterLoadingState(LoadingFactory factory)
{
    Loading() = std::move(factory);
}

vqGameState* GS_Menu::MakeLoadingState(const std::string& levelFile, int section)
{
    return Loading() && !levelFile.empty() ? Loading()(levelFile, section) : nullptr;
}

void GS_Menu::ClearRegistry()
{
    Registry().clear();
    Loading() = LoadingFactory();
    ConnectionLost() = ConnectionLostFactory();
}

GS_Menu::~GS_Menu()
{
    Attach(false);
}

bool GS_Menu::isKindOf(int kind) const
{
    return kind == GSK_MENU;
}

void GS_Menu::Attach(bool attach)
{
    if (!GlobalEventManager::Singleton || attach == m_attached)
        return;
    if (attach)
        GlobalEventManager::Singleton->attach(1, this);
    else
        GlobalEventManager::Singleton->withdraw(1, this);
    m_attached = attach;
}

int GS_Menu::Create()
{
    Attach(true);
    if (Application::HasInstance())
        Application::GetInstance()->PlayTitleMusic();
    return 0;
}

void GS_Menu::Release()
{
    Attach(false);
    if (CMenuManager::Singleton)
        CMenuManager::Singleton->OnExit();
}

void GS_Menu::Pause()
{
    Attach(false);
}

void GS_Menu::Resume()
{
    Attach(true);
    // The splash is pushed over a menu already made, whose music the back key may have stopped
    // there (or a state over the menu played its own): the menu comes back with its music.
    if (Application::HasInstance())
        Application::GetInstance()->PlayTitleMusic();
}

void GS_Menu::Render()
{
    GS_NewBaseMenu::Render();
}

void GS_Menu::Update()
{
    GS_NewBaseMenu::Update();
    // A handled event may delete this state (the stack is cleared to start a mission): the
    // walk works on its own copy and stops at the first event that changes the state.
    std::vector<std::string> events;
    events.swap(m_events);
    // A menu script's Menu_StartLevel asks for the chosen mission: it starts as the
    // "StartLevel" event starts it, after the events sent before.
    if (CMenuManager::Singleton != nullptr && CMenuManager::Singleton->TakeStartLevel())
        events.push_back("StartLevel");
    for (const std::string& e : events)
        if (HandleEvent(e))
            return;
}

std::string GS_Menu::WebAddress(const std::string& event)
{
    std::string host = BuiltInKeys::MakerRedirectHost;
    if (event == "StartQPX")
        return host + "/redir/?from=" + BuiltInKeys::MakerRedirectFrom +
               "&game=" + BuiltInKeys::MakerRedirectGame + "&op=QPX&game_type=" +
               BuiltInKeys::MakerRedirectGameType + "&lg=EN&emb=1";
    if (event == "Twitter")
        return host + "/redir/?from=" + BuiltInKeys::MakerRedirectFrom +
               "&op=TWITTER&game=" + BuiltInKeys::MakerRedirectGame + "&t=twitter";
    if (event == "StartOVLive")
        return Application::HasInstance() ? Application::GetInstance()->GetOGLiveURL()
                                           : std::string(BuiltInKeys::OnlineStartPage);
    return std::string();
}

bool GS_Menu::Push(const char* stateName)
{
    auto it = Registry().find(stateName);
    vqGameState* state = it != Registry().end() && it->second ? it->second() : nullptr;
    if (!state) {
        ReportMissing(stateName);
        return true; // the event still ends this frame's walk
    }
    if (Application::HasInstance())
        Application::GetInstance()->PushState(state);
    else
        delete state;
    return true;
}

bool GS_Menu::StartMission(const std::string& event)
{
    CMenuManager* menus = CMenuManager::Singleton;
    Application* app = Application::HasInstance() ? Application::GetInstance() : nullptr;
    const int level = menus ? menus->m_level : 0;
    const std::string file = LevelFile(false, level);
    const int section = event == "ContinueGame" && menus ? menus->m_levelSection : 1;
    if (!Loading() || file.empty()) {
        ReportMissing(file.empty() ? "the chosen level" : "GS_Loading");
        return true;
    }
    // The levels manager's current level is set by the loading state from the file name it is
    // given (the same level the menu chose), when it starts.
    if (menus)
        CLevel::m_levelDifficulty = menus->m_difficulty;
    if (CGameSettings::Singleton && menus) {
        CGameSettings::Singleton->m_difficulty = menus->m_difficulty;
        CGameSettings::Singleton->m_useGyroscope = menus->m_useGyro;
    }
    vqGameState* loading = Loading()(file, section);
    if (!loading || !app) {
        delete loading;
        ReportMissing("GS_Loading");
        return true;
    }
    // The language fonts are not needed in play; the loading screen loads what it draws.
    app->UnloadFonts();
    if (event == "NewGame") {
        app->DeleteSaveGame();
        app->DeleteLevelSaveGame();
        app->SaveLevel(file.c_str(), 1, true);
    }
    app->ClearStateStack(); // deletes this state: nothing of it is used below
    app->PushState(loading);
    if (event == "StartLevel")
        app->DeleteSaveGame();
    if (CGameSettings::Singleton)
        CGameSettings::Singleton->Save();
    // The achievements keep nothing that a new mission resets: they are not told of it.
    // A new game starts without the points of the last level (and of the last run when its
    // upgrades were never saved).
    if (event == "NewGame" && CUpgradesManager::Singleton)
        CUpgradesManager::Singleton->NewGame();
    if (CMenuManager::Singleton)
        CMenuManager::Singleton->Unload();
    return true;
}

bool GS_Menu::StartServer()
{
    CMenuManager* menus = CMenuManager::Singleton;
    Application* app = Application::HasInstance() ? Application::GetInstance() : nullptr;
    const std::string file = LevelFile(true, menus ? menus->m_mpLevel : -1);
    // The host's match from the menu's choices; the host is player 0.
    //
    // The Bluetooth-game mark is not read here: every server this menu starts is the
    // local-network host. This platform's Bluetooth transport has no link (its pairing answers
    // "always mismatching" and its link "always disconnected", and its server start only adds
    // a stand-in peer that never speaks), the menus are told Bluetooth is unavailable, and the
    // Bluetooth server screen, the one road meant to arrive here with the mark set, ends on its
    // mismatch screen before it sends this event. A match hosted over that transport could
    // only wait for a player who cannot exist; the local-network host is the one that plays.
    MpMatchLoop::SHostChoices choices;
    if (menus) {
        choices.level = menus->m_mpLevel;
        choices.gameMode = menus->m_mpGameMode;
        choices.timeLimit = menus->m_mpTimeLimit;
        choices.scoreLimit = menus->m_mpScoreLimit;
        // Menus that never set the number of players leave 0, a match nobody could join: the
        // host then takes the usual four.
        if (menus->m_mpMaxPlayers > 0)
            choices.maxPlayers = menus->m_mpMaxPlayers;
        choices.aimAssist = menus->m_mpAimAssist;
        choices.weaponsStay = menus->m_mpWeaponsStay;
        choices.friendlyFire = menus->m_mpFriendlyFire;
    }
    if (!Loading() || file.empty() || !app || !MpManager::Singleton ||
        !MpMatchLoop::StartLocalHost(*MpManager::Singleton, choices)) {
        ReportMissing("the multiplayer server");
        return true;
    }
    vqGameState* loading = Loading()(file, 1);
    if (!loading)
        return true;
    if (CMenuManager::Singleton)
        CMenuManager::Singleton->Unload();
    app->ClearStateStack();
    app->PushState(loading);
    return true;
}

bool GS_Menu::HandleEvent(const std::string& e)
{
    Application* app = Application::HasInstance() ? Application::GetInstance() : nullptr;
    if (e == "NoSave") {
        if (app)
            app->m_noSaveToDisk = true;
        return false;
    }
    if (e == "DoSave") {
        if (app)
            app->m_noSaveToDisk = false;
        return false;
    }
    struct SPush
    {
        const char* event;
        const char* state;
    };
    static const SPush pushes[] = {
        {"ChangeState: Login", STATE_LOGIN},
        {"ChangeState: LocalWifiJoin", STATE_CLIENT_WAITING_ROOM},
        {"ChangeState: WifiClientWaitingRoom", STATE_CLIENT_WAITING_ROOM},
        {"ChangeState: BtClientConnecting", STATE_BT_CLIENT},
        {"ChangeState: BtServerConnecting", STATE_BT_SERVER},
        {"ChangeState: Loadout", STATE_LOADOUT},
        {"ChangeState: SelectPlaylist", STATE_MUSIC_BOX},
        {"SelectSkin", STATE_SELECT_SKIN},
    };
    for (const SPush& p : pushes)
        if (e == p.event)
            return Push(p.state);
    if (e == "ContinueGame" || e == "NewGame" || e == "StartLevel")
        return StartMission(e);
    if (e == "StartMPLevelServer")
        return StartServer();
    if (e == "StartQPX" || e == "StartOVLive" || e == "Twitter") {
        m_lastWebAddress = WebAddress(e);
        openBrowser(m_lastWebAddress.c_str());
        return true;
    }
    return false;
}
